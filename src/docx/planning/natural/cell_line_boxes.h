// The Word line boxes of a table-cell paragraph: each compiled line becomes
// a paragraph of exact height with its own space before and after, so Word
// puts every line where the source has it, with the corrections an earlier
// Word rendering measured for the cell when the layout feedback holds any.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/natural/source_line_keys.h"
#include "docx/planning/natural/table_plan.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct CellLineFaces {
  SourceLineKey line_key;
  SourceLineKey owner_key;  // the key of the paragraph's first line
  std::set<std::string> target_faces;
  bool unverified_advances = false;
};

// A compiled cell paragraph proven to match the cell's source lines one to
// one, with the Word face of every run; `reason` says why not otherwise
// ("unproven_cell_physical_source", "invalid_compiled_cell_paragraph",
// "unproven_measured_cell_face") and `lines` is then empty.
struct CellParagraphBundle {
  std::vector<CellLineFaces> lines;
  std::string reason;
};

struct CellLineBoxContext {
  bool growing_owner = false;
  bool verified = false;
  const WordLayoutFeedback* feedback = nullptr;
  const CellParagraphBundle* bundle = nullptr;
  // Twips between the margins of a cell whose paragraphs are left-aligned,
  // its text starting at the leftmost run; 0 keeps every line's source
  // indent as it is.
  std::int64_t room_twips = 0;
};

// A shape drawn with a line, offset from the line's first run and baseline;
// `behind_text` is set for the run's background shapes.
using CellLineAnchor = InlineObjectAnchor;

struct CellLineBox {
  bool valid = false;
  std::int64_t before_twips = 0;
  std::int64_t after_twips = 0;
  std::int64_t line_twips = 1;
  std::int64_t source_before_twips = 0;
  std::int64_t source_after_twips = 0;
  std::int64_t indent_twips = 0;
  // The line ends at the cell's right edge (or the source aligns it there):
  // it is written right-aligned, without an indent.
  bool right_aligned = false;
  std::uint32_t vertical_alignment = 0;  // 0 normal, 1 superscript, 2 subscript
  bool rows_grow = false;
  // Set while the box keeps the measured defaults (rows that do not grow);
  // feedback that takes over clears them.
  std::array<std::uint8_t, 2> measured_defaults{1, 1};
  bool response_applied = false;
  bool bounded_wrap = false;
  bool control_applied = false;
  bool ordinary_unicode = false;
  double baseline_shift = 0.0;  // points, the applied response
  std::vector<CellLineAnchor> anchors;
};

// A renderer's advances may differ from the source's by this share: a cell
// line keeps that much room beyond its source width, or it wraps.
inline constexpr double kRendererSlack = 0.03;
// Text that ends within this share of its em of a cell's right edge is set
// against that edge.
inline constexpr double kCellEdgeReach = 1.0 / 3.0;

// Where a run's ink ends: trailing blanks take room on no renderer's line
// end, so they never push a line against the cell's right edge.
double InkRight(const layout::TextRun& run);

// Never throws: a paragraph that cannot be proven gives a reason.
CellParagraphBundle ValidateCompiledCellParagraph(const layout::LayoutTableCell& cell,
                                                  std::span<const NaturalLine> lines, WordPlan& plan);

// One box per compiled line. Layout feedback that names the cell but does
// not fit it fails as InvalidArgument (the feedback is the caller's input,
// not an internal fault); compiled lines that do not belong to the cell
// fail as Internal.
core::Result<std::vector<CellLineBox>> MeasureCellLineBoxes(const layout::LayoutTableCell& cell,
                                                            std::span<const NaturalLine> lines, bool rows_grow,
                                                            double row_border_allowance,
                                                            const CellLineBoxContext& context);

}  // namespace nxpdf::docx
