#include "docx/planning/natural/flow_placements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/natural/page_body_tops.h"
#include "docx/planning/placement/native_flow_fixture.h"

namespace nxpdf::docx {
namespace {

std::vector<FlowPlacement> Place(const layout::Page& page, const PageFlowPlan& plan, bool emitted = false) {
  return BuildPageFlowOccupancy(page, plan, PlanPageNaturalFlow(page, plan, emitted));
}

TEST(PlanTextContainerFlow, LineByLineParagraphStacksItsPhysicalLines) {
  const std::vector<StoryParagraph> container = test::SteppedLineContainer();
  // 50 pt below the cursor with 100 twips pending: 1100 twips before, the
  // first line at 200; the second cannot start above the first's bottom
  // (212), the third keeps its source top.
  const core::Result<FlowPlacement> placed =
      PlanTextContainerFlow(container, PageNaturalFlow{}, 150.0, 200.0, nullptr, 100, 0.0);
  ASSERT_TRUE(placed) << placed.message();
  const FlowPlacement& placement = *placed;
  EXPECT_EQ(placement.before_twips, 1100);
  EXPECT_DOUBLE_EQ(placement.realized_top, 200.0);
  EXPECT_EQ(placement.physical_tops, (std::vector<double>{200.0, 212.0, 230.0}));
  EXPECT_DOUBLE_EQ(placement.exit_cursor, 242.0);
  EXPECT_DOUBLE_EQ(placement.realized_bottom, 242.0);
  EXPECT_EQ(placement.exact_height, 1);
  EXPECT_EQ(placement.valid, 0);  // the caller marks it
  EXPECT_FALSE(placement.baseline_drift.has_value());

  // A cursor or target the flow cannot hold fails the placement: the story
  // planners fall back on it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [cursor, target] : {std::pair{nan, 200.0}, std::pair{150.0, inf}, std::pair{150.0, nan}}) {
    const core::Result<FlowPlacement> refused =
        PlanTextContainerFlow(container, PageNaturalFlow{}, cursor, target, nullptr, 100, 0.0);
    EXPECT_FALSE(refused) << cursor << " " << target;
    EXPECT_EQ(refused.message(), "Invalid Word flow occupancy");
  }
}

TEST(BuildPageFlowOccupancy, EveryKindLandsAtItsSourceTopWithinATwip) {
  layout::Page page;
  PageFlowPlan plan = test::NativePlan();  // body top 36
  layout::Paragraph heading = test::LineParagraph(72.0, 24.0);
  heading.role = "H1";
  test::AddParagraph(page, plan, std::move(heading));
  test::AddParagraph(page, plan, test::LineParagraph(120.0));
  test::AddTable(page, plan, test::GridTable(160.0, {20.0, 20.0}));
  test::AddPicture(page, plan, test::BoxPicture(230.0, 50.0));
  const std::vector<FlowPlacement> placements = Place(page, plan);
  ASSERT_EQ(placements.size(), 4u);
  struct Expected {
    FlowBlockKind kind;
    double entry, top, exit;
    std::int64_t before, carrier;
  };
  // Worked by hand: before = round(20 x (top - cursor)) less the table's
  // one-twip carrier line; each block exits at its top plus its height.
  const Expected expected[] = {
      {FlowBlockKind::kTextContainer, 36.0, 72.0, 96.0, 720, 0},
      {FlowBlockKind::kTextContainer, 96.0, 120.0, 132.0, 480, 0},
      {FlowBlockKind::kTable, 132.0, 160.0, 200.0, 559, 1},
      {FlowBlockKind::kPicture, 200.0, 230.0, 280.0, 600, 0},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const FlowPlacement& p = placements[i];
    EXPECT_EQ(p.valid, 1) << i;
    EXPECT_EQ(p.kind, expected[i].kind) << i;
    EXPECT_DOUBLE_EQ(p.entry_cursor, expected[i].entry) << i;
    EXPECT_EQ(p.before_twips, expected[i].before) << i;
    EXPECT_EQ(p.carrier_twips, expected[i].carrier) << i;
    EXPECT_EQ(p.previous_after_twips, 0) << i;
    EXPECT_NEAR(p.realized_top, expected[i].top, 0.05) << i;
    EXPECT_NEAR(p.exit_cursor, expected[i].exit, 1e-9) << i;
  }
  EXPECT_TRUE(ValidatePageFlowOccupancy(page, plan, placements));
}

TEST(BuildPageFlowOccupancy, TableAndPictureStayInPlaceWithoutReflow) {
  layout::Page page;
  PageFlowPlan plan = test::NativePlan();
  plan.reflowing = false;
  test::AddPicture(page, plan, test::BoxPicture(60.0, 40.0));
  test::AddTable(page, plan, test::GridTable(160.0, {20.0, 20.0}));
  test::AddParagraph(page, plan, test::LineParagraph(230.0));
  const std::vector<FlowPlacement> placements = Place(page, plan);
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[0].valid, 0);
  EXPECT_EQ(placements[1].valid, 0);
  // The paragraph follows the table's source bottom (200), not the flow.
  ASSERT_EQ(placements[2].valid, 1);
  EXPECT_DOUBLE_EQ(placements[2].entry_cursor, 200.0);
  EXPECT_EQ(placements[2].before_twips, 600);
  // A body that does not flow needs no placements.
  EXPECT_TRUE(ValidatePageFlowOccupancy(page, plan, {}));
}

TEST(BuildPageFlowOccupancy, GraphicGroupLeavesItsCarrierPendingForTheNextBlock) {
  layout::Page page;
  PageFlowPlan plan = test::NativePlan();
  NativeGraphicGroup group;
  group.y = 41.0;  // 5 pt below the body top: 100 twips before
  group.height = 30.0;
  plan.nativeGraphicGroups.push_back(group);
  plan.nativeBlocks.push_back(test::Block(FlowBlockKind::kGraphicGroup, 0));
  test::AddParagraph(page, plan, test::LineParagraph(121.0));
  const std::vector<FlowPlacement> placements = Place(page, plan);
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0].kind, FlowBlockKind::kGraphicGroup);
  EXPECT_EQ(placements[0].before_twips, 100);
  EXPECT_EQ(placements[0].block_twips, 600);
  EXPECT_DOUBLE_EQ(placements[0].exit_cursor, 71.0);
  // 100 + 600 - 20 = 680 twips pending; the paragraph 50 pt lower asks for
  // 1000 twips of its own on top of them and still lands on its source top.
  EXPECT_EQ(placements[1].previous_after_twips, 680);
  EXPECT_EQ(placements[1].before_twips, 1680);
  EXPECT_NEAR(placements[1].realized_top, 121.0, 1e-9);
}

TEST(BuildPageFlowOccupancy, CompleteTwoColumnOrderStartsEachColumnAtTheSectionTop) {
  layout::Page page;
  PageFlowPlan plan = test::TwoColumnPlan();
  test::AddParagraph(page, plan, test::LineParagraph(60.0), 0, 1);
  test::AddParagraph(page, plan, test::LineParagraph(110.0), 0);
  test::AddParagraph(page, plan, test::LineParagraph(150.0), 0);
  test::AddParagraph(page, plan, test::LineParagraph(95.0, 12.0, false, 300.0), 1);
  test::AddParagraph(page, plan, test::LineParagraph(200.0), 0, 1);
  const PageNaturalFlow flow = PlanPageNaturalFlow(page, plan, false);
  ASSERT_EQ(flow.complete_column_order, 1);
  ASSERT_DOUBLE_EQ(flow.column_section_top, 95.0);
  const std::vector<FlowPlacement> placements = BuildPageFlowOccupancy(page, plan, flow);
  ASSERT_EQ(placements.size(), 5u);
  // Title: first block, full width, from the body top (0 once the columns
  // are complete).
  EXPECT_DOUBLE_EQ(placements[0].entry_cursor, 0.0);
  EXPECT_EQ(placements[0].before_twips, 1200);
  // First column: from the section top, then below its own paragraph.
  EXPECT_DOUBLE_EQ(placements[1].entry_cursor, 95.0);
  EXPECT_EQ(placements[1].before_twips, 300);
  EXPECT_DOUBLE_EQ(placements[2].entry_cursor, 122.0);
  // Second column: at the section top again, not below the first column.
  EXPECT_DOUBLE_EQ(placements[3].entry_cursor, 95.0);
  EXPECT_EQ(placements[3].before_twips, 0);
  EXPECT_DOUBLE_EQ(placements[3].realized_top, 95.0);
  // The closing title follows the longer column (ends at 162).
  EXPECT_DOUBLE_EQ(placements[4].entry_cursor, 162.0);
  EXPECT_EQ(placements[4].before_twips, 760);
}

// The plans kept while the column section top is raised stand for the
// column leads only (the first block of each column, never a full-width
// title), and only while settling leaves the intrusion flag alone; placing
// with them, and handing out the placed containers, changes no placement.
TEST(BuildPageFlowOccupancy, KeptColumnLeadPlansAndContainersPlaceAsFreshPlanning) {
  struct Case {
    const char* name;
    bool fixed_in_band;  // a positioned paragraph intrudes before settling
    std::vector<bool> kept;
  };
  const Case cases[] = {
      {"nothing intrudes", false, {false, true, false, true, false}},
      {"settling clears the intrusion", true, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    layout::Page page;
    PageFlowPlan plan = test::TwoColumnPlan();
    test::AddParagraph(page, plan, test::LineParagraph(60.0, 12.0, true), 0, 1);
    test::AddParagraph(page, plan, test::LineParagraph(110.0, 12.0, true), 0);
    test::AddParagraph(page, plan, test::LineParagraph(150.0, 12.0, true), 0);
    test::AddParagraph(page, plan, test::LineParagraph(95.0, 12.0, true, 300.0), 1);
    test::AddParagraph(page, plan, test::LineParagraph(200.0, 12.0, true), 0, 1);
    if (c.fixed_in_band) test::AddPositionedParagraph(page, plan, test::LineParagraph(130.0, 12.0, false, 400.0));

    ColumnLeadPlans leads;
    const PageNaturalFlow flow = PlanPageNaturalFlow(page, plan, false, &leads);
    const PageNaturalFlow plain = PlanPageNaturalFlow(page, plan, false);
    ASSERT_EQ(flow.complete_column_order, 1) << c.name;
    EXPECT_FALSE(flow.intrusion) << c.name;
    EXPECT_EQ(flow.column_section_top, plain.column_section_top) << c.name;
    ASSERT_EQ(leads.size(), c.kept.size()) << c.name;
    for (std::size_t k = 0; k < leads.size(); ++k) EXPECT_EQ(leads[k].has_value(), c.kept[k]) << c.name << " " << k;

    std::vector<std::vector<StoryParagraph>> containers;
    const std::vector<FlowPlacement> kept = BuildPageFlowOccupancy(page, plan, flow, &leads, &containers);
    const std::vector<FlowPlacement> fresh = BuildPageFlowOccupancy(page, plan, plain);
    ASSERT_EQ(kept.size(), fresh.size()) << c.name;
    ASSERT_EQ(containers.size(), plan.nativeBlocks.size()) << c.name;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const FlowPlacement& a = kept[k];
      const FlowPlacement& b = fresh[k];
      EXPECT_EQ(a.valid, b.valid) << c.name << " " << k;
      EXPECT_EQ(a.before_twips, b.before_twips) << c.name << " " << k;
      EXPECT_EQ(a.entry_cursor, b.entry_cursor) << c.name << " " << k;
      EXPECT_EQ(a.realized_top, b.realized_top) << c.name << " " << k;
      EXPECT_EQ(a.realized_bottom, b.realized_bottom) << c.name << " " << k;
      EXPECT_EQ(a.exit_cursor, b.exit_cursor) << c.name << " " << k;
      EXPECT_EQ(a.physical_tops, b.physical_tops) << c.name << " " << k;
      EXPECT_EQ(a.plan.target_wrap_estimate, b.plan.target_wrap_estimate) << c.name << " " << k;
      EXPECT_EQ(a.plan.first_baseline_calibrated, b.plan.first_baseline_calibrated) << c.name << " " << k;
      EXPECT_EQ(a.plan.estimated_height, b.plan.estimated_height) << c.name << " " << k;
      EXPECT_EQ(a.plan.estimated_first_baseline, b.plan.estimated_first_baseline) << c.name << " " << k;
      EXPECT_EQ(a.plan.lines.size(), b.plan.lines.size()) << c.name << " " << k;
      EXPECT_EQ(a.plan.height_fallback_reason, b.plan.height_fallback_reason) << c.name << " " << k;

      // The container placed reads the block's own paragraph in place, as
      // MakeParagraphContainer makes it: the page's, not a copy.
      const NativeBlock& block = plan.nativeBlocks[k];
      ASSERT_EQ(containers[k].size(), 1u) << c.name << " " << k;
      const StoryParagraph& entry = containers[k].front();
      EXPECT_EQ(entry.page, 0u) << c.name << " " << k;
      EXPECT_EQ(entry.column, block.column) << c.name << " " << k;
      EXPECT_EQ(entry.full_width, block.full_width) << c.name << " " << k;
      EXPECT_EQ(&*entry.paragraph, &page.paragraphs[block.index]) << c.name << " " << k;
      EXPECT_FALSE(entry.paragraph.owned()) << c.name << " " << k;
      EXPECT_EQ(entry.paragraph->top, page.paragraphs[block.index].top) << c.name << " " << k;
      ASSERT_EQ(entry.paragraph->runs.size(), 1u) << c.name << " " << k;
      EXPECT_EQ(entry.paragraph->runs[0].left, page.paragraphs[block.index].runs[0].left) << c.name << " " << k;
    }
  }
}

TEST(BuildPageFlowOccupancy, EmittedCursorOpensTheColumnsWithASectionCarrier) {
  layout::Page page;
  PageFlowPlan plan = test::TwoColumnPlan();
  test::AddParagraph(page, plan, test::LineParagraph(60.0), 0, 1);
  test::AddParagraph(page, plan, test::LineParagraph(110.0), 0);
  test::AddParagraph(page, plan, test::LineParagraph(120.0, 12.0, false, 300.0), 1);
  test::AddParagraph(page, plan, test::LineParagraph(200.0), 0, 1);
  const std::vector<FlowPlacement> placements = Place(page, plan, true);
  ASSERT_EQ(placements.size(), 4u);
  // Purely native page: the flow starts at the body top (0), not 0.05.
  EXPECT_DOUBLE_EQ(placements[0].entry_cursor, 0.0);
  // The title ends at 72; the section start at 100 is placed from there:
  // 559 twips before plus the one-twip carrier put it at 100, where both
  // columns start.
  EXPECT_NEAR(placements[1].entry_cursor, 100.0, 1e-9);
  EXPECT_NEAR(placements[2].entry_cursor, 100.0, 1e-9);
  EXPECT_EQ(placements[2].before_twips, 400);
  // Leaving the columns: the longest column's end plus 0.05.
  EXPECT_NEAR(placements[3].entry_cursor, 132.05, 1e-9);
}

TEST(ValidatePageFlowOccupancy, NeedsOneValidPlacementPerBlockAndCalibratedNaturalPlans) {
  layout::Page page;
  PageFlowPlan plan = test::NativePlan();
  test::AddParagraph(page, plan, test::LineParagraph(100.0, 12.0, true));
  test::AddParagraph(page, plan, test::LineParagraph(120.0));
  test::AddParagraph(page, plan, test::LineParagraph(140.0));
  test::AddParagraph(page, plan, test::LineParagraph(160.0));
  std::vector<FlowPlacement> placements(4);
  for (std::size_t i = 0; i < 4; ++i) {
    placements[i].valid = true;
    placements[i].realized_top = 100.0 + 20.0 * static_cast<double>(i);
    placements[i].realized_bottom = placements[i].realized_top + 12.0;
  }
  placements[0].plan.target_wrap_estimate = true;
  placements[0].plan.first_baseline_calibrated = true;
  EXPECT_TRUE(ValidatePageFlowOccupancy(page, plan, placements));

  struct Case {
    const char* name;
    void (*change)(PageFlowPlan&, std::vector<FlowPlacement>&);
  };
  const Case cases[] = {
      {"three placements for four blocks", [](PageFlowPlan&, std::vector<FlowPlacement>& p) { p.pop_back(); }},
      {"natural paragraph without a calibrated first baseline",
       [](PageFlowPlan&, std::vector<FlowPlacement>& p) { p[0].plan.first_baseline_calibrated = false; }},
      {"natural paragraph without predicted lines",
       [](PageFlowPlan&, std::vector<FlowPlacement>& p) { p[0].plan.target_wrap_estimate = false; }},
      {"unplaced block", [](PageFlowPlan&, std::vector<FlowPlacement>& p) { p[2].valid = false; }},
      {"bottom above top", [](PageFlowPlan&, std::vector<FlowPlacement>& p) { p[1].realized_bottom = 90.0; }},
      {"top not finite", [](PageFlowPlan&, std::vector<FlowPlacement>& p) { p[3].realized_top = NAN; }},
      {"block naming no paragraph", [](PageFlowPlan& plan, std::vector<FlowPlacement>&) { plan.nativeBlocks[1].index = 9; }},
      {"plan not planned", [](PageFlowPlan& plan, std::vector<FlowPlacement>&) { plan.enabled = false; }},
  };
  for (const Case& c : cases) {
    PageFlowPlan changed_plan = plan;
    std::vector<FlowPlacement> changed = placements;
    c.change(changed_plan, changed);
    EXPECT_FALSE(ValidatePageFlowOccupancy(page, changed_plan, changed)) << c.name;
  }
}

// One page whose first native block is a picture at `first_top`, 100 pt
// high, with body top 36 and section tops 30 and 300.
Document PictureDocument(double first_top) {
  Document document;
  layout::Page& page = document.pages.emplace_back();
  PageFlowPlan& plan = document.page_flow_plans.emplace_back(test::NativePlan());
  plan.flow.section_tops = {30.0, 300.0};
  test::AddPicture(page, plan, test::BoxPicture(first_top, 100.0));
  test::AddParagraph(page, plan, test::LineParagraph(first_top + 150.0));
  return document;
}

TEST(AlignPageBodyTops, MovesTheBodyTopDownToTheFirstBlock) {
  {
    Document document = AlignPageBodyTops(PictureDocument(46.0));
    const DocumentFlow& flow = document.page_flow_plans[0].flow;
    EXPECT_DOUBLE_EQ(flow.top_margin, 45.95);
    EXPECT_EQ(flow.section_tops, (std::vector<double>{45.95, 300.0}));
  }
  {
    // floor(20 x 35.99) / 20 = 35.95 lies above the body top: unchanged.
    Document document = AlignPageBodyTops(PictureDocument(36.04));
    const DocumentFlow& flow = document.page_flow_plans[0].flow;
    EXPECT_DOUBLE_EQ(flow.top_margin, 36.0);
    EXPECT_EQ(flow.section_tops, (std::vector<double>{30.0, 300.0}));
  }
  {
    // A first block that would end below the body bottom (756) stays.
    Document document = AlignPageBodyTops(PictureDocument(700.0));
    EXPECT_DOUBLE_EQ(document.page_flow_plans[0].flow.top_margin, 36.0);
  }
  {
    Document story = PictureDocument(46.0);
    story.document_flow.text_containers.emplace_back();
    story = AlignPageBodyTops(std::move(story));
    EXPECT_DOUBLE_EQ(story.page_flow_plans[0].flow.top_margin, 36.0);
  }
  {
    // Something positioned in the flowing band: the story height is fixed.
    Document fixed = PictureDocument(46.0);
    test::AddPositionedParagraph(fixed.pages[0], fixed.page_flow_plans[0], test::LineParagraph(210.0));
    fixed = AlignPageBodyTops(std::move(fixed));
    EXPECT_DOUBLE_EQ(fixed.page_flow_plans[0].flow.top_margin, 36.0);
  }
}

TEST(AlignPageBodyTops, FirstParagraphNeedsAProvenExactLineBox) {
  for (const bool proven : {false, true}) {
    Document document;
    layout::Page& page = document.pages.emplace_back();
    PageFlowPlan& plan = document.page_flow_plans.emplace_back(test::NativePlan());
    layout::Paragraph paragraph = test::LineParagraph(60.0);
    if (proven) {
      // Ascent and descent known: the 12 pt line fits an exact line box.
      paragraph.runs[0].font_metrics.ascent = 0.8;
      paragraph.runs[0].font_metrics.descent = 0.2;
    }
    test::AddParagraph(page, plan, std::move(paragraph));
    document = AlignPageBodyTops(std::move(document));
    // Proven: the baseline (60 + 0.82 x 10) sits 0.8 x 12 below the line top,
    // so the line starts at 58.6 and the body top at floor(20 x 58.55) / 20.
    EXPECT_DOUBLE_EQ(document.page_flow_plans[0].flow.top_margin, proven ? 58.55 : 36.0) << proven;
  }
}

}  // namespace
}  // namespace nxpdf::docx
