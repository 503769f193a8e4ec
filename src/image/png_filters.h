// The five PNG row filters, shared by PNG files and by the PNG predictors
// of PDF streams, which use the same filter types.
#pragma once

#include <algorithm>
#include <cstdint>

namespace nxpdf::pdf {

// The PNG Paeth predictor: the neighbour closest to left + up - upper_left,
// ties going to left, then up.
inline std::uint8_t PaethPredictor(std::uint8_t left, std::uint8_t up, std::uint8_t upper_left) {
  const int p = int{left} + int{up} - int{upper_left};
  const int pa = p > left ? p - left : left - p;
  const int pb = p > up ? p - up : up - p;
  const int pc = p > upper_left ? p - upper_left : upper_left - p;
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return up;
  return upper_left;
}

// Undoes filter `type` (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) on one row
// of n bytes; `prior` is the decoded row above, or null for the first row,
// and bpp the bytes of one complete pixel. `in` may equal `out` (decoding in
// place). Callers refuse types above 4 before they get here; such a type is
// copied unchanged.
inline void UnfilterPngRow(unsigned type, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                           std::uint64_t n, std::uint64_t bpp) {
  switch (type) {
    case 1:
      for (std::uint64_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + (i >= bpp ? out[i - bpp] : 0));
      return;
    case 2:
      for (std::uint64_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + (prior ? prior[i] : 0));
      return;
    case 3:
      for (std::uint64_t i = 0; i < n; ++i) {
        const unsigned left = i >= bpp ? out[i - bpp] : 0;
        const unsigned up = prior ? prior[i] : 0;
        out[i] = static_cast<std::uint8_t>(in[i] + ((left + up) >> 1));
      }
      return;
    case 4:
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t left = i >= bpp ? out[i - bpp] : 0;
        const std::uint8_t up = prior ? prior[i] : 0;
        const std::uint8_t upper_left = (prior && i >= bpp) ? prior[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(in[i] + PaethPredictor(left, up, upper_left));
      }
      return;
    default:
      if (in != out) std::copy(in, in + n, out);
      return;
  }
}

}  // namespace nxpdf::pdf
