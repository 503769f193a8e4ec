#pragma once

// The tools' render seam over MuPDF (AGPL-3.0-or-later): built only with
// the NXPDF_TOOLS_MUPDF option, which then makes it the default painter of
// every session (NXPDF_TOOLS_RENDERER=painter keeps the engine's own).

#include <memory>
#include <span>

#include "tools/backend.h"

namespace nxpdf::tools::backend {

// A document's painter over MuPDF: the file's bytes are opened at the first
// page painted, through a stream over `source`, with `password` (copied,
// wiped once the document is open). Every call comes from the thread that
// made the renderer, which owns the MuPDF context the renderer uses.
std::unique_ptr<Renderer> MakeMupdfRenderer(const RenderSource& source, std::span<const std::uint8_t> password);

}  // namespace nxpdf::tools::backend
