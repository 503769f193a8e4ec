// Column gutters found by page analysis: vertical gap bands between lines.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

// A vertical gap band between text lines (a column gutter).
struct RunBand {
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  std::uint64_t lines_left = 0;
  std::uint64_t lines_right = 0;
  std::uint64_t vertical_rules = 0;
};

struct PageRunBands {
  double width = 0.0;
  double height = 0.0;
  std::vector<RunBand> bands;
};

// The column gutters of one page, with the page's size.
PageRunBands BuildRunBands(const Page& page);

}  // namespace nxpdf::layout
