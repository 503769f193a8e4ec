#include "docx/fonts/contour_collector.h"

#include <algorithm>

namespace nxpdf::docx {
namespace {

constexpr std::size_t kMaxContours = 32767;

// FreeType's callbacks return 0 to go on and anything else to stop.
constexpr int kContinue = 0;
constexpr int kStop = 1;

OutlineContourCollector& Of(void* user) { return *static_cast<OutlineContourCollector*>(user); }

fonts::OutlinePoint Scaled(const OutlineContourCollector& c, const FT_Vector* v) {
  return {static_cast<double>(v->x) * c.scale, static_cast<double>(v->y) * c.scale};
}

// Runs one callback's work on the current contour and counts what it
// appended against the budget. Exceptions stay on this side of FreeType.
template <typename Step>
int Guarded(OutlineContourCollector& c, Step&& step) {
  try {
    const std::size_t before = c.contours.empty() ? 0 : c.contours.back().size();
    if (!step()) return kStop;
    c.point_count += c.contours.back().size() - before;
    return c.point_count > c.point_budget ? kStop : kContinue;
  } catch (...) {
    c.captured = std::current_exception();
    return kStop;
  }
}

int MoveTo(const FT_Vector* to, void* user) {
  OutlineContourCollector& c = Of(user);
  if (c.contours.size() >= kMaxContours) return kStop;
  try {
    c.contours.emplace_back();
  } catch (...) {
    c.captured = std::current_exception();
    return kStop;
  }
  return Guarded(c, [&] {
    c.current = Scaled(c, to);
    return fonts::AppendOutlinePoint(c.contours.back(), c.current);
  });
}

int LineTo(const FT_Vector* to, void* user) {
  OutlineContourCollector& c = Of(user);
  if (c.contours.empty()) return kStop;
  return Guarded(c, [&] {
    c.current = Scaled(c, to);
    return fonts::AppendOutlinePoint(c.contours.back(), c.current);
  });
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  OutlineContourCollector& c = Of(user);
  if (c.contours.empty()) return kStop;
  return Guarded(c, [&] {
    const fonts::OutlinePoint p0 = c.current, q = Scaled(c, control), p3 = Scaled(c, to);
    // The quadratic piece as the cubic that draws the same curve.
    const fonts::OutlinePoint c1{p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)};
    const fonts::OutlinePoint c2{p3.x + 2.0 / 3.0 * (q.x - p3.x), p3.y + 2.0 / 3.0 * (q.y - p3.y)};
    c.current = p3;
    return fonts::FlattenCubicSegment(c.contours.back(), p0, c1, c2, p3, 0);
  });
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
  OutlineContourCollector& c = Of(user);
  if (c.contours.empty()) return kStop;
  return Guarded(c, [&] {
    const fonts::OutlinePoint p0 = c.current, p3 = Scaled(c, to);
    c.current = p3;
    return fonts::FlattenCubicSegment(c.contours.back(), p0, Scaled(c, control1), Scaled(c, control2), p3, 0);
  });
}

}  // namespace

const FT_Outline_Funcs& OutlineContourCallbacks() {
  static const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  return funcs;
}

FT_Error CollectOutlineContours(const FT_Outline& outline, OutlineContourCollector& collector) {
  return FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &OutlineContourCallbacks(), &collector);
}

void ReverseContours(std::vector<fonts::TrueTypeContour>& contours) {
  for (fonts::TrueTypeContour& contour : contours) std::reverse(contour.begin(), contour.end());
}

}  // namespace nxpdf::docx
