// Inline images: `BI` ... `ID` <data> `EI` inside a content stream. The
// reader finds where the encoded bytes end; the decoder turns the dictionary
// and the bytes into a finished picture, like an image XObject's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/color_space.h"
#include "records/resources.h"
#include "syntax/lexer.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

struct InlineImage {
  PdfDictionary dictionary;  // as written: abbreviated keys and values kept
  std::vector<std::uint8_t> data;  // the encoded bytes between ID and EI
};

// The number of colour components of a colour-space value, when known.
using ColorComponentCounter = std::function<std::optional<std::uint64_t>(const Object& color_space)>;

inline constexpr std::size_t kMaxInlineImageEntries = 64;

// Reads from just after `BI` to just after `EI`. `content` is the whole span
// the lexer reads; `limit` bounds the encoded length and the inflated size
// the Flate scan may produce. `color_space_objects` (may be null) are the
// current resources' colour spaces by name.
core::Result<InlineImage> ReadInlineImage(PdfLexer& lexer, std::span<const std::uint8_t> content,
                                          std::uint64_t limit,
                                          const std::map<std::string, Object>* color_space_objects,
                                          const ColorComponentCounter& component_count);

// The ways the reader finds the end of the data; positions are offsets into
// the whole content.
std::optional<std::uint64_t> ExpectedInlineDataLength(const PdfDictionary& dictionary, std::uint64_t limit,
                                                      std::optional<std::uint64_t> component_hint);
// Empty string: no filter; nothing: a Filter value the scans cannot use.
std::optional<std::string> InlineImageFirstFilter(const PdfDictionary& dictionary);
bool IsFollowedByEi(PdfLexer& lexer, std::span<const std::uint8_t> content, std::size_t position);
std::optional<std::size_t> FindFilterDataEnd(std::span<const std::uint8_t> content, std::size_t start,
                                             std::string_view filter);
std::optional<std::size_t> FindFlateDataEnd(std::span<const std::uint8_t> content, std::size_t start,
                                            std::uint64_t limit);
std::optional<std::size_t> FindLzwDataEnd(std::span<const std::uint8_t> content, std::size_t start,
                                          int early_change);
std::optional<std::size_t> FindJbig2DataEnd(std::span<const std::uint8_t> content, std::size_t start);

// What the interpreter knows when it decodes one inline image.
struct InlineImageContext {
  std::uint64_t limit = 0;  // the page's decoded-stream limit
  std::uint8_t fill_red = 0;
  std::uint8_t fill_green = 0;
  std::uint8_t fill_blue = 0;
  // The resource's colour-space object when the image names one; else null.
  const Object* color_space_object = nullptr;
  // Resolved by the interpreter for a resource name or a direct array.
  std::shared_ptr<const ContentColorSpace> resolved_color_space;
};

// The picture of an inline image: PNG, the image's own JPEG, CCITT data in a
// TIFF, or the JBIG2 codec's picture. Failures make the caller skip the
// image with "Skipping inline image: " + message.
core::Result<ImageResource> DecodeInlineImage(const PdfDictionary& dictionary,
                                              std::span<const std::uint8_t> data,
                                              const InlineImageContext& context);

}  // namespace nxpdf::pdf
