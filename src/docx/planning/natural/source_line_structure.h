// How the source lines of a paragraph are built when measured in source
// space (widths without trailing spaces, widest word gap and space), and
// whether Word's own line breaking at some right limit would break them
// where the source did. Pure functions.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "docx/measure/run_scalar_advances.h"
#include "layout/analysis/text_lines.h"
#include "layout/page.h"

namespace nxpdf::docx {

struct SourceLineRecord {
  layout::PhysicalLine line;
  double content_width = 0.0;  // pen end - line start - trailing spaces
  double widest_gap = 0.0;     // space advance of the widest exactly fitted word gap
  double widest_gap_planned = 0.0;
  std::optional<std::uint64_t> widest_gap_run;  // the run after that gap
  double widest_space = 0.0;  // the widest space scalar inside a run
  double widest_space_planned = 0.0;
  std::optional<std::uint64_t> widest_space_run;
  std::optional<std::uint64_t> widest_space_scalar;
};

struct SourceLineStructure {
  double visible_right = 0.0;
  double pen_right = 0.0;
  std::uint64_t line_count = 0;
  bool letter_spaced = false;     // a uniform spacing above 0.025 pt
  bool character_spaced = false;  // any uniform spacing
  bool fitted_gaps = false;       // a word gap between runs fitted exactly
  bool has_spaces = false;
  bool gapped_runs = false;  // a run not starting at the previous run's source end
  std::vector<SourceLineRecord> lines;
};

// Whether every line leaves room for one more character of its largest
// size before `x` (the paragraph's own right edge when `x` is unusable).
bool HasRoomAfterEveryLine(const layout::Paragraph& paragraph, double x);
std::optional<SourceLineStructure> AnalyzeSourceLineStructure(const layout::Paragraph& paragraph,
                                                             bool accept_gapped_runs);
// Whether the lines, in target advances, only fit their room with the
// negative spacing the source carries.
bool NeedsCondensedSpacing(const layout::Paragraph& paragraph, double x, bool use_source_spaces);
// Whether Word, filling lines up to `x` under `budget`, would break
// somewhere else than the source (a next line's first word would fit, or,
// with `check_overflow`, a line would not).
bool LineBreaksDifferAtWidth(const layout::Paragraph& paragraph, double x, const NaturalBudget& budget,
                             bool check_overflow);
bool HasUnnaturalLineBreaks(const layout::Paragraph& paragraph, double x);
bool ReproducesSourceGlyphPositions(const layout::Paragraph& paragraph, const NaturalBudget& budget);
bool ReproducesSourceSpaces(const layout::Paragraph& paragraph, const NaturalBudget& budget);
bool EndsWithinLineEdge(const layout::TextRun& run, double edge);

// The space Word puts between a line's last run and the next line's first:
// none when the texts join without one.
double SeparatingLineSpace(const layout::TextRun& last, const layout::TextRun& next);

}  // namespace nxpdf::docx
