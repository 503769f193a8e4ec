// Ordering and grid limits of tagged table assembly. Expected orders are
// worked out by hand from the 3-point tolerance.
#include "layout/analysis/tables/tagged_assembly.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "layout/analysis/stable_sort.h"
#include "tagged_fixture.h"

namespace nxpdf::layout {
namespace {

using tagged_fixture::CellRun;
using tagged_fixture::ExpectSoundTables;

TaggedCell CellAt(std::uint32_t id, double left) {
  TaggedCell cell;
  cell.cell_id = id;
  cell.text_bounds = Box{left, 100, left + 1, 110};
  return cell;
}

TaggedRow RowAt(std::uint32_t id, double left, double top) {
  TaggedRow row;
  row.row_id = id;
  row.text_bounds = Box{left, top, left + 1, top + 10};
  return row;
}

TEST(CompareTaggedCells, LeftsDecideOnlyBeyondThreePoints) {
  struct Case {
    double left_a, left_b;
    std::uint32_t id_a, id_b;
    bool a_first;
  };
  const Case cases[] = {
      {102, 100, 1, 2, true},    // 2 apart: ids decide
      {103, 100, 1, 2, true},    // exactly 3 apart: still ids
      {104, 100, 1, 2, false},   // 4 apart: the smaller left first
      {100, 104, 2, 1, true},
      {100, 100, 0xFFFFFFFFu, 1, false},  // ids compare unsigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left_a << " " << c.left_b);
    EXPECT_EQ(CompareTaggedCells(CellAt(c.id_a, c.left_a), CellAt(c.id_b, c.left_b)), c.a_first);
  }
}

TEST(CompareTaggedRows, TopsThenLeftsThenIds) {
  struct Case {
    TaggedRow a, b;
    bool a_first;
  };
  const Case cases[] = {
      {RowAt(1, 100, 104), RowAt(2, 100, 100), false},  // tops 4 apart
      {RowAt(1, 104, 102), RowAt(2, 100, 100), false},  // tops within 3: lefts 4 apart
      {RowAt(2, 102, 102), RowAt(1, 100, 100), false},  // both within 3: ids
      {RowAt(1, 102, 102), RowAt(2, 100, 100), true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CompareTaggedRows(cases[i].a, cases[i].b), cases[i].a_first);
  }
}

// Lefts 2.5, 5 and 0 (ids 1, 2, 3): 2.5 ~ 5 and 2.5 ~ 0 are level, but 0
// goes before 5, so the comparator is no strict weak order. The shared sort
// gives one defined answer: 3 moves before 2 and stops behind 1, which is
// level with it and has the smaller id.
TEST(CompareTaggedCells, ChainedToleranceSortsToOneDefinedOrder) {
  std::vector<TaggedCell> cells = {CellAt(1, 2.5), CellAt(2, 5), CellAt(3, 0)};
  StableSort(cells, CompareTaggedCells);
  EXPECT_EQ(cells[0].cell_id, 1u);
  EXPECT_EQ(cells[1].cell_id, 3u);
  EXPECT_EQ(cells[2].cell_id, 2u);
}

// The same chain in a table: the cells are too close to make columns, and
// the table is refused cleanly.
TEST(BuildTaggedTable, ChainedToleranceRowIsRefused) {
  Page page;
  page.text_runs = {CellRun("a", 102.5, 100, 1, {.row = 2, .cell = 1}), CellRun("b", 105, 100, 1, {.row = 2, .cell = 2}),
                    CellRun("c", 100, 100, 1, {.row = 2, .cell = 3})};
  TaggedTable table;
  table.table_id = 1;
  TaggedRow& row = table.rows[2];
  row.row_id = 2;
  for (std::uint64_t i = 0; i < 3; ++i) {
    TaggedCell& cell = row.cells[static_cast<std::uint32_t>(i + 1)];
    cell = CellAt(static_cast<std::uint32_t>(i + 1), page.text_runs[i].left);
    cell.run_indexes = {i};
    GrowTextBounds(row.text_bounds, cell.text_bounds);
  }
  std::set<std::uint64_t> used;
  EXPECT_FALSE(BuildTaggedTable(page, table, used).has_value());
  EXPECT_TRUE(used.empty());
}

// One run per cell, cells 5 points apart on a page wide enough for all.
Page GridPage(std::uint64_t columns, std::uint64_t rows) {
  Page page;
  page.width = 30000;
  page.height = 30000;
  std::int32_t id = 100000;
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::int32_t row_id = id++;
    for (std::uint64_t c = 0; c < columns; ++c) {
      TextRun run = CellRun("r" + std::to_string(r) + "c" + std::to_string(c), 10.0 + 5.0 * static_cast<double>(c),
                            10.0 + 5.0 * static_cast<double>(r), 3, {.row = row_id, .cell = id++});
      run.height = 3;
      page.text_runs.push_back(std::move(run));
    }
  }
  return page;
}

TEST(RecognizeTaggedTables, AtMost4096Cells) {
  struct Case {
    std::uint64_t columns, rows;
    bool built;
  };
  const Case cases[] = {{4096, 1, true}, {4097, 1, false}, {64, 64, true}, {64, 65, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.rows);
    const Page page = RecognizeTaggedTables(GridPage(c.columns, c.rows));
    ASSERT_EQ(page.tables.size(), c.built ? 1u : 0u);
    if (!c.built) {
      EXPECT_EQ(page.text_runs.size(), c.columns * c.rows);
      continue;
    }
    ExpectSoundTables(page);
    EXPECT_TRUE(page.text_runs.empty());
    EXPECT_EQ(page.tables[0].column_widths.size(), c.columns);
    EXPECT_EQ(page.tables[0].row_heights.size(), c.rows);
  }
}

// A first row of `columns` cells and `rows` - 1 rows of one cell spanning
// them all: few cells, but columns × rows grid positions.
TEST(RecognizeTaggedTables, AtMost4096GridPositions) {
  struct Case {
    std::uint64_t columns;
    bool built;
  };
  for (const Case c : {Case{64, true}, Case{65, false}}) {
    SCOPED_TRACE(c.columns);
    Page page;
    page.width = 2000;
    page.height = 2000;
    for (std::uint64_t k = 0; k < c.columns; ++k) {
      page.text_runs.push_back(CellRun("h" + std::to_string(k), 10.0 + 6.0 * static_cast<double>(k), 10, 3,
                                       {.row = 1, .cell = static_cast<std::int32_t>(1000 + k)}));
    }
    for (std::int32_t r = 1; r < 64; ++r) {
      page.text_runs.push_back(CellRun("s" + std::to_string(r), 10, 10.0 + 6.0 * r, 30,
                                       {.row = 1 + r, .cell = 5000 + r, .column_span = c.columns}));
    }
    page = RecognizeTaggedTables(std::move(page));
    ASSERT_EQ(page.tables.size(), c.built ? 1u : 0u);
    if (c.built) {
      ExpectSoundTables(page);
      EXPECT_EQ(page.tables[0].cells.size(), 4096u);
      EXPECT_EQ(page.tables[0].cells[64].column_span, 64u);
      EXPECT_TRUE(page.tables[0].cells[65].covered_by_horizontal_merge);
    }
  }
}

}  // namespace
}  // namespace nxpdf::layout
