// Small pages of plain text runs for the borderless-table tests and the
// benchmark. Runs carry no source geometry, so a run's baseline is
// top + 0.82 × font size; its box is `width` wide and one font size high.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "layout/page.h"

namespace nxpdf::layout::test {

struct AlignedPage {
  Page page;

  AlignedPage() {
    page.width = 612.0;
    page.height = 792.0;
  }

  // Adds a run painted after every run added before; returns its index.
  std::uint64_t Add(std::string text, double left, double top, double width, double size = 10.0, bool bold = false) {
    TextRun run;
    run.text = std::move(text);
    run.left = left;
    run.top = top;
    run.width = width;
    run.height = size;
    run.font_size = size;
    run.bold = bold;
    run.paint_order = page.TakePaintOrder();
    page.text_runs.push_back(std::move(run));
    return page.text_runs.size() - 1;
  }

  TextRun& operator[](std::uint64_t index) { return page.text_runs[index]; }
};

}  // namespace nxpdf::layout::test
