// The conversion's font policy: Word families for fonts without a program,
// installed-font metrics measured once per family and style, embedded
// programs prepared once per distinct program with "PDFS" aliases, failures
// that leave the font as it came, and many page workers at once.
#include "docx/fonts/font_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "docx/fonts/outline_conversion.h"
#include "fonts/font_program_fixtures.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sfnt_directory.h"
#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::docx {
namespace {

namespace ft = fonts::testing;
using Bytes = std::vector<std::uint8_t>;

// A TrueType program of units per em 2000: glyph 1 a square from (200, 0)
// to (1000, 1400) reached from "A" and the rest of printable ASCII, glyph 2
// an empty space, OS/2 Windows ascent 1800 and descent 600, head xMin -100.
// With its space and all of printable ASCII mapped, outline conversion has
// nothing to add. `advance` tells programs apart.
Bytes RawProgram(std::uint16_t advance, bool with_family = true, std::uint16_t fs_type = 0) {
  ft::TestFontOptions options;
  options.units_per_em = 2000;
  ft::Os2Fields os2;
  os2.win_ascent = 1800;
  os2.win_descent = 600;
  os2.typo_ascender = 1600;
  os2.typo_descender = -400;
  os2.fs_type = fs_type;
  options.os2 = os2;
  if (!with_family) {
    // A name table with a style and no family.
    options.with_name = false;
    options.extra_tables.emplace_back(
        "name", ft::NameTable({{1, 0, 0, 2, "Regular"}, {3, 1, 0x409, 2, ft::Utf16("Regular")}}));
  }
  fonts::UnicodeGlyphMap unicode{{0x20, 2}};
  for (std::uint32_t c = 0x21; c <= 0x7E; ++c) unicode[c] = 1;
  Bytes font = ft::BuildTrueTypeFont(
      {ft::TestGlyph{}, ft::Square(200, 0, 1000, 1400, advance), ft::TestGlyph{{}, 500}}, unicode, options);
  return ft::PatchTable(font, "head", [](Bytes& head) { fonts::WriteBigEndian16(head, 36, 0xFF9C); });
}

// A program whose name table is already complete, so that preparing it
// changes no byte (unless the outline conversion must).
Bytes StableProgram(std::uint16_t advance) {
  auto completed = fonts::CompleteDesktopFontMetadata(RawProgram(advance), "Unused", false, false);
  EXPECT_TRUE(completed) << completed.message();
  return completed.value();
}

pdf::SharedBytes Share(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

pdf::FontResource FontWith(pdf::SharedBytes program, std::string family = "Test Sans") {
  pdf::FontResource font;
  font.family_name = std::move(family);
  font.word_program = std::move(program);
  font.program_as_read = font.word_program;
  return font;
}

// "PDFS" and the first 24 digits of what sha256sum prints for the bytes.
std::string AliasBySha256sum(const Bytes& bytes) {
  static std::atomic<int> counter{0};
  const auto path = ft::ScratchDir() / ("alias-" + std::to_string(counter++) + ".bin");
  ft::WriteFileBytes(path, bytes);
  const ft::CommandOutput out = ft::RunCommand("sha256sum '" + path.string() + "'");
  EXPECT_TRUE(out.ok && out.text.size() >= 64) << out.text;
  std::string digits = out.text.substr(0, 24);
  for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "PDFS" + digits;
}

// The bytes that the policy's second alias is formed from: the program
// after completion and outline conversion, before it is renamed.
Bytes ConvertedBytes(const Bytes& incoming, const std::string& first_alias) {
  auto completed = fonts::CompleteDesktopFontMetadata(incoming, first_alias, false, false);
  EXPECT_TRUE(completed) << completed.message();
  auto converted = docx::ConvertEmbeddedFontOutlines(completed.value(), nullptr, 33554432);
  EXPECT_TRUE(converted) << converted.message();
  return converted.value();
}

std::string FamilyInProgram(const Bytes& program) {
  auto summary = fonts::ParseSfntTableDirectory(program);
  return summary ? summary->family_name : "<unreadable>";
}

class CountingMeasurer {
 public:
  explicit CountingMeasurer(SystemFontMeasurement answer = {}) : answer_(answer) {}
  DocxFontPolicy::SystemFontMeasurer Function() {
    return [this](std::string_view family, bool bold, bool italic) {
      ++calls;
      std::lock_guard<std::mutex> lock(mutex_);
      asked.emplace_back(std::string(family), bold, italic);
      return answer_;
    };
  }
  std::atomic<int> calls{0};
  std::vector<std::tuple<std::string, bool, bool>> asked;

 private:
  SystemFontMeasurement answer_;
  std::mutex mutex_;
};

TEST(FontPolicyTest, MapFontFamilyResolvesWordFamilies) {
  const DocxFontPolicy policy;
  EXPECT_EQ(policy.MapFontFamily("ABCDEF+Helvetica-Bold", ""), "Arial");
  EXPECT_EQ(policy.MapFontFamily("Helvetica", "Garamond"), "Garamond");
  EXPECT_EQ(policy.MapFontFamily("", ""), "Arial");
}

TEST(FontPolicyTest, FontWithoutProgramAsksTheSystemOncePerFamilyAndStyle) {
  pdf::WordFontMetrics own;
  own.ascent = 0.71;
  own.space_advance = 0.27;

  // Not installed: the font keeps its own metrics, and asking again for
  // the same family and style costs no second query.
  CountingMeasurer missing;
  DocxFontPolicy policy(missing.Function());
  for (int i = 0; i < 3; ++i) {
    pdf::FontResource font = FontWith(nullptr, "Garamond");
    font.metrics = own;
    ASSERT_TRUE(policy.PrepareFont(font));
    EXPECT_EQ(font.metrics, own);
    EXPECT_EQ(font.family_name, "Garamond");
  }
  EXPECT_EQ(missing.calls, 1);
  pdf::FontResource bold = FontWith(nullptr, "Garamond");
  bold.bold = true;
  pdf::FontResource italic = FontWith(nullptr, "Garamond");
  italic.italic = true;
  pdf::FontResource other = FontWith(nullptr, "Garamond Pro");
  for (pdf::FontResource* font : {&bold, &italic, &other, &bold}) ASSERT_TRUE(policy.PrepareFont(*font));
  EXPECT_EQ(missing.calls, 4);
  EXPECT_EQ(missing.asked, (std::vector<std::tuple<std::string, bool, bool>>{{"Garamond", false, false},
                                                                             {"Garamond", true, false},
                                                                             {"Garamond", false, true},
                                                                             {"Garamond Pro", false, false}}));

  // Installed: every font of that family and style gets its metrics.
  SystemFontMeasurement installed;
  installed.valid = true;
  installed.metrics.ascent = 0.905;
  installed.metrics.descent = 0.212;
  installed.metrics.space_advance = 0.278;
  CountingMeasurer found(installed);
  DocxFontPolicy measuring(found.Function());
  for (int i = 0; i < 2; ++i) {
    pdf::FontResource font = FontWith(nullptr, "Arial");
    font.metrics = own;
    ASSERT_TRUE(measuring.PrepareFont(font));
    EXPECT_EQ(font.metrics, installed.metrics);
    EXPECT_FALSE(font.word_program);
  }
  EXPECT_EQ(found.calls, 1);

  // The default policy asks the machine's fonts, which lack this family.
  DocxFontPolicy plain;
  pdf::FontResource font = FontWith(nullptr, "Nxpdf Absent Family");
  font.metrics = own;
  ASSERT_TRUE(plain.PrepareFont(font));
  EXPECT_EQ(font.metrics, own);
}

TEST(FontPolicyTest, PreparedProgramCarriesItsMetricsAndInkBoxes) {
  CountingMeasurer measurer;
  DocxFontPolicy policy(measurer.Function());
  pdf::FontResource font = FontWith(Share(StableProgram(600)));
  ASSERT_TRUE(policy.PrepareFont(font));
  // Fractions of the em of 2000 units, worked out from the fixture.
  EXPECT_DOUBLE_EQ(font.metrics.ascent.value_or(-1), 0.9);
  EXPECT_DOUBLE_EQ(font.metrics.descent.value_or(-1), 0.3);
  EXPECT_DOUBLE_EQ(font.metrics.bbox_left, -0.05);
  // OS/2 Windows ascent and descent, hhea line height (800 + 200 + 0).
  EXPECT_DOUBLE_EQ(font.metrics.line_ascent.value_or(-1), 0.9);
  EXPECT_DOUBLE_EQ(font.metrics.line_descent.value_or(-1), 0.3);
  EXPECT_DOUBLE_EQ(font.metrics.line_height.value_or(-1), 0.5);
  ASSERT_TRUE(font.glyph_bounds);
  const pdf::GlyphInkBox square{0.1, 0.0, 0.5, 0.7};
  EXPECT_TRUE(std::any_of(font.glyph_bounds->begin(), font.glyph_bounds->end(),
                          [&](const auto& entry) { return entry.second == square; }));
  // A font with a program is not looked up among the installed fonts.
  EXPECT_EQ(measurer.calls, 0);
}

TEST(FontPolicyTest, SameProgramAgainReceivesTheCachedVariant) {
  DocxFontPolicy policy;
  const pdf::SharedBytes program = Share(RawProgram(600));
  pdf::FontResource first = FontWith(program);
  ASSERT_TRUE(policy.PrepareFont(first));
  ASSERT_TRUE(first.word_program && first.glyph_bounds);

  // The same shared array (one font file behind two font dictionaries),
  // and an equal copy of its bytes read from another object.
  for (const pdf::SharedBytes& again : {program, Share(*program)}) {
    pdf::FontResource font = FontWith(again);
    font.metrics.ascent = 0.5;
    ASSERT_TRUE(policy.PrepareFont(font));
    EXPECT_EQ(font.family_name, first.family_name);
    EXPECT_EQ(font.metrics, first.metrics);
    // The very arrays made for the first font: nothing was prepared again.
    EXPECT_EQ(font.word_program, first.word_program);
    EXPECT_EQ(font.glyph_bounds, first.glyph_bounds);
    EXPECT_EQ(font.program_as_read, again);
  }

  // The cache is per family and style: the same bytes as another style are
  // a font of their own.
  pdf::FontResource bold = FontWith(program);
  bold.bold = true;
  ASSERT_TRUE(policy.PrepareFont(bold));
  EXPECT_NE(bold.word_program, first.word_program);
}

TEST(FontPolicyTest, DistinctProgramsUnderOneNameGetFamiliesOfTheirOwn) {
  DocxFontPolicy policy;
  const Bytes stable = StableProgram(600);
  // Completing a complete program again changes nothing: the fixture is
  // one that preparation leaves as it is.
  ASSERT_EQ(fonts::CompleteDesktopFontMetadata(stable, "Unused", false, false).value(), stable);

  pdf::FontResource first = FontWith(Share(stable));
  ASSERT_TRUE(policy.PrepareFont(first));
  EXPECT_EQ(first.family_name, "Test Sans");
  EXPECT_EQ(*first.word_program, stable);

  const Bytes second_bytes = StableProgram(700);
  pdf::FontResource second = FontWith(Share(second_bytes));
  ASSERT_TRUE(policy.PrepareFont(second));
  const std::string alias = AliasBySha256sum(ConvertedBytes(second_bytes, AliasBySha256sum(second_bytes)));
  EXPECT_EQ(second.family_name, alias);
  EXPECT_EQ(alias.size(), 28u);
  EXPECT_EQ(FamilyInProgram(*second.word_program), alias);

  const Bytes third_bytes = StableProgram(800);
  pdf::FontResource third = FontWith(Share(third_bytes));
  ASSERT_TRUE(policy.PrepareFont(third));
  EXPECT_EQ(third.family_name, AliasBySha256sum(ConvertedBytes(third_bytes, AliasBySha256sum(third_bytes))));
  EXPECT_NE(third.family_name, second.family_name);

  // Each later program keeps its own variant.
  pdf::FontResource second_again = FontWith(Share(second_bytes));
  ASSERT_TRUE(policy.PrepareFont(second_again));
  EXPECT_EQ(second_again.family_name, second.family_name);
  EXPECT_EQ(second_again.word_program, second.word_program);
}

TEST(FontPolicyTest, WhenAProgramIsRenamed) {
  struct Case {
    const char* what;
    Bytes program;
    bool private_use_codes;
    // The bytes whose digest names the font; none when it keeps its name.
    std::optional<Bytes> named_by;
    bool named_by_converted;
  };
  const Bytes stable = StableProgram(600);
  const Bytes raw = RawProgram(600);
  const Bytes no_family = RawProgram(600, /*with_family=*/false);
  const Case cases[] = {
      {"complete program, first under its key", stable, false, std::nullopt, false},
      {"completion adds name records", raw, false, raw, true},
      {"codes moved to private use", stable, true, stable, true},
      // Nothing to complete and nothing to convert: the first alias, from
      // the digest of the program as it came, names it.
      {"name table without a family", no_family, false, no_family, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocxFontPolicy policy;
    pdf::FontResource font = FontWith(Share(c.program));
    if (c.private_use_codes) font.private_use_codes = {0x41};
    ASSERT_TRUE(policy.PrepareFont(font));
    if (!c.named_by) {
      EXPECT_EQ(font.family_name, "Test Sans");
      EXPECT_EQ(*font.word_program, c.program);
      continue;
    }
    const std::string first_alias = AliasBySha256sum(*c.named_by);
    const std::string expected =
        c.named_by_converted ? AliasBySha256sum(ConvertedBytes(*c.named_by, first_alias)) : first_alias;
    EXPECT_EQ(font.family_name, expected);
    EXPECT_EQ(FamilyInProgram(*font.word_program), c.named_by_converted ? expected : "");
  }
}

TEST(FontPolicyTest, FailedPreparationLeavesTheFontAsItCame) {
  // A program without a family, which preparation would first name after
  // its digest, whose licence then forbids conversion; and programs that
  // are no font at all.
  const Bytes restricted = RawProgram(600, /*with_family=*/false, /*fs_type=*/0x0002);
  const Bytes not_sfnt = {'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e', 'F', 'o', 'n', 't', 0, 0};
  const Bytes truncated(restricted.begin(), restricted.begin() + 20);
  struct Case {
    const char* what;
    Bytes program;
    core::ErrorCode code;
    std::string inner;
  };
  const Case cases[] = {
      {"restricted licence", restricted, core::Unsupported, "Font embedding permissions forbid outline conversion"},
      {"not a font", not_sfnt, core::Unsupported, "Embedded font is not a standalone OpenType/SFNT program"},
      {"table directory cut short", truncated, core::MalformedPdf,
       "Embedded font has an invalid SFNT table directory"},
  };
  pdf::WordFontMetrics arrived;
  arrived.ascent = 0.75;
  arrived.descent = 0.25;
  arrived.bbox_left = -0.125;
  arrived.space_advance = 0.3;
  arrived.line_height = 1.2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocxFontPolicy policy;
    const pdf::SharedBytes program = Share(c.program);
    for (int attempt = 0; attempt < 2; ++attempt) {
      pdf::FontResource font = FontWith(program, "Legacy Serif");
      font.metrics = arrived;
      auto prepared = policy.PrepareFont(font);
      ASSERT_FALSE(prepared);
      // The second attempt fails the same way: a failure caches nothing.
      EXPECT_EQ(prepared.code(), c.code);
      EXPECT_EQ(prepared.message(), "Unable to prepare embedded font Legacy Serif for Word: " + c.inner);
      EXPECT_EQ(font.family_name, "Legacy Serif");
      EXPECT_EQ(font.metrics, arrived);
      EXPECT_EQ(font.word_program, program);
      EXPECT_EQ(font.program_as_read, program);
      EXPECT_FALSE(font.glyph_bounds);
    }
  }
}

TEST(FontPolicyTest, PageWorkersPrepareFontsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  const std::vector<pdf::SharedBytes> programs = {Share(StableProgram(600)), Share(StableProgram(700)),
                                                  Share(StableProgram(800)), Share(StableProgram(900))};
  CountingMeasurer measurer;
  DocxFontPolicy policy(measurer.Function());
  // Each thread prepares every program (some as copies of the bytes) and
  // fonts without a program of two families, in its own order.
  std::vector<std::vector<pdf::FontResource>> results(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
          const pdf::SharedBytes& program = programs[(i + static_cast<std::size_t>(t)) % programs.size()];
          results[t].push_back(FontWith(t % 2 == 0 ? program : Share(*program)));
          if (!policy.PrepareFont(results[t].back())) ++failures;
        }
        for (const char* family : {"Georgia", "Verdana"}) {
          pdf::FontResource font = FontWith(nullptr, family);
          if (!policy.PrepareFont(font)) ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(measurer.calls, 2);

  // One prepared program per distinct incoming program, whoever came first.
  std::map<Bytes, std::set<pdf::SharedBytes>> prepared_by_incoming;
  std::map<Bytes, std::set<std::string>> families_by_incoming;
  for (const auto& fonts : results) {
    for (const pdf::FontResource& font : fonts) {
      prepared_by_incoming[*font.program_as_read].insert(font.word_program);
      families_by_incoming[*font.program_as_read].insert(font.family_name);
    }
  }
  ASSERT_EQ(prepared_by_incoming.size(), programs.size());
  std::set<std::string> families;
  for (const auto& [incoming, prepared] : prepared_by_incoming) EXPECT_EQ(prepared.size(), 1u);
  for (const auto& [incoming, names] : families_by_incoming) {
    ASSERT_EQ(names.size(), 1u);
    families.insert(*names.begin());
  }
  // Distinct programs under one name never share a family: one keeps the
  // name, the others carry aliases.
  EXPECT_EQ(families.size(), programs.size());
  EXPECT_EQ(families.count("Test Sans"), 1u);
  for (const std::string& family : families) {
    if (family != "Test Sans") {
      EXPECT_TRUE(family.starts_with("PDFS")) << family;
    }
  }
}

TEST(FontPolicyTest, FontReaderGoesThroughThePolicy) {
  const Bytes program = StableProgram(600);
  test::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.Object(10, "<< /Font << /E1 11 0 R /E2 14 0 R /S 15 0 R /G 16 0 R >> >>");
  writer.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /TestSans /FontDescriptor 12 0 R >>");
  writer.Object(12, "<< /Type /FontDescriptor /FontName /TestSans /Flags 32 /FontFile3 13 0 R >>");
  writer.Stream(13, "/Subtype /OpenType", std::string_view(reinterpret_cast<const char*>(program.data()), program.size()),
                true);
  // A second font dictionary over the same font file.
  writer.Object(14, "<< /Type /Font /Subtype /Type1 /BaseFont /TestSans /FontDescriptor 12 0 R >>");
  writer.Object(15, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica-Bold >>");
  writer.Object(16, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 17 0 R >>");
  writer.Object(17, "<< /Type /FontDescriptor /FontName /Helvetica /FontFamily (Garamond) /Flags 32 >>");
  writer.EndRevision();
  auto policy = std::make_shared<DocxFontPolicy>();
  auto opened = pdf::OpenDocument(writer.Bytes(), test::kTestStreamLimit, {}, {}, {}, policy);
  ASSERT_TRUE(opened) << opened.message();
  pdf::ContentResources out;
  ASSERT_TRUE(opened.value().ReadFontResources(pdf::Object::MakeReference(10, 0), out));
  EXPECT_TRUE(opened.value().warnings.empty()) << opened.value().warnings.front();
  const pdf::FontResource& e1 = out.fonts["E1"];
  const pdf::FontResource& e2 = out.fonts["E2"];
  EXPECT_EQ(e1.family_name, "Test Sans");
  ASSERT_TRUE(e1.word_program);
  EXPECT_EQ(*e1.word_program, program);
  EXPECT_EQ(e2.word_program, e1.word_program);
  EXPECT_DOUBLE_EQ(e1.metrics.ascent.value_or(-1), 0.9);
  EXPECT_EQ(out.fonts["S"].family_name, "Arial");
  EXPECT_EQ(out.fonts["G"].family_name, "Garamond");
}

}  // namespace
}  // namespace nxpdf::docx
