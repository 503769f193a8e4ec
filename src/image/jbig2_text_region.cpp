// Stand-ins for the text region decoders, which are not built yet: they
// fail honestly so that pages using them are reported, not invented.
#include "image/jbig2_text_region.h"

namespace nxpdf::pdf {

core::Result<Jbig2DecodedRegion> DecodeJbig2TextRegion(std::span<const std::uint8_t>, std::span<const Jbig2Bitmap>,
                                                       std::uint64_t) {
  return core::MakeErrorResult(core::Unsupported, "JBIG2 symbol dictionaries are not built yet");
}

core::Result<Jbig2DecodedRegion> DecodeJbig2HuffmanTextRegion(std::span<const std::uint8_t>,
                                                              std::span<const Jbig2Bitmap>, std::uint64_t,
                                                              std::span<const Jbig2HuffmanTable* const>) {
  return core::MakeErrorResult(core::Unsupported, "JBIG2 symbol dictionaries are not built yet");
}

}  // namespace nxpdf::pdf
