// A PDF whose clip cuts an embedded arrow at its right edge converts into a
// Word package that shows the arrow cut, as editable text in a font of its
// own, without the clip overflow warning; a cut letter keeps the warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "docx/write/parsed_xml.h"
#include "fonts/sfnt_test_fonts.h"
#include "support/docx_conversion.h"
#include "support/embedded_font_part.h"
#include "support/pdf_writer.h"

namespace nxpdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using docx::testing::ParsedXml;
using Points = std::set<std::pair<long, long>>;

const std::string kOverflow =
    "Page 1: A PDF text clip at the top or right edge may overflow in Word; editable text was retained";

// Glyph 1 is an arrow (shaft x 50..500, head to the tip at (900, 300)) for
// U+2192, glyph 2 a square for "A".
Bytes ArrowAndLetterFont() {
  fonts::testing::TestFontOptions options;
  options.family = "Arrows";
  return fonts::testing::BuildTrueTypeFont(
      {{{}, 500},
       {{{{50, 400}, {500, 400}, {500, 550}, {900, 300}, {500, 50}, {500, 200}, {50, 200}}}, 1000},
       fonts::testing::Square(100, 0, 900, 700, 1000)},
      {{0x2192, 1}, {0x41, 2}}, options);
}

// A 300 x 300 page that shows code `code` of the embedded font at 40 pt with
// its origin at (100, 100), inside the clip x 90..126, y 60..140. Code 33 is
// the arrow (through Differences), code 65 the letter; either is cut only at
// its right edge (ink to x 136).
Bytes ClippedGlyphPdf(const char* code) {
  const Bytes program = ArrowAndLetterFont();
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", std::string("q 90 60 36 80 re W n BT /F1 40 Tf 100 100 Td <") + code + "> Tj ET Q\n");
  std::string widths;
  for (int c = 33; c <= 65; ++c) widths += "1000 ";
  w.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arrows /FirstChar 33 /LastChar 65 /Widths [" + widths +
                  "] /Encoding << /Differences [33 /arrowright] >> /FontDescriptor 6 0 R >>");
  w.Object(6, "<< /Type /FontDescriptor /FontName /Arrows /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
              "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
  w.Stream(7, "/Length1 " + std::to_string(program.size()),
           std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), true);
  w.EndRevision();
  return w.Bytes();
}

TEST(TextClipConversion, ArrowCutAtTheRightEdgeStaysCutText) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto package = test::ConvertAndReadPackage(ClippedGlyphPdf("21"), "clip-arrow");
  ASSERT_TRUE(package);
  EXPECT_EQ(std::count(package->warnings.begin(), package->warnings.end(), kOverflow), 0);

  // The arrow is still text, set in a font of its own.
  const ParsedXml document(package->parts.at("word/document.xml"));
  ASSERT_TRUE(document.ok()) << document.error();
  const std::vector<std::string> fonts = document.Values("//w:r[w:t='\u2192']/w:rPr/w:rFonts/@w:ascii");
  ASSERT_EQ(fonts.size(), 1u) << package->parts.at("word/document.xml");
  const std::string& family = fonts[0];
  ASSERT_EQ(family.size(), 28u) << family;
  EXPECT_TRUE(family.starts_with("PDFC")) << family;
  EXPECT_EQ(family.find_first_not_of("0123456789ABCDEF", 4), std::string::npos) << family;

  // Its glyph ends at the clip: (126 - 100) / 40 = 0.65 em, 650 units. The
  // head's edges cross x = 650 at y = 550 - 250 x 150 / 400 = 456.25 and
  // y = 50 + 250 x 150 / 400 = 143.75, rounded to whole units.
  const Bytes program = test::EmbeddedFontProgram(*package, family);
  fonts::testing::FreeTypeTestFace face(program);
  ASSERT_NE(face.face, nullptr);
  EXPECT_EQ(std::string(face.face->family_name), family);
  const auto points = face.Points(face.CharIndex(0x2192));
  EXPECT_EQ(Points(points.begin(), points.end()),
            (Points{{50, 200}, {500, 200}, {500, 50}, {650, 144}, {650, 456}, {500, 550}, {500, 400}, {50, 400}}));
}

TEST(TextClipConversion, CutLetterKeepsTheWarning) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto package = test::ConvertAndReadPackage(ClippedGlyphPdf("41"), "clip-letter");
  ASSERT_TRUE(package);
  EXPECT_EQ(std::count(package->warnings.begin(), package->warnings.end(), kOverflow), 1);
  const ParsedXml document(package->parts.at("word/document.xml"));
  const std::vector<std::string> fonts = document.Values("//w:r[w:t='A']/w:rPr/w:rFonts/@w:ascii");
  ASSERT_EQ(fonts.size(), 1u) << package->parts.at("word/document.xml");
  EXPECT_FALSE(fonts[0].starts_with("PDFC")) << fonts[0];
  EXPECT_EQ(package->parts.at("word/fontTable.xml").find("PDFC"), std::string::npos);
}

}  // namespace
}  // namespace nxpdf
