// ToUnicode CMaps: bfchar and bfrange sections whose destinations are
// UTF-16BE text, the "Adobe-Identity-UCS" name, and UTF-16BE decoding.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/resources.h"

namespace nxpdf::fonts {

// A parsed ToUnicode CMap stream.
struct ToUnicodeCMap {
  std::uint64_t max_code_length = 1;
  std::optional<std::string> usecmap_base;
  // Code bytes to UTF-8 text (possibly empty); at most 1,000,000 entries.
  std::map<std::string, std::string> mappings;
};

// Parses a decoded ToUnicode stream. Besides the per-section (1,000,000) and
// per-bfrange (1,000,001 codes) bounds, the whole map is capped at 1,000,000
// entries (code 6 "ToUnicode CMap entries exceed the limit").
core::Result<ToUnicodeCMap> ParseToUnicodeCMap(std::span<const std::uint8_t> bytes);

// "Adobe-Identity-UCS" (exactly): sets the identity-UCS flag and raises the
// maximum code length to 2; any other name returns false, font unchanged.
bool ApplyIdentityUcsCMap(std::string_view name, pdf::FontResource& font);

// UTF-16BE (an FE FF mark skipped) to UTF-8; odd lengths give U+FFFD alone,
// unpaired surrogates U+FFFD each. Never fails.
std::string DecodeUtf16Be(std::span<const std::uint8_t> bytes);

}  // namespace nxpdf::fonts
