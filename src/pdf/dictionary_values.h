// Readers of one dictionary entry of a known type: look the key up, follow
// references, test the type. A value that does not resolve or has the wrong
// type counts as absent, so the resource readers can treat a damaged entry
// like a missing one without repeating the resolution dance everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

// The entry resolved, or null when it is absent or does not resolve.
const Object* ResolveDictionaryValue(Document& document, const PdfDictionary& dictionary, std::string_view key);

// An array of finite numbers of any length (an empty array included).
std::optional<std::vector<double>> ReadFiniteNumberArray(Document& document, const PdfDictionary& dictionary,
                                                         std::string_view key);
// As ReadFiniteNumberArray, with exactly `count` elements.
std::optional<std::vector<double>> ReadFiniteNumberArrayOfSize(Document& document, const PdfDictionary& dictionary,
                                                               std::string_view key, std::size_t count);
std::optional<std::pair<double, double>> ReadFiniteNumberPair(Document& document, const PdfDictionary& dictionary,
                                                              std::string_view key);
std::optional<double> ReadOptionalFiniteNumber(Document& document, const PdfDictionary& dictionary,
                                               std::string_view key);
// Integers only: a real does not count.
std::optional<std::int64_t> ReadOptionalInteger(Document& document, const PdfDictionary& dictionary,
                                                std::string_view key);
// An integer from 1 to 4294967295.
std::optional<std::uint32_t> ReadPositiveU32(Document& document, const PdfDictionary& dictionary,
                                             std::string_view key);
// Parameters of a filter: the default unless the dictionary exists, holds
// the key and its value has the right type.
bool ReadBooleanParameter(Document& document, const PdfDictionary* dictionary, std::string_view key,
                          bool default_value);
std::int64_t ReadIntegerParameter(Document& document, const PdfDictionary* dictionary, std::string_view key,
                                  std::int64_t default_value);

// The stored (unresolved) value of the first dictionary that holds the key:
// a form field's own entry wins over those of its ancestors.
std::optional<Object> FindInheritedFieldKey(const std::vector<const PdfDictionary*>& dictionaries,
                                            std::string_view key);

// Numbers through references (a failed resolution counts as absent).
std::optional<double> ResolveNumber(Document& document, const Object& object);
std::optional<std::int64_t> ResolveInteger(Document& document, const Object& object);

}  // namespace nxpdf::pdf
