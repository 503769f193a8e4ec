#include "layout/analysis/structure/paragraphs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "layout/analysis/baselines.h"
#include "layout/analysis/disjoint_set.h"
#include "layout/analysis/run_bands.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"
#include "layout/analysis/structure/captions.h"
#include "layout/analysis/structure/line_blocks.h"
#include "layout/analysis/structure/line_continuation.h"
#include "layout/analysis/structure/list_items.h"

namespace nxpdf::layout {

namespace {

constexpr std::size_t kMaxRunsPerParagraph = 65536;

// The width of a line's first word: from its first letter to the first
// space, over the runs that touch each other (a word may be drawn in
// pieces); a run's part of it is its share of the run by code points.
double FirstWordWidth(const Page& page, const LineBlock& block) {
  std::optional<double> left;
  double right = 0.0;
  for (const std::uint64_t index : block.run_indices) {
    const TextRun& run = page.text_runs[index];
    const double width = std::max(run.width, 0.0);
    if (left && run.left > right + 0.2 * std::max(run.font_size, 0.0)) break;
    const std::string_view text = run.text;
    const std::size_t lead = left ? 0 : text.find_first_not_of(' ');
    if (lead == std::string_view::npos) continue;
    const std::size_t space = text.find(' ', lead);
    const double all = static_cast<double>(std::max<std::uint64_t>(CountUtf8CodePoints(text), 1));
    const auto at = [&](std::size_t bytes) {
      return run.left + width * static_cast<double>(CountUtf8CodePoints(text.substr(0, bytes))) / all;
    };
    if (!left) left = at(lead);
    if (space != std::string_view::npos) {
      right = std::max(right, at(space));
      break;
    }
    right = std::max(right, run.left + width);
  }
  return left ? right - *left : 0.0;
}

// Whether the sorted blocks have the shape of one paragraph: every line but
// the last reaches the common right edge, and the lines from the third on
// share the second line's left edge (the first may be indented). Text set
// ragged right (no two lines end together, in lines of 15 em or more: prose,
// not a listing's short lines) reaches the edge as far as its wrapping
// allows: a line may stop short of it by less than the next line's first
// word and a space, which would otherwise have stood on it.
bool HasParagraphShape(const Page& page, const std::vector<LineBlock>& blocks, const std::vector<std::size_t>& group) {
  std::size_t run_count = 0;
  double right = -std::numeric_limits<double>::infinity();
  double left = std::numeric_limits<double>::infinity();
  for (const std::size_t b : group) {
    run_count += blocks[b].run_indices.size();
    right = std::max(right, blocks[b].right);
    left = std::min(left, blocks[b].left);
  }
  if (run_count > kMaxRunsPerParagraph) return false;
  const double size = blocks[group.front()].font_size;
  const double reach = std::max(2.0 * size, 12.0);
  std::size_t flush = 0;
  for (const std::size_t b : group) {
    if (right - blocks[b].right <= std::max(0.1 * size, 1.0)) ++flush;
  }
  // Justified text has most of its lines flush; two lines of ragged text
  // that happen to end together do not make it justified.
  const bool justified = flush >= 2 && 2 * flush >= group.size() - 1;
  const bool ragged = !justified && right - left >= 15.0 * size;
  for (std::size_t k = 0; k + 1 < group.size(); ++k) {
    const double short_by = right - blocks[group[k]].right;
    if (short_by <= reach) continue;
    const LineBlock& next = blocks[group[k + 1]];
    if (!ragged || !(short_by <= FirstWordWidth(page, next) + next.font_size)) return false;
  }
  if (group.size() >= 3) {
    const double second_left = blocks[group[1]].left;
    const double tolerance = std::max(0.35 * size, 2.0);
    for (std::size_t k = 2; k < group.size(); ++k) {
      if (!(std::fabs(blocks[group[k]].left - second_left) <= tolerance)) return false;
    }
  }
  return true;
}

// The runs move into the paragraph: RemoveFlaggedRuns drops what is left
// of them, and no later look at the page reads a run of a finished group
// (blocks own their runs alone).
void AppendBlockRuns(Page& page, const LineBlock& block, Paragraph& paragraph, std::vector<bool>& used) {
  for (const std::uint64_t index : block.run_indices) {
    paragraph.runs.push_back(std::move(page.text_runs[index]));
    used[index] = true;
  }
}

// Runs looked at to tell underline bars from other shapes; past it the
// remaining bars separate layers as every shape does.
constexpr std::uint64_t kUnderlineExaminationBudget = 1'000'000;

struct BaselineEntry {
  double baseline = 0.0;
  const TextRun* run = nullptr;
};

// A thin bar right under the baseline of the runs above it and no wider
// than they are: their underline (a link's, an emphasis's). Painted between
// two lines, it is part of its run's drawing, not an object the following
// lines stand before or behind.
bool IsRunUnderlineBar(const Shape& shape, std::span<const BaselineEntry> lines, double largest_size,
                       std::uint64_t& budget) {
  if (shape.annotation_visual || !(shape.fills || shape.strokes)) return false;
  const double thickness = shape.height + (shape.strokes ? std::max(shape.stroke_width, 0.0) : 0.0);
  const double right = shape.left + shape.width;
  if (!std::isfinite(thickness) || !std::isfinite(right) || thickness > 2.0 || shape.width < 2.0) return false;
  const double centre = shape.top + shape.height / 2.0;
  auto entry = std::lower_bound(lines.begin(), lines.end(), centre - 0.3 * largest_size,
                                [](const BaselineEntry& e, double y) { return e.baseline < y; });
  double covered_left = std::numeric_limits<double>::infinity();
  double covered_right = -std::numeric_limits<double>::infinity();
  for (; entry != lines.end() && entry->baseline <= centre; ++entry) {
    if (budget == 0) return false;
    --budget;
    const TextRun& run = *entry->run;
    const double size = run.font_size;
    if (centre - entry->baseline > 0.3 * size || thickness > 0.15 * size) continue;
    if (run.left + run.width <= shape.left || run.left >= right) continue;
    covered_left = std::min(covered_left, run.left);
    covered_right = std::max(covered_right, run.left + run.width);
  }
  return covered_left <= shape.left + 0.5 && right <= covered_right + 0.5;
}

}  // namespace

std::vector<std::uint64_t> CollectObstaclePaintOrders(const Page& page) { return CollectObstaclePaintOrders(page, {}); }

std::vector<std::uint64_t> CollectObstaclePaintOrders(const Page& page, std::span<const double> baselines) {
  std::vector<BaselineEntry> lines;
  double largest_size = 0.0;
  const bool thin_shapes = std::any_of(page.shapes.begin(), page.shapes.end(), [](const Shape& shape) {
    return shape.paint_order != 0 && shape.height <= 2.0;
  });
  if (thin_shapes) {
    lines.reserve(page.text_runs.size());
    for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
      const TextRun& run = page.text_runs[i];
      const double baseline = i < baselines.size() ? baselines[i] : EffectiveBaseline(run);
      if (run.text.empty() || !std::isfinite(baseline) || !std::isfinite(run.left) || !std::isfinite(run.width) ||
          !(run.font_size > 0.0) || !std::isfinite(run.font_size) || !(std::fabs(run.rotation) <= 0.5)) {
        continue;
      }
      lines.push_back({baseline, &run});
      largest_size = std::max(largest_size, run.font_size);
    }
    StableSortStrictOrder(lines, [](const BaselineEntry& a, const BaselineEntry& b) { return a.baseline < b.baseline; });
  }
  std::uint64_t budget = kUnderlineExaminationBudget;
  std::vector<std::uint64_t> orders;
  for (const Shape& shape : page.shapes) {
    if (shape.paint_order == 0) continue;
    if (!lines.empty() && IsRunUnderlineBar(shape, lines, largest_size, budget)) continue;
    orders.push_back(shape.paint_order);
  }
  for (const Image& image : page.images) {
    if (image.paint_order != 0) orders.push_back(image.paint_order);
  }
  for (const LayoutTable& table : page.tables) {
    if (table.max_paint_order != 0) orders.push_back(table.max_paint_order);
  }
  for (const Paragraph& paragraph : page.paragraphs) {
    if (paragraph.paint_order != 0) orders.push_back(paragraph.paint_order);
  }
  std::sort(orders.begin(), orders.end());
  return orders;
}

Page RecognizeParagraphs(Page page) { return RecognizeParagraphs(std::move(page), kParagraphLinkBudget); }

namespace {

Page RecognizeParagraphsOnMarkedRuns(Page page, std::uint64_t link_budget, std::span<const double> baselines);

}  // namespace

Page RecognizeParagraphs(Page page, std::uint64_t link_budget) {
  std::vector<double> baselines;
  AnalyseRunBaselines(page.text_runs, baselines);
  return RecognizeParagraphsOnMarkedRuns(std::move(page), link_budget, baselines);
}

Page RecognizeParagraphsWithCurrentBaselines(Page page, std::span<const double> effective_baselines) {
  return RecognizeParagraphsOnMarkedRuns(std::move(page), kParagraphLinkBudget, effective_baselines);
}

namespace {

// `baselines` holds every run's EffectiveBaseline, as the marking gave them:
// both the bands and the blocks read them.
Page RecognizeParagraphsOnMarkedRuns(Page page, std::uint64_t link_budget, std::span<const double> baselines) {
  // One run makes one line block at most, and one block no paragraph.
  if (page.text_runs.size() < 2) return page;
  const PageRunBands bands = BuildRunBands(page, baselines);
  const std::vector<std::uint64_t> obstacles = CollectObstaclePaintOrders(page, baselines);
  const std::vector<LineBlock> blocks = BuildLineBlocks(page, obstacles, bands, baselines);
  if (blocks.size() < 2) return page;

  std::vector<std::optional<CaptionLabel>> labels;
  labels.reserve(blocks.size());
  for (const LineBlock& block : blocks) labels.push_back(ParseCaptionLabel(block));

  DisjointSet links = MakeDisjointSet(blocks.size());
  std::uint64_t budget = link_budget;
  for (std::size_t i = 0; i < blocks.size() && budget > 0; ++i) {
    std::optional<std::size_t> best;
    double best_distance = 0.0;
    bool complete = true;
    for (std::size_t j = i + 1; j < blocks.size(); ++j) {
      if (budget == 0) {
        complete = false;  // a half-done scan may miss the nearest line
        break;
      }
      --budget;
      const double distance = blocks[j].baseline - blocks[i].baseline;
      if (distance > 2.25 * std::max(blocks[i].font_size, blocks[j].font_size)) break;
      if (!IsLineContinuation(blocks[i], blocks[j], page, labels[i])) continue;
      if (!best || distance < best_distance) {
        best = j;
        best_distance = distance;
      }
    }
    if (!best || !complete) continue;
    UniteDisjointSets(links, i, *best);
    if (!labels[*best]) labels[*best] = labels[i];
  }

  // The groups by root, each group's blocks ascending: (root, block) pairs
  // sorted, one array instead of a tree node and a list per group.
  std::vector<std::pair<std::size_t, std::size_t>> members;
  members.reserve(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) members.emplace_back(FindDisjointSetRoot(links, b), b);
  std::sort(members.begin(), members.end());

  std::vector<bool> used(page.text_runs.size(), false);
  std::vector<std::size_t> group;
  for (std::size_t first = 0; first < members.size();) {
    std::size_t end = first + 1;
    while (end < members.size() && members[end].first == members[first].first) ++end;
    group.clear();
    for (std::size_t m = first; m < end; ++m) group.push_back(members[m].second);
    first = end;
    // A tolerance order, and the block index as the last key, so the result
    // never depends on the sort algorithm.
    StableSort(group, [&](std::size_t a, std::size_t b) {
      if (std::fabs(blocks[a].top - blocks[b].top) > 0.5) return blocks[a].top < blocks[b].top;
      if (blocks[a].left != blocks[b].left) return blocks[a].left < blocks[b].left;
      return a < b;
    });
    if (group.size() == 1 && blocks[group.front()].run_indices.size() < 2) continue;

    if (HasParagraphShape(page, blocks, group)) {
      // Read from the runs before they move into the paragraph.
      const bool page_range_tail =
          group.size() >= 2 && IsPageRangeContinuation(blocks[group[group.size() - 2]], blocks[group.back()], page);
      Paragraph paragraph;
      std::size_t run_count = 0;
      for (const std::size_t b : group) run_count += blocks[b].run_indices.size();
      paragraph.runs.reserve(run_count);
      double left = std::numeric_limits<double>::infinity(), top = left;
      double right = -left, bottom = -left;
      for (const std::size_t b : group) {
        left = std::min(left, blocks[b].left);
        top = std::min(top, blocks[b].top);
        right = std::max(right, blocks[b].right);
        bottom = std::max(bottom, blocks[b].bottom);
        AppendBlockRuns(page, blocks[b], paragraph, used);
      }
      paragraph.left = left;
      paragraph.top = top;
      paragraph.width = right - left;
      paragraph.height = bottom - top;
      paragraph.paint_order = paragraph.runs.front().paint_order;
      for (const TextRun& run : paragraph.runs) paragraph.paint_order = std::min(paragraph.paint_order, run.paint_order);
      paragraph.page_range_tail = page_range_tail;
      page.paragraphs.push_back(std::move(paragraph));
      continue;
    }
    for (const std::size_t b : group) {
      const LineBlock& block = blocks[b];
      if (block.run_indices.size() < 2) continue;
      Paragraph paragraph;
      paragraph.left = block.left;
      paragraph.top = block.top;
      paragraph.width = block.right - block.left;
      paragraph.height = block.bottom - block.top;
      paragraph.paint_order = block.min_paint_order;
      paragraph.runs.reserve(block.run_indices.size());
      AppendBlockRuns(page, block, paragraph, used);
      page.paragraphs.push_back(std::move(paragraph));
    }
  }

  RemoveFlaggedRuns(page, used);
  return page;
}

}  // namespace

}  // namespace nxpdf::layout
