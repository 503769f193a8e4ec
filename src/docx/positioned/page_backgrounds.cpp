/*
 * Records in each page's flow plan which white page-sized rectangles can be omitted and which
 * frames and faint pictures are page decorations. Shape tests pick the candidates, then paint
 * orders decide: a canvas must lie under everything else, and a decoration must lie wholly before
 * or after the remaining content. Canvases are examined for every page, decorations only when the
 * document has no story flow.
 */
#include "docx/positioned/page_backgrounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "docx/positioned/positioned_content_passes.h"
#include "image/raster_fallback.h"

namespace nxpdf::docx {

namespace {

using layout::Image;
using layout::Page;
using layout::Shape;

constexpr std::uint64_t kWatermarkDecodeLimit = 33'554'432;
// Starting value for minimum searches. It survives when nothing was painted, and a canvas order
// then compares as lower.
constexpr std::uint64_t kNoPaint = std::numeric_limits<std::uint64_t>::max();

// Box tests that frames and watermarks share; `min_height` is the share of
// the page height the box must cover.
bool IsPageSizedBox(double x, double y, double w, double h, const Page& page, double min_height) {
  const double pw = page.width, ph = page.height;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return false;
  if (!(pw > 0.0) || !(ph > 0.0)) return false;
  // On a page of 600 by 800 with `min_height` 0.6, the box must start within 60 of the left and 80
  // of the top, be at least 480 wide and 480 high, and have side margins that differ by at most
  // 30.
  return x >= -0.5 && y >= -0.5 && x <= 0.1 * pw && y <= 0.1 * ph && w >= 0.8 * pw && h >= min_height * ph &&
         x + w <= pw + 0.5 && y + h <= ph + 0.5 && std::fabs(x - (pw - x - w)) <= 0.05 * pw;
}

bool Near(double a, double b) { return std::fabs(a - b) <= 0.05; }

// Move, three lines and a close, turning only at right angles and visiting
// every corner of the box.
bool IsClosedBoxPath(const Shape& shape) {
  const auto& path = shape.path;
  if (path.size() != 5 || path[0].kind != layout::kMoveTo || path[1].kind != layout::kLineTo ||
      path[2].kind != layout::kLineTo || path[3].kind != layout::kLineTo || path[4].kind != layout::kClosePath) {
    return false;
  }
  const double left = shape.left, right = shape.left + shape.width;
  const double top = shape.top, bottom = shape.top + shape.height;
  std::array<bool, 4> corners{};
  for (std::size_t i = 0; i < 4; ++i) {
    const double x = path[i].x1, y = path[i].y1;
    const bool on_left = Near(x, left), on_right = Near(x, right);
    const bool on_top = Near(y, top), on_bottom = Near(y, bottom);
    if ((!on_left && !on_right) || (!on_top && !on_bottom)) return false;
    // A step that changes both x and y is a diagonal and fails.
    if (i > 0 && !Near(x, path[i - 1].x1) && !Near(y, path[i - 1].y1)) return false;
    // Right adds 1 and bottom adds 2, so the bottom right corner is slot 3. Four points must fill
    // four slots, so a path that returns to a corner leaves one empty and fails.
    corners[(on_right ? 1 : 0) + (on_bottom ? 2 : 0)] = true;
  }
  return std::ranges::all_of(corners, [](bool seen) { return seen; });
}

void Lower(std::uint64_t& first, std::uint64_t order) { first = std::min(first, order); }

// The smallest paint order of every element that a white canvas must lie
// under; 0 when some element has none.
std::uint64_t FirstPaintBesidesCanvases(const Page& page) {
  std::uint64_t first = kNoPaint;
  for (const Shape& shape : page.shapes) {
    // White page rectangles are left out so that stacked canvases do not block one another. For
    // the rest, an order of 0 pulls the result down to 0, which callers take as no known order.
    if (!IsWhitePageRect(shape, page)) Lower(first, shape.paint_order);
  }
  for (const Image& image : page.images) Lower(first, image.paint_order);
  for (const auto& run : page.text_runs) Lower(first, run.paint_order);
  for (const auto& paragraph : page.paragraphs) {
    for (const auto& run : paragraph.runs) Lower(first, run.paint_order);
    for (const auto& run : paragraph.label_runs) Lower(first, run.paint_order);
  }
  for (const auto& table : page.tables) {
    Lower(first, table.min_paint_order);
    for (const auto& cell : table.cells) {
      for (const auto& run : cell.runs) Lower(first, run.paint_order);
    }
  }
  for (const auto& attachment : page.attachments) Lower(first, attachment.paint_order);
  return first;
}

void LowerToRuns(std::uint64_t& first, const std::vector<layout::TextRun>& runs) {
  for (const auto& run : runs) Lower(first, run.paint_order);
}

void LowerToStory(std::uint64_t& first, const MarginStory& story) {
  LowerToRuns(first, story.runs);
  for (const auto& paragraph : story.paragraphs) {
    LowerToRuns(first, paragraph.runs);
    LowerToRuns(first, paragraph.label_runs);
  }
}

// Frames painted before all text and faint page-sized pictures painted
// before or after it, when nothing else on the page interleaves with them.
void CollectPageDecorations(const Page& page, PageFlowPlan& plan) {
  if (!plan.enabled || plan.flow.column_count != 1 || !page.tables.empty() || !page.attachments.empty() ||
      plan.nativeReadingOrder.size() < 2) {
    return;
  }
  // `v` and `w` are the lowest and highest paint orders of the content, first over non-empty text
  // and later over the shapes and pictures that are not decorations.
  std::uint64_t v = kNoPaint, w = 0;
  bool unordered = false;
  const auto widen_text = [&](const std::vector<layout::TextRun>& runs) {
    for (const auto& run : runs) {
      if (run.text.empty()) continue;
      if (run.paint_order == 0) unordered = true;
      v = std::min(v, run.paint_order);
      w = std::max(w, run.paint_order);
    }
  };
  widen_text(page.text_runs);
  for (const auto& paragraph : page.paragraphs) {
    widen_text(paragraph.runs);
    widen_text(paragraph.label_runs);
  }
  // `w` is still 0 when no text was found, and then there is nothing to be before or after.
  if (unordered || w == 0) return;

  // Captures `v` and `w` by reference, so the same test gives stricter answers once the range has
  // been widened.
  const auto outside = [&](std::uint64_t order) { return order < v || order > w; };
  std::vector<std::size_t> frames, watermarks;
  for (std::size_t j = 0; j < page.shapes.size(); ++j) {
    const Shape& shape = page.shapes[j];
    if (shape.paint_order != 0 && shape.paint_order < v && IsPageFrameRect(shape, page)) frames.push_back(j);
  }
  for (std::size_t k = 0; k < page.images.size(); ++k) {
    const Image& image = page.images[k];
    // `nativeImages` may be shorter than the picture list; a missing entry counts as not native.
    const bool native = k < plan.nativeImages.size() && plan.nativeImages[k];
    if (!native && image.paint_order != 0 && outside(image.paint_order) && IsPageWatermarkImage(image, page)) {
      watermarks.push_back(k);
    }
  }
  const auto widen = [&](std::uint64_t order) {
    if (order == 0) unordered = true;
    v = std::min(v, order);
    w = std::max(w, order);
  };
  // `frames` was filled in rising index order, so one cursor is enough to skip its members.
  for (std::size_t j = 0, f = 0; j < page.shapes.size(); ++j) {
    if (f < frames.size() && frames[f] == j) {
      ++f;
    } else {
      widen(page.shapes[j].paint_order);
    }
  }
  for (std::size_t k = 0, m = 0; k < page.images.size(); ++k) {
    if (m < watermarks.size() && watermarks[m] == k) {
      ++m;
    } else {
      widen(page.images[k].paint_order);
    }
  }
  if (unordered) return;
  // Checked again against the widened range. With text at 5 to 9 and a frame at 2, another shape
  // at 1 lowers `v` to 1; the frame is then no longer first and the page gets no decorations at
  // all.
  if (!std::ranges::all_of(frames, [&](std::size_t j) { return page.shapes[j].paint_order < v; })) return;
  if (!std::ranges::all_of(watermarks, [&](std::size_t k) { return outside(page.images[k].paint_order); })) return;
  for (std::size_t j : frames) plan.pageDecorations.push_back({j, false, true});
  for (std::size_t k : watermarks) {
    // The last flag tells whether the picture is painted before the content; frames have it set,
    // as they passed the test above.
    plan.pageDecorations.push_back({k, true, page.images[k].paint_order < v});
  }
  if (!plan.pageDecorations.empty()) plan.hasMarginContent = true;
}

}  // namespace

bool IsPageFrameRect(const Shape& shape, const Page& page) {
  return IsPageSizedBox(shape.left, shape.top, shape.width, shape.height, page, 0.6) && !shape.analysis_excluded &&
         shape.fills && !shape.strokes && shape.blend_mode == layout::kBlendNormal && IsClosedBoxPath(shape);
}

bool IsWhitePageRect(const Shape& shape, const Page& page) {
  return IsPageFrameRect(shape, page) && shape.paint_order != 0 && shape.name.empty() &&
         shape.fill_rgb == layout::Rgb{255, 255, 255} && shape.fill_alpha == 1.0 && shape.fill_shape_alpha == 1.0 &&
         Near(shape.left, 0.0) && Near(shape.top, 0.0) && Near(shape.width, page.width) &&
         Near(shape.height, page.height);
}

bool IsWhiteCanvasShape(const Shape& shape, const Page& page) {
  if (!IsWhitePageRect(shape, page) || page.raster_composition) return false;
  // Scans the whole page on each call; MarkPageBackgrounds makes the same comparison with the
  // result held per page.
  const std::uint64_t first = FirstPaintBesidesCanvases(page);
  return first != 0 && shape.paint_order < first;
}

bool IsPageWatermarkImage(const Image& image, const Page& page) {
  if (!IsPageSizedBox(image.left, image.top, image.width, image.height, page, 0.8)) return false;
  if (image.format != "png" || !std::isfinite(image.opacity) || image.opacity < 0.0 || image.opacity > 1.0 ||
      !(std::fabs(image.rotation) <= 0.01) || image.blend_mode != layout::kBlendNormal || image.crop_left != 0.0 ||
      image.crop_top != 0.0 || image.crop_right != 0.0 || image.crop_bottom != 0.0) {
    return false;
  }
  // Decoding is the costly step, so it comes after the cheap tests and under a size limit.
  const auto bitmap = pdf::DecodePng(image.encoded_bytes, kWatermarkDecodeLimit);
  if (!bitmap || bitmap->pixels.empty()) return false;
  std::uint64_t visible = 0;
  const std::uint64_t total = bitmap->pixels.size() / 4;
  for (std::size_t i = 3; i < bitmap->pixels.size(); i += 4) {
    const double e = bitmap->pixels[i] * image.opacity;
    // 38.25 is 15% of 255. Alpha 128 at opacity 0.25 gives 32 and passes; at 0.5 it gives 64, and
    // one such pixel rejects the picture.
    if (e > 38.25) return false;
    if (e > 0.0) ++visible;
  }
  // At most a fifth of the pixels may show: 200 of 1000 pass, 201 do not. A fully invisible
  // picture is refused.
  return visible > 0 && visible * 5 <= total;
}

Document MarkPageBackgrounds(Document document) {
  const std::size_t page_count = document.pages.size();
  document.page_flow_plans.resize(page_count);
  const DocumentFlow& flow = document.document_flow;
  const bool story_flow = !flow.text_containers.empty() || !flow.flow_order.empty();
  const bool any_table = std::ranges::any_of(document.pages, [](const Page& page) { return !page.tables.empty(); });

  // A canvas must lie under every run that will be written with its page:
  // the page's story-flow paragraphs and the margin stories.
  std::uint64_t story_first = kNoPaint;
  LowerToStory(story_first, document.header_story);
  LowerToStory(story_first, document.footer_story);
  // The margin stories' lowest order is the starting value for each page, which its own story
  // paragraphs can only lower.
  std::vector<std::uint64_t> flow_first(page_count, story_first);
  for (const auto& container : flow.text_containers) {
    for (const StoryParagraph& entry : container) {
      if (entry.page >= page_count) continue;
      LowerToRuns(flow_first[entry.page], entry.paragraph->runs);
      LowerToRuns(flow_first[entry.page], entry.paragraph->label_runs);
    }
  }
  const bool story_shapes = !document.header_story.shapes.empty() || !document.footer_story.shapes.empty();

  for (std::size_t i = 0; i < page_count; ++i) {
    const Page& page = document.pages[i];
    PageFlowPlan& plan = document.page_flow_plans[i];
    // Cleared first, so that marking a document again does not add entries twice.
    plan.pageDecorations.clear();
    plan.omittedWhiteCanvasShapes.clear();
    std::optional<std::uint64_t> first;  // computed once per page, when a canvas candidate shows
    for (std::size_t u = 0; u < page.shapes.size(); ++u) {
      const Shape& shape = page.shapes[u];
      if (!IsWhitePageRect(shape, page) || page.raster_composition) continue;
      if (!first) first = FirstPaintBesidesCanvases(page);
      if (*first == 0 || !(shape.paint_order < *first)) continue;
      // In a document with story flow, a table on any page keeps the canvases of all pages.
      if (story_flow && any_table) continue;
      // A story run with order 0 brings the minimum to 0 and so keeps the canvas as well.
      if (flow_first[i] <= shape.paint_order) continue;
      if (!story_shapes) plan.omittedWhiteCanvasShapes.push_back(u);
    }
    if (!story_flow) CollectPageDecorations(page, plan);
  }
  return document;
}

}  // namespace nxpdf::docx
