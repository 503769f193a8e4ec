// Outline conversion: an embedded font program becomes a TrueType program
// that Word can embed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::docx {

// The installable program for Word. When `space_advance_em` is given it is
// set to 0 first and later to the space glyph's advance in em, when known.
// `byte_budget` bounds the points of converted outlines.
core::Result<std::vector<std::uint8_t>> ConvertEmbeddedFontOutlines(std::span<const std::uint8_t> program,
                                                                    double* space_advance_em,
                                                                    std::uint64_t byte_budget);

}  // namespace nxpdf::docx
