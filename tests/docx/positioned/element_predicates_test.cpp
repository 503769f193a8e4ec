// Geometry tests, orderings, tag and block utilities and the overlap and
// paint-order predicates of positioned-content classification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "docx/positioned/orderings.h"
#include "docx/positioned/region_predicates.h"
#include "layout/analysis/run_bands.h"
#include "layout/analysis/tables/rule_segments.h"
#include "layout/analysis/text_lines.h"
#include "positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

using test::positioned::GeoRun;
using test::positioned::PageOf;
using test::positioned::ParagraphOf;
using test::positioned::PictureAt;
using test::positioned::PlainRun;
using test::positioned::RectShape;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A paragraph with a box but no runs, for the tests that look at nothing else.
layout::Paragraph Box(double x, double y, double w, double h, std::uint64_t paint = 0) {
  layout::Paragraph p;
  p.left = x;
  p.top = y;
  p.width = w;
  p.height = h;
  p.paint_order = paint;
  return p;
}

// ---- Reading order and baselines -------------------------------------------

TEST(ReadingOrderTest, BaselinesShareALineWithinTheirTolerance) {
  struct Case {
    double size, offset;
    bool shared;
  } cases[] = {{3.0, 0.7, true}, {10.0, 1.6, true}, {10.0, 2.0, true}, {10.0, 2.1, false}, {3.0, 0.8, false}};
  // At 10 pt the limit lies between 2.0 and 2.1, a fifth of the size. At 3 pt a fifth would be
  // 0.6, yet 0.7 still shares the line, so the tolerance does not shrink in proportion for small
  // type.
  for (const Case& c : cases) {
    const layout::TextRun a = PlainRun(0, 100, 10, c.size);
    layout::TextRun b = PlainRun(20, 100, 10, c.size);
    // Measured from the effective baseline of a, so the offset is the real distance however a
    // baseline is derived from a top.
    b.explicit_baseline = layout::EffectiveBaseline(a) + c.offset;
    EXPECT_EQ(layout::RunsShareBaseline(a, b), c.shared) << c.size << " " << c.offset;
  }
}

TEST(ReadingOrderTest, SortsByEffectiveBaselineThenLeftThenPaintOrder) {
  std::vector<layout::TextRun> runs = {PlainRun(50, 100, 10, 10, "c", 3), PlainRun(50, 100, 10, 10, "b", 2),
                                       PlainRun(10, 100, 10, 10, "a", 9), PlainRun(10, 50, 10, 10, "top", 1)};
  // Placed on the first line by its explicit baseline although its top is lower.
  layout::TextRun placed = PlainRun(30, 300, 10, 10, "placed", 5);
  // Baseline 58.2 falls within the tolerance of the line of "top", and there left 10 comes before
  // 30. On the lower line "a" leads by its left edge despite paint order 9, while "b" and "c" tie
  // at left 50 and go by paint order.
  placed.explicit_baseline = 50 + 8.2;
  runs.push_back(placed);
  layout::SortRunsIntoReadingOrder(runs);
  std::string order;
  for (const auto& r : runs) order += r.text + " ";
  EXPECT_EQ(order, "top placed a b c ");
}

TEST(ReadingOrderTest, LeavesListAloneWhenARunCannotBePlaced) {
  // A font size of 0 makes "a" impossible to place. Sorted by left edge it would come first, so
  // finding "b" in front shows that the whole list was left alone.
  std::vector<layout::TextRun> runs = {PlainRun(50, 100, 10, 10, "b"), PlainRun(10, 100, 10, 0.0, "a")};
  layout::SortRunsIntoReadingOrder(runs);
  EXPECT_EQ(runs[0].text, "b");
  std::vector<layout::TextRun> none;
  layout::SortRunsIntoReadingOrder(none);
  EXPECT_TRUE(none.empty());
}

TEST(ReadingOrderTest, TextBlockRoles) {
  for (const char* role : {"P", "H", "H1", "H6", "Caption", "BlockQuote", "TOCI"}) EXPECT_TRUE(layout::IsTextBlockRole(role));
  // Matching is case-sensitive, heading levels end before 7, and an empty role is no text block.
  for (const char* role : {"H7", "p", "Figure", ""}) EXPECT_FALSE(layout::IsTextBlockRole(role)) << role;
}

// ---- Orderings ---------------------------------------------------------------

TEST(OrderingsTest, ParagraphTopOrderUsesPaintOrderWithinHalfAPoint) {
  layout::Page page = PageOf(600, 800);
  page.paragraphs = {Box(0, 100.4, 10, 10, 2), Box(0, 100.0, 10, 10, 7), Box(0, 100.6, 10, 10, 1)};
  // Both index lists start in the wrong order, so a sort that did nothing would fail.
  std::vector<std::uint64_t> near = {1, 0};
  SortParagraphIndicesByTop(near, page);  // 100.0 and 100.4: paint 2 before 7
  EXPECT_EQ(near, (std::vector<std::uint64_t>{0, 1}));
  // The tops differ by 0.6, so paint order 1 no longer brings paragraph 2 forward.
  std::vector<std::uint64_t> far = {2, 1};
  SortParagraphIndicesByTop(far, page);  // 100.0 and 100.6: by top
  EXPECT_EQ(far, (std::vector<std::uint64_t>{1, 2}));
}

TEST(OrderingsTest, NonTransitiveTopsAndNaNKeysSortWithoutFault) {
  // Tops 0.0, 0.4, 0.8, ... chain through the 0.5 pt tolerance, and NaN tops
  // compare with nothing: neither is a strict weak order. The sort must stay
  // in range and return a permutation.
  layout::Page page = PageOf(600, 800);
  // The fixed seed repeats the same input on each run. Tops are multiples of 0.4 from 0 to 15.6,
  // and one in 17 is NaN, 118 of the 2000.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    const double top = i % 17 == 0 ? kNaN : 0.4 * static_cast<double>(random() % 40);
    page.paragraphs.push_back(Box(0, top, 10, 10, random() % 5));
  }
  std::vector<std::uint64_t> indices(page.paragraphs.size());
  std::iota(indices.begin(), indices.end(), 0);
  SortParagraphIndicesByTop(indices, page);
  // Sorted back, the indices must read 0 to 1999, which rules out a lost or doubled entry.
  // std::sort with a comparison that is no strict weak order has undefined behaviour, so the pass
  // under test cannot lean on it with such keys.
  std::vector<std::uint64_t> sorted = indices;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  // NaN tops sort behind every number.
  bool seen_nan = false;
  for (std::uint64_t i : indices) {
    const bool nan = std::isnan(page.paragraphs[i].top);
    // Once a NaN top has appeared, a number after it is an error.
    EXPECT_FALSE(seen_nan && !nan);
    seen_nan = seen_nan || nan;
  }
}

TEST(OrderingsTest, ValidFirstKeepsInvalidParagraphsInTheirOrder) {
  layout::Page page = PageOf(600, 800);
  // Paragraph 0 has no usable top and paragraph 2 a negative width. The valid ones come first by
  // top, 10 then 50, and the invalid ones follow as listed, even though the top of 20 would fall
  // between.
  page.paragraphs = {Box(0, kNaN, 10, 10), Box(0, 50, 10, 10), Box(0, 20, -1, 10), Box(0, 10, 10, 10)};
  std::vector<std::uint64_t> indices = {0, 1, 2, 3};
  SortParagraphIndicesValidFirst(indices, page);
  EXPECT_EQ(indices, (std::vector<std::uint64_t>{3, 1, 0, 2}));
}

TEST(OrderingsTest, BlockTopTiesKeepListOrder) {
  layout::Page page = PageOf(600, 800);
  page.paragraphs = {Box(0, 100, 10, 10), Box(0, 40, 10, 10)};
  layout::LayoutTable table;
  table.top = 100;
  page.tables.push_back(table);
  // The table and paragraph 0 both have top 100. The table comes first in the list and must stay
  // ahead, so the sort has to be stable.
  std::vector<NativeBlock> blocks(3);
  blocks[0].kind = FlowBlockKind::kTable;
  blocks[0].index = 0;
  blocks[1].index = 0;
  blocks[2].index = 1;
  SortNativeBlocksByTop(blocks, page);
  EXPECT_EQ(blocks[0].index, 1u);
  EXPECT_EQ(blocks[1].kind, FlowBlockKind::kTable);
  EXPECT_EQ(blocks[2].kind, FlowBlockKind::kTextContainer);
}

TEST(OrderingsTest, RuleSegmentsVerticalFirstThenPositionThenStart) {
  // The fields are orientation, position, start and end. A NaN position sorts behind the numbers
  // of its own orientation but still ahead of the horizontal segments.
  std::vector<layout::RuleSegment> segments = {
      {0, 5, 0, 10}, {1, kNaN, 0, 1}, {1, 9, 3, 4}, {1, 9, 1, 2}, {0, 2, 0, 1}};
  layout::SortRuleSegments(segments);
  EXPECT_EQ(segments[0].start, 1);
  EXPECT_EQ(segments[1].start, 3);
  EXPECT_TRUE(std::isnan(segments[2].position));
  EXPECT_EQ(segments[3].position, 2);
  EXPECT_EQ(segments[4].position, 5);
}

// ---- Geometry tests ----------------------------------------------------------

TEST(GeometryTestsTest, BrokenBoxesIntersectEverything) {
  const layout::Paragraph ok = Box(0, 0, 10, 10);
  // A box with a negative width or a NaN edge cannot be shown to lie apart, so the answer is yes
  // even at 500 pt distance. For sound boxes an overlap up to 0.5 pt counts as none, while 0.6 pt
  // counts.
  EXPECT_TRUE(ParagraphBoxesMayIntersect(Box(500, 500, -1, 10), ok));
  EXPECT_TRUE(ParagraphBoxesMayIntersect(Box(kNaN, 500, 1, 10), ok));
  EXPECT_FALSE(ParagraphBoxesMayIntersect(Box(10, 0, 10, 10), ok));   // touching
  EXPECT_FALSE(ParagraphBoxesMayIntersect(Box(9.5, 0, 10, 10), ok));  // 0.5 pt
  EXPECT_TRUE(ParagraphBoxesMayIntersect(Box(9.4, 0, 10, 10), ok));
}

TEST(GeometryTestsTest, ImageRows) {
  const layout::Image broken = PictureAt(kNaN, 0, 10, 10);
  EXPECT_FALSE(AnyParagraphOverlapsImageRows({}, broken));
  const layout::Image image = PictureAt(0, 100, 50, 50);
  // The image covers rows 100 to 150. Sharing 0.6 pt of them counts and 0.5 pt does not. The
  // horizontal distance, 300 against 50, plays no part.
  const std::vector<layout::Paragraph> beside = {Box(300, 149.4, 10, 10)};
  const std::vector<layout::Paragraph> below = {Box(300, 149.5, 10, 10)};
  EXPECT_TRUE(AnyParagraphOverlapsImageRows(beside, image));
  EXPECT_FALSE(AnyParagraphOverlapsImageRows(below, image));
  std::vector<layout::Shape> shapes = {RectShape(300, 120, 10, 10)};
  shapes[0].fills = false;  // neither filled nor stroked: skipped
  EXPECT_FALSE(AnyPaintedShapeOverlapsImageRows(shapes, image));
  // The second picture reaches down to 101 and so shares 1 pt of rows with the first.
  const std::vector<layout::Image> images = {image, PictureAt(300, 0, 10, 101)};
  EXPECT_TRUE(AnyOtherImageOverlapsImageRows(images, images[0]));
}

TEST(GeometryTestsTest, InkSpans) {
  layout::Paragraph p = ParagraphOf({GeoRun(10, 100, 30, 10), GeoRun(50, 100, 30, 10)});
  EXPECT_EQ(ParagraphInkSpanX(p), (std::pair{10.0, 80.0}));
  EXPECT_EQ(ParagraphInkSpanY(p), (std::pair{100.0, 110.0}));
  layout::Paragraph placed = ParagraphOf({GeoRun(10, 100, 30, 10)});
  // An explicit baseline on a run is enough to leave the paragraph without a vertical span.
  placed.runs[0].explicit_baseline = 108.0;
  EXPECT_FALSE(ParagraphInkSpanY(placed));
  // One unsuitable run takes the vertical span from the whole paragraph, although the two others
  // still have theirs.
  p.runs.push_back(PlainRun(90, 100, 10, 10));
  EXPECT_FALSE(ParagraphInkSpanY(p));
  // Without runs the minimum keeps its start value, so callers must be ready for infinity and not
  // take it for a position.
  EXPECT_EQ(ParagraphInkSpanX(layout::Paragraph{}).first, std::numeric_limits<double>::infinity());
}

TEST(GeometryTestsTest, SegmentsBetweenPoints) {
  std::vector<layout::RuleSegment> segments;
  // A length of 11.9 is too short for a horizontal segment, and nothing is added to the list.
  layout::SegmentBetweenPoints({0, 10}, {11.9, 10.4}, 0, segments);
  EXPECT_TRUE(segments.empty());
  // At 12 the segment is kept. The points come in reverse, yet start is the smaller x, and the
  // position is the mean of the two heights, (10 + 10.4) / 2.
  layout::SegmentBetweenPoints({12, 10}, {0, 10.4}, 3, segments);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_DOUBLE_EQ(segments[0].position, 10.2);
  EXPECT_EQ(segments[0].start, 0);
  EXPECT_EQ(segments[0].orientation, layout::kHorizontalSegment);
  EXPECT_EQ(segments[0].shape_index, 3u);
  // A vertical segment needs less length: 4 pt is enough here. The 0.5 pt slant is accepted.
  layout::SegmentBetweenPoints({5, 20}, {5.5, 16}, 4, segments);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1].orientation, layout::kVerticalSegment);
  EXPECT_EQ(segments[1].start, 16);
}

TEST(GeometryTestsTest, LabelBesideTextDependsOnPageWidth) {
  const layout::Paragraph label = Box(100, 100, 65, 10);
  const layout::Paragraph text = Box(200, 100, 300, 10);  // gap 35, distance 100
  EXPECT_TRUE(IsLabelBesideText(PageOf(600, 800), label, text));
  EXPECT_TRUE(IsLabelBesideText(PageOf(600, 800), text, label));
  // The left edges are 100 apart, more than the limit of 81 that a 300 pt page allows.
  EXPECT_FALSE(IsLabelBesideText(PageOf(300, 800), label, text));  // limit 81
  // One point more of label width, which narrows the gap to 34, ends the match.
  EXPECT_FALSE(IsLabelBesideText(PageOf(600, 800), Box(100, 100, 66, 10), text));
}

TEST(GeometryTestsTest, OneLineJoinsStopAtARunBandUnlessLabelled) {
  const layout::Page page = PageOf(600, 800);
  const layout::Paragraph left = ParagraphOf({GeoRun(100, 100, 150, 10, "left")});
  const layout::Paragraph right = ParagraphOf({GeoRun(300, 100, 150, 10, "right")});
  layout::PageRunBands bands;
  EXPECT_TRUE(CanJoinSingleLineParagraphs(left, right, page, bands));
  // The band fills the gap from x 250 to 300 and spans the rows of both runs, which stops a join
  // that was allowed without it.
  bands.bands.push_back({250, 300, 90, 120, 5, 5, 0});
  EXPECT_FALSE(CanJoinSingleLineParagraphs(left, right, page, bands));
  // The same band does not part a short label from its text, although it lies between them.
  const layout::Paragraph label = ParagraphOf({GeoRun(240, 100, 20, 10, "1.")});
  const layout::Paragraph labelled = ParagraphOf({GeoRun(300, 100, 150, 10, "text")});
  EXPECT_TRUE(CanJoinSingleLineParagraphs(label, labelled, page, bands));
}

TEST(GeometryTestsTest, ShortNumericMarkers) {
  for (const char* text : {"[12]", "(3)", "1-2", "4,5"})
    EXPECT_TRUE(IsShortNumericMarker(ParagraphOf({GeoRun(0, 0, 10, 6, text)}))) << text;
  // Refused for a full stop, a letter, no digit at all, and nine characters.
  for (const char* text : {"1.", "a1", "()", "123456789"})
    EXPECT_FALSE(IsShortNumericMarker(ParagraphOf({GeoRun(0, 0, 10, 6, text)}))) << text;
  layout::Paragraph shifted = ParagraphOf({GeoRun(0, 0, 10, 6, "3")});
  // 4.8 is the regular baseline of a 6 pt run at top 0, 0.8 em down. The shift from it must exceed
  // 0.75 pt, as a shift of exactly that much is refused.
  shifted.runs[0].explicit_baseline = 4.8 + 0.76;
  EXPECT_TRUE(IsShiftedNumericMarker(shifted));
  shifted.runs[0].explicit_baseline = 4.8 + 0.75;
  EXPECT_FALSE(IsShiftedNumericMarker(shifted));
}

// ---- Tags, text and blocks ---------------------------------------------------

TEST(UtilitiesTest, CountsUtf8LeadBytes) {
  EXPECT_EQ(CountUtf8LeadBytes(""), 0u);
  EXPECT_EQ(CountUtf8LeadBytes("abc"), 3u);
  // Two bytes of one character count once, since a continuation byte adds nothing, even when it
  // stands alone as in the next case.
  EXPECT_EQ(CountUtf8LeadBytes("\xC3\xA9"), 1u);
  EXPECT_EQ(CountUtf8LeadBytes("\x80"), 0u);
}

TEST(UtilitiesTest, ResolvedStructureTags) {
  auto run_with = [](std::vector<std::pair<const char*, int>> tags) {
    layout::TextRun run;
    for (auto [name, id] : tags) {
      layout::StructureTag tag;
      tag.structure_type = name;
      tag.element_id = id;
      run.semantic_path.push_back(tag);
    }
    return run;
  };
  // An empty path counts as resolved. An element id of 0 does not settle the matter by itself: P
  // with Span passes with both at 0, while Document, Sect and P at 0 fail. Giving either P or Span
  // an id turns that pair's answer around.
  EXPECT_TRUE(HasResolvedStructureTags(run_with({})));
  EXPECT_FALSE(HasResolvedStructureTags(run_with({{"Document", 0}, {"Sect", 0}, {"P", 0}})));
  EXPECT_TRUE(HasResolvedStructureTags(run_with({{"NonStruct", 0}, {"P", 0}})));
  EXPECT_TRUE(HasResolvedStructureTags(run_with({{"P", 0}, {"Span", 0}})));
  EXPECT_FALSE(HasResolvedStructureTags(run_with({{"P", 3}, {"Span", 0}})));
  EXPECT_FALSE(HasResolvedStructureTags(run_with({{"P", 0}, {"Span", 2}})));
  EXPECT_TRUE(HasResolvedStructureTags(run_with({{"Document", 4}, {"P", 0}})));
}

TEST(UtilitiesTest, DroppingALeadingBlockLowersTheLeadingCount) {
  PageFlowPlan plan;
  // Blocks 1 and 4 have a reason and are dropped. The leading part covers blocks 0 to 2, so just
  // block 1 lowers the count from 3 to 2.
  plan.paragraphReasons = {"", "rotated_text", "", "", "page_edge_text"};
  plan.flow.leading_full_width_entries = 3;
  std::vector<NativeBlock> blocks(5);
  for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i].index = i;
  std::uint64_t position = 0;
  // Returns the new end, as std::remove_if does, and the caller must erase the rest. The position
  // counts dropped blocks too and ends at 5, which keeps the comparison with the leading count in
  // terms of the original list.
  auto end = DropPositionedBlocks(blocks, position, 3, plan);
  blocks.erase(end, blocks.end());
  EXPECT_EQ(plan.flow.leading_full_width_entries, 2u);  // block 4 lay in the columns
  EXPECT_EQ(position, 5u);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1].index, 2u);
}

// ---- Overlap and paint order -------------------------------------------------

TEST(OverlapPredicatesTest, SubstantialOverlap) {
  const layout::TextRun run = PlainRun(100, 100, 20, 10);
  struct Case {
    double x, y, w, h;
    bool overlaps;
  } cases[] = {
      {120, 100, 10, 10, false},  // touching edge
      {119.3, 100, 10, 10, false},  // 0.7 pt
      {116, 100, 10, 10, false},  // 10 pt picture covering 4 pt of a 20 pt run
      {115, 100, 10, 10, true},   // 5 pt
      {115, 104, 10, 10, true},
      {115, 106, 10, 10, false},  // 4 of 10 pt rows
  };
  for (const Case& c : cases) {
    // Pictures and shapes must give the same answer for the same box. Overlap has to be large
    // enough in both directions: 5 of the picture's 10 pt across pass and 4 fail, 6 of 10 rows
    // pass and 4 fail.
    EXPECT_EQ(IsRunOverlappedByImage(PictureAt(c.x, c.y, c.w, c.h), run), c.overlaps) << c.x << " " << c.y;
    EXPECT_EQ(IsRunOverlappedByShape(RectShape(c.x, c.y, c.w, c.h), run), c.overlaps);
  }
}

TEST(OverlapPredicatesTest, BehindAParagraphNeedsEveryOverlappingRunPaintedAfter) {
  const layout::Image image = PictureAt(100, 100, 100, 10, 5);
  // Run "a" is painted before the picture and run "b" after it. As long as both overlap, "a" alone
  // rules the picture out as a background.
  layout::Paragraph p = ParagraphOf({PlainRun(100, 100, 40, 10, "a", 4), PlainRun(150, 100, 40, 10, "b", 6)});
  EXPECT_FALSE(IsImageBehindParagraph(image, p));
  p.runs[0].left = 300;  // no longer overlapping
  EXPECT_TRUE(IsImageBehindParagraph(image, p));
  // Paint order 0 is refused although it is lower than 6, so it does not count as painted first.
  EXPECT_FALSE(IsImageBehindParagraph(PictureAt(100, 100, 100, 10, 0), p));
}

// The table spans x 100 to 200 and y 100 to 150. Its run is painted ninth, after the pictures and
// shapes of the test below, and min_paint_order keeps its default.
layout::LayoutTable OneCellTable(bool bordered) {
  layout::LayoutTable table;
  table.left = 100;
  table.top = 100;
  table.width = 100;
  table.height = 50;
  table.column_widths = {100};
  table.row_heights = {50};
  table.cells.resize(1);
  table.cells[0].runs = {PlainRun(120, 110, 30, 10, "cell", 9)};
  if (bordered) table.cells[0].left_border.present = true;
  return table;
}

TEST(OverlapPredicatesTest, BehindATable) {
  layout::LayoutTable table = OneCellTable(false);
  // Covering the cell's run, painted before it, 0.05 pt inside the edge.
  EXPECT_TRUE(IsImageBehindTable(PictureAt(100.05, 105, 60, 20, 3), table));
  // At 0.04 pt inside the edge the picture no longer counts as lying within the cell.
  EXPECT_FALSE(IsImageBehindTable(PictureAt(100.04, 105, 60, 20, 3), table));
  table.cells[0].has_shading = true;
  // A cell fill rules out the cell-by-cell match, even with the picture inside the cell and below
  // its run.
  EXPECT_FALSE(IsImageBehindTable(PictureAt(100.05, 105, 60, 20, 3), table));
  table.min_paint_order = 4;  // the whole table painted after the picture
  // Order 3 is below the table's minimum of 4, which settles it before the cells are looked at:
  // neither the picture's size nor the shading set above matters.
  EXPECT_TRUE(IsImageBehindTable(PictureAt(0, 0, 600, 600, 3), table));
  layout::Shape stroked = RectShape(0, 0, 600, 600, 3);
  stroked.strokes = true;
  EXPECT_TRUE(IsShapeBehindTable(stroked, table));  // the table-wide rule comes first
  // A minimum of 0 switches the table-wide rule off again, so the remaining checks go through the
  // cell.
  table.min_paint_order = 0;
  table.cells[0].has_shading = false;
  layout::Shape inside = RectShape(100.05, 105, 60, 20, 3);
  EXPECT_TRUE(IsShapeBehindTable(inside, table));
  inside.strokes = true;
  // A stroked outline disqualifies a shape in the cell rule, unlike in the table-wide rule above.
  EXPECT_FALSE(IsShapeBehindTable(inside, table));
}

TEST(OverlapPredicatesTest, AboveAllTextNeedsSomeText) {
  layout::Page page = PageOf(600, 800);
  // A run with empty text does not count as text. Otherwise its paint order 9 would decide the
  // matter, not the lack of text.
  page.text_runs = {PlainRun(0, 0, 10, 10, "", 9)};
  EXPECT_FALSE(IsImageAboveAllText(PictureAt(0, 0, 10, 10, 5), page));
  page.text_runs.push_back(PlainRun(0, 0, 10, 10, "x", 4));
  EXPECT_TRUE(IsImageAboveAllText(PictureAt(0, 0, 10, 10, 5), page));
  // Runs inside paragraphs count like the page's own: order 6 comes after the picture's 5, so one
  // later run is enough to refuse it.
  page.paragraphs.push_back(ParagraphOf({PlainRun(0, 0, 10, 10, "y", 6)}));
  EXPECT_FALSE(IsImageAboveAllText(PictureAt(0, 0, 10, 10, 5), page));
}

}  // namespace
}  // namespace nxpdf::docx
