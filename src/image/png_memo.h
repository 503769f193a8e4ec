// PNG files kept by the pixels they were encoded from.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/memo_budget.h"

namespace nxpdf::pdf {

// Rasters of one page often come out pixel for pixel the same: a shading
// painted several times, a stencil mask placed again in the same colour.
// Deflating at the highest level is by far their largest cost, so each
// distinct raster is encoded once and its file handed out again. Rasters are
// told apart by the SHA-256 digest of their size and pixels, so the memo
// keeps only files, never pixels. Files that would take the kept bytes past
// the budget are encoded for the one use. Not for concurrent use.
class PngEncodingMemo {
 public:
  explicit PngEncodingMemo(std::uint64_t byte_budget) : budget_(byte_budget) {}

  // EncodePng's result and errors.
  core::Result<std::vector<std::uint8_t>> Encode(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                                 std::span<const std::uint8_t> samples, std::uint64_t limit);

  // How many rasters were deflated, kept or not.
  std::uint64_t encodes() const { return encodes_; }

 private:
  std::map<std::array<std::uint8_t, 32>, std::vector<std::uint8_t>> files_;
  MemoBudget budget_;
  std::uint64_t encodes_ = 0;
};

// What a page keeps of its encoded rasters.
inline constexpr std::uint64_t kPagePngMemoBytes = 33'554'432;

}  // namespace nxpdf::pdf
