/*
 * Decides reading direction in three layers: a language tag test, a scan of UTF-8 text for the
 * first character found in a range table, and a paragraph test that applies both to one run after
 * another. The two tables alone define which characters count as strong.
 */
#include "docx/writer/text_direction.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace nxpdf::docx {
namespace {

// Both ends belong to the range.
struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Hebrew, Arabic, Syriac, Thaana, NKo... up to Arabic Extended-A, the Hebrew
// and Arabic presentation forms, and the Arabic mathematical letters.
constexpr std::array<CodePointRange, 4> kRightToLeft{{
    {0x0590, 0x08FF},
    {0xFB1D, 0xFDFF},
    {0xFE70, 0xFEFF},
    {0x1EE00, 0x1EEFF},
}};

// Code points in neither table, such as digits, spaces and ASCII punctuation, are neutral and
// leave the decision to later text. The two tables do not overlap.
constexpr std::array<CodePointRange, 7> kLeftToRight{{
    {'A', 'Z'},
    {'a', 'z'},
    {0x00C0, 0x058F},
    {0x0900, 0x1FFF},
    {0x2E80, 0xD7FF},
    {0xF900, 0xFAFF},
    {0x20000, 0x3134F},
}};

bool InRanges(std::span<const CodePointRange> ranges, std::uint32_t code_point) {
  for (const CodePointRange& range : ranges) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool IsRightToLeftLanguage(std::string_view language) {
  // Without a hyphen, find gives npos and the whole tag is taken. "AR-eg" gives "AR", which is
  // lower-cased below and matches.
  const std::string_view primary = language.substr(0, language.find('-'));
  if (primary.size() != 2) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Has no terminating zero, so the comparison below passes the length 2.
  const char tag[2] = {lower(primary[0]), lower(primary[1])};
  static constexpr std::array<std::string_view, 10> kTags{"ar", "fa", "he", "ur", "ps",
                                                          "dv", "ku", "yi", "ug", "sd"};
  for (std::string_view known : kTags) {
    if (known == std::string_view(tag, 2)) return true;
  }
  return false;
}

// The shared UTF-8 reader of src/base rejects over-long forms; this test must
// read them, so it keeps its own lenient decoding.
int ClassifyTextDirection(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    if (lead < 0x80) {
      length = 1;
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else {
      ++at;  // stray continuation byte, or 0xF8 and above
      continue;
    }
    if (text.size() - at < length) break;
    std::size_t next = at + 1;
    for (; next < at + length; ++next) {
      const auto byte = static_cast<unsigned char>(text[next]);
      if (!IsContinuation(byte)) break;
      // Each continuation byte adds six bits: 0xD7 0x90 starts as 0x17 and becomes 0x5D0, a Hebrew
      // letter, so the result is 2.
      code_point = (code_point << 6) | (byte & 0x3F);
    }
    if (next < at + length) {
      // next is at least one past the lead byte, so the scan moves on even when the first
      // continuation byte is bad.
      at = next;  // the sequence is dropped; decoding resumes at the odd byte
      continue;
    }
    at = next;
    if (InRanges(kRightToLeft, code_point)) return 2;
    if (InRanges(kLeftToRight, code_point)) return 1;
  }
  return 0;
}

bool IsRightToLeftParagraph(const layout::Paragraph& paragraph) {
  // An empty optional means that no run decided, which differs from a decision for left to right.
  // A left-to-right language tag does not decide by itself; the run's text still does.
  auto decide = [](const std::vector<layout::TextRun>& runs) -> std::optional<bool> {
    for (const layout::TextRun& run : runs) {
      if (IsRightToLeftLanguage(run.language)) return true;
      const int direction = ClassifyTextDirection(run.text);
      if (direction != 0) return direction == 2;
    }
    return std::nullopt;
  };
  // A label such as "1." is neutral and leaves the choice to the body, while "a)" without a
  // right-to-left tag settles on left to right even before Hebrew text.
  if (auto label = decide(paragraph.label_runs)) return *label;
  return decide(paragraph.runs).value_or(false);
}

}  // namespace nxpdf::docx
