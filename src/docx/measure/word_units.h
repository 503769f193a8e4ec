// Points (doubles from the layout) into the whole-number units of Word's XML:
// twips (1/20 pt), EMU (1/12700 pt) and DrawingML fractions of 100000. All
// round half away from zero and never depend on the process locale.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nxpdf::docx {

// Widths and pitches that Word wants at least one twip or absent (0): 0 for
// values that are not finite, at or below 0, or that round below one twip.
std::int64_t PointsToPositiveTwips(double points);

// DrawingML offsets and extents; 0 when not finite. Values beyond a 32-bit
// drawing offset (ECMA-376 ST_PositionOffset) saturate at +/-(2^31 - 1).
std::int64_t PointsToEmu(double points);

// Fill, line and text alpha: the opacity clamped to 0..1; not finite means
// fully opaque (100000).
std::int64_t OpacityToDrawingPercent(double opacity);

// Picture crop fractions: clamped to 0..1; not finite means no crop (0).
std::int64_t FractionToDrawingPercent(double fraction);

// Dash and space lengths as a multiple of the line width (1.0 = 100000);
// DrawingML wants them positive, so the result lies in 1..2147483647.
std::int64_t RatioToPositivePercent(double ratio);

// Up to 15 significant digits, fixed or scientific as the shorter default
// floating form chooses ("0.5", "72", "1e-07"), always with "." whatever
// the locale, never grouped.
std::string FormatOutlineNumber(double value);

// The width of a table grid; 0 for no columns.
std::int64_t SumColumnWidths(std::span<const std::int64_t> widths);

}  // namespace nxpdf::docx
