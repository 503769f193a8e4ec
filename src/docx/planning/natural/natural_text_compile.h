// A paragraph's Word lines for a text container: compiled against the
// body's Word plan, or compiled once without a plan and bound to it later.
#pragma once
#include <optional>
#include <vector>

#include "base/result.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The lines of one paragraph bound to `plan` (not sealed). A paragraph that
// keeps its source lines is compiled straight against the plan; a reflowed
// one is compiled unbound and then bound. Never fails: lines the compiler
// refuses are left out and the refusal is recorded as a fault of the plan,
// which sealing reports.
std::vector<NaturalLine> CompileNaturalTextForPlan(const layout::Paragraph& paragraph,
                                                   const NaturalCompileOptions& options, WordPlan& plan);

// One Word line per source line. Without reflow the lines keep the source
// line breaks, and with a plan every piece is recorded in it and the plan's
// pending width groups are solved before returning (a failed solve leaves
// its fault in the plan). Fails when a reflow context no longer holds (an
// optical source budget the paragraph's lines do not give, a limit that is
// not finite, a keyed space its budget no longer fits) and, without reflow,
// without a plan.
core::Result<std::vector<NaturalLine>> CompileNaturalTextLines(const layout::Paragraph& paragraph,
                                                               const NaturalCompileOptions& options, WordPlan* plan,
                                                               bool trailing_spacing_allowed);

// A reflowed paragraph compiled without a Word plan (unbound lines): first
// with trailing spacing allowed, and again without it when the first result
// would not end its lines within the source's common edge. Fails as
// CompileNaturalTextLines, and without reflow ("Natural text compilation
// requires reflow").
core::Result<std::vector<NaturalLine>> CompileNaturalText(const layout::Paragraph& paragraph,
                                                          const NaturalCompileOptions& options);

// The larger of `x` and the right edges the compiled lines' runs reach
// (a trailing-spacing line's last run counts its source-geometry end).
std::optional<double> MeasureLinesRightEdge(const layout::Paragraph& paragraph, const std::vector<NaturalLine>& lines,
                                            double x);

// The widest line end the compiled lines' per-scalar advances predict, or
// none when a line passes `edge` by more than 0.025 pt per run.
std::optional<double> MeasureWidestPredictedLine(const layout::Paragraph& paragraph,
                                                 const std::vector<NaturalLine>& lines, double edge);

// The unbound lines, bound (pass a copy to keep them unbound): every text piece registers its source
// observation, a drawing anchored to several runs stays with the first, and
// the plan's pending width groups are solved. A piece already bound stops
// the binding and is recorded as a fault of the plan ("Natural text plan
// must be unbound"), as is a failed solve: sealing the plan reports it.
std::vector<NaturalLine> BindNaturalTextPlan(std::vector<NaturalLine> lines, WordPlan& plan);

// Registers the run's source observation in the plan and keeps its handle.
void BindNaturalTextRun(NaturalTextRun& run, WordPlan& plan);

}  // namespace nxpdf::docx
