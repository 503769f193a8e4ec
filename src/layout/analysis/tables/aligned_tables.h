// Tables whose columns show only by aligned text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/box.h"
#include "layout/analysis/tables/aligned_evidence.h"
#include "layout/analysis/tables/aligned_lines.h"
#include "layout/page.h"

namespace nxpdf::layout {

// Area tests of one page may examine this many objects in all; after that no
// further aligned table is accepted on the page. Hostile pages (tens of
// thousands of shapes beside thousands of candidate rows) would otherwise
// cost billions of comparisons.
inline constexpr std::uint64_t kAlignedAreaBudget = 4'000'000;

// The page's runs, shapes, pictures and link regions indexed by their
// vertical extent, so that an area test examines only the objects level with
// the rectangle. Built once per page; the page must outlive it and keep its
// objects while it is used (tables may be added).
class AlignedAreaIndex {
 public:
  AlignedAreaIndex(const Page& page, std::uint64_t budget);
  AlignedAreaIndex(const AlignedAreaIndex&) = delete;
  AlignedAreaIndex& operator=(const AlignedAreaIndex&) = delete;

  // Whether something other than the claimed runs reaches more than 0.75 pt
  // into the rectangle on both axes. Once the budget is spent the answer is
  // always true.
  bool HasConflict(const Box& rectangle, const std::vector<bool>& claimed);
  bool Exhausted() const { return exhausted_; }
  std::uint64_t Examined() const { return examined_; }

  // Objects sorted by top with a max-of-bottoms tree over them.
  struct Layer {
    std::vector<double> tops;
    std::vector<std::uint64_t> items;
    std::vector<double> bottoms;  // tree, leaves from `leaves` on
    std::size_t leaves = 0;
  };

 private:
  template <typename Examine>
  bool Visit(const Layer& layer, const Box& rectangle, Examine examine);
  bool Spend();

  const Page& page_;
  Layer runs_, shapes_, images_, links_;
  std::uint64_t budget_;
  std::uint64_t examined_ = 0;
  bool exhausted_ = false;
};

// The row-only tests of BuildAlignedTable (row count, spacing, used runs,
// gutters, evidence, numbered lists, sizes) for every first-count-rows
// candidate of one collected row set, from prefix measures made once. The
// stage tries up to 255 prefixes of each row set; measuring each prefix
// afresh would cost the square of the rows per start line. `MayPass(count)`
// is true exactly when BuildAlignedTable would reach its area test with the
// first `count` rows.
class AlignedCandidateScreen {
 public:
  AlignedCandidateScreen(const Page& page, std::span<const RowCandidate> rows, const std::vector<bool>& used);
  bool MayPass(std::size_t count) const;

 private:
  const Page& page_;
  std::span<const RowCandidate> rows_;
  std::size_t columns_ = 0;
  std::size_t first_used_row_ = 0;             // rows before it hold no used run
  std::vector<double> row_size_;               // prefix max of the rows' sizes
  std::vector<double> cell_size_;              // prefix max of the cells' sizes
  std::vector<double> gap_min_, gap_max_;      // prefix over the gaps above rows 1..k
  std::vector<double> column_left_, column_right_;  // prefix, row-major by columns
  std::vector<HeaderEvidence> header_;         // prefix over rows 0..k
  std::vector<std::size_t> numeric_;           // prefix count per column, row-major
  std::vector<std::size_t> longest_, total_;   // prefix cell text lengths
  std::size_t sequence_[2] = {0, 0};           // numbered rows in sequence from row 0 / row 1
  std::size_t first_low_row_ = 0;              // first row r >= 1 whose height between midlines is below 4
};

// Whether something other than the claimed runs reaches more than 0.75 pt
// into the rectangle on both axes: an unclaimed run, a shape with area, a
// picture, a link region or a table of the page.
bool HasTableAreaConflict(const Page& page, const Box& rectangle, const std::vector<bool>& claimed);

// Decides on one candidate (its rows in order) and builds its table. Marks
// the candidate's runs in `claimed` as it measures the columns; the marks
// stay when it refuses later.
std::optional<LayoutTable> BuildAlignedTable(const Page& page, std::span<const RowCandidate> rows,
                                             const std::vector<bool>& used, std::vector<bool>& claimed);
// The same with the page's area index, whose budget the area test spends.
std::optional<LayoutTable> BuildAlignedTable(const Page& page, std::span<const RowCandidate> rows,
                                             const std::vector<bool>& used, std::vector<bool>& claimed,
                                             AlignedAreaIndex& area);

Page RecognizeAlignedTables(Page page);
// The same with another area budget (tests of the budget use small ones).
Page RecognizeAlignedTables(Page page, std::uint64_t area_budget);

}  // namespace nxpdf::layout
