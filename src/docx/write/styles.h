// The fixed style sheet and settings of the package. The body takes nearly
// all formatting directly; the style sheet only defines the document
// defaults and the paragraph styles the body refers to by id ("Normal",
// "Heading1".."Heading6", "Caption", "TOC1".."TOC9").
#pragma once

#include <string>
#include <string_view>

#include "docx/model/document.h"

namespace nxpdf::docx {

// "word/styles.xml": the default language comes from the document's
// properties; with flowing text the headings keep with the next paragraph
// and keep their lines together.
std::string WriteStylesPart(const Document& document, bool has_flowing_text);

struct SettingsPartOptions {
  // Fonts are embedded: ask to keep them, as the subsets they are, when the
  // document is saved again (without it an editor drops them on its first
  // save and the text reflows in a fallback face).
  bool embeds_fonts = false;
  // The document has East Asian text: full-width punctuation is compressed,
  // as the source's typesetting did, so that such lines are no wider than
  // the source's.
  bool compress_punctuation = false;
  // Even pages take their own header part.
  bool even_and_odd_headers = false;
};

// "word/settings.xml": a default tab stop every half inch, and what
// `options` asks for.
std::string WriteSettingsPart(const SettingsPartOptions& options = {});
// The UTF-8 text holds Chinese, Japanese or Korean characters or their
// full-width punctuation (U+3000..U+9FFF, U+AC00..U+D7AF, U+F900..U+FAFF,
// U+FE30..U+FE4F, U+FF00..U+FFEF).
bool HasEastAsianText(std::string_view utf8);

}  // namespace nxpdf::docx
