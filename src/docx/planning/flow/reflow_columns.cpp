#include "docx/planning/flow/reflow_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace nxpdf::docx {

namespace {

// Blocks of one column may touch or overlap by a little of their line
// boxes; more than this and they stand side by side.
constexpr double kColumnStackTolerance = 2.0;
// The narrowest white a gutter leaves between two columns.
constexpr double kGutter = 4.0;
constexpr std::size_t kMostColumns = 4;

double LargestSize(const layout::Paragraph& paragraph) {
  double size = 0.0;
  for (const auto& run : paragraph.runs) size = std::max(size, run.font_size);
  return size;
}

struct Candidate {
  double left = 0.0;
  double right = 0.0;
  double height = 0.0;
};

// One block per column for a line whose pieces (a loose line's runs, or the
// paragraphs joined to it) lie in different columns; nothing when the line
// stays in one column or a piece crosses a gutter.
std::optional<std::vector<ReflowBlock>> SplitAtGutters(const layout::Page& page, ReflowPagePlan& plan,
                                                       const ReflowBlock& block, const ReflowColumnGrid& grid) {
  if (block.kind != FlowBlockKind::kTextContainer || !block.pieces.empty()) return std::nullopt;
  const std::size_t n = grid.lefts.size();
  std::vector<std::vector<std::uint64_t>> members(n);
  std::vector<std::vector<layout::TextRun>> runs(n);
  const std::uint64_t own = page.paragraphs.size();
  if (!block.joined.empty()) {
    std::vector<std::uint64_t> all{block.index};
    all.insert(all.end(), block.joined.begin(), block.joined.end());
    for (const std::uint64_t w : all) {
      const layout::Paragraph& p = ReflowWorkingParagraph(page, plan, w);
      const std::optional<std::size_t> c = FindReflowColumn(grid, p.left, p.left + p.width);
      if (!c) return std::nullopt;
      members[*c].push_back(w);
    }
  } else if (block.index >= own) {
    // A loose line: its runs were grouped by the line they share.
    for (const layout::TextRun& run : ReflowWorkingParagraph(page, plan, block.index).runs) {
      const std::optional<std::size_t> c = FindReflowColumn(grid, run.left, run.left + run.width);
      if (!c) return std::nullopt;
      runs[*c].push_back(run);
    }
  } else {
    return std::nullopt;
  }
  const auto used = [](const auto& list) { return !list.empty(); };
  if (std::ranges::count_if(members, used) + std::ranges::count_if(runs, used) < 2) return std::nullopt;
  std::vector<ReflowBlock> split;
  for (std::size_t c = 0; c < n; ++c) {
    if (!runs[c].empty()) {
      std::vector<layout::Paragraph> line = GroupLooseLines(runs[c]);
      for (layout::Paragraph& p : line) {
        members[c].push_back(own + plan.loose_lines.size());
        plan.loose_lines.push_back(std::move(p));
        plan.margin.push_back(0);
      }
    }
    if (members[c].empty()) continue;
    ReflowBlock piece;
    piece.kind = FlowBlockKind::kTextContainer;
    piece.index = members[c].front();
    piece.joined.assign(members[c].begin() + 1, members[c].end());
    piece.top = std::numeric_limits<double>::infinity();
    piece.bottom = piece.right = -std::numeric_limits<double>::infinity();
    piece.left = std::numeric_limits<double>::infinity();
    for (const std::uint64_t w : members[c]) {
      const layout::Paragraph& p = ReflowWorkingParagraph(page, plan, w);
      piece.top = std::min(piece.top, p.top);
      piece.bottom = std::max(piece.bottom, p.top + p.height);
      piece.left = std::min(piece.left, p.left);
      piece.right = std::max(piece.right, p.left + p.width);
    }
    split.push_back(std::move(piece));
  }
  return split;
}

}  // namespace

ReflowColumnGrid FindReflowColumns(const std::vector<layout::Page>& pages, const std::vector<ReflowPagePlan>& plans) {
  double span_left = std::numeric_limits<double>::infinity();
  double span_right = -std::numeric_limits<double>::infinity();
  std::vector<double> sizes;
  for (std::size_t i = 0; i < pages.size() && i < plans.size(); ++i) {
    for (const ReflowBlock& block : plans[i].blocks) {
      if (block.kind != FlowBlockKind::kTextContainer) continue;
      span_left = std::min(span_left, block.left);
      span_right = std::max(span_right, block.right);
      sizes.push_back(LargestSize(ReflowWorkingParagraph(pages[i], plans[i], block.index)));
    }
  }
  if (sizes.empty() || !(span_right > span_left)) return {};
  const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
  std::ranges::nth_element(sizes, middle);
  const double size = *middle;
  const double span = span_right - span_left;

  // The narrow blocks: a column's paragraphs, not what runs over them all.
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < pages.size() && i < plans.size(); ++i) {
    for (const ReflowBlock& block : plans[i].blocks) {
      const double width = block.right - block.left;
      if (block.kind != FlowBlockKind::kTextContainer || !(width <= 0.62 * span) || !(width >= 24.0)) continue;
      candidates.push_back({block.left, block.right, block.bottom - block.top});
    }
  }
  std::ranges::sort(candidates, {}, &Candidate::left);
  ReflowColumnGrid grid;
  grid.tolerance = std::max(0.5 * size, 3.0);
  // Left edges chained within the tolerance make one cluster; its weight is
  // the height of text that starts there.
  struct Cluster {
    double left = 0.0;
    double weight = 0.0;
    std::size_t count = 0;
  };
  std::vector<Cluster> clusters;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (k == 0 || candidates[k].left - candidates[k - 1].left > grid.tolerance) {
      clusters.push_back({candidates[k].left, 0.0, 0});
    }
    clusters.back().weight += candidates[k].height;
    ++clusters.back().count;
  }
  std::erase_if(clusters, [](const Cluster& c) { return c.count < 2; });
  std::ranges::stable_sort(clusters, std::ranges::greater{}, &Cluster::weight);
  const double pitch = std::max(72.0, 6.0 * size);
  for (const Cluster& cluster : clusters) {
    if (grid.lefts.size() == kMostColumns || !(cluster.weight >= 0.15 * clusters.front().weight)) break;
    if (std::ranges::all_of(grid.lefts, [&](double left) { return std::fabs(left - cluster.left) >= pitch; })) {
      grid.lefts.push_back(cluster.left);
    }
  }
  if (grid.lefts.size() < 2) return {};
  std::ranges::sort(grid.lefts);
  grid.rights.assign(grid.lefts.size(), -std::numeric_limits<double>::infinity());
  for (const Candidate& c : candidates) {
    if (const std::optional<std::size_t> column = FindReflowColumn(grid, c.left, c.right)) {
      grid.rights[*column] = std::max(grid.rights[*column], c.right);
    }
  }
  for (std::size_t c = 0; c < grid.lefts.size(); ++c) {
    const bool gutter = c + 1 == grid.lefts.size() || grid.rights[c] + kGutter <= grid.lefts[c + 1];
    if (!(grid.rights[c] >= grid.lefts[c] + 36.0) || !gutter) return {};
  }
  return grid;
}

std::optional<std::size_t> FindReflowColumn(const ReflowColumnGrid& grid, double left, double right) {
  const std::size_t n = grid.lefts.size();
  if (n == 0 || !std::isfinite(left) || !std::isfinite(right)) return std::nullopt;
  const auto after = std::ranges::upper_bound(grid.lefts, left + grid.tolerance);
  const std::size_t c = after == grid.lefts.begin() ? 0 : static_cast<std::size_t>(after - grid.lefts.begin()) - 1;
  if (c + 1 < n && right > grid.lefts[c + 1] - 0.5 * kGutter) return std::nullopt;
  return c;
}

std::string_view PlaceReflowColumns(const std::vector<layout::Page>& pages, std::vector<ReflowPagePlan>& plans,
                                    const ReflowColumnGrid& grid) {
  const std::size_t n = grid.lefts.size();
  if (n < 2) return kReflowSideBySide;
  std::size_t side_by_side = 0;  // pages where two columns hold text
  for (std::size_t i = 0; i < pages.size() && i < plans.size(); ++i) {
    const layout::Page& page = pages[i];
    ReflowPagePlan& plan = plans[i];
    std::vector<ReflowBlock> blocks;
    blocks.reserve(plan.blocks.size());
    for (ReflowBlock& block : plan.blocks) {
      if (std::optional<std::vector<ReflowBlock>> split = SplitAtGutters(page, plan, block, grid)) {
        for (ReflowBlock& piece : *split) blocks.push_back(std::move(piece));
      } else {
        blocks.push_back(std::move(block));
      }
    }
    for (ReflowBlock& block : blocks) {
      const std::optional<std::size_t> column = FindReflowColumn(grid, block.left, block.right);
      block.spanning = column ? 0 : 1;
      block.column = column.value_or(0);
    }
    // The first page may open with text over all the columns (its title,
    // the authors, an abstract) in its upper half, above no paragraph of
    // the body's length: that and what stands between it make one column
    // above the columns.
    double lead_bottom = -std::numeric_limits<double>::infinity();
    if (i == 0) {
      double body_top = std::numeric_limits<double>::infinity();  // the first column paragraph of over 4 lines
      for (const ReflowBlock& block : blocks) {
        if (block.spanning != 0 || block.kind != FlowBlockKind::kTextContainer) continue;
        const double size = LargestSize(ReflowWorkingParagraph(page, plan, block.index));
        if (block.bottom - block.top > 5.0 * 1.2 * size) body_top = std::min(body_top, block.top);
      }
      for (const ReflowBlock& block : blocks) {
        if (block.spanning != 0 && block.kind == FlowBlockKind::kTextContainer && block.top <= 0.5 * page.height &&
            block.bottom <= body_top + kColumnStackTolerance) {
          lead_bottom = std::max(lead_bottom, block.bottom);
        }
      }
    }
    // Below it, blocks over the columns cut the page into bands: the
    // columns above a spanning block, the block, the columns below it. A
    // column block beside a spanning one cannot be set so.
    std::vector<std::uint8_t> lead(blocks.size(), 0);
    // Below it, blocks over the columns cut the page into bands: the
    // columns above a spanning region, the region, the columns below it. A
    // region takes the single lines, pictures and tables of the columns
    // beside its spanning blocks (a table set as loose cells, a figure's
    // labels); a paragraph of several lines beside it cannot be set so.
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      if (blocks[k].top < lead_bottom - kColumnStackTolerance) {
        blocks[k].spanning = 1;
        blocks[k].column = 0;
        blocks[k].band = 0;
      } else {
        order.push_back(k);
      }
    }
    std::ranges::stable_sort(order, {}, [&blocks](std::size_t k) { return blocks[k].top; });
    const auto single = [&](const ReflowBlock& block) {
      if (block.kind != FlowBlockKind::kTextContainer) return true;
      return block.bottom - block.top <= 1.8 * LargestSize(ReflowWorkingParagraph(page, plan, block.index));
    };
    const auto into_region = [](ReflowBlock& block, std::uint64_t band) {
      block.band = band;
      block.spanning = 1;
      block.column = 0;
    };
    std::uint64_t regions = 0;
    bool open = false;
    double region_bottom = -std::numeric_limits<double>::infinity();
    // The lowest end of a paragraph of several lines in the columns since
    // the last region.
    double long_bottom = -std::numeric_limits<double>::infinity();
    std::size_t since = 0;  // the first position in `order` after the last region
    for (std::size_t pos = 0; pos < order.size(); ++pos) {
      ReflowBlock& block = blocks[order[pos]];
      if (open && block.top < region_bottom - kColumnStackTolerance) {
        if (block.spanning == 0 && !single(block)) return kReflowColumnSpan;
        into_region(block, 2 * regions);
        region_bottom = std::max(region_bottom, block.bottom);
        continue;
      }
      if (open) {
        open = false;
        since = pos;
        long_bottom = -std::numeric_limits<double>::infinity();
      }
      if (block.spanning == 0) {
        block.band = 2 * regions + 1;
        if (!single(block)) long_bottom = std::max(long_bottom, block.bottom);
        continue;
      }
      if (long_bottom > block.top + kColumnStackTolerance) return kReflowColumnSpan;
      ++regions;
      open = true;
      into_region(block, 2 * regions);
      region_bottom = block.bottom;
      // Single lines of the columns that start above it and reach into it.
      for (std::size_t back = pos; back-- > since;) {
        ReflowBlock& earlier = blocks[order[back]];
        if (earlier.bottom > block.top + kColumnStackTolerance) {
          into_region(earlier, 2 * regions);
          region_bottom = std::max(region_bottom, earlier.bottom);
        }
      }
    }
    std::vector<std::uint8_t> holds(n, 0);
    for (const ReflowBlock& block : blocks) {
      if (block.spanning == 0 && block.kind == FlowBlockKind::kTextContainer) holds[block.column] = 1;
    }
    if (std::ranges::count(holds, 1) >= 2) ++side_by_side;
    std::ranges::stable_sort(blocks, [](const ReflowBlock& a, const ReflowBlock& b) {
      if (a.band != b.band) return a.band < b.band;
      if (a.column != b.column) return a.column < b.column;
      return a.top < b.top;
    });
    // Over the columns the blocks read line by line: those that start
    // within half the height of a line's first block, left to right.
    for (std::size_t row = 0; row < blocks.size();) {
      std::size_t end = row + 1;
      if (blocks[row].spanning != 0) {
        const double reach = blocks[row].top + 0.5 * (blocks[row].bottom - blocks[row].top);
        while (end < blocks.size() && blocks[end].band == blocks[row].band && blocks[end].top < reach) ++end;
        std::stable_sort(blocks.begin() + static_cast<std::ptrdiff_t>(row),
                         blocks.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const ReflowBlock& a, const ReflowBlock& b) { return a.left < b.left; });
      }
      row = end;
    }
    plan.blocks = std::move(blocks);
    // Down each column the blocks stack; the notes end it.
    for (std::size_t begin = 0; begin < plan.blocks.size();) {
      std::size_t end = begin + 1;
      const ReflowBlock& head = plan.blocks[begin];
      double bottom = head.bottom;
      for (; end < plan.blocks.size() && plan.blocks[end].band == head.band &&
             plan.blocks[end].column == head.column;
           ++end) {
        if (head.spanning == 0 && plan.blocks[end].top < bottom - kColumnStackTolerance) return kReflowSideBySide;
        bottom = std::max(bottom, plan.blocks[end].bottom);
      }
      if (head.spanning == 0) {
        const std::size_t c = head.column;
        const double x_min = grid.lefts[c] - grid.tolerance;
        const double x_max = c + 1 < n ? grid.lefts[c + 1] : std::numeric_limits<double>::infinity();
        for (std::size_t b = FindReflowNotes(page, plan, begin, end, x_min, x_max); b < end; ++b) {
          plan.blocks[b].note = 1;
        }
      }
      begin = end;
    }
  }
  return side_by_side != 0 ? std::string_view{} : kReflowSideBySide;
}

}  // namespace nxpdf::docx
