/*
 * Leaves family naming to the PDF layer's name derivation and reports success for each font
 * without touching it, keeping no state.
 */
#include "tools/render/render_font_policy.h"

#include "pdf/font_names.h"

namespace nxpdf::tools::render {

std::string PaintFontPolicy::MapFontFamily(std::string_view pdf_font_name,
                                           std::string_view descriptor_family) const {
  return pdf::DeriveFontFamilyName(pdf_font_name, descriptor_family);
}

core::Result<void> PaintFontPolicy::PrepareFont(pdf::FontResource&) { return core::MakeValueResult(); }

}  // namespace nxpdf::tools::render
