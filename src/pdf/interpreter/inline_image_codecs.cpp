/*
 * Inline images whose last filter is an image codec (JPEG 2000, JPEG, JBIG2 or CCITT) are decoded
 * here. Each entry point first undoes the filters in front of the codec, then either keeps a
 * compact encoded form or decodes to samples and writes a PNG. On the sample path the colour key
 * is compared with the samples before Decode changes them, Decode or an ICC Range comes next, and
 * colour conversion follows. CodecPicture carries samples, channel count and alpha through those
 * steps. Limits are tested by division before buffers are allocated, and an error ends the decode.
 */
#include <algorithm>
#include <cmath>

#include "color/alpha.h"
#include "color/content_color.h"
#include "color/srgb.h"
#include "image/ccitt.h"
#include "image/ccitt_tiff.h"
#include "image/image_samples.h"
#include "image/jbig2.h"
#include "image/jpeg.h"
#include "image/jpx.h"
#include "pdf/interpreter/inline_image_decoding.h"

namespace nxpdf::pdf {

namespace {

// An ErrorResult converts to whichever Result type the caller returns, so one helper serves
// functions with different value types.
core::ErrorResult Fail(core::ErrorCode code, const char* message) { return core::MakeErrorResult(code, message); }

// A colour space is written either as a bare name or as an array led by its name, so /DeviceRGB
// and [/ICCBased ...] both give a family. An empty array or a first element that is no name gives
// null.
const std::string* FamilyName(const Object* value) {
  if (const std::string* name = AsPdfName(value)) return name;
  const PdfArray* array = AsPdfArray(value);
  return array != nullptr && !array->empty() ? AsPdfName(&array->front()) : nullptr;
}

// The colour space as written wins. The resolved space is consulted only when the written value
// yields no parameters, for instance because it is a plain name.
CodecColorParameters ResolveCodecColorParameters(const Object* value, const ContentColorSpace* resolved) {
  CodecColorParameters parameters = ReadCodecColorParameters(value, true);
  if (parameters.any() || resolved == nullptr) return parameters;
  switch (resolved->kind) {
    case kCalGray: parameters.cal_gray = resolved->cal_gray; break;
    case kCalRgb: parameters.cal_rgb = resolved->cal_rgb; break;
    case kLab: parameters.lab = resolved->lab; break;
    case kIccBased:
      // An ICC space with another component count or no profile leaves the parameters empty, so
      // ConvertCodecColor has no ICC conversion to apply.
      if ((resolved->components == 1 || resolved->components == 3 || resolved->components == 4) &&
          !resolved->icc_profile.empty()) {
        // The pairs are flattened to low, high, low, high, which is the layout ApplyIccRange
        // indexes. Three components give six numbers.
        IccParameters icc{resolved->components, resolved->icc_profile, {}};
        for (const auto& [low, high] : resolved->icc_ranges) {
          icc.range.push_back(low);
          icc.range.push_back(high);
        }
        parameters.icc = std::move(icc);
      }
      break;
    // Device, Indexed, Separation and DeviceN spaces have no entry in these parameters; IsCmyk and
    // SpecialSpace look at the kinds that matter here.
    default: break;
  }
  return parameters;
}

// Separation and DeviceN colours need the whole resolved space for conversion, so a shared pointer
// to it is handed on. Null means that no such conversion applies.
std::shared_ptr<const ContentColorSpace> SpecialSpace(const InlineImageContext& context) {
  const auto& space = context.resolved_color_space;
  return space && (space->kind == kSeparation || space->kind == kDeviceN) ? space : nullptr;
}

// A readable family name decides alone. The resolved space is asked only when the image has no
// name to read.
bool IsCmyk(const InlineImageHeader& header, const InlineImageContext& context) {
  const std::string* family = FamilyName(header.color_space);
  if (family != nullptr) return *family == "CMYK" || *family == "DeviceCMYK";
  return context.resolved_color_space && context.resolved_color_space->kind == kDeviceCmyk;
}

// Builds one alpha byte per pixel: 0 when all components lie inside their ranges, ends included,
// and 255 otherwise. With Mask [250 255 250 255 250 255], pixel (252, 255, 250) becomes
// transparent and (252, 249, 250) stays opaque. Callers must run it before Decode, because the
// ranges refer to the samples as the codec delivered them.
core::Result<InlineBytes> ColorKeyAlphaForSamples(const PdfDictionary& dictionary, std::uint32_t components,
                                                  std::span<const std::uint8_t> samples) {
  const PdfArray* mask = AsPdfArray(FindPdfDictionaryValue(dictionary, "Mask"));
  if (mask == nullptr) return Fail(core::MalformedPdf, "Inline image color-key Mask is not an array");
  // Zero is tested first, since the remainder by zero is undefined.
  if (components == 0 || samples.size() % components != 0) {
    return Fail(core::MalformedPdf, "Inline image color-key samples have invalid component dimensions");
  }
  if (mask->size() != 2ull * components) {
    return Fail(core::MalformedPdf, "Inline image color-key Mask has the wrong number of ranges");
  }
  std::vector<std::int64_t> ranges;
  for (std::size_t i = 0; i < mask->size(); i += 2) {
    auto low = AsPdfInteger(&(*mask)[i]);
    auto high = AsPdfInteger(&(*mask)[i + 1]);
    // Samples are bytes at this point, so 255 is the highest bound a range may have.
    if (!low || !high || *low < 0 || *low > *high || *high > 255) {
      return Fail(core::MalformedPdf, "Inline image color-key Mask contains an invalid range");
    }
    ranges.push_back(*low);
    ranges.push_back(*high);
  }
  InlineBytes alpha(samples.size() / components, 255);
  for (std::size_t p = 0; p < alpha.size(); ++p) {
    bool inside = true;
    // The loop ends at the first component outside its range, as one miss keeps the pixel opaque.
    for (std::size_t c = 0; c < components && inside; ++c) {
      const std::uint8_t s = samples[p * components + c];
      inside = s >= ranges[2 * c] && s <= ranges[2 * c + 1];
    }
    if (inside) alpha[p] = 0;
  }
  return core::MakeValueResult(std::move(alpha));
}

// Changes the samples in place. A missing or empty Decode array leaves them alone; otherwise there
// must be one pair for each component.
core::Result<void> ApplyDeviceDecode(const PdfDictionary& dictionary, std::uint32_t components,
                                     std::span<std::uint8_t> samples) {
  auto decode = ReadInlineDecodeArray(dictionary);
  if (!decode) return core::PropagateError<void>(decode);
  const std::vector<double>& d = decode.value();
  if (d.empty()) return core::MakeValueResult();
  if (components == 0 || samples.size() % components != 0 || d.size() != 2ull * components) {
    return Fail(core::MalformedPdf, "Inline image Decode array does not match image components");
  }
  // These comparisons would let a NaN through, but ReadInlineDecodeArray has already refused
  // numbers that are not finite.
  if (std::any_of(d.begin(), d.end(), [](double v) { return v < 0.0 || v > 1.0; })) {
    return Fail(core::Unsupported, "Inline image Decode array is outside the supported device-color range");
  }
  ApplyDecodePairs(samples, components, d);
  return core::MakeValueResult();
}

// Feeds the ICC Range through the same mapping as a Decode array. Callers use it only when the
// image has no Decode entry, so the two are not applied on top of each other.
core::Result<void> ApplyIccRange(std::span<const double> range, std::uint32_t components,
                                 std::span<std::uint8_t> samples) {
  if (range.empty()) return core::MakeValueResult();
  if (components == 0 || samples.size() % components != 0 || range.size() != 2ull * components) {
    return Fail(core::MalformedPdf, "Inline JPEG ICCBased Range does not match image components");
  }
  for (std::size_t i = 0; i < range.size(); i += 2) {
    // The negated comparison refuses equal bounds as well as inverted ones, so every pair spans a
    // real interval.
    if (!std::isfinite(range[i]) || !std::isfinite(range[i + 1]) || !(range[i] < range[i + 1])) {
      return Fail(core::MalformedPdf, "Inline JPEG ICCBased Range is invalid");
    }
  }
  ApplyDecodePairs(samples, components, range);
  return core::MakeValueResult();
}

// Decoded codec samples on their way to a picture.
struct CodecPicture {
  // JPEG and JPEG 2000 fill in the size found by the decoder, which may differ from the
  // dictionary's; bilevel pictures use the dictionary's size.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Channels per pixel in `samples`. It has to change together with them, because the later steps
  // use it to split the bytes into pixels.
  std::uint32_t components = 0;
  // Interleaved, one byte per component: the three components of an RGB pixel lie side by side.
  InlineBytes samples;
  // One byte per pixel, or empty when the picture has no transparency. FinishCodecPicture chooses
  // between plain samples and RGBA by that emptiness.
  InlineBytes alpha;
};

// The colour step shared by the JPEG and JPEG 2000 paths; `codec` names
// the codec in the messages ("JPEG" or "JPX").
core::Result<void> ConvertCodecColor(CodecPicture& picture, const ContentColorSpace* special,
                                     const CodecColorParameters& parameters, const std::string& codec,
                                     std::uint64_t limit) {
  // Puts the family and the codec into one message, such as "Inline JPX Lab ColorSpace does not
  // match its JPX components".
  auto mismatch = [&codec](const char* family) {
    return core::MakeErrorResult(core::MalformedPdf, "Inline " + codec + " " + family +
                                                         " ColorSpace does not match its " + codec + " components");
  };
  // This empty success value is a placeholder. Each converting branch replaces it, and the branch
  // without conversion returns before it could overwrite the samples.
  core::Result<InlineBytes> converted = core::MakeValueResult(InlineBytes());
  if (special != nullptr) {
    if (picture.components != special->components) return mismatch("special");
    const std::uint64_t pixels = static_cast<std::uint64_t>(picture.width) * picture.height;
    // Dividing the limit avoids an overflow in `pixels * 3`. With a limit of 100 bytes, 33 pixels
    // (99 bytes) pass and 34 are refused.
    if (limit / 3 < pixels) {
      return core::MakeErrorResult(core::LimitExceeded,
                                   "Inline " + codec + " special-color RGB expansion exceeds the configured limit");
    }
    InlineBytes rgb(pixels * 3);
    const std::span<const std::uint8_t> samples = picture.samples;
    for (std::uint64_t i = 0; i < pixels; ++i) {
      // Each pixel goes through the conversion on its own, so the samples must hold `components`
      // bytes for every pixel. One colour that cannot be converted fails the whole picture.
      auto color = ConvertIndexedLookupEntry(*special, samples.subspan(i * picture.components, picture.components));
      if (!color) return core::PropagateError<void>(color);
      rgb[3 * i] = color.value().red;
      rgb[3 * i + 1] = color.value().green;
      rgb[3 * i + 2] = color.value().blue;
    }
    converted = core::MakeValueResult(std::move(rgb));
  } else if (parameters.cal_gray) {
    if (picture.components != 1) return mismatch("CalGray");
    converted = ConvertCalGraySamples(picture.samples, *parameters.cal_gray, limit);
  } else if (parameters.cal_rgb) {
    if (picture.components != 3) return mismatch("CalRGB");
    converted = ConvertCalRgbSamples(picture.samples, *parameters.cal_rgb, limit);
  } else if (parameters.lab) {
    if (picture.components != 3) return mismatch("Lab");
    converted = ConvertLabSamples(picture.samples, *parameters.lab, limit);
  } else if (parameters.icc) {
    if (picture.components != parameters.icc->n) return mismatch("ICCBased");
    converted = ConvertIccBasedSamples(picture.samples, picture.components, parameters.icc->profile, limit);
  } else {
    // No colour parameters apply: samples and channel count stay as the codec or an earlier step
    // left them.
    return core::MakeValueResult();
  }
  if (!converted) return core::PropagateError<void>(converted);
  picture.samples = std::move(converted.value());
  // Every conversion above ends in RGB, whatever the source had, so a CalGray picture goes from
  // one channel to three here.
  picture.components = 3;
  return core::MakeValueResult();
}

// Without alpha the picture keeps its channel count. With alpha, grey or RGB samples are merged
// into four-channel RGBA before encoding.
core::Result<ImageResource> FinishCodecPicture(const CodecPicture& picture, std::uint64_t limit) {
  if (picture.alpha.empty()) {
    return EncodeInlinePicture(picture.width, picture.height, picture.components, picture.samples, limit);
  }
  auto rgba = MergeAlphaIntoRgba(picture.samples, picture.components, picture.alpha, limit);
  if (!rgba) return core::PropagateError<ImageResource>(rgba);
  return EncodeInlinePicture(picture.width, picture.height, 4, rgba.value(), limit);
}

// A bilevel image has one component and so one pair. An absent or empty array means (0, 1), which
// callers compare against to see whether the samples need changing. The message comes from the
// caller because it names the codec.
core::Result<std::pair<double, double>> ReadBilevelDecodePair(const PdfDictionary& dictionary, const char* message) {
  auto decode = ReadInlineDecodeArray(dictionary);
  if (!decode) return core::PropagateError<std::pair<double, double>>(decode);
  if (decode.value().empty()) return core::MakeValueResult(std::pair{0.0, 1.0});
  if (decode.value().size() != 2) return Fail(core::MalformedPdf, message);
  return core::MakeValueResult(std::pair{decode.value()[0], decode.value()[1]});
}

// Bilevel samples (1 set, 0 clear) through a Decode pair and colour key.
core::Result<ImageResource> ExpandBilevelPicture(std::span<const std::uint8_t> bits, const InlineImageHeader& header,
                                                 std::pair<double, double> pair,
                                                 std::optional<std::pair<std::uint8_t, std::uint8_t>> key,
                                                 std::uint64_t limit) {
  // The Decode pair and the colour key go in together, and both the grey samples and the alpha
  // plane come out of this one call.
  auto planes = ExpandBilevelSamples(bits, pair.first, pair.second, key, limit);
  if (!planes) return core::PropagateError<ImageResource>(planes);
  CodecPicture picture{header.width, header.height, 1, std::move(planes.value().samples),
                       std::move(planes.value().alpha)};
  return FinishCodecPicture(picture, limit);
}

// One component of one bit limits the key to the values 0 and 1, so the casts to a byte lose
// nothing. No Mask entry gives no key, which differs from a key of (0, 0).
core::Result<std::optional<std::pair<std::uint8_t, std::uint8_t>>> BilevelColorKey(const PdfDictionary& dictionary) {
  auto ranges = ReadColorKeyRanges(dictionary, 1, 1);
  if (!ranges) return core::PropagateError<std::optional<std::pair<std::uint8_t, std::uint8_t>>>(ranges);
  std::optional<std::pair<std::uint8_t, std::uint8_t>> key;
  if (ranges.value().size() >= 2) {
    key.emplace(static_cast<std::uint8_t>(ranges.value()[0]), static_cast<std::uint8_t>(ranges.value()[1]));
  }
  return core::MakeValueResult(key);
}

// The data the codec reads: every filter before it undone.
core::Result<InlineBytes> DecodeCodecInput(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                           const InlineImageHeader& header, std::uint64_t components,
                                           std::uint32_t default_bits, std::uint64_t limit) {
  // Stopping at `size() - 1` leaves the codec's own filter undone: for [ASCII85Decode DCTDecode]
  // only the first is run. The list must not be empty or the subtraction would wrap;
  // DecodeInlineImage guarantees that by choosing these decoders from the last name. The whole
  // list is still passed, because DecodeParms is indexed against it.
  return DecodeInlineFilterChain(dictionary, data, header.filters, header.filters.size() - 1, header.width,
                                 components, header.bits.value_or(default_bits), limit);
}

}  // namespace

// JPEG 2000 always ends as a PNG here. Transparency may come from the codestream, from a colour
// key or from both.
core::Result<ImageResource> DecodeInlineJpx(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                            const InlineImageHeader& header, const InlineImageContext& context) {
  if (header.image_mask) return Fail(core::Unsupported, "JPXDecode cannot be used for an inline image mask");
  const std::uint64_t limit = context.limit;
  // Three components of 8 bits are only fallbacks for predictor settings of the filters in front
  // of the codec; the picture's real channel count comes from the decoder.
  auto encoded = DecodeCodecInput(dictionary, data, header, 3, 8, limit);
  if (!encoded) return core::PropagateError<ImageResource>(encoded);
  const CodecColorParameters parameters =
      ResolveCodecColorParameters(header.color_space, context.resolved_color_space.get());
  const std::shared_ptr<const ContentColorSpace> special = SpecialSpace(context);
  // The flag is true when ConvertCodecColor will have a colour space to apply to the samples
  // further down.
  auto decoded = DecodeJpx(encoded.value(), limit, parameters.any() || special != nullptr);
  if (!decoded) return core::PropagateError<ImageResource>(decoded);
  JpxSamples jpx = std::move(decoded.value());
  std::optional<std::int64_t> mode = AsPdfInteger(FindPdfDictionaryValue(dictionary, "SMaskInData"));
  // Only 1 and 2 are passed on; an absent entry or another number counts as 0. Comparing an empty
  // optional with a number is false, so `*mode` is read only when it holds a value.
  ApplyAlphaMode(jpx, mode == 1 || mode == 2 ? static_cast<int>(*mode) : 0);
  CodecPicture picture{jpx.width, jpx.height, jpx.channels, std::move(jpx.samples), std::move(jpx.alpha)};
  const bool has_mask = FindPdfDictionaryValue(dictionary, "Mask") != nullptr;
  const bool has_decode = FullOrAbbreviated(dictionary, "Decode", "D") != nullptr;
  if (has_mask || has_decode) {
    // Mask ranges and Decode pairs refer to component values as stored, so they are refused when
    // the decoder did not deliver the components directly.
    if (!jpx.direct) {
      return Fail(core::Unsupported, "Inline JPX Mask or Decode requires direct unsigned 8-bit components");
    }
    if (has_mask) {
      // The key has to be taken before Decode below rewrites the samples it is compared with.
      auto key = ColorKeyAlphaForSamples(dictionary, picture.components, picture.samples);
      if (!key) return core::PropagateError<ImageResource>(key);
      if (picture.alpha.empty()) {
        picture.alpha = std::move(key.value());
      } else {
        // Both sources of transparency count, so the key is combined with the codec's alpha
        // instead of replacing it.
        auto combined = CombineAlphaPlanes(picture.alpha, key.value(), limit);
        if (!combined) return core::PropagateError<ImageResource>(combined);
        picture.alpha = std::move(combined.value());
      }
    }
    // Lab is left out because its a* and b* pairs normally lie outside 0 to 1, which
    // ApplyDeviceDecode refuses. ApplyLabDecode handles them below.
    if (has_decode && !parameters.lab) {
      auto applied = ApplyDeviceDecode(dictionary, picture.components, picture.samples);
      if (!applied) return core::PropagateError<ImageResource>(applied);
    }
  }
  if (parameters.lab) {
    // Without a Decode entry this call changes nothing, so it needs no test of `has_decode`.
    auto applied = ApplyLabDecode(dictionary, *parameters.lab, picture.components, picture.samples);
    if (!applied) return core::PropagateError<ImageResource>(applied);
  } else if (!has_decode && parameters.icc) {
    // The ICC Range acts as the default Decode and therefore gives way to an explicit one.
    auto applied = ApplyIccRange(parameters.icc->range, picture.components, picture.samples);
    if (!applied) return core::PropagateError<ImageResource>(applied);
  }
  // Conversion comes last, since it replaces the components that the key, Decode and Range were
  // written for.
  auto color = ConvertCodecColor(picture, special.get(), parameters, "JPX", limit);
  if (!color) return core::PropagateError<ImageResource>(color);
  return FinishCodecPicture(picture, limit);
}

// A JPEG that needs no change keeps its own bytes, which avoids decoding and a larger PNG.
// Anything that alters samples or colours forces a full decode.
core::Result<ImageResource> DecodeInlineJpeg(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                             const InlineImageHeader& header, const InlineImageContext& context) {
  if (header.image_mask) return Fail(core::Unsupported, "DCTDecode cannot be used for an inline image mask");
  const std::uint64_t limit = context.limit;
  auto encoded = DecodeCodecInput(dictionary, data, header, 3, 8, limit);
  if (!encoded) return core::PropagateError<ImageResource>(encoded);
  // When DCTDecode is the only filter, the chain is a plain copy that checks no limit, so the size
  // is tested here before the bytes can be stored.
  if (encoded.value().size() > limit) return Fail(core::LimitExceeded, "Inline JPEG data exceeds the configured limit");
  const bool has_mask = FindPdfDictionaryValue(dictionary, "Mask") != nullptr;
  const bool has_decode = FullOrAbbreviated(dictionary, "Decode", "D") != nullptr;
  const PdfDictionary* last_parameters =
      FindFilterDecodeParms(dictionary, header.filters.size() - 1, header.filters.size());
  // Only a written ColorTransform of 0 switches the transform off. An absent entry gives an empty
  // optional, which is not equal to 0.
  const bool transform_off =
      last_parameters != nullptr && AsPdfInteger(FindPdfDictionaryValue(*last_parameters, "ColorTransform")) == 0;
  const bool cmyk = IsCmyk(header, context);
  const std::shared_ptr<const ContentColorSpace> special = SpecialSpace(context);
  const CodecColorParameters parameters =
      ResolveCodecColorParameters(header.color_space, context.resolved_color_space.get());
  // Every condition that would change a sample or its colour must be listed here. One left out
  // would be ignored without an error, because the original bytes are stored as they are.
  if (!has_mask && !has_decode && !transform_off && !cmyk && !special && !parameters.any()) {
    return core::MakeValueResult(
        StoreInlinePicture(std::move(encoded.value()), "jpeg", "image/jpeg", header.width, header.height));
  }
  auto decoded = DecodeJpeg(encoded.value(), limit, transform_off);
  if (!decoded) return core::PropagateError<ImageResource>(decoded);
  // From here on the size comes from the JPEG itself, while the stored copy above uses the
  // dictionary's Width and Height.
  CodecPicture picture{decoded.value().width, decoded.value().height, decoded.value().channels,
                       std::move(decoded.value().samples), {}};
  if (has_mask) {
    // Taken before the Decode step for the same reason as in the JPEG 2000 path: the ranges refer
    // to undecoded samples.
    auto key = ColorKeyAlphaForSamples(dictionary, picture.components, picture.samples);
    if (!key) return core::PropagateError<ImageResource>(key);
    picture.alpha = std::move(key.value());
  }
  // Both helpers leave the samples alone when there is no Decode entry. They differ in the values
  // they accept: device pairs stay within 0 to 1, Lab pairs may span 0 to 100 or go below zero.
  auto applied = parameters.lab ? ApplyLabDecode(dictionary, *parameters.lab, picture.components, picture.samples)
                                : ApplyDeviceDecode(dictionary, picture.components, picture.samples);
  if (!applied) return core::PropagateError<ImageResource>(applied);
  if (!has_decode && parameters.icc) {
    auto range = ApplyIccRange(parameters.icc->range, picture.components, picture.samples);
    if (!range) return core::PropagateError<ImageResource>(range);
  }
  // Four channels need an owner. A special space converts them later, DeviceCMYK is converted now,
  // and a four-component ICC profile is left to ConvertCodecColor.
  if (!special && picture.components == 4) {
    if (cmyk) {
      auto rgb = ConvertDeviceCmykSamples(picture.samples, limit);
      if (!rgb) return core::PropagateError<ImageResource>(rgb);
      picture.samples = std::move(rgb.value());
      picture.components = 3;
    } else if (!parameters.icc) {
      // Left unconverted, the four channels would reach the encoder in the place where
      // FinishCodecPicture puts RGBA, and the fourth ink would be taken for alpha.
      return Fail(core::Unsupported, "Inline JPEG CMYK data requires DeviceCMYK ColorSpace");
    }
  }
  auto color = ConvertCodecColor(picture, special.get(), parameters, "JPEG", limit);
  if (!color) return core::PropagateError<ImageResource>(color);
  return FinishCodecPicture(picture, limit);
}

// Three outcomes are possible: a stencil painted in the fill colour, a PNG rebuilt from samples
// when Decode or a colour key changes them, or the codec's own picture.
core::Result<ImageResource> DecodeInlineJbig2(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                              const InlineImageHeader& header, const InlineImageContext& context) {
  const std::uint64_t limit = context.limit;
  const std::size_t last = header.filters.size() - 1;
  auto encoded = DecodeCodecInput(dictionary, data, header, 1, 1, limit);
  if (!encoded) return core::PropagateError<ImageResource>(encoded);
  const PdfDictionary* parameters = FindFilterDecodeParms(dictionary, last, header.filters.size());
  // Globals are segments kept in a separate stream. They are refused up front, as the decoder is
  // given only the inline bytes.
  if (parameters != nullptr && FindPdfDictionaryValue(*parameters, "JBIG2Globals") != nullptr) {
    return Fail(core::Unsupported, "Inline JBIG2 image cannot resolve JBIG2Globals");
  }
  // Read before decoding, so a bad array fails without the cost of running the codec.
  auto pair = ReadBilevelDecodePair(dictionary, "Inline JBIG2 Decode array does not have two entries");
  if (!pair) return core::PropagateError<ImageResource>(pair);
  auto decoded = DecodeJbig2Image({}, encoded.value(), header.width, header.height, false, limit, true);
  if (!decoded) return core::PropagateError<ImageResource>(decoded);
  const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * header.height;
  const InlineBytes& samples = decoded.value().decoded_samples;
  // The steps below take one sample for each pixel of the header's size, so a different count
  // cannot be used.
  if (samples.size() != pixels) return Fail(core::MalformedPdf, "Inline JBIG2 decoder returned incomplete stencil samples");
  const auto [dmin, dmax] = pair.value();
  if (header.image_mask) {
    // RGBA takes four bytes per pixel, and the division keeps the test itself from overflowing.
    if (limit / 4 < pixels) {
      return Fail(core::LimitExceeded, "JBIG2 inline image-mask RGBA expansion exceeds the configured limit");
    }
    InlineBytes alpha(samples.size());
    std::transform(samples.begin(), samples.end(), alpha.begin(), [&](std::uint8_t s) {
      // Dark samples stand for set bits, so `1 - s / 255` recovers the bit before Decode is
      // applied, and the outer subtraction turns the result into coverage. With (0, 1), a sample
      // of 255 is bit 0 and gives 255, painted; a sample of 0 is bit 1 and gives 0, transparent.
      // The pair (1, 0) swaps them.
      return UnitToByte(1.0 - ((1.0 - s / 255.0) * (dmax - dmin) + dmin));
    });
    return EncodeFillColorMask(header.width, header.height, alpha, context);
  }
  auto key = BilevelColorKey(dictionary);
  if (!key) return core::PropagateError<ImageResource>(key);
  // Only a Decode pair other than (0, 1) or a colour key requires new samples; otherwise the
  // codec's picture is kept.
  if (pair.value() != std::pair{0.0, 1.0} || key.value()) {
    InlineBytes bits(samples.size());
    // Turns brightness back into bits as ExpandBilevelPicture expects them: 127 and below become
    // 1, 128 and above become 0.
    std::transform(samples.begin(), samples.end(), bits.begin(), [](std::uint8_t s) { return s < 128 ? 1 : 0; });
    return ExpandBilevelPicture(bits, header, pair.value(), key.value(), limit);
  }
  // The members are moved out of `decoded`, so neither it nor the `samples` reference into it may
  // be used afterwards.
  EncodedImage& codec = decoded.value();
  return core::MakeValueResult(StoreInlinePicture(std::move(codec.encoded_bytes), std::move(codec.extension),
                                                  std::move(codec.media_type), header.width, header.height));
}

// CCITT follows the same three ways as JBIG2, except that unchanged data is wrapped in a TIFF and
// not expanded to pixels.
core::Result<ImageResource> DecodeInlineCcitt(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                              const InlineImageHeader& header, const InlineImageContext& context) {
  const std::uint64_t limit = context.limit;
  const std::size_t last = header.filters.size() - 1;
  auto encoded = DecodeCodecInput(dictionary, data, header, 1, 1, limit);
  if (!encoded) return core::PropagateError<ImageResource>(encoded);
  const PdfDictionary* parameters = FindFilterDecodeParms(dictionary, last, header.filters.size());
  // Missing parameters mean K 0, and GetBooleanEntry accepts the null dictionary in the same way,
  // so the defaults hold without further tests.
  const std::int64_t k =
      parameters != nullptr ? AsPdfInteger(FindPdfDictionaryValue(*parameters, "K")).value_or(0) : 0;
  const bool black_is_1 = GetBooleanEntry(parameters, "BlackIs1", false);
  const bool byte_align = GetBooleanEntry(parameters, "EncodedByteAlign", false);
  const bool end_of_line = GetBooleanEntry(parameters, "EndOfLine", false);
  auto pair = ReadBilevelDecodePair(dictionary, "Inline CCITT Decode array does not have two entries");
  if (!pair) return core::PropagateError<ImageResource>(pair);
  if (header.image_mask) {
    // BlackIs1 and the Decode pair are both handed over, because each can reverse which pixels are
    // painted. The result is already coverage, ready for EncodeFillColorMask.
    auto alpha = ConvertCcittStencilMask(encoded.value(), header.width, header.height, k, end_of_line, byte_align,
                                         black_is_1, pair.value().first, pair.value().second, limit);
    if (!alpha) return core::PropagateError<ImageResource>(alpha);
    // The alpha plane is already within its own check; this one covers the RGBA buffer, which is
    // four times as large.
    if (limit / 4 < alpha.value().size()) {
      return Fail(core::LimitExceeded, "CCITT inline image-mask RGBA expansion exceeds the configured limit");
    }
    return EncodeFillColorMask(header.width, header.height, alpha.value(), context);
  }
  auto key = BilevelColorKey(dictionary);
  if (!key) return core::PropagateError<ImageResource>(key);
  if (pair.value() != std::pair{0.0, 1.0} || key.value()) {
    // The data is expanded to bits only on this path, where a Decode pair or a key must act on
    // single pixels.
    auto bits = ConvertCcittSamples(encoded.value(), header.width, header.height, k, end_of_line, byte_align,
                                    black_is_1, limit);
    if (!bits) return core::PropagateError<ImageResource>(bits);
    return ExpandBilevelPicture(bits.value(), header, pair.value(), key.value(), limit);
  }
  // The sign of K selects the coding: -1 passes (true, false) for Group 4, 0 passes (false, false)
  // for one-dimensional Group 3, and 4 passes (false, true) for mixed Group 3.
  auto tiff = WrapCcittAsTiff(header.width, header.height, k < 0, k > 0, byte_align, black_is_1, encoded.value(),
                              limit);
  if (!tiff) return core::PropagateError<ImageResource>(tiff);
  return core::MakeValueResult(
      StoreInlinePicture(std::move(tiff.value()), "tif", "image/tiff", header.width, header.height));
}

}  // namespace nxpdf::pdf
