// The whole-percent character scale (w:w) and spacing that set a plain run
// at the width its glyphs had in the source, with the Word font's advances.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "layout/page.h"

namespace nxpdf::docx {

struct SourceGlyphScaleFit {
  double advance_ratio = 0.0;  // source advances per source em over target per Word em
  double horizontal_scale = 0.0;
  double size_ratio = 0.0;  // source font size over Word size
  std::int32_t scale = 0;    // percent, 1..600
  std::int32_t spacing = 0;  // twips
  double effective_horizontal_scale = 0.0;
  bool valid = false;
};

// `target_advances` are the run's Word advances in points, one per code
// point of `text`; `spacing` is in points.
SourceGlyphScaleFit FitSourceGlyphScale(const layout::TextRun& run, std::string_view text,
                                        std::span<const double> target_advances, double spacing);

// sum(source) / sum(target); none for lists of different lengths, 1 when
// either sum is 0.
std::optional<double> RatioOfAdvanceSums(std::span<const double> source, std::span<const double> target);

// floor((points + 0.0005) x 20); none when not finite or beyond +-31680.
std::optional<std::int32_t> SpacingPointsToTwips(double points);

// The value clamped to 1..600 and truncated; none when not finite.
std::optional<std::int32_t> ClampScalePercent(double value);

}  // namespace nxpdf::docx
