// TEMPORARY: bodies of shared services whose real bodies are being written
// elsewhere right now; they let this branch link and are removed as soon as
// the real ones are merged.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "layout/analysis/baselines.h"
#include "layout/analysis/run_bands.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/stable_sort.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {
double Centre(const RunBand& band) { return (band.left + band.right) / 2.0; }
bool Holds(const RunBand& band, double y) { return band.top <= y && y <= band.bottom; }
}  // namespace

bool HasBandAt(const PageRunBands& bands, double y, double x1, double x2) {
  const double lo = std::min(x1, x2), hi = std::max(x1, x2);
  for (const RunBand& band : bands.bands) {
    if (Holds(band, y) && Centre(band) > lo && Centre(band) < hi) return true;
  }
  return false;
}

std::pair<double, double> NearestBandCentres(const PageRunBands& bands, double x, double y) {
  double left = 0.0, right = bands.width;
  for (const RunBand& band : bands.bands) {
    if (!Holds(band, y)) continue;
    const double c = Centre(band);
    if (c < x) left = std::max(left, c);
    else right = std::min(right, c);
  }
  return {left, right};
}

std::uint64_t CountBandCentresUpTo(const PageRunBands& bands, double x, double y) {
  std::uint64_t count = 0;
  for (const RunBand& band : bands.bands) {
    if (Holds(band, y) && Centre(band) <= x) ++count;
  }
  return count;
}

double RunBaseline(const TextRun& run) {
  return run.source_geometry ? run.source_geometry->baseline_point[1] : run.top + 0.82 * run.font_size;
}

void SortRunsIntoReadingOrder(std::vector<TextRun>& runs) {
  for (const TextRun& run : runs) {
    if (!std::isfinite(RunBaseline(run)) || !std::isfinite(run.left) || !(run.font_size > 0.0)) return;
  }
  StableSort(runs, [](const TextRun& a, const TextRun& b) { return RunBaseline(a) < RunBaseline(b); });
  std::size_t start = 0;
  while (start < runs.size()) {
    double lo = EffectiveBaseline(runs[start]), hi = lo, size = runs[start].font_size;
    std::size_t end = start + 1;
    for (; end < runs.size(); ++end) {
      const double b = EffectiveBaseline(runs[end]);
      const double s = std::min(size, runs[end].font_size);
      if (std::max(hi, b) - std::min(lo, b) > std::max(0.2 * s, 0.75)) break;
      lo = std::min(lo, b);
      hi = std::max(hi, b);
      size = s;
    }
    StableSort(std::span<TextRun>(runs).subspan(start, end - start),
               [](const TextRun& a, const TextRun& b) { return a.left < b.left; });
    start = end;
  }
}

bool IsTextBlockRole(std::string_view role) {
  return role == "P" || role == "H" || role == "H1" || role == "H2" || role == "H3" || role == "H4" ||
         role == "H5" || role == "H6" || role == "Caption" || role == "BlockQuote" || role == "TOCI";
}

bool IsBlankTextRun(const TextRun& run) {
  if (!IsWhiteSpaceOnly(run.text)) return false;
  if (run.is_annotation_text || run.container_fill.present || run.container_border.present || run.has_stroke ||
      run.underline || run.strikethrough || !run.rich_text_spans.empty()) {
    return false;
  }
  if (run.source_geometry && run.source_geometry->has_ink_box) return true;
  return std::all_of(run.text.begin(), run.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsFiniteNonEmptyBox(double left, double top, double right, double bottom) {
  return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom) &&
         right > left && bottom > top;
}

std::optional<double> FindDominantBaselineOfPointers(std::span<const TextRun* const>) { return std::nullopt; }

void AnalyseRunBaselines(std::span<TextRun>) {}

}  // namespace nxpdf::layout
