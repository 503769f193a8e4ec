/*
 * Decides where a word space stands between runs, how wide it is, and whether planned Word
 * advances still reproduce the source glyph positions. The gap rules look at the scalars on both
 * sides of a run border and at the source geometry, while the width rules work on text whose
 * doubled spaces were collapsed by NormalizeRunWordText. ValidateRunGlyphPositions is the gate
 * shared by the letter spacing test and by VerifyRunTargetAdvances, on which
 * IsTargetAdvanceBindingCurrent builds in turn. The functions keep no state of their own; they
 * read the run and the Word state attached to it.
 */
#include "docx/measure/word_spacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docx/fonts/painted_faces.h"
#include "docx/fonts/run_word_state.h"
#include "docx/fonts/word_optical_cell.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {

bool IsBlankScalar(std::uint32_t scalar) {
  return scalar == 0x20 || scalar == 0x09 || scalar == 0x0A || scalar == 0x0D || scalar == 0xA0 ||
         scalar == 0x3000;
}

// The first range also takes in kana, CJK punctuation and U+3000, so U+3000 counts both as blank
// and as CJK here; Hangul syllables lie outside all three ranges.
bool IsCjkIdeograph(std::uint32_t scalar) {
  return (scalar >= 0x2E80 && scalar <= 0x9FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF) ||
         (scalar >= 0x20000 && scalar <= 0x323AF);
}

namespace {

// This scalar is neither blank nor CJK, so a damaged text edge is treated like an ordinary
// character by the spacing rules.
constexpr std::uint32_t kReplacementScalar = 0xFFFD;

using Geometry = layout::TextRun::SourceGeometry;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One scalar at `begin`; U+FFFD when the sequence is cut or a continuation
// byte is missing.
std::uint32_t DecodeScalarAt(std::string_view text, std::size_t begin) {
  const auto lead = static_cast<unsigned char>(text[begin]);
  if (lead < 0x80) return lead;
  std::size_t length = 4;
  std::uint32_t scalar = lead & 0x07u;
  if (lead < 0xE0) {
    length = 2;
    scalar = lead & 0x1Fu;
  } else if (lead < 0xF0) {
    length = 3;
    scalar = lead & 0x0Fu;
  }
  if (begin + length > text.size()) return kReplacementScalar;
  for (std::size_t i = begin + 1; i < begin + length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!IsContinuation(byte)) return kReplacementScalar;
    // Each continuation byte adds six bits: E4 B8 AD starts as 4, becomes 0x138 and ends as
    // 0x4E2D.
    scalar = (scalar << 6) | (byte & 0x3Fu);
  }
  return scalar;
}

bool IsExactGeometry(const Geometry* geometry) {
  return geometry != nullptr && !geometry->inexact && !geometry->actual_text;
}

// A NaN on either side compares false, so an unknown position counts as a mismatch.
bool Within(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// Rounds to a twentieth of a point, which is one twip: 0.37 becomes 0.35.
double Round20(double value) { return std::round(value * 20.0) / 20.0; }

// Source advance of glyph i without the uniform spacing; the trailing
// advance for the last one.
double SourceAdvance(const Geometry& geometry, std::size_t i) {
  const auto& positions = geometry.glyph_offsets;
  if (i + 1 < positions.size())
    return positions[i + 1] - positions[i] - geometry.character_spacing.value_or(0.0);
  // Without a recorded width the NaN makes the tolerance test in CheckPlannedAdvances fail for
  // this glyph.
  return geometry.last_glyph_width.value_or(std::numeric_limits<double>::quiet_NaN());
}

// Compares each planned advance, scaled by the run's whole-percent scale, with the source advance.
// The caller must already have checked the geometry and that there is one planned advance per code
// point, because nothing is bounds-checked here.
bool CheckPlannedAdvances(const layout::TextRun& run, std::string_view text, bool quantised) {
  const Geometry& geometry = *run.source_geometry;
  const auto& planned = *WordState(run).target_advances;
  // When quantised, m carries the rounding of size and percent over to the source side. A 10.4
  // point run at scale 0.9 has Word size 10.5 and e = 0.89, so m = 9.345 / 9.36, about 0.998, and
  // a source advance of 5 is expected as about 4.992.
  const double e = ComputeRunCharacterScale(run);
  const double m = quantised ? WordHalfPointSize(run.font_size) * e /
                                   (run.font_size * run.source_horizontal_scale)
                             : 1.0;
  std::size_t i = 0;
  bool ok = true;
  ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t) {
    const double scaled = e * planned[i];
    if (!std::isfinite(scaled) || scaled < 0.0) return ok = false;
    // A plain space only needs a finite, non-negative advance, as its width may differ from the
    // source. For other scalars the limit is half a twip, and the negated form also rejects NaN.
    if (scalar != 0x20 && !(std::fabs(scaled - m * SourceAdvance(geometry, i)) <= 0.025))
      return ok = false;
    ++i;
    return true;
  });
  return ok;
}

}  // namespace

std::uint32_t DecodeFirstScalar(std::string_view text) {
  return text.empty() ? 0 : DecodeScalarAt(text, 0);
}

std::uint32_t DecodeLastScalar(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t begin = text.size() - 1;
  while (begin > 0 && IsContinuation(static_cast<unsigned char>(text[begin]))) --begin;
  // Reached when the text holds nothing but continuation bytes, so no lead byte was found.
  if (IsContinuation(static_cast<unsigned char>(text[begin]))) return kReplacementScalar;
  const std::uint32_t scalar = DecodeScalarAt(text, begin);
  // Continuation bytes beyond the sequence the lead byte opens.
  const auto lead = static_cast<unsigned char>(text[begin]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // Catches stray bytes after a complete scalar: for 'a' followed by 0x80 the lead announces one
  // byte but two remain.
  if (text.size() - begin != length) return kReplacementScalar;
  return scalar;
}

// Word stores font sizes in half points, so 10.4 becomes 10.5 and 10.2 becomes 10. The floor of
// 0.5 keeps a tiny size from turning into a zero divisor.
double WordHalfPointSize(double font_size) { return std::max(std::round(2.0 * font_size) / 2.0, 0.5); }

// Half a known space width is enough to count as a word gap: a 2.5 point space gives 1.25. Without
// a usable width, a fifth of the font size stands in, so 2 for a 10 point run.
double EstimateWordGapThreshold(const layout::TextRun& run) {
  const double a = run.space_width;
  if (std::isfinite(a) && a > 0.0) return std::max(0.5 * a, 0.25);
  return std::max(0.2 * run.font_size, 0.5);
}

double EstimateRunSpaceAdvance(const layout::TextRun& run) {
  const double a = run.space_width;
  if (std::isfinite(a) && a > 0.0) return std::max(a, 0.25);
  return std::max(0.5 * run.font_size, 1.0);
}

// Once the gap reaches the lower of the two thresholds, the answer is true unless the checks prove
// it to be letter spacing. For instance, a gap of 1.5 passes a threshold of 1.25, yet is no word
// space between CJK runs if the previous run has a spacing of 1.5 and its advance is its extent
// plus 1.5.
bool IsWordGapBetweenRuns(const layout::TextRun& previous, const layout::TextRun& next, double gap) {
  if (!std::isfinite(gap)) return false;
  if (gap < std::min(EstimateWordGapThreshold(previous), EstimateWordGapThreshold(next))) return false;
  const Geometry* p = previous.source_geometry.get();
  const Geometry* n = next.source_geometry.get();
  // Unless the gap is exactly the previous run's own letter spacing, it is a
  // word space.
  if (!IsExactGeometry(p) || !IsExactGeometry(n) || p->has_clip_rectangle || n->has_clip_rectangle)
    return true;
  if (layout::NeedsComplexShaping(previous.text)) return true;
  const std::uint64_t count = layout::CountUtf8CodePoints(previous.text);
  if (count == 0 || p->glyph_count != count) return true;
  // The geometry must still describe the run's present box; after a change to its left edge or
  // width, the recorded spacing says nothing reliable about this gap.
  if (!(p->extent > 0.0) || !Within(p->extent, previous.width, 0.05) ||
      !Within(p->origin[0], previous.left, 0.05))
    return true;
  if (!p->character_spacing) return true;
  const double c = *p->character_spacing;
  if (!std::isfinite(c) || !(c > 0.025)) return true;
  // The source advance has to contain the spacing after the last glyph as well, which shows that
  // the spacing reaches into the gap.
  if (!std::isfinite(p->advance) || !Within(p->advance, p->extent + c, 0.01)) return true;
  if (!Within(gap, c, 0.05)) return true;
  if (!Within(p->baseline_point[1], n->baseline_point[1], 0.25)) return true;
  // Beside a CJK character the matching spacing settles it; other scripts must also pass the
  // stricter continuation test.
  if (IsCjkIdeograph(DecodeLastScalar(previous.text)) || IsCjkIdeograph(DecodeFirstScalar(next.text)))
    return false;
  return !IsLetterSpacedContinuation(previous, next);
}

bool IsLetterSpacedContinuation(const layout::TextRun& previous, const layout::TextRun& next) {
  const std::uint64_t p_count = layout::CountUtf8CodePoints(previous.text);
  const std::uint64_t n_count = layout::CountUtf8CodePoints(next.text);
  if (p_count == 0 || n_count == 0) return false;
  // Sizes and scales are compared exactly, since any difference in style means the two runs are
  // not one spaced sequence.
  if (previous.font_family != next.font_family || previous.bold != next.bold ||
      previous.italic != next.italic || previous.font_size != next.font_size ||
      previous.source_horizontal_scale != next.source_horizontal_scale)
    return false;
  if (IsBlankScalar(DecodeLastScalar(previous.text)) || IsBlankScalar(DecodeFirstScalar(next.text)))
    return false;
  // Passing this check also guarantees that both geometries and their character spacings exist,
  // which the dereferences below depend on.
  if (!ValidateRunGlyphPositions(previous, p_count) || !ValidateRunGlyphPositions(next, n_count))
    return false;
  const Geometry& p = *previous.source_geometry;
  const Geometry& n = *next.source_geometry;
  if (p.effective_font_size != previous.font_size || n.effective_font_size != next.font_size)
    return false;
  if (!Within(n.origin[0], next.left, 0.025) || !Within(n.extent, next.width, 0.025)) return false;
  // With several glyphs, the previous run's own steps have confirmed its spacing. A single glyph
  // has no inner step, so the next run must have one and carry the same spacing; two single-glyph
  // runs are refused.
  if (p_count > 1) return true;
  return n_count > 1 && Within(*p.character_spacing, *n.character_spacing, 1e-8);
}

bool NeedsSpaceBetweenTexts(std::string_view left, std::string_view right) {
  const std::uint32_t l = DecodeLastScalar(left);
  const std::uint32_t r = DecodeFirstScalar(right);
  if (l == 0 || r == 0 || IsBlankScalar(l) || IsBlankScalar(r) || IsCjkIdeograph(l) ||
      IsCjkIdeograph(r))
    return false;
  // Nothing is inserted after a hyphen, soft hyphen or opening bracket, so "well-" and "known"
  // join directly, while "foo" and "bar" get a space.
  if (l == '-' || l == 0xAD || l == 0x2010 || l == 0x2011 || l == '(' || l == '[') return false;
  switch (r) {
    case '!': case ')': case ',': case '.': case ':': case ';': case '?': case ']':
      return false;
    default:
      return true;
  }
}

std::string NormalizeRunWordText(const layout::TextRun& run) {
  // Without source geometry, or with replacement text, the spaces are taken as they stand.
  if (!run.source_geometry || run.source_geometry->actual_text) return run.text;
  std::string out;
  out.reserve(run.text.size());
  for (std::size_t i = 0; i < run.text.size(); ++i) {
    out.push_back(run.text[i]);
    // A pair of spaces becomes one; the scan resumes after the pair.
    if (run.text[i] == ' ' && i + 1 < run.text.size() && run.text[i + 1] == ' ') ++i;
  }
  return out;
}

double FitSpaceAdvanceToGap(const layout::TextRun& run, double gap, bool wide,
                            std::optional<double> base) {
  const double b = base ? *base : EstimateRunSpaceAdvance(run);
  const Geometry* geometry = run.source_geometry.get();
  if (!IsExactGeometry(geometry) || !std::isfinite(gap)) return b;
  const double size = run.font_size;
  const double upper = wide ? std::max(3.0 * size, 24.0) : 0.75 * size;
  // The correction is rounded rather than the result, so the space differs from b by whole twips.
  // With size 10, b = 2.5 and a gap of 3.37, the difference 0.87 rounds to 0.85 and the result is
  // 3.35. A gap outside the range leaves b as it is.
  if (gap >= 0.15 * size && gap <= upper) return b + Round20(gap - b);
  return b;
}

std::optional<double> ComputeTrailingSpaceAdjustment(const layout::TextRun& run,
                                                     const layout::TextRun* next) {
  if (next == nullptr) return std::nullopt;
  const Geometry* geometry = run.source_geometry.get();
  if (!IsExactGeometry(geometry) || !geometry->last_glyph_width) return std::nullopt;
  const std::string text = NormalizeRunWordText(run);
  // The test runs on the collapsed text, so a doubled source space qualifies as a single one, but
  // four source spaces leave two and are refused.
  if (text.empty() || text.back() != ' ' || text.ends_with("  ")) return std::nullopt;
  if (!WordState(run).target_advances || WordState(run).target_advances->empty()) return std::nullopt;
  if (!Within(layout::EffectiveBaseline(run), layout::EffectiveBaseline(*next), 0.25))
    return std::nullopt;
  // c is the room from the start of the trailing space to the next run. If the run ends at 50, the
  // next starts at 51 and the space is 2.5 wide, c is 3.5; with a planned advance of 2.5 the
  // adjustment d is 1.
  const double c = next->left - run.left - run.width + *geometry->last_glyph_width;
  const double d = Round20(c - WordState(run).target_advances->back());
  const double size = run.font_size;
  // Rejects rooms that are implausible for one space, and corrections that are either too large or
  // rounded to zero.
  if (!std::isfinite(d) || c < 0.15 * size || c > 0.75 * size || std::fabs(d) > 0.5 * size ||
      std::fabs(d) < 0.025)
    return std::nullopt;
  return d;
}

// Adds up run widths until the first word ends: "foo" at 15 points followed by "bar baz" with 5
// point letters gives 30. With target_advances false, only runs that have a fixed text width can
// be measured and gaps between runs are not examined.
std::optional<double> MeasureSpanLeadingWord(std::span<const layout::TextRun> span,
                                             bool target_advances) {
  double sum = 0.0;
  double right = 0.0;
  bool has_right = false;
  const layout::TextRun* previous = nullptr;
  auto positive = [&]() -> std::optional<double> {
    if (sum > 0.0) return sum;
    return std::nullopt;
  };
  for (const auto& run : span) {
    const std::string text = NormalizeRunWordText(run);
    if (text.empty()) continue;
    if (text.front() == ' ') return positive();
    if (target_advances && previous != nullptr &&
        Within(layout::EffectiveBaseline(*previous), layout::EffectiveBaseline(run), 0.25) &&
        IsWordGapBetweenRuns(*previous, run, run.left - right))
      return sum;
    double c = std::numeric_limits<double>::quiet_NaN();
    // A fixed width takes precedence over planned advances and counts for the whole run.
    if (WordState(run).fixed_text_width) {
      c = *WordState(run).fixed_text_width;
    } else if (target_advances && WordState(run).target_advances &&
               WordState(run).target_advances->size() == layout::CountUtf8CodePoints(text) &&
               !layout::NeedsComplexShaping(text)) {
      double width = 0.0;
      std::size_t i = 0;
      bool ok = true;
      ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t) {
        // Stopping at a blank leaves ok true, so the width gathered so far stands; a bad advance
        // clears ok and c remains NaN.
        if (IsBlankScalar(scalar)) return false;
        const double advance = (*WordState(run).target_advances)[i++];
        if (!std::isfinite(advance) || advance < 0.0) return ok = false;
        width += advance;
        // A CJK ideograph is itself a place to break, so it is counted and then ends the walk.
        return !IsCjkIdeograph(scalar);
      });
      if (ok) c = width;
    }
    // One run without a usable width makes the whole word unmeasurable, as a partial sum would be
    // too small.
    if (!std::isfinite(c) || !(c > 0.0)) return std::nullopt;
    sum += c;
    if (IsCjkIdeograph(DecodeFirstScalar(text)) || text.find(' ') != std::string::npos) return sum;
    // Keeps the furthest right edge, so a run that overlaps and ends earlier does not make the
    // next gap look wider.
    right = has_right ? std::max(right, run.left + run.width) : run.left + run.width;
    has_right = true;
    previous = &run;
  }
  return positive();
}

std::optional<double> MeasureLeadingWordWidth(std::span<const layout::TextRun> span) {
  return MeasureSpanLeadingWord(span, true);
}

// A true result also means that the explicit baseline and the source geometry are present, with
// finite baselines on both sides.
bool HasExplicitRunBaseline(const layout::TextRun& run) {
  return (run.vertical_align == 1 || run.vertical_align == 2) && run.source_geometry &&
         run.explicit_baseline && std::isfinite(*run.explicit_baseline) &&
         std::isfinite(run.source_geometry->baseline_point[1]);
}

// Finds the whole percent that, applied to the rounded Word size, comes closest to the source
// scale: 0.9 at 10.4 points is 89.14 percent of 10.5, so 0.89. A percent outside 1..600, or NaN,
// falls back to 1.
double ComputeRunCharacterScale(const layout::TextRun& run) {
  const double q = std::round(run.source_horizontal_scale * run.font_size * 100.0 /
                              WordHalfPointSize(run.font_size));
  if (q >= 1.0 && q <= 600.0) return q / 100.0;
  return 1.0;
}

// Confirms that offsets, spacing and widths agree with each other for exactly code_points glyphs.
// Callers may pass the count of the normalised text, in which case the glyph count must match that
// shorter text.
bool ValidateRunGlyphPositions(const layout::TextRun& run, std::uint64_t code_points) {
  const Geometry* geometry = run.source_geometry.get();
  if (!IsExactGeometry(geometry) || geometry->has_clip_rectangle) return false;
  // Effect layers are painted apart from the glyph sequence.
  if (WordState(run).effect_flags[0] || WordState(run).effect_flags[3]) return false;
  if (!std::isfinite(run.rotation) || std::fabs(run.rotation) > 0.01) return false;
  if (layout::NeedsComplexShaping(run.text)) return false;
  const auto& positions = geometry->glyph_offsets;
  if (code_points == 0 || geometry->glyph_count != code_points || positions.size() != code_points)
    return false;
  if (!geometry->character_spacing || !geometry->last_glyph_width) return false;
  const double s = *geometry->character_spacing;
  // For a single glyph the spacing enters no step, so only its finiteness matters.
  if (!std::isfinite(s) || (code_points > 1 && std::fabs(s) > 0.5 * run.font_size)) return false;
  const double t = *geometry->last_glyph_width;
  if (!std::isfinite(t) || t < 0.0) return false;
  const double a = geometry->glyph_width_sum;
  if (!std::isfinite(a) || !(a > 0.0)) return false;
  if (!std::isfinite(positions[0]) || std::fabs(positions[0]) > 1e-6) return false;
  // Starts from the last glyph's width because no later offset exists from which to derive it.
  double total = t;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    const double step = positions[i] - positions[i - 1] - s;
    if (!std::isfinite(step) || step < 0.0) return false;
    total += step;
  }
  return std::fabs(total - a) <= std::max(total, 1.0) * std::ldexp(1.0, -20);
}

bool VerifyRunTargetAdvances(const layout::TextRun& run, bool quantised) {
  const std::string text = NormalizeRunWordText(run);
  const std::uint64_t n = layout::CountUtf8CodePoints(text);
  if (!WordState(run).target_advances || WordState(run).target_advances->size() != n) return false;
  if (!std::isfinite(run.left) || !std::isfinite(run.width) || run.width < 0.0) return false;
  if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) ||
      !std::isfinite(run.source_horizontal_scale) || !(run.source_horizontal_scale > 0.0))
    return false;
  // Must come before CheckPlannedAdvances, which dereferences the geometry and indexes its offsets
  // unchecked.
  if (!ValidateRunGlyphPositions(run, n)) return false;
  if (!WordState(run).optical_cell) return CheckPlannedAdvances(run, text, quantised);

  // An optical cell is checked as the run it was made from.
  const auto& cell = *WordState(run).optical_cell;
  // The cell must still match the run it was built from in text, style, size and geometry, with
  // exactly twice its horizontal scale; any later edit to the run makes the cell stale.
  if (n != 1 || cell.source_geometry != run.source_geometry || !cell.target_advances ||
      cell.target_advances->size() != 1 || cell.source_family != run.font_family ||
      cell.text != text || cell.size != run.font_size || cell.bold != run.bold ||
      cell.italic != run.italic || cell.horizontal_scale != 2.0 * run.source_horizontal_scale)
    return false;
  if (!WordState(run).target_face_bound || WordState(run).optical_cell_marker == 0) return false;
  // The run's own planned advance has to be one full em at the Word size, while the glyph's
  // advance is kept in the cell.
  if (!Within(WordState(run).target_advances->front(), WordHalfPointSize(run.font_size), 1e-8)) return false;
  layout::TextRun source = run;
  source.font_family = cell.cell_family;
  source.source_horizontal_scale = cell.horizontal_scale;
  EditWordState(source).target_advances = cell.target_advances;
  // The cell is dropped from the copy so that it stands as an ordinary run with the cell's family,
  // scale and advances.
  EditWordState(source).optical_cell.reset();
  EditWordState(source).target_face_bound = false;
  return CheckPlannedAdvances(source, text, quantised);
}

// Compares the record held in the painted face with the run as it is now, so a change of text,
// font, size, style or advances after binding gives false. The walk over the glyphs comes last,
// after the plain comparisons.
bool IsTargetAdvanceBindingCurrent(const layout::TextRun& run) {
  const auto* face = WordState(run).painted_face.get();
  if (face == nullptr || !WordState(run).target_face_bound) return false;
  if (WordState(run).optical_cell || WordState(run).painting_refused) return false;
  if (face->source_geometry != run.source_geometry || face->source_text != run.source_text)
    return false;
  if (face->source_family.empty() || face->target_family != run.font_family || face->text != run.text)
    return false;
  if (face->size != run.font_size || face->horizontal_scale != run.source_horizontal_scale ||
      face->bold != run.bold || face->italic != run.italic)
    return false;
  if (!face->target_advances || face->target_advances != WordState(run).target_advances) return false;
  if (!WordState(run).planned_character_spacing) return false;
  return VerifyRunTargetAdvances(run, true);
}

// A looser check than ValidateRunGlyphPositions: offsets must start at zero and not decrease, but
// widths and spacing are not added up. One failing run, or an empty span, refuses the whole.
bool ValidateSpanGlyphPositions(std::span<const layout::TextRun> span) {
  if (span.empty()) return false;
  for (const auto& run : span) {
    const Geometry* geometry = run.source_geometry.get();
    if (!IsExactGeometry(geometry) || WordState(run).target_face_bound) return false;
    const std::uint64_t count = layout::CountUtf8CodePoints(run.text);
    const auto& positions = geometry->glyph_offsets;
    if (count == 0 || geometry->glyph_count != count || positions.size() != count) return false;
    // Written as a positive range so that NaN is refused too.
    if (!(positions[0] >= 0.0 && positions[0] <= 1e-9)) return false;
    for (std::size_t i = 1; i < positions.size(); ++i)
      if (!std::isfinite(positions[i]) || positions[i] < positions[i - 1]) return false;
  }
  return true;
}

}  // namespace nxpdf::docx
