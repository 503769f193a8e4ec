// Column gutters found by page analysis: vertical gap bands between lines.
#pragma once

#include <cstdint>
#include <utility>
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

// Whether some band whose vertical extent holds y has its centre strictly
// between x1 and x2 (in either order).
bool HasBandAt(const PageRunBands& bands, double y, double x1, double x2);

// Over the bands whose vertical extent holds y: the largest centre below x
// (0 without one, never below 0) and the smallest centre not below x (the
// page width without one, never above it).
std::pair<double, double> NearestBandCentres(const PageRunBands& bands, double x, double y);

// How many bands whose vertical extent holds y have their centre at or
// left of x: the text column x lies in.
std::uint64_t CountBandCentresUpTo(const PageRunBands& bands, double x, double y);

}  // namespace nxpdf::layout
