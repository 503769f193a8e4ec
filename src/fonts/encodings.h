// The four base encodings of simple PDF fonts (ISO 32000-1 Annex D): glyph
// names of one-byte codes and their Unicode text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/resources.h"

namespace nxpdf::fonts {

using pdf::BaseEncoding;

// Glyph names of the codes 32 to 255 (entry i is code i + 32); an empty view
// means the code has no glyph.
using GlyphNameTable = std::array<std::string_view, 224>;

// "WinAnsiEncoding", "StandardEncoding", "MacRomanEncoding" or
// "MacExpertEncoding", exactly; anything else gives none.
std::optional<BaseEncoding> ParseBaseEncodingName(std::string_view name);

// Splits a list of 224 names separated by "|" into a table whose views point
// into the list (which must outlive it). Any other number of fields gives a
// table of empty entries.
GlyphNameTable BuildGlyphNameTable(std::string_view list);

// The glyph name of a code under a base encoding; none below 32, for
// unassigned codes and for values that are not a base encoding.
std::optional<std::string_view> LookupEncodingGlyphName(std::uint8_t code, BaseEncoding encoding);

// The UTF-8 text of a code under a base encoding; never empty (U+FFFD for
// codes without a value).
std::string DecodeBaseEncodingCode(std::uint8_t code, BaseEncoding encoding);

// The lowest code whose DecodeBaseEncodingCode text is the scalar's UTF-8.
// Decodes up to 256 codes: meant for font reading, not for shown text.
std::optional<std::uint8_t> FindBaseEncodingCode(std::uint32_t scalar, BaseEncoding encoding);

}  // namespace nxpdf::fonts
