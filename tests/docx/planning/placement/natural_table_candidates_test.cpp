/*
 * Builds small pages around a 2 x 2 table and checks which verdict and reason the classifier gives
 * each table. Every classifier test passes a page and its plan together, since a verdict depends
 * on both the stored geometry and the native blocks and reasons the plan holds. Most tests start
 * from one accepted page and change a single fact, so the expected reason can be traced to that
 * change. The last test calls the prefix helper directly, with one candidate carried through
 * successive boxes.
 */
#include "docx/planning/placement/natural_table_candidates.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "native_flow_fixture.h"

namespace nxpdf::docx {
namespace {

// A page whose last native block is a 2 x 2 table at 700..740 (Word bottom
// 740 against a body bottom of 756), with a body paragraph above it.
struct TerminalTablePage {
  layout::Page page;
  PageFlowPlan plan = test::NativePlan();

  // Insertion order matters here: the table is added second, so its native block is the last one.
  // The paragraph spans 100 to 112, which makes 112 the prefix bottom of the unchanged page.
  TerminalTablePage() {
    test::AddParagraph(page, plan, test::LineParagraph(100.0));
    test::AddTable(page, plan, test::GridTable(700.0, {20.0, 20.0}));
  }

  NaturalTableCandidate Classify() const {
    // The first flag must be true for the terminal path, since false for both gives
    // kIncompleteNaturalOwnership. The second selects the whole-body path and stays off here.
    const auto candidates = ClassifyNaturalTableCandidates(page, plan, true, false);
    // Entry 0 answers for the constructor's table, because results follow the order of
    // page.tables. Tables a case appends later do not shift it.
    return candidates.at(0);
  }
};

TEST(ClassifyNaturalTableCandidates, PageContextDecidesForEveryTable) {
  {
    // Without tables the result is empty, even on a rotated page with both flags set.
    layout::Page page;
    page.rotation = 90;
    EXPECT_TRUE(ClassifyNaturalTableCandidates(page, PageFlowPlan{}, true, true).empty());
  }
  struct Case {
    const char* name;
    std::function<void(layout::Page&, PageFlowPlan&)> change;
  };
  const Case cases[] = {
      {"rotated page", [](layout::Page& page, PageFlowPlan&) { page.rotation = 90; }},
      {"two flow columns", [](layout::Page&, PageFlowPlan& plan) { plan.flow.column_count = 2; }},
      {"body does not flow", [](layout::Page&, PageFlowPlan& plan) { plan.reflowing = false; }},
      {"raster composition", [](layout::Page& page, PageFlowPlan&) { page.raster_composition = true; }},
      {"attachment", [](layout::Page& page, PageFlowPlan&) { page.attachments.emplace_back(); }},
      {"graphic group", [](layout::Page&, PageFlowPlan& plan) { plan.nativeGraphicGroups.emplace_back(); }},
  };
  for (const Case& c : cases) {
    TerminalTablePage fixture;
    // A second table shows that the refusal covers each table on the page, not just the last one.
    test::AddTable(fixture.page, fixture.plan, test::GridTable(300.0, {20.0}));
    c.change(fixture.page, fixture.plan);
    // Even the whole-body path is refused.
    const auto candidates = ClassifyNaturalTableCandidates(fixture.page, fixture.plan, true, true);
    // A refused page still yields one entry per table, so callers can index the result by table.
    ASSERT_EQ(candidates.size(), 2u) << c.name;
    for (const NaturalTableCandidate& candidate : candidates) {
      EXPECT_EQ(candidate.reason, kUnsupportedPageContext) << c.name;
      EXPECT_EQ(candidate.eligible, 0) << c.name;
    }
  }
}

TEST(ClassifyNaturalTableCandidates, WholeBodyPathGrowsOnlyOwnedTables) {
  TerminalTablePage fixture;
  test::AddTable(fixture.page, fixture.plan, test::GridTable(300.0, {20.0}));
  // A non-empty reason marks the table as not owned by the flow. Its block still comes last in the
  // plan, yet only table 0 becomes eligible, although the first flag is false.
  fixture.plan.tableReasons[1] = "table_overlaps_text";
  const auto candidates = ClassifyNaturalTableCandidates(fixture.page, fixture.plan, false, true);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].eligible, 1);
  EXPECT_EQ(candidates[0].reason, kCompleteNaturalBody);
  EXPECT_EQ(candidates[1].eligible, 0);
  EXPECT_EQ(candidates[1].reason, kNotTerminalNaturalTable);
}

TEST(ClassifyNaturalTableCandidates, OnlyATerminalOwnedTableTakesTheTerminalPath) {
  {
    TerminalTablePage fixture;
    const auto candidates = ClassifyNaturalTableCandidates(fixture.page, fixture.plan, false, false);
    EXPECT_EQ(candidates.at(0).reason, kIncompleteNaturalOwnership);
  }
  {
    TerminalTablePage fixture;
    // This block follows the table's block and its line starts at 750, below the table's bottom of
    // 740, so the table is no longer terminal.
    test::AddParagraph(fixture.page, fixture.plan, test::LineParagraph(750.0));
    EXPECT_EQ(fixture.Classify().reason, kNotTerminalNaturalTable);
  }
  {
    TerminalTablePage fixture;
    fixture.plan.tableReasons[0] = "table_overlaps_text";
    EXPECT_EQ(fixture.Classify().reason, kNotTerminalNaturalTable);
  }
  {
    TerminalTablePage fixture;
    const NaturalTableCandidate candidate = fixture.Classify();
    EXPECT_EQ(candidate.eligible, 1);
    EXPECT_EQ(candidate.reason, kTerminalTableAfterPositionedPrefix);
    EXPECT_DOUBLE_EQ(candidate.positioned_prefix_bottom, 112.0);  // the paragraph's bottom
  }
}

TEST(ClassifyNaturalTableCandidates, FixedContentMustEndAQuarterPointAboveTheTable) {
  struct Case {
    const char* name;
    std::function<void(layout::Page&, PageFlowPlan&)> change;
    std::string_view reason;
    double prefix_bottom;  // when eligible
  };
  // The paragraph starts at 100, so its height is the wanted bottom less 100. With the quarter
  // point added, 699.75 gives exactly 700 and passes, while 699.8 gives 700.05 and is refused.
  const auto paragraph_ending = [](double bottom) {
    return [bottom](layout::Page& page, PageFlowPlan&) { page.paragraphs[0].height = bottom - 100.0; };
  };
  // The box path ends at 685. A round join adds the full stroke width, 685 + 2 = 687. A miter join
  // multiplies that by the limit, 685 + 2 x 10 = 705, which is past the table top at 700.
  const auto shape = [](std::uint32_t join) {
    return [join](layout::Page& page, PageFlowPlan&) {
      layout::Shape box = test::StrokedBox(600.0, 85.0);  // path ends 15 pt above the table
      box.stroke_width = 2.0;
      box.miter_limit = 10.0;
      box.line_join = join;
      page.shapes.push_back(box);
    };
  };
  const Case cases[] = {
      {"paragraph 0.25 pt above", paragraph_ending(699.75), kTerminalTableAfterPositionedPrefix, 699.75},
      {"paragraph 0.2 pt above", paragraph_ending(699.8), kBodyTextReachesTable, 0.0},
      {"margin paragraph may reach down",
       [](layout::Page& page, PageFlowPlan& plan) {
         // The paragraph now ends at 750, inside the table, but its non-zero margin role keeps it
         // out of the body text check.
         page.paragraphs[0].height = 650.0;
         plan.paragraphMarginRoles[0] = 2;
       },
       kTerminalTableAfterPositionedPrefix, 0.0},
      {"miter join reaches 20 pt down", shape(0), kPositionedPaintReachesTable, 0.0},
      {"round join reaches 2 pt down", shape(1), kTerminalTableAfterPositionedPrefix, 687.0},
      {"stroke with infinite width",
       [](layout::Page& page, PageFlowPlan&) {
         // The box ends at 210, far above the table, so the infinite width alone causes the
         // refusal.
         layout::Shape box = test::StrokedBox(200.0, 10.0);
         box.stroke_width = std::numeric_limits<double>::infinity();
         page.shapes.push_back(box);
       },
       kUnsupportedPositionedStroke, 0.0},
      {"loose run over the table",
       [](layout::Page& page, PageFlowPlan&) { page.text_runs.push_back(test::RunOver(72, 100, 705, 10, 10)); },
       kPositionedTextReachesTable, 0.0},
      {"flipped picture far above",
       [](layout::Page& page, PageFlowPlan&) {
         page.images.push_back(test::BoxPicture(200.0, 50.0));
         // The flip alone decides: the same picture unflipped is accepted in the next case and
         // moves the prefix bottom to 250.
         page.images.back().flip_vertical = true;
       },
       kPositionedImageReachesTable, 0.0},
      {"plain picture above",
       [](layout::Page& page, PageFlowPlan&) { page.images.push_back(test::BoxPicture(200.0, 50.0)); },
       kTerminalTableAfterPositionedPrefix, 250.0},
      {"another table overlapping",
       [](layout::Page& page, PageFlowPlan& plan) {
         // Spans 690 to 710 and so crosses the table top at 700. It gets no native block, which
         // leaves the first table terminal.
         page.tables.push_back(test::GridTable(690.0, {20.0}));
         plan.tableReasons.emplace_back("table_overlaps_text");
       },
       kOtherTableReachesTable, 0.0},
      {"link over the table",
       [](layout::Page& page, PageFlowPlan&) {
         layout::LinkRegion link;
         link.x0 = 72, link.y0 = 710, link.x1 = 100, link.y1 = 720;
         page.link_regions.push_back(link);
       },
       kPositionedLinkReachesTable, 0.0},
      {"native link over the table",
       [](layout::Page& page, PageFlowPlan& plan) {
         layout::LinkRegion link;
         link.x0 = 72, link.y0 = 710, link.x1 = 100, link.y1 = 720;
         page.link_regions.push_back(link);
         // Same link as in the case before, but marked native it is not fixed content, and the
         // prefix bottom stays at 112.
         plan.nativeLinks = {true};
       },
       kTerminalTableAfterPositionedPrefix, 112.0},
      {"block in another column",
       [](layout::Page&, PageFlowPlan& plan) { plan.nativeBlocks[0].column = 1; }, kIncompatibleNaturalBlockContext,
       0.0},
      {"border wider than the table",
       [](layout::Page& page, PageFlowPlan&) {
         page.tables[0].cells[0].left_border.present = true;
         // 41 pt exceeds the table's 40 pt height, though not its 200 pt width.
         page.tables[0].cells[0].left_border.width = 41.0;
       },
       kUnsupportedTableBorder, 0.0},
      {"grid that does not add up",
       [](layout::Page& page, PageFlowPlan&) { page.tables[0].height = 60.0; }, kInvalidTableGeometry, 0.0},
  };
  for (const Case& c : cases) {
    TerminalTablePage fixture;
    c.change(fixture.page, fixture.plan);
    const NaturalTableCandidate candidate = fixture.Classify();
    EXPECT_EQ(candidate.reason, c.reason) << c.name;
    EXPECT_EQ(candidate.eligible, c.reason == kTerminalTableAfterPositionedPrefix ? 1 : 0) << c.name;
    // A prefix bottom of 0.0 in a case means that the value is not compared, as for the margin
    // paragraph.
    if (candidate.eligible && c.prefix_bottom > 0.0) {
      EXPECT_DOUBLE_EQ(candidate.positioned_prefix_bottom, c.prefix_bottom) << c.name;
    }
  }
}

TEST(ClassifyNaturalTableCandidates, WordBottomMayPassTheBodyBottomByHalfAPoint) {
  // Body bottom 792 - 36 = 756; the 40 pt table ends 0.4 pt or 0.6 pt below.
  for (const auto& [top, reason] : {std::pair{716.4, kTerminalTableAfterPositionedPrefix},
                                    std::pair{716.6, kTableExceedsBodyBoundary}}) {
    TerminalTablePage fixture;
    // Only the top moves; the rows still add up to the height, so the geometry check does not
    // answer first.
    fixture.page.tables[0].top = top;
    EXPECT_EQ(fixture.Classify().reason, reason) << top;
  }
}

TEST(ExtendPositionedPrefix, KeepsTheLargestBottomAndRefusesBrokenBoxes) {
  NaturalTableCandidate candidate;
  // The bottom is top plus height plus reach: 10 + 20 + 2 = 32. The next box ends at 5 and must
  // not lower it.
  EXPECT_TRUE(ExtendPositionedPrefix(0, 10, 5, 20, 2, 100, candidate));
  EXPECT_TRUE(ExtendPositionedPrefix(0, 0, 5, 5, 0, 100, candidate));
  EXPECT_EQ(candidate.positioned_prefix_bottom, 32.0);
  // A negative width or a NaN coordinate is refused, and the candidate keeps its earlier bottom.
  EXPECT_FALSE(ExtendPositionedPrefix(0, 10, -1, 20, 0, 100, candidate));
  EXPECT_FALSE(ExtendPositionedPrefix(0, std::numeric_limits<double>::quiet_NaN(), 1, 1, 0, 100, candidate));
  EXPECT_EQ(candidate.positioned_prefix_bottom, 32.0);
}

}  // namespace
}  // namespace nxpdf::docx
