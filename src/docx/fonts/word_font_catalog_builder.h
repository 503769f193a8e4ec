// Builds the catalogue of the font programs the package embeds for Word.
#pragma once

#include "base/result.h"
#include "docx/document.h"
#include "docx/word_font_catalog.h"

namespace nxpdf::docx {

core::Result<WordFontCatalog> BuildWordFontCatalog(const Document& document);

}  // namespace nxpdf::docx
