// A working box of the layout analyses: left, top, right, bottom in page
// points, y growing downwards (the layout records carry left, top, width,
// height instead).
#pragma once

namespace nxpdf::layout {

struct Box {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

}  // namespace nxpdf::layout
