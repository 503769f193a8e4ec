// Union-find over element indexes 0..n-1: rule segments into grids, grid
// cells into merged regions, line blocks into paragraphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nxpdf::layout {

struct DisjointSet {
  std::vector<std::size_t> parent;
  std::vector<std::uint8_t> rank;
};

DisjointSet MakeDisjointSet(std::size_t count);
// The root of `i`; every element visited on the way is pointed straight at it.
std::size_t FindDisjointSetRoot(DisjointSet& set, std::size_t i);
// Joins the sets of i and j by rank; on equal ranks the root of i stays root.
void UniteDisjointSets(DisjointSet& set, std::size_t i, std::size_t j);

}  // namespace nxpdf::layout
