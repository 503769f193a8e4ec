// The measurements every column question of the page analysis shares:
// overlaps of extents, medians, left edges gathered into clusters and the
// nearest of a row of edges. Kept apart from the finders so that the gutter
// search, which the finders read, can use them too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace nxpdf::layout {

// How far [a0, a1] and [b0, b1] overlap: positive when they share a length,
// zero when they touch, negative by the gap when they are apart.
inline double SpanOverlap(double a0, double a1, double b0, double b1) {
  return std::min(a1, b1) - std::max(a0, b0);
}

// Element n / 2 of the sorted values (the upper of the two middle ones for
// an even count); 0 for none. The values are reordered.
double UpperMedian(std::span<double> values);

// The middle value, the mean of the two middle ones for an even count; 0
// for none. The values are left as they are.
double MedianOf(std::span<const double> values);

// How an ascending row of left edges falls into clusters. The two differ on
// purpose: a column's paragraphs that drift slowly rightwards (indents, a
// staircase of notes) stay one cluster when chained, and split once they
// are a tolerance away from where the column starts when anchored.
enum class EdgeChaining {
  // An edge joins while it is at most a tolerance right of the cluster's
  // first edge.
  kAnchored,
  // An edge joins while it is at most a tolerance right of the edge before it.
  kChained,
};

// The index of each cluster's first edge in `ascending` (cluster k is
// [starts[k], starts[k + 1]) ); empty for no edges.
std::vector<std::size_t> ClusterEdges(std::span<const double> ascending, double tolerance, EdgeChaining chaining);

// The edge nearest x (the lower index on a tie) and its distance; `edges`
// must not be empty.
std::pair<std::size_t, double> NearestEdge(std::span<const double> edges, double x);

}  // namespace nxpdf::layout
