// JPEG 2000 decoding through OpenJPEG.
#include "image/jpx.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nxpdf::pdf {
namespace {

// Decodes JPEG 2000 data held in memory into interleaved 8-bit samples. DecodeJpx feeds OpenJPEG
// through three stream callbacks that share one read position, and checks the size between reading
// the header and the full decode. A ComponentReader per component then maps image pixels to that
// component's own sampling grid and scales its values to 8 bits. The result is either the
// components in their order with alpha in a separate plane, or grey, RGB or RGBA. ApplyAlphaMode
// works on such a result afterwards and handles both places where alpha can be.
struct JpxStreamState {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
};

// OpenJPEG takes this value from the read callback as the end of the data.
constexpr OPJ_SIZE_T kEndOfStream = static_cast<OPJ_SIZE_T>(-1);

// Copies at most what is left, so the last read may be short: at position 90 of 100, a request for
// 64 bytes copies and returns 10, and the next call returns kEndOfStream.
OPJ_SIZE_T ReadJpx(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* state = static_cast<JpxStreamState*>(user);
  if (!state || state->position >= state->size) return kEndOfStream;
  const OPJ_SIZE_T n = static_cast<OPJ_SIZE_T>(std::min<std::uint64_t>(count, state->size - state->position));
  std::memcpy(buffer, state->data + state->position, n);
  state->position += n;
  return n;
}

// A skip past the end stops at the end and returns the distance really moved: 50 asked at position
// 90 of 100 gives 10. The subtraction cannot wrap, because all three callbacks keep `position` at
// or below `size`.
OPJ_OFF_T SkipJpx(OPJ_OFF_T count, void* user) {
  auto* state = static_cast<JpxStreamState*>(user);
  if (!state || count < 0) return -1;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), state->size - state->position);
  state->position += n;
  return static_cast<OPJ_OFF_T>(n);
}

// Takes an absolute position. One equal to `size` is accepted, and the next read then reports the
// end; a refused seek leaves the state as it was.
OPJ_BOOL SeekJpx(OPJ_OFF_T position, void* user) {
  auto* state = static_cast<JpxStreamState*>(user);
  if (!state || position < 0 || static_cast<std::uint64_t>(position) > state->size) return OPJ_FALSE;
  state->position = static_cast<std::uint64_t>(position);
  return OPJ_TRUE;
}

// Drops OpenJPEG's messages; failures are noticed through return values alone.
void IgnoreMessage(const char*, void*) {}

// Releases whatever exists on every path.
struct OpenJpegHandles {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  // Null handles are skipped, so a return at any stage frees just what exists by then. A copy of
  // this struct would free the same handles twice, so keep it a single local.
  ~OpenJpegHandles() {
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
  }
};

constexpr std::uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// One component value at image pixel (x, y), rescaled to 8 bits.
struct ComponentReader {
  const opj_image_comp_t* comp = nullptr;
  std::uint32_t image_x0 = 0;
  std::uint32_t image_y0 = 0;
  // When false, Fetch returns 0 for every pixel, so its divisions and its `w - 1` and `h - 1`
  // never meet a zero.
  bool usable = false;
  std::int64_t max_value = 0;
  // Moves signed values into the unsigned range: signed 8-bit data from -128 to 127 gets 128 added
  // and becomes 0 to 255.
  std::int64_t offset = 0;

  ComponentReader(const opj_image_comp_t& c, std::uint32_t x0, std::uint32_t y0)
      : comp(&c), image_x0(x0), image_y0(y0) {
    // A precision of at least 1 keeps `prec - 1` and the divisor `max_value` valid.
    usable = c.w != 0 && c.h != 0 && c.dx != 0 && c.dy != 0 && c.data != nullptr && c.prec != 0 && c.prec <= 31;
    if (usable) {
      max_value = (std::int64_t{1} << c.prec) - 1;
      offset = c.sgnd ? (std::int64_t{1} << (c.prec - 1)) : 0;
    }
  }

  // Several image pixels share one value when the component is subsampled: with dx 2 and both
  // origins 0, x = 10 and x = 11 both read column 5.
  std::uint8_t Fetch(std::uint64_t x, std::uint64_t y) const {
    if (!usable) return 0;
    const std::uint64_t gx = x + image_x0;
    const std::uint64_t gy = y + image_y0;
    // These are unsigned, so a pixel before the component's origin must be caught before
    // subtracting; it takes the first column.
    std::uint64_t column = gx > comp->x0 ? (gx - comp->x0) / comp->dx : 0;
    std::uint64_t row = gy > comp->y0 ? (gy - comp->y0) / comp->dy : 0;
    // Repeats the last column and row where the component's grid ends before the image does.
    column = std::min<std::uint64_t>(column, comp->w - 1);
    row = std::min<std::uint64_t>(row, comp->h - 1);
    std::int64_t v = std::int64_t{comp->data[row * comp->w + column]} + offset;
    v = std::clamp<std::int64_t>(v, 0, max_value);
    // Rounds to nearest. A 12-bit 2048 gives (522240 + 2047) / 4095 = 128, and unsigned 8-bit
    // values come out unchanged. The 64-bit type is needed because a 31-bit value times 255
    // overflows 32 bits.
    return static_cast<std::uint8_t>((v * 255 + max_value / 2) / max_value);
  }
};

// Clamps before the cast, since converting a double outside the range of the target type is
// undefined.
std::uint8_t ClampRound(double v) {
  const double r = std::round(v);  // half away from zero
  return static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
}

core::ErrorResult Fail(core::ErrorCode code, const char* message) { return core::MakeErrorResult(code, message); }

}  // namespace

core::Result<JpxSamples> DecodeJpx(std::span<const std::uint8_t> data, std::uint64_t limit,
                                   bool preserve_components) {
  if (data.empty()) return Fail(core::MalformedPdf, "JPX image data is empty");
  // The stream keeps a pointer to `state`. Declared before `h`, it is destroyed after the stream
  // that uses it.
  JpxStreamState state{data.data(), data.size(), 0};
  OpenJpegHandles h;
  h.stream = opj_stream_create(1048576, OPJ_TRUE);
  if (!h.stream) return Fail(core::Internal, "Unable to create the JPX input stream");
  opj_stream_set_user_data(h.stream, &state, nullptr);
  opj_stream_set_user_data_length(h.stream, data.size());
  opj_stream_set_read_function(h.stream, ReadJpx);
  opj_stream_set_skip_function(h.stream, SkipJpx);
  opj_stream_set_seek_function(h.stream, SeekJpx);
  // The length test comes first so that memcmp does not read past short data.
  const bool jp2 = data.size() > 11 && std::memcmp(data.data(), kJp2Signature, 12) == 0;
  h.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!h.codec) return Fail(core::Internal, "Unable to create the JPX decoder");
  opj_set_info_handler(h.codec, IgnoreMessage, nullptr);
  opj_set_warning_handler(h.codec, IgnoreMessage, nullptr);
  opj_set_error_handler(h.codec, IgnoreMessage, nullptr);
  opj_dparameters_t parameters;
  std::memset(&parameters, 0, sizeof(parameters));
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(h.codec, &parameters)) return Fail(core::MalformedPdf, "Unable to initialize the JPX decoder");
  // OpenJPEG allocates the image here, and `h` then owns it, also when a later step fails.
  if (!opj_read_header(h.stream, h.codec, &h.image) || !h.image) {
    return Fail(core::MalformedPdf, "Unable to read the JPX image header");
  }
  {
    // OpenJPEG allocates one 32-bit plane per component at full image size
    // while decoding: refuse an image over the limit before that happens.
    const opj_image_t* image = h.image;
    if (image->x1 > image->x0 && image->y1 > image->y0 && image->numcomps > 0) {
      const std::uint64_t pixels = std::uint64_t{image->x1 - image->x0} * (image->y1 - image->y0);
      const std::uint64_t per_pixel = std::uint64_t{image->numcomps} * 4;
      // Dividing the limit avoids overflow in the product. Three components take 12 bytes per
      // pixel, so a limit of 1,200,000 allows 100,000 pixels.
      if (pixels > limit / per_pixel) return Fail(core::LimitExceeded, "Decoded JPX samples exceed the configured limit");
    }
  }
  if (!opj_decode(h.codec, h.stream, h.image) || !opj_end_decompress(h.codec, h.stream)) {
    return Fail(core::MalformedPdf, "Unable to decode the JPX image data");
  }

  const opj_image_t* image = h.image;
  const std::uint32_t n = image->numcomps;
  // Without `preserve_components` the largest layout handled below is CMYK plus alpha, hence five.
  if (image->x0 >= image->x1 || image->y0 >= image->y1 || n == 0 || n > (preserve_components ? 8u : 5u) ||
      !image->comps) {
    return Fail(core::Unsupported, "JPX image dimensions or component count are unsupported");
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!image->comps[i].data) return Fail(core::Unsupported, "JPX image dimensions or component count are unsupported");
  }
  JpxSamples out;
  out.width = image->x1 - image->x0;
  out.height = image->y1 - image->y0;
  const std::uint64_t pixels = std::uint64_t{out.width} * out.height;
  std::vector<ComponentReader> readers;
  readers.reserve(n);
  // The readers keep pointers into `image->comps`, so they are valid only while `h` holds the
  // image.
  for (std::uint32_t i = 0; i < n; ++i) readers.emplace_back(image->comps[i], image->x0, image->y0);
  auto is_8bit_unsigned = [&](std::uint32_t i) { return image->comps[i].prec == 8 && !image->comps[i].sgnd; };

  if (preserve_components) {
    std::uint32_t alpha_count = 0;
    for (std::uint32_t i = 0; i < n; ++i) alpha_count += image->comps[i].alpha != 0;
    // There is one alpha plane, so a second alpha component has no place, and an image of alpha
    // alone would leave zero colour channels.
    if (alpha_count > 1 || alpha_count == n) {
      return Fail(core::Unsupported, "Raw JPX component preservation does not support multiple alpha components");
    }
    // Dividing by `n` counts the alpha plane along with the colour samples.
    if (pixels > limit / n) return Fail(core::LimitExceeded, "Decoded JPX samples exceed the configured limit");
    out.channels = n - alpha_count;
    out.direct = true;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!image->comps[i].alpha && !is_8bit_unsigned(i)) out.direct = false;
    }
    out.samples.resize(pixels * out.channels);
    if (alpha_count) out.alpha.resize(pixels);
    std::uint8_t* s = out.samples.data();
    for (std::uint64_t y = 0; y < out.height; ++y) {
      for (std::uint64_t x = 0; x < out.width; ++x) {
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint8_t v = readers[i].Fetch(x, y);
          // Alpha may sit at any index. The write pointer moves for colour components only, which
          // keeps those packed in their original order.
          if (image->comps[i].alpha) {
            out.alpha[y * out.width + x] = v;
          } else {
            *s++ = v;
          }
        }
      }
    }
    return core::MakeValueResult(std::move(out));
  }

  enum class Layout { Grey, GreyAlpha, Color, ColorAlpha, Cmyk, CmykAlpha };
  Layout layout;
  // Just the last component's alpha flag decides, and only for two, four or five components. Four
  // without the flag are read as CMYK; two or five without it are refused.
  if (n == 1) {
    layout = Layout::Grey;
  } else if (n == 2 && image->comps[1].alpha) {
    layout = Layout::GreyAlpha;
  } else if (n == 3) {
    layout = Layout::Color;
  } else if (n == 4 && image->comps[3].alpha) {
    layout = Layout::ColorAlpha;
  } else if (n == 4) {
    layout = Layout::Cmyk;
  } else if (n == 5 && image->comps[4].alpha) {
    layout = Layout::CmykAlpha;
  } else {
    return Fail(core::Unsupported, "JPX image component layout is unsupported");
  }
  // CMYK counts three channels because it is converted to RGB, and each layout with alpha becomes
  // RGBA, GreyAlpha included.
  out.channels = (layout == Layout::Grey) ? 1 : (layout == Layout::Color || layout == Layout::Cmyk) ? 3 : 4;
  if (pixels > limit / out.channels) return Fail(core::LimitExceeded, "Decoded JPX samples exceed the configured limit");
  const bool sycc = image->color_space == OPJ_CLRSPC_SYCC;
  // Alpha layouts, CMYK and sYCC are not direct, since their output is rearranged or converted.
  out.direct = (n == 1 || n == 3) && !sycc;
  for (std::uint32_t i = 0; i < n && out.direct; ++i) out.direct = is_8bit_unsigned(i);
  out.samples.resize(pixels * out.channels);
  std::uint8_t* s = out.samples.data();
  for (std::uint64_t y = 0; y < out.height; ++y) {
    for (std::uint64_t x = 0; x < out.width; ++x) {
      // Grey and GreyAlpha must leave the loop body early: they have no third component for the
      // reads below.
      if (layout == Layout::Grey) {
        *s++ = readers[0].Fetch(x, y);
        continue;
      }
      if (layout == Layout::GreyAlpha) {
        const std::uint8_t g = readers[0].Fetch(x, y);
        s[0] = s[1] = s[2] = g;
        s[3] = readers[1].Fetch(x, y);
        s += 4;
        continue;
      }
      const int c1 = readers[0].Fetch(x, y);
      const int c2 = readers[1].Fetch(x, y);
      const int c3 = readers[2].Fetch(x, y);
      if (sycc) {
        // Chroma is centred on 128, so 128 in both c2 and c3 gives the grey c1. With c1 = 100, c2
        // = 128 and c3 = 228 the result is 240, 29, 100.
        s[0] = ClampRound(c1 + 1.402 * (c3 - 128));
        s[1] = ClampRound(c1 - 0.344136 * (c2 - 128) - 0.714136 * (c3 - 128));
        s[2] = ClampRound(c1 + 1.772 * (c2 - 128));
      } else if (layout == Layout::Cmyk || layout == Layout::CmykAlpha) {
        // `k` is the light that black lets through. With c1 = 55 and k = 128, red is (200 * 128 +
        // 127) / 255 = 100.
        const int k = 255 - readers[3].Fetch(x, y);
        s[0] = static_cast<std::uint8_t>(((255 - c1) * k + 127) / 255);
        s[1] = static_cast<std::uint8_t>(((255 - c2) * k + 127) / 255);
        s[2] = static_cast<std::uint8_t>(((255 - c3) * k + 127) / 255);
      } else {
        s[0] = static_cast<std::uint8_t>(c1);
        s[1] = static_cast<std::uint8_t>(c2);
        s[2] = static_cast<std::uint8_t>(c3);
      }
      if (layout == Layout::ColorAlpha) s[3] = readers[3].Fetch(x, y);
      if (layout == Layout::CmykAlpha) s[3] = readers[4].Fetch(x, y);
      s += out.channels;
    }
  }
  return core::MakeValueResult(std::move(out));
}

namespace {
// Divides with rounding: c = 64 at a = 128 gives 128. A colour above its alpha would pass 255 and
// is capped; zero alpha holds no colour to restore and would divide by zero.
std::uint8_t Unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  return static_cast<std::uint8_t>(std::min<unsigned>(255u, (c * 255u + a / 2u) / a));
}
}  // namespace

void ApplyAlphaMode(JpxSamples& samples, int mode) {
  if (!samples.alpha.empty()) {
    // A plane that does not match the samples is dropped whatever the mode, and the colour samples
    // stay untouched.
    if (samples.channels == 0 || samples.samples.size() != samples.alpha.size() * samples.channels) {
      samples.alpha.clear();
      return;
    }
    if (mode == 1) return;
    if (mode == 2) {
      std::uint8_t* s = samples.samples.data();
      for (std::uint8_t a : samples.alpha) {
        for (std::uint32_t c = 0; c < samples.channels; ++c, ++s) *s = Unpremultiply(*s, a);
      }
      return;
    }
    samples.alpha.clear();
    return;
  }
  // With no separate plane, alpha can only be the fourth interleaved channel; other channel counts
  // are left alone.
  if (samples.channels != 4 || samples.samples.size() % 4 != 0 || mode == 1) return;
  if (mode == 2) {
    for (std::size_t i = 0; i < samples.samples.size(); i += 4) {
      const std::uint8_t a = samples.samples[i + 3];
      for (int c = 0; c < 3; ++c) samples.samples[i + c] = Unpremultiply(samples.samples[i + c], a);
    }
    return;
  }
  const std::size_t pixels = samples.samples.size() / 4;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Packs RGBA to RGB in place, front to back. Writing at i * 3 never gets ahead of reading at i
    // * 4, but the ranges can overlap (pixel 1 moves bytes 4-6 to 3-5), so memmove is needed.
    std::memmove(samples.samples.data() + i * 3, samples.samples.data() + i * 4, 3);
  }
  samples.samples.resize(pixels * 3);
  samples.channels = 3;
}

}  // namespace nxpdf::pdf
