// Drawing on the window's image with cairo, and text with pango. Text is
// laid out in one pango context with fixed font options, so a window's
// image comes out the same on every back end and screen.

#include "duilib/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>

#include "duilib/src/toolkit.h"

namespace DuiLib {
namespace {

// Text and shapes both end up as cairo calls on the context a Canvas was given. A text call turns
// the font into a cached pango description, loads one process-wide layout with the string and
// flags, reads its pixel size, then places and paints it. That layout is overwritten by each
// measuring or drawing call, so its results must be read before the next one. Shape calls drop any
// pending path before building their own, while the path methods build on cairo's current path
// until it is stroked or cleared. Clip, transform and antialiasing changes last until the matching
// Restore.
struct TextEngine {
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  // Descriptions are owned here and kept for the engine's lifetime, so a pointer from Font() stays
  // valid after later lookups.
  std::map<std::string, PangoFontDescription*> fonts;

  TextEngine() {
    fontMap = pango_cairo_font_map_new();
    context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(context, options);
    // The context keeps its own copy of the options, so they can be released here.
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 96.0);
    layout = pango_layout_new(context);
  }

  // Finds or builds the description for a font's values, not its handle, so two handles with equal
  // family, pixel size, bold and italic share one entry. A null font uses the fallback. Size 12 at
  // 144 dpi gives MulDiv(12, 144, 96) = 18, so a bold one ends its key in "|18b".
  PangoFontDescription* Font(HFONT font) {
    TFontInfo fallback{"Noto Sans CJK SC", 12, false, false, false, 96};
    const TFontInfo& f = font ? *font : fallback;
    // The minimum of 1 keeps a tiny or zero size from producing a font with no height.
    int px = std::max(1, MulDiv(f.size, f.dpi, 96));
    std::string key = f.family + '|' + std::to_string(px) + (f.bold ? "b" : "") + (f.italic ? "i" : "");
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, f.family.c_str());
    // An absolute size is in device units, so the context's resolution does not scale it again
    // after the dpi was applied above.
    pango_font_description_set_absolute_size(desc, px * PANGO_SCALE);
    pango_font_description_set_weight(desc, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    fonts.emplace(key, desc);
    return desc;
  }

  // Sets up the shared layout for text, font and flags within width.
  void Prepare(std::u16string_view text, HFONT font, UINT flags, int width) {
    std::string utf8 = detail::Narrow(text);
    pango_layout_set_font_description(layout, Font(font));
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    // The layout is shared, so attributes from an earlier text must not carry over.
    pango_layout_set_attributes(layout, nullptr);
    bool wrap = (flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE);
    pango_layout_set_single_paragraph_mode(layout, (flags & DT_SINGLELINE) ? TRUE : FALSE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Shortening needs a width to shorten to; without a positive one the flag is ignored.
    pango_layout_set_ellipsize(layout, (flags & DT_END_ELLIPSIS) && width > 0 ? PANGO_ELLIPSIZE_END
                                                                              : PANGO_ELLIPSIZE_NONE);
    // Pango reads -1 as no width limit. DrawText tests this same width later to learn whether
    // pango or the caller has to align the text.
    pango_layout_set_width(layout, (wrap || (flags & DT_END_ELLIPSIS)) && width > 0 ? width * PANGO_SCALE : -1);
    PangoAlignment align = PANGO_ALIGN_LEFT;
    if (flags & DT_CENTER) align = PANGO_ALIGN_CENTER;
    if (flags & DT_RIGHT) align = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(layout, align);
  }
};

TextEngine& Text() {
  static TextEngine* engine = new TextEngine();  // lives as long as the process
  return *engine;
}

// Splits 0xAARRGGBB into the 0 to 1 components cairo wants, with colour not multiplied by alpha.
// 0x80FF0000 becomes red 1.0 at alpha 128/255, about 0.5.
void SetSource(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

// Adds a rounded rectangle to the path as four quarter arcs, clockwise from the top right; cairo
// joins them with the straight edges. Radii are capped at half the side, so a 10 wide box with rx
// 8 uses 5. A zero radius must take the plain rectangle branch, since scaling by zero would make
// the matrix singular.
void RoundRectPath(cairo_t* cr, double l, double t, double w, double h, double rx, double ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, w, h);
    return;
  }
  auto corner = [&](double cx, double cy, double a0) {
    // Only the transform is undone by the restore; the points already added stay in the path.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + std::numbers::pi / 2);
    cairo_restore(cr);
  };
  // Without a new sub-path the first arc would be joined by a line to any earlier current point.
  cairo_new_sub_path(cr);
  corner(l + w - rx, t + ry, -std::numbers::pi / 2);
  corner(l + w - rx, t + h - ry, 0);
  corner(l + rx, t + h - ry, std::numbers::pi / 2);
  corner(l + rx, t + ry, std::numbers::pi);
  cairo_close_path(cr);
}

// Paints an image surface of w by h pixels stretched into dst.
void PaintStretched(cairo_t* cr, cairo_surface_t* surface, int w, int h, const RECT& dst) {
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
  // The clip keeps filtered edge pixels inside dst. It also consumes the path, and the restore at
  // the end lifts it again.
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  cairo_scale(cr, static_cast<double>(dst.Width()) / w, static_cast<double>(dst.Height()) / h);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

// The match is exact and case-sensitive, and other names pass through unchanged. Font() does not
// call this, so a name has to be substituted before it is stored in a font.
std::string SubstituteFontFamily(std::string_view family) {
  if (family == "Microsoft YaHei UI" || family == "Microsoft YaHei" || family == "微软雅黑") {
    return "Noto Sans CJK SC";
  }
  if (family == "Segoe UI") return "DejaVu Sans";
  return std::string(family);
}

Canvas::Canvas(cairo_t* cr) : cr_(cr) {}

// Undoes saves still open so the cairo context goes back balanced. The context itself is borrowed
// and is not destroyed.
Canvas::~Canvas() {
  while (!saves_.empty()) {
    cairo_restore(cr_);
    saves_.pop_back();
  }
}

// Returns the depth after the push, so the first save gives 1. The antialias flag is stored beside
// cairo's state because cairo restores its own setting but not our copy.
int Canvas::Save() {
  cairo_save(cr_);
  saves_.push_back(antialias_ ? 1 : 0);
  return static_cast<int>(saves_.size());
}

// Unwinds to the state before the given save, including any nested ones: after saves 1 and 2,
// Restore(1) undoes both. A number already unwound, zero or a negative one does nothing.
void Canvas::Restore(int saved) {
  if (saved <= 0) return;
  while (static_cast<int>(saves_.size()) >= saved) {
    antialias_ = saves_.back() != 0;
    saves_.pop_back();
    cairo_restore(cr_);
  }
}

// A cairo clip can only shrink, so a wider area comes back only through Restore.
void Canvas::IntersectClip(const RECT& rc) {
  cairo_rectangle(cr_, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(cr_);
}

// Rounds outward so partly covered pixels count as inside: 1.2 to 9.6 becomes 1 to 10. The result
// is in the coordinates of the current transform.
RECT Canvas::GetClipBox() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  return RECT{static_cast<LONG>(std::floor(x0)), static_cast<LONG>(std::floor(y0)),
              static_cast<LONG>(std::ceil(x1)), static_cast<LONG>(std::ceil(y1))};
}

void Canvas::SetAntiAlias(bool on) {
  antialias_ = on;
  cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Canvas::Translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Canvas::Scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }

void Canvas::SetColor(DWORD argb) { SetSource(cr_, argb); }

void Canvas::FillRect(const RECT& rc, DWORD argb) {
  if (rc.IsEmpty()) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rc.left, rc.top, rc.Width(), rc.Height());
  SetColor(argb);
  cairo_fill(cr_);
}

// rx and ry are the full width and height of the corner ellipse, so 10 means a radius of 5.
void Canvas::FillRoundRect(const RECT& rc, int rx, int ry, DWORD argb) {
  if (rc.IsEmpty()) return;
  cairo_new_path(cr_);
  RoundRectPath(cr_, rc.left, rc.top, rc.Width(), rc.Height(), rx / 2.0, ry / 2.0);
  SetColor(argb);
  cairo_fill(cr_);
}

void Canvas::FrameRect(const RECT& rc, int width, DWORD argb) {
  if (rc.IsEmpty() || width <= 0) return;
  double w = width;
  cairo_new_path(cr_);
  // A stroke is centred on its path, so the path moves in by half the width to keep the frame
  // inside rc. With width 1 on 0 to 10 it runs from 0.5 to 9.5 and covers whole pixels.
  cairo_rectangle(cr_, rc.left + w / 2, rc.top + w / 2, rc.Width() - w, rc.Height() - w);
  SetColor(argb);
  cairo_set_line_width(cr_, w);
  cairo_stroke(cr_);
}

void Canvas::FrameRoundRect(const RECT& rc, int width, int rx, int ry, DWORD argb) {
  if (rc.IsEmpty() || width <= 0) return;
  double w = width;
  cairo_new_path(cr_);
  RoundRectPath(cr_, rc.left + w / 2, rc.top + w / 2, rc.Width() - w, rc.Height() - w, rx / 2.0, ry / 2.0);
  SetColor(argb);
  cairo_set_line_width(cr_, w);
  cairo_stroke(cr_);
}

void Canvas::BeginPath() { cairo_new_path(cr_); }
void Canvas::MoveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void Canvas::LineTo(double x, double y) {
  // With no current point there is nothing to draw from, so the first LineTo of a path only sets
  // the start.
  if (cairo_has_current_point(cr_)) {
    cairo_line_to(cr_, x, y);
  } else {
    cairo_move_to(cr_, x, y);
  }
}

// Adds part of the ellipse that fills the box x, y, w, h. Angles start at the positive x axis and
// grow clockwise on a y-down image. Any current point is joined to the arc's start by a line.
void Canvas::ArcTo(double x, double y, double w, double h, double startDeg, double sweepDeg) {
  if (w <= 0 || h <= 0) return;
  double a0 = startDeg * std::numbers::pi / 180;
  double a1 = (startDeg + sweepDeg) * std::numbers::pi / 180;
  cairo_save(cr_);
  cairo_translate(cr_, x + w / 2, y + h / 2);
  cairo_scale(cr_, w / 2, h / 2);
  // cairo_arc raises the end angle until it passes the start, so a sweep of -90 would come out as
  // 270 degrees the other way round.
  if (sweepDeg >= 0) {
    cairo_arc(cr_, 0, 0, 1, a0, a1);
  } else {
    cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
  }
  // Restoring before any stroke keeps the pen round instead of stretched with the ellipse.
  cairo_restore(cr_);
}

void Canvas::ClosePath() { cairo_close_path(cr_); }

// The path survives the fill, so StrokePath can outline the same shape; StrokePath then uses it
// up.
void Canvas::FillPath(DWORD argb) {
  SetColor(argb);
  cairo_fill_preserve(cr_);
}

void Canvas::StrokePath(DWORD argb, double width, bool roundCaps) {
  SetColor(argb);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, roundCaps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr_);
  // The cap style outlives this call, so it is put back for later strokes.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void Canvas::DrawLine(double x0, double y0, double x1, double y1, DWORD argb, double width, bool roundCaps) {
  cairo_new_path(cr_);
  cairo_move_to(cr_, x0, y0);
  cairo_line_to(cr_, x1, y1);
  StrokePath(argb, width, roundCaps);
}

void Canvas::FillEllipse(double x, double y, double w, double h, DWORD argb) {
  cairo_new_path(cr_);
  ArcTo(x, y, w, h, 0, 360);
  cairo_close_path(cr_);
  SetColor(argb);
  cairo_fill(cr_);
}

void Canvas::DrawText(std::u16string_view text, const RECT& rc, HFONT font, DWORD argb, UINT flags) {
  if (text.empty() || rc.IsEmpty()) return;
  TextEngine& te = Text();
  te.Prepare(text, font, flags, rc.Width());
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(te.layout, &tw, &th);
  // With a width set, pango aligns within it and x must stay at the left edge, or the offset would
  // be applied twice. Otherwise the offset is worked out here: 40 pixel text centred in a 100 wide
  // rc starts 30 in.
  bool widthSet = pango_layout_get_width(te.layout) > 0;
  int x = rc.left;
  if (!widthSet) {
    if (flags & DT_CENTER) x = rc.left + (rc.Width() - tw) / 2;
    if (flags & DT_RIGHT) x = rc.right - tw;
  }
  int y = rc.top;
  if (flags & DT_VCENTER) y = rc.top + (rc.Height() - th) / 2;
  if (flags & DT_BOTTOM) y = rc.bottom - th;
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(cr_);
  SetColor(argb);
  cairo_move_to(cr_, x, y);
  // Brings the layout up to date with the canvas's current transform before it is shown.
  pango_cairo_update_layout(cr_, te.layout);
  pango_cairo_show_layout(cr_, te.layout);
  cairo_restore(cr_);
}

SIZE Canvas::MeasureText(std::u16string_view text, HFONT font, int maxWidth) {
  return MeasureTextExtent(text, font, maxWidth);
}

// Goes through the same Prepare as DrawText, so measured and drawn text share font and shaping. A
// positive maxWidth wraps the text to it; zero or less measures it as a single line without limit.
SIZE MeasureTextExtent(std::u16string_view text, HFONT font, int maxWidth) {
  TextEngine& te = Text();
  te.Prepare(text, font, maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE, maxWidth);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(te.layout, &tw, &th);
  return SIZE{tw, th};
}

// Takes rows of B, G, R, A bytes with colour not multiplied by alpha, stride bytes apart, and
// converts them into a temporary surface. A null, empty or failed surface draws nothing.
void Canvas::DrawBitmap(const std::uint8_t* bgra, int width, int height, int stride, const RECT& dst) {
  if (!bgra || width <= 0 || height <= 0 || dst.IsEmpty()) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_surface_flush(surface);
  unsigned char* out = cairo_image_surface_get_data(surface);
  int outStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = bgra + static_cast<size_t>(y) * stride;
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<size_t>(y) * outStride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2], a = src[4 * x + 3];
      // Cairo's ARGB32 needs colour multiplied by alpha, and adding 127 rounds to nearest: 200 at
      // alpha 128 gives 25727 / 255 = 100.
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Cairo has to be told of pixels written behind its back, or it may use stale contents.
  cairo_surface_mark_dirty(surface);
  PaintStretched(cr_, surface, width, height, dst);
  cairo_surface_destroy(surface);
}

// Loads a PNG once per path and returns whether it was painted. Cached surfaces are kept for the
// life of the process, so a file changed on disk later is not read again.
bool Canvas::DrawImageFile(const std::string& path, const RECT& dst) {
  static std::map<std::string, cairo_surface_t*>* cache = new std::map<std::string, cairo_surface_t*>();
  auto it = cache->find(path);
  if (it == cache->end()) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      // A failed load is cached as null, so a missing file is not tried again on every paint.
      s = nullptr;
    }
    it = cache->emplace(path, s).first;
  }
  cairo_surface_t* s = it->second;
  if (!s || dst.IsEmpty()) return false;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (w <= 0 || h <= 0) return false;
  PaintStretched(cr_, s, w, h, dst);
  return true;
}

}  // namespace DuiLib
