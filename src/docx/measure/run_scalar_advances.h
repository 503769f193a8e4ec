// Per-scalar advances and character spacing of a run written with its Word
// target font's advances, and the advance of the space Word prints in the
// gap between two runs. Every difference between the target advances and
// the source layout is carried as explicit spacing, in 1/20 pt steps.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

// How the runs of one line or paragraph are measured.
struct NaturalBudget {
  // 0 target advances, 1 condensed spacing (only negative spacing carried),
  // 2 uniform spacing, 3 source positions.
  std::int32_t spacing_mode = 0;
  // Modes 0 to 2: a space takes its source advance when the positions are valid.
  bool use_source_spaces = false;
  bool wide_gaps = false;
  // Mode 3: the last scalar of a run without a following run also gets the
  // run's uniform spacing.
  bool trailing_spacing = false;
  bool unjustified_lines = false;
  // The one word gap (before run `gap_run`) whose space is shortened by
  // `gap_extra` (at most 0).
  std::optional<std::uint64_t> gap_run;
  double gap_extra = 0.0;
  // The one space scalar that is shortened instead.
  std::uint64_t space_run = 0;
  std::uint64_t space_scalar = 0;
  double space_extra = 0.0;
  bool has_space_extra = false;
};

struct ScalarAdvances {
  std::vector<double> spacing;   // points, per scalar of the normalised text
  std::vector<double> advances;  // points: scaled target advance + spacing
  double residual = 0.0;         // mode 3: source width the rounding left over
};

struct WordGapFit {
  double extra_spacing = 0.0;  // points
  double space_advance = 0.0;  // points
  double residual = 0.0;
  bool exact = false;
};

// The character spacing a run carries in `mode`; 0 when its target advances
// do not reproduce its source positions.
double CarriedCharacterSpacing(const layout::TextRun& run, std::int32_t mode);
// A space of the run's Word font at its Word size and character scale.
std::optional<double> PlannedSpaceAdvance(const layout::TextRun& run);
// The space advance that reproduces the source gap before `run`. `key` is
// the run's index as the budget counts runs.
double GapSpaceAdvance(const layout::TextRun& run, const layout::TextRun* previous, double gap,
                       const NaturalBudget& budget, std::optional<std::uint64_t> key);
WordGapFit FitWordGapSpacing(const layout::TextRun& run, const layout::TextRun* previous, double gap,
                             const NaturalBudget& budget, std::optional<std::uint64_t> key,
                             double residual);
double WordGapSpaceAdvance(const layout::TextRun& run, const layout::TextRun* previous, double gap,
                           const NaturalBudget& budget, std::optional<std::uint64_t> key);
// None when the run has no planned advance per scalar, its text ends in a
// cut UTF-8 sequence, or (mode 3) its positions cannot be reproduced.
std::optional<ScalarAdvances> MeasureRunScalarAdvances(const layout::TextRun& run,
                                                       const layout::TextRun* previous,
                                                       const layout::TextRun* next,
                                                       bool use_source_spaces, std::int32_t mode,
                                                       bool trailing_spacing, double residual);

}  // namespace nxpdf::docx
