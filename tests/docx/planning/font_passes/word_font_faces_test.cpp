// Word font faces: the order of face keys, which runs count as plainly
// measurable, and what the pass records per run. Orders and code points
// were worked out by hand from the byte values of the names and the UTF-8
// forms.
#include "docx/planning/font_passes/word_font_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "docx/fonts/font_style_key.h"
#include "docx/fonts/installed_font_source.h"
#include "docx/fonts/painted_faces.h"
#include "docx/fonts/run_word_state.h"
#include "fonts/sfnt_test_fonts.h"

namespace nxpdf::docx {
namespace {

// The table is both the data and the expected result. Its rows show the precedence: family bytes
// come first, then bold, then italic, and size last, so 6 pt bold italic SimSun follows 10.5 pt
// bold SimSun, and 20 pt bold Arial comes before 9 pt "Arial Black".
TEST(WordFontFacesTest, FaceKeysSortAsHandOrdered) {
  // size, italic, bold, family
  const std::vector<WordFaceKey> sorted = {
      {20.0, 0, 1, "Arial"},
      {9.0, 0, 0, "Arial Black"},  // a proper prefix sorts first
      {12.0, 0, 0, "SimSun"},
      {8.0, 1, 0, "SimSun"},   // italic after regular
      {10.0, 0, 1, "SimSun"},  // bold after italic
      {10.5, 0, 1, "SimSun"},
      {6.0, 1, 1, "SimSun"},
      {12.0, 0, 0, "Times"},
      {12.0, 0, 0, "Zeta"},   // 'Z' 0x5A
      {12.0, 0, 0, "times"},  // 't' 0x74
      {12.0, 0, 0, "\xC3\x84rial"},  // 0xC3: bytes compare unsigned
  };
  // Both inputs start out of order, one fully reversed and one mixed, so a comparison that finds
  // too many keys equivalent leaves rows in the wrong place under the stable sort.
  std::vector<std::vector<WordFaceKey>> inputs;
  inputs.emplace_back(sorted.rbegin(), sorted.rend());
  std::vector<WordFaceKey> shuffled;
  // The indexes are a permutation of 0 to 10, one for each row of the table. A row added above
  // needs its index here too, or the size check below stops the test.
  for (std::size_t i : {5, 10, 0, 7, 2, 9, 4, 1, 8, 3, 6}) shuffled.push_back(sorted[i]);
  inputs.push_back(shuffled);
  for (auto keys : inputs) {
    // The sort needs a strict weak order, which is why the table holds no NaN size: NaN would be
    // equivalent to both 8 and 12 while 8 still sorts before 12.
    std::stable_sort(keys.begin(), keys.end(), CompareWordFaceKeys);
    ASSERT_EQ(keys.size(), sorted.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].family, sorted[i].family) << i;
      EXPECT_EQ(keys[i].size, sorted[i].size) << i;
      EXPECT_EQ(keys[i].bold, sorted[i].bold) << i;
      EXPECT_EQ(keys[i].italic, sorted[i].italic) << i;
    }
  }
  // Compared as (size, style, family): 12 pt regular SimSun sorts after
  // 20 pt bold Arial and before 10 pt bold SimSun.
  const WordFaceKey regular{12.0, 0, 0, "SimSun"};
  // Style outranks size: regular at 12 pt comes before bold at 10 pt, although 10 is less than 12.
  EXPECT_TRUE(CompareWordFaceKeys(regular, {10.0, 0, 1, "SimSun"}));
  EXPECT_TRUE(CompareWordFaceKeys({20.0, 0, 1, "Arial"}, regular));
  // A key must not sort before itself, as the standard sorting algorithms require of their
  // comparison.
  EXPECT_FALSE(CompareWordFaceKeys(regular, regular));
  // A NaN size is equivalent to every size of the same face.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(CompareWordFaceKeys({nan, 0, 0, "SimSun"}, regular));
  EXPECT_FALSE(CompareWordFaceKeys(regular, {nan, 0, 0, "SimSun"}));
  // The family is decided before the size is looked at, so a NaN size does not disturb the order
  // of different families.
  EXPECT_TRUE(CompareWordFaceKeys({nan, 0, 0, "Arial"}, regular));
}

// A run that passes the plain-run check as it stands, provided its text does. The default geometry
// is needed because a run without geometry is rejected, as the "no geometry" case shows.
layout::TextRun PlainRun(std::string text) {
  layout::TextRun run;
  run.text = std::move(text);
  run.source_geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  return run;
}

// Each case starts from an acceptable run and changes its text or one property, so a failing case
// points at one condition. Many texts sit on either side of a range limit: U+02FF is accepted,
// U+0300 rejected and U+0370 accepted again.
TEST(WordFontFacesTest, MeasurablePlainRuns) {
  // Wraps a change to the geometry as a change to the run. The returned function holds its own
  // copy of the change, so it stays usable from the table after this call ends.
  auto with_geometry = [](std::function<void(layout::TextRun::SourceGeometry&)> change) {
    return [change](layout::TextRun& run) {
      // The change is made on a copy that then replaces the run's pointer, so a geometry shared
      // with another run would keep its values.
      auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
      change(*geometry);
      run.source_geometry = geometry;
    };
  };
  struct Case {
    const char* name;
    std::string text;
    std::function<void(layout::TextRun&)> change;
    bool allow_clip;
    bool expected;
    std::vector<std::uint32_t> codes;  // appended on success
  };
  auto none = [](layout::TextRun&) {};
  // Code points follow from the UTF-8 bits: C3 A9 gives 3 x 64 + 0x29 = 0xE9. C0 AF would give
  // 0x2F, a slash, in two bytes where one is enough, so it is rejected as malformed.
  const Case cases[] = {
      {"ASCII", "Ab c", none, false, true, {0x41, 0x62, 0x20, 0x63}},
      {"empty", "", none, false, false, {}},
      {"no geometry", "A", [](layout::TextRun& r) { r.source_geometry.reset(); }, false, false, {}},
      {"vertical", "A", with_geometry([](auto& g) { g.vertical = true; }), false, false, {}},
      {"actual text", "A", with_geometry([](auto& g) { g.actual_text = true; }), false, false, {}},
      {"clipped", "A", with_geometry([](auto& g) { g.has_clip_rectangle = true; }), false, false, {}},
      {"clipped, allowed", "A", with_geometry([](auto& g) { g.has_clip_rectangle = true; }), true, true, {0x41}},
      {"rotated 0.02", "A", [](layout::TextRun& r) { r.rotation = -0.02; }, false, false, {}},
      {"rotated 0.01", "A", [](layout::TextRun& r) { r.rotation = 0.01; }, false, true, {0x41}},
      {"stroked", "A", [](layout::TextRun& r) { r.has_stroke = true; }, false, false, {}},
      {"rich spans", "A", [](layout::TextRun& r) { r.rich_text_spans.emplace_back(); }, false, false, {}},
      {"superscript", "A", [](layout::TextRun& r) { r.vertical_align = 1; }, false, false, {}},
      {"tab", "A\tB", none, false, false, {}},
      {"e acute U+00E9", "\xC3\xA9", none, false, true, {0xE9}},
      {"U+02FF", "\xCB\xBF", none, false, true, {0x2FF}},
      {"combining U+0300", "\xCC\x80", none, false, false, {}},
      {"Greek U+0370", "\xCD\xB0", none, false, true, {0x370}},
      {"Hebrew U+0590", "\xD6\x90", none, false, false, {}},
      {"Lao U+0E80", "\xE0\xBA\x80", none, false, true, {0xE80}},
      {"U+1AB0", "\xE1\xAA\xB0", none, false, false, {}},
      {"Balinese U+1B00", "\xE1\xAC\x80", none, false, true, {0x1B00}},
      {"U+1DC0", "\xE1\xB7\x80", none, false, false, {}},
      {"U+200B", "\xE2\x80\x8B", none, false, true, {0x200B}},
      {"ZWNJ U+200C", "\xE2\x80\x8C", none, false, false, {}},
      {"U+200E", "\xE2\x80\x8E", none, false, true, {0x200E}},
      {"U+20D0", "\xE2\x83\x90", none, false, false, {}},
      {"U+2100", "\xE2\x84\x80", none, false, true, {0x2100}},
      {"ideographic full stop", "\xE3\x80\x82", none, false, true, {0x3002}},
      {"U+D7FF", "\xED\x9F\xBF", none, false, true, {0xD7FF}},
      {"surrogate U+D800", "\xED\xA0\x80", none, false, false, {}},
      {"U+E000", "\xEE\x80\x80", none, false, true, {0xE000}},
      {"U+1F600", "\xF0\x9F\x98\x80", none, false, true, {0x1F600}},
      {"over-long slash", "\xC0\xAF", none, false, false, {}},
      {"over-long three bytes", "\xE0\x80\xAF", none, false, false, {}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", none, false, false, {}},
      {"cut short", "A\xE3\x80", none, false, false, {}},
      {"stray continuation", "\x80", none, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = PlainRun(c.text);
    c.change(run);
    // The 7 stands for codes collected from an earlier run. An accepted run must append after it,
    // so "A" ends as 7, 0x41, and clearing or overwriting the list would fail the comparison.
    std::vector<std::uint32_t> codes = {7};
    EXPECT_EQ(IsMeasurablePlainRun(run, c.allow_clip, codes), c.expected);
    // The list is compared for accepted runs alone; what a rejected run leaves behind in it is not
    // pinned down here.
    if (c.expected) {
      std::vector<std::uint32_t> expected = {7};
      expected.insert(expected.end(), c.codes.begin(), c.codes.end());
      EXPECT_EQ(codes, expected);
    }
  }
}

// Fonts of 1000 units per em: "A" 600 wide with ink (50, 0)-(450, 700),
// "B" 500, space 250, U+4E00 1000; hhea, typo and win metrics all 800 up and
// 200 down. At 10 pt: A 6.0, B 5.0, space 2.5, U+4E00 10.0 points.
layout::SharedProgram FaceProgram(const std::string& family) {
  using fonts::testing::Square;
  // A glyph's position in this list is the index used by the code point pairs below, so inserting
  // one in the middle shifts the mapping. Glyph 0 has no code point. The last argument of Square
  // is the advance: A and B have the same outline and differ in width alone.
  const std::vector<fonts::testing::TestGlyph> glyphs = {
      {{}, 500}, Square(50, 0, 450, 700, 600), Square(50, 0, 450, 700, 500), {{}, 250}, Square(100, -50, 900, 800, 1000)};
  fonts::testing::TestFontOptions options;
  options.family = family;
  return std::make_shared<const std::vector<std::uint8_t>>(
      fonts::testing::BuildTrueTypeFont(glyphs, {{0x41, 1}, {0x42, 2}, {0x20, 3}, {0x4E00, 4}}, options));
}

// Builds on PlainRun but replaces its geometry with one that has has_ink_box set. Copies of the
// returned run share that geometry object, because copying the run copies the pointer.
layout::TextRun FaceRun(std::string text, std::string family, double size = 10.0) {
  layout::TextRun run = PlainRun(std::move(text));
  run.font_family = std::move(family);
  run.font_size = size;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->has_ink_box = true;
  run.source_geometry = geometry;
  return run;
}

// A page embedding "Emb"; "Inst" is installed; every other family is not.
struct FaceFixture {
  // Kept as a member so that a test can still read the number of lookups after the pass has
  // finished.
  MemoryFontSource installed;
  // Run moves this away, so a fixture serves one pass. Runs are added before it, and results are
  // read from the document it returns.
  Document document;

  FaceFixture() {
    // The installed program has the same glyphs as the embedded one, so "Inst" and "Emb" runs
    // share one set of hand-computed advances.
    installed.Add("Inst", false, false, FaceProgram("Inst"));
    auto& page = document.pages.emplace_back();
    layout::EmbeddedFont font;
    font.name = "Emb";
    font.program = FaceProgram("Emb");
    page.embedded_fonts.push_back(font);
  }
  // Refers to the first page, which the constructor adds. The reference does not survive a
  // reallocation of the page list.
  layout::Page& page() { return document.pages[0]; }
  // No width profile is bound and the audit of the Word faces reads no
  // natural text, so the natural-text questions are never asked.
  Document Run(bool reflow) { return CollectWordFontFaces(std::move(document), reflow, installed, {}); }
};

// Five runs in page text, paragraphs, labels and table cells use three families. "Emb" is served
// by the page's own program and needs no lookup; "Inst" and "Missing" occur twice each and must
// still cost one lookup per key.
TEST(WordFontFacesTest, InstalledFacesAreLookedUpOncePerKey) {
  FaceFixture fixture;
  auto& page = fixture.page();
  page.text_runs.push_back(FaceRun("AB", "Emb"));
  page.text_runs.push_back(FaceRun("AB", "Inst"));
  page.paragraphs.emplace_back().runs.push_back(FaceRun("AB", "Missing"));
  page.paragraphs[0].label_runs.push_back(FaceRun("A", "Missing"));
  page.tables.emplace_back().cells.emplace_back().runs.push_back(FaceRun("B", "Inst"));
  // A leftover entry from before the pass. The expected count of two below holds only if the pass
  // drops it and does not merely add to the map.
  fixture.document.word_font_faces[FontStyleKey{0, 0, "Stale"}] = nullptr;
  Document document = fixture.Run(false);

  EXPECT_EQ(fixture.installed.selection_count(), 2u);  // "Inst" and "Missing", once each
  ASSERT_EQ(document.word_font_faces.size(), 2u);
  EXPECT_NE(document.word_font_faces.at(FontStyleKey{0, 0, "Inst"}), nullptr);
  // A failed lookup is recorded as a null entry, so a key that was searched in vain can be told
  // from one that was never looked up.
  EXPECT_EQ(document.word_font_faces.at(FontStyleKey{0, 0, "Missing"}), nullptr);
  const auto& out = document.pages[0];
  // Advances at 10 pt, by hand: A 6, B 5.
  ASSERT_TRUE(docx::WordState(out.text_runs[0]).target_advances);
  // The page's own program gives 600 x 10 / 1000 = 6 and 500 x 10 / 1000 = 5 points.
  EXPECT_EQ(*docx::WordState(out.text_runs[0]).target_advances, (std::vector<double>{6.0, 5.0}));
  ASSERT_TRUE(docx::WordState(out.text_runs[1]).target_advances);
  EXPECT_EQ(*docx::WordState(out.text_runs[1]).target_advances, (std::vector<double>{6.0, 5.0}));
  EXPECT_EQ(docx::WordState(out.paragraphs[0].runs[0]).target_advances, nullptr);
  // The ink box is wanted only for runs in installed faces (found or not).
  EXPECT_FALSE(docx::WordState(out.text_runs[0]).word_glyph_ink_em);
  ASSERT_TRUE(docx::WordState(out.text_runs[1]).word_glyph_ink_em);
  // The box is in em, as left, bottom, right and top: 50, 0, 450 and 700 divided by 1000. A and B
  // share one outline, so it is the same for either glyph and for both together.
  EXPECT_EQ(*docx::WordState(out.text_runs[1]).word_glyph_ink_em, (std::array<double, 4>{0.05, 0.0, 0.45, 0.7}));
  EXPECT_FALSE(docx::WordState(out.paragraphs[0].runs[0]).word_glyph_ink_em);
  // Without reflow no run gets a space, a leading word or line metrics.
  EXPECT_FALSE(docx::WordState(out.text_runs[1]).word_space_advance);
  EXPECT_FALSE(docx::WordState(out.text_runs[1]).first_word_advance);
  EXPECT_FALSE(out.text_runs[1].font_metrics.line_height);
}

// The pass stops at 64 distinct installed keys. Lookups that find nothing count towards that
// limit, since none of the 65 numbered families is installed.
TEST(WordFontFacesTest, SixtyFifthInstalledKeyIsNotRecorded) {
  FaceFixture fixture;
  for (int i = 0; i < 65; ++i) fixture.page().text_runs.push_back(FaceRun("A", "Missing" + std::to_string(i)));
  // "Inst" comes after the limit is reached, so although it could be found it is neither looked up
  // nor recorded, and its run stays unmeasured.
  fixture.page().text_runs.push_back(FaceRun("A", "Inst"));
  Document document = fixture.Run(false);
  EXPECT_EQ(fixture.installed.selection_count(), 64u);
  EXPECT_EQ(document.word_font_faces.size(), 64u);
  // Numbering starts at 0, so "Missing64" is the 65th key.
  EXPECT_FALSE(document.word_font_faces.contains(FontStyleKey{0, 0, "Missing64"}));
  EXPECT_FALSE(document.word_font_faces.contains(FontStyleKey{0, 0, "Inst"}));
  EXPECT_EQ(docx::WordState(document.pages[0].text_runs.back()).target_advances, nullptr);
}

// With reflow on, a run also gets the width of its leading word, the width of a space and its line
// metrics. The same numbers are expected of embedded and installed faces.
TEST(WordFontFacesTest, ReflowRecordsSpaceLeadingWordAndLineMetrics) {
  struct Case {
    const char* name;
    std::string text;
    std::string family;
    double size;
    // Empty when the run begins with a space, since it then has no leading word.
    std::optional<double> first_word;
    std::optional<double> space;
  };
  // "AB A" has the leading word 6 + 5 = 11. Ideographs end a word after themselves: two of them
  // give 10, the first alone, and A, U+4E00, B gives 6 + 10 = 16 without the B. At 10.3 pt the
  // space is 250 x 10.5 / 1000 = 2.625.
  const Case cases[] = {
      {"word then space", "AB A", "Emb", 10.0, 11.0, 2.5},
      {"leading space", " AB", "Emb", 10.0, std::nullopt, 2.5},
      {"ideographs", "\xE4\xB8\x80\xE4\xB8\x80", "Emb", 10.0, 10.0, 2.5},
      {"letters then an ideograph", "A\xE4\xB8\x80" "B", "Emb", 10.0, 16.0, 2.5},
      {"installed face", "BA A", "Inst", 10.0, 11.0, 2.5},
      {"20 pt", "A", "Emb", 20.0, 12.0, 5.0},
      {"10.3 pt is measured at 10.5", " A", "Emb", 10.3, std::nullopt, 2.625},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case, because the pass consumes the document.
    FaceFixture fixture;
    fixture.page().text_runs.push_back(FaceRun(c.text, c.family, c.size));
    Document document = fixture.Run(true);
    const auto& run = document.pages[0].text_runs[0];
    ASSERT_TRUE(docx::WordState(run).target_advances);
    EXPECT_EQ(docx::WordState(run).first_word_advance, c.first_word);
    EXPECT_EQ(docx::WordState(run).word_space_advance, c.space);
    // The fixture's space is 250 of 1000 units at every size.
    EXPECT_EQ(docx::WordState(run).target_space_advance_per_point, 0.25);
    EXPECT_EQ(docx::WordState(run).legacy_charset_line_box, 0);
    // These are shares of the em, 800 and 200 of 1000 units and their sum, so they are the same
    // for the 10, 10.3 and 20 pt cases.
    EXPECT_EQ(run.font_metrics.line_ascent, 0.8);
    EXPECT_EQ(run.font_metrics.line_descent, 0.2);
    EXPECT_EQ(run.font_metrics.line_height, 1.0);
  }
}

// Each case has one property that keeps the run from being measured. The last two are tried
// without reflow and the others with it, so the flag belongs to the case and should not be changed
// on its own.
TEST(WordFontFacesTest, RunsThatAreNotMeasured) {
  struct Case {
    const char* name;
    bool reflow;
    std::function<void(layout::TextRun&)> change;
  };
  // In "AC" the A has a glyph and the C has none. One missing glyph leaves the whole run without
  // advances, not just the one character.
  const Case cases[] = {
      {"annotation text", true, [](layout::TextRun& r) { r.is_annotation_text = true; }},
      {"authored text container", true, [](layout::TextRun& r) { r.container_wrap = true; }},
      {"rich text spans", true, [](layout::TextRun& r) { r.rich_text_spans.emplace_back(); }},
      {"subscript", true, [](layout::TextRun& r) { r.vertical_align = 2; }},
      {"rotated", true, [](layout::TextRun& r) { r.rotation = 90.0; }},
      {"no face", true, [](layout::TextRun& r) { r.font_family = "Missing"; }},
      {"a glyph missing", true, [](layout::TextRun& r) { r.text = "AC"; }},
      {"stroked, without reflow", false, [](layout::TextRun& r) { r.has_stroke = true; }},
      {"no geometry, without reflow", false, [](layout::TextRun& r) { r.source_geometry.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaceFixture fixture;
    auto run = FaceRun("AB", "Emb");
    // The run arrives with values as if measured earlier, with one advance for each of its two
    // characters. The pass has to clear them, because stale widths would look just like fresh ones
    // to a later reader.
    docx::EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(2, 1.0);
    docx::EditWordState(run).word_space_advance = 1.0;
    docx::EditWordState(run).target_space_advance_per_point = 0.1;
    docx::EditWordState(run).first_word_advance = 1.0;
    // Applied after the old values are set, so they are present whichever property the case
    // changes.
    c.change(run);
    fixture.page().text_runs.push_back(run);
    Document document = fixture.Run(c.reflow);
    const auto& out = document.pages[0].text_runs[0];
    EXPECT_EQ(docx::WordState(out).target_advances, nullptr);
    EXPECT_FALSE(docx::WordState(out).word_space_advance);
    // This field is a plain number, so 0 stands for "not measured" where the others are null or
    // empty.
    EXPECT_EQ(docx::WordState(out).target_space_advance_per_point, 0.0);
    EXPECT_FALSE(docx::WordState(out).first_word_advance);
  }
}

TEST(WordFontFacesTest, PaintedFacesAreCompletedWhileTheyMatch) {
  // A run bound to the painted family "Emb" (its painted program is the
  // page's "Emb" program), and copies of it that no longer match.
  struct Case {
    // The record is completed only while text, size, horizontal scale and geometry still agree
    // with the run; each failing case breaks one of these.
    const char* name;
    std::function<void(layout::TextRun&)> change;
    bool completed;
  };
  const Case cases[] = {
      {"matching", [](layout::TextRun&) {}, true},
      {"text changed", [](layout::TextRun& r) { r.text = "BA"; }, false},
      {"size changed", [](layout::TextRun& r) { r.font_size = 10.2; }, false},
      {"scale changed", [](layout::TextRun& r) { r.source_horizontal_scale = 0.5; }, false},
      {"new geometry",
       [](layout::TextRun& r) {
         // The new geometry has equal contents but another address. The record is then not
         // completed, so the match goes by the identity of the object and not by its values.
         r.source_geometry = std::make_shared<layout::TextRun::SourceGeometry>(*r.source_geometry);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaceFixture fixture;
    auto run = FaceRun("AB", "Emb");
    auto face = std::make_shared<docx::WordPaintedFace>();
    face->source_geometry = run.source_geometry;
    // The record points at the very program the page embeds under the target family, not at an
    // equal copy.
    face->painted_program = fixture.page().embedded_fonts[0].program;
    face->target_family = "Emb";
    face->text = "AB";
    face->size = 10.0;
    // Deliberately wrong values, a single advance of 9 for two characters and a space of 9, so
    // that a record left as it was can be told from one completed or cleared.
    face->target_advances = std::make_shared<const std::vector<double>>(1, 9.0);
    face->space_advance = 9.0;
    face->has_space_advance = true;
    // Bound before the change, so the record goes on describing the run as it was painted while
    // the run itself moves on.
    docx::EditWordState(run).painted_face = face;
    c.change(run);
    fixture.page().text_runs.push_back(run);
    fixture.page().text_runs.push_back(run);  // shares the record
    Document document = fixture.Run(false);
    for (const auto& out : document.pages[0].text_runs) {
      ASSERT_TRUE(docx::WordState(out).painted_face);
      // The pass must not write into the shared record, so each run ends with a record at a new
      // address.
      EXPECT_NE(docx::WordState(out).painted_face.get(), face.get());  // a copy of its own
      // The run is measured in both outcomes, as its text and face allow it; a mismatch affects
      // the painted record and not the run's own advances.
      ASSERT_TRUE(docx::WordState(out).target_advances);
      if (c.completed) {
        // The record and the run hold the same list, not two equal ones.
        EXPECT_EQ(docx::WordState(out).painted_face->target_advances.get(), docx::WordState(out).target_advances.get());
        EXPECT_EQ(docx::WordState(out).painted_face->has_space_advance, 1);
        EXPECT_EQ(docx::WordState(out).painted_face->space_advance, 2.5);
        // This pass runs without reflow, yet a completed record also brings the run its space: 250
        // x 10 / 1000 = 2.5.
        EXPECT_EQ(docx::WordState(out).word_space_advance, 2.5);
      } else {
        // On a mismatch the old 9s are cleared as well, so no measurement from an earlier state
        // survives in the record.
        EXPECT_EQ(docx::WordState(out).painted_face->target_advances, nullptr);
        EXPECT_EQ(docx::WordState(out).painted_face->has_space_advance, 0);
        EXPECT_EQ(docx::WordState(out).painted_face->space_advance, 0.0);
      }
    }
    // The record the pass was given is not touched.
    EXPECT_EQ(face->space_advance, 9.0);
    // Both runs came in with one shared record and must leave with separate ones, so a later
    // change to one cannot reach the other.
    EXPECT_NE(docx::WordState(document.pages[0].text_runs[0]).painted_face.get(),
              docx::WordState(document.pages[0].text_runs[1]).painted_face.get());
  }
}

// Pages measured on three threads, last page first, each thread reusing its
// records from page to page: every run ends as the pass on one thread leaves
// it, and the advances are the fixture's (A 600, B 500, space 250 of 1000
// units) at each page's size.
TEST(WordFontFacesTest, PagesMeasuredOnWorkersEndAsOnOneThread) {
  // Calls the work once for each index from 0 to count - 1 and returns when all calls are done,
  // since the threads use the counter and the work by reference.
  const PaintedFaceWorkers three_threads = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    // Declared after the counter, so it is destroyed first. Destroying the threads joins them,
    // which keeps the counter alive until the last one has stopped.
    std::vector<std::jthread> pool;
    for (int t = 0; t < 3; ++t) {
      pool.emplace_back([&] {
        // The atomic increment hands each index to one thread. Counting down from the end means
        // that with nine items k = 0 takes index 8, so the results cannot depend on the first page
        // being started first.
        for (std::size_t k = next++; k < count; k = next++) work(count - 1 - k);
      });
    }
  };
  constexpr int kPages = 9;
  const auto fill = [](FaceFixture& fixture) {
    // Resizing comes before any page reference is taken, as it may move the pages. Page 0 keeps
    // its embedded font; the added pages embed none, yet their "Emb" runs are expected to be
    // measured too.
    fixture.document.pages.resize(kPages);
    for (int p = 0; p < kPages; ++p) {
      layout::Page& page = fixture.document.pages[p];
      // Sizes differ from page to page, 8 to 16 pt, so widths left over from another page in a
      // thread's reused records would show up as wrong numbers.
      const double size = 8.0 + p;
      page.text_runs.push_back(FaceRun("AB", "Emb", size));
      page.text_runs.push_back(FaceRun("BA A", "Inst", size + 0.25));
      page.text_runs.push_back(FaceRun("A B", "Missing", size));
      page.paragraphs.emplace_back().runs.push_back(FaceRun(" AB", "Emb", 20.0 - p));
      page.paragraphs[0].label_runs.push_back(FaceRun("B", "Inst", size));
    }
  };
  for (const bool reflow : {false, true}) {
    SCOPED_TRACE(reflow ? "reflow" : "keep");
    // Two fixtures filled alike, because each pass consumes its document. The worker argument is
    // then the one difference between the two calls.
    FaceFixture alone;
    FaceFixture apart;
    fill(alone);
    fill(apart);
    const Document one = alone.Run(reflow);
    const Document many = CollectWordFontFaces(std::move(apart.document), reflow, apart.installed, {}, three_threads);
    // Measuring on several threads must not repeat lookups: the source is asked as often as on one
    // thread.
    EXPECT_EQ(apart.installed.selection_count(), alone.installed.selection_count());
    EXPECT_EQ(many.word_font_faces.size(), one.word_font_faces.size());
    ASSERT_EQ(many.pages.size(), static_cast<std::size_t>(kPages));
    for (int p = 0; p < kPages; ++p) {
      SCOPED_TRACE(p);
      const double size = 8.0 + p;
      const auto& first = docx::WordState(many.pages[p].text_runs[0]);
      ASSERT_TRUE(first.target_advances);
      // Checked against the fixture's numbers as well as the other pass, so an error common to
      // both passes does not go unnoticed. On page 2, at 10 pt, this gives 6 and 5.
      EXPECT_EQ(*first.target_advances, (std::vector<double>{0.6 * size, 0.5 * size}));
      if (reflow) {
        EXPECT_EQ(first.word_space_advance, 0.25 * size);
      }
      std::vector<const layout::TextRun*> ours;
      std::vector<const layout::TextRun*> theirs;
      for (const auto* page : {&many.pages[p], &one.pages[p]}) {
        // Both pages are walked in the same order, so one index names the same run in the two
        // lists.
        auto& list = page == &many.pages[p] ? ours : theirs;
        for (const auto& run : page->text_runs) list.push_back(&run);
        list.push_back(&page->paragraphs[0].runs[0]);
        list.push_back(&page->paragraphs[0].label_runs[0]);
      }
      ASSERT_EQ(ours.size(), theirs.size());
      for (std::size_t r = 0; r < ours.size(); ++r) {
        SCOPED_TRACE(r);
        const auto& a = docx::WordState(*ours[r]);
        const auto& b = docx::WordState(*theirs[r]);
        // Stops the test if just one side is null; otherwise the comparison below could
        // dereference a null pointer.
        ASSERT_EQ(a.target_advances == nullptr, b.target_advances == nullptr);
        if (a.target_advances) {
          // The contents are compared, since the two passes work on separate documents and need
          // not share a list.
          EXPECT_EQ(*a.target_advances, *b.target_advances);
        }
        EXPECT_EQ(a.word_space_advance, b.word_space_advance);
        EXPECT_EQ(a.target_space_advance_per_point, b.target_space_advance_per_point);
        EXPECT_EQ(a.first_word_advance, b.first_word_advance);
        EXPECT_EQ(a.word_glyph_ink_em, b.word_glyph_ink_em);
        EXPECT_EQ(a.legacy_charset_line_box, b.legacy_charset_line_box);
        EXPECT_EQ(ours[r]->font_metrics.line_height, theirs[r]->font_metrics.line_height);
        EXPECT_EQ(ours[r]->font_metrics.line_ascent, theirs[r]->font_metrics.line_ascent);
      }
    }
  }
}

}  // namespace
}  // namespace nxpdf::docx
