// The font policy of a conversion: the one FontResourcePolicy the driver
// creates and hands to the document it opens.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "pdf/font_policy.h"

namespace nxpdf::pdf_to_docx {

class DocxFontPolicy final : public pdf::FontResourcePolicy {
 public:
  DocxFontPolicy() = default;
  DocxFontPolicy(const DocxFontPolicy&) = delete;
  DocxFontPolicy& operator=(const DocxFontPolicy&) = delete;

  std::string MapFontFamily(std::string_view pdf_font_name,
                            std::string_view descriptor_family) const override;
  core::Result<void> PrepareFont(pdf::FontResource& font) override;

 private:
  std::mutex mutex_;
};

}  // namespace nxpdf::pdf_to_docx
