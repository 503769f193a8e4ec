#include "pdf/interpreter/inline_image.h"

namespace nxpdf::pdf {

core::Result<InlineImage> ReadInlineImage(PdfLexer&, std::span<const std::uint8_t>, std::uint64_t,
                                          const std::map<std::string, Object>*, const ColorComponentCounter&) {
  return core::MakeErrorResult(core::Unsupported, "Inline images are not read yet");
}

}  // namespace nxpdf::pdf
