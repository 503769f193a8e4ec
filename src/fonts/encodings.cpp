/*
 * Decodes one-byte codes along two routes. WinAnsi, Standard and MacRoman codes go straight to
 * scalars through the generated arrays, while MacExpert codes go through a glyph name that
 * GlyphNameToUnicode turns into text. The name tables are split once from "|" lists and are
 * indexed by the numeric value of BaseEncoding, so their order has to follow that enum. The
 * reverse search runs the forward decoding code by code, which keeps the two directions in
 * agreement.
 */
#include "fonts/encodings.h"

#include "fonts/glyph_names.h"
#include "base/unicode.h"

namespace nxpdf::fonts {
namespace {

#include "fonts/generated/base_encodings.inc"

// Built once when the library loads; read-only afterwards.
const std::array<GlyphNameTable, 4> kGlyphNameTables = {
    BuildGlyphNameTable(kWinAnsiGlyphNames), BuildGlyphNameTable(kStandardGlyphNames),
    BuildGlyphNameTable(kMacRomanGlyphNames), BuildGlyphNameTable(kMacExpertGlyphNames)};

std::uint32_t BaseEncodingScalar(std::uint8_t code, BaseEncoding encoding) {
  switch (encoding) {
    case pdf::WinAnsiEncoding:
      return code >= 0x80 && code <= 0x9F ? kWinAnsiUpperScalars[code - 0x80] : code;
    case pdf::StandardEncoding:
      return kStandardScalars[code];
    case pdf::MacRomanEncoding:
      // The upper half carries the glyph-list values of the MacRoman glyph
      // names, the fifteen Mac OS Roman additions (notequal ... apple)
      // included, so that their text is not lost.
      return code < 0x80 ? code : kMacRomanUpperScalars[code - 0x80];
    // MacExpert also ends here: it has no scalar array, so DecodeBaseEncodingCode takes it through
    // glyph names instead.
    default:
      return 0xFFFD;
  }
}

}  // namespace

std::optional<BaseEncoding> ParseBaseEncodingName(std::string_view name) {
  if (name == "WinAnsiEncoding") return pdf::WinAnsiEncoding;
  if (name == "StandardEncoding") return pdf::StandardEncoding;
  if (name == "MacRomanEncoding") return pdf::MacRomanEncoding;
  if (name == "MacExpertEncoding") return pdf::MacExpertEncoding;
  return std::nullopt;
}

GlyphNameTable BuildGlyphNameTable(std::string_view list) {
  GlyphNameTable table{};
  std::size_t field = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = list.find('|', start);
    // Tested before the write, so a 225th field is refused rather than stored past the end of the
    // array.
    if (field >= table.size()) return GlyphNameTable{};
    table[field++] = list.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (field != table.size()) return GlyphNameTable{};
  return table;
}

std::optional<std::string_view> LookupEncodingGlyphName(std::uint8_t code, BaseEncoding encoding) {
  // Codes below 32 have to be turned away first, since code - 32 is the table index.
  if (code < 32 || static_cast<unsigned>(encoding) >= kGlyphNameTables.size()) return std::nullopt;
  std::string_view name = kGlyphNameTables[encoding][code - 32];
  if (name.empty()) return std::nullopt;
  return name;
}

std::string DecodeBaseEncodingCode(std::uint8_t code, BaseEncoding encoding) {
  if (encoding == pdf::MacExpertEncoding) {
    auto name = LookupEncodingGlyphName(code, encoding);
    return name ? GlyphNameToUnicode(*name) : core::EncodeUtf8CodePoint(0xFFFD);
  }
  return core::EncodeUtf8CodePoint(BaseEncodingScalar(code, encoding));
}

// Compares whole texts, so a MacExpert name that decodes to several characters matches no scalar.
std::optional<std::uint8_t> FindBaseEncodingCode(std::uint32_t scalar, BaseEncoding encoding) {
  const std::string wanted = core::EncodeUtf8CodePoint(scalar);
  for (unsigned code = 0; code < 256; ++code) {
    if (DecodeBaseEncodingCode(static_cast<std::uint8_t>(code), encoding) == wanted) {
      return static_cast<std::uint8_t>(code);
    }
  }
  return std::nullopt;
}

}  // namespace nxpdf::fonts
