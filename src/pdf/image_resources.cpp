#include "pdf/image_resources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "image/deferred_png.h"
#include "image/encoded_image.h"
#include "color/srgb.h"
#include "color/alpha.h"
#include "color/content_color.h"
#include "image/ccitt.h"
#include "image/ccitt_tiff.h"
#include "image/image_samples.h"
#include "image/jbig2.h"
#include "image/jpeg.h"
#include "image/jpx.h"
#include "pdf/color_space_resources.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "pdf/image_masks.h"
#include "pdf/resource_readers.h"

namespace nxpdf::pdf {

ImageColorServices& InstalledImageColorServices() {
  // The colour layer's readers and converters; tests may replace one.
  static ImageColorServices services = [] {
    ImageColorServices s;
    s.read_color_resources = [](Document& document, const Object& resources, ContentResources& out) {
      // Never fails: unusable entries are left out by the reader itself.
      static_cast<void>(ReadContentColorResources(document, resources, out));
    };
    s.resolve_direct = ResolveDirectImageColorSpace;
    s.convert_special_pixel = ConvertIndexedLookupEntry;
    s.convert_cal_gray = ConvertCalGraySamples;
    s.convert_cal_rgb = ConvertCalRgbSamples;
    s.convert_lab = ConvertLabSamples;
    s.convert_icc_based = ConvertIccBasedSamples;
    return s;
  }();
  return services;
}

namespace {

std::uint8_t ClampToByte(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<std::uint8_t>(std::llround(value));
}

}  // namespace

core::Result<void> ApplyImageDecode(Document& document, const PdfDictionary& image, std::uint32_t components,
                                    std::span<std::uint8_t> samples) {
  if (FindPdfDictionaryValue(image, "Decode") == nullptr) return core::MakeValueResult();
  auto decode = ReadFiniteNumberArrayOfSize(document, image, "Decode", 2ull * components);
  if (!decode || components == 0 || samples.size() % components != 0) {
    return core::MakeErrorResult(core::MalformedPdf, "image Decode array does not match image components");
  }
  if (std::any_of(decode->begin(), decode->end(), [](double v) { return v < 0.0 || v > 1.0; })) {
    return core::MakeErrorResult(core::Unsupported, "image Decode array is outside the supported device-color range");
  }
  ApplyDecodePairs(samples, components, *decode);
  return core::MakeValueResult();
}

core::Result<void> ApplyLabImageDecode(Document& document, const PdfDictionary& image, const LabParameters& lab,
                                       std::uint32_t components, std::span<std::uint8_t> samples) {
  if (FindPdfDictionaryValue(image, "Decode") == nullptr) return core::MakeValueResult();
  auto decode = ReadFiniteNumberArrayOfSize(document, image, "Decode", 6);
  if (!decode || components != 3 || samples.size() % 3 != 0) {
    return core::MakeErrorResult(core::MalformedPdf, "Lab image Decode array does not match image components");
  }
  // The bytes the Lab conversion reads: L over 0..100, a and b over Range.
  const std::array<double, 3> low{0.0, lab.range[0], lab.range[2]};
  const std::array<double, 3> span{100.0, lab.range[1] - lab.range[0], lab.range[3] - lab.range[2]};
  std::array<std::array<std::uint8_t, 256>, 3> table{};
  for (std::size_t k = 0; k < 3; ++k) {
    const double d0 = (*decode)[2 * k], d1 = (*decode)[2 * k + 1];
    for (std::size_t s = 0; s < 256; ++s) {
      const double value = static_cast<double>(s) / 255.0 * (d1 - d0) + d0;
      table[k][s] = ClampToByte((value - low[k]) / span[k] * 255.0);
    }
  }
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = table[i % 3][samples[i]];
  return core::MakeValueResult();
}

core::Result<void> ApplyIccBasedRange(std::span<const double> range, std::uint32_t components,
                                      std::span<std::uint8_t> samples) {
  if (range.empty()) return core::MakeValueResult();
  if (components == 0 || range.size() != 2ull * components || samples.size() % components != 0) {
    return core::MakeErrorResult(core::MalformedPdf, "ICCBased Range does not match JPEG image components");
  }
  for (std::size_t k = 0; k < components; ++k) {
    if (!std::isfinite(range[2 * k]) || !std::isfinite(range[2 * k + 1]) || !(range[2 * k] < range[2 * k + 1])) {
      return core::MakeErrorResult(core::MalformedPdf, "ICCBased Range is invalid");
    }
  }
  ApplyDecodePairs(samples, components, range);
  return core::MakeValueResult();
}

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

bool Is(const std::string* name, std::string_view a, std::string_view b = {}) {
  return name != nullptr && (*name == a || (!b.empty() && *name == b));
}

// The CIE-based or ICC-based space of an image; at most one set.
struct ImageCieColorSpace {
  std::optional<CalGrayParameters> cal_gray;
  std::optional<CalRgbParameters> cal_rgb;
  std::optional<LabParameters> lab;  // DCT and JPX images only
  bool icc = false;
  std::uint32_t icc_n = 0;
  Bytes icc_profile;
  std::vector<double> icc_range;
  bool any() const { return cal_gray || cal_rgb || lab || icc; }
};

std::string CieKindName(const ImageCieColorSpace& cie) {
  return cie.cal_gray ? "CalGray" : cie.cal_rgb ? "CalRGB" : cie.lab ? "Lab" : "ICCBased";
}

// The components a CIE-based or ICC-based space reads per pixel.
std::uint32_t CieComponents(const ImageCieColorSpace& cie) { return cie.cal_gray ? 1 : cie.icc ? cie.icc_n : 3; }

// How one image's colour space is to be read (the sampled path's values).
struct SampledColor {
  std::uint32_t components = 0;  // output components; 0 unusable
  bool indexed = false;
  std::uint32_t hival = 0;
  std::vector<RgbColor> palette;
  std::shared_ptr<const ContentColorSpace> special;
  ImageCieColorSpace cie;
  bool cmyk = false;
};

// The alpha source of an image other than a colour key: the soft mask
// (when not /None), else an explicit /Mask stream.
struct ImagePlanesSource {
  const Object* soft_mask = nullptr;
  std::optional<Object> explicit_mask;
};

class ImageReader {
 public:
  // `deferred_bytes`, when given, counts the samples left for the page
  // workers to encode, up to `deferred_allowance` bytes.
  ImageReader(Document& document, ContentResources& out, const PdfDictionary* color_spaces,
              std::uint64_t* deferred_bytes = nullptr, std::uint64_t deferred_allowance = 0)
      : document_(document), out_(out), color_spaces_(color_spaces), limit_(document.decoded_stream_limit()),
        deferred_bytes_(deferred_bytes), deferred_allowance_(deferred_allowance) {}

  // Reads one XObject entry; the record, or none when it was skipped.
  std::optional<ImageResource> Read(const std::string& name, const Stream& stream);

 private:
  void Warn(std::string text) { document_.warnings.push_back(std::move(text)); }
  const Object* Resolve(const Object* object) {
    if (object == nullptr) return nullptr;
    auto resolved = document_.ResolveReference(object, 0);
    return resolved ? resolved.value() : nullptr;
  }
  const Object* LookUpColorSpaceName(const Object* value) {
    const std::string* name = AsPdfName(value);
    if (name == nullptr || color_spaces_ == nullptr) return value;
    const Object* entry = ResolveDictionaryValue(document_, *color_spaces_, *name);
    return entry != nullptr ? entry : value;
  }
  std::shared_ptr<const ContentColorSpace> ResolveDirect(const Object& value) {
    const ImageColorServices& services = InstalledImageColorServices();
    if (!services.resolve_direct) return nullptr;
    return services.resolve_direct(document_, value, color_spaces_);
  }
  bool ReadCieParameters(const std::string& family, const PdfArray& array, SampledColor& color);
  ImageCieColorSpace ReadImageCieColorSpace(const PdfDictionary& dictionary);
  std::shared_ptr<const ContentColorSpace> ReadImageSpecialColorSpace(const PdfDictionary& dictionary);
  // Every pixel of a Separation or DeviceN image to RGB.
  core::Result<Bytes> ConvertSpecialSamples(const ContentColorSpace& special, std::span<const std::uint8_t> samples);
  // Samples of a set CIE member, their count matching it, to RGB.
  core::Result<Bytes> ConvertCieSamples(const ImageCieColorSpace& cie, std::span<const std::uint8_t> samples);
  // The colour conversion of a decoded JPEG; a message when the JPEG must
  // be kept unchanged.
  // Word would show the JPEG's own data as the page paints it: one grey or
  // three colour components, no Decode mapping that changes a sample, and no
  // colour space beyond the device ones or an ICC profile that is sRGB (or
  // its grey) to within what the eye tells apart.
  bool JpegShowsAsItStands(const PdfDictionary& dictionary, std::uint32_t components, const ImageCieColorSpace& cie);
  std::optional<std::string> ConvertJpegColor(const std::string& prefix, const ImageCieColorSpace& cie,
                                              const std::shared_ptr<const ContentColorSpace>& special,
                                              bool device_cmyk, Bytes& samples, std::uint32_t& components);
  SampledColor ReadSampledColor(const PdfDictionary& dictionary);
  std::optional<ImageResource> ReadSampled(const std::string& name, const Stream& stream, ImageResource record);
  std::optional<ImageResource> ReadStencil(const std::string& name, const Stream& stream, ImageResource record);
  std::optional<ImageResource> ReadJpeg(const std::string& name, const Stream& stream,
                                        std::span<const std::string> filters, ImageResource record);
  std::optional<ImageResource> ReadJpx(const std::string& name, const Stream& stream,
                                       std::span<const std::string> filters, ImageResource record);
  // JBIG2 and CCITT fax images, plain or as stencil masks.
  std::optional<ImageResource> ReadBilevel(const std::string& name, const Stream& stream,
                                           std::span<const std::string> filters, bool stencil, ImageResource record);
  // Expanded bilevel samples with their alpha source, as a PNG; false (and
  // a warning beginning with `label`) when the PNG cannot be made.
  bool StoreBilevelPng(const std::string& label, ImagePlanesSource source, ImageSamplePlanes planes,
                       ImageResource& record);
  ImageResource StorePng(ImageResource record, Bytes png, std::uint32_t width, std::uint32_t height) {
    record.image.encoded_bytes = std::move(png);
    record.image.extension = "png";
    record.image.media_type = "image/png";
    record.width = width;
    record.height = height;
    return record;
  }
  // The record with the samples to be encoded as its PNG by the page that
  // first places it, when the reader may leave that to the page workers and
  // the PNG cannot fail; none otherwise, and `samples` is untouched.
  std::optional<ImageResource> StoreDeferredPng(ImageResource& record, std::uint32_t width, std::uint32_t height,
                                                std::uint32_t channels, Bytes& samples) {
    if (deferred_bytes_ == nullptr || samples.size() > deferred_allowance_ - std::min(deferred_allowance_, *deferred_bytes_) ||
        !FitsDeferredPng(width, height, channels, samples, limit_)) {
      return std::nullopt;
    }
    *deferred_bytes_ += samples.size();
    record.image.deferred_png = std::make_shared<const DeferredPng>(width, height, channels, std::move(samples), limit_);
    record.image.encoded_bytes.clear();
    record.image.extension = "png";
    record.image.media_type = "image/png";
    record.width = width;
    record.height = height;
    return std::move(record);
  }

  Document& document_;
  ContentResources& out_;
  const PdfDictionary* color_spaces_;
  std::uint64_t limit_;
  std::uint64_t* deferred_bytes_;
  std::uint64_t deferred_allowance_;
};

const PdfDictionary& DictionaryOf(const Stream& stream) {
  static const PdfDictionary kEmpty;
  return stream.dictionary ? *stream.dictionary : kEmpty;
}

bool ReadTriple(Document& document, const PdfDictionary& dictionary, std::string_view key, bool required,
                std::array<double, 3>& target) {
  if (FindPdfDictionaryValue(dictionary, key) == nullptr) return !required;
  auto values = ReadFiniteNumberArrayOfSize(document, dictionary, key, 3);
  if (!values) return false;
  std::copy(values->begin(), values->end(), target.begin());
  return true;
}

bool ImageReader::ReadCieParameters(const std::string& family, const PdfArray& array, SampledColor& color) {
  if (array.size() < 2) return false;
  const PdfDictionary* parameters = AsPdfDictionary(Resolve(&array[1]));
  if (family == "CalGray" || family == "CalRGB") {
    if (parameters == nullptr) return false;
    if (family == "CalGray") {
      CalGrayParameters cal;
      if (!ReadTriple(document_, *parameters, "WhitePoint", true, cal.white_point) ||
          !ReadTriple(document_, *parameters, "BlackPoint", false, cal.black_point)) {
        return false;
      }
      if (FindPdfDictionaryValue(*parameters, "Gamma") != nullptr) {
        auto gamma = ReadOptionalFiniteNumber(document_, *parameters, "Gamma");
        if (!gamma || *gamma <= 0.0) return false;
        cal.gamma = *gamma;
      }
      color.cie.cal_gray = cal;
      color.components = 1;
      return true;
    }
    CalRgbParameters cal;
    if (!ReadTriple(document_, *parameters, "WhitePoint", true, cal.white_point) ||
        !ReadTriple(document_, *parameters, "BlackPoint", false, cal.black_point) ||
        !ReadTriple(document_, *parameters, "Gamma", false, cal.gamma)) {
      return false;
    }
    if (std::any_of(cal.gamma.begin(), cal.gamma.end(), [](double g) { return g <= 0.0; })) return false;
    if (FindPdfDictionaryValue(*parameters, "Matrix") != nullptr) {
      auto matrix = ReadFiniteNumberArrayOfSize(document_, *parameters, "Matrix", 9);
      if (!matrix) return false;
      std::copy(matrix->begin(), matrix->end(), cal.matrix.begin());
    }
    color.cie.cal_rgb = cal;
    color.components = 3;
    return true;
  }
  // ICCBased.
  const Stream* profile = AsPdfStream(Resolve(&array[1]));
  if (profile == nullptr) return false;
  auto n = ReadOptionalInteger(document_, DictionaryOf(*profile), "N");
  if (!n || (*n != 1 && *n != 3 && *n != 4)) return false;
  auto data = document_.DecodeStream(*profile);
  if (!data || data.value().empty()) return false;
  if (FindPdfDictionaryValue(DictionaryOf(*profile), "Range") != nullptr) {
    auto range = ReadFiniteNumberArrayOfSize(document_, DictionaryOf(*profile), "Range", 2 * static_cast<std::size_t>(*n));
    if (!range) return false;
    color.cie.icc_range = std::move(*range);
  }
  color.cie.icc = true;
  color.cie.icc_n = static_cast<std::uint32_t>(*n);
  color.cie.icc_profile = std::move(data.value());
  color.components = color.cie.icc_n;
  return true;
}

SampledColor ImageReader::ReadSampledColor(const PdfDictionary& dictionary) {
  SampledColor color;
  const Object* value = ResolveDictionaryValue(document_, dictionary, "ColorSpace");
  if (value == nullptr) return color;
  std::shared_ptr<const ContentColorSpace> palette_space;
  if (const std::string* name = AsPdfName(value)) {
    if (auto found = out_.color_spaces.find(*name); found != out_.color_spaces.end() && found->second) {
      if (found->second->kind == kIndexed) palette_space = found->second;
      if (found->second->kind == kSeparation || found->second->kind == kDeviceN) color.special = found->second;
    }
    value = LookUpColorSpaceName(value);
  }
  const PdfArray* array = AsPdfArray(value);
  const std::string* family = AsPdfName(value);
  if (array != nullptr && !array->empty()) family = AsPdfName(Resolve(&array->front()));
  if (!color.special && array != nullptr && Is(family, "Separation", "DeviceN")) {
    auto built = ResolveDirect(*value);
    if (built && (built->kind == kSeparation || built->kind == kDeviceN)) color.special = built;
  }
  if (!palette_space && array != nullptr && Is(family, "Indexed", "I")) {
    auto built = ResolveDirect(*value);
    if (built && built->kind == kIndexed) palette_space = built;
  }
  if (palette_space && !palette_space->color_table.empty() && palette_space->color_table.size() <= 256) {
    color.indexed = true;
    color.hival = static_cast<std::uint32_t>(palette_space->color_table.size() - 1);
    color.palette = palette_space->color_table;
    color.components = 3;
    return color;
  }
  if (color.special) {
    color.components = static_cast<std::uint32_t>(color.special->components);
    return color;
  }
  if (Is(family, "DeviceGray", "G")) {
    color.components = 1;
  } else if (Is(family, "DeviceRGB", "RGB")) {
    color.components = 3;
  } else if (Is(family, "DeviceCMYK", "CMYK")) {
    color.components = 4;
    color.cmyk = true;
  } else if (array != nullptr && Is(family, "CalGray", "CalRGB")) {
    ReadCieParameters(*family, *array, color);
  } else if (array != nullptr && Is(family, "ICCBased")) {
    ReadCieParameters(*family, *array, color);
  } else if (array != nullptr && Is(family, "Indexed", "I") && array->size() >= 4) {
    const std::string* base = AsPdfName(Resolve(&(*array)[1]));
    std::optional<std::int64_t> hival = AsPdfInteger(Resolve(&(*array)[2]));
    const Object* lookup = Resolve(&(*array)[3]);
    if (!Is(base, "DeviceRGB", "RGB") || !hival || *hival < 0 || *hival > 255 || lookup == nullptr) return color;
    Bytes table;
    if (const PdfBytes* text = AsPdfString(lookup)) {
      table = *text;
    } else if (const Stream* lookup_stream = AsPdfStream(lookup)) {
      auto decoded = document_.DecodeStream(*lookup_stream);
      if (!decoded) return color;
      table = std::move(decoded.value());
    } else {
      return color;
    }
    const std::size_t entries = static_cast<std::size_t>(*hival) + 1;
    if (table.size() < 3 * entries) return color;
    color.indexed = true;
    color.hival = static_cast<std::uint32_t>(*hival);
    for (std::size_t i = 0; i < entries; ++i) color.palette.push_back({table[3 * i], table[3 * i + 1], table[3 * i + 2]});
    color.components = 3;
  }
  return color;
}

ImageCieColorSpace ImageReader::ReadImageCieColorSpace(const PdfDictionary& dictionary) {
  ImageCieColorSpace cie;
  const PdfArray* array = AsPdfArray(LookUpColorSpaceName(ResolveDictionaryValue(document_, dictionary, "ColorSpace")));
  if (array == nullptr || array->size() < 2) return cie;
  const std::string* family = AsPdfName(Resolve(&array->front()));
  if (family == nullptr || !document_.ExpectDictionary(&(*array)[1])) return cie;
  if (*family == "CalGray" || *family == "CalRGB" || *family == "ICCBased") {
    SampledColor color;
    if (!ReadCieParameters(*family, *array, color)) return cie;
    for (std::size_t k = 0; k + 1 < color.cie.icc_range.size(); k += 2) {
      if (!(color.cie.icc_range[k] < color.cie.icc_range[k + 1])) return cie;
    }
    return std::move(color.cie);
  }
  if (*family != "Lab") return cie;
  const PdfDictionary* parameters = AsPdfDictionary(Resolve(&(*array)[1]));
  if (parameters == nullptr) return cie;
  LabParameters lab;
  if (!ReadTriple(document_, *parameters, "WhitePoint", true, lab.white_point) ||
      !ReadTriple(document_, *parameters, "BlackPoint", false, lab.black_point)) {
    return cie;
  }
  if (FindPdfDictionaryValue(*parameters, "Range") != nullptr) {
    auto range = ReadFiniteNumberArrayOfSize(document_, *parameters, "Range", 4);
    if (!range) return cie;
    std::copy(range->begin(), range->end(), lab.range.begin());
  }
  // Parameters the converter refuses make no Lab space at all.
  const ImageColorServices& services = InstalledImageColorServices();
  static constexpr std::uint8_t kTrial[3] = {0, 128, 128};
  if (services.convert_lab && services.convert_lab(kTrial, lab, limit_)) cie.lab = lab;
  return cie;
}

std::shared_ptr<const ContentColorSpace> ImageReader::ReadImageSpecialColorSpace(const PdfDictionary& dictionary) {
  const Object* value = ResolveDictionaryValue(document_, dictionary, "ColorSpace");
  if (const std::string* name = AsPdfName(value)) {
    auto found = out_.color_spaces.find(*name);
    if (found != out_.color_spaces.end() && found->second &&
        (found->second->kind == kSeparation || found->second->kind == kDeviceN)) {
      return found->second;
    }
    value = LookUpColorSpaceName(value);
  }
  const PdfArray* array = AsPdfArray(value);
  if (array == nullptr || array->empty() || !Is(AsPdfName(Resolve(&array->front())), "Separation", "DeviceN")) {
    return nullptr;
  }
  auto built = ResolveDirect(*value);
  return built && (built->kind == kSeparation || built->kind == kDeviceN) ? built : nullptr;
}

core::Result<Bytes> ImageReader::ConvertSpecialSamples(const ContentColorSpace& special,
                                                       std::span<const std::uint8_t> samples) {
  const ImageColorServices& services = InstalledImageColorServices();
  const auto c = static_cast<std::size_t>(special.components);
  if (!services.convert_special_pixel) {
    return core::Result<Bytes>::Error(core::Unsupported, "special colour conversion is not available");
  }
  const std::size_t pixels = samples.size() / c;
  Bytes rgb(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    auto color = services.convert_special_pixel(special, samples.subspan(i * c, c));
    if (!color) return core::PropagateError<Bytes>(color);
    rgb[i * 3] = color.value().red;
    rgb[i * 3 + 1] = color.value().green;
    rgb[i * 3 + 2] = color.value().blue;
  }
  return core::MakeValueResult(std::move(rgb));
}

core::Result<Bytes> ImageReader::ConvertCieSamples(const ImageCieColorSpace& cie,
                                                   std::span<const std::uint8_t> samples) {
  const ImageColorServices& s = InstalledImageColorServices();
  const std::string kind = CieKindName(cie);
  auto unavailable = [&] {
    return core::Result<Bytes>::Error(core::Unsupported, kind + " conversion is not available");
  };
  if (cie.cal_gray) return s.convert_cal_gray ? s.convert_cal_gray(samples, *cie.cal_gray, limit_) : unavailable();
  if (cie.cal_rgb) return s.convert_cal_rgb ? s.convert_cal_rgb(samples, *cie.cal_rgb, limit_) : unavailable();
  if (cie.lab) return s.convert_lab ? s.convert_lab(samples, *cie.lab, limit_) : unavailable();
  return s.convert_icc_based ? s.convert_icc_based(samples, cie.icc_n, cie.icc_profile, limit_) : unavailable();
}

namespace {

// How far, in 8-bit steps, a profile may move a colour and still count as
// sRGB: a pure 2.2 gamma differs from the sRGB curve by up to 6 steps in the
// shadows, other primaries (Adobe RGB, Display P3) by 20 and more.
constexpr int kSrgbProfileTolerance = 8;

// Grey ramps and saturated and mid colours, where profiles differ most.
constexpr std::uint8_t kProfileProbe[] = {0,   0,   0,   255, 255, 255, 32,  32,  32,  128, 128, 128, 255, 0,
                                          0,   0,   255, 0,   0,   0,   255, 200, 100, 50,  50,  100, 200, 100,
                                          200, 100, 230, 180, 40,  60,  20,  120, 16,  64,  16};

}  // namespace

bool ImageReader::JpegShowsAsItStands(const PdfDictionary& dictionary, std::uint32_t components,
                                      const ImageCieColorSpace& cie) {
  // Four components are CMYK, often Adobe-inverted: a viewer's guess at them
  // is not the page's colour.
  if (components != 1 && components != 3) return false;
  if (FindPdfDictionaryValue(dictionary, "Decode") != nullptr) {
    const auto decode = ReadFiniteNumberArrayOfSize(document_, dictionary, "Decode", 2 * std::size_t{components});
    if (!decode) return false;
    for (std::size_t k = 0; k < decode->size(); ++k) {
      if ((*decode)[k] != (k % 2 == 0 ? 0.0 : 1.0)) return false;
    }
  }
  if (!cie.any()) return true;
  if (!cie.icc || cie.icc_n != components) return false;
  for (std::size_t k = 0; k < cie.icc_range.size(); ++k) {
    if (cie.icc_range[k] != (k % 2 == 0 ? 0.0 : 1.0)) return false;
  }
  const ImageColorServices& services = InstalledImageColorServices();
  if (!services.convert_icc_based) return false;
  Bytes probe;
  for (std::size_t i = 0; i < std::size(kProfileProbe); i += 3) {
    if (components == 3) {
      probe.insert(probe.end(), kProfileProbe + i, kProfileProbe + i + 3);
    } else {
      probe.push_back(kProfileProbe[i]);
    }
  }
  const core::Result<Bytes> shown = services.convert_icc_based(probe, components, cie.icc_profile, limit_);
  if (!shown || shown->size() != probe.size() / components * 3) return false;
  for (std::size_t i = 0; i < shown->size(); ++i) {
    const std::uint8_t painted = probe[components == 3 ? i : i / 3];
    if (std::abs(int{(*shown)[i]} - int{painted}) > kSrgbProfileTolerance) return false;
  }
  return true;
}

std::optional<std::string> ImageReader::ConvertJpegColor(const std::string& prefix, const ImageCieColorSpace& cie,
                                                         const std::shared_ptr<const ContentColorSpace>& special,
                                                         bool device_cmyk, Bytes& samples, std::uint32_t& components) {
  const std::string kept = "; the JPEG was emitted unmodified";
  if (special) {
    if (static_cast<std::uint32_t>(special->components) != components || components == 0) {
      return prefix + " special ColorSpace does not match its JPEG components" + kept;
    }
    if (samples.size() / components > limit_ / 3) {
      return prefix + " special-color RGB expansion exceeds the configured limit" + kept;
    }
    auto rgb = ConvertSpecialSamples(*special, samples);
    if (!rgb) return prefix + " special-color conversion failed" + kept + ": " + rgb.message();
    samples = std::move(rgb.value());
    components = 3;
    return std::nullopt;
  }
  if (components == 4) {
    if (device_cmyk) {
      auto rgb = ConvertDeviceCmykSamples(samples, limit_);
      if (!rgb) return prefix + " DeviceCMYK conversion failed" + kept + ": " + rgb.message();
      samples = std::move(rgb.value());
      components = 3;
    } else if (!cie.icc) {
      return prefix + " contains CMYK data without a DeviceCMYK ColorSpace" + kept;
    }
  }
  if (!cie.any()) return std::nullopt;
  const std::string kind = CieKindName(cie);
  if (components != CieComponents(cie)) return prefix + " " + kind + " ColorSpace does not match its JPEG components" + kept;
  auto converted = ConvertCieSamples(cie, samples);
  if (!converted) return prefix + " " + kind + " conversion failed" + kept + ": " + converted.message();
  samples = std::move(converted.value());
  components = 3;
  return std::nullopt;
}

std::optional<ImageResource> ImageReader::ReadSampled(const std::string& name, const Stream& stream,
                                                      ImageResource record) {
  const PdfDictionary& dictionary = DictionaryOf(stream);
  const std::string skip = "Skipping PDF image /" + name + ": ";
  const std::string label = "PDF image /" + name;
  std::optional<std::int64_t> bits_value = ReadOptionalInteger(document_, dictionary, "BitsPerComponent");
  SampledColor color = ReadSampledColor(dictionary);
  if (color.components == 0) {
    Warn(skip + "unsupported or missing ColorSpace");
    return std::nullopt;
  }
  const bool bits_ok = bits_value && (*bits_value == 1 || *bits_value == 2 || *bits_value == 4 || *bits_value == 8 ||
                                      (*bits_value == 16 && !color.indexed));
  if (!bits_ok) {
    Warn(skip + "unsupported BitsPerComponent for its ColorSpace");
    return std::nullopt;
  }
  const std::uint32_t bits = static_cast<std::uint32_t>(*bits_value);
  const std::uint32_t max_value = (1u << bits) - 1;

  std::vector<double> decode;
  if (const PdfArray* decode_array = AsPdfArray(ResolveDictionaryValue(document_, dictionary, "Decode"))) {
    for (const Object& element : *decode_array) {
      std::optional<double> number = AsPdfNumber(Resolve(&element));
      if (!number) {
        decode.clear();
        break;
      }
      decode.push_back(*number);
    }
  } else if (FindPdfDictionaryValue(dictionary, "Decode") == nullptr && color.cie.icc && !color.cie.icc_range.empty()) {
    decode = color.cie.icc_range;
  }

  const Object* soft_mask = FindPdfDictionaryValue(dictionary, "SMask");
  const std::string* soft_mask_name = AsPdfName(Resolve(soft_mask));
  const bool has_soft_mask = soft_mask != nullptr && !(soft_mask_name != nullptr && *soft_mask_name == "None");
  const std::uint32_t input_components = color.indexed ? 1 : color.components;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> color_key;
  std::optional<Object> explicit_mask;
  if (!has_soft_mask) {
    if (const Object* mask_entry = FindPdfDictionaryValue(dictionary, "Mask")) {
      const Object* mask = Resolve(mask_entry);
      if (const PdfArray* key = AsPdfArray(mask)) {
        bool valid = key->size() == 2ull * input_components;
        for (std::uint32_t c = 0; valid && c < input_components; ++c) {
          auto low = ResolveInteger(document_, (*key)[2 * c]);
          auto high = ResolveInteger(document_, (*key)[2 * c + 1]);
          valid = low && high && *low >= 0 && *high <= max_value && *low <= *high;
          if (valid) color_key.emplace_back(static_cast<std::uint32_t>(*low), static_cast<std::uint32_t>(*high));
        }
        if (!valid) {
          color_key.clear();
          Warn(label + " has an invalid color-key Mask array; it was emitted opaque");
        }
      } else if (AsPdfStream(mask) != nullptr) {
        explicit_mask = *mask_entry;
      } else {
        Warn(label + " has an unsupported Mask entry; it was emitted opaque");
      }
    }
  }

  auto data = document_.DecodeStream(stream);
  if (!data) {
    Warn(skip + data.message());
    return std::nullopt;
  }
  std::uint32_t width = record.width;
  std::uint32_t height = record.height;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  std::uint32_t components = color.components;
  if (pixels > kU64Max / components) {
    Warn(skip + "sample dimensions exceed platform limits");
    return std::nullopt;
  }
  if (pixels * components > limit_) {
    Warn(skip + "decoded samples exceed the configured limit");
    return std::nullopt;
  }
  Bytes samples;
  Bytes alpha;
  if (!color.indexed) {
    const std::uint64_t row_values = static_cast<std::uint64_t>(width) * components;
    if (row_values > kU64Max / bits) {
      Warn(skip + "packed row dimensions exceed platform limits");
      return std::nullopt;
    }
    const std::uint64_t row_bytes = (row_values * bits + 7) / 8;
    if (row_bytes > kU64Max / height) {
      Warn(skip + "packed sample dimensions exceed platform limits");
      return std::nullopt;
    }
    if (data.value().size() < row_bytes * height) {
      Warn(skip + "packed sample data is truncated");
      return std::nullopt;
    }
    UnpackedSamples unpacked = UnpackSamples(data.value(), width, height, components, bits, color_key);
    samples = std::move(unpacked.samples);
    alpha = std::move(unpacked.alpha);
    ApplyDecodePairs(samples, components, decode);
  } else {
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
    if (row_bytes > kU64Max / height) {
      Warn(skip + "indexed sample dimensions exceed platform limits");
      return std::nullopt;
    }
    if (data.value().size() < row_bytes * height) {
      Warn(skip + "indexed sample data is truncated");
      return std::nullopt;
    }
    const std::vector<std::uint32_t> indexes = UnpackRawValues(data.value(), width, height, bits);
    samples.resize(pixels * 3);
    if (!color_key.empty()) alpha.assign(pixels, 255);
    for (std::uint64_t i = 0; i < pixels; ++i) {
      std::uint32_t v = indexes[i];
      if (!color_key.empty() && v >= color_key[0].first && v <= color_key[0].second) alpha[i] = 0;
      if (decode.size() >= 2) {
        const double mapped = static_cast<double>(v) / max_value * (decode[1] - decode[0]) + decode[0];
        v = static_cast<std::uint32_t>(std::clamp<long long>(std::llround(mapped), 0, color.hival));
      }
      const RgbColor& entry = color.palette[std::min(v, color.hival)];
      samples[3 * i] = entry.red;
      samples[3 * i + 1] = entry.green;
      samples[3 * i + 2] = entry.blue;
    }
  }

  // Colour conversion.
  const ImageColorServices& services = InstalledImageColorServices();
  auto unavailable = [](std::string_view family) {
    return core::Result<Bytes>::Error(core::Unsupported, std::string(family) + " conversion is not available");
  };
  bool cmyk = color.cmyk;
  if (color.special) {
    if (pixels > limit_ / 3) {
      Warn("Skipping PDF special-color image /" + name + ": RGB expansion exceeds the configured limit");
      return std::nullopt;
    }
    if (!services.convert_special_pixel) {
      Warn("Skipping PDF special-color image /" + name + ": special color conversion is not available");
      return std::nullopt;
    }
    Bytes rgb(pixels * 3);
    for (std::uint64_t i = 0; i < pixels; ++i) {
      auto converted = services.convert_special_pixel(
          *color.special, std::span<const std::uint8_t>(samples.data() + i * components, components));
      if (!converted) {
        Warn("Skipping PDF special-color image /" + name + ": " + converted.message());
        return std::nullopt;
      }
      rgb[3 * i] = converted.value().red;
      rgb[3 * i + 1] = converted.value().green;
      rgb[3 * i + 2] = converted.value().blue;
    }
    samples = std::move(rgb);
    components = 3;
  } else if (color.cie.cal_gray || color.cie.cal_rgb) {
    const bool gray = color.cie.cal_gray.has_value();
    auto converted = gray ? (services.convert_cal_gray ? services.convert_cal_gray(samples, *color.cie.cal_gray, limit_)
                                                       : unavailable("CalGray"))
                          : (services.convert_cal_rgb ? services.convert_cal_rgb(samples, *color.cie.cal_rgb, limit_)
                                                      : unavailable("CalRGB"));
    if (!converted) {
      Warn(std::string(gray ? "Skipping PDF CalGray image /" : "Skipping PDF CalRGB image /") + name + ": " +
           converted.message());
      return std::nullopt;
    }
    samples = std::move(converted.value());
    components = 3;
  } else if (color.cie.icc) {
    auto converted = services.convert_icc_based
                         ? services.convert_icc_based(samples, color.cie.icc_n, color.cie.icc_profile, limit_)
                         : unavailable("ICCBased");
    if (converted) {
      samples = std::move(converted.value());
      components = 3;
    } else {
      Warn("PDF ICCBased image /" + name + ": " + converted.message() +
           "; using the ISO stock alternate color space");
      if (color.cie.icc_n == 4) cmyk = true;
    }
  }
  if (cmyk && components == 4) {
    auto rgb = ConvertDeviceCmykSamples(samples, limit_);
    if (!rgb) {
      Warn(skip + rgb.message());
      return std::nullopt;
    }
    samples = std::move(rgb.value());
    components = 3;
  }

  if (explicit_mask) {
    auto mask = ReadExplicitMaskAlpha(document_, *explicit_mask, width, height);
    if (mask && pixels <= limit_ / 4) {
      alpha = std::move(mask.value());
    } else {
      Warn(label + " has an unsupported explicit image Mask; it was emitted opaque" +
           (mask ? std::string() : ": " + mask.message()));
    }
  }

  if (has_soft_mask) {
    // The smaller raster is brought up to the larger one, so neither the
    // picture nor its mask loses detail.
    const auto mask_size = ReadSoftMaskDimensions(document_, *soft_mask).value_or(std::pair{width, height});
    const std::uint32_t out_width = std::max(width, mask_size.first);
    const std::uint32_t out_height = std::max(height, mask_size.second);
    const std::uint64_t out_pixels = static_cast<std::uint64_t>(out_width) * out_height;
    auto plane = ReadSoftMaskImage(document_, *soft_mask, mask_size.first, mask_size.second, color_spaces_);
    std::string failure;
    bool refused = false;
    Bytes out_samples;
    if (!plane) {
      failure = ": " + plane.message();
    } else if (out_pixels > limit_ / 4) {
      refused = true;
    } else {
      if (mask_size != std::pair{out_width, out_height}) {
        auto resampled = ResampleSamplesNearest(plane.value(), mask_size.first, mask_size.second, 1, out_width,
                                                out_height, limit_);
        if (resampled) {
          plane.value() = std::move(resampled.value());
        } else {
          failure = ": " + resampled.message();
        }
      }
      if (failure.empty() && (width != out_width || height != out_height)) {
        auto resampled = ResampleSamplesNearest(samples, width, height, components, out_width, out_height, limit_);
        if (resampled) {
          out_samples = std::move(resampled.value());
        } else {
          failure = ": " + resampled.message();
        }
      }
    }
    if (plane && failure.empty() && !refused) {
      if (!out_samples.empty()) samples = std::move(out_samples);
      width = out_width;
      height = out_height;
      alpha = std::move(plane.value());
      const bool plain = (components == 1 || components == 3) && !color.indexed && !cmyk && !color.cie.cal_gray &&
                         !color.cie.cal_rgb && !color.cie.icc && !color.special;
      const Object* mask_object = Resolve(soft_mask);
      const Stream* mask_stream = AsPdfStream(mask_object);
      if (mask_stream != nullptr && FindPdfDictionaryValue(DictionaryOf(*mask_stream), "Matte") != nullptr) {
        if (plain) {
          ApplySoftMaskMatte(document_, *soft_mask, label, samples, components, alpha);
        } else {
          Warn(label + " has a soft-mask Matte array in an unsupported color space; preblended colors were retained");
        }
      }
    } else {
      Warn(label + " has an unsupported soft mask; it was emitted opaque" + failure);
    }
  }

  if (!alpha.empty()) {
    auto rgba = MergeAlphaIntoRgba(samples, components, alpha, limit_);
    if (rgba) {
      samples = std::move(rgba.value());
      components = 4;
    } else {
      Warn(label + " mask could not be merged; it was emitted opaque: " + rgba.message());
    }
  }
  if (auto deferred = StoreDeferredPng(record, width, height, components, samples)) return deferred;
  auto png = EncodePng(width, height, components, samples, limit_);
  if (!png) {
    Warn(skip + png.message());
    return std::nullopt;
  }
  return StorePng(std::move(record), std::move(png.value()), width, height);
}

std::optional<ImageResource> ImageReader::ReadStencil(const std::string& name, const Stream& stream,
                                                      ImageResource record) {
  const std::string skip = "Skipping PDF image mask /" + name + ": ";
  auto data = document_.DecodeStream(stream);
  if (!data) {
    Warn(skip + data.message());
    return std::nullopt;
  }
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(record.width) + 7) / 8;
  const std::uint64_t pixels = static_cast<std::uint64_t>(record.width) * record.height;
  if (data.value().size() < row_bytes * record.height || pixels > limit_) {
    Warn(skip + "stencil samples are truncated or exceed the limit");
    return std::nullopt;
  }
  double d0 = 0.0, d1 = 1.0;
  if (const PdfArray* decode = AsPdfArray(ResolveDictionaryValue(document_, DictionaryOf(stream), "Decode"));
      decode != nullptr && decode->size() >= 2) {
    auto first = AsPdfNumber(Resolve(&(*decode)[0]));
    auto second = AsPdfNumber(Resolve(&(*decode)[1]));
    if (first && second) {
      d0 = *first;
      d1 = *second;
    }
  }
  record.image.decoded_samples = StencilCoverage(data.value(), record.width, record.height, d0, d1);
  return record;
}

bool ImageReader::StoreBilevelPng(const std::string& label, ImagePlanesSource source, ImageSamplePlanes planes,
                                  ImageResource& record) {
  const std::uint32_t width = record.width, height = record.height;
  if (source.soft_mask != nullptr || source.explicit_mask) {
    auto plane = source.soft_mask != nullptr
                     ? ReadSoftMaskImage(document_, *source.soft_mask, width, height, color_spaces_)
                     : ReadExplicitMaskAlpha(document_, *source.explicit_mask, width, height);
    if (plane) {
      planes.alpha = std::move(plane.value());
      if (source.soft_mask != nullptr) {
        ApplySoftMaskMatte(document_, *source.soft_mask, label, planes.samples, 1, planes.alpha);
      }
    } else {
      Warn(label + " has an unsupported image mask; it was emitted opaque: " + plane.message());
    }
  }
  core::Result<Bytes> png = core::Result<Bytes>::Error(core::Internal, "");
  if (planes.alpha.empty()) {
    png = EncodePng(width, height, 1, planes.samples, limit_);
  } else {
    auto rgba = MergeAlphaIntoRgba(planes.samples, 1, planes.alpha, limit_);
    png = rgba ? EncodePng(width, height, 4, rgba.value(), limit_) : core::PropagateError<Bytes>(rgba);
  }
  if (!png) {
    Warn(label + " sample PNG encoding failed; its encoded fallback was retained: " + png.message());
    return false;
  }
  record = StorePng(std::move(record), std::move(png.value()), width, height);
  return true;
}

std::optional<ImageResource> ImageReader::ReadBilevel(const std::string& name, const Stream& stream,
                                                      std::span<const std::string> filters, bool stencil,
                                                      ImageResource record) {
  const PdfDictionary& dictionary = DictionaryOf(stream);
  const bool jbig2 = filters.back() == "JBIG2Decode";
  const std::string skip = "Skipping PDF image /" + name + ": ";
  const std::string label = (jbig2 ? "PDF JBIG2 image /" : "PDF CCITT image /") + name;
  const std::uint32_t width = record.width, height = record.height;
  auto encoded = DecodeImageFilterPrefix(document_, stream, filters, false);
  if (!encoded) {
    Warn(skip + encoded.message());
    return std::nullopt;
  }
  const PdfDictionary* parameters = LastFilterParameters(document_, dictionary, filters.size());

  Bytes globals;
  if (jbig2) {
    const Object* entry = parameters != nullptr ? FindPdfDictionaryValue(*parameters, "JBIG2Globals") : nullptr;
    if (entry == nullptr) entry = FindPdfDictionaryValue(dictionary, "JBIG2Globals");
    if (entry != nullptr) {
      const Stream* globals_stream = AsPdfStream(Resolve(entry));
      if (globals_stream == nullptr) {
        Warn(skip + "invalid JBIG2Globals stream");
        return std::nullopt;
      }
      auto decoded = document_.DecodeStream(*globals_stream);
      if (!decoded) {
        Warn(skip + decoded.message());
        return std::nullopt;
      }
      globals = std::move(decoded.value());
    }
  }

  double d0 = 0.0, d1 = 1.0;
  if (FindPdfDictionaryValue(dictionary, "Decode") != nullptr) {
    if (auto decode = ReadFiniteNumberArrayOfSize(document_, dictionary, "Decode", 2)) {
      d0 = (*decode)[0];
      d1 = (*decode)[1];
    } else {
      Warn(label + " has an invalid Decode array; the default mapping was used");
    }
  }
  const bool default_decode = d0 == 0.0 && d1 == 1.0;
  const bool inverted = d0 == 1.0 && d1 == 0.0;

  ImagePlanesSource source;
  const Object* soft_mask = FindPdfDictionaryValue(dictionary, "SMask");
  const std::string* soft_mask_name = AsPdfName(Resolve(soft_mask));
  if (soft_mask != nullptr && !(soft_mask_name != nullptr && *soft_mask_name == "None")) {
    source.soft_mask = soft_mask;
  } else {
    source.explicit_mask = FindImageMaskStream(document_, dictionary);
  }
  const bool has_alpha = source.soft_mask != nullptr || source.explicit_mask;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> key;
  if (!has_alpha && (jbig2 || !stencil)) key = ReadOneBitColorKey(document_, dictionary, label);
  if (stencil) key.reset();

  if (jbig2) {
    const bool plain = !stencil && !has_alpha && !key && (default_decode || inverted);
    auto image = DecodeJbig2Image(globals, encoded.value(), width, height, inverted, limit_, stencil || !plain);
    if (!image) {
      Warn(skip + image.message());
      return std::nullopt;
    }
    record.image = std::move(image.value());
    if (stencil) {
      if (record.image.decoded_samples.empty()) {
        Warn("Skipping PDF image mask /" + name + ": JBIG2 decoder returned no stencil samples");
        return std::nullopt;
      }
      record.image.encoded_bytes.clear();
      record.image.extension.clear();
      record.image.media_type.clear();
      return record;
    }
    if (plain) return record;
    Bytes samples = std::move(record.image.decoded_samples);
    record.image.decoded_samples.clear();
    if (samples.size() != static_cast<std::uint64_t>(width) * height) {
      Warn(label + " did not yield a complete sample raster; its encoded fallback was retained");
      return record;
    }
    // A sample of 255 marks the pixel whose value equals the inversion flag.
    const std::uint8_t flip = inverted ? 0 : 1;
    for (std::uint8_t& sample : samples) sample = static_cast<std::uint8_t>((sample >> 7) ^ flip);
    auto planes = ExpandBilevelSamples(samples, d0, d1, key, limit_);
    if (!planes) {
      Warn(label + " sample mapping failed; its encoded fallback was retained: " + planes.message());
      return record;
    }
    StoreBilevelPng(label, std::move(source), std::move(planes.value()), record);
    return record;
  }

  const std::int64_t k = ReadIntegerParameter(document_, parameters, "K", 0);
  const bool end_of_line = ReadBooleanParameter(document_, parameters, "EndOfLine", false);
  const bool byte_align = ReadBooleanParameter(document_, parameters, "EncodedByteAlign", false);
  const bool black_is_1 = ReadBooleanParameter(document_, parameters, "BlackIs1", false);
  if (stencil) {
    auto coverage = ConvertCcittStencilMask(encoded.value(), width, height, k, end_of_line, byte_align, black_is_1,
                                            d0, d1, limit_);
    if (!coverage) {
      Warn("Skipping PDF image mask /" + name + ": " + coverage.message());
      return std::nullopt;
    }
    record.image.decoded_samples = std::move(coverage.value());
    return record;
  }
  if (has_alpha || key || !default_decode) {
    auto samples = ConvertCcittSamples(encoded.value(), width, height, k, end_of_line, byte_align, black_is_1, limit_);
    auto planes = samples ? ExpandBilevelSamples(samples.value(), d0, d1, key, limit_)
                          : core::PropagateError<ImageSamplePlanes>(samples);
    if (!planes) {
      Warn(label + " sample mapping failed; its encoded fallback was retained: " + planes.message());
    } else if (StoreBilevelPng(label, std::move(source), std::move(planes.value()), record)) {
      return record;
    }
  }
  // Word shows the fax itself: the data travels unchanged in a TIFF, once
  // its size is seen to fit the data and the limit. Every coded row takes
  // at least one bit, so a stream cannot hold more rows than it has bits.
  if (std::uint64_t{width} * height > limit_ || height > 8 * std::uint64_t{encoded.value().size()} + 8) {
    Warn(skip + "CCITT image of " + std::to_string(width) + " x " + std::to_string(height) +
         " exceeds its data or the configured limit");
    return std::nullopt;
  }
  auto tiff = WrapCcittAsTiff(width, height, k < 0, k > 0, byte_align, black_is_1, encoded.value(), limit_);
  if (!tiff) {
    Warn(skip + tiff.message());
    return std::nullopt;
  }
  record.image.encoded_bytes = std::move(tiff.value());
  record.image.extension = "tif";
  record.image.media_type = "image/tiff";
  return record;
}

std::optional<ImageResource> ImageReader::ReadJpeg(const std::string& name, const Stream& stream,
                                                   std::span<const std::string> filters, ImageResource record) {
  const PdfDictionary& dictionary = DictionaryOf(stream);
  auto encoded = DecodeImageFilterPrefix(document_, stream, filters, false);
  if (!encoded) {
    Warn("Skipping PDF image /" + name + ": " + encoded.message());
    return std::nullopt;
  }
  if (encoded.value().size() > limit_) {
    Warn("Skipping PDF image /" + name + ": JPEG data exceeds the configured limit");
    return std::nullopt;
  }
  const Object* soft_mask = FindPdfDictionaryValue(dictionary, "SMask");
  const std::string* soft_mask_name = AsPdfName(Resolve(soft_mask));
  const bool has_soft_mask = soft_mask != nullptr && !(soft_mask_name != nullptr && *soft_mask_name == "None");
  std::optional<Object> explicit_mask = has_soft_mask ? std::nullopt : FindImageMaskStream(document_, dictionary);
  const Object* mask_entry = FindPdfDictionaryValue(dictionary, "Mask");
  const bool color_key = !has_soft_mask && !explicit_mask && AsPdfArray(Resolve(mask_entry)) != nullptr;
  const bool has_alpha = has_soft_mask || explicit_mask || color_key;
  const bool has_decode = FindPdfDictionaryValue(dictionary, "Decode") != nullptr;
  const PdfDictionary* parameters = LastFilterParameters(document_, dictionary, filters.size());
  const bool transform_off = parameters != nullptr &&
                             AsPdfInteger(ResolveDictionaryValue(document_, *parameters, "ColorTransform")) == 0;
  const Object* space = LookUpColorSpaceName(ResolveDictionaryValue(document_, dictionary, "ColorSpace"));
  const std::string* family = AsPdfName(space);
  if (const PdfArray* array = AsPdfArray(space); array != nullptr && !array->empty()) {
    family = AsPdfName(Resolve(&array->front()));
  }
  const bool device_cmyk = Is(family, "DeviceCMYK", "CMYK");
  // Spaces whose samples a JPEG viewer would show wrongly.
  const std::shared_ptr<const ContentColorSpace> special = ReadImageSpecialColorSpace(dictionary);
  ImageCieColorSpace cie = ReadImageCieColorSpace(dictionary);

  // The data may travel into the package as it is: its frame must be
  // readable and its size within the limit, or a viewer would meet a
  // picture the size of which no one checked.
  const std::optional<JpegFrame> frame = ReadJpegFrame(encoded.value());
  if (!frame || frame->width == 0 || frame->height == 0 || frame->components == 0) {
    Warn("Skipping PDF image /" + name + ": JPEG data has no readable frame header");
    return std::nullopt;
  }
  if (std::uint64_t{frame->width} * frame->height * frame->components > limit_) {
    Warn("Skipping PDF image /" + name + ": JPEG frame of " + std::to_string(frame->width) + " x " +
         std::to_string(frame->height) + " exceeds the configured limit");
    return std::nullopt;
  }
  auto unchanged = [&](ImageResource kept) {
    kept.image.encoded_bytes = std::move(encoded.value());
    kept.image.extension = "jpeg";
    kept.image.media_type = "image/jpeg";
    return kept;
  };
  auto non_stream_mask_warning = [&] {
    if (!has_alpha && mask_entry != nullptr) {
      Warn("PDF image /" + name + " has a non-stream Mask that cannot be merged with DCT data");
    }
  };
  if (!has_alpha && !transform_off && !device_cmyk && !special &&
      JpegShowsAsItStands(dictionary, frame->components, cie)) {
    non_stream_mask_warning();
    return unchanged(std::move(record));
  }
  const std::string prefix = "PDF JPEG image /" + name;
  auto decoded = DecodeJpeg(encoded.value(), limit_, transform_off);
  std::string failure;
  JpegSamples jpeg;
  Bytes alpha;
  if (!decoded) {
    failure = decoded.message();
  } else {
    jpeg = std::move(decoded.value());
    const std::uint32_t c = jpeg.channels;
    // A colour key compares the samples as decoded, before any mapping.
    core::Result<Bytes> plane = core::MakeValueResult(Bytes{});
    if (has_alpha) {
      plane = has_soft_mask   ? ReadSoftMaskImage(document_, *soft_mask, jpeg.width, jpeg.height, color_spaces_)
              : explicit_mask ? ReadExplicitMaskAlpha(document_, *explicit_mask, jpeg.width, jpeg.height)
                              : ColorKeyMaskAlpha(document_, *mask_entry, c, jpeg.samples);
    }
    auto mapped = cie.lab ? ApplyLabImageDecode(document_, dictionary, *cie.lab, c, jpeg.samples)
                          : ApplyImageDecode(document_, dictionary, c, jpeg.samples);
    if (!mapped) failure = mapped.message();
    if (failure.empty() && !has_decode && cie.icc) {
      auto ranged = ApplyIccBasedRange(cie.icc_range, c, jpeg.samples);
      if (!ranged) failure = ranged.message();
    }
    if (failure.empty() && !plane) failure = plane.message();
    if (plane) alpha = std::move(plane.value());
  }
  if (!failure.empty()) {
    Warn(prefix + " could not apply its Mask or Decode mapping; the JPEG was emitted unmodified: " + failure);
    non_stream_mask_warning();
    return unchanged(std::move(record));
  }
  std::uint32_t components = jpeg.channels;
  if (auto refused = ConvertJpegColor(prefix, cie, special, device_cmyk, jpeg.samples, components)) {
    Warn(std::move(*refused));
    return unchanged(std::move(record));
  }
  if (has_soft_mask && !alpha.empty()) ApplySoftMaskMatte(document_, *soft_mask, prefix, jpeg.samples, components, alpha);
  core::Result<Bytes> png = core::Result<Bytes>::Error(core::Internal, "");
  if (alpha.empty()) {
    if (auto deferred = StoreDeferredPng(record, jpeg.width, jpeg.height, components, jpeg.samples)) return deferred;
    png = EncodePng(jpeg.width, jpeg.height, components, jpeg.samples, limit_);
  } else {
    auto rgba = MergeAlphaIntoRgba(jpeg.samples, components, alpha, limit_);
    if (rgba) {
      if (auto deferred = StoreDeferredPng(record, jpeg.width, jpeg.height, 4, rgba.value())) return deferred;
    }
    png = rgba ? EncodePng(jpeg.width, jpeg.height, 4, rgba.value(), limit_) : core::PropagateError<Bytes>(rgba);
  }
  if (!png) {
    Warn(prefix + " Mask or Decode PNG encoding failed: " + png.message());
    non_stream_mask_warning();
    return unchanged(std::move(record));
  }
  return StorePng(std::move(record), std::move(png.value()), jpeg.width, jpeg.height);
}

std::optional<ImageResource> ImageReader::ReadJpx(const std::string& name, const Stream& stream,
                                                  std::span<const std::string> filters, ImageResource record) {
  const PdfDictionary& dictionary = DictionaryOf(stream);
  const std::string label = "PDF JPX image /" + name;
  auto encoded = DecodeImageFilterPrefix(document_, stream, filters, false);
  if (!encoded) {
    Warn("Skipping PDF image /" + name + ": " + encoded.message());
    return std::nullopt;
  }
  const std::shared_ptr<const ContentColorSpace> special = ReadImageSpecialColorSpace(dictionary);
  const ImageCieColorSpace cie = ReadImageCieColorSpace(dictionary);
  // The decoder hands such components over as coded, for the conversion below.
  auto decoded = DecodeJpx(encoded.value(), limit_, special || cie.any());
  if (!decoded) {
    Warn("Skipping PDF image /" + name + ": " + decoded.message());
    return std::nullopt;
  }
  JpxSamples jpx = std::move(decoded.value());
  std::int64_t mode = ReadOptionalInteger(document_, dictionary, "SMaskInData").value_or(0);
  ApplyAlphaMode(jpx, mode == 1 || mode == 2 ? static_cast<int>(mode) : 0);
  Bytes embedded = std::move(jpx.alpha);

  const Object* soft_mask = FindPdfDictionaryValue(dictionary, "SMask");
  const std::string* soft_mask_name = AsPdfName(Resolve(soft_mask));
  const bool has_soft_mask = soft_mask != nullptr && !(soft_mask_name != nullptr && *soft_mask_name == "None");
  std::optional<Object> explicit_mask = has_soft_mask ? std::nullopt : FindImageMaskStream(document_, dictionary);
  const Object* mask_entry = FindPdfDictionaryValue(dictionary, "Mask");
  const bool color_key = !has_soft_mask && !explicit_mask && AsPdfArray(Resolve(mask_entry)) != nullptr;
  Bytes separate;
  if (has_soft_mask || explicit_mask || color_key) {
    core::Result<Bytes> plane =
        has_soft_mask   ? ReadSoftMaskImage(document_, *soft_mask, jpx.width, jpx.height, color_spaces_)
        : explicit_mask ? ReadExplicitMaskAlpha(document_, *explicit_mask, jpx.width, jpx.height)
        : jpx.direct    ? ColorKeyMaskAlpha(document_, *mask_entry, jpx.channels, jpx.samples)
                        : core::Result<Bytes>::Error(core::Unsupported,
                                                     "JPX samples are not direct unsigned 8-bit components");
    if (plane) {
      separate = std::move(plane.value());
    } else {
      Warn(label + " has an unsupported separate image mask; it was emitted opaque: " + plane.message());
    }
  }
  const bool has_decode = FindPdfDictionaryValue(dictionary, "Decode") != nullptr;
  if (has_decode || cie.lab) {
    std::string failure;
    if (has_decode && !jpx.direct) {
      failure = "JPX Decode requires direct unsigned 8-bit components";
    } else if (auto mapped = cie.lab ? ApplyLabImageDecode(document_, dictionary, *cie.lab, jpx.channels, jpx.samples)
                                     : ApplyImageDecode(document_, dictionary, jpx.channels, jpx.samples);
               !mapped) {
      failure = mapped.message();
    }
    if (!failure.empty()) {
      Warn(label + " could not apply its Decode or Lab mapping; image was emitted without that mapping: " + failure);
    }
  }
  if (!has_decode && cie.icc) {
    if (auto ranged = ApplyIccBasedRange(cie.icc_range, jpx.channels, jpx.samples); !ranged) {
      Warn(label + " could not apply its ICCBased Range: " + ranged.message());
    }
  }
  if (has_soft_mask && !separate.empty()) ApplySoftMaskMatte(document_, *soft_mask, label, jpx.samples, jpx.channels, separate);
  std::uint32_t components = jpx.channels;
  if (special || cie.any()) {
    const std::string skip = std::string("Skipping PDF JPX ") + (special ? "special-color" : CieKindName(cie)) +
                             " image /" + name + ": ";
    const std::uint32_t expected = special ? static_cast<std::uint32_t>(special->components) : CieComponents(cie);
    if (components != expected || components == 0) {
      Warn(skip + "ColorSpace does not match JPX components");
      return std::nullopt;
    }
    if (special && jpx.samples.size() / components > limit_ / 3) {
      Warn(skip + "RGB expansion exceeds the configured limit");
      return std::nullopt;
    }
    auto rgb = special ? ConvertSpecialSamples(*special, jpx.samples) : ConvertCieSamples(cie, jpx.samples);
    if (!rgb) {
      Warn(skip + rgb.message());
      return std::nullopt;
    }
    jpx.samples = std::move(rgb.value());
    components = 3;
  }
  Bytes* plane = embedded.empty() ? &separate : &embedded;
  if (!embedded.empty() && !separate.empty()) {
    if (embedded.size() == separate.size()) {
      for (std::size_t i = 0; i < embedded.size(); ++i) {
        embedded[i] = static_cast<std::uint8_t>((embedded[i] * separate[i] + 127) / 255);
      }
    } else {
      Warn(label + " could not combine embedded and external alpha; the embedded alpha was retained: "
                   "Alpha planes do not have matching dimensions");
    }
  }
  if (!plane->empty()) {
    auto rgba = MergeAlphaIntoRgba(jpx.samples, components, *plane, limit_);
    if (rgba) {
      jpx.samples = std::move(rgba.value());
      components = 4;
    } else {
      Warn(label + (embedded.empty() ? " could not merge its separate soft mask; it was emitted opaque: "
                                     : " could not merge its embedded alpha; it was emitted opaque: ") +
           rgba.message());
    }
  }
  const bool unmerged_mask = !has_soft_mask && !explicit_mask && !color_key && mask_entry != nullptr;
  if (auto deferred = StoreDeferredPng(record, jpx.width, jpx.height, components, jpx.samples)) {
    if (unmerged_mask) Warn(label + " has a non-stream Mask that was not merged");
    return deferred;
  }
  auto png = EncodePng(jpx.width, jpx.height, components, jpx.samples, limit_);
  if (!png) {
    Warn("Skipping PDF image /" + name + ": " + png.message());
    return std::nullopt;
  }
  if (unmerged_mask) Warn(label + " has a non-stream Mask that was not merged");
  return StorePng(std::move(record), std::move(png.value()), jpx.width, jpx.height);
}

std::optional<ImageResource> ImageReader::Read(const std::string& name, const Stream& stream) {
  const PdfDictionary& dictionary = DictionaryOf(stream);
  auto width = ReadPositiveU32(document_, dictionary, "Width");
  auto height = ReadPositiveU32(document_, dictionary, "Height");
  if (!width || !height) {
    Warn("Skipping PDF image /" + name + ": invalid Width or Height");
    return std::nullopt;
  }
  FilterListProblem problem;
  std::vector<std::string> filters = ReadFilterNames(document_, dictionary, problem);
  if (const char* text = FilterProblemText(
          problem, {"unable to resolve Filter", "Filter array contains a non-name value", "invalid Filter entry"})) {
    Warn("Skipping PDF image /" + name + ": " + text);
    return std::nullopt;
  }
  ImageResource record;
  record.width = *width;
  record.height = *height;
  if (const Object* interpolate = FindPdfDictionaryValue(dictionary, "Interpolate")) {
    if (auto value = AsPdfBoolean(Resolve(interpolate))) {
      record.interpolate = *value;
    } else {
      Warn("Ignoring invalid Interpolate value for PDF image /" + name);
    }
  }
  const bool stencil = AsPdfBoolean(ResolveDictionaryValue(document_, dictionary, "ImageMask")) == true;
  auto any_of = [&](std::initializer_list<std::string_view> names) {
    for (const std::string& filter : filters) {
      if (std::find(names.begin(), names.end(), filter) != names.end()) return true;
    }
    return false;
  };
  const std::string last = filters.empty() ? std::string() : filters.back();
  if (stencil) {
    if (FindPdfDictionaryValue(dictionary, "BitsPerComponent") != nullptr) {
      auto bits = ReadOptionalInteger(document_, dictionary, "BitsPerComponent");
      if (!bits) {
        Warn("Skipping PDF image mask /" + name + ": invalid BitsPerComponent");
        return std::nullopt;
      }
      if (*bits != 1) {
        Warn("Skipping PDF image mask /" + name + ": BitsPerComponent must be 1");
        return std::nullopt;
      }
    }
    if (any_of({"DCTDecode", "DCT", "JPXDecode"})) {
      Warn("Skipping PDF image mask /" + name + ": unsupported encoded stencil filter");
      return std::nullopt;
    }
    if (last == "JBIG2Decode" || last == "CCITTFaxDecode" || last == "CCF") {
      return ReadBilevel(name, stream, filters, true, std::move(record));
    }
    return ReadStencil(name, stream, std::move(record));
  }
  if (filters.empty()) return ReadSampled(name, stream, std::move(record));
  if (last == "DCTDecode" || last == "DCT") return ReadJpeg(name, stream, filters, std::move(record));
  if (last == "JPXDecode") return ReadJpx(name, stream, filters, std::move(record));
  if (last == "JBIG2Decode" || last == "CCITTFaxDecode" || last == "CCF") {
    return ReadBilevel(name, stream, filters, false, std::move(record));
  }
  if (any_of({"JBIG2Decode", "CCITTFaxDecode", "CCF"})) {
    Warn("Skipping PDF image /" + name + ": unsupported encoded image filter chain");
    return std::nullopt;
  }
  return ReadSampled(name, stream, std::move(record));
}

}  // namespace

core::Result<void> Document::ReadImageResources(const Object& resources, ContentResources& out) {
  auto resource_dictionary = ExpectDictionary(&resources);
  if (!resource_dictionary) return core::PropagateError<void>(resource_dictionary);
  const ImageColorServices& services = InstalledImageColorServices();
  if (services.read_color_resources) services.read_color_resources(*this, resources, out);
  const PdfDictionary* color_spaces = nullptr;
  if (const Object* entry = FindPdfDictionaryValue(*resource_dictionary.value(), "ColorSpace")) {
    auto resolved = ResolveReference(entry, 0);
    if (resolved) color_spaces = AsPdfDictionary(resolved.value());
  }
  if (services.resolve_direct) {
    auto resolve = services.resolve_direct;
    out.direct_color_space_resolver = [this, resolve, color_spaces](const Object& color_space) {
      return resolve(*this, color_space, color_spaces);
    };
  }
  const Object* xobject_entry = FindPdfDictionaryValue(*resource_dictionary.value(), "XObject");
  if (xobject_entry == nullptr) return core::MakeValueResult();
  auto xobjects = ExpectDictionary(xobject_entry);
  if (!xobjects) return core::PropagateError<void>(xobjects);

  // Pages read for the page workers leave the deflating of their pictures'
  // PNGs to them, within an eighth of the decoded-stream limit of samples
  // held meanwhile.
  ImageReader reader(*this, out, color_spaces, defer_page_content_ ? &deferred_png_bytes_ : nullptr,
                     decoded_stream_limit_ / 8);
  for (const auto& [name, value] : *xobjects.value()) {
    auto resolved = ResolveReference(&value, 0);
    const Stream* stream = resolved ? AsPdfStream(resolved.value()) : nullptr;
    if (stream == nullptr || !stream->dictionary) continue;
    const std::string* subtype = AsPdfName(FindPdfDictionaryValue(*stream->dictionary, "Subtype"));
    if (subtype == nullptr || *subtype != "Image") continue;
    // A hidden image keeps its name, so the painting operator finds a record
    // and draws nothing, but its samples are never decoded.
    if (const Object* oc = FindPdfDictionaryValue(*stream->dictionary, "OC");
        oc != nullptr && !IsOptionalContentVisible(*this, *oc)) {
      ImageResource hidden;
      hidden.visible = false;
      out.images.insert_or_assign(name, std::move(hidden));
      continue;
    }

    // The picture depends on the image object and on the colour-space
    // dictionary its names are looked up in; pages that share both share
    // the picture.
    const ObjectReference* reference = AsPdfReference(&value);
    std::optional<std::pair<std::uint32_t, const void*>> key;
    if (reference != nullptr) key.emplace(reference->object_number, color_spaces);
    if (key) {
      std::unique_lock<std::mutex> lock;
      if (shared_mutex) lock = std::unique_lock<std::mutex>(*shared_mutex);
      if (auto cached = image_cache.find(*key); cached != image_cache.end()) {
        if (cached->second) out.images.insert_or_assign(name, *cached->second);
        continue;
      }
    }
    std::optional<ImageResource> record = reader.Read(name, *stream);
    ++decoded_image_count;
    if (key) {
      std::unique_lock<std::mutex> lock;
      if (shared_mutex) lock = std::unique_lock<std::mutex>(*shared_mutex);
      image_cache.try_emplace(*key, record);
    }
    if (record) out.images.insert_or_assign(name, std::move(*record));
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf
