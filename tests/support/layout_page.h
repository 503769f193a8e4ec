// Small layout pages for the page analysis tests and benchmarks.
#pragma once

#include <string>

#include "layout/page.h"

namespace nxpdf::test {

// An upright run over x [left, right) and y [top, top + height).
inline layout::TextRun RunOver(double left, double right, double top, double height, double font_size,
                               std::string text = "text") {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.width = right - left;
  run.top = top;
  run.height = height;
  run.font_size = font_size;
  return run;
}

}  // namespace nxpdf::test
