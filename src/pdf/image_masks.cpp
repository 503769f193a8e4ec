/*
 * Produces one alpha byte per pixel from the masks a PDF image can have: an explicit one-bit
 * stencil, a list of color-key ranges or a grayscale soft mask. The stream readers first check the
 * mask's dimensions, format and size limit, then decode it and map its samples through Decode. The
 * filter helpers separate leading transport filters from a final image codec, which needs its own
 * decoder. ApplySoftMaskMatte takes finished alpha and removes preblending from the color samples.
 * Most failures come back as error results, but a bad one-bit color key or Matte only adds a
 * warning.
 */
#include "pdf/image_masks.h"

#include <array>
#include <cmath>
#include <limits>

#include "image/ccitt.h"
#include "color/alpha.h"
#include "image/image_samples.h"
#include "image/jbig2.h"
#include "image/jpeg.h"
#include "image/jpx.h"
#include "pdf/dictionary_values.h"
#include "syntax/filters.h"

namespace nxpdf::pdf {

namespace {

// The fallback is static, so the returned reference stays valid after the call, and lookups in it
// simply find no keys.
const PdfDictionary& DictionaryOf(const Stream& stream) {
  static const PdfDictionary kEmpty;
  return stream.dictionary ? *stream.dictionary : kEmpty;
}

// A Decode entry that cannot be read as two finite numbers counts as absent and gives the default
// [0 1].
std::pair<double, double> ReadDecodePair(Document& document, const PdfDictionary& dictionary) {
  if (auto pair = ReadFiniteNumberPair(document, dictionary, "Decode")) return *pair;
  return {0.0, 1.0};
}

bool IsName(const std::string& name, std::initializer_list<std::string_view> options) {
  for (std::string_view option : options) {
    if (name == option) return true;
  }
  return false;
}

}  // namespace

// Null means there is no problem, so callers test the returned pointer and need not look at the
// enumerator.
const char* FilterProblemText(FilterListProblem problem, const std::array<const char*, 3>& texts) {
  switch (problem) {
    case FilterListProblem::kNone: return nullptr;
    case FilterListProblem::kUnresolvable: return texts[0];
    case FilterListProblem::kNonName: return texts[1];
    case FilterListProblem::kInvalid: return texts[2];
  }
  return nullptr;
}

// These filters turn bytes into bytes and know nothing of pixels. Both full and abbreviated names
// are listed; image codecs are left out on purpose, so that one standing before the last filter is
// refused.
bool IsTransportFilter(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "ASCIIHexDecode", "AHx", "ASCII85Decode", "A85", "RunLengthDecode",
      "RL",             "FlateDecode", "Fl",    "LZWDecode",     "LZW"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Undoes all filters but the last. For [/ASCII85Decode /DCTDecode] the result is the JPEG data,
// ready for the JPEG decoder.
core::Result<std::vector<std::uint8_t>> DecodeImageFilterPrefix(Document& document, const Stream& stream,
                                                                std::span<const std::string> filters,
                                                                bool soft_mask) {
  // With no filter or just one there is no prefix, so the stored bytes are returned as a copy.
  if (filters.size() < 2) return core::MakeValueResult(std::vector<std::uint8_t>(stream.data));
  // All the names are checked before any decoding starts, so an unsupported chain costs no work.
  for (std::size_t i = 0; i + 1 < filters.size(); ++i) {
    if (!IsTransportFilter(filters[i])) {
      return core::MakeErrorResult(core::Unsupported, soft_mask
                                                          ? "soft-mask filter before encoded image is unsupported"
                                                          : "encoded-image filter before final image data is unsupported");
    }
  }
  auto steps = ReadStreamFilterSteps(DictionaryOf(stream), document.Resolver());
  if (!steps) return core::PropagateError<std::vector<std::uint8_t>>(steps);
  // Leaves out the last step, the image codec that the caller runs itself.
  std::span<const StreamFilterStep> prefix(steps.value().data(), steps.value().size() - 1);
  return DecodeStreamFilters(stream.data, prefix, document.decoded_stream_limit());
}

// An empty list with kNone means an unfiltered stream, while an empty list with another value
// means a failure, so callers have to look at problem before using the names.
std::vector<std::string> ReadFilterNames(Document& document, const PdfDictionary& dictionary,
                                         FilterListProblem& problem) {
  problem = FilterListProblem::kNone;
  std::vector<std::string> names;
  const Object* entry = FindPdfDictionaryValue(dictionary, "Filter");
  if (entry == nullptr) return names;
  auto resolved = document.ResolveReference(entry, 0);
  if (!resolved) {
    problem = FilterListProblem::kUnresolvable;
    return names;
  }
  if (const std::string* name = AsPdfName(resolved.value())) {
    names.push_back(*name);
  } else if (const PdfArray* array = AsPdfArray(resolved.value())) {
    for (const Object& element : *array) {
      auto item = document.ResolveReference(&element, 0);
      const std::string* name = item ? AsPdfName(item.value()) : nullptr;
      if (name == nullptr) {
        problem = FilterListProblem::kNonName;
        // Names already collected are dropped too: callers go by the last name and the count, and
        // a partial list would make both wrong.
        return {};
      }
      names.push_back(*name);
    }
  } else {
    problem = FilterListProblem::kInvalid;
  }
  return names;
}

const PdfDictionary* LastFilterParameters(Document& document, const PdfDictionary& dictionary,
                                          std::size_t filter_count) {
  const Object* parameters = ResolveDictionaryValue(document, dictionary, "DecodeParms");
  if (parameters == nullptr || filter_count == 0) return nullptr;
  // A single dictionary can only belong to a single filter. With several filters nothing says
  // which one it describes, so it is not used.
  if (const PdfDictionary* dictionary = AsPdfDictionary(parameters)) return filter_count == 1 ? dictionary : nullptr;
  // An array serves one filter as well as several: [<< /K -1 >>] is common.
  const PdfArray* array = AsPdfArray(parameters);
  // Entries pair with filters by position, so an array shorter than the filter list has none for
  // the last filter. Extra entries are tolerated.
  if (array == nullptr || array->size() < filter_count) return nullptr;
  auto last = document.ResolveReference(&(*array)[filter_count - 1], 0);
  return last ? AsPdfDictionary(last.value()) : nullptr;
}

// Separates an explicit mask from a color key, since Mask holds a stream for the one and an array
// for the other. The entry is returned as written, possibly still a reference, and
// ReadExplicitMaskAlpha resolves it again.
std::optional<Object> FindImageMaskStream(Document& document, const PdfDictionary& image) {
  const Object* mask = FindPdfDictionaryValue(image, "Mask");
  if (mask == nullptr) return std::nullopt;
  auto resolved = document.ResolveReference(mask, 0);
  if (!resolved || AsPdfStream(resolved.value()) == nullptr) return std::nullopt;
  return *mask;
}

// Expands packed one-bit samples to a byte each. The caller must supply at least row_bytes *
// height bytes, because nothing here checks the length.
std::vector<std::uint8_t> StencilCoverage(std::span<const std::uint8_t> data, std::uint32_t width,
                                          std::uint32_t height, double d0, double d1) {
  // In a stencil a decoded 0 paints and a decoded 1 masks out, hence the 1.0 - d. With Decode [0
  // 1], sample 0 is covered and sample 1 is not; [1 0] swaps them.
  const std::array<std::uint8_t, 2> coverage{UnitToByte(1.0 - d0), UnitToByte(1.0 - d1)};
  std::vector<std::uint8_t> out(static_cast<std::uint64_t>(width) * height);
  // Each row is padded to a whole byte: a width of 10 takes 2 bytes, and the last 6 bits are
  // unused.
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) + 7) / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data.data() + row_bytes * y;
    std::uint8_t* target = out.data() + static_cast<std::uint64_t>(y) * width;
    // Bits run from the most significant down: x = 10 is in byte 1 and is shifted right by 7 - 2 =
    // 5.
    for (std::uint32_t x = 0; x < width; ++x) target[x] = coverage[(row[x / 8] >> (7 - x % 8)) & 1];
  }
  return out;
}

// Takes one of three routes by the last filter: JBIG2 and CCITT data go to their own decoders
// after the transport filters, and everything else is decoded as a whole stream and expanded by
// StencilCoverage.
core::Result<std::vector<std::uint8_t>> ReadExplicitMaskAlpha(Document& document, const Object& mask,
                                                              std::uint32_t width, std::uint32_t height) {
  using Bytes = std::vector<std::uint8_t>;
  auto resolved = document.ResolveReference(&mask, 0);
  const Stream* stream = resolved ? AsPdfStream(resolved.value()) : nullptr;
  if (stream == nullptr) return core::MakeErrorResult(core::MalformedPdf, "explicit Mask is not an image stream");
  const PdfDictionary& dictionary = DictionaryOf(*stream);
  // A missing or invalid dimension reads as none, which is unequal to any number, so it is refused
  // here as well. The mask is not scaled to fit the image.
  if (ReadPositiveU32(document, dictionary, "Width") != width ||
      ReadPositiveU32(document, dictionary, "Height") != height) {
    return core::MakeErrorResult(core::Unsupported, "explicit Mask dimensions do not match the base image");
  }
  const std::optional<bool> image_mask = AsPdfBoolean(ResolveDictionaryValue(document, dictionary, "ImageMask"));
  const Object* bits_entry = FindPdfDictionaryValue(dictionary, "BitsPerComponent");
  // The comparison with true also refuses an absent ImageMask. BitsPerComponent may be left out,
  // but if it is there it has to read as 1.
  if (image_mask != true ||
      (bits_entry != nullptr && ReadOptionalInteger(document, dictionary, "BitsPerComponent") != 1)) {
    return core::MakeErrorResult(core::Unsupported, "explicit Mask must be a one-bit image mask");
  }
  // Measures the output, one byte per pixel and about eight times the packed data, before anything
  // is decoded or allocated.
  if (static_cast<std::uint64_t>(width) * height > document.decoded_stream_limit()) {
    return core::MakeErrorResult(core::LimitExceeded, "explicit Mask exceeds the configured limit");
  }
  FilterListProblem problem;
  std::vector<std::string> filters = ReadFilterNames(document, dictionary, problem);
  if (const char* text = FilterProblemText(problem, {"explicit Mask Filter cannot be resolved", "explicit Mask Filter array is invalid",
                                                     "explicit Mask Filter entry is invalid"})) {
    return core::MakeErrorResult(core::MalformedPdf, text);
  }
  const auto [d0, d1] = ReadDecodePair(document, dictionary);
  const std::string last = filters.empty() ? std::string() : filters.back();
  const bool jbig2 = last == "JBIG2Decode";
  const bool ccitt = last == "CCITTFaxDecode" || last == "CCF";
  if (!jbig2 && !ccitt) {
    auto data = document.DecodeStream(*stream);
    if (!data) return core::PropagateError<Bytes>(data);
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) + 7) / 8;
    // Dividing tests for overflow without causing it. The height cannot be zero because it equals
    // the positive Height read above.
    if (row_bytes > std::numeric_limits<std::uint64_t>::max() / height) {
      return core::MakeErrorResult(core::LimitExceeded, "explicit Mask row dimensions overflow");
    }
    // Short data must stop here, since StencilCoverage would read past its end. Surplus bytes are
    // ignored.
    if (data.value().size() < row_bytes * height) {
      return core::MakeErrorResult(core::MalformedPdf, "explicit Mask sample data is truncated");
    }
    return core::MakeValueResult(StencilCoverage(data.value(), width, height, d0, d1));
  }

  // Coded mask: the transport filters run with their own DecodeParms
  // entries, as in any other stream; a predictor on the Flate step is part
  // of how the coded data was stored.
  auto steps = ReadStreamFilterSteps(dictionary, document.Resolver());
  if (!steps) return core::MakeErrorResult(steps.code(), "explicit Mask prefix filter failed: " + steps.message());
  // Works on a copy because each step replaces the data, while the stream in the document has to
  // stay as it is.
  Bytes data = stream->data;
  // Stops one short of the end, so the codec step is left for the decoders below.
  for (std::size_t i = 0; i + 1 < steps.value().size(); ++i) {
    const StreamFilterStep& step = steps.value()[i];
    auto decoded = DecodeStreamFilter(step.name, data, document.decoded_stream_limit(), step.parameters);
    if (!decoded) {
      return core::MakeErrorResult(decoded.code(), "explicit Mask prefix filter failed: " + decoded.message());
    }
    data = std::move(decoded.value());
  }
  const PdfDictionary* parameters = LastFilterParameters(document, dictionary, filters.size());
  if (jbig2) {
    const Object* globals_entry = parameters ? FindPdfDictionaryValue(*parameters, "JBIG2Globals") : nullptr;
    // The globals are looked for in the filter parameters first and then in the mask's own
    // dictionary. Having none is valid and leaves the buffer empty, but an entry that is not a
    // stream is an error.
    if (globals_entry == nullptr) globals_entry = FindPdfDictionaryValue(dictionary, "JBIG2Globals");
    Bytes globals;
    if (globals_entry != nullptr) {
      auto globals_object = document.ResolveReference(globals_entry, 0);
      const Stream* globals_stream = globals_object ? AsPdfStream(globals_object.value()) : nullptr;
      if (globals_stream == nullptr) {
        return core::MakeErrorResult(core::MalformedPdf, "explicit Mask has invalid JBIG2Globals");
      }
      auto decoded = document.DecodeStream(*globals_stream);
      if (!decoded) return core::PropagateError<Bytes>(decoded);
      globals = std::move(decoded.value());
    }
    // A Decode with d0 > d1, such as [1 0], is passed on as a flag, so the decoder gets only the
    // direction of the pair and not its values.
    auto image = DecodeJbig2Image(globals, data, width, height, d0 > d1, document.decoded_stream_limit(), true);
    if (!image) return core::PropagateError<Bytes>(image);
    // Callers index the result by pixel, so anything but one byte per pixel is refused.
    if (image.value().decoded_samples.size() != static_cast<std::uint64_t>(width) * height) {
      return core::MakeErrorResult(core::MalformedPdf, "JBIG2 explicit Mask produced the wrong size");
    }
    return core::MakeValueResult(std::move(image.value().decoded_samples));
  }
  // The parameters pointer may be null; the last argument of each lookup is the PDF default for a
  // missing key. The raw Decode pair goes along, so no mapping is left to do here.
  return ConvertCcittStencilMask(data, width, height, ReadIntegerParameter(document, parameters, "K", 0),
                                 ReadBooleanParameter(document, parameters, "EndOfLine", false),
                                 ReadBooleanParameter(document, parameters, "EncodedByteAlign", false),
                                 ReadBooleanParameter(document, parameters, "BlackIs1", false), d0, d1,
                                 document.decoded_stream_limit());
}

// A pixel becomes transparent only if every component is inside its range, ends included. With
// [250 255 250 255 250 255], the pixel (252, 255, 250) gets alpha 0 and (252, 255, 249) stays at
// 255.
core::Result<std::vector<std::uint8_t>> ColorKeyMaskAlpha(Document& document, const Object& mask,
                                                          std::uint32_t components,
                                                          std::span<const std::uint8_t> samples) {
  auto resolved = document.ResolveReference(&mask, 0);
  const PdfArray* array = resolved ? AsPdfArray(resolved.value()) : nullptr;
  if (array == nullptr) return core::MakeErrorResult(core::MalformedPdf, "color-key Mask is not an array");
  // Zero has to be tested first, as it would be the divisor of the remainder. The remainder then
  // makes sure that the last pixel is complete.
  if (components == 0 || samples.size() % components != 0) {
    return core::MakeErrorResult(core::MalformedPdf, "color-key samples have invalid component dimensions");
  }
  // The array holds a low and a high per component, so three components need 6 numbers. The 2ull
  // keeps the product from wrapping at 32 bits.
  if (array->size() != 2ull * components) {
    return core::MakeErrorResult(core::MalformedPdf, "color-key Mask has the wrong number of ranges");
  }
  std::vector<std::pair<std::uint8_t, std::uint8_t>> ranges;
  for (std::uint32_t c = 0; c < components; ++c) {
    auto low = ResolveInteger(document, (*array)[2 * c]);
    auto high = ResolveInteger(document, (*array)[2 * c + 1]);
    // Together the three comparisons put both ends into 0..255, so the casts to bytes below lose
    // nothing.
    if (!low || !high || *low < 0 || *high > 255 || *high < *low) {
      return core::MakeErrorResult(core::MalformedPdf, "color-key Mask contains an invalid range");
    }
    ranges.emplace_back(static_cast<std::uint8_t>(*low), static_cast<std::uint8_t>(*high));
  }
  const std::uint64_t pixels = samples.size() / components;
  if (pixels > document.decoded_stream_limit()) {
    return core::MakeErrorResult(core::LimitExceeded, "color-key samples exceed the configured limit");
  }
  // Starts fully opaque, so the loop only has to write the pixels that match the key.
  std::vector<std::uint8_t> alpha(pixels, 255);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    bool inside = true;
    // Ends at the first component outside its range, since the pixel is then certain to stay
    // opaque.
    for (std::uint32_t c = 0; c < components && inside; ++c) {
      const std::uint8_t s = samples[i * components + c];
      inside = s >= ranges[c].first && s <= ranges[c].second;
    }
    if (inside) alpha[i] = 0;
  }
  return core::MakeValueResult(std::move(alpha));
}

// Gives the key as a pair of sample values: [0 0] selects sample 0, [1 1] sample 1 and [0 1] both.
// None covers an absent Mask as well as an unusable one, but only the latter adds a warning.
std::optional<std::pair<std::uint8_t, std::uint8_t>> ReadOneBitColorKey(Document& document,
                                                                        const PdfDictionary& image,
                                                                        std::string_view label) {
  const Object* entry = FindPdfDictionaryValue(image, "Mask");
  if (entry == nullptr) return std::nullopt;
  auto resolved = document.ResolveReference(entry, 0);
  const PdfArray* array = resolved ? AsPdfArray(resolved.value()) : nullptr;
  std::optional<std::int64_t> low, high;
  // If the array is missing or of the wrong length, both values stay empty, so the bit test below
  // rejects these cases along with values other than 0 and 1.
  if (array != nullptr && array->size() == 2) {
    low = ResolveInteger(document, (*array)[0]);
    high = ResolveInteger(document, (*array)[1]);
  }
  auto bit = [](const std::optional<std::int64_t>& v) { return v && (*v == 0 || *v == 1); };
  if (!bit(low) || !bit(high)) {
    document.warnings.push_back(std::string(label) + " has an invalid one-bit color-key Mask; it was emitted opaque");
    return std::nullopt;
  }
  if (*high < *low) {
    document.warnings.push_back(std::string(label) + " has an inverted one-bit color-key Mask; it was emitted opaque");
    return std::nullopt;
  }
  return std::pair{static_cast<std::uint8_t>(*low), static_cast<std::uint8_t>(*high)};
}

// Lets a caller learn the mask's own size, which ReadSoftMaskImage needs as its width and height.
// An unusable mask gives none without a warning.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ReadSoftMaskDimensions(Document& document,
                                                                              const Object& soft_mask) {
  auto resolved = document.ResolveReference(&soft_mask, 0);
  const Stream* stream = resolved ? AsPdfStream(resolved.value()) : nullptr;
  if (stream == nullptr) return std::nullopt;
  auto width = ReadPositiveU32(document, DictionaryOf(*stream), "Width");
  auto height = ReadPositiveU32(document, DictionaryOf(*stream), "Height");
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

// Checks the dictionary first, then takes one of two routes: JPEG and JPEG 2000 data go through
// their image decoders, and other streams are decoded whole and unpacked. Both routes end in
// map_byte.
core::Result<std::vector<std::uint8_t>> ReadSoftMaskImage(Document& document, const Object& soft_mask,
                                                          std::uint32_t width, std::uint32_t height,
                                                          const PdfDictionary* color_spaces) {
  using Bytes = std::vector<std::uint8_t>;
  auto resolved = document.ResolveReference(&soft_mask, 0);
  const Stream* stream = resolved ? AsPdfStream(resolved.value()) : nullptr;
  if (stream == nullptr) return core::MakeErrorResult(core::MalformedPdf, "soft mask is not an image stream");
  const PdfDictionary& dictionary = DictionaryOf(*stream);
  if (ReadPositiveU32(document, dictionary, "Width") != width ||
      ReadPositiveU32(document, dictionary, "Height") != height) {
    return core::MakeErrorResult(core::Unsupported, "soft-mask dimensions do not match the base image");
  }
  const std::optional<std::int64_t> bits = ReadOptionalInteger(document, dictionary, "BitsPerComponent");
  if (!bits || (*bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16)) {
    return core::MakeErrorResult(core::Unsupported, "soft mask uses an unsupported BitsPerComponent value");
  }
  const Object* space = ResolveDictionaryValue(document, dictionary, "ColorSpace");
  // A name may stand for an entry in the color-space resources, so an alias that leads to
  // DeviceGray is accepted. Only one such step is taken, and a name without an entry is kept as it
  // is.
  if (const std::string* name = AsPdfName(space); name != nullptr && color_spaces != nullptr) {
    if (const Object* entry = ResolveDictionaryValue(document, *color_spaces, *name)) space = entry;
  }
  const std::string* space_name = AsPdfName(space);
  if (space_name == nullptr || (*space_name != "DeviceGray" && *space_name != "G")) {
    return core::MakeErrorResult(core::Unsupported, "soft mask is not DeviceGray");
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(*bits) + 7) / 8;
  const std::uint64_t limit = document.decoded_stream_limit();
  // The division has to come before the product it protects from overflow. Both sizes are tested
  // because either can be the larger: at 16 bits the packed rows take twice the bytes of the
  // alpha, at 1 bit about an eighth.
  if (pixels > limit || row_bytes > std::numeric_limits<std::uint64_t>::max() / height || row_bytes * height > limit) {
    return core::MakeErrorResult(core::LimitExceeded, "soft-mask samples exceed the configured limit");
  }
  double d0 = 0.0, d1 = 1.0;
  if (auto decode = ReadFiniteNumberArrayOfSize(document, dictionary, "Decode", 2)) {
    d0 = (*decode)[0];
    d1 = (*decode)[1];
  }
  FilterListProblem problem;
  std::vector<std::string> filters = ReadFilterNames(document, dictionary, problem);
  if (const char* text = FilterProblemText(problem, {"soft-mask Filter cannot be resolved", "soft-mask Filter entry is invalid",
                                                     "soft-mask Filter array is invalid"})) {
    return core::MakeErrorResult(core::MalformedPdf, text);
  }
  const std::string last = filters.empty() ? std::string() : filters.back();
  std::vector<std::uint8_t> alpha(pixels);
  // Scales a sample to 0..1 and then through Decode: the 4-bit value 5 with [1 0] gives 5 / 15 *
  // -1 + 1, about 0.667.
  auto map_byte = [&](std::uint32_t value, std::uint32_t max_value) {
    return UnitToByte(static_cast<double>(value) / max_value * (d1 - d0) + d0);
  };
  if (IsName(last, {"DCTDecode", "DCT", "JPXDecode"})) {
    const bool jpeg = last != "JPXDecode";
    // The depth is enforced for JPEG alone; on the JPEG 2000 route the value from the dictionary
    // is not used again.
    if (jpeg && *bits != 8) {
      return core::MakeErrorResult(core::MalformedPdf, "DCTDecode soft mask BitsPerComponent must be 8");
    }
    // The final true only selects the soft-mask wording of the error text.
    auto encoded = DecodeImageFilterPrefix(document, *stream, filters, true);
    if (!encoded) return core::PropagateError<Bytes>(encoded);
    std::uint32_t decoded_width = 0, decoded_height = 0, channels = 0;
    Bytes samples;
    if (jpeg) {
      auto decoded = DecodeJpeg(encoded.value(), limit, false);
      if (!decoded) return core::PropagateError<Bytes>(decoded);
      decoded_width = decoded.value().width;
      decoded_height = decoded.value().height;
      channels = decoded.value().channels;
      samples = std::move(decoded.value().samples);
    } else {
      auto decoded = DecodeJpx(encoded.value(), limit, false);
      if (!decoded) return core::PropagateError<Bytes>(decoded);
      decoded_width = decoded.value().width;
      decoded_height = decoded.value().height;
      channels = decoded.value().channels;
      samples = std::move(decoded.value().samples);
    }
    // The encoded image states its own size and channel count, which may differ from the
    // dictionary. The loop below reads one sample per pixel, so it depends on this match.
    if (decoded_width != width || decoded_height != height || channels != 1) {
      return core::MakeErrorResult(core::Unsupported, jpeg ? "DCTDecode soft mask is not a matching grayscale image"
                                                           : "JPXDecode soft mask is not a matching grayscale image");
    }
    for (std::uint64_t i = 0; i < pixels; ++i) alpha[i] = map_byte(samples[i], 255);
    return core::MakeValueResult(std::move(alpha));
  }
  auto data = document.DecodeStream(*stream);
  if (!data) return core::PropagateError<Bytes>(data);
  // The exact multiplication cannot wrap here, as the limit check above has already bounded it.
  // Trailing bytes beyond the last row are accepted.
  if (data.value().size() < row_bytes * height) {
    return core::MakeErrorResult(core::MalformedPdf, "soft-mask sample data is truncated");
  }
  const std::vector<std::uint32_t> values =
      UnpackRawValues(data.value(), width, height, static_cast<std::uint32_t>(*bits));
  // The largest sample value for the depth, from 1 for one bit to 65535 for 16 bits, so a full
  // sample reaches exactly 1.0 before Decode.
  const std::uint32_t max_value = (1u << *bits) - 1;
  for (std::uint64_t i = 0; i < pixels; ++i) alpha[i] = map_byte(values[i], max_value);
  return core::MakeValueResult(std::move(alpha));
}

// Undoes blending with the Matte color, using the alpha that belongs to the same pixels. The
// samples are replaced on success and otherwise left unchanged.
void ApplySoftMaskMatte(Document& document, const Object& soft_mask, std::string_view label,
                        std::vector<std::uint8_t>& samples, std::uint32_t components,
                        std::span<const std::uint8_t> alpha) {
  auto resolved = document.ResolveReference(&soft_mask, 0);
  const Stream* stream = resolved ? AsPdfStream(resolved.value()) : nullptr;
  // Most soft masks have no Matte, so its absence returns without a warning.
  if (stream == nullptr || FindPdfDictionaryValue(DictionaryOf(*stream), "Matte") == nullptr) return;
  // Matte needs one number per color component of the image, so three components with a one-number
  // Matte get the warning.
  auto matte = ReadFiniteNumberArrayOfSize(document, DictionaryOf(*stream), "Matte", components);
  if (!matte) {
    document.warnings.push_back(std::string(label) +
                                " has an unsupported soft-mask Matte array; preblended colors were retained");
    return;
  }
  // Works on a copy, so whatever a failing RemoveMatte did to the data is discarded and the caller
  // keeps its original colors.
  std::vector<std::uint8_t> unblended = samples;
  auto removed = RemoveMatte(unblended, components, alpha, *matte);
  if (!removed) {
    document.warnings.push_back(std::string(label) +
                                " could not reverse its soft-mask Matte; preblended colors were retained: " +
                                removed.message());
    return;
  }
  samples = std::move(unblended);
}

}  // namespace nxpdf::pdf
