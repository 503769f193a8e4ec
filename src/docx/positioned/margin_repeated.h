// Content that every page repeats in its header or footer band moves once
// into the document's header or footer story: identical runs, identical
// paragraphs, and page-number runs whose text differs only by the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "docx/model/document.h"

namespace nxpdf::docx {

// The text around a page number: prefix, number, middle, page count, suffix
// (middle and count only with a total).
struct FolioPattern {
  std::string prefix;
  std::string middle;
  std::string suffix;
  bool has_total = false;
};

// The pass. Needs three or more pages of one size and rotation.
Document ExtractRepeatedMarginContent(Document document);

// Moves the runs (paragraphs) that every page shows identically and exactly
// once in the band into `story`; at most 128 per band.
void ExtractRepeatedRuns(Document& document, bool header, MarginStory& story);
void ExtractRepeatedParagraphs(Document& document, bool header, MarginStory& story);
// Records page-number runs in the band's story; the runs stay on the pages.
void ExtractRepeatedFolioRuns(Document& document, bool header);

// A page number in its label: the number as written and as a value, the
// page count as written when the text shows a second number, and the text
// around them.
struct FolioText {
  std::uint64_t number = 0;
  std::string number_text;
  std::string total_text;
  FolioPattern pattern;
};

// The text read as a labelled page number, whatever page it stands on; a
// second number must be `page_count` when one is given.
std::optional<FolioText> SplitFolioText(std::string_view text, std::optional<std::uint64_t> page_count);

// The label around `page_number` (and `page_count` as a second number) when
// the text reads as a page number.
std::optional<FolioPattern> ParseFolioPattern(std::string_view text, std::uint64_t page_number,
                                              std::uint64_t page_count);
bool IsFolioLabel(const FolioPattern& pattern);
// Digits only, no leading zero unless the text is "0", at most 2^64 - 1.
std::optional<std::uint64_t> ParseCanonicalDecimal(std::string_view text);

}  // namespace nxpdf::docx
