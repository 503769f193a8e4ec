/*
 * Wraps small CFF programs as OpenType fonts and reads the result back through independent
 * readers: fontTools, FreeType and the project's own table directory parser. SmallCff and
 * ThreeGlyphInfo supply a matching valid pair, and the tests change one side of it to reach other
 * metrics, names or errors. Report runs the fontTools script and returns its key=value lines,
 * which the tests search for expected text. Tests that depend on an external tool skip when it is
 * absent.
 */
#include "fonts/cff_opentype.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fonts/sfnt_directory.h"
#include "fonts/type3_font.h"
#include "font_program_fixtures.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

// A CFF program of `glyphs` empty glyphs named g1, g2, ...
Bytes SmallCff(std::size_t glyphs, const std::string& name = "SmallFont") {
  // Each charstring is the number 0 (0x8B) followed by endchar (0x0E), so a glyph exists but draws
  // nothing.
  return BuildType3Cff(name, std::vector<Bytes>(glyphs, Bytes{0x8B, 0x0E}));
}

// Three widths fit SmallCff(3), because the width count must equal the glyph count. They also give
// the reported figures: (500 + 600 + 700) / 3 = 600 for the average and 700 for the maximum
// advance. U+0041 maps to glyph 1, as glyph 0 may not be mapped.
OpenTypeWrapInfo ThreeGlyphInfo() {
  OpenTypeWrapInfo info;
  info.family_name = "Wrap Test";
  info.postscript_name = "WrapTest";
  info.advance_widths = {500, 600, 700};
  info.unicode_mappings.unicode = {{0x41, 1}};
  return info;
}

// Values python3-fonttools reads from the written font, one "key=value" a
// line; fontTools verifies every table checksum while loading.
const char* kFontToolsReport = R"(import sys
from fontTools.ttLib import TTFont
path = sys.argv[1]
data = open(path, 'rb').read()
total = sum(int.from_bytes(data[i:i + 4], 'big') for i in range(0, len(data), 4)) & 0xFFFFFFFF
f = TTFont(path, checkChecksums=2)
order = sorted(f.reader.tables.items(), key=lambda item: item[1].offset)
print('order=' + ','.join(tag for tag, entry in order))
print('aligned=%d' % all(entry.offset % 4 == 0 for tag, entry in order))
print('first=%d' % order[0][1].offset)
print('checksum=%08X' % total)
os2 = f['OS/2']
print('avg=%d weight=%d fstype=%d fsselection=%02X' % (os2.xAvgCharWidth, os2.usWeightClass, os2.fsType, os2.fsSelection))
print('first_char=%X last_char=%X' % (os2.usFirstCharIndex, os2.usLastCharIndex))
print('range1=%X range2=%X codepage1=%X' % (os2.ulUnicodeRange1, os2.ulUnicodeRange2, os2.ulCodePageRange1))
print('panose_weight=%d vendor=%s' % (os2.panose.bWeight, os2.achVendID))
print('ascent=%d descent=%d win=%d/%d' % (os2.sTypoAscender, os2.sTypoDescender, os2.usWinAscent, os2.usWinDescent))
hhea = f['hhea']
print('advance_max=%d caret_run=%d hhea=%d/%d' % (hhea.advanceWidthMax, hhea.caretSlopeRun, hhea.ascent, hhea.descent))
print('mac_style=%d italic_angle=%g' % (f['head'].macStyle, f['post'].italicAngle))
for rec in f['name'].names:
    print('name%d=%s' % (rec.nameID, rec.toUnicode()))
print('glyphs=%d cmap41=%s' % (f['maxp'].numGlyphs, f.getBestCmap().get(0x41)))
print('cff=%s' % f['CFF '].cff.fontNames[0])
)";

// An empty result tells the caller that fontTools could not be run, and the caller then skips. A
// script that ran but failed is recorded here as a test failure, with its output as the message.
// The check has to be EXPECT, since ASSERT cannot be used in a function that returns a value.
std::string Report(const Bytes& font, const std::string& stem) {
  auto run = testing::RunFontTools(font, kFontToolsReport, stem);
  if (!run) return {};
  EXPECT_TRUE(run->ok) << run->text;
  return run->text;
}

TEST(WrapCffAsOpenTypeTest, FontToolsReadsTheDocumentedRegularFont) {
  auto font = WrapCffAsOpenType(SmallCff(3), ThreeGlyphInfo());
  ASSERT_TRUE(font.has_value()) << font.message();
  const std::string report = Report(*font, "regular");
  if (report.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  // The first table starts right after the directory: a 12-byte header plus 9 records of 16 bytes
  // is 156. B1B0AFBA is the sum that a whole font must reach once the adjustment in head is filled
  // in. fsSelection C0 joins the REGULAR bit (40) and the USE_TYPO_METRICS bit (80).
  for (const char* line : {"order=CFF ,OS/2,cmap,head,hhea,hmtx,maxp,name,post", "aligned=1", "first=156",
                           "checksum=B1B0AFBA", "avg=600 weight=400 fstype=8 fsselection=C0",
                           "first_char=41 last_char=41", "range1=1 range2=0 codepage1=1",
                           "panose_weight=5 vendor=NXPF", "advance_max=700 caret_run=0 hhea=800/-200",
                           "mac_style=0 italic_angle=0", "name1=Wrap Test", "name2=Regular",
                           "name3=WrapTest;Regular", "name4=Wrap Test", "name6=WrapTest", "name16=Wrap Test",
                           "name17=Regular", "glyphs=3 cmap41=g1", "cff=SmallFont"}) {
    // The added newline pins the end of the value, so "advance_max=700 caret_run=0 hhea=800/-200"
    // cannot match a longer number that starts with the same digits.
    EXPECT_NE(report.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << report;
  }
}

TEST(WrapCffAsOpenTypeTest, BoldItalicCjkFontFromFontTools) {
  auto info = ThreeGlyphInfo();
  // Both styles show up in several tables at once: fsSelection A1 is italic (01), bold (20) and
  // typo metrics (80) with REGULAR cleared, and macStyle 3 is bold (1) plus italic (2).
  info.bold = info.italic = 1;
  // U+4E00 is a CJK ideograph, which sets bit 27 of the second Unicode range word (8000000) and
  // bit 18 of the code page word. With Latin in bit 0 the latter reads 40001.
  info.unicode_mappings.unicode = {{0x41, 1}, {0x4E00, 2}};
  // This box reaches beyond 800/-200, so the line metrics grow to 950/-250. The smaller box in the
  // next test leaves them at 800/-200.
  info.bounding_box = {0, -250, 1000, 950};
  auto font = WrapCffAsOpenType(SmallCff(3), info);
  ASSERT_TRUE(font.has_value()) << font.message();
  const std::string report = Report(*font, "bolditalic");
  if (report.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  for (const char* line : {"checksum=B1B0AFBA", "avg=600 weight=700 fstype=8 fsselection=A1",
                           "first_char=41 last_char=4E00", "range1=1 range2=8000000 codepage1=40001",
                           "panose_weight=8 vendor=NXPF", "ascent=950 descent=-250 win=950/250",
                           "advance_max=700 caret_run=200 hhea=950/-250", "mac_style=3 italic_angle=-12",
                           "name2=Bold Italic", "name4=Wrap Test Bold Italic", "name3=WrapTest;Bold Italic"}) {
    EXPECT_NE(report.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << report;
  }
}

TEST(WrapCffAsOpenTypeTest, LineMetricsAndSupplementaryRangesFromTheTables) {
  auto info = ThreeGlyphInfo();
  info.bounding_box = {0, -100, 1000, 700};
  // The sole mapping lies above U+FFFF. The 16-bit first and last character fields cannot hold it
  // and stay 0, while the CJK range and code page bits are still set.
  info.unicode_mappings.unicode = {{0x20000, 1}};
  auto font = WrapCffAsOpenType(SmallCff(3), info);
  ASSERT_TRUE(font.has_value()) << font.message();
  auto summary = ParseSfntTableDirectory(*font);
  ASSERT_TRUE(summary.has_value()) << summary.message();
  EXPECT_TRUE(summary->cff_outlines);
  EXPECT_EQ(summary->typo_ascender, 800);
  EXPECT_EQ(summary->typo_descender, -200);
  EXPECT_EQ(summary->win_descent, 200);
  EXPECT_EQ(summary->hhea_ascender, 800);
  const Bytes os2 = testing::TableBytes(*font, "OS/2");
  // The fixed offsets read below rely on this 96-byte OS/2 layout, so a different size has to stop
  // the test first.
  ASSERT_EQ(os2.size(), 96u);
  EXPECT_EQ(ReadBigEndian32(os2, 46), 1u << 27);   // ulUnicodeRange2
  EXPECT_EQ(ReadBigEndian32(os2, 78), 0x40001u);   // ulCodePageRange1
  EXPECT_EQ(ReadBigEndian16(os2, 64), 0);           // usFirstCharIndex: no BMP scalar
  EXPECT_EQ(ReadBigEndian16(os2, 66), 0);
  testing::FreeTypeTestFace face(*font);
  ASSERT_NE(face.face, nullptr);
  // Finding U+20000 takes a cmap subtable with 32-bit character codes, so this lookup proves that
  // the mapping itself was written, not just the OS/2 bits.
  EXPECT_EQ(face.CharIndex(0x20000), 1u);
}

TEST(WrapCffAsOpenTypeTest, RefusesWhatItCannotWrap) {
  struct Case {
    std::string label;
    Bytes program;
    OpenTypeWrapInfo info;
    int code;
    std::string message;
  };
  // Applies one edit to a fresh copy of the valid info, so that a row fails for its own reason and
  // not through a change left by another row.
  auto with = [](auto edit) {
    auto info = ThreeGlyphInfo();
    edit(info);
    return info;
  };
  const std::string cmap_error = "OpenType Unicode cmap references an invalid scalar or GID";
  // The glyph rows test both ends of the accepted range: with three glyphs, 1 and 2 can be mapped,
  // while 0 (.notdef) and 3 (one past the last) are refused. U+FFFF is a noncharacter and is
  // refused although its glyph is valid.
  const Case cases[] = {
      {"empty", {}, ThreeGlyphInfo(), core::LimitExceeded, "CFF font program size is outside the supported limit"},
      {"not CFF", {2, 0, 4, 4}, ThreeGlyphInfo(), core::MalformedPdf, "CFF header is invalid"},
      {"widths", SmallCff(3), with([](auto& i) { i.advance_widths.push_back(1); }), core::InvalidArgument,
       "CFF OpenType advance-width count does not match its glyph count"},
      {"glyph 0", SmallCff(3), with([](auto& i) { i.unicode_mappings.unicode = {{0x41, 0}}; }),
       core::InvalidArgument, cmap_error},
      {"glyph 3", SmallCff(3), with([](auto& i) { i.unicode_mappings.unicode = {{0x41, 3}}; }),
       core::InvalidArgument, cmap_error},
      {"U+FFFF", SmallCff(3), with([](auto& i) { i.unicode_mappings.unicode = {{0xFFFF, 1}}; }),
       core::InvalidArgument, cmap_error},
  };
  for (const Case& c : cases) {
    auto result = WrapCffAsOpenType(c.program, c.info);
    EXPECT_EQ(result.code(), c.code) << c.label;
    EXPECT_EQ(result.message(), c.message) << c.label;
  }
  auto unmapped = WrapCffAsOpenType(SmallCff(3), with([](auto& i) { i.unicode_mappings.unicode.clear(); }));
  EXPECT_FALSE(unmapped.has_value());
}

// The family name is taken from the info, then from the CFF program, then from a fixed text, so a
// font with no name at all still gets one.
TEST(WrapCffAsOpenTypeTest, NamesFallBackToTheProgramAndAreCleaned) {
  auto info = ThreeGlyphInfo();
  info.family_name.clear();
  info.postscript_name.clear();
  auto from_program = WrapCffAsOpenType(SmallCff(3, "Prog-Name"), info);
  ASSERT_TRUE(from_program.has_value());
  EXPECT_EQ(ParseSfntTableDirectory(*from_program)->family_name, "Prog-Name");
  auto nameless = WrapCffAsOpenType(SmallCff(3, ""), info);
  ASSERT_TRUE(nameless.has_value());
  EXPECT_EQ(ParseSfntTableDirectory(*nameless)->family_name, "PDF Embedded CFF");
  const Bytes name = testing::TableBytes(*nameless, "name");
  EXPECT_NE(std::search(name.begin(), name.end(), std::begin("\0P\0D\0F\0E\0m\0b"), std::end("\0P\0D\0F\0E\0m\0b") - 1),
            name.end());

  // Characters that do not belong in a PostScript name are dropped, not replaced, so space and
  // comma vanish. When nothing is left, as for a lone accented letter, the second argument is
  // used, and a built-in name follows if that is empty too.
  EXPECT_EQ(MakePostScriptName("My Font,Bold", "x"), "MyFontBold");
  EXPECT_EQ(MakePostScriptName("\xC3\xA9", "Fallback"), "Fallback");
  EXPECT_EQ(MakePostScriptName("", ""), "PDFEmbeddedCFF");
  EXPECT_EQ(SanitizeOpenTypeFamilyName("A\tB\nC"), "ABC");
  // The cut comes at 255 characters. A name that cleans down to nothing, like the single control
  // character below, gets the same default as a missing one.
  EXPECT_EQ(SanitizeOpenTypeFamilyName(std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(SanitizeOpenTypeFamilyName("\x01"), "PDF Embedded CFF");
  // Over-long C0 80 is one replacement; E2 28 replaces only its lead byte.
  EXPECT_EQ(SanitizeOpenTypeFamilyName("a\xC0\x80" "b\xE2(c"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD(c");
  // U+1F600 needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose top ten bits 0x3D give D83D
  // and whose low ten bits 0x200 give DE00.
  EXPECT_EQ(EncodeUtf16BeName("A\xF0\x9F\x98\x80"), (Bytes{0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}));
}

// Runs the whole chain from an assembled Type 1 font through CFF to OpenType, so the names and
// style checked at the end must survive both conversions.
TEST(WrapCffAsOpenTypeTest, ConvertedType1FontPassesFontTools) {
  auto pfb = testing::AssembleType1(testing::kNxTestFontText, true, "wrapt1");
  if (!pfb) GTEST_SKIP() << "t1asm (t1utils) is not installed";
  auto converted = ConvertType1ToCff(*pfb);
  ASSERT_TRUE(converted.has_value()) << converted.message();
  auto font = testing::WrapConvertedType1(*converted);
  ASSERT_TRUE(font.has_value()) << font.message();
  const std::string report = Report(*font, "type1");
  if (report.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  for (const char* line : {"checksum=B1B0AFBA", "weight=700", "fsselection=A1", "name1=Nx Test",
                           "name6=NxTest-Bold", "cmap41=A", "cff=NxTest-Bold"}) {
    // No newline is added here, because fragments such as "weight=700" sit in the middle of a
    // report line.
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

}  // namespace
}  // namespace nxpdf::fonts
