#include "pdf/interpreter/content_operators.h"

namespace nxpdf::pdf {

// TEMP until the inline-image reader is merged.
core::Result<void> RunInlineImage(PdfLexer&, std::span<const std::uint8_t>, double, const ContentResources&,
                                  TextState&, layout::Page&, std::size_t, std::size_t) {
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf
