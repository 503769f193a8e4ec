// Stand-in for the JBIG2 decoder, which is not built yet: it fails honestly
// so that callers report an unsupported picture instead of inventing one.
#include "image/jbig2.h"

namespace nxpdf::pdf {

core::Result<EncodedImage> DecodeJbig2Image(std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                                            std::uint32_t, std::uint32_t, bool, std::uint64_t, bool) {
  return core::MakeErrorResult(core::Unsupported, "JBIG2 decoding is not built yet");
}

}  // namespace nxpdf::pdf
