// The alpha sources of image XObjects: explicit /Mask streams, colour-key
// /Mask arrays, /SMask images and their Matte, stencil coverage, and the
// transport filters in front of an image codec.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "pdf/document.h"

namespace nxpdf::pdf {

// Names of the filters that may stand before an image codec.
bool IsTransportFilter(std::string_view name);

// The data the last filter (an image codec) must decode: the raw bytes with
// one filter, else the transport filters before it run with their own
// DecodeParms entries. `soft_mask` picks the refusal message.
core::Result<std::vector<std::uint8_t>> DecodeImageFilterPrefix(Document& document, const Stream& stream,
                                                                std::span<const std::string> filters,
                                                                bool soft_mask);

// The filter names of an image stream; the error message is the one the
// caller reports ("unable to resolve Filter" and the like).
enum class FilterListProblem { kNone, kUnresolvable, kNonName, kInvalid };
// The text for a problem among (unresolvable, non-name element, other
// value); null without a problem.
const char* FilterProblemText(FilterListProblem problem, const std::array<const char*, 3>& texts);
std::vector<std::string> ReadFilterNames(Document& document, const PdfDictionary& dictionary,
                                         FilterListProblem& problem);

// The parameter dictionary of the last filter: /DecodeParms itself with one
// filter, else its element at the last filter's index; null when absent.
const PdfDictionary* LastFilterParameters(Document& document, const PdfDictionary& dictionary,
                                          std::size_t filter_count);

// /Mask when it resolves to a stream, as stored (a reference stays one).
std::optional<Object> FindImageMaskStream(Document& document, const PdfDictionary& image);

// An explicit /Mask stream as an alpha plane of the base image's size, 255
// where the mask shows the image.
core::Result<std::vector<std::uint8_t>> ReadExplicitMaskAlpha(Document& document, const Object& mask,
                                                              std::uint32_t width, std::uint32_t height);

// Alpha 0 where every 8-bit component lies in its [min, max] of the
// colour-key array.
core::Result<std::vector<std::uint8_t>> ColorKeyMaskAlpha(Document& document, const Object& mask,
                                                          std::uint32_t components,
                                                          std::span<const std::uint8_t> samples);

// The colour key of a one-bit image: /Mask as two integers 0 or 1, min
// first. No /Mask gives none silently; an unusable one gives none and a
// warning that begins with `label`.
std::optional<std::pair<std::uint8_t, std::uint8_t>> ReadOneBitColorKey(Document& document,
                                                                        const PdfDictionary& image,
                                                                        std::string_view label);

// /Width and /Height of the /SMask stream when both are integers 1..2^32-1.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ReadSoftMaskDimensions(Document& document,
                                                                              const Object& soft_mask);

// The alpha plane of a /SMask stream of exactly width × height pixels.
// `color_spaces` is the resources' /ColorSpace dictionary (may be null).
core::Result<std::vector<std::uint8_t>> ReadSoftMaskImage(Document& document, const Object& soft_mask,
                                                          std::uint32_t width, std::uint32_t height,
                                                          const PdfDictionary* color_spaces);

// Reverses pre-blending against the soft mask's /Matte; problems become
// warnings that begin with `label`.
void ApplySoftMaskMatte(Document& document, const Object& soft_mask, std::string_view label,
                        std::vector<std::uint8_t>& samples, std::uint32_t components,
                        std::span<const std::uint8_t> alpha);

// Coverage of a one-bit stencil: bit b through (d0, d1) gives
// clamp(llround((1 - (b (d1 - d0) + d0)) × 255), 0, 255).
std::vector<std::uint8_t> StencilCoverage(std::span<const std::uint8_t> data, std::uint32_t width,
                                          std::uint32_t height, double d0, double d1);

}  // namespace nxpdf::pdf
