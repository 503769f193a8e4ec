// A working box of the layout stages: left, top, right, bottom in page
// points, y growing downwards (the layout records carry left, top, width,
// height instead).
#pragma once

#include <cmath>

namespace nxpdf::layout {

struct Box {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// x and y finite, width and height finite and not negative.
inline bool IsValidBox(double x, double y, double width, double height) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && width >= 0.0 &&
         height >= 0.0;
}

inline bool IsFiniteBox(const Box& box) {
  return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom);
}

}  // namespace nxpdf::layout
