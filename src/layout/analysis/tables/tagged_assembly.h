// Lays the rows and cells of one tagged Table element out on a grid and
// turns it into a table, or refuses it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "layout/analysis/tables/tagged_tables.h"
#include "layout/page.h"

namespace nxpdf::layout {

// Whether `a` goes before `b`: tops more than 3 points apart decide, then
// lefts more than 3 points apart, then the row id. The tolerance makes this
// no strict weak order; sort only with StableSort.
bool CompareTaggedRows(const TaggedRow& a, const TaggedRow& b);
// Lefts more than 3 points apart decide, else the cell id.
bool CompareTaggedCells(const TaggedCell& a, const TaggedCell& b);

// The table of one collected Table element, or nothing. Only when a table
// comes back are the positions of its runs added to `used_runs`, and its
// runs moved out of the page (they are to be erased there); a refused
// table leaves the page as it was.
std::optional<LayoutTable> BuildTaggedTable(Page& page, const TaggedTable& table,
                                            std::set<std::uint64_t>& used_runs);

}  // namespace nxpdf::layout
