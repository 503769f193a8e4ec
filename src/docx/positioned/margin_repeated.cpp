/*
 * Finds content that recurs in the margin bands of all pages and adds it to the document's header
 * and footer stories. ExtractRepeatedMarginContent first checks that the pages have matching sizes
 * and rotation, then handles the header and after it the footer. For each it moves identical runs
 * and paragraphs from the pages into the story, and then looks for runs that differ only in their
 * page number. Such folio runs are recognised by splitting their text into a pattern and numbers,
 * and the story receives one slot with the pattern.
 */
#include "docx/positioned/margin_repeated.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "docx/positioned/margin_predicates.h"

namespace nxpdf::docx {

namespace {

// Bounds the all-pages search on pathological documents.
constexpr std::size_t kMostRepeatedElements = 128;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool InBand(const layout::TextRun& run, double page_height, bool header) {
  return IsInMarginBand(run.top, run.top + run.height, page_height, header);
}

bool InBand(const layout::Paragraph& paragraph, double page_height, bool header) {
  return IsInMarginBand(paragraph.top, paragraph.top + paragraph.height, page_height, header);
}

// The pointer argument is never read; its type selects the runs or the paragraphs, which lets one
// template serve both.
std::vector<layout::TextRun>& ElementsOf(layout::Page& page, const layout::TextRun*) { return page.text_runs; }
std::vector<layout::Paragraph>& ElementsOf(layout::Page& page, const layout::Paragraph*) { return page.paragraphs; }

bool Same(const layout::TextRun& a, const layout::TextRun& b) { return AreRunsIdentical(a, b); }
bool Same(const layout::Paragraph& a, const layout::Paragraph& b) { return AreParagraphsIdentical(a, b); }

// Closes the gaps in place and keeps the order of what remains. The flags must cover all elements;
// with the second of three flagged, the third moves to index 1 and the size becomes 2.
template <typename T>
void RemoveUsed(std::vector<T>& elements, const std::vector<bool>& used) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!used[i]) {
      if (kept != i) elements[kept] = std::move(elements[i]);
      ++kept;
    }
  }
  elements.resize(kept);
}

// One element of the first page is repeated when every other page holds
// exactly one unused element in the band that is the same; an ambiguous or
// missing match leaves it on all pages.
template <typename T>
void ExtractRepeated(Document& document, bool header, std::vector<T>& story_elements) {
  auto& pages = document.pages;
  if (pages.empty()) return;
  // Matches are only flagged during the search. Erasing at once would shift the indices held in
  // matches and disturb the list of the first page that is being walked.
  std::vector<std::vector<bool>> used(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    used[p].assign(ElementsOf(pages[p], static_cast<const T*>(nullptr)).size(), false);
  }
  const auto& first = ElementsOf(pages[0], static_cast<const T*>(nullptr));
  std::size_t first_used = 0;
  std::vector<std::size_t> matches(pages.size());
  // The limit counts accepted elements, not those examined.
  for (std::size_t c = 0; c < first.size() && first_used < kMostRepeatedElements; ++c) {
    if (used[0][c] || !InBand(first[c], pages[0].height, header)) continue;
    bool repeated = true;
    // With a single page this loop has nothing to check and each element in the band would count
    // as repeated, so the caller must ensure there are enough pages.
    for (std::size_t p = 1; p < pages.size() && repeated; ++p) {
      const auto& elements = ElementsOf(pages[p], static_cast<const T*>(nullptr));
      std::size_t count = 0;
      // A second match already proves the case ambiguous, so the scan stops there.
      for (std::size_t k = 0; k < elements.size() && count < 2; ++k) {
        if (used[p][k] || !InBand(elements[k], pages[p].height, header) || !Same(first[c], elements[k])) continue;
        matches[p] = k;
        ++count;
      }
      repeated = count == 1;
    }
    if (!repeated) continue;
    // The story takes a copy of the first page's element, so its exact position wins over the
    // slightly different ones on other pages.
    story_elements.push_back(first[c]);
    used[0][c] = true;
    ++first_used;
    // The entries of matches can be relied on here because each later page has just produced
    // exactly one.
    for (std::size_t p = 1; p < pages.size(); ++p) used[p][matches[p]] = true;
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    RemoveUsed(ElementsOf(pages[p], static_cast<const T*>(nullptr)), used[p]);
  }
}

// Compares the wording around the numbers; the numbers themselves are checked by
// ParseFolioPattern.
bool SamePatternText(const FolioPattern& a, const FolioPattern& b) {
  return a.prefix == b.prefix && a.middle == b.middle && a.suffix == b.suffix && a.has_total == b.has_total;
}

std::string_view TrimAsciiSpace(std::string_view text) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Accepts a number only in the form in which it would be printed: "0" and "12" pass, while "07",
// "+3" and the empty text give nothing.
std::optional<std::uint64_t> ParseCanonicalDecimal(std::string_view text) {
  if (text.empty() || (text.size() >= 2 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 gives the largest 64-bit value and is
    // accepted, while 6 is refused.
    if (value > (kMost - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Tells page numbers from other numbers by the surrounding text. A page word anywhere in the label
// settles it; otherwise the parts may hold only spaces and punctuation, with "of" also allowed
// between two numbers. So "- 3 -" and "3 of 9" pass, and "Chapter 3" does not.
bool IsFolioLabel(const FolioPattern& pattern) {
  const std::string label = pattern.prefix + pattern.middle + pattern.suffix;
  const std::string lower = AsciiLowerCopy(label);
  if (lower.find("page") != std::string::npos || lower.find("p.") != std::string::npos ||
      label.find("\u9875") != std::string::npos) {
    return true;
  }
  if (!IsAsciiSpaceOrPunct(pattern.prefix) || !IsAsciiSpaceOrPunct(pattern.suffix)) return false;
  if (!pattern.has_total) return IsAsciiSpaceOrPunct(pattern.middle);
  return IsAsciiSpaceOrPunct(pattern.middle) || AsciiLowerCopy(TrimAsciiSpace(pattern.middle)) == "of";
}

// Splits the text around its one or two digit groups. "Page 3 of 12" gives the prefix "Page ", the
// number 3, the middle " of ", the total 12 and an empty suffix. Text with no digits or with a
// third group gives nothing.
std::optional<FolioText> SplitFolioText(std::string_view text, std::optional<std::uint64_t> page_count) {
  std::vector<std::pair<std::size_t, std::size_t>> groups;  // begin, end
  for (std::size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (groups.size() == 2) return std::nullopt;
    groups.emplace_back(begin, i);
  }
  if (groups.empty()) return std::nullopt;
  const auto group = [&](std::size_t g) { return text.substr(groups[g].first, groups[g].second - groups[g].first); };
  const auto number = ParseCanonicalDecimal(group(0));
  if (!number) return std::nullopt;
  FolioText folio;
  folio.number = *number;
  folio.number_text = std::string(group(0));
  FolioPattern& pattern = folio.pattern;
  pattern.prefix = std::string(text.substr(0, groups[0].first));
  if (groups.size() == 2) {
    const auto total = ParseCanonicalDecimal(group(1));
    // A second number must equal the page count if the caller supplies one; otherwise any
    // canonical number is taken as the total.
    if (!total || (page_count && *total != *page_count)) return std::nullopt;
    folio.total_text = std::string(group(1));
    pattern.middle = std::string(text.substr(groups[0].second, groups[1].first - groups[0].second));
    pattern.suffix = std::string(text.substr(groups[1].second));
    pattern.has_total = true;
  } else {
    pattern.suffix = std::string(text.substr(groups[0].second));
  }
  if (!IsFolioLabel(pattern)) return std::nullopt;
  return folio;
}

std::optional<FolioPattern> ParseFolioPattern(std::string_view text, std::uint64_t page_number,
                                              std::uint64_t page_count) {
  std::optional<FolioText> folio = SplitFolioText(text, page_count);
  // The number must be the page's position in the document, which keeps a constant number in the
  // margin from being taken for a folio.
  if (!folio || folio->number != page_number) return std::nullopt;
  return std::move(folio->pattern);
}

void ExtractRepeatedRuns(Document& document, bool header, MarginStory& story) {
  ExtractRepeated(document, header, story.runs);
}

void ExtractRepeatedParagraphs(Document& document, bool header, MarginStory& story) {
  ExtractRepeated(document, header, story.paragraphs);
}

// Looks for a run on the first page that shows page 1 and for exactly one counterpart on each
// later page, with the same wording, a similar place and that page's number. A document whose
// printed numbers start elsewhere yields no slot.
void ExtractRepeatedFolioRuns(Document& document, bool header) {
  auto& pages = document.pages;
  MarginStory& story = header ? document.header_story : document.footer_story;
  if (pages.empty()) return;
  const std::uint64_t n = pages.size();
  std::vector<std::vector<bool>> used(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) used[p].assign(pages[p].text_runs.size(), false);
  const auto& first = pages[0].text_runs;
  std::vector<std::size_t> matches(pages.size());
  for (std::size_t r = 0; r < first.size() && story.repeated_runs.size() < kMostRepeatedElements; ++r) {
    const layout::TextRun& r0 = first[r];
    if (used[0][r] || !InBand(r0, pages[0].height, header)) continue;
    const auto pattern = ParseFolioPattern(r0.text, 1, n);
    if (!pattern) continue;
    bool repeated = true;
    for (std::size_t p = 1; p < pages.size() && repeated; ++p) {
      const auto& runs = pages[p].text_runs;
      std::size_t count = 0;
      for (std::size_t k = 0; k < runs.size() && count < 2; ++k) {
        if (used[p][k] || !InBand(runs[k], pages[p].height, header) || !AreRunsAlikeExceptText(r0, runs[k])) continue;
        // Pages are indexed from zero but numbered from one, so index 4 must show 5.
        const auto other = ParseFolioPattern(runs[k].text, p + 1, n);
        if (!other || !SamePatternText(*pattern, *other)) continue;
        matches[p] = k;
        ++count;
      }
      repeated = count == 1;
    }
    if (!repeated) continue;
    // The search filled matches from the second page on; the first page needs its entry too,
    // because the loops below visit all pages.
    matches[0] = r;
    // The slot keeps whichever edge every page shares; a varying width (one
    // digit, then two) is taken at its widest.
    const double centre = r0.left + r0.width / 2.0;
    const double right = r0.left + r0.width;
    bool left_aligned = true;
    bool centred = true;
    bool right_aligned = true;
    double widest = 0.0;
    double rightmost = -std::numeric_limits<double>::infinity();
    double leftmost = std::numeric_limits<double>::infinity();
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const layout::TextRun& run = pages[p].text_runs[matches[p]];
      // Each edge is measured against the first page, and one page more than 2 points off rules
      // that alignment out for the slot.
      left_aligned = left_aligned && std::fabs(run.left - r0.left) <= 2.0;
      centred = centred && std::fabs(run.left + run.width / 2.0 - centre) <= 2.0;
      right_aligned = right_aligned && std::fabs(run.left + run.width - right) <= 2.0;
      widest = std::fmax(widest, run.width);
      rightmost = std::fmax(rightmost, run.left + run.width);
      leftmost = std::fmin(leftmost, run.left);
    }
    RepeatedMarginRun repeated_run;
    repeated_run.run = r0;
    // The slot keeps the look of the first page's run but not its number; the wording is stored
    // separately as prefix, middle and suffix.
    repeated_run.run.text.clear();
    const std::int32_t hint = r0.alignment;
    // The run's own alignment is followed if the pages bear it out; otherwise centre and then
    // right are tried when the left edges disagree. With a "1" at left 300, width 5, and a "10" at
    // left 295, width 10, the centres are 2.5 apart but the right edges agree, so the slot starts
    // at 305 - 10 = 295 and is right-aligned.
    if ((hint == 1 || !left_aligned) && centred) {
      repeated_run.run.left = centre - widest / 2.0;
      repeated_run.run.width = widest;
      repeated_run.run.alignment = 1;
    } else if ((hint == 2 || !left_aligned) && right_aligned) {
      repeated_run.run.left = right - widest;
      repeated_run.run.width = widest;
      repeated_run.run.alignment = 2;
    } else {
      // Used for a shared left edge, and also when no single edge holds for all pages, since each
      // page may have matched by a different one. The box then spans all positions seen.
      repeated_run.run.left = leftmost;
      repeated_run.run.width = rightmost - leftmost;
      repeated_run.run.alignment = 0;
    }
    repeated_run.prefix = pattern->prefix;
    repeated_run.middle = pattern->middle;
    repeated_run.suffix = pattern->suffix;
    repeated_run.with_total = pattern->has_total;
    story.compiled = true;
    story.repeated_runs.push_back(std::move(repeated_run));
    for (std::size_t p = 0; p < pages.size(); ++p) used[p][matches[p]] = true;
  }
}

Document ExtractRepeatedMarginContent(Document document) {
  const auto& pages = document.pages;
  // Shorter documents come back unchanged.
  if (pages.size() < 3) return document;
  const layout::Page& first = pages.front();
  for (const layout::Page& page : pages) {
    // NaN sizes fail the comparison and leave the document alone.
    if (page.rotation != first.rotation || !(std::fabs(page.width - first.width) <= 1.0) ||
        !(std::fabs(page.height - first.height) <= 1.0)) {
      return document;
    }
  }
  // The order matters: the first two passes shorten the lists they take from, so the folio pass
  // must build its indices afterwards.
  for (const bool header : {true, false}) {
    MarginStory& story = header ? document.header_story : document.footer_story;
    ExtractRepeatedRuns(document, header, story);
    ExtractRepeatedParagraphs(document, header, story);
    ExtractRepeatedFolioRuns(document, header);
  }
  return document;
}

}  // namespace nxpdf::docx
