// PDF font names become the names of Word font families. Pure string work:
// every function here depends on its arguments alone and may run on any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nxpdf::docx {

// Blanks trimmed, then the subset tag of an embedded subset removed
// ("ABCDEF+Calibri" gives "Calibri"); letter case kept.
std::string NormalizeFontFamilyName(std::string_view name);

// ASCII letters and digits only, letters lower-cased ("Arial MT" gives
// "arialmt").
std::string FontNameKey(std::string_view name);

// Non-empty, well-formed UTF-8 without C0 controls, DEL or U+FFFD..U+FFFF.
bool IsPrintableUtf8(std::string_view text);

// The normalized name when it is printable UTF-8; else the UTF-8 form of one
// of the common Simplified Chinese family names written in GBK; else empty.
std::string DecodeLegacyChineseFamilyName(std::string_view name);

// The Word family that stands for a standard or well-known CJK PDF font name,
// matched on its name key.
std::optional<std::string_view> MapStandardFontToWordFamily(std::string_view name);

// The Word family for a PDF font from its font name and its descriptor's
// family name (empty when it has none). A trailing style word is taken off
// ("Arial,Bold" is Arial): bold and italic travel as the font's flags.
std::string ResolveWordFontFamily(std::string_view font_name, std::string_view family_name);

// Whether the family denotes a monospaced font.
bool IsMonospaceFamily(std::string_view name);

}  // namespace nxpdf::docx
