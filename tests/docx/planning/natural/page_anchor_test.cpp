/*
 * Checks how page content that does not flow becomes a Word story: an anchor paragraph for each
 * page, its positioned items in painting order, and section breaks where the page size changes.
 * Small builders make pages with chosen paint orders, LayOut runs the page-locked layout on them,
 * and the tests read the resulting blocks by variant index, item kind or element pointer. Those
 * pointers lead into the document or into the story's paragraph store, so both must stay alive
 * during the checks. The last two tests use the outer entry points, down to compiled text boxes
 * and their width fits.
 */
#include "docx/planning/natural/page_anchor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/story_layout_driver.h"
#include "docx/planning/placement/native_flow_fixture.h"

namespace nxpdf::docx {
namespace {

// A paint order of 0 stands for unknown, so callers pass 1 or more unless they want that case. The
// fixed height of 12 is what the box checks on split paragraphs count on.
layout::TextRun MakeRun(std::uint64_t paint_order, double left, double top, double width) {
  layout::TextRun run;
  run.text = "word";
  run.paint_order = paint_order;
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = 12.0;
  run.font_size = 10.0;
  return run;
}

// The first run sets left, top and paint order, so the list must not be empty, and that run must
// be the leftmost and topmost for the box to enclose them all. Width and height then grow to the
// farthest right and bottom edge: runs at 72, 140 and 300 with widths 60, 30 and 30 give 300 + 30
// - 72 = 258.
layout::Paragraph Paragraph(std::vector<layout::TextRun> runs) {
  layout::Paragraph p;
  p.runs = std::move(runs);
  // Read from p.runs, because the parameter has already been moved from.
  p.paint_order = p.runs.front().paint_order;
  p.left = p.runs.front().left;
  p.top = p.runs.front().top;
  p.width = p.runs.front().width;
  p.height = 12.0;
  for (const auto& r : p.runs) {
    p.width = std::max(p.width, r.left + r.width - p.left);
    p.height = std::max(p.height, r.top + r.height - p.top);
  }
  return p;
}

// Takes a corner and a size, not two corners: left 90, top 95, w 250, h 40 covers 90..340 x
// 95..135.
layout::Shape FilledShape(std::uint64_t paint_order, double left, double top, double w, double h) {
  layout::Shape s;
  s.fills = true;
  s.paint_order = paint_order;
  s.left = left;
  s.top = top;
  s.width = w;
  s.height = h;
  return s;
}

// A page with one element of every positioned kind, far apart.
layout::Page EveryKind(std::uint64_t shape, std::uint64_t picture, std::uint64_t run, std::uint64_t paragraph,
                       std::uint64_t link, std::uint64_t attachment) {
  // Each argument is the paint order of the single element of that kind. The kinds go into
  // separate vectors, so the order of the statements here does not reach the layout; it is the
  // paint orders that can interleave them.
  layout::Page page;
  page.shapes.push_back(FilledShape(shape, 10, 10, 5, 5));
  layout::Image image;
  image.paint_order = picture;
  image.left = 300;
  image.top = 10;
  image.width = image.height = 5;
  page.images.push_back(image);
  page.text_runs.push_back(MakeRun(run, 10, 300, 20));
  page.paragraphs.push_back(Paragraph({MakeRun(paragraph, 300, 300, 20)}));
  // The link and the attachment get a paint order but no box, which is enough for each to become
  // an item.
  layout::LinkRegion region;
  region.paint_order = link;
  page.link_regions.push_back(region);
  layout::LayoutAttachment attachment_item;
  attachment_item.paint_order = attachment;
  page.attachments.push_back(attachment_item);
  return page;
}

// Returns the variant index of every block, so the expected numbers depend on the order of the
// alternatives in the block type: 0 is a section break, 2 an anchor start, 3 an anchor end and 14
// a positioned item. Reordering the alternatives means changing these numbers too.
std::vector<std::size_t> Tags(const NaturalStoryLayout& story) {
  std::vector<std::size_t> tags;
  for (const auto& block : story.blocks) tags.push_back(block.index());
  return tags;
}

// Skips anchors and section breaks, so the result lists just the positioned items in story order.
std::vector<PositionedItemKind> ItemKinds(const NaturalStoryLayout& story) {
  std::vector<PositionedItemKind> kinds;
  for (const auto& block : story.blocks)
    if (const auto* item = std::get_if<PositionedItemBlock>(&block)) kinds.push_back(item->kind);
  return kinds;
}

// The proofs are sized to one per page before the call, because this goes to the page-locked
// layout directly and not through the driver, which returns them sized. The story points into the
// document, so the document must outlive it and its pages must not be moved or resized meanwhile.
NaturalStoryLayout LayOut(const Document& document) {
  NaturalStoryLayout story;
  story.boundary_proofs.resize(document.pages.size());
  LayoutPageLockedStory(document, story);
  return story;
}

// One unknown order switches the whole page to gathering order, not just the element concerned.
// With orders 5, 2, 3, 1, 4, 6 the paragraph (1) comes first and the attachment (6) last. With the
// picture at 0, a plain numeric sort would put the picture first; the expected list starts with
// the shape instead.
TEST(PageAnchorItems, PositionedItemsFollowPaintOrderUnlessOneIsUnknown) {
  struct Case {
    const char* name;
    layout::Page page;
    std::vector<PositionedItemKind> kinds;
  };
  using enum PositionedItemKind;
  const Case cases[] = {
      {"all known: paint order", EveryKind(5, 2, 3, 1, 4, 6),
       {kParagraph, kPicture, kTextRun, kLinkRegion, kShape, kAttachment}},
      {"picture unknown: gathering order", EveryKind(5, 0, 3, 1, 4, 6),
       {kShape, kPicture, kTextRun, kParagraph, kLinkRegion, kAttachment}},
  };
  for (const Case& c : cases) {
    Document document;
    document.pages.push_back(c.page);
    const NaturalStoryLayout story = LayOut(document);
    EXPECT_EQ(ItemKinds(story), c.kinds) << c.name;
    // anchor start, six items, anchor end, closing section
    EXPECT_EQ(Tags(story), (std::vector<std::size_t>{2, 14, 14, 14, 14, 14, 14, 3, 0})) << c.name;
  }
}

// The sort has to be stable. Shapes are gathered before text runs, so of the two elements with
// order 4 the shape comes first, while the second shape, with order 2, moves ahead of both.
TEST(PageAnchorItems, EqualKeysKeepTheGatheringOrder) {
  layout::Page page;
  page.shapes.push_back(FilledShape(4, 10, 10, 5, 5));
  page.text_runs.push_back(MakeRun(4, 10, 300, 20));
  page.shapes.push_back(FilledShape(2, 50, 10, 5, 5));
  Document document;
  document.pages.push_back(page);
  const NaturalStoryLayout story = LayOut(document);
  std::vector<const void*> elements;
  for (const auto& block : story.blocks)
    if (const auto* item = std::get_if<PositionedItemBlock>(&block)) elements.push_back(item->element);
  const auto& p = document.pages[0];
  // Comparing addresses shows that the items refer to the page's own elements and not to copies.
  EXPECT_EQ(elements, (std::vector<const void*>{&p.shapes[1], &p.shapes[0], &p.text_runs[0]}));
}

// Covers the three ways a page can end: as the last page, before a page of the same size, and
// before a page of another size. Sizes are compared with a tolerance, because page sizes in points
// can differ by less than Word's unit of a twentieth of a point can express.
TEST(PageAnchorSections, BreaksBetweenPagesAndTheClosingSection) {
  layout::Page letter;  // 612 x 792
  layout::Page wide;
  wide.width = 792;
  wide.height = 612;
  layout::Page almost_letter;
  // The difference of 0.02 pt is 0.4 twip, so both widths round to 12240 twips.
  almost_letter.width = 612.02;  // less than half a twip wider
  letter.text_runs.push_back(MakeRun(1, 10, 10, 10));
  wide.text_runs.push_back(MakeRun(1, 10, 10, 10));
  almost_letter.text_runs.push_back(MakeRun(1, 10, 10, 10));

  {  // one page: only the closing section, first of the document, no type
    Document document;
    document.pages = {letter};
    const NaturalStoryLayout story = LayOut(document);
    const auto& start = std::get<PageAnchorStartBlock>(story.blocks.front());
    EXPECT_FALSE(start.page_break_before);
    EXPECT_FALSE(start.section.has_value());
    const auto& close = std::get<SectionBreakBlock>(story.blocks.back());
    EXPECT_EQ(close.page, &document.pages[0]);
    EXPECT_EQ(close.section_type, 0);
    EXPECT_TRUE(close.use_document_margins);
    EXPECT_FALSE(close.own_paragraph);
    EXPECT_FALSE(close.flow.has_value());
  }
  {  // same size (within half a twip): a page break, no section
    Document document;
    document.pages = {letter, almost_letter};
    const NaturalStoryLayout story = LayOut(document);
    std::vector<PageAnchorStartBlock> starts;
    for (const auto& b : story.blocks)
      if (const auto* s = std::get_if<PageAnchorStartBlock>(&b)) starts.push_back(*s);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_FALSE(starts[0].section.has_value());
    EXPECT_TRUE(starts[1].page_break_before);
    EXPECT_FALSE(starts[1].section.has_value());
    EXPECT_TRUE(std::get<SectionBreakBlock>(story.blocks.back()).use_document_margins);
  }
  {  // a size change: the first anchor paragraph ends a next-page section
    Document document;
    document.pages = {letter, wide};
    // Only the second page has a label, so finding number 7 on the closing section shows that the
    // label comes from the page that opens that section.
    document.pages[1].page_label = layout::PageLabel{1, 7, ""};
    const NaturalStoryLayout story = LayOut(document);
    std::vector<PageAnchorStartBlock> starts;
    for (const auto& b : story.blocks)
      if (const auto* s = std::get_if<PageAnchorStartBlock>(&b)) starts.push_back(*s);
    ASSERT_EQ(starts.size(), 2u);
    // The break sits on the first page's anchor paragraph because in Word a section's properties
    // belong to its last paragraph. It therefore describes page 0, the page it ends, and not the
    // page that follows.
    ASSERT_TRUE(starts[0].section.has_value());
    EXPECT_EQ(starts[0].section->section_type, 1);
    EXPECT_EQ(starts[0].section->page, &document.pages[0]);
    EXPECT_TRUE(starts[0].section->use_document_margins);
    EXPECT_FALSE(starts[0].space_run);  // the page has a run to anchor
    // The next-page section already starts a new page, so no page break is asked for as well.
    EXPECT_FALSE(starts[1].page_break_before);
    const auto& close = std::get<SectionBreakBlock>(story.blocks.back());
    EXPECT_EQ(close.page, &document.pages[1]);
    // The document margins go with the first section; here that one was closed on the first page's
    // anchor, so the closing section is the second and does not use them.
    EXPECT_FALSE(close.use_document_margins);
    ASSERT_TRUE(close.page_label.has_value());  // the label of the section's first page
    EXPECT_EQ(close.page_label->number, 7u);
  }
}

TEST(PageAnchorSections, EmptyPageGetsASpaceRunOnlyWhenASectionFollows) {
  layout::Page empty;
  layout::Page wide;
  // A different width is enough to start a new section; the height stays at its default.
  wide.width = 792;
  {
    // The first page has nothing to anchor, yet its paragraph must carry the section break, so it
    // is given a space run.
    Document document;
    document.pages = {empty, wide};
    const auto story = LayOut(document);
    EXPECT_TRUE(std::get<PageAnchorStartBlock>(story.blocks.front()).space_run);
  }
  {
    // Equal sizes need no section between the pages, and the anchor paragraph then stays without a
    // run.
    Document document;
    document.pages = {empty, empty};
    const auto story = LayOut(document);
    EXPECT_FALSE(std::get<PageAnchorStartBlock>(story.blocks.front()).space_run);
  }
}

// Both conditions must hold: the paragraph is wide compared with the page, and it lies close to
// the top or bottom edge. The paragraph is 12 pt high, so top 762 puts its bottom at 774 on a page
// 792 high, and both edges are within 48 pt of the page's end.
TEST(PageAnchorFlags, WideParagraphNearTheTopOrBottomEdgeIsInTheEdgeBand) {
  struct Case {
    double width;
    double top;
    bool edge_band;
  };
  const Case cases[] = {
      {500.0, 30.0, true},    // wider than 0.7 x 612 = 428.4, 30 pt below the top
      {500.0, 50.0, false},   // 50 pt is outside the 48 pt band
      {500.0, 762.0, true},   // 30 pt above the bottom edge
      {400.0, 30.0, false},   // not wide enough
  };
  for (const Case& c : cases) {
    Document document;
    document.pages.emplace_back();
    document.pages[0].paragraphs.push_back(Paragraph({MakeRun(1, 50.0, c.top, c.width)}));
    const auto story = LayOut(document);
    // Block 0 is the anchor start, so the page's single item is block 1.
    const auto& item = std::get<PositionedItemBlock>(story.blocks[1]);
    ASSERT_EQ(item.kind, PositionedItemKind::kParagraph);
    EXPECT_EQ(item.edge_band, c.edge_band) << c.width << " at " << c.top;
    EXPECT_FALSE(item.behind_text);
  }
}

TEST(PageAnchorFlags, MarginRoleParagraphIsInTheEdgeBandWhereverItStands) {
  // A narrow paragraph in mid-page, two lines cut around a shape painted
  // between them; its plan gives it a margin role but keeps it in the body
  // layer (no margin content), so it is anchored and both lines carry the
  // flag. Without the role neither line does.
  for (const std::int32_t role : {1, 0}) {
    // The paragraph is 100 pt wide and starts 300 pt down, which fails both the width and the
    // distance test of the edge band, so only the role can set the flag. The shape, painted 2
    // between runs 1 and 3 and lying over both, forces the split into two items.
    layout::Page page;
    page.paragraphs.push_back(Paragraph({MakeRun(1, 100, 300, 100), MakeRun(3, 100, 320, 80)}));
    page.shapes.push_back(FilledShape(2, 90, 295, 150, 40));
    Document document;
    document.pages.push_back(page);
    // The plan's paragraph vectors run parallel to the page's paragraphs, one entry each, and the
    // plan itself stands at the index of its page.
    PageFlowPlan plan;
    plan.paragraphReasons = {"positioned"};
    plan.paragraphMarginRoles = {role};
    document.page_flow_plans.push_back(plan);
    const auto story = LayOut(document);
    std::vector<bool> flags;
    for (const auto& block : story.blocks)
      if (const auto* item = std::get_if<PositionedItemBlock>(&block);
          item && item->kind == PositionedItemKind::kParagraph)
        flags.push_back(item->edge_band);
    // Comparing with a vector of two checks the split as well: a paragraph left whole would give
    // one flag and fail for either role.
    EXPECT_EQ(flags, std::vector<bool>(2, role != 0)) << "role " << role;
  }
}

// The shape lies at 185..195, below the table's lower edge at 180, so it never touches the table.
// It can go behind the text only because it is painted under a picture that goes there, which is
// why the shape's flag changes with the picture's order and with its own.
TEST(PageAnchorFlags, PicturesUnderAFlowingTableAndWhatTheyCoverGoBehindTheText) {
  // A table flowing at 72..272 x 140..180 whose content is painted from 5
  // on; a picture at 100..150 x 170..200 reaching over its lower edge; a
  // shape at 100..120 x 185..195 below the table, under the picture.
  struct Case {
    const char* name;
    std::uint64_t picture_order, shape_order;
    bool picture_behind, shape_behind;
  };
  const Case cases[] = {
      // Painted before the table: the table covers the picture, and the
      // shape painted under the picture follows it behind the text.
      {"picture before the table", 2, 1, true, true},
      // Painted over the table's text and not inside one cell: in front,
      // and so is the shape.
      {"picture after the table", 8, 1, false, false},
      // The shape painted over the picture stays in front of it.
      {"shape over the picture", 2, 3, true, false},
  };
  for (const Case& c : cases) {
    layout::Page page;
    page.tables.push_back(test::GridTable(140, {20, 20}));
    page.tables[0].min_paint_order = 5;
    page.tables[0].max_paint_order = 6;
    page.images.push_back(test::positioned::PictureAt(100, 170, 50, 30, c.picture_order));
    page.shapes.push_back(FilledShape(c.shape_order, 100, 185, 20, 10));

    Document document;
    document.pages.push_back(page);
    PageFlowPlan plan;
    plan.enabled = true;
    // The left margin of 72 matches the table's left edge, so the table stands at the start of the
    // text area.
    plan.flow.top_margin = plan.flow.bottom_margin = plan.flow.left_margin = plan.flow.right_margin = 72.0;
    plan.tableReasons = {""};
    plan.nativeImages = {false};
    NativeBlock block;
    // Kind and index together name the flowing element: here tables[0] of the page.
    block.kind = FlowBlockKind::kTable;
    block.index = 0;
    plan.nativeBlocks = {block};
    document.page_flow_plans.push_back(plan);
    const auto story = LayOut(document);

    bool picture_behind = false, shape_behind = false;
    std::size_t found = 0;
    for (const auto& b : story.blocks) {
      const auto* item = std::get_if<PositionedItemBlock>(&b);
      if (!item) continue;
      ++found;
      if (item->kind == PositionedItemKind::kPicture) picture_behind = item->behind_text;
      if (item->kind == PositionedItemKind::kShape) shape_behind = item->behind_text;
    }
    // Two items are the picture and the shape. The table flows as a native block, so a third item
    // would mean that it had been anchored too.
    EXPECT_EQ(found, 2u) << c.name;
    EXPECT_EQ(picture_behind, c.picture_behind) << c.name;
    EXPECT_EQ(shape_behind, c.shape_behind) << c.name;
  }
}

// An item has a single place in the painting order, so a paragraph with a shape painted between
// its lines cannot stay one item. It is cut into orders 1 and 3 with the shape at 2 between them.
// The list data goes with the first piece alone, which keeps one list item from showing up as two.
TEST(PageAnchorSplit, ParagraphPaintedAroundAnOverlappingShapeBecomesTwoItems) {
  layout::Paragraph list_item = Paragraph({MakeRun(1, 100, 100, 200), MakeRun(3, 100, 120, 150)});
  list_item.role = "LI";
  list_item.list_id = 7;
  list_item.list_kind = layout::ListKind::kBullet;
  list_item.list_level = 2;
  list_item.list_indent = 18;
  list_item.label_runs.push_back(MakeRun(1, 80, 100, 10));
  layout::Page page;
  page.paragraphs.push_back(list_item);
  page.shapes.push_back(FilledShape(2, 90, 95, 250, 40));  // painted between the two lines

  Document document;
  document.pages.push_back(page);
  const auto story = LayOut(document);
  std::vector<PositionedItemBlock> items;
  for (const auto& b : story.blocks)
    if (const auto* i = std::get_if<PositionedItemBlock>(&b)) items.push_back(*i);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].kind, PositionedItemKind::kParagraph);
  EXPECT_EQ(items[1].kind, PositionedItemKind::kShape);
  EXPECT_EQ(items[2].kind, PositionedItemKind::kParagraph);
  // Split lines do not exist in the page, so the story owns them in its paragraph store. Items
  // point into that store, so its elements must keep their addresses while more lines are added.
  ASSERT_EQ(story.paragraph_store->size(), 2u);
  // The element is an untyped pointer; the item's kind, checked above, tells which type to cast it
  // to.
  const auto* first = static_cast<const layout::Paragraph*>(items[0].element);
  const auto* second = static_cast<const layout::Paragraph*>(items[2].element);
  EXPECT_EQ(first, &story.paragraph_store->at(0));
  EXPECT_EQ(second, &story.paragraph_store->at(1));
  // The first line keeps the list label.
  EXPECT_EQ(first->role, "LI");
  EXPECT_EQ(first->list_id, 7);
  EXPECT_EQ(first->label_runs.size(), 1u);
  ASSERT_EQ(first->runs.size(), 1u);
  EXPECT_EQ(first->paint_order, 1u);
  // The box is that of the first run alone, 200 wide, not that of the whole paragraph.
  EXPECT_EQ(first->width, 200.0);
  // The second is a plain paragraph boxed around its own run.
  EXPECT_EQ(second->role, "P");
  EXPECT_EQ(second->list_id, 0);
  EXPECT_EQ(second->list_kind, layout::ListKind::kNone);
  EXPECT_EQ(second->list_level, 0u);
  EXPECT_EQ(second->list_number, 1);
  EXPECT_EQ(second->list_indent, 0.0);
  EXPECT_TRUE(second->label_runs.empty());
  EXPECT_EQ(second->paint_order, 3u);
  EXPECT_EQ(second->left, 100.0);
  EXPECT_EQ(second->top, 120.0);
  EXPECT_EQ(second->width, 150.0);
  EXPECT_EQ(second->height, 12.0);
}

// Each inline graphic names its neighbouring runs by paint order, with 0 for no neighbour on that
// side. A split must hand each graphic to at most one line, or it would be drawn twice.
TEST(PageAnchorSplit, LinesKeepTheInlineGraphicsOfTheirOwnRunsOnce) {
  // Two lines (runs painted 1 and 3) cut around a shape painted 2.
  const auto graphic = [](double left, std::uint64_t before, std::uint64_t after) {
    layout::InlineObject object;
    auto image = std::make_shared<layout::Image>();
    // The left position serves as an identifier, so that the checks can tell which graphics a line
    // received.
    image->left = left;
    object.image = image;
    object.before_run_paint_order = before;
    object.after_run_paint_order = after;
    return object;
  };
  layout::Paragraph paragraph = Paragraph({MakeRun(1, 100, 100, 200), MakeRun(3, 100, 120, 150)});
  paragraph.inline_objects = {
      graphic(1, 1, 0),   // before the first line's run
      graphic(2, 0, 3),   // after the second line's run
      graphic(3, 3, 1),   // after the first line's run and before the second's
      graphic(4, 99, 0),  // tied to no run of the paragraph
  };
  layout::Page page;
  page.paragraphs.push_back(paragraph);
  page.shapes.push_back(FilledShape(2, 90, 95, 250, 40));
  Document document;
  document.pages.push_back(page);
  const auto story = LayOut(document);

  ASSERT_EQ(story.paragraph_store->size(), 2u);
  const auto lefts = [](const layout::Paragraph& line) {
    std::vector<double> out;
    for (const auto& object : line.inline_objects) out.push_back(object.image->left);
    return out;
  };
  // Graphic 3 matches both lines, following run 1 and preceding run 3, and stays with the first.
  // Graphic 4 names run 99, which neither line has, so neither takes it.
  EXPECT_EQ(lefts(story.paragraph_store->at(0)), (std::vector<double>{1, 3}));
  EXPECT_EQ(lefts(story.paragraph_store->at(1)), (std::vector<double>{2}));
}

// A split needs both a paint order between the runs and a real overlap, and each case lacks one of
// them. Order 0 is not between 1 and 3; a shape starting at 400 lies clear of the paragraph, which
// ends at 300; and one starting at 299.8 overlaps it by just 0.2 pt, within the tolerance.
TEST(PageAnchorSplit, ParagraphStaysWholeWhenNothingOverlapsBetweenItsRuns) {
  struct Case {
    const char* name;
    layout::Shape shape;
  };
  const Case cases[] = {
      {"painted before both lines", FilledShape(0, 90, 95, 250, 40)},
      {"beside the paragraph", FilledShape(2, 400, 95, 50, 40)},
      {"touching within 0.25 pt", FilledShape(2, 299.8, 95, 50, 40)},
  };
  for (const Case& c : cases) {
    layout::Page page;
    page.paragraphs.push_back(Paragraph({MakeRun(1, 100, 100, 200), MakeRun(3, 100, 120, 150)}));
    page.shapes.push_back(c.shape);
    Document document;
    document.pages.push_back(page);
    const auto story = LayOut(document);
    // The store exists even when no paragraph is split; being empty, it shows that the item refers
    // to the page's own paragraph.
    EXPECT_TRUE(story.paragraph_store->empty()) << c.name;
    EXPECT_EQ(ItemKinds(story).size(), 2u) << c.name;
  }
}

// A document without pages gets no closing section either, so its block list is truly empty. The
// second page of the other document has no content but still gets its anchor paragraph, since
// otherwise the page would be lost.
TEST(StoryLayoutDriver, NoPagesGiveNoBlocksAndPagesWithoutFlowArePageLocked) {
  Document empty;
  const auto none = BuildWordNaturalParagraphLayouts(empty);
  EXPECT_TRUE(none.blocks.empty());
  EXPECT_FALSE(none.story_flow_layout.flows);
  EXPECT_TRUE(none.boundary_proofs.empty());

  Document document;
  document.pages.push_back(EveryKind(1, 2, 3, 4, 5, 6));
  document.pages.emplace_back();
  const auto story = BuildWordNaturalParagraphLayouts(document);
  EXPECT_EQ(story.boundary_proofs.size(), 2u);
  const auto tags = Tags(story);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), 2u), 2);  // one anchor paragraph per page
  EXPECT_EQ(tags.front(), 2u);
  EXPECT_EQ(tags.back(), 0u);
}

TEST(BodyStory, PositionedRunCompilesToATextBoxWhoseFitIsClaimedOnce) {
  Document document;
  document.pages.emplace_back();
  layout::TextRun run = MakeRun(1, 72, 72, 40);
  run.source_geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  document.pages[0].text_runs.push_back(run);
  // A positioned paragraph of one line, its third run 130 points after the
  // second: one group of Word lines, not a box per run.
  document.pages[0].paragraphs.push_back(
      Paragraph({MakeRun(2, 72, 200, 60), MakeRun(3, 140, 200, 30), MakeRun(4, 300, 200, 30)}));
  auto plan = CreateWordPlan(document, false);
  int numbered = 0;
  // The callback stands in for list numbering and counts its calls. It is run once for the one
  // paragraph and not for the loose text run.
  const auto compiled = CompileBodyStory(document, *plan, [&](const layout::Paragraph&) {
    ++numbered;
    return 0;
  }).value();
  // Compiled blocks run parallel to the layout blocks. Index 0 is the anchor start, 1 the text run
  // with paint order 1, and 2 the paragraph with paint order 2.
  ASSERT_EQ(compiled.blocks.size(), compiled.layout.blocks.size());
  const auto* box = std::get_if<std::unique_ptr<TextBoxItem>>(&compiled.blocks[1].positioned_item);
  // Two checks are needed: that the variant holds this alternative, and that the pointer in it is
  // not null.
  ASSERT_TRUE(box && *box);
  EXPECT_EQ((*box)->run.text, "word");
  ASSERT_TRUE((*box)->natural_run.has_value());
  EXPECT_EQ((*box)->natural_run->width_run_id, 1u);
  const auto* group = std::get_if<std::unique_ptr<NaturalLayoutGroup>>(&compiled.blocks[2].positioned_item);
  ASSERT_TRUE(group && *group);
  // The wide gap between the runs does not break the group into boxes or loose pieces; all the
  // text has to be in its single line.
  EXPECT_EQ((*group)->overlapping, 0);
  EXPECT_TRUE((*group)->text_boxes.empty());
  EXPECT_TRUE((*group)->pieces.empty());
  ASSERT_EQ((*group)->lines.size(), 1u);
  std::string line_text;
  std::vector<std::uint64_t> width_runs;
  for (const NaturalTextRun& piece : (*group)->lines[0].runs) {
    line_text += piece.text;
    if (piece.width_run_id != 0) width_runs.push_back(piece.width_run_id);
  }
  // Each run's text "word" has one 'w', so three of them show that all runs reached the line,
  // whatever spaces were written for the gaps.
  EXPECT_EQ(std::count(line_text.begin(), line_text.end(), 'w'), 3) << line_text;
  EXPECT_EQ(document.pages[0].paragraphs[0].runs.size(), 3u);  // the page keeps its runs
  EXPECT_EQ(numbered, 1);

  // The plan is sealed once all fits are recorded, and claims come after that. The final check
  // follows the claims for the box, id 1, and for every fit found on the line.
  ASSERT_TRUE(SealWordPlan(*plan));
  ASSERT_NE(ClaimPlannedWidthFit(*plan, 1), nullptr);
  // Every fit is planned once: the box's and those of the line's pieces.
  for (const std::uint64_t id : width_runs) EXPECT_NE(ClaimPlannedWidthFit(*plan, id), nullptr) << id;
  EXPECT_TRUE(CheckPlannedWidthFits(*plan));
}

}  // namespace
}  // namespace nxpdf::docx
