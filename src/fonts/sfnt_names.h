// Editing the identity strings of an SFNT name table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

enum class NameIdentityMode { Macintosh, Windows };

// Completes missing or empty identity records (Macintosh: name IDs 1, 2;
// Windows Unicode: 1, 2, 3, 4, 6) of every (encoding, language) group that
// the platform already has. A copy of the input when nothing was missing.
core::Result<std::vector<std::uint8_t>> RewriteFontNameIdentity(std::span<const std::uint8_t> table,
                                                                std::string_view family, std::string_view style,
                                                                NameIdentityMode mode);
core::Result<std::vector<std::uint8_t>> RewriteMacintoshNameIdentity(std::span<const std::uint8_t> table,
                                                                     std::string_view family, std::string_view style);
core::Result<std::vector<std::uint8_t>> RewriteWindowsNameIdentity(std::span<const std::uint8_t> table,
                                                                   std::string_view family, std::string_view style);

// Turns Windows symbol records without a Unicode twin into Unicode records
// and, with a non-empty identity, points every family, full, unique and
// PostScript name record at that identity string (appended to the table).
core::Result<void> WriteNameTableIdentity(std::vector<std::uint8_t>& table, std::string_view identity);

// True when some byte lies outside 33..126.
bool HasByteOutsideVisibleAscii(std::string_view text);

}  // namespace nxpdf::fonts
