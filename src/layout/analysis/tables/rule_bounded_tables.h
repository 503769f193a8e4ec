// Tables drawn with horizontal rules only, as scientific papers draw them:
// a top rule, a rule under the header row, optional rules between body rows
// and a bottom rule, with or without vertical rules between the columns.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>

#include "layout/analysis/tables/bounding_rules.h"
#include "layout/page.h"

namespace nxpdf::layout {

struct RuleBoundedTable {
  LayoutTable table;
  std::set<std::uint64_t> shapes;  // page shape indices the table consumes
  std::set<std::uint64_t> runs;    // page run indices placed in its cells
};

// The table framed by the top rule, the rule under its header and the bottom
// rule, or nothing. `rules` is the page's joined rule list, `used_runs` the
// runs that tables accepted earlier on the page took. The page is only read.
std::optional<RuleBoundedTable> BuildRuleBoundedTable(const Page& page, std::span<const BoundingRule> rules,
                                                      const BoundingRule& top, const BoundingRule& second,
                                                      const BoundingRule& bottom,
                                                      const std::set<std::uint64_t>& used_runs);

// Finds the page's rule-bounded tables, appends them to its tables and takes
// their runs and rule shapes off the page.
Page RecognizeRuleBoundedTables(Page page);

}  // namespace nxpdf::layout
