#include "docx/planning/natural/natural_text_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

// A 444 pt page whose body runs from 72 to 372: a 300 pt column.
struct Body {
  std::vector<layout::Page> pages;
  DocumentFlow flow;
  Body() {
    pages.resize(2);
    for (layout::Page& page : pages) {
      page.width = 444.0;
      page.height = 600.0;
    }
    flow.left_margin = 72.0;
    flow.right_margin = 72.0;
  }
  NaturalTextContext Build(const std::vector<StoryParagraph>& container, NaturalContextOptions options = {}) const {
    return BuildNaturalTextContext(container, pages, pages[0], flow, options);
  }
};

// One line of 12 pt text over [left, right) with the line pitch fixed at
// 14 pt; the run has no source geometry unless one is given.
layout::Paragraph LineParagraph(double left, double right, std::int32_t alignment = 0) {
  layout::Paragraph paragraph;
  paragraph.left = left;
  paragraph.top = 100.0;
  paragraph.width = right - left;
  paragraph.height = 14.0;
  paragraph.line_height = 14.0;
  layout::TextRun run = test::RunOver(left, right, 100.0, 14.0, 12.0, "Centred words");
  run.alignment = alignment;
  paragraph.runs.push_back(std::move(run));
  return paragraph;
}

std::shared_ptr<const layout::TextRun::SourceGeometry> ExactGeometry(double x) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->origin = {x, 110.0};
  return geometry;
}

std::vector<StoryParagraph> Single(layout::Paragraph paragraph, std::uint64_t page = 0) {
  std::vector<StoryParagraph> container(1);
  container[0].page = page;
  container[0].paragraph = std::move(paragraph);
  return container;
}

TEST(NaturalTextContext, CentredPhysicalParagraphSharesItsSideGaps) {
  // 100 pt wide, 50 pt from the column's left in a 300 pt column: the gap
  // on the right is 150, the shift min(50, 150) = 50 is capped at
  // max(2 x 12, 12) = 24, so 26 pt stay on the left and 126 pt on the right.
  const Body body;
  const NaturalTextContext context = body.Build(Single(LineParagraph(122.0, 222.0, 1)));
  ASSERT_TRUE(context.valid);
  EXPECT_FALSE(context.natural);
  EXPECT_EQ(context.alignment, 1);
  EXPECT_EQ(context.left_indent_twips, 520);
  EXPECT_EQ(context.right_indent_twips, 2520);
  EXPECT_DOUBLE_EQ(context.right_indent, 126.0);
  EXPECT_EQ(context.line_pitch_twips, 280);
  EXPECT_FALSE(context.first_line_indent_twips.has_value());
}

TEST(NaturalTextContext, RightAlignedParagraphKeepsItsRightGap) {
  // Right alignment starts at the column's left: 300 - 150 - 100 = 50 pt
  // remain on the right.
  const Body body;
  const NaturalTextContext context = body.Build(Single(LineParagraph(222.0, 322.0, 2)));
  EXPECT_EQ(context.alignment, 2);
  EXPECT_EQ(context.left_indent_twips, 0);
  EXPECT_EQ(context.right_indent_twips, 1000);
}

TEST(NaturalTextContext, ExactSourceGlyphsGiveWordRoomOnTheRight) {
  // A left-aligned physical paragraph with exact source geometry and no
  // right gap: max(1, 0) - 600.
  const Body body;
  layout::Paragraph paragraph = LineParagraph(72.0, 372.0);
  paragraph.runs[0].source_geometry = ExactGeometry(72.0);
  const NaturalTextContext exact = body.Build(Single(paragraph));
  EXPECT_TRUE(exact.exact_source_glyphs);
  EXPECT_EQ(exact.right_indent_twips, -599);

  // Inexact geometry does not count: the indent stays at its 1 twip floor.
  auto inexact = std::make_shared<layout::TextRun::SourceGeometry>(*paragraph.runs[0].source_geometry);
  inexact->inexact = true;
  paragraph.runs[0].source_geometry = inexact;
  const NaturalTextContext loose = body.Build(Single(paragraph));
  EXPECT_FALSE(loose.exact_source_glyphs);
  EXPECT_EQ(loose.right_indent_twips, 1);
}

TEST(NaturalTextContext, UnusableContainersGiveTheDefaultContext) {
  const Body body;
  // An entry on a page index equal to the page count (2).
  const NaturalTextContext off_pages = body.Build(Single(LineParagraph(72.0, 172.0), 2));
  EXPECT_FALSE(off_pages.valid);
  EXPECT_EQ(off_pages.left_indent_twips, 0);
  EXPECT_EQ(off_pages.right_indent_twips, 0);
  EXPECT_EQ(off_pages.line_pitch_twips, 0);
  EXPECT_FALSE(off_pages.kinsoku.has_value());
  EXPECT_TRUE(off_pages.tab_stops.empty());

  EXPECT_FALSE(body.Build({}).valid);
  EXPECT_FALSE(body.Build(Single(layout::Paragraph{})).valid);
}

TEST(NaturalTextContext, EntryWithoutRunsDoesNotInvalidateTheContainer) {
  // A paragraph holding only a picture, then a text paragraph 30 pt into
  // the column: the context comes from the text.
  const Body body;
  layout::Paragraph picture_only;
  picture_only.left = 72.0;
  picture_only.width = 200.0;
  picture_only.inline_objects.emplace_back();
  std::vector<StoryParagraph> container = Single(picture_only);
  container.push_back(Single(LineParagraph(102.0, 202.0)).front());
  const NaturalTextContext context = body.Build(container);
  ASSERT_TRUE(context.valid);
  EXPECT_EQ(context.left_indent_twips, 600);
  EXPECT_EQ(context.line_pitch_twips, 280);
}

TEST(NaturalTextContext, IndentedFirstLineOfAPhysicalParagraph) {
  // The first run starts 18 pt right of the paragraph's left edge.
  const Body body;
  layout::Paragraph paragraph = LineParagraph(90.0, 190.0);
  paragraph.left = 72.0;
  paragraph.width = 118.0;
  const NaturalTextContext context = body.Build(Single(paragraph));
  EXPECT_TRUE(context.first_line_indented);
  ASSERT_TRUE(context.first_line_indent_twips.has_value());
  EXPECT_EQ(*context.first_line_indent_twips, 360);
  EXPECT_EQ(context.left_indent_twips, 0);
}

TEST(NaturalTextContext, LargeSpaceBeforeAPageBreakIsDeferred) {
  // 30 pt (600 twips) before a paragraph with a 14 pt (280 twips) pitch
  // that breaks the page: the break and the space leave the paragraph.
  const Body body;
  NaturalContextOptions options;
  options.page_break_before = true;
  options.space_before = 30.0;
  options.space_after = 6.0;
  const NaturalTextContext context = body.Build(Single(LineParagraph(82.0, 182.0)), options);
  EXPECT_EQ(context.deferred_space_before_twips, 600);
  EXPECT_EQ(context.deferred_page_break, 1);
  EXPECT_DOUBLE_EQ(context.deferred_x_offset, 10.0);
  EXPECT_EQ(context.space_before_twips, 0);
  EXPECT_EQ(context.page_break_before, 0);
  EXPECT_EQ(context.space_after_twips, 120);

  // Less space than one line keeps both in the paragraph.
  options.space_before = 10.0;
  const NaturalTextContext kept = body.Build(Single(LineParagraph(82.0, 182.0)), options);
  EXPECT_EQ(kept.deferred_page_break, 0);
  EXPECT_EQ(kept.space_before_twips, 200);
  EXPECT_EQ(kept.page_break_before, 1);
}

TEST(NaturalTextContext, ColumnBoundParagraphMeasuresFromItsColumn) {
  // Two columns of 140 pt with a 20 pt gap from x 72: the second starts at
  // 232. A centred 60 pt line 40 pt into it leaves 40 on the right.
  Body body;
  body.flow.column_count = 2;
  body.flow.column_width = 140.0;
  body.flow.column_gap = 20.0;
  body.flow.column_widths = {140.0, 140.0};
  body.flow.column_gaps = {20.0};
  std::vector<StoryParagraph> container = Single(LineParagraph(272.0, 332.0, 1));
  container[0].column = 1;
  const NaturalTextContext context = body.Build(container);
  EXPECT_TRUE(context.column_bound);
  EXPECT_DOUBLE_EQ(context.left_x, 232.0);
  // g = 140 - (60 + 40) = 40, s = min(40, 40) = 40 capped at 24.
  EXPECT_EQ(context.left_indent_twips, 320);
  EXPECT_EQ(context.right_indent_twips, 320);

  // A full-width entry measures from the page body instead.
  container[0].full_width = true;
  const NaturalTextContext wide = body.Build(container);
  EXPECT_FALSE(wide.column_bound);
  EXPECT_DOUBLE_EQ(wide.left_x, 72.0);
}

TEST(NaturalTextContext, FeedbackShiftMovesIndentsAndStopsWithinWordsLimits) {
  // A wide gap between "Name" and "Value" gives a tab stop; a measured
  // shift of 2000 pt (40000 twips) clamps everything to 31680.
  const Body body;
  layout::Paragraph paragraph = LineParagraph(72.0, 300.0);
  paragraph.runs[0] = test::RunOver(72.0, 100.0, 100.0, 14.0, 12.0, "Name");
  paragraph.runs.push_back(test::RunOver(250.0, 300.0, 100.0, 14.0, 12.0, "Value"));
  std::vector<StoryParagraph> container = Single(paragraph);
  const NaturalTextContext unshifted = body.Build(container);
  ASSERT_EQ(unshifted.tab_stops.size(), 1u);
  EXPECT_EQ(unshifted.tab_stops[0].position, 3560);  // (250 - 72) x 20

  container[0].geometry.emplace();
  container[0].geometry->horizontal_correction = 2000.0;
  const NaturalTextContext shifted = body.Build(container);
  EXPECT_EQ(shifted.left_indent_twips, 31680);
  EXPECT_EQ(shifted.right_indent_twips, -31680);
  ASSERT_EQ(shifted.tab_stops.size(), 1u);
  EXPECT_EQ(shifted.tab_stops[0].position, 31680);

  // A small shift moves them by its twips: left 0 + 30, right 1 - 30.
  container[0].geometry->horizontal_correction = 1.5;
  const NaturalTextContext moved = body.Build(container);
  EXPECT_EQ(moved.left_indent_twips, 30);
  EXPECT_EQ(moved.right_indent_twips, -29);
  EXPECT_EQ(moved.tab_stops[0].position, 3590);
}

TEST(NaturalTextContext, ReflowedContentsEntryGetsItsRightStop) {
  // "Introduction ....... 12": the reflowed line keeps the leader as a
  // tab, so the context holds the dotted right stop at the number's right
  // edge: one space (half the 12 pt size, no measured space) short of the
  // run's 452, 446 - 72 = 374 pt. A paragraph without an entry gets none.
  Body body;
  body.flow.enabled = true;
  layout::Paragraph entry;
  entry.left = 72.0;
  entry.top = 100.0;
  entry.width = 380.0;
  entry.height = 14.0;
  entry.line_height = 14.0;
  entry.runs = {test::RunOver(72, 132, 100, 14, 12, "Introduction"), test::RunOver(135, 420, 100, 14, 12, "........."),
                test::RunOver(422, 452, 100, 14, 12, "12 ")};
  const NaturalTextContext context = body.Build(Single(entry));
  ASSERT_EQ(context.natural, 1);
  ASSERT_EQ(context.tab_stops.size(), 1u);
  EXPECT_EQ(context.tab_stops[0].right_aligned, 1);
  EXPECT_EQ(context.tab_stops[0].leader, 0);
  EXPECT_EQ(context.tab_stops[0].position, 374 * 20);

  const NaturalTextContext plain = body.Build(Single(LineParagraph(72.0, 172.0)));
  EXPECT_EQ(plain.natural, 1);
  EXPECT_TRUE(plain.tab_stops.empty());
}

TEST(NaturalTextContext, ContainerPlanIsPhysicalUntilWordLinesArePredicted) {
  const Body body;
  const auto plan = PlanContainerPhysicalParagraph(Single(LineParagraph(72.0, 172.0), 1), body.flow, body.pages[1]);
  EXPECT_EQ(plan.height_fallback_reason, "physical_paragraph");
  EXPECT_EQ(plan.target_wrap_estimate, 0);
  EXPECT_TRUE(plan.lines.empty());
  // A container that is no natural text is not counted.
  EXPECT_EQ(plan.source_line_count, 0u);
  EXPECT_EQ(PlanContainerPhysicalParagraph({}, body.flow, body.pages[0]).height_fallback_reason,
            "physical_paragraph");
}

}  // namespace
}  // namespace nxpdf::docx
