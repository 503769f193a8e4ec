#include "fonts/font_style_key.h"

#include <tuple>

namespace nxpdf::fonts {

// std::string compares its characters as unsigned bytes, so UTF-8 names sort
// by their bytes whatever the signedness of char.
bool CompareFontStyleKey(const FontStyleKey& a, const FontStyleKey& b) {
  return std::tie(a.family, a.bold, a.italic) < std::tie(b.family, b.bold, b.italic);
}

}  // namespace nxpdf::fonts
