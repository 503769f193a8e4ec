#include "docx/fonts/word_font_catalog_builder.h"

namespace nxpdf::docx {

// Font programs are not yet prepared for embedding, so the package embeds
// none and Word falls back on its installed fonts.
core::Result<WordFontCatalog> BuildWordFontCatalog(const Document&) {
  return core::MakeValueResult(WordFontCatalog{});
}

}  // namespace nxpdf::docx
