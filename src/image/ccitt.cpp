// Stand-ins for the CCITT fax and MMR decoders, which are not built yet.
// They fail honestly so that callers report an unsupported picture instead
// of inventing pixels.
#include "image/ccitt.h"

namespace nxpdf::pdf {

core::Result<Jbig2Bitmap> DecodeCcittFax(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                         std::int64_t, bool, bool, std::uint64_t) {
  return core::MakeErrorResult(core::Unsupported, "CCITT fax decoding is not built yet");
}

core::Result<Jbig2Bitmap> DecodeMmrBitmap(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                          std::uint64_t, std::uint64_t*) {
  return core::MakeErrorResult(core::Unsupported, "MMR decoding is not built yet");
}

}  // namespace nxpdf::pdf
