/*
 * Builds colour space records from PDF objects or ready-made tables, and converts component values
 * in them to 8-bit RGB. The parsers and Make functions fill in a ContentColorSpace and pass it to
 * FinishContentColorSpace, which tries one conversion and then freezes the record as a shared
 * const object. ConvertContentColor dispatches on the kind: device spaces compute directly,
 * Indexed, Separation and DeviceN read a colour table, and the calibrated, Lab and ICC kinds go
 * through bytes and a sample converter. The one part that changes after construction is the ICC
 * memo, whose map is guarded by its own mutex.
 */
#include "color/content_color.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "color/srgb.h"

namespace nxpdf::pdf {

// Colours already converted for one ICC space, keyed by the packed pixel bytes. The mutex covers
// the map only; profile and profile_size are written while the space is being built and read later
// without the lock, so they must not change once the space is shared.
struct IccColorMemo {
  const std::uint8_t* profile = nullptr;
  std::size_t profile_size = 0;
  std::mutex mutex;
  std::unordered_map<std::uint32_t, RgbColor> colors;
};

namespace {

using core::MakeErrorResult;

// Enough for every colour of an ordinary document; past it colours convert
// without being kept.
constexpr std::size_t kMaxMemoColors = 4096;

// The memo of an ICC-based space with at most four components whose
// profile is still the one the memo was made for.
IccColorMemo* UsableMemo(const ContentColorSpace& space, std::size_t pixel_bytes) {
  IccColorMemo* memo = space.icc_memo.get();
  // Four bytes is the most a 32-bit key can hold. The profile is compared by address and length,
  // not by content, so a space whose profile bytes lie elsewhere simply converts without the memo.
  if (memo == nullptr || space.kind != kIccBased || pixel_bytes > 4 || memo->profile != space.icc_profile.data() ||
      memo->profile_size != space.icc_profile.size()) {
    return nullptr;
  }
  return memo;
}

// Packs the bytes with the first one highest: {1, 2, 3} becomes 66051. The length is not part of
// the key, so {5} and {0, 5} collide; that does no harm while a memo serves a single space with a
// fixed component count.
std::uint32_t PixelKey(std::span<const std::uint8_t> pixel) {
  std::uint32_t key = 0;
  for (const std::uint8_t b : pixel) key = key << 8 | b;
  return key;
}

using SpaceResult = core::Result<ContentColorSpacePointer>;

// The kinds whose colours go through ConvertPixelBytes, and which can therefore be converted many
// at a time in one call.
bool IsConverterKind(const ContentColorSpace& space) {
  return space.kind == kCalGray || space.kind == kCalRgb || space.kind == kLab || space.kind == kIccBased;
}

// The bytes a calibrated, Lab or ICC colour becomes before conversion.
core::Result<void> AppendPixelBytes(const ContentColorSpace& space, std::span<const double> c,
                                    std::vector<std::uint8_t>& out) {
  switch (space.kind) {
    case kLab: {
      // The first component has the fixed span 0 to 100; the range array holds the low and high
      // bounds of the second component, then those of the third.
      const auto& r = space.lab.range;
      out.insert(out.end(), {RangeToByte(c[0], 0.0, 100.0), RangeToByte(c[1], r[0], r[1]), RangeToByte(c[2], r[2], r[3])});
      break;
    }
    case kIccBased:
      // The loop below reads one range per component, so the counts must agree first.
      if (space.icc_ranges.size() != space.components) {
        return MakeErrorResult(core::MalformedPdf, "ICCBased component ranges are invalid");
      }
      for (std::size_t i = 0; i < space.components; ++i) {
        out.push_back(RangeToByte(c[i], space.icc_ranges[i].first, space.icc_ranges[i].second));
      }
      break;
    default:
      // The components of the two calibrated kinds already run from 0 to 1 and need no range.
      for (std::size_t i = 0; i < space.components; ++i) out.push_back(UnitToByte(c[i]));
      break;
  }
  return core::MakeValueResult();
}

// Takes whole pixels packed one after another. Callers pass as limit the exact size of the RGB
// result, three bytes per pixel. The default branch treats every other kind as ICC-based, so only
// converter kinds may come here.
core::Result<std::vector<std::uint8_t>> ConvertPixelBytes(const ContentColorSpace& space,
                                                          std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  switch (space.kind) {
    case kLab: return ConvertLabSamples(bytes, space.lab, limit);
    case kCalGray: return ConvertCalGraySamples(bytes, space.cal_gray, limit);
    case kCalRgb: return ConvertCalRgbSamples(bytes, space.cal_rgb, limit);
    default:
      // Checked before the cast below, which would silently cut a larger count down to 32 bits.
      if (space.components > std::numeric_limits<std::uint32_t>::max()) {
        return MakeErrorResult(core::LimitExceeded, "ICCBased component count exceeds the codec limit");
      }
      return ConvertIccBasedSamples(bytes, static_cast<std::uint32_t>(space.components), space.icc_profile, limit);
  }
}

// Quantises the colour to bytes, looks it up in the memo and converts on a miss. Since the key is
// made from the bytes, values that round to the same bytes share one entry. Failed conversions are
// not stored, so they are tried again on the next call.
core::Result<RgbColor> ConvertOnePixel(const ContentColorSpace& space, std::span<const double> c) {
  std::vector<std::uint8_t> pixel;
  if (auto made = AppendPixelBytes(space, c, pixel); !made) return core::PropagateError<RgbColor>(made);
  IccColorMemo* memo = UsableMemo(space, pixel.size());
  const std::uint32_t key = memo != nullptr ? PixelKey(pixel) : 0;
  if (memo != nullptr) {
    const std::lock_guard lock(memo->mutex);
    if (const auto found = memo->colors.find(key); found != memo->colors.end()) {
      return core::MakeValueResult(found->second);
    }
  }
  // Converted outside the lock: page workers sharing the space wait only
  // for the lookups.
  auto rgb = ConvertPixelBytes(space, pixel, 3);
  if (!rgb) return core::PropagateError<RgbColor>(rgb);
  if (rgb->size() != 3) return MakeErrorResult(core::Internal, "Content color conversion returned an invalid RGB sample");
  const RgbColor color{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
  // Another thread may have stored the same key since the lookup; emplace then keeps the existing
  // entry. A full memo evicts nothing, so the first 4096 colours stay for the life of the memo.
  if (memo != nullptr) {
    const std::lock_guard lock(memo->mutex);
    if (memo->colors.size() < kMaxMemoColors) memo->colors.emplace(key, color);
  }
  return core::MakeValueResult(color);
}


// Exactly `N` finite numbers.
template <std::size_t N>
bool ReadNumbers(const Object* value, std::array<double, N>& out) {
  // A failure part-way leaves the earlier numbers in out, so the caller has to drop the record it
  // was filling, as ParseCalibrated does by returning an error.
  const PdfArray* array = AsPdfArray(value);
  if (array == nullptr || array->size() != N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const auto v = AsPdfNumber(&(*array)[i]);
    if (!v || !std::isfinite(*v)) return false;
    out[i] = *v;
  }
  return true;
}

// An optional entry: absent is fine, present must read.
template <std::size_t N>
bool ReadOptionalNumbers(const PdfDictionary& d, std::string_view key, std::array<double, N>& out) {
  // An absent entry leaves out untouched, so the value the space was constructed with stands.
  const Object* value = FindPdfDictionaryValue(d, key);
  return value == nullptr || ReadNumbers(value, out);
}

// Handles three families, and any name other than CalGray or CalRGB is read as Lab, so the caller
// must filter the names first. WhitePoint is required in each of them; the other entries may be
// absent.
SpaceResult ParseCalibrated(const std::string& family, const Object& parameters) {
  const PdfDictionary* d = AsPdfDictionary(&parameters);
  if (d == nullptr) return MakeErrorResult(core::MalformedPdf, family + " parameters are not a dictionary");
  ContentColorSpace space;
  auto invalid = [&family](const char* what) { return MakeErrorResult(core::MalformedPdf, family + " " + what + " is invalid"); };
  if (family == "CalGray") {
    space.kind = kCalGray;
    space.components = 1;
    if (!ReadNumbers(FindPdfDictionaryValue(*d, "WhitePoint"), space.cal_gray.white_point)) return invalid("WhitePoint");
    if (!ReadOptionalNumbers(*d, "BlackPoint", space.cal_gray.black_point)) return invalid("BlackPoint");
    // CalGray has a single number here, while CalRGB below reads an array.
    if (const Object* gamma = FindPdfDictionaryValue(*d, "Gamma")) {
      const auto g = AsPdfNumber(gamma);
      if (!g || !std::isfinite(*g) || *g <= 0.0) return invalid("Gamma");
      space.cal_gray.gamma = *g;
    }
  } else if (family == "CalRGB") {
    space.kind = kCalRgb;
    space.components = 3;
    if (!ReadNumbers(FindPdfDictionaryValue(*d, "WhitePoint"), space.cal_rgb.white_point)) return invalid("WhitePoint");
    if (!ReadOptionalNumbers(*d, "BlackPoint", space.cal_rgb.black_point)) return invalid("BlackPoint");
    if (!ReadOptionalNumbers(*d, "Gamma", space.cal_rgb.gamma)) return invalid("Gamma");
    if (!ReadOptionalNumbers(*d, "Matrix", space.cal_rgb.matrix)) return invalid("Matrix");
  } else {
    space.kind = kLab;
    space.components = 3;
    if (!ReadNumbers(FindPdfDictionaryValue(*d, "WhitePoint"), space.lab.white_point)) return invalid("WhitePoint");
    if (!ReadOptionalNumbers(*d, "BlackPoint", space.lab.black_point)) return invalid("BlackPoint");
    if (!ReadOptionalNumbers(*d, "Range", space.lab.range)) return invalid("Range");
  }
  return FinishContentColorSpace(std::move(space));
}

// Expects a stream whose data is already decoded: a remaining Filter entry is refused, because the
// bytes would not be a profile. N is limited to 1, 3 or 4, which also keeps each pixel within the
// memo's four-byte key.
SpaceResult ParseIccBased(const Object& parameters) {
  const Stream* stream = AsPdfStream(&parameters);
  if (stream == nullptr || !stream->dictionary || stream->data.empty() ||
      FindPdfDictionaryValue(*stream->dictionary, "Filter") != nullptr) {
    return MakeErrorResult(core::MalformedPdf, "ICCBased profile stream is missing or not decoded");
  }
  const auto n = AsPdfInteger(FindPdfDictionaryValue(*stream->dictionary, "N"));
  if (!n || (*n != 1 && *n != 3 && *n != 4)) return MakeErrorResult(core::MalformedPdf, "ICCBased N entry is not 1, 3, or 4");
  ContentColorSpace space;
  space.kind = kIccBased;
  space.components = static_cast<std::uint64_t>(*n);
  space.icc_profile = stream->data;
  space.icc_memo = std::make_shared<IccColorMemo>();
  // Taken from the space's own profile and only after it has been assigned, because UsableMemo
  // compares exactly this address and length.
  space.icc_memo->profile = space.icc_profile.data();
  space.icc_memo->profile_size = space.icc_profile.size();
  // The default when the stream has no Range: 0 to 1 for each component.
  space.icc_ranges.assign(space.components, {0.0, 1.0});
  if (const Object* range = FindPdfDictionaryValue(*stream->dictionary, "Range")) {
    const PdfArray* array = AsPdfArray(range);
    if (array == nullptr || array->size() != 2 * space.components) {
      return MakeErrorResult(core::MalformedPdf, "ICCBased Range is invalid");
    }
    // Even positions are lower bounds and odd ones upper: number 3 is the upper bound of component
    // 1.
    for (std::size_t i = 0; i < array->size(); ++i) {
      const auto v = AsPdfNumber(&(*array)[i]);
      if (!v || !std::isfinite(*v)) return MakeErrorResult(core::MalformedPdf, "ICCBased Range is invalid");
      (i % 2 == 0 ? space.icc_ranges[i / 2].first : space.icc_ranges[i / 2].second) = *v;
    }
    for (const auto& [lo, hi] : space.icc_ranges) {
      // Equal bounds are refused too, since RangeToByte divides by their difference.
      if (!(lo < hi)) return MakeErrorResult(core::MalformedPdf, "ICCBased Range bounds are not increasing");
    }
  }
  return FinishContentColorSpace(std::move(space));
}

// A short array goes on without a base, as does one whose base fails to parse;
// MakeIndexedColorSpace turns both into its general error, so the base's own message is not passed
// on.
SpaceResult ParseIndexed(const PdfArray& array) {
  if (array.size() < 4) return MakeIndexedColorSpace(array, nullptr);
  auto base = ParseContentColorSpace(array[1]);
  return MakeIndexedColorSpace(array, base ? std::move(*base) : nullptr);
}

// g^n with an overflow check before each step; none on overflow.
std::optional<std::uint64_t> GridPoints(std::uint64_t n, std::uint64_t g) {
  // The division needs g above 0; callers make sure it is at least 2. With n = 8 and g = 256 the
  // product is 2^56 before the last step, more than the maximum divided by 256, so the result is
  // none.
  std::uint64_t points = 1;
  for (std::uint64_t k = 0; k < n; ++k) {
    if (points > std::numeric_limits<std::uint64_t>::max() / g) return std::nullopt;
    points *= g;
  }
  return points;
}

// Checks again that the table holds g^n colours, because MakeTableColorSpace accepts any table
// that is not empty and the interpolation relies on a full grid.
core::Result<RgbColor> ConvertDeviceN(const ContentColorSpace& space, std::span<const double> c) {
  const std::uint64_t n = space.components;
  const std::uint64_t g = space.grid_size;
  if (n < 1 || n > 8 || g < 2) return MakeErrorResult(core::MalformedPdf, "DeviceN content color grid parameters are invalid");
  const auto points = GridPoints(n, g);
  if (!points) return MakeErrorResult(core::LimitExceeded, "DeviceN content color grid size overflows");
  if (*points != space.color_table.size()) {
    return MakeErrorResult(core::MalformedPdf, "DeviceN content color grid has an invalid sample count");
  }
  // The lambda hands out one channel of a table entry at a time: 0 red, 1 green, anything else
  // blue.
  const auto rgb = InterpolateColorGrid(space.color_table, n, g, c, [](const RgbColor& e, int ch) {
    return ch == 0 ? e.red : ch == 1 ? e.green : e.blue;
  });
  return core::MakeValueResult(RgbColor{rgb[0], rgb[1], rgb[2]});
}

}  // namespace

// Clamps, then maps the range onto 0 to 1: in -100 to 100, a value of 0 becomes 0.5 and 150
// becomes 1.0. The minimum must lie below the maximum, or the division is by zero.
std::uint8_t RangeToByte(double value, double minimum, double maximum) {
  const double v = value > maximum ? maximum : (value < minimum ? minimum : value);
  return UnitToByte((v - minimum) / (maximum - minimum));
}

// Expands the palette to RGB once, so that later conversions are plain table reads. The base comes
// in already parsed and array[1] is not looked at here; a null base gives the general error.
SpaceResult MakeIndexedColorSpace(const PdfArray& array, ContentColorSpacePointer base) {
  auto invalid = [] { return MakeErrorResult(core::MalformedPdf, "Indexed color space has invalid base, hival, or lookup"); };
  if (array.size() < 4) return invalid();
  const auto hival = AsPdfInteger(&array[2]);
  const PdfBytes* lookup = AsPdfString(&array[3]);
  if (!base || !hival || *hival < 0 || *hival > 255 || lookup == nullptr || base->components == 0) return invalid();
  const std::size_t m = base->components;
  const std::size_t entries = static_cast<std::size_t>(*hival) + 1;
  // Dividing avoids the overflow that entries * m could have. With hival 1 and three components, 5
  // bytes are too few (5 / 3 = 1, but 2 entries are needed); 7 are enough, and the last one is
  // ignored.
  if (lookup->size() / m < entries) return MakeErrorResult(core::MalformedPdf, "Indexed color lookup is truncated");
  std::vector<RgbColor> table;
  table.reserve(entries);
  const ContentColorSpace& b = *base;
  if (IsConverterKind(b)) {
    // A lookup byte scaled into the component's range and back is the byte
    // itself, so the whole palette goes through the converter in one call
    // (one profile open instead of one per entry).
    const std::span<const std::uint8_t> bytes(lookup->data(), entries * m);
    // The bulk path skips AppendPixelBytes, where the ranges are otherwise checked, so the check
    // is made here.
    if (b.kind == kIccBased && b.icc_ranges.size() != m) {
      return MakeErrorResult(core::MalformedPdf, "Indexed color lookup: ICCBased component ranges are invalid");
    }
    auto rgb = ConvertPixelBytes(b, bytes, 3 * entries);
    if (!rgb) return MakeErrorResult(rgb.code(), "Indexed color lookup: " + rgb.message());
    for (std::size_t i = 0; i < entries; ++i) table.push_back(RgbColor{(*rgb)[3 * i], (*rgb)[3 * i + 1], (*rgb)[3 * i + 2]});
    return MakeTableColorSpace(kIndexed, 1, 0, std::move(table));
  }
  // Other bases convert entry by entry. This is also where an Indexed or Pattern base is refused,
  // by ConvertIndexedLookupEntry.
  for (std::size_t i = 0; i < entries; ++i) {
    auto color = ConvertIndexedLookupEntry(b, std::span<const std::uint8_t>(lookup->data() + i * m, m));
    if (!color) return MakeErrorResult(color.code(), "Indexed color lookup: " + color.message());
    table.push_back(*color);
  }
  return MakeTableColorSpace(kIndexed, 1, 0, std::move(table));
}

// Accepts a bare name or an array that starts with a family name. It calls itself for the base of
// a Pattern here and, through ParseIndexed, for the base of an Indexed space. Errors from a
// Pattern's base keep their code and gain a prefix.
SpaceResult ParseContentColorSpace(const Object& object) {
  if (const std::string* name = AsPdfName(&object)) {
    if (*name == "Pattern") return core::MakeValueResult(GetPatternColorSpace());
    if (auto device = GetDeviceColorSpace(*name)) return core::MakeValueResult(std::move(device));
    return MakeErrorResult(core::Unsupported, "Unsupported content color space /" + *name);
  }
  const PdfArray* array = AsPdfArray(&object);
  const std::string* family = array != nullptr && !array->empty() ? AsPdfName(&(*array)[0]) : nullptr;
  if (family == nullptr) return MakeErrorResult(core::MalformedPdf, "Content color space is not a name or valid array");
  const std::size_t n = array->size();
  if (*family == "Pattern") {
    if (n == 1) return core::MakeValueResult(GetPatternColorSpace());
    if (n > 2) return MakeErrorResult(core::MalformedPdf, "Pattern color space has an invalid base-color-space array");
    auto base = ParseContentColorSpace((*array)[1]);
    if (!base) return MakeErrorResult(base.code(), "Pattern base color space: " + base.message());
    return MakePatternColorSpace(std::move(*base));
  }
  // Device names are tried before the parameter check, so an array holding just a device name is
  // accepted. Indexed follows because it reports a short array itself.
  if (auto device = GetDeviceColorSpace(*family)) return core::MakeValueResult(std::move(device));
  if (*family == "Indexed" || *family == "I") return ParseIndexed(*array);
  // Guards the reads of element 1 below.
  if (n == 1) return MakeErrorResult(core::MalformedPdf, "Content color space /" + *family + " has no parameters");
  if (*family == "CalGray" || *family == "CalRGB" || *family == "Lab") return ParseCalibrated(*family, (*array)[1]);
  if (*family == "ICCBased") return ParseIccBased((*array)[1]);
  return MakeErrorResult(core::Unsupported, "Unsupported content color space /" + *family);
}

// Takes over the base's component count, so a colour set with the pattern can be passed to the
// base unchanged. A Pattern as base is refused, which keeps the nesting to one level.
SpaceResult MakePatternColorSpace(ContentColorSpacePointer base) {
  if (!base || base->kind == kPattern || base->components == 0) {
    return MakeErrorResult(core::MalformedPdf, "Pattern base color space is invalid");
  }
  ContentColorSpace space;
  space.kind = kPattern;
  space.components = base->components;
  space.base = std::move(base);
  return FinishContentColorSpace(std::move(space));
}

// Exactly 256 entries, so that any byte made from a tint is a valid index at conversion time.
SpaceResult MakeSeparationColorSpace(std::vector<RgbColor> table) {
  if (table.size() != 256) {
    return MakeErrorResult(core::MalformedPdf, "Separation content color table must contain 256 tint samples");
  }
  return MakeTableColorSpace(kSeparation, 1, 0, std::move(table));
}

// The product is checked for overflow before it is compared with anything. Three components with
// 16 samples each give 4096 entries and pass; 17 each would give 4913 and exceed the limit.
SpaceResult MakeDeviceNColorGrid(std::uint64_t components, std::uint64_t grid_size, std::vector<RgbColor> grid) {
  if (components < 1 || components > 8 || grid_size < 2) {
    return MakeErrorResult(core::MalformedPdf, "DeviceN content color grid parameters are invalid");
  }
  const auto points = GridPoints(components, grid_size);
  if (!points) return MakeErrorResult(core::LimitExceeded, "DeviceN content color grid size overflows");
  if (*points != grid.size()) return MakeErrorResult(core::MalformedPdf, "DeviceN content color grid has an invalid sample count");
  if (*points > kMaxColorTableEntries) return MakeErrorResult(core::LimitExceeded, "DeviceN content color grid exceeds 4096 samples");
  return MakeTableColorSpace(kDeviceN, components, grid_size, std::move(grid));
}

// The common end of the table-based kinds. It checks only what holds for any table, plus the
// Indexed limit that matches the highest hival of 255; a Separation or DeviceN table of the wrong
// size is caught by the trial conversion in FinishContentColorSpace.
SpaceResult MakeTableColorSpace(ContentColorSpaceKind kind, std::uint64_t components, std::uint64_t grid_size,
                                std::vector<RgbColor> table) {
  if (table.empty()) return MakeErrorResult(core::MalformedPdf, "Content color table is empty");
  if (kind == kIndexed && table.size() > 256) {
    return MakeErrorResult(core::LimitExceeded, "Indexed content color table exceeds 256 entries");
  }
  ContentColorSpace space;
  space.kind = kind;
  space.components = components;
  space.grid_size = grid_size;
  space.color_table = std::move(table);
  return FinishContentColorSpace(std::move(space));
}

// The colour a space starts with: black for CMYK (only the fourth component is 1), full tint for
// Separation and DeviceN, zeros for most others. A Pattern uses its base's colour, or no
// components when it has no base.
std::vector<double> InitialColorComponents(const ContentColorSpace& space) {
  if (space.kind == kPattern) return space.base ? InitialColorComponents(*space.base) : std::vector<double>{};
  std::vector<double> c(space.components, 0.0);
  if (space.kind == kDeviceCmyk && space.components == 4) {
    c[3] = 1.0;
  } else if (space.kind == kSeparation || space.kind == kDeviceN) {
    std::fill(c.begin(), c.end(), 1.0);
  } else if (space.kind == kIccBased && space.icc_ranges.size() == space.components) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      const auto [lo, hi] = space.icc_ranges[i];
      // Zero, or the bound nearest to it when the range leaves zero out: 0.2 to 1 gives 0.2, and
      // -1 to -0.5 gives -0.5.
      c[i] = lo > 0.0 ? lo : (hi < 0.0 ? hi : 0.0);
    }
  }
  return c;
}

// Converting the initial colour makes a record with mismatched counts or tables fail here, when
// the space is built, and not at its first use. For an ICC space the trial also runs the profile
// through the converter and leaves a first entry in the memo.
SpaceResult FinishContentColorSpace(ContentColorSpace space) {
  const auto initial = InitialColorComponents(space);
  if (auto converted = ConvertContentColor(space, initial); !converted) {
    return core::PropagateError<ContentColorSpacePointer>(converted);
  }
  return core::MakeValueResult(ContentColorSpacePointer(std::make_shared<const ContentColorSpace>(std::move(space))));
}

// Converts a single colour. The count and finiteness checks come first because the cases index c
// directly; they still rely on the space's component count being right for its kind.
core::Result<RgbColor> ConvertContentColor(const ContentColorSpace& space, std::span<const double> c) {
  if (c.size() != space.components || !std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); })) {
    return MakeErrorResult(core::MalformedPdf, "Content color component count or value is invalid");
  }
  switch (space.kind) {
    case kPattern:
      // The base has the same component count, so c passes on as it is; without a base the result
      // is black.
      if (space.base) return ConvertContentColor(*space.base, c);
      return core::MakeValueResult(RgbColor{0, 0, 0});
    case kDeviceGray: {
      const std::uint8_t g = UnitToByte(c[0]);
      return core::MakeValueResult(RgbColor{g, g, g});
    }
    case kDeviceRgb:
      return core::MakeValueResult(RgbColor{UnitToByte(c[0]), UnitToByte(c[1]), UnitToByte(c[2])});
    case kDeviceCmyk:
      return core::MakeValueResult(ConvertCmykPixelToRgb(UnitToByte(c[0]), UnitToByte(c[1]), UnitToByte(c[2]), UnitToByte(c[3])));
    case kIndexed: {
      if (space.color_table.empty()) return MakeErrorResult(core::MalformedPdf, "Indexed content color table is empty");
      // The emptiness test above must come first, as size() - 1 would wrap around for an empty
      // table. With 4 entries, 1.6 selects entry 2, -3 selects entry 0 and 9 selects entry 3.
      const double h = static_cast<double>(space.color_table.size() - 1);
      return core::MakeValueResult(space.color_table[static_cast<std::size_t>(std::llround(std::clamp(c[0], 0.0, h)))]);
    }
    case kSeparation:
      if (space.color_table.size() != 256) return MakeErrorResult(core::MalformedPdf, "Separation content color table is invalid");
      return core::MakeValueResult(space.color_table[UnitToByte(c[0])]);
    case kDeviceN:
      return ConvertDeviceN(space, c);
    case kCalGray:
    case kCalRgb:
    case kLab:
    case kIccBased:
      return ConvertOnePixel(space, c);
    default:
      return MakeErrorResult(core::Unsupported, "Content color space conversion is unsupported");
  }
}

// Converts a run of colours packed one after another. Converter kinds are gathered into one byte
// buffer and converted in a single call, without using the ICC memo; the other kinds go colour by
// colour. The first failure drops the whole result.
core::Result<std::vector<RgbColor>> ConvertContentColors(const ContentColorSpace& space, std::span<const double> values) {
  const std::size_t n = space.components;
  // A zero count is refused before it is used as a divisor, and a trailing partial colour is an
  // error.
  if (n == 0 || values.size() % n != 0) {
    return MakeErrorResult(core::MalformedPdf, "Content color component count or value is invalid");
  }
  const std::size_t count = values.size() / n;
  std::vector<RgbColor> out;
  out.reserve(count);
  if (!IsConverterKind(space)) {
    for (std::size_t i = 0; i < count; ++i) {
      auto color = ConvertContentColor(space, values.subspan(i * n, n));
      if (!color) return core::PropagateError<std::vector<RgbColor>>(color);
      out.push_back(*color);
    }
    return core::MakeValueResult(std::move(out));
  }
  // The bulk path does not pass through ConvertContentColor, so it needs its own finiteness check
  // before the values become bytes.
  if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
    return MakeErrorResult(core::MalformedPdf, "Content color component count or value is invalid");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(values.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (auto made = AppendPixelBytes(space, values.subspan(i * n, n), bytes); !made) {
      return core::PropagateError<std::vector<RgbColor>>(made);
    }
  }
  auto rgb = ConvertPixelBytes(space, bytes, 3 * static_cast<std::uint64_t>(count));
  if (!rgb) return core::PropagateError<std::vector<RgbColor>>(rgb);
  // The loop below reads three bytes per colour, so the size is confirmed first.
  if (rgb->size() != 3 * count) {
    return MakeErrorResult(core::Internal, "Content color conversion returned an invalid RGB sample");
  }
  for (std::size_t i = 0; i < count; ++i) out.push_back(RgbColor{(*rgb)[3 * i], (*rgb)[3 * i + 1], (*rgb)[3 * i + 2]});
  return core::MakeValueResult(std::move(out));
}

// Scales the bytes of one palette entry to the base's component ranges and converts them as an
// ordinary colour. Bytes become values from 0 to 1 unless the base is Lab or ICC-based.
core::Result<RgbColor> ConvertIndexedLookupEntry(const ContentColorSpace& base, std::span<const std::uint8_t> entry) {
  if (entry.size() != base.components) {
    return MakeErrorResult(core::MalformedPdf, "Content color sample component count is invalid");
  }
  // A byte scaled to the 0 to 1 span would not be a usable palette index, and a Pattern base has
  // no lookup colours of its own.
  if (base.kind == kIndexed || base.kind == kPattern) {
    return MakeErrorResult(core::Unsupported, "Special content color spaces cannot be used as lookup bases");
  }
  if (base.kind == kIccBased && base.icc_ranges.size() != base.components) {
    return MakeErrorResult(core::MalformedPdf, "ICCBased component ranges are invalid");
  }
  double c[8] = {};
  // Keeps the loop within the fixed array of eight.
  if (entry.size() > 8) return MakeErrorResult(core::MalformedPdf, "Content color sample component count is invalid");
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const double unit = entry[i] / 255.0;
    if (base.kind == kLab) {
      // Component 1 uses range entries 0 and 1, component 2 uses entries 2 and 3. With a range of
      // -100 to 100, byte 51 is 0.2 of the span and gives -60.
      c[i] = i == 0 ? unit * 100.0 : base.lab.range[2 * (i - 1)] + unit * (base.lab.range[2 * (i - 1) + 1] - base.lab.range[2 * (i - 1)]);
    } else if (base.kind == kIccBased) {
      c[i] = base.icc_ranges[i].first + unit * (base.icc_ranges[i].second - base.icc_ranges[i].first);
    } else {
      c[i] = unit;
    }
  }
  return ConvertContentColor(base, std::span<const double>(c, entry.size()));
}

}  // namespace nxpdf::pdf
