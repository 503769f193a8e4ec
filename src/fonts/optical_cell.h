// Optical cell fonts: a three-glyph TrueType program holding one character
// of an embedded font stretched to twice its width.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

struct OpticalCellFont {
  std::vector<std::uint8_t> program;
  std::string family;        // "PDFO" + 24 lower-case hex digits of the assembled program's SHA-256
  double advance_em = 0;     // the source glyph's advance / unitsPerEm
};

core::Result<OpticalCellFont> BuildOpticalCellFont(std::span<const std::uint8_t> program, std::uint32_t scalar);

}  // namespace nxpdf::fonts
