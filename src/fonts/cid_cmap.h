// CID CMaps: the 59 predefined CJK CMaps with their generated code tables,
// the CID-to-Unicode tables of the four Adobe character collections, the
// parser of embedded CMap streams and the code-to-CID operations on fonts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "syntax/lexer.h"
#include "records/resources.h"

namespace nxpdf::fonts {

// Limit of every CMap reader: entries per section, mappings per CMap and
// codespace ranges per list.
inline constexpr std::uint64_t kMaxCMapEntries = 1000000;

// One row of the predefined CMap catalogue (index 1 to 59).
struct PredefinedCMapInfo {
  std::uint32_t index = 0;
  bool unicode = false;
  bool utf16 = false;
  bool vertical = false;
  std::uint64_t max_code_length = 2;
};

// A parsed embedded CMap stream.
struct CidCMap {
  std::uint64_t max_code_length = 1;
  std::uint8_t vertical = 0;
  std::optional<std::uint8_t> explicit_wmode;
  std::optional<std::string> usecmap_base;
  // Code bytes (1 to 4) to CID; at most kMaxCMapEntries entries.
  std::map<std::string, std::uint32_t> mappings;
  std::vector<pdf::CodeSpaceRange> codespace_ranges;
};

// Collections are numbered as pdf::CharacterCollection: 0 none, 1 Adobe-GB1,
// 2 Adobe-CNS1, 3 Adobe-Japan1, 4 Adobe-Korea1.

// Exact, case-sensitive lookup of the 59 names ("Identity-H" is not one).
std::optional<PredefinedCMapInfo> FindPredefinedCMap(std::string_view name);
// The collection of predefined CMap `index`; 0 for any other index.
std::uint32_t GetPredefinedCMapCollection(std::uint32_t index);
// Registry "Adobe" with ordering "GB1", "CNS1", "Japan1" or "Korea1"; else 0.
std::uint32_t IdentifyCidCollection(std::string_view registry, std::string_view ordering);
// "Adobe-GB1" ... "Adobe-Korea1"; empty for 0 and unknown values.
std::string_view GetCidCollectionName(std::uint32_t collection);
// The UTF-8 text of a CID in a collection's table; empty optional when the
// collection or the CID has none.
std::optional<std::string> MapCidToUnicode(std::uint32_t collection, std::uint32_t cid);

// Code bytes are the bytes of one character code, most significant first.
bool IsPredefinedCMapCode(std::uint32_t index, std::string_view code);
std::optional<std::uint32_t> PredefinedCMapCodeToCid(std::uint32_t index, std::string_view code);
// For the Unicode CMaps (42 to 59): the CID of a UCS-2 value or of the 32-bit
// big-endian value of a UTF-16 surrogate pair.
std::optional<std::uint32_t> PredefinedUnicodeCMapToCid(std::uint32_t index, std::uint32_t value);

// Gives the font the predefined CMap's index, flags and code length; false
// (font unchanged) for an unknown name. The collection is the caller's.
bool ApplyPredefinedCMap(std::string_view name, pdf::FontResource& font);
std::uint32_t MapCodeToCid(const pdf::FontResource& font, std::string_view code);
bool HasCidMapping(const pdf::FontResource& font, std::string_view code);
double LookupGlyphWidth(const pdf::FontResource& font, std::uint32_t code_or_cid);
pdf::VerticalMetric LookupVerticalMetrics(const pdf::FontResource& font, std::uint32_t cid);

// Parses a decoded embedded CMap stream. The caller follows usecmap bases.
core::Result<CidCMap> ParseCidCMap(std::span<const std::uint8_t> bytes);

// An integer token of unsigned decimal digits (at most 2^64 - 1), or code 2
// "Invalid CMap section count". Shared with the ToUnicode parser.
core::Result<std::uint64_t> ReadCMapSectionCount(const pdf::PdfToken& token);

// Big-endian value of 1 to 4 code bytes.
std::uint32_t CodeValue(std::string_view code);

}  // namespace nxpdf::fonts
