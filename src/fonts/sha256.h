// SHA-256 identities of fonts, profiles, documents and inputs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nxpdf::fonts {

// 64 lower-case hexadecimal digits, high nibble first.
core::Result<std::string> Sha256Hex(std::span<const std::uint8_t> bytes);

// A family name of its own for a generated program: the four-letter tag and
// the first 12 bytes of the program's SHA-256 as 24 upper-case hexadecimal
// digits, so the same program gets the same family wherever it is made.
core::Result<std::string> ProgramFamilyAlias(std::string_view tag, std::span<const std::uint8_t> program);

}  // namespace nxpdf::fonts
