// Built when the page painter is not part of the library: sessions open
// without a painter and renders fail with Error 1.
#include "tools/backend.h"

namespace nxpdf::tools::backend {

std::unique_ptr<Renderer> MakeDefaultRenderer(const RenderSource&, std::span<const std::uint8_t>) {
  return nullptr;
}

}  // namespace nxpdf::tools::backend
