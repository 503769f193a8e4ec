#include "layout/analysis/run_coalescing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
// vertical or ActualText pieces keep their own placement (clips: ClipsJoin).
bool GeometriesJoin(const TextRun& a, const TextRun& b) {
  const TextRun::SourceGeometry* x = a.source_geometry.get();
  const TextRun::SourceGeometry* y = b.source_geometry.get();
  if (x == nullptr || y == nullptr) return x == y;
  return x->vertical == 0 && y->vertical == 0 && x->actual_text == 0 && y->actual_text == 0 &&
         x->font_name == y->font_name && SameAxis(x->x_axis, y->x_axis) && SameAxis(x->y_axis, y->y_axis);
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

// The box the interpreter held against the clip: the glyphs' ink where it is
// known, the run's own box otherwise.
std::array<double, 4> ClipTestBox(const TextRun& run) {
  const TextRun::SourceGeometry* g = run.source_geometry.get();
  if (g != nullptr && g->has_ink_box != 0) return g->ink_box;
  return {run.left, run.top, run.left + run.width, run.top + run.height};
}

// The interpreter's margin for a clip edge that cuts nothing.
constexpr double kClipEdgeTolerance = 0.01;

bool InsideClip(const std::array<double, 4>& box, const std::array<double, 4>& clip) {
  return box[0] >= clip[0] - kClipEdgeTolerance && box[1] >= clip[1] - kClipEdgeTolerance &&
         box[2] <= clip[2] + kClipEdgeTolerance && box[3] <= clip[3] + kClipEdgeTolerance;
}

// The clip a piece was shown under, where the interpreter kept it: one that
// cuts its glyphs, or one that cuts only their descenders.
const std::array<double, 4>* KeptClip(const TextRun& run) {
  const TextRun::SourceGeometry* g = run.source_geometry.get();
  if (g == nullptr || (g->has_clip_rectangle == 0 && g->clips_descenders == 0)) return nullptr;
  return &g->clip_rectangle;
}

// A run drawn exactly keeps its glyphs where they are; the one exactness that
// pieces share is a clip cutting them, as a table cell's clip cuts every
// piece of its text, and such pieces join under that one clip; pieces under
// two clips (two cells) stay apart. A line clip often cuts only the
// descenders, so of one word "stud" is left whole and "y" cut: a piece the
// clip leaves whole joins a piece it cuts, and the joined run keeps the
// clip, which leaves the whole piece as it was.
bool ClipsJoin(const TextRun& a, const TextRun& b) {
  const std::array<double, 4>* x = KeptClip(a);
  const std::array<double, 4>* y = KeptClip(b);
  if (x != nullptr && y != nullptr) return *x == *y && a.glyph_exact == b.glyph_exact;
  if (x == nullptr && y == nullptr) return a.glyph_exact == 0 && b.glyph_exact == 0;
  const TextRun& kept = x != nullptr ? a : b;
  const TextRun& whole = x != nullptr ? b : a;
  return whole.glyph_exact == 0 && (kept.glyph_exact == 0 || kept.source_geometry->has_clip_rectangle != 0) &&
         InsideClip(ClipTestBox(whole), x != nullptr ? *x : *y);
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
  if (!GeometriesJoin(prev, next) || !ClipsJoin(prev, next)) return std::nullopt;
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

namespace {

// Whether equal texts mean equal glyphs. A replacement character tells
// nothing of the glyph it stands for, nor does a control character, which a
// font without usable Unicode often gives every glyph it cannot name: two of
// them may be two different glyphs.
bool TextNamesItsGlyphs(std::string_view text) {
  if (text.find(kReplacementCharacter) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n') return false;
    if (byte == 0x7F) return false;
    // C1 controls, U+0080..U+009F: C2 80..C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
  }
  return true;
}

}  // namespace

bool IsOverprintedCopy(const TextRun& prev, const TextRun& next, std::uint64_t previous_paint_order) {
  if (!prev.text.ends_with(next.text) || !TextNamesItsGlyphs(next.text)) return false;
  const std::optional<LinePlacement> place = PlaceNextPiece(prev, next, previous_paint_order);
  if (!place) return false;
  // The copy ends where the piece it repeats ends, give or take its offset;
  // the offset stays well inside the copy's own width, so the next "l" of
  // "ill", one narrow letter further on, is never taken for a copy.
  const double limit = std::min(kWidestCopyOffset * prev.font_size, kCopyOffsetOfWidth * next.width);
  return std::abs(place->end - prev.width) < limit && std::abs(place->across) < limit;
}

namespace {

// Whether a copy this far along and across the line from the glyphs it
// repeats widens their strokes: the distance, not either side of it, counts,
// as a copy a quarter point off in both directions thickens every stroke.
bool SpreadsInk(double along, double across, double size) {
  return std::hypot(along, across) > kSpreadingCopyOffset * size;
}

// A text's bytes and a grid cell of the copy search: copies share both, or
// lie in one of the eight cells around.
struct CopyCell {
  std::string_view text;
  std::int64_t column = 0;
  std::int64_t row = 0;
  bool operator==(const CopyCell&) const = default;
};

struct CopyCellHash {
  std::size_t operator()(const CopyCell& cell) const {
    const std::size_t h = std::hash<std::string_view>{}(cell.text);
    return h ^ (std::hash<std::int64_t>{}(cell.column) * 0x9E3779B97F4A7C15ULL) ^
           (std::hash<std::int64_t>{}(cell.row) * 0xC2B2AE3D27D4EB4FULL);
  }
};

// The paint orders some runs of a list cover: whether those runs fill every
// paint order between two others, so that nothing else was painted there.
class PaintOrderCover {
 public:
  // `chosen` indexes `runs` in ascending paint order.
  PaintOrderCover(const std::vector<TextRun>& runs, const std::vector<std::size_t>& chosen)
      : orders_(chosen.size()), covered_(chosen.size() + 1, 0) {
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      orders_[k] = runs[chosen[k]].paint_order;
      covered_[k + 1] = covered_[k] + runs[chosen[k]].paint_order_span + 1;
    }
  }

  bool FillsTheGap(std::uint64_t from, std::uint64_t to) const {
    if (to <= from) return false;
    const auto lo = static_cast<std::size_t>(std::upper_bound(orders_.begin(), orders_.end(), from) - orders_.begin());
    const auto hi = static_cast<std::size_t>(std::lower_bound(orders_.begin(), orders_.end(), to) - orders_.begin());
    return hi >= lo && covered_[hi] - covered_[lo] == to - from - 1;
  }

 private:
  std::vector<std::uint64_t> orders_;
  std::vector<std::uint64_t> covered_;
};

// Which runs of a list are copies of another run of it: the same text in
// the same look painted again within 0.3 em (and well inside its own width)
// of where it was first painted. Producers that paint a line several times for a bold look
// often paint it glyph by glyph, a whole line before the next copy, so a copy
// is rarely the run painted just before it; once a list is sorted by place,
// the copies of one glyph stand side by side while their paint orders lie a
// line apart. The first painted run is the one kept, so a shape or picture
// painted between the two, which may cover the first, keeps both. Runs are
// indexed by text and place, so the search stays linear in the runs of the
// list. `graphic_orders` are the paint orders of the page's shapes and
// pictures, ascending; `spread` marks the kept runs whose copies spread
// their ink.
std::vector<bool> FindOverprintedCopies(const std::vector<TextRun>& runs, const std::vector<bool>& pinned,
                                        std::span<const std::uint64_t> graphic_orders, std::vector<bool>& spread) {
  const std::size_t n = runs.size();
  std::vector<bool> copy(n, false);
  spread.assign(n, false);
  if (n < 2) return copy;
  std::vector<std::size_t> by_order(n);
  for (std::size_t i = 0; i < n; ++i) by_order[i] = i;
  std::stable_sort(by_order.begin(), by_order.end(),
                   [&](std::size_t a, std::size_t b) { return runs[a].paint_order < runs[b].paint_order; });
  auto graphic_between = [&](std::uint64_t from, std::uint64_t to) {
    const auto at = std::upper_bound(graphic_orders.begin(), graphic_orders.end(), from);
    return at != graphic_orders.end() && *at < to;
  };
  double cell_size = 0.0;
  for (const TextRun& run : runs) {
    if (std::isfinite(run.font_size)) cell_size = std::max(cell_size, kWidestCopyOffset * run.font_size);
  }
  if (!(cell_size > 0.0)) return copy;
  auto cell_of = [&](const TextRun& run) {
    const double x = run.source_geometry && std::abs(run.rotation) > 0.1 ? run.source_geometry->origin[0] : run.left;
    const double y = run.source_geometry && std::abs(run.rotation) > 0.1 ? run.source_geometry->origin[1] : run.top;
    return CopyCell{run.text, static_cast<std::int64_t>(std::floor(x / cell_size)),
                    static_cast<std::int64_t>(std::floor(y / cell_size))};
  };
  auto placeable = [&](const TextRun& run) {
    return !run.text.empty() && TextNamesItsGlyphs(run.text) &&
           std::isfinite(run.left) && std::isfinite(run.top) && std::abs(run.left) < 1e12 &&
           std::abs(run.top) < 1e12 && !HasContainerOrExactPlacement(run);
  };
  std::unordered_map<CopyCell, std::vector<std::size_t>, CopyCellHash> kept_at;
  kept_at.reserve(n);
  for (const std::size_t i : by_order) {
    const TextRun& run = runs[i];
    if (!placeable(run)) continue;
    const CopyCell cell = cell_of(run);
    const double limit = std::min(kWidestCopyOffset * run.font_size, kCopyOffsetOfWidth * run.width);
    bool found = false;
    if (!pinned[i] && limit > 0.0) {
      for (std::int64_t dc = -1; dc <= 1 && !found; ++dc) {
        for (std::int64_t dr = -1; dr <= 1 && !found; ++dr) {
          const auto at = kept_at.find(CopyCell{run.text, cell.column + dc, cell.row + dr});
          if (at == kept_at.end()) continue;
          for (const std::size_t k : at->second) {
            const TextRun& original = runs[k];
            if (!HaveSameRunStyle(original, run) || !GeometriesJoin(original, run) || !ClipsJoin(original, run)) {
              continue;
            }
            const std::optional<LinePlacement> place = PlaceOnLine(original, run);
            if (!place || !(std::abs(place->start) < limit) || !(std::abs(place->across) < limit)) continue;
            if (graphic_between(LastPaintOrder(original), run.paint_order)) continue;
            copy[i] = found = true;
            if (SpreadsInk(place->start, place->across, original.font_size)) spread[k] = true;
            break;
          }
        }
      }
    }
    if (!found) kept_at[cell].push_back(i);
  }
  return copy;
}

// Where the next run sits on the previous one's line, and whether a gap
// between them is wide enough to read as a word space.
struct JoinGap {
  LinePlacement place;
  bool reads_as_space = false;
};

JoinGap MeasureJoinGap(const TextRun& prev, const TextRun& next) {
  JoinGap join;
  join.place = PlaceOnLine(prev, next).value_or(
      LinePlacement{next.left - prev.left, next.top - prev.top, next.left + next.width - prev.left});
  const double gap = join.place.start - prev.width;
  const double threshold =
      HasUsableSpaceWidth(prev) ? std::max(0.5 * prev.space_width, 0.25) : std::max(0.2 * prev.font_size, 0.5);
  join.reads_as_space = gap >= threshold;
  return join;
}

bool EndsWithBreak(const TextRun& run) { return !run.text.empty() && IsBreakByte(run.text.back()); }
bool StartsWithBreak(const TextRun& run) { return !run.text.empty() && IsBreakByte(run.text.front()); }

// Whether joining the two leaves them inside one word, or gives a word the
// space painted right after it: no space between them, written or seen.
bool JoinsInsideAWord(const TextRun& prev, const TextRun& next) {
  const bool only_breaks = std::all_of(next.text.begin(), next.text.end(), IsBreakByte);
  return !EndsWithBreak(prev) && (only_breaks || !StartsWithBreak(next)) &&
         !MeasureJoinGap(prev, next).reads_as_space;
}

}  // namespace

void MergeTextRun(TextRun& prev, const TextRun& next) {
  const JoinGap join = MeasureJoinGap(prev, next);
  const LinePlacement& place = join.place;
  const double gap = place.start - prev.width;
  const bool space_width = HasUsableSpaceWidth(prev);
  if (join.reads_as_space && !EndsWithBreak(prev) && !StartsWithBreak(next)) {
    const double unit = space_width ? std::max(prev.space_width, 0.25) : std::max(0.5 * prev.font_size, 1.0);
    const double spaces = std::round(gap / unit);  // halves away from zero
    const std::size_t count =
        spaces >= static_cast<double>(kMaxInsertedSpaces) ? kMaxInsertedSpaces
                                                           : std::max<std::size_t>(1, static_cast<std::size_t>(spaces));
    prev.text.append(count, ' ');
  }
  prev.text += next.text;
  // The joined run is painted up to its last piece: a reader of paint order
  // (what was painted between this run and the next) must see that end.
  if (LastPaintOrder(next) > prev.paint_order) {
    prev.paint_order_span = std::max(prev.paint_order_span, LastPaintOrder(next) - prev.paint_order);
  }
  prev.glyph_exact = std::max(prev.glyph_exact, next.glyph_exact);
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
    if (joined->has_clip_rectangle == 0 && joined->clips_descenders == 0 &&
        (tail.has_clip_rectangle != 0 || tail.clips_descenders != 0)) {
      joined->clip_rectangle = tail.clip_rectangle;
      joined->has_clip_rectangle = tail.has_clip_rectangle;
      joined->clips_descenders = tail.clips_descenders;
    }
    if (joined->has_ink_box != 0 && tail.has_ink_box != 0) {
      joined->ink_box = {std::min(joined->ink_box[0], tail.ink_box[0]), std::min(joined->ink_box[1], tail.ink_box[1]),
                         std::max(joined->ink_box[2], tail.ink_box[2]), std::max(joined->ink_box[3], tail.ink_box[3])};
    } else {
      joined->has_ink_box = false;
    }
    prev.source_geometry = std::move(joined);
  }
}

namespace {

// Merges neighbours of one run list in place: the kept runs move down over
// the dropped and merged ones, so the runs are neither moved into a second
// list nor is their old storage released here. A run whose paint order a
// graphic is placed by stays a run of its own, so the graphic keeps its
// place; `drop_empty` removes runs that show nothing; `within_words` joins
// only pieces of one word, and no run drawn glyph by glyph: a cell keeps such
// a run where its own source box, which a joined run no longer has, lets it
// flow.
void CoalesceRunList(std::vector<TextRun>& runs, std::span<const InlineObject> graphics,
                     std::span<const std::uint64_t> graphic_orders, bool drop_empty, bool within_words) {
  auto places_a_graphic = [&](std::uint64_t paint_order) {
    return std::any_of(graphics.begin(), graphics.end(), [&](const InlineObject& graphic) {
      return graphic.before_run_paint_order == paint_order || graphic.after_run_paint_order == paint_order;
    });
  };
  std::vector<bool> anchors(runs.size(), false);
  if (!graphics.empty()) {
    for (std::size_t i = 0; i < runs.size(); ++i) anchors[i] = places_a_graphic(runs[i].paint_order);
  }
  std::vector<bool> spreads;
  const std::vector<bool> copies = FindOverprintedCopies(runs, anchors, graphic_orders, spreads);
  // The copies left out were painted between the runs they repeat and the
  // next ones: a run painted after them follows on as if painted right after.
  std::vector<std::size_t> copy_indexes;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (copies[i]) copy_indexes.push_back(i);
  }
  std::stable_sort(copy_indexes.begin(), copy_indexes.end(),
                   [&](std::size_t a, std::size_t b) { return runs[a].paint_order < runs[b].paint_order; });
  const PaintOrderCover left_out(runs, copy_indexes);
  auto ink_bytes = [](const TextRun& run) {
    return static_cast<std::size_t>(
        std::count_if(run.text.begin(), run.text.end(), [](char c) { return !IsBreakByte(c); }));
  };
  std::size_t kept = 0;
  std::uint64_t previous_paint_order = 0;
  // Of the last kept run: the bytes of its text that spreading copies
  // repeated, and the length its text had when a copy last covered its tail.
  std::size_t spread_bytes = 0, covered_length = 0;
  auto settle_bold = [&](TextRun& run) {
    if (spread_bytes != 0 && spread_bytes >= ink_bytes(run)) run.bold = true;
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    TextRun& run = runs[i];
    // A copy painted over a run of this list adds no text.
    if (copies[i]) continue;
    if (drop_empty && ShowsNothing(run)) continue;
    const std::uint64_t paint_order = run.paint_order;
    if (kept != 0 && previous_paint_order != 0 && !copy_indexes.empty() &&
        left_out.FillsTheGap(previous_paint_order, paint_order)) {
      previous_paint_order = paint_order - 1;
    }
    const std::size_t copied_bytes = spreads[i] ? ink_bytes(run) : 0;
    const bool pinned = !graphics.empty() && (anchors[i] || (kept != 0 && places_a_graphic(runs[kept - 1].paint_order)));
    if (!pinned && kept != 0 && IsOverprintedCopy(runs[kept - 1], run, previous_paint_order)) {
      // The copy adds no text; once its offset spreads the ink, the text it
      // repeats is bold.
      TextRun& original = runs[kept - 1];
      const std::optional<LinePlacement> place = PlaceOnLine(original, run);
      if (SpreadsInk(place->end - original.width, place->across, original.font_size) &&
          covered_length != original.text.size()) {
        spread_bytes += ink_bytes(run);
        covered_length = original.text.size();
      }
    } else if (!pinned && kept != 0 && CanMergeTextRuns(runs[kept - 1], run, previous_paint_order) &&
               (!within_words || (runs[kept - 1].glyph_exact == 0 && run.glyph_exact == 0 &&
                                  JoinsInsideAWord(runs[kept - 1], run)))) {
      MergeTextRun(runs[kept - 1], run);
      spread_bytes += copied_bytes;
    } else {
      if (kept != 0) settle_bold(runs[kept - 1]);
      spread_bytes = copied_bytes;
      covered_length = 0;
      if (kept != i) runs[kept] = std::move(run);
      ++kept;
    }
    previous_paint_order = paint_order + run.paint_order_span;
  }
  if (kept != 0) settle_bold(runs[kept - 1]);
  runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
}

}  // namespace

Page CoalesceTextRuns(Page page) {
  std::vector<std::uint64_t> graphic_orders;
  graphic_orders.reserve(page.shapes.size() + page.images.size());
  for (const Shape& shape : page.shapes) graphic_orders.push_back(shape.paint_order);
  for (const Image& image : page.images) graphic_orders.push_back(image.paint_order);
  std::sort(graphic_orders.begin(), graphic_orders.end());
  CoalesceRunList(page.text_runs, {}, graphic_orders, true, false);
  // Paragraphs and cells hold their runs as painted, one piece per
  // text-showing operator: a producer that places every glyph on its own
  // would give Word a run per letter, and a word kerned in pieces would be
  // fitted piece by piece and seen apart. Their pieces join into words; the
  // words stay runs of their own, so each is fitted to its source place
  // and a renderer's rounding does not gather along a whole line.
  for (Paragraph& paragraph : page.paragraphs) {
    CoalesceRunList(paragraph.runs, paragraph.inline_objects, graphic_orders, false, true);
  }
  for (LayoutTable& table : page.tables) {
    for (LayoutTableCell& cell : table.cells) CoalesceRunList(cell.runs, {}, graphic_orders, false, true);
  }
  return page;
}

}  // namespace nxpdf::layout
