// A warning the package writer raises for one page of the document.
#pragma once

#include <cstdint>
#include <string>

namespace nxpdf::docx {

struct PageWarning {
  std::uint64_t page = 0;  // 0-based index into the document's pages
  std::string text;
};

}  // namespace nxpdf::docx
