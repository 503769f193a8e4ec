// Whole-program edits that make embedded font programs behave as desktop
// fonts in Word: completed metadata and family aliases.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

// "Bold Italic", "Bold", "Italic" or "Regular".
std::string_view DesktopStyleName(bool bold, bool italic);

// Completes the identity strings of a program with name, OS/2 and post, or
// generates the missing ones of the three from the fallback family.
core::Result<std::vector<std::uint8_t>> CompleteDesktopFontMetadata(std::span<const std::uint8_t> program,
                                                                    std::string_view fallback_family, bool bold,
                                                                    bool italic);

// Renames the program's family (name IDs 1, 3, 4, 6, 16, 18, 21) to the alias
// of 1 to 31 visible ASCII bytes.
core::Result<std::vector<std::uint8_t>> ApplyEmbeddedFontFamilyAlias(std::span<const std::uint8_t> program,
                                                                     std::string_view alias);

}  // namespace nxpdf::fonts
