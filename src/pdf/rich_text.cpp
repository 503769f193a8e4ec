// Stand-in: rich text is not built yet; it yields no text and no style.
#include "pdf/rich_text.h"

namespace nxpdf::pdf {

RichText ParseRichText(std::string_view, std::size_t, const RichTextStyle&) { return {}; }
RichTextStyle ParseRichTextStyle(std::string_view) { return {}; }
void ApplyCssDeclarations(std::string_view, RichTextStyle&) {}
std::optional<double> ParseCssNumber(std::string_view) { return std::nullopt; }
std::optional<double> ParseCssLength(std::string_view, double, double) { return std::nullopt; }
std::optional<double> ParseCssFontSize(std::string_view) { return std::nullopt; }
std::optional<RgbTriple> ParseCssColor(std::string_view) { return std::nullopt; }
std::optional<std::string> ParseCssFontFamily(std::string_view) { return std::nullopt; }
std::optional<std::int32_t> ParseCssTextAlign(std::string_view) { return std::nullopt; }
std::optional<std::pair<std::int32_t, double>> ParseCssLineHeight(std::string_view) { return std::nullopt; }
std::optional<std::uint32_t> DecodeHtmlEntity(std::string_view) { return std::nullopt; }

}  // namespace nxpdf::pdf
