// The Word family under which a PDF font's prepared program is written.
// Font preparation may give several embedded fonts one Word family through
// their style identities, while text runs still carry the PDF font names;
// the map lets the font audit, the run font lookup and the font catalogue
// find the prepared face. A name is aliased only on unambiguous evidence.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "docx/model/document.h"

namespace nxpdf::docx {

// PDF font name to Word family, byte-wise ordered, looked up by view.
using FontNameAliasMap = std::map<std::string, std::string, std::less<>>;

FontNameAliasMap BuildFontNameAliasMap(const Document& document);

// The Word family mapped to `name`, else `name` itself (exact bytes, no case
// folding). The view points into the map or into the caller's text.
std::string_view ResolveFontNameAlias(const FontNameAliasMap& map, std::string_view name);

}  // namespace nxpdf::docx
