// A run keeps in its properties only what differs from what is in force:
// the package's styles set no horizontal scale and no raised or lowered
// text, so a run at 100 % and on its own baseline says neither, while a
// narrowed run keeps its scale.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/standard_font_page.h"

namespace {

// One Letter page of 10 pt Helvetica: lines at full width and lines the
// text state narrows to 90 % (Tz), on one pitch so no line is raised.
std::vector<std::uint8_t> ScaledLinesPdf() {
  return nxpdf::test::StandardFontPage("Helvetica",
                                       "BT /F1 10 Tf 14 TL 72 720 Td\n"
                                       "(Plain words written at their own width) Tj T*\n"
                                       "(and a second line of the same plain kind) Tj T*\n"
                                       "T* 90 Tz (Narrowed words written at ninety in a hundred) Tj T*\n"
                                       "(and one more narrowed line below the other) Tj T*\n"
                                       "T* 100 Tz (Plain words again after the narrowed lines) Tj ET\n");
}

// The w:rPr of the run whose text holds `words`, or "" when none does.
std::string PropertiesOfRunWith(const std::string& xml, const std::string& words) {
  const std::size_t text = xml.find(words);
  if (text == std::string::npos) return "";
  const std::size_t run = xml.rfind("<w:r>", text);
  const std::size_t end = xml.find("</w:rPr>", run);
  if (run == std::string::npos || end == std::string::npos || end > text) return "";
  return xml.substr(run, end - run);
}

TEST(RunScaleConversion, StylesSetNoScaleOrShift) {
  const auto package = nxpdf::test::ConvertAndReadPackage(ScaledLinesPdf(), "run-scale-styles");
  ASSERT_TRUE(package.has_value());
  const std::string& styles = package->parts.at("word/styles.xml");
  // Neither the document defaults nor a style set a scale or a shift, and
  // no run takes a character style, so a run without either element is at
  // 100 % on its own baseline.
  EXPECT_EQ(styles.find("<w:w "), std::string::npos) << styles;
  EXPECT_EQ(styles.find("<w:position"), std::string::npos) << styles;
  EXPECT_EQ(package->parts.at("word/document.xml").find("w:rStyle"), std::string::npos);
}

TEST(RunScaleConversion, RestatedScaleAndShiftLeftOutNarrowedScaleKept) {
  struct Case {
    const char* name;
    int flow_mode;
    bool narrowed_carried;  // whether the mode writes the source's scale
  };
  // Kept layouts fit each run to its source width through the width plan;
  // reflowed text carries the text state's scale as it stands.
  const Case cases[] = {{"kept layout", 0, false}, {"reflowed", 1, true}};
  for (const Case& c : cases) {
    const auto document = nxpdf::test::ConvertAndReadPart(ScaledLinesPdf(), std::string("run-scale-") +
                                                          std::to_string(c.flow_mode), "word/document.xml",
                                                          c.flow_mode);
    ASSERT_TRUE(document.has_value()) << c.name;
    ASSERT_NE(document->find("Plain words written"), std::string::npos) << c.name << ": " << *document;
    EXPECT_EQ(nxpdf::test::CountOccurrences(*document, "<w:w w:val=\"100\"/>"), 0u) << c.name << ": " << *document;
    EXPECT_EQ(nxpdf::test::CountOccurrences(*document, "<w:position w:val=\"0\"/>"), 0u) << c.name;
    EXPECT_EQ(nxpdf::test::CountOccurrences(*document, "<w:position w:val=\"-0\"/>"), 0u) << c.name;
    for (const char* words : {"Plain words written", "second line of the same", "Plain words again"}) {
      EXPECT_EQ(PropertiesOfRunWith(*document, words).find("<w:w "), std::string::npos) << c.name << ": " << words;
    }
    if (!c.narrowed_carried) continue;
    // 90 Tz of 10 pt Helvetica, a whole number of half-points: 90 %.
    for (const char* words : {"Narrowed words", "one more narrowed"}) {
      EXPECT_NE(PropertiesOfRunWith(*document, words).find("<w:w w:val=\"90\"/>"), std::string::npos)
          << c.name << ": " << words << ": " << PropertiesOfRunWith(*document, words);
    }
  }
}

}  // namespace
