/*
 * Reads the colour space of a PDF shading into a model and converts colour components through that
 * model. Indexed, Separation and DeviceN spaces are reduced to tables of finished colours while
 * the model is built; CIE and ICC spaces keep their parameters for conversion later. One reader
 * supplies both the base of those tables and the plain CIE and ICC spaces. Conversion looks at the
 * tables first. The grid and mesh variants may return encoded component bytes in place of RGB, to
 * be converted in a batch. An unreadable space gives a default model, not an error.
 */
#include "pdf/shading_color_space.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "color/color_function.h"
#include "color/content_color.h"
#include "color/srgb.h"
#include "pdf/color_function.h"
#include "pdf/document.h"

namespace nxpdf::pdf {
namespace {

// For the trial conversions made while a space is read; the conversions of a single colour pass 3
// instead, for its three RGB bytes.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// A missing entry and a failed resolution both become null, so callers treat them alike and can
// hand the result straight to the AsPdf functions.
const Object* Resolve(Document& document, const Object* object) {
  if (object == nullptr) return nullptr;
  auto resolved = document.ResolveReference(object);
  return resolved ? *resolved : nullptr;
}

const std::string* ResolvedName(Document& document, const Object* object) {
  return AsPdfName(Resolve(document, object));
}

// The value of a named colour space in the ColorSpace dictionary of the
// resources, unresolved; null when there is none.
const Object* NamedColorSpace(Document& document, const PdfDictionary* resources, const std::string& name) {
  if (resources == nullptr) return nullptr;
  const PdfDictionary* spaces = AsPdfDictionary(Resolve(document, FindPdfDictionaryValue(*resources, "ColorSpace")));
  return spaces == nullptr ? nullptr : FindPdfDictionaryValue(*spaces, name);
}

// Accepts the full names and the short forms. A nullopt tells the caller to look the name up in
// the resources, so a resource entry can't redefine a device name.
std::optional<AlternateColorSpace> DeviceSpace(const std::string& name) {
  AlternateColorSpace space;
  if (name == "DeviceGray" || name == "G") {
    space.kind = kDeviceGray;
    space.components = 1;
  } else if (name == "DeviceRGB" || name == "RGB") {
    space.kind = kDeviceRgb;
    space.components = 3;
  } else if (name == "DeviceCMYK" || name == "CMYK") {
    space.kind = kDeviceCmyk;
    space.components = 4;
  } else {
    return std::nullopt;
  }
  return space;
}

// An optional entry of exactly `count` finite numbers: false when present
// in another form.
template <std::size_t N>
bool ReadFixedArray(Document& document, const PdfDictionary& dictionary, std::string_view key,
                    std::array<double, N>& out, bool required) {
  // An absent optional entry leaves `out` untouched, so the default already in the parameter
  // struct stands.
  if (FindPdfDictionaryValue(dictionary, key) == nullptr) return !required;
  const auto values = ReadFunctionNumberArray(document, dictionary, key);
  if (!values || values->size() != N) return false;
  std::copy(values->begin(), values->end(), out.begin());
  return true;
}

// The caller has checked the family: whatever is neither CalGray nor CalRGB is read as Lab here.
// Each branch ends with a trial conversion before the parameters are accepted.
std::optional<AlternateColorSpace> ReadCieSpace(Document& document, const std::string& family,
                                                const Object& parameters) {
  auto dictionary_result = document.ExpectDictionary(&parameters);
  if (!dictionary_result) return std::nullopt;
  const PdfDictionary& d = **dictionary_result;
  AlternateColorSpace space;
  if (family == "CalGray") {
    CalGrayParameters p;
    if (!ReadFixedArray(document, d, "WhitePoint", p.white_point, true) ||
        !ReadFixedArray(document, d, "BlackPoint", p.black_point, false)) {
      return std::nullopt;
    }
    if (const Object* gamma = FindPdfDictionaryValue(d, "Gamma")) {
      const auto value = AsPdfNumber(Resolve(document, gamma));
      if (!value || !std::isfinite(*value)) return std::nullopt;
      p.gamma = *value;
    }
    const std::uint8_t zero = 0;
    // The result is thrown away; only success counts. Parameters that the converter refuses reject
    // the space now, once, and not at each colour later.
    if (!ConvertCalGraySamples({&zero, 1}, p, kNoLimit)) return std::nullopt;
    space.kind = kCalGray;
    space.components = 1;
    space.cal_gray = p;
  } else if (family == "CalRGB") {
    CalRgbParameters p;
    if (!ReadFixedArray(document, d, "WhitePoint", p.white_point, true) ||
        !ReadFixedArray(document, d, "BlackPoint", p.black_point, false) ||
        !ReadFixedArray(document, d, "Gamma", p.gamma, false) || !ReadFixedArray(document, d, "Matrix", p.matrix, false)) {
      return std::nullopt;
    }
    const std::uint8_t zeros[3] = {0, 0, 0};
    if (!ConvertCalRgbSamples(zeros, p, kNoLimit)) return std::nullopt;
    space.kind = kCalRgb;
    space.components = 3;
    space.cal_rgb = p;
  } else {
    LabParameters p;
    if (!ReadFixedArray(document, d, "WhitePoint", p.white_point, true) ||
        !ReadFixedArray(document, d, "BlackPoint", p.black_point, false) ||
        !ReadFixedArray(document, d, "Range", p.range, false)) {
      return std::nullopt;
    }
    // Lightness 0 with a and b near the middle of their ranges, in the encoding that LabBytes
    // produces.
    const std::uint8_t trial[3] = {0, 128, 128};
    if (!ConvertLabSamples(trial, p, kNoLimit)) return std::nullopt;
    space.kind = kLab;
    space.components = 3;
    space.lab = p;
  }
  return space;
}

// The cheap checks of N and Range come before the profile is decoded, and a profile that fails to
// decode or to convert a sample rejects the space.
std::optional<AlternateColorSpace> ReadIccSpace(Document& document, const Object& element) {
  const Stream* stream = AsPdfStream(Resolve(document, &element));
  if (stream == nullptr || !stream->dictionary) return std::nullopt;
  const auto n = AsPdfInteger(Resolve(document, FindPdfDictionaryValue(*stream->dictionary, "N")));
  if (!n || (*n != 1 && *n != 3 && *n != 4)) return std::nullopt;
  AlternateColorSpace space;
  space.kind = kIccBased;
  space.components = static_cast<std::uint64_t>(*n);
  auto range = ReadFunctionNumberArray(document, *stream->dictionary, "Range");
  if (range) {
    if (range->size() != 2 * space.components) return std::nullopt;
    space.icc_range = std::move(*range);
  } else {
    // One pair per component: N of 3 gives {0, 1, 0, 1, 0, 1}.
    for (std::uint64_t i = 0; i < space.components; ++i) space.icc_range.insert(space.icc_range.end(), {0.0, 1.0});
  }
  for (std::size_t i = 0; i < space.icc_range.size(); i += 2) {
    // RangeByte divides by the width of each pair, so an empty or reversed range must not get
    // through. The negated comparison turns away NaN as well.
    if (!(space.icc_range[i] < space.icc_range[i + 1])) return std::nullopt;
  }
  auto profile = document.DecodeStream(*stream);
  if (!profile || profile->empty()) return std::nullopt;
  const std::vector<std::uint8_t> zeros(space.components, 0);
  if (!ConvertIccBasedSamples(zeros, static_cast<std::uint32_t>(space.components), *profile, kNoLimit)) {
    return std::nullopt;
  }
  space.icc_profile = std::move(*profile);
  return space;
}

Rgba Opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Rgba{r, g, b, 255}; }

// Reads four elements unchecked; callers pass the eight-element array from Padded.
Rgba CmykColor(std::span<const double> c) {
  const RgbColor rgb = ConvertCmykPixelToRgb(UnitToByte(c[0]), UnitToByte(c[1]), UnitToByte(c[2]), UnitToByte(c[3]));
  return Opaque(rgb.red, rgb.green, rgb.blue);
}

// The components padded with zeros to the model's count, so a short colour
// never reads past its end.
std::array<double, 8> Padded(std::span<const double> components, std::uint64_t count) {
  std::array<double, 8> out{};
  // Three bounds at once: the values given, the model's count and the eight places of the array.
  // Values beyond the count are dropped; for a count of 4, {0.2, 0.7} becomes 0.2, 0.7 and zeros.
  for (std::size_t i = 0; i < std::min<std::size_t>({components.size(), count, out.size()}); ++i) out[i] = components[i];
  return out;
}

Rgba FromTable(const std::vector<Rgba>& table, double index) {
  const double clamped = std::isnan(index) ? 0.0 : std::clamp(index, 0.0, static_cast<double>(table.size() - 1));
  return table[static_cast<std::size_t>(std::llround(clamped))];
}

// Brings L from 0..100 and a, b from their ranges to 0..1 before making bytes: with a range of
// -100..100, an a of 0 becomes 0.5. IndexedComponentValue goes the opposite way.
std::array<std::uint8_t, 3> LabBytes(const LabParameters& lab, const double* c) {
  const auto& r = lab.range;
  return {UnitToByte(c[0] / 100.0), UnitToByte((c[1] - r[0]) / (r[1] - r[0])), UnitToByte((c[2] - r[2]) / (r[3] - r[2]))};
}

std::uint8_t RangeByte(const std::vector<double>& ranges, std::size_t i, double v) {
  if (ranges.size() < 2 * (i + 1)) return UnitToByte(v);
  const double lo = ranges[2 * i], hi = ranges[2 * i + 1];
  return UnitToByte((std::clamp(v, lo, hi) - lo) / (hi - lo));
}

// Encoded bytes for a later batch conversion: one per component, 255 in
// byte 3 when there are fewer than four.
Rgba Encoded(const std::array<std::uint8_t, 4>& bytes, std::size_t count) {
  Rgba out{bytes[0], bytes[1], bytes[2], bytes[3]};
  // With four components byte 3 is the fourth value and not an alpha, so whoever reads the result
  // has to know the component count.
  if (count < 4) out[3] = 255;
  return out;
}

// Rules shared by the three conversions: the tables of Indexed,
// Separation and DeviceN spaces.
std::optional<Rgba> TableColor(const ShadingColorModel& model, std::span<const double> c) {
  if (!model.indexed_palette.empty()) return FromTable(model.indexed_palette, c.empty() ? 0.0 : c[0]);
  // The byte of the tint is the index itself, with no interpolation, so this line depends on how
  // many samples the table was built with. A missing tint reads entry 0.
  if (!model.separation_table.empty()) return model.separation_table[UnitToByte(c.empty() ? 0.0 : c[0])];
  if (!model.devicen_table.empty()) return InterpolateDeviceNColor(model, c);
  return std::nullopt;
}

// Any nullopt here ends as a default model in BuildShadingColorModel. At most one of the three
// tables gets filled, which is why TableColor can test them in turn.
std::optional<ShadingColorModel> BuildFromArray(Document& document, const PdfArray& array,
                                                const PdfDictionary* resources) {
  if (array.empty()) return std::nullopt;
  const std::string* family = ResolvedName(document, &array[0]);
  if (family == nullptr) return std::nullopt;
  ShadingColorModel model;
  if ((*family == "Indexed" || *family == "I") && array.size() >= 4) {
    const auto base = ReadShadingAlternateColorSpace(document, array[1], resources, 0);
    const auto hival = AsPdfInteger(Resolve(document, &array[2]));
    if (!base || !hival || *hival < 0 || *hival > 255) return std::nullopt;
    const Object* lookup_object = Resolve(document, &array[3]);
    std::vector<std::uint8_t> lookup;
    if (const PdfBytes* text = AsPdfString(lookup_object)) {
      lookup = *text;
    } else if (const Stream* stream = AsPdfStream(lookup_object)) {
      auto decoded = document.DecodeStream(*stream);
      if (!decoded) return std::nullopt;
      lookup = std::move(*decoded);
    } else {
      return std::nullopt;
    }
    const std::size_t entries = static_cast<std::size_t>(*hival) + 1;
    const std::size_t n = base->components;
    // Four RGB entries (hival 3) need 4 * 3 = 12 bytes. A longer table is accepted and its surplus
    // ignored; a shorter one rejects the space.
    if (lookup.size() < entries * n) return std::nullopt;
    std::vector<double> values(entries * n);
    // The bytes run entry by entry, so i % n is the component: with n of 3, byte 7 is component 1
    // of entry 2.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = IndexedComponentValue(*base, i % n, lookup[i]);
    auto palette = ConvertAlternateSamples(*base, values);
    if (!palette) return std::nullopt;
    model.indexed_palette = std::move(*palette);
    // The shading supplies a single index, however many components the base space has.
    model.component_count = 1;
    return model;
  }
  if ((*family == "Separation" || *family == "DeviceN") && array.size() >= 4) {
    const bool separation = *family == "Separation";
    std::size_t inputs = 1;
    if (separation) {
      if (ResolvedName(document, &array[1]) == nullptr) return std::nullopt;
    } else {
      const PdfArray* names = AsPdfArray(Resolve(document, &array[1]));
      // Eight is also the limit in InterpolateDeviceNColor and the length of the array from
      // Padded; the three have to change together.
      if (names == nullptr || names->empty() || names->size() > 8) return std::nullopt;
      for (const Object& name : *names) {
        if (ResolvedName(document, &name) == nullptr) return std::nullopt;
      }
      inputs = names->size();
    }
    const auto alternate = ReadShadingAlternateColorSpace(document, array[2], resources, 0);
    if (!alternate) return std::nullopt;
    std::size_t function_count = 0;
    // The alternate space must be read first, because its component count is the number of outputs
    // the function has to deliver.
    const auto transform = ParseColorFunction(document, array[3], alternate->components, function_count, 0, inputs);
    if (!transform) return std::nullopt;
    const std::uint64_t g = TintGridSamples(inputs, transform->kind == ColorFunction::kCalculator);
    std::vector<double> values;
    if (!SampleTintGrid(*transform, g, values)) return std::nullopt;
    auto colors = ConvertAlternateSamples(*alternate, values);
    if (!colors) return std::nullopt;
    if (separation) {
      model.separation_table = std::move(*colors);
    } else {
      model.devicen_table = std::move(*colors);
      model.devicen_inputs = inputs;
      // InterpolateDeviceNColor has to walk the table with the same grid size that sampled it, so
      // the size is stored beside the table.
      model.devicen_grid_size = g;
    }
    model.component_count = inputs;
    return model;
  }
  if ((*family == "CalGray" || *family == "CalRGB" || *family == "Lab" || *family == "ICCBased") && array.size() >= 2) {
    // The reader takes an object, so the array is copied into a temporary one. What it returns
    // owns its data and outlives that temporary.
    auto space = ReadShadingAlternateColorSpace(document, Object::MakeArray(PdfArray(array)), resources, 0);
    if (!space) return std::nullopt;
    model.component_count = space->components;
    switch (space->kind) {
      case kCalGray: model.calgray = space->cal_gray; break;
      case kCalRgb: model.calrgb = space->cal_rgb; break;
      case kLab: model.lab = space->lab; break;
      // Only ICCBased is left: the four families admitted above give no other kind.
      default:
        model.icc_profile = std::move(space->icc_profile);
        model.icc_ranges = std::move(space->icc_range);
        break;
    }
    return model;
  }
  return std::nullopt;
}

}  // namespace

// Follows names through the resources until it meets a device name or an array. The depth ends
// chains that lead back to themselves, such as an entry whose value is its own name.
std::optional<AlternateColorSpace> ReadShadingAlternateColorSpace(Document& document, const Object& object,
                                                                  const PdfDictionary* resources,
                                                                  std::uint64_t depth) {
  if (depth > kMaxShadingColorSpaceDepth) return std::nullopt;
  const Object* resolved = Resolve(document, &object);
  if (resolved == nullptr) return std::nullopt;
  if (const std::string* name = AsPdfName(resolved)) {
    if (auto device = DeviceSpace(*name)) return device;
    const Object* named = NamedColorSpace(document, resources, *name);
    if (named == nullptr) return std::nullopt;
    return ReadShadingAlternateColorSpace(document, *named, resources, depth + 1);
  }
  const PdfArray* array = AsPdfArray(resolved);
  if (array == nullptr || array->size() < 2) return std::nullopt;
  const std::string* family = ResolvedName(document, &(*array)[0]);
  if (family == nullptr) return std::nullopt;
  if (*family == "CalGray" || *family == "CalRGB" || *family == "Lab") return ReadCieSpace(document, *family, (*array)[1]);
  if (*family == "ICCBased") return ReadIccSpace(document, (*array)[1]);
  // Indexed, Separation and DeviceN arrays end here, so none of them can serve as the base or
  // alternate of another.
  return std::nullopt;
}

// Turns a lookup byte into a component value in the space's own range. Byte 51 is 0.2: it gives an
// L of 20, an a of -60 in a range of -100..100, and plain 0.2 in a device space.
double IndexedComponentValue(const AlternateColorSpace& space, std::size_t component, std::uint8_t byte) {
  const double unit = byte / 255.0;
  if (space.kind == kLab) {
    if (component == 0) return 100.0 * unit;
    const double lo = space.lab.range[component == 1 ? 0 : 2];
    const double hi = space.lab.range[component == 1 ? 1 : 3];
    return lo + (hi - lo) * unit;
  }
  if (space.kind == kIccBased && space.icc_range.size() >= 2 * (component + 1)) {
    return space.icc_range[2 * component] + (space.icc_range[2 * component + 1] - space.icc_range[2 * component]) * unit;
  }
  return unit;
}

std::optional<std::vector<Rgba>> ConvertAlternateSamples(const AlternateColorSpace& space,
                                                         std::span<const double> values) {
  // The content colour converter applies the same byte rules (Lab L/100 and
  // Range-normalised a, b; ICC Range-normalised) and converts CIE and ICC
  // colours in one call.
  ContentColorSpace content;
  // The cast relies on both enumerations giving the same number to each kind up to kIccBased, so a
  // change to one has to be matched in the other.
  content.kind = static_cast<ContentColorSpaceKind>(space.kind);
  content.components = space.components;
  content.cal_gray = space.cal_gray;
  content.cal_rgb = space.cal_rgb;
  content.lab = space.lab;
  content.icc_profile = space.icc_profile;
  // Regroups the flat list into pairs: {0, 1, -1, 1} becomes (0, 1) and (-1, 1).
  for (std::size_t i = 0; i + 1 < space.icc_range.size(); i += 2) {
    content.icc_ranges.emplace_back(space.icc_range[i], space.icc_range[i + 1]);
  }
  if (space.kind > kIccBased) return std::nullopt;
  auto colors = ConvertContentColors(content, values);
  if (!colors) return std::nullopt;
  std::vector<Rgba> out;
  out.reserve(colors->size());
  for (const RgbColor& c : *colors) out.push_back(Opaque(c.red, c.green, c.blue));
  return out;
}

// Tries a device name, then the resources, then an array. Each failure returns a default model, so
// callers have to judge by its contents whether the space was understood.
ShadingColorModel BuildShadingColorModel(Document& document, const PdfDictionary& shading,
                                         const PdfDictionary* resources) {
  const Object* space = Resolve(document, FindPdfDictionaryValue(shading, "ColorSpace"));
  if (space == nullptr) return {};
  if (const std::string* name = AsPdfName(space)) {
    if (auto device = DeviceSpace(*name)) {
      ShadingColorModel model;
      model.component_count = device->components;
      return model;
    }
    space = Resolve(document, NamedColorSpace(document, resources, *name));
    if (space == nullptr) return {};
    if (const std::string* named = AsPdfName(space)) {
      ShadingColorModel model;
      // The name is followed one step only: an entry that is itself a name must be a device name,
      // or the model keeps its default count.
      if (auto device = DeviceSpace(*named)) model.component_count = device->components;
      return model;
    }
  }
  const PdfArray* array = AsPdfArray(space);
  if (array == nullptr) return {};
  auto model = BuildFromArray(document, *array, resources);
  return model ? std::move(*model) : ShadingColorModel{};
}

Rgba InterpolateDeviceNColor(const ShadingColorModel& model, std::span<const double> components) {
  const std::uint64_t m = model.devicen_inputs;
  const std::uint64_t g = model.devicen_grid_size;
  // Interpolation needs two samples along each axis, and a model not built from DeviceN has no
  // inputs. Both cases give opaque black.
  if (m == 0 || m > 8 || g < 2) return Opaque(0, 0, 0);
  const auto rgb = InterpolateColorGrid(model.devicen_table, m, g, components,
                                        [](const Rgba& e, int ch) { return e[static_cast<std::size_t>(ch)]; });
  return Opaque(rgb[0], rgb[1], rgb[2]);
}

// Gives finished RGB for one colour. If a CIE or ICC conversion fails, control falls through to
// the branches below, which read the same components as gray, RGB or CMYK by their count.
Rgba ConvertShadingColor(const ShadingColorModel& model, std::span<const double> components) {
  if (auto table = TableColor(model, components)) return *table;
  const auto c = Padded(components, model.component_count);
  if (model.lab) {
    const auto bytes = LabBytes(*model.lab, c.data());
    if (auto rgb = ConvertLabSamples(bytes, *model.lab, 3)) return Opaque((*rgb)[0], (*rgb)[1], (*rgb)[2]);
  }
  if (!model.icc_profile.empty()) {
    std::uint8_t bytes[4];
    for (std::size_t i = 0; i < model.component_count && i < 4; ++i) bytes[i] = RangeByte(model.icc_ranges, i, c[i]);
    // The span is as long as the model's count, so it must not exceed the four bytes. ReadIccSpace
    // ensures that by admitting only 1, 3 or 4 components.
    auto rgb = ConvertIccBasedSamples(std::span<const std::uint8_t>(bytes, model.component_count),
                                      static_cast<std::uint32_t>(model.component_count), model.icc_profile, 3);
    if (rgb) return Opaque((*rgb)[0], (*rgb)[1], (*rgb)[2]);
  }
  if (model.component_count == 1) {
    const std::uint8_t g = UnitToByte(c[0]);
    if (model.calgray) {
      if (auto rgb = ConvertCalGraySamples({&g, 1}, *model.calgray, 3)) return Opaque((*rgb)[0], (*rgb)[1], (*rgb)[2]);
    }
    return Opaque(g, g, g);
  }
  if (model.component_count == 3) {
    const std::uint8_t bytes[3] = {UnitToByte(c[0]), UnitToByte(c[1]), UnitToByte(c[2])};
    if (model.calrgb) {
      if (auto rgb = ConvertCalRgbSamples(bytes, *model.calrgb, 3)) return Opaque((*rgb)[0], (*rgb)[1], (*rgb)[2]);
    }
    return Opaque(bytes[0], bytes[1], bytes[2]);
  }
  // Reached for each count other than 1 and 3; Padded has put zeros where values are missing.
  return CmykColor(c);
}

// Tables and device spaces give finished RGB, while CalGray, CalRGB, Lab and ICC give encoded
// bytes still to be converted. The pixel itself doesn't show which it is, so the consumer must
// decide from the same model.
Rgba ConvertGridShadingColor(const ShadingColorModel& model, std::span<const double> components) {
  if (auto table = TableColor(model, components)) return *table;
  const auto c = Padded(components, model.component_count);
  const std::size_t n = std::min<std::size_t>(model.component_count, 4);
  if (!model.calgray && !model.calrgb && !model.lab && model.icc_profile.empty()) {
    if (n == 1) return Opaque(UnitToByte(c[0]), UnitToByte(c[0]), UnitToByte(c[0]));
    if (n == 3) return Opaque(UnitToByte(c[0]), UnitToByte(c[1]), UnitToByte(c[2]));
    return CmykColor(c);
  }
  if (model.lab) {
    const auto lab = LabBytes(*model.lab, c.data());
    return Encoded({lab[0], lab[1], lab[2], 0}, 3);
  }
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < n; ++i) {
    // Lab has returned already, so a model without a profile is CalGray or CalRGB here, with
    // components in 0..1. A CalGray value g comes out as {g, 0, 0, 255}.
    bytes[i] = model.icc_profile.empty() ? UnitToByte(c[i]) : RangeByte(model.icc_ranges, i, c[i]);
  }
  return Encoded(bytes, n);
}

// Differs from the grid variant in CalGray and CalRGB, which are converted at once; only Lab and
// ICC colours stay encoded. A batch step written for one variant therefore doesn't suit the other.
Rgba ConvertMeshShadingColor(const ShadingColorModel& model, std::span<const double> components) {
  if (auto table = TableColor(model, components)) return *table;
  const auto c = Padded(components, model.component_count);
  const std::size_t n = std::min<std::size_t>(model.component_count, 4);
  if (model.lab) {
    const auto lab = LabBytes(*model.lab, c.data());
    return Encoded({lab[0], lab[1], lab[2], 0}, 3);
  }
  if (!model.icc_profile.empty()) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < n; ++i) bytes[i] = RangeByte(model.icc_ranges, i, c[i]);
    return Encoded(bytes, n);
  }
  // Device, CalGray and CalRGB models arrive here and get finished RGB.
  return ConvertShadingColor(model, components);
}

// An absent entry is valid and means {false, false}. An entry that isn't an array of two booleans
// gives nullopt, even when one of its elements is readable.
std::optional<std::array<bool, 2>> ReadShadingExtend(Document& document, const PdfDictionary& shading) {
  const Object* entry = FindPdfDictionaryValue(shading, "Extend");
  if (entry == nullptr) return std::array<bool, 2>{false, false};
  const PdfArray* array = AsPdfArray(Resolve(document, entry));
  if (array == nullptr || array->size() != 2) return std::nullopt;
  const auto start = AsPdfBoolean(Resolve(document, &(*array)[0]));
  const auto end = AsPdfBoolean(Resolve(document, &(*array)[1]));
  if (!start || !end) return std::nullopt;
  return std::array<bool, 2>{*start, *end};
}

}  // namespace nxpdf::pdf
