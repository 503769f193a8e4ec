// Measures that tell a borderless table from text that merely lines up
// (two-column prose, numbered lists, forms): row spacing, a header row,
// numeric columns, short cells, and each column's alignment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "layout/analysis/tables/aligned_lines.h"
#include "layout/page.h"

namespace nxpdf::layout {

// The runs' texts in cell order, one space put between two texts that have
// none at the joint.
std::string JoinCellText(const Page& page, const CellCandidate& cell);
// The same into `text`, which is cleared first; a loop over cells keeps one buffer.
void JoinCellText(const Page& page, const CellCandidate& cell, std::string& text);

// At least 3 rows whose vertical gaps differ by at most max(0.4 × size, 3).
bool HasRegularRowSpacing(std::span<const RowCandidate> rows);

// Run counts behind the header decision: row 0 against all other rows.
struct HeaderEvidence {
  std::size_t first_runs = 0, first_bold = 0, body_runs = 0, body_bold = 0;
  double first_sizes = 0.0, body_sizes = 0.0;

  void Count(const TextRun& run, bool first_row);
  bool IsHeader() const;
};

// Whether row 0 stands out as a header: mostly bold over a mostly regular
// body, or set in a clearly different size.
bool DetectHeaderRow(const Page& page, std::span<const RowCandidate> rows);

// Whether some column holds numbers in at least three quarters of the body
// rows (and in at least 2).
bool HasNumericColumn(const Page& page, std::span<const RowCandidate> rows, bool header);

// A figure, a percentage, an amount with a currency sign or a short code
// such as "N/A 7": 1 to 64 bytes after trimming, a digit, at most 2 letters.
bool IsNumericCellText(std::string_view text);

// At least 4 rows and 3 columns of short cells (at most 96 bytes, 48 on
// average).
bool IsShortTextGrid(const Page& page, std::span<const RowCandidate> rows);

// 0 left, 1 centre, 2 right: how the body cells of `column` line up.
std::int32_t DetectColumnAlignment(std::span<const RowCandidate> rows, std::uint64_t column, bool header);

// The number a list label such as "12." or "3)" carries; nothing for other
// text.
std::optional<std::uint64_t> ParseListNumber(std::string_view text);

}  // namespace nxpdf::layout
