/*
 * Moves opaque fill rectangles from the page's shape list onto the table cell runs they lie
 * behind. Two independent passes walk the cells: one looks for the ground and frame lines around a
 * monospace run, the other for a fill that a row of adjoining runs covers from end to end. Both
 * mark a shape in a removal mask when a run takes it over and erase the marked shapes at the end,
 * so shape indices and references stay valid during the walk. One work budget per pass covers the
 * whole page; when it runs out, the shapes attached so far are still erased and the rest stay on
 * the page.
 */
#include "docx/positioned/cell_shading.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "docx/fonts/run_word_state.h"
#include "docx/positioned/shape_predicates.h"
#include "docx/fonts/word_font_families.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

using layout::Shape;
using layout::TextRun;

// The first limit holds for one frame line after each cut, the second for all lines of a cell
// together. Going over either makes CutFrameLines give nullopt, and the caller then attaches the
// rectangles whole as drawings.
constexpr std::size_t kMaxPiecesPerLine = 64;
constexpr std::size_t kMaxPiecesPerRun = 256;

struct Rect {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
};

Rect BoxOf(const Shape& shape) { return {shape.left, shape.top, shape.width, shape.height}; }

// InkOverlaps reads the geometry without a null check, so this test or an equal one has to come
// before it.
bool HasGlyphBox(const TextRun& run) { return run.source_geometry && run.source_geometry->has_ink_box; }

// The run's glyph ink box overlaps the rectangle (x0, y0, x1, y1) with area.
bool InkOverlaps(const TextRun& run, double x0, double y0, double x1, double y1) {
  const auto& ink = run.source_geometry->ink_box;
  return ink[0] < x1 && ink[2] > x0 && ink[1] < y1 && ink[3] > y0;
}

// A copy of the member over the piece alone.
std::shared_ptr<const Shape> MakePieceShape(const Shape& member, const layout::Box& piece) {
  Shape shape = member;
  SetRectanglePath(shape, piece);
  return MakeSharedShape(shape);
}

// kGoOn covers both a run that took shapes and one that did not; kBudgetSpent alone ends the walk
// over the page.
enum class StepEnd { kGoOn, kBudgetSpent };

// Frame lines cut around every glyph box of the cell; nullopt when a run
// cannot be measured or the lines fall apart into too many pieces.
std::optional<std::vector<std::shared_ptr<const Shape>>> CutFrameLines(const std::vector<Shape>& shapes,
                                                                       const std::vector<std::size_t>& others,
                                                                       const std::vector<TextRun>& cell_runs,
                                                                       WorkBudget& budget, bool& spent) {
  std::vector<std::shared_ptr<const Shape>> made;
  for (std::size_t k : others) {
    const Shape& member = shapes[k];
    std::vector<layout::Box> pieces{{member.left, member.top, member.left + member.width, member.top + member.height}};
    for (const TextRun& r : cell_runs) {
      // Each cut visits every piece made so far, so the charge is the number of pieces and not
      // one.
      if (!budget.Spend(pieces.size())) {
        spent = true;
        return std::nullopt;
      }
      const double s = r.font_size;
      // One run without a usable measurement refuses the whole cell, even if it lies far from the
      // line, because its cut could not be placed. The size test is written in the negative so
      // that it also holds back zero and negative sizes before the division below.
      if (!HasGlyphBox(r) || WordState(r).word_font_settled || !WordState(r).target_advances || !std::isfinite(s) ||
          !(s > 0.0)) {
        return std::nullopt;
      }
      // Word sets the text at the size rounded to half points; the glyphs
      // grow or shrink about the baseline by that much.
      const double half_points = std::round(2.0 * s);
      // The relative size change. For a size of 10.3, twice that rounds to 21 half points, so 10.5
      // / 10.3 - 1 is about 0.019; ink reaching 8 above the baseline then gets about 0.16 more
      // room on top of the fixed 0.25. The floor of 0.5 keeps a tiny size from rounding to
      // nothing.
      const double k_scale = std::fabs(std::max(half_points * 0.5, 0.5) / s - 1.0);
      const auto& ink = r.source_geometry->ink_box;
      const double g = r.source_geometry->baseline_point[1];
      const layout::Box cut{ink[0] - 0.25, ink[1] - 0.25 - std::fabs(g - ink[1]) * k_scale, ink[2] + 0.25,
                             ink[3] + 0.25 + std::fabs(ink[3] - g) * k_scale};
      pieces = SubtractRectangle(pieces, cut);
      // Tested after each cut, so the list cannot keep growing through the remaining runs of the
      // cell.
      if (pieces.size() > kMaxPiecesPerLine) return std::nullopt;
    }
    // A line wholly covered by glyph boxes has no pieces left and adds nothing, which is not a
    // failure.
    for (const layout::Box& piece : pieces) made.push_back(MakePieceShape(member, piece));
  }
  if (made.size() > kMaxPiecesPerRun) return std::nullopt;
  return made;
}

// One monospace cell run: finds its background, grows it over abutting
// pieces of the same colour, collects the members and attaches them.
StepEnd ShadeCellRun(std::vector<Shape>& shapes, layout::LayoutTableCell& cell, std::size_t run_index,
                     ShapeRemovalMask& mask, WorkBudget& budget) {
  TextRun& run = cell.runs[run_index];
  // The order matters: source_geometry is dereferenced here and below without a null check, so the
  // function relies on IsPlainTextRun to have turned away runs without it.
  if (!IsPlainTextRun(run) || !IsMonospaceFamily(run.source_geometry->font_name)) return StepEnd::kGoOn;
  const double baseline = layout::RunBaseline(run);
  const double fs = run.font_size;
  const auto& ink = run.source_geometry->ink_box;

  // Among the rectangles that fit, the one with the largest area becomes the ground; on equal
  // areas the earlier in the list stays.
  std::optional<std::size_t> background;
  double largest = 0.0;
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    if (!budget.Spend()) return StepEnd::kBudgetSpent;
    const Shape& s = shapes[k];
    if (mask.IsMarked(k) || !IsOpaqueFillRectangle(s) || !(s.paint_order < run.paint_order)) continue;
    const Rect b = BoxOf(s);
    // The bounds scale with the font size. At size 10 the rectangle may be 8 to 18 high and at
    // most 320 wide, must start within 0.75 of the run's left edge and may reach at most 6 past
    // its right edge. The glyph ink has to lie inside it up to 0.25, and the baseline strictly
    // within its height.
    const bool fits = b.height >= 0.8 * fs && b.height <= 1.8 * fs && run.width <= b.width + 0.25 &&
                      b.width <= 32.0 * fs && std::fabs(b.x - run.left) <= 0.75 &&
                      b.Right() - (run.left + run.width) <= 0.6 * fs && ink[0] >= b.x - 0.25 &&
                      ink[1] >= b.y - 0.25 && ink[2] <= b.Right() + 0.25 && ink[3] <= b.Bottom() + 0.25 &&
                      b.y <= baseline && baseline <= b.Bottom();
    if (!fits) continue;
    const double area = b.width * b.height;
    if (!background || area > largest) {
      background = k;
      largest = area;
    }
  }
  if (!background) return StepEnd::kGoOn;
  // A reference into the page's shapes; it stays valid because shapes are marked here and erased
  // by the caller after the walk.
  const Shape& ground = shapes[*background];

  // One pass in list order, where each accepted piece widens the union at once and so lets the
  // next one join. With the union at 100 to 150, a piece from 150.5 to 180 joins, and after it a
  // piece from 180 to 200, provided both stay within the run's own width and the 0.6 em allowed
  // past it.
  Rect u = BoxOf(ground);
  for (const Shape& s : shapes) {
    if (!budget.Spend()) return StepEnd::kBudgetSpent;
    if (!IsOpaqueFillRectangle(s) || !(s.paint_order < run.paint_order) || s.fill_rgb != ground.fill_rgb) continue;
    const Rect b = BoxOf(s);
    if (b.y >= u.y - 0.75 && b.Bottom() <= u.Bottom() + 0.75 && b.x >= run.left - 0.75 &&
        b.Right() <= run.left + run.width + 0.6 * fs && b.x <= u.Right() + 0.75 && b.Right() >= u.x - 0.75) {
      const double x0 = std::min(u.x, b.x), y0 = std::min(u.y, b.y);
      const double x1 = std::max(u.Right(), b.Right()), y1 = std::max(u.Bottom(), b.Bottom());
      u = {x0, y0, x1 - x0, y1 - y0};
    }
  }

  std::vector<std::size_t> members;
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    if (!budget.Spend()) return StepEnd::kBudgetSpent;
    const Shape& s = shapes[k];
    // The mask keeps a rectangle taken by an earlier run from being attached a second time.
    if (mask.IsMarked(k) || !IsOpaqueFillRectangle(s)) continue;
    const Rect b = BoxOf(s);
    if (!(b.x >= u.x - 0.75 && b.y >= u.y - 0.75 && b.Right() <= u.Right() + 0.75 && b.Bottom() <= u.Bottom() + 0.75)) {
      continue;
    }
    // A rectangle of another colour counts as part of the frame when it is at most 0.75 thick and
    // lies near a side of the union. The top side accepts a distance below 3.5, the other three
    // below 0.75. Any other differently coloured rectangle stays on the page.
    const bool edge = std::min(b.width, b.height) <= 0.75 &&
                      (std::fabs(b.x - u.x) < 0.75 || std::fabs(b.y - u.y) < 3.5 ||
                       std::fabs(b.Right() - u.Right()) < 0.75 || std::fabs(b.Bottom() - u.Bottom()) < 0.75);
    if (s.fill_rgb != ground.fill_rgb && !edge) continue;
    // Paint laid over glyphs painted before it hides them: such a group is
    // not a background.
    for (const TextRun& r : cell.runs) {
      if (!budget.Spend()) return StepEnd::kBudgetSpent;
      // The rectangle is shrunk by 0.05 on each side so that ink that merely touches its edge does
      // not count. Giving up here leaves the page unchanged for this run, since nothing is
      // attached or marked until all members are known.
      if (r.paint_order <= s.paint_order && HasGlyphBox(r) &&
          InkOverlaps(r, b.x + 0.05, b.y + 0.05, b.Right() - 0.05, b.Bottom() - 0.05)) {
        return StepEnd::kGoOn;
      }
    }
    members.push_back(k);
  }
  // The order of painting decides which member covers which, so the attached list has to keep it;
  // the stable sort leaves equal orders in page order.
  std::ranges::stable_sort(members, {}, [&](std::size_t k) { return shapes[k].paint_order; });

  // Attaching and marking belong together: an attached but unmarked shape would remain on the page
  // as well, and a marked but unattached one would be lost.
  const auto attach_as_drawing = [&] {
    for (std::size_t k : members) {
      run.decoration_shapes.push_back(MakeSharedShape(shapes[k]));
      mask.Mark(k);
    }
  };
  if (!cell.has_shading) {
    attach_as_drawing();
    return StepEnd::kGoOn;
  }
  // The members in the ground's colour are replaced by the run shading, so just the differently
  // coloured frame lines need cutting.
  std::vector<std::size_t> others;
  for (std::size_t k : members) {
    if (shapes[k].fill_rgb != ground.fill_rgb) others.push_back(k);
  }
  bool spent = false;
  auto pieces = CutFrameLines(shapes, others, cell.runs, budget, spent);
  // nullopt stands for both an exhausted budget and lines that cannot be cut, so the flag has to
  // be read first. Nothing is marked yet, and the members of this run stay on the page.
  if (spent) return StepEnd::kBudgetSpent;
  if (!pieces) {
    attach_as_drawing();
    return StepEnd::kGoOn;
  }
  run.shading_color = ground.fill_rgb;
  run.has_shading = true;
  run.shading_pieces = std::move(*pieces);
  // All members are marked, including those in the ground's colour, because the shading now paints
  // their area.
  for (std::size_t k : members) mask.Mark(k);
  return StepEnd::kGoOn;
}

// Half of the border's width is taken as lying inside the cell, so a border 1.0 wide moves the
// edge in by 0.5. An absent or very thin border still gives 0.05.
double BorderInset(const layout::CellBorder& border) {
  return border.present ? std::max(0.5 * border.width, 0.05) : 0.05;
}

// With both spans equal to 1 and no merge, one column width and one row height give the cell's
// rectangle, which AttachRuledCellFills relies on.
bool IsSimpleCell(const layout::LayoutTableCell& cell) {
  return !cell.has_shading && !cell.continues_vertical_merge && !cell.covered_by_horizontal_merge &&
         cell.column_span == 1 && cell.row_span == 1;
}

// A run painted before the fill: harmless only when its glyphs, measured
// exactly, stay clear of the fill.
bool EarlierRunStaysClear(const TextRun& run, const Rect& b) {
  const auto& geometry = run.source_geometry;
  if (!geometry || !geometry->has_ink_box || geometry->vertical || geometry->has_clip_rectangle ||
      WordState(run).word_font_settled || !(std::fabs(run.rotation) < 0.01)) {
    return false;
  }
  // The ink box describes the source text, so it speaks for this run only if the run still holds
  // that same text and geometry.
  if (!run.source_text || run.source_text->geometry != geometry || run.source_text->text != run.text) return false;
  const auto& ink = geometry->ink_box;
  // Needed before the overlap test: comparisons with NaN are false, so a NaN edge would read as no
  // overlap and the run would pass as clear.
  if (!std::ranges::all_of(ink, [](double v) { return std::isfinite(v); })) return false;
  return !InkOverlaps(run, b.x - 0.25, b.y - 0.25, b.Right() + 0.25, b.Bottom() + 0.25);
}

// A run painted after the fill whose text and place are those the PDF
// showed, on the baseline.
bool IsExactRowRun(const TextRun& run) {
  const auto& geometry = run.source_geometry;
  if (!geometry || geometry->vertical || geometry->has_clip_rectangle) return false;
  if (run.is_annotation_text || run.glyph_exact || run.container_wrap || run.container_fill.present ||
      run.container_border.present || run.vertical_align != 0 || !(std::fabs(run.rotation) <= 0.01)) {
    return false;
  }
  if (run.text.find_first_of("\r\n\t") != std::string::npos) return false;
  const layout::SourceTextSlice slice = layout::SliceSourceText(run, run.text);
  if (slice.match != layout::SourceTextMatch::Exact || !slice.source_text) return false;
  const auto& source = *slice.source_text;
  // The source text must match as a whole and in place: a run cut from a longer source text, or
  // moved or stretched since, is refused.
  return source.geometry == geometry && source.text == run.text && std::fabs(source.left - run.left) <= 1e-7 &&
         std::fabs(source.width - run.width) <= 1e-7;
}

enum class FillVerdict { kStays, kAttached, kBudgetSpent };

// Goes through the runs that meet the fill. A run painted earlier must stay clear of it, one
// painted later must fit the row, and a single failure leaves the fill on the page. The accepted
// runs must then cover the fill from left to right without a gap.
FillVerdict AttachFillToRow(const Shape& shape, std::vector<TextRun>& runs, WorkBudget& budget) {
  const Rect b = BoxOf(shape);
  // The pointers into the cell's runs hold because the vector itself is not resized here.
  std::vector<TextRun*> accepted;
  double previous_baseline = 0.0;
  for (TextRun& run : runs) {
    if (!budget.Spend()) return FillVerdict::kBudgetSpent;
    if (run.left >= b.Right() - 0.25 || b.x + 0.25 >= run.left + run.width || run.top >= b.Bottom() ||
        b.y >= run.top + run.height) {
      continue;
    }
    if (run.paint_order == 0) return FillVerdict::kStays;
    if (run.paint_order <= shape.paint_order) {
      if (!EarlierRunStaysClear(run, b)) return FillVerdict::kStays;
      continue;
    }
    const double centre = run.left + run.width / 2.0;
    // A later run whose centre lies outside the fill belongs to a neighbour that merely leans in;
    // it neither joins the row nor rules the fill out.
    if (!(centre > b.x && centre < b.Right())) continue;
    const double baseline = layout::RunBaseline(run);
    // The baseline is compared with the run accepted just before, in list order. At size 10 the
    // fill may be at most 18 high and 320 wide.
    const bool fits = IsExactRowRun(run) && std::isfinite(baseline) &&
                      (accepted.empty() || std::fabs(baseline - previous_baseline) <= 0.25) && b.y <= baseline &&
                      baseline <= b.Bottom() && run.left >= b.x - 1.0 && run.left + run.width <= b.Right() + 1.0 &&
                      b.height <= 1.8 * run.font_size && b.width <= 32.0 * run.font_size;
    if (!fits) return FillVerdict::kStays;
    previous_baseline = baseline;
    accepted.push_back(&run);
  }
  if (accepted.size() < 2) return FillVerdict::kStays;
  std::ranges::stable_sort(accepted, {}, [](const TextRun* run) { return run->left; });
  // The row has to cover the fill. For a fill from 100 to 200, runs at 100.4 to 150 and 150.3 to
  // 199.5 pass with differences of 0.4, 0.3 and 0.5; a gap of 0.6 between them would fail.
  if (!(std::fabs(accepted.front()->left - b.x) <= 1.0)) return FillVerdict::kStays;
  for (std::size_t i = 1; i < accepted.size(); ++i) {
    const TextRun& before = *accepted[i - 1];
    if (!(std::fabs(accepted[i]->left - (before.left + before.width)) <= 0.5)) return FillVerdict::kStays;
  }
  const TextRun& last = *accepted.back();
  if (!(std::fabs(last.left + last.width - b.Right()) <= 1.0)) return FillVerdict::kStays;
  accepted.front()->decoration_shapes.push_back(MakeSharedShape(shape));
  return FillVerdict::kAttached;
}

}  // namespace

std::vector<layout::Box> SubtractRectangle(const std::vector<layout::Box>& pieces, const layout::Box& c) {
  std::vector<layout::Box> out;
  // A hit rectangle yields up to four strips in place of one, hence three more than before when a
  // single one is hit.
  out.reserve(pieces.size() + 3);
  for (const layout::Box& p : pieces) {
    const double a = std::max(p.left, c.left), b = std::max(p.top, c.top);
    const double e = std::min(p.right, c.right), f = std::min(p.bottom, c.bottom);
    // Rectangles that merely share an edge do not overlap and stay whole.
    if (!(a < e) || !(b < f)) {
      out.push_back(p);
      continue;
    }
    // Top and bottom strips take the full width and the side strips just the height of the
    // overlap, so no two strips overlap. Cutting 40 to 60 by 2 to 8 out of 0 to 100 by 0 to 10
    // leaves full-width strips at heights 0 to 2 and 8 to 10, and side strips 0 to 40 and 60 to
    // 100 at heights 2 to 8.
    const layout::Box strips[] = {
        {p.left, p.top, p.right, b}, {p.left, f, p.right, p.bottom}, {p.left, b, a, f}, {e, b, p.right, f}};
    for (const layout::Box& s : strips) {
      if (s.left < s.right && s.top < s.bottom) out.push_back(s);
    }
  }
  return out;
}

void AttachCellRunShading(layout::Page& page) {
  if (page.shapes.size() > kMaxDecorationShapes) return;
  ShapeRemovalMask mask(page.shapes.size());
  WorkBudget budget;
  for (layout::LayoutTable& table : page.tables) {
    for (layout::LayoutTableCell& cell : table.cells) {
      for (std::size_t r = 0; r < cell.runs.size(); ++r) {
        if (ShadeCellRun(page.shapes, cell, r, mask, budget) == StepEnd::kBudgetSpent) {
          // The marked shapes already belong to runs, so they must leave the page even when the
          // walk stops early, or they would be there twice.
          mask.EraseMarked(page.shapes);
          return;
        }
      }
    }
  }
  mask.EraseMarked(page.shapes);
}

void AttachRuledCellFills(layout::Page& page) {
  if (page.shapes.size() > kMaxDecorationShapes) return;
  ShapeRemovalMask mask(page.shapes.size());
  WorkBudget budget;
  for (layout::LayoutTable& table : page.tables) {
    const std::size_t columns = table.column_widths.size();
    const std::size_t rows = table.row_heights.size();
    // The cells are addressed by row and column below, which needs a full grid with one entry per
    // position.
    if (columns == 0 || table.cells.size() != columns * rows) continue;
    double top = table.top;
    for (std::size_t r = 0; r < rows; ++r) {
      double left = table.left;
      for (std::size_t c = 0; c < columns; ++c) {
        layout::LayoutTableCell& cell = table.cells[r * columns + c];
        const double right = left + table.column_widths[c];
        const double bottom = top + table.row_heights[r];
        if (IsSimpleCell(cell)) {
          // The fill must lie inside the borders. In a cell starting at 100 with a left border 1.0
          // wide, x0 is 100.5, and a fill starting at 100.2 is left alone.
          const double x0 = left + BorderInset(cell.left_border), y0 = top + BorderInset(cell.top_border);
          const double x1 = right - BorderInset(cell.right_border), y1 = bottom - BorderInset(cell.bottom_border);
          for (std::size_t k = 0; k < page.shapes.size(); ++k) {
            if (!budget.Spend()) {
              mask.EraseMarked(page.shapes);
              return;
            }
            const Shape& s = page.shapes[k];
            // Requiring more than 2.0 in both directions keeps rules and border lines from being
            // taken for fills.
            if (mask.IsMarked(k) || !IsOpaqueFillRectangle(s) || !(s.width > 2.0) || !(s.height > 2.0)) continue;
            if (!(s.left >= x0 && s.top >= y0 && s.left + s.width <= x1 && s.top + s.height <= y1)) continue;
            const FillVerdict verdict = AttachFillToRow(s, cell.runs, budget);
            if (verdict == FillVerdict::kBudgetSpent) {
              mask.EraseMarked(page.shapes);
              return;
            }
            if (verdict == FillVerdict::kAttached) mask.Mark(k);
          }
        }
        left = right;
      }
      top += table.row_heights[r];
    }
  }
  mask.EraseMarked(page.shapes);
}

}  // namespace nxpdf::docx
