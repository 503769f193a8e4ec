#include "docx/writer/ole_package.h"

namespace nxpdf::docx {

// The compound-file writer is not built yet; a package that names an
// embedding it cannot hold would not open, so the converter leaves attached
// files out (CanEmbedAttachedFiles) and this refuses any that reach it.
bool CanEmbedAttachedFiles() { return false; }

core::Result<std::vector<std::uint8_t>> WriteOlePackageStorage(std::string_view, std::span<const std::uint8_t>) {
  return core::MakeErrorResult(core::Unsupported, "Embedding attached files is not built yet");
}

}  // namespace nxpdf::docx
