// Line geometry of a source paragraph, shared by every Word planning step,
// the report, the positioned-content classifier and the feedback code: how runs
// group into physical lines, the paragraph's line pitch, whether a line fits
// an exact Word line box, the correction of the first line, the height the
// paragraph takes in Word's flow and when it is cut into one paragraph per
// line. Results must come out bit for bit alike wherever they are computed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/analysis/text_lines.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Whether the run has source geometry with neither inexactness flag set.
bool HasExactSourceGeometry(const layout::TextRun& run);
// Render mode 0: glyphs filled, not stroked.
bool HasFillRenderMode(const layout::TextRun& run);
// Whether the run's family, its source font name or its source text's
// family names a monospace font.
bool IsMonospaceRun(const layout::TextRun& run);
// Whether any of the run's five effect flags is set.
bool HasAnyEffectFlag(const layout::TextRun& run);
// Upright within 0.01 degree (a finite rotation).
bool IsUprightRun(const layout::TextRun& run);
// round(20 v) / 20.
double RoundToTwentieth(double v);
// Pitch slots between two baselines `distance` apart:
// clamp(llround(distance / pitch), 1, 256).
std::int64_t CountPitchSlots(double distance, double pitch);

// One physical line of a run span and the grouping that makes them: the page
// analysis owns the rule, the Word plan reads the same lines.
using layout::PhysicalLine;
using layout::SplitRunsIntoLines;

// The paragraph's line pitch in points, on a 1/20 pt grid and at least
// 0.05: the explicit line height when set, else the median baseline step of
// its lines, else the first line's height; 1.0 for a paragraph without runs.
double MeasureParagraphLinePitch(const layout::Paragraph& paragraph);

// The baseline offset from the top of an exact Word line box of the given
// height (0.8 of the height rounded to 1/20 pt) when every run of the line
// (trailing blank runs aside) fits it; nothing otherwise.
std::optional<double> ProveExactLineBox(std::span<const layout::TextRun> runs, double line_height);

// Vertical correction of the paragraph's first line, added to its source top
// by the flow code. With `zero_when_unproven` a first line that does not
// prove an exact line box gets 0.
double MeasureFirstLineOffset(const layout::Paragraph& paragraph, bool zero_when_unproven);

// The height the paragraph takes in Word's flow, points.
double MeasureParagraphFlowHeight(const layout::Paragraph& paragraph);

// One paragraph per physical line when the lines drift off the pitch grid by
// more than 0.1 pt (or always with `force`); empty when the paragraph stays
// whole.
std::vector<layout::Paragraph> SplitParagraphIntoLines(const layout::Paragraph& paragraph, bool force);

// A copy of the paragraph that holds `runs` instead of its own runs, which
// are not copied.
layout::Paragraph CopyParagraphWithRuns(const layout::Paragraph& paragraph, std::span<const layout::TextRun> runs);

// The decision SplitParagraphIntoLines takes, without the pieces: the
// paragraph's physical lines, their pitch (set when there are two lines or
// more) and whether the paragraph is cut. Measuring the pieces from it
// copies no runs.
struct ParagraphLineCut {
  std::vector<PhysicalLine> lines;
  double pitch = 0.0;
  bool force = false;
  bool cut = false;
};
ParagraphLineCut CutParagraphIntoLines(const layout::Paragraph& paragraph, bool force);

// The pieces of a cut (those of SplitParagraphIntoLines); empty when the
// paragraph stays whole.
std::vector<layout::Paragraph> BuildLinePieces(const layout::Paragraph& paragraph, const ParagraphLineCut& cut);

// What the flow reads of piece `index` of a cut paragraph, equal to
// measuring that piece of BuildLinePieces: MeasureFirstLineOffset(piece,
// false), MeasureParagraphLinePitch(piece) and the piece's top.
struct LinePieceMeasure {
  double first_line_offset = 0.0;
  double pitch = 0.0;
  double top = 0.0;
};
LinePieceMeasure MeasureLinePiece(const layout::Paragraph& paragraph, const ParagraphLineCut& cut,
                                  std::size_t index);

// Where a cut paragraph's first line box starts (its top less its own
// first-line offset), from the measure of its first piece.
double CutParagraphLineOrigin(const layout::Paragraph& paragraph, const LinePieceMeasure& first);

// Where one of two stacked paragraphs is a single line, may set the explicit
// line height of either to the baseline distance between them.
void AlignAdjacentLinePitch(layout::Paragraph& upper, layout::Paragraph& lower);

// Whether a run of some line starts behind the line's running right edge by
// more than half an em per code point (and no more than the half-size
// tolerance per code point).
bool HasHalfEmOverlappingRun(const layout::Paragraph& paragraph);

// ascent / (ascent + descent) when both are known and their sum is finite
// and positive.
std::optional<double> ComputeAscentFraction(std::optional<double> ascent, std::optional<double> descent);

// round(2 v) x 0.25 + 0.05: half of v at half-point precision plus 0.05 pt.
double ComputeHalfSizeTolerance(double v);

// The prefix of the span without its trailing runs made only of blanks
// (space, TAB, LF, CR, U+00A0, U+3000, U+200B); an empty run stays.
std::span<const layout::TextRun> TrimTrailingBlankRuns(std::span<const layout::TextRun> runs);

// Whether the inline object stands before or after one of the runs (by
// paint order); an object anchored to none of a piece's runs leaves it.
bool IsInlineObjectAnchored(const layout::InlineObject& object, std::span<const layout::TextRun> runs);

// Drops the inline graphics anchored to none of the paragraph's runs;
// returns how many were dropped.
std::size_t PruneParagraphInlineGraphics(layout::Paragraph& paragraph);

// Ascent above and descent below the baseline (points) of the run's ink in
// its Word face, moved by a baseline shift of `position` half points.
std::optional<std::pair<double, double>> MeasureRunVerticalExtent(const layout::TextRun& run,
                                                                  std::optional<std::int64_t> position);

}  // namespace nxpdf::docx
