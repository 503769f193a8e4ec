#include "docx/planning/natural/page_natural_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx/planning/natural/page_anchor.h"
#include "docx/planning/natural/story_block_dump.h"
#include "docx/positioned/positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

using test::DumpStoryBlocks;

// One line per run, `pitch` apart; the run's box is one pitch high and its
// size 1/1.2 of it, so the first line needs no offset and every line one
// pitch of flow height.
layout::Paragraph Lines(std::vector<std::string> texts, double left, double top, double pitch) {
  std::vector<layout::TextRun> runs;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    runs.push_back(test::positioned::PlainRun(left, top + pitch * static_cast<double>(i), 300.0, pitch / 1.2, texts[i]));
    runs.back().height = pitch;
  }
  layout::Paragraph p = test::positioned::ParagraphOf(std::move(runs));
  p.line_height = pitch;
  return p;
}

layout::LayoutTable Table(double left, double top, double width, std::vector<double> rows) {
  layout::LayoutTable t;
  t.left = left;
  t.top = top;
  t.width = width;
  t.column_widths = {width / 2, width / 2};
  t.row_heights = rows;
  for (double h : rows) t.height += h;
  t.cells.resize(2 * rows.size());
  return t;
}

NativeBlock Block(FlowBlockKind kind, std::uint64_t index, std::uint64_t column = 0, bool full_width = false) {
  NativeBlock b;
  b.kind = kind;
  b.index = index;
  b.column = column;
  b.full_width = full_width;
  return b;
}

// A letter page whose body starts at 72 pt, one inch margins, every
// paragraph and table flowing.
PageFlowPlan SingleColumnPlan(const layout::Page& page) {
  PageFlowPlan plan;
  plan.enabled = true;
  plan.flow.top_margin = 72.0;
  plan.flow.bottom_margin = 72.0;
  plan.flow.left_margin = 72.0;
  plan.flow.right_margin = 72.0;
  plan.paragraphReasons.assign(page.paragraphs.size(), "");
  plan.paragraphMarginRoles.assign(page.paragraphs.size(), 0);
  plan.tableReasons.assign(page.tables.size(), "");
  plan.nativeImages.assign(page.images.size(), true);
  return plan;
}

// The walk over one page on its own, with the section state it shares.
struct PageWalk {
  const Document& document;
  NaturalStoryLayout story;
  bool section_emitted = false;
  std::uint64_t section_first = 0;

  explicit PageWalk(const Document& d) : document(d) { story.boundary_proofs.resize(d.pages.size()); }

  PageNaturalContext Context(std::uint64_t page) {
    const PageFlowPlan& plan = document.page_flow_plans[page];
    return PageNaturalContext{
        .document = document,
        .page = document.pages[page],
        .plan = plan,
        .story = story,
        .page_break_before = page > 0,
        .page_index = page,
        .complete_flow_order = IsCompleteFlowOrder(plan),
        .multi_column = plan.flow.column_count > 1,
        .section_after = false,
        .next_multi_column = false,
        .section_emitted = section_emitted,
        .section_first = section_first,
    };
  }

  // Walks `page` with the given placements (planned by the walk when none)
  // and returns the dump of every block so far.
  std::vector<std::string> Walk(std::uint64_t page, PageNaturalPlacements* placed, bool anchored) {
    PageNaturalContext context = Context(page);
    context.placements = placed;
    PlanPageNaturalBlocks(context, anchored);
    return DumpStoryBlocks(story.blocks);
  }
};

// A heading, a paragraph of two lines, a table, a picture and a closing
// line, each placed at its source top: the Word position after each block
// (previous bottom + space before, plus the 1-twip carrier of a table) is
// worked out by hand in the comments.
TEST(PageNativeBlocks, SingleColumnBlocksLandAtTheirSourceTops) {
  Document document;
  layout::Page page;
  page.paragraphs.push_back(Lines({"Heading"}, 72, 72, 18));                         // 72..90
  page.paragraphs.push_back(Lines({"Body line one", "Body line two"}, 72, 100, 12));  // 100..124
  page.paragraphs.push_back(Lines({"Closing"}, 72, 262, 12));
  page.tables.push_back(Table(72, 140, 468, {20, 20}));  // 140..180 in Word
  page.images.push_back(test::positioned::PictureAt(100, 200, 80, 50));      // 200..250
  PageFlowPlan plan = SingleColumnPlan(page);
  plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0), Block(FlowBlockKind::kTextContainer, 1),
                       Block(FlowBlockKind::kTable, 0), Block(FlowBlockKind::kPicture, 0),
                       Block(FlowBlockKind::kTextContainer, 2)};
  document.pages.push_back(page);
  document.page_flow_plans.push_back(plan);

  PageWalk walk(document);
  EXPECT_EQ(walk.Walk(0, nullptr, false), (std::vector<std::string>{
                                                    // body top 72 + 0
                                                    "paragraph page=0 before=0 new-page \"Heading\"",
                                                    // 90 + 10 = 100
                                                    "paragraph page=0 before=200 \"Body line one\"",
                                                    // 124 + 15.95 + 0.05 (the spacer's line) = 140
                                                    "spacer before=319",
                                                    "table page=0 indent=0",
                                                    // 180 + 20 = 200
                                                    "picture page=0 before=400 keep-next",
                                                    // 250 + 12 = 262
                                                    "paragraph page=0 before=240 \"Closing\"",
                                                }));
}

// The walk takes the containers its placements hold over; walked again
// with those placements (containers gone), or without any, it writes the
// same blocks, copying the paragraphs itself.
TEST(PageNativeBlocks, PlacedContainersAreTakenOverWithoutChangingTheBlocks) {
  Document document;
  layout::Page page;
  page.paragraphs.push_back(Lines({"Heading"}, 72, 72, 18));
  page.paragraphs.push_back(Lines({"Body line one", "Body line two"}, 72, 100, 12));
  page.images.push_back(test::positioned::PictureAt(100, 140, 80, 50));
  PageFlowPlan plan = SingleColumnPlan(page);
  plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0), Block(FlowBlockKind::kPicture, 0),
                       Block(FlowBlockKind::kTextContainer, 1)};
  document.pages.push_back(page);
  document.page_flow_plans.push_back(plan);

  PageNaturalPlacements placed = PlacePageNaturalBlocks(document, document.pages[0], plan);
  ASSERT_EQ(placed.containers.size(), 3u);
  EXPECT_EQ(placed.containers[0].size(), 1u);
  EXPECT_TRUE(placed.containers[1].empty());  // a picture has none
  ASSERT_EQ(placed.containers[2].size(), 1u);
  EXPECT_EQ(placed.containers[2][0].paragraph->runs.size(), 2u);

  PageWalk own(document);
  const std::vector<std::string> expected = own.Walk(0, nullptr, false);
  ASSERT_FALSE(expected.empty());
  PageWalk taking(document);
  EXPECT_EQ(taking.Walk(0, &placed, false), expected);
  EXPECT_TRUE(placed.containers[0].empty());
  EXPECT_TRUE(placed.containers[2].empty());
  PageWalk again(document);
  EXPECT_EQ(again.Walk(0, &placed, false), expected);
  std::vector<const NaturalParagraphBlock*> paragraphs;
  for (const StoryBlock& block : again.story.blocks) {
    if (const auto* paragraph = std::get_if<NaturalParagraphBlock>(&block)) paragraphs.push_back(paragraph);
  }
  ASSERT_EQ(paragraphs.size(), 2u);
  ASSERT_EQ(paragraphs[1]->pieces.size(), 1u);
  ASSERT_EQ(paragraphs[1]->pieces[0].paragraph->runs.size(), 2u);
  EXPECT_EQ(paragraphs[1]->pieces[0].paragraph->runs[1].text, "Body line two");
}

// Two pages of one paragraph each, flowing directly (nothing to anchor):
// pages of one size are separated by a page break on the first paragraph;
// another size or a page label that does not follow on ends the first
// page with a section of its own. The document closes with the last
// page's flow, a next-page section of two pages.
TEST(PageNativeBlocks, PagesBreakOrStartSections) {
  struct Case {
    const char* name;
    double second_width;
    std::optional<layout::PageLabel> first_label, second_label;
    std::vector<std::string> dump;
  };
  const Case cases[] = {
      {"same size", 612.0, std::nullopt, std::nullopt,
       {"paragraph page=0 before=0 new-page \"First\"", "paragraph page=1 before=0 new-page page-break \"Second\"",
        "section type=1 top=1440 cols=1 first"}},
      {"same size within half a twip", 612.02, std::nullopt, std::nullopt,
       {"paragraph page=0 before=0 new-page \"First\"", "paragraph page=1 before=0 new-page page-break \"Second\"",
        "section type=1 top=1440 cols=1 first"}},
      {"labels 3 then 4", 612.0, layout::PageLabel{1, 3, ""}, layout::PageLabel{1, 4, ""},
       {"paragraph page=0 before=0 new-page \"First\"", "paragraph page=1 before=0 new-page page-break \"Second\"",
        "section type=1 top=1440 cols=1 first label=3"}},
      {"another size", 792.0, std::nullopt, std::nullopt,
       {"paragraph page=0 before=0 new-page \"First\"", "section type=1 top=1440 cols=1 first own",
        "paragraph page=1 before=0 new-page \"Second\"", "section type=1 top=1440 cols=1"}},
      {"labels 3 then 5", 612.0, layout::PageLabel{1, 3, ""}, layout::PageLabel{1, 5, ""},
       {"paragraph page=0 before=0 new-page \"First\"", "section type=1 top=1440 cols=1 first own label=3",
        "paragraph page=1 before=0 new-page \"Second\"", "section type=1 top=1440 cols=1 label=5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    for (int i = 0; i < 2; ++i) {
      layout::Page page;
      page.width = i == 0 ? 612.0 : c.second_width;
      page.page_label = i == 0 ? c.first_label : c.second_label;
      page.paragraphs.push_back(Lines({i == 0 ? "First" : "Second"}, 72, 72, 12));
      PageFlowPlan plan = SingleColumnPlan(page);
      plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0)};
      document.pages.push_back(page);
      document.page_flow_plans.push_back(plan);
    }
    NaturalStoryLayout story;
    story.boundary_proofs.resize(2);
    LayoutPageLockedStory(document, story);
    EXPECT_EQ(DumpStoryBlocks(story.blocks), c.dump);
  }
}

// Hand-made placements: the walk reads the native flow and the placements
// it is given and nothing else.
PageNaturalPlacements Placed(const PageFlowPlan& plan, PageNaturalFlow flow, std::vector<FlowPlacement> placements) {
  PageNaturalPlacements placed;
  placed.flow = std::move(flow);
  placed.placements = std::move(placements);
  placed.written.assign(plan.nativeBlocks.size(), 1);
  return placed;
}

FlowPlacement At(std::int64_t before_twips, double exit) {
  FlowPlacement p;
  p.valid = true;
  p.before_twips = before_twips;
  p.exit_cursor = exit;
  return p;
}

TEST(PageNativeBlocks, CompleteTwoColumnOrderBecomesOneLayoutTableRow) {
  Document document;
  for (int i = 0; i < 2; ++i) {  // a second page follows, so the page closes its section
    layout::Page page;
    page.paragraphs.push_back(Lines({"Left one"}, 72, 72, 12));
    page.paragraphs.push_back(Lines({"Left two"}, 72, 96, 12));
    page.paragraphs.push_back(Lines({"Right one"}, 317.67, 72, 12));
    document.pages.push_back(page);
  }
  PageFlowPlan plan = SingleColumnPlan(document.pages[0]);
  plan.flow.column_count = 2;
  // 222.33 + 23.34 + 222.33 = 468: rounded one by one they would make
  // 4447 + 467 + 4447 = 9361 twips; the boundaries 4447, 4913 and 9360 keep
  // the total.
  plan.flow.column_widths = {222.33, 222.33};
  plan.flow.column_gaps = {23.34};
  plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0, 0), Block(FlowBlockKind::kTextContainer, 1, 0),
                       Block(FlowBlockKind::kTextContainer, 2, 1)};
  ASSERT_TRUE(IsCompleteFlowOrder(plan));
  document.page_flow_plans = {plan, plan};

  PageNaturalFlow flow;
  static_cast<DocumentFlow&>(flow) = plan.flow;
  flow.top_margin = 0.0;            // a complete column order moves the body top to 0
  flow.column_section_top = 72.0;
  PageNaturalPlacements placed = Placed(plan, flow, {At(0, 84), At(240, 108), At(0, 84)});

  PageWalk walk(document);
  EXPECT_EQ(walk.Walk(0, &placed, false), (std::vector<std::string>{
                                                    // 72 - 0 - 0.05 = 71.95 pt
                                                    "spacer before=1439 bookmarks",
                                                    "layout-table 4447 466 4447",
                                                    "cell 4447",
                                                    "paragraph page=0 before=0 \"Left one\"",
                                                    "paragraph page=0 before=240 \"Left two\"",
                                                    "cell-end",
                                                    "gap-cell 466",
                                                    "cell 4447",
                                                    "paragraph page=0 before=0 \"Right one\"",
                                                    "cell-end",
                                                    "layout-table-end",
                                                    "section type=1 top=0 cols=1 first own",
                                                }));
  EXPECT_TRUE(walk.section_emitted);
  EXPECT_EQ(walk.section_first, 1u);

  // Each column paragraph flows in a one-column section between its
  // column's edges: 317.67 = 72 + 222.33 + 23.34 from the left, and
  // 612 - 317.67 - 222.33 = 72 from the right.
  const auto& right = std::get<NaturalParagraphBlock>(walk.story.blocks[8]);
  EXPECT_EQ(right.section_flow.column_count, 1u);
  EXPECT_TRUE(right.section_flow.column_widths.empty());
  EXPECT_NEAR(right.section_flow.left_margin, 317.67, 1e-9);
  EXPECT_NEAR(right.section_flow.right_margin, 72.0, 1e-9);
}

TEST(PageNativeBlocks, ContentsEntriesSitInsideTheirControl) {
  Document document;
  layout::Page page;
  page.paragraphs.push_back(Lines({"Contents"}, 72, 72, 18));
  page.paragraphs.push_back(Lines({"1 Scope ........ 3"}, 72, 120, 12));
  page.paragraphs.push_back(Lines({"2 Terms ........ 5"}, 72, 132, 12));
  page.paragraphs.push_back(Lines({"Body text"}, 72, 149, 12));
  PageFlowPlan plan = SingleColumnPlan(page);
  plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0), Block(FlowBlockKind::kTextContainer, 1),
                       Block(FlowBlockKind::kTextContainer, 2), Block(FlowBlockKind::kTextContainer, 3)};
  document.pages.push_back(page);
  document.page_flow_plans.push_back(plan);

  PageNaturalFlow flow;
  static_cast<DocumentFlow&>(flow) = plan.flow;
  // The first entry stands 30 pt below the heading.
  PageNaturalPlacements placed = Placed(plan, flow, {At(0, 90), At(600, 132), At(0, 144), At(100, 161)});
  PageWalk walk(document);
  EXPECT_EQ(walk.Walk(0, &placed, true), (std::vector<std::string>{
                                                    "paragraph page=0 before=0 \"Contents\"",
                                                    // 600 twips in the fewest chunks of at most 240
                                                    "gap 200 200 200",
                                                    "contents-open",
                                                    "paragraph page=0 before=0 \"1 Scope ........ 3\"",
                                                    "paragraph page=0 before=0 \"2 Terms ........ 5\"",
                                                    "contents-close",
                                                    "paragraph page=0 before=100 \"Body text\"",
                                                }));
}

TEST(PageNativeBlocks, ContentsGapCarriesSpaceAndPageBreakBeforeTheControl) {
  struct Case {
    const char* name;
    bool open, contents;
    double space;
    bool page_break;
    std::vector<std::string> dump;
    double space_left;
    bool break_left;
  };
  const Case cases[] = {
      {"30 pt before the first entry", false, true, 30.0, false, {"gap 200 200 200", "contents-open"}, 0.0, false},
      {"13 pt: two chunks of 130", false, true, 13.0, false, {"gap 130 130", "contents-open"}, 0.0, false},
      {"a page break alone: one twip", false, true, 0.0, true, {"gap 1p", "contents-open"}, 0.0, false},
      {"500 twips: three chunks, the page break on the first only", false, true, 25.0, true,
       {"gap 167p 167 166", "contents-open"}, 0.0, false},
      {"no space: the control opens", false, true, 0.0, false, {"contents-open"}, 0.0, false},
      {"control open: space stays with the entry", true, true, 6.0, false, {}, 6.0, false},
      {"another paragraph closes the control", true, false, 6.0, true, {"contents-close"}, 6.0, true},
      {"another paragraph, control closed", false, false, 6.0, false, {}, 6.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NaturalStoryLayout story;
    bool open = c.open;
    const ContentsGap left = AppendContentsGap(story, open, c.contents, c.space, c.page_break);
    EXPECT_EQ(DumpStoryBlocks(story.blocks), c.dump);
    EXPECT_EQ(open, c.contents);
    EXPECT_EQ(left.space_before, c.space_left);
    EXPECT_EQ(left.page_break, c.break_left);
  }
}

TEST(PageNativeBlocks, ProvenBoundaryGivesTheFirstParagraphItsSpacing) {
  Document document;
  layout::Page page;
  page.paragraphs.push_back(Lines({"• continued item"}, 72, 72, 12));
  page.paragraphs.push_back(Lines({"• next item"}, 72, 84, 12));
  PageFlowPlan plan = SingleColumnPlan(page);
  plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0), Block(FlowBlockKind::kTextContainer, 1)};
  document.pages = {page, page};
  document.page_flow_plans = {plan, plan};
  PageNaturalFlow flow;
  static_cast<DocumentFlow&>(flow) = plan.flow;
  PageNaturalPlacements placed = Placed(plan, flow, {At(40, 84), At(0, 96)});

  PageWalk walk(document);
  walk.story.boundary_proofs[1].enabled = true;
  walk.story.boundary_proofs[1].first_before_twips = 7;
  EXPECT_EQ(walk.Walk(1, &placed, false),
            (std::vector<std::string>{"paragraph page=1 before=7 new-page page-break proven \"• continued item\"",
                                      "paragraph page=1 before=0 \"• next item\""}));
}

TEST(PageNativeBlocks, TableTenPointsBelowTheCursorGetsItsSpacer) {
  Document document;
  layout::Page page;
  page.paragraphs.push_back(Lines({"Above"}, 72, 72, 12));
  page.tables.push_back(Table(90, 94, 400, {20}));
  PageFlowPlan plan = SingleColumnPlan(page);
  plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0), Block(FlowBlockKind::kTable, 0)};
  document.pages.push_back(page);
  document.page_flow_plans.push_back(plan);
  PageNaturalFlow flow;
  static_cast<DocumentFlow&>(flow) = plan.flow;
  PageNaturalPlacements placed = Placed(plan, flow, {At(0, 84), FlowPlacement{}});
  PageWalk walk(document);
  // 94 - 84 - 0.05 = 9.95 pt; the table stands 18 pt right of the margin.
  EXPECT_EQ(walk.Walk(0, &placed, true),
            (std::vector<std::string>{"paragraph page=0 before=0 \"Above\"", "spacer before=199",
                                      "table page=0 indent=360"}));
}

// The emitted-geometry cursor writes no block for an entry that could not
// be placed: here a table whose cells do not fill its grid has no row plan.
// Page-locked layout keeps that table positioned, so its text is not lost.
TEST(PageNativeBlocks, UnplacedTableStaysPositioned) {
  Document document;
  document.flow_cursor_model = 2;
  layout::Page page;
  page.paragraphs.push_back(Lines({"Placed"}, 72, 72, 12));
  page.tables.push_back(Table(72, 100, 400, {20, 20}));
  page.tables.back().cells.pop_back();  // 3 cells for 2 x 2
  page.tables.back().cells.front().runs.push_back(page.paragraphs.front().runs.front());
  PageFlowPlan plan = SingleColumnPlan(page);
  plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0), Block(FlowBlockKind::kTable, 0)};
  document.pages.push_back(page);
  document.page_flow_plans.push_back(plan);

  NaturalStoryLayout story;
  story.boundary_proofs.resize(1);
  LayoutPageLockedStory(document, story);
  const std::vector<std::string> dump = DumpStoryBlocks(story.blocks);
  EXPECT_EQ(dump, (std::vector<std::string>{
                      "anchor page=0",
                      "item kind=4",
                      "anchor-end",
                      // the flow starts 0.05 pt below the page top: 72 - 0.05 = 71.95 pt
                      "paragraph page=0 before=1439 occupancy \"Placed\"",
                      "section type=0 top=1440 cols=1 first",
                  }));
}

// Whatever flows but is not written by the page's native flow stays
// positioned: a flowing paragraph that no native block names, or a member
// of a graphic group that no native block carries.
TEST(PageNativeBlocks, FlowingElementsTheFlowDoesNotWriteStayPositioned) {
  struct Case {
    const char* name;
    void (*change)(PageFlowPlan&);
  };
  const Case cases[] = {
      {"flowing paragraph without a native block", [](PageFlowPlan&) {}},
      {"member of a graphic group without a native block",
       [](PageFlowPlan& plan) {
         plan.paragraphReasons[1] = "graphic_group";
         plan.nativeGraphicGroups.push_back({72, 96, 300, 12, {}, {1}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    layout::Page page;
    page.paragraphs.push_back(Lines({"First"}, 72, 72, 12));
    page.paragraphs.push_back(Lines({"Second"}, 72, 96, 12));
    PageFlowPlan plan = SingleColumnPlan(page);
    plan.nativeBlocks = {Block(FlowBlockKind::kTextContainer, 0)};
    c.change(plan);
    document.pages.push_back(page);
    document.page_flow_plans.push_back(plan);
    NaturalStoryLayout story;
    story.boundary_proofs.resize(1);
    LayoutPageLockedStory(document, story);
    EXPECT_EQ(DumpStoryBlocks(story.blocks), (std::vector<std::string>{
                                                 "anchor page=0",
                                                 "item kind=3",
                                                 "anchor-end",
                                                 "paragraph page=0 before=0 \"First\"",
                                                 "section type=0 top=1440 cols=1 first",
                                             }));
  }
}

// A Word column section whose columns the flow does not fill in order (the
// text of the other columns stays positioned): Word fills the columns from
// the first, so a paragraph of a later column needs one column break for
// every column it passes, the first paragraph of the page too. Without them
// the third column's text is drawn over the first. Columns that end early
// are written as one column, where a column break would be a page break.
TEST(PageNativeBlocks, ParagraphsOfALaterColumnBreakToTheirColumn) {
  struct Case {
    const char* name;
    std::uint64_t columns;
    std::vector<std::uint64_t> block_columns;  // one paragraph each; 9 is full width
    bool anchored;
    std::vector<std::string> dump;
  };
  const Case cases[] = {
      {"third of three columns alone", 3, {2, 2}, true,
       {"spacer before=0 column-break", "paragraph page=0 before=0 column-start \"p0\"",
        "paragraph page=0 before=0 \"p1\""}},
      {"first, then third of three", 3, {0, 2}, true,
       {"paragraph page=0 before=0 \"p0\"", "spacer before=0 column-break",
        "paragraph page=0 before=0 column-start \"p1\""}},
      {"first, then second of three", 3, {0, 1}, true,
       {"paragraph page=0 before=0 \"p0\"", "paragraph page=0 before=0 column-start \"p1\""}},
      {"second of two alone", 2, {1}, true, {"paragraph page=0 before=0 column-start \"p0\""}},
      {"third of three alone, no anchor paragraph", 3, {2}, false,
       {"spacer before=0 column-break bookmarks", "paragraph page=0 before=0 column-start \"p0\""}},
      {"columns that end early", 3, {2, 9}, true,
       {"paragraph page=0 before=0 \"p0\"", "paragraph page=0 before=0 \"p1\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    layout::Page page;
    PageFlowPlan plan;
    std::vector<FlowPlacement> placements;
    for (std::size_t i = 0; i < c.block_columns.size(); ++i) {
      const std::uint64_t column = c.block_columns[i];
      const bool full_width = column == 9;
      const double left = full_width ? 72.0 : 72.0 + 162.0 * static_cast<double>(column);
      page.paragraphs.push_back(Lines({"p" + std::to_string(i)}, left, 72.0 + 24.0 * static_cast<double>(i), 12));
      plan.nativeBlocks.push_back(Block(FlowBlockKind::kTextContainer, i, full_width ? 0 : column, full_width));
      placements.push_back(At(0, 84.0 + 24.0 * static_cast<double>(i)));
    }
    const std::vector<NativeBlock> blocks = plan.nativeBlocks;
    plan = SingleColumnPlan(page);
    plan.nativeBlocks = blocks;
    plan.flow.column_count = c.columns;
    plan.flow.column_widths.assign(c.columns, c.columns == 3 ? 144.0 : 225.0);
    plan.flow.column_gaps.assign(c.columns - 1, 18.0);
    ASSERT_FALSE(IsCompleteFlowOrder(plan));
    document.pages.push_back(page);
    document.page_flow_plans.push_back(plan);
    PageNaturalFlow flow;
    static_cast<DocumentFlow&>(flow) = plan.flow;
    flow.column_section_top = 72.0;
    PageNaturalPlacements placed = Placed(plan, flow, placements);
    PageWalk walk(document);
    EXPECT_EQ(walk.Walk(0, &placed, c.anchored), c.dump);
  }
}

}  // namespace
}  // namespace nxpdf::docx
