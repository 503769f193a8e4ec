/*
 * Pairs a fill shape with the stroke shape that follows it, renders both into a cropped PNG and
 * looks for a one-line paragraph with room for the picture beside or between its runs. Geometry
 * and paint order propose candidate owners; a single candidate with no foreign paint in between
 * takes the picture inline, and otherwise it becomes a picture of the page. Pairs share one pixel
 * budget, spent in shape order. Used shapes and loose runs are only marked while the loop runs and
 * are erased at the end, so indices stay valid throughout.
 */
#include "docx/positioned/outline_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "layout/analysis/page_repair.h"
#include "image/encoded_image.h"
#include "layout/analysis/text_lines.h"
#include "pdf/raster/outline_rasterizer.h"

namespace nxpdf::docx {

namespace {

constexpr std::uint64_t kOutlinePixelLimit = 524'288;
constexpr std::uint64_t kOutlineByteLimit = 4'194'304;
constexpr std::size_t kPageElementLimit = 10'000;
constexpr const char* kVectorWarning = "Outline composition retained vector paint: ";

// Exact comparison, with no tolerance. A NaN coordinate equals nothing, itself included, so a path
// that holds one never matches.
bool SameElements(const std::vector<layout::PathElement>& a, const std::vector<layout::PathElement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (x.kind != y.kind || !(x.x1 == y.x1) || !(x.y1 == y.y1) || !(x.x2 == y.x2) || !(x.y2 == y.y2) ||
        !(x.x3 == y.x3) || !(x.y3 == y.y3)) {
      return false;
    }
  }
  return true;
}

bool IsOutlinePair(const layout::Shape& fill, const layout::Shape& stroke) {
  if (!fill.fills || fill.strokes || !stroke.strokes || stroke.fills) return false;
  if (fill.analysis_excluded || stroke.analysis_excluded) return false;
  // Order 0 means no known place in the paint sequence. The stroke must come directly after the
  // fill, so nothing can be painted between the two halves that the picture merges.
  if (fill.paint_order == 0 || stroke.paint_order != fill.paint_order + 1) return false;
  if (fill.path.size() < 16 || fill.path.size() > 2048 || !SameElements(fill.path, stroke.path)) return false;
  if (fill.blend_mode != layout::kBlendNormal || stroke.blend_mode != layout::kBlendNormal) return false;
  if (fill.fill_alpha != 1.0 || fill.fill_shape_alpha != 1.0 || stroke.stroke_alpha != 1.0 ||
      stroke.stroke_shape_alpha != 1.0) {
    return false;
  }
  // These bounds also limit the margin added around the picture: half of width 1 times miter limit
  // 20 gives at most 10 points.
  return std::isfinite(stroke.miter_limit) && stroke.miter_limit >= 1.0 && stroke.miter_limit <= 20.0 &&
         std::isfinite(stroke.stroke_width) && stroke.stroke_width > 0.0 && stroke.stroke_width <= 1.0 &&
         stroke.dash.empty();
}

// One possible place for a picture. `copy` is the paragraph as it would be written back, already
// sorted and perhaps extended by the loose run at index `looseRun`. Of `beforeRun` and `afterRun`,
// one holds the paint order of the neighbouring run and the other stays 0.
struct Candidate {
  std::size_t paragraph = 0;
  std::optional<std::size_t> looseRun;
  layout::Paragraph copy;
  std::uint64_t beforeRun = 0;
  std::uint64_t afterRun = 0;
  double baseline = 0.0;
};

// The band every one-line owner's first run lies in: effective baselines
// and the largest size over the paragraph's runs. A picture outside it can
// fail no owner test that the paragraph would pass, so the paragraph is not
// copied and sorted for it.
struct OwnerBand {
  // An unusable band rules nothing out, so the paragraph goes on to the full test.
  bool usable = false;
  double lowest = 0.0, highest = 0.0, size = 0.0;
};

OwnerBand BandOf(const layout::Paragraph& p) {
  OwnerBand band{true, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0};
  for (const layout::TextRun& r : p.runs) {
    const double b = layout::EffectiveBaseline(r);
    // One non-finite value makes the whole band unusable, since minimum and maximum could no
    // longer be relied on to enclose the first run.
    if (!std::isfinite(b) || !std::isfinite(r.font_size)) return {};
    band.lowest = std::min(band.lowest, b);
    band.highest = std::max(band.highest, b);
    band.size = std::max(band.size, r.font_size);
  }
  return band;
}

bool OutsideBand(const OwnerBand& band, double top, double bottom, double width, double height) {
  if (!band.usable) return false;
  // With both baselines at 100 and size 10, a picture is outside when it is taller than 16, wider
  // than 160, starts above 87 or ends below 104.
  return height > 1.6 * band.size || width > 16.0 * band.size || top < band.lowest - 1.3 * band.size ||
         bottom > band.highest + 0.4 * band.size;
}

bool Intersects(double x, double y, double w, double h, double left, double top, double right, double bottom) {
  // Strict comparisons: boxes that merely share an edge do not intersect.
  return x < right && left < x + w && y < bottom && top < y + h;
}

}  // namespace

// Tells whether runs are plain, upright, positively sized text that can carry an inline picture.
// An empty span passes; IsOutlineOwnerParagraph refuses an empty paragraph itself.
bool AreOutlineOwnerRuns(std::span<const layout::TextRun> runs) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const layout::TextRun& r = runs[i];
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.width) || !(r.width > 0.0) ||
        !std::isfinite(r.font_size) || !(r.font_size > 0.0) || r.font_size > 72.0 || !std::isfinite(r.rotation) ||
        !(std::fabs(r.rotation) < 0.01)) {
      return false;
    }
    if (std::any_of(WordState(r).effect_flags.begin(), WordState(r).effect_flags.end(),
                    [](std::uint8_t f) { return f != 0; }) ||
        r.container_wrap || r.container_fill.present || r.container_border.present || !r.rich_text_spans.empty() ||
        r.is_annotation_text || r.glyph_exact) {
      return false;
    }
    if (r.source_geometry && (r.source_geometry->vertical || r.source_geometry->has_clip_rectangle)) return false;
    if (r.paint_order == 0) return false;
    // Paint orders must be unique, because an inline picture names its neighbouring run by paint
    // order alone. The pairwise search is quadratic; IsOutlineOwnerParagraph caps the runs at 256
    // before calling.
    for (std::size_t j = 0; j < runs.size(); ++j) {
      if (j != i && runs[j].paint_order == r.paint_order) return false;
    }
  }
  return true;
}

bool IsOutlineOwnerParagraph(const layout::Paragraph& p) {
  return !p.runs.empty() && p.runs.size() <= 256 && p.label_runs.empty() && p.list_kind == layout::ListKind::kNone &&
         AreOutlineOwnerRuns(p.runs);
}

// Both `low` and `high` are exclusive, so a picture painted exactly at either end does not count.
bool AnyImagePaintedBetween(std::span<const layout::Image> images, std::uint64_t low, std::uint64_t high, double left,
                            double top, double right, double bottom) {
  return std::any_of(images.begin(), images.end(), [&](const layout::Image& m) {
    return m.paint_order > low && m.paint_order < high && Intersects(m.left, m.top, m.width, m.height, left, top, right, bottom);
  });
}

// Renders a fill and stroke pair, crops it to the pixels that were painted and returns it as a PNG
// placed in page coordinates. `budget` is shared by successive calls and shrinks by the uncropped
// pixel count.
core::Result<std::shared_ptr<layout::Image>> RasterizeSourceOutline(std::span<const layout::Shape> shapes,
                                                                    double pageWidth, double pageHeight,
                                                                    std::uint64_t& budget) {
  using R = core::Result<std::shared_ptr<layout::Image>>;
  if (shapes.size() != 2) return R::Error(core::InvalidArgument, "outline_invalid_bounds");
  const layout::Shape& fill = shapes[0];
  const layout::Shape& stroke = shapes[1];
  // Margin for the stroke and its miter joins, which reach beyond the fill's box. Width 1 with
  // miter limit 10 gives 5 points on each side; thin strokes get at least 0.25.
  const double d = std::max(0.5 * stroke.stroke_width * stroke.miter_limit, 0.25);
  const double x0 = std::max(fill.left - d, 0.0);
  const double y0 = std::max(fill.top - d, 0.0);
  const double x1 = std::min(fill.left + fill.width + d, pageWidth);
  const double y1 = std::min(fill.top + fill.height + d, pageHeight);
  // A single non-finite edge makes the sum non-finite, so one test covers the four of them.
  if (!std::isfinite(x0 + y0 + x1 + y1) || x0 >= x1 || y0 >= y1) {
    return R::Error(core::InvalidArgument, "outline_invalid_bounds");
  }
  const std::uint64_t limit = std::min(budget, kOutlinePixelLimit);
  // Resolution falls from 6 to 3 pixels per unit in steps of 0.5 until the picture fits. A box of
  // 200 by 150 needs 1,080,000 pixels at 6 and 607,500 at 4.5, but 480,000 at 4, which is within
  // 524,288.
  double scale = 6.0;
  auto pixels_at = [&](double s) {
    return static_cast<std::uint64_t>(std::ceil((y1 - y0) * s)) * static_cast<std::uint64_t>(std::ceil((x1 - x0) * s));
  };
  while (pixels_at(scale) > limit && scale > 3.0) scale -= 0.5;
  const std::uint64_t pixels = pixels_at(scale);
  if (pixels > limit) return R::Error(core::LimitExceeded, "outline_pixel_budget");
  // Charged before rendering and not given back if a later step fails; a pair refused for its size
  // costs nothing.
  budget -= pixels;
  auto bitmap = pdf::RasterizeOutline(shapes, x0, y0, x1, y1, scale, kOutlineByteLimit);
  if (!bitmap) return R::Error(bitmap.code(), bitmap.message());
  const auto& bm = *bitmap;
  // The minimums start past the last pixel and the maximums at 0, so the first painted pixel sets
  // all four.
  std::uint32_t min_x = bm.width, min_y = bm.height, max_x = 0, max_y = 0;
  bool any = false;
  for (std::uint32_t y = 0; y < bm.height; ++y) {
    for (std::uint32_t x = 0; x < bm.width; ++x) {
      // Four bytes per pixel with alpha last; pixels with zero alpha do not extend the crop.
      if (bm.pixels[(static_cast<std::size_t>(y) * bm.width + x) * 4 + 3] == 0) continue;
      any = true;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  // Must come before the size calculation: with nothing painted, the minimums still exceed the
  // maximums and the unsigned subtraction would wrap.
  if (!any) return R::Error(core::MalformedPdf, "outline_empty_paint");
  const std::uint32_t columns = max_x - min_x + 1;
  const std::uint32_t rows = max_y - min_y + 1;
  std::vector<std::uint8_t> samples;
  samples.reserve(static_cast<std::size_t>(columns) * rows * 4);
  for (std::uint32_t y = min_y; y <= max_y; ++y) {
    const auto* row = bm.pixels.data() + (static_cast<std::size_t>(y) * bm.width + min_x) * 4;
    samples.insert(samples.end(), row, row + static_cast<std::size_t>(columns) * 4);
  }
  auto png = pdf::EncodePng(columns, rows, 4, samples, kOutlineByteLimit);
  if (!png) return R::Error(png.code(), "outline_png_encoding_failed");
  auto picture = std::make_shared<layout::Image>();
  picture->encoded_bytes = std::move(*png);
  picture->format = "png";
  picture->media_type = "image/png";
  // The crop offset is converted back from pixels to page units: 12 empty columns at scale 6 move
  // the left edge by 2.
  picture->left = bm.x + min_x / scale;
  picture->top = bm.y + min_y / scale;
  picture->width = columns / scale;
  picture->height = rows / scale;
  picture->paint_order = fill.paint_order;
  picture->description = "Source outline";
  return R::Value(std::move(picture));
}

void ComposeOutlinePaint(layout::Page& page) {
  if (page.raster_composition || page.shapes.size() > kPageElementLimit || page.paragraphs.size() > kPageElementLimit)
    return;
  // Enough for 16 pictures at the full limit of 524,288 pixels. Once it runs low, later pairs are
  // drawn at lower scales or stay vector paint.
  std::uint64_t budget = kOutlinePagePixelBudget;
  std::vector<bool> shape_consumed(page.shapes.size(), false);
  std::vector<bool> run_consumed(page.text_runs.size(), false);
  std::vector<layout::Image> kept;
  // Filled on first use and kept for later pairs, so a paragraph is not tested again for each
  // picture.
  std::vector<std::optional<OwnerBand>> bands(page.paragraphs.size());
  for (std::size_t i = 0; i + 1 < page.shapes.size(); ++i) {
    if (shape_consumed[i] || !IsOutlinePair(page.shapes[i], page.shapes[i + 1])) continue;
    const layout::Shape& fill = page.shapes[i];
    const layout::Shape& stroke = page.shapes[i + 1];
    auto rendered = RasterizeSourceOutline(std::span<const layout::Shape>(page.shapes).subspan(i, 2), page.width,
                                           page.height, budget);
    if (!rendered) {
      page.outline_graphic_decisions.push_back({fill.paint_order, "vector", rendered.message()});
      page.warnings.push_back(std::string(kVectorWarning) + rendered.message());
      continue;
    }
    const std::shared_ptr<layout::Image> picture = *rendered;
    const double x = picture->left, y = picture->top;
    const double right = x + picture->width, bottom = y + picture->height;

    std::vector<Candidate> candidates;
    bool ambiguous = false;
    for (std::size_t k = 0; k < page.paragraphs.size(); ++k) {
      const layout::Paragraph& para = page.paragraphs[k];
      // Size -1 marks a paragraph that cannot be an owner. BandOf starts its size at 0 and only
      // raises it, so the two cannot be confused.
      if (!bands[k]) bands[k] = IsOutlineOwnerParagraph(para) ? BandOf(para) : OwnerBand{true, 0.0, 0.0, -1.0};
      if (bands[k]->usable && bands[k]->size < 0.0) continue;  // not an owner paragraph
      if (OutsideBand(*bands[k], y, bottom, picture->width, picture->height)) continue;
      // Sorting happens on a copy; the page's own paragraph is replaced only once it is the sole
      // owner and no paint intervenes.
      layout::Paragraph copy = para;
      layout::SortRunsIntoReadingOrder(copy.runs);
      if (layout::SplitRunsIntoLines(copy.runs).size() != 1) continue;
      const layout::TextRun first = copy.runs.front();
      const double s = first.font_size;
      const double b = layout::EffectiveBaseline(first);
      // The band used the largest size and the extreme baselines of the paragraph; this repeats
      // the test with the first run's own values, which can be stricter.
      if (picture->height > 1.6 * s || picture->width > 16.0 * s || y < b - 1.3 * s || bottom > b + 0.4 * s) continue;
      // A picture inside the line must fit the gap between two neighbouring runs, with the left
      // one painted before the fill and the right one after the stroke.
      for (std::size_t r = 0; r + 1 < copy.runs.size(); ++r) {
        const layout::TextRun& a = copy.runs[r];
        const layout::TextRun& c = copy.runs[r + 1];
        if (x >= a.left + a.width - 0.01 && right <= c.left + 0.01 && a.paint_order < fill.paint_order &&
            c.paint_order > stroke.paint_order) {
          candidates.push_back({k, std::nullopt, copy, c.paint_order, 0, b});
        }
      }
      const layout::TextRun& last = copy.runs.back();
      const double last_right = last.left + last.width;
      // After the last run, the fill must be the very next paint and the gap at most 0.85 of the
      // size: 10.2 at size 12. The 0.01 absorbs rounding where the edges touch.
      if (layout::LastPaintOrder(last) + 1 == fill.paint_order && x >= last_right - 0.01 && x - last_right <= 0.85 * s) {
        candidates.push_back({k, std::nullopt, copy, 0, last.paint_order, b});
      }
      // Before the first run, the text must follow the stroke directly. A loose run to the left of
      // the mark may belong to the same line and is looked for next.
      if (first.paint_order == stroke.paint_order + 1 && right <= first.left + 0.01 && first.left - right <= 0.85 * s) {
        Candidate candidate{k, std::nullopt, copy, first.paint_order, 0, b};
        for (std::size_t l = 0; l < page.text_runs.size(); ++l) {
          const layout::TextRun& loose = page.text_runs[l];
          if (run_consumed[l] || layout::LastPaintOrder(loose) + 1 != fill.paint_order || !layout::RunsShareBaseline(loose, first) ||
              loose.bold != first.bold || !(std::fabs(loose.font_size - s) <= 0.1) ||
              !(loose.left + loose.width - 0.01 <= x) || !(x - (loose.left + loose.width) <= 0.85 * s)) {
            continue;
          }
          // The joined paragraph must pass the owner test again, since the loose run may have
          // effects, a rotation or a repeated paint order.
          layout::Paragraph extended = copy;
          extended.runs.insert(extended.runs.begin(), loose);
          if (!IsOutlineOwnerParagraph(extended)) continue;
          // A second matching loose run leaves no clear choice; the flag later keeps the picture
          // off any paragraph, even if this is the only candidate.
          if (candidate.looseRun) {
            ambiguous = true;
            break;
          }
          // The right edge stays and the left one moves out: a paragraph at 100 with width 200 and
          // a loose run at 80 becomes 80 with width 220.
          extended.width = para.left + para.width - loose.left;
          extended.left = loose.left;
          extended.paint_order = loose.paint_order;
          candidate.copy = std::move(extended);
          candidate.looseRun = l;
        }
        candidates.push_back(std::move(candidate));
      }
    }

    std::string mode = "composed_image";
    std::string reason;
    if (candidates.empty()) {
      // Several candidates may come from the same paragraph; that counts as ambiguous too.
      reason = "no_supported_inline_owner";
    } else if (candidates.size() > 1 || ambiguous) {
      reason = "ambiguous_owner";
    } else {
      Candidate& owner = candidates.front();
      // The range spans the pair and the owner's runs, a joined loose run included. Foreign paint
      // strictly inside it that touches the common box would change its stacking if the group
      // became one paragraph.
      std::uint64_t low = fill.paint_order, high = stroke.paint_order;
      for (const layout::TextRun& r : owner.copy.runs) {
        low = std::min(low, r.paint_order);
        high = std::max(high, r.paint_order);
      }
      const double u_left = std::min(x, owner.copy.left), u_top = std::min(y, owner.copy.top);
      const double u_right = std::max(right, owner.copy.left + owner.copy.width);
      const double u_bottom = std::max(bottom, owner.copy.top + owner.copy.height);
      auto between = [&](std::uint64_t order) { return order > low && order < high; };
      auto hits = [&](double ex, double ey, double ew, double eh) {
        return Intersects(ex, ey, ew, eh, u_left, u_top, u_right, u_bottom);
      };
      // Pictures from earlier pairs are still in `kept` and not yet on the page, so both lists are
      // searched.
      bool intervening = AnyImagePaintedBetween(page.images, low, high, u_left, u_top, u_right, u_bottom) ||
                         AnyImagePaintedBetween(kept, low, high, u_left, u_top, u_right, u_bottom);
      for (const auto& t : page.tables)
        intervening = intervening || (between(t.max_paint_order) && hits(t.left, t.top, t.width, t.height));
      for (const auto& a : page.attachments)
        intervening = intervening || (between(a.paint_order) && hits(a.left, a.top, a.width, a.height));
      for (std::size_t l = 0; l < page.text_runs.size(); ++l) {
        const auto& r = page.text_runs[l];
        // Runs taken over earlier are now counted with their paragraphs, and the owner's loose run
        // is part of its copy.
        if (run_consumed[l] || (owner.looseRun && *owner.looseRun == l)) continue;
        intervening = intervening || (between(r.paint_order) && hits(r.left, r.top, r.width, r.height));
      }
      for (std::size_t s = 0; s < page.shapes.size(); ++s) {
        const auto& sh = page.shapes[s];
        // The pair itself does not intervene, and consumed shapes have already been replaced by
        // pictures.
        if (s == i || s == i + 1 || shape_consumed[s]) continue;
        intervening = intervening || (between(sh.paint_order) && hits(sh.left, sh.top, sh.width, sh.height));
      }
      for (std::size_t k = 0; k < page.paragraphs.size(); ++k) {
        if (k == owner.paragraph) continue;
        for (const auto& r : page.paragraphs[k].runs)
          intervening = intervening || (between(r.paint_order) && hits(r.left, r.top, r.width, r.height));
      }
      if (intervening) {
        reason = "intervening_paint";
      } else {
        layout::InlineObject graphic;
        graphic.image = picture;
        graphic.before_run_paint_order = owner.beforeRun;
        graphic.after_run_paint_order = owner.afterRun;
        graphic.baseline = owner.baseline;
        owner.copy.inline_objects.push_back(std::move(graphic));
        owner.copy.left = u_left;
        owner.copy.top = u_top;
        owner.copy.width = u_right - u_left;
        owner.copy.height = u_bottom - u_top;
        owner.copy.paint_order = low;
        page.paragraphs[owner.paragraph] = std::move(owner.copy);
        // The paragraph may have gained a run, so its cached band is dropped and worked out again
        // for the next pair.
        bands[owner.paragraph].reset();
        if (owner.looseRun) run_consumed[*owner.looseRun] = true;
        mode = "inline";
      }
    }
    // Only an inline owner shares the picture; otherwise it is this loop's
    // alone and its encoded bytes move to the page.
    if (mode != "inline") kept.push_back(std::move(*picture));
    page.outline_graphic_decisions.push_back({fill.paint_order, mode, reason});
    shape_consumed[i] = shape_consumed[i + 1] = true;
    // Together with the loop's own step this passes over the stroke, which is already used.
    ++i;
  }
  EraseMarked(page.shapes, shape_consumed);
  EraseMarked(page.text_runs, run_consumed);
  // Appended only after the loop, in the order of their pairs.
  for (auto& picture : kept) page.images.push_back(std::move(picture));
}

}  // namespace nxpdf::docx
