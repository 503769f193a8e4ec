// Small pages for the raster fallbacks: a state that reaches the
// interpreter for nested content, shapes built from rectangles, and the
// pixels of a returned picture read back with libpng.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "layout/page.h"
#include "pdf/interpreter/content_interpreter.h"
#include "pdf/raster/raster_test_support.h"
#include "support/png_reader.h"

namespace nxpdf::test {

inline constexpr std::uint64_t kLimit = 64ull << 20;

// A page of width × height points and a state on it whose nested content
// goes to the interpreter.
struct RasterPage {
  layout::Page page;
  pdf::InterpretContext context;
  pdf::TextState state;
  double height;

  RasterPage(double width, double page_height) : height(page_height) {
    page.width = width;
    page.height = page_height;
    context.interpret = &pdf::InterpretStream;
    state.context = &context;
  }
};

// A filled rectangle in layout space (x0, y0)-(x1, y1).
inline layout::Shape Rect(double x0, double y0, double x1, double y1, layout::Rgb color = {0, 0, 0}) {
  return pdf::raster_test::Filled(pdf::raster_test::Rectangle(x0, y0, x1, y1), color);
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// RGBA of pixel (i, j) of a decoded picture.
inline std::array<std::uint8_t, 4> PixelAt(const RgbaPixels& png, std::uint32_t i, std::uint32_t j) {
  const std::size_t k = (std::size_t{j} * png.width + i) * 4;
  return {png.pixels[k], png.pixels[k + 1], png.pixels[k + 2], png.pixels[k + 3]};
}

using Px = std::array<std::uint8_t, 4>;

}  // namespace nxpdf::test
