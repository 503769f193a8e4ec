// Linked into every program that links the tools (as an object, so no
// linker drops it): sessions paint with MuPDF unless the environment says
// NXPDF_TOOLS_RENDERER=painter, which keeps the engine's own page painter
// (for comparing the two with one build).
#include <cstdlib>
#include <string_view>

#include "tools/mupdf/mupdf_renderer.h"

namespace nxpdf::tools::backend {
namespace {

bool InstallMupdf() {
  const char* chosen = std::getenv("NXPDF_TOOLS_RENDERER");
  if (chosen != nullptr && std::string_view(chosen) == "painter") return false;
  SetRendererFactory(MakeMupdfRenderer);
  return true;
}

[[maybe_unused]] const bool installed = InstallMupdf();

}  // namespace
}  // namespace nxpdf::tools::backend
