#include "core/font_policy.h"

namespace nxpdf::pdf_to_docx {

// Word font mapping is not built yet: a font without a program keeps the
// name the PDF gives it, which Word substitutes as it sees fit.
std::string DocxFontPolicy::MapFontFamily(std::string_view pdf_font_name, std::string_view) const {
  return std::string(pdf_font_name);
}

// Font preparation is not built yet: the font stays as the reader filled it,
// embedded program included, rather than losing its program to a failure.
core::Result<void> DocxFontPolicy::PrepareFont(pdf::FontResource&) {
  std::lock_guard<std::mutex> lock(mutex_);
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf_to_docx
