// Content colour spaces: parsing a colour-space name or array (as the
// resource reader hands it over: direct, ICC profiles decoded, Indexed
// lookups as strings) into a shared ContentColorSpace, the builders of the
// sampled spaces, and the conversion of colour components to sRGB.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "pdf/model/color_space.h"
#include "pdf/syntax/object.h"

namespace nxpdf::pdf {

using ContentColorSpacePointer = std::shared_ptr<const ContentColorSpace>;

inline constexpr std::uint64_t kMaxColorTableEntries = 4096;

core::Result<ContentColorSpacePointer> ParseContentColorSpace(const Object& space);
core::Result<ContentColorSpacePointer> MakePatternColorSpace(ContentColorSpacePointer base);
core::Result<ContentColorSpacePointer> MakeSeparationColorSpace(std::vector<RgbColor> table);
core::Result<ContentColorSpacePointer> MakeDeviceNColorGrid(std::uint64_t components, std::uint64_t grid_size,
                                                            std::vector<RgbColor> grid);
core::Result<ContentColorSpacePointer> MakeTableColorSpace(ContentColorSpaceKind kind, std::uint64_t components,
                                                           std::uint64_t grid_size, std::vector<RgbColor> table);
// The colour a space starts with when it becomes current.
std::vector<double> InitialColorComponents(const ContentColorSpace& space);
// Hands a new space out only when its initial colour converts.
core::Result<ContentColorSpacePointer> FinishContentColorSpace(ContentColorSpace space);

core::Result<RgbColor> ConvertContentColor(const ContentColorSpace& space, std::span<const double> components);
// k colours of space.components values each, in order. Calibrated, Lab
// and ICC-based colours go through their converter in one call (one profile
// open for the lot); the others as ConvertContentColor.
core::Result<std::vector<RgbColor>> ConvertContentColors(const ContentColorSpace& space, std::span<const double> values);
// One Indexed palette entry: a byte per base component.
core::Result<RgbColor> ConvertIndexedLookupEntry(const ContentColorSpace& base, std::span<const std::uint8_t> entry);
// v clamped to [lo, hi], scaled to 0..1, as a byte.
std::uint8_t RangeToByte(double value, double minimum, double maximum);

}  // namespace nxpdf::pdf
