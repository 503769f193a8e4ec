// PNG files read back with libpng, a reader independent of the engine's own
// decoder. Tests that include this link PNG::PNG.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace nxpdf::test {

struct RgbaPixels {
  std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, rows from the top
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // of the file: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
};

// Empty pixels when the file is not a readable PNG.
inline RgbaPixels ReadPngAsRgba(const std::vector<std::uint8_t>& png) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  RgbaPixels out;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
  out.channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
  image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
  out.width = image.width;
  out.height = image.height;
  return out;
}

}  // namespace nxpdf::test
