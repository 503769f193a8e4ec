// Layout pass A on small pages: ruled grids become tables with their text,
// shading, merges, nested tables, underlines and corner squares, and the
// runs and shapes they use leave the page; grids that cannot be tables leave
// everything as it was. Expected boxes, spans and paint orders are worked
// out by hand from the fixture coordinates.
#include "layout/analysis/tables/table_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "layout/box.h"
#include "ruled_page.h"

namespace nxpdf::layout {
namespace {

using ruled_fixture::AddBarGrid;
using ruled_fixture::AddStrokedGrid;
using ruled_fixture::CellTexts;
using ruled_fixture::FilledRect;
using ruled_fixture::Point;
using ruled_fixture::TextAt;
using ruled_fixture::StrokedLine;

constexpr Rgb kGrey{200, 200, 200};
constexpr Rgb kWhite{255, 255, 255};

const std::vector<double> kXs = {100, 200, 300, 400};
const std::vector<double> kYs = {100, 130, 160, 190};

std::vector<std::string> RunTexts(const std::vector<TextRun>& runs) {
  std::vector<std::string> texts;
  for (const TextRun& run : runs) texts.push_back(run.text);
  return texts;
}

void ExpectConsistent(const Page& page) {
  for (const LayoutTable& table : page.tables) EXPECT_TRUE(IsConsistentTable(table, page.width, page.height));
}

// The table stands where the 3 x 3 grid at kXs x kYs is drawn.
void ExpectAtTheGrid(const LayoutTable& table) {
  EXPECT_DOUBLE_EQ(table.left, 100);
  EXPECT_DOUBLE_EQ(table.top, 100);
  EXPECT_EQ(table.column_widths, (std::vector<double>{100, 100, 100}));
  EXPECT_EQ(table.row_heights, (std::vector<double>{30, 30, 30}));
}

// One run per cell of the 3 x 3 grid at kXs x kYs, named by column letter
// and row number ("a1" .. "c3"), painted from `order` on.
void AddCellRuns(Page& page, std::uint64_t& order) {
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      const std::string name = std::string(1, static_cast<char>('a' + c)) + std::to_string(r + 1);
      page.text_runs.push_back(TextAt(name, kXs[c] + 5, kYs[r] + 9, 20, order++));
    }
  }
}

TEST(RecognizeTables, BuildsAShadedGridWithAMergedHeader) {
  Page page;
  std::uint64_t order = 1;
  page.shapes.push_back(FilledRect(100, 100, 400, 130, kGrey, order++));  // header background
  // The header row has no inner vertical pieces: one region over three columns.
  AddStrokedGrid(page, kXs, kYs, order, {.vertical = [](std::size_t i, std::size_t j) { return j == 0 && (i == 1 || i == 2); }});
  page.shapes.push_back(FilledRect(450, 450, 500, 500, kGrey, order++));  // unrelated, stays
  page.text_runs.push_back(TextAt("outside", 100, 300, 40, order++));
  page.text_runs.push_back(TextAt("Title", 230, 109, 40, order++));
  for (std::size_t r = 1; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      page.text_runs.push_back(TextAt(std::string(1, static_cast<char>('a' + c)) + std::to_string(r), kXs[c] + 5,
                                   kYs[r] + 9, 20, order++));
    }
  }
  const std::uint64_t last_order = order - 1;

  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  const LayoutTable& table = page.tables[0];
  ExpectConsistent(page);
  EXPECT_DOUBLE_EQ(table.left, 100);
  EXPECT_DOUBLE_EQ(table.top, 100);
  EXPECT_DOUBLE_EQ(table.width, 300);
  EXPECT_DOUBLE_EQ(table.height, 90);
  EXPECT_EQ(table.column_widths, (std::vector<double>{100, 100, 100}));
  EXPECT_EQ(table.row_heights, (std::vector<double>{30, 30, 30}));
  ASSERT_EQ(table.cells.size(), 9u);
  EXPECT_EQ(table.cells[0].column_span, 3u);
  EXPECT_EQ(table.cells[0].row_span, 1u);
  EXPECT_TRUE(table.cells[0].has_shading);
  EXPECT_EQ(table.cells[0].shading_rgb, kGrey);
  EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"Title"}));
  EXPECT_TRUE(table.cells[1].covered_by_horizontal_merge);
  EXPECT_TRUE(table.cells[2].covered_by_horizontal_merge);
  const std::vector<std::string> body = {"a1", "b1", "c1", "a2", "b2", "c2"};
  for (std::size_t i = 0; i < body.size(); ++i) {
    EXPECT_EQ(CellTexts(table.cells[3 + i]), (std::vector<std::string>{body[i]}));
    EXPECT_FALSE(table.cells[3 + i].has_shading);
    EXPECT_TRUE(table.cells[3 + i].top_border.present);
    EXPECT_TRUE(table.cells[3 + i].right_border.present);
  }
  EXPECT_TRUE(table.header_rows.empty());
  EXPECT_EQ(table.max_paint_order, last_order);
  EXPECT_EQ(table.min_paint_order, 1u);  // the header background
  EXPECT_EQ(RunTexts(page.text_runs), (std::vector<std::string>{"outside"}));
  ASSERT_EQ(page.shapes.size(), 1u);
  EXPECT_DOUBLE_EQ(page.shapes[0].left, 450);
}

TEST(RecognizeTables, BuildsANestedTableFirstAndPutsTheOuterOneBelowIt) {
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, {50, 300, 550}, {100, 300, 500}, order);   // orders 1..12
  AddStrokedGrid(page, {70, 150, 230}, {150, 200, 250}, order);   // orders 13..24, inside cell (0, 0)
  page.text_runs.push_back(TextAt("i1", 80, 160, 20, order++));
  page.text_runs.push_back(TextAt("i2", 160, 160, 20, order++));
  page.text_runs.push_back(TextAt("i3", 80, 210, 20, order++));
  page.text_runs.push_back(TextAt("i4", 160, 210, 20, order++));  // 28
  page.text_runs.push_back(TextAt("o2", 320, 150, 20, order++));
  page.text_runs.push_back(TextAt("o3", 70, 350, 20, order++));  // 30

  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 2u);
  ExpectConsistent(page);
  const LayoutTable& inner = page.tables[0];
  const LayoutTable& outer = page.tables[1];
  EXPECT_DOUBLE_EQ(inner.left, 70);
  EXPECT_EQ(CellTexts(inner.cells[3]), (std::vector<std::string>{"i4"}));
  EXPECT_EQ(inner.max_paint_order, 28u);
  EXPECT_DOUBLE_EQ(outer.left, 50);
  EXPECT_TRUE(outer.cells[0].runs.empty());
  EXPECT_EQ(CellTexts(outer.cells[1]), (std::vector<std::string>{"o2"}));
  EXPECT_EQ(CellTexts(outer.cells[2]), (std::vector<std::string>{"o3"}));
  EXPECT_EQ(outer.max_paint_order, 27u);  // just below the inner table's 28
  EXPECT_EQ(outer.min_paint_order, 1u);
  EXPECT_TRUE(page.text_runs.empty());
  EXPECT_TRUE(page.shapes.empty());
}

// A nested table filling its cell but for 1.5 points on each side: its
// frame lies beside the cell's rules as a double rule would, yet the rules
// as drawn make both grids, and both stay tables with their own edges.
TEST(RecognizeTables, KeepsANestedTableJustInsideItsCell) {
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, {50, 300, 550}, {100, 300, 500}, order);
  AddStrokedGrid(page, {51.5, 150, 298.5}, {101.5, 200, 298.5}, order);  // inside cell (0, 0)
  page.text_runs.push_back(TextAt("i1", 80, 160, 20, order++));
  page.text_runs.push_back(TextAt("i2", 160, 160, 20, order++));
  page.text_runs.push_back(TextAt("i3", 80, 210, 20, order++));
  page.text_runs.push_back(TextAt("i4", 160, 210, 20, order++));
  page.text_runs.push_back(TextAt("o2", 320, 150, 20, order++));
  page.text_runs.push_back(TextAt("o3", 70, 350, 20, order++));

  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 2u);
  ExpectConsistent(page);
  EXPECT_DOUBLE_EQ(page.tables[0].left, 51.5);
  EXPECT_EQ(page.tables[0].column_widths, (std::vector<double>{98.5, 148.5}));
  EXPECT_EQ(CellTexts(page.tables[0].cells[3]), (std::vector<std::string>{"i4"}));
  EXPECT_DOUBLE_EQ(page.tables[1].left, 50);
  EXPECT_EQ(page.tables[1].column_widths, (std::vector<double>{250, 250}));
  EXPECT_EQ(CellTexts(page.tables[1].cells[1]), (std::vector<std::string>{"o2"}));
  EXPECT_TRUE(page.text_runs.empty());
}

TEST(RecognizeTables, RefusesAnOuterGridWhoseFillWouldHideTheNestedTable) {
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, {70, 150, 230}, {150, 200, 250}, order);
  page.text_runs.push_back(TextAt("i1", 80, 160, 20, order++));
  page.text_runs.push_back(TextAt("i2", 160, 210, 20, order++));
  // The outer cell's background is painted after the inner table.
  page.shapes.push_back(FilledRect(50, 100, 300, 300, kGrey, order++));
  AddStrokedGrid(page, {50, 300, 550}, {100, 300, 500}, order);
  page.text_runs.push_back(TextAt("o2", 320, 150, 20, order++));
  page.text_runs.push_back(TextAt("o3", 70, 350, 20, order++));

  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  EXPECT_DOUBLE_EQ(page.tables[0].left, 70);
  EXPECT_EQ(RunTexts(page.text_runs), (std::vector<std::string>{"o2", "o3"}));
}

TEST(RecognizeTables, RunsThatRefuseTheWholeGrid) {
  struct Case {
    std::string name;
    std::function<void(TextRun&)> change;  // applied to an extra run over cell (1, 0)
    bool table;
  };
  const std::vector<Case> cases = {
      {"plain run inside a cell", [](TextRun&) {}, true},
      {"run straddling two cells by 1.5", [](TextRun& run) { run.left = 180; run.width = 21.5; }, false},
      {"run over a cell edge by 0.8", [](TextRun& run) { run.left = 180; run.width = 20.8; }, true},
      {"rotated by 1 degree", [](TextRun& run) { run.rotation = 1.0; }, false},
      {"rotated by 0.4 degree", [](TextRun& run) { run.rotation = 0.4; }, true},
      {"annotation text", [](TextRun& run) { run.is_annotation_text = true; }, false},
      {"boxed text", [](TextRun& run) { run.container_wrap = true; }, false},
      {"positioned run without a source box", [](TextRun& run) { run.glyph_exact = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, kXs, kYs, order);
    const std::size_t shapes = page.shapes.size();
    AddCellRuns(page, order);
    TextRun extra = TextAt("extra", 150, 145, 20, order++);
    c.change(extra);
    page.text_runs.push_back(extra);
    const std::size_t runs = page.text_runs.size();

    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    EXPECT_EQ(page.tables.size(), c.table ? 1u : 0u);
    EXPECT_EQ(page.text_runs.size(), c.table ? 0u : runs);
    EXPECT_EQ(page.shapes.size(), c.table ? 0u : shapes);
  }
}

// A run over cell (0, 1) of the grid at kXs x kYs (100..200 across) whose
// source shows it glyph by glyph: (text, x, advance) each, no ink box.
TextRun GlyphRun(double left, double width, const std::vector<std::tuple<std::string, double, double>>& glyphs,
                 std::uint64_t order) {
  TextRun run = TextAt("", left, 145, width, order);
  auto sequence = std::make_shared<TextRun::SourceGlyphSequence>();
  for (const auto& [text, x, dx] : glyphs) {
    run.text += text;
    SourceGlyph glyph;
    glyph.unicode = text;
    glyph.x = x;
    glyph.dx = dx;
    sequence->glyphs.push_back(glyph);
  }
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->glyph_sequences.push_back(std::move(sequence));
  run.source_geometry = std::move(geometry);
  return run;
}

TEST(RecognizeTables, LetsBlanksAtARunsEndsRunOverTheRule) {
  struct Case {
    std::string name;
    TextRun run;
    bool placed;  // into the grid cell, with a2
  };
  const std::vector<Case> cases = {
      {"four blanks after the text end 8 past the rule at 200",
       GlyphRun(150, 58, {{"a", 150, 6}, {"b", 156, 6}, {" ", 162, 11.5}, {" ", 173.5, 11.5}, {" ", 185, 11.5},
                          {" ", 196.5, 11.5}}, 1000),
       true},
      {"three blanks before the text start 12 before the rule at 100",
       GlyphRun(88, 36, {{" ", 88, 8}, {" ", 96, 8}, {" ", 104, 8}, {"a", 112, 6}, {"b", 118, 6}}, 1000), true},
      {"a letter after a blank ends 3 past the rule",
       GlyphRun(180, 23, {{"a", 180, 6}, {"b", 186, 6}, {" ", 192, 3}, {"c", 195, 8}}, 1000), false},
      // A wide space may be drawn by its font: it counts as text.
      {"an ideographic space 8 past the rule",
       GlyphRun(150, 58, {{"a", 150, 6}, {"b", 156, 6}, {"\u3000", 162, 46}}, 1000), false},
      // Glyphs beyond the run's box are of a longer string the run is a
      // part of: they tell nothing of the run's own ends.
      {"glyphs reaching past the run's box",
       GlyphRun(150, 58, {{"a", 150, 6}, {"b", 156, 6}, {" ", 162, 46}, {"z", 300, 6}}, 1000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, kXs, kYs, order);
    AddCellRuns(page, order);
    page.text_runs.push_back(c.run);
    page = RecognizeTables(std::move(page));
    if (!c.placed) {
      // The grid refuses the run; what a later stage makes of the page
      // leaves it on the page.
      EXPECT_EQ(RunTexts(page.text_runs), (std::vector<std::string>{c.run.text}));
      continue;
    }
    ASSERT_EQ(page.tables.size(), 1u);
    ExpectConsistent(page);
    // The grid's cell (0, 1) holds a2 and the run, in either order.
    std::vector<std::string> texts = CellTexts(page.tables[0].cells[3]);
    std::vector<std::string> expected = {"a2", c.run.text};
    std::ranges::sort(texts);
    std::ranges::sort(expected);
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(page.text_runs.empty());
  }
}

// A frame drawn twice, the second line inside the first: under 2 points
// apart the two are one border of the grid, not two edges too close for a
// row. Both frames leave the page with the table.
TEST(RecognizeTables, TakesADoubleRuledFrameForOneBorder) {
  for (const double inset : {1.0, 1.5, 1.9}) {
    SCOPED_TRACE(inset);
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, kXs, kYs, order);
    const double left = 100 + inset;
    const double top = 100 + inset;
    const double right = 400 - inset;
    const double bottom = 190 - inset;
    page.shapes.push_back(StrokedLine(left, top, right, top, 1, {0, 0, 0}, order++));
    page.shapes.push_back(StrokedLine(right, top, right, bottom, 1, {0, 0, 0}, order++));
    page.shapes.push_back(StrokedLine(right, bottom, left, bottom, 1, {0, 0, 0}, order++));
    page.shapes.push_back(StrokedLine(left, bottom, left, top, 1, {0, 0, 0}, order++));
    AddCellRuns(page, order);

    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    ASSERT_EQ(page.tables.size(), 1u);
    const LayoutTable& table = page.tables[0];
    // Each outer edge is the mean of the frame's three pieces between
    // crossings and the inner line: inset / 4 inside the outer frame.
    const double shift = inset / 4;
    ASSERT_EQ(table.column_widths.size(), 3u);
    ASSERT_EQ(table.row_heights.size(), 3u);
    EXPECT_DOUBLE_EQ(table.left, 100 + shift);
    EXPECT_DOUBLE_EQ(table.column_widths[0], 100 - shift);
    EXPECT_DOUBLE_EQ(table.column_widths[1], 100);
    EXPECT_DOUBLE_EQ(table.column_widths[2], 100 - shift);
    EXPECT_DOUBLE_EQ(table.row_heights[0], 30 - shift);
    EXPECT_DOUBLE_EQ(table.row_heights[1], 30);
    EXPECT_DOUBLE_EQ(table.row_heights[2], 30 - shift);
    ASSERT_EQ(table.cells.size(), 9u);
    EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"a1"}));
    EXPECT_EQ(CellTexts(table.cells[8]), (std::vector<std::string>{"c3"}));
    EXPECT_TRUE(page.text_runs.empty());
    EXPECT_TRUE(page.shapes.empty());
  }
}

// A double frame as word processors write it: half-point bars drawn cell by
// cell, the two lines 1 apart (centres at 100 and 101, 399 and 400 across;
// 100 and 101, 189 and 190 down). The column rules at 200 and 300 stop at
// the inner line, and each frame line is broken over them by a joint piece
// 1.5 long (the rule's width and the gap), from 199.75 to 201.25; the row
// rules at 130 and 160 stop at the inner lines as well, where the frame's
// verticals go on through half-point squares. The joints carry the lines
// across, so the frame is one border drawn whole.
TEST(RecognizeTables, TakesADoubleFrameWhoseLinesAreJoinedOverTheCrossingRules) {
  Page page;
  std::uint64_t order = 1;
  const auto pieces = [&](bool horizontal, double line, const std::vector<double>& stops) {
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
      page.shapes.push_back(horizontal ? FilledRect(stops[i], line - 0.25, stops[i + 1], line + 0.25, {0, 0, 0}, order++)
                                       : FilledRect(line - 0.25, stops[i], line + 0.25, stops[i + 1], {0, 0, 0}, order++));
    }
  };
  const std::vector<double> across = {101.25, 199.75, 201.25, 299.75, 301.25, 398.75};
  const std::vector<double> down = {101.25, 129.75, 130.25, 159.75, 160.25, 188.75};
  const auto framed = [](double outer_low, double inner_low, std::vector<double> stops, double inner_high,
                         double outer_high, bool outer) {
    stops.insert(stops.begin(), outer ? outer_low : inner_low);
    stops.push_back(outer ? outer_high : inner_high);
    return stops;
  };
  for (const auto& [line, outer] : std::vector<std::pair<double, bool>>{{100, true}, {101, false}, {189, false}, {190, true}}) {
    pieces(true, line, framed(99.75, 100.75, across, 399.25, 400.25, outer));
  }
  for (const auto& [line, outer] : std::vector<std::pair<double, bool>>{{100, true}, {101, false}, {399, false}, {400, true}}) {
    pieces(false, line, framed(99.75, 100.75, down, 189.25, 190.25, outer));
  }
  for (double x : {200.0, 300.0}) pieces(false, x, {101.25, 188.75});
  for (double y : {130.0, 160.0}) pieces(true, y, {101.25, 398.75});
  AddCellRuns(page, order);

  page = RecognizeTables(std::move(page));
  ExpectConsistent(page);
  ASSERT_EQ(page.tables.size(), 1u);
  const LayoutTable& table = page.tables[0];
  // Each frame edge lies within its double rule, between the two lines.
  ASSERT_EQ(table.column_widths.size(), 3u);
  ASSERT_EQ(table.row_heights.size(), 3u);
  EXPECT_GT(table.left, 100);
  EXPECT_LT(table.left, 101);
  EXPECT_GT(table.top, 100);
  EXPECT_LT(table.top, 101);
  EXPECT_GT(table.left + table.width, 399);
  EXPECT_LT(table.left + table.width, 400);
  EXPECT_GT(table.top + table.height, 189);
  EXPECT_LT(table.top + table.height, 190);
  EXPECT_NEAR(table.column_widths[1], 100, 1e-6);
  ASSERT_EQ(table.cells.size(), 9u);
  EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"a1"}));
  EXPECT_EQ(CellTexts(table.cells[4]), (std::vector<std::string>{"b2"}));
  EXPECT_EQ(CellTexts(table.cells[8]), (std::vector<std::string>{"c3"}));
  EXPECT_TRUE(page.text_runs.empty());
  EXPECT_TRUE(page.shapes.empty());
}

// A run of a tight row whose descenders hang over the rule below: its box
// (top + 12) passes the row rule at 130, which holds the cells within 1. The
// letters stand in the cell while the baseline (top + 8.2) does.
TEST(RecognizeTables, LetsDescendersHangOverTheRuleBelowTheirRow) {
  struct Case {
    std::string name;
    double top;  // of the run in the first cell
    bool table;
  };
  const std::vector<Case> cases = {
      {"box inside the cell", 117, true},
      {"box 2 past the rule, baseline 2.8 above it", 120, true},
      {"baseline 0.05 above the rule", 121.75, true},
      {"baseline 0.2 past the rule", 122, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, kXs, kYs, order);
    page.text_runs.push_back(TextAt("a1", 105, c.top, 20, order++));
    page.text_runs.push_back(TextAt("b1", 205, 109, 20, order++));
    page.text_runs.push_back(TextAt("c2", 305, 139, 20, order++));
    page = RecognizeTables(std::move(page));
    ASSERT_EQ(page.tables.size(), c.table ? 1u : 0u);
    if (!c.table) continue;
    ExpectConsistent(page);
    EXPECT_EQ(CellTexts(page.tables[0].cells[0]), (std::vector<std::string>{"a1"}));
    EXPECT_TRUE(page.text_runs.empty());
  }
}

// A title band over a grid: a grey fill as wide as the 1-point grid at kXs x
// kYs (its frame's line 99.5..100.5 across), painted before the rules with
// white space between it and the top line, and a run on it. The band is the
// table's first row, one cell across shaded grey; a band that is no row
// stays on the page and the table keeps its three rows.
TEST(RecognizeTables, TakesATitleBandAgainstTheFrameForTheFirstRow) {
  struct Case {
    std::string name;
    Box band;
    Rgb rgb;
    bool text;  // a run stands on the band
    bool row;
  };
  const std::vector<Case> cases = {
      {"band 1.5 over the top line", {100, 80, 400, 98}, kGrey, true, true},
      {"band reaching the line", {99.5, 80, 400.5, 99.5}, kGrey, true, true},
      {"band 1.5 short of each side", {101.5, 80, 398.5, 98}, kGrey, true, true},
      {"band 3.5 over the top line", {100, 80, 400, 96}, kGrey, true, false},
      {"band half as wide", {100, 80, 250, 98}, kGrey, true, false},
      {"band with no text", {100, 80, 400, 98}, kGrey, false, false},
      {"white band", {100, 80, 400, 98}, kWhite, true, false},
      {"band 3 high", {100, 95, 400, 98}, kGrey, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.width = 600;
    page.height = 800;
    std::uint64_t order = 1;
    page.shapes.push_back(FilledRect(c.band.left, c.band.top, c.band.right, c.band.bottom, c.rgb, order++));
    AddStrokedGrid(page, kXs, kYs, order);
    if (c.text) page.text_runs.push_back(TextAt("Title", 200, c.band.bottom - 3.5, 30, order++, 2));
    AddCellRuns(page, order);

    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    ASSERT_EQ(page.tables.size(), 1u);
    const LayoutTable& table = page.tables[0];
    ASSERT_EQ(table.row_heights.size(), c.row ? 4u : 3u);
    ASSERT_EQ(table.column_widths.size(), 3u);
    const std::size_t first = c.row ? 3 : 0;  // the cell of a1
    EXPECT_EQ(CellTexts(table.cells[first]), (std::vector<std::string>{"a1"}));
    EXPECT_FALSE(table.cells[first].has_shading);
    if (!c.row) {
      EXPECT_DOUBLE_EQ(table.top, 100);
      ASSERT_EQ(page.shapes.size(), 1u);
      EXPECT_EQ(page.text_runs.size(), c.text ? 1u : 0u);
      continue;
    }
    EXPECT_DOUBLE_EQ(table.top, c.band.top);
    EXPECT_DOUBLE_EQ(table.row_heights[0], 100 - c.band.top);
    EXPECT_EQ(table.cells[0].column_span, 3u);
    EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"Title"}));
    EXPECT_TRUE(table.cells[0].has_shading);
    EXPECT_EQ(table.cells[0].shading_rgb, kGrey);
    EXPECT_TRUE(page.shapes.empty());
    EXPECT_TRUE(page.text_runs.empty());
  }
}

// Horizontal rules over the whole width and rules between the columns only:
// a grid with open sides, its outer edges where the horizontal rules end.
// Half-point bars drawn cell by cell; the middle cell is framed with 3-point
// bars that share the thin bars' outer side, so each of its bars lies 1.25
// from the thin line it continues. One painted border each: the grid keeps
// its edges on the thin lines and the table takes every bar.
TEST(RecognizeTables, TakesACellFramedThickerThanItsNeighboursForOneGrid) {
  constexpr Rgb kRed{255, 0, 0};
  Page page;
  std::uint64_t order = 1;
  const auto thin_h = [&](double y, double from, double to) {
    page.shapes.push_back(FilledRect(from, y - 0.25, to, y + 0.25, {0, 0, 0}, order++));
  };
  const auto thin_v = [&](double x, double from, double to) {
    page.shapes.push_back(FilledRect(x - 0.25, from, x + 0.25, to, {0, 0, 0}, order++));
  };
  for (double y : {100.0, 190.0}) thin_h(y, 100, 400);
  for (double y : {130.0, 160.0}) {
    thin_h(y, 100, 200);
    thin_h(y, 300, 400);
  }
  for (double x : {100.0, 400.0}) thin_v(x, 100, 190);
  for (double x : {200.0, 300.0}) {
    thin_v(x, 100, 130);
    thin_v(x, 160, 190);
  }
  // The thick frame: outward from the cell 200..300 x 130..160, its outer
  // side on the thin bars' outer side.
  page.shapes.push_back(FilledRect(197.25, 127.25, 302.75, 130.25, kRed, order++));
  page.shapes.push_back(FilledRect(197.25, 159.75, 302.75, 162.75, kRed, order++));
  page.shapes.push_back(FilledRect(197.25, 127.25, 200.25, 162.75, kRed, order++));
  page.shapes.push_back(FilledRect(299.75, 127.25, 302.75, 162.75, kRed, order++));
  AddCellRuns(page, order);

  page = RecognizeTables(std::move(page));
  ExpectConsistent(page);
  ASSERT_EQ(page.tables.size(), 1u);
  const LayoutTable& table = page.tables[0];
  ExpectAtTheGrid(table);
  ASSERT_EQ(table.cells.size(), 9u);
  EXPECT_EQ(CellTexts(table.cells[4]), (std::vector<std::string>{"b2"}));
  EXPECT_TRUE(page.text_runs.empty());
  EXPECT_TRUE(page.shapes.empty());
}

TEST(RecognizeTables, TakesAGridWithOpenSides) {
  {
    Page page;
    std::uint64_t order = 1;
    for (double y : kYs) page.shapes.push_back(StrokedLine(100, y, 400, y, 1, {0, 0, 0}, order++));
    for (double x : {200.0, 300.0}) page.shapes.push_back(StrokedLine(x, 100, x, 190, 1, {0, 0, 0}, order++));
    AddCellRuns(page, order);

    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    ASSERT_EQ(page.tables.size(), 1u);
    const LayoutTable& table = page.tables[0];
    EXPECT_DOUBLE_EQ(table.left, 100);
    EXPECT_DOUBLE_EQ(table.width, 300);
    EXPECT_EQ(table.column_widths, (std::vector<double>{100, 100, 100}));
    EXPECT_EQ(table.row_heights, (std::vector<double>{30, 30, 30}));
    ASSERT_EQ(table.cells.size(), 9u);
    for (std::size_t r = 0; r < 3; ++r) {
      SCOPED_TRACE(r);
      EXPECT_FALSE(table.cells[3 * r].left_border.present);
      EXPECT_TRUE(table.cells[3 * r].right_border.present);
      EXPECT_FALSE(table.cells[3 * r + 2].right_border.present);
      EXPECT_TRUE(table.cells[3 * r + 1].top_border.present);
    }
    EXPECT_EQ(CellTexts(table.cells[4]), (std::vector<std::string>{"b2"}));
    EXPECT_TRUE(page.text_runs.empty());
    EXPECT_TRUE(page.shapes.empty());
  }
}

TEST(RecognizeTables, TakesAnOpenSidedGridWithRaggedOrShortInnerRules) {
  // The open-sided grid of the test above; the bottom rule starts 0.7 to the
  // left of the others, or the rule at 130 starts only at the first column
  // rule, over a first-column cell spanning two rows (which holds a1 and a2).
  struct Case {
    std::string name;
    double bottom_start;
    double second_start;
    std::uint64_t first_span;
  };
  for (const Case& c : {Case{"a hair longer bottom rule", 99.3, 100, 1}, Case{"a short inner rule", 100, 200, 2}}) {
    SCOPED_TRACE(c.name);
    Page page;
    page.width = 612;
    page.height = 792;
    std::uint64_t order = 1;
    for (double y : kYs) {
      const double start = y == 190 ? c.bottom_start : y == 130 ? c.second_start : 100;
      page.shapes.push_back(StrokedLine(start, y, 400, y, 1, {0, 0, 0}, order++));
    }
    for (double x : {200.0, 300.0}) page.shapes.push_back(StrokedLine(x, 100, x, 190, 1, {0, 0, 0}, order++));
    AddCellRuns(page, order);
    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    ASSERT_EQ(page.tables.size(), 1u);
    const LayoutTable& table = page.tables[0];
    EXPECT_DOUBLE_EQ(table.left, 100);
    EXPECT_DOUBLE_EQ(table.width, 300);
    EXPECT_EQ(table.column_widths, (std::vector<double>{100, 100, 100}));
    ASSERT_EQ(table.cells.size(), 9u);
    EXPECT_EQ(table.cells[0].row_span, c.first_span);
    EXPECT_EQ(table.cells[3].continues_vertical_merge, c.first_span == 2);
    // The column rules are the cells' borders: the grid itself became the
    // table, not the rows between its horizontal rules.
    EXPECT_TRUE(table.cells[4].left_border.present);
    EXPECT_TRUE(table.cells[4].right_border.present);
    EXPECT_EQ(CellTexts(table.cells[4]), (std::vector<std::string>{"b2"}));
    EXPECT_TRUE(page.shapes.empty());
  }
}

// A grid becomes a table once two of its cells hold text; two runs, one in
// each of two cells, are the fewest it takes. Two runs in the first cell
// fill it once.
TEST(RecognizeTables, TakesAGridWithAnOpenTopAndBottom) {
  // The first and last horizontal rules are not drawn: the header row has
  // no rule above it and the last row none below, the column rules run the
  // whole height.
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, kXs, kYs, order, {.horizontal = [](std::size_t k, std::size_t) { return k == 0 || k == 3; }});
  AddCellRuns(page, order);
  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  ExpectConsistent(page);
  const LayoutTable& table = page.tables[0];
  EXPECT_DOUBLE_EQ(table.top, 100);
  EXPECT_DOUBLE_EQ(table.height, 90);
  EXPECT_EQ(table.row_heights, (std::vector<double>{30, 30, 30}));
  EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"a1"}));
  EXPECT_EQ(CellTexts(table.cells[8]), (std::vector<std::string>{"c3"}));
  EXPECT_FALSE(table.cells[0].top_border.present);
  EXPECT_TRUE(table.cells[0].bottom_border.present);
  EXPECT_TRUE(table.cells[0].left_border.present);
  EXPECT_FALSE(table.cells[8].bottom_border.present);
  EXPECT_TRUE(page.shapes.empty());
  EXPECT_TRUE(page.text_runs.empty());
}

// The 3 x 3 grid at kXs x kYs drawn as a staircase: the top right cell
// (row 0, column 2) and the bottom left one (row 2, column 0) lie beyond the
// outline, with no rule above or right of the first, left of or under the
// second. The table keeps the grid's rows and columns; the two positions
// are empty cells with no borders on their outer sides, and every other
// cell holds its text and its drawn borders.
TEST(RecognizeTables, TakesAGridWithAStaircaseOutline) {
  const auto staircase_gaps = [] {
    return ruled_fixture::GridGaps{
        .vertical = [](std::size_t i, std::size_t j) { return (i == 3 && j == 0) || (i == 0 && j == 2); },
        .horizontal = [](std::size_t k, std::size_t c) { return (k == 0 && c == 2) || (k == 3 && c == 0); }};
  };
  const std::vector<std::tuple<std::string, std::size_t, std::size_t>> inside = {
      {"a1", 0, 0}, {"b1", 1, 0}, {"a2", 0, 1}, {"b2", 1, 1}, {"c2", 2, 1}, {"b3", 1, 2}, {"c3", 2, 2}};
  const auto add_runs = [&](Page& page, std::uint64_t& order) {
    for (const auto& [name, column, row] : inside) {
      page.text_runs.push_back(TextAt(name, kXs[column] + 5, kYs[row] + 9, 20, order++));
    }
  };
  {
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, kXs, kYs, order, staircase_gaps());
    add_runs(page, order);
    page = RecognizeTables(std::move(page));
    ASSERT_EQ(page.tables.size(), 1u);
    ExpectConsistent(page);
    const LayoutTable& table = page.tables[0];
    ExpectAtTheGrid(table);
    ASSERT_EQ(table.cells.size(), 9u);
    // Texts, and the sides (top, right, bottom, left) whose rule is drawn:
    // beyond the outline, no border where no rule is; the outline's steps
    // are the borders of the cells on either side of them.
    const std::vector<std::pair<std::vector<std::string>, std::string>> expected = {
        {{"a1"}, "TRBL"}, {{"b1"}, "TRBL"}, {{}, "..BL"},     {{"a2"}, "TRBL"}, {{"b2"}, "TRBL"},
        {{"c2"}, "TRBL"}, {{}, "TR.."},     {{"b3"}, "TRBL"}, {{"c3"}, "TRBL"}};
    for (std::size_t i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      const LayoutTableCell& cell = table.cells[i];
      EXPECT_EQ(CellTexts(cell), expected[i].first);
      EXPECT_EQ(cell.column_span, 1u);
      EXPECT_EQ(cell.row_span, 1u);
      const std::string sides = {cell.top_border.present ? 'T' : '.', cell.right_border.present ? 'R' : '.',
                                 cell.bottom_border.present ? 'B' : '.', cell.left_border.present ? 'L' : '.'};
      EXPECT_EQ(sides, expected[i].second);
    }
    EXPECT_TRUE(page.text_runs.empty());
    EXPECT_TRUE(page.shapes.empty());
  }
  // Outlines that are no staircase leave the page as it was.
  struct Case {
    std::string name;
    ruled_fixture::GridGaps gaps;
    std::vector<Shape> extra;
  };
  const std::vector<Case> refused = {
      // The top of the step drawn half way: a piece drawn part way.
      {"a step's top drawn half way", staircase_gaps(), {StrokedLine(300, 100, 350, 100, 1, {0, 0, 0}, 90)}},
      // Row 0 is a comb open at the top: its cells are reached from above
      // (the top drawn over column 0 only, no rule between columns 0 and
      // 1), so no cell of that row is closed in.
      {"a row no drawn pieces close in",
       {.vertical = [](std::size_t i, std::size_t j) { return i == 1 && j == 0; },
        .horizontal = [](std::size_t k, std::size_t c) { return k == 0 && c > 0; }},
       {}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, kXs, kYs, order, c.gaps);
    page.shapes.insert(page.shapes.end(), c.extra.begin(), c.extra.end());
    add_runs(page, order);
    const std::size_t shapes = page.shapes.size();
    page = RecognizeTables(std::move(page));
    EXPECT_TRUE(page.tables.empty());
    EXPECT_EQ(page.shapes.size(), shapes);
    EXPECT_EQ(page.text_runs.size(), inside.size());
  }
}

// The top right cell of the 3 x 3 grid at kXs x kYs (1-point black lines)
// has a 3-point green top border: a bar from 301.5 to 398.5 on y 100
// (98.5..101.5), run on at each end by a 3 x 3 green square (298.5..301.5,
// 398.5..401.5) over the black column rule it meets, as writers fill such
// corners. The squares' far sides lie 1.5 past those rules, the right one
// past the frame; the border ends at the rules (300 and 400), so the grid
// is a table and the cell's top border is that bar.
TEST(RecognizeTables, EndsAThickBorderAtTheCrossingItsCornerSquareCovers) {
  constexpr Rgb kGreen{0, 160, 80};
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, kXs, kYs, order,
                 {.horizontal = [](std::size_t k, std::size_t c) { return k == 0 && c == 2; }});
  page.shapes.push_back(FilledRect(301.5, 98.5, 398.5, 101.5, kGreen, order++));
  page.shapes.push_back(FilledRect(298.5, 98.5, 301.5, 101.5, kGreen, order++));
  page.shapes.push_back(FilledRect(398.5, 98.5, 401.5, 101.5, kGreen, order++));
  AddCellRuns(page, order);
  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  ExpectConsistent(page);
  const LayoutTable& table = page.tables[0];
  EXPECT_DOUBLE_EQ(table.left, 100);
  EXPECT_DOUBLE_EQ(table.width, 300);
  ASSERT_EQ(table.cells.size(), 9u);
  EXPECT_EQ(CellTexts(table.cells[2]), (std::vector<std::string>{"c1"}));
  EXPECT_TRUE(table.cells[2].top_border.present);
  EXPECT_EQ(table.cells[2].top_border.rgb, kGreen);
  EXPECT_DOUBLE_EQ(table.cells[2].top_border.width, 3);
  EXPECT_EQ(table.cells[1].top_border.rgb, (Rgb{0, 0, 0}));
  // The bar and both squares leave with the table.
  EXPECT_TRUE(page.shapes.empty());
  EXPECT_TRUE(page.text_runs.empty());
}

TEST(RecognizeTables, CutsAnLShapedRegionWhereItsTextLies) {
  // Cells (0, 1), (0, 2) and (1, 2) of the 3 x 3 grid form an L: no rule
  // between the two top right cells, none under the top right one.
  struct Case {
    std::string name;
    TextRun text;
    std::size_t cell;  // the cell that holds it
    std::size_t column_span;
    std::size_t row_span;
  };
  const std::vector<Case> cases = {
      // Centred in the right column over rows 0 and 1 (y 124..136): the
      // column is cut first.
      {"text down the right arm", TextAt("Tall", 305, 124, 40), 2, 1, 2},
      // Centred over columns 1 and 2 of row 0 (x 270..330): the row is.
      {"text along the top arm", TextAt("Wide", 270, 109, 60), 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, kXs, kYs, order,
                   {.vertical = [](std::size_t i, std::size_t j) { return i == 2 && j == 0; },
                    .horizontal = [](std::size_t k, std::size_t col) { return k == 1 && col == 2; }});
    for (const auto& [name, column, row] : {std::tuple{"a1", 0, 0}, {"a2", 0, 1}, {"b2", 1, 1}, {"a3", 0, 2},
                                             {"b3", 1, 2}, {"c3", 2, 2}}) {
      page.text_runs.push_back(TextAt(name, kXs[column] + 5, kYs[row] + 9, 20, order++));
    }
    page.text_runs.push_back(c.text);
    page.text_runs.back().paint_order = order++;
    page = RecognizeTables(std::move(page));
    ASSERT_EQ(page.tables.size(), 1u);
    ExpectConsistent(page);
    const LayoutTable& table = page.tables[0];
    ASSERT_EQ(table.cells.size(), 9u);
    EXPECT_EQ(CellTexts(table.cells[c.cell]), (std::vector<std::string>{c.text.text}));
    EXPECT_EQ(table.cells[c.cell].column_span, c.column_span);
    EXPECT_EQ(table.cells[c.cell].row_span, c.row_span);
    EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"a1"}));
    EXPECT_EQ(CellTexts(table.cells[8]), (std::vector<std::string>{"c3"}));
    // Down the arm, the right column's second cell continues the merge;
    // along it, that cell stands alone, with no border where the cut runs.
    const LayoutTableCell& below = table.cells[5];
    EXPECT_EQ(below.continues_vertical_merge != 0, c.row_span == 2);
    if (c.row_span == 1) {
      EXPECT_EQ(below.row_span, 1u);
      EXPECT_FALSE(below.top_border.present);
      EXPECT_TRUE(below.bottom_border.present);
      // The rule under the top arm runs under its first column only: the
      // arm draws no bottom border, the cell under that column its top one.
      EXPECT_FALSE(table.cells[1].bottom_border.present);
      EXPECT_TRUE(table.cells[4].top_border.present);
    }
    EXPECT_TRUE(page.text_runs.empty());
  }
}

TEST(RecognizeTables, LeavesGridsWithTextInOneCellOrNone) {
  struct Case {
    const char* what;
    std::vector<std::string> runs;  // of x and y in the first cell, z in the last
    std::vector<std::vector<std::string>> first_and_last;  // their texts, when a table is made
  };
  const std::vector<Case> cases = {
      {"no text", {}, {}},
      {"one run", {"x"}, {}},
      {"two runs in one cell", {"x", "y"}, {}},
      {"one run in each of two cells", {"x", "z"}, {{"x"}, {"z"}}},
      {"three runs in two cells", {"x", "y", "z"}, {{"x", "y"}, {"z"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    std::uint64_t order = 1;
    AddStrokedGrid(page, kXs, kYs, order);
    for (const std::string& name : c.runs) {
      if (name == "x") page.text_runs.push_back(TextAt("x", 105, 105, 20, order++));
      if (name == "y") page.text_runs.push_back(TextAt("y", 130, 105, 20, order++));
      if (name == "z") page.text_runs.push_back(TextAt("z", 305, 165, 20, order++));
    }
    page = RecognizeTables(std::move(page));
    const bool table = !c.first_and_last.empty();
    ASSERT_EQ(page.tables.size(), table ? 1u : 0u);
    EXPECT_EQ(page.shapes.size(), table ? 0u : 24u);
    EXPECT_EQ(page.text_runs.size(), table ? 0u : c.runs.size());
    if (table) {
      EXPECT_EQ(CellTexts(page.tables[0].cells[0]), c.first_and_last[0]);
      EXPECT_EQ(CellTexts(page.tables[0].cells[8]), c.first_and_last[1]);
    }
  }
}

TEST(RecognizeTables, RemovesABlankRunOverTheGridWithoutPlacingIt) {
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, kXs, kYs, order);
  AddCellRuns(page, order);
  page.text_runs.push_back(TextAt("   ", 250, 140, 10, order++));  // over cell (1, 1)
  page.text_runs.push_back(TextAt("   ", 250, 400, 10, order++));  // elsewhere
  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  ExpectConsistent(page);
  EXPECT_EQ(CellTexts(page.tables[0].cells[4]), (std::vector<std::string>{"b2"}));
  ASSERT_EQ(page.text_runs.size(), 1u);
  EXPECT_DOUBLE_EQ(page.text_runs[0].top, 400);
}

TEST(RecognizeTables, TakesRulesHiddenInAFillOfTheirColourForNoRules) {
  struct Case {
    std::string name;
    Rgb rules;
    bool table;
  };
  const std::vector<Case> cases = {{"black bars on a white panel", {0, 0, 0}, true},
                                   {"white bars on a white panel", kWhite, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    std::uint64_t order = 1;
    page.shapes.push_back(FilledRect(50, 50, 450, 250, kWhite, order++));
    AddBarGrid(page, kXs, kYs, 1.0, order, c.rules);
    AddCellRuns(page, order);
    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    EXPECT_EQ(page.tables.size(), c.table ? 1u : 0u);
    // The panel is no part of the table either way.
    ASSERT_FALSE(page.shapes.empty());
    EXPECT_DOUBLE_EQ(page.shapes[0].width, 400);
  }
}

TEST(RecognizeTables, TakesCornerSquaresAwayWithTheTable) {
  Page page;
  std::uint64_t order = 1;
  AddBarGrid(page, kXs, kYs, 2.0, order);
  for (double x : kXs) {
    for (double y : kYs) page.shapes.push_back(FilledRect(x - 1, y - 1, x + 1, y + 1, {0, 0, 0}, order++));
  }
  page.shapes.push_back(FilledRect(450, 100, 452, 102, {0, 0, 0}, order++));  // a square off the grid stays
  AddCellRuns(page, order);
  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  ExpectConsistent(page);
  ASSERT_EQ(page.shapes.size(), 1u);
  EXPECT_DOUBLE_EQ(page.shapes[0].left, 450);
  EXPECT_TRUE(page.tables[0].cells[0].top_border.present);
  EXPECT_DOUBLE_EQ(page.tables[0].cells[0].top_border.width, 2.0);
}

TEST(RecognizeTables, SnapsFilledRulesThatStopShortOfACrossing) {
  // Horizontal bars of thickness 1 stop 1.05 short of the outer vertical
  // centres; 1 x 1 squares between each end and its crossing let the ends
  // snap, and the grid closes.
  for (bool squares : {true, false}) {
    SCOPED_TRACE(squares);
    Page page;
    std::uint64_t order = 1;
    for (double x : kXs) page.shapes.push_back(FilledRect(x - 0.5, 100, x + 0.5, 190, {0, 0, 0}, order++));
    for (double y : kYs) page.shapes.push_back(FilledRect(101.05, y - 0.5, 398.95, y + 0.5, {0, 0, 0}, order++));
    if (squares) {
      for (double y : kYs) {
        page.shapes.push_back(FilledRect(100, y - 0.5, 101, y + 0.5, {0, 0, 0}, order++));
        page.shapes.push_back(FilledRect(399, y - 0.5, 400, y + 0.5, {0, 0, 0}, order++));
      }
    }
    AddCellRuns(page, order);
    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    if (squares) {
      EXPECT_EQ(page.tables.size(), 1u);
      EXPECT_TRUE(page.shapes.empty());
    } else {
      // The grid stays open, so no ruled table takes the frame's outer
      // bars; the stage for tables between horizontal rules may still take
      // the rows, but never those bars.
      ASSERT_EQ(page.shapes.size(), 2u);
      EXPECT_EQ(page.shapes[0].paint_order, 1u);
      EXPECT_EQ(page.shapes[1].paint_order, 4u);
    }
  }
}

TEST(RecognizeTables, TakesCellBordersWhoseCornersAreFilledBySquares) {
  // 1-point bars: the verticals run the whole height; each cell's top and
  // bottom border starts one thickness past the vertical on its left (at
  // x + 1.5) and stops at the next vertical's side (x' - 0.5), and two
  // 1 x 1 squares fill each corner, one over the vertical, one beside it.
  // The last column's borders end at the frame's outer side.
  Page page;
  std::uint64_t order = 1;
  for (double x : kXs) page.shapes.push_back(FilledRect(x - 0.5, 100, x + 0.5, 190, {0, 0, 0}, order++));
  std::size_t squares = 0;
  for (double y : kYs) {
    for (std::size_t c = 0; c + 1 < kXs.size(); ++c) {
      const double x = kXs[c];
      page.shapes.push_back(FilledRect(x - 0.5, y - 0.5, x + 0.5, y + 0.5, {0, 0, 0}, order++));
      page.shapes.push_back(FilledRect(x + 0.5, y - 0.5, x + 1.5, y + 0.5, {0, 0, 0}, order++));
      squares += 2;
      const double right = c + 2 == kXs.size() ? kXs[c + 1] + 0.5 : kXs[c + 1] - 0.5;
      page.shapes.push_back(FilledRect(x + 1.5, y - 0.5, right, y + 0.5, {0, 0, 0}, order++));
    }
  }
  ASSERT_EQ(squares, 24u);
  page.shapes.push_back(FilledRect(450, 100, 451, 101, {0, 0, 0}, order++));  // a square off the grid stays
  AddCellRuns(page, order);
  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  ExpectConsistent(page);
  const LayoutTable& table = page.tables[0];
  ExpectAtTheGrid(table);
  EXPECT_EQ(CellTexts(table.cells[4]), (std::vector<std::string>{"b2"}));
  // Every bar and every corner square leaves with the table.
  ASSERT_EQ(page.shapes.size(), 1u);
  EXPECT_DOUBLE_EQ(page.shapes[0].left, 450);
  EXPECT_TRUE(page.text_runs.empty());
}

TEST(RecognizeTables, TakesWhiteRulesOnlyWhereTheyShowOnWhatLiesUnder) {
  struct Case {
    std::string name;
    Rgb rules;
    std::optional<Rgb> panel;  // a fill under the whole grid, painted first
    bool picture_under;        // a picture under the grid, painted first
    bool table;
  };
  const std::vector<Case> cases = {
      {"black rules on the page", {0, 0, 0}, std::nullopt, false, true},
      // A report writer's frame around its text blocks: nothing to see.
      {"white rules on the page", kWhite, std::nullopt, false, false},
      {"white rules on a white panel", kWhite, kWhite, false, false},
      {"white rules on a grey panel", kWhite, kGrey, false, true},
      {"white rules on a picture", kWhite, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.width = 600;
    page.height = 800;
    std::uint64_t order = 1;
    if (c.panel) page.shapes.push_back(FilledRect(90, 90, 410, 200, *c.panel, order++));
    if (c.picture_under) {
      Image picture;
      picture.left = 90;
      picture.top = 90;
      picture.width = 320;
      picture.height = 110;
      picture.paint_order = order++;
      page.images.push_back(picture);
    }
    const std::size_t first_rule = page.shapes.size();
    AddStrokedGrid(page, kXs, kYs, order);
    for (std::size_t i = first_rule; i < page.shapes.size(); ++i) page.shapes[i].stroke_rgb = c.rules;
    AddCellRuns(page, order);
    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    EXPECT_EQ(page.tables.size(), c.table ? 1u : 0u);
    if (!c.table) {
      EXPECT_EQ(page.shapes.size(), first_rule + 24);
    }
  }
}

TEST(RecognizeTables, UnderlinesCellTextWithABarUnderIt) {
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, kXs, kYs, order);
  AddCellRuns(page, order);
  // "b2" spans 205..225 with its baseline at 139 + 8.2 = 147.2.
  page.shapes.push_back(FilledRect(205, 148, 225, 148.5, {0, 0, 0}, order++));
  const std::uint64_t bar_order = order - 1;
  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 1u);
  ExpectConsistent(page);
  const LayoutTable& table = page.tables[0];
  ASSERT_EQ(table.cells[4].runs.size(), 1u);
  EXPECT_TRUE(table.cells[4].runs[0].underline);
  EXPECT_FALSE(table.cells[3].runs[0].underline);
  EXPECT_EQ(table.max_paint_order, bar_order);
  EXPECT_TRUE(page.shapes.empty());
}

StructureTag Tag(std::string type, std::int32_t id) {
  StructureTag tag;
  tag.structure_type = std::move(type);
  tag.element_id = id;
  return tag;
}

TEST(RecognizeTables, MarksHeaderRowsOfEveryTable) {
  Page page;
  // A table some earlier step left on the page, far from the grid: its
  // first row is tagged as header cells.
  LayoutTable earlier;
  earlier.left = 100;
  earlier.top = 500;
  earlier.width = 200;
  earlier.height = 40;
  earlier.column_widths = {100, 100};
  earlier.row_heights = {20, 20};
  earlier.cells.resize(4);
  earlier.max_paint_order = 1;
  earlier.cells[0].runs.push_back(TextAt("H", 105, 505, 10));
  earlier.cells[0].runs[0].semantic_path = {Tag("TH", 9)};
  page.tables.push_back(earlier);

  std::uint64_t order = 2;
  AddStrokedGrid(page, kXs, kYs, order);
  AddCellRuns(page, order);
  for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
    const bool header = i < 3;
    page.text_runs[i].semantic_path = {Tag("Span", 40), Tag(header ? "TH" : "TD", static_cast<std::int32_t>(i + 1)),
                                       Tag("TR", 50)};
  }
  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.tables.size(), 2u);
  ExpectConsistent(page);
  EXPECT_EQ(page.tables[0].header_rows, (std::vector<bool>{true, false}));
  EXPECT_EQ(page.tables[1].header_rows, (std::vector<bool>{true, false, false}));
}

TEST(RecognizeTables, NormalisesAnEvenOddFrameRuleToAPlainRectangle) {
  Page page;
  Shape frame;
  frame.fills = true;
  frame.even_odd = true;
  // Outer 100..300 x 100..103; the inner rectangle shares its left, right
  // and bottom sides and starts 1.5 lower: the fill is a 200 x 1.5 strip.
  frame.path = ruled_fixture::RectanglePath(100, 100, 300, 103);
  const auto inner = ruled_fixture::RectanglePath(100, 101.5, 300, 103);
  frame.path.insert(frame.path.end(), inner.begin(), inner.end());
  frame.left = 100;
  frame.top = 100;
  frame.width = 200;
  frame.height = 3;
  page.shapes.push_back(frame);
  page = RecognizeTables(std::move(page));
  ASSERT_EQ(page.shapes.size(), 1u);
  const Shape& shape = page.shapes[0];
  EXPECT_FALSE(shape.even_odd);
  ASSERT_EQ(shape.path.size(), 5u);
  const std::vector<std::pair<double, double>> corners = {{100, 100}, {300, 100}, {300, 101.5}, {100, 101.5}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(shape.path[i].kind, i == 0 ? kMoveTo : kLineTo);
    EXPECT_DOUBLE_EQ(shape.path[i].x1, corners[i].first);
    EXPECT_DOUBLE_EQ(shape.path[i].y1, corners[i].second);
  }
  EXPECT_EQ(shape.path[4].kind, kClosePath);
  EXPECT_DOUBLE_EQ(shape.left, 100);
  EXPECT_DOUBLE_EQ(shape.top, 100);
  EXPECT_DOUBLE_EQ(shape.width, 200);
  EXPECT_DOUBLE_EQ(shape.height, 1.5);
}

TEST(RecognizeTables, GivesNoRuledTableOnAPageOfMoreThan4096Segments) {
  // A 3 x 3 grid drawn as 8 full lines, plus short lone lines that join
  // nothing, up to 4096 segments and one past.
  for (std::size_t total : {4096u, 4097u}) {
    SCOPED_TRACE(total);
    Page page;
    std::uint64_t order = 1;
    for (double x : kXs) page.shapes.push_back(StrokedLine(x, 100, x, 190, 1, {0, 0, 0}, order++));
    for (double y : kYs) page.shapes.push_back(StrokedLine(100, y, 400, y, 1, {0, 0, 0}, order++));
    for (std::size_t i = 8; i < total; ++i) {
      const double x = 10 + static_cast<double>(i % 64) * 8;
      const double y = 400 + static_cast<double>(i / 64) * 5;
      page.shapes.push_back(StrokedLine(x, y, x + 5, y, 1, {0, 0, 0}, order++));
    }
    AddCellRuns(page, order);
    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    EXPECT_EQ(page.tables.size(), total == 4096 ? 1u : 0u);
  }
}

TEST(RecognizeTables, TakesAGridDrawnCellByCellInMorePiecesThanThePageMayHaveRules) {
  // 32 columns of 17 points by 64 rows of 11, each cell side its own stroked
  // line: 65 x 32 horizontal and 64 x 33 vertical pieces, 4,192 in all,
  // which join into 65 + 33 = 98 rules. A run sits in the four corner cells
  // and on every ninth row, nine columns on (wrapping) from the last.
  constexpr std::size_t kColumns = 32;
  constexpr std::size_t kRows = 64;
  Page page;
  page.width = 612;
  page.height = 792;
  std::vector<double> xs;
  std::vector<double> ys;
  for (std::size_t c = 0; c <= kColumns; ++c) xs.push_back(20.0 + 17.0 * static_cast<double>(c));
  for (std::size_t r = 0; r <= kRows; ++r) ys.push_back(20.0 + 11.0 * static_cast<double>(r));
  std::uint64_t order = 1;
  AddStrokedGrid(page, xs, ys, order);
  ASSERT_EQ(page.shapes.size(), 4192u);
  const auto add_run = [&](std::size_t r, std::size_t c) {
    page.text_runs.push_back(TextAt(std::to_string(r) + ":" + std::to_string(c), xs[c] + 2, ys[r] + 2, 10, order++, 7));
  };
  for (std::size_t r = 0; r + 1 < kRows; r += 9) add_run(r, r % kColumns);
  add_run(0, kColumns - 1);
  add_run(kRows - 1, 0);
  add_run(kRows - 1, kColumns - 1);

  page = RecognizeTables(std::move(page));
  ExpectConsistent(page);
  ASSERT_EQ(page.tables.size(), 1u);
  const LayoutTable& table = page.tables[0];
  EXPECT_DOUBLE_EQ(table.left, 20);
  EXPECT_DOUBLE_EQ(table.top, 20);
  EXPECT_DOUBLE_EQ(table.width, 544);
  EXPECT_DOUBLE_EQ(table.height, 704);
  EXPECT_EQ(table.column_widths, std::vector<double>(kColumns, 17.0));
  EXPECT_EQ(table.row_heights, std::vector<double>(kRows, 11.0));
  ASSERT_EQ(table.cells.size(), kColumns * kRows);
  EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"0:0"}));
  EXPECT_EQ(CellTexts(table.cells[kColumns - 1]), (std::vector<std::string>{"0:31"}));
  EXPECT_EQ(CellTexts(table.cells[9 * kColumns + 9]), (std::vector<std::string>{"9:9"}));
  EXPECT_EQ(CellTexts(table.cells[36 * kColumns + 4]), (std::vector<std::string>{"36:4"}));
  EXPECT_EQ(CellTexts(table.cells[63 * kColumns]), (std::vector<std::string>{"63:0"}));
  EXPECT_EQ(CellTexts(table.cells[63 * kColumns + 31]), (std::vector<std::string>{"63:31"}));
  EXPECT_TRUE(CellTexts(table.cells[kColumns]).empty());
  for (const std::size_t cell : {std::size_t{0}, 35 * kColumns + 17, kColumns * kRows - 1}) {
    SCOPED_TRACE(cell);
    EXPECT_TRUE(table.cells[cell].top_border.present);
    EXPECT_TRUE(table.cells[cell].left_border.present);
    EXPECT_DOUBLE_EQ(table.cells[cell].bottom_border.width, 1.0);
    EXPECT_TRUE(table.cells[cell].right_border.present);
  }
  EXPECT_TRUE(page.text_runs.empty());
  EXPECT_TRUE(page.shapes.empty());
}

TEST(RecognizeTables, GivesNoRuledTableOnAPageOfMorePiecesThanItMayHave) {
  // The 3 x 3 grid and copies of one short line far from it, all on one
  // spot: they join into one rule, but past 8,192 pieces the page gives no
  // grid, and well under it the pile, whose every pair touches, spends the
  // grouping's budget before the grid is found.
  struct Case {
    std::size_t copies;
    std::size_t tables;
  };
  for (const Case c : {Case{100, 1}, Case{8185, 0}, Case{6000, 0}}) {
    SCOPED_TRACE(c.copies);
    Page page;
    page.width = 612;
    page.height = 792;
    std::uint64_t order = 1;
    for (double x : kXs) page.shapes.push_back(StrokedLine(x, 100, x, 190, 1, {0, 0, 0}, order++));
    for (double y : kYs) page.shapes.push_back(StrokedLine(100, y, 400, y, 1, {0, 0, 0}, order++));
    for (std::size_t i = 0; i < c.copies; ++i) page.shapes.push_back(StrokedLine(50, 500, 90, 500, 1, {0, 0, 0}, order++));
    AddCellRuns(page, order);
    page = RecognizeTables(std::move(page));
    ExpectConsistent(page);
    EXPECT_EQ(page.tables.size(), c.tables);
  }
}

TEST(RecognizeTables, CutsARuledRowOfStackedRecordsIntoRows) {
  // A light table style: the frame, the column rules and one rule under the
  // header; the body row below holds three records a line each. The cuts
  // lie halfway between one line's text (0.2 to 10.2 below its run top)
  // and the next: at 145.2 and 159.2.
  Page page;
  page.width = 612;
  page.height = 792;
  std::uint64_t order = 1;
  for (double x : kXs) page.shapes.push_back(StrokedLine(x, 100, x, 190, 1, {0, 0, 0}, order++));
  for (double y : {100.0, 130.0, 190.0}) page.shapes.push_back(StrokedLine(100, y, 400, y, 1, {0, 0, 0}, order++));
  for (std::size_t c = 0; c < 3; ++c) {
    const std::string column(1, static_cast<char>('a' + c));
    page.text_runs.push_back(TextAt(column, kXs[c] + 5, 109, 10, order++));
    for (std::size_t k = 0; k < 3; ++k) {
      page.text_runs.push_back(
          TextAt(column + std::to_string(k + 1), kXs[c] + 5, 133 + 14.0 * static_cast<double>(k), 20, order++));
    }
  }
  page = RecognizeTables(std::move(page));
  ExpectConsistent(page);
  ASSERT_EQ(page.tables.size(), 1u);
  const LayoutTable& table = page.tables[0];
  ASSERT_EQ(table.row_heights.size(), 4u);
  const std::vector<double> heights = {30, 15.2, 14, 30.8};
  for (std::size_t r = 0; r < 4; ++r) EXPECT_NEAR(table.row_heights[r], heights[r], 1e-9);
  ASSERT_EQ(table.cells.size(), 12u);
  EXPECT_EQ(CellTexts(table.cells[0]), (std::vector<std::string>{"a"}));
  EXPECT_EQ(CellTexts(table.cells[4]), (std::vector<std::string>{"b1"}));
  EXPECT_EQ(CellTexts(table.cells[8]), (std::vector<std::string>{"c2"}));
  EXPECT_EQ(CellTexts(table.cells[9]), (std::vector<std::string>{"a3"}));
  // The rule under the header stays; the cuts draw none.
  EXPECT_TRUE(table.cells[3].top_border.present);
  EXPECT_FALSE(table.cells[3].bottom_border.present);
  EXPECT_FALSE(table.cells[7].top_border.present);
  EXPECT_TRUE(table.cells[11].bottom_border.present);
  EXPECT_TRUE(table.cells[7].left_border.present);
  EXPECT_TRUE(page.text_runs.empty());
}

TEST(RecognizeTables, LeavesAGridReachingPastThePageEdgeAsDrawing) {
  // The grouping allows a grid to stick out by up to 1 point; a table there
  // would start left of the page.
  Page page;
  std::uint64_t order = 1;
  AddStrokedGrid(page, {-0.8, 100, 200}, {100, 130}, order);
  page.text_runs.push_back(TextAt("a", 10, 105, 20, order++));
  page.text_runs.push_back(TextAt("b", 110, 105, 20, order++));
  page = RecognizeTables(std::move(page));
  EXPECT_TRUE(page.tables.empty());
  EXPECT_EQ(page.text_runs.size(), 2u);
}

TEST(RecognizeTables, LeavesAPageWithoutShapesAsItCame) {
  Page page;
  page.text_runs.push_back(TextAt("alone", 100, 100, 40, 1));
  page = RecognizeTables(std::move(page));
  EXPECT_TRUE(page.tables.empty());
  EXPECT_EQ(RunTexts(page.text_runs), (std::vector<std::string>{"alone"}));
}

}  // namespace
}  // namespace nxpdf::layout
