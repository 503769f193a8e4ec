// Running heads, running feet and page numbers of the classified pages: the
// paragraphs that three or more pages repeat in a margin band are marked in
// each page's flow plan as header or footer story content, leave the page's
// native flow, and push the flowing body below the header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "docx/model/document.h"
#include "docx/positioned/margin_repeated.h"

namespace nxpdf::docx {

// A page number as shown: kind 1 decimal, 2 upper-case roman, 3 lower-case
// roman; `value` is at least 1 and fits a signed 32-bit page-number start.
struct FolioNumbering {
  std::int32_t kind = kFolioDecimal;
  std::int32_t value = 0;
  std::string text;
};

// One paragraph seen as margin content.
struct MarginCandidate {
  std::uint64_t page = 0;
  std::uint64_t paragraph = 0;
  std::int32_t role = kMarginBody;  // 1 header, 2 footer; 0 in a probe
  bool is_folio = false;
  std::optional<FolioNumbering> numbering;
  std::string key;  // grouping key: band and visible text, or folio kind and offset
  std::vector<const layout::TextRun*> glyph_runs;  // the run of each visible character
};

// The pass; needs more than two pages and one flow plan per page.
Document DetectMarginStories(Document document);

// Decimal 1..2147483647 without a leading zero, or a canonical roman
// numeral of one letter case (1..3999).
std::optional<FolioNumbering> ParseFolioNumber(std::string_view text);

// Whether a space stands between two runs of one line: the next starts more
// than a fifth of its size (at least 1.5 pt) right of the end of the other.
bool HasWordGapBetween(const layout::TextRun& previous, const layout::TextRun& next);
// The texts of one line's runs, a space at each word gap.
std::string JoinLineRunTexts(std::span<const layout::TextRun> runs);

// The page number and its label in a one-line paragraph that labels it
// ("Page 3", "- 3 -", "Page 3 of 12"); nothing for a bare number, which
// ParseFolioNumber reads, or for any other text. A second number must be
// `page_count` when one is given.
std::optional<FolioText> LabelledFolioText(const layout::Paragraph& paragraph,
                                           std::optional<std::uint64_t> page_count);

bool AreMarginCandidatesAlike(const Document& document, const MarginCandidate& a, const MarginCandidate& b);

// Marks every member's paragraph in its page's plan; the first member of a
// folio group starts the numbering.
void ApplyMarginGroup(Document& document, const std::vector<MarginCandidate>& group);

// The UTF-8 sequence length its lead byte announces.
std::size_t Utf8LeadLength(unsigned char lead);

}  // namespace nxpdf::docx
