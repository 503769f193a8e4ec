/*
 * Follows a Type 1 font program from its container to its glyphs: the split into clear text and
 * encrypted part, decryption, the clear-text dictionary and the private dictionary with its
 * subroutines and CharStrings. Small programs are built in memory by helpers here and in the
 * included headers, so a single length, count or separator can be wrong at a time. Two tests
 * compare against an external assembler and installed fonts, and skip themselves when those are
 * absent. Failures are matched by exact message, often with the error code.
 */
#include "fonts/type1_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "font_program_fixtures.h"
#include "type1_program_builder.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A PFB segment is the byte 128, a type, the data length in four bytes with the low byte first,
// and the data. Twelve bytes of text give the length bytes 12 0 0 0.
Bytes Segment(std::uint8_t type, const Bytes& data) {
  Bytes out = {128, type};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(Type1ProgramTest, PfbSegmentWalkFailures) {
  const Bytes clear = Segment(1, Text("%!FontType1\n"));
  const Bytes cipher = Segment(2, Bytes(8, 0x55));
  struct Case {
    std::string label;
    Bytes program;
    std::string extract;  // ExtractType1ClearText message, empty for success
    std::string split;    // SplitType1Program message
  };
  // The two functions walk different distances. Clear-text extraction stops at the first binary
  // segment, so the stray byte after the cipher segment goes unnoticed there but makes the split
  // fail. A bad header straight after the clear segment fails both. A missing end segment is
  // accepted.
  const Case cases[] = {
      {"binary first", Join({cipher, {128, 3}}), "Embedded PFB has no clear-text dictionary segment",
       "Embedded Type 1 font has no complete eexec program"},
      {"no end segment", Join({clear, cipher}), "", ""},
      {"stray byte", Join({clear, cipher, {7}}), "", "Embedded PFB segment marker is invalid"},
      {"short header", Join({clear, {128, 2, 1, 0}}), "Embedded PFB segment header is truncated",
       "Embedded PFB segment header is truncated"},
      {"long segment", Join({clear, {128, 2, 50, 0, 0, 0, 1}}), "Embedded PFB segment exceeds the program bounds",
       "Embedded PFB segment exceeds the program bounds"},
      {"unknown type", Join({clear, {128, 9, 0, 0, 0, 0}}), "Embedded PFB uses an unknown segment type",
       "Embedded PFB uses an unknown segment type"},
      {"first unknown", {128, 9, 0, 0, 0, 0}, "Embedded PFB uses an unknown segment type",
       "Embedded PFB uses an unknown segment type"},
  };
  for (const Case& c : cases) {
    auto extracted = ExtractType1ClearText(c.program);
    EXPECT_EQ(extracted.has_value(), c.extract.empty()) << c.label;
    if (!c.extract.empty()) {
      EXPECT_EQ(extracted.message(), c.extract) << c.label;
    }
    auto split = SplitType1Program(c.program);
    EXPECT_EQ(split.has_value(), c.split.empty()) << c.label << ": " << split.message();
    if (!c.split.empty()) {
      EXPECT_EQ(split.message(), c.split) << c.label;
      EXPECT_EQ(split.code(), core::MalformedPdf) << c.label;
    }
  }
  EXPECT_EQ(ExtractType1ClearText({}).message(), "Embedded Type 1 font is empty");
  EXPECT_EQ(SplitType1Program({}).message(), "Embedded Type 1 font is empty");
}

TEST(Type1ProgramTest, PfaSectionFormsAndSeparators) {
  struct Case {
    std::string label;
    std::string program;
    Bytes encrypted;
  };
  // The encrypted part is hex if its first four characters, blanks aside, are hex digits; "01 2x"
  // is not, so those bytes are kept as they are. Hex reading must stop before cleartomark although
  // its c is itself a hex digit. One line ending after eexec is dropped and nothing more: the tab
  // after a CR already belongs to the data.
  const Case cases[] = {
      {"hex spread over lines", "/F 1 def currentfile eexec\r\n 0 1\n2 3 45 67\ncleartomark", {0x01, 0x23, 0x45, 0x67}},
      {"fourth character not hex", "x eexec\n01 2x56", Text("01 2x56")},
      {"CR LF skipped", "x eexec\r\nWXYZ", Text("WXYZ")},
      {"CR alone skipped", "x eexec\rWXYZ", Text("WXYZ")},
      {"CR then other byte", "x eexec\r\tWXYZ", Text("\tWXYZ")},
  };
  for (const Case& c : cases) {
    auto split = SplitType1Program(Text(c.program));
    ASSERT_TRUE(split.has_value()) << c.label << ": " << split.message();
    EXPECT_EQ(split->encrypted, c.encrypted) << c.label;
  }
  // Five digits leave half a byte over, which is an error rather than a padded or dropped nibble.
  EXPECT_EQ(SplitType1Program(Text("x eexec\n0123 4")).message(),
            "Embedded PFA eexec hex data has an odd nibble count");
  EXPECT_EQ(SplitType1Program(Text("no encrypted part")).message(), "Embedded PFA has no eexec section");
  // Text without eexec cannot be split, but clear-text extraction returns it whole.
  EXPECT_EQ(*ExtractType1ClearText(Text("no encrypted part")), "no encrypted part");
  EXPECT_EQ(SplitType1Program(Text("x eexec\nABC")).message(), "Embedded Type 1 font has no complete eexec program");
}

TEST(Type1ProgramTest, DecryptsWhatT1asmEncrypted) {
  auto pfb = testing::AssembleType1(testing::kNxTestFontText, true, "decrypt");
  if (!pfb) GTEST_SKIP() << "t1asm (t1utils) is not installed";
  auto split = SplitType1Program(*pfb);
  ASSERT_TRUE(split.has_value()) << split.message();
  // The order is fixed: split, decrypt the eexec layer and drop its 4 leading bytes, then parse.
  // The parser removes the second encryption layer itself, so the CharStrings below are already
  // plain.
  auto plain = DecryptType1Bytes(split->encrypted, kType1EexecKey, 4);
  ASSERT_TRUE(plain.has_value());
  auto priv = ReadType1PrivateProgram(*plain);
  ASSERT_TRUE(priv.has_value()) << priv.message();
  EXPECT_EQ(priv->subroutines.size(), 4u);
  ASSERT_EQ(priv->glyphs.size(), 7u);
  EXPECT_EQ(priv->glyphs[1].name, "A");
  // 20 600 hsbw 0 0 rmoveto 560 0 rlineto -280 600 rlineto closepath endchar
  EXPECT_EQ(priv->glyphs[1].charstring, (Bytes{0x9F, 0xF8, 0xEC, 0x0D, 0x8B, 0x8B, 0x15, 0xF8, 0xC4, 0x8B, 0x05, 0xFB,
                                               0xAC, 0xF8, 0xEC, 0x05, 0x09, 0x0E}));
  EXPECT_EQ(priv->subroutines[3], (Bytes{0xEF, 0xBD, 0x01, 0x0B}));  // 100 50 hstem return
  // Two bytes cannot supply the four leading bytes that are to be dropped.
  EXPECT_EQ(DecryptType1Bytes(Bytes{1, 2}, kType1CharStringKey, 4).message(),
            "Type 1 encrypted data is shorter than lenIV");
}

TEST(Type1FontInfoTest, ReadsTheClearTextDictionary) {
  struct Case {
    std::string text;
    std::string family, name;
    int bold, italic;
    std::array<double, 4> box;
  };
  const std::array<double, 4> default_box = {0, -200, 1000, 800};
  // The family falls back to FontName when there is no FamilyName, and /FontNameX must not match
  // /FontName. Weight counts as bold when it contains "bold" in either case. An angle of -0.01 is
  // too small for italic, and -12x is malformed and ignored. A box with three numbers keeps the
  // default. In the last row \101 is octal for A and the backslash before the line break removes
  // both.
  const Case cases[] = {
      {"/FontName /Times-Roman def", "Times-Roman", "Times-Roman", 0, 0, default_box},
      {"/FontName /Times-Roman def /FamilyName (Times) def /FontNameX /No def", "Times", "Times-Roman", 0, 0,
       default_box},
      {"/Weight (SemiBold) def /ItalicAngle -12 def", "", "", 1, 1, default_box},
      {"/Weight (Demibold) def /ItalicAngle -0.01 def", "", "", 1, 0, default_box},
      {"/Weight (Medium) def /ItalicAngle -12x def", "", "", 0, 0, default_box},
      {"/FontBBox {-10 -20 % corner\n 30.5 4e2} readonly def", "", "", 0, 0, {-10, -20, 30.5, 400}},
      {"/FontBBox [1 2 3] def", "", "", 0, 0, default_box},
      {"/FamilyName (A\\(b\\)\\101\\\nc) def", "A(b)Ac", "", 0, 0, default_box},
  };
  for (const Case& c : cases) {
    auto info = ReadType1FontInfo(Text(c.text + "\ncurrentfile eexec\n"));
    ASSERT_TRUE(info.has_value()) << c.text;
    EXPECT_EQ(info->family_name, c.family) << c.text;
    EXPECT_EQ(info->font_name, c.name) << c.text;
    EXPECT_EQ(info->bold, c.bold) << c.text;
    EXPECT_EQ(info->italic, c.italic) << c.text;
    EXPECT_EQ(info->bounding_box, c.box) << c.text;
  }
  // Code 300 does not fit a byte and C has no slash, so both entries are passed over; the second
  // entry for 65 replaces the first.
  auto encoding = ReadType1FontInfo(Text("/Encoding 256 array dup 65 /A put dup 300 /B put dup 66 C put "
                                         "dup 65 /Aring put dup 32 /space put readonly def"));
  ASSERT_TRUE(encoding.has_value());
  EXPECT_EQ(encoding->builtin_encoding, (std::map<std::uint8_t, std::string>{{32, "space"}, {65, "Aring"}}));
}

// An oblique made from an upright program through its FontMatrix: the lean
// is the tangent of the y axis' tilt, c / d for a matrix without rotation
// (0.0002126 / 0.001 = 0.2126, twelve degrees), the same at 2048 units to
// the em. A mirrored, short or malformed matrix leans nowhere.
TEST(Type1FontInfoTest, TheFontMatrixGivesTheProgramsSlant) {
  struct Case {
    std::string text;
    double slant;
  };
  const Case cases[] = {
      {"/FontMatrix [0.001 0 0 0.001 0 0] readonly def", 0.0},
      {"/FontMatrix [0.001 0 0.0002126 0.001 0 0] readonly def", 0.2126},
      {"/FontMatrix [0.00048828125 0 0.000103808594 0.00048828125 0 0] def", 0.2126},
      {"/FontMatrix [0.001 0 -0.0002126 0.001 0 0] def", -0.2126},
      {"/FontMatrix [-0.001 0 0.0002126 0.001 0 0] def", 0.0},
      {"/FontMatrix [0.001 0 0.0002126 0.001] def", 0.0},
      {"/FontMatrix [0.001 0 0.0002126x 0.001 0 0] def", 0.0},
      {"/FontName /Times-Roman def", 0.0},
  };
  for (const Case& c : cases) {
    auto info = ReadType1FontInfo(Text(c.text + "\ncurrentfile eexec\n"));
    ASSERT_TRUE(info.has_value()) << c.text;
    // The tolerance covers the rounded 2048-unit row: 0.000103808594 * 2048 = 0.2126000005, about
    // 5e-10 off.
    EXPECT_NEAR(info->slant, c.slant, 1e-9) << c.text;
    EXPECT_EQ(info->italic, 0) << c.text;  // the outlines stay upright
  }
}

TEST(Type1FontInfoTest, UrwFontsAgreeWithTheirMetricFiles) {
  for (const char* stem : {"NimbusRoman-BoldItalic", "NimbusSans-Regular", "C059-Italic"}) {
    const Bytes program = testing::ReadFileBytes(std::string(testing::kUrwType1Dir) + stem + ".t1");
    // The skip leaves the whole test, so one absent font also ends the check of those after it.
    if (program.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    std::ifstream afm(std::string(testing::kUrwType1Dir) + stem + ".afm");
    std::map<std::string, std::string> metrics;
    std::map<std::uint8_t, std::string> encoded;  // the AFM's "C code ; ... N name ;" lines
    for (std::string line; std::getline(afm, line);) {
      const auto space = line.find(' ');
      // emplace keeps the first value of a repeated key, so the many "C" lines share one entry
      // here; the loop collects them separately in encoded.
      if (space != std::string::npos) metrics.emplace(line.substr(0, space), line.substr(space + 1));
      int code = -1;
      char name[64] = {};
      const auto n = line.find("; N ");
      // "C 65 ; WX 722 ; N A ; B" yields code 65 and name A. Glyphs without a code are listed as
      // -1 and left out. The width 63 leaves room for the terminator in name.
      if (std::sscanf(line.c_str(), "C %d ;", &code) == 1 && code >= 0 && code <= 255 && n != std::string::npos &&
          std::sscanf(line.c_str() + n, "; N %63s", name) == 1) {
        encoded.emplace(static_cast<std::uint8_t>(code), name);
      }
    }
    auto info = ReadType1FontInfo(program);
    ASSERT_TRUE(info.has_value()) << stem;
    EXPECT_EQ(info->font_name, metrics["FontName"]) << stem;
    EXPECT_EQ(info->family_name, metrics["FamilyName"]) << stem;
    EXPECT_EQ(info->italic, std::stod(metrics["ItalicAngle"]) != 0) << stem;
    EXPECT_EQ(info->bold, metrics["Weight"] == "Bold") << stem;
    std::istringstream box(metrics["FontBBox"]);
    std::array<double, 4> expected{};
    box >> expected[0] >> expected[1] >> expected[2] >> expected[3];
    EXPECT_EQ(info->bounding_box, expected) << stem;
    // The program names StandardEncoding; its table is what the AFM lists.
    EXPECT_EQ(info->builtin_encoding, encoded) << stem;
  }
}

class Type1PrivateTest : public ::testing::Test {
 protected:
  static core::Result<Type1PrivateProgram> Read(const testing::Type1ProgramParts& parts) {
    return ReadType1PrivateProgram(testing::BuildType1Private(parts));
  }
  // The bytes spell "0 500 hsbw endchar": 8B is 0, and F8 88 is 256 + 136 + 108 = 500.
  const Bytes glyph_ = {0x8B, 0xF8, 0x88, 0x0D, 0x0E};
};

TEST_F(Type1PrivateTest, LenIvAndSubroutines) {
  testing::Type1ProgramParts parts;
  // With a lenIV of -1 the CharStrings are stored unencrypted and must come back byte for byte.
  parts.len_iv = -1;
  // Two subroutines are declared and one is given, so slot 1 exists but stays empty; the table
  // takes its size from the count.
  parts.subrs_count = 2;
  parts.subrs = {{0, {0x0B}}};
  parts.glyphs = {{"A", glyph_}};
  auto plain = Read(parts);
  ASSERT_TRUE(plain.has_value()) << plain.message();
  EXPECT_EQ(plain->subroutines, (std::vector<Bytes>{{0x0B}, {}}));
  EXPECT_EQ(plain->glyphs[0].charstring, glyph_);

  // lenIV 40 is out of range: the default 4 applies, so the data written with
  // 40 leading bytes decrypts to those bytes' tail.
  parts.len_iv = 40;
  auto wide = Read(parts);
  ASSERT_TRUE(wide.has_value()) << wide.message();
  // The glyph's 5 bytes follow 40 leading ones and 4 are dropped, which leaves 41.
  EXPECT_EQ(wide->glyphs[0].charstring.size(), glyph_.size() + 36);

  testing::Type1ProgramParts late;
  late.glyphs = {{"A", glyph_}};
  Bytes data = testing::BuildType1Private(late);
  // A Subrs array after the CharStrings is not read, so its missing entries cause no error either.
  testing::AppendText(data, "/Subrs 3 array\n");
  auto ignored = ReadType1PrivateProgram(data);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_TRUE(ignored->subroutines.empty());
}

TEST_F(Type1PrivateTest, CharStringsCountIsACapacityClosedByEnd) {
  testing::Type1ProgramParts parts;
  parts.glyphs = {{"A", glyph_}, {"B", glyph_}};
  // Three glyphs are declared and two written. The closing end makes that a valid subset, not a
  // truncated font.
  parts.charstrings_count = 3;
  auto subset = Read(parts);
  ASSERT_TRUE(subset.has_value()) << subset.message();
  EXPECT_EQ(subset->glyphs.size(), 2u);
  EXPECT_EQ(subset->glyphs[1].name, "B");

  parts.close_charstrings = false;  // the data stops before the dictionary is closed
  EXPECT_EQ(Read(parts).message(), "Type 1 CharStrings array ended before its declared count");
  // With a count of 1 the reader stops after the first glyph, so the missing end no longer matters
  // and glyph B stays unread.
  parts.charstrings_count = 1;
  auto first = Read(parts);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->glyphs.size(), 1u);
}

TEST_F(Type1PrivateTest, Failures) {
  struct Case {
    std::string label;
    Bytes data;
    int code;
    std::string message;
  };
  testing::Type1ProgramParts zero;
  zero.charstrings_count = 0;
  zero.glyphs = {{"A", glyph_}};
  const std::string head = "/lenIV 4 def ";
  // Each row breaks one count or length. A count of zero shares the limit error with a huge one,
  // and a missing CharStrings array is unsupported, not malformed. The zero-length glyph lies
  // within bounds but has no 4 leading bytes to drop, so it gets the message of the decryption
  // step.
  const Case cases[] = {
      {"no CharStrings", Text(head + "/Subrs 0 array"), core::Unsupported,
       "Type 1 private dictionary has no CharStrings array"},
      {"huge Subrs", Text(head + "/Subrs 70000 array /CharStrings 1 dict"), core::LimitExceeded,
       "Type 1 Subrs count is invalid or exceeds the limit"},
      {"Subr past CharStrings", Text(head + "/Subrs 1 array dup 0 50 RD xx /CharStrings 1 dict /A 4 RD xxxx"),
       core::MalformedPdf, "Type 1 Subr binary data exceeds its bounds"},
      {"zero count", testing::BuildType1Private(zero), core::LimitExceeded,
       "Type 1 CharStrings count is invalid or exceeds the limit"},
      {"glyph past end", Text(head + "/CharStrings 1 dict /A 50 RD xx"), core::MalformedPdf,
       "Type 1 glyph CharString exceeds the private program bounds"},
      {"glyph shorter than lenIV", Text(head + "/CharStrings 1 dict /A 0 RD  ND end"), core::MalformedPdf,
       "Type 1 encrypted data is shorter than lenIV"},
  };
  for (const Case& c : cases) {
    auto result = ReadType1PrivateProgram(c.data);
    EXPECT_EQ(result.code(), c.code) << c.label;
    EXPECT_EQ(result.message(), c.message) << c.label;
  }
}

}  // namespace
}  // namespace nxpdf::fonts
