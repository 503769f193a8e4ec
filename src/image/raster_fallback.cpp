// Raster fallback: encoded pictures back to RGBA by their extension.
#include "image/raster_fallback.h"

#include "image/ccitt_tiff.h"
#include "image/cmyk.h"
#include "image/jpeg.h"

namespace nxpdf::pdf {
namespace {

core::Result<RgbaBitmap> JpegToRgba(std::span<const std::uint8_t> encoded, std::uint64_t limit) {
  auto decoded = DecodeJpeg(encoded, limit, false);
  if (!decoded) return core::PropagateError<RgbaBitmap>(decoded);
  const JpegSamples& jpeg = decoded.value();
  const std::uint64_t pixels = std::uint64_t{jpeg.width} * jpeg.height;
  if (pixels > limit / 4) {
    return core::MakeErrorResult(core::LimitExceeded, "Decoded JPEG raster exceeds the RGBA limit");
  }
  RgbaBitmap bitmap;
  bitmap.width = jpeg.width;
  bitmap.height = jpeg.height;
  bitmap.pixels.resize(pixels * 4);
  const std::uint8_t* in = jpeg.samples.data();
  std::uint8_t* out = bitmap.pixels.data();
  if (jpeg.channels == 1) {
    for (std::uint64_t i = 0; i < pixels; ++i, out += 4) {
      out[0] = out[1] = out[2] = in[i];
      out[3] = 255;
    }
  } else if (jpeg.channels == 3) {
    for (std::uint64_t i = 0; i < pixels; ++i, out += 4, in += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  } else {
    // CMYK pictures display through the DeviceCMYK table. A file with an
    // Adobe segment stores its inks inverted, as every stand-alone reader of
    // such a file (Word among them) assumes.
    const std::uint8_t flip = jpeg.adobe_marker ? 0xFF : 0x00;
    for (std::uint64_t i = 0; i < pixels; ++i, out += 4, in += 4) {
      CmykToRgbLookup(out, in[0] ^ flip, in[1] ^ flip, in[2] ^ flip, in[3] ^ flip);
      out[3] = 255;
    }
  }
  return core::MakeValueResult(std::move(bitmap));
}

}  // namespace

core::Result<RgbaBitmap> DecodeRasterFallback(std::string_view extension, std::span<const std::uint8_t> encoded,
                                              std::uint64_t limit) {
  if (extension == "png") return DecodePng(encoded, limit);
  if (extension == "jpg" || extension == "jpeg") return JpegToRgba(encoded, limit);
  if (extension == "tif" || extension == "tiff") return ReadCcittTiff(encoded, limit);
  return core::MakeErrorResult(core::Unsupported, "The encoded image format has no raster fallback decoder");
}

}  // namespace nxpdf::pdf
