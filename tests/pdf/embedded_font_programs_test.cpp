// Embedded font programs read from fixture PDFs become Word programs: Type 1
// and bare CFF programs are checked against the installed URW fonts as
// FreeType reads them; TrueType programs (simple fonts and CIDFontType2
// descendants) rebuilt with a Unicode cmap and CID-keyed CFF programs
// wrapped as OpenType are read back with FreeType and fontTools, every
// expected glyph following from how the fixture fonts were built.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/cid_cff_fixture.h"
#include "fonts/code_decoding.h"
#include "fonts/font_program_fixtures.h"
#include "fonts/type1_program_builder.h"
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

// Glyph 0 is an empty .notdef; glyph i (1..3) a square of advance 600 + 10 i.
Bytes TestTrueType(fonts::testing::TestFontOptions options) {
  using fonts::testing::Square;
  return fonts::testing::BuildTrueTypeFont({{}, Square(50, 0, 150, 100, 610), Square(50, 0, 250, 200, 620),
                                            Square(50, 0, 350, 300, 630)},
                                           {}, options);
}

// A (3,0) cmap whose only segment maps F041..F043 to glyphs 1..3.
Bytes SymbolCmap() {
  using namespace fonts::testing;
  return CmapTable({{{3, 0}, Format4({{0xF041, 0xF043, static_cast<std::int16_t>(1 - 0xF041)}})}});
}

// A ToUnicode CMap with bfchar entries {code hex, UTF-16BE hex}.
std::string ToUnicodeCMap(int code_bytes, const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string low(2 * code_bytes, '0'), high(2 * code_bytes, 'F');
  std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n"
                     "1 begincodespacerange <" + low + "> <" + high + "> endcodespacerange\n" +
                     std::to_string(entries.size()) + " beginbfchar\n";
  for (const auto& [code, unicode] : entries) text += "<" + code + "> <" + unicode + ">\n";
  return text + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Page-less document: 10 the resources, 11 the font, 12 its descriptor,
// 13 the program, 14 the ToUnicode CMap, 15 the descendant, 16 a
// CIDToGIDMap stream.
struct FontFixture {
  std::string font;
  std::string descriptor;
  std::string program_entries;
  Bytes program;
  std::string to_unicode = {};  // empty: no object 14
  std::string descendant = {};  // empty: no object 15
  Bytes cid_to_gid = {};        // empty: no object 16
};

Document Open(const FontFixture& f) {
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /Font << /F1 11 0 R >> >>");
  writer.Object(11, f.font);
  writer.Object(12, f.descriptor);
  writer.Stream(13, f.program_entries, AsText(f.program), true);
  if (!f.to_unicode.empty()) writer.Stream(14, "", f.to_unicode);
  if (!f.descendant.empty()) writer.Object(15, f.descendant);
  if (!f.cid_to_gid.empty()) writer.Stream(16, "", AsText(f.cid_to_gid));
  return test::EndAndOpen(writer);
}

Document OpenWithProgram(const std::string& font, const std::string& descriptor, const std::string& stream_entries,
                         const Bytes& program) {
  return Open({font, descriptor, stream_entries, program});
}

FontResource ReadFont(Document& document) {
  ContentResources out;
  auto read = document.ReadFontResources(Object::MakeReference(10, 0), out);
  EXPECT_TRUE(read) << read.message();
  return out.fonts["F1"];
}

// A TrueType program whose glyph data does not read is not embedded: Word
// would meet its damage. The same font with its glyphs intact is.
TEST(EmbeddedFontPrograms, TrueTypeWhoseGlyphsDoNotReadIsNotEmbedded) {
  using fonts::testing::Square;
  const Bytes intact = fonts::testing::BuildTrueTypeFont(
      {{}, Square(50, 0, 150, 100, 610), Square(50, 0, 250, 200, 620), Square(50, 0, 350, 300, 630)},
      {{0x41, 1}, {0x42, 2}, {0x43, 3}});
  const Bytes garbage = fonts::testing::PatchTable(intact, "glyf", [](Bytes& glyf) {
    for (std::size_t i = 0; i < glyf.size(); ++i) glyf[i] = i % 2 == 0 ? 0x7F : 0xFF;
  });
  const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 65 /LastChar 67 "
                           "/Widths [610 620 630] /Encoding /WinAnsiEncoding /FontDescriptor 12 0 R >>";
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontFile2 13 0 R >>";
  Document kept = OpenWithProgram(font, descriptor, "", intact);
  EXPECT_TRUE(ReadFont(kept).word_program);
  Document refused = OpenWithProgram(font, descriptor, "", garbage);
  EXPECT_FALSE(ReadFont(refused).word_program);
  ASSERT_EQ(refused.warnings.size(), 1u);
  EXPECT_TRUE(refused.warnings[0].starts_with("Unable to embed PDF font ")) << refused.warnings[0];
  EXPECT_TRUE(refused.warnings[0].ends_with(": its glyph outlines cannot be read")) << refused.warnings[0];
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

// An oblique made the way some producers make one: the upright program with a
// skew written into its FontMatrix (0.0002126 / 0.001, twelve degrees). The
// font carries the lean to the text it shows; its style stays upright, as
// its outlines are, so no face claims to be italic.
TEST(EmbeddedFontProgramsTest, Type1ProgramSlantedThroughItsFontMatrix) {
  const std::string path = std::string(fonts::testing::kUrwType1Dir) + "NimbusRoman-Regular.t1";
  const Bytes upright = fonts::testing::ReadFileBytes(path);
  if (upright.empty()) GTEST_SKIP() << path << " is not installed (fonts-urw-base35)";
  std::string text(AsText(upright));
  const std::string matrix = "/FontMatrix [0.001 0.0 0.0 0.001 0.0 0.0]";
  const std::size_t at = text.find(matrix);
  ASSERT_NE(at, std::string::npos);
  struct Case {
    const char* matrix;
    double slant;
  };
  for (const Case& c : {Case{"/FontMatrix [0.001 0.0 0.0 0.001 0.0 0.0]", 0.0},
                        Case{"/FontMatrix [0.001 0 0.0002126 0.001 0 0]", 0.2126}}) {
    SCOPED_TRACE(c.matrix);
    std::string slanted = text;
    slanted.replace(at, matrix.size(), c.matrix);
    const Bytes program(slanted.begin(), slanted.end());
    const std::size_t clear = slanted.find("eexec") + 6;
    Document document = OpenWithProgram(
        "<< /Type /Font /Subtype /Type1 /BaseFont /F0 /FontDescriptor 12 0 R >>",
        "<< /Type /FontDescriptor /FontName /F0 /Flags 32 /ItalicAngle 0 /FontFile 13 0 R >>",
        "/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(program.size() - clear) + " /Length3 0",
        program);
    const FontResource font = ReadFont(document);
    for (const std::string& warning : document.warnings) EXPECT_EQ(warning.find("Unable"), std::string::npos) << warning;
    EXPECT_NEAR(font.program_slant, c.slant, 1e-9);
    EXPECT_FALSE(font.italic);
    ASSERT_TRUE(font.word_program);
  }
}

// An installed CFF font and its bare CFF table, as a PDF embeds it.
class BareCffProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = std::string(fonts::testing::kUrwOpenTypeDir) + "NimbusSans-Italic.otf";
    otf_ = fonts::testing::ReadFileBytes(path);
    if (otf_.empty()) GTEST_SKIP() << path << " is not installed (fonts-urw-base35)";
    cff_ = ExtractCffTable(path);
    if (!cff_) GTEST_SKIP() << "python3-fonttools could not extract the CFF table";
    installed_ = std::make_unique<fonts::FreeTypeFace>(otf_);
    ASSERT_NE(installed_->get(), nullptr);
  }
  Bytes otf_;  // FreeType reads the face from these bytes for its whole life
  std::optional<Bytes> cff_;
  std::unique_ptr<fonts::FreeTypeFace> installed_;
};

TEST_F(BareCffProgramTest, BecomesAWordProgram) {
  const Bytes& cff = *cff_;
  fonts::FreeTypeFace& installed = *installed_;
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
      "<< /Type /FontDescriptor /FontName /ABCDEF+F0 /Flags 32 /FontFile3 13 0 R >>", "/Subtype /Type1C", cff);
  const FontResource font = ReadFont(document);
  EXPECT_EQ(font.family_name, family);
  EXPECT_FALSE(font.bold);
  EXPECT_TRUE(font.italic);
  for (const std::string& warning : document.warnings) EXPECT_EQ(warning.find("Unable"), std::string::npos) << warning;
  ExpectGlyphsLikeInstalled(font, installed.get(),
                            {{U'W', "W"}, {U'o', "o"}, {U'r', "r"}, {U'd', "d"}, {U'\u2019', "quoteright"}});
}

TEST_F(BareCffProgramTest, GlyphsWithoutAPdfWidthKeepTheirOwnAdvance) {
  const Bytes& cff = *cff_;
  fonts::FreeTypeFace& installed = *installed_;
  const auto installed_advance = [&](FT_UInt glyph) {
    EXPECT_EQ(FT_Load_Glyph(installed.get(), glyph, FT_LOAD_NO_SCALE), 0);
    return installed.get()->glyph->metrics.horiAdvance;
  };
  const FT_Pos space = installed_advance(FT_Get_Char_Index(installed.get(), ' '));
  ASSERT_NE(space, 500) << "the space must differ from the default width";

  // Widths from the comma on, as many producers write a subset: the space
  // the program holds is shown by no code. "W" is given 999 in the PDF.
  std::string widths;
  for (FT_ULong code = 44; code <= 90; ++code) {
    widths += code == 'W' ? std::string("999 ")
                          : std::to_string(installed_advance(FT_Get_Char_Index(installed.get(), code))) + " ";
  }
  Document document = OpenWithProgram(
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+F0 /FirstChar 44 /LastChar 90 /Widths [" + widths +
          "] /FontDescriptor 12 0 R >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+F0 /Flags 32 /FontFile3 13 0 R >>", "/Subtype /Type1C", cff);
  const FontResource font = ReadFont(document);
  ASSERT_TRUE(font.word_program);
  FreeTypeTestFace word(*font.word_program);
  ASSERT_NE(word.face, nullptr);
  const FT_UInt word_space = word.CharIndex(U' ');
  ASSERT_NE(word_space, 0u);
  EXPECT_EQ(word.Advance(word_space), space) << "the program's own space, not the default width of 500";
  EXPECT_EQ(word.Advance(word.CharIndex(U'W')), 999) << "a width the PDF gives still wins";
  EXPECT_EQ(word.Advance(word.CharIndex(U'A')), installed_advance(FT_Get_Char_Index(installed.get(), 'A')));
}

// An empty glyph of the advance: "0 advance hsbw endchar" (advance 108..1131).
std::vector<std::uint8_t> EmptyType1Glyph(int advance) {
  const int v = advance - 108;
  return {139, static_cast<std::uint8_t>(247 + (v >> 8)), static_cast<std::uint8_t>(v & 255), 13, 14};
}

// A subset of a program with its own encoding and no ToUnicode map, as
// producers write MyriadPro or AGaramondPro subsets: each code's text is its
// glyph name's, an alternate "h.alt" reads "h" and the Word program draws
// the first "h" for it, the "fi" ligature reads as its letters, and only
// "g417", a name without Unicode, takes a private-use character.
TEST(EmbeddedFontProgramsTest, CustomEncodingSubsetReadsItsGlyphNames) {
  struct Glyph {
    std::uint8_t code;
    const char* name;
    int advance;
    const char* text;  // what the code reads as
  };
  const std::vector<Glyph> glyphs = {{1, "T", 610, "T"},   {2, "h", 520, "h"}, {3, "e", 500, "e"},
                                     {4, "h.alt", 580, "h"}, {5, "fi", 540, "fi"}, {6, "f", 300, "f"},
                                     {7, "i", 270, "i"},   {8, "g417", 700, "\xEE\x80\x80"}};
  fonts::testing::Type1ProgramParts parts;
  parts.clear_text =
      "%!FontType1-1.0: TestSub\n/FontName /TestSub def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
      "/FontBBox {0 0 700 700} readonly def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
  parts.glyphs.push_back({".notdef", EmptyType1Glyph(250)});
  std::string widths;
  for (const Glyph& glyph : glyphs) {
    parts.clear_text += "dup " + std::to_string(glyph.code) + " /" + glyph.name + " put\n";
    parts.glyphs.push_back({glyph.name, EmptyType1Glyph(glyph.advance)});
    widths += std::to_string(glyph.advance) + " ";
  }
  parts.clear_text += "readonly def\n";
  const Bytes program = fonts::testing::BuildType1Program(parts);
  const std::size_t clear = AsText(program).find("eexec") + 6;
  Document document = OpenWithProgram(
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+TestSub /FirstChar 1 /LastChar 8 /Widths [" + widths +
          "] /FontDescriptor 12 0 R >>",
      "<< /Type /FontDescriptor /FontName /ABCDEF+TestSub /Flags 4 /ItalicAngle 0 /FontFile 13 0 R >>",
      "/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(program.size() - clear) + " /Length3 0",
      program);
  const FontResource font = ReadFont(document);
  ASSERT_TRUE(font.word_program);
  for (const Glyph& glyph : glyphs) {
    SCOPED_TRACE(glyph.name);
    const auto codes = fonts::DecodeCMapCodes(font, {&glyph.code, 1});
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].text, glyph.text);
  }
  EXPECT_EQ(font.private_use_codes, (std::set<std::uint32_t>{8}));
  FreeTypeTestFace word(*font.word_program);
  ASSERT_NE(word.face, nullptr);
  EXPECT_EQ(word.Advance(word.CharIndex(U'h')), 520) << "the first h, not h.alt";
  EXPECT_EQ(word.Advance(word.CharIndex(U'T')), 610);
  EXPECT_EQ(word.Advance(word.CharIndex(U'\uFB01')), 540) << "the ligature glyph keeps its scalar";
  EXPECT_EQ(word.Advance(word.CharIndex(0xE000)), 700);
  bool warned = false;
  for (const std::string& warning : document.warnings) {
    EXPECT_EQ(warning.find("Unable"), std::string::npos) << warning;
    warned = warned || warning.find("private-use") != std::string::npos;
  }
  EXPECT_TRUE(warned) << "g417 has no Unicode";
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

// Each cmap subtable of written fonts as fontTools reads them, one text per
// font: platform, encoding and "scalar:glyph index" pairs in hexadecimal
// scalar order. One fontTools run serves all fonts.
std::vector<std::string> CmapsAsFontToolsReadsThem(const std::vector<Bytes>& fonts) {
  namespace ft = fonts::testing;
  if (!ft::HaveTool(ft::kSystemPython)) return std::vector<std::string>(fonts.size(), "python missing");
  const std::string script =
      "import sys\nfrom fontTools.ttLib import TTFont\n"
      "for path in sys.argv[1:]:\n"
      "    f = TTFont(path); order = f.getGlyphOrder()\n"
      "    for t in f['cmap'].tables:\n"
      "        print(t.platformID, t.platEncID, ' '.join('%X:%d' % (u, order.index(g)) "
      "for u, g in sorted(t.cmap.items())))\n"
      "    print('--')\n";
  const auto script_path = ft::ScratchDir() / "read_cmaps.py";
  ft::WriteFileBytes(script_path, Bytes(script.begin(), script.end()));
  std::string command = std::string(ft::kSystemPython) + " " + script_path.string();
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const auto path = ft::ScratchDir() / ("rebuilt-" + std::to_string(i) + ".ttf");
    ft::WriteFileBytes(path, fonts[i]);
    command += " " + path.string();
  }
  const ft::CommandOutput run = ft::RunCommand(command + " 2>&1");
  std::vector<std::string> texts(1);
  std::size_t start = 0;
  for (std::size_t end; (end = run.text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.text.substr(start, end + 1 - start);
    if (line == "--\n") {
      texts.emplace_back();
    } else {
      texts.back() += line;
    }
  }
  texts.pop_back();
  return texts;
}

const char* kUnrepresentable =
    " has a Unicode sequence that cannot be represented by OpenType cmap scalar or variation-sequence entries";
const char* kTwoGlyphs = " maps one Unicode scalar to multiple glyphs; the first mapping was retained for Word embedding";

struct RebuildCase {
  const char* label;
  FontFixture fixture;
  std::vector<std::pair<char32_t, unsigned>> glyphs;  // scalar -> glyph id the Word program must give
  std::string cmap;                                   // fontTools' reading of the rebuilt cmap
  std::vector<std::string> warnings;
};

// Reads each case's font and checks its Word program with FreeType, then
// all rebuilt cmaps with fontTools.
void ExpectRebuilt(const std::vector<RebuildCase>& cases) {
  std::vector<Bytes> programs;
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.label);
    Document document = Open(c.fixture);
    const FontResource font = ReadFont(document);
    EXPECT_EQ(document.warnings, c.warnings);
    programs.push_back(font.word_program ? *font.word_program : Bytes{});
    ASSERT_TRUE(font.word_program);
    FreeTypeTestFace word(*font.word_program);
    ASSERT_NE(word.face, nullptr) << "FreeType cannot load the Word program";
    EXPECT_EQ(word.face->num_glyphs, 4);
    EXPECT_EQ(font.family_name, word.face->family_name);
    for (const auto& [scalar, glyph] : c.glyphs) {
      SCOPED_TRACE(static_cast<unsigned>(scalar));
      EXPECT_EQ(word.CharIndex(scalar), glyph);
      if (glyph != 0) {
        EXPECT_EQ(word.Advance(glyph), 600 + 10 * static_cast<long>(glyph));
      }
    }
  }
  const std::vector<std::string> cmaps = CmapsAsFontToolsReadsThem(programs);
  ASSERT_EQ(cmaps.size(), cases.size()) << (cmaps.empty() ? std::string() : cmaps.front());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cmaps[i], cases[i].cmap) << cases[i].label;
}

TEST(EmbeddedFontProgramsTest, SimpleTrueTypeGetsAUnicodeCmap) {
  fonts::testing::TestFontOptions symbol;
  symbol.cmap = SymbolCmap();
  fonts::testing::TestFontOptions named;  // no cmap: glyphs are found by their post names
  named.with_cmap = false;
  named.with_post_v2 = true;
  named.glyph_names = {".notdef", "A", "B", "Euro"};
  fonts::testing::TestFontOptions ambiguous = named;
  ambiguous.glyph_names = {".notdef", "A", "uni0041", "B"};
  const std::string simple = "<< /Type /Font /Subtype /TrueType /FirstChar 65 /LastChar 67 /Widths [610 620 630] "
                             "/FontDescriptor 12 0 R ";
  const std::vector<RebuildCase> cases = {
      // Symbolic subset shown through its (3,0) subtable, read through ToUnicode;
      // the ligature of code 43 cannot be one cmap entry.
      {"symbol cmap",
       {simple + "/BaseFont /ABCDEF+Sym /ToUnicode 14 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Sym /Flags 4 /FontFile2 13 0 R >>", "", TestTrueType(symbol),
        ToUnicodeCMap(1, {{"41", "03B1"}, {"42", "03B2"}, {"43", "00660069"}})},
       {{U'\u03B1', 1}, {U'\u03B2', 2}, {U'A', 0}},
       "3 1 3B1:1 3B2:2\n3 10 3B1:1 3B2:2\n",
       {std::string("Simple TrueType font /F1") + kUnrepresentable}},
      // WinAnsiEncoding names A, B and (code 128) the euro sign.
      {"no cmap, base encoding",
       {simple + "/BaseFont /Named /Encoding /WinAnsiEncoding >>",
        "<< /Type /FontDescriptor /FontName /Named /Flags 32 /FontFile2 13 0 R >>", "", TestTrueType(named)},
       {{U'A', 1}, {U'B', 2}, {U'\u20AC', 3}},
       "3 1 41:1 42:2 20AC:3\n3 10 41:1 42:2 20AC:3\n",
       {}},
      // Differences puts the euro sign on code 66, so the B glyph is not reached.
      {"no cmap, Differences",
       {simple + "/BaseFont /Named /Encoding << /Differences [66 /Euro] >> >>",
        "<< /Type /FontDescriptor /FontName /Named /Flags 4 /FontFile2 13 0 R >>", "", TestTrueType(named)},
       {{U'A', 1}, {U'B', 0}, {U'\u20AC', 3}},
       "3 1 41:1 20AC:3\n3 10 41:1 20AC:3\n",
       {}},
      // Two post names give U+0041 to different glyphs: code 65 stays
      // unmapped, the rest of the font is still rebuilt.
      {"no cmap, ambiguous post names",
       {simple + "/BaseFont /Named /Encoding /WinAnsiEncoding >>",
        "<< /Type /FontDescriptor /FontName /Named /Flags 32 /FontFile2 13 0 R >>", "", TestTrueType(ambiguous)},
       {{U'A', 0}, {U'B', 3}},
       "3 1 42:3\n3 10 42:3\n",
       {"Simple TrueType font /F1 has multiple post glyph names for one Unicode scalar; ambiguous semantic name "
        "fallback was skipped"}},
  };
  ExpectRebuilt(cases);

  // A symbol font is renamed so that Word does not take it for the
  // installed font of the same name.
  Document document = Open(cases[0].fixture);
  EXPECT_EQ(ReadFont(document).family_name.rfind("PDFU", 0), 0u);
}

TEST(EmbeddedFontProgramsTest, CidFontType2GetsAUnicodeCmap) {
  fonts::testing::TestFontOptions options;
  options.with_cmap = false;
  const Bytes program = TestTrueType(options);
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Cid /Encoding /Identity-H /DescendantFonts [15 0 R] "
      "/ToUnicode 14 0 R >>";
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /ABCDEF+Cid /Flags 4 /FontFile2 13 0 R >>";
  auto descendant = [](const char* ordering, const char* map) {
    return std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Cid /CIDSystemInfo << /Registry "
                       "(Adobe) /Ordering (") +
           ordering + ") /Supplement 0 >> /FontDescriptor 12 0 R /CIDToGIDMap " + map + " >>";
  };
  const std::string prefix = "Type 0 font /F1";
  const std::vector<RebuildCase> cases = {
      {"identity",
       {type0, descriptor, "", program, ToUnicodeCMap(2, {{"0001", "0041"}, {"0002", "0042"}, {"0003", "00660069"}}),
        descendant("Identity", "/Identity")},
       {{U'A', 1}, {U'B', 2}},
       "3 1 41:1 42:2\n3 10 41:1 42:2\n",
       {prefix + kUnrepresentable}},
      // CID 1 -> glyph 3, CID 2 -> glyph 1, CID 3 -> glyph 9 (beyond the
      // program); CID 4 lies beyond the map and is dropped silently.
      {"stream map",
       {type0, descriptor, "", program,
        ToUnicodeCMap(2, {{"0001", "0041"}, {"0002", "0042"}, {"0003", "0043"}, {"0004", "0044"}}),
        descendant("Identity", "16 0 R"), Bytes{0, 0, 0, 3, 0, 1, 0, 9}},
       {{U'A', 3}, {U'B', 1}, {U'C', 0}},
       "3 1 41:3 42:1\n3 10 41:3 42:1\n",
       {prefix + " has a CIDToGIDMap entry outside maxp.numGlyphs"}},
      // Two codes with one text: the first code's glyph stays, one warning.
      {"one text, two glyphs",
       {type0, descriptor, "", program, ToUnicodeCMap(2, {{"0001", "0041"}, {"0002", "0041"}, {"0003", "0042"}}),
        descendant("Identity", "/Identity")},
       {{U'A', 1}, {U'B', 3}},
       "3 1 41:1 42:3\n3 10 41:1 42:3\n",
       {prefix + kTwoGlyphs}},
      // Adobe-Japan1 CIDs 1, 2 and 3 are the space, "!" and '"'. ToUnicode
      // gives "!" to CID 1 first, so the collection's "!" of CID 2 is refused.
      {"character collection",
       {type0, descriptor, "", program, ToUnicodeCMap(2, {{"0001", "0021"}}), descendant("Japan1", "/Identity")},
       {{U' ', 1}, {U'!', 1}, {U'"', 3}},
       "3 1 20:1 21:1 22:3\n3 10 20:1 21:1 22:3\n",
       {prefix + kTwoGlyphs}},
  };
  ExpectRebuilt(cases);
}

TEST(EmbeddedFontProgramsTest, CidKeyedCffWrapsAsOpenType) {
  const Bytes cff = fonts::testing::BuildCidKeyedCff({5, 7, 9});
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+CidCff /Encoding /Identity-H /DescendantFonts [15 0 R] "
      "/ToUnicode 14 0 R >>";
  Document document =
      Open({type0, "<< /Type /FontDescriptor /FontName /ABCDEF+CidCff /Flags 4 /FontFile3 13 0 R >>",
            "/Subtype /CIDFontType0C", cff,
            // CID 8 has no glyph; CID 9 repeats the text of CID 5.
            ToUnicodeCMap(2, {{"0005", "0041"}, {"0007", "0042"}, {"0008", "0043"}, {"0009", "0041"}}),
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+CidCff /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /DW 1000 /W [5 [510] 7 [520] 9 [530]] /FontDescriptor 12 0 R >>"});
  const FontResource font = ReadFont(document);
  EXPECT_EQ(document.warnings,
            std::vector<std::string>{"CID-keyed CFF font CidCff maps one Unicode value to multiple glyphs; the first "
                                     "mapping was retained for Word embedding"});
  ASSERT_TRUE(font.word_program);
  FreeTypeTestFace word(*font.word_program);
  ASSERT_NE(word.face, nullptr) << "FreeType cannot load the Word program";
  EXPECT_EQ(word.face->num_glyphs, 4);  // .notdef and the three CIDs
  EXPECT_EQ(font.family_name, word.face->family_name);
  // Glyph i is the square of side 100 i that the fixture drew for its CID,
  // with the PDF width of that CID.
  const std::vector<std::pair<char32_t, unsigned>> glyphs = {{U'A', 1}, {U'B', 2}, {U'C', 0}};
  for (const auto& [scalar, glyph] : glyphs) EXPECT_EQ(word.CharIndex(scalar), glyph);
  for (unsigned glyph = 1; glyph <= 3; ++glyph) {
    SCOPED_TRACE(glyph);
    EXPECT_EQ(word.Advance(glyph), 500 + 10 * static_cast<long>(glyph));
    const long side = 100 * static_cast<long>(glyph);
    EXPECT_EQ(word.Points(glyph), (std::vector<std::pair<long, long>>{{50, 0}, {50 + side, 0}, {50 + side, side},
                                                                       {50, side}}));
  }

  // The same CID-keyed outlines embedded as OpenType with a usable cmap are
  // taken as they are.
  const Bytes otf = *font.word_program;
  Document opentype = Open({"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+CidOtf /Encoding /Identity-H "
                            "/DescendantFonts [15 0 R] >>",
                            "<< /Type /FontDescriptor /FontName /ABCDEF+CidOtf /Flags 4 /FontFile3 13 0 R >>",
                            "/Subtype /OpenType", otf, "",
                            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+CidOtf /CIDSystemInfo << "
                            "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R >>"});
  const FontResource unchanged = ReadFont(opentype);
  EXPECT_TRUE(opentype.warnings.empty());
  ASSERT_TRUE(unchanged.word_program);
  EXPECT_EQ(*unchanged.word_program, otf);
  EXPECT_EQ(unchanged.family_name, font.family_name);
}

// The OS/2 embedding bits decide before anything is rebuilt; the bit that
// forbids subsetting refuses only fonts whose BaseFont names a subset.
TEST(EmbeddedFontProgramsTest, FsTypeDecidesWhetherTheProgramMayBeUsed) {
  struct Case {
    std::uint16_t fs_type;
    const char* base_font;
    std::vector<std::string> warnings;  // empty: the program is rebuilt
  };
  const std::vector<Case> cases = {
      {0x0100, "ABCDEF+Sub", {"PDF font Sub forbids subsetting in its OS/2 fsType flags"}},
      {0x0100, "Sub", {}},
      {0x0002, "Sub", {"PDF font Sub forbids outline embedding in its OS/2 fsType flags"}},
      {0x0004, "ABCDEF+Sub", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_font + std::string(" ") + std::to_string(c.fs_type));
    fonts::testing::TestFontOptions options;
    options.with_cmap = false;
    options.with_post_v2 = true;
    options.glyph_names = {".notdef", "A", "B", "Euro"};
    options.fs_type = c.fs_type;
    Document document =
        Open({"<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(c.base_font) +
                  " /Encoding /WinAnsiEncoding /FontDescriptor 12 0 R >>",
              "<< /Type /FontDescriptor /Flags 32 /FontFile2 13 0 R >>", "", TestTrueType(options)});
    const FontResource font = ReadFont(document);
    EXPECT_EQ(document.warnings, c.warnings);
    EXPECT_EQ(font.word_program != nullptr, c.warnings.empty());
  }
}

// Warnings name the font by its BaseFont (without the subset prefix), not by
// the family hint of its descriptor, which here differs from it.
TEST(EmbeddedFontProgramsTest, UnusableProgramsWarnAndLeaveNoWordProgram) {
  fonts::testing::TestFontOptions no_cmap;
  no_cmap.with_cmap = false;
  const Bytes program = TestTrueType(no_cmap);
  const std::string cid_descriptor =
      "<< /Type /FontDescriptor /FontName /ABCDEF+Cid /FontFamily (Hinted) /Flags 4 /FontFile2 13 0 R >>";
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Cid /Encoding /Identity-H /DescendantFonts [15 0 R] "
      "/ToUnicode 14 0 R >>";
  auto descendant = [](const std::string& subtype, const std::string& extra) {
    return "<< /Type /Font /Subtype /" + subtype +
           " /BaseFont /ABCDEF+Cid /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
           "/FontDescriptor 12 0 R " + extra + " >>";
  };
  const std::string no_mappings = ": OpenType cmap has no usable Unicode mappings";
  struct Case {
    const char* label;
    FontFixture fixture;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"odd CIDToGIDMap",
       {type0, cid_descriptor, "", program, ToUnicodeCMap(2, {{"0001", "0041"}}),
        descendant("CIDFontType2", "/CIDToGIDMap 16 0 R"), Bytes{0, 1, 0}},
       {"Type 0 font /F1 has a malformed or excessive CIDToGIDMap stream"}},
      {"only ligatures",
       {type0, cid_descriptor, "", program, ToUnicodeCMap(2, {{"0001", "00660069"}}),
        descendant("CIDFontType2", "/CIDToGIDMap /Identity")},
       {std::string("Type 0 font /F1") + kUnrepresentable,
        "Unable to rebuild embedded CIDFontType2 font Cid for Word" + no_mappings}},
      {"simple TrueType without any way to its glyphs",
       {"<< /Type /Font /Subtype /TrueType /BaseFont /Bare /FontDescriptor 12 0 R >>",
        "<< /Type /FontDescriptor /FontName /Bare /FontFamily (Hinted) /Flags 32 /FontFile2 13 0 R >>", "", program},
       {"Unable to resolve embedded simple TrueType font Bare for Word: Embedded simple TrueType font has no provable "
        "PDF character-code to glyph mapping"}},
      {"CID-keyed CFF without any Unicode",
       {"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Cid /Encoding /Identity-H /DescendantFonts [15 0 R] >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Cid /FontFamily (Hinted) /Flags 4 /FontFile3 13 0 R >>",
        "/Subtype /CIDFontType0C", fonts::testing::BuildCidKeyedCff({5}), "", descendant("CIDFontType0", "")},
       {"Unable to embed CFF font Cid" + no_mappings}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document document = Open(c.fixture);
    const FontResource font = ReadFont(document);
    EXPECT_FALSE(font.word_program);
    EXPECT_EQ(document.warnings, c.warnings);
    EXPECT_EQ(font.family_name, "Hinted");
  }
  // The font keeps its text when its program cannot be used.
  Document odd = Open(cases[0].fixture);
  EXPECT_EQ(ReadFont(odd).to_unicode, (std::map<std::string, std::string>{{std::string("\0\1", 2), "A"}}));
}

}  // namespace
}  // namespace nxpdf::pdf
