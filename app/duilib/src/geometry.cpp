// Rectangles, rounding and colour texts.

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "duilib/control.h"
#include "duilib/defs.h"
#include "duilib/src/toolkit.h"

namespace DuiLib {

// Left and top are inclusive, right and bottom exclusive, so a point on an edge shared by two
// neighbours belongs to one of them.
bool PtInRect(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
  // The overlap is worked out in a local before out is written, so out may point at a or b.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // With no overlap, out is still overwritten, so the caller does not keep an old rectangle.
  if (r.IsEmpty()) {
    *out = RECT{};
    return false;
  }
  *out = r;
  return true;
}

bool UnionRect(RECT* out, const RECT& a, const RECT& b) {
  // An empty rectangle is left out; otherwise its coordinates would stretch the union.
  if (a.IsEmpty()) {
    *out = b;
  } else if (b.IsEmpty()) {
    *out = a;
  } else {
    *out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  }
  return !out->IsEmpty();
}

void OffsetRect(RECT* rc, int dx, int dy) {
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
}

void InflateRect(RECT* rc, int dx, int dy) {
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
}

bool IsRectEmpty(const RECT& rc) { return rc.IsEmpty(); }

// Scales through a 64-bit product and rounds to nearest, halves away from zero: 5 * 3 / 2 gives
// (15 + 1) / 2 = 8, and -5 * 3 / 2 gives -8. A zero divisor gives -1, which can also be a true
// result.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long half = std::llabs(static_cast<long long>(c)) / 2;
  bool negative = (p < 0) != (c < 0);
  long long q = (std::llabs(p) + half) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(negative ? -q : q);
}

DWORD ParseColor(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) {
    if (c > 0x7F) return 0;
    if (c != u' ') s.push_back(static_cast<char>(c));
  }
  int base = 10;
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '#') {
    digits.remove_prefix(1);
    base = 16;
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty()) return 0;
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars stops at the first character that is not a digit of the base, so the end check
  // refuses text such as "12px".
  if (ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFFFFFFull) return 0;
  // Six digits after '#' get full alpha: "#FF8000" becomes 0xFFFF8000, while "0xFF8000" stays
  // 0x00FF8000.
  if (base == 16 && s[0] == '#' && digits.size() == 6) value |= 0xFF000000u;
  return static_cast<DWORD>(value);
}

namespace detail {

// A lone surrogate in shown text is drawn as the replacement character
// rather than failing a paint.
std::string Narrow(std::u16string_view text) { return nxdesk::WideToUtf8Replacing(text); }

CDuiString Widen(std::string_view text) { return nxdesk::Utf8ToWide(text); }

}  // namespace detail
}  // namespace DuiLib
