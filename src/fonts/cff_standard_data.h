// Constant data of the Compact Font Format: the 391 standard strings, the
// predefined Standard and Expert encodings (code -> string identifier, 0 for
// unencoded codes) and the Expert and ExpertSubset charsets (string
// identifiers in glyph order, ".notdef" first). The ISOAdobe charset needs no
// table: glyph i has string identifier i.
#pragma once

#include <cstdint>

namespace nxpdf::fonts {

inline constexpr std::uint32_t kCffStandardStringCount = 391;

extern const char* const kCffStandardStrings[391];
extern const std::uint16_t kCffStandardEncoding[256];
extern const std::uint16_t kCffExpertEncoding[256];
extern const std::uint16_t kCffExpertCharset[166];
extern const std::uint16_t kCffExpertSubsetCharset[87];

}  // namespace nxpdf::fonts
