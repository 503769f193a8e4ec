#include "pdf/font_names.h"

#include <algorithm>
#include <cmath>

namespace nxpdf::pdf {

bool HasSubsetPrefix(std::string_view name) {
  if (name.size() < 8 || name[6] != '+') return false;
  return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string StripSubsetPrefixAndCommas(std::string name) {
  if (HasSubsetPrefix(name)) name.erase(0, 7);
  std::replace(name.begin(), name.end(), ',', ' ');
  return name;
}

std::string DeriveFontFamilyName(std::string_view pdf_font_name, std::string_view family_hint) {
  std::string_view chosen = family_hint.empty() ? pdf_font_name : family_hint;
  if (HasSubsetPrefix(chosen)) chosen.remove_prefix(7);
  return chosen.empty() ? std::string("Arial") : std::string(chosen);
}

std::uint16_t ClampWidthToUint16(double width) {
  if (!std::isfinite(width)) return 500;
  return static_cast<std::uint16_t>(std::clamp(std::round(width), 0.0, 65535.0));
}

std::array<std::int16_t, 4> PackFontBoundingBox(double llx, double lly, double urx, double ury) {
  const std::array<double, 4> box{llx, lly, urx, ury};
  if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); }) || llx > urx || lly > ury) {
    return {0, -200, 1000, 800};
  }
  std::array<std::int16_t, 4> packed{};
  for (std::size_t i = 0; i < 4; ++i) {
    packed[i] = static_cast<std::int16_t>(std::clamp(std::round(box[i]), -32768.0, 32767.0));
  }
  return packed;
}

}  // namespace nxpdf::pdf
