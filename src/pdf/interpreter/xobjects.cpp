#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "pdf/raster/raster_fallbacks.h"
#include "pdf/graphics/color_operators.h"
#include "pdf/graphics/paths.h"
#include "pdf/interpreter/content_interpreter.h"
#include "pdf/interpreter/content_operators.h"
#include "pdf/interpreter/image_placement.h"

namespace nxpdf::pdf {
namespace {

// Layout-space box of the form's BBox corners under the nested CTM.
Rectangle GroupBounds(const TextState& nested, double page_height, const std::array<double, 4>& bbox) {
  const std::array<Point, 4> corners{
      TransformPoint(nested, page_height, bbox[0], bbox[1]), TransformPoint(nested, page_height, bbox[2], bbox[1]),
      TransformPoint(nested, page_height, bbox[2], bbox[3]), TransformPoint(nested, page_height, bbox[0], bbox[3])};
  Rectangle box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x);
    box[3] = std::max(box[3], p.y);
  }
  return box;
}

core::Result<void> PaintForm(const FormResource& form, double page_height, const ContentResources& resources,
                             TextState& state, layout::Page& page, std::size_t depth, std::size_t decoded_limit) {
  // A form without resources of its own that paints itself would otherwise
  // nest until the depth limit fails the page.
  if (state.context != nullptr && state.context->IsExpanding(&form)) {
    AddPageWarningOnce(page, std::string(kReentryWarning));
    return core::MakeValueResult();
  }
  ExpansionGuard guard(state.context, &form);

  TextState nested = state;
  nested.saved_states.clear();
  nested.ignored_saves = 0;
  nested.path.clear();
  nested.current_point.reset();
  nested.subpath_start.reset();
  nested.clip_pending = false;
  nested.clip_even_odd = false;
  nested.ctm = ConcatenateMatrices(state.ctm, form.matrix);
  nested.page_matrix = nested.ctm;
  std::optional<Rectangle> bounds;
  if (form.has_bbox) {
    bounds = GroupBounds(nested, page_height, form.bbox);
    IntersectClipRectangle(nested, *bounds);
  }
  const ContentResources& form_resources = form.uses_caller_resources ? resources : form.resources;
  const bool rasterize = form.has_bbox && (form.transparency_group || state.soft_mask != nullptr);
  if (form.transparency_group) {
    nested.fill_alpha = 1.0;
    nested.stroke_alpha = 1.0;
    nested.alpha_is_shape = false;
    nested.blend_mode = layout::kBlendNormal;
    nested.soft_mask.reset();
  }
  if (!rasterize) {
    core::Result<void> result =
        InterpretStream(form.content, page_height, form_resources, nested, page, depth + 1, decoded_limit);
    if (!result) return result;
    if (form.transparency_group) {
      AddPageWarningOnce(page,
                         "Unable to rasterize a PDF transparency group without a valid Form BBox; preserving its "
                         "individual Word drawing objects");
    }
    return core::MakeValueResult();
  }

  layout::Page capture;
  capture.width = page.width;
  capture.height = page.height;
  capture.rotation = page.rotation;
  capture.group_capture = true;
  if (!form.transparency_group) nested.soft_mask.reset();
  core::Result<void> result =
      InterpretStream(form.content, page_height, form_resources, nested, capture, depth + 1, decoded_limit);
  if (!result) return result;

  const bool graphics = !capture.shapes.empty() || !capture.images.empty();
  const bool editable = !capture.text_runs.empty() || !capture.link_regions.empty();
  const bool merge_plainly = form.transparency_group && !form.knockout && state.soft_mask == nullptr &&
                             state.blend_mode == layout::kBlendNormal && state.fill_alpha == 1.0 &&
                             state.stroke_alpha == 1.0 && editable && !graphics;
  std::string reason = "the group contains editable text or links";
  core::Result<layout::Image> picture = core::MakeErrorResult(core::Unsupported, reason);
  if (graphics && !editable) {
    if (form.transparency_group && !form.isolated && layout::TextRunsOverlapBox(page.text_runs, *bounds)) {
      reason = "a non-isolated group overlaps an editable text backdrop";
    } else {
      picture = RasterizeCapturedGroup(page, capture, *bounds, form, state, form_resources, page_height, depth,
                                       decoded_limit);
      if (!picture) reason = picture.message();
    }
  }
  if (picture) {
    picture->description = FindMarkedContentAltText(state);
    if (form.transparency_group) {
      picture->opacity = state.fill_alpha;
      picture->shape_opacity = state.alpha_is_shape ? state.fill_alpha : 1.0;
      picture->blend_mode = state.blend_mode;
    }
    picture->paint_order = page.TakePaintOrder();
    page.images.push_back(std::move(*picture));
    page.warnings.insert(page.warnings.end(), capture.warnings.begin(), capture.warnings.end());
    return core::MakeValueResult();
  }
  if (!merge_plainly && (graphics || editable)) {
    page.warnings.push_back("Unable to rasterize a PDF transparency operation: " + reason +
                            "; preserving its editable DrawingML objects");
  }
  MergeSubPage(page, capture);
  return core::MakeValueResult();
}

}  // namespace

core::Result<void> PaintXObject(const std::string& name, double page_height, const ContentResources& resources,
                                TextState& state, layout::Page& page, std::size_t depth, std::size_t decoded_limit) {
  if (resources.images.contains(name)) {
    PaintImageXObject(name, page_height, resources, state, page, static_cast<int>(depth), decoded_limit);
    return core::MakeValueResult();
  }
  const auto found = resources.forms.find(name);
  if (found == resources.forms.end() || found->second == nullptr || !found->second->visible) {
    return core::MakeValueResult();
  }
  return PaintForm(*found->second, page_height, resources, state, page, depth, decoded_limit);
}

void MergeSubPage(layout::Page& page, layout::Page& capture) {
  const std::uint64_t offset = page.next_paint_order - 1;
  for (layout::Shape& shape : capture.shapes) {
    shape.paint_order += offset;
    page.shapes.push_back(std::move(shape));
  }
  for (layout::Image& image : capture.images) {
    image.paint_order += offset;
    page.images.push_back(std::move(image));
  }
  for (layout::LinkRegion& link : capture.link_regions) {
    link.paint_order += offset;
    page.link_regions.push_back(std::move(link));
  }
  for (layout::TextRun& run : capture.text_runs) {
    run.paint_order += offset;
    page.text_runs.push_back(std::move(run));
  }
  page.next_paint_order += capture.next_paint_order - 1;
  for (layout::EmbeddedFont& font : capture.embedded_fonts) layout::AddEmbeddedFont(page.embedded_fonts, std::move(font));
  page.warnings.insert(page.warnings.end(), std::make_move_iterator(capture.warnings.begin()),
                       std::make_move_iterator(capture.warnings.end()));
}

}  // namespace nxpdf::pdf
