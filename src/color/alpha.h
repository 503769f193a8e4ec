// Sample work on picture buffers that does not depend on a colour space:
// joining colour samples and an alpha plane into RGBA, multiplying alpha
// planes, undoing a soft mask's Matte pre-blending, and expanding 1-bit
// samples through a Decode pair and a colour key. Each takes the caller's
// byte budget and refuses to produce more.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"
#include "records/resources.h"

namespace nxpdf::pdf {

core::Result<std::vector<std::uint8_t>> MergeAlphaIntoRgba(std::span<const std::uint8_t> samples,
                                                           std::uint32_t channels,
                                                           std::span<const std::uint8_t> alpha, std::uint64_t limit);
core::Result<std::vector<std::uint8_t>> CombineAlphaPlanes(std::span<const std::uint8_t> a,
                                                           std::span<const std::uint8_t> b, std::uint64_t limit);
core::Result<void> RemoveMatte(std::span<std::uint8_t> samples, std::uint32_t components,
                               std::span<const std::uint8_t> alpha, std::span<const double> matte);
// samples: one value 0 or 1 per pixel; key: the (minimum, maximum) Mask
// range of a 1-bit image.
core::Result<ImageSamplePlanes> ExpandBilevelSamples(std::span<const std::uint8_t> samples, double dmin, double dmax,
                                                     std::optional<std::pair<std::uint8_t, std::uint8_t>> key,
                                                     std::uint64_t limit);

}  // namespace nxpdf::pdf
