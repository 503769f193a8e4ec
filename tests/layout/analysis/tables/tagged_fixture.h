// Small pages of runs that carry table structure tags, for the tagged-table
// tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout::tagged_fixture {

inline StructureTag Tag(std::string type, std::int32_t id, std::uint64_t row_span = 1, std::uint64_t column_span = 1) {
  StructureTag tag;
  tag.structure_type = std::move(type);
  tag.element_id = id;
  tag.row_span = row_span;
  tag.column_span = column_span;
  return tag;
}

// Where a run sits in a table: its cell and the spans and kind of the cell.
struct CellTag {
  std::int32_t table = 1;
  std::int32_t row = 0;
  std::int32_t cell = 0;
  std::uint64_t row_span = 1;
  std::uint64_t column_span = 1;
  bool header = false;
};

// P inside the cell, then the cell, its TR, a body group, the Table and
// the document.
inline std::vector<StructureTag> CellPath(const CellTag& at) {
  return {Tag("P", 9000), Tag(at.header ? "TH" : "TD", at.cell, at.row_span, at.column_span), Tag("TR", at.row),
          Tag("TBody", 9001), Tag("Table", at.table), Tag("Document", 9002)};
}

// A run of font size 10 whose box is `width` × 10 at (left, top).
inline TextRun MakeRun(std::string text, double left, double top, double width, std::vector<StructureTag> path = {}) {
  TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = 10.0;
  run.font_size = 10.0;
  run.semantic_path = std::move(path);
  return run;
}

inline TextRun CellRun(std::string text, double left, double top, double width, const CellTag& at) {
  return MakeRun(std::move(text), left, top, width, CellPath(at));
}

// Numbers the runs' paint orders 1, 2, … in list order.
inline void NumberPaintOrders(Page& page) {
  std::uint64_t order = 1;
  for (TextRun& run : page.text_runs) run.paint_order = order++;
}

inline std::vector<std::string> Texts(const std::vector<TextRun>& runs) {
  std::vector<std::string> texts;
  for (const TextRun& run : runs) texts.push_back(run.text);
  return texts;
}

// Every table's geometry and grid hang together and no run text is in two
// places (tables or the page's own list).
inline void ExpectSoundTables(const Page& page) {
  std::vector<std::string> seen = Texts(page.text_runs);
  for (const LayoutTable& table : page.tables) {
    EXPECT_TRUE(IsConsistentTable(table, page.width, page.height));
    for (const LayoutTableCell& cell : table.cells) {
      for (const TextRun& run : cell.runs) seen.push_back(run.text);
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a run is in two places";
}

}  // namespace nxpdf::layout::tagged_fixture
