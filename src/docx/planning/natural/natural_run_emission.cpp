/*
 * Appends source runs, the gaps between them and inline pictures as NaturalTextRun records to a
 * line. In reflow, text is cut where a CJK line break is allowed, with a zero width space between
 * the pieces, and each text piece keeps its byte range, source slice and scalar advances;
 * otherwise a run's text becomes one record. The emitter carries the last character, its break
 * flag and a cache of the current run's word text from call to call, so text must be appended in
 * reading order. A separate check tells whether a fitted character scale would move glyphs off
 * their source positions.
 */
#include "docx/planning/natural/natural_run_emission.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/run_segments.h"
#include "docx/measure/source_glyph_scale.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/natural/line_breaks.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

namespace {

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
constexpr double kLargestTarget = 1584.0;

// What one call of AppendNaturalTextPiece hands to each of its pieces.
struct PieceRequest {
  // A reference to the caller's pointer, so a request must not outlive the call that made it.
  const std::shared_ptr<const layout::TextRun>& run;
  double spacing = 0.0;
  double target = 0.0;
  std::uint64_t group = 0;
  bool synthetic = false;
  const ScalarAdvances* advances = nullptr;
  // Where the appended text starts in the run's word text; EmitPiece adds the piece's own offset
  // to it.
  std::uint64_t byte_offset = 0;
  bool fit_source_scale = false;
};

NaturalLine& CurrentLine(NaturalPieceEmitter& emitter) { return *emitter.line; }

// With no plan, the target, group and scale fit are dropped and only spacing and the synthetic
// flag reach the record.
NaturalTextRun BuildPiece(NaturalPieceEmitter& emitter, const std::shared_ptr<const layout::TextRun>& run,
                          std::string_view text, double target, std::uint64_t group, double spacing,
                          bool synthetic, bool fit_source_scale) {
  if (emitter.plan != nullptr)
    return BuildNaturalTextRun(run, text, target, group, spacing, *emitter.plan, synthetic, fit_source_scale,
                               std::nullopt);
  return MakeNaturalTextRun(run, text, spacing, synthetic);
}

// The run's word text and slice, computed once per run.
NaturalPieceEmitter::RunWordText& WordTextOf(NaturalPieceEmitter& emitter,
                                             const std::shared_ptr<const layout::TextRun>& run) {
  auto& cache = emitter.word_text;
  if (cache.run != run) {
    // Clears the piece chain too, so the new run's first piece is not narrowed from a slice of the
    // old run.
    cache = {};
    cache.run = run;
    cache.text = NormalizeRunWordText(*run);
    cache.slice = layout::SliceSourceText(*run, cache.text);
  }
  return cache;
}

// The slice of bytes [start, end) of the word text and the scalars before
// `start`. Pieces come in order, so each is narrowed from the previous one
// and a run cut into n pieces costs its length, not n times it.
std::pair<layout::SourceTextSlice, std::uint64_t> SlicePiece(NaturalPieceEmitter::RunWordText& cache,
                                                            std::uint64_t start, std::uint64_t end) {
  const std::string_view text = cache.text;
  // Example with ASCII pieces [0,4), [4,6), [6,9) of a 9-byte text: the third has base 4, views
  // bytes 4 to 9, uses offsets 2 and 5, and counts 4 + 2 = 6 scalars before it. A piece that
  // starts before the cached one is sliced from the whole run again.
  const bool chained = cache.has_piece && cache.piece_start <= start;
  const std::uint64_t base = chained ? cache.piece_start : 0;
  const layout::SourceTextSlice& from = chained ? cache.piece_slice : cache.slice;
  // One byte past the end keeps the test that the end is not inside a
  // character.
  const std::uint64_t view_end = std::min<std::uint64_t>(end + 1, text.size());
  // `from` may refer to the cached slice itself, so the slice and the scalar count are both worked
  // out before the cache is overwritten below.
  layout::SourceTextSlice slice =
      layout::SliceTextRun(from, text.substr(base, view_end - base), start - base, end - base);
  const std::uint64_t before = (chained ? cache.scalars_before : 0) +
                               layout::CountUtf8CodePoints(text.substr(base, start - base));
  // A narrowing refused (offsets inside a character) gives the default
  // slice, which must not serve as the base of the next piece.
  const auto inside = [&](std::uint64_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u;
  };
  cache.has_piece = start <= end && end <= text.size() && !inside(start) && !inside(end);
  cache.piece_start = start;
  cache.piece_slice = slice;
  cache.scalars_before = before;
  return {slice, before};
}

void EmitPiece(NaturalPieceEmitter& emitter, const PieceRequest& request, std::string_view piece,
               bool break_opportunity, std::uint64_t offset) {
  const layout::TextRun& run = *request.run;
  const bool synthetic = break_opportunity || request.synthetic;
  NaturalTextRun record =
      break_opportunity
          ? BuildPiece(emitter, request.run, piece, 0.0, 0, 0.0, true, false)
          : BuildPiece(emitter, request.run, piece, request.target, request.group, request.spacing, synthetic,
                       request.fit_source_scale);
  // Only reflow records carry a shift, byte range and advances set here. Break opportunities and
  // synthetic text have no place in the source, so they get no byte range.
  if (emitter.reflow) {
    if (!break_opportunity && !request.synthetic) {
      record.baseline_shift = ComputeRunPositionShift(run, emitter.line_baseline);
      const std::uint64_t start = request.byte_offset + offset;
      const std::uint64_t end = start + piece.size();
      record.piece_start = start;
      record.piece_end = end;
      auto& cache = WordTextOf(emitter, request.run);
      if (cache.text.size() >= end) {
        auto [slice, before] = SlicePiece(cache, start, end);
        record.source_slice = std::move(slice);
        const std::uint64_t count = layout::CountUtf8CodePoints(piece);
        // Advances are indexed by scalar, not byte: after two three-byte characters `before` is 2,
        // and a piece of two characters takes entries 2 and 3. If the list is too short, the
        // record's advances stay as they were built.
        if (request.advances != nullptr && request.advances->advances.size() >= before + count) {
          const auto first = request.advances->advances.begin() + static_cast<std::ptrdiff_t>(before);
          record.scalar_advances.assign(first, first + static_cast<std::ptrdiff_t>(count));
        }
      }
    } else if (break_opportunity && !request.synthetic) {
      // One scalar of no width, so the break opportunity does not move the text after it.
      record.scalar_advances = {0.0};
    } else if (request.synthetic && piece == " ") {
      // Spacing is rounded to twentieths of a point before it is added: 0.13 becomes 0.15.
      if (const auto space = PlannedSpaceAdvance(run))
        record.scalar_advances = {*space + std::round(request.spacing * 20.0) / 20.0};
    }
  }
  CurrentLine(emitter).runs.push_back(std::move(record));
}

void AppendGapSpaceTo(NaturalPieceEmitter& emitter, const std::shared_ptr<const layout::TextRun>& run,
                      double width, NaturalLine& line) {
  // Written as a negation so that NaN is dropped along with negative and tiny widths.
  if (!(width > 0.01)) return;
  const double spacing = ComputeExtraGapBeyondSpace(*run, width);
  line.runs.push_back(BuildPiece(emitter, run, " ", 0.0, 0, spacing, true, false));
}

}  // namespace

void AppendNaturalTextPiece(NaturalPieceEmitter& emitter, const std::shared_ptr<const layout::TextRun>& run,
                            std::string_view text, double spacing, double target_width,
                            std::uint64_t group, bool synthetic, const ScalarAdvances* advances,
                            std::uint64_t byte_offset, bool suppress_scale_fit) {
  // Word must not need the last tenth of a point: a target fitted to the
  // exact source width may wrap the run's last character.
  const double target = target_width > 0.0 ? std::max(target_width - 0.1, 0.05) : 0.0;
  // A width of 50 gives a target of 49.9, and 0.1 is held at 0.05 so that it does not turn into 0,
  // which stands for no target. Suppressing the scale fit counts only with a target in range: a
  // width of 1600 gives 1599.9, and the fit stays on outside reflow.
  const bool valid_target = target > 0.0 && target <= kLargestTarget;
  const PieceRequest request{run,      spacing,     target,
                             group,    synthetic,   advances,
                             byte_offset, !emitter.reflow && !(valid_target && suppress_scale_fit)};
  const layout::TextRun& source = *run;
  const bool breakable_text =
      emitter.reflow && source.source_geometry && !source.source_geometry->actual_text;
  if (!breakable_text) {
    EmitPiece(emitter, request, text, false, 0);
    // Forgets the last character, so the next run is not paired with one from before this text.
    emitter.previous_scalar = 0;
    emitter.previous_break_flag = false;
    return;
  }
  const bool run_breaks = source.break_flag;
  std::size_t cut = 0;
  ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (position + length > text.size()) return false;
    // The flag of either neighbouring run is enough. The previous scalar may come from an earlier
    // call, in which case the zero width space goes in front of this text and no empty piece is
    // written. Three three-byte characters with breaks allowed between them give bytes 0..3, 3..6
    // and 6..9 with a zero width space between each pair.
    if ((emitter.previous_break_flag || run_breaks) &&
        AllowsCjkLineBreakBetween(emitter.previous_scalar, scalar)) {
      if (position > cut) EmitPiece(emitter, request, text.substr(cut, position - cut), false, cut);
      EmitPiece(emitter, request, kZeroWidthSpace, true, position);
      cut = position;
    }
    emitter.previous_scalar = scalar;
    emitter.previous_break_flag = run_breaks;
    return true;
  });
  // Writes what follows the last cut, including a character whose bytes are incomplete. Empty text
  // adds nothing here, while the unbreakable path above still adds one record.
  if (cut < text.size()) EmitPiece(emitter, request, text.substr(cut), false, cut);
}

void AppendGapSpace(NaturalPieceEmitter& emitter, const std::shared_ptr<const layout::TextRun>& run,
                    double width) {
  AppendGapSpaceTo(emitter, run, width, CurrentLine(emitter));
}

// `x` is the right edge reached so far, and is both read and moved on: gaps are measured from it,
// and it ends at the picture's right edge or, for pictures before the run, at the run's left edge.
void AppendAnchoredInlinePictures(NaturalPieceEmitter& emitter, const layout::Paragraph& paragraph,
                                  const std::shared_ptr<const layout::TextRun>& run, double& x,
                                  bool after_run, NaturalLine& line) {
  for (const layout::InlineObject& object : paragraph.inline_objects) {
    if (!object.image) continue;
    const std::uint64_t anchor = after_run ? object.after_run_paint_order : object.before_run_paint_order;
    // Paint order 0 means that the object has no anchor on this side.
    if (anchor == 0 || anchor != run->paint_order) continue;
    const layout::Image& picture = *object.image;
    AppendGapSpaceTo(emitter, run, picture.left - x, line);
    NaturalTextRun record;
    record.kind = NaturalRunKind::kInlinePicture;
    record.picture = object.image;
    // Distance from the picture's bottom up to the baseline, in half units: baseline 100, top 80
    // and height 25 put the bottom at 105 and give -10, a lowered picture.
    record.picture_position = std::llround(2.0 * (object.baseline - picture.top - picture.height));
    line.runs.push_back(std::move(record));
    x = picture.left + picture.width;
    if (!after_run) {
      AppendGapSpaceTo(emitter, run, run->left - x, line);
      x = run->left;
    }
  }
}

// Adds up the fitted advances and compares the sum with each source glyph offset. True means a
// proven miss; false also covers runs whose advances cannot be verified or fitted.
bool ScaleFitMissesSourcePositions(const layout::TextRun& run, std::string_view text, double spacing) {
  if (WordState(run).word_font_settled && !IsTargetAdvanceBindingCurrent(run)) return false;
  // Must come before target_advances is dereferenced on the next line.
  if (!VerifyRunTargetAdvances(run, true)) return false;
  const auto& targets = *WordState(run).target_advances;
  const SourceGlyphScaleFit fit = FitSourceGlyphScale(run, text, targets, spacing);
  if (!fit.valid || run.source_geometry->glyph_offsets.empty()) return false;
  const auto& positions = run.source_geometry->glyph_offsets;
  double sum = 0.0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Compared before the glyph's own advance is added, so the last advance is never checked. With
    // scale 90, target 10 and spacing 4 the advance is 9 + 0.2 = 9.2: a next offset of 9.21
    // passes, one of 9.25 is a miss.
    if (std::fabs(sum - positions[i]) > 0.025000001) return true;
    const double target = i < targets.size() ? targets[i] : 0.0;
    // A glyph without a target counts as 0, and strong negative spacing cannot move the sum
    // backwards.
    sum += std::max(0.0, fit.scale * target / 100.0 + fit.spacing / 20.0);
  }
  return false;
}

}  // namespace nxpdf::docx
