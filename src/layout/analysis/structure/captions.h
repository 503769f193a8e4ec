// The label that opens a figure or table caption line ("Figure 3:",
// "Table 2.", the CJK figure and table characters with a numeral). Paragraph
// recognition uses it to keep the two captions of one figure in two scripts
// apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nxpdf::layout {

struct LineBlock;

enum class CaptionKind : std::uint8_t { kFigure = 0, kTable = 1 };

struct CaptionLabel {
  CaptionKind kind = CaptionKind::kFigure;
  bool is_cjk = false;
  std::uint64_t number = 0;
  double center_x = 0.0;  // horizontal centre of the line block
};

// Skips the white space that may stand before a label or a page number:
// space, TAB, U+00A0 and U+3000.
void SkipLabelSpace(std::string_view& text);

// The caption label at the start of the block's text, if any.
std::optional<CaptionLabel> ParseCaptionLabel(const LineBlock& block);

// The value of the CJK digit (zero to nine) that `text` starts with; the
// view is shortened past it. Nothing, and the view untouched, otherwise.
std::optional<std::uint32_t> MatchCjkDigit(std::string_view& text);

}  // namespace nxpdf::layout
