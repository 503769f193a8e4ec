/*
 * Looks up dictionary entries, follows references and converts the result to a C++ type. Most
 * readers are thin layers over one lookup and one resolve helper, so a missing key, a failed
 * resolution and a wrong type all end as an empty result or the caller's default. No warning is
 * given here, so a caller that must tell these cases apart has to look for itself.
 */
#include "pdf/dictionary_values.h"

#include <cmath>
#include <limits>

namespace nxpdf::pdf {

namespace {

// Drops the error of a failed resolution and returns null, which the type tests that follow treat
// as absent. The pointer is not owned by the caller.
const Object* Resolve(Document& document, const Object& object) {
  auto resolved = document.ResolveReference(&object, 0);
  return resolved ? resolved.value() : nullptr;
}

std::optional<double> FiniteNumber(const Object* object) {
  std::optional<double> value = AsPdfNumber(object);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

const Object* ResolveDictionaryValue(Document& document, const PdfDictionary& dictionary, std::string_view key) {
  const Object* value = FindPdfDictionaryValue(dictionary, key);
  return value == nullptr ? nullptr : Resolve(document, *value);
}

// Elements may themselves be references. One unusable element rejects the whole array, since
// skipping it would shift the later ones: [1 /A 3] gives nullopt, not two numbers. An empty array
// gives an empty vector, which differs from nullopt.
std::optional<std::vector<double>> ReadFiniteNumberArray(Document& document, const PdfDictionary& dictionary,
                                                         std::string_view key) {
  const PdfArray* array = AsPdfArray(ResolveDictionaryValue(document, dictionary, key));
  if (array == nullptr) return std::nullopt;
  std::vector<double> numbers;
  numbers.reserve(array->size());
  for (const Object& element : *array) {
    std::optional<double> number = FiniteNumber(Resolve(document, element));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<std::vector<double>> ReadFiniteNumberArrayOfSize(Document& document, const PdfDictionary& dictionary,
                                                               std::string_view key, std::size_t count) {
  const PdfArray* array = AsPdfArray(ResolveDictionaryValue(document, dictionary, key));
  // The length is tested before the elements are read, so an array of the wrong size costs no
  // element resolution.
  if (array == nullptr || array->size() != count) return std::nullopt;
  return ReadFiniteNumberArray(document, dictionary, key);
}

std::optional<std::pair<double, double>> ReadFiniteNumberPair(Document& document, const PdfDictionary& dictionary,
                                                              std::string_view key) {
  auto numbers = ReadFiniteNumberArrayOfSize(document, dictionary, key, 2);
  if (!numbers) return std::nullopt;
  // Both indexes exist because the reader above accepts exactly two elements.
  return std::pair{(*numbers)[0], (*numbers)[1]};
}

std::optional<double> ReadOptionalFiniteNumber(Document& document, const PdfDictionary& dictionary,
                                               std::string_view key) {
  return FiniteNumber(ResolveDictionaryValue(document, dictionary, key));
}

std::optional<std::int64_t> ReadOptionalInteger(Document& document, const PdfDictionary& dictionary,
                                                std::string_view key) {
  return AsPdfInteger(ResolveDictionaryValue(document, dictionary, key));
}

std::optional<std::uint32_t> ReadPositiveU32(Document& document, const PdfDictionary& dictionary,
                                             std::string_view key) {
  std::optional<std::int64_t> value = ReadOptionalInteger(document, dictionary, key);
  // The comparison is done in 64 bits, so the cast cannot truncate: 4294967295 passes, while 0, -1
  // and 4294967296 give nullopt.
  if (!value || *value < 1 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

bool ReadBooleanParameter(Document& document, const PdfDictionary* dictionary, std::string_view key,
                          bool default_value) {
  if (dictionary == nullptr) return default_value;
  // Only an absent or unusable value takes the default; a stored false is returned even when the
  // default is true.
  return AsPdfBoolean(ResolveDictionaryValue(document, *dictionary, key)).value_or(default_value);
}

std::int64_t ReadIntegerParameter(Document& document, const PdfDictionary* dictionary, std::string_view key,
                                  std::int64_t default_value) {
  if (dictionary == nullptr) return default_value;
  return ReadOptionalInteger(document, *dictionary, key).value_or(default_value);
}

// The caller sets the precedence by the order of the list, so the field's own dictionary must come
// before its ancestors. Null entries are skipped. The value is returned as a copy and may still be
// a reference, which the caller must resolve.
std::optional<Object> FindInheritedFieldKey(const std::vector<const PdfDictionary*>& dictionaries,
                                            std::string_view key) {
  for (const PdfDictionary* dictionary : dictionaries) {
    if (dictionary == nullptr) continue;
    if (const Object* value = FindPdfDictionaryValue(*dictionary, key)) return *value;
  }
  return std::nullopt;
}

// Unlike the dictionary readers of numbers, this one makes no finiteness test.
std::optional<double> ResolveNumber(Document& document, const Object& object) {
  return AsPdfNumber(Resolve(document, object));
}

std::optional<std::int64_t> ResolveInteger(Document& document, const Object& object) {
  return AsPdfInteger(Resolve(document, object));
}

}  // namespace nxpdf::pdf
