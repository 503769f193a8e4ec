// Reading PDF function objects into ColorFunction records: every sample is
// decoded and normalised and every calculator program tokenised here, once,
// so that evaluation never touches the document again.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "color/color_function.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// The caller fixes the output count n and the input count m (a tint
// transform: colourants and alternate components; a shading: 1 or 2 inputs
// and its colour components; a transfer function: 1 and 1). Top-level
// callers pass depth 0 and a counter of their own; nested parses share it.
// Any defect or limit yields none; nothing is reported.
std::optional<ColorFunction> ParseColorFunction(Document& document, const Object& function,
                                                std::size_t output_count, std::size_t& function_count,
                                                std::size_t depth, std::size_t input_count);

// The value of key, resolved, as numbers: none when absent, unresolvable,
// not an array, or any element not a finite number.
std::optional<std::vector<double>> ReadFunctionNumberArray(Document& document, const PdfDictionary& dictionary,
                                                           std::string_view key);

}  // namespace nxpdf::pdf
