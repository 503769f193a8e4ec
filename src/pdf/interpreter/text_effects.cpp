#include "pdf/interpreter/text_effects.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "layout/box_index.h"
#include "pdf/graphics/color_operators.h"
#include "pdf/graphics/paths.h"
#include "pdf/raster/raster_fallbacks.h"

namespace nxpdf::pdf {
namespace {

constexpr char kClipModeWarning[] =
    "PDF text clipping is not applied to subsequent editable DOCX content; the visible text appearance was preserved";
constexpr char kDashWarning[] = "A PDF text stroke dash pattern was approximated with a preset Word text outline dash";
constexpr char kPatternStrokeWarning[] =
    "A PDF patterned text stroke was approximated with its current solid RGB color";
constexpr char kClipOverflowWarning[] =
    "A PDF text clip at the top or right edge may overflow in Word; editable text was retained";
constexpr char kBlendWarning[] = "A PDF text blend mode cannot be represented by editable Word text";
constexpr char kSoftMaskWarning[] = "A varying PDF text soft mask cannot be represented by editable Word text";
constexpr char kNonRectangularClipWarning[] =
    "A non-rectangular PDF text clip cannot be represented by editable Word text";

// Word draws text outlines only in its own cap/join/dash presets, and text
// clip modes cannot reach the content that follows; both are noted, not
// dropped. A clipped run keeps its text, so later stages get the clip.
constexpr double kClipTolerance = 0.01;
constexpr double kRasterScale = 2.0;

bool Fills(std::int32_t mode) { return mode == 0 || mode == 2 || mode == 4 || mode == 6; }
bool Strokes(std::int32_t mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }

Rectangle Intersect(const Rectangle& a, const Rectangle& b) {
  return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
}

// Square root of the CTM's area scale: how user-space stroke lengths grow on
// the page.
double StrokeScale(const Matrix& ctm) {
  const double scale = std::sqrt(std::abs(ctm[0] * ctm[3] - ctm[1] * ctm[2]));
  return std::isfinite(scale) ? scale : 1.0;
}

bool HasInkOtherThanBlanks(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Innermost scope with a tag that names a structure element (non-zero id),
// else the innermost scope with any tag the structure tree gave. A tag that
// is only the operator's operand resolves to no element: the page's
// recognisers treat such text as untagged, so it gets no tag at all (a
// producer that writes /TD or /P operands without a usable tree would
// otherwise keep every run out of table, list and paragraph recognition).
const MarkedContentScope* ChooseStructureScope(const TextState& state) {
  const MarkedContentScope* tagged = nullptr;
  for (auto scope = state.marked_content.rbegin(); scope != state.marked_content.rend(); ++scope) {
    if (scope->operand_tag_only) continue;
    const auto& tags = scope->properties.tags;
    if (std::any_of(tags.begin(), tags.end(), [](const StructureElementTag& tag) { return tag.element_id != 0; })) {
      return &*scope;
    }
    if (!tagged && !tags.empty()) tagged = &*scope;
  }
  return tagged;
}

void AttachStructureTags(const TextState& state, layout::TextRun& run) {
  const MarkedContentScope* scope = ChooseStructureScope(state);
  if (!scope) return;
  const bool take_language = run.language.empty();
  for (const StructureElementTag& tag : scope->properties.tags) {
    layout::StructureTag entry;
    entry.structure_type = tag.type;
    entry.element_id = static_cast<std::int32_t>(tag.element_id);
    entry.row_span = tag.row_span;
    entry.column_span = tag.column_span;
    entry.owner = tag.owner;
    entry.attribute_text = tag.list_numbering;
    run.semantic_path.push_back(std::move(entry));
    if (take_language && run.language.empty() && !tag.language.empty()) run.language = tag.language;
  }
}

enum class Coverage { kNone, kEmpty, kPartial, kFull };

Coverage ClassifyCoverage(const RgbaBitmap& bitmap) {
  if (!IsValidRgbaBitmap(bitmap) || bitmap.pixels.empty()) return Coverage::kNone;
  bool all_clear = true;
  bool all_opaque = true;
  for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4) {
    all_clear = all_clear && bitmap.pixels[i] == 0;
    all_opaque = all_opaque && bitmap.pixels[i] == 255;
  }
  if (all_clear) return Coverage::kEmpty;
  return all_opaque ? Coverage::kFull : Coverage::kPartial;
}

}  // namespace

void RegisterEmbeddedFont(const FontResource& font, layout::Page& page) {
  if (!font.word_program || font.word_program->empty()) return;
  layout::EmbeddedFont entry;
  entry.name = font.family_name;
  entry.program = font.word_program;
  entry.bold = font.bold;
  entry.italic = font.italic;
  layout::AddEmbeddedFont(page.embedded_fonts, std::move(entry));
}

std::optional<double> UniformSoftMaskValue(const SoftMaskResource& mask, const RgbaBitmap& rendering) {
  if (!IsValidRgbaBitmap(rendering) || rendering.pixels.empty()) return std::nullopt;
  const bool luminosity = mask.subtype == 1;
  const double backdrop = std::clamp(mask.backdrop, 0.0, 1.0);
  double smallest = 1.0;
  double largest = 0.0;
  double sum = 0.0;
  const std::size_t pixels = rendering.pixels.size() / 4;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &rendering.pixels[i * 4];
    const double alpha = p[3] / 255.0;
    double value = alpha;
    if (luminosity) {
      value = (0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]) / 255.0 * alpha + (1.0 - alpha) * backdrop;
    }
    const long level = std::lround(std::clamp(value, 0.0, 1.0) * 255.0);
    const double masked = mask.transfer[static_cast<std::size_t>(std::clamp(level, 0L, 255L))] / 255.0;
    smallest = std::min(smallest, masked);
    largest = std::max(largest, masked);
    sum += masked;
  }
  if (largest - smallest > 1.0 / 255.0) return std::nullopt;
  return sum / static_cast<double>(pixels);
}

void EmitTextRun(layout::TextRun run, const FontResource& font, double page_height,
                 const ContentResources& resources, const TextState& state, layout::Page& page,
                 std::size_t depth, std::size_t decoded_limit) {
  if (!IsMarkedContentVisible(state)) return;
  const std::int32_t mode = state.render_mode;
  if (mode >= 4) AddPageWarningOnce(page, kClipModeWarning);
  // Invisible glyphs are set aside: they are kept only where they are the
  // text of a picture, which is known once the whole page is read.
  const bool invisible = mode == 3 || mode == 7;
  if (invisible && state.context == nullptr) return;

  if (!invisible) RegisterEmbeddedFont(font, page);
  run.font_family = font.family_name;
  run.space_width = run.font_size * font.metrics.space_advance;
  run.font_metrics = font.metrics;
  run.bold = font.bold ? 1 : 0;
  // Italic from the font, or from a matrix that slants its glyphs.
  run.italic = font.italic || run.italic != 0 ? 1 : 0;
  const bool filled = Fills(mode) && !invisible;
  run.has_fill = filled;
  run.fill_color = filled ? state.fill_color : state.stroke_color;
  run.fill_alpha = filled ? state.fill_alpha : state.stroke_alpha;

  const bool stroked = Strokes(mode);
  if (stroked) {
    const double scale = StrokeScale(state.ctm);
    run.has_stroke = true;
    run.stroke_color = state.stroke_color;
    run.stroke_width = std::max(scale * state.line_width, 0.0);
    run.stroke_alpha = state.stroke_alpha;
    run.stroke_cap = state.line_cap;
    run.stroke_join = state.line_join;
    run.miter_limit = state.miter_limit;
    run.stroke_dashes.clear();
    for (double dash : state.dash_array) run.stroke_dashes.push_back(dash * scale);
    if (!state.dash_array.empty()) AddPageWarningOnce(page, kDashWarning);
    if (state.stroke_tiling_pattern || state.stroke_shading_pattern) AddPageWarningOnce(page, kPatternStrokeWarning);
  }

  // A run set aside takes its number only if it is kept, so a dropped one
  // leaves the page's order as it was.
  if (!invisible) run.paint_order = page.TakePaintOrder();
  AttachStructureTags(state, run);

  // A run wholly outside the clip is not shown, yet it has used its number.
  if (!IsBoxVisibleInClip(state, run.left, run.top, run.width, run.height)) return;
  const Rectangle box{run.left, run.top, run.left + run.width, run.top + run.height};
  const Rectangle page_box{0.0, 0.0, page.width, page.height};
  Rectangle area = Intersect(box, page_box);
  if (state.clip_rectangle) area = Intersect(area, *state.clip_rectangle);
  bool visible = area[2] > area[0] && area[3] > area[1];

  // A rectangular clip that cuts the glyphs is kept for the stages that
  // position clipped text exactly; the run itself keeps its whole text.
  if (visible && state.clip_paths.empty() && std::abs(run.rotation) < 0.01 && HasInkOtherThanBlanks(run.text)) {
    const auto* geometry = run.source_geometry.get();
    const Rectangle test_box = geometry && geometry->has_ink_box
                                   ? Rectangle{geometry->ink_box[0], geometry->ink_box[1], geometry->ink_box[2],
                                               geometry->ink_box[3]}
                                   : box;
    if (test_box[2] > test_box[0] && test_box[3] > test_box[1]) {
      const Rectangle region = state.clip_rectangle ? Intersect(*state.clip_rectangle, page_box) : page_box;
      const bool cut_left = region[0] > test_box[0] + kClipTolerance;
      const bool cut_top = region[1] > test_box[1] + kClipTolerance;
      const bool cut_right = region[2] < test_box[2] - kClipTolerance;
      // Against glyph ink, a bottom edge between the baseline and the
      // descender line cuts only the descenders, which reach down to another
      // depth in every glyph: of "study" the "y" would be cut and "stud" not,
      // and the word would come apart. That edge is judged at the line's
      // baseline, alike for every glyph of the line; the descender tips it
      // cuts are drawn whole. (A run's own box is alike for every piece.)
      const bool ink = geometry != nullptr && geometry->has_ink_box != 0;
      const double bottom = ink ? std::min(test_box[3], layout::RunBaseline(run)) : test_box[3];
      const bool cut_bottom = region[3] < bottom - kClipTolerance;
      // The clip is still kept as the piece's own, so that pieces under
      // other clips, as the texts of two table cells, stay apart.
      const bool cut_descenders = !cut_bottom && region[3] < test_box[3] - kClipTolerance;
      if (cut_left || cut_top || cut_right || cut_bottom || cut_descenders) {
        auto clipped = geometry ? std::make_shared<layout::TextRun::SourceGeometry>(*geometry)
                                : std::make_shared<layout::TextRun::SourceGeometry>();
        clipped->clip_rectangle = region;
        const bool cut = cut_left || cut_top || cut_right || cut_bottom;
        clipped->has_clip_rectangle = cut ? 1 : 0;
        clipped->clips_descenders = cut ? 0 : 1;
        const bool has_ink_box = clipped->has_ink_box != 0;
        run.source_geometry = std::move(clipped);
        if (cut) run.glyph_exact = 1;
        if (has_ink_box && (cut_top || cut_right) && !invisible) AddPageWarningOnce(page, kClipOverflowWarning);
      }
    }
  }

  Coverage coverage = Coverage::kNone;
  if (visible && !state.clip_paths.empty()) {
    const double columns = std::ceil(kRasterScale * (area[2] - area[0]));
    const double rows = std::ceil(kRasterScale * (area[3] - area[1]));
    if (columns >= 1.0 && rows >= 1.0 && columns <= 4294967295.0 && rows <= 4294967295.0) {
      auto rendered = RenderTextClipCoverage(area, static_cast<std::uint64_t>(columns),
                                             static_cast<std::uint64_t>(rows), state, decoded_limit);
      if (rendered) coverage = ClassifyCoverage(*rendered);
    }
    if (coverage == Coverage::kEmpty) visible = false;
  }
  if (!visible) return;
  if (invisible) {
    state.context->invisible_runs.push_back(std::move(run));
    return;
  }

  bool mask_applied = false;
  if (state.soft_mask) {
    auto rendered =
        RenderTextSoftMask(*state.soft_mask, area, resources, state, page_height, page, depth, decoded_limit);
    if (rendered) {
      if (const auto factor = UniformSoftMaskValue(*state.soft_mask, *rendered)) {
        run.fill_alpha *= *factor;
        if (stroked) run.stroke_alpha *= *factor;
        mask_applied = true;
      }
    }
  }

  page.text_runs.push_back(std::move(run));

  if (state.blend_mode != layout::kBlendNormal) page.warnings.emplace_back(kBlendWarning);
  if (state.soft_mask && !mask_applied) page.warnings.emplace_back(kSoftMaskWarning);
  if (!state.clip_paths.empty() && coverage != Coverage::kFull) page.warnings.emplace_back(kNonRectangularClipWarning);
}

namespace {

using Box = std::array<double, 4>;  // left, top, right, bottom

double Area(const Box& b) { return std::max(b[2] - b[0], 0.0) * std::max(b[3] - b[1], 0.0); }

double OverlapArea(const Box& a, const Box& b) { return Area(Intersect(a, b)); }

Box RunBox(const layout::TextRun& run) { return {run.left, run.top, run.left + run.width, run.top + run.height}; }

// The upright box a picture's (possibly rotated) box covers.
Box ImageBounds(const layout::Image& image) {
  const double c = std::fabs(std::cos(image.rotation * std::numbers::pi / 180.0));
  const double s = std::fabs(std::sin(image.rotation * std::numbers::pi / 180.0));
  const double w = image.width * c + image.height * s;
  const double h = image.width * s + image.height * c;
  const double cx = image.left + image.width / 2.0;
  const double cy = image.top + image.height / 2.0;
  return {cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0};
}

bool Finite(const Box& b) {
  return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]);
}

// Share of a run over a picture that makes it the picture's text, and of it
// under visible text that makes it a copy of that text.
constexpr double kOverPicture = 0.5;
constexpr double kUnderVisibleText = 0.3;

}  // namespace

void KeepPictureText(std::vector<layout::TextRun> invisible, layout::Page& page) {
  if (invisible.empty() || page.images.empty()) return;
  // Pictures and visible runs without a finite box of some area meet
  // nothing and are left out of their indexes.
  const auto indexed = [](const Box& b) -> std::optional<layout::Box> {
    if (!Finite(b) || !(Area(b) > 0.0)) return std::nullopt;
    return layout::Box{b[0], b[1], b[2], b[3]};
  };
  std::vector<Box> pictures;
  std::vector<std::optional<layout::Box>> picture_boxes;
  pictures.reserve(page.images.size());
  picture_boxes.reserve(page.images.size());
  for (const layout::Image& image : page.images) {
    pictures.push_back(ImageBounds(image));
    picture_boxes.push_back(indexed(pictures.back()));
  }
  std::vector<Box> visible;
  std::vector<std::optional<layout::Box>> visible_boxes;
  visible.reserve(page.text_runs.size());
  visible_boxes.reserve(page.text_runs.size());
  for (const layout::TextRun& run : page.text_runs) {
    visible.push_back(RunBox(run));
    visible_boxes.push_back(indexed(visible.back()));
  }
  const layout::BoxIndex picture_index(picture_boxes);
  const layout::BoxIndex visible_index(visible_boxes);

  // Each kept run goes just beneath the topmost picture it lies over: Word
  // and other readers that do not know invisible ink still show the
  // picture as it was, and the text stays in the document.
  std::vector<layout::TextRun> kept;
  for (layout::TextRun& run : invisible) {
    const Box box = RunBox(run);
    const double area = Area(box);
    if (!Finite(box) || !(area > 0.0)) continue;
    const layout::Box query{box[0], box[1], box[2], box[3]};
    std::uint64_t beneath = 0;
    picture_index.Any(query, [&](std::uint64_t i) {
      if (OverlapArea(box, pictures[i]) >= kOverPicture * area) beneath = std::max(beneath, page.images[i].paint_order);
      return false;
    });
    if (beneath == 0) continue;
    const bool copied = visible_index.Any(query, [&](std::uint64_t i) {
      return OverlapArea(box, visible[i]) >= kUnderVisibleText * std::min(area, Area(visible[i]));
    });
    if (copied) continue;
    run.paint_order = beneath;
    kept.push_back(std::move(run));
  }
  if (kept.empty()) return;

  // Make room: everything from a picture's number up moves on by the number
  // of runs placed beneath it or beneath an earlier picture, and the runs
  // placed beneath one picture keep the order they were shown in.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const layout::TextRun& a, const layout::TextRun& b) { return a.paint_order < b.paint_order; });
  std::vector<std::uint64_t> below;
  below.reserve(kept.size());
  for (const layout::TextRun& run : kept) below.push_back(run.paint_order);
  auto moved = [&](std::uint64_t order) {
    if (order == 0) return order;
    return order + static_cast<std::uint64_t>(std::upper_bound(below.begin(), below.end(), order) - below.begin());
  };
  for (layout::Shape& shape : page.shapes) shape.paint_order = moved(shape.paint_order);
  for (layout::Image& image : page.images) image.paint_order = moved(image.paint_order);
  for (layout::LinkRegion& link : page.link_regions) link.paint_order = moved(link.paint_order);
  for (layout::TextRun& run : page.text_runs) run.paint_order = moved(run.paint_order);
  for (layout::OutlineGraphicDecision& decision : page.outline_graphic_decisions) {
    decision.paint_order = moved(decision.paint_order);
  }
  // The i-th run (in that order) sits at its picture's old number plus the
  // i runs placed before it: above every element that came before the
  // picture, which moved by fewer.
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i].paint_order = below[i] + i;
  page.next_paint_order += kept.size();
  page.text_runs.insert(page.text_runs.end(), std::make_move_iterator(kept.begin()),
                        std::make_move_iterator(kept.end()));
}

}  // namespace nxpdf::pdf
