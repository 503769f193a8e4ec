/*
 * Reads a caption label from the front of a line block's text: a figure or table word, then a
 * numeral. The parser works on a view that each helper shortens past what it matched, so the order
 * of calls follows the order of characters, and the block itself stays unchanged. ASCII digits are
 * tried after either kind of word, CJK numerals only after a CJK one. If any part does not fit,
 * there is no label.
 */
#include "layout/analysis/structure/captions.h"

#include <array>

#include "layout/analysis/structure/line_blocks.h"

namespace nxpdf::layout {

namespace {

// UTF-8 of the characters a CJK label is made of.
constexpr std::string_view kCjkFigure = "\xE5\x9B\xBE";     // U+56FE
constexpr std::string_view kCjkTable = "\xE8\xA1\xA8";      // U+8868
constexpr std::string_view kCjkTen = "\xE5\x8D\x81";        // U+5341
constexpr std::string_view kCjkHundred = "\xE7\x99\xBE";    // U+767E
constexpr std::string_view kCjkThousand = "\xE5\x8D\x83";   // U+5343
constexpr std::string_view kCjkTenThousand = "\xE4\xB8\x87";  // U+4E07

// Zero to nine.
constexpr std::array<std::string_view, 10> kCjkDigits = {
    "\xE9\x9B\xB6", "\xE4\xB8\x80", "\xE4\xBA\x8C", "\xE4\xB8\x89", "\xE5\x9B\x9B",
    "\xE4\xBA\x94", "\xE5\x85\xAD", "\xE4\xB8\x83", "\xE5\x85\xAB", "\xE4\xB9\x9D",
};

}  // namespace

void SkipLabelSpace(std::string_view& text) {
  while (!text.empty()) {
    if (text[0] == ' ' || text[0] == '\t') {
      text.remove_prefix(1);
    } else if (text.starts_with("\xC2\xA0")) {
      text.remove_prefix(2);
    } else if (text.starts_with("\xE3\x80\x80")) {
      text.remove_prefix(3);
    } else {
      return;
    }
  }
}

namespace {

// ASCII-only case folding: "FIGURE" and "Figure" match "figure".
bool StartsWithFolded(std::string_view text, std::string_view word) {
  // Only `text` is folded, so `word` must be given in lower case.
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint32_t> MatchCjkDigit(std::string_view& text) {
  // The position in the table is the digit's value.
  for (std::uint32_t value = 0; value < kCjkDigits.size(); ++value) {
    if (text.starts_with(kCjkDigits[value])) {
      text.remove_prefix(kCjkDigits[value].size());
      return value;
    }
  }
  return std::nullopt;
}

std::optional<CaptionLabel> ParseCaptionLabel(const LineBlock& block) {
  std::string_view text = block.text;
  SkipLabelSpace(text);
  CaptionLabel label;
  label.center_x = (block.left + block.right) / 2.0;
  if (text.size() >= 3 && (text.starts_with(kCjkFigure) || text.starts_with(kCjkTable))) {
    label.kind = text.starts_with(kCjkFigure) ? CaptionKind::kFigure : CaptionKind::kTable;
    label.is_cjk = true;
    text.remove_prefix(3);
  } else {
    // "figures 3" takes the "fig" branch and then fails at the "s".
    if (text.size() >= 6 && StartsWithFolded(text, "figure")) {
      text.remove_prefix(6);
    } else if (text.size() >= 3 && StartsWithFolded(text, "fig")) {
      text.remove_prefix(3);
    } else if (text.size() >= 5 && StartsWithFolded(text, "table")) {
      label.kind = CaptionKind::kTable;
      text.remove_prefix(5);
    } else {
      return std::nullopt;
    }
    // Takes one full stop directly after the word, as in "Fig. 3"; a second one makes the label
    // fail.
    if (!text.empty() && text[0] == '.') text.remove_prefix(1);
  }
  SkipLabelSpace(text);

  std::size_t digits = 0;
  while (digits < text.size() && IsAsciiDigit(text[digits])) ++digits;
  // Twelve digits fit easily into 64 bits, so the sum below cannot overflow. Leading zeros count
  // towards the limit.
  if (digits > 12) return std::nullopt;
  if (digits > 0) {
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < digits; ++i) number = number * 10 + static_cast<std::uint64_t>(text[i] - '0');
    label.number = number;
    // What follows the digits is not looked at: "Figure 3a" and "Figure 3.2" both give 3.
    return label;
  }
  // A Latin word needs ASCII digits, so "Figure one" is no label.
  if (!label.is_cjk) return std::nullopt;

  const std::optional<std::uint32_t> first = MatchCjkDigit(text);
  std::uint64_t value = 0;
  if (text.starts_with(kCjkTen)) {
    text.remove_prefix(kCjkTen.size());
    const std::optional<std::uint32_t> second = MatchCjkDigit(text);
    // A missing digit before ten means one, a missing digit after it means zero. Ten alone gives 1
    // * 10 + 0 = 10; two, ten, three gives 2 * 10 + 3 = 23.
    value = std::uint64_t{first.value_or(1)} * 10 + second.value_or(0);
  } else if (first) {
    value = *first;
  } else {
    return std::nullopt;
  }
  // Numerals beyond 99 (a further digit, ten, hundred, thousand, ten
  // thousand) are no caption numbers this reader trusts.
  std::string_view rest = text;
  // The digit test shortens its argument, so it gets a copy and `text` stays in place for the
  // other tests. One followed by hundred is refused here instead of being read as 1.
  if (MatchCjkDigit(rest) || text.starts_with(kCjkTen) || text.starts_with(kCjkHundred) ||
      text.starts_with(kCjkThousand) || text.starts_with(kCjkTenThousand)) {
    return std::nullopt;
  }
  label.number = value;
  return label;
}

}  // namespace nxpdf::layout
