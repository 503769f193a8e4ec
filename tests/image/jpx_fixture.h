// JPEG 2000 fixtures encoded losslessly in process with OpenJPEG, for the
// image tests.
#pragma once

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace nxpdf::pdf::fixtures {

// The defaults describe an unsubsampled, unsigned, opaque 8-bit channel, so
// std::vector<Component>(3) is a plain three-channel picture. dx and dy are the horizontal and
// vertical subsampling steps.
struct Component {
  std::uint32_t prec = 8;
  bool sgnd = false;
  std::uint32_t dx = 1, dy = 1;
  bool alpha = false;
};

// The sink behind the three stream callbacks. pos may move back into bytes already written, so the
// size of bytes, not pos, marks the end of the file.
struct MemoryOut {
  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;
};

inline OPJ_SIZE_T WriteOut(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<MemoryOut*>(user);
  // Grows only when the write passes the end. After a seek back, the bytes are overwritten in
  // place and the tail stays, which lets the encoder fill in a length field later.
  if (m->bytes.size() < m->pos + n) m->bytes.resize(m->pos + n);
  std::memcpy(m->bytes.data() + m->pos, buffer, n);
  m->pos += n;
  return n;
}
inline OPJ_OFF_T SkipOut(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<MemoryOut*>(user);
  m->pos += static_cast<std::size_t>(n);
  // A skip past the end fills the gap with zeros, so the vector stays as long as the position.
  if (m->bytes.size() < m->pos) m->bytes.resize(m->pos);
  return n;
}
inline OPJ_BOOL SeekOut(OPJ_OFF_T at, void* user) {
  static_cast<MemoryOut*>(user)->pos = static_cast<std::size_t>(at);
  return OPJ_TRUE;
}

// Losslessly encodes a w × h image whose component c holds value(c, x, y) at
// its own (subsampled) grid position.
inline std::vector<std::uint8_t> EncodeJpx(bool jp2, std::uint32_t w, std::uint32_t h, const std::vector<Component>& comps,
                OPJ_COLOR_SPACE space, const std::function<int(int, std::uint32_t, std::uint32_t)>& value) {
  std::vector<opj_image_cmptparm_t> params(comps.size());
  for (std::size_t i = 0; i < comps.size(); ++i) {
    // Clears the fields that are not set below, among them the component's x0 and y0 offsets.
    std::memset(&params[i], 0, sizeof(params[i]));
    params[i].dx = comps[i].dx;
    params[i].dy = comps[i].dy;
    // Rounds up so that a partial last cell still gets a sample: w = 5 with dx = 2 gives (5 + 1) /
    // 2 = 3.
    params[i].w = (w + comps[i].dx - 1) / comps[i].dx;
    params[i].h = (h + comps[i].dy - 1) / comps[i].dy;
    params[i].prec = comps[i].prec;
    params[i].sgnd = comps[i].sgnd;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(comps.size()), params.data(), space);
  image->x0 = image->y0 = 0;
  image->x1 = w;
  image->y1 = h;
  for (std::size_t i = 0; i < comps.size(); ++i) {
    image->comps[i].alpha = comps[i].alpha ? 1 : 0;
    for (std::uint32_t y = 0; y < params[i].h; ++y)
      for (std::uint32_t x = 0; x < params[i].w; ++x)
        image->comps[i].data[y * params[i].w + x] = value(static_cast<int>(i), x, y);
  }
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  // A rate of 0 for the only layer means no compression target, which keeps the encoding lossless.
  cp.tcp_rates[0] = 0;
  cp.cp_disto_alloc = 1;
  // One resolution means no wavelet decomposition, so pictures only a few pixels wide can be
  // encoded.
  cp.numresolution = 1;
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_set_error_handler(
      codec, [](const char* msg, void*) { ADD_FAILURE() << "OpenJPEG: " << msg; }, nullptr);
  EXPECT_TRUE(opj_setup_encoder(codec, &cp, image));
  MemoryOut out;
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  // The null free function leaves ownership of out with this function.
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, WriteOut);
  opj_stream_set_skip_function(stream, SkipOut);
  opj_stream_set_seek_function(stream, SeekOut);
  EXPECT_TRUE(opj_start_compress(codec, image, stream));
  EXPECT_TRUE(opj_encode(codec, stream));
  EXPECT_TRUE(opj_end_compress(codec, stream));
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return out.bytes;
}

}  // namespace nxpdf::pdf::fixtures
