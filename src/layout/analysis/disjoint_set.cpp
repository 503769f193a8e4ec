#include "layout/analysis/disjoint_set.h"

namespace nxpdf::layout {

DisjointSet MakeDisjointSet(std::size_t count) {
  DisjointSet set;
  set.parent.resize(count);
  for (std::size_t i = 0; i < count; ++i) set.parent[i] = i;
  set.rank.assign(count, 0);
  return set;
}

std::size_t FindDisjointSetRoot(DisjointSet& set, std::size_t i) {
  // Two passes instead of recursion: the same full path compression, without
  // a stack as deep as the longest chain.
  std::size_t root = i;
  while (set.parent[root] != root) root = set.parent[root];
  while (set.parent[i] != root) {
    const std::size_t next = set.parent[i];
    set.parent[i] = root;
    i = next;
  }
  return root;
}

void UniteDisjointSets(DisjointSet& set, std::size_t i, std::size_t j) {
  const std::size_t a = FindDisjointSetRoot(set, i);
  const std::size_t b = FindDisjointSetRoot(set, j);
  if (a == b) return;
  if (set.rank[a] < set.rank[b]) {
    set.parent[a] = b;
  } else if (set.rank[b] < set.rank[a]) {
    set.parent[b] = a;
  } else {
    set.parent[b] = a;
    ++set.rank[a];
  }
}

}  // namespace nxpdf::layout
