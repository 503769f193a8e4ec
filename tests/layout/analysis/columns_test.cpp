// The column finder on small pages built in code: the shared measurements,
// the edge clusters of a two-column page (with its gutter, a title across
// both columns and pages that have no such pair) and the grid of flowable
// body paragraphs. Every expected value is worked out by hand from the
// fixture's coordinates, written beside each case.
#include "layout/analysis/columns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/layout_page.h"

namespace nxpdf::layout {
namespace {

constexpr double kSize = 10.0;

TEST(ColumnGeometry, SpanOverlap) {
  struct Case {
    double a0, a1, b0, b1, overlap;
  } cases[] = {
      {0, 10, 5, 20, 5},    // shared 5..10
      {5, 20, 0, 10, 5},    // in either order
      {0, 10, 10, 20, 0},   // touching
      {0, 10, 12, 20, -2},  // 2 apart
      {0, 30, 10, 20, 10},  // one inside the other
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SpanOverlap(c.a0, c.a1, c.b0, c.b1), c.overlap) << c.a0 << " " << c.b0;
}

TEST(ColumnGeometry, Medians) {
  EXPECT_EQ(MedianOf(std::vector<double>{3.0, 1.0, 2.0}), 2.0);
  EXPECT_EQ(MedianOf(std::vector<double>{4.0, 1.0, 3.0, 2.0}), 2.5);
  EXPECT_EQ(MedianOf(std::vector<double>{}), 0.0);
  std::vector<double> even{4.0, 1.0, 3.0, 2.0};
  EXPECT_EQ(UpperMedian(even), 3.0);  // sorted 1 2 3 4, element 2
  std::vector<double> odd{9.0, 5.0, 7.0};
  EXPECT_EQ(UpperMedian(odd), 7.0);
  EXPECT_EQ(UpperMedian(std::span<double>{}), 0.0);
}

TEST(ColumnGeometry, ClusterEdges) {
  struct Case {
    std::string name;
    std::vector<double> edges;
    double tolerance;
    std::vector<std::size_t> anchored;
    std::vector<std::size_t> chained;
  } cases[] = {
      {"no edges", {}, 4, {}, {}},
      // 13 is within 4 of 10; 16 is 6 from the first edge but 3 from 13.
      {"a slow drift", {10, 13, 16, 19}, 4, {0, 2}, {0}},
      {"two columns", {72, 73, 315, 316}, 4, {0, 2}, {0, 2}},
      // Exactly the tolerance away still joins, in both modes.
      {"at the tolerance", {10, 14}, 4, {0}, {0}},
      {"just beyond it", {10, 14.5}, 4, {0, 1}, {0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClusterEdges(c.edges, c.tolerance, EdgeChaining::kAnchored), c.anchored) << c.name;
    EXPECT_EQ(ClusterEdges(c.edges, c.tolerance, EdgeChaining::kChained), c.chained) << c.name;
  }
}

TEST(ColumnGeometry, NearestEdge) {
  const std::vector<double> edges{72.0, 315.0};
  // 193.5 is 121.5 from both: the lower index wins.
  struct Case {
    double x;
    std::size_t index;
    double distance;
  } cases[] = {{200, 1, 115}, {100, 0, 28}, {193.5, 0, 121.5}, {193.0, 0, 121}, {194.0, 1, 121}, {400, 1, 85}};
  for (const Case& c : cases) {
    const auto [index, distance] = NearestEdge(edges, c.x);
    EXPECT_EQ(index, c.index) << c.x;
    EXPECT_DOUBLE_EQ(distance, c.distance) << c.x;
  }
}

// A paragraph of `lines` lines 12 points apart, each one 10-point run
// across [left, right).
Paragraph Block(double left, double right, double top, int lines) {
  Paragraph paragraph;
  paragraph.left = left;
  paragraph.top = top;
  paragraph.width = right - left;
  paragraph.height = 12.0 * (lines - 1) + kSize;
  for (int line = 0; line < lines; ++line) {
    paragraph.runs.push_back(test::RunOver(left, right, top + 12.0 * line, kSize, kSize));
  }
  return paragraph;
}

// A 612 x 792 page with three paragraphs of three lines in each of two
// columns, x 72..292 and 320..540 (a 28-point gutter centred on 306), the
// paragraphs at 100, 148 and 196 (their last line ends at 230).
Page TwoColumnPage() {
  Page page;
  page.width = 612.0;
  page.height = 792.0;
  for (double top : {100.0, 148.0, 196.0}) {
    page.paragraphs.push_back(Block(72.0, 292.0, top, 3));
    page.paragraphs.push_back(Block(320.0, 540.0, top, 3));
  }
  return page;
}

std::vector<std::uint64_t> All(const Page& page) {
  std::vector<std::uint64_t> indices;
  for (std::uint64_t i = 0; i < page.paragraphs.size(); ++i) indices.push_back(i);
  return indices;
}

TEST(EdgeColumns, TwoColumnsWithTheirGutter) {
  const Page page = TwoColumnPage();
  const PageRunBands bands = BuildRunBands(page);
  // Each of the nine lines has one gap, 292..320, with 220 points of text on
  // either side: one band from the first line's top to the last's bottom.
  ASSERT_EQ(bands.bands.size(), 1u);
  const std::optional<EdgeColumns> found = FindEdgeColumns(page, All(page), bands);
  ASSERT_TRUE(found.has_value());
  EXPECT_DOUBLE_EQ(found->median_size, 10.0);
  EXPECT_DOUBLE_EQ(found->tolerance, 6.5);  // 0.65 x 10
  // All six are 220 / 612 = 36 % of the page wide; by left, each column in
  // the page's order.
  EXPECT_EQ(found->candidates, (std::vector<std::uint64_t>{0, 2, 4, 1, 3, 5}));
  ASSERT_EQ(found->columns.size(), 2u);
  const double lefts[] = {72.0, 320.0};
  for (std::size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_DOUBLE_EQ(found->columns[c].left, lefts[c]);
    EXPECT_DOUBLE_EQ(found->columns[c].width, 220.0);
    EXPECT_DOUBLE_EQ(found->columns[c].top, 100.0);
    EXPECT_DOUBLE_EQ(found->columns[c].bottom, 230.0);
    EXPECT_DOUBLE_EQ(found->columns[c].totalHeight, 102.0);  // three of 34
  }
  ASSERT_TRUE(found->gutter.has_value());
  EXPECT_DOUBLE_EQ(found->gutter->left, 292.0);
  EXPECT_DOUBLE_EQ(found->gutter->right, 320.0);
  EXPECT_DOUBLE_EQ(found->gutter->top, 100.0);
  EXPECT_DOUBLE_EQ(found->gutter->bottom, 230.0);
  EXPECT_EQ(found->gutter->lines_left, 9u);
  EXPECT_EQ(found->gutter->lines_right, 9u);
  EXPECT_DOUBLE_EQ(found->shared_top, 100.0);
  EXPECT_DOUBLE_EQ(found->shared_bottom, 230.0);
}

TEST(EdgeColumns, SharedRowsEndWithAShorterGutter) {
  const Page page = TwoColumnPage();
  PageRunBands bands;
  bands.width = page.width;
  bands.height = page.height;
  // Centre 306 between the columns, 28 wide (under half the 248 pitch), 100
  // tall (at least 30): the pair stands, and the rows end at 200.
  bands.bands.push_back({292.0, 320.0, 100.0, 200.0, 5, 5, 5});
  const std::optional<EdgeColumns> found = FindEdgeColumns(page, All(page), bands);
  ASSERT_TRUE(found.has_value());
  EXPECT_DOUBLE_EQ(found->shared_top, 100.0);
  EXPECT_DOUBLE_EQ(found->shared_bottom, 200.0);
  // A gutter only 11 points into the shared rows leaves less than 12.
  bands.bands[0].top = 30.0;
  bands.bands[0].bottom = 111.0;
  EXPECT_FALSE(FindEdgeColumns(page, All(page), bands).has_value());
}

TEST(EdgeColumns, PagesWithAndWithoutAPair) {
  struct Case {
    std::string name;
    std::function<void(Page&, PageRunBands&)> change;
    bool pair;
  } cases[] = {
      {"as built", [](Page&, PageRunBands&) {}, true},
      // 468 / 612 = 76 % of the page: no candidate, and no harm.
      {"a title across both columns",
       [](Page& page, PageRunBands&) { page.paragraphs.push_back(Block(72.0, 540.0, 60.0, 1)); }, true},
      {"one column",
       [](Page& page, PageRunBands&) {
         page.paragraphs.clear();
         for (double top : {100.0, 148.0, 196.0}) page.paragraphs.push_back(Block(72.0, 372.0, top, 3));
       },
       false},
      // The right column moved to 140: a pitch of 68 is under 72.
      {"columns too close",
       [](Page& page, PageRunBands&) {
         for (Paragraph& p : page.paragraphs) {
           if (p.left == 320.0) p.left = 140.0;
         }
       },
       false},
      // A narrow band elsewhere and none between the columns.
      {"a gutter elsewhere",
       [](Page&, PageRunBands& bands) { bands.bands.push_back({560.0, 570.0, 100.0, 230.0, 9, 9, 9}); }, false},
      // The right column starts at 300, below the left one's end at 230.
      {"columns one below the other",
       [](Page& page, PageRunBands&) {
         for (Paragraph& p : page.paragraphs) {
           if (p.left == 320.0) p.top += 200.0;
         }
       },
       false},
      {"no usable paragraph", [](Page& page, PageRunBands&) { page.paragraphs.clear(); }, false},
      {"page width 0", [](Page& page, PageRunBands&) { page.width = 0.0; }, false},
  };
  for (const Case& c : cases) {
    Page page = TwoColumnPage();
    PageRunBands bands;
    c.change(page, bands);
    EXPECT_EQ(FindEdgeColumns(page, All(page), bands).has_value(), c.pair) << c.name;
  }
}

TEST(EdgeColumns, ClustersAnchorAtTheirFirstEdge) {
  Page page;
  page.width = 612.0;
  page.height = 792.0;
  // Left edges 72, 76, 80, 84, each within the 6.5 tolerance of the one
  // before. Anchored, 80 is 8 from 72 and opens a cluster of its own: {72,
  // 76} (two lines, 20 high) and {80, 84} (two five-line paragraphs, 116).
  page.paragraphs.push_back(Block(72.0, 272.0, 100.0, 1));
  page.paragraphs.push_back(Block(76.0, 276.0, 112.0, 1));
  page.paragraphs.push_back(Block(80.0, 300.0, 136.0, 5));
  page.paragraphs.push_back(Block(84.0, 304.0, 206.0, 5));
  for (double top : {100.0, 148.0, 196.0}) page.paragraphs.push_back(Block(320.0, 540.0, top, 3));
  const std::optional<EdgeColumns> found = FindEdgeColumns(page, All(page), {});
  ASSERT_TRUE(found.has_value());
  // The heavier {80, 84} pairs with the right column (score 116 + 102 +
  // 2.4 against 20 + 102 + 2.48). Measured again: 76 is within 6.5 of 80,
  // so the column reaches 84 + 220 - 80 = 224 and spans 112 to 264.
  const ColumnCandidate& first = found->columns.front();
  EXPECT_DOUBLE_EQ(first.left, 80.0);
  EXPECT_DOUBLE_EQ(first.width, 224.0);
  EXPECT_DOUBLE_EQ(first.top, 112.0);
  EXPECT_DOUBLE_EQ(first.bottom, 264.0);
  EXPECT_DOUBLE_EQ(found->columns.back().left, 320.0);
  EXPECT_DOUBLE_EQ(found->shared_top, 112.0);
  EXPECT_DOUBLE_EQ(found->shared_bottom, 230.0);
}

TEST(EdgeColumns, OnlyUsableParagraphsCount) {
  const Page page = TwoColumnPage();
  // Without the right column's paragraphs there is one cluster.
  EXPECT_FALSE(FindEdgeColumns(page, std::vector<std::uint64_t>{0, 2, 4}, {}).has_value());
  EXPECT_TRUE(FindEdgeColumns(page, std::vector<std::uint64_t>{0, 1, 2, 3}, {}).has_value());
}

bool AllFlow(const Paragraph&, const Page&) { return true; }
bool NoneFlows(const Paragraph&, const Page&) { return false; }
double FirstRunSize(const Paragraph& paragraph) {
  return paragraph.runs.empty() ? 0.0 : paragraph.runs.front().font_size;
}

// One body paragraph per left, `width` wide, 30 points below the last.
Page PageOfLefts(const std::vector<double>& lefts, double width) {
  Page page;
  page.width = 612.0;
  page.height = 792.0;
  double top = 100.0;
  for (double left : lefts) {
    page.paragraphs.push_back(Block(left, left + width, top, 2));
    top += 30.0;
  }
  return page;
}

TEST(ColumnGrid, GridsOfFlowableBodyParagraphs) {
  constexpr ColumnJudges kFlowing{AllFlow, FirstRunSize};
  struct Case {
    std::string name;
    Page page;
    ColumnJudges judges;
    std::vector<double> lefts;  // none: no grid
    double width = 0.0;
    double gap = 0.0;
  };
  Page titled = PageOfLefts({72, 72, 315, 315}, 225.0);
  Paragraph heading = Block(72.0, 540.0, 60.0, 1);
  heading.role = "H1";
  titled.paragraphs.push_back(heading);
  Page body_title = PageOfLefts({72, 72, 315, 315}, 225.0);
  body_title.paragraphs.push_back(Block(72.0, 540.0, 60.0, 1));
  const std::vector<Case> cases = {
      // Pitch 243; content 612 - 2 x 72 = 468; gap 2 x 243 - 468 = 18;
      // width 243 - 18 = 225.
      {"two columns", PageOfLefts({72, 72, 315, 315}, 225.0), kFlowing, {72, 315}, 225, 18},
      // Pitch 162; gap 3 x 162 - 468 = 18; width 144.
      {"three columns", PageOfLefts({72, 72, 234, 234, 396, 396}, 144.0), kFlowing, {72, 234, 396}, 144, 18},
      // Clusters take their median: 72 and 74 give 73, 315 and 317 give
      // 316; pitch 243, content 612 - 146 = 466, gap 20, width 223.
      {"edges a little apart", PageOfLefts({72, 74, 315, 317}, 220.0), kFlowing, {73, 316}, 223, 20},
      // 72, 75, 77.5 chain (steps under 5) into one column at their median
      // 75, though 77.5 is more than 5 from 72; pitch 240, content 612 - 150
      // = 462, gap 2 x 240 - 462 = 18, width 222.
      {"edges drifting within a column", PageOfLefts({72, 75, 77.5, 315, 315, 315}, 220.0), kFlowing, {75, 315}, 222,
       18},
      {"a heading across both columns", titled, kFlowing, {72, 315}, 225, 18},
      // As body text the title is 468 wide: more than a column holds.
      {"a body paragraph across both columns", body_title, kFlowing, {}, 0, 0},
      {"one column", PageOfLefts({72, 72, 72, 72}, 468.0), kFlowing, {}, 0, 0},
      // 72, 76, 80, 84 chain into one cluster (steps of 4, within 5 = half
      // the size): one column, where anchored clusters would make two.
      {"a staircase of edges", PageOfLefts({72, 76, 80, 84}, 225.0), kFlowing, {}, 0, 0},
      {"a paragraph that does not flow", PageOfLefts({72, 72, 315, 315}, 225.0), ColumnJudges{NoneFlows, FirstRunSize},
       {}, 0, 0},
      {"no judges", PageOfLefts({72, 72, 315, 315}, 225.0), ColumnJudges{}, {}, 0, 0},
      {"three paragraphs", PageOfLefts({72, 72, 315}, 225.0), kFlowing, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColumnGrid grid = FindColumnGrid(c.page, c.judges);
    if (c.lefts.empty()) {
      EXPECT_FALSE(grid.valid);
      continue;
    }
    ASSERT_TRUE(grid.valid);
    EXPECT_EQ(grid.column_lefts, c.lefts);
    EXPECT_DOUBLE_EQ(grid.column_width, c.width);
    EXPECT_DOUBLE_EQ(grid.column_gap, c.gap);
    EXPECT_DOUBLE_EQ(grid.left_margin, c.lefts.front());
    EXPECT_FALSE(HasPerColumnWidths(grid));
  }
}

}  // namespace
}  // namespace nxpdf::layout
