#include "layout/analysis/baselines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/analysis/source_text.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr std::uint64_t kMaxTotalWeight = 2147483647;
// Up to this many baselines fold into a sorted list (inserting shifts the
// list); more go through a tree, so that a crowded line stays n log n.
constexpr std::size_t kMaxEntriesFoldedInPlace = 64;

template <typename Pointers>
std::optional<double> DominantBaselineOf(std::size_t count, Pointers run_at) {
  if (count == 0) return std::nullopt;
  std::vector<BaselineWeight> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TextRun* run = run_at(i);
    if (run == nullptr) return std::nullopt;
    const std::optional<BaselineWeight> entry = RunBaselineWeight(*run);
    if (!entry) return std::nullopt;
    entries.push_back(*entry);
  }
  return PickDominantBaseline(entries);
}

}  // namespace

std::optional<BaselineWeight> RunBaselineWeight(const TextRun& run) {
  if (!run.source_geometry) return std::nullopt;
  const TextRun::SourceGeometry& geometry = *run.source_geometry;
  if (geometry.actual_text || geometry.vertical) return std::nullopt;
  if (geometry.glyph_count == 0 || geometry.glyph_count != CountUtf8CodePoints(run.text)) return std::nullopt;
  if (geometry.glyph_count > kMaxTotalWeight) return std::nullopt;
  return BaselineWeight{run.explicit_baseline.value_or(geometry.baseline_point[1]),
                        static_cast<std::uint32_t>(geometry.glyph_count)};
}

std::optional<double> FindDominantBaseline(std::span<const TextRun> runs) {
  return DominantBaselineOf(runs.size(), [&](std::size_t i) { return &runs[i]; });
}

std::optional<double> FindDominantBaselineOfPointers(std::span<const TextRun* const> runs) {
  return DominantBaselineOf(runs.size(), [&](std::size_t i) { return runs[i]; });
}

std::optional<double> PickDominantBaseline(std::span<const BaselineWeight> entries) {
  std::uint64_t total = 0;
  for (const BaselineWeight& entry : entries) {
    if (!std::isfinite(entry.baseline)) return std::nullopt;
    total += entry.weight;
    if (total > kMaxTotalWeight) return std::nullopt;
  }
  if (entries.empty()) return std::nullopt;
  if (entries.size() == 1) return entries.front().baseline;

  // Keyed by the negated baseline, so the lowest line on the page comes
  // first. A baseline within 0.01 below an existing one joins it: glyphs of
  // one line shown by separate operators land a rounding error apart.
  struct Band {
    double key;
    std::uint32_t weight;
  };
  // A line's few runs fold straight into a sorted list on the stack, with
  // neither a tree node each nor an allocation; the same lookups as the tree
  // below, which keeps a crowded line n log n.
  std::array<Band, kMaxEntriesFoldedInPlace> folded_in_place{};
  std::vector<Band> folded_by_tree;
  std::span<const Band> bands;
  if (entries.size() <= kMaxEntriesFoldedInPlace) {
    std::size_t count = 0;
    for (const BaselineWeight& entry : entries) {
      const double key = -entry.baseline;
      const auto end = folded_in_place.begin() + static_cast<std::ptrdiff_t>(count);
      const auto at =
          std::lower_bound(folded_in_place.begin(), end, key, [](const Band& band, double k) { return band.key < k; });
      if (at != end && at->key - key <= 0.01) {
        at->weight += entry.weight;
      } else {
        std::move_backward(at, end, end + 1);
        *at = {key, entry.weight};
        ++count;
      }
    }
    bands = std::span<const Band>(folded_in_place.data(), count);
  } else {
    std::map<double, std::uint32_t> folded;
    for (const BaselineWeight& entry : entries) {
      const double key = -entry.baseline;
      auto at = folded.lower_bound(key);
      if (at != folded.end() && at->first - key <= 0.01) {
        at->second += entry.weight;
      } else {
        folded.emplace(key, entry.weight);
      }
    }
    folded_by_tree.reserve(folded.size());
    for (const auto& [key, weight] : folded) folded_by_tree.push_back({key, weight});
    bands = folded_by_tree;
  }

  // Every entry opens a window of the entries less than 1 point above it;
  // the heaviest window wins. Each entry is examined, not only the ones after
  // the last window, so a band that starts inside another is not missed.
  std::optional<std::size_t> best;
  std::uint64_t best_window = 0;
  std::uint64_t window = 0;
  std::size_t window_end = 0;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (window_end < i + 1) {
      window_end = i + 1;
      window = bands[i].weight;
    }
    while (window_end < bands.size() && bands[window_end].key - bands[i].key < 1.0) {
      window += bands[window_end].weight;
      ++window_end;
    }
    if (!best || window > best_window || (window == best_window && bands[i].weight >= bands[*best].weight)) {
      best = i;
      best_window = window;
    }
    window -= bands[i].weight;
  }
  return -bands[*best].key;
}

namespace {

// A neighbour search examines at most this many runs in its window; a page
// with more runs on nearly one baseline is no text with raised numbers.
constexpr std::size_t kMaxWindowRuns = 4096;

// The id of the run's contents entry ("TOCI" element), 0 when it is in none.
std::uint32_t ContentsEntryId(const TextRun& run) {
  for (const StructureTag& tag : run.semantic_path) {
    if (tag.structure_type == "TOCI" && tag.element_id != 0) return static_cast<std::uint32_t>(tag.element_id);
  }
  return 0;
}

double RightEdge(const TextRun& run) { return run.left + run.width; }

// What the neighbour search reads of a candidate, in baseline order, so the
// scan walks one small array instead of the runs themselves.
struct CandidateGeometry {
  double font_size;
  double left;
  double width;
  double right;
  std::uint32_t block;
};

// The baseline of the line a raised or lowered run belongs to, or nothing
// when no neighbour qualifies or two lines qualify almost equally well.
// [window_first, window_end) are the candidates whose baselines lie within
// 0.7 × the largest size of this one's.
std::optional<double> SuperscriptLine(std::span<const CandidateGeometry> geometry, std::span<const double> baselines,
                                      std::size_t k, std::size_t window_first, std::size_t window_end) {
  const CandidateGeometry& run = geometry[k];
  if (run.width > 8.0 * run.font_size) return std::nullopt;
  const double b = baselines[k];
  const auto first = baselines.begin() + static_cast<std::ptrdiff_t>(window_first);
  const auto last = baselines.begin() + static_cast<std::ptrdiff_t>(window_end);
  // A window this crowded is no text with raised numbers.
  if (last - first > static_cast<std::ptrdiff_t>(kMaxWindowRuns)) return std::nullopt;

  // A qualifying neighbour is at most 1/0.45 of the run's size and at least
  // 1/0.85 of it, and sits 0.2 to 0.7 of its own size away, or nearer down
  // to where the run would no longer share its line; so whatever lies
  // nearer than the inner reach or farther than the outer one would be
  // rejected below, and is not visited. The margins keep rounding from
  // dropping a neighbour the tests below would take.
  const double line_tolerance = std::max(0.2 * run.font_size, 0.75);
  const double inner = std::min(0.2 * run.font_size / 0.85, line_tolerance) * (1.0 - 1e-9);
  const double outer = 0.7 * run.font_size / 0.45 * (1.0 + 1e-9);
  const auto scan_begin = std::lower_bound(first, last, b - outer);
  const auto below_end = std::lower_bound(scan_begin, last, b - inner);
  const auto above_begin = std::upper_bound(below_end, last, b + inner);
  const auto scan_end = std::upper_bound(above_begin, last, b + outer);

  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double best = kInfinity;
  double best_line = 0.0;
  double runner_up = kInfinity;
  const auto consider = [&](auto at) {
    const std::size_t n = static_cast<std::size_t>(at - baselines.begin());
    if (n == k) return;
    const CandidateGeometry& neighbour = geometry[n];
    const double size = neighbour.font_size;
    if (run.font_size < 0.45 * size || run.font_size > 0.85 * size) return;
    if (run.block != neighbour.block) return;
    const double shift = std::fabs(b - *at);
    // The smaller run leaves the neighbour's line once the shift passes the
    // line tolerance of the two, max(0.2 x the smaller size, 0.75). From
    // there it is raised or lowered, though short of 0.2 x the neighbour's
    // size: a subscript dropped 0.15 em, as TeX sets it, would otherwise be
    // a line of its own.
    if (shift < std::min(0.2 * size, line_tolerance) || shift > 0.7 * size) return;
    const double gap = std::max(run.left, neighbour.left) - std::min(run.right, neighbour.right);
    if (gap < -0.5 || gap > 0.5 * size) return;
    const double score = (std::max(gap, 0.0) + shift) / size;
    if (score < best) {
      if (std::fabs(*at - best_line) > 0.75) runner_up = best;
      best = score;
      best_line = *at;
    } else if (std::fabs(*at - best_line) > 0.75) {
      runner_up = std::min(runner_up, score);
    }
  };
  for (auto at = scan_begin; at != below_end; ++at) consider(at);
  for (auto at = above_begin; at != scan_end; ++at) consider(at);
  if (std::isfinite(best) && runner_up - best > 0.1) return best_line;
  return std::nullopt;
}

// Same-size runs that continue one another on a line share one mark: a
// raised "th" found only through its "t" must not fall back to the body
// line. A chain whose marks disagree gets none. Candidates are named by
// their place in baseline order.
void ReconcileChains(std::span<const CandidateGeometry> geometry, std::span<const std::size_t> candidates,
                     std::span<const double> baselines, std::vector<std::optional<double>>& marks) {
  std::vector<std::size_t> group;
  std::size_t start = 0;
  while (start < candidates.size()) {
    std::size_t end = start + 1;
    while (end < candidates.size() && baselines[end] - baselines[start] <= 0.25) ++end;
    group.clear();
    for (std::size_t k = start; k < end; ++k) group.push_back(k);
    StableSortStrictOrder(group, [&](std::size_t a, std::size_t b) { return geometry[a].left < geometry[b].left; });
    std::size_t head = 0;
    while (head < group.size()) {
      const CandidateGeometry& origin = geometry[group[head]];
      double reach = origin.right;
      std::size_t chain_end = head + 1;
      while (chain_end < group.size()) {
        const CandidateGeometry& next = geometry[group[chain_end]];
        const double step = next.left - reach;
        if (std::fabs(next.font_size - origin.font_size) > 0.05 * origin.font_size || next.block != origin.block ||
            step < -0.5 || step > 0.35 * origin.font_size || next.right - origin.left > 8.0 * origin.font_size) {
          break;
        }
        reach = std::max(reach, next.right);
        ++chain_end;
      }
      std::optional<double> reference;
      bool conflicting = false;
      for (std::size_t i = head; i < chain_end; ++i) {
        const std::optional<double>& mark = marks[candidates[group[i]]];
        if (!mark) continue;
        if (!reference || std::fabs(*mark - *reference) <= 0.75) {
          reference = mark;
        } else {
          conflicting = true;
        }
      }
      if (conflicting) reference.reset();
      if (conflicting || reference) {
        for (std::size_t i = head; i < chain_end; ++i) marks[candidates[group[i]]] = reference;
      }
      head = chain_end;
    }
    start = end;
  }
}

// The pieces of one contents entry (title, leader, page number) go on one
// line: the lowest baseline of each group of pieces close together.
// `pieces` holds the entry id and run index of each run in an entry.
void MarkContentsEntries(std::span<const TextRun> runs, std::span<const std::pair<std::uint32_t, std::size_t>> pieces_of,
                         std::vector<std::optional<double>>& marks) {
  std::map<std::uint32_t, std::vector<std::size_t>> entries;
  for (const auto& [id, i] : pieces_of) entries[id].push_back(i);
  for (auto& [id, pieces] : entries) {
    StableSort(pieces, [&](std::size_t a, std::size_t b) { return RunBaseline(runs[a]) < RunBaseline(runs[b]); });
    std::size_t start = 0;
    while (start < pieces.size()) {
      const double top_line = RunBaseline(runs[pieces[start]]);
      double smallest = runs[pieces[start]].font_size;
      double lowest_line = top_line;
      std::size_t end = start + 1;
      while (end < pieces.size()) {
        const double line = RunBaseline(runs[pieces[end]]);
        const double size = std::min(smallest, runs[pieces[end]].font_size);
        if (line - top_line > std::max(0.35 * size, 3.5)) break;
        smallest = size;
        lowest_line = std::max(lowest_line, line);
        ++end;
      }
      for (std::size_t i = start; i < end; ++i) marks[pieces[i]] = lowest_line;
      start = end;
    }
  }
}

}  // namespace

std::uint32_t StructureBlockId(const TextRun& run) {
  for (const StructureTag& tag : run.semantic_path) {
    if (tag.element_id == 0) continue;
    if (IsTextBlockRole(tag.structure_type) || tag.structure_type == "TD" || tag.structure_type == "TH") {
      return static_cast<std::uint32_t>(tag.element_id);
    }
  }
  return 0;
}

bool IsBaselineCandidate(const TextRun& run) {
  if (!run.source_geometry) return false;
  const TextRun::SourceGeometry& geometry = *run.source_geometry;
  if (geometry.vertical || geometry.actual_text) return false;
  if (run.is_annotation_text || run.glyph_exact || run.container_wrap || run.container_fill.present ||
      run.container_border.present) {
    return false;
  }
  if (run.text.empty()) return false;
  const bool visible = run.text.find_first_not_of(" \t\r\n") != std::string::npos;
  if (!visible && ContentsEntryId(run) == 0) return false;
  if (run.vertical_align != 0 || !(std::fabs(run.rotation) <= 0.5)) return false;
  return std::isfinite(geometry.baseline_point[1]) && std::isfinite(run.left) && std::isfinite(run.width) &&
         run.width > 0.0 && std::isfinite(run.font_size) && run.font_size > 0.0;
}

namespace {

// `effective`, when given, receives each run's EffectiveBaseline after marking.
void MarkRunBaselines(std::span<TextRun> runs, std::vector<double>* effective) {
  if (effective != nullptr) {
    effective->clear();
    effective->reserve(runs.size());
  }
  if (runs.empty()) return;
  // Each run is read once here; the sort, the neighbour search and the
  // chains then walk the small entries instead of the runs, and the last
  // step writes only the runs whose mark changes.
  struct Entry {
    double baseline;
    std::size_t index;
    CandidateGeometry geometry;
  };
  std::vector<Entry> entries;
  std::vector<std::pair<std::uint32_t, std::size_t>> contents_pieces;
  std::vector<std::size_t> marked;  // runs that carry a mark now
  double largest_size = 0.0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    PrefetchSourceGeometry(runs, i);
    const TextRun& run = runs[i];
    // Without a mark below, the run's effective baseline is its own.
    if (effective != nullptr) effective->push_back(RunBaseline(run));
    if (run.explicit_baseline) marked.push_back(i);
    const std::uint32_t contents_id = ContentsEntryId(run);
    if (contents_id != 0 && run.source_geometry && std::isfinite(run.source_geometry->baseline_point[1]) &&
        std::isfinite(run.font_size) && run.font_size > 0.0) {
      contents_pieces.emplace_back(contents_id, i);
    }
    if (!IsBaselineCandidate(run)) continue;
    entries.push_back({RunBaseline(run), i, {run.font_size, run.left, run.width, RightEdge(run), StructureBlockId(run)}});
    largest_size = std::max(largest_size, run.font_size);
  }
  // Candidates have finite baselines (IsBaselineCandidate).
  StableSortStrictOrder(entries, [](const Entry& a, const Entry& b) { return a.baseline < b.baseline; });
  std::vector<std::size_t> candidates;
  std::vector<double> baselines;
  std::vector<CandidateGeometry> geometry;
  candidates.reserve(entries.size());
  baselines.reserve(entries.size());
  geometry.reserve(entries.size());
  for (const Entry& entry : entries) {
    candidates.push_back(entry.index);
    baselines.push_back(entry.baseline);
    geometry.push_back(entry.geometry);
  }
  std::vector<std::optional<double>> marks(runs.size());
  // The baselines ascend, so both ends of each candidate's window only move
  // forward.
  const double window = 0.7 * largest_size;
  std::size_t window_first = 0;
  std::size_t window_end = 0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const double b = baselines[k];
    while (window_first < baselines.size() && baselines[window_first] < b - window) ++window_first;
    window_end = std::max(window_end, window_first);
    while (window_end < baselines.size() && !(b + window < baselines[window_end])) ++window_end;
    // A neighbour must be at least 1/0.85 of the run's size; no candidate
    // is when the run is within 0.85 of the largest, so the search would
    // find none.
    if (geometry[k].font_size > 0.85 * largest_size) continue;
    marks[candidates[k]] = SuperscriptLine(geometry, baselines, k, window_first, window_end);
  }
  ReconcileChains(geometry, candidates, baselines, marks);
  MarkContentsEntries(runs, contents_pieces, marks);
  // A run keeps no mark from an earlier analysis unless this one gives it.
  for (const std::size_t i : marked) {
    if (!marks[i]) runs[i].explicit_baseline.reset();
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!marks[i]) continue;
    if (runs[i].explicit_baseline != marks[i]) runs[i].explicit_baseline = marks[i];
    if (effective != nullptr) (*effective)[i] = *marks[i];
  }
}

}  // namespace

void AnalyseRunBaselines(std::span<TextRun> runs) { MarkRunBaselines(runs, nullptr); }

void AnalyseRunBaselines(std::span<TextRun> runs, std::vector<double>& effective_baselines) {
  MarkRunBaselines(runs, &effective_baselines);
}

}  // namespace nxpdf::layout
