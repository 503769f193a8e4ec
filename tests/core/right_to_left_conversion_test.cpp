// An Arabic word painted as a PDF paints it, its glyphs from left to right in
// visual order, one of them the lam-alef ligature whose ToUnicode text is
// lam then alef, reaches Word in reading order, right to left.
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

// Three glyphs of distinct shapes, so that their order shows on a
// rendering: glyph 1 (meem, U+0645) a low square, glyph 2 (the lam-alef
// ligature, U+FEFB) a tall bar, glyph 3 (seen, U+0633) a wide block.
Bytes ArabicFont() {
  fonts::testing::TestFontOptions options;
  options.family = "ArabicBoxes";
  return fonts::testing::BuildTrueTypeFont({{{}, 500},
                                            fonts::testing::Square(50, 0, 450, 400, 500),
                                            fonts::testing::Square(150, 0, 350, 800, 500),
                                            fonts::testing::Square(50, 0, 950, 300, 1000)},
                                           {{0x0645, 1}, {0xFEFB, 2}, {0x0633, 3}}, options);
}

// A page that shows codes 1, 2, 3 (meem, lam-alef, seen) from x 100 at
// 20 pt: visual order of "salaam", which reads seen, lam, alef, meem.
Bytes SalaamPdf() {
  const Bytes program = ArabicFont();
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", "BT /F1 20 Tf 100 100 Td <010203> Tj ET\n");
  w.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /ArabicBoxes /FirstChar 1 /LastChar 3 "
              "/Widths [500 500 1000] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>");
  w.Object(6, "<< /Type /FontDescriptor /FontName /ArabicBoxes /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
              "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
  w.Stream(7, "/Length1 " + std::to_string(program.size()),
           std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), true);
  w.Stream(8, "",
           "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CMapName /Arabic-UCS def /CMapType 2 def\n"
           "1 begincodespacerange <00> <FF> endcodespacerange\n"
           "3 beginbfchar\n<01> <0645>\n<02> <06440627>\n<03> <0633>\nendbfchar\n"
           "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  w.EndRevision();
  return w.Bytes();
}

TEST(RightToLeftConversion, AnArabicWordReadsInOrderWithItsLigatureWhole) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto package = test::ConvertAndReadPackage(SalaamPdf(), "right-to-left");
  ASSERT_TRUE(package);
  const std::string& xml = package->parts.at("word/document.xml");
  const ParsedXml document(xml);
  ASSERT_TRUE(document.ok()) << document.error();
  // Seen, lam, alef, meem: U+0633 U+0644 U+0627 U+0645. Letter by letter
  // the painted text would read seen, alef, lam, meem.
  EXPECT_EQ(docx::testing::InnermostParagraphTexts(document), std::vector<std::string>{"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"}) << xml;
  // Word shows it right to left: its runs and its paragraph say so.
  EXPECT_FALSE(document.Values("//w:p[w:pPr/w:bidi]//w:r[w:rPr/w:rtl]/w:t").empty()) << xml;
}

}  // namespace
}  // namespace nxpdf
