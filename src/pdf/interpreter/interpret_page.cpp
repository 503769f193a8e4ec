/*
 * Turns one page input into a finished page layout. The page's own content streams, then the
 * annotation appearance streams, run through the content interpreter, which writes into a shared
 * layout page. Blend rasterizing and the invisible text runs gathered in the interpreter context
 * follow, and after that annotation shapes, annotation text, attachments and links are appended
 * from already parsed data. Items added here take their paint order from the page as they are
 * built, so the sequence of steps matters. A failed stream or an exceeded size limit returns an
 * error in place of a page.
 */
#include "pdf/interpreter/interpret_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/raster/raster_fallbacks.h"
#include "pdf/graphics/text_state.h"
#include "pdf/interpreter/content_interpreter.h"
#include "pdf/interpreter/text_effects.h"
#include "syntax/lexer.h"

namespace nxpdf::pdf {
namespace {

// Copies the finite points into a path in unchanged page coordinates and derives the bounding box
// from the same points. An annotation that yields no drawable point adds nothing and takes no
// paint order.
void AddAnnotationShape(const AnnotationShape& annotation, layout::Page& page) {
  layout::Shape shape;
  const bool closes =
      annotation.kind == AnnotationShapeKind::kHighlight || annotation.kind == AnnotationShapeKind::kPolygon ||
      annotation.kind == AnnotationShapeKind::kSquare || annotation.kind == AnnotationShapeKind::kCircle;
  // Inverted infinite bounds let the first finite point set all four edges. They stay infinite if
  // no point is accepted, which the check after the loop relies on.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto& subpath : annotation.subpaths) {
    // A single point spans no segment, so such a subpath is dropped before it can affect the path
    // or the box.
    if (subpath.size() < 2) continue;
    for (std::size_t i = 0; i < subpath.size(); ++i) {
      const double x = subpath[i][0], y = subpath[i][1];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      shape.path.push_back(layout::PathElement{i == 0 ? layout::kMoveTo : layout::kLineTo, x, y});
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
    if (closes) shape.path.push_back(layout::PathElement{layout::kClosePath});
  }
  // A closing kind gets a close element even when all points of a subpath were skipped as
  // non-finite, so a non-empty path is not proof of any geometry.
  const bool has_points = std::any_of(shape.path.begin(), shape.path.end(),
                                      [](const layout::PathElement& e) { return e.kind != layout::kClosePath; });
  if (!has_points || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  shape.left = x0;
  shape.top = y0;
  shape.width = std::max(x1 - x0, 0.0);
  shape.height = std::max(y1 - y0, 0.0);
  if (annotation.kind == AnnotationShapeKind::kHighlight) {
    shape.fills = true;
    shape.strokes = false;
  } else {
    // Outside highlights, a missing fill colour means no fill and a zero line width means no
    // stroke. With both, the shape is still added with both flags off.
    shape.fills = annotation.fill_color.has_value();
    shape.strokes = annotation.line_width > 0.0;
  }
  // The fallback matters for highlights, which always fill: without a fill colour of their own
  // they are painted in the stroke colour.
  shape.fill_rgb = annotation.fill_color.value_or(annotation.stroke_color);
  shape.stroke_rgb = annotation.stroke_color;
  shape.stroke_width = annotation.line_width;
  shape.dash = annotation.dash_array;
  shape.fill_alpha = annotation.opacity;
  shape.stroke_alpha = annotation.opacity;
  shape.line_cap = annotation.flag_first ? 1 : 0;
  shape.line_join = annotation.flag_second ? 1 : 0;
  shape.paint_order = page.TakePaintOrder();
  shape.annotation_visual = true;
  shape.name = annotation.name;
  page.shapes.push_back(std::move(shape));
}

std::string WordFamily(FontResourcePolicy& policy, const std::string& name) { return policy.MapFontFamily(name, ""); }

std::int32_t ValidVerticalAlign(std::int32_t value) { return value >= 0 && value <= 2 ? value : 0; }

// Rule and value are set as a pair: kinds 1 and 2 keep their value, while any other kind clears
// both, so no value is left behind without a rule.
void SetLineHeight(layout::TextBoxParagraphFormat& format, std::int32_t kind, double value) {
  const bool valid = kind == 1 || kind == 2;
  format.line_rule = valid ? kind : 0;
  format.line_value = valid ? value : 0.0;
}

// Builds the run's own style first, because the rich text spans further down inherit from it
// wherever they set nothing themselves.
void AddAnnotationText(const AnnotationTextItem& item, const ContentResources& resources, FontResourcePolicy& policy,
                       layout::Page& page) {
  layout::TextRun run;
  run.text = item.text;
  run.left = item.x;
  run.top = item.y;
  run.width = item.width;
  run.height = item.height;
  run.rotation = item.rotation;
  run.fill_color = item.text_color;
  run.fill_alpha = item.opacity;
  // Without a usable size, one is estimated from the box height and held between 1 and 10: a
  // height of 6 gives 5, a height of 30 gives 25 and is cut to 10, and a height of 0 gives 1.
  run.font_size = item.font_size > 0.0 ? item.font_size : std::clamp(item.height / 1.2, 1.0, 10.0);
  bool bold = false, italic = false;
  if (const auto font = resources.fonts.find(item.font_resource); font != resources.fonts.end()) {
    run.font_family = font->second.family_name;
    bold = font->second.bold;
    italic = font->second.italic;
    RegisterEmbeddedFont(font->second, page);
  } else {
    run.font_family = WordFamily(policy, item.font_resource);
  }
  // An explicit family replaces the one found through the resource, but the resource's bold and
  // italic flags still count below.
  if (item.font_family) run.font_family = WordFamily(policy, *item.font_family);
  run.bold = bold || item.bold;
  run.italic = italic || item.italic;
  run.underline = item.underline;
  run.strikethrough = item.strike_through;
  run.alignment = item.alignment >= 1 && item.alignment <= 3 ? item.alignment : 0;
  run.container_wrap = item.wrap;
  // The second and fourth insets change places: 1, 2, 3, 4 becomes 1, 4, 3, 2.
  run.container_insets = {item.insets[0], item.insets[3], item.insets[2], item.insets[1]};
  if (item.fill_color) {
    run.container_fill.present = true;
    run.container_fill.rgb = *item.fill_color;
    run.container_fill.opacity = item.opacity;
  }
  run.container_border.present = item.border_width > 0.0;
  run.container_border.rgb = item.border_color;
  run.container_border.width = item.border_width;
  run.container_border.dashes = item.dash_array;
  run.container_border.opacity = item.opacity;
  run.vertical_align = ValidVerticalAlign(item.vertical_alignment);
  run.paragraph_format.space_before = item.margin_top;
  run.paragraph_format.space_after = item.margin_bottom;
  run.paragraph_format.left_indent = item.margin_left;
  run.paragraph_format.right_indent = item.margin_right;
  run.paragraph_format.first_line = item.text_indent;
  SetLineHeight(run.paragraph_format, item.line_height.kind, item.line_height.value);

  for (const RichTextSpan& piece : item.rich_text) {
    if (piece.text.empty()) continue;
    const RichTextStyle& style = piece.style;
    layout::RichTextSpan span;
    span.text = piece.text;
    span.font_family = style.font_family ? WordFamily(policy, *style.font_family) : run.font_family;
    span.font_size = style.font_size.value_or(run.font_size);
    span.color = style.color.value_or(run.fill_color);
    // Unlike the run, where font and item flags are combined with "or", a span's explicit false
    // turns the run's bold off. The same holds for italic.
    span.bold = style.bold.value_or(run.bold);
    span.italic = style.italic.value_or(run.italic);
    span.underline = style.underline.value_or(run.underline);
    span.strikethrough = style.line_through.value_or(run.strikethrough);
    span.vertical_align = style.vertical_align ? ValidVerticalAlign(*style.vertical_align) : run.vertical_align;
    const layout::TextBoxParagraphFormat& base = run.paragraph_format;
    span.paragraph_format.space_before = style.margin_top.value_or(base.space_before);
    span.paragraph_format.space_after = style.margin_bottom.value_or(base.space_after);
    span.paragraph_format.left_indent = style.margin_left.value_or(base.left_indent);
    span.paragraph_format.right_indent = style.margin_right.value_or(base.right_indent);
    span.paragraph_format.first_line = style.text_indent.value_or(base.first_line);
    // A span that names a line height replaces the inherited pair as a whole, so an unknown kind
    // resets it to 0 and does not fall back to the run's.
    if (style.line_height) {
      SetLineHeight(span.paragraph_format, style.line_height->first, style.line_height->second);
    } else {
      span.paragraph_format.line_rule = base.line_rule;
      span.paragraph_format.line_value = base.line_value;
    }
    if (style.text_align) {
      span.alignment = *style.text_align >= 1 && *style.text_align <= 3 ? *style.text_align : 0;
    }
    run.rich_text_spans.push_back(std::move(span));
  }
  run.paint_order = page.TakePaintOrder();
  run.is_annotation_text = true;
  run.container_description = item.comment;
  page.text_runs.push_back(std::move(run));
}

// Each distinct warning once, where it first occurred.
void DeduplicateWarnings(std::vector<std::string>& warnings) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> kept;
  kept.reserve(warnings.size());
  for (std::string& warning : warnings) {
    // The set takes its own copy of the string, so the original can be moved out once the insert
    // has succeeded.
    if (seen.insert(warning).second) kept.push_back(std::move(warning));
  }
  warnings = std::move(kept);
}

}  // namespace

layout::Page EmptyPageOf(const PageInput& input) {
  layout::Page page;
  page.width = input.width;
  page.height = input.height;
  page.rotation = static_cast<std::uint32_t>(input.rotation);
  page.page_label = input.label;
  page.bookmarks = input.bookmark_anchors;
  return page;
}

core::Result<layout::Page> InterpretPage(const PageInput& input, FontResourcePolicy& font_policy) {
  layout::Page page = EmptyPageOf(input);

  TextState initial;
  initial.ctm = input.page_matrix;
  initial.page_matrix = input.page_matrix;
  initial.clip_rectangle = Rectangle{0.0, 0.0, input.width, input.height};

  // One context serves both stream groups, so invisible runs from either are still there when the
  // page is completed below.
  InterpretContext context;
  context.cancel_flag = input.cancel_flag;
  if (!input.content_streams.empty()) {
    std::size_t joined_size = 0;
    for (const std::vector<std::uint8_t>& stream : input.content_streams) {
      // Comparing against the remaining room avoids overflow in the sum itself, and ">=" reserves
      // the byte for the line feed. If the maximum were 255 with 200 already used, 54 bytes would
      // fit exactly and 55 would be refused.
      if (stream.size() >= std::numeric_limits<std::size_t>::max() - joined_size) {
        return core::MakeErrorResult(core::LimitExceeded, "Combined PDF page content exceeds the size limit");
      }
      joined_size += stream.size() + 1;
    }
    // A limit of 0 turns this check off. The sum covers both groups plus one byte per stream, so
    // two streams of 5 bytes count as 12. It is tested before any joining allocates memory.
    if (input.decoded_stream_limit != 0 && joined_size > input.decoded_stream_limit) {
      return core::MakeErrorResult(core::LimitExceeded, "Combined PDF page content exceeds the decoded stream limit");
    }
    // The page's own streams form one content stream; the annotation
    // appearances after them start again from the page's initial state.
    const std::size_t streams = input.content_streams.size();
    // Annotation streams sit at the end of the list. With 5 streams of which 2 are annotations,
    // the groups are 0 to 3 and 3 to 5. The minimum keeps a count larger than the list from
    // wrapping the subtraction.
    const std::size_t own = streams - std::min(input.annotation_streams, streams);
    std::vector<std::uint8_t> joined;
    for (const auto& [begin, end] : {std::pair{std::size_t{0}, own}, std::pair{own, streams}}) {
      // Besides saving work, this guards the index below: without annotation streams the second
      // group begins one past the last stream.
      if (begin == end) continue;
      TextState fresh = initial;
      // A group of one stream that already ends in white space is read in
      // place: the line feed a join adds would change nothing, and a large
      // stream is not held twice.
      if (const std::vector<std::uint8_t>& only = input.content_streams[begin];
          end - begin == 1 && (only.empty() || IsPdfWhitespace(only.back()))) {
        core::Result<void> interpreted =
            InterpretStream(only, input.height, input.resources, fresh, page, 0,
                            static_cast<std::size_t>(input.decoded_stream_limit), &context);
        if (!interpreted) return core::PropagateError<layout::Page>(interpreted);
        continue;
      }
      // The line feed after each stream keeps a keyword at the end of one
      // stream apart from a token at the start of the next.
      joined.clear();
      // The total over both groups is enough for either one, so the appends below do not
      // reallocate.
      joined.reserve(joined_size);
      for (std::size_t k = begin; k < end; ++k) {
        joined.insert(joined.end(), input.content_streams[k].begin(), input.content_streams[k].end());
        joined.push_back('\n');
      }
      core::Result<void> interpreted =
          InterpretStream(joined, input.height, input.resources, fresh, page, 0,
                          static_cast<std::size_t>(input.decoded_stream_limit), &context);
      if (!interpreted) return core::PropagateError<layout::Page>(interpreted);
    }
  }

  // Runs while the page holds just the interpreted content, before the annotation items below are
  // appended.
  RasterizePageBlendOperations(page, input.decoded_stream_limit);
  KeepPictureText(std::move(context.invisible_runs), page);

  for (const AnnotationShape& shape : input.shapes) AddAnnotationShape(shape, page);
  for (const AnnotationTextItem& item : input.text_items) {
    AddAnnotationText(item, input.resources, font_policy, page);
  }
  for (const PageAttachment& attachment : input.attachments) {
    layout::LayoutAttachment placed;
    placed.file_bytes = attachment.bytes;
    placed.file_name = attachment.file_name;
    placed.media_type = attachment.media_type;
    placed.description = attachment.description;
    placed.left = attachment.x;
    placed.top = attachment.y;
    placed.width = attachment.width;
    placed.height = attachment.height;
    placed.paint_order = page.TakePaintOrder();
    page.attachments.push_back(std::move(placed));
  }
  for (const PageLink& link : input.links) {
    layout::LinkRegion region;
    region.uri = link.uri;
    // Position and size become two corners: x 10, y 20, width 30, height 5 gives 10, 20 and 40,
    // 25.
    region.x0 = link.x;
    region.y0 = link.y;
    region.x1 = link.x + link.width;
    region.y1 = link.y + link.height;
    // A named bookmark wins over a page number. Page numbers count from 0 in the input and from 1
    // in the target name, so page 0 becomes "nxpdf_page_1". The URI is kept in either case.
    if (!link.target_bookmark.empty()) {
      region.target = link.target_bookmark;
    } else if (link.target_page) {
      region.target = "nxpdf_page_" + std::to_string(*link.target_page + 1);
    }
    region.quad_points = link.quad_points;
    region.paint_order = page.TakePaintOrder();
    page.link_regions.push_back(std::move(region));
  }
  // Comes last so that warnings from all the steps above are covered.
  DeduplicateWarnings(page.warnings);
  return core::MakeValueResult(std::move(page));
}

}  // namespace nxpdf::pdf
