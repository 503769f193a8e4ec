#include "layout/analysis/structure/line_blocks.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "layout/analysis/baselines.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

bool IsLineWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A leading number label ("12.", "3)") in run `g` followed by body run `f`:
// the body's left edge, when the pair has the shape of a hanging number.
std::optional<double> NumberLabelBodyLeft(const TextRun& g, const TextRun& f) {
  std::string_view digits = g.text;
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  if (!digits.empty() && (digits.back() == '.' || digits.back() == ')')) digits.remove_suffix(1);
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  for (const TextRun* run : {&g, &f}) {
    if (!run->source_geometry || run->source_geometry->actual_text || run->vertical_align != 0 ||
        run->alignment != 0) {
      return std::nullopt;
    }
  }
  if (!std::isfinite(g.font_size) || g.font_size <= 0.0) return std::nullopt;
  if (!std::isfinite(g.left) || !std::isfinite(g.width) || !std::isfinite(f.left)) return std::nullopt;
  if (!(std::fabs(EffectiveBaseline(g) - EffectiveBaseline(f)) <= 0.25)) return std::nullopt;
  const double gap = f.left - g.left - g.width;
  if (!std::isfinite(gap) || gap < 0.5 || gap > std::max(6.0 * g.font_size, 32.0)) return std::nullopt;
  const double offset = f.left - g.left;
  if (offset < 0.5 * g.font_size || offset > 3.0 * g.font_size) return std::nullopt;
  return f.left;
}

// What the line and block steps read of a run, copied once when the run is
// taken, so the sorts, the gap tests and the blocks walk a small array
// instead of the runs (and the shared geometry each run points to).
struct Candidate {
  std::uint64_t index;
  double baseline;
  double left;
  double width;
  double font_size;
  std::uint64_t paint_order;
  double top;
  double height;
};

// Lists MakeBlock fills afresh for every block, kept across the blocks of
// a page so that each block does not allocate them again.
struct BlockScratch {
  std::vector<std::pair<double, double>> sizes;  // font size, width
  std::vector<BaselineWeight> weights;
};

// `segment` holds the block's candidates left to right; `weights` the
// glyph evidence of every run, by run index.
LineBlock MakeBlock(const Page& page, std::span<const Candidate> segment,
                    const std::vector<std::optional<BaselineWeight>>& weights, std::uint64_t layer,
                    const PageRunBands& bands, BlockScratch& scratch) {
  const std::vector<TextRun>& runs = page.text_runs;
  LineBlock block;
  block.obstacle_layer = layer;
  block.left = block.top = INFINITY;
  block.right = block.bottom = -INFINITY;
  double baseline_sum = 0.0;
  double total_width = 0.0;
  std::vector<std::pair<double, double>>& sizes = scratch.sizes;
  std::vector<BaselineWeight>& dominant_entries = scratch.weights;
  sizes.clear();
  dominant_entries.clear();
  // The dominant baseline needs glyph evidence from every run of the block.
  bool evidence = true;
  std::size_t text_size = 0;
  for (const Candidate& run : segment) text_size += runs[run.index].text.size() + 1;
  block.text.reserve(text_size);
  block.run_indices.reserve(segment.size());
  for (std::size_t k = 0; k < segment.size(); ++k) {
    const Candidate& run = segment[k];
    const std::string& text = runs[run.index].text;
    if (k > 0) {
      const Candidate& previous = segment[k - 1];
      const bool open = block.text.empty() || !IsLineWhiteSpace(block.text.back());
      if (open && !IsLineWhiteSpace(text.front()) &&
          run.left - (previous.left + previous.width) >= std::max(0.2 * run.font_size, 0.5)) {
        block.text.push_back(' ');
      }
    }
    block.text += text;
    block.run_indices.push_back(run.index);
    block.left = std::min(block.left, run.left);
    block.top = std::min(block.top, run.top);
    block.right = std::max(block.right, run.left + std::max(run.width, 0.0));
    block.bottom = std::max(block.bottom, run.top + std::max(run.height, 0.0));
    if (k == 0 || run.paint_order < block.min_paint_order) block.min_paint_order = run.paint_order;
    block.max_paint_order = std::max(block.max_paint_order, run.paint_order);
    baseline_sum += run.baseline;
    total_width += run.width;
    sizes.emplace_back(run.font_size, run.width);
    if (evidence && weights[run.index]) {
      dominant_entries.push_back(*weights[run.index]);
    } else {
      evidence = false;
    }
  }
  // Width-weighted median size: the size that covers half the line's width.
  // Most blocks are set in one size, which is then the answer whatever the
  // widths (a positive size has one representation, so the sort could pick
  // no other).
  const double first_size = sizes.front().first;
  const bool one_size = first_size > 0.0 && std::all_of(sizes.begin(), sizes.end(), [first_size](const auto& entry) {
                          return entry.first == first_size;
                        });
  if (one_size) {
    block.font_size = first_size;
  } else {
    StableSort(sizes, [](const auto& a, const auto& b) {
      return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    double running = 0.0;
    block.font_size = sizes.back().first;
    for (const auto& [size, width] : sizes) {
      running += width;
      if (running >= total_width / 2.0) {
        block.font_size = size;
        break;
      }
    }
  }
  block.baseline = baseline_sum / static_cast<double>(segment.size());
  if (evidence) {
    if (const std::optional<double> dominant = PickDominantBaseline(dominant_entries)) block.baseline = *dominant;
  }

  const double centre = (block.left + block.right) / 2.0;
  const auto [band_left, band_right] = NearestBandCentres(bands, centre, block.baseline);
  block.band_left = band_left;
  block.band_right = band_right;
  block.band_column = CountBandCentresUpTo(bands, centre, block.baseline);

  if (segment.size() >= 2) {
    block.label_body_left = NumberLabelBodyLeft(runs[segment[0].index], runs[segment[1].index]);
    if (block.label_body_left) {
      for (std::size_t k = 1; k < segment.size(); ++k) {
        block.body_max_paint_order = std::max(block.body_max_paint_order, segment[k].paint_order);
      }
    }
  }
  return block;
}

}  // namespace

bool IsParagraphCandidateRun(const TextRun& run) {
  if (run.text.empty()) return false;
  for (const StructureTag& entry : run.semantic_path) {
    if (entry.structure_type == "NonStruct" || entry.structure_type == "Document") continue;
    if (entry.element_id != 0) return false;
    if (entry.structure_type == "Span") continue;
    if (!IsTextBlockRole(entry.structure_type)) return false;
  }
  if (run.is_annotation_text || run.glyph_exact || run.container_fill.present || run.container_border.present ||
      run.container_wrap) {
    return false;
  }
  if (!(std::fabs(run.rotation) <= 0.5) || run.paint_order == 0) return false;
  if (!std::isfinite(run.left) || !std::isfinite(run.top)) return false;
  const double right = run.left + std::max(run.width, 0.0);
  const double bottom = run.top + std::max(run.height, 0.0);
  return std::isfinite(right) && std::isfinite(bottom) && right > run.left && bottom > run.top;
}

std::uint64_t ObstacleLayer(std::span<const std::uint64_t> obstacles, std::uint64_t paint_order) {
  return static_cast<std::uint64_t>(std::upper_bound(obstacles.begin(), obstacles.end(), paint_order) -
                                    obstacles.begin());
}

std::vector<LineBlock> BuildLineBlocks(const Page& page, std::span<const std::uint64_t> obstacles,
                                       const PageRunBands& bands) {
  return BuildLineBlocks(page, obstacles, bands, {});
}

std::vector<LineBlock> BuildLineBlocks(const Page& page, std::span<const std::uint64_t> obstacles,
                                       const PageRunBands& bands, std::span<const double> baselines) {
  const std::vector<TextRun>& runs = page.text_runs;
  std::vector<Candidate> candidates;
  std::vector<std::optional<BaselineWeight>> weights(runs.size());
  // Candidates have finite lefts; a NaN baseline would make the order below
  // no strict weak order.
  bool baselines_comparable = true;
  for (std::uint64_t i = 0; i < runs.size(); ++i) {
    PrefetchSourceGeometry(runs, i);
    const TextRun& run = runs[i];
    if (IsParagraphCandidateRun(run)) {
      const double baseline = i < baselines.size() ? baselines[i] : EffectiveBaseline(run);
      candidates.push_back({i, baseline, run.left, run.width, run.font_size, run.paint_order, run.top, run.height});
      weights[i] = RunBaselineWeight(run);
      if (std::isnan(baseline)) baselines_comparable = false;
    }
  }
  const auto reading = [](const Candidate& a, const Candidate& b) {
    if (a.baseline != b.baseline) return a.baseline < b.baseline;
    if (a.left != b.left) return a.left < b.left;
    return a.paint_order < b.paint_order;
  };
  if (baselines_comparable) {
    StableSortStrictOrder(candidates, reading);
  } else {
    StableSort(candidates, reading);
  }

  // Baseline lines: each run is compared with the first run of the latest
  // line. The lines' runs stand one line after the other in `line_runs`.
  std::vector<Candidate> line_runs;
  std::vector<std::size_t> line_starts;
  line_runs.reserve(candidates.size());
  double line_baseline = 0.0;
  double line_size = 0.0;
  for (const Candidate& candidate : candidates) {
    if (!line_starts.empty() && BaselinesShareLine(line_baseline, line_size, candidate.baseline, candidate.font_size)) {
      if (line_runs.size() - line_starts.back() < kMaxRunsPerLine) line_runs.push_back(candidate);
      continue;
    }
    if (line_starts.size() >= kMaxLinesPerPage) continue;
    line_starts.push_back(line_runs.size());
    line_runs.push_back(candidate);
    line_baseline = candidate.baseline;
    line_size = candidate.font_size;
  }
  line_starts.push_back(line_runs.size());

  std::vector<LineBlock> blocks;
  blocks.reserve(line_starts.size() - 1);  // at least one block a line
  BlockScratch scratch;
  for (std::size_t l = 0; l + 1 < line_starts.size(); ++l) {
    const std::span<Candidate> members =
        std::span<Candidate>(line_runs).subspan(line_starts[l], line_starts[l + 1] - line_starts[l]);
    StableSortStrictOrder(members, [](const Candidate& a, const Candidate& b) {
      if (a.left != b.left) return a.left < b.left;
      return a.paint_order < b.paint_order;
    });
    std::size_t start = 0;
    while (start < members.size()) {
      const Candidate& first = members[start];
      double right = first.left + first.width;
      double size = first.font_size;
      const std::uint64_t layer = ObstacleLayer(obstacles, first.paint_order);
      const double y = first.baseline;
      std::size_t end = start + 1;
      for (; end < members.size(); ++end) {
        const Candidate& next = members[end];
        if (ObstacleLayer(obstacles, next.paint_order) != layer) break;
        if (next.left - right > std::max(3.0 * size, 24.0)) break;
        if (HasBandAt(bands, y, right, next.left)) break;
        right = std::max(right, next.left + std::max(next.width, 0.0));
        size = std::max(size, next.font_size);
      }
      blocks.push_back(MakeBlock(page, std::span<const Candidate>(members).subspan(start, end - start), weights, layer,
                                 bands, scratch));
      start = end;
    }
  }

  // The tolerances make this no strict weak order; the shared stable sort is
  // defined for it. It sorts positions, which gives the same order as
  // sorting the blocks, so that each block (its text and run list) moves
  // once rather than at every merge level.
  std::vector<std::size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  StableSort(order, [&blocks](std::size_t i, std::size_t j) {
    const LineBlock& a = blocks[i];
    const LineBlock& b = blocks[j];
    if (std::fabs(a.top - b.top) > 0.5) return a.top < b.top;
    if (std::fabs(a.left - b.left) > 0.5) return a.left < b.left;
    return a.min_paint_order < b.min_paint_order;
  });
  std::vector<LineBlock> sorted;
  sorted.reserve(blocks.size());
  for (const std::size_t i : order) sorted.push_back(std::move(blocks[i]));
  return sorted;
}

}  // namespace nxpdf::layout
