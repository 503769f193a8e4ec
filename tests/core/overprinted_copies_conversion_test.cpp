// A line painted again a quarter point off, for a bold look, one glyph per
// string of a TJ array: the copy of each glyph is painted a whole line after
// it. Word gets the text once, bold; lines that only lie close together keep
// every letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docx/write/parsed_xml.h"
#include "support/docx_conversion.h"
#include "support/standard_font_page.h"

namespace nxpdf {
namespace {

using docx::testing::ParsedXml;

// Every letter of the document's text, spaces and breaks left out.
std::string Letters(const ParsedXml& document) {
  std::string letters;
  for (const std::string& text : document.Values("//w:t")) {
    for (const char c : text) {
      if (c != ' ') letters += c;
    }
  }
  return letters;
}

TEST(OverprintedCopiesConversion, ALinePaintedAgainGlyphByGlyphReadsOnceAndBold) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    const char* what;
    std::string content;
    std::string letters;  // what a reader reads on the page, by hand
    bool bold;
  };
  // One string per glyph with a small kern between, as the producer of
  // such pages writes them; Td moves the line start, so each copy starts
  // 0.24 pt off the first painting.
  const std::string line = "[(G) -5 (r) -5 (a) -5 (n) -5 (t) -5 (s) -5 ( ) -5 (p) -5 (a) -5 (i) -5 (d)] TJ\n";
  const std::vector<Case> cases = {
      {"painted twice, the copy 0.24 pt right and down", "BT /F1 14 Tf 72 700 Td " + line + "0.24 -0.24 Td " + line + "ET\n",
       "Grantspaid", true},
      {"painted four times, a quarter point around", "BT /F1 14 Tf 72 700 Td " + line + "-0.24 -0.24 Td " + line +
                                                          "0.24 0 Td " + line + "-0.24 0.24 Td " + line + "ET\n",
       "Grantspaid", true},
      // 10 pt apart at 14 pt: close, but a line of its own (0.3 em is 4.2 pt).
      {"the same line again 10 pt lower", "BT /F1 14 Tf 72 700 Td " + line + "0 -10 Td " + line + "ET\n",
       "GrantspaidGrantspaid", false},
      {"two different lines 0.24 pt apart",
       "BT /F1 14 Tf 72 700 Td [(A) -5 (B)] TJ 0.24 -0.24 Td [(C) -5 (D)] TJ ET\n", "ABCD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto xml = test::ConvertAndReadPart(test::StandardFontPage("Helvetica", c.content), "overprinted-copies");
    ASSERT_TRUE(xml);
    const ParsedXml document(*xml);
    ASSERT_TRUE(document.ok()) << document.error();
    std::string letters = Letters(document);
    if (c.letters == "ABCD") {
      // Two lines that overlap read in either order; each letter once.
      std::sort(letters.begin(), letters.end());
    }
    EXPECT_EQ(letters, c.letters) << *xml;
    const bool bold = document.Count("//w:r[w:t][not(w:rPr/w:b) or w:rPr/w:b[@w:val='0' or @w:val='false']]") == 0;
    EXPECT_EQ(bold, c.bold) << *xml;
  }
}

}  // namespace
}  // namespace nxpdf
