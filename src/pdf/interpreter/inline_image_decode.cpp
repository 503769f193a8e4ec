#include "pdf/interpreter/inline_image.h"

namespace nxpdf::pdf {

core::Result<ImageResource> DecodeInlineImage(const PdfDictionary&, std::span<const std::uint8_t>,
                                              const InlineImageContext&) {
  return core::MakeErrorResult(core::Unsupported, "Inline images are not decoded yet");
}

}  // namespace nxpdf::pdf
