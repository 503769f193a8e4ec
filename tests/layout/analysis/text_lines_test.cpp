// Text-line services: run baselines, the shared-baseline test, reading
// order, text-block roles, blank runs, the finite-box test, the text-style
// match and the cut into physical lines. Every expected value below is
// worked out by hand from the numbers in the fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {
namespace {

// The tests build text runs by hand and compare what the line functions return with worked values.
// A run from LineRun has no source geometry, so its baseline is estimated from top and size;
// attaching the result of Baseline replaces that estimate with an exact figure. Many tests are
// tables whose rows change one property of a fresh run and print the row's name on failure. No
// state passes from one test to the next.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Height is 1.2 times the size, so a 10 pt run at top 100 ends at 112 and has its estimated
// baseline at 108.2. The expected boxes and line cuts below rest on these proportions. The width
// stays 10 however long the text is.
TextRun LineRun(std::string text, double left, double top, double size = 10.0) {
  TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.top = top;
  run.font_size = size;
  run.height = size * 1.2;
  run.width = 10.0;
  return run;
}

// The geometry is const behind a shared pointer, so copies of a run share it, and a test moves a
// baseline by attaching a new object. Glyph counts matter only where a line's dominant baseline is
// chosen, hence the default of 0.
std::shared_ptr<const TextRun::SourceGeometry> Baseline(double baseline, std::uint64_t glyphs = 0) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->baseline_point = {0.0, baseline};
  geometry->glyph_count = glyphs;
  return geometry;
}

std::vector<std::string> Texts(const std::vector<TextRun>& runs) {
  std::vector<std::string> texts;
  for (const TextRun& run : runs) texts.push_back(run.text);
  return texts;
}

TEST(RunBaseline, GeometryBaselineElseEstimateFromTop) {
  TextRun plain = LineRun("a", 0, 100);  // 100 + 0.82 × 10
  EXPECT_DOUBLE_EQ(RunBaseline(plain), 108.2);
  TextRun placed = plain;
  placed.explicit_baseline = 50.0;  // not this function's business
  EXPECT_DOUBLE_EQ(RunBaseline(placed), 108.2);
  TextRun measured = placed;
  // This copy still carries the explicit baseline of 50, so 111 shows that geometry wins over both
  // the estimate and the explicit value.
  measured.source_geometry = Baseline(111.0);
  EXPECT_DOUBLE_EQ(RunBaseline(measured), 111.0);
}

// A fifth of 3 pt is only 0.6, so the 0.7 offset passes thanks to the 0.75 floor alone. Offsets
// keep clear of the exact limit, where rounding in 200 + offset could tip the result.
TEST(RunsShareBaseline, ToleranceIsAFifthOfTheSmallerSizeButAtLeast075) {
  struct Case {
    double size_a, size_b, offset;
    bool expected;
  };
  const Case cases[] = {
      {3.0, 3.0, 0.7, true},     // tolerance 0.75
      {3.0, 3.0, 0.8, false},
      {10.0, 10.0, 1.6, true},   // tolerance 2.0
      {10.0, 10.0, 2.1, false},
      {10.0, 5.0, 1.6, false},   // the smaller size rules: tolerance 1.0
  };
  for (const Case& test : cases) {
    TextRun a = LineRun("a", 0, 0, test.size_a);
    TextRun b = LineRun("b", 20, 0, test.size_b);
    // Both runs have top 0, so only the attached geometry separates them.
    a.source_geometry = Baseline(200.0);
    b.source_geometry = Baseline(200.0 + test.offset);
    EXPECT_EQ(RunsShareBaseline(a, b), test.expected) << test.size_a << "/" << test.size_b << " " << test.offset;
    // The form on values already read, either way round.
    EXPECT_EQ(BaselinesShareLine(200.0, test.size_a, 200.0 + test.offset, test.size_b), test.expected);
    EXPECT_EQ(BaselinesShareLine(200.0 + test.offset, test.size_b, 200.0, test.size_a), test.expected);
  }
  // The explicit baseline counts: geometry 20 pt apart, placed on one line.
  TextRun a = LineRun("a", 0, 0);
  TextRun b = LineRun("b", 20, 0);
  a.source_geometry = Baseline(200.0);
  b.source_geometry = Baseline(180.0);
  EXPECT_FALSE(RunsShareBaseline(a, b));
  // Only b is placed; a is still read from its geometry at 200. The explicit value therefore
  // overrides geometry here, whereas RunBaseline ignores it.
  b.explicit_baseline = 200.0;
  EXPECT_TRUE(RunsShareBaseline(a, b));
}

// B has the smallest left of all but still comes last, because the line is settled before left is
// compared: its baseline is 19.5 below C's, far beyond the tolerance of 2.0.
TEST(SortRunsIntoReadingOrder, CutsLinesByBaselineAndOrdersEachByLeft) {
  // Baselines (top + 8.2): A 100, B 120, C 100.5, D 99.8. D, A, C spread
  // 0.7 ≤ 2.0 and make one line, read by left: C (20), A (50), D (80).
  std::vector<TextRun> runs{LineRun("A", 50, 91.8), LineRun("B", 10, 111.8), LineRun("C", 20, 92.3), LineRun("D", 80, 91.6)};
  SortRunsIntoReadingOrder(runs);
  EXPECT_EQ(Texts(runs), (std::vector<std::string>{"C", "A", "D", "B"}));
}

TEST(SortRunsIntoReadingOrder, ExplicitBaselinePlacesRunAndWidensTolerance) {
  struct Case {
    const char* name;
    bool small_run_placed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // A plain 4 pt run 1.5 below a 10 pt run: tolerance max(0.8, 0.75),
      // two lines.
      {"plain", false, {"big", "small"}},
      // Placed on that baseline (101.5 explicit): its size no longer counts,
      // tolerance 2.0, one line read by left.
      {"placed", true, {"small", "big"}},
  };
  for (const Case& test : cases) {
    TextRun big = LineRun("big", 50, 0);
    big.source_geometry = Baseline(100.0);
    TextRun small = LineRun("small", 10, 0, 4.0);
    // The placed run gets geometry at 300, far from the line, so it can join the big run only if
    // the explicit 101.5 is the value used.
    small.source_geometry = Baseline(test.small_run_placed ? 300.0 : 101.5);
    if (test.small_run_placed) small.explicit_baseline = 101.5;
    // The small run goes in first and lies further left, so the plain case passes only if the
    // baseline moves it behind the big one.
    std::vector<TextRun> runs{small, big};
    SortRunsIntoReadingOrder(runs);
    EXPECT_EQ(Texts(runs), test.expected) << test.name;
  }
}

// All four runs share line and left. Paint order 3 goes before 5 although it was entered later,
// and the two runs with 7 keep their input order, so the sort has to be stable.
TEST(SortRunsIntoReadingOrder, EqualLeftKeepsPaintOrderThenInputOrder) {
  std::vector<TextRun> runs{LineRun("late", 10, 100), LineRun("early", 10, 100), LineRun("tie-1", 10, 100),
                            LineRun("tie-2", 10, 100)};
  runs[0].paint_order = 5;
  runs[1].paint_order = 3;
  runs[2].paint_order = 7;
  runs[3].paint_order = 7;
  SortRunsIntoReadingOrder(runs);
  EXPECT_EQ(Texts(runs), (std::vector<std::string>{"early", "late", "tie-1", "tie-2"}));
}

// Sorting is all or nothing. The spoiled run C is already in its right place, while B and A are
// out of order; if the usable runs were still sorted, A would move to the front.
TEST(SortRunsIntoReadingOrder, LeavesListAloneWhenAValueIsUnusable) {
  const auto spoil = [](TextRun& run, int how) {
    if (how == 0) run.font_size = 0.0;
    if (how == 1) run.font_size = kNaN;
    if (how == 2) run.left = kInf;
    // Here size and left are fine and only the baseline read from the geometry is unusable.
    if (how == 3) run.source_geometry = Baseline(kNaN);
  };
  for (int how = 0; how < 4; ++how) {
    std::vector<TextRun> runs{LineRun("B", 10, 200), LineRun("A", 10, 100), LineRun("C", 10, 300)};
    spoil(runs[2], how);
    SortRunsIntoReadingOrder(runs);
    EXPECT_EQ(Texts(runs), (std::vector<std::string>{"B", "A", "C"})) << how;
  }
  std::vector<TextRun> none;
  SortRunsIntoReadingOrder(none);
  EXPECT_TRUE(none.empty());
  std::vector<TextRun> one{LineRun("only", 5, 5)};
  SortRunsIntoReadingOrder(one);
  EXPECT_EQ(Texts(one), (std::vector<std::string>{"only"}));
}

TEST(IsTextBlockRole, ExactRoleNamesOnly) {
  for (const char* role : {"P", "H", "H1", "H2", "H3", "H4", "H5", "H6", "Caption", "BlockQuote", "TOCI"}) {
    EXPECT_TRUE(IsTextBlockRole(role)) << role;
  }
  // The whole string has to match, including case and trailing space. TOCI is accepted above but
  // TOC is not, and H7 shows that H plus a digit is not enough.
  for (const char* role : {"", "H7", "p", "Figure", "TOC", "P ", "caption"}) {
    EXPECT_FALSE(IsTextBlockRole(role)) << role;
  }
}

TEST(IsBlankTextRun, WhiteSpaceWithoutInkOrDecoration) {
  // Evidence about ink comes in steps: no geometry at all, geometry without an ink box, then a box
  // that is empty, inked or unusable. ASCII white space is blank without evidence, whereas wider
  // spaces need a box that proves nothing was drawn.
  enum Ink { kNoGeometry, kNoInkBox, kEmptyBox, kInkedBox, kNaNBox };
  struct Case {
    const char* name;
    std::string text;
    Ink ink;
    bool expected;
    // Lambdas without captures convert to this pointer type, and rows with no decoration leave it
    // null, so it is tested before the call. A decoration makes even an empty text count as not
    // blank.
    void (*decorate)(TextRun&) = nullptr;
  };
  const Case cases[] = {
      {"empty", "", kNoGeometry, true},
      {"ascii spaces and tab", "   \t", kNoGeometry, true},
      {"no-break space without ink evidence", "\xC2\xA0", kNoGeometry, false},
      {"no-break space, geometry without ink box", "\xC2\xA0", kNoInkBox, false},
      {"no-break space, zero-width ink", "\xC2\xA0", kEmptyBox, true},
      {"ideographic space and space, empty ink", "\xE3\x80\x80 ", kEmptyBox, true},
      {"space with 3 x 8 ink", " ", kInkedBox, false},
      {"space with unusable ink box", " ", kNaNBox, false},
      {"letter", "x", kNoGeometry, false},
      {"truncated wide space", " \xE2\x80", kEmptyBox, false},
      {"underlined space", " ", kNoGeometry, false, [](TextRun& r) { r.underline = true; }},
      {"struck space", " ", kNoGeometry, false, [](TextRun& r) { r.strikethrough = true; }},
      {"outlined space", " ", kNoGeometry, false, [](TextRun& r) { r.has_stroke = true; }},
      {"annotation text", "", kNoGeometry, false, [](TextRun& r) { r.is_annotation_text = true; }},
      {"container fill", "", kNoGeometry, false, [](TextRun& r) { r.container_fill.present = true; }},
      {"container border", "", kNoGeometry, false, [](TextRun& r) { r.container_border.present = true; }},
      {"rich text", "", kNoGeometry, false, [](TextRun& r) { r.rich_text_spans.emplace_back(); }},
      {"clip flag is not looked at", " ", kNoGeometry, true, [](TextRun& r) { r.glyph_exact = true; }},
  };
  for (const Case& test : cases) {
    TextRun run = LineRun(test.text, 0, 0);
    if (test.ink != kNoGeometry) {
      auto geometry = std::make_shared<TextRun::SourceGeometry>();
      geometry->has_ink_box = test.ink != kNoInkBox;
      // Left and right are both 10, so the box is 8 high but has no width, which is enough to
      // count as no ink.
      if (test.ink == kEmptyBox) geometry->ink_box = {10.0, 5.0, 10.0, 13.0};
      if (test.ink == kInkedBox) geometry->ink_box = {10.0, 5.0, 13.0, 13.0};
      // The width is zero here too, but the NaN top makes the box unusable as proof, so even a
      // plain space is not blank.
      if (test.ink == kNaNBox) geometry->ink_box = {10.0, kNaN, 10.0, 13.0};
      run.source_geometry = geometry;
    }
    if (test.decorate) test.decorate(run);
    EXPECT_EQ(IsBlankTextRun(run), test.expected) << test.name;
  }
}

TEST(IsFiniteNonEmptyBox, AllFiniteAndPositiveExtent) {
  EXPECT_TRUE(IsFiniteNonEmptyBox(0, 0, 1, 1));
  EXPECT_FALSE(IsFiniteNonEmptyBox(0, 0, 0, 1));   // no width
  EXPECT_FALSE(IsFiniteNonEmptyBox(0, 1, 1, 1));   // no height
  EXPECT_FALSE(IsFiniteNonEmptyBox(2, 0, 1, 1));   // inverted
  // The extent is positive here, so comparing edges alone would accept it; finiteness needs its
  // own test.
  EXPECT_FALSE(IsFiniteNonEmptyBox(0, 0, kInf, 1));
  EXPECT_FALSE(IsFiniteNonEmptyBox(kNaN, 0, 1, 1));
  EXPECT_FALSE(IsFiniteNonEmptyBox(0, -kInf, 1, 1));
}

// The size tolerance is 8 % of the larger size: 10.8 × 0.08 = 0.864 and 10.9 × 0.08 = 0.872.
// Stroke width counts only when the runs are stroked, so those details get a second table with a
// stroked base.
TEST(MatchRunTextStyle, SameLookWithinTolerances) {
  struct Case {
    const char* name;
    void (*change_b)(TextRun&);
    bool expected;
  };
  const Case cases[] = {
      {"identical", [](TextRun&) {}, true},
      {"10.8 pt", [](TextRun& b) { b.font_size = 10.8; }, true},        // 0.8 ≤ 0.864
      {"10.9 pt", [](TextRun& b) { b.font_size = 10.9; }, false},       // 0.9 > 0.872
      {"family", [](TextRun& b) { b.font_family = "Times"; }, false},
      {"bold", [](TextRun& b) { b.bold = true; }, false},
      {"fill colour", [](TextRun& b) { b.fill_color = {0, 0, 1}; }, false},
      {"fill alpha 0.005 off", [](TextRun& b) { b.fill_alpha = 0.995; }, true},
      {"fill alpha 0.02 off", [](TextRun& b) { b.fill_alpha = 0.98; }, false},
      {"stroke width when unstroked", [](TextRun& b) { b.stroke_width = 3.0; }, true},
      {"stroke flag", [](TextRun& b) { b.has_stroke = true; }, false},
  };
  for (const Case& test : cases) {
    TextRun a = LineRun("a", 0, 0);
    TextRun b = a;
    test.change_b(b);
    EXPECT_EQ(MatchRunTextStyle(a, b), test.expected) << test.name;
  }

  TextRun stroked = LineRun("a", 0, 0);
  stroked.has_stroke = true;
  // The dash cases change the second entry, 2.0, and the pattern must agree in length as well as
  // entry by entry. The width cases rely on the default stroke width of 1.0.
  stroked.stroke_dashes = {3.0, 2.0};
  const Case stroked_cases[] = {
      {"width 0.005 off", [](TextRun& b) { b.stroke_width = 1.005; }, true},
      {"width 0.02 off", [](TextRun& b) { b.stroke_width = 1.02; }, false},
      {"dash 0.005 off", [](TextRun& b) { b.stroke_dashes[1] = 2.005; }, true},
      {"dash 0.02 off", [](TextRun& b) { b.stroke_dashes[1] = 2.02; }, false},
      {"dash count", [](TextRun& b) { b.stroke_dashes.push_back(1.0); }, false},
      {"join", [](TextRun& b) { b.stroke_join = 1; }, false},
      {"stroke colour", [](TextRun& b) { b.stroke_color = {9, 9, 9}; }, false},
  };
  for (const Case& test : stroked_cases) {
    // A fresh copy for each case keeps a changed dash list from leaking into the next one.
    TextRun b = stroked;
    test.change_b(b);
    EXPECT_EQ(MatchRunTextStyle(stroked, b), test.expected) << "stroked " << test.name;
  }

  // A size of zero matches nothing, not even the same run, so equal values do not bypass the size
  // check.
  TextRun zero = LineRun("a", 0, 0, 0.0);
  EXPECT_FALSE(MatchRunTextStyle(zero, zero));
}

TEST(SplitRunsIntoLines, CutsByBaselineSpreadAndBoxesTheLine) {
  // Baselines 108.2, 109.2 (1.0 apart: one line), 128.2 (new line).
  // Line 1 box: top 100, bottom max(100 + 12, 101 + 12) = 113.
  const std::vector<TextRun> runs{LineRun("a", 0, 100), LineRun("b", 20, 101), LineRun("c", 0, 120)};
  const std::vector<PhysicalLine> lines = SplitRunsIntoLines(runs);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, 0u);
  EXPECT_EQ(lines[0].end, 2u);
  EXPECT_DOUBLE_EQ(lines[0].top, 100.0);
  EXPECT_DOUBLE_EQ(lines[0].height, 13.0);
  EXPECT_FALSE(lines[0].baseline);  // no glyph evidence
  EXPECT_EQ(lines[1].first, 2u);
  EXPECT_EQ(lines[1].end, 3u);
  EXPECT_DOUBLE_EQ(lines[1].top, 120.0);
  EXPECT_DOUBLE_EQ(lines[1].height, 12.0);

  EXPECT_TRUE(SplitRunsIntoLines({}).empty());
}

// By its own estimate the raised run would sit at 96 + 0.82 × 6 = 100.92, which is 7.28 above the
// body and far outside the tolerance of 1.2. Its explicit 108.2 is what keeps the two on one line.
TEST(SplitRunsIntoLines, PlacedRunsJoinButOnlyPlainRunsMakeTheBox) {
  struct Case {
    const char* name;
    bool body_placed;
    double top, height;
  };
  const Case cases[] = {
      // The raised 6 pt run (top 96) does not stretch the 10 pt line.
      {"one plain run", false, 100.0, 12.0},
      // Every run placed: all of them make the box, top 96, bottom
      // max(112, 96 + 7.2).
      {"all placed", true, 96.0, 16.0},
  };
  for (const Case& test : cases) {
    TextRun body = LineRun("body", 0, 100);
    // This equals the body's estimated baseline, so the case changes which runs make the box and
    // not how the lines are cut.
    if (test.body_placed) body.explicit_baseline = 108.2;
    TextRun raised = LineRun("1", 30, 96, 6.0);
    raised.explicit_baseline = 108.2;
    const std::vector<TextRun> runs{body, raised};
    const std::vector<PhysicalLine> lines = SplitRunsIntoLines(runs);
    ASSERT_EQ(lines.size(), 1u) << test.name;
    EXPECT_DOUBLE_EQ(lines[0].top, test.top) << test.name;
    EXPECT_DOUBLE_EQ(lines[0].height, test.height) << test.name;
  }
}

// The longer run does not win by its own count: at 108.5 the band also takes in the 3 glyphs lying
// 0.5 above, giving 3 + 2 = 5.
TEST(SplitRunsIntoLines, LineBaselineIsTheDominantOne) {
  // "abc" (3 glyphs) at 108.0 and "de" (2) at 108.5: the band from 108.5 up
  // holds 5 glyphs, the one from 108.0 only 3.
  TextRun a = LineRun("abc", 0, 100);
  a.source_geometry = Baseline(108.0, 3);
  TextRun b = LineRun("de", 30, 100);
  b.source_geometry = Baseline(108.5, 2);
  const std::vector<TextRun> runs{a, b};
  const std::vector<PhysicalLine> lines = SplitRunsIntoLines(runs);
  ASSERT_EQ(lines.size(), 1u);
  // The baseline is optional, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(lines[0].baseline);
  EXPECT_DOUBLE_EQ(*lines[0].baseline, 108.5);
}

}  // namespace
}  // namespace nxpdf::layout
