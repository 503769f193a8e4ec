// The font table of the package: every embedded family declared in
// "word/fontTable.xml" and each of its style programs linked through
// "word/_rels/fontTable.xml.rels" to the font part "word/fonts/fontK.odttf",
// K counting slots over the families in catalogue order.
#pragma once

#include <cstddef>
#include <string>

#include "docx/model/word_font_catalog.h"

namespace nxpdf::docx {

std::string WriteFontTablePart(const WordFontCatalog& catalog);

// The number of style slots over all families: the number of font parts.
std::size_t CountEmbeddedFontParts(const WordFontCatalog& catalog);

std::string WriteFontTableRelationshipsPart(std::size_t font_part_count);

}  // namespace nxpdf::docx
