// Truthful Unicode coverage for an embedded TrueType program that stays
// editable in Word: printable ASCII mapped to empty glyphs is unmapped, so a
// character typed later falls back to another font instead of showing
// nothing.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::docx {

struct EditableFontCoverage {
  std::vector<std::uint8_t> rebuilt_program;  // empty when nothing was removed
  std::vector<std::uint32_t> removed_code_points;  // ascending
  std::vector<std::uint8_t> cmap_table;  // of the remaining mappings; empty when nothing was removed
  // Every code point U+0020..U+007E was mapped before any removal.
  bool covers_printable_ascii = false;
};

// `kept_code_points` (at most 128) are never unmapped.
core::Result<EditableFontCoverage> BuildEditableFontCoverage(std::span<const std::uint8_t> program,
                                                             const std::set<std::uint32_t>& kept_code_points);

}  // namespace nxpdf::docx
