/*
 * Scores candidate rows with independent tests that keep no state between calls. Spacing and
 * alignment are judged from the extents stored in rows and cells, while the numeric and short-text
 * tests rebuild each cell's text through JoinCellText. Cells hold positions in `page.text_runs`,
 * so rows must be passed with the page they were built from. The `header` flag makes the column
 * tests skip row 0, so that a heading neither counts as data nor disturbs an edge.
 */
#include "layout/analysis/tables/aligned_evidence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace nxpdf::layout {

namespace {

bool IsTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the caller's bytes and must not outlive them.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrimmedSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmedSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t BodyStart(bool header) { return header ? 1 : 0; }

}  // namespace

// Bytes that are neither ASCII digits nor letters cost only length, so signs and punctuation pass:
// "12 kg" is numeric, "12 pcs" with three letters is not.
bool IsNumericCellText(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.size() > 64) return false;
  std::size_t digits = 0, letters = 0;
  for (char c : text) {
    if (IsAsciiDigit(c)) ++digits;
    if (IsAsciiLetter(c)) ++letters;
  }
  return digits >= 1 && letters <= 2;
}

// `text` must not be one of the page's own run texts, because it is cleared before the runs are
// read.
void JoinCellText(const Page& page, const CellCandidate& cell, std::string& text) {
  text.clear();
  for (std::uint64_t index : cell.runs) {
    const std::string& piece = page.text_runs[index].text;
    if (!text.empty() && text.back() != ' ' && !piece.empty() && piece.front() != ' ') text.push_back(' ');
    text += piece;
  }
}

std::string JoinCellText(const Page& page, const CellCandidate& cell) {
  std::string text;
  JoinCellText(page, cell, text);
  return text;
}

bool HasRegularRowSpacing(std::span<const RowCandidate> rows) {
  if (rows.size() < 3) return false;
  double size = 0.0;
  for (const RowCandidate& row : rows) size = std::max(size, row.max_font_size);
  double smallest = std::numeric_limits<double>::infinity();
  double largest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double gap = rows[i].top - rows[i - 1].bottom;
    smallest = std::min(smallest, gap);
    largest = std::max(largest, gap);
  }
  // Only the spread counts, so overlapping rows with negative gaps can pass too. At size 10 the
  // limit is 4: gaps of 5, 8 and 9 pass, 5 and 10 do not.
  return largest - smallest <= std::max(0.4 * size, 3.0);
}

void HeaderEvidence::Count(const TextRun& run, bool first_row) {
  (first_row ? first_runs : body_runs) += 1;
  (first_row ? first_bold : body_bold) += run.bold ? 1 : 0;
  (first_row ? first_sizes : body_sizes) += run.font_size;
}

bool HeaderEvidence::IsHeader() const {
  // Keeps the means below from dividing by zero; a single row is therefore no header.
  if (first_runs == 0 || body_runs == 0) return false;
  if (4 * first_bold >= 3 * first_runs && 4 * body_bold <= body_runs) return true;
  const double first_mean = first_sizes / static_cast<double>(first_runs);
  const double body_mean = body_sizes / static_cast<double>(body_runs);
  // The difference counts in both directions, so a smaller first row also qualifies. Means of 12
  // and 10.5 differ by 1.5, above the limit of 1.44; 12 and 11 do not reach it.
  return std::fabs(first_mean - body_mean) >= 0.12 * std::max(first_mean, body_mean);
}

bool DetectHeaderRow(const Page& page, std::span<const RowCandidate> rows) {
  HeaderEvidence evidence;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const CellCandidate& cell : rows[r].cells) {
      for (std::uint64_t index : cell.runs) evidence.Count(page.text_runs[index], r == 0);
    }
  }
  return evidence.IsHeader();
}

bool HasNumericColumn(const Page& page, std::span<const RowCandidate> rows, bool header) {
  const std::size_t start = BodyStart(header);
  // Must precede the unsigned subtraction and `rows.front()`, which need enough rows.
  if (rows.size() < start + 2) return false;
  const std::size_t body = rows.size() - start;
  // Row 0 sets the column count, so every body row needs at least as many cells.
  const std::size_t columns = rows.front().cells.size();
  for (std::size_t column = 0; column < columns; ++column) {
    std::size_t numeric = 0;
    for (std::size_t r = start; r < rows.size(); ++r) {
      if (IsNumericCellText(JoinCellText(page, rows[r].cells[column]))) ++numeric;
    }
    // Whole-number form of three quarters: of 5 body rows, 4 suffice (16 >= 15) and 3 do not.
    if (numeric >= 2 && 4 * numeric >= 3 * body) return true;
  }
  return false;
}

bool IsShortTextGrid(const Page& page, std::span<const RowCandidate> rows) {
  if (rows.size() < 4 || rows.front().cells.size() < 3) return false;
  std::size_t cells = 0, total = 0;
  for (const RowCandidate& row : rows) {
    for (const CellCandidate& cell : row.cells) {
      const std::size_t length = JoinCellText(page, cell).size();
      if (length > 96) return false;
      total += length;
      ++cells;
    }
  }
  // Compares the average without dividing: 12 cells may hold 576 bytes together.
  return 48 * cells >= total;
}

std::int32_t DetectColumnAlignment(std::span<const RowCandidate> rows, std::uint64_t column, bool header) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double min_left = kInfinity, max_left = -kInfinity, min_right = kInfinity, max_right = -kInfinity;
  double min_centre = kInfinity, max_centre = -kInfinity, size = 0.0;
  std::size_t filled = 0;
  for (std::size_t r = BodyStart(header); r < rows.size(); ++r) {
    if (column >= rows[r].cells.size()) continue;
    const CellCandidate& cell = rows[r].cells[column];
    if (cell.runs.empty()) continue;
    ++filled;
    const double centre = (cell.left + cell.right) / 2.0;
    min_left = std::min(min_left, cell.left);
    max_left = std::max(max_left, cell.left);
    min_right = std::min(min_right, cell.right);
    max_right = std::max(max_right, cell.right);
    min_centre = std::min(min_centre, centre);
    max_centre = std::max(max_centre, centre);
    size = std::max(size, cell.max_font_size);
  }
  // With fewer than two filled cells nothing can be compared, and the extremes may still be
  // infinite.
  if (filled < 2) return 0;
  const double tolerance = std::max(0.18 * size, 1.25);
  const bool left_agrees = max_left - min_left <= tolerance;
  // Agreeing left edges win, as in a column of equally wide cells; right is tried before centre.
  // At size 10 the tolerance is 1.8, so lefts 150 and 170 with rights 200 and 200.5 give 2.
  if (max_right - min_right <= tolerance && !left_agrees) return 2;
  if (max_centre - min_centre <= tolerance && !left_agrees) return 1;
  return 0;
}

std::optional<std::uint64_t> ParseListNumber(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (IsAsciiDigit(c)) {
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++digits;
    } else if ((c == '.' || c == ')' || c == ':') && digits > 0) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  return value;
}

}  // namespace nxpdf::layout
