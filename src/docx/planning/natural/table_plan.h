// The plan the table writer reads for one native Word table: the column
// grid and row heights in twips, and per cell its width, margins, borders,
// the pieces of each cell paragraph and the geometry of that paragraph.
// Everything is already in Word units, so the writer copies numbers and
// decides nothing about layout.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

// Defined with the natural text runs; a cell paragraph is one line of
// pieces.
struct NaturalLine;

// A Word border: style 0 none ("nil"), 1 single, 2 dotted, 3 dashed,
// 4 dash-dot stroked (any other value is written as single); size in eighths
// of a point; colour components 0..255.
struct BorderSpec {
  std::int32_t style = 0;
  std::int64_t size = 0;
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
  friend bool operator==(const BorderSpec&, const BorderSpec&) = default;
};

// A shape drawn inline before piece `piece_index` of a cell paragraph, at
// (x, y) points from the line's first run and baseline.
struct InlineObjectAnchor {
  std::uint64_t piece_index = 0;
  std::shared_ptr<const layout::Shape> shape;
  double x = 0.0;
  double y = 0.0;
  bool behind_text = false;
};

// The Word paragraph properties of one planned cell paragraph.
struct CellParagraphGeometry {
  bool write = false;
  std::int64_t before = 0;  // twips
  std::int64_t after = 0;   // twips
  std::int64_t line = 0;    // twips
  std::int64_t left_indent = 0;
  std::int32_t justification = 0;  // 1 centre, 2 right, other left
  std::int32_t line_rule = 0;      // 1 atLeast, other exact
  bool right_overhang = false;
  bool baseline_alignment = false;
  std::vector<InlineObjectAnchor> inline_objects;  // ascending piece index
};

struct CellPlan {
  bool emitted = false;  // clear for a cell covered by a horizontal span
  bool keep_next = false;
  std::int64_t width = 0;  // twips
  std::int64_t left_margin = 0;
  std::int64_t right_margin = 0;
  BorderSpec top;
  BorderSpec left;
  BorderSpec bottom;
  BorderSpec right;
  // One line of pieces per cell paragraph, with its first run index into
  // the cell's runs; `geometry` has one entry per paragraph.
  std::vector<NaturalLine> paragraphs;
  std::vector<CellParagraphGeometry> geometry;
};

struct TablePlan {
  bool valid = false;
  bool rows_at_least = false;           // row heights are minimums
  std::vector<std::int64_t> column_widths;  // twips, one per grid column
  std::vector<std::int64_t> row_heights;    // twips, one per row
  std::vector<CellPlan> cells;              // row-major, one per table cell
  std::optional<BorderSpec> table_borders;  // all six table borders
  std::optional<BorderSpec> left_border;    // the table's left border only
};

}  // namespace nxpdf::docx
