// Column and row edges of tagged tables and the insets of their cells;
// every expected edge is worked out by hand in the case's comment.
#include "layout/analysis/tables/tagged_edges.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

#include "tagged_fixture.h"

namespace nxpdf::layout {
namespace {

// A cell with text from `left` to `right`, starting in `column`.
struct PlacedText {
  std::uint64_t column;
  double left;
  double right;
  std::uint64_t span = 1;
};

std::optional<std::vector<double>> ColumnEdges(const std::vector<PlacedText>& texts, std::uint64_t columns,
                                               double page_width = 612) {
  std::deque<TaggedCell> cells;
  std::vector<CellPlacement> placements;
  for (const PlacedText& text : texts) {
    TaggedCell& cell = cells.emplace_back();
    cell.column_span = text.span;
    cell.text_bounds = Box{text.left, 100, text.right, 110};
    placements.push_back(CellPlacement{&cell, 0, text.column});
  }
  Page page;
  page.width = page_width;
  return ComputeTaggedColumnEdges(page, placements, columns);
}

struct ColumnCase {
  const char* name;
  std::vector<PlacedText> texts;
  std::uint64_t columns;
  double page_width;
  std::optional<std::vector<double>> edges;
};

TEST(ComputeTaggedColumnEdges, MediansPitchesAndLimits) {
  const std::vector<ColumnCase> cases = {
      // Medians 101 and 300; pitch 199; the text ends at 350 + 2.
      {"medians", {{0, 100, 120}, {0, 101, 120}, {0, 102, 120}, {1, 300, 350}, {1, 300, 340}}, 2, 612,
       std::vector<double>{99, 298, 497}},
      // Median of 100, 101, 102, 104 is 101.5; 104 is 2.5 from it.
      {"left 2.5 from the median", {{0, 100, 120}, {0, 101, 120}, {0, 102, 120}, {0, 104, 120}, {1, 300, 350}}, 2,
       612, std::vector<double>{99.5, 298, 496.5}},
      // 105 is 3.5 from the median 101.5.
      {"left 3.5 from the median", {{0, 100, 120}, {0, 101, 120}, {0, 102, 120}, {0, 105, 120}, {1, 300, 350}}, 2,
       612, std::nullopt},
      // Edges 98 and 102; pitch 4; the text ends at 150 + 2.
      {"columns 4 apart", {{0, 100, 101}, {1, 104, 150}}, 2, 612, std::vector<double>{98, 102, 152}},
      {"columns 3.9 apart", {{0, 100, 101}, {1, 103.9, 150}}, 2, 612, std::nullopt},
      // -3 raised to 0; pitch 98.
      {"first edge -3", {{0, -1, 50}, {1, 100, 150}}, 2, 612, std::vector<double>{0, 98, 196}},
      {"first edge -3.5", {{0, -1.5, 50}, {1, 100, 150}}, 2, 612, std::nullopt},
      // One narrow column is widened to 18 points.
      {"one narrow column", {{0, 100, 105}}, 1, 612, std::vector<double>{98, 116}},
      // The page stops the widening at 110, 12 points past the edge.
      {"one narrow column at the page edge", {{0, 100, 105}}, 1, 110, std::nullopt},
      // Text 3 past the page is clamped; 4 past refuses.
      {"text 3 past the page", {{0, 100, 200}, {1, 300, 615}}, 2, 612, std::vector<double>{98, 298, 612}},
      {"text 4 past the page", {{0, 100, 200}, {1, 300, 616}}, 2, 612, std::nullopt},
      {"a column where no cell starts", {{0, 100, 200, 2}, {2, 300, 350}}, 3, 612, std::nullopt},
      // Only cells ending at the last column give the text end: 250 + 2;
      // the first column's text reaching 400 does not count.
      {"spanning cell ends the table", {{0, 100, 250, 2}, {0, 100, 400}, {1, 200, 220}}, 2, 612,
       std::vector<double>{98, 198, 298}},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::vector<double>> edges = ColumnEdges(c.texts, c.columns, c.page_width);
    ASSERT_EQ(edges.has_value(), c.edges.has_value());
    if (!edges) continue;
    ASSERT_EQ(edges->size(), c.edges->size());
    for (std::size_t k = 0; k < edges->size(); ++k) EXPECT_DOUBLE_EQ((*edges)[k], (*c.edges)[k]) << k;
  }
}

struct RowCase {
  const char* name;
  std::vector<Box> rows;  // text bounds in grid order
  double page_height;
  std::optional<std::vector<double>> edges;
};

TEST(ComputeTaggedRowEdges, TopsPitchesAndLimits) {
  const std::vector<RowCase> cases = {
      // Pitches 20 and 21, median 20.5: max(139 + 20.5, 150 + 2).
      {"three rows", {{0, 100, 10, 110}, {0, 120, 10, 130}, {0, 141, 10, 150}}, 792,
       std::vector<double>{98, 118, 139, 159.5}},
      {"rows 4 apart", {{0, 100, 10, 103}, {0, 104, 10, 130}}, 792, std::vector<double>{98, 102, 132}},
      {"rows 3.9 apart", {{0, 100, 10, 103}, {0, 103.9, 10, 130}}, 792, std::nullopt},
      {"first row at -1", {{0, -1, 10, 10}, {0, 30, 10, 40}}, 792, std::vector<double>{0, 28, 56}},
      {"first row at -1.5", {{0, -1.5, 10, 10}, {0, 30, 10, 40}}, 792, std::nullopt},
      {"one row widened to 18", {{0, 100, 10, 105}}, 792, std::vector<double>{98, 116}},
      // The last edge is clamped to the page height.
      {"text 3 below the page", {{0, 100, 10, 110}, {0, 700, 10, 795}}, 792, std::vector<double>{98, 698, 792}},
      {"text 3.5 below the page", {{0, 100, 10, 110}, {0, 700, 10, 795.5}}, 792, std::nullopt},
      {"no rows", {}, 792, std::nullopt},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TaggedRow> rows(c.rows.size());
    std::vector<const TaggedRow*> order;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].text_bounds = c.rows[i];
      order.push_back(&rows[i]);
    }
    Page page;
    page.height = c.page_height;
    const std::optional<std::vector<double>> edges = ComputeTaggedRowEdges(page, order);
    ASSERT_EQ(edges.has_value(), c.edges.has_value());
    if (!edges) continue;
    ASSERT_EQ(edges->size(), c.edges->size());
    for (std::size_t k = 0; k < edges->size(); ++k) EXPECT_DOUBLE_EQ((*edges)[k], (*c.edges)[k]) << k;
  }
}

TEST(FitCellInsets, DistancesClampedToTheCell) {
  struct Case {
    const char* name;
    Box text;
    Box cell;
    double left, top, right, bottom;
  };
  const Case cases[] = {
      {"inside", {105, 102, 150, 112}, {100, 100, 200, 120}, 5, 2, 50, 8},
      // 30 below the text in a 40-high cell: half the height.
      {"bottom capped at half the height", {100, 100, 150, 110}, {100, 100, 200, 140}, 0, 0, 50, 20},
      // 30 right of the edge in a 20-wide cell: the width.
      {"left capped at the width", {130, 100, 135, 110}, {100, 100, 120, 120}, 20, 0, 0, 10},
      {"text over the edges", {95, 95, 205, 125}, {100, 100, 200, 120}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutTableCell cell;
    cell.runs.push_back(tagged_fixture::MakeRun("t", c.text.left, c.text.top, c.text.right - c.text.left));
    cell.runs.back().height = c.text.bottom - c.text.top;
    FitCellInsets(cell, c.cell.left, c.cell.top, c.cell.right, c.cell.bottom);
    EXPECT_DOUBLE_EQ(cell.inset_left, c.left);
    EXPECT_DOUBLE_EQ(cell.inset_top, c.top);
    EXPECT_DOUBLE_EQ(cell.inset_right, c.right);
    EXPECT_DOUBLE_EQ(cell.inset_bottom, c.bottom);
  }
}

TEST(FitCellInsets, UnionOfRunsAndCellWithoutRuns) {
  LayoutTableCell cell;
  cell.runs = {tagged_fixture::MakeRun("a", 110, 105, 20), tagged_fixture::MakeRun("b", 104, 120, 60)};
  FitCellInsets(cell, 100, 100, 200, 150);
  // Union 104..164 × 105..130.
  EXPECT_DOUBLE_EQ(cell.inset_left, 4);
  EXPECT_DOUBLE_EQ(cell.inset_top, 5);
  EXPECT_DOUBLE_EQ(cell.inset_right, 36);
  EXPECT_DOUBLE_EQ(cell.inset_bottom, 20);

  LayoutTableCell empty;
  empty.inset_left = 7;
  empty.inset_bottom = 3;
  FitCellInsets(empty, 100, 100, 200, 150);
  EXPECT_DOUBLE_EQ(empty.inset_left, 7);
  EXPECT_DOUBLE_EQ(empty.inset_top, 0);
  EXPECT_DOUBLE_EQ(empty.inset_bottom, 3);
}

}  // namespace
}  // namespace nxpdf::layout
