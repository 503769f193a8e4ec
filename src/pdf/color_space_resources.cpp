/*
 * Turns colour-space entries into records that can be used without going back to the document.
 * Each entry is first normalised into a copy with its references resolved, then built as a plain,
 * Pattern, Indexed or tint-based space; the builders read array elements directly and so depend on
 * that first step. Tint-based spaces are sampled over a grid and converted to RGB once. A colour
 * space given directly takes the same route: it is wrapped in a made-up resource dictionary, under
 * the document's lock if it has one, and fetched back by a reserved name.
 */
#include "pdf/color_space_resources.h"

#include <mutex>
#include <string>

#include "color/color_function.h"
#include "pdf/color_function.h"
#include "pdf/document.h"

namespace nxpdf::pdf {
namespace {

using SpacePointer = std::shared_ptr<const ContentColorSpace>;

// Null stands for a missing object as well as for a failed lookup.
const Object* Resolve(Document& document, const Object* object) {
  if (object == nullptr) return nullptr;
  auto resolved = document.ResolveReference(object);
  return resolved ? *resolved : nullptr;
}

bool IsDeviceOrPattern(const std::string& name) { return name == "Pattern" || GetDeviceColorSpace(name) != nullptr; }

// A copy of a CIE parameter dictionary with its number entries direct.
Object NormalizeCieParameters(Document& document, const Object& element) {
  auto dictionary = document.ExpectDictionary(&element);
  if (!dictionary) return element;
  // Changes go into a copy because the dictionary belongs to the document, where others may read
  // it.
  PdfDictionary copy = **dictionary;
  for (const char* key : {"WhitePoint", "BlackPoint", "Gamma", "Matrix", "Range"}) {
    Object* value = FindPdfDictionaryValue(copy, key);
    const Object* resolved = Resolve(document, value);
    if (resolved == nullptr) continue;
    if (AsPdfArray(resolved) != nullptr) {
      // An array with an element that is not a number stays as it was and is left for the later
      // parse to judge.
      if (auto numbers = NormalizeNumberArray(document, *resolved)) *value = std::move(*numbers);
    } else {
      *value = *resolved;
    }
  }
  return Object::MakeDictionary(std::move(copy));
}

// The ICC stream with its decoded profile as raw bytes and no filter.
Object NormalizeIccStream(Document& document, const Object& element) {
  const Stream* stream = AsPdfStream(Resolve(document, &element));
  if (stream == nullptr || !stream->dictionary) return element;
  auto decoded = document.DecodeStream(*stream);
  // An undecodable profile keeps the original element, reference included.
  if (!decoded) return element;
  auto copy = std::make_shared<Stream>();
  // The dictionary is copied too, not just the stream, since the erasures below would otherwise
  // change the document's own object.
  copy->dictionary = std::make_shared<PdfDictionary>(*stream->dictionary);
  // The copy will hold decoded bytes, so the entries that describe the encoding must go, or a
  // reader would decode the data a second time.
  copy->dictionary->erase("Filter");
  copy->dictionary->erase("DecodeParms");
  if (Object* n = FindPdfDictionaryValue(*copy->dictionary, "N")) {
    if (const Object* resolved = Resolve(document, n)) *n = *resolved;
  }
  if (Object* range = FindPdfDictionaryValue(*copy->dictionary, "Range")) {
    if (auto numbers = NormalizeNumberArray(document, *range)) *range = std::move(*numbers);
  }
  copy->data = std::move(*decoded);
  return Object::MakeStream(std::move(copy));
}

// Replaces one element by its normalised form, one level deeper. When that fails the element stays
// as it is, and the enclosing array is still returned.
void NormalizeElement(Document& document, PdfArray& array, std::size_t index, const PdfDictionary* color_spaces,
                      std::uint64_t depth) {
  if (auto normalized = NormalizeColorSpaceObject(document, array[index], color_spaces, depth + 1)) {
    array[index] = std::move(*normalized);
  }
}

void ResolveElement(Document& document, PdfArray& array, std::size_t index) {
  if (const Object* resolved = Resolve(document, &array[index])) array[index] = *resolved;
}

// The base space of a Pattern or Indexed array, or the alternate space of
// a Separation or DeviceN array: a plain space or a special one.
core::Result<SpacePointer> BuildAnySpace(Document& document, const Object& object) {
  // The plain parse goes first. If both fail, the caller gets the error of the second attempt.
  auto parsed = ParseContentColorSpace(object);
  if (parsed) return parsed;
  return MakeSpecialContentColorSpace(document, object);
}

// The family name of a colour-space array, or null.
const std::string* ArrayFamily(const PdfArray* array) {
  // The first element is not resolved here, so a family name behind a reference counts as none;
  // NormalizeColorSpaceObject makes it direct beforehand.
  return array != nullptr && !array->empty() ? AsPdfName(&(*array)[0]) : nullptr;
}

// Fills two maps: the object is stored even when no space can be built from it, so a name may
// appear among the objects and be missing from the spaces.
void StoreResource(Document& document, const std::string& name, const Object& value,
                   const PdfDictionary& color_spaces, ContentResources& out) {
  const Object* resolved = Resolve(document, &value);
  // A null entry (or one referring to an object the file lacks) is none.
  if (resolved == nullptr || resolved->IsNull()) return;
  auto normalized = NormalizeColorSpaceObject(document, *resolved, &color_spaces, 0);
  // If normalising fails, for example on a loop of names, the resolved original is used instead.
  Object stored = normalized ? std::move(*normalized) : *resolved;
  SpacePointer space;
  const PdfArray* array = AsPdfArray(&stored);
  const std::string* family = ArrayFamily(array);
  // The order matters: whatever the plain parser accepts is taken as it is, and the other branches
  // see only what it refused.
  if (auto parsed = ParseContentColorSpace(stored)) {
    space = std::move(*parsed);
  } else if (family != nullptr && *family == "Pattern" && array->size() == 2) {
    if (auto base = BuildAnySpace(document, (*array)[1])) {
      if (auto pattern = MakePatternColorSpace(std::move(*base))) space = std::move(*pattern);
    }
  } else if (family != nullptr && (*family == "Indexed" || *family == "I") && array->size() >= 4) {
    // A palette over a Separation or DeviceN base: its entries are tints,
    // looked up in the base's table like any other colour of that base.
    if (auto base = BuildAnySpace(document, (*array)[1])) {
      if (auto indexed = MakeIndexedColorSpace(*array, std::move(*base))) space = std::move(*indexed);
    }
  } else if (auto special = MakeSpecialContentColorSpace(document, stored)) {
    space = std::move(*special);
  }
  // The array and family pointers lead into the stored object, so it is moved only after the space
  // has been built.
  out.color_space_objects.insert_or_assign(name, std::move(stored));
  if (space) out.color_spaces.insert_or_assign(name, std::move(space));
}

}  // namespace

// The number objects are copied, not converted, so integers stay integers. One element of another
// type voids the whole array; an empty array gives an empty one.
std::optional<Object> NormalizeNumberArray(Document& document, const Object& object) {
  const PdfArray* array = AsPdfArray(Resolve(document, &object));
  if (array == nullptr) return std::nullopt;
  PdfArray numbers;
  numbers.reserve(array->size());
  for (const Object& element : *array) {
    const Object* resolved = Resolve(document, &element);
    if (!AsPdfNumber(resolved)) return std::nullopt;
    numbers.push_back(*resolved);
  }
  return Object::MakeArray(std::move(numbers));
}

std::optional<Object> NormalizeColorSpaceObject(Document& document, const Object& object,
                                                const PdfDictionary* color_spaces, std::uint64_t depth) {
  // Names and nested bases both add to the depth. If CS0 names CS1 and CS1 names CS0, the calls go
  // on through depth 16, and the one at 17 ends the loop with none.
  if (depth > kMaxColorSpaceNameDepth) return std::nullopt;
  const Object* resolved = Resolve(document, &object);
  if (resolved == nullptr) return std::nullopt;
  if (const std::string* name = AsPdfName(resolved)) {
    // Device names and Pattern are tested before the lookup, so an entry of the same name in the
    // resources does not replace them. An unknown name comes back unchanged.
    if (IsDeviceOrPattern(*name) || color_spaces == nullptr) return *resolved;
    const Object* entry = FindPdfDictionaryValue(*color_spaces, *name);
    if (entry == nullptr) return *resolved;
    return NormalizeColorSpaceObject(document, *entry, color_spaces, depth + 1);
  }
  const PdfArray* source = AsPdfArray(resolved);
  // Anything other than a filled array passes through; the builders decide whether it is usable.
  if (source == nullptr || source->empty()) return *resolved;
  const Object* family_object = Resolve(document, &(*source)[0]);
  const std::string* family = AsPdfName(family_object);
  if (family == nullptr) return std::nullopt;
  // Work goes on in a copy. The family pointer leads to the resolved object and not into this
  // copy, so it stays valid while elements are replaced.
  PdfArray array = *source;
  array[0] = *family_object;
  const std::size_t n = array.size();
  // The length tests in these branches guard the indexing. An array too short for its family comes
  // back with only its family name made direct.
  if ((*family == "CalGray" || *family == "CalRGB" || *family == "Lab") && n >= 2) {
    array[1] = NormalizeCieParameters(document, array[1]);
  } else if (*family == "ICCBased" && n >= 2) {
    array[1] = NormalizeIccStream(document, array[1]);
  } else if (*family == "Pattern" && n == 2) {
    NormalizeElement(document, array, 1, color_spaces, depth);
  } else if ((*family == "Indexed" || *family == "I") && n >= 4) {
    NormalizeElement(document, array, 1, color_spaces, depth);
    ResolveElement(document, array, 2);
    const Object* lookup = Resolve(document, &array[3]);
    // A lookup table may be a string or a stream, and both end up as a string of plain bytes. If
    // the stream cannot be decoded, the element stays as it was.
    if (AsPdfString(lookup) != nullptr) {
      array[3] = *lookup;
    } else if (const Stream* stream = AsPdfStream(lookup)) {
      if (auto decoded = document.DecodeStream(*stream)) array[3] = Object::MakeString(std::move(*decoded));
    }
  } else if (*family == "Separation" && n >= 4) {
    ResolveElement(document, array, 1);
    NormalizeElement(document, array, 2, color_spaces, depth);
  } else if (*family == "DeviceN" && n >= 4) {
    // The names are replaced all together or not at all, so one bad element leaves the original
    // list in place.
    if (const PdfArray* names = AsPdfArray(Resolve(document, &array[1]))) {
      PdfArray resolved_names;
      bool all_names = true;
      for (const Object& element : *names) {
        const Object* name = Resolve(document, &element);
        if (AsPdfName(name) == nullptr) {
          all_names = false;
          break;
        }
        resolved_names.push_back(*name);
      }
      if (all_names) array[1] = Object::MakeArray(std::move(resolved_names));
    }
    // Only the alternate space is handled here. The tint transform after it may remain a
    // reference, which ParseColorFunction resolves when the table is built.
    NormalizeElement(document, array, 2, color_spaces, depth);
  }
  return Object::MakeArray(std::move(array));
}

// Parses the transform, samples it over a grid of tints and converts all results in one go. The
// alternate must be a space the plain parser accepts; a special one is refused here.
core::Result<TintTable> BuildTintTable(Document& document, const Object& alternate, const Object& tint_transform,
                                       std::uint64_t inputs) {
  auto space = ParseContentColorSpace(alternate);
  if (!space) return core::PropagateError<TintTable>(space);
  const std::size_t outputs = (*space)->components;
  // Each tint transform starts with a fresh count and depth 0, so the function limits apply per
  // colour space.
  std::size_t function_count = 0;
  // The component count of the alternate is the number of outputs asked for, so each sampled
  // result is one complete colour of that space.
  const auto function = ParseColorFunction(document, tint_transform, outputs, function_count, 0, inputs);
  if (!function || outputs == 0) return core::MakeErrorResult(core::MalformedPdf, "Content color tint transform is invalid");
  TintTable table;
  // The grid density depends on the number of inputs and on whether the outermost function is a
  // calculator program.
  table.samples_per_input = TintGridSamples(inputs, function->kind == ColorFunction::kCalculator);
  std::vector<double> values;
  if (!SampleTintGrid(*function, table.samples_per_input, values)) {
    return core::MakeErrorResult(core::MalformedPdf, "Content color tint transform evaluation failed");
  }
  auto colors = ConvertContentColors(**space, values);
  if (!colors) return core::PropagateError<TintTable>(colors);
  table.colors = std::move(*colors);
  return core::MakeValueResult(std::move(table));
}

// Expects a normalised array, because the name and the list of names are read without resolving
// references. A Separation or DeviceN array of the wrong shape falls through to the last line and
// is reported as unsupported.
core::Result<SpacePointer> MakeSpecialContentColorSpace(Document& document, const Object& space) {
  const PdfArray* array = AsPdfArray(&space);
  const std::string* family = ArrayFamily(array);
  if (family == nullptr) {
    return core::MakeErrorResult(core::MalformedPdf, "Content color space is not a valid special color-space array");
  }
  if (*family == "Separation" && array->size() >= 4 && AsPdfName(&(*array)[1]) != nullptr) {
    auto table = BuildTintTable(document, (*array)[2], (*array)[3], 1);
    // The error code is passed on unchanged; only the message gains the kind of space.
    if (!table) return core::MakeErrorResult(table.code(), "Separation content color space: " + table.message());
    return MakeSeparationColorSpace(std::move(table->colors));
  }
  if (*family == "DeviceN" && array->size() >= 4 && AsPdfArray(&(*array)[1]) != nullptr) {
    const PdfArray& names = *AsPdfArray(&(*array)[1]);
    // One to eight colourants are accepted, each of which must be a name.
    bool valid = !names.empty() && names.size() <= 8;
    for (const Object& name : names) valid = valid && AsPdfName(&name) != nullptr;
    if (!valid) return core::MakeErrorResult(core::MalformedPdf, "DeviceN content colorants are invalid");
    // Each colourant is one input: with 3 names the transform needs a Domain of 6 numbers.
    auto table = BuildTintTable(document, (*array)[2], (*array)[3], names.size());
    if (!table) return core::MakeErrorResult(table.code(), "DeviceN content color space: " + table.message());
    // The samples per input go along because a grid of several inputs cannot be indexed from the
    // colours alone.
    return MakeDeviceNColorGrid(names.size(), table->samples_per_input, std::move(table->colors));
  }
  return core::MakeErrorResult(core::Unsupported, "Unsupported content color space /" + *family);
}

core::Result<void> ReadContentColorResources(Document& document, const Object& resources, ContentResources& out) {
  auto dictionary = document.ExpectDictionary(&resources);
  // A missing or mistyped dictionary means there are no colour spaces, which counts as success and
  // leaves the output as it was.
  if (!dictionary) return core::MakeValueResult();
  const Object* entry = FindPdfDictionaryValue(**dictionary, "ColorSpace");
  if (entry == nullptr) return core::MakeValueResult();
  auto color_spaces = document.ExpectDictionary(entry);
  if (!color_spaces) return core::MakeValueResult();
  // Cached objects never move once loaded, so the dictionary stays valid
  // while its entries load further objects.
  for (const auto& [name, value] : **color_spaces) StoreResource(document, name, value, **color_spaces, out);
  return core::MakeValueResult();
}

std::shared_ptr<const ContentColorSpace> ResolveDirectImageColorSpace(Document& document, const Object& color_space,
                                                                      const PdfDictionary* color_spaces) {
  // The lock stays empty when the document has no shared mutex. A std::mutex cannot be taken twice
  // by one thread, so the caller must not hold it already.
  std::unique_lock<std::mutex> lock;
  if (document.shared_mutex) lock = std::unique_lock<std::mutex>(*document.shared_mutex);
  // The reserved name goes into a copy, so the caller's dictionary stays unchanged. The other
  // entries are there for names to refer to, and they are all built along with it on each call.
  PdfDictionary spaces = color_spaces != nullptr ? *color_spaces : PdfDictionary{};
  spaces.insert_or_assign(kDirectImageColorSpaceName, color_space);
  PdfDictionary resources;
  resources.emplace("ColorSpace", Object::MakeDictionary(std::move(spaces)));
  ContentResources out;
  const Object resources_object = Object::MakeDictionary(std::move(resources));
  (void)ReadContentColorResources(document, resources_object, out);
  // Null tells the caller that no space could be built from the object.
  const auto found = out.color_spaces.find(kDirectImageColorSpaceName);
  return found == out.color_spaces.end() ? nullptr : found->second;
}

DirectColorSpaceResolver MakeDirectColorSpaceResolver(Document& document, const PdfDictionary* color_spaces) {
  // Copies of the resolver share this one dictionary, and a null stays null.
  auto copy = color_spaces != nullptr ? std::make_shared<const PdfDictionary>(*color_spaces) : nullptr;
  return [&document, copy](const Object& color_space) {
    return ResolveDirectImageColorSpace(document, color_space, copy.get());
  };
}

}  // namespace nxpdf::pdf
