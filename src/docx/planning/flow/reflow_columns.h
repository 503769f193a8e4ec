// Reflow mode only: a body set in two to four columns on its pages runs as
// one Word column section. The columns are found over the whole document
// (a page that ends in its first column still has the others' gutters),
// every block of a page takes its column, and a title over the columns at
// the head of the first page stays one column above them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "docx/planning/flow/reflow_story.h"

namespace nxpdf::docx {

struct ReflowColumnGrid {
  std::vector<double> lefts;   // ascending, one per column
  std::vector<double> rights;  // the rightmost end of a block that stays inside each column
  double tolerance = 0.0;      // how far a block may stand out to the left of its column
};

// The columns the narrow text blocks of all pages line up in by their left
// edges; no columns (empty `lefts`) when they do not make two to four.
ReflowColumnGrid FindReflowColumns(const std::vector<layout::Page>& pages, const std::vector<ReflowPagePlan>& plans);

// The column holding a block from `left` to `right`; nothing when it
// crosses a gutter.
std::optional<std::size_t> FindReflowColumn(const ReflowColumnGrid& grid, double left, double right);

// Gives every block its column, splits lines joined across a gutter, puts
// each page's blocks in column order (the opening title first) and marks
// each column's notes. The empty reason when every page holds as part of
// one column section; otherwise why not, and the plans are not to be used.
std::string_view PlaceReflowColumns(const std::vector<layout::Page>& pages, std::vector<ReflowPagePlan>& plans,
                                    const ReflowColumnGrid& grid);

}  // namespace nxpdf::docx
