// One-column ruled tables whose horizontal rules break where the tagged
// columns meet: where the split finds columns, and where it must not.
#include "layout/analysis/tables/single_column_split.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "layout/analysis/tables/table_pass.h"
#include "ruled_page.h"
#include "tagged_fixture.h"

namespace nxpdf::layout {
namespace {

using ruled_fixture::StrokedLine;
using tagged_fixture::CellPath;
using tagged_fixture::MakeRun;
using tagged_fixture::Texts;

// Rows of 20 between y 100 and 160, outer verticals at x 100 and 400.
constexpr double kRowEdges[] = {100, 120, 140, 160};

struct Ruling {
  Page page;
  std::vector<RuleSegment> segments;
  RuledGrid grid;
};

void AddRule(Ruling& ruling, std::uint32_t orientation, double position, double start, double end) {
  const bool horizontal = orientation == 0;
  ruling.page.shapes.push_back(StrokedLine(horizontal ? start : position, horizontal ? position : start,
                                           horizontal ? end : position, horizontal ? position : end, 0.75,
                                           Rgb{0, 0, 200}, ruling.page.shapes.size() + 1));
  ruling.grid.shapes.insert(ruling.page.shapes.size() - 1);
  ruling.grid.segments.push_back(ruling.segments.size());
  ruling.segments.push_back(RuleSegment{orientation, position, start, end, ruling.page.shapes.size() - 1});
}

// Each row line is drawn as pieces between `breaks_per_line[i]` (x values
// inside the table).
Ruling Rules(const std::vector<std::vector<double>>& breaks_per_line) {
  Ruling ruling;
  ruling.grid.column_edges = {100, 400};
  ruling.grid.row_edges.assign(std::begin(kRowEdges), std::end(kRowEdges));
  for (std::size_t i = 0; i < 4; ++i) {
    double from = 100;
    for (double x : breaks_per_line[i]) {
      AddRule(ruling, 0, kRowEdges[i], from, x);
      from = x;
    }
    AddRule(ruling, 0, kRowEdges[i], from, 400);
  }
  AddRule(ruling, 1, 100, 100, 160);
  AddRule(ruling, 1, 400, 100, 160);
  return ruling;
}

// Three rows, each one TR of three TD runs at lefts 105, 205 and 305.
LayoutTable TaggedOneColumnTable() {
  LayoutTable table;
  table.left = 100;
  table.top = 100;
  table.width = 300;
  table.height = 60;
  table.column_widths = {300};
  table.row_heights = {20, 20, 20};
  for (std::int32_t r = 0; r < 3; ++r) {
    LayoutTableCell& cell = table.cells.emplace_back();
    const std::int32_t tr = 10 * (r + 1);
    for (std::int32_t c = 0; c < 3; ++c) {
      cell.runs.push_back(MakeRun("r" + std::to_string(r) + "c" + std::to_string(c), 105.0 + 100.0 * c, 105.0 + 20.0 * r, 40,
                              CellPath({.row = tr, .cell = tr + c + 1})));
    }
  }
  return table;
}

const std::vector<double> kBreaksAt200And300 = {200, 300};

TEST(SplitSingleColumnTable, SplitsWhereTheRulesBreakInEveryRow) {
  Ruling ruling = Rules({kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300});
  LayoutTable table = TaggedOneColumnTable();
  SplitSingleColumnTable(ruling.page, ruling.segments, ruling.grid, table);
  EXPECT_TRUE(IsConsistentTable(table, 612, 792));
  ASSERT_EQ(table.column_widths, (std::vector<double>{100, 100, 100}));
  ASSERT_EQ(table.cells.size(), 9u);
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      SCOPED_TRACE(::testing::Message() << r << "," << c);
      const LayoutTableCell& cell = table.cells[r * 3 + c];
      EXPECT_EQ(Texts(cell.runs), std::vector<std::string>{"r" + std::to_string(r) + "c" + std::to_string(c)});
      // Every piece of the broken rules is a border of the cell above or
      // below it; only the outer sides have vertical rules.
      EXPECT_TRUE(cell.top_border.present);
      EXPECT_TRUE(cell.bottom_border.present);
      EXPECT_EQ(cell.top_border.rgb[2], 200);
      EXPECT_DOUBLE_EQ(cell.top_border.width, 0.75);
      EXPECT_EQ(cell.left_border.present, c == 0);
      EXPECT_EQ(cell.right_border.present, c == 2);
    }
  }
}

// Rules that break at one x on only one row line do not make a column
// boundary there; the table keeps its one column.
TEST(SplitSingleColumnTable, LeavesTablesItMustNotSplit) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> breaks;
    void (*change)(LayoutTable&);
  };
  const Case cases[] = {
      {"breaks on one row line only", {kBreaksAt200And300, {}, {}, {}}, [](LayoutTable&) {}},
      {"an untagged run",
       {kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300},
       [](LayoutTable& t) { t.cells[1].runs[2].semantic_path.clear(); }},
      {"a cell without runs",
       {kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300},
       [](LayoutTable& t) { t.cells[2].runs.clear(); }},
      {"two columns already",
       {kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300},
       [](LayoutTable& t) {
         t.column_widths = {150, 150};
         LayoutTableCell extra;
         extra.runs.push_back(t.cells[0].runs[0]);
         t.cells.insert(t.cells.begin() + 1, extra);
         t.cells.insert(t.cells.begin() + 3, extra);
         t.cells.insert(t.cells.begin() + 5, extra);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ruling ruling = Rules(c.breaks);
    LayoutTable table = TaggedOneColumnTable();
    c.change(table);
    const LayoutTable before = table;
    SplitSingleColumnTable(ruling.page, ruling.segments, ruling.grid, table);
    EXPECT_EQ(table.column_widths, before.column_widths);
    ASSERT_EQ(table.cells.size(), before.cells.size());
    for (std::size_t i = 0; i < table.cells.size(); ++i) {
      EXPECT_EQ(Texts(table.cells[i].runs), Texts(before.cells[i].runs));
      EXPECT_FALSE(table.cells[i].top_border.present);
    }
  }
}

// Breaks on two row lines are enough.
TEST(SplitSingleColumnTable, BreaksOnTwoRowLinesAreEnough) {
  Ruling ruling = Rules({kBreaksAt200And300, {}, kBreaksAt200And300, {}});
  LayoutTable table = TaggedOneColumnTable();
  SplitSingleColumnTable(ruling.page, ruling.segments, ruling.grid, table);
  EXPECT_EQ(table.column_widths, (std::vector<double>{100, 100, 100}));
}

// The whole table pass: the ruled grid gives one column, the split gives
// the tagged three, and the runs leave the page once.
TEST(SplitSingleColumnTable, SplitsInsideTheTablePass) {
  Ruling ruling = Rules({kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300, kBreaksAt200And300});
  for (const LayoutTableCell& cell : TaggedOneColumnTable().cells) {
    for (const TextRun& run : cell.runs) ruling.page.text_runs.push_back(run);
  }
  const Page page = RecognizeTables(std::move(ruling.page));
  tagged_fixture::ExpectSoundTables(page);
  EXPECT_TRUE(page.text_runs.empty());
  ASSERT_EQ(page.tables.size(), 1u);
  EXPECT_EQ(page.tables[0].column_widths, (std::vector<double>{100, 100, 100}));
  ASSERT_EQ(page.tables[0].cells.size(), 9u);
  EXPECT_EQ(Texts(page.tables[0].cells[4].runs), std::vector<std::string>{"r1c1"});
}

}  // namespace
}  // namespace nxpdf::layout
