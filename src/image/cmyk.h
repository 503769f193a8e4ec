// DeviceCMYK to sRGB through a 9 × 9 × 9 × 9 sample grid with integer
// interpolation: the display conversion of CMYK colour that has no ICC
// profile.
#pragma once

#include <cstdint>
#include <span>

namespace nxpdf::pdf {

inline constexpr std::size_t kCmykGridBytes = 9 * 9 * 9 * 9 * 3;

// Writes red, green and blue for one CMYK colour. Pure; never fails.
void CmykToRgbLookup(std::uint8_t out[3], std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k);

// The grid behind the conversion: RGB triples at index
// (c * 729 + m * 81 + y * 9 + k) * 3, grid index i standing for the value
// i × 32. It is the published DeviceCMYK sample table when the build had it
// (CmykGridIsPublishedTable() is true), otherwise a plain subtractive formula
// sampled on the same grid.
std::span<const std::uint8_t, kCmykGridBytes> CmykToRgbGrid();
bool CmykGridIsPublishedTable();

}  // namespace nxpdf::pdf
