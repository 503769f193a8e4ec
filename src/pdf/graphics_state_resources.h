// Graphics states (ExtGState) as resources. Only the transparency entries
// matter to the converter: fill and stroke alpha, alpha-is-shape, the blend
// mode and the soft mask with its group, backdrop and transfer table; every
// other entry of a graphics-state dictionary is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "base/result.h"
#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

inline constexpr std::size_t kMaxGraphicsStateNesting = 128;

// Blend-mode number of an exact, case-sensitive blend-mode name; none for
// a name the compositor does not know.
std::optional<std::int32_t> ParseBlendModeName(std::string_view name);

// The ExtGState dictionary of `resources` into out.graphics_states.
// `visited` holds the Form XObjects on the current path; soft-mask groups
// are loaded with it at depth + 1.
core::Result<void> ReadExtGStateResources(Document& document, const Object& resources, ContentResources& out,
                                          std::size_t depth, std::set<std::uint32_t>& visited);

// The ExtGState of a shading pattern's dictionary; none when it has none.
core::Result<std::optional<GraphicsStateResource>> ReadPatternGraphicsState(Document& document,
                                                                            const Object& pattern_dictionary,
                                                                            std::string_view pattern_name,
                                                                            std::size_t depth,
                                                                            std::set<std::uint32_t>& visited);

// An absent key gives `default_value`; otherwise an array of exactly one
// finite number gives it; anything else none.
std::optional<double> ReadSingleNumberArray(Document& document, const PdfDictionary& dictionary,
                                            std::string_view key, double default_value);

// Sample `index` of `bits_per_sample`-bit samples packed most significant
// bit first, scaled to 0..1. The caller makes sure the sample is there.
double ReadTransferSample(std::span<const std::uint8_t> samples, std::uint32_t bits_per_sample,
                          std::uint64_t index);

}  // namespace nxpdf::pdf
