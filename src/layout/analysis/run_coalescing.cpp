#include "layout/analysis/run_coalescing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nxpdf::layout {

namespace {

constexpr double kStyleTolerance = 0.001;
constexpr double kSizeTolerance = 0.1;
constexpr std::size_t kMaxInsertedSpaces = 256;
// The widest gap between two pieces that merging bridges, in ems of the
// first piece.
constexpr double kWidestBridgedGap = 1.5;
// A copy of a piece painted again this close, in ems and in parts of the
// copy's width, is the same text drawn over itself for a bold look.
constexpr double kWidestCopyOffset = 0.3;
constexpr double kCopyOffsetOfWidth = 0.35;
// A copy offset by more than this, in ems, spreads the ink: the text is bold.
constexpr double kSpreadingCopyOffset = 0.01;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool Near(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

bool IsBreakByte(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool HasUsableSpaceWidth(const TextRun& run) { return std::isfinite(run.space_width) && run.space_width > 0.0; }

bool SameParagraphFormat(const TextBoxParagraphFormat& a, const TextBoxParagraphFormat& b) {
  // Exact equality on purpose: NaN never matches.
  return a.space_before == b.space_before && a.space_after == b.space_after && a.left_indent == b.left_indent &&
         a.right_indent == b.right_indent && a.first_line == b.first_line && a.line_value == b.line_value &&
         a.line_rule == b.line_rule;
}

bool SameSemanticPath(const std::vector<StructureTag>& a, const std::vector<StructureTag>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StructureTag& x, const StructureTag& y) {
    return x.structure_type == y.structure_type && x.element_id == y.element_id && x.row_span == y.row_span &&
           x.column_span == y.column_span && x.structure_order == y.structure_order &&
           x.attribute_text == y.attribute_text;
  });
}

bool SameStroke(const TextRun& a, const TextRun& b) {
  if (a.has_stroke != b.has_stroke) return false;
  if (!a.has_stroke) return true;
  return a.stroke_color == b.stroke_color && Near(a.stroke_width, b.stroke_width, kStyleTolerance) &&
         Near(a.stroke_alpha, b.stroke_alpha, kStyleTolerance) && Near(a.miter_limit, b.miter_limit, kStyleTolerance) &&
         a.stroke_cap == b.stroke_cap && a.stroke_join == b.stroke_join &&
         std::equal(a.stroke_dashes.begin(), a.stroke_dashes.end(), b.stroke_dashes.begin(), b.stroke_dashes.end(),
                    [](double x, double y) { return Near(x, y, kStyleTolerance); });
}

// Runs with their own box or rich text keep their exact placement.
bool HasContainerOrExactPlacement(const TextRun& run) {
  return run.container_wrap ||
         run.container_fill.present || run.container_border.present || run.is_annotation_text ||
         !run.rich_text_spans.empty() || !run.container_description.empty() ||
         std::any_of(run.container_insets.begin(), run.container_insets.end(), [](double v) { return v != 0.0; });
}

// An empty run still shows something when it draws a box, a frame, a
// stroke or a line: an empty form field or text box keeps its frame.
bool ShowsNothing(const TextRun& run) {
  return run.text.empty() && !run.is_annotation_text && !run.container_fill.present &&
         !run.container_border.present && !run.container_wrap && !run.has_stroke && !run.underline &&
         !run.strikethrough && run.rich_text_spans.empty();
}

bool SameAxis(const std::array<double, 2>& a, const std::array<double, 2>& b) {
  return Near(a[0], b[0], 1e-6 * std::max(1.0, std::abs(a[0]))) &&
         Near(a[1], b[1], 1e-6 * std::max(1.0, std::abs(a[1])));
}

// Every string of a text-showing operator carries a geometry of its own, so a
// word kerned inside a TJ array arrives in pieces. Pieces set on one straight
// line in one font at one size join, their glyph sequences kept in order;
// vertical or ActualText pieces, and pieces under different clips, keep their
// own placement.
bool GeometriesJoin(const TextRun& a, const TextRun& b) {
  const TextRun::SourceGeometry* x = a.source_geometry.get();
  const TextRun::SourceGeometry* y = b.source_geometry.get();
  if (x == nullptr || y == nullptr) return x == y;
  return !x->vertical && !y->vertical && !x->actual_text && !y->actual_text &&
         x->has_clip_rectangle == y->has_clip_rectangle &&
         (!x->has_clip_rectangle || x->clip_rectangle == y->clip_rectangle) && x->font_name == y->font_name &&
         SameAxis(x->x_axis, y->x_axis) && SameAxis(x->y_axis, y->y_axis);
}

// A piece whose own glyphs stand further apart than the widest gap that
// merging bridges (a character spacing that sets digits into separate table
// columns) keeps its letter spacing, which a joined run would lose: Word
// would then have to stretch the glyphs to span the gap.
bool SpreadWiderThanAGap(const TextRun& run, double size) {
  const TextRun::SourceGeometry* g = run.source_geometry.get();
  return g != nullptr && g->character_spacing.has_value() &&
         std::abs(*g->character_spacing) > kWidestBridgedGap * size;
}

// A run drawn exactly keeps its glyphs where they are; the one exactness that
// pieces share is a clip cutting them both, as a table cell's clip cuts every
// piece of its text, and such pieces join under that one clip.
bool ExactnessJoins(const TextRun& a, const TextRun& b) {
  if (!a.glyph_exact && !b.glyph_exact) return true;
  return a.glyph_exact && b.glyph_exact && a.source_geometry && b.source_geometry &&
         a.source_geometry->has_clip_rectangle && b.source_geometry->has_clip_rectangle;
}

}  // namespace

bool HaveSameRunStyle(const TextRun& a, const TextRun& b) {
  return a.font_family == b.font_family &&
         std::abs(a.source_horizontal_scale - b.source_horizontal_scale) < kStyleTolerance && a.bold == b.bold &&
         a.italic == b.italic && a.underline == b.underline && a.strikethrough == b.strikethrough &&
         a.vertical_align == b.vertical_align && a.alignment == b.alignment && a.language == b.language &&
         a.link_region_index == b.link_region_index && SameParagraphFormat(a.paragraph_format, b.paragraph_format) &&
         Near(a.font_size, b.font_size, kSizeTolerance) && Near(a.rotation, b.rotation, kSizeTolerance) &&
         a.has_fill == b.has_fill && a.fill_color == b.fill_color && Near(a.fill_alpha, b.fill_alpha, kStyleTolerance) &&
         SameStroke(a, b) && SameSemanticPath(a.semantic_path, b.semantic_path);
}

namespace {

// Where the next run sits relative to the previous one, measured along and
// across the previous run's baseline. Upright runs use their boxes; a turned
// run (rotated text, a table's vertical header) uses its glyph origins, so its
// pieces join the same way along their own line.
struct LinePlacement {
  double start = 0.0;   // next run's start, from the previous run's start
  double across = 0.0;  // distance between the two baselines
  double end = 0.0;     // next run's end, from the previous run's start
};

std::optional<LinePlacement> PlaceOnLine(const TextRun& prev, const TextRun& next) {
  if (std::abs(prev.rotation) <= 0.1) {
    return LinePlacement{next.left - prev.left, next.top - prev.top, next.left + next.width - prev.left};
  }
  if (!prev.source_geometry || !next.source_geometry) return std::nullopt;
  const TextRun::SourceGeometry& a = *prev.source_geometry;
  const TextRun::SourceGeometry& b = *next.source_geometry;
  const std::array<double, 2> d = a.baseline_direction;
  if (d[0] == 0.0 && d[1] == 0.0) return std::nullopt;
  const double dx = b.origin[0] - a.origin[0];
  const double dy = b.origin[1] - a.origin[1];
  const double along = dx * d[0] + dy * d[1];
  return LinePlacement{along, dx * -d[1] + dy * d[0], along + next.width};
}

}  // namespace

namespace {

// Two loose pieces of one look, painted one right after the other, on one
// line; where the second sits on it, none when they do not share a line.
std::optional<LinePlacement> PlaceNextPiece(const TextRun& prev, const TextRun& next,
                                            std::uint64_t previous_paint_order) {
  // An empty run kept for its frame or lines never merges.
  if (prev.text.empty() || next.text.empty()) return std::nullopt;
  if (HasContainerOrExactPlacement(prev) || HasContainerOrExactPlacement(next)) return std::nullopt;
  if (!GeometriesJoin(prev, next) || !ExactnessJoins(prev, next)) return std::nullopt;
  if (!HaveSameRunStyle(prev, next)) return std::nullopt;
  // Consecutive painting operations only: anything painted in between may
  // sit on top of the gap.
  if (previous_paint_order == 0 ? next.paint_order != 0 : next.paint_order != previous_paint_order + 1) {
    return std::nullopt;
  }
  return PlaceOnLine(prev, next);
}

}  // namespace

bool CanMergeTextRuns(const TextRun& prev, const TextRun& next, std::uint64_t previous_paint_order) {
  const std::optional<LinePlacement> place = PlaceNextPiece(prev, next, previous_paint_order);
  if (!place) return false;
  const double size = prev.font_size;
  if (SpreadWiderThanAGap(prev, size) || SpreadWiderThanAGap(next, size)) return false;
  if (!(std::abs(place->across) <= std::max(0.15 * size, 0.75))) return false;
  if (!(place->start >= -0.25 * size)) return false;
  const double gap = place->start - prev.width;
  return gap >= -0.25 * size && gap <= kWidestBridgedGap * size;
}

bool IsOverprintedCopy(const TextRun& prev, const TextRun& next, std::uint64_t previous_paint_order) {
  // A replacement character tells nothing of the glyph it stands for: two
  // of them may be two different glyphs.
  if (!prev.text.ends_with(next.text) || next.text.find(kReplacementCharacter) != std::string::npos) return false;
  const std::optional<LinePlacement> place = PlaceNextPiece(prev, next, previous_paint_order);
  if (!place) return false;
  // The copy ends where the piece it repeats ends, give or take its offset;
  // the offset stays well inside the copy's own width, so the next "l" of
  // "ill", one narrow letter further on, is never taken for a copy.
  const double limit = std::min(kWidestCopyOffset * prev.font_size, kCopyOffsetOfWidth * next.width);
  return std::abs(place->end - prev.width) < limit && std::abs(place->across) < limit;
}

void MergeTextRun(TextRun& prev, const TextRun& next) {
  const LinePlacement place = PlaceOnLine(prev, next).value_or(
      LinePlacement{next.left - prev.left, next.top - prev.top, next.left + next.width - prev.left});
  const double gap = place.start - prev.width;
  const bool space_width = HasUsableSpaceWidth(prev);
  const double threshold =
      space_width ? std::max(0.5 * prev.space_width, 0.25) : std::max(0.2 * prev.font_size, 0.5);
  const bool prev_breaks = !prev.text.empty() && IsBreakByte(prev.text.back());
  const bool next_breaks = !next.text.empty() && IsBreakByte(next.text.front());
  if (gap >= threshold && !prev_breaks && !next_breaks) {
    const double unit = space_width ? std::max(prev.space_width, 0.25) : std::max(0.5 * prev.font_size, 1.0);
    const double spaces = std::round(gap / unit);  // halves away from zero
    const std::size_t count =
        spaces >= static_cast<double>(kMaxInsertedSpaces) ? kMaxInsertedSpaces
                                                           : std::max<std::size_t>(1, static_cast<std::size_t>(spaces));
    prev.text.append(count, ' ');
  }
  prev.text += next.text;
  prev.width = std::max(place.end, prev.width);
  prev.height = std::max(next.height, prev.height);
  if (prev.source_geometry && next.source_geometry) {
    auto joined = std::make_shared<TextRun::SourceGeometry>(*prev.source_geometry);
    const TextRun::SourceGeometry& tail = *next.source_geometry;
    AppendSourceGeometry(*joined, tail);
    joined->extent = prev.width;
    // The joined run advances from its own origin to where the last piece ends.
    const auto& d = joined->baseline_direction;
    joined->advance = (tail.origin[0] - joined->origin[0]) * d[0] + (tail.origin[1] - joined->origin[1]) * d[1] +
                      tail.advance;
    joined->trailing_whitespace_width = tail.trailing_whitespace_width;
    if (joined->has_ink_box && tail.has_ink_box) {
      joined->ink_box = {std::min(joined->ink_box[0], tail.ink_box[0]), std::min(joined->ink_box[1], tail.ink_box[1]),
                         std::max(joined->ink_box[2], tail.ink_box[2]), std::max(joined->ink_box[3], tail.ink_box[3])};
    } else {
      joined->has_ink_box = false;
    }
    prev.source_geometry = std::move(joined);
  }
}

Page CoalesceTextRuns(Page page) {
  // Merged in place: the kept runs move down over the dropped and merged
  // ones, so the page's runs are neither moved into a second list nor is
  // their old storage released here.
  std::vector<TextRun>& runs = page.text_runs;
  std::size_t kept = 0;
  std::uint64_t previous_paint_order = 0;
  // Of the last kept run: the bytes of its text that spreading copies
  // repeated, and the length its text had when a copy last covered its tail.
  std::size_t spread_bytes = 0, covered_length = 0;
  auto settle_bold = [&](TextRun& run) {
    const auto ink = static_cast<std::size_t>(std::count_if(run.text.begin(), run.text.end(), [](char c) {
      return !IsBreakByte(c);
    }));
    if (spread_bytes != 0 && spread_bytes >= ink) run.bold = true;
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    TextRun& run = runs[i];
    if (ShowsNothing(run)) continue;
    const std::uint64_t paint_order = run.paint_order;
    if (kept != 0 && IsOverprintedCopy(runs[kept - 1], run, previous_paint_order)) {
      // The copy adds no text; once its offset spreads the ink, the text it
      // repeats is bold.
      TextRun& original = runs[kept - 1];
      const std::optional<LinePlacement> place = PlaceOnLine(original, run);
      const double offset = std::max(std::abs(place->end - original.width), std::abs(place->across));
      if (offset > kSpreadingCopyOffset * original.font_size && covered_length != original.text.size()) {
        spread_bytes += static_cast<std::size_t>(std::count_if(run.text.begin(), run.text.end(), [](char c) {
          return !IsBreakByte(c);
        }));
        covered_length = original.text.size();
      }
    } else if (kept != 0 && CanMergeTextRuns(runs[kept - 1], run, previous_paint_order)) {
      MergeTextRun(runs[kept - 1], run);
    } else {
      if (kept != 0) settle_bold(runs[kept - 1]);
      spread_bytes = covered_length = 0;
      if (kept != i) runs[kept] = std::move(run);
      ++kept;
    }
    previous_paint_order = paint_order;
  }
  if (kept != 0) settle_bold(runs[kept - 1]);
  runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
  return page;
}

}  // namespace nxpdf::layout
