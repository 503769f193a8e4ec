// The plane geometry every PDF layer shares: points and affine matrices in
// PDF user space. The interpreter's graphics state and the annotation
// geometry of page assembly use the same two types.
#pragma once

#include <array>

namespace nxpdf::pdf {

// a, b, c, d, e, f: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
using Matrix = std::array<double, 6>;
inline constexpr Matrix kIdentityMatrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace nxpdf::pdf
