/*
 * Order statistics and one-dimensional edge measurements, all stateless. Only the upper median
 * reorders its caller's values; the true median sorts a copy. The cluster search needs its edges
 * ascending, while the nearest-edge scan accepts any order.
 */
#include "layout/analysis/columns_geometry.h"

#include <algorithm>
#include <cmath>

namespace nxpdf::layout {

double UpperMedian(std::span<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  // Only the middle position needs settling, so a full sort is spared; of four values, index 2 is
  // returned.
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double MedianOf(std::span<const double> values) {
  if (values.empty()) return 0.0;
  std::vector<double> sorted(values.begin(), values.end());
  std::ranges::sort(sorted);
  const std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  return (sorted[middle - 1] + sorted[middle]) / 2.0;
}

std::vector<std::size_t> ClusterEdges(std::span<const double> ascending, double tolerance, EdgeChaining chaining) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    // The empty test also keeps i - 1 from being read at i = 0. Edges 0, 4, 8 with tolerance 5
    // give starts {0, 2} anchored and {0} chained.
    const bool opens = starts.empty() || (chaining == EdgeChaining::kAnchored
                                              ? ascending[i] > ascending[starts.back()] + tolerance
                                              : ascending[i] - ascending[i - 1] > tolerance);
    if (opens) starts.push_back(i);
  }
  return starts;
}

std::pair<std::size_t, double> NearestEdge(std::span<const double> edges, double x) {
  std::size_t best = 0;
  double distance = std::fabs(x - edges[0]);
  for (std::size_t i = 1; i < edges.size(); ++i) {
    const double d = std::fabs(x - edges[i]);
    if (d < distance) {
      best = i;
      distance = d;
    }
  }
  return {best, distance};
}

}  // namespace nxpdf::layout
