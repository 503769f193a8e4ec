/*
 * Reads numbers out of PDF objects, following references first and refusing NaN and infinity. The
 * single-number readers and the fixed-count array reader all go through one resolver, so they
 * agree on what counts as a number. Most readers fold every failure into an empty optional; the
 * array entry reader instead keeps an absent key apart from a malformed value.
 */
#include "pdf/resource_numbers.h"

#include <algorithm>
#include <cmath>

#include "pdf/color_function.h"
#include "pdf/document.h"

namespace nxpdf::pdf {

// A null object, a failed resolution, a non-number and a non-finite value all give none, so
// callers can pass a lookup result without testing it.
std::optional<double> ResolveFiniteNumber(Document& document, const Object* object) {
  if (object == nullptr) return std::nullopt;
  core::Result<const Object*> resolved = document.ResolveReference(object, 0);
  if (!resolved) return std::nullopt;
  std::optional<double> number = AsPdfNumber(*resolved);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<double> ReadFiniteNumber(Document& document, const PdfDictionary& dictionary, std::string_view key) {
  return ResolveFiniteNumber(document, FindPdfDictionaryValue(dictionary, key));
}

std::optional<double> ReadUnitIntervalNumber(Document& document, const PdfDictionary& dictionary,
                                             std::string_view key) {
  std::optional<double> number = ReadFiniteNumber(document, dictionary, key);
  if (!number) return std::nullopt;
  // The value is already finite here, so the clamp has a defined result: 1.7 becomes 1 and -0.2
  // becomes 0.
  return std::clamp(*number, 0.0, 1.0);
}

std::optional<std::vector<double>> ResolveFiniteNumbers(Document& document, const PdfArray& array,
                                                        std::size_t count) {
  // Checked up front because the loop indexes the array directly; elements past count are never
  // resolved, so a bad one there does no harm.
  if (array.size() < count) return std::nullopt;
  std::vector<double> numbers;
  numbers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<double> number = ResolveFiniteNumber(document, &array[i]);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<std::array<double, 2>> ReadNumberPair(Document& document, const PdfDictionary& dictionary,
                                                    std::string_view key) {
  std::optional<std::vector<double>> numbers = ReadFunctionNumberArray(document, dictionary, key);
  // Three numbers give none here; surplus elements are not ignored.
  if (!numbers || numbers->size() != 2) return std::nullopt;
  return std::array<double, 2>{(*numbers)[0], (*numbers)[1]};
}

core::Result<std::optional<std::vector<double>>> ReadNumberArrayEntry(Document& document,
                                                                      const PdfDictionary& dictionary,
                                                                      std::string_view key, std::size_t count,
                                                                      bool exact, const char* invalid,
                                                                      const char* bad_number) {
  const Object* value = FindPdfDictionaryValue(dictionary, key);
  // Success holding an empty optional means the key is absent, which leaves the default to the
  // caller.
  if (value == nullptr) return core::MakeValueResult(std::optional<std::vector<double>>());
  core::Result<const Object*> resolved = document.ResolveReference(value, 0);
  const PdfArray* array = resolved ? AsPdfArray(*resolved) : nullptr;
  // A failed resolution also arrives here as a null array and reports the invalid message. With a
  // count of 6, seven elements fail when exact is set and otherwise pass with the seventh ignored.
  if (array == nullptr || array->size() < count || (exact && array->size() != count)) {
    return core::MakeErrorResult(core::MalformedPdf, invalid);
  }
  std::optional<std::vector<double>> numbers = ResolveFiniteNumbers(document, *array, count);
  if (!numbers) return core::MakeErrorResult(core::MalformedPdf, bad_number);
  return core::MakeValueResult(std::move(numbers));
}

}  // namespace nxpdf::pdf
