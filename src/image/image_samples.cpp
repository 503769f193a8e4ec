/*
 * Turns packed PDF samples into whole bytes or raw values and reworks such samples afterwards.
 * UnpackSamples and UnpackRawValues share the PackedBits reader and start a new one for each row,
 * because rows begin on byte boundaries. ApplyDecodePairs changes samples in place, while
 * ResampleSamplesNearest builds a new buffer and is the one function here that checks its sizes
 * and can return an error. The functions share no state.
 */
#include "image/image_samples.h"

#include <algorithm>
#include <cmath>

#include "image/cmyk.h"

namespace nxpdf::pdf {

namespace {

// Reads the packed values of one row in order.
class PackedBits {
 public:
  PackedBits(const std::uint8_t* row, std::uint32_t bits) : row_(row), bits_(bits) {}
  // Reads without a bounds check, so the caller must ask for no more values than the row holds.
  std::uint32_t Next() {
    if (bits_ == 8) return row_[index_++];
    if (bits_ == 16) {
      const std::uint32_t value = (static_cast<std::uint32_t>(row_[2 * index_]) << 8) | row_[2 * index_ + 1];
      ++index_;
      return value;
    }
    // Widths of 1, 2 and 4 divide 8, so a value never crosses a byte boundary. With 2 bits and
    // index 5, bit is 10: byte 1, shift 8 - 2 - 2 = 4, mask 3.
    const std::uint64_t bit = static_cast<std::uint64_t>(index_++) * bits_;
    const std::uint32_t shift = 8 - bits_ - static_cast<std::uint32_t>(bit % 8);
    return (row_[bit / 8] >> shift) & ((1u << bits_) - 1);
  }

 private:
  const std::uint8_t* row_;
  std::uint32_t bits_;
  std::uint64_t index_ = 0;
};

// Rounds up to whole bytes: ten 1-bit values take (10 + 7) / 8 = 2 bytes.
std::uint64_t RowBytes(std::uint64_t values, std::uint32_t bits) { return (values * bits + 7) / 8; }

}  // namespace

UnpackedSamples UnpackSamples(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                              std::uint32_t components, std::uint32_t bits,
                              std::span<const std::pair<std::uint32_t, std::uint32_t>> color_key) {
  UnpackedSamples out;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  out.samples.resize(pixels * components);
  if (!color_key.empty()) out.alpha.assign(pixels, 255);
  const std::uint32_t max_value = (1u << bits) - 1;
  // Adding half the divisor rounds to the nearest byte. The 2-bit value 1 gives (255 + 1) / 3 =
  // 85, and the 4-bit value 7 gives (1785 + 7) / 15 = 119.
  const std::uint32_t half = max_value / 2;
  const std::uint64_t row_bytes = RowBytes(static_cast<std::uint64_t>(width) * components, bits);
  std::uint8_t* target = out.samples.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    PackedBits reader(data.data() + row_bytes * y, bits);
    for (std::uint32_t x = 0; x < width; ++x) {
      // A pixel counts as keyed until one component falls outside its range. With a colour key
      // present, there must be a range for each component.
      bool keyed = !color_key.empty();
      for (std::uint32_t c = 0; c < components; ++c) {
        const std::uint32_t value = reader.Next();
        // The key is compared with the raw value, since scaling can merge different 16-bit values
        // into one byte. The loop goes on after a mismatch because the remaining components still
        // have to be read and stored.
        if (keyed && (value < color_key[c].first || value > color_key[c].second)) keyed = false;
        *target++ = static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) * 255 + half) / max_value);
      }
      if (keyed) out.alpha[static_cast<std::uint64_t>(y) * width + x] = 0;
    }
  }
  return out;
}

std::vector<std::uint32_t> UnpackRawValues(std::span<const std::uint8_t> data, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t bits) {
  std::vector<std::uint32_t> values(static_cast<std::uint64_t>(width) * height);
  const std::uint64_t row_bytes = RowBytes(width, bits);
  std::uint32_t* target = values.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    // The row start is computed from the row size, which skips the padding bits at the end of the
    // previous row.
    PackedBits reader(data.data() + row_bytes * y, bits);
    for (std::uint32_t x = 0; x < width; ++x) *target++ = reader.Next();
  }
  return values;
}

void ApplyDecodePairs(std::span<std::uint8_t> samples, std::uint32_t components, std::span<const double> decode) {
  // Without a full set of pairs the samples stay as they are.
  if (components == 0 || decode.size() < 2ull * components) return;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t c = i % components;
    const double low = decode[2 * c];
    const double high = decode[2 * c + 1];
    // Decode 1 0 inverts: sample 64 becomes 1 - 64 / 255, stored as 191. UnitToByte clamps results
    // that a wider pair pushes outside 0..1.
    samples[i] = UnitToByte(samples[i] / 255.0 * (high - low) + low);
  }
}

core::Result<std::vector<std::uint8_t>> ResampleSamplesNearest(std::span<const std::uint8_t> samples,
                                                               std::uint32_t src_width, std::uint32_t src_height,
                                                               std::uint32_t bytes_per_pixel, std::uint32_t dst_width,
                                                               std::uint32_t dst_height, std::uint64_t limit) {
  // Zero sizes are refused before anything else, as the destination sizes are divisors below and
  // the source sizes have 1 subtracted.
  if (src_width == 0 || src_height == 0 || bytes_per_pixel == 0 || dst_width == 0 || dst_height == 0) {
    return core::MakeErrorResult(core::MalformedPdf, "image samples are incomplete for soft-mask resampling");
  }
  // Each factor is below 2^32 and bytes_per_pixel is small, so a product of
  // two fits; test the third multiplication.
  const std::uint64_t src_pixels = static_cast<std::uint64_t>(src_width) * src_height;
  const std::uint64_t dst_pixels = static_cast<std::uint64_t>(dst_width) * dst_height;
  if (src_pixels > UINT64_MAX / bytes_per_pixel || dst_pixels > UINT64_MAX / bytes_per_pixel) {
    return core::MakeErrorResult(core::LimitExceeded, "soft-mask resampling dimensions exceed platform limits");
  }
  // Longer input is accepted and its surplus ignored; shorter input would be read past its end.
  if (samples.size() < src_pixels * bytes_per_pixel) {
    return core::MakeErrorResult(core::MalformedPdf, "image samples are incomplete for soft-mask resampling");
  }
  if (dst_pixels * bytes_per_pixel > limit) {
    return core::MakeErrorResult(core::LimitExceeded, "soft-mask resampling exceeds the configured limit");
  }
  std::vector<std::uint8_t> out(dst_pixels * bytes_per_pixel);
  // The source column for each destination column is the same in every row, so it is worked out
  // once.
  std::vector<std::uint32_t> columns(dst_width);
  for (std::uint32_t x = 0; x < dst_width; ++x) {
    // The quotient is rounded down: going from 5 columns to 3 picks 0, 1 and 3, and going from 2
    // to 4 picks 0, 0, 1 and 1. The product is 64-bit, as two 32-bit sizes can exceed 32 bits.
    columns[x] = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(x) * src_width / dst_width, src_width - 1));
  }
  std::uint8_t* target = out.data();
  for (std::uint32_t y = 0; y < dst_height; ++y) {
    const std::uint64_t sy =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(y) * src_height / dst_height, src_height - 1);
    const std::uint8_t* row = samples.data() + sy * src_width * bytes_per_pixel;
    for (std::uint32_t x = 0; x < dst_width; ++x) {
      // copy_n returns the position after the last byte written, which moves the target on to the
      // next pixel.
      target = std::copy_n(row + static_cast<std::uint64_t>(columns[x]) * bytes_per_pixel, bytes_per_pixel, target);
    }
  }
  return core::MakeValueResult(std::move(out));
}

}  // namespace nxpdf::pdf
