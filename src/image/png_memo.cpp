/*
 * Encodes rasters to PNG through a map keyed by digest, so pixels seen before come back as a copy
 * of the kept file. Encode gets the key from RasterDigest, looks it up, and only on a miss calls
 * EncodePng and offers the result to the byte budget. A raster whose digest fails is still
 * encoded, but neither looked up nor kept.
 */
#include "image/png_memo.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/digest.h"
#include "image/ccitt_tiff.h"  // AppendLittleEndian32
#include "image/encoded_image.h"

namespace nxpdf::pdf {

namespace {

std::optional<std::array<std::uint8_t, 32>> RasterDigest(std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t channels,
                                                         std::span<const std::uint8_t> samples) {
  // The dimensions are hashed along with the samples because samples alone are ambiguous: a 2 × 3
  // and a 3 × 2 raster can hold identical bytes.
  std::vector<std::uint8_t> size;
  for (const std::uint32_t field : {width, height, channels}) AppendLittleEndian32(size, field);
  const std::span<const std::uint8_t> parts[2] = {size, samples};
  core::Result<std::vector<std::uint8_t>> digest = DigestOfParts(DigestSha256, parts);
  // The length test protects the copy below, which writes into a fixed 32-byte key.
  if (!digest || digest->size() != 32) return std::nullopt;
  std::array<std::uint8_t, 32> key{};
  std::copy(digest->begin(), digest->end(), key.begin());
  return key;
}

}  // namespace

core::Result<std::vector<std::uint8_t>> PngEncodingMemo::Encode(std::uint32_t width, std::uint32_t height,
                                                                std::uint32_t channels,
                                                                std::span<const std::uint8_t> samples,
                                                                std::uint64_t limit) {
  using Bytes = std::vector<std::uint8_t>;
  const std::optional<std::array<std::uint8_t, 32>> key = RasterDigest(width, height, channels, samples);
  if (key) {
    const auto kept = files_.find(*key);
    if (kept != files_.end()) {
      // The encoder grows its output chunk by chunk and fails once it would
      // pass the limit, so a kept file answers exactly when it fits.
      if (kept->second.size() > limit) {
        return core::MakeErrorResult(core::LimitExceeded, "PNG output exceeds the configured limit");
      }
      return core::MakeValueResult(Bytes(kept->second));
    }
  }
  core::Result<Bytes> png = EncodePng(width, height, channels, samples, limit);
  if (!png) return png;
  ++encodes_;
  // Without a key the && stops before Take, so no budget is asked for a file that could not be
  // stored.
  if (key && budget_.Take(png->size())) files_.emplace(*key, *png);
  return png;
}

}  // namespace nxpdf::pdf
