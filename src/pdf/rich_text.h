// Annotation rich text (RC, XHTML) and its default style (DS, CSS
// declarations) become one UTF-8 text and styled spans that cover it. A small
// forgiving reader of its own: it knows the few elements and properties that
// annotation rich text uses, skips everything else and never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/page_input.h"  // RichTextStyle, RichTextSpan, RgbTriple

namespace nxpdf::pdf {

// U+000D separates paragraphs, U+000A breaks a line inside one; the spans'
// texts concatenated give `text`.
struct RichText {
  std::string text;
  std::vector<RichTextSpan> spans;
};

// At most `limit` bytes of text, never a partial UTF-8 character.
RichText ParseRichText(std::string_view text, std::size_t limit, const RichTextStyle& base_style);
RichTextStyle ParseRichTextStyle(std::string_view declarations);
void ApplyCssDeclarations(std::string_view declarations, RichTextStyle& style);

std::optional<double> ParseCssNumber(std::string_view value);
// In points; the unit is required except for zero.
std::optional<double> ParseCssLength(std::string_view value, double lower, double upper);
// In points: pt, px or no unit; 0.5..4096.
std::optional<double> ParseCssFontSize(std::string_view value);
std::optional<RgbTriple> ParseCssColor(std::string_view value);
std::optional<std::string> ParseCssFontFamily(std::string_view value);
std::optional<std::int32_t> ParseCssTextAlign(std::string_view value);
// {kind, value}: 0 normal, 1 exact in points, 2 multiple of the font size.
std::optional<std::pair<std::int32_t, double>> ParseCssLineHeight(std::string_view value);
// The name between "&" and ";" to a Unicode scalar.
std::optional<std::uint32_t> DecodeHtmlEntity(std::string_view name);

}  // namespace nxpdf::pdf
