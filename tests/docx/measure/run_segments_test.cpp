#include "docx/measure/run_segments.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "support/line_runs.h"

namespace nxpdf::docx {
namespace {

using test::EditSourceGeometry;
using test::RunOnBaseline;

layout::Paragraph Line(std::vector<layout::TextRun> runs) {
  layout::Paragraph paragraph;
  paragraph.left = runs.front().left;
  paragraph.width = 300.0;
  paragraph.top = runs.front().top;
  paragraph.height = 12.0;
  paragraph.runs = std::move(runs);
  return paragraph;
}

TEST(ExtendRunCluster, WideGapsEndClustersAndWordGapsWhenAsked) {
  // 6 pt runs: the wide gap is max(18, 24) = 24 pt from the right edge 110.
  struct Case {
    const char* name;
    layout::TextRun next;
    bool word_gaps;
    std::uint64_t end;
    double width;
  };
  const Case cases[] = {
      {"30 pt away starts a new cluster", RunOnBaseline("next", 140, 20, 100.0, 6.0), false, 1, 10.0},
      {"20 pt away joins", RunOnBaseline("next", 130, 20, 100.0, 6.0), false, 2, 50.0},
      {"20 pt is a word gap", RunOnBaseline("next", 130, 20, 100.0, 6.0), true, 1, 10.0},
      {"a run starting with a space never ends it by a word gap",
          RunOnBaseline(" next", 130, 20, 100.0, 6.0), true, 2, 50.0},
      {"1 pt is below the word-gap threshold 1.5", RunOnBaseline("next", 111, 20, 100.0, 6.0), true, 2, 31.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<layout::TextRun> runs = {RunOnBaseline("word", 100, 10, 100.0, 6.0), c.next};
    const RunSegment segment = ExtendRunCluster(runs, 0, 2, c.word_gaps);
    EXPECT_EQ(segment.end, c.end);
    EXPECT_DOUBLE_EQ(segment.width, c.width);
  }
  const std::vector<layout::TextRun> one = {RunOnBaseline("word", 100, 10)};
  EXPECT_EQ(ExtendRunCluster(one, 0, 2, false).end, 0u) << "the span is shorter than the range";
  EXPECT_DOUBLE_EQ(ExtendRunCluster(one, 1, 1, false).width, 0.0);
}

TEST(FindRunSegment, LetterSpacingAndAnchoredGraphicsEndSegments) {
  layout::Paragraph line = Line({RunOnBaseline("ab", 100, 10), RunOnBaseline("cd", 110, 10),
      RunOnBaseline("ef", 120, 10)});
  for (std::size_t i = 0; i < 3; ++i) line.runs[i].paint_order = 20 + i;
  EXPECT_EQ(FindRunSegment(line, 0, 3, false, true).end, 3u);

  layout::Paragraph spaced = line;
  EditSourceGeometry(spaced.runs[1]).character_spacing = 0.5;
  EXPECT_EQ(FindRunSegment(spaced, 0, 3, false, true).end, 1u) << "stops before the letter-spaced run";
  EXPECT_EQ(FindRunSegment(spaced, 1, 3, false, true).end, 2u) << "a letter-spaced start stands alone";
  EXPECT_EQ(FindRunSegment(spaced, 0, 3, false, false).end, 3u);

  layout::Paragraph anchored = line;
  anchored.inline_objects.push_back({nullptr, nullptr, 22, 0});  // stands before the third run
  EXPECT_EQ(FindRunSegment(anchored, 0, 3, false, false).end, 2u);
  EXPECT_EQ(FindRunSegment(anchored, 2, 2, false, false).end, 2u);
}

TEST(IsLetterSpacedRun, SpacingBetweenAFortiethAndHalfTheSize) {
  // Size 10: the half-size tolerance is 5.05 pt.
  for (const auto& [spacing, spaced] :
       {std::pair{0.02, false}, {0.025, true}, {-1.0, true}, {5.05, true}, {5.1, false}}) {
    SCOPED_TRACE(spacing);
    layout::TextRun run = RunOnBaseline("ab", 0, 10);
    EditSourceGeometry(run).character_spacing = spacing;
    EXPECT_EQ(IsLetterSpacedRun(run), spaced);
    docx::EditWordState(run).target_face_bound = true;
    EXPECT_FALSE(IsLetterSpacedRun(run));
  }
}

TEST(ComputeRunPositionShift, HalfPointsOntoTheLine) {
  struct Case {
    const char* name;
    double own_baseline;
    std::optional<std::int64_t> shift;
  };
  const Case cases[] = {
      {"0.2 pt off: no shift", 100.2, std::nullopt},
      {"0.3 pt above: 0.6 rounds to 1", 99.7, 1},
      {"0.3 pt below", 100.3, -1},
      {"4 pt above", 96.0, 8},
      {"beyond the largest shift", 100.0 - 1584.5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComputeRunPositionShift(RunOnBaseline("x", 0, 5, c.own_baseline, 10.0), 100.0), c.shift);
  }
  // A superscript placed on the line keeps the shift of its placement.
  layout::TextRun raised = RunOnBaseline("2", 0, 3, 96.0, 6.0);
  raised.vertical_align = 1;
  raised.explicit_baseline = 100.0;
  EXPECT_EQ(ComputeExplicitBaselineShift(raised), 8);
  EXPECT_EQ(ComputeRunPositionShift(raised, 100.0), 8);
  EXPECT_EQ(ComputeRunPositionShift(raised, 100.03), std::nullopt) << "placed on another line";
  layout::TextRun inexact = RunOnBaseline("x", 0, 5, 96.0, 10.0);
  EditSourceGeometry(inexact).actual_text = true;
  EXPECT_EQ(ComputeRunPositionShift(inexact, 100.0), std::nullopt);
}

TEST(ShareRunWithBaseline, PlacesOnlyRunsAQuarterPointOff) {
  const auto near = ShareRunWithBaseline(RunOnBaseline("x", 0, 5, 100.2, 10.0), 100.0);
  ASSERT_NE(near, nullptr);
  EXPECT_FALSE(near->explicit_baseline);
  const auto off = ShareRunWithBaseline(RunOnBaseline("x", 0, 5, 99.7, 10.0), 100.0);
  ASSERT_NE(off, nullptr);
  ASSERT_TRUE(off->explicit_baseline);
  EXPECT_DOUBLE_EQ(*off->explicit_baseline, 100.0);
  const layout::TextRun source = RunOnBaseline("x", 0, 5);
  const auto shared = ShareRunWithBaseline(source, 100.0);
  EXPECT_EQ(shared->source_geometry, source.source_geometry) << "shared, not cloned";
  EXPECT_EQ(shared.use_count(), 1) << "a record of its own, free to be fitted in place";
}

TEST(MeasureLineClusterEdges, AdvancesAndSqueezeIntoTheRoom) {
  // Three 100 pt clusters far apart (2000 twips each) squeezed into
  // 3002 - 2 twips: cumulative ends 1000, 2000, 3000.
  const std::vector<layout::TextRun> wide = {RunOnBaseline("a", 0, 100), RunOnBaseline("b", 200, 100),
                                             RunOnBaseline("c", 400, 100)};
  const auto unsqueezed = MeasureLineClusterEdges(wide, 100000);
  ASSERT_EQ(unsqueezed.size(), 3u);
  EXPECT_DOUBLE_EQ(unsqueezed[0].advance, 100.0);
  EXPECT_DOUBLE_EQ(unsqueezed[1].advance, 200.0);  // gap 100 + width 100
  EXPECT_DOUBLE_EQ(unsqueezed[2].advance, 200.0);
  const std::vector<layout::TextRun> uneven = {RunOnBaseline("a", 0, 100), RunOnBaseline("b", 200, 50),
                                               RunOnBaseline("c", 300, 100)};
  const auto squeezed = MeasureLineClusterEdges(uneven, 6002);
  // 2000, 3000 (100 gap + 50), 3000 (50 gap + 100) twips of 8000 into 6000:
  // ends llround(1500) = 1500, llround(3750) = 3750, 6000.
  ASSERT_EQ(squeezed.size(), 3u);
  EXPECT_DOUBLE_EQ(squeezed[0].advance, 75.0);
  EXPECT_DOUBLE_EQ(squeezed[1].advance, 112.5);
  EXPECT_DOUBLE_EQ(squeezed[2].advance, 112.5);
  // Clusters of 200, 1000 (40 gap + 10) and 1800 (40 gap + 50) twips into a
  // room of 7: cumulative ends llround(0.47) = 0 raised to 1, llround(2.8)
  // = 3, and 7: every cluster keeps at least a twip.
  const std::vector<layout::TextRun> spread = {RunOnBaseline("a", 0, 10), RunOnBaseline("b", 50, 10),
                                               RunOnBaseline("c", 100, 50)};
  const auto tight = MeasureLineClusterEdges(spread, 9);
  ASSERT_EQ(tight.size(), 3u);
  EXPECT_DOUBLE_EQ(tight[0].advance, 0.05);
  EXPECT_DOUBLE_EQ(tight[1].advance, 0.1);
  EXPECT_DOUBLE_EQ(tight[2].advance, 0.2);
  EXPECT_DOUBLE_EQ(MeasureLineClusterEdges(spread, 3002)[2].advance, 90.0)
      << "room enough: no squeeze";
}

TEST(MeasureLineClusterEdges, TabsCutClustersAndStopTheSqueeze) {
  // "a" and "\tb" would form one cluster (2 pt apart); the TAB cuts it to
  // its first run, and the TAB run's own advance is 0, which leaves the
  // advances unsqueezed even though they overflow the room.
  const auto edges = MeasureLineClusterEdges(std::vector{RunOnBaseline("a", 0, 10), RunOnBaseline("\tb", 12, 10)}, 10);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].end, 1u);
  EXPECT_DOUBLE_EQ(edges[0].advance, 10.0);
  EXPECT_EQ(edges[1].end, 2u);
  EXPECT_DOUBLE_EQ(edges[1].advance, 0.0);
}

TEST(MeasureParagraphWordBox, PitchSlotsAndAtLeastTheSourceHeight) {
  struct Case {
    const char* name;
    double second_baseline;
    double source_height;
    double height;
  };
  // Size 5, explicit pitch 10: the box is pitch x slots + 0.5.
  const Case cases[] = {
      {"300 pitches count 256 slots", 3100.0, 12.0, 2570.5},
      {"0.2 pitch counts one slot", 102.0, 12.0, 20.5},
      {"never below the source height", 102.0, 40.0, 40.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Paragraph p = Line({RunOnBaseline("one", 72, 50, 100.0, 5.0),
        RunOnBaseline("two", 72, 50, c.second_baseline, 5.0)});
    p.line_height = 10.0;
    p.height = c.source_height;
    const ParagraphWordBox box = MeasureParagraphWordBox(p);
    EXPECT_DOUBLE_EQ(box.height, c.height);
    EXPECT_DOUBLE_EQ(box.pitch, 10.0);
    EXPECT_DOUBLE_EQ(box.x, 72.0);
    EXPECT_DOUBLE_EQ(box.width, 300.0);
    EXPECT_DOUBLE_EQ(box.top, p.top - 4.0);  // no exact box: 10 - 1.2 x 5 above the source top
  }
  const layout::Paragraph empty;
  EXPECT_DOUBLE_EQ(MeasureParagraphWordBox(empty).height, 0.0);
}

TEST(MeasureParagraphWordBox, PositionedTwoLineParagraphWithExactLines) {
  // Two lines of 10 pt text, baselines 108 and 122, top 100, Windows
  // metrics ascent 0.8 / descent 0.2: pitch 14, the exact box puts the
  // baseline 11.2 below the line top, the source baseline is 8 below the
  // paragraph top, so the box starts 3.2 pt higher. Height 2 x 14 + 0.5.
  layout::Paragraph p = Line({RunOnBaseline("first line", 72, 100, 108.0, 10.0),
      RunOnBaseline("second", 72, 60, 122.0, 10.0)});
  for (auto& run : p.runs) {
    run.font_metrics.ascent = 0.8;
    run.font_metrics.descent = 0.2;
  }
  p.top = 100.0;
  p.height = 24.0;
  const ParagraphWordBox box = MeasureParagraphWordBox(p);
  EXPECT_DOUBLE_EQ(box.pitch, 14.0);
  EXPECT_NEAR(box.top, 96.8, 1e-9);
  EXPECT_DOUBLE_EQ(box.height, 28.5);
}

TEST(MeasureShiftedLineBoxHeight, SmallestExactHeightForShiftedRuns) {
  // Geometry baseline 99.5 moved onto 100: 1 half point up. Ink em
  // (0, -0.2, 0.5, 0.8) at size 10 gives ascent 8.5 and descent 1.5 after
  // the shift; need max(8.55 / 0.8, 1.55 / 0.2) = 10.6875, up to 10.7.
  layout::TextRun run = RunOnBaseline("x", 0, 5, 99.5, 10.0);
  docx::EditWordState(run).word_glyph_ink_em = std::array{0.0, -0.2, 0.5, 0.8};
  const std::vector<layout::TextRun> line = {run};
  EXPECT_DOUBLE_EQ(*MeasureShiftedLineBoxHeight(line, 100.0), 10.7);
  EXPECT_FALSE(MeasureShiftedLineBoxHeight(line, 99.6)) << "no run moves a quarter point";
  layout::TextRun stroked = run;
  stroked.has_stroke = true;
  EXPECT_FALSE(MeasureShiftedLineBoxHeight(std::vector{stroked}, 100.0));
}

TEST(HasWordGapInRange, WordGapYesWideGapNo) {
  // Size 10 without a measured space: word-gap threshold 2 pt.
  const layout::Paragraph word = Line({RunOnBaseline("one", 100, 20), RunOnBaseline("two", 123, 20)});
  EXPECT_TRUE(HasWordGapInRange(word, {0, 2}, 2, 150.0));
  EXPECT_FALSE(HasWordGapInRange(word, {0, 2}, 2, 100.0)) << "x not right of the first run";
  const layout::Paragraph tight = Line({RunOnBaseline("one", 100, 20), RunOnBaseline("two", 121, 20)});
  EXPECT_FALSE(HasWordGapInRange(tight, {0, 2}, 2, 150.0));
  const layout::Paragraph wide = Line({RunOnBaseline("one", 100, 20), RunOnBaseline("two", 123, 20),
      RunOnBaseline("far", 200, 20)});
  EXPECT_FALSE(HasWordGapInRange(wide, {0, 3}, 3, 150.0)) << "a wide gap is no word gap";
}

TEST(DetectOverlappingRunGlyphs, RunStartingInsideAnotherRunsGlyphs) {
  // "abc" at 100 with pens 0, 5, 10: a run starting at 104 on its baseline
  // overlaps; one starting at 110 (the last pen) does not.
  for (const auto& [x, overlaps] : {std::pair{104.0, true}, {109.995, false}, {110.0, false}}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(DetectOverlappingRunGlyphs(Line({RunOnBaseline("abc", 100, 15), RunOnBaseline("de", x, 10)})), overlaps);
  }
  EXPECT_FALSE(DetectOverlappingRunGlyphs(Line({RunOnBaseline("abc", 100, 15),
      RunOnBaseline("de", 104, 10, 103.0, 10.0)})))
      << "another baseline";
}

TEST(ComputeExtraGapBeyondSpace, GapLessOneWordSpace) {
  // Size 10, measured space 2.5: one Word space is 10 x 2.5 / 10 = 2.5 pt;
  // 7.33 - 2.5 = 4.83, to the 1/20 pt: 4.85.
  layout::TextRun run = RunOnBaseline("x", 0, 5);
  run.space_width = 2.5;
  EXPECT_DOUBLE_EQ(ComputeExtraGapBeyondSpace(run, 7.33), 4.85);
  run.source_horizontal_scale = 0.5;
  EXPECT_DOUBLE_EQ(ComputeExtraGapBeyondSpace(run, 7.33), 6.1);  // 7.33 - 1.25 = 6.08
}

}  // namespace
}  // namespace nxpdf::docx
