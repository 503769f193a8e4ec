#include "docx/compile/word_font_catalog_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "docx/planning/font_passes/cjk_font_fixtures.h"
#include "docx/fonts/style_identities.h"
#include "support/docx_conversion.h"
#include "support/font_obfuscation.h"
#include "support/pdf_writer.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::CjkFont;
using testing::Font;
using testing::FontToolsReading;
using testing::ParagraphOf;
using testing::ReflowedDocument;
using testing::ReflowedPage;
using testing::TestQueries;
using testing::TextIn;

using test::Deobfuscate;
using test::ReversedGuidBytes;

TEST(WordFontCatalog, TestDeobfuscationFollowsTheStandardsExample) {
  // The standard's example GUID and the reversed form it prints.
  const std::array<std::uint8_t, 16> expected = {0xAE, 0x1E, 0x8E, 0x94, 0xA0, 0x18, 0xEC, 0x90,
                                                 0xD5, 0x4A, 0x60, 0xAA, 0xDC, 0x70, 0x1B, 0x00};
  EXPECT_EQ(ReversedGuidBytes("{001B70DC-AA60-4AD5-90EC-18A0948E1EAE}"), expected);
}

// An absent file gives nullopt, not an error, which lets a test skip itself on a machine without
// the font.
std::optional<std::filesystem::path> FontFile(const char* path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return std::filesystem::path(path);
}

// Fixed install locations of the system fonts; where a font is stored elsewhere, the tests that
// need it are skipped.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kNotoSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The bytes of a large file, read in one piece.
Bytes ReadLargeFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on platforms that would otherwise translate line ends.
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A read that comes up short sets the stream's fail state and gives an empty vector.
  // CollectionFace turns that into a null program, which the caller's assertion then catches.
  return in ? bytes : Bytes{};
}

// Face `index` of a font collection as a standalone program: its table
// directory with the tables copied after it.
layout::SharedProgram CollectionFace(const Bytes& c, std::uint32_t index) {
  // The collection header takes 12 bytes and the first face offset 4 more, so anything under 16
  // bytes holds no face. The index itself must be one the collection has.
  if (c.size() < 16) return nullptr;
  const auto u32 = [&c](std::size_t at) {
    // Font numbers are big-endian. The bytes are widened to 32 unsigned bits before the shift, as
    // a plain int could not hold a high byte moved up by 24.
    return (std::uint32_t{c[at]} << 24) | (std::uint32_t{c[at + 1]} << 16) | (std::uint32_t{c[at + 2]} << 8) | c[at + 3];
  };
  // Face offsets follow the 12-byte header, four bytes each: face 3 has its offset at 12 + 4 * 3 =
  // 24.
  const std::size_t face = u32(12 + 4 * index);
  const std::size_t tables = (c[face + 4] << 8) | c[face + 5];
  // The copy takes the 12-byte face header and one 16-byte record per table. The records still
  // hold the collection's offsets at this point and are corrected one by one below.
  Bytes out(c.begin() + static_cast<std::ptrdiff_t>(face), c.begin() + static_cast<std::ptrdiff_t>(face + 12 + 16 * tables));
  for (std::size_t t = 0; t < tables; ++t) {
    const std::size_t record = face + 12 + 16 * t;
    // A record holds the tag, checksum, offset and length, four bytes each. The offset counts from
    // the start of the collection, not of the face, so it can index `c` directly but would be
    // wrong in the standalone program.
    const std::size_t offset = u32(record + 8);
    const std::size_t length = u32(record + 12);
    // The table goes where the output ends now, so this must be taken before the bytes are
    // appended.
    const std::uint32_t placed = static_cast<std::uint32_t>(out.size());
    // Only the offset field is rewritten, high byte first. Tag, checksum and length stay valid
    // because the table's own bytes are copied unchanged.
    for (int b = 0; b < 4; ++b) out[12 + 16 * t + 8 + b] = static_cast<std::uint8_t>(placed >> (24 - 8 * b));
    out.insert(out.end(), c.begin() + static_cast<std::ptrdiff_t>(offset),
               c.begin() + static_cast<std::ptrdiff_t>(offset + length));
    // Tables start on four-byte boundaries: an output of 29 bytes is padded with zeros to 32, one
    // of 32 stays as it is. The record's length does not count the padding.
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return std::make_shared<const Bytes>(std::move(out));
}

// The six signature words as fontTools reads the OS/2 table.
std::optional<std::array<std::uint32_t, 6>> FontToolsSignature(const Bytes& program) {
  const auto text = FontToolsReading(
      program,
      "o = font['OS/2']\nprint(o.ulUnicodeRange1, o.ulUnicodeRange2, o.ulUnicodeRange3, o.ulUnicodeRange4,"
      " o.ulCodePageRange1, o.ulCodePageRange2)");
  // A missing reading is passed on, so the caller can tell it from a signature of six zeros.
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::array<std::uint32_t, 6> words{};
  // The words are read in the order the script prints them: four Unicode ranges, then two
  // code-page ranges. That is also the order of WordFontFamily's signature, which is compared with
  // this array as a whole.
  for (auto& word : words) in >> word;
  return words;
}

// The keys python derives for the four style slots of `family`: SHA-256 of
// the name, the slot byte and the program, its first 16 bytes shaped as a
// version 4 GUID and written as GUID text from those bytes in little-endian
// field order.
std::optional<std::vector<std::string>> PythonKeys(const Bytes& program, const std::string& family) {
  // The family name is pasted unescaped into a Python bytes literal, so it has to be plain ASCII
  // without quotes or backslashes. Passing version=4 makes uuid set the version and variant bits
  // itself, which means the GUID differs from the raw digest in those bits.
  const auto text = FontToolsReading(
      program, "import uuid\ndata = open(sys.argv[1], 'rb').read()\nfor slot in range(4):\n"
               "    d = hashlib.sha256(b'" + family + "' + bytes([slot]) + data).digest()[:16]\n"
               "    print('{' + str(uuid.UUID(bytes_le=d, version=4)).upper() + '}')");
  if (!text) return std::nullopt;
  std::vector<std::string> keys;
  std::istringstream in(*text);
  // One key per line, in slot order 0 to 3, so a face's style number indexes the result.
  for (std::string line; std::getline(in, line);) keys.push_back(line);
  return keys;
}

// Returns a pointer into `catalog`, which must outlive it, or null when no family has exactly this
// name; callers assert on it before use.
const WordFontFamily* FamilyNamed(const WordFontCatalog& catalog, const std::string& name) {
  for (const auto& family : catalog.families) {
    if (family.name == name) return &family;
  }
  return nullptr;
}

// One page that embeds `fonts` and shows one run in each of `shown`.
Document Positioned(std::vector<layout::EmbeddedFont> fonts, const std::vector<std::string>& shown) {
  // A font whose family is missing from `shown` is embedded on the page but used by no text, which
  // is how a test makes an unused font.
  layout::Page page;
  page.embedded_fonts = std::move(fonts);
  for (const auto& family : shown) page.text_runs.push_back(TextIn("A", family));
  return testing::DocumentOfPages({std::move(page)});
}

TEST(WordFontCatalog, EveryFaceDeobfuscatesToItsProgramUnderPythonsKey) {
  const auto sans = FontFile(kDejaVuSans);
  const auto bold = FontFile(kDejaVuSansBold);
  if (!sans || !bold) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const auto regular = testing::ReadProgram(*sans);
  const auto bold_program = testing::ReadProgram(*bold);
  const auto cjk = CjkFont("cjk.ttf");
  if (!cjk) GTEST_SKIP() << "python3-fonttools is needed to make the CJK test fonts";
  // The same program in all four slots of "Quad": the keys still differ.
  const Document document = Positioned(
      {Font("DejaVu Sans", regular), Font("DejaVu Sans", bold_program, true), Font("Quad", cjk),
       Font("Quad", cjk, true), Font("Quad", cjk, false, true), Font("Quad", cjk, true, true),
       Font("Bold Only", bold_program, true)},
      {"DejaVu Sans", "Quad", "Bold Only"});
  const auto catalog = BuildWordFontCatalog(document);
  ASSERT_TRUE(catalog.has_value()) << catalog.message();
  ASSERT_EQ(catalog->families.size(), 3u);
  // Families come out sorted by name, not in the order of embedding: "Bold Only" was embedded last
  // and stands first.
  EXPECT_EQ(catalog->families[0].name, "Bold Only");
  EXPECT_EQ(catalog->families[1].name, "DejaVu Sans");
  EXPECT_EQ(catalog->families[2].name, "Quad");

  // The programs expected in each slot, indexed by bold + 2 * italic: 0 regular, 1 bold, 2 italic,
  // 3 bold italic. Null marks a style that must not appear.
  const std::map<std::string, std::vector<layout::SharedProgram>> programs = {
      {"Bold Only", {nullptr, bold_program, nullptr, nullptr}},
      {"DejaVu Sans", {regular, bold_program, nullptr, nullptr}},
      {"Quad", {cjk, cjk, cjk, cjk}}};
  // The third group has to start with 4, the version, and the fourth with 8, 9, A or B, the
  // variant; letters must be upper case.
  const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::size_t faces = 0;
  for (const auto& family : catalog->families) {
    const auto& slots = programs.at(family.name);
    // Python's keys for each of the family's programs, all four slots.
    std::map<const Bytes*, std::optional<std::vector<std::string>>> python_keys;
    std::size_t expected_faces = 0;
    // Counting the filled slots also catches a face added for a style nobody embedded, which the
    // loop over the existing faces would report less plainly.
    for (std::size_t style = 0; style < 4; ++style) expected_faces += slots[style] ? 1 : 0;
    EXPECT_EQ(family.style_slots.size(), expected_faces) << family.name;
    for (const auto& face : family.style_slots) {
      ++faces;
      // Same numbering as the slot byte in the key: bold alone gives 1, italic alone 2, both give
      // 3.
      const std::size_t style = face.bold + 2u * face.italic;
      ASSERT_TRUE(slots[style]) << family.name << " style " << style;
      const Bytes& program = *slots[style];
      EXPECT_TRUE(std::regex_match(face.font_key, guid)) << face.font_key;
      EXPECT_NE(Bytes(face.font_data.begin(), face.font_data.begin() + 32), Bytes(program.begin(), program.begin() + 32));
      EXPECT_TRUE(Deobfuscate(face.font_data, face.font_key) == program) << family.name << " style " << style;
      // Python's answers are kept per program address. The four faces of "Quad" share one program,
      // so the script runs once for them and each face picks its own key from the four.
      auto& keys = python_keys[&program];
      if (!keys) keys = PythonKeys(program, family.name);
      ASSERT_TRUE(keys && keys->size() == 4u) << "python3 did not derive the keys";
      EXPECT_EQ(face.font_key, (*keys)[style]) << family.name << " style " << style;
    }
  }
  // One face of "Bold Only", two of "DejaVu Sans" and four of "Quad" make seven. The total shows
  // that the checks in the loop really ran for each of them.
  EXPECT_EQ(faces, 7u);
}

// Compares the catalogue's signature with fontTools' own reading of real fonts, then the charset
// with values worked out by hand from the code-page bits.
TEST(WordFontCatalog, SignaturesMatchFontToolsAndCharsetsTheHandCheckedCodePages) {
  const auto sans = FontFile(kDejaVuSans);
  const auto noto = FontFile(kNotoSansCjk);
  if (!sans) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  if (!noto) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  const Bytes collection = ReadLargeFile(*noto);
  struct Case {
    const char* family;
    layout::SharedProgram program;
    // Hand-checked from the code-page words fontTools prints:
    // JP 0x602E0107 sets bits 17, 18, 19 and 21, and bit 18 (GB2312, 134)
    // is taken first; TC 0x603A0107 sets 17, 19, 20 and 21 without 18, so
    // bit 17 (Shift-JIS, 128) decides; DejaVu Sans (0x600001FF) sets no CJK
    // bit.
    std::optional<std::uint8_t> charset;
  } cases[] = {
      {"DejaVu Sans", testing::ReadProgram(*sans), std::nullopt},
      {"Noto Sans CJK JP", CollectionFace(collection, 0), 134},
      {"Noto Sans CJK TC", CollectionFace(collection, 3), 128},
  };
  std::vector<layout::EmbeddedFont> fonts;
  std::vector<std::string> shown;
  for (const Case& c : cases) {
    // A face that could not be cut out of the collection stops the test here, before its program
    // is dereferenced further down.
    ASSERT_TRUE(c.program) << c.family;
    fonts.push_back(Font(c.family, c.program));
    shown.push_back(c.family);
  }
  // All three fonts go into one catalogue as separate families, so a signature or charset that
  // leaked from one family to the next would show up.
  const auto catalog = BuildWordFontCatalog(Positioned(fonts, shown));
  ASSERT_TRUE(catalog.has_value()) << catalog.message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const WordFontFamily* family = FamilyNamed(*catalog, c.family);
    ASSERT_NE(family, nullptr);
    const auto expected = FontToolsSignature(*c.program);
    ASSERT_TRUE(expected) << "fontTools could not read the OS/2 table";
    EXPECT_EQ(family->signature, *expected);
    // A font without CJK code-page bits has no charset at all, which differs from having charset
    // 0; the value is therefore compared only when one is expected.
    EXPECT_EQ(family->charset_present, c.charset.has_value());
    if (c.charset) {
      EXPECT_EQ(family->charset, *c.charset);
    }
    ASSERT_EQ(family->style_slots.size(), 1u);
    // The face cut from the collection must come back byte for byte, padding included.
    const Bytes program = Deobfuscate(family->style_slots[0].font_data, family->style_slots[0].font_key);
    EXPECT_TRUE(program == *c.program);
  }
}

// A program of one OS/2 table of `length` bytes: version, the four Unicode
// range words at 42 and, when there is room, the two code-page words at 78.
layout::SharedProgram Os2Program(std::size_t length, std::uint16_t version, const std::array<std::uint32_t, 6>& words) {
  // The literal holds 24 bytes and the length pushed next adds 4, so the table starts at byte 28,
  // the offset written at the literal's end.
  Bytes program = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 'O', 'S', '/', '2', 0, 0, 0, 0, 0, 0, 0, 28};
  for (int b = 0; b < 4; ++b) program.push_back(static_cast<std::uint8_t>(length >> (24 - 8 * b)));
  Bytes table(length, 0);
  const auto put = [&table](std::size_t at, std::uint32_t value) {
    for (int b = 0; b < 4; ++b) {
      // Bytes that fall past the end are dropped, so a short table can be given the same six
      // words. At length 78 the range words fit, and the code-page words, which would start at 78,
      // vanish entirely.
      if (at + b < table.size()) table[at + b] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
    }
  };
  table[0] = static_cast<std::uint8_t>(version >> 8);
  table[1] = static_cast<std::uint8_t>(version);
  // The four range words land at 42, 46, 50 and 54 and end at byte 58, so they are present in each
  // of the tables built below, even the one of 77 bytes.
  for (std::size_t w = 0; w < 4; ++w) put(42 + 4 * w, words[w]);
  put(78, words[4]);
  put(82, words[5]);
  program.insert(program.end(), table.begin(), table.end());
  return std::make_shared<const Bytes>(std::move(program));
}

// Varies the table's length and version around the limits. Code-page words need 78 + 8 = 86 bytes
// and a version of at least 1; with 78 bytes or version 0 only the Unicode ranges count. At 77
// bytes nothing is taken, although the range words would fit.
TEST(WordFontCatalog, SignatureWordsComeOnlyFromLongEnoughTables) {
  // Each word has bits of its own, so a swapped or shifted word cannot pass. The fifth,
  // 0x00040000, is bit 18, which gives charset 134 below.
  const std::array<std::uint32_t, 6> words = {0x01000001, 0x02000002, 0x04000004, 0x08000008, 0x00040000, 0x80000000};
  // What remains when the code-page words are ignored: they read as zero, and with no CJK bit
  // there is no charset either.
  const std::array<std::uint32_t, 6> unicode_only = {0x01000001, 0x02000002, 0x04000004, 0x08000008, 0, 0};
  struct Case {
    const char* name;
    layout::SharedProgram program;
    std::array<std::uint32_t, 6> signature;
    bool charset_present;
  } cases[] = {
      {"version 1, 86 bytes", Os2Program(86, 1, words), words, true},
      {"version 1, 78 bytes", Os2Program(78, 1, words), unicode_only, false},
      {"version 0, 86 bytes", Os2Program(86, 0, words), unicode_only, false},
      {"77 bytes", Os2Program(77, 1, words), {}, false},
  };
  for (const Case& c : cases) {
    const auto catalog = BuildWordFontCatalog(Positioned({Font("F", c.program)}, {"F"}));
    ASSERT_TRUE(catalog.has_value() && catalog->families.size() == 1u) << c.name;
    const WordFontFamily& family = catalog->families[0];
    EXPECT_EQ(family.signature, c.signature) << c.name;
    EXPECT_EQ(family.charset_present, c.charset_present) << c.name;
    if (c.charset_present) {
      EXPECT_EQ(family.charset, 134) << c.name;
    }
    ASSERT_EQ(family.style_slots.size(), 1u) << c.name;
    // A table too short for a signature does not keep the program out: each case is still embedded
    // and comes back whole.
    EXPECT_TRUE(Deobfuscate(family.style_slots[0].font_data, family.style_slots[0].font_key) == *c.program) << c.name;
  }
  // The words of a family's programs are ORed together.
  const auto catalog = BuildWordFontCatalog(Positioned(
      {Font("F", Os2Program(86, 1, words)), Font("F", Os2Program(86, 2, {0x10, 0, 0, 0x20, 0x1, 0x2}), true)}, {"F"}));
  ASSERT_TRUE(catalog.has_value() && catalog->families.size() == 1u);
  // Worked out word by word: 0x01000001 | 0x10 is 0x01000011, 0x08000008 | 0x20 is 0x08000028,
  // 0x00040000 | 0x1 is 0x00040001 and 0x80000000 | 0x2 is 0x80000002. The two words joined with
  // zero stay as they were.
  const std::array<std::uint32_t, 6> ored = {0x01000011, 0x02000002, 0x04000004, 0x08000028, 0x00040001, 0x80000002};
  EXPECT_EQ(catalog->families[0].signature, ored);
}

// One document holds fonts that must be embedded next to fonts that must be left out for different
// reasons: licence, unreadable program, truncated program and no text. The names show who got in,
// the warnings who was refused and why.
TEST(WordFontCatalog, EmbedsOnlyUsedReadableProgramsThatMayBeEmbedded) {
  const auto latin = CjkFont("latin.ttf");
  const auto preview = CjkFont("preview.ttf");
  const auto editable = CjkFont("editable.ttf");
  const auto restricted = CjkFont("restricted.ttf");
  const auto bitmap_only = CjkFont("bitmap_only.ttf");
  if (!latin || !preview || !editable || !restricted || !bitmap_only) {
    GTEST_SKIP() << "python3-fonttools is needed to make the test fonts";
  }
  // At 40 bytes the blob is longer than "Tiny", which is accepted, so its size is not what keeps
  // it out; its content starts like a Type 1 font and has no table directory.
  Bytes blob_bytes(40, 0);
  std::copy_n("%!PS-AdobeFont-1.0: Blob", 24, blob_bytes.begin());
  const auto blob = std::make_shared<const Bytes>(blob_bytes);
  // A 32-byte program: a directory of one 4-byte table.
  const auto tiny = std::make_shared<const Bytes>(Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0,
                                                        'z', 'z', 'z', 'z', 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0, 4,
                                                        'd', 'a', 't', 'a'});
  // One byte less leaves 31: the table announced as 4 bytes at offset 28 now runs past the end.
  // The font is left out without a warning, as the expected list below shows.
  const auto short_program = std::make_shared<const Bytes>(tiny->begin(), tiny->end() - 1);

  layout::Page first;
  first.embedded_fonts = {Font("Latin", latin),         Font("Preview", preview),   Font("Editable", editable),
                          Font("Restricted", restricted), Font("Bitmap", bitmap_only), Font("Blob", blob),
                          Font("Tiny", tiny),           Font("Short", short_program), Font("Unused", latin),
                          Font("Restricted", restricted, true)};
  // "Unused" is missing here on purpose. Its program is the same as that of "Latin", so lack of
  // text is the one reason for it to be left out.
  for (const char* family : {"Latin", "Preview", "Editable", "Restricted", "Bitmap", "Blob", "Tiny", "Short"}) {
    first.text_runs.push_back(TextIn("A", family));
  }
  layout::Page second;
  // No run on this page names the font; the text on the first page makes the family used for the
  // whole document, and the page gets a warning of its own.
  second.embedded_fonts = {Font("Restricted", restricted)};
  Document document = testing::DocumentOfPages({std::move(first), std::move(second)});
  const auto catalog = BuildWordFontCatalog(document);
  ASSERT_TRUE(catalog.has_value()) << catalog.message();

  std::vector<std::string> names;
  for (const auto& family : catalog->families) names.push_back(family.name);
  // The comparison is exact and in sorted order, so an extra family fails the test as well as a
  // missing one.
  EXPECT_EQ(names, (std::vector<std::string>{"Editable", "Latin", "Preview", "Tiny"}));
  const WordFontFamily* tiny_family = FamilyNamed(*catalog, "Tiny");
  ASSERT_TRUE(tiny_family && tiny_family->style_slots.size() == 1u);
  // All 32 bytes are obfuscated and come back.
  EXPECT_TRUE(Deobfuscate(tiny_family->style_slots[0].font_data, tiny_family->style_slots[0].font_key) == *tiny);

  const std::string licence = "Embedded font left out of the DOCX package because its licence forbids embedding: ";
  const std::string unreadable = "Embedded font left out of the DOCX package because Word cannot read its program: ";
  std::vector<std::pair<std::uint64_t, std::string>> warnings;
  for (const auto& warning : catalog->warnings) warnings.emplace_back(warning.page, warning.text);
  // Pages count from 0. "Restricted" is embedded twice on the first page, regular and bold, yet
  // warned about once there and once more on the second page. Within a page the warnings follow
  // the order of the embedded fonts.
  const std::vector<std::pair<std::uint64_t, std::string>> expected = {
      {0, licence + "Restricted"}, {0, licence + "Bitmap"}, {0, unreadable + "Blob"}, {1, licence + "Restricted"}};
  EXPECT_EQ(warnings, expected);
}

// Shows that a slot takes one program, compared by content, and that slots without a program stay
// out of the family.
TEST(WordFontCatalog, StyleSlotsOfOneFamily) {
  const auto latin = CjkFont("latin.ttf");
  const auto preview = CjkFont("preview.ttf");
  if (!latin || !preview) GTEST_SKIP() << "python3-fonttools is needed to make the test fonts";
  // The same bytes in another buffer on another page: one face.
  const auto copy = std::make_shared<const Bytes>(*latin);
  layout::Page first;
  first.embedded_fonts = {Font("F", latin)};
  first.text_runs = {TextIn("A", "F")};
  layout::Page second;
  second.embedded_fonts = {Font("F", copy)};
  // The pages are passed as copies, so `second` can be given another font below without touching
  // this document.
  auto same = BuildWordFontCatalog(testing::DocumentOfPages({first, second}));
  ASSERT_TRUE(same.has_value());
  ASSERT_EQ(same->families.size(), 1u);
  EXPECT_EQ(same->families[0].style_slots.size(), 1u);

  // Other bytes in the same slot fail the whole catalogue.
  second.embedded_fonts = {Font("F", preview)};
  const auto conflict = BuildWordFontCatalog(testing::DocumentOfPages({first, second}));
  // Two different programs for the same family and style cannot both be kept, so the build fails
  // with an error that names the family instead of picking one. The clash counts although only the
  // first page shows text in it.
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.code(), core::InvalidArgument);
  EXPECT_EQ(conflict.message(), "Conflicting embedded font programs share Word family F");

  // A bold-only family has one face, marked bold.
  const auto bold_only = BuildWordFontCatalog(Positioned({Font("B", latin, true)}, {"B"}));
  ASSERT_TRUE(bold_only.has_value() && bold_only->families.size() == 1u);
  ASSERT_EQ(bold_only->families[0].style_slots.size(), 1u);
  // The lone face keeps its bold mark; no regular face is made up from it.
  EXPECT_EQ(bold_only->families[0].style_slots[0].bold, 1);
  EXPECT_EQ(bold_only->families[0].style_slots[0].italic, 0);

  // No text in the font: nothing to embed.
  const auto unused = BuildWordFontCatalog(Positioned({Font("F", latin)}, {}));
  ASSERT_TRUE(unused.has_value());
  // An unused font is no failure: the build succeeds with an empty list of families.
  EXPECT_TRUE(unused->families.empty());
}

// Each place that can hold text gets a font name of its own, so a name missing from the result
// points straight at the place that was not searched.
TEST(WordFontCatalog, UsedNamesComeFromEveryTextPlace) {
  Document document;
  layout::Page page;
  layout::TextRun spanned = TextIn("x", "Run");
  // The run has a font of its own and a span with another; both names are expected, so a span does
  // not replace its run's font.
  spanned.rich_text_spans.emplace_back();
  spanned.rich_text_spans.back().font_family = "Span";
  page.text_runs = {spanned};
  layout::Paragraph listed = ParagraphOf({TextIn("x", "Body")});
  listed.label_runs = {TextIn("1.", "Label")};
  // The marker's font is set apart from the runs and the label, so "Marker" can be found only
  // through the paragraph's marker style.
  listed.list_kind = layout::ListKind::kBullet;
  listed.marker_style.font_family = "Marker";
  page.paragraphs = {listed};
  page.tables.emplace_back();
  page.tables.back().cells.emplace_back();
  page.tables.back().cells.back().runs = {TextIn("x", "Cell")};
  document.pages.push_back(page);
  document.header_story.runs = {TextIn("x", "Header")};
  document.footer_story.repeated_runs.push_back({TextIn("1", "Repeated"), "", "", "", false});
  document.footer_story.folio = ParagraphOf({TextIn("1", "Folio")});
  document.document_flow.text_containers = {{StoryParagraph{0, ParagraphOf({TextIn("x", "Flow")}), 0, 0, std::nullopt}}};
  const std::set<std::string> expected = {"Run",    "Span",     "Body",   "Label", "Marker",
                                          "Cell",   "Header",   "Repeated", "Flow"};
  // The sets must match exactly. "Folio", the font of the footer's folio paragraph, is not among
  // the expected names, so collecting it would fail the test.
  EXPECT_EQ(CollectUsedFontNames(document), expected);
}

// A font named by no written run should not be embedded, so the collector has to leave out the
// same table runs as the writer. Each run has its own font name, which shows run by run what was
// counted.
TEST(WordFontCatalog, RunsATableIsWrittenWithoutNameNoFont) {
  // One line of runs at the same baseline, left to right.
  auto line = [](std::vector<layout::TextRun> runs) {
    // Runs are placed edge to edge from x = 10, five units per byte of text: "Total" spans 10 to
    // 35 and the blank after it starts at 35. Equal tops and heights keep them on one line.
    double x = 10.0;
    for (layout::TextRun& run : runs) {
      run.left = x;
      run.top = 100.0;
      run.width = 5.0 * static_cast<double>(run.text.size());
      run.height = 12.0;
      run.font_size = 10.0;
      x += run.width;
    }
    return runs;
  };
  layout::Page page;
  layout::LayoutTable& table = page.tables.emplace_back();
  auto cell = [&](std::vector<layout::TextRun> runs) -> layout::LayoutTableCell& {
    // The returned reference holds only until the next cell is added, which may move the vector's
    // elements; the callers below use it at once.
    layout::LayoutTableCell& added = table.cells.emplace_back();
    added.runs = line(std::move(runs));
    return added;
  };
  // A line's blank runs at its end are left out of the cell's paragraph; a
  // blank run before its text is written.
  cell({TextIn("Total", "Word"), TextIn(" ", "Trailing"), TextIn("  ", "TrailingToo")});
  cell({TextIn(" ", "Leading"), TextIn("due", "Kept")});
  // With no text in the cell, its single blank counts as trailing and names no font.
  cell({TextIn(" ", "OnlyBlank")});
  // Cells hidden under a merge carry visible text here, so it is the merge flag and not blankness
  // that leaves their fonts out.
  cell({TextIn("x", "UnderVerticalMerge")}).continues_vertical_merge = true;
  cell({TextIn("y", "UnderHorizontalMerge")}).covered_by_horizontal_merge = true;
  const std::set<std::string> expected = {"Word", "Leading", "Kept"};
  EXPECT_EQ(CollectUsedFontNames(testing::DocumentOfPages({page})), expected);
  // The same runs outside a table are each written where they stand.
  layout::Page loose;
  for (const auto& c : table.cells) loose.text_runs.insert(loose.text_runs.end(), c.runs.begin(), c.runs.end());
  // All eight names count now: the three expected above, the three trailing or lone blanks, and
  // the two from merged cells. So it is the table that makes the difference, not the runs
  // themselves.
  EXPECT_EQ(CollectUsedFontNames(testing::DocumentOfPages({loose})).size(), 8u);
}

// A one-page PDF of a ruled one-row table of two cells in `text` (embedded
// as a simple TrueType font); the first cell's text ends with a space in
// `space` (another embedded font), which nothing else is shown in.
Bytes TableWithTrailingSpacePdf(const Bytes& text, const Bytes& space) {
  test::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> >>");
  // Horizontal rules at y = 700, 670 and 640 and vertical ones at x = 72, 306 and 540 form two
  // rows of two cells. F2 is used once, for the space right after "Amount".
  writer.Stream(4, "",
                "0.8 w 72 700 m 540 700 l S 72 670 m 540 670 l S 72 640 m 540 640 l S "
                "72 700 m 72 640 l S 306 700 m 306 640 l S 540 700 m 540 640 l S\n"
                "BT /F1 10 Tf 78 680 Td (Amount) Tj /F2 10 Tf ( ) Tj ET\n"
                "BT /F1 10 Tf 312 680 Td (Value) Tj ET\n"
                "BT /F1 10 Tf 78 650 Td (Paid) Tj ET\n"
                "BT /F1 10 Tf 312 650 Td (Yes) Tj ET\n");
  std::string widths;
  // Codes 32 to 126 give 95 widths, one for each code from FirstChar to LastChar.
  for (int code = 32; code <= 126; ++code) widths += "600 ";
  // Each font takes three objects: the font, its descriptor and its program. The first uses 5 to 7
  // and the second 8 to 10, which must agree with /F1 5 0 R and /F2 8 0 R in the page's resources.
  int object = 5;
  for (const char* name : {"ABCDEF+CellSans", "GHIJKL+CellMono"}) {
    const Bytes& program = object == 5 ? text : space;
    writer.Object(object, "<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(name) +
                              " /FirstChar 32 /LastChar 126 /Widths [" + widths +
                              "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(object + 1) + " 0 R >>");
    writer.Object(object + 1, "<< /Type /FontDescriptor /FontName /" + std::string(name) +
                                  " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 "
                                  "/Descent -236 /CapHeight 729 /StemV 80 /FontFile2 " +
                                  std::to_string(object + 2) + " 0 R >>");
    writer.Stream(object + 2, "/Length1 " + std::to_string(program.size()),
                  std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), true);
    object += 3;
  }
  writer.EndRevision();
  return writer.Bytes();
}

// Follows an unneeded face through a whole conversion: the PDF embeds two fonts, but one of them
// shows just a space that the table writer drops.
TEST(WordFontCatalog, APackageEmbedsOnlyTheFacesItsWrittenRunsName) {
  constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const auto sans = FontFile(kDejaVuSans);
  const auto mono = FontFile(kDejaVuSansMono);
  if (!sans || !mono) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto package = test::ConvertAndReadPackage(
      TableWithTrailingSpacePdf(*testing::ReadProgram(*sans), *testing::ReadProgram(*mono)), "catalog-unused-face");
  ASSERT_TRUE(package);
  const std::string& table = package->parts.at("word/fontTable.xml");
  const std::string& document = package->parts.at("word/document.xml");
  // Without a table the trailing space would be written and its font embedded, so the later checks
  // would fail for a misleading reason.
  ASSERT_NE(document.find("<w:tbl>"), std::string::npos) << "the fixture is no longer read as a table";
  // The names of the families the font table embeds.
  const std::regex embedded("<w:font w:name=\"([^\"]+)\">((?!</w:font>).)*<w:embed");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(table.begin(), table.end(), embedded); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  // The cells' text in one face; the space that ends "Amount" is not
  // written, so its face travels nowhere.
  ASSERT_EQ(names.size(), 1u) << table;
  // The one embedded family must also be the one the text names, or the font would travel without
  // being used.
  EXPECT_NE(document.find("w:ascii=\"" + names[0] + "\""), std::string::npos) << document;
  // Counting the files catches a font part that was written to the package although the font table
  // does not mention it.
  std::size_t parts = 0;
  for (const auto& [name, text] : package->parts) parts += name.starts_with("word/fonts/") ? 1 : 0;
  EXPECT_EQ(parts, 1u);
}

// Two of the fonts that answer false, cjk_noascii.ttf and cjk_symbol_too.ttf, return in the next
// test, where natural text in them keeps charset 134 unless the audit releases it.
TEST(WordFontCatalog, PrintableAsciiCoverage) {
  struct Case {
    const char* font;
    bool covers;
  } cases[] = {
      {"cjk.ttf", true},
      {"latin.ttf", true},
      {"cjk_noascii.ttf", false},
      {"cjk_no_a.ttf", false},
      // A Unicode and a symbol subtable together never count.
      {"cjk_symbol_too.ttf", false},
  };
  for (const Case& c : cases) {
    const auto program = CjkFont(c.font);
    if (!program) GTEST_SKIP() << "python3-fonttools is needed to make the test fonts";
    EXPECT_EQ(CoversPrintableAscii(*program), c.covers) << c.font;
  }
  // Sixty-four zero bytes hold no usable font; the answer is a plain false.
  EXPECT_FALSE(CoversPrintableAscii(Bytes(64, 0)));
}

// The first four rows come in pairs that differ in the natural flag alone, so the change from 134
// or 128 to 0 can come from nothing else. The last rows keep the text natural and vary the font
// and the text.
TEST(WordFontCatalog, CjkCharsetIsLiftedOnlyForNaturalTextThatWordCanSetAsLatin) {
  struct Case {
    const char* name;
    const char* font;
    const char* text;
    bool natural;
    std::uint8_t charset;
  } cases[] = {
      {"positioned text keeps the charset", "cjk_gb_jis.ttf", "\u4E00", false, 134},
      {"natural text covering ASCII", "cjk_gb_jis.ttf", "\u4E00", true, 0},
      {"JIS only, positioned", "cjk_jis.ttf", "\u4E00", false, 128},
      {"JIS only, natural", "cjk_jis.ttf", "\u4E00", true, 0},
      // Released by the audit (CJK text with a narrow glyph) though ASCII is
      // incomplete.
      {"released by the audit", "cjk_noascii.ttf", "\u4E00\uFF01", true, 0},
      {"neither released nor covering ASCII", "cjk_noascii.ttf", "\u4E00\u4E01", true, 134},
      {"symbol subtable beside the Unicode one", "cjk_symbol_too.ttf", "\u4E00", true, 134},
  };
  for (const Case& c : cases) {
    const auto program = CjkFont(c.font);
    if (!program) GTEST_SKIP() << "python3-fonttools is needed to make the test fonts";
    const Document document =
        ReflowedDocument({ReflowedPage({Font("F", program)}, {ParagraphOf({TextIn(c.text, "F")}, c.natural)})});
    const auto catalog = BuildWordFontCatalog(document, TestQueries(false));
    ASSERT_TRUE(catalog.has_value() && catalog->families.size() == 1u) << c.name;
    // Lifting sets the charset to 0 but does not remove it: it stays marked as present in all the
    // cases.
    EXPECT_EQ(catalog->families[0].charset_present, 1) << c.name;
    EXPECT_EQ(catalog->families[0].charset, c.charset) << c.name;
  }
}

// A one-page PDF that shows text in `program`, embedded as a simple
// TrueType font.
Bytes PdfWithTrueType(const Bytes& program) {
  test::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> >>");
  writer.Stream(4, "", "BT /F1 24 Tf 72 700 Td (Embedded fonts travel with the text) Tj ET");
  // One width for each code from 32 to 126; the page's text uses printable ASCII alone and stays
  // in that range.
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += "600 ";
  writer.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar 126 "
                   "/Widths [" + widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  writer.Object(6, "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>");
  writer.Stream(7, "/Length1 " + std::to_string(program.size()),
                std::string_view(reinterpret_cast<const char*>(program.data()), program.size()), true);
  writer.EndRevision();
  return writer.Bytes();
}

// What fontTools reads in a program: the post table's fixed-pitch flag, a
// digest of every advance width and side bearing, and whether each table's
// directory checksum and the whole-file checksum hold.
std::optional<std::string> PitchAndMetrics(const Bytes& program) {
  // With checkChecksums=2 fontTools raises an error on a wrong checksum instead of just logging
  // it, so a bad program yields no reading to compare. The metrics are sorted before hashing,
  // which makes the digest independent of glyph order. The output is the flag, a space and the
  // digest.
  return FontToolsReading(program,
                          "checked = TTFont(sys.argv[1], checkChecksums=2)\n"
                          "m = checked['hmtx'].metrics\n"
                          "print(checked['post'].isFixedPitch, hashlib.sha256(repr(sorted(m.items())).encode())"
                          ".hexdigest())");
}

// The flag is cleared inside the post table, so the embedded program differs from its source and
// its checksums have to be brought up to date. The proportional font is the control: it must pass
// through untouched.
TEST(WordFontCatalog, MonospacedFacesAreEmbeddedWithTheirMetricsButWithoutTheFixedPitchFlag) {
  constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const auto mono = FontFile(kDejaVuSansMono);
  const auto sans = FontFile(kDejaVuSans);
  if (!mono || !sans) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const auto mono_program = testing::ReadProgram(*mono);
  const auto sans_program = testing::ReadProgram(*sans);
  const auto mono_reading = PitchAndMetrics(*mono_program);
  if (!mono_reading) GTEST_SKIP() << "python3-fonttools is not installed";
  // fontTools reads the shipped monospaced face as fixed pitch, the other not.
  ASSERT_EQ(mono_reading->substr(0, 2), "1 ");
  ASSERT_EQ(PitchAndMetrics(*sans_program)->substr(0, 2), "0 ");

  const auto catalog = BuildWordFontCatalog(
      Positioned({Font("Mono", mono_program), Font("Sans", sans_program)}, {"Mono", "Sans"}));
  ASSERT_TRUE(catalog.has_value()) << catalog.message();
  const struct {
    const char* family;
    const layout::SharedProgram& source;
    bool unchanged;
  } cases[] = {{"Mono", mono_program, false}, {"Sans", sans_program, true}};
  for (const auto& c : cases) {
    const WordFontFamily* family = FamilyNamed(*catalog, c.family);
    ASSERT_NE(family, nullptr) << c.family;
    ASSERT_EQ(family->style_slots.size(), 1u) << c.family;
    const auto& face = family->style_slots[0];
    const Bytes embedded = Deobfuscate(face.font_data, face.font_key);
    // The monospaced face has to differ from its source, the other has to be identical byte for
    // byte.
    EXPECT_EQ(embedded == *c.source, c.unchanged) << c.family;
    const auto source_reading = PitchAndMetrics(*c.source);
    const auto reading = PitchAndMetrics(embedded);
    ASSERT_TRUE(source_reading && reading) << c.family;
    // Not fixed pitch, every checksum valid, the same metrics as the source.
    EXPECT_EQ(*reading, "0" + source_reading->substr(1)) << c.family;
  }
}

// Takes keys from one conversion and font parts from others of the same PDF. That works because a
// key follows from the family name, the style and the program, so repeated conversions agree on
// it.
TEST(WordFontCatalog, ConvertedPackageCarriesDeobfuscatableFontParts) {
  const auto sans = FontFile(kDejaVuSans);
  if (!sans) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const auto program = testing::ReadProgram(*sans);
  const Bytes pdf = PdfWithTrueType(*program);
  const auto table = test::ConvertAndReadPart(pdf, "catalog-table", "word/fontTable.xml");
  ASSERT_TRUE(table);
  // The 36 characters between the braces are 32 hexadecimal digits and 4 dashes.
  const std::regex key_attribute("w:fontKey=\"(\\{[0-9A-F-]{36}\\})\"");
  std::vector<std::string> keys;
  for (auto it = std::sregex_iterator(table->begin(), table->end(), key_attribute); it != std::sregex_iterator(); ++it) {
    keys.push_back((*it)[1]);
  }
  // With no keys the loop below would not run once and the test would pass without checking
  // anything.
  ASSERT_FALSE(keys.empty()) << *table;
  // Parts are numbered in the order of the embedding elements here: one
  // family, its faces in style order.
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // Part numbers start at 1, so the key at index 0 belongs to font1.odttf.
    const auto part = test::ConvertAndReadPart(pdf, "catalog-part", "word/fonts/font" + std::to_string(k + 1) + ".odttf");
    ASSERT_TRUE(part && part->size() >= 32);
    const Bytes restored = Deobfuscate(Bytes(part->begin(), part->end()), keys[k]);
    const std::string tag(restored.begin(), restored.begin() + 4);
    // The length 4 is given explicitly because the tag starts with a zero byte, at which a plain C
    // string would end. Any of the three tags marks a readable font start, which a wrong key would
    // leave scrambled.
    EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "true") << "font" << k + 1;
  }
}

}  // namespace
}  // namespace nxpdf::docx
