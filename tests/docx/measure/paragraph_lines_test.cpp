#include "docx/measure/paragraph_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "support/line_runs.h"

namespace nxpdf::docx {
namespace {

using Geometry = layout::TextRun::SourceGeometry;

// A run on `baseline` with Windows metrics that give an ascent fraction of
// 0.8.
layout::TextRun RunOnBaseline(std::string text, double left, double width, double baseline, double size = 10.0) {
  return test::MetricRunOnBaseline(std::move(text), left, width, baseline, size);
}

using test::ParagraphOfBaselines;

TEST(ParagraphLinePitch, MedianStepExplicitHeightAndFallbacks) {
  struct Case {
    const char* name;
    std::vector<double> baselines;
    std::optional<double> line_height;
    double pitch;
  };
  const Case cases[] = {
      {"steps 10 12 14 16: index 2 of four", {100, 110, 122, 136, 152}, std::nullopt, 14.0},
      {"steps 10 12: the upper middle value", {100, 110, 122}, std::nullopt, 12.0},
      {"one line: its height, max(1.2 x 10, 10)", {100}, std::nullopt, 12.0},
      {"explicit height on the 1/20 grid", {100, 110}, 13.333, 13.35},
      {"explicit height below the smallest pitch", {100, 110}, 0.01, 0.05},
      {"explicit height not positive: measured", {100, 113}, -4.0, 13.0},
      {"no runs", {}, std::nullopt, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Paragraph paragraph;
    if (!c.baselines.empty()) paragraph = ParagraphOfBaselines(c.baselines);
    paragraph.line_height = c.line_height;
    EXPECT_DOUBLE_EQ(MeasureParagraphLinePitch(paragraph), c.pitch);
  }
}

TEST(ParagraphLineGeometry, EmptyParagraphHasNeutralMeasures) {
  const layout::Paragraph empty;
  EXPECT_DOUBLE_EQ(MeasureParagraphFlowHeight(empty), 0.0);
  EXPECT_DOUBLE_EQ(MeasureFirstLineOffset(empty, false), 0.0);
  EXPECT_TRUE(SplitParagraphIntoLines(empty, true).empty());
}

TEST(ProveExactLineBox, BaselineAtFourFifthsOrNothing) {
  // 12.34 pt is taken as 12.35 pt, so the baseline lies 9.88 pt down.
  const layout::TextRun plain = RunOnBaseline("text", 0, 20, 100);
  const layout::TextRun blank = [] {
    layout::TextRun run = RunOnBaseline(" \xC2\xA0", 20, 5, 100);
    run.font_metrics = {};  // unknown metrics, but trimmed away
    return run;
  }();
  EXPECT_DOUBLE_EQ(*ProveExactLineBox(std::vector{plain, blank}, 12.34), 9.88);

  layout::TextRun unknown_descent = plain;
  unknown_descent.font_metrics.descent.reset();
  layout::TextRun rotated = plain;
  rotated.rotation = 0.02;
  layout::TextRun superscript = plain;
  superscript.vertical_align = 1;
  EXPECT_FALSE(ProveExactLineBox(std::vector{unknown_descent}, 12.0));
  EXPECT_FALSE(ProveExactLineBox(std::vector{rotated}, 12.0));
  EXPECT_FALSE(ProveExactLineBox(std::vector{superscript}, 12.0)) << "no run on the baseline to refer to";
  EXPECT_FALSE(ProveExactLineBox(std::vector{plain}, 0.0));
  EXPECT_FALSE(ProveExactLineBox(std::vector{blank}, 12.0)) << "nothing left after trimming";
}

TEST(ProveExactLineBox, SuperscriptMustFitTheBoxAtItsShift) {
  // A 6 pt superscript drawn 4 pt above the line (geometry baseline 96) and
  // placed on the line baseline 100: it is written 8 half points up. Its ink
  // box in em (0, -0.1, 0.5, 0.7) gives ascent 4.2 and descent 0.6 at size
  // 6; shifted 4 pt that is ascent 8.2, descent -3.4.
  const layout::TextRun base = RunOnBaseline("x", 0, 10, 100);
  layout::TextRun raised = RunOnBaseline("2", 10, 3, 96, 6.0);
  raised.vertical_align = 1;
  raised.explicit_baseline = 100.0;
  docx::EditWordState(raised).word_glyph_ink_em = std::array{0.0, -0.1, 0.5, 0.7};
  // 12 pt: 8.2 + 0.05 <= 9.6 and -3.4 + 0.05 <= 2.4.
  EXPECT_DOUBLE_EQ(*ProveExactLineBox(std::vector{base, raised}, 12.0), 9.6);
  // 10 pt: 8.25 > 8.0.
  EXPECT_FALSE(ProveExactLineBox(std::vector{base, raised}, 10.0));

  layout::TextRun off_line = raised;
  off_line.explicit_baseline = 100.03;  // more than 0.025 from the reference
  EXPECT_FALSE(ProveExactLineBox(std::vector{base, off_line}, 12.0));
  layout::TextRun miscounted = raised;
  miscounted.text = "23";  // two code points, one glyph
  EXPECT_FALSE(ProveExactLineBox(std::vector{base, miscounted}, 12.0));
}

TEST(MeasureRunVerticalExtent, WordSizeLimitsAndShift) {
  layout::TextRun run;
  run.font_size = 10.0;
  docx::EditWordState(run).word_glyph_ink_em = std::array{0.0, -0.2, 0.5, 0.8};
  struct Case {
    const char* name;
    double size;
    std::optional<std::int64_t> position;
    std::optional<std::pair<double, double>> extent;
  };
  const Case cases[] = {
      {"10 pt", 10.0, std::nullopt, std::pair{8.0, 2.0}},
      {"2 pt up turns (8, 2) into (10, 0)", 10.0, 4, std::pair{10.0, 0.0}},
      {"10.3 pt is measured at Word size 10.5", 10.3, std::nullopt, std::pair{8.4, 2.1}},
      {"largest size", 1584.0, std::nullopt, std::pair{1267.2, 316.8}},
      {"above the largest size", 1584.01, std::nullopt, std::nullopt},
      {"largest shift", 10.0, 3168, std::pair{1592.0, -1582.0}},
      {"beyond the largest shift", 10.0, 3169, std::nullopt},
      {"beyond the lowest shift", 10.0, -3169, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.font_size = c.size;
    const auto extent = MeasureRunVerticalExtent(run, c.position);
    ASSERT_EQ(extent.has_value(), c.extent.has_value());
    if (!extent) continue;
    EXPECT_NEAR(extent->first, c.extent->first, 1e-9);
    EXPECT_NEAR(extent->second, c.extent->second, 1e-9);
  }
}

TEST(MeasureRunVerticalExtent, SourceBoundsWithoutWordBox) {
  // Baseline 100, ink from y 92 to 102 at size 10: ascent 8, descent 2.
  layout::TextRun run = RunOnBaseline("g", 0, 5, 100);
  auto geometry = std::make_shared<Geometry>(*run.source_geometry);
  geometry->ink_box = {0.0, 92.0, 5.0, 102.0};
  geometry->has_ink_box = true;
  run.source_geometry = geometry;
  EXPECT_EQ(MeasureRunVerticalExtent(run, std::nullopt), (std::pair{8.0, 2.0}));

  layout::TextRun substituted = run;
  docx::EditWordState(substituted).word_font_settled = true;  // the source glyphs are not what Word shows
  EXPECT_FALSE(MeasureRunVerticalExtent(substituted, std::nullopt));

  layout::TextRun flat = run;
  docx::EditWordState(flat).word_glyph_ink_em =
      std::array{0.0, 0.0, 0.5, 0.0};  // zero height: no ink, no shift applied
  EXPECT_EQ(MeasureRunVerticalExtent(flat, 6), (std::pair{0.0, 0.0}));
}

TEST(TrimTrailingBlankRuns, StopsAtEmptyOrPrintedText) {
  const auto run = [](std::string text) {
    layout::TextRun r;
    r.text = std::move(text);
    return r;
  };
  struct Case {
    const char* name;
    std::vector<layout::TextRun> runs;
    std::size_t kept;
  };
  const Case cases[] = {
      {"space, no-break space, zero-width space", {run("a"), run(" "), run("\xC2\xA0"), run("\xE2\x80\x8B\t")}, 1},
      {"an empty run stays", {run("a"), run(""), run(" ")}, 2},
      {"printed text", {run("a"), run(" b")}, 2},
      {"a malformed sequence", {run("a"), run("\xC2")}, 2},
      {"only blanks", {run("\xE3\x80\x80"), run("\r\n")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrimTrailingBlankRuns(c.runs).size(), c.kept);
  }
}

TEST(SplitParagraphIntoLines, DriftSplitsAndLaterPartsLoseListMarking) {
  // Steps 12, 12, 12.3: pitch 12; the last line lies 0.3 pt off the grid.
  layout::Paragraph list = ParagraphOfBaselines({100, 112, 124, 136.3});
  list.role = "LI";
  list.list_kind = layout::ListKind::kBullet;
  list.list_id = 5;
  list.list_number = 3;
  list.list_level = 2;
  list.list_indent = 18.0;
  list.label_runs.push_back(RunOnBaseline("3.", 60, 8, 100));
  list.runs[2].left = 90.0;  // the third line starts further right
  for (std::size_t i = 0; i < list.runs.size(); ++i) list.runs[i].paint_order = 10 + i;

  const std::vector<layout::Paragraph> parts = SplitParagraphIntoLines(list, false);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].role, "LI");
  EXPECT_EQ(parts[0].list_kind, layout::ListKind::kBullet);
  EXPECT_EQ(parts[0].label_runs.size(), 1u);
  EXPECT_DOUBLE_EQ(parts[0].left, 72.0);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(parts[k].runs.size(), 1u);
    EXPECT_EQ(parts[k].paint_order, 10 + k);
    EXPECT_DOUBLE_EQ(parts[k].top, list.runs[k].top);
    EXPECT_DOUBLE_EQ(parts[k].height, 12.0);          // max(1.2 x 10, 10)
    EXPECT_DOUBLE_EQ(*parts[k].line_height, 12.0);   // the line's height, not forced
    EXPECT_EQ(parts[k].list_level, 2u);
  }
  EXPECT_EQ(parts[2].role, "P");
  EXPECT_EQ(parts[2].list_kind, layout::ListKind::kNone);
  EXPECT_EQ(parts[2].list_id, 0);
  EXPECT_DOUBLE_EQ(parts[2].list_indent, 0.0);
  EXPECT_TRUE(parts[2].label_runs.empty());
  EXPECT_DOUBLE_EQ(parts[2].left, 90.0);
  EXPECT_DOUBLE_EQ(parts[2].width, 182.0);  // old right edge 272

  EXPECT_TRUE(SplitParagraphIntoLines(ParagraphOfBaselines({100, 112, 124, 136}), false).empty())
      << "lines on the pitch grid stay whole";
  layout::Paragraph forced = ParagraphOfBaselines({100, 115});
  forced.line_height = 15.0;
  const auto forced_parts = SplitParagraphIntoLines(forced, true);
  ASSERT_EQ(forced_parts.size(), 2u);
  EXPECT_DOUBLE_EQ(*forced_parts[1].line_height, 15.0);  // max(pitch 15, line 12)
}

TEST(CutParagraphIntoLines, PiecesAreMeasuredWithoutBeingBuilt) {
  // Baselines 100, 112, 124.3: steps 12 and 12.3, pitch 12.3 (the upper
  // median); the second line lies 0.3 pt off that grid. Three pieces, each
  // a 12 pt line (its own pitch) whose top is 8 pt above its baseline and
  // whose exact box puts the baseline 9.6 below its top: offset 1.6.
  const layout::Paragraph drifting = ParagraphOfBaselines({100, 112, 124.3});
  const ParagraphLineCut cut = CutParagraphIntoLines(drifting, false);
  ASSERT_TRUE(cut.cut);
  ASSERT_EQ(cut.lines.size(), 3u);
  EXPECT_DOUBLE_EQ(cut.pitch, 12.3);
  const std::vector<layout::Paragraph> pieces = BuildLinePieces(drifting, cut);
  ASSERT_EQ(pieces.size(), 3u);
  const double tops[] = {92.0, 104.0, 116.3};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    const LinePieceMeasure measure = MeasureLinePiece(drifting, cut, i);
    EXPECT_NEAR(measure.top, tops[i], 1e-9);
    EXPECT_NEAR(measure.first_line_offset, 1.6, 1e-9);
    EXPECT_DOUBLE_EQ(measure.pitch, 12.0);
    // The same numbers as measuring the piece itself, to the bit.
    EXPECT_EQ(measure.top, pieces[i].top);
    EXPECT_EQ(measure.first_line_offset, MeasureFirstLineOffset(pieces[i], false));
    EXPECT_EQ(measure.pitch, MeasureParagraphLinePitch(pieces[i]));
  }
  // The paragraph's own offset is that of its first piece moved to its top.
  EXPECT_NEAR(MeasureFirstLineOffset(drifting, false), 1.6, 1e-9);

  // Forced, a piece's pitch is the larger of the paragraph's (15) and its
  // line's (12).
  layout::Paragraph forced = ParagraphOfBaselines({100, 115});
  forced.line_height = 15.0;
  const ParagraphLineCut forced_cut = CutParagraphIntoLines(forced, true);
  ASSERT_TRUE(forced_cut.cut);
  EXPECT_DOUBLE_EQ(MeasureLinePiece(forced, forced_cut, 1).pitch, 15.0);

  // On the grid: not cut, and no pieces.
  const layout::Paragraph steady = ParagraphOfBaselines({100, 112, 124});
  const ParagraphLineCut whole = CutParagraphIntoLines(steady, false);
  EXPECT_FALSE(whole.cut);
  EXPECT_EQ(whole.lines.size(), 3u);
  EXPECT_TRUE(BuildLinePieces(steady, whole).empty());
}

// 10 pt lines have 12 pt boxes. Cut at a tighter pitch, a piece takes the
// step to the next baseline (the last piece the paragraph's pitch, the
// upper median step), rounded down to the twip; at box height each line
// would stand lower than the one before. A step below the line's size, or
// at least its box, leaves the box. Heights worked out by hand from the
// baselines.
TEST(CutParagraphIntoLines, PiecesOfATighterPitchKeepTheSourceSteps) {
  struct Case {
    const char* name;
    std::vector<double> baselines;
    bool force;
    std::vector<double> heights;
  };
  const std::vector<Case> cases = {
      {"steps 10 and 10.3, pitch 10.3", {100, 110, 120.3}, false, {10.0, 10.3, 10.3}},
      // The pitch is the median step 10.02 on the twip grid: 10.
      {"a step of 10.02 rounds down", {100, 110.02, 120.02, 130.5}, false, {10.0, 10.0, 10.45, 10.0}},
      {"steps under the size keep the box", {100, 108, 116.3}, false, {12.0, 12.0, 12.0}},
      {"forced on the grid", {100, 110, 120}, true, {10.0, 10.0, 10.0}},
      {"forced, pitch above the box", {100, 115}, true, {15.0, 15.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const layout::Paragraph paragraph = ParagraphOfBaselines(c.baselines);
    const ParagraphLineCut cut = CutParagraphIntoLines(paragraph, c.force);
    ASSERT_TRUE(cut.cut);
    const std::vector<layout::Paragraph> pieces = BuildLinePieces(paragraph, cut);
    ASSERT_EQ(pieces.size(), c.heights.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(*pieces[i].line_height, c.heights[i], 1e-9);
      EXPECT_EQ(MeasureLinePiece(paragraph, cut, i).pitch, MeasureParagraphLinePitch(pieces[i]));
    }
    // Stacked as a flow stacks them (each box at its source place or below
    // the box before, its baseline at four fifths), no line stands more
    // than half a point below its source baseline: the drift never adds up.
    // Lines closer than their size overlap in the source already.
    if (c.baselines[1] - c.baselines[0] < 10.0) continue;
    double bottom = 0.0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const double h = *pieces[i].line_height;
      const double top = std::max(c.baselines[i] - 0.8 * h, bottom);
      EXPECT_LE(top + 0.8 * h - c.baselines[i], 0.5);
      bottom = top + h;
    }
  }
}

TEST(CopyParagraphWithRuns, KeepsEveryOtherMemberAndTakesTheGivenRuns) {
  layout::Paragraph paragraph = ParagraphOfBaselines({100, 112, 124});
  paragraph.line_height = 13.0;
  paragraph.role = "LI";
  paragraph.structure_order = 4;
  paragraph.list_kind = layout::ListKind::kDecimal;
  paragraph.list_id = 3;
  paragraph.list_level = 1;
  paragraph.list_number = 9;
  paragraph.list_indent = 18.0;
  paragraph.marker_style.marker_text = "9";
  paragraph.label_runs.push_back(RunOnBaseline("9.", 60, 8, 100));
  paragraph.inline_objects.resize(2);
  paragraph.paint_order = 7;
  paragraph.is_table_cell = true;
  paragraph.page_range_tail = true;
  paragraph.shape_decoration = true;

  const layout::Paragraph copy =
      CopyParagraphWithRuns(paragraph, std::span<const layout::TextRun>(paragraph.runs).subspan(1, 1));
  ASSERT_EQ(copy.runs.size(), 1u);
  EXPECT_EQ(copy.runs[0].top, paragraph.runs[1].top);
  EXPECT_EQ(copy.left, 72.0);
  EXPECT_EQ(copy.top, paragraph.top);
  EXPECT_EQ(copy.width, 200.0);
  EXPECT_EQ(copy.height, paragraph.height);
  EXPECT_EQ(copy.line_height, 13.0);
  EXPECT_EQ(copy.role, "LI");
  EXPECT_EQ(copy.structure_order, 4u);
  EXPECT_EQ(copy.list_kind, layout::ListKind::kDecimal);
  EXPECT_EQ(copy.list_id, 3);
  EXPECT_EQ(copy.list_level, 1u);
  EXPECT_EQ(copy.list_number, 9);
  EXPECT_EQ(copy.list_indent, 18.0);
  EXPECT_EQ(copy.marker_style.marker_text, "9");
  ASSERT_EQ(copy.label_runs.size(), 1u);
  EXPECT_EQ(copy.label_runs[0].text, "9.");
  EXPECT_EQ(copy.inline_objects.size(), 2u);
  EXPECT_EQ(copy.paint_order, 7u);
  EXPECT_EQ(copy.is_table_cell, 1);
  EXPECT_EQ(copy.page_range_tail, 1);
  EXPECT_EQ(copy.shape_decoration, 1);
  EXPECT_TRUE(CopyParagraphWithRuns(paragraph, {}).runs.empty());
}

TEST(ParagraphFlowHeight, SlotsOfThePitchOrPartsOfACutParagraph) {
  // Three lines on a 12 pt grid: 3 slots of 12 pt.
  EXPECT_DOUBLE_EQ(MeasureParagraphFlowHeight(ParagraphOfBaselines({100, 112, 124})), 36.0);
  // Steps 12, 12, 24 (pitch 12): the double step counts two slots, so
  // 1 + 1 + 1 + 2 slots of 12 pt.
  EXPECT_DOUBLE_EQ(MeasureParagraphFlowHeight(ParagraphOfBaselines({100, 112, 124, 148})), 60.0);

  // A cut paragraph: parts at baselines 100, 112, 124.3 with pitch 12. Each
  // part's first-line offset is 9.6 - 8 = 1.6 (exact box 0.8 x 12, top 8 pt
  // above the baseline), so T0 = 92 - 1.6 = 90.4 and the parts start at
  // 90.4, 102.4 and 114.7: bottom = 114.7 + 12 = 126.7, height 36.3.
  const layout::Paragraph drifting = ParagraphOfBaselines({100, 112, 124.3});
  ASSERT_EQ(SplitParagraphIntoLines(drifting, false).size(), 3u);
  EXPECT_NEAR(MeasureParagraphFlowHeight(drifting), 36.3, 1e-9);
}

TEST(MeasureFirstLineOffset, ExactBoxOrRoomAboveTheLargestRun) {
  // Top 92, baseline 100, pitch 12: exact box baseline 9.6 below its top,
  // the source baseline 8 below the paragraph top: +1.6.
  layout::Paragraph single = ParagraphOfBaselines({100});
  EXPECT_NEAR(MeasureFirstLineOffset(single, true), 1.6, 1e-9);

  layout::Paragraph unproven = single;
  unproven.runs[0].font_metrics = {};
  unproven.line_height = 15.0;
  EXPECT_DOUBLE_EQ(MeasureFirstLineOffset(unproven, false), 3.0);  // 15 - 1.2 x 10
  EXPECT_DOUBLE_EQ(MeasureFirstLineOffset(unproven, true), 0.0);
}

TEST(AlignAdjacentLinePitch, SingleLinesTakeTheirBaselineDistance) {
  layout::Paragraph upper = ParagraphOfBaselines({100});
  layout::Paragraph lower = ParagraphOfBaselines({111});
  AlignAdjacentLinePitch(upper, lower);
  ASSERT_TRUE(upper.line_height && lower.line_height);
  EXPECT_DOUBLE_EQ(*upper.line_height, 11.0);  // below the pitch 12
  EXPECT_DOUBLE_EQ(*lower.line_height, 11.0);

  struct Case {
    const char* name;
    double lower_baseline;
    double lower_left;
    double lower_size;
  };
  const Case untouched[] = {
      {"distance above the pitch", 112.5, 72.0, 10.0},
      {"side by side", 111.0, 300.0, 10.0},
      {"sizes 0.6 pt apart", 111.0, 72.0, 10.6},
      {"distance below the larger size", 9.0 + 100.0, 72.0, 10.0},
  };
  for (const Case& c : untouched) {
    SCOPED_TRACE(c.name);
    layout::Paragraph a = ParagraphOfBaselines({100});
    layout::Paragraph b;
    b.left = c.lower_left;
    b.width = 200.0;
    b.runs.push_back(RunOnBaseline("line", c.lower_left, 150.0, c.lower_baseline, c.lower_size));
    b.top = b.runs[0].top;
    AlignAdjacentLinePitch(a, b);
    EXPECT_FALSE(a.line_height);
    EXPECT_FALSE(b.line_height);
  }
}

TEST(HasHalfEmOverlappingRun, WindowOfHalfAnEmPerCodePoint) {
  // Two code points at size 10: the start must lie more than 10 pt and at
  // most 2 x (round(20) x 0.25 + 0.05) = 10.1 pt behind the running edge 150.
  for (const auto& [behind, overlaps] : {std::pair{10.02, true}, {9.9, false}, {10.2, false}}) {
    SCOPED_TRACE(behind);
    layout::Paragraph paragraph = ParagraphOfBaselines({100});
    paragraph.runs[0].width = 78.0;  // edge 150
    paragraph.runs.push_back(RunOnBaseline("ab", 150.0 - behind, 10, 100));
    EXPECT_EQ(HasHalfEmOverlappingRun(paragraph), overlaps);
  }
}

TEST(PruneParagraphInlineGraphics, KeepsGraphicsAnchoredToThePartsRuns) {
  layout::Paragraph paragraph = ParagraphOfBaselines({100, 112});
  paragraph.runs[0].paint_order = 5;
  paragraph.runs[1].paint_order = 7;
  paragraph.inline_objects = {{nullptr, nullptr, 5, 0}, {nullptr, nullptr, 0, 7}, {nullptr, nullptr, 0, 0},
                              {nullptr, nullptr, 9, 11}};
  EXPECT_EQ(PruneParagraphInlineGraphics(paragraph), 2u);
  ASSERT_EQ(paragraph.inline_objects.size(), 2u);
  EXPECT_EQ(paragraph.inline_objects[0].before_run_paint_order, 5u);
  EXPECT_EQ(paragraph.inline_objects[1].after_run_paint_order, 7u);
}

TEST(ParagraphLineGeometry, SmallMeasures) {
  EXPECT_FALSE(ComputeAscentFraction(0.8, std::nullopt));
  EXPECT_FALSE(ComputeAscentFraction(0.5, -0.5));
  EXPECT_DOUBLE_EQ(*ComputeAscentFraction(0.9, 0.3), 0.75);
  EXPECT_DOUBLE_EQ(ComputeHalfSizeTolerance(10.0), 5.05);
  EXPECT_DOUBLE_EQ(ComputeHalfSizeTolerance(10.3), 5.3);  // round(20.6) = 21 half points
}

}  // namespace
}  // namespace nxpdf::docx
