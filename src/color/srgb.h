// Conversion of 8-bit samples of the calibrated, Lab, DeviceCMYK and
// ICC-based colour spaces to 8-bit sRGB, three bytes per pixel. Whole
// pictures go through in one call: the CIE converters use per-channel tables
// and one matrix, the ICC converter one Little CMS transform over the buffer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/image_samples.h"  // UnitToByte
#include "base/result.h"
#include "records/color_space.h"

namespace nxpdf::pdf {

using Matrix3 = std::array<double, 9>;  // row by row

// Linear value to an sRGB byte (clamped, IEC 61966-2-1 transfer function).
std::uint8_t EncodeSrgbComponent(double linear);
// None when singular (determinant not finite or below 1e-12 in magnitude).
std::optional<Matrix3> InvertMatrix3(const Matrix3& m);
// The XYZ to linear sRGB matrix that maps the given white point to white.
core::Result<Matrix3> BuildXyzToSrgbMatrix(const std::array<double, 3>& white_point);
// Fails with kLimitExceeded when pixels > limit / 3.
core::Result<void> CheckColorOutputLimit(std::uint64_t pixels, std::uint64_t limit);

RgbColor ConvertCmykPixelToRgb(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k);

core::Result<std::vector<std::uint8_t>> ConvertCalGraySamples(std::span<const std::uint8_t> samples,
                                                              const CalGrayParameters& parameters,
                                                              std::uint64_t limit);
core::Result<std::vector<std::uint8_t>> ConvertCalRgbSamples(std::span<const std::uint8_t> samples,
                                                             const CalRgbParameters& parameters,
                                                             std::uint64_t limit);
core::Result<std::vector<std::uint8_t>> ConvertLabSamples(std::span<const std::uint8_t> samples,
                                                          const LabParameters& parameters, std::uint64_t limit);
core::Result<std::vector<std::uint8_t>> ConvertDeviceCmykSamples(std::span<const std::uint8_t> samples,
                                                                 std::uint64_t limit);
core::Result<std::vector<std::uint8_t>> ConvertIccBasedSamples(std::span<const std::uint8_t> samples,
                                                               std::uint32_t components,
                                                               std::span<const std::uint8_t> profile,
                                                               std::uint64_t limit);

}  // namespace nxpdf::pdf
