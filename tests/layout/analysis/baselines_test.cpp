// Dominant baselines and baseline analysis. Window weights, scores and marks
// are worked out by hand in the comment of each case.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/analysis/baselines.h"

namespace nxpdf::layout {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<TextRun::SourceGeometry> Geometry(double baseline, std::uint64_t glyphs) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->baseline_point = {0.0, baseline};
  geometry->glyph_count = glyphs;
  return geometry;
}

std::shared_ptr<TextRun::SourceGeometry> Flagged(const TextRun::SourceGeometry& from, bool actual_text,
                                                 bool vertical) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>(from);
  geometry->actual_text = actual_text;
  geometry->vertical = vertical;
  return geometry;
}

// A run of `glyphs` one-byte characters on `baseline` with exact evidence.
TextRun GlyphRun(double baseline, std::uint64_t glyphs) {
  TextRun run;
  run.text = std::string(glyphs, 'x');
  run.source_geometry = Geometry(baseline, glyphs);
  return run;
}

TEST(PickDominantBaseline, LowestBaselineOfTheHeaviestBand) {
  struct Case {
    const char* name;
    std::vector<BaselineWeight> entries;
    std::optional<double> expected;
  };
  const Case cases[] = {
      // Window at 703.0 holds 30; at 700.3 it holds 10 + 40 = 50; at 700.0, 40.
      {"band beats heaviest line", {{700.0, 40}, {700.3, 10}, {703.0, 30}}, 700.3},
      // Windows: 701.5 holds 10 + 10 = 20, 700.6 holds 10 + 15 = 25, 700.0
      // holds 15. The band starting inside the first window is the heaviest.
      {"band starting inside another", {{701.5, 10}, {700.6, 10}, {700.0, 15}}, 700.6},
      // Equal windows of 10: 710 (own 8, with 709.5) is visited first and
      // keeps the lead over 700 (own 7, with 699.5).
      {"heavier first entry wins a tie", {{710, 8}, {709.5, 2}, {700, 7}, {699.5, 3}}, 710.0},
      // Equal windows and equal own weights: the later visited (higher) wins.
      {"full tie goes up the page", {{710, 10}, {700, 10}}, 700.0},
      // 700.005 after 700.000 folds into it (window at 700.0 then holds
      // 10 + 4 with 699.002, 0.998 up).
      {"fold into earlier line", {{700.0, 5}, {700.005, 5}, {699.002, 4}}, 700.0},
      // In the other order no fold: window at 700.005 holds 5 + 5 (699.002 is
      // 1.003 up), window at 700.0 holds 5 + 4.
      {"no fold upwards", {{700.005, 5}, {700.0, 5}, {699.002, 4}}, 700.005},
      {"single", {{512.25, 1}}, 512.25},
      {"empty", {}, std::nullopt},
      {"not finite", {{700.0, 1}, {kNaN, 1}}, std::nullopt},
      {"total weight at the limit", {{700.0, 2147483600u}, {690.0, 47u}}, 700.0},
      {"total weight over the limit", {{700.0, 2147483600u}, {690.0, 48u}}, std::nullopt},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(PickDominantBaseline(test.entries), test.expected) << test.name;
  }
}

// A line's few baselines fold in a sorted list, many in a tree; both fold
// the same way. The fold cases above, padded with light lines 2 points apart
// far up the page, to 64 entries (the list) and 65 (the tree).
TEST(PickDominantBaseline, FoldsAlikeOnEitherSideOfTheListLimit) {
  struct Case {
    const char* name;
    std::vector<BaselineWeight> entries;
    double expected;
  };
  const Case cases[] = {
      {"fold into earlier line", {{700.0, 5}, {700.005, 5}, {699.002, 4}}, 700.0},
      {"no fold upwards", {{700.005, 5}, {700.0, 5}, {699.002, 4}}, 700.005},
  };
  for (const Case& test : cases) {
    for (const std::size_t padding : {std::size_t{61}, std::size_t{62}}) {
      std::vector<BaselineWeight> entries = test.entries;
      for (std::size_t i = 0; i < padding; ++i) entries.push_back({100.0 + 2.0 * static_cast<double>(i), 1});
      EXPECT_EQ(PickDominantBaseline(entries), test.expected) << test.name << ", " << entries.size() << " entries";
    }
  }
}

TEST(FindDominantBaseline, NeedsExactGlyphEvidenceFromEveryRun) {
  const std::vector<TextRun> line{GlyphRun(700.0, 40), GlyphRun(700.3, 10), GlyphRun(703.0, 30)};
  EXPECT_EQ(FindDominantBaseline(line), 700.3);
  std::vector<const TextRun*> pointers{&line[0], &line[1], &line[2]};
  EXPECT_EQ(FindDominantBaselineOfPointers(pointers), 700.3);
  pointers.push_back(nullptr);
  EXPECT_EQ(FindDominantBaselineOfPointers(pointers), std::nullopt);

  struct Case {
    const char* name;
    void (*spoil)(TextRun&);
  };
  const Case cases[] = {
      {"5 code points, 4 glyphs", [](TextRun& r) { r.text = "abcde"; }},
      {"actual text", [](TextRun& r) { r.source_geometry = Flagged(*r.source_geometry, true, false); }},
      {"vertical", [](TextRun& r) { r.source_geometry = Flagged(*r.source_geometry, false, true); }},
      {"no geometry", [](TextRun& r) { r.source_geometry.reset(); }},
      {"no glyphs", [](TextRun& r) { r.text.clear(); r.source_geometry = Geometry(700.0, 0); }},
  };
  for (const Case& test : cases) {
    std::vector<TextRun> runs{GlyphRun(700.0, 4), GlyphRun(700.0, 4)};
    test.spoil(runs[1]);
    EXPECT_EQ(FindDominantBaseline(runs), std::nullopt) << test.name;
  }
  EXPECT_EQ(FindDominantBaseline({}), std::nullopt);

  // One run: its own baseline, the explicit one when set. Two bytes of "é"
  // are one code point.
  TextRun single = GlyphRun(640.0, 1);
  single.text = "\xC3\xA9";
  EXPECT_EQ(FindDominantBaseline(std::span<const TextRun>(&single, 1)), 640.0);
  single.explicit_baseline = 642.5;
  EXPECT_EQ(FindDominantBaseline(std::span<const TextRun>(&single, 1)), 642.5);
}

TEST(StructureBlockId, InnermostBlockElementWithAnId) {
  struct Case {
    const char* name;
    std::vector<StructureTag> path;
    std::uint32_t expected;
  };
  const auto tag = [](const char* type, std::int32_t id) {
    StructureTag t;
    t.structure_type = type;
    t.element_id = id;
    return t;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"span inside a cell", {tag("Span", 9), tag("P", 0), tag("TD", 4), tag("Table", 2)}, 4},
      {"heading", {tag("H3", 7), tag("Sect", 1)}, 7},
      {"contents entry", {tag("Link", 3), tag("TOCI", 12), tag("TOC", 11)}, 12},
      {"no block element", {tag("Link", 3), tag("Figure", 5)}, 0},
      {"case matters", {tag("td", 3), tag("p", 5)}, 0},
      {"id above 2^31", {tag("P", -2)}, 4294967294u},
  };
  for (const Case& test : cases) {
    TextRun run;
    run.semantic_path = test.path;
    EXPECT_EQ(StructureBlockId(run), test.expected) << test.name;
  }
}

// A candidate run: text, left, width, size and baseline, optionally in a
// "P" block and a "TOCI" contents entry.
TextRun BaselineRun(std::string text, double left, double width, double size, double baseline,
                    std::int32_t block = 1, std::int32_t contents_entry = 0) {
  TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.width = width;
  run.font_size = size;
  run.top = baseline - 0.8 * size;
  run.source_geometry = Geometry(baseline, run.text.size());
  if (contents_entry != 0) {
    StructureTag entry;
    entry.structure_type = "TOCI";
    entry.element_id = contents_entry;
    run.semantic_path.push_back(entry);
  } else if (block != 0) {
    StructureTag paragraph;
    paragraph.structure_type = "P";
    paragraph.element_id = block;
    run.semantic_path.push_back(paragraph);
  }
  return run;
}

TEST(IsBaselineCandidate, PlainUprightRunsWithGeometry) {
  struct Case {
    const char* name;
    void (*change)(TextRun&);
    bool expected;
  };
  const Case cases[] = {
      {"plain", [](TextRun&) {}, true},
      {"no geometry", [](TextRun& r) { r.source_geometry.reset(); }, false},
      {"annotation", [](TextRun& r) { r.is_annotation_text = true; }, false},
      {"glyph exact", [](TextRun& r) { r.glyph_exact = true; }, false},
      {"container wrap", [](TextRun& r) { r.container_wrap = true; }, false},
      {"container fill", [](TextRun& r) { r.container_fill.present = true; }, false},
      {"container border", [](TextRun& r) { r.container_border.present = true; }, false},
      {"empty", [](TextRun& r) { r.text.clear(); }, false},
      {"white space", [](TextRun& r) { r.text = " \t\r\n"; }, false},
      {"already raised", [](TextRun& r) { r.vertical_align = 1; }, false},
      {"rotated 0.5", [](TextRun& r) { r.rotation = 0.5; }, true},
      {"rotated 0.6", [](TextRun& r) { r.rotation = -0.6; }, false},
      {"no width", [](TextRun& r) { r.width = 0.0; }, false},
      {"no size", [](TextRun& r) { r.font_size = 0.0; }, false},
      {"left not finite", [](TextRun& r) { r.left = kNaN; }, false},
      {"baseline not finite", [](TextRun& r) { r.source_geometry = Geometry(kNaN, 4); }, false},
  };
  for (const Case& test : cases) {
    TextRun run = BaselineRun("word", 0, 40, 10, 100);
    test.change(run);
    EXPECT_EQ(IsBaselineCandidate(run), test.expected) << test.name;
  }
  // A leader of dots is text; a leader of spaces counts only in a contents
  // entry with an id.
  EXPECT_TRUE(IsBaselineCandidate(BaselineRun("   ", 0, 40, 10, 100, 0, 6)));
  EXPECT_FALSE(IsBaselineCandidate(BaselineRun("   ", 0, 40, 10, 100, 1, 0)));

  TextRun vertical = BaselineRun("word", 0, 40, 10, 100);
  vertical.source_geometry = Flagged(*vertical.source_geometry, false, true);
  EXPECT_FALSE(IsBaselineCandidate(vertical));
  TextRun replaced = BaselineRun("word", 0, 40, 10, 100);
  replaced.source_geometry = Flagged(*replaced.source_geometry, true, false);
  EXPECT_FALSE(IsBaselineCandidate(replaced));
}

TEST(AnalyseRunBaselines, MarksRunsThatBelongOnAnotherLine) {
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    std::vector<std::optional<double>> expected;
  };
  const std::optional<double> none;
  TextRun preset = BaselineRun("x", 200, 5, 10, 300);
  preset.rotation = 3.0;  // no candidate
  preset.explicit_baseline = 42.0;
  TextRun tocless = BaselineRun("9", 300, 5, 10, 104, 0, 5);
  tocless.source_geometry.reset();
  const Case cases[] = {
      // "1" (7 pt) 4 pt above "word" (10 pt), touching it: ratio 0.7, shift
      // 4 in [2, 7], gap 40 - 40 = 0, score 0.4, no second line.
      {"footnote number",
       {BaselineRun("word", 0, 40, 10, 100), BaselineRun("1", 40, 4, 7, 96)},
       {none, 100.0}},
      // "2" (6 pt) 3 pt below "H": shift 3 in [2, 7], gap 0, score 0.3.
      {"subscript", {BaselineRun("H", 0, 8, 10, 100), BaselineRun("2", 8, 4, 6, 103)}, {none, 100.0}},
      // A 7-point "c" 1.5 below a 10-point "T", as TeX drops a subscript
      // (0.15 em): short of 0.2 x 10 = 2, yet past the line tolerance
      // max(0.2 x 7, 0.75) = 1.4, so on no line unless marked.
      {"subscript dropped 0.15 em", {BaselineRun("T", 0, 6, 10, 100), BaselineRun("c", 6, 3, 7, 101.5)}, {none, 100.0}},
      // 1.3 below lies within the 1.4 and shares the line unmarked.
      {"within the line tolerance", {BaselineRun("T", 0, 6, 10, 100), BaselineRun("c", 6, 3, 7, 101.3)}, {none, none}},
      // A 3-point run 0.8 above a 5-point one: the tolerance is 0.75, not
      // 0.2 x 3 = 0.6, and 0.8 passes it though short of 0.2 x 5 = 1.
      {"small run past the 0.75 floor", {BaselineRun("x", 0, 3, 5, 100), BaselineRun("2", 3, 2, 3, 99.2)}, {none, 100.0}},
      {"other block", {BaselineRun("word", 0, 40, 10, 100, 1), BaselineRun("1", 40, 4, 7, 96, 2)}, {none, none}},
      {"wider than 8 em", {BaselineRun("word", 0, 40, 10, 100), BaselineRun("1", 40, 57, 7, 96)}, {none, none}},
      // Line 92 (44..84) and line 100 (0..40) both score 0.4 around
      // 40..44 at 96: scores within 0.1, no mark.
      {"two lines almost equal",
       {BaselineRun("up", 44, 40, 10, 92), BaselineRun("1", 40, 4, 7, 96), BaselineRun("down", 0, 40, 10, 100)},
       {none, none, none}},
      // "t" (40..44) is marked 100. "h" (46..50) is 6 from "word": gap above
      // 5, no own mark; it continues "t" (step 2 ≤ 0.35 × 7) and takes 100.
      {"chain carries the mark",
       {BaselineRun("word", 0, 40, 10, 100), BaselineRun("t", 40, 4, 7, 96), BaselineRun("h", 46, 4, 7, 96)},
       {none, 100.0, 100.0}},
      // The chain's members are marked 100 and 92 (8 apart): all cleared.
      {"conflicting chain",
       {BaselineRun("left", 0, 40, 10, 100), BaselineRun("a", 40, 4, 7, 96), BaselineRun("b", 46, 4, 7, 96),
        BaselineRun("right", 50, 40, 10, 92)},
       {none, none, none, none}},
      // Title 100, dot leader 101, number 102 (spread 2 ≤ 3.5): all 102. A
      // piece 5 below (107, spread 7 from 100) starts its own group. The
      // piece without geometry takes no part.
      {"contents entry on two baselines",
       {BaselineRun("Intro", 0, 50, 10, 100, 0, 5), BaselineRun(".....", 50, 100, 10, 101, 0, 5),
        BaselineRun("7", 150, 5, 10, 102, 0, 5), BaselineRun("cont", 0, 30, 10, 107, 0, 5), tocless},
       {102.0, 102.0, 102.0, 107.0, none}},
      {"non-candidate loses an old mark", {preset}, {none}},
  };
  for (const Case& test : cases) {
    std::vector<TextRun> runs = test.runs;
    AnalyseRunBaselines(runs);
    ASSERT_EQ(runs.size(), test.expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].explicit_baseline, test.expected[i]) << test.name << ", run " << i;
      EXPECT_EQ(runs[i].text, test.runs[i].text) << test.name << ": runs were reordered";
    }
    // The form that hands back the baselines marks alike, and each baseline
    // it gives is the one the marked run now reads: the mark, the source
    // baseline after an old mark is cleared, or the estimate from the top
    // when the run has no geometry.
    std::vector<TextRun> handed = test.runs;
    std::vector<double> baselines{-1.0};  // stale contents are replaced
    AnalyseRunBaselines(handed, baselines);
    ASSERT_EQ(baselines.size(), handed.size()) << test.name;
    for (std::size_t i = 0; i < handed.size(); ++i) {
      EXPECT_EQ(handed[i].explicit_baseline, test.expected[i]) << test.name << ", run " << i;
      EXPECT_EQ(baselines[i], EffectiveBaseline(handed[i])) << test.name << ", run " << i;
    }
  }
}

TEST(AnalyseRunBaselines, SecondCallClearsWhatTheFirstWrote) {
  std::vector<TextRun> runs{BaselineRun("word", 0, 40, 10, 100), BaselineRun("1", 40, 4, 7, 96)};
  AnalyseRunBaselines(runs);
  ASSERT_EQ(runs[1].explicit_baseline, 100.0);
  // Analysed again on its own (the body went to another cell), the number
  // has no line to join.
  AnalyseRunBaselines(std::span<TextRun>(runs).subspan(1));
  EXPECT_EQ(runs[1].explicit_baseline, std::nullopt);

  std::vector<TextRun> empty;
  AnalyseRunBaselines(empty);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace nxpdf::layout
