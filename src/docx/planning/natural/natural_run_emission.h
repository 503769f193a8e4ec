// Turns what a line compiler decided for one run into natural text records
// on the current line: width margins of planned targets, U+200B break
// opportunities in reflowed text that may break between characters, gap
// spaces around inline pictures.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "docx/measure/run_scalar_advances.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/planning/placement/word_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The state one line compilation shares with the emitters. The
// break-opportunity state (previous scalar and its run's break flag)
// carries over from run to run and line to line.
struct NaturalPieceEmitter {
  WordPlan* plan = nullptr;  // none: pieces stay unbound
  bool reflow = false;
  const layout::Paragraph* paragraph = nullptr;
  double line_baseline = 0.0;  // baseline of the line's first run
  NaturalLine* line = nullptr;  // the current line; must be set
  std::uint32_t previous_scalar = 0;
  bool previous_break_flag = false;

  // Reflow: what the pieces of the current run share, so that a run cut
  // into many pieces is normalised and sliced once, not once per piece.
  struct RunWordText {
    // Held, so that no other run can take its address while cached.
    std::shared_ptr<const layout::TextRun> run;
    std::string text;  // NormalizeRunWordText
    layout::SourceTextSlice slice;  // of the whole text
    // The last piece sliced: its start, its slice and the scalars before it.
    std::uint64_t piece_start = 0;
    layout::SourceTextSlice piece_slice;
    std::uint64_t scalars_before = 0;
    bool has_piece = false;
  } word_text;
};

// One run's decision. `advances` (optional) are the run's measured scalar
// advances and `byte_offset` the text's offset in the run's normalised word
// text. `suppress_scale_fit` lets a piece with a valid target go without
// the source glyph scale fit.
void AppendNaturalTextPiece(NaturalPieceEmitter& emitter, const std::shared_ptr<const layout::TextRun>& run,
                            std::string_view text, double spacing, double target_width,
                            std::uint64_t group, bool synthetic, const ScalarAdvances* advances,
                            std::uint64_t byte_offset, bool suppress_scale_fit);

// A synthetic space that widens to a gap of `width` points (nothing for
// 0.01 or less).
void AppendGapSpace(NaturalPieceEmitter& emitter, const std::shared_ptr<const layout::TextRun>& run,
                    double width);

// The paragraph's inline pictures anchored before (or after) the run, with
// gap spaces; `x` is the running right edge.
void AppendAnchoredInlinePictures(NaturalPieceEmitter& emitter, const layout::Paragraph& paragraph,
                                  const std::shared_ptr<const layout::TextRun>& run, double& x,
                                  bool after_run, NaturalLine& line);

// Whether the run's source glyph scale fit at `spacing` would put a glyph
// more than 0.025 pt from its source position.
bool ScaleFitMissesSourcePositions(const layout::TextRun& run, std::string_view text, double spacing);

}  // namespace nxpdf::docx
