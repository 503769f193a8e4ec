/*
 * Builds tiny CFF programs from raw bytes and checks what ParseCff reports for them. Index, Long,
 * Cat and Str encode the pieces, BuildCff joins them into a program, and GlyphFont adds glyphs
 * with an optional charset and encoding. Offsets inside the Top DICT depend on its own size, so
 * BuildCff measures the program first and then builds it with the real offset. The tests cover
 * single numbers, defects, style values, charsets and CID-keyed fonts, and end with an installed
 * font compared against fontTools.
 */
#include "fonts/cff_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "font_program_fixtures.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

// Encodes a CFF INDEX: a 16-bit count, the offset size, one more offset than there are objects,
// then the data. Offsets count from 1 and always take four bytes here, so the size depends on the
// objects' number and lengths alone. Two one-byte objects give offsets 1, 2, 3 and 3 + 12 + 2 = 17
// bytes. The count must fit in 16 bits.
Bytes Index(const std::vector<Bytes>& objects) {
  Bytes out = {static_cast<std::uint8_t>(objects.size() >> 8), static_cast<std::uint8_t>(objects.size())};
  // An INDEX with no objects is just its two count bytes, with no offset size and no offsets.
  if (objects.empty()) return out;
  out.push_back(4);
  std::uint32_t offset = 1;
  testing::Put32(out, offset);
  // The offset is advanced before it is written, so each entry is the end of one object and also
  // the start of the next.
  for (const Bytes& o : objects) testing::Put32(out, offset += static_cast<std::uint32_t>(o.size()));
  for (const Bytes& o : objects) out.insert(out.end(), o.begin(), o.end());
  return out;
}

// Uses the long form even for small values, so an operand keeps its length whatever offset it
// holds. Long(391) is 1D 00 00 01 87.
Bytes Long(std::int32_t value) {  // a five-byte DICT integer
  Bytes out = {29};
  testing::Put32(out, static_cast<std::uint32_t>(value));
  return out;
}

// Nested braces such as {17} become one-byte parts, which lets a caller write a DICT operator next
// to its encoded operands.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A CFF program: header, Name INDEX, one Top DICT, String INDEX, empty
// Global Subr INDEX, then `tail`. The Top DICT is made by `top` from the
// offset where the tail starts (so it can point into it); it must have the
// same length for every offset (use Long for offsets).
struct CffParts {
  std::vector<Bytes> names = {Str("TestCFF")};
  std::vector<Bytes> strings;
  std::function<Bytes(std::uint32_t)> top = [](std::uint32_t) { return Bytes{}; };
  std::function<Bytes(std::uint32_t)> tail = [](std::uint32_t) { return Bytes{}; };
  // The same DICT is repeated this many times. A value other than 1 makes a font set whose DICT
  // count ParseCff refuses.
  int top_dicts = 1;
};
Bytes BuildCff(const CffParts& parts) {
  const Bytes head = Cat({{1, 0, 4, 4}, Index(parts.names)});
  // Called twice: once with 0 to learn the size of the Top DICT INDEX, and once with the true tail
  // offset. The sum below holds only if both calls return the same number of bytes.
  const auto top_index = [&parts](std::uint32_t tail) {
    return Index(std::vector<Bytes>(static_cast<std::size_t>(parts.top_dicts), parts.top(tail)));
  };
  // The final 2 is the empty Global Subr INDEX. With the default parts the sum is 22 for header
  // and names, 11 for one empty Top DICT, 2 for no strings and 2 more, so the tail starts at byte
  // 37.
  const std::uint32_t tail =
      static_cast<std::uint32_t>(head.size() + top_index(0).size() + Index(parts.strings).size() + 2);
  return Cat({head, top_index(tail), Index(parts.strings), {0, 0}, parts.tail(tail)});
}

// CharStrings INDEX of n one-byte glyphs.
Bytes CharStrings(std::size_t n) { return Index(std::vector<Bytes>(n, Bytes{14})); }

// A font of `glyphs` glyphs whose tail holds the CharStrings INDEX, then a
// charset and an encoding given as raw bytes (each at a known offset; an
// empty one is not referenced).
Bytes GlyphFont(std::size_t glyphs, const Bytes& charset, const Bytes& encoding, const Bytes& extra_top = {}) {
  CffParts parts;
  // Needed to find what follows the glyphs. For 4 glyphs it is 3 + 5 * 4 + 4 = 27 bytes, so the
  // charset starts at tail + 27 and a five-byte charset puts the encoding at tail + 32.
  const std::size_t cs_size = CharStrings(glyphs).size();
  parts.top = [=](std::uint32_t tail) {
    // In a DICT the operands come before their operator: 17 is CharStrings, 15 charset and 16
    // Encoding. Without a charset or encoding entry, the parser uses ISOAdobe and the Standard
    // encoding.
    Bytes top = Cat({Long(static_cast<std::int32_t>(tail)), {17}});
    if (!charset.empty()) top = Cat({top, Long(static_cast<std::int32_t>(tail + cs_size)), {15}});
    if (!encoding.empty()) {
      top = Cat({top, Long(static_cast<std::int32_t>(tail + cs_size + charset.size())), {16}});
    }
    // Comes last, so a test can leave the charset or encoding bytes empty and supply that entry
    // itself, for example with a predefined number or an offset out of bounds.
    return Cat({top, extra_top});
  };
  // This order must match the offsets computed above. It also puts the last non-empty part at the
  // very end of the program, so bytes left out of it are truly missing and not read from something
  // behind it.
  parts.tail = [=](std::uint32_t) { return Cat({CharStrings(glyphs), charset, encoding}); };
  return BuildCff(parts);
}

TEST(CffDictOperandTest, ReadsEveryNumberForm) {
  struct Case {
    Bytes bytes;
    double value;
  };
  // The lead byte picks the form. F7 00 is (247 - 247) * 256 + 0 + 108 = 108, and FE FF is -(254 -
  // 251) * 256 - 255 - 108 = -1131. FF starts a 16.16 fixed number, so 00018000 is 1.5. After 1E
  // come decimal digits in nibbles, where a is the point, c is E-, e is minus and f ends the
  // number: A5 2F reads .52.
  const Case cases[] = {{{0x8B}, 0},          {{0xF7, 0x00}, 108},     {{0xFE, 0xFF}, -1131},
                        {{0x1C, 0x80, 0x00}, -32768}, {{0x1D, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
                        {{0xFF, 0x00, 0x01, 0x80, 0x00}, 1.5}, {{0x1E, 0xA5, 0x2F}, 0.52},
                        {{0x1E, 0xE2, 0xC3, 0xFF}, -2e-3}};
  for (const Case& c : cases) {
    std::uint64_t position = 0;
    auto value = ReadCffDictOperand(c.bytes, position);
    ASSERT_TRUE(value.has_value()) << value.message();
    EXPECT_DOUBLE_EQ(*value, c.value);
    // The position must stop right behind the number, since that is where the next DICT operand or
    // operator begins.
    EXPECT_EQ(position, c.bytes.size());
  }
}

// Each row breaks one rule and expects both the error code and the exact message, so changing the
// order of checks in the parser can change which message a row gets.
TEST(CffParserTest, EveryDefectHasItsMessage) {
  const Bytes header = {1, 0, 4, 4};
  // Puts a raw DICT into an otherwise valid program, so that parsing gets past the header and
  // names and fails in the DICT.
  const auto top = [](Bytes dict) {
    CffParts parts;
    parts.top = [dict](std::uint32_t) { return dict; };
    return BuildCff(parts);
  };
  Bytes many_operands;
  // 49 operands are one more than the limit. The next test shows that 48 are still accepted.
  for (int i = 0; i < 49; ++i) many_operands.push_back(0x8B);
  many_operands.push_back(17);
  CffParts two_fonts;
  two_fonts.top_dicts = 2;
  CffParts no_name;
  no_name.names = {};
  CffParts big_private;
  // Private takes its size first and then its offset. Here 100 bytes at 5000 lie far behind the
  // end of this small program.
  big_private.top = [](std::uint32_t) { return Cat({Long(100), Long(5000), {18}}); };
  struct Case {
    std::string label;
    Bytes program;
    int code;
    std::string message;
  };
  const std::string range = "CFF charset range is truncated";
  // INDEX defects follow the four header bytes directly, because the Name INDEX is the first one
  // read. In "decreasing" the offsets are 1, 2, 1, 3 over two data bytes: the last one fits, so
  // the backward step is what fails. In "middle past last" they are 1, 3, 2, and the first object
  // ends beyond the data. The predefined charsets are given one glyph too many. Glyph 0 takes no
  // code, so a two-glyph font has room for one code and not two.
  const Case cases[] = {
      {"3 bytes", {1, 0, 4}, core::MalformedPdf, "CFF header is invalid"},
      {"major 2", {2, 0, 4, 4, 0, 0}, core::MalformedPdf, "CFF header is invalid"},
      {"header size 3", {1, 0, 3, 4, 0, 0}, core::MalformedPdf, "CFF header is invalid"},
      {"header size past end", {1, 0, 9, 4, 0, 0}, core::MalformedPdf, "CFF header is invalid"},
      {"offset size 0", {1, 0, 4, 0, 0, 0}, core::MalformedPdf, "CFF header is invalid"},
      {"offset size 5", {1, 0, 4, 5, 0, 0}, core::MalformedPdf, "CFF header is invalid"},
      {"no names", BuildCff(no_name), core::MalformedPdf, "CFF Name INDEX is empty"},
      {"two fonts", BuildCff(two_fonts), core::Unsupported, "CFF font set must contain exactly one font"},
      {"private past end", BuildCff(big_private), core::MalformedPdf, "CFF Private DICT exceeds the program bounds"},
      {"count", Cat({header, {0}}), core::MalformedPdf, "CFF INDEX count is truncated"},
      {"offSize missing", Cat({header, {0, 1}}), core::MalformedPdf, "CFF INDEX offSize is truncated"},
      {"offSize 5", Cat({header, {0, 1, 5}}), core::MalformedPdf, "CFF INDEX offSize is invalid"},
      {"offsets", Cat({header, {0, 1, 1, 1}}), core::MalformedPdf, "CFF INDEX offsets are truncated"},
      {"first offset 2", Cat({header, {0, 1, 1, 2, 2}}), core::MalformedPdf, "CFF INDEX offsets are malformed"},
      {"data", Cat({header, {0, 1, 1, 1, 5}}), core::MalformedPdf, "CFF INDEX data is truncated"},
      {"decreasing", Cat({header, {0, 3, 1, 1, 2, 1, 3, 'a', 'b'}}), core::MalformedPdf,
       "CFF INDEX object offsets are not monotonic"},
      {"middle past last", Cat({header, {0, 2, 1, 1, 3, 2, 'a'}}), core::MalformedPdf,
       "CFF INDEX object exceeds its data block"},
      {"49 operands", top(many_operands), core::LimitExceeded, "CFF DICT operand stack exceeds the limit"},
      {"escape", top({12}), core::MalformedPdf, "CFF escaped DICT operator is truncated"},
      {"private one operand", top({0x8B, 18}), core::MalformedPdf, "CFF Private DICT operands are invalid"},
      {"private negative", top({0x8A, 0x8B, 18}), core::MalformedPdf, "CFF Private DICT bounds are invalid"},
      {"number", top({0xF7}), core::MalformedPdf, "CFF DICT number is truncated"},
      {"shortint", top({28, 0}), core::MalformedPdf, "CFF DICT shortint is truncated"},
      {"long", top({29, 0, 0}), core::MalformedPdf, "CFF DICT long number is truncated"},
      {"fixed", top({255, 0}), core::MalformedPdf, "CFF DICT long number is truncated"},
      {"reserved nibble", top({0x1E, 0x1D}), core::MalformedPdf, "CFF DICT real number contains a reserved nibble"},
      {"unterminated real", top({0x1E, 0x12}), core::MalformedPdf, "CFF DICT real number is invalid"},
      {"empty real", top({0x1E, 0xFF}), core::MalformedPdf, "CFF DICT real number is invalid"},
      {"marker 22", top({22}), core::MalformedPdf, "CFF DICT operand marker is invalid"},
      {"ISOAdobe", GlyphFont(230, {}, {}), core::Unsupported, "CFF ISOAdobe charset has too many glyphs"},
      {"Expert", GlyphFont(167, {}, {}, Cat({{0x8C}, {15}})), core::MalformedPdf,
       "CFF Expert charset has too many glyphs"},
      {"ExpertSubset", GlyphFont(88, {}, {}, Cat({{0x8D}, {15}})), core::MalformedPdf,
       "CFF ExpertSubset charset has too many glyphs"},
      {"charset offset", GlyphFont(2, {}, {}, Cat({Long(100000), {15}})), core::MalformedPdf,
       "CFF charset offset is out of bounds"},
      {"charset short", GlyphFont(3, {0, 0, 1, 0}, {}), core::MalformedPdf, "CFF charset is truncated"},
      {"format 1 nLeft", GlyphFont(3, {1, 0, 1}, {}), core::MalformedPdf, range},
      {"format 2 nLeft", GlyphFont(3, {2, 0, 1, 0}, {}), core::MalformedPdf, range},
      {"format 3", GlyphFont(3, {3, 0, 1}, {}), core::MalformedPdf, "CFF charset format is invalid"},
      {"range past glyphs", GlyphFont(3, {1, 0, 1, 2}, {}), core::MalformedPdf, "CFF charset range is too long"},
      {"encoding offset", GlyphFont(2, {}, {}, Cat({Long(100000), {16}})), core::MalformedPdf,
       "CFF encoding offset is out of bounds"},
      {"format 0 count", GlyphFont(2, {}, {0}), core::MalformedPdf, "CFF encoding count is truncated"},
      {"codes for every glyph", GlyphFont(2, {}, {0, 2, 65, 66}), core::MalformedPdf,
       "CFF encoding codes are invalid"},
      {"format 1 count", GlyphFont(2, {}, {1}), core::MalformedPdf, "CFF encoding ranges are truncated"},
      {"format 1 range", GlyphFont(2, {}, {1, 1, 65}), core::MalformedPdf, "CFF encoding range is truncated"},
      {"range past 255", GlyphFont(3, {}, {1, 1, 255, 1}), core::MalformedPdf,
       "CFF encoding range exceeds its glyphs"},
      {"format 2", GlyphFont(2, {}, {2, 0}), core::MalformedPdf, "CFF encoding format is invalid"},
      {"supplement count", GlyphFont(2, {}, {0x80, 0}), core::MalformedPdf,
       "CFF supplemental encoding count is truncated"},
      {"supplements", GlyphFont(2, {}, {0x80, 0, 1, 65, 0}), core::MalformedPdf,
       "CFF supplemental encodings are truncated"},
  };
  for (const Case& c : cases) {
    auto result = ParseCff(c.program);
    EXPECT_EQ(result.message(), c.message) << c.label;
    EXPECT_EQ(result.code(), c.code) << c.label;
  }
}

TEST(CffParserTest, TopDictValuesAndStyle) {
  struct Case {
    std::string label;
    std::vector<Bytes> strings;
    Bytes top;
    std::string family;
    int bold, italic;
  };
  Bytes forty_eight;
  // Exactly the permitted number of operands, which must parse without an error.
  for (int i = 0; i < 48; ++i) forty_eight.push_back(0x8B);
  forty_eight.push_back(1);  // Notice: skipped with its operands
  // String numbers up to 390 are standard strings, so 391 is the first entry of the program's own
  // String INDEX. Operator 4 is Weight and 3 is FamilyName, and either can make the font bold. An
  // empty family gives way to the font name. For ItalicAngle (12 2), 7F is 127 - 139 = -12 and
  // counts as italic, while -0.01 is too close to zero to count.
  const Case cases[] = {
      {"weight SemiBold", {Str("SemiBold")}, Cat({Long(391), {4}}), "TestCFF", 1, 0},
      {"weight Demi", {Str("Demi")}, Cat({Long(391), {4}}), "TestCFF", 1, 0},
      {"family Foo Bold", {Str("Foo Bold")}, Cat({Long(391), {3}}), "Foo Bold", 1, 0},
      {"standard family", {}, Cat({Long(390), {3}}), "Semibold", 1, 0},
      {"empty family string", {Bytes{}}, Cat({Long(391), {3}}), "TestCFF", 0, 0},
      {"italic -12", {}, {0x7F, 12, 2}, "TestCFF", 0, 1},
      {"italic -0.01", {}, {0x1E, 0xEA, 0x01, 0xFF, 12, 2}, "TestCFF", 0, 0},
      {"48 operands", {}, forty_eight, "TestCFF", 0, 0},
  };
  for (const Case& c : cases) {
    CffParts parts;
    parts.strings = c.strings;
    // Holding the row by reference is enough, as BuildCff calls this before the loop moves on.
    parts.top = [&c](std::uint32_t) { return c.top; };
    auto info = ParseCff(BuildCff(parts));
    ASSERT_TRUE(info.has_value()) << c.label << ": " << info.message();
    EXPECT_EQ(info->family_name, c.family) << c.label;
    EXPECT_EQ(info->bold, c.bold) << c.label;
    EXPECT_EQ(info->italic, c.italic) << c.label;
    EXPECT_TRUE(info->charset.empty()) << "no CharStrings, no glyphs";
  }
  CffParts bbox;
  // Two names with a single Top DICT are accepted, and the first name is used. It is the number of
  // Top DICTs that decides whether there is more than one font.
  bbox.names = {Str("First"), Str("Second")};
  // The first FontBBox (operator 5) has two operands and the second has four: 0, -1, 1, 2. The
  // short one must neither stop parsing nor leave operands behind that shift the second.
  bbox.top = [](std::uint32_t) { return Bytes{0x8B, 0x8A, 5, 0x8B, 0x8A, 0x8C, 0x8D, 5}; };
  auto boxed = ParseCff(BuildCff(bbox));
  ASSERT_TRUE(boxed.has_value());
  EXPECT_EQ(boxed->font_name, "First");
  EXPECT_EQ(boxed->bounding_box, (std::array<double, 4>{0, -1, 1, 2}));
}

// The Top DICT's FontMatrix (12 7) slants an upright program: 0.001 is the
// real 1E-3 (nibbles 1 c 3 f), 0.0002126 is 2.126E-4 and its negative the
// same after a minus nibble. The lean is c / d, worked by hand: 0.2126.
TEST(CffParserTest, TheFontMatrixGivesTheProgramsSlant) {
  const Bytes milli = {30, 0x1C, 0x3F};
  const Bytes skew = {30, 0x2A, 0x12, 0x6C, 0x4F};
  // The minus nibble moves the digits along by one, so a second f is needed to fill the last byte.
  const Bytes back = {30, 0xE2, 0xA1, 0x26, 0xC4, 0xFF};
  const Bytes zero = {0x8B};
  const Bytes op = {12, 7};
  struct Case {
    const char* label;
    Bytes top;
    double slant;
  };
  // The operands run a, b, c, d, e, f, so the skew stands third and its divisor fourth: 0.0002126
  // / 0.001 = 0.2126. A matrix with five operands is ignored and leaves the slant at 0.
  const Case cases[] = {
      {"none", {}, 0.0},
      {"upright", Cat({milli, zero, zero, milli, zero, zero, op}), 0.0},
      {"slanted", Cat({milli, zero, skew, milli, zero, zero, op}), 0.2126},
      {"leaning back", Cat({milli, zero, back, milli, zero, zero, op}), -0.2126},
      {"five operands", Cat({milli, zero, skew, milli, zero, op}), 0.0},
  };
  for (const Case& c : cases) {
    CffParts parts;
    parts.top = [&c](std::uint32_t) { return c.top; };
    auto info = ParseCff(BuildCff(parts));
    ASSERT_TRUE(info.has_value()) << c.label << ": " << info.message();
    EXPECT_NEAR(info->slant, c.slant, 1e-9) << c.label;
    // The matrix feeds the slant alone. The italic flag stays 0 even for the leaning rows, as they
    // contain no ItalicAngle.
    EXPECT_EQ(info->italic, 0) << c.label;
  }
}

TEST(CffParserTest, CharsetsAndEncodings) {
  // charset -1 or 2.5 is no charset at all: ISOAdobe.
  for (const Bytes& operand : {Bytes{0x8A}, Bytes{0x1E, 0x2A, 0x5F}}) {
    auto info = ParseCff(GlyphFont(3, {}, {}, Cat({operand, {15}})));
    ASSERT_TRUE(info.has_value()) << info.message();
    EXPECT_EQ(info->charset, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(info->glyph_names, (std::vector<std::string>{".notdef", "space", "exclam"}));
  }
  // 229 glyphs use up ISOAdobe completely, numbers 0 to 228. One more glyph is the error row in
  // the defect table.
  auto iso = ParseCff(GlyphFont(229, {}, {}));
  ASSERT_TRUE(iso.has_value());
  EXPECT_EQ(iso->charset.back(), 228u);

  // Standard encoding: code 65 finds the glyph whose SID is 34 ("A"), the
  // first of two.
  auto standard = ParseCff(GlyphFont(4, {0, 0, 34, 0, 35, 0, 34}, {}));
  ASSERT_TRUE(standard.has_value()) << standard.message();
  // Glyphs 1 and 3 both carry SID 34, and code 65 keeps glyph 1. Codes whose character has no
  // glyph in the font are left out of the map, so two entries remain.
  EXPECT_EQ(standard->glyph_indices_by_code, (std::map<std::uint8_t, std::uint16_t>{{65, 1}, {66, 2}}));
  EXPECT_EQ(standard->glyph_names_by_code.at(66), "B");

  // Custom format 1 ranges plus a supplement; format 2 charset ranges.
  auto custom = ParseCff(GlyphFont(4, {2, 0, 34, 0, 2}, {0x81, 1, 97, 1, 1, 200, 0, 36}));
  ASSERT_TRUE(custom.has_value()) << custom.message();
  // The charset range starts at SID 34 with 2 more to follow, which covers glyphs 1 to 3. Glyph 0
  // is never listed in the data and is always 0.
  EXPECT_EQ(custom->charset, (std::vector<std::uint32_t>{0, 34, 35, 36}));
  // 0x81 is format 1 with the supplement bit 0x80 set. Its one range starts at code 97 with 1
  // more, so 97 and 98 go to glyphs 1 and 2. The supplement then gives code 200 to SID 36, which
  // is "C".
  EXPECT_EQ(custom->glyph_names_by_code,
            (std::map<std::uint8_t, std::string>{{97, "A"}, {98, "B"}, {200, "C"}}));

  // Expert encoding code 172 is Dotaccentsmall (SID 312).
  auto expert = ParseCff(GlyphFont(2, {0, 0x01, 0x38}, {}, Cat({{0x8C}, {16}})));
  ASSERT_TRUE(expert.has_value()) << expert.message();
  // The operand 0x8C is the number 1, which selects the predefined Expert encoding instead of an
  // offset. The charset bytes 01 38 are 0x138 = 312.
  EXPECT_EQ(expert->glyph_names_by_code, (std::map<std::uint8_t, std::string>{{172, "Dotaccentsmall"}}));
}

TEST(CffParserTest, CidKeyedFontsKeepCidsWithoutNames) {
  // The ROS operator (12 30) with its three operands marks the font as CID-keyed.
  const Bytes ros = {0x8B, 0x8B, 0x8B, 12, 30};
  // Being CID-keyed does not lift the ISOAdobe limit: 300 glyphs without a charset of their own
  // are still refused.
  EXPECT_EQ(ParseCff(GlyphFont(300, {}, {}, ros)).message(), "CFF ISOAdobe charset has too many glyphs");
  // The bytes 1, 42 are 256 + 42 = 298 further CIDs after CID 1, so the range ends at 299 and,
  // with glyph 0, covers all 300 glyphs.
  auto cid = ParseCff(GlyphFont(300, {2, 0, 1, 1, 42}, {}, ros));
  ASSERT_TRUE(cid.has_value()) << cid.message();
  EXPECT_TRUE(cid->cid_keyed);
  EXPECT_EQ(cid->charset.size(), 300u);
  EXPECT_EQ(cid->charset[299], 299u);
  // Charset values are CIDs here and not string numbers, so looking them up as names would give
  // wrong glyph names. Without names there is no code map either.
  EXPECT_TRUE(cid->glyph_names.empty());
  EXPECT_TRUE(cid->glyph_indices_by_code.empty());
}

// The CFF tables of URW OpenType fonts, read against python3-fonttools.
TEST(CffParserTest, RealFontsMatchFontTools) {
  for (const char* stem : {"P052-BoldItalic"}) {
    const Bytes otf = testing::ReadFileBytes(std::string(testing::kUrwOpenTypeDir) + stem + ".otf");
    if (otf.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // ParseCff takes a bare CFF program, so the table is first cut out of the OpenType file, while
    // fontTools gets the whole file.
    const Bytes cff = testing::TableBytes(otf, "CFF ");
    auto info = ParseCff(cff);
    ASSERT_TRUE(info.has_value()) << stem << ": " << info.message();
    auto run = testing::RunFontTools(otf, R"(import sys
from fontTools.ttLib import TTFont
cff = TTFont(sys.argv[1])['CFF '].cff
top = cff.topDictIndex[0]
print(cff.fontNames[0])
print(getattr(top, 'FamilyName', ''))
print(' '.join(top.charset))
)", stem);
    if (!run) GTEST_SKIP() << "python3-fonttools is not installed";
    ASSERT_TRUE(run->ok) << run->text;
    std::istringstream lines(run->text);
    std::string font_name, family, names;
    // These reads must follow the order of the script's three print calls: font name, family, then
    // glyph names.
    std::getline(lines, font_name);
    std::getline(lines, family);
    std::getline(lines, names);
    EXPECT_EQ(info->font_name, font_name);
    EXPECT_EQ(info->family_name, family);
    std::string ours;
    // Joins the names with single spaces, as the script does, so that one string comparison checks
    // the count, order and spelling of the names.
    for (const std::string& n : info->glyph_names) ours += (ours.empty() ? "" : " ") + n;
    EXPECT_EQ(ours, names) << stem;
    EXPECT_TRUE(info->has_private_dict);
    // Adds a check that the script does not cover: the encoding must lead from code 65 to the
    // glyph named A.
    EXPECT_EQ(info->glyph_names_by_code.at(65), "A");
  }
}

}  // namespace
}  // namespace nxpdf::fonts
