/*
 * An inline image's dictionary and data become a finished picture here, and the codec decoders
 * share the helpers in the second half. DecodeInlineImage checks the entries, fills an
 * InlineImageHeader and chooses a decoder by the last filter; anything that is not a codec goes to
 * DecodeSamplePath. There the filters are undone, the packed samples are widened to bytes together
 * with the colour-key plane, Decode is applied, colours become RGB where needed, and the result is
 * written as PNG. The key has to be taken before Decode, and the context's limit bounds the
 * expansions. No state outlives a call.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "color/alpha.h"
#include "color/content_color.h"
#include "color/srgb.h"
#include "image/encoded_image.h"
#include "image/image_samples.h"
#include "pdf/image_masks.h"
#include "pdf/interpreter/inline_image_decoding.h"

namespace nxpdf::pdf {

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

core::ErrorResult Fail(core::ErrorCode code, const char* message) { return core::MakeErrorResult(code, message); }

// An unusable value under the full key does not stop the search: Width 0 together with W 20 gives
// 20. Zero and negative numbers are never accepted, so callers can rely on a result of at least 1.
std::optional<std::uint32_t> U32Entry(const PdfDictionary& dictionary, std::string_view full,
                                      std::string_view abbreviation) {
  for (std::string_view key : {full, abbreviation}) {
    std::optional<std::int64_t> value = AsPdfInteger(FindPdfDictionaryValue(dictionary, key));
    // The upper bound is the largest 32-bit value, so the cast cannot cut anything off.
    if (value && *value >= 1 && *value <= 4294967295) return static_cast<std::uint32_t>(*value);
  }
  return std::nullopt;
}

// Gives "Indexed" for [/Indexed /RGB 1 ...] and "G" for /G. Abbreviations are kept, so callers
// compare against both spellings.
const std::string* FamilyName(const Object* value) {
  if (const std::string* name = AsPdfName(value)) return name;
  const PdfArray* array = AsPdfArray(value);
  return array != nullptr && !array->empty() ? AsPdfName(&array->front()) : nullptr;
}

// These names must match the ones DecodeInlineImage dispatches on. A chain ending in one of them
// never reaches DecodeSamplePath, so a match there means that another filter follows the codec.
bool IsCodecFilter(const std::string& name) {
  return name == "JPXDecode" || name == "DCTDecode" || name == "DCT" || name == "JBIG2Decode" ||
         name == "CCITTFaxDecode" || name == "CCF";
}

// The product is too large exactly when `b` exceeds the maximum divided by `a`. Zero is tested
// first to avoid dividing by it.
std::optional<std::uint64_t> MultiplyChecked(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kU64Max / a) return std::nullopt;
  return a * b;
}

// How samples become colours. kDevice covers grey and RGB, which are written without conversion;
// the others except kMask end as RGB.
enum class Treatment { kMask, kIndexed, kDevice, kCmyk, kCalGray, kCalRgb, kLab, kIcc, kSpecial };

// The treatment decides which other members are filled: the table for kIndexed, `special` for
// kSpecial, and the matching entry of `parameters` for the calibrated, Lab and ICC treatments.
struct SampleColor {
  Treatment treatment = Treatment::kDevice;
  std::uint32_t components = 0;  // 0: unsupported
  std::vector<RgbColor> table;
  CodecColorParameters parameters;
  // Shared ownership keeps the space available for the conversion of each pixel.
  std::shared_ptr<const ContentColorSpace> special;
};

// A mask needs no colour space and is settled first. A resolved space comes next and is final: if
// it cannot be used, the written value is not tried. The result then keeps 0 components, which
// DecodeSamplePath reports as unsupported.
SampleColor ChooseSampleColor(const InlineImageHeader& header, const InlineImageContext& context) {
  SampleColor color;
  if (header.image_mask) {
    color.treatment = Treatment::kMask;
    color.components = 1;
    return color;
  }
  // An Indexed pixel is a single index, hence one component whatever the base space has. An empty
  // table or one with more than 256 colours leaves `color` untouched and so unsupported.
  auto indexed = [&color](const ContentColorSpace& space) {
    if (space.kind != kIndexed || space.color_table.empty() || space.color_table.size() > 256) return;
    color.treatment = Treatment::kIndexed;
    color.components = 1;
    color.table = space.color_table;
  };
  if (const auto& space = context.resolved_color_space) {
    switch (space->kind) {
      case kIndexed: indexed(*space); break;
      case kDeviceGray: color.components = 1; break;
      case kDeviceRgb: color.components = 3; break;
      // A braced assignment replaces the whole structure, so parameters have to be set after it,
      // as the calibrated cases below do.
      case kDeviceCmyk: color = {Treatment::kCmyk, 4, {}, {}, {}}; break;
      case kCalGray:
        color = {Treatment::kCalGray, 1, {}, {}, {}};
        color.parameters.cal_gray = space->cal_gray;
        break;
      case kCalRgb:
        color = {Treatment::kCalRgb, 3, {}, {}, {}};
        color.parameters.cal_rgb = space->cal_rgb;
        break;
      case kLab:
        color = {Treatment::kLab, 3, {}, {}, {}};
        color.parameters.lab = space->lab;
        break;
      case kIccBased:
        // Without a profile or a count of 1, 3 or 4 the image stays unsupported, as the number of
        // samples per pixel would be in doubt.
        if ((space->components == 1 || space->components == 3 || space->components == 4) &&
            !space->icc_profile.empty()) {
          color = {Treatment::kIcc, static_cast<std::uint32_t>(space->components), {}, {}, {}};
          IccParameters icc{space->components, space->icc_profile, {}};
          // Flattened to low, high per component so that the values can stand in for a Decode
          // array.
          for (const auto& [low, high] : space->icc_ranges) {
            icc.range.push_back(low);
            icc.range.push_back(high);
          }
          color.parameters.icc = std::move(icc);
        }
        break;
      case kSeparation:
      case kDeviceN:
        // The component count goes into the row-size arithmetic, so it is bounded before it is
        // narrowed to 32 bits.
        if (space->components >= 1 && space->components <= 32) {
          color = {Treatment::kSpecial, static_cast<std::uint32_t>(space->components), {}, {}, space};
        }
        break;
      default: break;
    }
    return color;
  }
  // Reached only when the interpreter resolved no space, so the colour space must be understood
  // from the object itself.
  const std::string* family = FamilyName(header.color_space);
  if (family == nullptr) return color;
  if (*family == "G" || *family == "DeviceGray") {
    color.components = 1;
  } else if (*family == "RGB" || *family == "DeviceRGB") {
    color.components = 3;
  } else if (*family == "CMYK" || *family == "DeviceCMYK") {
    color = {Treatment::kCmyk, 4, {}, {}, {}};
  } else if (*family == "CalGray" || *family == "CalRGB" || *family == "ICCBased") {
    // `false` asks for the rules of the sample path, which takes no Lab from this function and
    // does not check the order of the Range bounds.
    CodecColorParameters parameters = ReadCodecColorParameters(header.color_space, false);
    if (parameters.cal_gray) color = {Treatment::kCalGray, 1, {}, {}, {}};
    if (parameters.cal_rgb) color = {Treatment::kCalRgb, 3, {}, {}, {}};
    if (parameters.icc) color = {Treatment::kIcc, static_cast<std::uint32_t>(parameters.icc->n), {}, {}, {}};
    // The move has to come after the assignments above: they reset `color.parameters`, and the ICC
    // one still reads `n` from the local copy.
    color.parameters = std::move(parameters);
  } else if ((*family == "I" || *family == "Indexed") && header.color_space != nullptr) {
    // Parsing can fail or succeed with a null pointer, so both are tested before the table is
    // read.
    auto parsed = ParseContentColorSpace(*header.color_space);
    if (parsed && parsed.value()) indexed(*parsed.value());
  }
  return color;
}

// The colour-key plane and the 8-bit samples of packed data, in one pass.
core::Result<UnpackedSamples> UnpackWithColorKey(std::span<const std::uint8_t> data, const InlineImageHeader& header,
                                                 std::uint32_t components, std::uint32_t bits,
                                                 std::span<const std::uint32_t> ranges, std::uint64_t limit) {
  // Widened to 64 bits because the product of two 32-bit sizes does not fit in 32.
  const std::uint64_t width = header.width;
  const std::uint64_t height = header.height;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> key;
  if (!ranges.empty()) {
    if (components == 0 || ranges.size() != 2ull * components ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)) {
      return Fail(core::InvalidArgument, "Inline image color-key parameters are invalid");
    }
    // Each row starts on a byte boundary, so its bits are rounded up: 10 pixels of 3 components at
    // 1 bit are 30 bits, and (30 + 7) / 8 gives 4 bytes.
    const std::uint64_t row = (static_cast<std::uint64_t>(components) * bits * width + 7) / 8;
    auto total = MultiplyChecked(height, row);
    if (!total) return Fail(core::LimitExceeded, "Inline image color-key dimensions exceed the configured limit");
    if (data.size() < *total) return Fail(core::MalformedPdf, "Inline image color-key samples are truncated");
    if (width * height > limit) {
      return Fail(core::LimitExceeded, "Inline image color-key samples exceed the configured limit");
    }
    // Without ranges `key` stays empty, which tells UnpackSamples that there is no colour key.
    for (std::size_t c = 0; c < components; ++c) key.emplace_back(ranges[2 * c], ranges[2 * c + 1]);
  }
  // Repeated outside the key branch, because ReadColorKeyRanges checks the depth only when a Mask
  // exists.
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
    return Fail(core::Unsupported, "Inline image BitsPerComponent must be 1, 2, 4, 8, or 16");
  }
  auto row_values = MultiplyChecked(width, static_cast<std::uint64_t>(components) * bits);
  auto needed = row_values ? MultiplyChecked((*row_values + 7) / 8, height) : std::nullopt;
  // Surplus bytes at the end are accepted and only a shortage is an error. An RGB image of 10 by 3
  // pixels at 8 bits needs 30 * 3 = 90 bytes. An overflowing size counts as a shortage, since no
  // data could fill it.
  if (!needed || data.size() < *needed) {
    return core::MakeErrorResult(
        core::MalformedPdf, "Inline image sample data is truncated: expected " +
                                (needed ? std::to_string(*needed) : std::string("more than ") + std::to_string(kU64Max)) +
                                " byte(s), received " + std::to_string(data.size()));
  }
  // Each value takes one byte after unpacking, so the number of values is also the output size. At
  // 1 bit it is eight times the packed size, which makes this test stricter than the ones on the
  // input.
  auto values = MultiplyChecked(width * height, components);
  if (!values || *values > limit) return Fail(core::LimitExceeded, "Inline image samples exceed the configured limit");
  return core::MakeValueResult(UnpackSamples(data, header.width, header.height, components, bits, key));
}

// Converts each pixel's group of components to three RGB bytes. `components` must not be zero,
// which ChooseSampleColor ensures, and the caller tests the output size first.
core::Result<InlineBytes> ConvertSpecialSamples(const ContentColorSpace& space, std::span<const std::uint8_t> samples,
                                                std::uint32_t components) {
  const std::size_t pixels = samples.size() / components;
  InlineBytes rgb(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    auto converted = ConvertIndexedLookupEntry(space, samples.subspan(i * components, components));
    if (!converted) return core::PropagateError<InlineBytes>(converted);
    rgb[3 * i] = converted.value().red;
    rgb[3 * i + 1] = converted.value().green;
    rgb[3 * i + 2] = converted.value().blue;
  }
  return core::MakeValueResult(std::move(rgb));
}

// Handles raw samples, with or without general filters. The cheap checks on depth, colour space,
// colour key and filter names run before any data is decoded.
core::Result<ImageResource> DecodeSamplePath(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                             const InlineImageHeader& header, const InlineImageContext& context) {
  // The depth is also empty when it was written but is not a positive 32-bit integer.
  if (!header.bits) return Fail(core::MalformedPdf, "Inline image is missing BitsPerComponent");
  const std::uint32_t bits = *header.bits;
  SampleColor color = ChooseSampleColor(header, context);
  if (color.components == 0) return Fail(core::Unsupported, "Inline image has an unsupported or missing ColorSpace");
  // A colour table holds at most 256 entries, and the index arithmetic below depends on a depth of
  // 8 bits or fewer.
  if (color.treatment == Treatment::kIndexed && bits > 8) {
    return Fail(core::MalformedPdf, "Inline Indexed image BitsPerComponent must not exceed 8");
  }
  std::uint32_t n = color.components;
  // `n` still counts the components of the source here. The Mask ranges refer to those, not to the
  // RGB channels that may replace them.
  auto ranges = ReadColorKeyRanges(dictionary, n, bits);
  if (!ranges) return core::PropagateError<ImageResource>(ranges);
  if (std::any_of(header.filters.begin(), header.filters.end(), IsCodecFilter)) {
    return Fail(core::Unsupported, "Inline image uses an unsupported encoded filter chain");
  }
  // The count equals the length of the list, so every filter is undone, whereas the codec decoders
  // stop one short.
  auto decoded = DecodeInlineFilterChain(dictionary, data, header.filters, header.filters.size(), header.width, n,
                                         bits, context.limit);
  if (!decoded) return core::PropagateError<ImageResource>(decoded);
  auto unpacked = UnpackWithColorKey(decoded.value(), header, n, bits, ranges.value(), context.limit);
  if (!unpacked) return core::PropagateError<ImageResource>(unpacked);
  InlineBytes samples = std::move(unpacked.value().samples);
  // The alpha plane is final at this point; Decode and colour conversion below touch only the
  // samples.
  const InlineBytes alpha = std::move(unpacked.value().alpha);
  auto decode = ReadInlineDecodeArray(dictionary);
  if (!decode) return core::PropagateError<ImageResource>(decode);
  std::vector<double> decode_values = std::move(decode.value());
  // The ICC Range acts as the default Decode, so it is used only when the image brings none.
  if (decode_values.empty() && color.parameters.icc) decode_values = color.parameters.icc->range;
  const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * header.height;
  const std::uint64_t limit = context.limit;

  if (color.treatment == Treatment::kMask) {
    // A missing or too short array means the default pair (0, 1).
    const double dmin = decode_values.size() >= 2 ? decode_values[0] : 0.0;
    const double dmax = decode_values.size() >= 2 ? decode_values[1] : 1.0;
    if (limit / 4 < pixels) return Fail(core::LimitExceeded, "Inline image mask expansion exceeds the configured limit");
    InlineBytes coverage(samples.size());
    std::transform(samples.begin(), samples.end(), coverage.begin(), [&](std::uint8_t s) {
      // In a stencil a decoded 0 paints and a decoded 1 leaves the page visible, hence the
      // subtraction from 1. With the default pair, sample 0 gives coverage 255 and sample 255
      // gives 0; the pair (1, 0) swaps them.
      return UnitToByte(1.0 - (s / 255.0 * (dmax - dmin) + dmin));
    });
    return EncodeFillColorMask(header.width, header.height, coverage, context);
  }
  if (color.treatment == Treatment::kIndexed) {
    if (limit / 3 < pixels) {
      return Fail(core::LimitExceeded, "Inline indexed image expansion exceeds the configured limit");
    }
    const std::uint32_t max = (1u << bits) - 1;
    // The table has at least one colour, as ChooseSampleColor checked, so the subtraction cannot
    // wrap.
    const auto highest = static_cast<std::int64_t>(color.table.size() - 1);
    InlineBytes rgb(pixels * 3);
    for (std::uint64_t i = 0; i < pixels; ++i) {
      // Unpacking scaled the index up to a byte, and this undoes it; adding 127 rounds to the
      // nearest index. At 4 bits, index 7 was stored as 119, and (15 * 119 + 127) / 255 gives 7
      // again.
      std::int64_t index = (static_cast<std::int64_t>(max) * samples[i] + 127) / 255;
      if (decode_values.size() >= 2) {
        // Decode maps the index range onto the pair. At 4 bits with [15 0], index 7 becomes 7 / 15
        // * -15 + 15 = 8, which reverses the table.
        const double mapped =
            static_cast<double>(index) / max * (decode_values[1] - decode_values[0]) + decode_values[0];
        // Finite Decode numbers can still overflow when subtracted, and such a result becomes
        // index 0. The inner clamp keeps llround within 64 bits, and the outer one keeps the index
        // inside the table.
        index = std::isfinite(mapped) ? std::clamp<std::int64_t>(std::llround(std::clamp(mapped, -1e18, 1e18)), 0, highest)
                                      : 0;
      }
      // Without Decode an index may still lie beyond a short table: index 3 at 2 bits with three
      // colours takes the last entry, 2.
      const RgbColor& entry = color.table[static_cast<std::size_t>(std::min(index, highest))];
      rgb[3 * i] = entry.red;
      rgb[3 * i + 1] = entry.green;
      rgb[3 * i + 2] = entry.blue;
    }
    samples = std::move(rgb);
    // The samples are now RGB, so the count must follow for the merge and the encoder below.
    n = 3;
  } else {
    if (color.treatment == Treatment::kLab) {
      // Lab components have different natural ranges, so the Decode array is read again there and
      // applied relative to them.
      auto applied = ApplyLabDecode(dictionary, *color.parameters.lab, n, samples);
      if (!applied) return core::PropagateError<ImageResource>(applied);
    } else {
      // `decode_values` is empty here when the image has neither a Decode array nor an ICC Range.
      ApplyDecodePairs(samples, n, decode_values);
    }
    // Starts as an empty success, so kDevice, which converts nothing, passes the error test below.
    core::Result<InlineBytes> converted = core::MakeValueResult(InlineBytes());
    switch (color.treatment) {
      case Treatment::kSpecial:
        // Tested before ConvertSpecialSamples allocates three bytes per pixel, as that function
        // checks no limit itself.
        if (limit / 3 < samples.size() / n) {
          return Fail(core::LimitExceeded, "Inline special-color image RGB expansion exceeds the configured limit");
        }
        converted = ConvertSpecialSamples(*color.special, samples, n);
        break;
      case Treatment::kCalGray: converted = ConvertCalGraySamples(samples, *color.parameters.cal_gray, limit); break;
      case Treatment::kCalRgb: converted = ConvertCalRgbSamples(samples, *color.parameters.cal_rgb, limit); break;
      case Treatment::kLab: converted = ConvertLabSamples(samples, *color.parameters.lab, limit); break;
      case Treatment::kIcc:
        converted = ConvertIccBasedSamples(samples, n, color.parameters.icc->profile, limit);
        break;
      case Treatment::kCmyk: converted = ConvertDeviceCmykSamples(samples, limit); break;
      default: break;
    }
    if (!converted) return core::PropagateError<ImageResource>(converted);
    // Device samples are kept as they are, with one or three channels. Without this test the empty
    // placeholder would replace them.
    if (color.treatment != Treatment::kDevice) {
      samples = std::move(converted.value());
      n = 3;
    }
  }
  if (alpha.empty()) return EncodeInlinePicture(header.width, header.height, n, samples, limit);
  // `n` is the channel count after conversion here, 1 or 3, and the merged picture has four
  // channels.
  auto rgba = MergeAlphaIntoRgba(samples, n, alpha, limit);
  if (!rgba) return core::PropagateError<ImageResource>(rgba);
  return EncodeInlinePicture(header.width, header.height, 4, rgba.value(), limit);
}

}  // namespace

// The full key hides the abbreviated one as soon as it is present, even if its value has the wrong
// type. U32Entry is more lenient and goes on to the second key.
const Object* FullOrAbbreviated(const PdfDictionary& dictionary, std::string_view full, std::string_view abbreviation) {
  const Object* value = FindPdfDictionaryValue(dictionary, full);
  return value != nullptr ? value : FindPdfDictionaryValue(dictionary, abbreviation);
}

// Accepts null so that callers can pass the result of FindFilterDecodeParms directly. An entry
// that is not a boolean also gives the default.
bool GetBooleanEntry(const PdfDictionary* dictionary, std::string_view key, bool default_value) {
  if (dictionary == nullptr) return default_value;
  return AsPdfBoolean(FindPdfDictionaryValue(*dictionary, key)).value_or(default_value);
}

// All or nothing: the array must have exactly `count` finite numbers, so a caller never sees a
// partly read one.
std::optional<std::vector<double>> ReadNumberArray(const Object* value, std::size_t count) {
  const PdfArray* array = AsPdfArray(value);
  if (array == nullptr || array->size() != count) return std::nullopt;
  std::vector<double> numbers;
  for (const Object& element : *array) {
    std::optional<double> number = AsPdfNumber(&element);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

// Keeps the order of the array, which is the order of decoding, and the names as written. A
// missing entry gives an empty list, meaning raw samples, while a value of the wrong type is an
// error.
core::Result<std::vector<std::string>> ReadInlineImageFilters(const PdfDictionary& dictionary) {
  const Object* value = FullOrAbbreviated(dictionary, "Filter", "F");
  std::vector<std::string> filters;
  if (value == nullptr) return core::MakeValueResult(std::move(filters));
  if (const std::string* name = AsPdfName(value)) {
    filters.push_back(*name);
    return core::MakeValueResult(std::move(filters));
  }
  const PdfArray* array = AsPdfArray(value);
  if (array == nullptr) return Fail(core::MalformedPdf, "Inline image Filter is neither a name nor an array");
  for (const Object& element : *array) {
    const std::string* name = AsPdfName(&element);
    if (name == nullptr) return Fail(core::MalformedPdf, "Inline image Filter array contains a non-name value");
    filters.push_back(*name);
  }
  return core::MakeValueResult(std::move(filters));
}

// A missing entry and an empty array both give an empty vector, which callers take as "no Decode".
// The length is not checked here, because only the caller knows the component count. Numbers that
// are not finite are refused, and the later arithmetic relies on that.
core::Result<std::vector<double>> ReadInlineDecodeArray(const PdfDictionary& dictionary) {
  const Object* value = FullOrAbbreviated(dictionary, "Decode", "D");
  std::vector<double> numbers;
  if (value == nullptr) return core::MakeValueResult(std::move(numbers));
  const PdfArray* array = AsPdfArray(value);
  if (array == nullptr) return Fail(core::MalformedPdf, "Inline image Decode entry is not an array");
  for (const Object& element : *array) {
    std::optional<double> number = AsPdfNumber(&element);
    if (!number || !std::isfinite(*number)) {
      return Fail(core::MalformedPdf, "Inline image Decode array contains a non-number value");
    }
    numbers.push_back(*number);
  }
  return core::MakeValueResult(std::move(numbers));
}

// The bounds come out as low, high per component in units of the packed samples, not scaled to
// bytes: at 4 bits they run from 0 to 15. No Mask gives an empty list, and a Mask that is not an
// array is an error.
core::Result<std::vector<std::uint32_t>> ReadColorKeyRanges(const PdfDictionary& dictionary, std::uint32_t components,
                                                            std::uint32_t bits) {
  std::vector<std::uint32_t> ranges;
  const Object* mask = FindPdfDictionaryValue(dictionary, "Mask");
  if (mask == nullptr) return core::MakeValueResult(std::move(ranges));
  // Must precede the shift below, which is only meaningful for a small depth.
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
    return Fail(core::Unsupported, "Inline image color-key Mask uses an unsupported BitsPerComponent");
  }
  const PdfArray* array = AsPdfArray(mask);
  if (components == 0 || array == nullptr || array->size() != 2ull * components) {
    return Fail(core::MalformedPdf, "Inline image color-key Mask does not match image components");
  }
  // The largest sample at this depth: 1 at 1 bit, 255 at 8 and 65535 at 16.
  const std::int64_t max = (std::int64_t{1} << bits) - 1;
  for (const Object& element : *array) {
    std::optional<std::int64_t> value = AsPdfInteger(&element);
    if (!value || *value < 0 || *value > max) {
      return Fail(core::MalformedPdf, "Inline image color-key Mask contains an invalid range");
    }
    ranges.push_back(static_cast<std::uint32_t>(*value));
  }
  // The size was checked to be twice the component count, so reading `i + 1` stays inside the
  // vector. Equal bounds are allowed and match a single value.
  for (std::size_t i = 0; i < ranges.size(); i += 2) {
    if (ranges[i] > ranges[i + 1]) return Fail(core::MalformedPdf, "Inline image color-key Mask has an inverted range");
  }
  return core::MakeValueResult(std::move(ranges));
}

// `count` is the length of the whole filter list, not the number of filters to undo. A lone filter
// takes the value itself as its dictionary; several filters use an array with one place each, and
// a filter beyond its end has no parameters.
const PdfDictionary* FindFilterDecodeParms(const PdfDictionary& dictionary, std::size_t index, std::size_t count) {
  const Object* value = FullOrAbbreviated(dictionary, "DecodeParms", "DP");
  if (count == 1) return AsPdfDictionary(value);
  const PdfArray* array = AsPdfArray(value);
  if (array == nullptr || index >= array->size()) return nullptr;
  return AsPdfDictionary(&(*array)[index]);
}

// Colors, BitsPerComponent and Columns fall back to the image's own values, so a predictor without
// full parameters still matches the picture's rows.
StreamDecodeParameters BuildFilterParameters(const PdfDictionary* parameters, std::uint64_t width,
                                             std::uint64_t components, std::uint64_t bits) {
  auto integer = [parameters](std::string_view key) -> std::optional<std::int64_t> {
    return parameters != nullptr ? AsPdfInteger(FindPdfDictionaryValue(*parameters, key)) : std::nullopt;
  };
  // Everything below 2 becomes 1, whether written or taken from the fallback: Colors 0 and Colors
  // -3 both give 1. The test also keeps a negative number from turning into a huge unsigned one.
  auto at_least_one = [](std::optional<std::int64_t> value, std::uint64_t fallback) -> std::uint64_t {
    if (!value) return fallback < 2 ? 1 : fallback;
    return *value < 2 ? 1 : static_cast<std::uint64_t>(*value);
  };
  StreamDecodeParameters result;
  const std::int64_t predictor = integer("Predictor").value_or(1);
  // Clamping keeps a number beyond 32 bits large instead of letting the cast wrap it into one that
  // might look valid.
  result.predictor = static_cast<std::int32_t>(std::clamp<std::int64_t>(predictor, INT32_MIN, INT32_MAX));
  result.colors = at_least_one(integer("Colors"), components);
  result.bits_per_component = at_least_one(integer("BitsPerComponent"), bits);
  result.columns = at_least_one(integer("Columns"), width);
  // 1 is the default that PDF defines for LZW data; other filters have no use for the entry.
  const std::int64_t early = integer("EarlyChange").value_or(1);
  result.early_change = static_cast<std::int32_t>(std::clamp<std::int64_t>(early, INT32_MIN, INT32_MAX));
  result.strict_end_of_data = false;
  return result;
}

// Undoes the first `count` filters in list order, each reading the output of the one before. Codec
// decoders pass one less than the full number to stop in front of the codec.
core::Result<InlineBytes> DecodeInlineFilterChain(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                                  std::span<const std::string> filters, std::size_t count,
                                                  std::uint64_t width, std::uint64_t components,
                                                  std::uint64_t bits, std::uint64_t limit) {
  // With a count of 0 this copy is the result, and no limit has been tested on it.
  InlineBytes bytes(data.begin(), data.end());
  for (std::size_t i = 0; i < count; ++i) {
    const StreamDecodeParameters parameters =
        BuildFilterParameters(FindFilterDecodeParms(dictionary, i, filters.size()), width, components, bits);
    auto decoded = DecodeStreamFilter(filters[i], bytes, limit, parameters);
    if (!decoded) return decoded;
    bytes = std::move(decoded.value());
  }
  return core::MakeValueResult(std::move(bytes));
}

// Rewrites the bytes in place so that 0 to 255 again spans the natural range of each component: 0
// to 100 for L*, and the space's Range for a* and b*. No Decode array leaves them unchanged.
core::Result<void> ApplyLabDecode(const PdfDictionary& dictionary, const LabParameters& lab, std::uint32_t components,
                                  std::span<std::uint8_t> samples) {
  auto decode = ReadInlineDecodeArray(dictionary);
  if (!decode) return core::PropagateError<void>(decode);
  const std::vector<double>& d = decode.value();
  if (d.empty()) return core::MakeValueResult();
  if (components != 3 || samples.size() % 3 != 0 || d.size() != 6) {
    return Fail(core::MalformedPdf, "Inline JPEG Lab Decode array does not match image components");
  }
  const std::array<double, 3> lo{0.0, lab.range[0], lab.range[2]};
  const std::array<double, 3> hi{100.0, lab.range[1], lab.range[3]};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t k = i % 3;
    // Example for a* with Range -100 to 100 and the Decode pair -50 to 50: sample 255 decodes to
    // 50, and (50 + 100) / 200 = 0.75 is stored as about 191.
    const double v = samples[i] / 255.0 * (d[2 * k + 1] - d[2 * k]) + d[2 * k];
    samples[i] = UnitToByte((v - lo[k]) / (hi[k] - lo[k]));
  }
  return core::MakeValueResult();
}

// The common end of the sample paths. The size is recorded beside the PNG bytes, and the samples
// must match it with `components` bytes per pixel.
core::Result<ImageResource> EncodeInlinePicture(std::uint32_t width, std::uint32_t height, std::uint32_t components,
                                                std::span<const std::uint8_t> samples, std::uint64_t limit) {
  auto png = EncodePng(width, height, components, samples, limit);
  if (!png) return core::PropagateError<ImageResource>(png);
  ImageResource picture;
  picture.image.encoded_bytes = std::move(png.value());
  picture.image.extension = "png";
  picture.image.media_type = "image/png";
  picture.width = width;
  picture.height = height;
  return core::MakeValueResult(std::move(picture));
}

// Every pixel gets the current fill colour and differs only in alpha, which is how a stencil
// paints. The buffer is four times the size of `alpha`, so callers compare the pixel count with a
// quarter of the limit first.
core::Result<ImageResource> EncodeFillColorMask(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> alpha,
                                                const InlineImageContext& context) {
  InlineBytes rgba(alpha.size() * 4);
  for (std::size_t k = 0; k < alpha.size(); ++k) {
    rgba[4 * k] = context.fill_red;
    rgba[4 * k + 1] = context.fill_green;
    rgba[4 * k + 2] = context.fill_blue;
    rgba[4 * k + 3] = alpha[k];
  }
  return EncodeInlinePicture(width, height, 4, rgba, context.limit);
}

// Anything missing or invalid gives an empty result, not an error, and the caller decides what
// follows. `codec` is true for the codec decoders: it admits Lab and demands ascending ICC Range
// bounds.
CodecColorParameters ReadCodecColorParameters(const Object* value, bool codec) {
  CodecColorParameters result;
  const PdfArray* array = AsPdfArray(value);
  // A bare name or a family without a second element carries no parameters.
  if (array == nullptr || array->size() < 2) return result;
  const std::string* family = AsPdfName(&array->front());
  if (family == nullptr) return result;
  const PdfDictionary* entries = AsPdfDictionary(&(*array)[1]);
  // Present entries must be valid; absent ones keep the defaults.
  auto read = [entries](std::string_view key, auto& target, bool required) {
    // `entries` is dereferenced without a test, so `read` may be called only in the branches that
    // have checked it for null.
    const Object* entry = FindPdfDictionaryValue(*entries, key);
    if (entry == nullptr) return !required;
    // The size of the target array sets how many numbers the entry must have.
    auto numbers = ReadNumberArray(entry, target.size());
    if (!numbers) return false;
    std::copy(numbers->begin(), numbers->end(), target.begin());
    return true;
  };
  if (*family == "CalGray" && entries != nullptr) {
    // Filled as a local copy and stored only once all entries are valid, so a failure halfway
    // leaves `result` empty.
    CalGrayParameters cal;
    if (!read("WhitePoint", cal.white_point, true) || !read("BlackPoint", cal.black_point, false)) return result;
    if (const Object* gamma = FindPdfDictionaryValue(*entries, "Gamma")) {
      std::optional<double> number = AsPdfNumber(gamma);
      if (!number || !std::isfinite(*number) || *number <= 0.0) return result;
      cal.gamma = *number;
    }
    result.cal_gray = cal;
  } else if (*family == "CalRGB" && entries != nullptr) {
    CalRgbParameters cal;
    if (!read("WhitePoint", cal.white_point, true) || !read("BlackPoint", cal.black_point, false) ||
        !read("Gamma", cal.gamma, false) || !read("Matrix", cal.matrix, false)) {
      return result;
    }
    // Each of the three exponents must be positive, the same rule as for the single CalGray one.
    if (std::any_of(cal.gamma.begin(), cal.gamma.end(), [](double g) { return g <= 0.0; })) return result;
    result.cal_rgb = cal;
  } else if (*family == "Lab" && entries != nullptr && codec) {
    LabParameters lab;
    if (!read("WhitePoint", lab.white_point, true) || !read("BlackPoint", lab.black_point, false) ||
        !read("Range", lab.range, false)) {
      return result;
    }
    const std::uint8_t probe[3] = {0, 128, 128};
    // Converting one pixel serves as the validity test for the parameters. The limit of 3 is just
    // enough for its RGB bytes.
    if (ConvertLabSamples(probe, lab, 3)) result.lab = lab;
  } else if (*family == "ICCBased") {
    const Stream* stream = AsPdfStream(&(*array)[1]);
    // The stream's bytes are used as the profile unchanged, so a stream that still has a Filter is
    // of no use here.
    if (stream == nullptr || !stream->dictionary || stream->data.empty() ||
        FindPdfDictionaryValue(*stream->dictionary, "Filter") != nullptr) {
      return result;
    }
    std::optional<std::int64_t> n = AsPdfInteger(FindPdfDictionaryValue(*stream->dictionary, "N"));
    if (!n || (*n != 1 && *n != 3 && *n != 4)) return result;
    IccParameters icc{static_cast<std::uint64_t>(*n), stream->data, {}};
    if (const Object* range = FindPdfDictionaryValue(*stream->dictionary, "Range")) {
      auto numbers = ReadNumberArray(range, 2 * icc.n);
      if (!numbers) return result;
      // `codec` in the loop condition skips the order check altogether for the sample path.
      for (std::size_t i = 0; codec && i < numbers->size(); i += 2) {
        if (!((*numbers)[i] < (*numbers)[i + 1])) return result;
      }
      icc.range = std::move(*numbers);
    }
    result.icc = std::move(icc);
  }
  return result;
}

core::Result<ImageResource> DecodeInlineImage(const PdfDictionary& dictionary, std::span<const std::uint8_t> data,
                                              const InlineImageContext& context) {
  // With no room for output nothing could be produced, so this is settled before any entry is
  // read.
  if (context.limit == 0) return Fail(core::LimitExceeded, "Inline image output limit is zero");
  InlineImageHeader header;
  std::optional<std::uint32_t> width = U32Entry(dictionary, "Width", "W");
  std::optional<std::uint32_t> height = U32Entry(dictionary, "Height", "H");
  if (!width || !height) return Fail(core::MalformedPdf, "Inline image has an invalid Width or Height");
  header.width = *width;
  header.height = *height;
  // Only a written `true` makes a mask; an absent entry or another type compares unequal.
  header.image_mask = AsPdfBoolean(FullOrAbbreviated(dictionary, "ImageMask", "IM")) == true;
  header.bits = U32Entry(dictionary, "BitsPerComponent", "BPC");
  if (header.image_mask) {
    // U32Entry gives nothing both for a missing depth and for an invalid one. A missing depth
    // defaults to 1 for a mask, while a written 0 must remain an error.
    const bool bits_written = FullOrAbbreviated(dictionary, "BitsPerComponent", "BPC") != nullptr;
    if (!bits_written) header.bits = 1;
    if (header.bits != 1u) return Fail(core::MalformedPdf, "Inline image mask BitsPerComponent must be 1");
    if (FindPdfDictionaryValue(dictionary, "Mask") != nullptr) {
      return Fail(core::MalformedPdf, "Inline image mask must not define a Mask entry");
    }
  }
  auto filters = ReadInlineImageFilters(dictionary);
  if (!filters) return core::PropagateError<ImageResource>(filters);
  header.filters = std::move(filters.value());
  // When the image names a resource, the object behind that name replaces it, since the name alone
  // does not describe the colours.
  header.color_space = context.color_space_object != nullptr ? context.color_space_object
                                                             : FullOrAbbreviated(dictionary, "ColorSpace", "CS");
  // The last filter is the innermost coding and so decides the decoder; filters before it are
  // undone on the way. An image without filters takes the sample path.
  const std::string last = header.filters.empty() ? std::string() : header.filters.back();
  core::Result<ImageResource> result =
      last == "JPXDecode"                          ? DecodeInlineJpx(dictionary, data, header, context)
      : last == "DCTDecode" || last == "DCT"       ? DecodeInlineJpeg(dictionary, data, header, context)
      : last == "JBIG2Decode"                      ? DecodeInlineJbig2(dictionary, data, header, context)
      : last == "CCITTFaxDecode" || last == "CCF"  ? DecodeInlineCcitt(dictionary, data, header, context)
                                                   : DecodeSamplePath(dictionary, data, header, context);
  if (result) {
    // Set in one place for all decoders, and only when the entry is a boolean, so the picture's
    // default stays otherwise.
    if (auto interpolate = AsPdfBoolean(FullOrAbbreviated(dictionary, "Interpolate", "I"))) {
      result.value().interpolate = *interpolate;
    }
  }
  return result;
}

}  // namespace nxpdf::pdf
