/*
 * Breaks a paragraph's runs into visible lines and judges by their text and type size whether it
 * reads as a heading. One ordering, RunReadsBefore, serves both the line building and the search
 * for the first and last run, so they agree on where a paragraph opens and closes.
 * InferHeadingLevel first rules out long, sentence-like or mixed-size text and only then lets the
 * size ratio decide.
 */
#include "docx/planning/flow/column_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docx/planning/flow/flow_sorts.h"
#include "docx/planning/flow/paragraph_predicates.h"

namespace nxpdf::docx {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

bool RunReadsBefore(const layout::TextRun& a, const layout::TextRun& b) {
  if (std::fabs(a.top - b.top) > 0.5) return a.top < b.top;
  return a.left < b.left;
}

std::vector<ParagraphLine> BuildParagraphLines(const layout::Paragraph& paragraph) {
  std::vector<const layout::TextRun*> runs;
  runs.reserve(paragraph.runs.size());
  for (const layout::TextRun& run : paragraph.runs) runs.push_back(&run);
  // Pointers are sorted, so the paragraph's own run order stays as it is.
  SortStably(std::span<const layout::TextRun*>(runs),
             [](const layout::TextRun* a, const layout::TextRun* b) { return RunReadsBefore(*a, *b); });
  std::vector<ParagraphLine> lines;
  for (const layout::TextRun* run : runs) {
    // The distance is measured from the line's first run, not the previous one, so small offsets
    // cannot add up. With 10 pt type and a line at 100, a run at 101.5 joins and one at 102.5
    // opens a new line.
    if (lines.empty() || std::fabs(run->top - lines.back().top) > std::max(0.2 * run->font_size, 0.75)) {
      lines.push_back(ParagraphLine{run->top, kInfinity, -kInfinity, {}});
    }
    ParagraphLine& line = lines.back();
    if (!line.text.empty() && !run->text.empty() && line.text.back() != ' ' && run->text.front() != ' ') {
      line.text += ' ';
    }
    line.text += run->text;
    line.left = std::min(line.left, run->left);
    line.right = std::max(line.right, run->left + run->width);
  }
  return lines;
}

const layout::TextRun& FirstRunInReadingOrder(const layout::Paragraph& paragraph) {
  const layout::TextRun* first = &paragraph.runs.front();
  for (const layout::TextRun& run : paragraph.runs) {
    if (RunReadsBefore(run, *first)) first = &run;
  }
  return *first;
}

const layout::TextRun& LastRunInReadingOrder(const layout::Paragraph& paragraph) {
  const layout::TextRun* last = &paragraph.runs.front();
  for (const layout::TextRun& run : paragraph.runs) {
    if (RunReadsBefore(*last, run)) last = &run;
  }
  return *last;
}

int InferHeadingLevel(const layout::Paragraph& paragraph, double body_size) {
  const std::vector<ParagraphLine> lines = BuildParagraphLines(paragraph);
  if (lines.empty() || lines.size() > 3 || !std::isfinite(body_size) || !(body_size > 0.0)) return 0;
  std::size_t total = 0;
  for (const ParagraphLine& line : lines) {
    const std::string_view text = TrimLineBlanks(line.text);
    // The limits count bytes, so multi-byte text reaches them with fewer characters.
    if (text.empty() || text.size() > 256 || EndsSentence(text)) return 0;
    total += text.size();
  }
  if (total > 512) return 0;
  double largest = 0.0;
  double smallest = kInfinity;
  bool all_bold = true;
  for (const layout::TextRun& run : paragraph.runs) {
    largest = std::max(largest, run.font_size);
    smallest = std::min(smallest, run.font_size);
    all_bold = all_bold && run.bold;
  }
  // Sizes of 20 and 17 pt pass as uniform, 20 and 15 do not.
  if (!(largest > 0.0) || !(smallest >= 0.8 * largest)) return 0;
  // Over a 10 pt body, 14 pt gives level 2 if every run is bold, otherwise 0.
  return HeadingLevelForSize(largest / body_size, all_bold);
}

int HeadingLevelForSize(double ratio, bool all_bold) {
  if (ratio >= 1.65) return 1;
  if (!all_bold) return 0;
  if (ratio >= 1.35) return 2;
  if (ratio >= 1.15) return 3;
  return 0;
}

std::string_view TrimLineBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Blank text must leave here, since substr throws when its start is npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string HeadingRoleName(int level) {
  if (level < 1 || level > 3) return {};
  std::string name = "H";
  name += static_cast<char>('0' + level);
  return name;
}

bool IsHeadingRole(std::string_view role) { return role == "H1" || role == "H2" || role == "H3"; }

}  // namespace nxpdf::docx
