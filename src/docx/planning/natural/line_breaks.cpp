/*
 * Judges a pair of neighbouring scalars by refusals first and permissions second, and recognises
 * containers that hold nothing but plain ASCII code. Both pair tests share the punctuation tables
 * and the ideograph test but treat blanks differently: the general one allows a break after a
 * space, the ideograph one refuses a junction that touches a blank. They take scalars, not bytes,
 * so UTF-8 text has to be decoded first.
 */
#include "docx/planning/natural/line_breaks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "docx/measure/paragraph_lines.h"
#include "docx/measure/word_spacing.h"

namespace nxpdf::docx {

namespace {

// The classes of the pairwise break rule; the table is closed on purpose,
// so that the prediction matches Word's simple pair rule and nothing more.
bool IsNoBreakNeighbour(std::uint32_t c) { return c == 0x00A0 || c == 0x2011; }

bool IsOpeningPunctuation(std::uint32_t c) {
  static constexpr std::array<std::uint32_t, 10> kOpening = {0x28,   0x5B,   0x7B,   0x2018, 0x201C,
                                                            0xFF08, 0x3008, 0x300A, 0x300C, 0x300E};
  return std::ranges::find(kOpening, c) != kOpening.end();
}

bool IsClosingPunctuation(std::uint32_t c) {
  static constexpr std::array<std::uint32_t, 22> kClosing = {
      0x21,   0x29,   0x2C,   0x2E,   0x3A,   0x3B,   0x3F,   0x5D,   0x7D,   0x2019, 0x201D, 0x3001,
      0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1F};
  return std::ranges::find(kClosing, c) != kClosing.end();
}

bool IsBreakAfter(std::uint32_t c) { return c == 0x20 || c == 0x2D || c == 0x2010 || c == 0x3000; }

bool IsCjkVariantBlank(std::uint32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0x3000;
}

// The paragraph's role or a single tag on the run's path is enough, so a code run inside a prose
// paragraph passes too.
bool IsCodeRun(const layout::Paragraph& paragraph, const layout::TextRun& run) {
  return paragraph.role == "Code" || std::ranges::any_of(run.semantic_path, [](const layout::StructureTag& tag) {
           return tag.structure_type == "Code";
         });
}

bool IsPlainCodeRun(const layout::Paragraph& paragraph, const layout::TextRun& run) {
  if (!IsCodeRun(paragraph, run) || !IsMonospaceRun(run) || run.text.empty()) return false;
  if (HasAnyEffectFlag(run) || !IsUprightRun(run)) return false;
  if (run.source_geometry && (run.source_geometry->inexact || run.source_geometry->actual_text))
    return false;
  // Tabs and line feeds lie below 0x20 and disqualify the run, as does each byte of a multi-byte
  // UTF-8 sequence.
  return std::ranges::all_of(run.text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E;
  });
}

}  // namespace

bool AllowsLineBreakBetween(std::uint32_t prev, std::uint32_t next) {
  if (IsNoBreakNeighbour(prev) || IsNoBreakNeighbour(next)) return false;
  if (IsOpeningPunctuation(prev)) return false;
  // This test must precede the break-after test: a space (0x20) before a closing parenthesis
  // (0x29) returns false here, although 0x20 would allow a break below.
  if (IsClosingPunctuation(next)) return false;
  if (IsBreakAfter(prev)) return true;
  return IsCjkIdeograph(prev) || IsCjkIdeograph(next);
}

bool AllowsCjkLineBreakBetween(std::uint32_t prev, std::uint32_t next) {
  // One ideograph is enough further down, so without this test the start or end of a text beside
  // an ideograph would count as a break.
  if (prev == 0 || next == 0) return false;
  if (IsCjkVariantBlank(prev) || IsCjkVariantBlank(next)) return false;
  if (!IsCjkIdeograph(prev) && !IsCjkIdeograph(next)) return false;
  // The no-break space was already refused as a blank, which leaves only the non-breaking hyphen
  // to refuse.
  if (prev == 0x2011 || next == 0x2011) return false;
  if (IsOpeningPunctuation(prev)) return false;
  return !IsClosingPunctuation(next);
}

std::optional<bool> DetectAsciiCodeBlock(const std::vector<StoryParagraph>& container, bool enabled) {
  if (!enabled || container.empty()) return std::nullopt;
  bool printed = false;
  for (const StoryParagraph& entry : container) {
    const layout::Paragraph& paragraph = entry.paragraph;
    if (paragraph.runs.empty() || !paragraph.inline_objects.empty()) return std::nullopt;
    for (const layout::TextRun& run : paragraph.runs) {
      if (!IsPlainCodeRun(paragraph, run)) return std::nullopt;
      // Runs of spaces alone pass the test above, so one other character must turn up somewhere in
      // the container before it counts as code.
      printed = printed || run.text.find_first_not_of(' ') != std::string::npos;
    }
  }
  if (!printed) return std::nullopt;
  return false;
}

}  // namespace nxpdf::docx
