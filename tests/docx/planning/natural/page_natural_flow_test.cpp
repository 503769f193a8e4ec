/*
 * Checks how a page and its flow plan turn into the flags and tops that decide whether the body
 * reflows, stays positioned or counts as a natural story page. Each test builds a page and a plan
 * side by side through the shared fixture helpers, applies one change, and compares the planned
 * flow with hand-worked values. The tables move from a single box in a margin band, through the
 * order of column blocks, to whole-page decisions about fixed content, cursors and column tops.
 * The last test runs the classifier and the planner on the same input and pins down the one value
 * in which they may differ.
 */
#include "docx/planning/placement/page_natural_flow.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/placement/native_flow_fixture.h"

namespace nxpdf::docx {
namespace {

// Stands for a coordinate without a value. Every ordered comparison with it is false, so a range
// check written as a negated comparison would let it through; the cases that use it guard against
// that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two flowing paragraphs (100..112, 150..162) and a flowing picture.
struct StoryPage {
  // The page and the plan are filled in step, because the plan refers to page elements by index. A
  // case that adds an element to the page by hand must also extend the matching plan list when the
  // element's role matters.
  layout::Page page;
  PageFlowPlan plan = test::NativePlan();

  StoryPage() {
    // The order matters to the cases below: the paragraphs get indices 0 and 1, and the first
    // native block names paragraph 0.
    test::AddParagraph(page, plan, test::LineParagraph(100.0));
    test::AddParagraph(page, plan, test::LineParagraph(150.0));
    test::AddPicture(page, plan, test::BoxPicture(200.0, 50.0));
  }
};

TEST(IsInPageMarginBand, TopAndBottomTwelvePercent) {
  layout::Page page;  // 792 pt high: bands end at 95.04 and start at 696.96
  struct Case {
    double top, height;
    bool in_band;
  };
  // The whole box has to fit in one band. 10 + 85 = 95 stays within 95.04, while 10 + 85.1 = 95.1
  // does not. At the foot the top edge decides: 696 + 1 reaches 697, but the box starts above
  // 696.96 and is out, as is an empty box at 696.9. A missing top or a negative height is in
  // neither band.
  const Case cases[] = {
      {0.0, 95.0, true},  {10.0, 85.0, true},  {10.0, 85.1, false}, {697.0, 50.0, true}, {696.9, 0.0, false},
      {696.0, 1.0, false}, {400.0, 0.0, false}, {kNaN, 1.0, false},  {10.0, -1.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInPageMarginBand(page, c.top, c.height), c.in_band) << c.top << " " << c.height;
}

TEST(IsCompleteFlowOrder, ColumnBlocksFormOneOrderedRunCoveringEveryColumn) {
  using test::Block;
  // A full-width block carries column 0 too, so it is the width flag that keeps it from counting
  // as first-column content.
  const NativeBlock title = Block(FlowBlockKind::kTextContainer, 0, 0, 1);
  // Each block gets index 0, since these cases turn on the sequence of columns and not on which
  // paragraph a block names.
  const auto in = [](std::uint64_t column) { return Block(FlowBlockKind::kTextContainer, 0, column); };
  struct Case {
    const char* name;
    std::vector<NativeBlock> blocks;
    std::uint64_t columns;
    bool complete;
  };
  // Full-width blocks may stand before or after the column run but not split it. Within the run
  // the column may stay or rise, has to reach every column, and has to stay below the count: with
  // 2 columns, 0, 0 misses column 1, and 0, 1, 2 goes past the end. One column never qualifies,
  // however well ordered.
  const Case cases[] = {
      {"titles around the columns", {title, in(0), in(0), in(1), title}, 2, true},
      {"plain two columns", {in(0), in(1)}, 2, true},
      {"title between the columns", {in(0), title, in(1)}, 2, false},
      {"column going back", {in(1), in(0)}, 2, false},
      {"a column left empty", {in(0), in(0)}, 2, false},
      {"column past the count", {in(0), in(1), in(2)}, 2, false},
      {"single column", {in(0), in(0)}, 1, false},
      {"three columns", {in(0), in(1), in(1), in(2)}, 3, true},
  };
  for (const Case& c : cases) {
    PageFlowPlan plan = test::NativePlan();
    plan.flow.column_count = c.columns;
    plan.nativeBlocks = c.blocks;
    EXPECT_EQ(IsCompleteFlowOrder(plan), c.complete) << c.name;
  }
  // The same blocks as the plain two-column case, which is complete; switching the plan off is
  // what turns the answer to false.
  PageFlowPlan unplanned = test::NativePlan();
  unplanned.flow.column_count = 2;
  unplanned.nativeBlocks = {in(0), in(1)};
  unplanned.enabled = false;
  EXPECT_FALSE(IsCompleteFlowOrder(unplanned));
}

TEST(PlanPageNaturalFlow, CopiesThePageFlowAndSetsTheReflowFlags) {
  StoryPage fixture;
  // Two tops are given so that the expected 40 shows the column section taking the first one,
  // while the whole list is still copied.
  fixture.plan.flow.section_tops = {40.0, 300.0};
  fixture.plan.flow.leading_full_width_entries = 3;
  // The height is expected to be dynamic below even though the page flow carries false here, so
  // the planner does not simply pass this value on.
  fixture.plan.flow.story_flow = false;
  const PageNaturalFlow flow = PlanPageNaturalFlow(fixture.page, fixture.plan, false);
  EXPECT_TRUE(flow.reflow());
  EXPECT_FALSE(flow.positioned_body);
  EXPECT_EQ(flow.top_margin, 36.0);
  EXPECT_EQ(flow.bottom_margin, 36.0);
  EXPECT_EQ(flow.section_tops, fixture.plan.flow.section_tops);
  EXPECT_EQ(flow.leading_full_width_entries, 3u);
  EXPECT_EQ(flow.column_section_top, 40.0);  // the first section top
  EXPECT_EQ(flow.natural_story_page, 1);
  EXPECT_TRUE(flow.dynamic_story_height());
  EXPECT_FALSE(flow.intrusion);
  EXPECT_EQ(flow.complete_column_order, 0);

  // The same page with only the reflow switch changed: the body becomes positioned, and both the
  // story page and its dynamic height go with it.
  fixture.plan.reflowing = false;
  const PageNaturalFlow fixed = PlanPageNaturalFlow(fixture.page, fixture.plan, false);
  EXPECT_FALSE(fixed.reflow());
  EXPECT_TRUE(fixed.positioned_body);
  EXPECT_EQ(fixed.natural_story_page, 0);
  EXPECT_FALSE(fixed.dynamic_story_height());

  // A default-constructed flow is the cautious state, a positioned body in one column, so a flow
  // that was never planned claims no reflow.
  const PageNaturalFlow fresh;
  EXPECT_TRUE(fresh.positioned_body);
  EXPECT_FALSE(fresh.reflow() || fresh.dynamic_story_height() || fresh.intrusion);
  EXPECT_EQ(fresh.column_count, 1u);
}

TEST(PlanPageNaturalFlow, NativeStoryPageNeedsEveryBlockOwnedOnceAndNothingFixedInTheWay) {
  struct Case {
    const char* name;
    std::function<void(layout::Page&, PageFlowPlan&)> change;
    bool story_page;
    bool dynamic_height;
  };
  // Each case changes one thing on a page that qualifies, so a failure points at one condition.
  // The two expectations are kept apart because a page can stay a story page and still lose its
  // dynamic height, as the shaded run shows.
  const Case cases[] = {
      {"plain page", [](layout::Page&, PageFlowPlan&) {}, true, true},
      {"paragraph named twice",
       [](layout::Page&, PageFlowPlan& plan) { plan.nativeBlocks.push_back(plan.nativeBlocks[0]); }, false, false},
      {"graphic group named",
       [](layout::Page&, PageFlowPlan& plan) {
         // The group has to exist so that the block's index 0 names something real; the page is
         // then refused for the group itself and not for a dangling index.
         plan.nativeGraphicGroups.emplace_back();
         plan.nativeBlocks.push_back(test::Block(FlowBlockKind::kGraphicGroup, 0));
       },
       false, false},
      {"eligible paragraph not named",
       [](layout::Page&, PageFlowPlan& plan) { plan.nativeBlocks.erase(plan.nativeBlocks.begin()); }, false, false},
      {"block naming no picture",
       [](layout::Page&, PageFlowPlan& plan) { plan.nativeBlocks.push_back(test::Block(FlowBlockKind::kPicture, 5)); },
       false, false},
      {"rotated page", [](layout::Page& page, PageFlowPlan&) { page.rotation = 90; }, false, false},
      {"attachment", [](layout::Page& page, PageFlowPlan&) { page.attachments.emplace_back(); }, false, false},
      {"one loose run far below",
       [](layout::Page& page, PageFlowPlan&) { page.text_runs.push_back(test::RunOver(72, 90, 700, 10, 10)); }, false,
       false},
      {"raster composition", [](layout::Page& page, PageFlowPlan&) { page.raster_composition = true; }, false, false},
      {"two columns", [](layout::Page&, PageFlowPlan& plan) { plan.flow.column_count = 2; }, false, false},
      {"positioned picture",
       [](layout::Page& page, PageFlowPlan& plan) {
         page.images.push_back(test::BoxPicture(400.0, 20.0));
         // This entry lines up with the picture just added, the second on the page; false keeps
         // that picture out of the flow.
         plan.nativeImages.push_back(false);
       },
       false, false},
      {"header paragraph with a margin code",
       [](layout::Page& page, PageFlowPlan& plan) {
         test::AddPositionedParagraph(page, plan, test::LineParagraph(20.0));
         // The role belongs to the paragraph just added, which spans 20 to 32 pt, inside the top
         // band that ends at 95.04.
         plan.paragraphMarginRoles.back() = 1;
       },
       true, true},
      {"body link in the middle",
       [](layout::Page& page, PageFlowPlan&) {
         layout::LinkRegion link;
         // 400 to 410 pt lies between the two margin bands, so the link counts as body content.
         link.x0 = 72, link.y0 = 400, link.x1 = 90, link.y1 = 410;
         page.link_regions.push_back(link);
       },
       false, false},
      {"native link in the middle",
       [](layout::Page& page, PageFlowPlan& plan) {
         layout::LinkRegion link;
         link.x0 = 72, link.y0 = 400, link.x1 = 90, link.y1 = 410;
         page.link_regions.push_back(link);
         // The link is the same as in the case before. Marking it native is the only difference,
         // and it is enough to keep the story page.
         plan.nativeLinks = {true};
       },
       true, true},
      {"footer rule at 90 % of the page",
       [](layout::Page& page, PageFlowPlan&) { page.shapes.push_back(test::StrokedBox(712.8, 1.0)); }, true, true},
      {"rule at 50 % of the page",
       [](layout::Page& page, PageFlowPlan&) { page.shapes.push_back(test::StrokedBox(396.0, 1.0)); }, false, false},
      {"unpainted shape at 50 %",
       [](layout::Page& page, PageFlowPlan&) {
         page.shapes.push_back(test::StrokedBox(396.0, 1.0));
         // The box sits exactly where the 50 % rule disqualified the page; without its stroke it
         // no longer counts as something fixed in the way.
         page.shapes.back().strokes = false;
       },
       true, true},
      {"shaded run",
       [](layout::Page& page, PageFlowPlan&) {
         // An empty shape is enough: the decoration's presence drops the dynamic height, while the
         // page remains a story page.
         page.paragraphs[1].runs[0].decoration_shapes.push_back(std::make_shared<layout::Shape>());
       },
       true, false},
  };
  for (const Case& c : cases) {
    StoryPage fixture;
    c.change(fixture.page, fixture.plan);
    const PageNaturalFlow flow = PlanPageNaturalFlow(fixture.page, fixture.plan, false);
    EXPECT_EQ(flow.natural_story_page, c.story_page ? 1 : 0) << c.name;
    EXPECT_EQ(flow.dynamic_story_height(), c.dynamic_height) << c.name;
    EXPECT_EQ(flow.natural_table_candidates.size(), fixture.page.tables.size()) << c.name;
  }
}

TEST(PlanPageNaturalFlow, FixedContentInTheFlowingBandIntrudes) {
  struct Case {
    const char* name;
    std::function<void(layout::Page&, PageFlowPlan&)> change;
    bool intrusion;
  };
  // The flowing lines cover 100 to 112 and 150 to 162, and the band spans the gap between them: a
  // paragraph at 130 to 142 and a run at 140 to 150 both intrude. The run does so although it
  // starts at 300, right of the text edge at 272. The flowing picture at 200 does not stretch the
  // band, so a paragraph at 170 to 182 stays clear.
  const Case cases[] = {
      {"nothing fixed", [](layout::Page&, PageFlowPlan&) {}, false},
      {"positioned paragraph inside the band",
       [](layout::Page& page, PageFlowPlan& plan) { test::AddPositionedParagraph(page, plan, test::LineParagraph(130.0)); },
       true},
      {"positioned paragraph below the band",
       [](layout::Page& page, PageFlowPlan& plan) { test::AddPositionedParagraph(page, plan, test::LineParagraph(170.0)); },
       false},
      {"loose run inside the band",
       [](layout::Page& page, PageFlowPlan&) { page.text_runs.push_back(test::RunOver(300, 320, 140, 10, 10)); }, true},
      {"loose run below the band",
       [](layout::Page& page, PageFlowPlan&) { page.text_runs.push_back(test::RunOver(300, 320, 500, 10, 10)); },
       false},
      {"flowing paragraph whose second run sits a whole em inside the first",
       [](layout::Page& page, PageFlowPlan&) {
         // Edge 272; "ab" of size 10 starts 10.05 pt back: more than 5 pt
         // per code point and at most 5.05 pt per code point.
         page.paragraphs[0].runs.push_back(test::RunOver(261.95, 282, 100, 12, 10, "ab"));
       },
       true},
      {"unplanned page: every overlapping paragraph intrudes",
       [](layout::Page& page, PageFlowPlan& plan) {
         plan.enabled = false;
         // 110 to 122 overlaps the first flowing line, which ends at 112.
         test::AddPositionedParagraph(page, plan, test::LineParagraph(110.0));
       },
       true},
  };
  for (const Case& c : cases) {
    StoryPage fixture;
    c.change(fixture.page, fixture.plan);
    const PageNaturalFlow flow = PlanPageNaturalFlow(fixture.page, fixture.plan, false);
    EXPECT_EQ(flow.intrusion, c.intrusion) << c.name;
    // Intrusion rules out a dynamic height. The reverse is not asserted, so a case without
    // intrusion says nothing about the height.
    if (c.intrusion) {
      EXPECT_FALSE(flow.dynamic_story_height()) << c.name;
    }
  }
  // With the plan not planned, reflow still follows the flowing-body flag.
  StoryPage unplanned;
  // Only the planned state is cleared; the reflow switch keeps the fixture's value. That is why
  // the page still reflows but can't be a story page.
  unplanned.plan.enabled = false;
  const PageNaturalFlow flow = PlanPageNaturalFlow(unplanned.page, unplanned.plan, false);
  EXPECT_TRUE(flow.reflow());
  EXPECT_EQ(flow.natural_story_page, 0);
}

TEST(PlanPageNaturalFlow, PageTopCursorOnlyWithTheEmittedGeometryCursor) {
  StoryPage with_picture;  // a picture on the page: not purely native
  EXPECT_EQ(PlanPageNaturalFlow(with_picture.page, with_picture.plan, false).page_top_cursor, 0);
  const PageNaturalFlow emitted = PlanPageNaturalFlow(with_picture.page, with_picture.plan, true);
  EXPECT_EQ(emitted.page_top_cursor, 1);
  EXPECT_EQ(emitted.emitted_geometry_cursor, 1);

  layout::Page page;
  PageFlowPlan plan = test::NativePlan();
  test::AddParagraph(page, plan, test::LineParagraph(100.0));
  EXPECT_EQ(PlanPageNaturalFlow(page, plan, true).page_top_cursor, 0);
  // Nothing else changes between the two calls, so a page of flowing paragraphs does without the
  // page-top cursor only as long as the plan holds a reading order.
  plan.nativeReadingOrder.clear();
  EXPECT_EQ(PlanPageNaturalFlow(page, plan, true).page_top_cursor, 1);
}

TEST(PlanPageNaturalFlow, CompleteTwoColumnOrderRaisesTheColumnSectionToItsHighestFirstBlock) {
  struct Case {
    const char* name;
    double first_column_top, second_column_top;
    double section_top;
  };
  // The result is the smallest of the section top, 100, and the first top in each column, held at
  // 0 or more. Tops 110 and 95 give 95; 130 and 120 leave 100, since blocks can raise the section
  // but not lower it; -5 is cut to 0; a missing top is passed over, leaving 100.
  const Case cases[] = {
      {"second column starts higher", 110.0, 95.0, 95.0},
      {"blocks below the section top", 130.0, 120.0, 100.0},
      {"never above the page top", 110.0, -5.0, 0.0},
      {"a top without a value raises nothing", 110.0, kNaN, 100.0},
  };
  for (const Case& c : cases) {
    layout::Page page;
    PageFlowPlan plan = test::TwoColumnPlan();
    // The title at 60 is higher than the section top, yet no case expects 60, so full-width blocks
    // take no part in the minimum.
    test::AddParagraph(page, plan, test::LineParagraph(60.0), 0, 1);  // a title over both columns
    test::AddParagraph(page, plan, test::LineParagraph(c.first_column_top), 0);
    test::AddParagraph(page, plan, test::LineParagraph(c.first_column_top + 40.0), 0);
    test::AddParagraph(page, plan, test::LineParagraph(c.second_column_top, 12.0, false, 300.0), 1);
    const PageNaturalFlow flow = PlanPageNaturalFlow(page, plan, false);
    EXPECT_EQ(flow.complete_column_order, 1) << c.name;
    EXPECT_DOUBLE_EQ(flow.column_section_top, c.section_top) << c.name;
    EXPECT_EQ(flow.top_margin, 0.0) << c.name;
    EXPECT_FALSE(flow.intrusion) << c.name;  // the body flows
  }
}

// The flags-only classification answers what the planned flow answers,
// except that it leaves the column section where the page flow puts it.
TEST(ClassifyPageNaturalFlow, SameFlagsAsThePlannedFlowWithoutRaisingTheColumnSection) {
  // The column section top is left out on purpose, because the two functions may disagree on it;
  // each page below checks it separately.
  const auto same_flags = [](const PageNaturalFlow& a, const PageNaturalFlow& b, const char* name) {
    EXPECT_EQ(a.reflow(), b.reflow()) << name;
    EXPECT_EQ(a.dynamic_story_height(), b.dynamic_story_height()) << name;
    EXPECT_EQ(a.intrusion, b.intrusion) << name;
    EXPECT_EQ(a.positioned_body, b.positioned_body) << name;
    EXPECT_EQ(a.top_margin, b.top_margin) << name;
    EXPECT_EQ(a.natural_story_page, b.natural_story_page) << name;
    EXPECT_EQ(a.complete_column_order, b.complete_column_order) << name;
    EXPECT_EQ(a.page_top_cursor, b.page_top_cursor) << name;
    EXPECT_EQ(a.natural_table_candidates.size(), b.natural_table_candidates.size()) << name;
  };
  StoryPage story;
  // Both cursor modes are compared, since the page-top cursor of this page depends on the mode.
  for (const bool emitted : {false, true}) {
    const PageNaturalFlow planned = PlanPageNaturalFlow(story.page, story.plan, emitted);
    const PageNaturalFlow classified = ClassifyPageNaturalFlow(story.page, story.plan, emitted);
    same_flags(planned, classified, "one-column story page");
    EXPECT_EQ(classified.column_section_top, planned.column_section_top);
  }

  layout::Page page;
  PageFlowPlan plan = test::TwoColumnPlan();
  test::AddParagraph(page, plan, test::LineParagraph(60.0), 0, 1);
  test::AddParagraph(page, plan, test::LineParagraph(110.0), 0);
  // The second column starts 5 pt above the section top of 100, which forces the planner to raise
  // the section and makes the difference visible. With a top of 100 or more both functions would
  // give the same value.
  test::AddParagraph(page, plan, test::LineParagraph(95.0, 12.0, false, 300.0), 1);
  const PageNaturalFlow planned = PlanPageNaturalFlow(page, plan, false);
  const PageNaturalFlow classified = ClassifyPageNaturalFlow(page, plan, false);
  same_flags(planned, classified, "complete two-column order");
  EXPECT_EQ(classified.complete_column_order, 1);
  EXPECT_EQ(classified.top_margin, 0.0);
  EXPECT_DOUBLE_EQ(planned.column_section_top, 95.0);     // raised to the second column's first line
  EXPECT_DOUBLE_EQ(classified.column_section_top, 100.0);  // the page flow's section top
}

}  // namespace
}  // namespace nxpdf::docx
