// Embedded Type 1 and bare CFF programs read from fixture PDFs become Word
// programs: checked against the installed URW fonts as FreeType reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/font_program_fixtures.h"
#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using fonts::testing::Bytes;
using fonts::testing::FreeTypeTestFace;
using test::PdfWriter;

std::string_view AsText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string GlyphName(FT_Face face, FT_UInt glyph) {
  char name[128] = {};
  if (FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) return {};
  return name;
}

// The bare CFF program of an installed OpenType font, cut out by fontTools.
std::optional<Bytes> ExtractCffTable(const std::string& otf) {
  const std::string script =
      "import sys\nfrom fontTools.ttLib import TTFont\n"
      "sys.stdout.buffer.write(TTFont(sys.argv[1]).getTableData('CFF '))\n";
  const auto script_path = fonts::testing::ScratchDir() / "extract_cff.py";
  const auto out_path = fonts::testing::ScratchDir() / "extracted.cff";
  fonts::testing::WriteFileBytes(script_path, Bytes(script.begin(), script.end()));
  if (!fonts::testing::RunCommand(std::string(fonts::testing::kSystemPython) + " " + script_path.string() + " " +
                                  otf + " > " + out_path.string() + " 2>/dev/null")
           .ok) {
    return std::nullopt;
  }
  Bytes cff = fonts::testing::ReadFileBytes(out_path.string());
  if (cff.empty()) return std::nullopt;
  return cff;
}

// Page-less document: object 10 is << /Font << /F1 11 0 R >> >>, 11 the
// font, 12 its descriptor and 13 the program stream.
Document OpenWithProgram(const std::string& font, const std::string& descriptor, const std::string& stream_entries,
                         const Bytes& program) {
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /Font << /F1 11 0 R >> >>");
  writer.Object(11, font);
  writer.Object(12, descriptor);
  writer.Stream(13, stream_entries, AsText(program), true);
  return test::EndAndOpen(writer);
}

FontResource ReadFont(Document& document) {
  ContentResources out;
  auto read = document.ReadFontResources(Object::MakeReference(10, 0), out);
  EXPECT_TRUE(read) << read.message();
  return out.fonts["F1"];
}

// Every character of `text` reaches, through the Word program's cmap, the
// glyph of the same name in the installed font, with its advance.
void ExpectGlyphsLikeInstalled(const FontResource& font, FT_Face installed,
                               const std::vector<std::pair<char32_t, std::string>>& text) {
  ASSERT_TRUE(font.word_program);
  FreeTypeTestFace word(*font.word_program);
  ASSERT_NE(word.face, nullptr) << "FreeType cannot load the Word program";
  for (const auto& [scalar, glyph_name] : text) {
    SCOPED_TRACE(glyph_name);
    const FT_UInt glyph = word.CharIndex(scalar);
    ASSERT_NE(glyph, 0u);
    EXPECT_EQ(GlyphName(word.face, glyph), glyph_name);
    const FT_UInt original = FT_Get_Name_Index(installed, glyph_name.c_str());
    ASSERT_NE(original, 0u);
    ASSERT_EQ(FT_Load_Glyph(installed, original, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(word.Advance(glyph), installed->glyph->metrics.horiAdvance);
  }
}

TEST(EmbeddedFontProgramsTest, Type1ProgramBecomesAWordProgram) {
  const std::string path = std::string(fonts::testing::kUrwType1Dir) + "NimbusRoman-BoldItalic.t1";
  const Bytes program = fonts::testing::ReadFileBytes(path);
  if (program.empty()) GTEST_SKIP() << path << " is not installed (fonts-urw-base35)";
  fonts::FreeTypeFace installed(program);
  ASSERT_NE(installed.get(), nullptr);
  const std::string family = installed.get()->family_name;  // FamilyName of the program
  const std::string_view text = AsText(program);
  const std::size_t clear = text.find("eexec") + 6;

  // The PDF says nothing of the style; the program's Weight and ItalicAngle do.
  struct Case {
    const char* encoding;
    std::vector<std::pair<char32_t, std::string>> text;
  };
  const std::vector<Case> cases = {
      {"", {{U'H', "H"}, {U'e', "e"}, {U'l', "l"}, {U'o', "o"}, {U'\u2019', "quoteright"}}},
      {"/Encoding /WinAnsiEncoding", {{U'H', "H"}, {U'\u00E9', "eacute"}, {U'\u2014', "emdash"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    Document document = OpenWithProgram(
        "<< /Type /Font /Subtype /Type1 /BaseFont /F0 /FontDescriptor 12 0 R " + std::string(c.encoding) + " >>",
        "<< /Type /FontDescriptor /FontName /F0 /Flags 32 /ItalicAngle 0 /FontFile 13 0 R >>",
        "/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(program.size() - clear) + " /Length3 0",
        program);
    const FontResource font = ReadFont(document);
    EXPECT_EQ(font.family_name, family);
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.italic);
    for (const std::string& warning : document.warnings) EXPECT_EQ(warning.find("Unable"), std::string::npos) << warning;
    ExpectGlyphsLikeInstalled(font, installed.get(), c.text);
    FreeTypeTestFace word(*font.word_program);
    EXPECT_EQ(std::string(word.face->family_name), family);
    EXPECT_EQ(word.face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC),
              FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC);
  }
}

TEST(EmbeddedFontProgramsTest, BareCffProgramBecomesAWordProgram) {
  const std::string path = std::string(fonts::testing::kUrwOpenTypeDir) + "NimbusSans-Italic.otf";
  const Bytes otf = fonts::testing::ReadFileBytes(path);
  if (otf.empty()) GTEST_SKIP() << path << " is not installed (fonts-urw-base35)";
  const std::optional<Bytes> cff = ExtractCffTable(path);
  if (!cff) GTEST_SKIP() << "python3-fonttools could not extract the CFF table";
  fonts::FreeTypeFace installed(otf);
  ASSERT_NE(installed.get(), nullptr);
  const std::string family = installed.get()->family_name;

  // The widths of codes 32..126 (StandardEncoding) as the installed font
  // gives them; CFF
  // programs take their advances from the PDF.
  std::string widths;
  for (FT_ULong code = 32; code <= 126; ++code) {
    // StandardEncoding departs from ASCII at the two quotes.
    const FT_UInt glyph = code == 39   ? FT_Get_Name_Index(installed.get(), "quoteright")
                          : code == 96 ? FT_Get_Name_Index(installed.get(), "quoteleft")
                                       : FT_Get_Char_Index(installed.get(), code);
    ASSERT_EQ(FT_Load_Glyph(installed.get(), glyph, FT_LOAD_NO_SCALE), 0);
    widths += std::to_string(installed.get()->glyph->metrics.horiAdvance) + " ";
  }
  Document document = OpenWithProgram(
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+F0 /FirstChar 32 /LastChar 126 /Widths [" + widths +
          "] /FontDescriptor 12 0 R >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+F0 /Flags 32 /FontFile3 13 0 R >>", "/Subtype /Type1C", *cff);
  const FontResource font = ReadFont(document);
  EXPECT_EQ(font.family_name, family);
  EXPECT_FALSE(font.bold);
  EXPECT_TRUE(font.italic);
  for (const std::string& warning : document.warnings) EXPECT_EQ(warning.find("Unable"), std::string::npos) << warning;
  ExpectGlyphsLikeInstalled(font, installed.get(),
                            {{U'W', "W"}, {U'o', "o"}, {U'r', "r"}, {U'd', "d"}, {U'\u2019', "quoteright"}});
}

TEST(EmbeddedFontProgramsTest, DamagedProgramsWarnAndLeaveNoWordProgram) {
  const Bytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  struct Case {
    const char* descriptor_entry;
    const char* stream_entries;
    const char* warning_prefix;
  };
  for (const Case& c : {Case{"/FontFile", "/Length1 10 /Length2 0 /Length3 0",
                             "Unable to convert embedded Type 1 font Damaged for Word embedding: "},
                        Case{"/FontFile3", "/Subtype /Type1C", "Unable to inspect embedded CFF font Damaged: "}}) {
    SCOPED_TRACE(c.descriptor_entry);
    Document document = OpenWithProgram("<< /Type /Font /Subtype /Type1 /BaseFont /Damaged /FontDescriptor 12 0 R >>",
                                        "<< /Type /FontDescriptor /Flags 32 " + std::string(c.descriptor_entry) +
                                            " 13 0 R >>",
                                        c.stream_entries, garbage);
    const FontResource font = ReadFont(document);
    EXPECT_FALSE(font.word_program);
    ASSERT_EQ(document.warnings.size(), 1u);
    EXPECT_EQ(document.warnings[0].rfind(c.warning_prefix, 0), 0u) << document.warnings[0];
  }
}

}  // namespace
}  // namespace nxpdf::pdf
