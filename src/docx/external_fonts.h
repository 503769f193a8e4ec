// External fonts: font files of a caller-chosen folder and font pack that
// may stand in for the fonts of rich-text spans.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct ExternalFont {
  std::string family;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> program;
};

using ExternalFontList = std::vector<ExternalFont>;

// Reads the folder's font files and the font pack of the pack folder within
// the budget in bytes. With both folders empty it succeeds with no fonts.
core::Result<ExternalFontList> LoadExternalFontPack(std::string_view font_folder,
                                                    std::string_view font_pack_folder,
                                                    std::uint64_t budget);

// Replaces the fonts of the page's rich-text spans with external fonts that
// cover them. Does not fail.
void ResolveRichTextSpanFonts(const ExternalFontList& fonts, layout::Page& page);

}  // namespace nxpdf::docx
