/*
 * Looks for the right edge that a paragraph's lines share in the source. The last line is left out
 * of the comparison, because it may end anywhere. The searches for an edge take the end of each
 * other line from its last run's recorded origin and advance, use the median as the edge, and then
 * test the lines against it with a tolerance that grows with the font size. They differ in which
 * paragraphs they accept and which deviations they excuse, and give nothing as soon as a line
 * contradicts the edge. The flush test instead compares run boxes with the paragraph's own right
 * side.
 */
#include "docx/planning/natural/common_right_edges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/word_spacing.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {
namespace {

using Geometry = layout::TextRun::SourceGeometry;

// Source geometry that is exact and unclipped.
const Geometry* PlainGeometry(const layout::TextRun& run) {
  const Geometry* geometry = run.source_geometry.get();
  if (geometry == nullptr || geometry->inexact || geometry->actual_text ||
      geometry->has_clip_rectangle)
    return nullptr;
  return geometry;
}

// Where the last glyph's own advance ends, from the run's origin.
double VisibleAdvance(const Geometry& geometry) {
  // Missing data becomes NaN, which the finiteness test in HasConsistentAdvances turns into a
  // refusal.
  if (geometry.glyph_offsets.empty() || !geometry.last_glyph_width) return std::nan("");
  return geometry.glyph_offsets.back() + *geometry.last_glyph_width;
}

// The pen advance is the visible advance plus the uniform spacing that
// follows the last glyph.
bool HasConsistentAdvances(const Geometry& geometry) {
  // A pen advance of 100.5 with 100 visible and a spacing of 0.5 agrees. Success also proves that
  // the spacing is set, which lets callers dereference it.
  const double pen = geometry.advance;
  const double visible = VisibleAdvance(geometry);
  return std::isfinite(pen) && std::isfinite(visible) && visible > 0.0 && geometry.character_spacing &&
         std::isfinite(*geometry.character_spacing) &&
         std::fabs(pen - visible - *geometry.character_spacing) <= 0.01;
}

// The whole text must be one mark: "." matches, "end." does not.
bool IsClosingMark(std::string_view text) {
  static constexpr std::array<std::string_view, 19> kMarks{
      ",", ".", ";", ":", "!", "?", ")", "]", "\u3001", "\uFF0C", "\u3002", "\uFF1B", "\uFF1A", "\uFF01",
      "\uFF1F", "\uFF09", "\u3011", "\u201D", "\u2019"};
  return std::find(kMarks.begin(), kMarks.end(), text) != kMarks.end();
}

// Needs at least one value. For an even count it takes the upper of the two middle values, so the
// result is a real line end and not an average. It sorts its own copy, which leaves a list passed
// by copy in line order.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Up to 10 points the floor of 0.5 holds; at 12 points the tolerance is 0.6.
double EdgeTolerance(double size) { return std::max(0.05 * size, 0.5); }

std::span<const layout::TextRun> LineRuns(const layout::Paragraph& paragraph, const layout::PhysicalLine& line) {
  return std::span<const layout::TextRun>(paragraph.runs).subspan(line.first, line.end - line.first);
}

// Strict UTF-8: any malformed or truncated sequence fails.
bool DecodeStrictUtf8(std::string_view text, std::vector<std::uint32_t>& out) {
  // Decoded scalars are appended, so the caller clears the list between runs.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t scalar = lead;
    if (lead >= 0x80) {
      // Rejects continuation bytes as a lead, the two leads that could encode nothing but ASCII,
      // and leads beyond the four-byte range.
      if (lead < 0xC2 || lead > 0xF4) return false;
      length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (i + length > text.size()) return false;
      // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
      // four bytes. E4 B8 AD thus starts with 4 and grows to 0x138 and then 0x4E2D.
      scalar = lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if (next < 0x80 || next > 0xBF) return false;
        scalar = (scalar << 6) | (next & 0x3F);
      }
    }
    out.push_back(scalar);
    i += length;
  }
  return true;
}

// Kana, Hangul syllables and CJK punctuation lie outside these ranges, so they do not make a text
// mixed on their own.
bool IsMixedScriptIdeograph(std::uint32_t c) {
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0x20000 && c <= 0x323AF);
}

bool IsLatinLetter(std::uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// A justified paragraph of one line has nothing to compare and counts as flush.
bool HasFlushRightLines(const layout::Paragraph& paragraph) {
  if (!IsJustifiedParagraph(paragraph)) return false;
  const auto lines = layout::SplitRunsIntoLines(paragraph.runs);
  const double tolerance = std::max(0.05 * paragraph.runs.front().font_size, 0.5);
  const double right = paragraph.left + paragraph.width;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // The furthest run edge is taken rather than the last run's, so the order of runs within a
    // line does not matter.
    double end = paragraph.left;
    for (const layout::TextRun& run : LineRuns(paragraph, lines[i])) end = std::max(end, run.left + run.width);
    if (std::fabs(end - right) > tolerance) return false;
  }
  return true;
}

// For justified paragraphs: each line but the last must end at the median or overhang it with a
// closing mark.
std::optional<double> FindMedianSourceLineEnd(const layout::Paragraph& paragraph) {
  if (!IsJustifiedParagraph(paragraph)) return std::nullopt;
  const auto lines = layout::SplitRunsIntoLines(paragraph.runs);
  if (lines.size() < 2) return std::nullopt;
  struct End {
    double end, start, size;
    bool mark;
    double ink_right;
  };
  std::vector<End> ends;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto trimmed = TrimTrailingBlankRuns(LineRuns(paragraph, lines[i]));
    if (trimmed.empty()) return std::nullopt;
    const layout::TextRun& run = trimmed.back();
    const Geometry* geometry = PlainGeometry(run);
    // Written as a negated comparison so that a rotation of NaN is refused as well.
    if (geometry == nullptr || run.vertical_align != 0 || !(std::fabs(run.rotation) <= 0.01) ||
        geometry->glyph_count == 0 || !HasConsistentAdvances(*geometry))
      return std::nullopt;
    // A mark is usable for the overhang test when the right side of its ink is known; otherwise
    // the line is treated like one that ends in text.
    const bool mark = IsClosingMark(NormalizeRunWordText(run)) && geometry->has_ink_box &&
                      std::isfinite(geometry->ink_box[2]);
    ends.push_back({geometry->origin[0] + geometry->advance, geometry->origin[0], run.font_size, mark,
                    mark ? geometry->ink_box[2] : 0.0});
  }
  // Lines ending in text decide the edge, since a closing mark may reach past it. Marks get a vote
  // when no other line is left.
  std::vector<double> candidates;
  for (const End& e : ends) {
    if (!e.mark) candidates.push_back(e.end);
  }
  if (candidates.empty()) {
    for (const End& e : ends) candidates.push_back(e.end);
  }
  const double d = Median(std::move(candidates));
  for (const End& e : ends) {
    const double tolerance = EdgeTolerance(e.size);
    if (std::fabs(e.end - d) <= tolerance) continue;
    // At 12 points a mark from 494 to 506 with ink up to 497 is accepted for an edge at 500: its
    // box reaches 6 to either side and its ink stops before the edge.
    const double half = e.size / 2.0;
    // The edge may fall inside a closing mark that overhangs it.
    const bool inside_mark = e.mark && e.start <= d && d - e.start <= half && e.ink_right <= d + tolerance &&
                             d - e.ink_right <= half && d <= e.end && e.end - d <= half;
    if (!inside_mark) return std::nullopt;
  }
  return d;
}

// For text that holds both ideographs and Latin letters. Such lines may end short because a Latin
// word did not fit, so a short line is excused when the next line's first word explains it.
std::optional<double> FindMixedScriptLineEnd(const layout::Paragraph& paragraph) {
  if (!IsNaturalTextParagraph(paragraph) || paragraph.list_kind != layout::ListKind::kNone) return std::nullopt;
  const auto lines = layout::SplitRunsIntoLines(paragraph.runs);
  // Four lines are the least that leave three ends to compare, the number that must align below.
  if (lines.size() <= 3) return std::nullopt;
  bool ideograph = false, latin = false;
  std::vector<std::uint32_t> scalars;
  for (const layout::TextRun& run : paragraph.runs) {
    scalars.clear();
    if (!DecodeStrictUtf8(run.text, scalars)) return std::nullopt;
    for (std::uint32_t c : scalars) {
      ideograph = ideograph || IsMixedScriptIdeograph(c);
      latin = latin || IsLatinLetter(c);
    }
  }
  if (!ideograph || !latin) return std::nullopt;

  // `source` includes the spacing after the last glyph and `visible` does not; `code_points` is
  // the line's weight in the final vote.
  struct End {
    double source, visible, spacing;
    std::uint64_t code_points;
  };
  std::vector<End> ends;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto trimmed = TrimTrailingBlankRuns(LineRuns(paragraph, lines[i]));
    if (trimmed.empty()) return std::nullopt;
    const layout::TextRun& last = trimmed.back();
    const Geometry* geometry = PlainGeometry(last);
    // Origin and run position must agree, because the line ends come from the origin while the
    // starts are compared by `left`.
    if (geometry == nullptr || !HasConsistentAdvances(*geometry) || !std::isfinite(geometry->origin[0]) ||
        std::fabs(geometry->origin[0] - last.left) > 0.05)
      return std::nullopt;
    std::uint64_t code_points = 0;
    for (const layout::TextRun& run : trimmed) {
      if (PlainGeometry(run) == nullptr || run.vertical_align != 0 || layout::NeedsComplexShaping(run.text))
        return std::nullopt;
      code_points += layout::CountUtf8CodePoints(run.text);
    }
    ends.push_back({geometry->origin[0] + geometry->advance, geometry->origin[0] + VisibleAdvance(*geometry),
                    *geometry->character_spacing, code_points});
  }
  std::vector<double> sources;
  for (const End& e : ends) sources.push_back(e.source);
  const double d = Median(std::move(sources));

  const double second_start = paragraph.runs[lines[1].first].left;
  std::uint64_t aligned = 0, aligned_points = 0, all_points = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const double size = paragraph.runs[lines[i].first].font_size;
    const double tolerance = EdgeTolerance(size);
    const double half = size / 2.0;
    // The first line may be indented; the others must start where the second does.
    if (i >= 1 && std::fabs(paragraph.runs[lines[i].first].left - second_start) > 0.5) return std::nullopt;
    // At 12 points with the edge at 500, an end at 502.1 with a spacing of 2 is judged by its
    // visible end at 500.1 and counts as aligned.
    double e = ends[i].source;
    // Letter spacing after the last glyph is forgiven.
    if (e > d + tolerance && ends[i].spacing > 0.0 && ends[i].spacing <= half &&
        std::fabs(ends[i].visible - d) <= tolerance)
      e = ends[i].visible;
    all_points += ends[i].code_points;
    if (std::fabs(d - e) <= tolerance) {
      ++aligned;
      aligned_points += ends[i].code_points;
      continue;
    }
    const double short_by = d - e;
    // An end still beyond the edge gives a negative shortfall and refuses the whole paragraph, as
    // does a gap of more than half the font size.
    if (!(short_by > 0.0 && short_by <= half)) return std::nullopt;
    const auto word = MeasureLeadingWordWidth(LineRuns(paragraph, lines[i + 1]));
    if (!word || !std::isfinite(*word) || !(*word > short_by + tolerance)) return std::nullopt;
  }
  // Three quarters of the characters must lie on aligned lines, compared in whole numbers: 150 of
  // 200 passes, since 600 equals 600. Weighting by characters keeps short lines from outvoting
  // full ones.
  if (aligned < 3 || aligned_points * 4 < all_points * 3) return std::nullopt;
  return d;
}

// Checks the runs of all lines, the last included, before it compares any ends. `aligned_count` is
// written once an edge has been found, even if the paragraph then fails; on an earlier return it
// keeps the caller's value.
std::optional<double> FindAlignedSourceLineEnd(const layout::Paragraph& paragraph,
                                               std::span<const layout::PhysicalLine> lines,
                                               std::uint64_t minimum_aligned, std::uint64_t& aligned_count) {
  constexpr std::uint64_t kMostScalars = 65536;
  std::uint64_t total_scalars = 0;
  std::vector<std::uint64_t> line_scalars;
  for (const layout::PhysicalLine& line : lines) {
    if (line.end <= line.first || line.end > paragraph.runs.size()) return std::nullopt;
    // Unlike the mixed script search, this one allows the first line no indent.
    if (std::fabs(paragraph.runs[line.first].left - paragraph.left) > 0.5) return std::nullopt;
    std::uint64_t scalars_of_line = 0;
    for (const layout::TextRun& run : LineRuns(paragraph, line)) {
      const Geometry* geometry = run.source_geometry.get();
      if (geometry == nullptr || geometry->inexact || geometry->actual_text) return std::nullopt;
      if (HasAnyEffectFlag(run) || run.vertical_align != 0 || !std::isfinite(run.rotation) ||
          !(std::fabs(run.rotation) < 0.01) || !std::isfinite(run.font_size) || !(run.font_size > 0.0) ||
          !std::isfinite(run.width) || run.width < 0.0 || !std::isfinite(run.source_horizontal_scale) ||
          !(run.source_horizontal_scale > 0.0) || !std::isfinite(run.left) ||
          !(std::fabs(geometry->origin[0] - run.left) <= 0.05))
        return std::nullopt;
      const std::string text = NormalizeRunWordText(run);
      if (layout::NeedsComplexShaping(text)) return std::nullopt;
      const std::uint64_t n = layout::CountUtf8CodePoints(text);
      // One glyph and one advance per code point are required, so ligatures or dropped characters,
      // which would break that pairing, are refused.
      if (n < 1 || n > kMostScalars || n != geometry->glyph_count || !WordState(run).target_advances ||
          WordState(run).target_advances->size() != n)
        return std::nullopt;
      if (geometry->has_clip_rectangle) {
        // A clipped glyph counts only when its own ink box says where it is.
        const auto& ink = WordState(run).word_glyph_ink_em;
        // The box must be finite and its sides in order.
        if (!run.glyph_exact || n != 1 || !ink ||
            !std::all_of(ink->begin(), ink->end(), [](double v) { return std::isfinite(v); }) ||
            (*ink)[0] > (*ink)[2] || (*ink)[1] > (*ink)[3])
          return std::nullopt;
      }
      scalars_of_line += n;
    }
    total_scalars += scalars_of_line;
    // The limit holds for the lines together as well as for a single run, which bounds the work on
    // very long text.
    if (total_scalars > kMostScalars) return std::nullopt;
    line_scalars.push_back(scalars_of_line);
  }
  std::vector<double> ends;
  std::vector<std::uint64_t> recorded_scalars;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // The line's last run is used as it stands; trailing blank runs are not trimmed here as they
    // are in the other two searches.
    const layout::TextRun& last = paragraph.runs[lines[i].end - 1];
    const Geometry& geometry = *last.source_geometry;
    // A clipped run may stand inside a line but not end it. Negative spacing is refused because it
    // would put the pen's end before the visible end of the glyph.
    if (geometry.has_clip_rectangle || !HasConsistentAdvances(geometry) || *geometry.character_spacing < 0.0)
      return std::nullopt;
    ends.push_back(geometry.origin[0] + geometry.advance);
    recorded_scalars.push_back(line_scalars[i]);
  }
  if (ends.empty()) return std::nullopt;
  const double edge = Median(ends);
  std::uint64_t& aligned = aligned_count;
  aligned = 0;
  std::uint64_t aligned_scalars = 0, all_scalars = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const double size = paragraph.runs[lines[i].first].font_size;
    const double off = std::fabs(ends[i] - edge);
    // One line further off than half its font size refuses the edge; one between that and the
    // tolerance merely adds no aligned weight.
    if (off > size / 2.0) return std::nullopt;
    all_scalars += recorded_scalars[i];
    if (off <= EdgeTolerance(size)) {
      ++aligned;
      aligned_scalars += recorded_scalars[i];
    }
  }
  if (aligned < minimum_aligned || aligned_scalars * 4 < all_scalars * 3) return std::nullopt;
  return edge;
}

// Limits the aligned search to plain paragraphs and block quotes that are not lists, hold no
// inline objects and are no page range tail.
std::optional<double> FindLongParagraphLineEnd(const layout::Paragraph& paragraph) {
  if ((paragraph.role != "P" && paragraph.role != "BlockQuote") || paragraph.page_range_tail ||
      paragraph.list_kind != layout::ListKind::kNone || !paragraph.inline_objects.empty() || !IsNaturalTextParagraph(paragraph))
    return std::nullopt;
  const auto lines = layout::SplitRunsIntoLines(paragraph.runs);
  // With exactly four lines there are three ends, so all of them must align to reach the minimum
  // of three.
  if (lines.size() <= 3) return std::nullopt;
  std::uint64_t aligned = 0;
  return FindAlignedSourceLineEnd(paragraph, lines, 3, aligned);
}

}  // namespace nxpdf::docx
