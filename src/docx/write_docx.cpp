#include "docx/write_docx.h"

namespace nxpdf::docx {

core::Result<std::vector<std::uint8_t>> WriteDocx(const Document&, std::string*, std::string*,
                                                  std::string*) {
  return core::MakeErrorResult(core::Unsupported, "DOCX package writing is not built yet");
}

}  // namespace nxpdf::docx
