#include "pdf/interpreter/interpret_page.h"

namespace nxpdf::pdf {

// Until the interpreter exists a page keeps its size and rotation and says
// that its content was left out.
core::Result<layout::Page> InterpretPage(const PageInput& input, FontResourcePolicy&) {
  layout::Page page;
  page.width = input.width;
  page.height = input.height;
  page.rotation = static_cast<std::uint32_t>(input.rotation);
  page.warnings.emplace_back("Skipping the page content: PDF content interpretation is not built yet");
  return core::MakeValueResult(std::move(page));
}

}  // namespace nxpdf::pdf
