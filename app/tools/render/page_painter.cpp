#include "tools/render/page_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "base/unicode.h"
#include "layout/page.h"
#include "pdf/document.h"
#include "pdf/interpreter/interpret_page.h"
#include "pdf/raster/group_compositing.h"
#include "pdf/raster/image_rasterizer.h"
#include "pdf/raster/shape_rasterizer.h"
#include "tools/render/embedded_programs.h"
#include "tools/render/glyph_outlines.h"
#include "tools/render/render_font_policy.h"

namespace nxpdf::tools::render {
namespace {

// What a page may decode (content streams, pictures, fonts) before its
// render fails: far above any real page, low enough for a thumbnail grid.
constexpr std::uint64_t kDecodedStreamLimit = 512ull << 20;
// One slice's group bitmaps and each picture's decoded pixels stay under this.
constexpr std::uint64_t kSliceByteLimit = 256ull << 20;
// Decoded pictures kept across the slices of one page (freed with the
// render): a picture left out would be decoded again by every slice.
constexpr std::uint64_t kPictureMemoBytes = 256ull << 20;
// Interpreted pages kept per painter, so that the same page at another
// size, turn or zoom is not interpreted again; a page larger than the
// budget is not kept.
constexpr std::size_t kKeptPages = 2;
constexpr std::uint64_t kKeptPageBytes = 24ull << 20;
// A slice has at most this many grid pixels (and at least 8 rows).
constexpr std::uint64_t kSlicePixels = 1ull << 20;
// Curves are flattened to within this part of a grid pixel.
constexpr double kFlatness = 0.25;
// Runs between two looks at the cancel flag while glyphs are laid out.
constexpr std::size_t kRunsPerCancelCheck = 64;

bool IsCancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

core::ErrorResult CancelledError() { return core::MakeErrorResult(core::Cancelled, "Page rendering was cancelled"); }

bool HasCurves(const layout::Shape& shape) {
  return std::any_of(shape.path.begin(), shape.path.end(),
                     [](const layout::PathElement& e) { return e.kind == layout::kCurveTo; });
}

// The text's glyphs as one shape painted in the run's colours.
layout::Shape GlyphShapeFor(const layout::TextRun& run) {
  layout::Shape shape;
  shape.fills = run.has_fill;
  shape.fill_rgb = run.fill_color;
  shape.fill_alpha = std::clamp(run.fill_alpha, 0.0, 1.0);
  shape.strokes = run.has_stroke;
  shape.stroke_rgb = run.stroke_color;
  shape.stroke_alpha = std::clamp(run.stroke_alpha, 0.0, 1.0);
  shape.stroke_width = run.stroke_width;
  shape.line_cap = run.stroke_cap;
  shape.line_join = run.stroke_join;
  shape.miter_limit = run.miter_limit;
  shape.dash = run.stroke_dashes;
  shape.paint_order = run.paint_order;
  shape.annotation_visual = run.is_annotation_text;
  return shape;
}

// Places the glyphs of a run that the interpreter showed: each at its own
// origin, one em along the text rendering matrix's axes times the font size.
// The program a sequence's glyphs come from: the reader's, else the one the
// PDF embeds for the font (found again by the painter), else none.
using ProgramFor = std::function<layout::SharedProgram(const layout::TextRun::SourceGlyphSequence&)>;

void AppendSourceGlyphs(const layout::TextRun& run, const layout::TextRun::SourceGeometry& geometry,
                        GlyphFaces& faces, const ProgramFor& program_for, double tolerance,
                        std::vector<layout::PathElement>& path) {
  const double x_length = std::hypot(geometry.x_axis[0], geometry.x_axis[1]);
  const double y_length = std::hypot(geometry.y_axis[0], geometry.y_axis[1]);
  if (!(x_length > 0.0) || !(y_length > 0.0) || !std::isfinite(x_length) || !std::isfinite(y_length)) return;
  // The run's font size is the em's length on the page, the horizontal
  // scale the ratio of its width to that: both back in text space.
  const double vertical_size = run.font_size / y_length;
  const double horizontal_size = run.source_horizontal_scale * run.font_size / x_length;
  GlyphPlacement placement;
  placement.x_axis_x = geometry.x_axis[0] * horizontal_size;
  placement.x_axis_y = geometry.x_axis[1] * horizontal_size;
  placement.y_axis_x = geometry.y_axis[0] * vertical_size;
  placement.y_axis_y = geometry.y_axis[1] * vertical_size;
  for (const auto& sequence : geometry.glyph_sequences) {
    if (!sequence) continue;
    const layout::SharedProgram program = program_for(*sequence);
    for (const layout::SourceGlyph& glyph : sequence->glyphs) {
      const GlyphOutline* outline =
          faces.Find(program, sequence->pdf_font_name, glyph, run.bold, run.italic);
      if (outline == nullptr || outline->steps.empty()) continue;
      placement.origin_x = glyph.x;
      placement.origin_y = glyph.y;
      AppendPlacedGlyph(*outline, placement, tolerance, path);
    }
  }
}

// Lays out a run that no content stream showed (the text of an annotation
// or field without appearance): its text in a face for its family, from
// its left edge along its baseline, turned by its rotation.
void AppendLaidOutText(const layout::TextRun& run, GlyphFaces& faces, double tolerance,
                       std::vector<layout::PathElement>& path) {
  const double size = run.font_size;
  if (!(size > 0.0) || !std::isfinite(size)) return;
  const double angle = run.rotation * M_PI / 180.0;  // clockwise on the page
  const double cx = std::cos(angle), sy = std::sin(angle);
  GlyphPlacement placement;
  placement.x_axis_x = cx * size;
  placement.x_axis_y = sy * size;
  placement.y_axis_x = sy * size;
  placement.y_axis_y = -cx * size;
  const double baseline = layout::kBaselineToTopEm * size;
  double pen = 0.0, line = 0.0;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(run.text.data()), run.text.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const core::Utf8Sequence next = core::ReadUtf8Sequence(bytes, at);
    at += next.length;
    if (!next.scalar) continue;
    if (*next.scalar == '\r' || *next.scalar == '\n') {
      pen = 0.0;
      line += 1.2 * size;
      continue;
    }
    const GlyphOutline* outline = faces.FindByText(run.font_family, run.bold, run.italic, *next.scalar);
    if (outline == nullptr) continue;
    // Along the run's direction by pen, down its lines by baseline + line.
    const double down = baseline + line;
    placement.origin_x = run.left + pen * cx - down * sy;
    placement.origin_y = run.top + pen * sy + down * cx;
    if (!outline->steps.empty()) AppendPlacedGlyph(*outline, placement, tolerance, path);
    pen += outline->advance / outline->units_per_em * size;
  }
}

// Whether every point of the path is a corner of its box: a rectangle drawn
// with straight lines along the axes.
bool IsAxisRectangle(const layout::Shape& shape) {
  int corners = 0;
  for (const layout::PathElement& e : shape.path) {
    if (e.kind == layout::kClosePath) continue;
    if (e.kind != layout::kMoveTo && e.kind != layout::kLineTo) return false;
    const bool on_x = e.x1 == shape.left || e.x1 == shape.left + shape.width;
    const bool on_y = e.y1 == shape.top || e.y1 == shape.top + shape.height;
    if (!on_x || !on_y) return false;
    ++corners;
  }
  return corners >= 4;
}

// Rules and hairlines thinner than a target pixel are drawn one pixel
// wide, as viewers draw them: left to the sampling grid, a rule of a tenth
// of a pixel would show or vanish with its phase, and a table's grid with
// it. Strokes get the width; a thin filled rectangle grows about its middle.
void WidenHairline(layout::Shape& shape, double pixel) {
  if (shape.strokes) shape.stroke_width = std::max(shape.stroke_width, pixel);
  if (!shape.fills || (shape.width >= pixel && shape.height >= pixel) || !IsAxisRectangle(shape)) return;
  const double x0 = shape.left, x1 = shape.left + shape.width, y0 = shape.top, y1 = shape.top + shape.height;
  const double grow_x = std::max(0.0, pixel - shape.width) / 2.0, grow_y = std::max(0.0, pixel - shape.height) / 2.0;
  for (layout::PathElement& e : shape.path) {
    if (e.kind == layout::kClosePath) continue;
    e.x1 = e.x1 == x0 ? x0 - grow_x : x1 + grow_x;
    e.y1 = e.y1 == y0 ? y0 - grow_y : y1 + grow_y;
  }
  layout::ComputeShapeBox(shape);
}

// Roughly what an interpreted page holds, for the painter's page budget.
std::uint64_t PageBytes(const layout::Page& page) {
  std::uint64_t bytes = sizeof(layout::Page);
  for (const layout::Shape& shape : page.shapes) bytes += sizeof shape + shape.path.size() * sizeof(layout::PathElement);
  for (const layout::Image& image : page.images) {
    bytes += sizeof image + image.encoded_bytes.size() + image.decoded_samples.size();
  }
  for (const layout::TextRun& run : page.text_runs) {
    bytes += sizeof run + run.text.size();
    if (run.source_geometry) {
      for (const auto& sequence : run.source_geometry->glyph_sequences) {
        if (sequence) bytes += sizeof *sequence + sequence->glyphs.size() * sizeof(layout::SourceGlyph);
      }
    }
  }
  return bytes;
}

struct Element {
  const layout::Shape* shape = nullptr;
  const layout::Image* image = nullptr;
  pdf::PixelSpan rows;  // grid rows the element can paint
};

}  // namespace

struct PageRendering::State {
  PixelTarget target;
  std::int32_t rotation = 0;
  const std::atomic<bool>* cancel = nullptr;
  // Upright target size, the grid (twice that) and its scale.
  std::uint32_t upright_width = 0, upright_height = 0;
  std::uint32_t grid_width = 0, grid_height = 0;
  double scale = 0.0;
  // What is painted; elements point into these. The page is shared with
  // the painter's kept pages and never changed; shapes are this render's
  // (flattened for its scale) and glyph outlines.
  std::shared_ptr<const layout::Page> page;
  std::vector<layout::Shape> shapes;
  std::vector<Element> elements;
  pdf::DecodedImageMemo memo{kPictureMemoBytes};
  std::uint32_t slice_rows = 64;
  std::uint32_t next_slice = 0;
  std::uint32_t slices = 0;

  core::Result<void> PaintSlice(std::uint32_t slice);
  void Resolve(const pdf::PositionedBitmap& group, std::uint32_t first_row, std::uint32_t rows);
};

PageRendering::PageRendering(std::unique_ptr<State> state) : state_(std::move(state)) {}
PageRendering::~PageRendering() = default;

std::uint32_t PageRendering::slices_done() const { return state_->next_slice; }
std::uint32_t PageRendering::slice_count() const { return state_->slices; }

core::Result<PaintStatus> PageRendering::Continue(const PauseQuery& should_pause) {
  State& s = *state_;
  while (s.next_slice < s.slices) {
    core::Result<void> painted = s.PaintSlice(s.next_slice);
    if (!painted) return core::PropagateError<PaintStatus>(painted);
    ++s.next_slice;
    if (IsCancelled(s.cancel)) return CancelledError();
    if (s.next_slice < s.slices && should_pause && should_pause()) {
      return core::MakeValueResult(PaintStatus::kToBeContinued);
    }
  }
  return core::MakeValueResult(PaintStatus::kDone);
}

core::Result<void> PageRendering::State::PaintSlice(std::uint32_t slice) {
  const std::uint32_t first = slice * slice_rows;
  const std::uint32_t end = std::min(grid_height, first + slice_rows);
  std::vector<const layout::Shape*> slice_shapes;
  std::vector<const layout::Image*> slice_images;
  for (const Element& e : elements) {
    if (e.rows.end <= first || e.rows.begin >= end) continue;
    if (e.shape != nullptr) slice_shapes.push_back(e.shape);
    if (e.image != nullptr) slice_images.push_back(e.image);
  }
  if (slice_shapes.empty() && slice_images.empty()) return core::MakeValueResult();
  // The slice's rectangle starts on a grid row, so its sample points are
  // those of the whole page's grid and slices meet without a seam.
  const double y0 = first / scale, y1 = end / scale;
  core::Result<pdf::PositionedBitmap> group = pdf::RasterizeMixedTransparencyGroup(
      slice_shapes, slice_images, 0.0, y0, grid_width / scale, y1, scale, kSliceByteLimit, memo);
  if (!group) return core::PropagateError<void>(group);
  Resolve(*group, first, end - first);
  return core::MakeValueResult();
}

// Averages each 2 × 2 block of the slice's grid pixels (premultiplied) and
// composites the result onto the target at the place the rotation gives it.
void PageRendering::State::Resolve(const pdf::PositionedBitmap& group, std::uint32_t first_row, std::uint32_t rows) {
  const std::uint32_t gw = std::min(group.width, grid_width);
  const std::uint32_t gh = std::min(group.height, rows);
  for (std::uint32_t j = 0; j < gh; j += 2) {
    const std::uint32_t v = (first_row + j) / 2;
    if (v >= upright_height) break;
    for (std::uint32_t u = 0; u < upright_width; ++u) {
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t dy = 0; dy < 2; ++dy) {
        if (j + dy >= gh) continue;
        const std::uint8_t* row = group.pixels.data() + std::size_t{j + dy} * group.width * 4;
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          const std::uint32_t i = 2 * u + dx;
          if (i >= gw) continue;
          const std::uint8_t* p = row + std::size_t{i} * 4;
          const std::uint32_t a = p[3];
          sum[0] += p[0] * a;
          sum[1] += p[1] * a;
          sum[2] += p[2] * a;
          sum[3] += a;
        }
      }
      if (sum[3] == 0) continue;
      std::uint32_t tx = u, ty = v;
      switch (rotation) {
        case 1: tx = upright_height - 1 - v; ty = u; break;
        case 2: tx = upright_width - 1 - u; ty = upright_height - 1 - v; break;
        case 3: tx = v; ty = upright_width - 1 - u; break;
        default: break;
      }
      std::uint8_t* out = target.pixels + ty * target.stride + std::size_t{tx} * 4;
      // Over four samples: sum[c] = Σ colour × alpha, sum[3] = Σ alpha, so
      // the block's premultiplied colour is sum[c] / (4 · 255) and what shows
      // through of the target is (1020 - sum[3]) / 1020; rounded to nearest.
      const std::uint32_t keep = 1020 - sum[3];
      const auto over = [keep](std::uint32_t premultiplied, std::uint8_t under) {
        return static_cast<std::uint8_t>((premultiplied + std::uint32_t{under} * keep + 510u) / 1020u);
      };
      const std::uint8_t red = over(sum[0], out[2]), green = over(sum[1], out[1]), blue = over(sum[2], out[0]);
      out[0] = blue;
      out[1] = green;
      out[2] = red;
      out[3] = static_cast<std::uint8_t>((sum[3] * 255u + std::uint32_t{out[3]} * keep + 510u) / 1020u);
    }
  }
}

struct PagePainter::Impl {
  std::shared_ptr<PaintFontPolicy> policy;
  std::unique_ptr<pdf::Document> document;
  std::vector<pdf::PageInput> pages;
  GlyphFaces faces;
  std::unique_ptr<EmbeddedPrograms> programs;
  struct KeptPage {
    std::size_t index = 0;
    bool forms = false;
    std::shared_ptr<const layout::Page> page;
  };
  std::vector<KeptPage> kept;  // the most recently used first

  core::Result<std::shared_ptr<const layout::Page>> Interpret(std::size_t index, bool forms,
                                                               const std::atomic<bool>* cancel);
};

// The page's layout as the interpreter makes it: content streams and
// resources decoded for the call only, annotations and widgets (their
// appearance streams, and the shapes and texts the reader builds for
// annotations without one) left out without forms.
core::Result<std::shared_ptr<const layout::Page>> PagePainter::Impl::Interpret(std::size_t index, bool forms,
                                                                              const std::atomic<bool>* cancel) {
  using Out = std::shared_ptr<const layout::Page>;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (kept[k].index != index || kept[k].forms != forms) continue;
    std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k), kept.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    return core::MakeValueResult(kept.front().page);
  }
  pdf::PageInput& input = pages[index];
  core::Result<void> loaded = document->LoadPageContent(index, input);
  struct Restore {
    pdf::PageInput& input;
    std::vector<pdf::AnnotationShape> shapes;
    std::vector<pdf::AnnotationTextItem> text_items;
    ~Restore() {
      input.content_streams.clear();
      input.content_streams.shrink_to_fit();
      input.resources = {};
      input.annotation_streams = 0;
      input.cancel_flag = nullptr;
      if (!shapes.empty()) input.shapes = std::move(shapes);
      if (!text_items.empty()) input.text_items = std::move(text_items);
    }
  } restore{input, {}, {}};
  if (!loaded) return core::PropagateError<Out>(loaded);
  if (!forms) {
    input.content_streams.resize(input.content_streams.size() - std::min(input.annotation_streams,
                                                                         input.content_streams.size()));
    input.annotation_streams = 0;
    restore.shapes = std::move(input.shapes);
    restore.text_items = std::move(input.text_items);
    input.shapes.clear();
    input.text_items.clear();
  }
  input.cancel_flag = cancel;
  core::Result<layout::Page> interpreted = pdf::InterpretPage(input, *policy);
  if (!interpreted) return core::PropagateError<Out>(interpreted);
  auto page = std::make_shared<const layout::Page>(std::move(*interpreted));
  if (PageBytes(*page) <= kKeptPageBytes) {
    if (kept.size() >= kKeptPages) kept.pop_back();
    kept.insert(kept.begin(), KeptPage{index, forms, page});
  }
  return core::MakeValueResult(std::move(page));
}

PagePainter::PagePainter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PagePainter::~PagePainter() = default;

core::Result<std::unique_ptr<PagePainter>> PagePainter::Open(std::vector<std::uint8_t> pdf,
                                                             std::span<const std::uint8_t> password) {
  auto impl = std::make_unique<Impl>();
  impl->policy = std::make_shared<PaintFontPolicy>();
  core::Result<pdf::Document> opened =
      pdf::OpenDocument(std::move(pdf), kDecodedStreamLimit, password, {}, {}, impl->policy);
  if (!opened) return core::PropagateError<std::unique_ptr<PagePainter>>(opened);
  // On the heap before any page is read: the pages keep pointers into it.
  impl->document = std::make_unique<pdf::Document>(std::move(*opened));
  core::Result<std::vector<pdf::PageInput>> pages = impl->document->ReadPages(pdf::PageContentReading::kDeferred);
  if (!pages) return core::PropagateError<std::unique_ptr<PagePainter>>(pages);
  impl->pages = std::move(*pages);
  impl->programs = std::make_unique<EmbeddedPrograms>(*impl->document);
  return core::MakeValueResult(std::unique_ptr<PagePainter>(new PagePainter(std::move(impl))));
}

std::size_t PagePainter::page_count() const { return impl_->pages.size(); }

core::Result<PageSize> PagePainter::page_size(std::size_t page_index) const {
  if (page_index >= impl_->pages.size()) {
    return core::MakeErrorResult(core::InvalidArgument, "Page index is outside the document");
  }
  const pdf::PageInput& page = impl_->pages[page_index];
  return core::MakeValueResult(PageSize{page.width, page.height});
}

core::Result<std::unique_ptr<PageRendering>> PagePainter::Start(std::size_t page_index, const PaintRequest& request,
                                                                const PixelTarget& target,
                                                                const std::atomic<bool>* cancel) {
  using Out = std::unique_ptr<PageRendering>;
  if (page_index >= impl_->pages.size()) {
    return core::MakeErrorResult(core::InvalidArgument, "Page index is outside the document");
  }
  if (request.width == 0 || request.height == 0 || request.rotation < 0 || request.rotation > 3) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid render dimensions or rotation");
  }
  if (std::uint64_t{request.width} * request.height > kMaxTargetPixels) {
    return core::MakeErrorResult(core::LimitExceeded, "Rendered page exceeds the pixel limit");
  }
  if (target.pixels == nullptr || target.width != request.width || target.height != request.height ||
      target.stride / 4 < target.width) {
    return core::MakeErrorResult(core::InvalidArgument, "Render target does not match the request");
  }
  if (IsCancelled(cancel)) return CancelledError();
  const pdf::PageInput& input = impl_->pages[page_index];
  if (!(input.width > 0.0) || !(input.height > 0.0) || !std::isfinite(input.width) || !std::isfinite(input.height)) {
    return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF page dimensions");
  }

  core::Result<std::shared_ptr<const layout::Page>> interpreted =
      impl_->Interpret(page_index, request.draw_forms, cancel);
  if (!interpreted) return core::PropagateError<Out>(interpreted);
  const layout::Page& page = **interpreted;
  if (IsCancelled(cancel)) return CancelledError();

  auto state = std::make_unique<PageRendering::State>();
  PageRendering::State& s = *state;
  s.target = target;
  s.rotation = request.rotation;
  s.cancel = cancel;
  s.page = *interpreted;
  const bool turned = request.rotation % 2 == 1;
  s.upright_width = turned ? request.height : request.width;
  s.upright_height = turned ? request.width : request.height;
  s.grid_width = 2 * s.upright_width;
  s.grid_height = 2 * s.upright_height;
  // The page fills the target: the larger of the two axis scales, so that a
  // side the caller rounded down loses its last fraction of a pixel rather
  // than leaving a blank one.
  s.scale = 2.0 * std::max(s.upright_width / page.width, s.upright_height / page.height);
  const double tolerance = kFlatness / s.scale;

  s.shapes.reserve(page.shapes.size() + page.text_runs.size());
  const double target_pixel = 2.0 / s.scale;
  for (const layout::Shape& shape : page.shapes) {
    if (!pdf::IsPaintableShape(shape)) continue;
    s.shapes.push_back(shape);
    WidenHairline(s.shapes.back(), target_pixel);
    if (HasCurves(shape)) s.shapes.back().path = FlattenCurves(shape.path, tolerance);
  }
  const ProgramFor program_for = [&](const layout::TextRun::SourceGlyphSequence& sequence) {
    if (sequence.font_program || !input.object_number) return sequence.font_program;
    return impl_->programs->Find(*input.object_number, sequence.font_resource_name, sequence.pdf_font_name);
  };
  for (std::size_t k = 0; k < page.text_runs.size(); ++k) {
    if (k % kRunsPerCancelCheck == 0 && IsCancelled(cancel)) return CancelledError();
    const layout::TextRun& run = page.text_runs[k];
    for (const auto& decoration : run.decoration_shapes) {
      if (decoration && pdf::IsPaintableShape(*decoration)) s.shapes.push_back(*decoration);
    }
    if (!run.has_fill && !run.has_stroke) continue;
    layout::Shape glyphs = GlyphShapeFor(run);
    if (run.source_geometry) {
      AppendSourceGlyphs(run, *run.source_geometry, impl_->faces, program_for, tolerance, glyphs.path);
    } else {
      AppendLaidOutText(run, impl_->faces, tolerance, glyphs.path);
    }
    if (glyphs.path.empty()) continue;
    layout::ComputeShapeBox(glyphs);
    if (pdf::IsPaintableShape(glyphs)) s.shapes.push_back(std::move(glyphs));
  }
  // A picture the rasterizer cannot use would fail every slice it touches;
  // decoding each once here drops those and fills the memo for the slices.
  s.elements.reserve(s.shapes.size() + page.images.size());
  for (const layout::Shape& shape : s.shapes) {
    const pdf::PixelBox box = pdf::ShapePixelBox(shape, 0.0, 0.0, s.scale, s.grid_width, s.grid_height);
    if (!box.empty()) s.elements.push_back({&shape, nullptr, box.rows});
  }
  for (const layout::Image& image : page.images) {
    const pdf::PixelBox box = pdf::ImagePixelBox(image, 0.0, 0.0, s.scale, s.grid_width, s.grid_height);
    if (box.empty()) continue;
    if (IsCancelled(cancel)) return CancelledError();
    if (!s.memo.Decode(image, kSliceByteLimit)) continue;
    s.elements.push_back({nullptr, &image, box.rows});
  }
  // Slices of at most kSliceRows rows and kSlicePixels grid pixels, an
  // even number of rows so that no target row is split between two.
  const std::uint64_t rows_by_pixels = kSlicePixels / s.grid_width;
  s.slice_rows = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows_by_pixels, 8, kSliceRows)) & ~1u;
  s.slices = (s.grid_height + s.slice_rows - 1) / s.slice_rows;
  return core::MakeValueResult(Out(new PageRendering(std::move(state))));
}

core::Result<void> PagePainter::Render(std::size_t page_index, const PaintRequest& request, const PixelTarget& target,
                                       const std::atomic<bool>* cancel, const PauseQuery& should_pause) {
  core::Result<std::unique_ptr<PageRendering>> started = Start(page_index, request, target, cancel);
  if (!started) return core::PropagateError<void>(started);
  for (;;) {
    core::Result<PaintStatus> status = (*started)->Continue(should_pause);
    if (!status) return core::PropagateError<void>(status);
    if (*status == PaintStatus::kDone) return core::MakeValueResult();
  }
}

}  // namespace nxpdf::tools::render
