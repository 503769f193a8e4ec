#include "layout/analysis/baselines.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

#include "layout/analysis/source_text.h"

namespace nxpdf::layout {

namespace {

constexpr std::uint64_t kMaxTotalWeight = 2147483647;

// The entry of one run, or nothing when the run lacks exact glyph evidence:
// without one glyph per code point the glyph count says nothing about how
// much of the line's text sits on this baseline.
std::optional<BaselineWeight> RunBaselineWeight(const TextRun* run) {
  if (run == nullptr || !run->source_geometry) return std::nullopt;
  const TextRun::SourceGeometry& geometry = *run->source_geometry;
  if (geometry.actual_text || geometry.vertical) return std::nullopt;
  if (geometry.glyph_count == 0 || geometry.glyph_count != CountUtf8CodePoints(run->text)) return std::nullopt;
  if (geometry.glyph_count > kMaxTotalWeight) return std::nullopt;
  return BaselineWeight{run->explicit_baseline.value_or(geometry.baseline_point[1]),
                        static_cast<std::uint32_t>(geometry.glyph_count)};
}

template <typename Pointers>
std::optional<double> DominantBaselineOf(std::size_t count, Pointers run_at) {
  if (count == 0) return std::nullopt;
  std::vector<BaselineWeight> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<BaselineWeight> entry = RunBaselineWeight(run_at(i));
    if (!entry) return std::nullopt;
    entries.push_back(*entry);
  }
  return PickDominantBaseline(entries);
}

}  // namespace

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

  // Every entry opens a window of the entries less than 1 point above it;
  // the heaviest window wins. Each entry is examined, not only the ones after
  // the last window, so a band that starts inside another is not missed.
  struct Band {
    double key;
    std::uint32_t weight;
  };
  std::vector<Band> bands;
  bands.reserve(folded.size());
  for (const auto& [key, weight] : folded) bands.push_back({key, weight});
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

}  // namespace nxpdf::layout
