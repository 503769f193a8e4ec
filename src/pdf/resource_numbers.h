// Small typed value readers shared by the resource readers: every value is
// resolved through the document first, and a value of the wrong kind gives
// none so that each caller decides whether that is an error or a default.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// The object resolved (depth 0) as a finite integer or real.
std::optional<double> ResolveFiniteNumber(Document& document, const Object* object);
// The entry resolved as a finite integer or real.
std::optional<double> ReadFiniteNumber(Document& document, const PdfDictionary& dictionary, std::string_view key);
// ReadFiniteNumber clamped to 0..1.
std::optional<double> ReadUnitIntervalNumber(Document& document, const PdfDictionary& dictionary,
                                             std::string_view key);
// An array of exactly two finite numbers.
std::optional<std::array<double, 2>> ReadNumberPair(Document& document, const PdfDictionary& dictionary,
                                                    std::string_view key);
// The first `count` elements of an array, each resolved to a finite number;
// none when one is not.
std::optional<std::vector<double>> ResolveFiniteNumbers(Document& document, const PdfArray& array,
                                                        std::size_t count);
// A /Matrix or /BBox style entry: none when absent; otherwise `count`
// numbers (exactly `count` elements when `exact`, else at least that many
// with the rest ignored). An array of the wrong size, or a value that is no
// array, fails with code 2 and `invalid`; a non-number among the numbers
// with code 2 and `bad_number`.
core::Result<std::optional<std::vector<double>>> ReadNumberArrayEntry(Document& document,
                                                                      const PdfDictionary& dictionary,
                                                                      std::string_view key, std::size_t count,
                                                                      bool exact, const char* invalid,
                                                                      const char* bad_number);

}  // namespace nxpdf::pdf
