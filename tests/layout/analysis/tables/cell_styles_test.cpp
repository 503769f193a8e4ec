// Borders, shading, backgrounds, merged regions and underline bars of a
// ruled-grid table, on small grids drawn in each test. Colours, widths,
// spans and insets are worked out by hand from the fixture coordinates.
#include "layout/analysis/tables/cell_styles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruled_page.h"

namespace nxpdf::layout {
namespace {

using ruled_fixture::AddBarGrid;
using ruled_fixture::AddStrokedGrid;
using ruled_fixture::CellTexts;
using ruled_fixture::FilledRect;
using ruled_fixture::TextAt;
using ruled_fixture::StrokedLine;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGrey{200, 200, 200};
constexpr Rgb kWhite{255, 255, 255};

std::vector<RuleSegment> Segments(const Page& page) {
  std::vector<RuleSegment> segments;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    if (auto found = RuleSegmentsFromShape(page.shapes[i], i)) segments.insert(segments.end(), found->begin(), found->end());
  }
  return segments;
}

RuledGrid OnlyGrid(const Page& page, const std::vector<RuleSegment>& segments) {
  std::vector<RuledGrid> grids = GroupRuleSegmentsIntoGrids(page, segments);
  EXPECT_EQ(grids.size(), 1u);
  return grids.empty() ? RuledGrid{} : grids.front();
}

TEST(CellBorderFromRules, TakesTheRulePaintedLast) {
  struct Case {
    std::string name;
    std::uint64_t red_paint_order;
    Rgb expected;
    double width;
  };
  // The grid's pieces have paint orders 1..; the extra red line lies on the top edge.
  const std::vector<Case> cases = {{"red painted after the black piece", 100, kRed, 2.0},
                                   {"red painted before it", 0, kBlack, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, {0, 100, 200}, {0, 50}, order);
    page.shapes.push_back(StrokedLine(0, 0, 200, 0, 2.0, kRed, c.red_paint_order));
    const auto segments = Segments(page);
    const RuledGrid grid = OnlyGrid(page, segments);
    const CellBorder border = CellBorderFromRules(page, segments, grid, 0, 0, 0, 100);
    EXPECT_TRUE(border.present);
    EXPECT_EQ(border.rgb, c.expected);
    EXPECT_DOUBLE_EQ(border.width, c.width);
    EXPECT_TRUE(border.dash.empty());
  }
}

TEST(CellBorderFromRules, ReadsDashFilledBarsAndMissingSides) {
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, {0, 100, 200}, {0, 50}, order,
                 {.horizontal = [](std::size_t k, std::size_t c) { return k == 1 && c == 0; }});
  Shape dashed = StrokedLine(0, 50, 100, 50, 0.5, kGrey, order++);
  dashed.dash = {3, 2};
  page.shapes.push_back(dashed);
  page.shapes.push_back(FilledRect(100, 49, 200, 51, kRed, order++));  // a 2-point bar over the other half
  const auto segments = Segments(page);
  const RuledGrid grid = OnlyGrid(page, segments);

  const CellBorder dashed_border = CellBorderFromRules(page, segments, grid, 0, 50, 0, 100);
  EXPECT_TRUE(dashed_border.present);
  EXPECT_EQ(dashed_border.rgb, kGrey);
  EXPECT_DOUBLE_EQ(dashed_border.width, 0.5);
  EXPECT_EQ(dashed_border.dash, (std::vector<double>{3, 2}));

  const CellBorder bar_border = CellBorderFromRules(page, segments, grid, 0, 50, 100, 200);
  EXPECT_TRUE(bar_border.present);
  EXPECT_EQ(bar_border.rgb, kRed);
  EXPECT_DOUBLE_EQ(bar_border.width, 2.0);
  EXPECT_TRUE(bar_border.dash.empty());

  const CellBorder missing = CellBorderFromRules(page, segments, grid, 0, 25, 0, 100);
  EXPECT_FALSE(missing.present);
  EXPECT_DOUBLE_EQ(missing.width, 1.0);
}

TEST(CellBorderFromRules, CountsARuleReachingTheMiddleWithinHalfAPoint) {
  Page page;
  page.shapes.push_back(StrokedLine(0, 0, 100, 0, 1.0, kRed, 1));
  const std::vector<RuleSegment> segments = {{0, 0, 0, 100, 0}};
  RuledGrid grid;
  grid.segments = {0};
  // Sides whose middle lies 0.4 and 0.6 beyond the rule's end.
  EXPECT_TRUE(CellBorderFromRules(page, segments, grid, 0, 0, 0, 200.8).present);
  EXPECT_FALSE(CellBorderFromRules(page, segments, grid, 0, 0, 0, 201.2).present);
  // 0.4 off the line still counts, 0.6 does not.
  EXPECT_TRUE(CellBorderFromRules(page, segments, grid, 0, 0.4, 0, 100).present);
  EXPECT_FALSE(CellBorderFromRules(page, segments, grid, 0, 0.6, 0, 100).present);
}

TEST(FindMatchingEdge, WidensTheToleranceByTheRuleThickness) {
  struct Case {
    std::string name;
    double bar;  // 0: 1-point stroked lines, else filled bars of that thickness
    double value;
    std::optional<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {"0.4 short of a 1-point line", 0, 99.6, 1},
      {"0.7 short of a 1-point line", 0, 99.3, std::nullopt},
      {"1.05 short of a 2-point bar", 2, 98.95, 1},
      {"1.2 short of a 2-point bar", 2, 98.8, std::nullopt},
      {"0.5 past the last edge", 0, 200.5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    if (c.bar == 0) {
      AddStrokedGrid(page, {0, 100, 200}, {0, 50}, order);
    } else {
      AddBarGrid(page, {0, 100, 200}, {0, 50}, c.bar, order);
    }
    const auto segments = Segments(page);
    const RuledGrid grid = OnlyGrid(page, segments);
    EXPECT_EQ(FindMatchingEdge(page, segments, grid, grid.column_edges, 1, c.value), c.expected);
  }
}

struct ThreeByThree {
  Page page;
  std::vector<RuleSegment> segments;
  RuledGrid grid;
  GridCells cells;
};

// A 3 x 3 grid of 100 x 20 cells at the page origin, plus whatever `add`
// draws after it.
ThreeByThree MakeThreeByThree(const std::function<void(Page&, std::uint64_t&)>& add = {}) {
  ThreeByThree fixture;
  std::uint64_t order = 1;
  if (add) add(fixture.page, order);
  AddStrokedGrid(fixture.page, {0, 100, 200, 300}, {0, 20, 40, 60}, order);
  fixture.segments = Segments(fixture.page);
  fixture.grid = OnlyGrid(fixture.page, fixture.segments);
  fixture.cells = BuildGridCells(fixture.segments, fixture.grid).value_or(GridCells{});
  return fixture;
}

TEST(ApplyCellShading, ShadesTheCellsAFillCoversEdgeToEdge) {
  ThreeByThree fixture = MakeThreeByThree([](Page& page, std::uint64_t& order) {
    page.shapes.push_back(FilledRect(0, 0, 300, 20, kGrey, order++));       // header row
    page.shapes.push_back(FilledRect(100, 20, 200.4, 60, kRed, order++));  // middle column, 0.4 over
    page.shapes.push_back(FilledRect(100, 40, 200, 60, kWhite, order++));  // overwrites the red below
    page.shapes.push_back(FilledRect(0, 20, 99.3, 40, kRed, order++));     // 0.7 short: no edge
    page.shapes.push_back(FilledRect(0, 20, 100, 25, kRed, order++));      // bottom on no row edge
  });
  std::vector<LayoutTableCell> cells(9);
  std::set<std::uint64_t> shapes;
  std::uint64_t max_paint_order = 3;
  ApplyCellShading(fixture.page, fixture.segments, fixture.grid, cells, shapes, max_paint_order);
  const std::vector<int> shaded = {1, 1, 1, 0, 1, 0, 0, 1, 0};
  const std::vector<Rgb> colours = {kGrey, kGrey, kGrey, kBlack, kRed, kBlack, kBlack, kWhite, kBlack};
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i].has_shading, shaded[i]);
    EXPECT_EQ(cells[i].shading_rgb, colours[i]);
  }
  EXPECT_EQ(shapes, (std::set<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(max_paint_order, 3u);  // the fills were painted first, with orders 1 to 3
}

TEST(AdoptCellBackgrounds, TakesFillsOfTheCellColourThatHideNothing) {
  struct Case {
    std::string name;
    bool shade_cell;    // the cell (1, 1) is shaded grey
    Rgb fill;
    bool text_before;   // a word under the fill is painted before it
    bool adopted;
  };
  const std::vector<Case> cases = {
      {"white fill in an unshaded cell", false, kWhite, false, true},
      {"white fill painted over a word", false, kWhite, true, false},
      {"red fill in a grey cell", true, kRed, false, false},
      {"grey fill in a grey cell", true, kGrey, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeByThree fixture = MakeThreeByThree();
    Page& page = fixture.page;
    const std::uint64_t fill_order = 50;
    if (c.text_before) page.text_runs.push_back(TextAt("word", 120, 24, 30, fill_order - 1));
    const std::size_t fill_index = page.shapes.size();
    page.shapes.push_back(FilledRect(110, 22, 190, 38, c.fill, fill_order));
    std::vector<LayoutTableCell> cells(9);
    if (c.shade_cell) {
      cells[4].has_shading = true;
      cells[4].shading_rgb = kGrey;
    }
    std::set<std::uint64_t> shapes = fixture.grid.shapes;
    AdoptCellBackgrounds(page, fixture.grid, fixture.cells, cells, shapes);
    EXPECT_EQ(shapes.contains(fill_index), c.adopted);
    EXPECT_EQ(cells[4].has_shading, c.shade_cell ? 1 : 0);

    // With the page's index the word is judged as it stood when indexed,
    // even after it has left its page slot for an earlier table.
    const RuledPageIndex index = IndexRuledPage(page);
    std::vector<TextRun> taken;
    for (TextRun& run : page.text_runs) taken.push_back(std::move(run));
    std::set<std::uint64_t> indexed_shapes = fixture.grid.shapes;
    AdoptCellBackgrounds(page, fixture.grid, fixture.cells, cells, indexed_shapes, &index);
    EXPECT_EQ(indexed_shapes.contains(fill_index), c.adopted);
  }
}

// A report writer paints a white panel under the whole grid, then the
// cell's grey shading, then a grey box behind the cell's words: the box shows
// nothing the shading had not already hidden.
TEST(AdoptCellBackgrounds, TakesFillsOfTheCellColourOverTheCellsOwnShading) {
  struct Case {
    std::string name;
    Box shading;                    // the grey fill of cell (1, 1), painted at 20
    std::optional<std::uint64_t> word;  // paint order of a word under the box
    bool adopted;
  };
  const Box whole_cell{100, 20, 200, 40};
  const std::vector<Case> cases = {
      {"box over the shading", whole_cell, std::nullopt, true},
      {"word painted before the shading", whole_cell, 15, true},
      {"word painted between the shading and the box", whole_cell, 30, false},
      // The shading stops at x 150 and the box reaches 190: the panel's white
      // shows there before the box comes.
      {"shading under part of the box", Box{100, 20, 150, 40}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeByThree fixture = MakeThreeByThree();
    Page& page = fixture.page;
    page.shapes.push_back(FilledRect(-10, -10, 310, 70, kWhite, 5));
    page.shapes.push_back(FilledRect(c.shading.left, c.shading.top, c.shading.right, c.shading.bottom, kGrey, 20));
    const std::size_t box_index = page.shapes.size();
    page.shapes.push_back(FilledRect(110, 22, 190, 38, kGrey, 50));
    if (c.word) page.text_runs.push_back(TextAt("word", 120, 24, 30, *c.word));
    std::vector<LayoutTableCell> cells(9);
    cells[4].has_shading = 1;
    cells[4].shading_rgb = kGrey;
    std::set<std::uint64_t> shapes = fixture.grid.shapes;
    AdoptCellBackgrounds(page, fixture.grid, fixture.cells, cells, shapes);
    EXPECT_EQ(shapes.contains(box_index), c.adopted);
    const RuledPageIndex index = IndexRuledPage(page);
    std::set<std::uint64_t> indexed_shapes = fixture.grid.shapes;
    AdoptCellBackgrounds(page, fixture.grid, fixture.cells, cells, indexed_shapes, &index);
    EXPECT_EQ(indexed_shapes.contains(box_index), c.adopted);
  }
}

// A 3 x 4 grid (columns at 0, 50, 100, 150; rows at 0, 20, 40, 60, 80)
// whose first two columns form one region over the first three rows; the
// last row draws the line at x 50 that makes it a column edge.
TEST(MergeGridCells, BuildsSpansContinuationsAndCoveredCells) {
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, {0, 50, 100, 150}, {0, 20, 40, 60, 80}, order,
                 {.vertical = [](std::size_t i, std::size_t j) { return i == 1 && j < 3; },
                  .horizontal = [](std::size_t k, std::size_t c) { return (k == 1 || k == 2) && c < 2; }});
  const auto segments = Segments(page);
  const RuledGrid grid = OnlyGrid(page, segments);
  ASSERT_EQ(grid.column_edges.size(), 4u);
  const std::optional<GridCells> grid_cells = BuildGridCells(segments, grid);
  ASSERT_TRUE(grid_cells.has_value());
  std::vector<LayoutTableCell> cells(12);
  // The old cells list the lower text first; the merged cell reads a, b.
  cells[1].runs.push_back(TextAt("b", 55, 22, 20));
  cells[3].runs.push_back(TextAt("a", 5, 2, 30));
  cells[2].runs.push_back(TextAt("c", 105, 2, 20));
  ASSERT_TRUE(MergeGridCells(page, segments, grid, *grid_cells, cells));
  ASSERT_EQ(cells.size(), 12u);

  const LayoutTableCell& merged = cells[0];
  EXPECT_EQ(merged.column_span, 2u);
  EXPECT_EQ(merged.row_span, 3u);
  EXPECT_EQ(CellTexts(merged), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(merged.top_border.present);
  EXPECT_TRUE(merged.left_border.present);
  EXPECT_TRUE(merged.right_border.present);
  EXPECT_FALSE(merged.bottom_border.present);
  // Runs span x 5..75 and y 2..34 in the region 0..100 x 0..60.
  EXPECT_DOUBLE_EQ(merged.inset_left, 5);
  EXPECT_DOUBLE_EQ(merged.inset_top, 2);
  EXPECT_DOUBLE_EQ(merged.inset_right, 25);
  EXPECT_DOUBLE_EQ(merged.inset_bottom, 26);
  for (std::size_t row : {1u, 2u}) {
    const LayoutTableCell& continued = cells[row * 3];
    EXPECT_EQ(continued.row_span, 0u);
    EXPECT_TRUE(continued.continues_vertical_merge);
    EXPECT_EQ(continued.column_span, 2u);
    EXPECT_FALSE(continued.top_border.present);
    EXPECT_TRUE(continued.runs.empty());
  }
  EXPECT_TRUE(cells[6].bottom_border.present);
  for (std::size_t row = 0; row < 3; ++row) {
    EXPECT_TRUE(cells[row * 3 + 1].covered_by_horizontal_merge);
    EXPECT_TRUE(cells[row * 3 + 1].runs.empty());
    EXPECT_FALSE(cells[row * 3 + 2].covered_by_horizontal_merge);
    EXPECT_EQ(cells[row * 3 + 2].row_span, 1u);
    EXPECT_TRUE(cells[row * 3 + 2].top_border.present);
    EXPECT_TRUE(cells[row * 3 + 2].bottom_border.present);
  }
  EXPECT_EQ(CellTexts(cells[2]), (std::vector<std::string>{"c"}));
  for (std::size_t cell = 9; cell < 12; ++cell) {
    EXPECT_EQ(cells[cell].column_span, 1u);
    EXPECT_EQ(cells[cell].row_span, 1u);
    EXPECT_FALSE(cells[cell].covered_by_horizontal_merge);
  }
}

TEST(MergeGridCells, RefusesRegionsOfMixedShadingAndCapsTheBottomInset) {
  Page page;
  std::uint64_t order = 1;
  // In the first row the first two cells merge across the missing middle
  // piece; the second row draws it.
  AddStrokedGrid(page, {0, 50, 100, 150}, {0, 60, 80}, order,
                 {.vertical = [](std::size_t i, std::size_t j) { return i == 1 && j == 0; }});
  const auto segments = Segments(page);
  const RuledGrid grid = OnlyGrid(page, segments);
  const GridCells grid_cells = BuildGridCells(segments, grid).value();
  struct Case {
    std::string name;
    std::optional<Rgb> left, right;
    bool merges;
  };
  const std::vector<Case> cases = {{"grey and white halves", kGrey, kWhite, false},
                                   {"grey and unshaded halves", kGrey, std::nullopt, false},
                                   {"unshaded and grey halves", std::nullopt, kGrey, false},
                                   {"both grey", kGrey, kGrey, true},
                                   {"both unshaded", std::nullopt, std::nullopt, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LayoutTableCell> cells(6);
    for (std::size_t i : {0u, 1u}) {
      const std::optional<Rgb>& shading = i == 0 ? c.left : c.right;
      cells[i].has_shading = shading.has_value();
      cells[i].shading_rgb = shading.value_or(kBlack);
    }
    cells[0].runs.push_back(TextAt("high", 4, 2, 30));  // bottom at 14 in a 60-high region
    ASSERT_EQ(MergeGridCells(page, segments, grid, grid_cells, cells), c.merges);
    if (!c.merges) continue;
    EXPECT_EQ(cells[0].has_shading, c.left ? 1 : 0);
    EXPECT_DOUBLE_EQ(cells[0].inset_bottom, 30);  // 46 capped at half of 60
    EXPECT_DOUBLE_EQ(cells[0].inset_right, 66);
  }
  std::vector<LayoutTableCell> wrong_count(4);
  EXPECT_FALSE(MergeGridCells(page, segments, grid, grid_cells, wrong_count));
  // A region naming a cell the grid does not have is refused, not read.
  GridCells outside = grid_cells;
  outside.regions.begin()->second.push_back(7);
  std::vector<LayoutTableCell> six(6);
  EXPECT_FALSE(MergeGridCells(page, segments, grid, outside, six));
}

TEST(AdoptUnderlineBars, UnderlinesTheRunsABarSpansExactly) {
  // A 10-point black word at x 20..60 with its baseline at 10 + 8.2 = 18.2.
  struct Case {
    std::string name;
    std::vector<TextRun> runs;
    Shape bar;
    bool adopted;
  };
  const auto bar = [](double left, double right, double height, Rgb rgb = kBlack) {
    return FilledRect(left, 19.0, right, 19.0 + height, rgb, 40);  // 0.8 and more below the baseline
  };
  const std::vector<Case> cases = {
      {"bar spanning the word", {TextAt("word", 20, 10, 40, 5)}, bar(20, 60, 0.5), true},
      {"bar ending 0.4 short", {TextAt("word", 20, 10, 40, 5)}, bar(20, 59.6, 0.5), true},
      {"two words 3 apart", {TextAt("one", 20, 10, 20, 5), TextAt("two", 43, 10, 17, 6)}, bar(20, 60, 0.5), false},
      {"two words 1 apart", {TextAt("one", 20, 10, 20, 5), TextAt("two", 41, 10, 19, 6)}, bar(20, 60, 0.5), true},
      {"red bar", {TextAt("word", 20, 10, 40, 5)}, bar(20, 60, 0.5, kRed), false},
      {"bar 1.5 high", {TextAt("word", 20, 10, 40, 5)}, bar(20, 60, 1.5), false},
      {"bar above the baseline", {TextAt("word", 20, 10, 40, 5)}, FilledRect(20, 15, 60, 15.5, kBlack, 40), false},
      {"bar 3 below the baseline", {TextAt("word", 20, 10, 40, 5)}, FilledRect(20, 21, 60, 21.5, kBlack, 40), false},
      {"bar longer than the word", {TextAt("word", 20, 10, 40, 5)}, bar(20, 70, 0.5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.shapes.push_back(c.bar);
    LayoutTable table;
    table.width = 200;
    table.height = 50;
    table.max_paint_order = 10;
    table.cells.resize(1);
    table.cells[0].runs = c.runs;
    std::set<std::uint64_t> shapes;
    AdoptUnderlineBars(page, table, shapes);
    EXPECT_EQ(shapes.contains(0), c.adopted);
    EXPECT_EQ(table.max_paint_order, c.adopted ? 40u : 10u);
    for (const TextRun& run : table.cells[0].runs) EXPECT_EQ(run.underline, c.adopted ? 1 : 0);
  }
}

}  // namespace
}  // namespace nxpdf::layout
