#pragma once

// The paint context that controls draw on: a cairo context over the
// window's image, with pango for text. HDC is a pointer to it, so a
// control's paint functions take the same argument as everywhere else.
// Colours are ARGB (0xAARRGGBB), as the skins write them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "duilib/defs.h"

typedef struct _cairo cairo_t;

namespace DuiLib {

// One skin font: the family after substitution, the pixel size at 96 DPI
// and the style. HFONT points at the paint manager's entry for it.
struct TFontInfo {
  std::string family;  // UTF-8, as fontconfig names it
  int size = 12;       // character height in pixels at 96 DPI
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int dpi = 96;        // the window's DPI, set by the paint manager
};
using HFONT = const TFontInfo*;

// The Debian family that stands in for a family named by a skin:
// "Microsoft YaHei UI" and "微软雅黑" become "Noto Sans CJK SC", "Segoe UI"
// becomes "DejaVu Sans"; any other name stays.
std::string SubstituteFontFamily(std::string_view family);

class Canvas {
 public:
  explicit Canvas(cairo_t* cr);
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas();

  cairo_t* cairo() const { return cr_; }

  // State: Save returns a number for Restore (0 never), as SaveDC does.
  int Save();
  void Restore(int saved);
  // Narrows the clip to rc; the clip box is what is left of it.
  void IntersectClip(const RECT& rc);
  RECT GetClipBox() const;

  // Anti-aliasing for the shapes that follow (text is always smoothed).
  void SetAntiAlias(bool on);
  // World transform for the shapes that follow, applied to the current one.
  void Translate(double dx, double dy);
  void Scale(double sx, double sy);

  // Fills (pixel-aligned; never anti-aliased at the edges).
  void FillRect(const RECT& rc, DWORD argb);
  // A rounded rectangle; rx, ry are the corner diameters as the skins give them.
  void FillRoundRect(const RECT& rc, int rx, int ry, DWORD argb);
  // A frame of the given width inside rc's edge.
  void FrameRect(const RECT& rc, int width, DWORD argb);
  void FrameRoundRect(const RECT& rc, int width, int rx, int ry, DWORD argb);

  // Paths in the current transform, GDI+ style: arcs in a box, angles in
  // degrees clockwise from the positive x axis, lines joined to the figure.
  void BeginPath();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void ArcTo(double x, double y, double w, double h, double startDeg, double sweepDeg);
  void ClosePath();
  void FillPath(DWORD argb);  // keeps the path for a following stroke
  void StrokePath(DWORD argb, double width, bool roundCaps = false);
  // One segment and one ellipse in a box, as the pen draws them.
  void DrawLine(double x0, double y0, double x1, double y1, DWORD argb, double width,
                bool roundCaps = false);
  void FillEllipse(double x, double y, double w, double h, DWORD argb);

  // Text in rc with DT_ flags: one line (DT_SINGLELINE) or wrapped at words
  // (DT_WORDBREAK), left, centred or right, top, centred or bottom, and an
  // ellipsis at the end when it does not fit (DT_END_ELLIPSIS). A null font
  // draws in the toolkit's fallback font.
  void DrawText(std::u16string_view text, const RECT& rc, HFONT font, DWORD argb, UINT flags);
  // Width and height the text takes in one line (or wrapped at maxWidth
  // when above zero).
  SIZE MeasureText(std::u16string_view text, HFONT font, int maxWidth = 0);

  // A top-down 32-bit BGRA picture (straight alpha), stretched into dst
  // with smooth filtering (the halftone mode of other systems).
  void DrawBitmap(const std::uint8_t* bgra, int width, int height, int stride, const RECT& dst);
  // A PNG file of the skin stretched into dst; false when it cannot be read.
  bool DrawImageFile(const std::string& path, const RECT& dst);

 private:
  void SetColor(DWORD argb);
  cairo_t* cr_;
  bool antialias_ = true;
  std::vector<int> saves_;
};

using HDC = Canvas*;

// Measures text without a window, for layout (the same fonts and metrics
// as painting).
SIZE MeasureTextExtent(std::u16string_view text, HFONT font, int maxWidth = 0);

}  // namespace DuiLib
