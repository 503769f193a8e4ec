// Running one Type 1 glyph program (with the font's subroutines) into an
// absolute outline of moves, lines and cubic curves. Hints are dropped.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

inline constexpr std::uint32_t kMaxType1SubroutineDepth = 32;
inline constexpr std::uint64_t kMaxType1CharStringSteps = 1000000;
inline constexpr std::size_t kMaxType1Operands = 48;

enum Type1PathKind : std::int32_t { kType1Move = 0, kType1Line = 1, kType1Curve = 2 };

struct Type1PathElement {
  std::int32_t kind = kType1Move;
  double x1 = 0, y1 = 0;  // target of a move or line; first control point of a curve
  double x2 = 0, y2 = 0;
  double x3 = 0, y3 = 0;  // end point of a curve
};

struct Type1GlyphOutline {
  std::vector<double> operands;
  std::vector<double> othersubr_results;
  std::vector<Type1PathElement> path;
  double x = 0, y = 0;
  double advance_width = 0;
  std::uint8_t width_set = 0;
  std::uint8_t ended = 0;
  std::uint8_t flex_active = 0;
  std::uint64_t flex_calls = 0;
  std::vector<std::pair<double, double>> flex_points;
  std::uint8_t accented = 0;
  double accent_offset_x = 0;  // adx - asb
  double accent_offset_y = 0;  // ady
  double base_code = 0;
  double accent_code = 0;
  std::uint64_t operation_count = 0;
  // The side-bearing x that hsbw or sbw gave; a seac composite places its
  // accent relative to it.
  double side_bearing_x = 0;
};

core::Result<void> InterpretType1CharString(std::span<const std::uint8_t> charstring,
                                            const std::vector<std::vector<std::uint8_t>>& subroutines,
                                            Type1GlyphOutline& outline, std::uint32_t depth);

core::Result<std::int32_t> ReadType1CharStringNumber(std::span<const std::uint8_t> charstring, std::size_t& position);

core::Result<void> RequireType1Operands(const Type1GlyphOutline& outline, std::size_t count, std::string_view label);

void AddMoveTo(Type1GlyphOutline& outline, double x, double y);
void AddLineTo(Type1GlyphOutline& outline, double x, double y);
void AddCurveTo(Type1GlyphOutline& outline, double x1, double y1, double x2, double y2, double x3, double y3);

}  // namespace nxpdf::fonts
