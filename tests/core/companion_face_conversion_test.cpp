// A Type 1 subset that draws one character with several glyphs, as TeX's
// extension font draws "(" at four sizes, converts into a Word package whose
// text reads that character for every glyph, with no private-use code, and
// whose runs are set in faces that each draw their own glyph for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "docx/write/parsed_xml.h"
#include "fonts/sfnt_test_fonts.h"
#include "fonts/type1_program_builder.h"
#include "support/docx_conversion.h"
#include "support/embedded_font_part.h"
#include "support/pdf_writer.h"

namespace nxpdf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using docx::testing::ParsedXml;

// A Type 1 CharString number.
void PushNumber(Bytes& out, int v) {
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<std::uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    out.push_back(static_cast<std::uint8_t>(247 + ((v - 108) >> 8)));
    out.push_back(static_cast<std::uint8_t>((v - 108) & 255));
  } else {
    ASSERT_TRUE(v >= -1131 && v <= -108) << v;
    out.push_back(static_cast<std::uint8_t>(251 + ((-v - 108) >> 8)));
    out.push_back(static_cast<std::uint8_t>((-v - 108) & 255));
  }
}

// A bar 100 units wide and `height` tall at x 50, with advance `advance`:
// hsbw, rmoveto, three rlinetos, closepath, endchar.
Bytes BarGlyph(int advance, int height) {
  Bytes out;
  PushNumber(out, 0);
  PushNumber(out, advance);
  out.push_back(13);
  PushNumber(out, 50);
  PushNumber(out, 0);
  out.push_back(21);
  for (auto [dx, dy] : {std::pair{100, 0}, std::pair{0, height}, std::pair{-100, 0}}) {
    PushNumber(out, dx);
    PushNumber(out, dy);
    out.push_back(5);
  }
  out.push_back(9);
  out.push_back(14);
  return out;
}

struct Size {
  std::uint8_t code;
  const char* name;
  int advance;
};

// The four sizes of "(" at codes 1..4, as a subset of the extension font
// names them; each glyph is as wide as its advance says, so a face's glyph
// for "(" tells which size it draws.
constexpr Size kSizes[] = {
    {1, "parenleftbig", 400}, {2, "parenleftBig", 500}, {3, "parenleftbigg", 600}, {4, "parenleftBigg", 700}};

Bytes SizesPdf() {
  fonts::testing::Type1ProgramParts parts;
  parts.clear_text =
      "%!FontType1-1.0: TestExtension\n/FontName /TestExtension def\n"
      "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 700 1000} readonly def\n"
      "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
  parts.glyphs.push_back({".notdef", BarGlyph(250, 10)});
  std::string widths;
  for (const Size& size : kSizes) {
    parts.clear_text += "dup " + std::to_string(size.code) + " /" + size.name + " put\n";
    parts.glyphs.push_back({size.name, BarGlyph(size.advance, size.advance)});
    widths += std::to_string(size.advance) + " ";
  }
  parts.clear_text += "readonly def\n";
  const Bytes program = fonts::testing::BuildType1Program(parts);
  const std::string text(program.begin(), program.end());
  const std::size_t clear = text.find("eexec") + 6;

  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "", "BT /F1 20 Tf 100 100 Td <01020304> Tj ET\n");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+TestExtension /FirstChar 1 /LastChar 4 "
              "/Widths [" + widths + "] /FontDescriptor 6 0 R >>");
  w.Object(6, "<< /Type /FontDescriptor /FontName /ABCDEF+TestExtension /Flags 4 /ItalicAngle 0 "
              "/FontBBox [0 0 700 1000] /Ascent 1000 /Descent 0 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>");
  w.Stream(7, "/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(program.size() - clear) +
                  " /Length3 0",
           text, true);
  w.EndRevision();
  return w.Bytes();
}

TEST(CompanionFaceConversion, EverySizeOfADelimiterReadsItsCharacterAndDrawsItsOwnGlyph) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto package = test::ConvertAndReadPackage(SizesPdf(), "companion-faces");
  ASSERT_TRUE(package);
  const std::string& xml = package->parts.at("word/document.xml");
  const ParsedXml document(xml);
  ASSERT_TRUE(document.ok()) << document.error();

  // The text is four "(" and nothing else: no private-use code.
  std::string text;
  for (const std::string& t : document.Values("//w:t")) text += t;
  EXPECT_EQ(text, "((((") << xml;
  for (const std::string& warning : package->warnings) {
    EXPECT_EQ(warning.find("private-use"), std::string::npos) << warning;
  }

  // In reading order, each "(" is in a face of its own whose "(" is the
  // glyph of that size: advances 400, 500, 600, 700 units.
  const std::vector<std::string> families = document.Values("//w:r[w:t]/w:rPr/w:rFonts/@w:ascii");
  ASSERT_EQ(families.size(), 4u) << xml;
  EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), 4u) << xml;
  for (std::size_t i = 0; i < families.size(); ++i) {
    SCOPED_TRACE(families[i]);
    const Bytes program = test::EmbeddedFontProgram(*package, families[i]);
    fonts::testing::FreeTypeTestFace face(program);
    ASSERT_NE(face.face, nullptr);
    EXPECT_EQ(std::string(face.face->family_name), families[i]);
    const auto glyph = face.CharIndex(U'(');
    ASSERT_NE(glyph, 0u);
    EXPECT_EQ(face.Advance(glyph), kSizes[i].advance);
  }
}

}  // namespace
}  // namespace nxpdf
