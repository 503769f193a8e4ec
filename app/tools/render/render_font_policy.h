// The painter's font policy. The converter's policy prepares every font for
// Word; painting needs none of that: a font keeps the program the PDF reader
// made of it, and one without a program keeps the family its name gives,
// which the painter then asks fontconfig for.
#pragma once

#include <string>
#include <string_view>

#include "pdf/font_policy.h"

namespace nxpdf::tools::render {

class PaintFontPolicy final : public pdf::FontResourcePolicy {
 public:
  std::string MapFontFamily(std::string_view pdf_font_name, std::string_view descriptor_family) const override;
  core::Result<void> PrepareFont(pdf::FontResource& font) override;
};

}  // namespace nxpdf::tools::render
