// SHA-256 identities of fonts, profiles, documents and inputs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace nxpdf::fonts {

// 64 lower-case hexadecimal digits, high nibble first.
core::Result<std::string> Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace nxpdf::fonts
