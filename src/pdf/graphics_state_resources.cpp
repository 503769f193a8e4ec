/*
 * Turns ExtGState dictionaries into GraphicsStateResource records and samples a soft mask's
 * transfer function into a table of 256 bytes. ReadExtGStateResources hands each entry to
 * ReadGraphicsState, which in turn uses ReadSoftMask and ReadBlendMode; a pattern's state is
 * wrapped in a small resource dictionary so that it takes the same route. The soft-mask group is
 * loaded as a form with the caller's visited set and a larger depth. Trouble with a mask, a blend
 * mode or the alpha-is-shape flag becomes a document warning and that part stays unset, while
 * excessive nesting and a resource container of the wrong kind are returned as errors.
 */
#include "pdf/graphics_state_resources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pdf/color_function.h"
#include "pdf/document.h"
#include "pdf/form_resources.h"
#include "pdf/mesh_bits.h"
#include "pdf/resource_numbers.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;
using TransferTable = std::array<std::uint8_t, 256>;

// Rounds to the nearest byte: 0.5 scales to 127.5, which lround takes away from zero to 128.
std::uint8_t TransferByte(double y) {
  const long scaled = std::lround(std::clamp(y, 0.0, 1.0) * 255.0);
  return static_cast<std::uint8_t>(std::clamp(scaled, 0L, 255L));
}

// Callers test a number with this before casting it, because casting a double that the integer
// type cannot hold is undefined. NaN fails the comparisons and is refused.
bool IsWholeNumberIn(double value, double low, double high) {
  return value == std::floor(value) && value >= low && value <= high;
}

// An exponential transfer function read straight from its dictionary.
std::optional<TransferTable> SampleExponentialTransfer(Document& document, const PdfDictionary& function) {
  std::optional<double> type = ReadFiniteNumber(document, function, "FunctionType");
  // None is not a failure of the whole transfer function here; it sends ReadTransferTable on to
  // its next reader.
  if (!type || *type != 2.0) return std::nullopt;
  // The ends must be in order because std::clamp below requires low <= high.
  std::optional<std::array<double, 2>> domain = ReadNumberPair(document, function, "Domain");
  if (!domain || (*domain)[0] > (*domain)[1]) return std::nullopt;
  std::optional<double> n = ReadFiniteNumber(document, function, "N");
  // With N at or below zero, pow at x = 0 would give 1 or infinity, so such functions are not
  // sampled here.
  if (!n || *n <= 0.0) return std::nullopt;
  // A missing C0 or C1 takes its default, but an array of several numbers gives none: a transfer
  // function has a single output.
  std::optional<double> c0 = ReadSingleNumberArray(document, function, "C0", 0.0);
  std::optional<double> c1 = ReadSingleNumberArray(document, function, "C1", 1.0);
  if (!c0 || !c1) return std::nullopt;
  std::optional<std::array<double, 2>> range;
  // Range is optional for this type, yet one that is present and unreadable rejects the function
  // instead of being ignored.
  if (FindPdfDictionaryValue(function, "Range") != nullptr) {
    range = ReadNumberPair(document, function, "Range");
    if (!range || (*range)[0] > (*range)[1]) return std::nullopt;
  }
  TransferTable table{};
  for (int i = 0; i < 256; ++i) {
    const double x = std::clamp(i / 255.0, (*domain)[0], (*domain)[1]);
    // With N = 2, C0 = 1 and C1 = 0, entry 128 has x = 0.502, x squared = 0.252 and y = 0.748,
    // which is stored as 191.
    double y = std::pow(x, *n) * (*c1 - *c0) + *c0;
    if (range) y = std::clamp(y, (*range)[0], (*range)[1]);
    // A domain below zero hands pow a negative base, and a fractional N then gives NaN, which
    // std::clamp lets through. This test has to stay ahead of the byte conversion.
    if (!std::isfinite(y)) return std::nullopt;
    table[static_cast<std::size_t>(i)] = TransferByte(y);
  }
  return table;
}

// A one-input sampled transfer function read straight from its stream.
std::optional<TransferTable> SampleSampledTransfer(Document& document, const Object& resolved) {
  const Stream* stream = AsPdfStream(&resolved);
  if (stream == nullptr || !stream->dictionary) return std::nullopt;
  const PdfDictionary& function = *stream->dictionary;
  std::optional<double> type = ReadFiniteNumber(document, function, "FunctionType");
  if (!type || *type != 0.0) return std::nullopt;
  std::optional<std::array<double, 2>> domain = ReadNumberPair(document, function, "Domain");
  // Equal ends are refused here, unlike in the exponential reader, because the width of the domain
  // is a divisor in the loop below.
  if (!domain || !((*domain)[0] < (*domain)[1])) return std::nullopt;
  std::optional<std::array<double, 2>> range = ReadNumberPair(document, function, "Range");
  if (!range || (*range)[0] > (*range)[1]) return std::nullopt;
  // The default of -1 fails the next check, so a missing Size is refused just as a malformed one
  // is.
  std::optional<double> size = ReadSingleNumberArray(document, function, "Size", -1.0);
  // The upper bound lets the count fit 32 bits, so multiplying it by at most 32 bits per sample
  // stays far inside 64 bits.
  if (!size || !IsWholeNumberIn(*size, 1.0, 4294967295.0)) return std::nullopt;
  std::optional<double> bits = ReadFiniteNumber(document, function, "BitsPerSample");
  if (!bits || !IsWholeNumberIn(*bits, 1.0, 32.0)) return std::nullopt;
  std::optional<double> order = ReadFiniteNumber(document, function, "Order");
  // The loop below interpolates linearly, so any other Order is left to SampleGeneralTransfer.
  if (order && *order != 1.0) return std::nullopt;
  const std::uint64_t sample_count = static_cast<std::uint64_t>(*size);
  const std::uint32_t bits_per_sample = static_cast<std::uint32_t>(*bits);
  // Without Encode the domain spreads over the whole row of samples: Size 5 gives [0 4]. Without
  // Decode the samples spread over Range.
  const std::array<double, 2> encode =
      ReadNumberPair(document, function, "Encode").value_or(std::array<double, 2>{0.0, *size - 1.0});
  const std::array<double, 2> decode = ReadNumberPair(document, function, "Decode").value_or(*range);
  core::Result<std::vector<std::uint8_t>> samples = document.DecodeStream(*stream);
  // The bit count is rounded up to whole bytes: 5 samples of 12 bits are 60 bits and need 8 bytes.
  // This check is what meets the precondition of ReadTransferSample.
  if (!samples || samples->size() < (bits_per_sample * sample_count + 7) / 8) return std::nullopt;

  TransferTable table{};
  for (int i = 0; i < 256; ++i) {
    const double x = std::clamp(i / 255.0, (*domain)[0], (*domain)[1]);
    // Finds the fractional sample position. With Domain [0 1], Size 5 and the default Encode, x =
    // 0.3 gives e = 1.2, so samples 1 and 2 are mixed with weights 0.8 and 0.2.
    const double e = std::clamp((x - (*domain)[0]) / ((*domain)[1] - (*domain)[0]) * (encode[1] - encode[0]) + encode[0],
                                0.0, *size - 1.0);
    const std::uint64_t i0 = static_cast<std::uint64_t>(std::floor(e));
    // On the last sample the right neighbour is that sample itself, which keeps the read inside
    // the data; a Size of 1 works for the same reason.
    const std::uint64_t i1 = std::min(i0 + 1, sample_count - 1);
    const double f = e - static_cast<double>(i0);
    const double s0 = ReadTransferSample(*samples, bits_per_sample, i0);
    const double s1 = ReadTransferSample(*samples, bits_per_sample, i1);
    const double y = std::clamp((s1 * f + s0 * (1.0 - f)) * (decode[1] - decode[0]) + decode[0], (*range)[0],
                                (*range)[1]);
    if (!std::isfinite(y)) return std::nullopt;
    table[static_cast<std::size_t>(i)] = TransferByte(y);
  }
  return table;
}

// Any other one-input function through the function reader.
std::optional<TransferTable> SampleGeneralTransfer(Document& document, const Object& function) {
  std::size_t function_count = 0;
  std::optional<ColorFunction> parsed = ParseColorFunction(document, function, 1, function_count, 0, 1);
  if (!parsed) return std::nullopt;
  TransferTable table{};
  std::vector<double> output;
  for (int i = 0; i < 256; ++i) {
    // The vector is reused, so it is emptied to make the size test below count the results for
    // this input alone.
    output.clear();
    if (!EvaluateColorFunctionAt(*parsed, i / 255.0, output) || output.size() != 1) return std::nullopt;
    table[static_cast<std::size_t>(i)] = TransferByte(output[0]);
  }
  return table;
}

// The transfer table of a soft mask's /TR; none when it is unusable.
std::optional<TransferTable> ReadTransferTable(Document& document, const Object& transfer) {
  core::Result<const Object*> resolved = document.ResolveReference(&transfer, 0);
  if (!resolved) return std::nullopt;
  if (const std::string* name = AsPdfName(*resolved)) {
    // Identity is the one name with a table; another name gives none, and ReadSoftMask then warns.
    if (*name == "Identity") return SoftMaskResource::IdentityTransfer();
    return std::nullopt;
  }
  const PdfDictionary* function = AsPdfDictionary(*resolved);
  // A stream keeps its function entries in its own dictionary, so that dictionary is what the null
  // test and the exponential reader look at.
  if (const Stream* stream = AsPdfStream(*resolved); stream != nullptr && stream->dictionary) {
    function = stream->dictionary.get();
  }
  if (function == nullptr) return std::nullopt;
  // The two direct readers accept different FunctionType values, 2 and 0, so they never compete. A
  // function of either type that its direct reader turns down still gets a try in the general
  // reader.
  if (std::optional<TransferTable> table = SampleExponentialTransfer(document, *function)) return table;
  if (std::optional<TransferTable> table = SampleSampledTransfer(document, **resolved)) return table;
  return SampleGeneralTransfer(document, **resolved);
}

// Luminance of /BC, whatever the group's colour space.
double ReadBackdrop(Document& document, const PdfDictionary& soft_mask) {
  std::optional<std::vector<double>> values = ReadFunctionNumberArray(document, soft_mask, "BC");
  if (!values) return 0.0;
  // Clamping comes first so that out-of-range components cannot push the weighted sum outside
  // 0..1.
  for (double& value : *values) value = std::clamp(value, 0.0, 1.0);
  const std::vector<double>& v = *values;
  // The number of components picks the formula. [1 0.5 0] gives 0.3 + 0.295 = 0.595, and the
  // four-component [0 0 0 0.5] gives 0.5, since the last component darkens the other three. Other
  // counts fall back to black.
  switch (v.size()) {
    case 1:
      return v[0];
    case 3:
      return 0.3 * v[0] + 0.59 * v[1] + 0.11 * v[2];
    case 4:
      return 0.3 * (1 - v[0]) * (1 - v[3]) + 0.59 * (1 - v[1]) * (1 - v[3]) + 0.11 * (1 - v[2]) * (1 - v[3]);
    default:
      return 0.0;
  }
}

// Marks the mask as given before anything can fail. A record with soft_mask_given set and no
// soft_mask therefore means /None or an unusable mask, which differs from an entry without SMask.
void ReadSoftMask(Document& document, const Object& value, const std::string& name, std::size_t depth,
                  std::set<std::uint32_t>& visited, GraphicsStateResource& state) {
  state.soft_mask_given = true;
  core::Result<const Object*> resolved = document.ResolveReference(&value, 0);
  if (!resolved) {
    document.warnings.push_back("Unable to resolve transparency soft mask in graphics state /" + name + ": " +
                                resolved.message());
    return;
  }
  // /None is a valid value and returns without a warning; another name is not a dictionary and is
  // reported below.
  if (const std::string* none = AsPdfName(*resolved); none != nullptr && *none == "None") return;
  const std::string invalid = "Graphics state /" + name + " has an invalid transparency soft mask";
  const PdfDictionary* dictionary = AsPdfDictionary(*resolved);
  if (dictionary == nullptr) {
    document.warnings.push_back(invalid);
    return;
  }
  core::Result<const Object*> kind = document.ResolveReference(FindPdfDictionaryValue(*dictionary, "S"), 0);
  const std::string* kind_name = kind ? AsPdfName(*kind) : nullptr;
  const Object* group = FindPdfDictionaryValue(*dictionary, "G");
  if (kind_name == nullptr || (*kind_name != "Alpha" && *kind_name != "Luminosity") || group == nullptr) {
    document.warnings.push_back(invalid);
    return;
  }
  // The group's own resources may hold graphics states with further masks. The raised depth is
  // what ReadExtGStateResources compares with its nesting limit if loading leads back there.
  core::Result<std::shared_ptr<FormResource>> form =
      LoadFormResource(document, *group, name + " soft mask", depth + 1, visited);
  if (!form) {
    document.warnings.push_back("Unable to read transparency soft mask in graphics state /" + name + ": " +
                                form.message());
    return;
  }
  auto mask = std::make_shared<SoftMaskResource>();
  mask->subtype = *kind_name == "Luminosity" ? 1 : 0;
  mask->group = std::move(form.value());
  mask->backdrop = ReadBackdrop(document, *dictionary);
  if (const Object* transfer = FindPdfDictionaryValue(*dictionary, "TR")) {
    std::optional<TransferTable> table = ReadTransferTable(document, *transfer);
    // An unusable transfer function costs only a warning: the mask keeps the transfer it was
    // constructed with and is still attached.
    if (table) {
      mask->transfer = *table;
    } else {
      document.warnings.push_back("Transparency soft mask in graphics state /" + name +
                                  " uses an unsupported transfer function; identity was used");
    }
  }
  // Attached only when complete, so the early returns above never leave a half-filled mask in the
  // state.
  state.soft_mask = std::move(mask);
}

// Accepts a name or an array of names in order of preference. The first known name wins: [/Foo
// /Multiply /Screen] gives 1, and elements that are unresolvable or not names are passed over.
std::optional<std::int32_t> ReadBlendMode(Document& document, const Object& value) {
  core::Result<const Object*> resolved = document.ResolveReference(&value, 0);
  if (!resolved) return std::nullopt;
  if (const std::string* name = AsPdfName(*resolved)) return ParseBlendModeName(*name);
  const PdfArray* array = AsPdfArray(*resolved);
  if (array == nullptr) return std::nullopt;
  for (const Object& element : *array) {
    core::Result<const Object*> item = document.ResolveReference(&element, 0);
    const std::string* name = item ? AsPdfName(*item) : nullptr;
    if (name == nullptr) continue;
    if (std::optional<std::int32_t> mode = ParseBlendModeName(*name)) return mode;
  }
  return std::nullopt;
}

// Reads each entry independently, so a bad one does not stop the rest. The name serves only for
// warnings and for labelling the soft-mask group.
GraphicsStateResource ReadGraphicsState(Document& document, const PdfDictionary& entry, const std::string& name,
                                        std::size_t depth, std::set<std::uint32_t>& visited) {
  GraphicsStateResource state;
  state.fill_alpha = ReadUnitIntervalNumber(document, entry, "ca");
  state.stroke_alpha = ReadUnitIntervalNumber(document, entry, "CA");
  if (const Object* ais = FindPdfDictionaryValue(entry, "AIS")) {
    core::Result<const Object*> resolved = document.ResolveReference(ais, 0);
    if (!resolved) {
      document.warnings.push_back("Unable to resolve /AIS in graphics state /" + name + ": " + resolved.message());
    } else if (std::optional<bool> flag = AsPdfBoolean(*resolved)) {
      state.alpha_is_shape = *flag;
    } else {
      document.warnings.push_back("Graphics state /" + name + " has a non-boolean /AIS entry");
    }
  }
  if (const Object* soft_mask = FindPdfDictionaryValue(entry, "SMask")) {
    ReadSoftMask(document, *soft_mask, name, depth, visited, state);
  }
  if (const Object* blend = FindPdfDictionaryValue(entry, "BM")) {
    state.blend_mode = ReadBlendMode(document, *blend);
    // An unresolvable value, a value of the wrong type and an unknown name all arrive here as none
    // and share this warning.
    if (!state.blend_mode) {
      document.warnings.push_back("Extended graphics state /" + name + " uses an unsupported blend mode");
    }
  }
  return state;
}

}  // namespace

std::optional<std::int32_t> ParseBlendModeName(std::string_view name) {
  // Compatible is an alias of Normal, so both names give 0 and cannot be told apart afterwards.
  static constexpr std::pair<std::string_view, std::int32_t> kModes[] = {
      {"Normal", 0},     {"Compatible", 0}, {"Multiply", 1},    {"Screen", 2},      {"Overlay", 3},
      {"Darken", 4},     {"Lighten", 5},    {"ColorDodge", 6},  {"ColorBurn", 7},   {"HardLight", 8},
      {"SoftLight", 9},  {"Difference", 10}, {"Exclusion", 11}, {"Hue", 12},        {"Saturation", 13},
      {"Color", 14},     {"Luminosity", 15},
  };
  for (const auto& [mode_name, mode] : kModes) {
    if (mode_name == name) return mode;
  }
  return std::nullopt;
}

std::optional<double> ReadSingleNumberArray(Document& document, const PdfDictionary& dictionary,
                                            std::string_view key, double default_value) {
  // Absence is tested apart from malformed content because only an absent key may take the
  // default: [0 1] gives none, not the default.
  if (FindPdfDictionaryValue(dictionary, key) == nullptr) return default_value;
  std::optional<std::vector<double>> values = ReadFunctionNumberArray(document, dictionary, key);
  if (!values || values->size() != 1) return std::nullopt;
  return (*values)[0];
}

double ReadTransferSample(std::span<const std::uint8_t> samples, std::uint32_t bits_per_sample,
                          std::uint64_t index) {
  // The cursor takes a bit position: sample 3 of 12 bits starts at bit 36. The 64-bit index makes
  // the product 64 bits wide.
  MeshBitCursor cursor{samples, index * bits_per_sample};
  const std::uint32_t value = ReadMeshFlag(cursor, bits_per_sample).value_or(0);
  // The largest sample value, 255 for 8 bits. Computing it as a double also covers 32 bits, where
  // shifting a 32-bit one by 32 would be undefined.
  const double max = std::ldexp(1.0, static_cast<int>(bits_per_sample)) - 1.0;
  return value / max;
}

core::Result<void> ReadExtGStateResources(Document& document, const Object& resources, ContentResources& out,
                                          std::size_t depth, std::set<std::uint32_t>& visited) {
  // The only depth check in these readers. It comes before any object is touched, and it bounds
  // chains of masks whose groups have masks of their own.
  if (depth > kMaxGraphicsStateNesting) {
    return MakeErrorResult(core::LimitExceeded, "PDF graphics-state resource nesting exceeds the limit");
  }
  core::Result<const PdfDictionary*> dictionary = document.ExpectDictionary(&resources);
  if (!dictionary) return core::PropagateError<void>(dictionary);
  const Object* states = FindPdfDictionaryValue(**dictionary, "ExtGState");
  // Resources without ExtGState are normal: the call succeeds and leaves out as it was.
  if (states == nullptr) return MakeValueResult();
  core::Result<const PdfDictionary*> entries = document.ExpectDictionary(states);
  if (!entries) return core::PropagateError<void>(entries);
  for (const auto& [name, value] : **entries) {
    core::Result<const PdfDictionary*> entry = document.ExpectDictionary(&value);
    // An entry that is not a dictionary is skipped alone and without a warning, so the others stay
    // usable. ReadPatternGraphicsState detects this case by the missing name.
    if (!entry) continue;
    out.graphics_states[name] = ReadGraphicsState(document, **entry, name, depth, visited);
  }
  return MakeValueResult();
}

core::Result<std::optional<GraphicsStateResource>> ReadPatternGraphicsState(Document& document,
                                                                            const Object& pattern_dictionary,
                                                                            std::string_view pattern_name,
                                                                            std::size_t depth,
                                                                            std::set<std::uint32_t>& visited) {
  core::Result<const PdfDictionary*> pattern = document.ExpectDictionary(&pattern_dictionary);
  // A pattern that is not a dictionary is treated like one without an ExtGState: an empty
  // optional, not an error.
  const Object* state = pattern ? FindPdfDictionaryValue(**pattern, "ExtGState") : nullptr;
  if (state == nullptr) return MakeValueResult(std::optional<GraphicsStateResource>());
  // The text serves as the map key here and also appears in the warnings, where it shows which
  // pattern the state came from.
  const std::string name = std::string(pattern_name) + " pattern graphics state";
  PdfDictionary states;
  states.emplace(name, *state);
  // Builds resources of the form << /ExtGState << name state >> >> so that the shared reader
  // applies the same depth limit and warnings.
  PdfDictionary resources;
  resources.emplace("ExtGState", Object::MakeDictionary(std::move(states)));
  ContentResources read;
  core::Result<void> result =
      ReadExtGStateResources(document, Object::MakeDictionary(std::move(resources)), read, depth, visited);
  if (!result) return core::PropagateError<std::optional<GraphicsStateResource>>(result);
  auto found = read.graphics_states.find(name);
  // The reader succeeded but skipped the entry, so the pattern has an ExtGState that is not a
  // dictionary. Here that is an error.
  if (found == read.graphics_states.end()) {
    return MakeErrorResult(core::MalformedPdf, "Pattern ExtGState is not a graphics-state dictionary");
  }
  return MakeValueResult(std::optional<GraphicsStateResource>(std::move(found->second)));
}

}  // namespace nxpdf::pdf
