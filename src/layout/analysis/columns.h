// The columns of a page, asked three ways over the same geometry:
//  - gutters: the white channels between columns (BuildRunBands, once per
//    page; its PageRunBands is the record every other question reads);
//  - edge clusters: the two columns a page's body paragraphs line up in by
//    their left edges, anchored at each column's first edge, with the gutter
//    between them (FindEdgeColumns);
//  - chained flowable clusters: the grid of two to four columns of a page
//    whose plain body paragraphs all flow, chained edge to edge
//    (FindColumnGrid), and the look-ups that place a span in it.
// What only the one who sets the text can say comes in as ColumnJudges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/analysis/columns_geometry.h"
#include "layout/analysis/run_bands.h"
#include "layout/page.h"

namespace nxpdf::layout {

// A plain body paragraph: role "P" and no list.
bool IsBodyParagraph(const Paragraph& paragraph);

// ---- edge clusters

// A left-edge cluster of paragraphs.
struct ColumnCandidate {
  double left = 0.0;
  double width = 0.0;
  double totalHeight = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  std::vector<std::uint64_t> members;
};

// Stable, by left edge (NaN last).
void SortColumnCandidatesByLeft(std::span<ColumnCandidate> candidates);

// The qualifying clusters (in left order) that make the column pair: the
// highest score among pairs whose pitch lies between max(6 × median size,
// 72 pt) and 0.65 × page width and which a tall narrow run band separates
// whenever the page has a narrow band at all.
std::optional<std::pair<std::size_t, std::size_t>> ChooseColumnPair(const std::vector<ColumnCandidate>& qualifying,
                                                                     const PageRunBands& bands, double medianSize,
                                                                     double pageWidth);

struct EdgeColumns {
  double median_size = 0.0;  // upper median of the usable paragraphs' largest sizes
  double tolerance = 0.0;    // how far a column's left edges may stray
  // The usable paragraphs 18 % to 62 % of the page wide, by left edge.
  std::vector<std::uint64_t> candidates;
  std::vector<ColumnCandidate> columns;  // two, by left, measured over all candidates
  double shared_top = 0.0;     // where both columns have text, cut to the gutter's end
  double shared_bottom = 0.0;
  std::optional<RunBand> gutter;  // the narrow band between them over those rows
};

// The two columns whose left edges the `usable` paragraphs cluster on, at a
// pitch of max(6 × median size, 72 pt) to 0.65 × page width, sharing at
// least max(median, 12 pt) of height; nothing when the page has no such pair.
std::optional<EdgeColumns> FindEdgeColumns(const Page& page, std::span<const std::uint64_t> usable,
                                           const PageRunBands& bands);

// ---- chained flowable clusters

struct ColumnGrid {
  double left_margin = 0.0;
  double right_margin = 0.0;  // always the left margin: the page is taken as symmetric
  double column_width = 0.0;  // uniform grid; 0 with per-column widths
  double column_gap = 0.0;
  std::vector<double> column_widths;  // per-column grid only
  std::vector<double> column_gaps;
  std::vector<double> column_lefts;  // ascending; one per column
  bool valid = false;
};

// What the grid asks of the one who will set the text: whether a body
// paragraph can flow as such, and the font size its text opens with. A
// missing answer is "no" and 0.
struct ColumnJudges {
  bool (*body_paragraph_flows)(const Paragraph& paragraph, const Page& page) = nullptr;
  double (*opening_font_size)(const Paragraph& paragraph) = nullptr;
};

// The grid of two to four columns the body paragraphs' left edges make when
// every body paragraph flows; invalid otherwise.
ColumnGrid FindColumnGrid(const Page& page, const ColumnJudges& judges);

bool HasPerColumnWidths(const ColumnGrid& grid);
double ColumnWidthAt(const ColumnGrid& grid, std::size_t column);

// The one column whose box holds the span and to which it is left-aligned
// or centred within `tolerance`; nothing for none or several.
std::optional<std::size_t> FindSpanColumn(double left, double width, const ColumnGrid& grid, double tolerance);
// The one column holding the paragraph, a list level allowing up to one
// inch of indent per level.
std::optional<std::size_t> FindParagraphColumn(const Paragraph& paragraph, const ColumnGrid& grid, double tolerance);

}  // namespace nxpdf::layout
