#include "docx/planning/natural/run_text_box.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace nxpdf::docx {
namespace {

// A plain run with Word-face metrics and exact source geometry.
layout::TextRun PlainRun(double size, double left, double top, double width) {
  layout::TextRun run;
  run.text = "Text";
  run.font_size = size;
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = 1.2 * size;
  run.font_metrics.ascent = 0.9;
  run.font_metrics.descent = 0.2;
  run.source_geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  return run;
}

std::shared_ptr<const layout::TextRun::SourceGeometry> Geometry(std::array<double, 2> origin,
                                                                std::optional<std::array<double, 4>> clip) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->origin = origin;
  if (clip) {
    geometry->clip_rectangle = *clip;
    geometry->has_clip_rectangle = true;
  }
  return geometry;
}

TEST(RunTextBox, UprightRunGainsHalfPointsOfWidthAndMovesToTheWordBaseline) {
  // L = round(20 x 1.5 x 10.2) / 20 = 15.3, b = 12.24; top moves by
  // 0.82 x 10.2 - 12.24 = -3.876; width gains 3 % of 50 plus an em,
  // 1.5 + 10.2 = 11.7, up to whole half points: 12.
  const RunTextBox box = PlanRunTextBox(PlainRun(10.2, 100.0, 200.0, 50.0));
  EXPECT_NEAR(box.run.width, 62.0, 1e-9);
  EXPECT_NEAR(box.run.top, 196.124, 1e-9);
  EXPECT_NEAR(box.run.left, 100.0, 1e-9);
  EXPECT_FALSE(box.width_twips.has_value());
  EXPECT_EQ(box.vertical, 0);
}

TEST(RunTextBox, SlackLiesAwayFromTheAlignmentEdge) {
  // 100 pt of text at 10 pt: 3 + 10 = 13 pt of slack.
  struct Case {
    const char* name;
    std::int32_t alignment;
    double left;
    double right;
  };
  const Case cases[] = {
      {"left keeps its left edge", 0, 100.0, 213.0},
      {"centred keeps its centre", 1, 93.5, 206.5},
      {"right keeps its right edge", 2, 87.0, 200.0},
      {"one justified line keeps its left edge", 3, 100.0, 213.0},
  };
  for (const Case& c : cases) {
    layout::TextRun run = PlainRun(10.0, 100.0, 200.0, 100.0);
    run.alignment = c.alignment;
    const RunTextBox box = PlanRunTextBox(run);
    EXPECT_NEAR(box.run.left, c.left, 1e-9) << c.name;
    EXPECT_NEAR(box.run.left + box.run.width, c.right, 1e-9) << c.name;
    EXPECT_EQ(box.run.container_insets[0], 0.0) << c.name;
  }
}

TEST(RunTextBox, BoxHoldsItsTextInARendererWithWiderAdvancesAndRoundedSize) {
  // What must fit: the source width 3 % wider, at the size Word writes in
  // whole half points (10.44 pt as 10.5 pt), as a number column, a date,
  // a company name and a whole line of a report would need.
  struct Case {
    const char* text;
    double size;
    double width;
  };
  const Case cases[] = {
      {"22260.55", 10.44, 38.9}, {"06/22/2015", 10.44, 52.5}, {"17", 6.0, 6.7},
      {"Bosch Healthcare Systems, Inc.", 8.0, 118.2}, {"a full line", 11.76, 540.0}, {"a wide banner", 30.1, 1500.0},
      {"a long line rounded up by a quarter point", 10.26, 1500.0},
  };
  for (const Case& c : cases) {
    for (const std::int32_t alignment : {0, 1, 2}) {
      layout::TextRun run = PlainRun(c.size, 300.0, 200.0, c.width);
      run.text = c.text;
      run.alignment = alignment;
      const RunTextBox box = PlanRunTextBox(run);
      const double written_size = std::round(2.0 * c.size) * 0.5;
      const double rendered = c.width * 1.03 * written_size / c.size;
      // The text keeps its alignment edge and the box reaches past the
      // rendered text on the other side (both sides when centred).
      double text_left = 300.0;
      if (alignment == 1) text_left = 300.0 + (c.width - rendered) / 2.0;
      if (alignment == 2) text_left = 300.0 + c.width - rendered;
      EXPECT_LE(box.run.left, text_left) << c.text << " alignment " << alignment;
      EXPECT_GE(box.run.left + box.run.width, text_left + rendered) << c.text << " alignment " << alignment;
    }
  }
}

TEST(RunTextBox, AutoLinesStayAsTheyAreExactLinesMoveToTheWordBaselineWithOrWithoutMetrics) {
  layout::TextRun auto_lines = PlainRun(10.0, 100.0, 200.0, 50.0);
  auto_lines.paragraph_format.line_rule = 2;
  const RunTextBox kept = PlanRunTextBox(auto_lines);
  EXPECT_EQ(kept.run.top, 200.0);
  EXPECT_EQ(kept.run.width, 50.0);
  // An exact line of 15 pt puts the baseline 12 pt below the box's top
  // whatever the font: the top moves by 0.82 x 10 - 12 = -3.8 and the box
  // gains 1.5 + 10 = 11.5 pt of slack, metrics or not.
  layout::TextRun no_descent = PlainRun(10.0, 100.0, 200.0, 50.0);
  no_descent.font_metrics.descent.reset();
  layout::TextRun no_metrics = PlainRun(10.0, 100.0, 200.0, 50.0);
  no_metrics.font_metrics = {};
  for (const auto& run : {no_descent, no_metrics}) {
    const RunTextBox box = PlanRunTextBox(run);
    EXPECT_NEAR(box.run.top, 196.2, 1e-9);
    EXPECT_NEAR(box.run.width, 61.5, 1e-9);
  }
  // A turned run without metrics keeps its place, and so does a box without
  // metrics that draws its own frame (a form field's border or fill).
  layout::TextRun turned = no_metrics;
  turned.rotation = 30.0;
  EXPECT_EQ(PlanRunTextBox(turned).run.top, 200.0);
  layout::TextRun framed = no_metrics;
  framed.container_border.present = true;
  EXPECT_EQ(PlanRunTextBox(framed).run.top, 200.0);
  layout::TextRun filled = no_metrics;
  filled.container_fill.present = true;
  EXPECT_EQ(PlanRunTextBox(filled).run.top, 200.0);
}

TEST(RunTextBox, LeadingOverhangWidensTheBoxToTheLeft) {
  layout::TextRun run = PlainRun(10.0, 100.0, 200.0, 50.0);
  run.font_metrics.bbox_left = -0.1;  // 1 pt at 10 pt
  const RunTextBox box = PlanRunTextBox(run);
  EXPECT_NEAR(box.run.left, 99.0, 1e-9);
  EXPECT_NEAR(box.run.width, 50.0 + 1.0 + 11.5, 1e-9);
  EXPECT_NEAR(box.run.container_insets[0], 1.0, 1e-9);
}

TEST(RunTextBox, RunTurnedByMinusNinetyDegreesBecomesAnUprightVerticalBox) {
  // 8 pt wide at 10 pt: L = 15, b = 12, m = max(1.5 x 10, 12) + 0.5 = 15.5,
  // t = 12 - 7.75 = 4.25. About origin (200, 300) with a = -90 degrees the
  // rotated box sits at x = 200 - (4 + 4.25) = 191.75, top = 300 - (4 +
  // 7.75) = 288.25; the turn then moves it by (8 - 15.5) / 2 and back.
  layout::TextRun run = PlainRun(10.0, 0.0, 0.0, 8.0);
  run.height = 12.0;
  run.rotation = -90.0;
  run.source_geometry = Geometry({200.0, 300.0}, std::nullopt);
  const RunTextBox box = PlanRunTextBox(run);
  ASSERT_EQ(box.vertical, 1);
  EXPECT_EQ(box.width_twips, 160);
  EXPECT_NEAR(box.run.left, 188.0, 1e-9);
  EXPECT_NEAR(box.run.top, 292.0, 1e-9);
  EXPECT_NEAR(box.run.width, 15.5, 1e-9);
  EXPECT_NEAR(box.run.height, 8.0, 1e-9);
  EXPECT_EQ(box.run.rotation, 0.0);
  EXPECT_EQ(box.unrotated_width, 8.0);
}

TEST(RunTextBox, TurnedRunGainsSlackPastItsEndAndKeepsItsStartOnTheOrigin) {
  // 100 pt at 10 pt: 3 + 10 = 13 pt of slack, w = 113; m = 15.5 and t =
  // 4.25 as above. Turned about its centre by a, the box's own left edge
  // (the text's start) lands on the origin (300, 400): at 180 degrees the
  // box spans 300 - 113 = 187 to 300 and its top is 400 - (7.75 - 4.25);
  // at 30 degrees (clockwise, y down) its centre lies 56.5 pt along the
  // text from the origin and 4.25 pt above the baseline, that offset
  // turned by 30 degrees: (56.5 cos + 4.25 sin, 56.5 sin - 4.25 cos).
  struct Case {
    const char* name;
    double rotation;
    double left;
    double top;
  };
  const double c30 = std::cos(std::numbers::pi / 6.0), s30 = std::sin(std::numbers::pi / 6.0);
  const Case cases[] = {
      {"upside down", 180.0, 187.0, 396.5},
      {"turned by 30 degrees", 30.0, 300.0 + 56.5 * c30 + 4.25 * s30 - 56.5, 400.0 + 56.5 * s30 - 4.25 * c30 - 7.75},
  };
  for (const Case& c : cases) {
    layout::TextRun run = PlainRun(10.0, 0.0, 0.0, 100.0);
    run.height = 12.0;
    run.rotation = c.rotation;
    run.source_geometry = Geometry({300.0, 400.0}, std::nullopt);
    const RunTextBox box = PlanRunTextBox(run);
    EXPECT_NEAR(box.run.width, 113.0, 1e-9) << c.name;
    EXPECT_NEAR(box.run.left, c.left, 1e-9) << c.name;
    EXPECT_NEAR(box.run.top, c.top, 1e-9) << c.name;
    EXPECT_EQ(box.run.rotation, c.rotation) << c.name;
    EXPECT_FALSE(box.vertical) << c.name;
  }
  // Upside-down Arabic is set from the box's right edge in its own frame:
  // room past the left-to-right end would move it, so the box keeps the
  // source's 100 pt and its place, 300 - 100 = 200.
  layout::TextRun arabic = PlainRun(10.0, 0.0, 0.0, 100.0);
  arabic.text = "\xD8\xAD\xD8\xA8\xD9\x8A\xD8\xA8\xD9\x8A";  // habibi in Arabic letters
  arabic.height = 12.0;
  arabic.rotation = 180.0;
  arabic.source_geometry = Geometry({300.0, 400.0}, std::nullopt);
  const RunTextBox box = PlanRunTextBox(arabic);
  EXPECT_NEAR(box.run.width, 100.0, 1e-9);
  EXPECT_NEAR(box.run.left, 200.0, 1e-9);
}

TEST(PositionedTextBoxRun, ClippingCutsTheBoxOrDropsIt) {
  auto plan = CreateWordPlan(Document{}, false);
  // Entirely outside its clip: fully clipped, no width group.
  layout::TextRun outside = PlainRun(10.0, 100.0, 100.0, 50.0);
  outside.source_geometry = Geometry({100.0, 108.2}, std::array<double, 4>{0, 0, 50, 50});
  const TextBoxItem gone = PlanPositionedTextBoxRun(outside, *plan);
  EXPECT_EQ(gone.clipped, 1);
  EXPECT_EQ(gone.fully_clipped, 1);
  EXPECT_FALSE(gone.natural_run.has_value());
  EXPECT_TRUE(plan->groups.empty());

  // Cut to x 110..130: a clipped run is not widened past its cut tail; its
  // top moves to 100 + 8.2 - 12 = 96.2 and its box is 15.5 pt high
  // (1.5 x 10 + 0.5). The cut head would need an inset below zero, so the
  // box starts at the text (x 100) and is 30 pt wide.
  layout::TextRun cut = PlainRun(10.0, 100.0, 100.0, 50.0);
  cut.source_geometry = Geometry({100.0, 108.2}, std::array<double, 4>{110, 0, 130, 1000});
  const TextBoxItem item = PlanPositionedTextBoxRun(cut, *plan);
  EXPECT_EQ(item.clipped, 1);
  EXPECT_EQ(item.fully_clipped, 0);
  EXPECT_NEAR(item.run.left, 100.0, 1e-9);
  EXPECT_NEAR(item.run.top, 96.2, 1e-9);
  EXPECT_NEAR(item.run.width, 30.0, 1e-9);
  EXPECT_NEAR(item.run.height, 15.5, 1e-9);
  EXPECT_NEAR(item.box_height, 15.5, 1e-9);
  EXPECT_NEAR(item.run.container_insets[0], 0.0, 1e-9);
  ASSERT_TRUE(item.natural_run.has_value());
  EXPECT_EQ(item.natural_run->width_run_id, 1u);
  ASSERT_EQ(plan->groups.size(), 1u);
  EXPECT_EQ(plan->groups[0].target_width, 50.0);
  EXPECT_EQ(plan->groups[0].source_anchor, 100.0);
  EXPECT_EQ(plan->solved_groups, 1u);  // solved as soon as it is planned
}

TEST(PositionedTextBoxRun, ClipEdgesBeyondTheTextGiveWayToSlack) {
  // 50 pt of text at 10 pt from x 100: 1.5 + 10 = 11.5 pt of slack. A clip
  // edge that cuts the text's tail keeps cutting it; one at or beyond the
  // text's edge (a table cell's clip) hid nothing and gives way.
  struct Case {
    const char* name;
    std::int32_t alignment;
    std::array<double, 4> clip;
    double left;
    double right;
    double left_inset;
  };
  const Case cases[] = {
      {"cell clip wider than the text", 0, {90, 0, 155, 1000}, 100.0, 161.5, 0.0},
      {"clip exactly at the text", 0, {100, 0, 150, 1000}, 100.0, 161.5, 0.0},
      {"clip trims only side bearing", 0, {100.5, 0, 149.0, 1000}, 100.0, 161.5, 0.0},
      {"clip cuts the tail", 0, {90, 0, 140, 1000}, 100.0, 140.0, 0.0},
      {"clip cuts the head: the box starts at the text", 0, {120, 0, 400, 1000}, 100.0, 161.5, 0.0},
      {"right-aligned in a tight cell", 2, {100, 0, 150, 1000}, 88.5, 150.0, 0.0},
      {"centred in a tight cell", 1, {100, 0, 150, 1000}, 94.25, 155.75, 0.0},
  };
  for (const Case& c : cases) {
    auto plan = CreateWordPlan(Document{}, false);
    layout::TextRun run = PlainRun(10.0, 100.0, 100.0, 50.0);
    run.alignment = c.alignment;
    run.source_geometry = Geometry({100.0, 108.2}, c.clip);
    const TextBoxItem item = PlanPositionedTextBoxRun(run, *plan);
    EXPECT_EQ(item.clipped, 1) << c.name;
    ASSERT_EQ(item.fully_clipped, 0) << c.name;
    EXPECT_NEAR(item.run.left, c.left, 1e-9) << c.name;
    EXPECT_NEAR(item.run.left + item.run.width, c.right, 1e-9) << c.name;
    EXPECT_NEAR(item.run.container_insets[0], c.left_inset, 1e-9) << c.name;
    // The width fit still aims at the source width, inside the box.
    ASSERT_EQ(plan->groups.size(), 1u) << c.name;
    EXPECT_EQ(plan->groups[0].target_width, 50.0) << c.name;
  }
}

TEST(PositionedTextBoxRun, TextTheClipHidEntirelyStaysHiddenDespiteSlack) {
  // The clip starts just past the text: the slack would reach into it, but
  // nothing of the text showed in the source.
  auto plan = CreateWordPlan(Document{}, false);
  layout::TextRun run = PlainRun(10.0, 100.0, 100.0, 50.0);
  run.source_geometry = Geometry({100.0, 108.2}, std::array<double, 4>{152, 0, 400, 1000});
  EXPECT_EQ(PlanPositionedTextBoxRun(run, *plan).fully_clipped, 1);
}

TEST(PositionedTextBoxRun, NearClipEdgesNeverNeedAnInsetBelowZero) {
  // 50 pt of text at 10 pt from x 100, its word line box from y 96.2 (100 +
  // 8.2 - 12) and 15.5 pt high to 111.7, its baseline at 108.2. A renderer
  // that takes a negative inset as zero draws the text lower or further
  // right and clips it, so the box starts at the line box's top and the
  // text's left, the text keeps its place and only the far edges cut.
  struct Case {
    const char* name;
    std::array<double, 4> clip;
    double right;
    double bottom;
  };
  const Case cases[] = {
      {"top between the line box and the capitals", {90, 100.8, 400, 110.0}, 161.5, 110.0},
      {"top and head cut, tail free", {120, 101.0, 400, 1000}, 161.5, 111.7},
      {"top, head and tail cut", {104, 99.0, 140, 109.5}, 140.0, 109.5},
  };
  for (const Case& c : cases) {
    auto plan = CreateWordPlan(Document{}, false);
    layout::TextRun run = PlainRun(10.0, 100.0, 100.0, 50.0);
    run.source_geometry = Geometry({100.0, 108.2}, c.clip);
    const TextBoxItem item = PlanPositionedTextBoxRun(run, *plan);
    EXPECT_EQ(item.clipped, 1) << c.name;
    ASSERT_EQ(item.fully_clipped, 0) << c.name;
    EXPECT_NEAR(item.run.left, 100.0, 1e-9) << c.name;
    EXPECT_NEAR(item.run.top, 96.2, 1e-9) << c.name;
    EXPECT_NEAR(item.run.left + item.run.width, c.right, 1e-9) << c.name;
    EXPECT_NEAR(item.run.top + item.box_height, c.bottom, 1e-9) << c.name;
    for (const double inset : item.run.container_insets) EXPECT_EQ(inset, 0.0) << c.name;
  }
  // A clip that starts below the box's bottom still hides the text.
  auto plan = CreateWordPlan(Document{}, false);
  layout::TextRun below = PlainRun(10.0, 100.0, 100.0, 50.0);
  below.source_geometry = Geometry({100.0, 108.2}, std::array<double, 4>{90, 112.0, 400, 1000});
  EXPECT_EQ(PlanPositionedTextBoxRun(below, *plan).fully_clipped, 1);
}

TEST(PositionedTextBoxRun, WidthGroupOnlyUpToTheLargestWordWidth) {
  struct Case {
    double width;
    bool grouped;
  };
  for (const Case& c : {Case{1584.0, true}, Case{1584.5, false}, Case{0.0, false}}) {
    auto plan = CreateWordPlan(Document{}, false);
    const TextBoxItem item = PlanPositionedTextBoxRun(PlainRun(10.0, 0.0, 0.0, c.width), *plan);
    EXPECT_EQ(item.natural_run.has_value(), c.grouped) << c.width;
    EXPECT_EQ(plan->groups.size(), c.grouped ? 1u : 0u) << c.width;
  }
}

TEST(PositionedTextBoxRun, BoxHeightOfFilledAndPlainBoxes) {
  auto plan = CreateWordPlan(Document{}, false);
  layout::TextRun filled = PlainRun(10.0, 0.0, 0.0, 30.0);
  filled.height = 40.0;
  filled.container_fill.present = true;
  EXPECT_EQ(PlanPositionedTextBoxRun(filled, *plan).box_height, 40.0);
  layout::TextRun plain = PlainRun(10.0, 0.0, 0.0, 30.0);
  plain.height = 12.0;
  plain.container_insets = {0.0, 2.0, 0.0, 3.0};
  EXPECT_EQ(PlanPositionedTextBoxRun(plain, *plan).box_height, 2.0 + 15.0 + 3.0 + 0.5);
}

}  // namespace
}  // namespace nxpdf::docx
