#pragma once

// A white cairo image that the tests paint controls on and read back.

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "duilib/control.h"

namespace pdf::ui::test {

using DuiLib::DWORD;
using DuiLib::RECT;

constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kAccent = 0xFF0071E3;

// A white image that controls paint on; pixels read back as 0xAARRGGBB
// (the image is opaque, so premultiplied values are the colours).
class Image {
 public:
  Image(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
  }
  // The picture of a PNG file (for instance one a window wrote).
  explicit Image(const std::string& png)
      : surface_(cairo_image_surface_create_from_png(png.c_str())), cr_(cairo_create(surface_)) {}
  bool Loaded() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  int Width() const { return cairo_image_surface_get_width(surface_); }
  int Height() const { return cairo_image_surface_get_height(surface_); }

  void Paint(DuiLib::CControlUI& control, const RECT& rc) {
    control.SetPos(rc, false);
    Draw(control);
  }
  // Paints a control that is laid out already.
  void Draw(DuiLib::CControlUI& control) {
    DuiLib::Canvas canvas(cr_);
    control.DoPaint(&canvas, RECT{0, 0, Width(), Height()});
  }
  DWORD At(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
  // The smallest box holding every pixel that is not white; empty if none.
  RECT InkBox() {
    RECT box{Width(), Height(), 0, 0};
    for (int y = 0; y < Height(); ++y) {
      for (int x = 0; x < Width(); ++x) {
        if (At(x, y) == kWhite) continue;
        box.left = std::min<DuiLib::LONG>(box.left, x);
        box.top = std::min<DuiLib::LONG>(box.top, y);
        box.right = std::max<DuiLib::LONG>(box.right, x + 1);
        box.bottom = std::max<DuiLib::LONG>(box.bottom, y + 1);
      }
    }
    return box;
  }
  // Where the colour along row y changes: the x of each first pixel of a
  // new colour.
  std::vector<int> Changes(int y) {
    std::vector<int> xs;
    for (int x = 1; x < Width(); ++x) {
      if (At(x, y) != At(x - 1, y)) xs.push_back(x);
    }
    return xs;
  }
  void WritePng(const std::string& path) { cairo_surface_write_to_png(surface_, path.c_str()); }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace pdf::ui::test
