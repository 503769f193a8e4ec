// The fixed style sheet and settings of the package. The body takes nearly
// all formatting directly; the style sheet only defines the document
// defaults and the paragraph styles the body refers to by id ("Normal",
// "Heading1".."Heading6", "Caption", "TOC1".."TOC9").
#pragma once

#include <string>

#include "docx/model/document.h"

namespace nxpdf::docx {

// "word/styles.xml": the default language comes from the document's
// properties; with flowing text the headings keep with the next paragraph
// and keep their lines together.
std::string WriteStylesPart(const Document& document, bool has_flowing_text);

// "word/settings.xml": a default tab stop every half inch; with embedded
// fonts also the request to keep them, as the subsets they are, when the
// document is saved again (without it an editor drops them on its first save
// and the text reflows in a fallback face).
std::string WriteSettingsPart(bool embeds_fonts = false);

}  // namespace nxpdf::docx
