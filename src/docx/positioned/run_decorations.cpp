#include "docx/positioned/run_decorations.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <optional>

#include "docx/fonts/word_font_families.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/structure/link_regions.h"
#include "layout/analysis/tables/rule_lines.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

using layout::Shape;
using layout::TextRun;

bool IsOpaqueFill(const Shape& shape) {
  return shape.fills && !shape.strokes && shape.fill_alpha == 1.0 && shape.fill_shape_alpha == 1.0;
}

// The stroked-line test counts lead bytes: a broken sequence still counts
// each byte that starts a character.
std::uint64_t CountLeadBytes(std::string_view text) {
  return static_cast<std::uint64_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool IsMonospaceRun(const TextRun& run) {
  return IsMonospaceFamily(run.font_family) ||
         (run.source_geometry && IsMonospaceFamily(run.source_geometry->font_name));
}

// A stroked hairline under or through exactly one run of its colour and
// width becomes that run's underline or strike-through.
bool ConvertStrokedLine(const Shape& shape, std::span<TextRun* const> runs) {
  if (shape.path.size() != 2 || !(shape.height <= 0.01) || !(shape.stroke_width > 0.0) ||
      !(shape.stroke_width <= 1.0) || shape.stroke_alpha != 1.0 || !shape.dash.empty()) {
    return false;
  }
  TextRun* found = nullptr;
  bool strike = false;
  for (TextRun* run : runs) {
    if (!IsPlainTextRunOfAnyInk(*run) || run->fill_color != shape.stroke_rgb) continue;
    if (!(std::fabs(run->left - shape.left) <= 0.25) || !(std::fabs(run->width - shape.width) <= 0.25)) continue;
    if (CountLeadBytes(run->text) < 2) continue;
    const double d = shape.top - layout::RunBaseline(*run);
    const double size = run->font_size;
    const bool under = d >= 0.02 && d <= 0.3 * size;
    const bool through = d >= -0.5 * size && d <= -0.15 * size;
    if (!under && !through) continue;
    // Two runs the line could belong to: it is nobody's decoration.
    if (found != nullptr) return false;
    found = run;
    strike = !under;
  }
  if (found == nullptr) return false;
  if (strike) {
    found->strikethrough = true;
  } else {
    found->underline = true;
  }
  return true;
}

// An opaque rectangle behind one row of runs becomes their shading; thin
// rectangles of one colour framing it become their border.
bool ConvertHighlight(std::vector<Shape>& shapes, std::size_t index, std::span<TextRun* const> runs,
                      std::span<TextRun* const> paragraph_runs, ShapeRemovalMask& mask) {
  const Shape& shape = shapes[index];
  if (!IsOpaqueFill(shape)) return false;
  const std::optional<layout::Box> rect = layout::ShapePathBounds(shape);
  if (!rect) return false;
  const double sx = rect->left, sy = rect->top, sw = rect->right - rect->left, sh = rect->bottom - rect->top;
  if (!(sw >= 2.0) || !(sh >= 2.0)) return false;

  std::vector<TextRun*> accepted;
  double left = 0.0, right = 0.0, previous_baseline = 0.0;
  for (TextRun* run : runs) {
    const bool touches = run->left < sx + sw - 0.25 && run->left + run->width > sx + 0.25 && run->top < sy + sh &&
                         run->top + run->height > sy;
    if (!touches) continue;
    const double baseline = layout::RunBaseline(*run);
    const bool fits = IsPlainTextRun(*run) && run->paint_order > shape.paint_order && run->left >= sx - 0.25 &&
                      run->left + run->width <= sx + sw + 0.25 && sh <= 1.8 * run->font_size &&
                      sw <= 32.0 * run->font_size &&
                      (accepted.empty() || std::fabs(baseline - previous_baseline) <= 0.25);
    if (!fits) return false;
    left = accepted.empty() ? run->left : std::min(left, run->left);
    right = accepted.empty() ? run->left + run->width : std::max(right, run->left + run->width);
    previous_baseline = baseline;
    accepted.push_back(run);
  }
  if (accepted.empty() || !(std::fabs(left - sx) <= 1.0) || !(std::fabs(right - (sx + sw)) <= 1.0)) return false;

  std::vector<std::size_t> borders;
  double border_width = 0.0;
  for (std::size_t j = 0; j < shapes.size(); ++j) {
    const Shape& line = shapes[j];
    if (j == index || mask.IsMarked(j) || !line.fills || line.strokes || line.fill_alpha != 1.0) continue;
    const double thickness = std::min(line.width, line.height);
    if (!(thickness <= 1.0) || !(line.left >= sx - 1.0) || !(line.top >= sy - 1.0) ||
        !(line.left + line.width <= sx + sw + 1.0) || !(line.top + line.height <= sy + sh + 1.0) ||
        !layout::ShapePathBounds(line)) {
      continue;
    }
    // A frame side runs along an edge; a bar inside the fill (an underline
    // or strike of the highlighted text) is no side and no reason to give
    // the highlight up.
    const bool horizontal = line.width >= line.height;
    const bool along_edge =
        horizontal ? std::fabs(line.top - sy) <= 1.0 || std::fabs(line.top + line.height - (sy + sh)) <= 1.0
                   : std::fabs(line.left - sx) <= 1.0 || std::fabs(line.left + line.width - (sx + sw)) <= 1.0;
    if (!along_edge) continue;
    if (!borders.empty() && line.fill_rgb != shapes[borders.front()].fill_rgb) return false;
    border_width = std::max(border_width, thickness);
    borders.push_back(j);
  }

  const bool framed = borders.size() >= 4;
  const bool monospace_frame = framed && std::ranges::all_of(accepted, [&](const TextRun* run) {
    const std::uint64_t points = layout::CountUtf8CodePoints(run->text);
    return points != 0 && std::ranges::binary_search(paragraph_runs, run) &&
           run->source_geometry->glyph_count == points && IsMonospaceRun(*run);
  });
  if (monospace_frame) {
    // Code framed as a box keeps its drawing: Word cannot box monospace text
    // the same way, so the frame travels with the row's first run.
    TextRun* first = accepted.front();
    for (TextRun* run : accepted) {
      if (run->left < first->left) first = run;
    }
    std::vector<std::size_t> members = borders;
    members.push_back(index);
    std::ranges::stable_sort(members, {}, [&](std::size_t k) { return shapes[k].paint_order; });
    for (std::size_t k : members) {
      first->decoration_shapes.push_back(MakeSharedShape(shapes[k]));
      mask.Mark(k);
    }
    return true;
  }
  for (TextRun* run : accepted) {
    run->shading_color = shape.fill_rgb;
    run->has_shading = true;
    if (framed) {
      run->run_border_color = shapes[borders.front()].fill_rgb;
      run->has_run_border = true;
      run->run_border_width = border_width;
    }
  }
  if (framed) {
    for (std::size_t k : borders) mask.Mark(k);
  }
  mask.Mark(index);
  return true;
}

}  // namespace

std::vector<TextRun*> CollectDecoratableRuns(layout::Page& page) {
  std::vector<TextRun*> runs;
  for (TextRun& run : page.text_runs) runs.push_back(&run);
  for (layout::Paragraph& paragraph : page.paragraphs) {
    for (TextRun& run : paragraph.runs) runs.push_back(&run);
  }
  for (layout::LayoutTable& table : page.tables) {
    for (layout::LayoutTableCell& cell : table.cells) {
      for (TextRun& run : cell.runs) runs.push_back(&run);
    }
  }
  return runs;
}

bool ConvertBarToUnderline(const Shape& bar, std::span<TextRun* const> runs, WorkBudget& budget) {
  if (!IsOpaqueFill(bar) || !layout::ShapePathBounds(bar)) return false;
  const double bx = bar.left, by = bar.top, bw = bar.width, bh = bar.height;
  if (!std::isfinite(bx) || !std::isfinite(by) || !std::isfinite(bw) || !std::isfinite(bh)) return false;
  if (!(bh > 0.0) || !(bh <= 1.0) || !(bw >= std::max(4.0 * bh, 2.0))) return false;

  // A bar lies under the row (an underline) or through its middle (a
  // strike-through); every run it reaches must lie the same way.
  enum class Place { kNone, kUnder, kThrough };
  const auto place_of = [&](double d, double size) {
    if (d >= 0.02 && d <= 0.3 * size) return Place::kUnder;
    if (d >= -0.5 * size && d <= -0.15 * size) return Place::kThrough;
    return Place::kNone;
  };
  struct Reached {
    TextRun* run = nullptr;
    double left = 0.0;  // of the characters over the bar
    double right = 0.0;
  };
  std::vector<Reached> accepted;
  std::uint64_t code_points = 0;
  double previous_baseline = 0.0;
  Place place = Place::kNone;
  for (TextRun* run : runs) {
    if (!budget.Spend()) return false;
    const double baseline = layout::RunBaseline(*run);
    if (run->left >= bx + bw - 0.01 || bx + 0.01 >= run->left + run->width) continue;
    const Place here = place_of(by - baseline, run->font_size);
    if (here == Place::kNone) continue;
    // The bar reaches the characters whose middles it passes; one that ends
    // a hair into the word space before the bar is not under it.
    const std::vector<layout::CharacterSpan> spans = layout::CharacterSpans(*run);
    const layout::CoveredCharacters covered = layout::CharactersUnder(spans, bx, bx + bw);
    if (covered.first == covered.last) continue;
    // Characters outside it may only be the marks and spaces at the run's
    // ends (the full stop after an underlined word), which Word then
    // underlines with the word.
    const auto only_marks = [&](std::size_t from, std::size_t to) {
      return std::all_of(spans.begin() + static_cast<std::ptrdiff_t>(from), spans.begin() + static_cast<std::ptrdiff_t>(to),
                         [&](const layout::CharacterSpan& c) {
                           const auto byte = static_cast<unsigned char>(run->text[c.begin]);
                           return c.end == c.begin + 1 && (byte == ' ' || std::ispunct(byte) != 0);
                         });
    };
    const bool whole = covered.first == 0 && covered.last == spans.size();
    const double inside_left = whole ? run->left : spans[covered.first].x0;
    const double inside_right = whole ? run->left + run->width : spans[covered.last - 1].x1;
    const bool under = here == Place::kUnder;
    // An underline may have a colour of its own; a strike-through is the
    // text's colour, as Word draws it.
    const bool usable = IsPlainTextRunOfAnyInk(*run) && run->has_fill && !run->has_stroke && run->fill_alpha == 1.0 &&
                        run->rich_text_spans.empty() && (under || run->fill_color == bar.fill_rgb) &&
                        (place == Place::kNone || here == place) && std::isfinite(baseline) &&
                        std::isfinite(run->font_size) && std::isfinite(run->left) && std::isfinite(run->width) &&
                        inside_left >= bx - 0.25 && inside_right <= bx + bw + 0.25 && only_marks(0, covered.first) &&
                        only_marks(covered.last, spans.size()) &&
                        (accepted.empty() || std::fabs(baseline - previous_baseline) <= 0.25);
    if (!usable) return false;
    // Text painted over an underline must not reach into it, or the bar is
    // a strike or a box rather than an underline; text whose ink is unknown
    // cannot show that.
    if (under && run->paint_order > bar.paint_order &&
        (!run->source_geometry->has_ink_box || !(run->source_geometry->ink_box[3] <= by + 0.01))) {
      return false;
    }
    place = here;
    previous_baseline = baseline;
    code_points += covered.last - covered.first;
    accepted.push_back({run, inside_left, inside_right});
  }
  if (accepted.empty() || code_points < 2) return false;
  std::ranges::stable_sort(accepted, {}, [](const Reached& reached) { return reached.left; });
  // The bar runs on under the word spaces, which are no runs of their own:
  // between runs, and before the first or after the last, it may pass a gap
  // of up to half an em (a word space) but no wider one.
  const auto word_gap = [](const TextRun& run) { return 0.5 * run.font_size; };
  double end = bx;
  double allowed = std::max(0.25, word_gap(*accepted.front().run));
  for (const Reached& reached : accepted) {
    const double gap = reached.left - end;
    if (!(gap >= -0.25 && gap <= std::max(0.25, std::min(allowed, word_gap(*reached.run))))) return false;
    end = std::max(end, reached.right);
    allowed = word_gap(*reached.run);
  }
  const double tail = bx + bw - end;
  if (!(tail >= -0.25 && tail <= std::max(0.25, allowed))) return false;
  for (const Reached& reached : accepted) {
    TextRun* run = reached.run;
    if (place == Place::kThrough) {
      run->strikethrough = true;
      continue;
    }
    run->underline = true;
    if (run->fill_color != bar.fill_rgb) {
      run->has_underline_color = true;
      run->underline_color = bar.fill_rgb;
    }
  }
  return true;
}

void ConvertShapesToRunDecorations(layout::Page& page) {
  if (page.shapes.size() > kMaxDecorationShapes) return;
  const std::vector<TextRun*> runs = CollectDecoratableRuns(page);
  std::vector<TextRun*> paragraph_runs;
  for (layout::Paragraph& paragraph : page.paragraphs) {
    for (TextRun& run : paragraph.runs) paragraph_runs.push_back(&run);
  }
  // The framed-code case looks runs up by address.
  std::ranges::sort(paragraph_runs);
  ShapeRemovalMask mask(page.shapes.size());
  WorkBudget budget;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    const Shape& shape = page.shapes[i];
    if (shape.analysis_excluded || shape.paint_order == 0 || shape.blend_mode != layout::kBlendNormal) continue;
    if (ConvertBarToUnderline(shape, runs, budget)) {
      mask.Mark(i);
      continue;
    }
    if (shape.strokes) {
      if (!shape.fills && ConvertStrokedLine(shape, runs)) mask.Mark(i);
      continue;
    }
    ConvertHighlight(page.shapes, i, runs, paragraph_runs, mask);
  }
  mask.EraseMarked(page.shapes);
}

}  // namespace nxpdf::docx
