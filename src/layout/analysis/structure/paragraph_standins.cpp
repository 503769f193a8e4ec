// TEMPORARY: the band queries, whose real bodies are being written with the
// band finder; they let this branch link and go as soon as those land.
#include <algorithm>

#include "layout/analysis/run_bands.h"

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
    if (c < x) {
      left = std::max(left, c);
    } else {
      right = std::min(right, c);
    }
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

}  // namespace nxpdf::layout
