// Column gutters found by page analysis: vertical white channels that no
// text crosses while lines on both sides carry solid text up to them.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

// A vertical gap band between text lines (a column gutter).
struct RunBand {
  double left = 0.0;    // right end of the nearest text left of the channel
  double right = 0.0;   // left start of the nearest text right of it
  double top = 0.0;     // top of the channel's first line
  double bottom = 0.0;  // bottom of its last line
  std::uint64_t lines_left = 0;   // lines with 4 font sizes of text left of it
  std::uint64_t lines_right = 0;  // and right of it
  // Gaps of the channel's lines that contain its x position: how strongly
  // the lines agree on the gutter.
  std::uint64_t vertical_rules = 0;
};

struct PageRunBands {
  double width = 0.0;   // the page's width
  double height = 0.0;  // the page's height
  std::vector<RunBand> bands;  // by top, then centre
};

// Line-gap pairs that clustering and band building may look at on one page;
// beyond it the page gets no bands at all, since bands from a part of the
// gaps would mark gutters that are not there.
inline constexpr std::uint64_t kRunBandExaminationBudget = 4'000'000;

// The column gutters of one page, from its loose runs, paragraph runs and
// label runs, with the page's size.
PageRunBands BuildRunBands(const Page& page);
// The same with the EffectiveBaseline values of the page's loose text runs
// given, one per run, by a caller that needs them for other steps too.
PageRunBands BuildRunBands(const Page& page, std::span<const double> text_run_baselines);

// The band's x centre, halfway across its channel.
inline double BandCentre(const RunBand& band) { return (band.left + band.right) / 2.0; }

// Whether some band whose vertical extent holds y has its centre strictly
// between x1 and x2 (in either order).
bool HasBandAt(const PageRunBands& bands, double y, double x1, double x2);

// Over the bands whose vertical extent holds y: the largest centre below x
// (0 without one, never below 0) and the smallest centre not below x (the
// page width without one, never above it).
std::pair<double, double> NearestBandCentres(const PageRunBands& bands, double x, double y);

// How many bands whose vertical extent holds y have their centre at or
// left of x: the text column x lies in.
std::uint64_t CountBandCentresUpTo(const PageRunBands& bands, double x, double y);

// Whether a picture, a table or an attachment of the page stands across x
// somewhere between y0 and y1 (objects 1 point high or less do not count).
bool IsBandBlockedAt(const Page& page, double x, double y0, double y1);

}  // namespace nxpdf::layout
