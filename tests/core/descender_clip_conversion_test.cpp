// A line clip whose bottom edge cuts only the descender of "y" leaves the
// word whole: "study", shown as two kerned pieces under that clip, reaches
// Word as one word, not "stud" and a "y" in a box of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx/write/parsed_xml.h"
#include "fonts/sfnt_test_fonts.h"
#include "support/docx_conversion.h"
#include "support/pdf_writer.h"

namespace nxpdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using docx::testing::ParsedXml;

// "s", "t", "u", "d" stand on the baseline; "y" reaches 200 units below it.
Bytes LettersFont() {
  fonts::testing::TestFontOptions options;
  options.family = "Letters";
  return fonts::testing::BuildTrueTypeFont(
      {{{}, 500},
       fonts::testing::Square(50, 0, 450, 500, 500),
       fonts::testing::Square(50, 0, 300, 650, 350),
       fonts::testing::Square(50, 0, 450, 500, 500),
       fonts::testing::Square(50, 0, 450, 700, 500),
       fonts::testing::Square(50, -200, 450, 500, 500)},
      {{'s', 1}, {'t', 2}, {'u', 3}, {'d', 4}, {'y', 5}}, options);
}

// At 20 pt on the baseline y 100 the "y" inks down to 96; the clip from
// y 97 up cuts that descender and nothing else.
Bytes ClippedLinePdf() {
  const Bytes program = LettersFont();
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", "q 0 97 300 30 re W n BT /F1 20 Tf 100 100 Td [(stud) 20 (y)] TJ ET Q\n");
  std::string widths;
  for (char c = 's'; c <= 'y'; ++c) widths += c == 't' ? "350 " : "500 ";
  w.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Letters /FirstChar 115 /LastChar 121 /Widths [" +
                  widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  w.Object(6, "<< /Type /FontDescriptor /FontName /Letters /Flags 32 /FontBBox [0 -200 1000 1000] /ItalicAngle 0 "
              "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
  w.Stream(7, "/Length1 " + std::to_string(program.size()),
           std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), true);
  w.EndRevision();
  return w.Bytes();
}

TEST(DescenderClipConversion, AWordWhoseDescenderAClipCutsStaysOneWord) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto package = test::ConvertAndReadPackage(ClippedLinePdf(), "descender-clip");
  ASSERT_TRUE(package);
  const std::string& xml = package->parts.at("word/document.xml");
  const ParsedXml document(xml);
  ASSERT_TRUE(document.ok()) << document.error();
  EXPECT_EQ(docx::testing::InnermostParagraphTexts(document), std::vector<std::string>{"study"}) << xml;
}

}  // namespace
}  // namespace nxpdf
