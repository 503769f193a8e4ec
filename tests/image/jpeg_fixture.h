// JPEG fixtures encoded in process with libjpeg, for the image tests and
// benchmarks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace nxpdf::pdf::fixtures {

// Encodes raw samples into an in-memory JPEG with libjpeg, with the stored colour space, markers
// and component ids chosen by a recipe. EncodeJpeg sets libjpeg's defaults first and then
// overrides them one by one, as the later settings depend on the earlier ones.
enum class Markers { Default, None, Jfif, Adobe };

struct JpegRecipe {
  int components = 3;
  J_COLOR_SPACE input = JCS_RGB;
  J_COLOR_SPACE stored = JCS_YCbCr;
  Markers markers = Markers::Default;
  bool progressive = false;
  bool numeric_ids = false;  // component ids 1, 2, 3: the YCbCr convention
};

// Encodes `samples` (width × height × components, rows from the top).
inline std::vector<std::uint8_t> EncodeJpeg(const JpegRecipe& recipe, int width, int height,
                                            const std::vector<std::uint8_t>& samples, int quality = 100) {
  // The standard libjpeg error handler ends the process on a fatal error, so a bad recipe does not
  // return.
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = recipe.components;
  info.in_color_space = recipe.input;
  jpeg_set_defaults(&info);
  // Resets the marker flags and component table, so the marker, id and sampling overrides have to
  // come after it.
  jpeg_set_colorspace(&info, recipe.stored);
  jpeg_set_quality(&info, quality, TRUE);
  if (recipe.markers != Markers::Default) {
    info.write_JFIF_header = recipe.markers == Markers::Jfif;
    info.write_Adobe_marker = recipe.markers == Markers::Adobe;
  }
  if (recipe.numeric_ids) {
    for (int i = 0; i < info.num_components; ++i) info.comp_info[i].component_id = i + 1;
  }
  // No chroma subsampling, so flat colours survive almost exactly.
  for (int i = 0; i < info.num_components; ++i) {
    info.comp_info[i].h_samp_factor = 1;
    info.comp_info[i].v_samp_factor = 1;
  }
  if (recipe.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Row n starts at n * width * components: row 2 of a 4-pixel RGB image at 24.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * width * recipe.components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer and size are final only after finishing. libjpeg allocated the buffer, so it is
  // copied and then freed here.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace nxpdf::pdf::fixtures
