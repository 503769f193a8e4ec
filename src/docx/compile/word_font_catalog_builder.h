// Builds the catalogue of the font programs the package embeds for Word:
// which programs go in, their font-table signatures and charsets, and their
// obfuscation keys and obfuscated bytes.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "base/result.h"
#include "docx/model/document.h"
#include "docx/model/word_font_catalog.h"
#include "docx/planning/font_passes/embedded_font_audit.h"

namespace nxpdf::docx {

// Fails only when two used programs of one family and style differ, or when
// the key digest fails. Programs that Word cannot read or whose licence
// forbids embedding are left out with a page warning.
core::Result<WordFontCatalog> BuildWordFontCatalog(const Document& document);
// The same with the natural-text answers taken from the caller.
core::Result<WordFontCatalog> BuildWordFontCatalog(const Document& document, const NaturalTextQueries& queries);

// The font names the document's text uses, with the families the font-name
// aliases lead to from them.
std::set<std::string> CollectUsedFontNames(const Document& document);

// The GUID text of 16 key bytes whose first three fields are stored
// little-endian: "{" 8-4-4-4-12 upper-case digits "}".
std::string FormatFontKey(std::span<const std::uint8_t, 16> key);

// Whether the program maps every character U+0020..U+007E through a Unicode
// cmap, with no symbol cmap and no guess from glyph names.
bool CoversPrintableAscii(std::span<const std::uint8_t> program);

}  // namespace nxpdf::docx
