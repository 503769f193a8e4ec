// Numbered lists that run from one column into the next: which list id
// continues which, so that the flow numbers them on.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/flow/column_grid.h"
#include "docx/planning/flow/page_columns.h"

namespace nxpdf::docx {

// One column of one page in flow order (page-major).
struct ColumnPlacement {
  std::uint64_t page = 0;
  std::uint64_t column = 0;
  const std::vector<std::uint64_t>* paragraphs = nullptr;  // the column's list in its page plan
  const std::vector<ColumnFlowItem>* items = nullptr;
};

struct ListContinuation {
  std::int32_t list_id = 0;
  std::int32_t continues = 0;  // the list id it continues
};

struct ListContinuationPlan {
  std::vector<ListContinuation> pairs;  // in the order found
  bool valid = false;
};

// The pairs indexed by their first id; the first pair of an id wins.
class ListIdResolver {
 public:
  explicit ListIdResolver(std::span<const ListContinuation> pairs);
  void Add(const ListContinuation& pair);
  // Follows the pairs from `id` until none matches, a pair maps an id to
  // itself, or as many steps as there are pairs were taken.
  std::int32_t Resolve(std::int32_t id) const;

 private:
  std::unordered_map<std::int32_t, std::int32_t> by_first_;
  std::size_t pair_count_ = 0;
};

ListContinuationPlan PlanListContinuations(const Document& document, std::span<const ColumnPlacement> placements,
                                           const ColumnGrid& grid);

}  // namespace nxpdf::docx
