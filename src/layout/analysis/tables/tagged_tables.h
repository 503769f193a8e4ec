// Tables tagged as such in a tagged PDF's structure tree: runs whose
// structure path puts them in a TD or TH cell of a TR row of a Table element
// are gathered by those elements and laid out on a grid.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "layout/box.h"
#include "layout/analysis/tables/ruled_boxes.h"
#include "layout/page.h"

namespace nxpdf::layout {

// The innermost table cell, row and table a run is tagged with.
struct TableCellTags {
  std::uint32_t table_id = 0;
  std::uint32_t row_id = 0;
  std::uint32_t cell_id = 0;
  std::uint64_t row_span = 1;
  std::uint64_t column_span = 1;
  bool is_header = false;
};

// Bounds that any real box grows: the first box grown in becomes the bounds.
inline constexpr Box kNoTextBounds{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};

inline void GrowTextBounds(Box& bounds, const Box& box) {
  if (box.left < bounds.left) bounds.left = box.left;
  if (box.top < bounds.top) bounds.top = box.top;
  if (box.right > bounds.right) bounds.right = box.right;
  if (box.bottom > bounds.bottom) bounds.bottom = box.bottom;
}

// One TD or TH element as its runs describe it.
struct TaggedCell {
  std::uint32_t cell_id = 0;
  std::uint64_t row_span = 1;
  std::uint64_t column_span = 1;
  bool is_header = false;
  bool consistent = true;  // every run agreed on spans and kind, and had a usable box
  Box text_bounds = kNoTextBounds;
  std::vector<std::uint64_t> run_indexes;  // ascending positions in the run list read
};

// One TR element.
struct TaggedRow {
  std::uint32_t row_id = 0;
  Box text_bounds = kNoTextBounds;
  std::map<std::uint32_t, TaggedCell> cells;  // by cell id
};

// One Table element.
struct TaggedTable {
  std::uint32_t table_id = 0;
  bool consistent = true;
  std::map<std::uint32_t, TaggedRow> rows;  // by row id
};

// Where a cell went on the grid of its table.
struct CellPlacement {
  const TaggedCell* cell = nullptr;
  std::uint64_t row = 0;
  std::uint64_t start_column = 0;
};

// Spans beyond this, and the cells and grid positions of one tagged table.
inline constexpr std::uint64_t kMaxTaggedGrid = 4096;

// Reads the innermost TD/TH, then the TR outside it, then the Table outside
// that; nothing when the chain is incomplete, an id is 0 or a span is 0 or
// above 4096.
std::optional<TableCellTags> ReadTableCellTags(const TextRun& run);

// Builds a table for every consistent tagged Table element on the page
// (at most 256) and takes the runs placed in them off the page.
Page RecognizeTaggedTables(Page page);

}  // namespace nxpdf::layout
