// Rule segments taken from a page's shapes and the ruled grids they form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "layout/analysis/box.h"
#include "layout/page.h"

namespace nxpdf::layout {

struct RuleSegment {
  std::uint32_t orientation = 0;  // 0 horizontal, 1 vertical
  double position = 0.0;          // y of a horizontal segment, x of a vertical one
  double start = 0.0;             // smaller end along the segment
  double end = 0.0;               // larger end
  std::uint64_t shape_index = 0;  // the page shape that drew it
};

struct RuledGrid {
  std::vector<std::uint64_t> segments;  // indexes into the page's segment list, ascending
  std::set<std::uint64_t> shapes;       // page shape indexes of the segments and joint patches
  std::vector<double> column_edges;     // ascending, 2..129
  std::vector<double> row_edges;        // ascending, 2..129
};

// Cells of a cleanly ruled grid: merged regions keyed by their root cell,
// and the box of the region that holds each cell (row-major).
struct GridCells {
  std::map<std::uint64_t, std::vector<std::uint64_t>> regions;
  std::vector<Box> cell_boxes;
};

}  // namespace nxpdf::layout
