// Reader markup without an appearance, drawn from its dictionary: sticky
// notes, stamps and carets, text markup over quads, ink strokes, lines with
// their endings and captions, polylines, polygons, squares and circles.
#include "pdf/markup_annotations.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "pdf/annotation_geometry.h"
#include "pdf/annotation_properties.h"
#include "pdf/annotation_shapes.h"
#include "pdf/annotation_text.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "pdf/form_widgets.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

constexpr std::uint64_t kMaxInkStrokes = 100000;
constexpr std::uint64_t kMaxInkStrokeNumbers = 1000000;
constexpr std::size_t kMaxStampNameBytes = 1024;
constexpr std::uint64_t kMaxSquigglySegments = 65535;

constexpr RgbTriple kBlack{0, 0, 0};
constexpr RgbTriple kYellow{255, 255, 0};

PagePoint Add(PagePoint a, PagePoint b) { return {a[0] + b[0], a[1] + b[1]}; }
PagePoint Sub(PagePoint a, PagePoint b) { return {a[0] - b[0], a[1] - b[1]}; }
PagePoint Scale(PagePoint a, double s) { return {a[0] * s, a[1] * s}; }
double Dot(PagePoint a, PagePoint b) { return a[0] * b[0] + a[1] * b[1]; }
double Length(PagePoint a) { return std::hypot(a[0], a[1]); }

// What every kind reads first: the colour with the kind's default and the
// opacity; the rectangle and its mapped bounds for the kinds placed by
// /Rect.
struct Common {
  RgbTriple color;
  double opacity = 1.0;
  std::array<double, 4> rect{};    // PDF space
  std::array<double, 4> bounds{};  // top-left page space
  double width = 0.0, height = 0.0, side = 0.0;
};

std::optional<Common> ReadPlacement(Document& document, const PageInput& input, const Annotation& annotation,
                                    const std::array<double, 4>& rect, RgbTriple default_color) {
  const auto& [x0, y0, x1, y1] = rect;
  std::optional<std::array<double, 4>> bounds = MapQuadBounds(
      input, annotation, {PagePoint{x0, y0}, PagePoint{x1, y0}, PagePoint{x1, y1}, PagePoint{x0, y1}});
  if (!bounds) return std::nullopt;
  Common common;
  common.color = ReadAnnotationColorEntry(document, annotation, "C").value_or(default_color);
  common.opacity = ReadAnnotationOpacity(document, *annotation.dictionary);
  common.rect = rect;
  common.bounds = *bounds;
  common.width = (*bounds)[2] - (*bounds)[0];
  common.height = (*bounds)[3] - (*bounds)[1];
  common.side = std::min(common.width, common.height);
  return common;
}

std::optional<Common> ReadRectPlacement(Document& document, const PageInput& input, const Annotation& annotation,
                                        RgbTriple default_color) {
  std::optional<std::array<double, 4>> rect = ReadAnnotationRect(document, annotation);
  if (!rect) return std::nullopt;
  return ReadPlacement(document, input, annotation, *rect, default_color);
}

void AppendShape(PageInput& input, AnnotationShape shape) { input.shapes.push_back(std::move(shape)); }

void ReadTextNote(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation) {
  std::optional<Common> c = ReadRectPlacement(document, input, annotation, kYellow);
  if (!c) return;
  const std::string icon = ReadAnnotationName(document, annotation, "Name", "Note");
  const std::string comment = BuildAnnotationComment(document, annotation, "Text", icon, {});
  if (!ReserveAnnotationGeometry(document, state.geometry, 12)) return;
  const auto& [min_x, min_y, max_x, max_y] = c->bounds;
  const double s = c->side, w = c->width, h = c->height;
  const RgbTriple dark{static_cast<std::uint8_t>(c->color[0] / 2), static_cast<std::uint8_t>(c->color[1] / 2),
                       static_cast<std::uint8_t>(c->color[2] / 2)};
  const double fold = 0.28 * s;

  AnnotationShape body;
  body.kind = AnnotationShapeKind::kPolygon;
  body.stroke_color = dark;
  body.fill_color = c->color;
  body.opacity = c->opacity;
  body.line_width = std::max(ReadBorderWidth(document, *annotation.dictionary), 0.75);
  body.dash_array = ReadBorderDashArray(document, *annotation.dictionary);
  body.name = comment;
  body.subpaths = {
      {{min_x, min_y}, {max_x - fold, min_y}, {max_x, min_y + fold}, {max_x, max_y}, {min_x, max_y}}};
  AppendShape(input, std::move(body));

  AnnotationShape lines;
  lines.kind = AnnotationShapeKind::kPolyLine;
  lines.stroke_color = dark;
  lines.opacity = c->opacity;
  lines.line_width = std::max(0.045 * s, 0.6);
  lines.subpaths = {{{max_x - fold, min_y}, {max_x - fold, min_y + fold}, {max_x, min_y + fold}},
                    {{min_x + 0.2 * w, min_y + 0.52 * h}, {max_x - 0.2 * w, min_y + 0.52 * h}},
                    {{min_x + 0.2 * w, min_y + 0.72 * h}, {max_x - 0.32 * w, min_y + 0.72 * h}}};
  AppendShape(input, std::move(lines));
}

void ReadStamp(Document& document, PageInput& input, const Annotation& annotation) {
  std::optional<Common> c = ReadRectPlacement(document, input, annotation, RgbTriple{204, 0, 0});
  if (!c) return;
  const double border_width = ReadBorderWidth(document, *annotation.dictionary);
  const std::string name = ReadAnnotationName(document, annotation, "Name", "Draft");
  std::string text = StampDisplayText(name, kMaxStampNameBytes);
  if (text.empty()) {
    document.warnings.push_back("Ignoring an oversized PDF stamp name");
    text = "STAMP";
  }
  const double characters = static_cast<double>(std::max<std::uint64_t>(CountMaskedCharacters(text), 1));
  AnnotationTextItem item;
  item.x = c->bounds[0];
  item.y = c->bounds[1];
  item.width = c->width;
  item.height = c->height;
  item.insets.fill(std::min(0.5 * c->side, 2 * std::max(border_width, 1.0)));
  item.text = std::move(text);
  item.font_resource = "Helvetica";
  item.font_size = std::clamp(std::min(c->width / (0.6 * characters), 0.42 * c->height), 8.0, 24.0);
  item.text_color = c->color;
  item.border_color = c->color;
  item.border_width = std::max(border_width, 1.0);
  item.dash_array = ReadBorderDashArray(document, *annotation.dictionary);
  item.opacity = c->opacity;
  item.alignment = 1;
  item.wrap = true;
  item.bold = true;
  item.comment = BuildAnnotationComment(document, annotation, "Stamp", name, {});
  input.text_items.push_back(std::move(item));
}

void ReadCaret(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation) {
  std::optional<std::array<double, 4>> rect = ReadAnnotationRect(document, annotation);
  if (!rect || !ShrinkByClampedDifferences(document, annotation, *rect)) return;
  std::optional<Common> c = ReadPlacement(document, input, annotation, *rect, kBlack);
  if (!c) return;
  const double border_width = ReadBorderWidth(document, *annotation.dictionary);
  const std::string symbol = ReadAnnotationName(document, annotation, "Sy", "None");
  std::string comment = BuildAnnotationComment(document, annotation, "Caret", symbol, {});
  const auto& [min_x, min_y, max_x, max_y] = c->bounds;
  if (symbol == "P") {
    AnnotationTextItem item;
    item.x = min_x;
    item.y = min_y;
    item.width = c->width;
    item.height = c->height;
    item.text = "\xC2\xB6";  // pilcrow
    item.font_resource = "Helvetica";
    item.font_size = std::clamp(0.75 * c->height, 8.0, 28.0);
    item.text_color = c->color;
    item.border_width = 0.0;
    item.opacity = c->opacity;
    item.alignment = 1;
    item.wrap = false;
    item.bold = true;
    item.comment = std::move(comment);
    input.text_items.push_back(std::move(item));
    return;
  }
  if (!ReserveAnnotationGeometry(document, state.geometry, 3)) return;
  AnnotationShape shape;
  shape.kind = AnnotationShapeKind::kPolyLine;
  shape.stroke_color = c->color;
  shape.opacity = c->opacity;
  shape.line_width = std::max(border_width, 1.0);
  shape.dash_array = ReadBorderDashArray(document, *annotation.dictionary);
  shape.name = std::move(comment);
  shape.subpaths = {{{min_x, max_y}, {(min_x + max_x) / 2, min_y}, {max_x, max_y}}};
  AppendShape(input, std::move(shape));
}

// /QuadPoints with a count that is a non-zero multiple of 8.
std::optional<std::vector<double>> ReadQuadPoints(Document& document, const Annotation& annotation) {
  std::optional<std::vector<double>> numbers = ReadNumberArray(document, *annotation.dictionary, "QuadPoints");
  if (!numbers || numbers->empty() || numbers->size() % 8 != 0) return std::nullopt;
  return numbers;
}

// The four points p1..p4 of the quad that starts at `offset`.
std::array<PagePoint, 4> QuadAt(const std::vector<double>& q, std::size_t offset) {
  return {PagePoint{q[offset], q[offset + 1]}, PagePoint{q[offset + 2], q[offset + 3]},
          PagePoint{q[offset + 4], q[offset + 5]}, PagePoint{q[offset + 6], q[offset + 7]}};
}

void ReadHighlight(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation) {
  std::optional<std::vector<double>> q = ReadQuadPoints(document, annotation);
  if (!q || !ReserveAnnotationGeometry(document, state.geometry, q->size() / 2)) return;
  AnnotationShape shape;
  shape.kind = AnnotationShapeKind::kHighlight;
  shape.stroke_color = ReadAnnotationColorEntry(document, annotation, "C").value_or(kYellow);
  shape.opacity = std::min(0.35, ReadAnnotationOpacity(document, *annotation.dictionary));
  for (std::size_t i = 0; i < q->size(); i += 8) {
    const auto [p1, p2, p3, p4] = QuadAt(*q, i);
    shape.subpaths.push_back({MapPointToPageSpace(input, annotation, p1), MapPointToPageSpace(input, annotation, p2),
                              MapPointToPageSpace(input, annotation, p4), MapPointToPageSpace(input, annotation, p3)});
  }
  AppendShape(input, std::move(shape));
}

void ReadTextMarkup(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation,
                    AnnotationShapeKind kind) {
  std::optional<std::vector<double>> q = ReadQuadPoints(document, annotation);
  if (!q) return;
  AnnotationShape shape;
  shape.kind = kind;
  shape.stroke_color = ReadAnnotationColorEntry(document, annotation, "C").value_or(kBlack);
  shape.opacity = ReadAnnotationOpacity(document, *annotation.dictionary);
  shape.line_width = 1.0;
  auto map = [&](PagePoint point) { return MapPointToPageSpace(input, annotation, point); };
  for (std::size_t i = 0; i < q->size(); i += 8) {
    const auto [p1, p2, p3, p4] = QuadAt(*q, i);
    if (kind == AnnotationShapeKind::kUnderline || kind == AnnotationShapeKind::kStrikeOut) {
      if (!ReserveAnnotationGeometry(document, state.geometry, 2)) break;
      if (kind == AnnotationShapeKind::kUnderline) {
        shape.subpaths.push_back({map(p3), map(p4)});
      } else {
        shape.subpaths.push_back({map(Scale(Add(p1, p3), 0.5)), map(Scale(Add(p2, p4), 0.5))});
      }
      continue;
    }
    // Squiggly: a zigzag along the base p3 -> p4, raised towards the top.
    const PagePoint base = Sub(p4, p3);
    const PagePoint rise = Sub(Scale(Add(p1, p2), 0.5), Scale(Add(p3, p4), 0.5));
    const double base_length = Length(base), height = Length(rise);
    if (!std::isfinite(base_length) || !(base_length > 0) || !std::isfinite(height) || !(height > 0)) continue;
    const std::uint64_t segments = static_cast<std::uint64_t>(
        std::clamp(std::ceil(base_length / 2), 1.0, static_cast<double>(kMaxSquigglySegments)));
    if (!ReserveAnnotationGeometry(document, state.geometry, segments + 1)) break;
    const double raised = std::min(height / 2, 2.0);
    std::vector<PagePoint> points;
    points.reserve(segments + 1);
    for (std::uint64_t i = 0; i <= segments; ++i) {
      const double along = static_cast<double>(i) / static_cast<double>(segments);
      const double up = i % 2 == 0 ? raised : 0.0;
      points.push_back(map(Add(Add(p3, Scale(base, along)), Scale(rise, up / height))));
    }
    shape.subpaths.push_back(std::move(points));
  }
  if (!shape.subpaths.empty()) AppendShape(input, std::move(shape));
}

void ReadInk(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation) {
  const PdfArray* strokes = AsPdfArray(ResolveDictionaryValue(document, *annotation.dictionary, "InkList"));
  if (strokes == nullptr || strokes->size() > kMaxInkStrokes) return;
  AnnotationShape shape;
  shape.kind = AnnotationShapeKind::kInk;
  shape.stroke_color = ReadAnnotationColorEntry(document, annotation, "C").value_or(kBlack);
  shape.opacity = ReadAnnotationOpacity(document, *annotation.dictionary);
  shape.line_width = ReadBorderWidth(document, *annotation.dictionary);
  shape.dash_array = ReadBorderDashArray(document, *annotation.dictionary);
  for (const Object& entry : *strokes) {
    core::Result<const Object*> resolved = document.ResolveReference(&entry, 0);
    const PdfArray* numbers = resolved ? AsPdfArray(*resolved) : nullptr;
    if (numbers == nullptr || numbers->size() % 2 != 0 || numbers->size() < 4 ||
        numbers->size() > kMaxInkStrokeNumbers) {
      continue;
    }
    if (!ReserveAnnotationGeometry(document, state.geometry, numbers->size() / 2)) break;
    std::vector<PagePoint> points;
    points.reserve(numbers->size() / 2);
    for (std::size_t i = 0; i < numbers->size(); i += 2) {
      std::optional<double> x = ResolveNumber(document, (*numbers)[i]);
      std::optional<double> y = ResolveNumber(document, (*numbers)[i + 1]);
      if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
        points.clear();
        break;
      }
      points.push_back(MapPointToPageSpace(input, annotation, {*x, *y}));
    }
    if (!points.empty()) shape.subpaths.push_back(std::move(points));
  }
  if (!shape.subpaths.empty()) AppendShape(input, std::move(shape));
}

// The /LE pair of a line or polyline: start and end styles.
std::pair<LineEndingStyle, LineEndingStyle> ReadLineEndings(Document& document, const Annotation& annotation) {
  std::pair<LineEndingStyle, LineEndingStyle> styles{};
  const PdfArray* names = AsPdfArray(ResolveDictionaryValue(document, *annotation.dictionary, "LE"));
  if (names == nullptr || names->size() != 2) return styles;
  auto style = [&](const Object& entry) {
    core::Result<const Object*> resolved = document.ResolveReference(&entry, 0);
    const std::string* name = resolved ? AsPdfName(*resolved) : nullptr;
    return name != nullptr ? ParseLineEndingStyle(*name) : LineEndingStyle{};
  };
  styles.first = style((*names)[0]);
  styles.second = style((*names)[1]);
  return styles;
}

// The caption of a line as a text box along the line; cuts a gap for it
// into the line when it sits inline.
void AddLineCaption(Document& document, PageInput& input, const Annotation& annotation,
                    const LineGeometry& geometry, std::vector<std::vector<PagePoint>>& subpaths,
                    const RgbTriple& color, double opacity) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  const std::optional<bool> captioned = AsPdfBoolean(ResolveDictionaryValue(document, dictionary, "Cap"));
  if (!captioned.value_or(false)) return;
  std::optional<std::string> caption = ReadTextStringEntry(document, dictionary, "Contents");
  if (!caption || caption->empty()) return;

  const PagePoint start = ToPagePoint(geometry.start), end = ToPagePoint(geometry.end);
  const PagePoint u = ToPagePoint(geometry.start_direction);
  const PagePoint n{-u[1], u[0]};
  const double length = Length(Sub(end, start));
  const bool has_length = std::isfinite(length) && length > 0;
  const double characters = static_cast<double>(CountMaskedCharacters(*caption));
  const double room = has_length ? 0.8 * length : input.width;
  const double width = std::min(std::max(room, 18.0), std::max(4.95 * characters, 18.0));

  double h = 0.0, v = 0.0;
  if (const PdfArray* offsets = AsPdfArray(ResolveDictionaryValue(document, dictionary, "CO"));
      offsets != nullptr && offsets->size() == 2) {
    std::optional<double> oh = ResolveNumber(document, (*offsets)[0]);
    std::optional<double> ov = ResolveNumber(document, (*offsets)[1]);
    if (oh && ov && std::isfinite(*oh) && std::isfinite(*ov)) {
      h = *oh;
      v = *ov;
    }
  }
  const std::string* position = AsPdfName(ResolveDictionaryValue(document, dictionary, "CP"));
  const bool on_top = position != nullptr && *position == "Top";
  const double offset = on_top ? v + 6.858 : v;
  const PagePoint middle = Add(Add(Scale(Add(start, end), 0.5), Scale(u, h)), Scale(n, offset));
  const PagePoint p = MapPointToPageSpace(input, annotation, middle);
  const PagePoint q = MapPointToPageSpace(input, annotation, Add(middle, u));

  AnnotationTextItem item;
  item.x = p[0] - width / 2;
  item.y = p[1] - 5.4;
  item.width = width;
  item.height = 10.8;
  item.text = std::move(*caption);
  item.font_resource = "Helvetica";
  item.font_size = 9.0;
  item.text_color = color;
  item.border_color = color;
  item.border_width = 0.0;
  item.opacity = opacity;
  item.rotation = std::atan2(q[1] - p[1], q[0] - p[0]) * 180.0 / std::numbers::pi;
  item.alignment = 1;
  item.wrap = false;
  input.text_items.push_back(std::move(item));

  if (on_top || subpaths.empty() || subpaths[0].size() != 2 || !has_length) return;
  const PagePoint f = subpaths[0][0], g = subpaths[0][1];
  const double along = Dot(Sub(middle, f), u);
  const double half_gap = width / 2 + 1.8;
  const double span = Length(Sub(g, f));
  if (!(along - half_gap > 0) || !std::isfinite(span) || !(span > along + half_gap)) return;
  subpaths[0] = {f, Add(f, Scale(u, along - half_gap))};
  subpaths.insert(subpaths.begin() + 1, {Add(f, Scale(u, along + half_gap)), g});
}

void ReadLineKind(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  const bool is_line = annotation.subtype == "Line", is_polygon = annotation.subtype == "Polygon";
  std::optional<std::vector<double>> numbers = ReadNumberArray(document, dictionary, is_line ? "L" : "Vertices");
  if (!numbers || numbers->size() % 2 != 0) return;
  const std::size_t minimum = is_polygon ? 6 : 4;
  if (is_line ? numbers->size() != 4 : numbers->size() < minimum) return;
  std::vector<Point> points;
  points.reserve(numbers->size() / 2);
  for (std::size_t i = 0; i < numbers->size(); i += 2) points.push_back({(*numbers)[i], (*numbers)[i + 1]});

  const RgbTriple color = ReadAnnotationColorEntry(document, annotation, "C").value_or(kBlack);
  const std::optional<RgbTriple> interior = ReadAnnotationColorEntry(document, annotation, "IC");
  const double opacity = ReadAnnotationOpacity(document, dictionary);
  const double w = ReadBorderWidth(document, dictionary);
  AnnotationStrokeShapes shapes{document, input, state, annotation, color, opacity, w};

  if (is_polygon) {
    bool cloudy = false;
    if (std::optional<double> intensity = ReadBorderEffect(document, dictionary)) {
      if (std::optional<AnnotationPath> cloud = CloudBorderPath(points, *intensity, w)) {
        points = std::move(cloud->points);
        cloudy = true;
      }
    }
    shapes.AddAnnotationStrokeShape(AnnotationShapeKind::kPolygon, {ToPagePoints(points)}, interior, cloudy);
    return;
  }

  const auto [start_style, end_style] = ReadLineEndings(document, annotation);
  std::optional<LineGeometry> geometry;
  if (is_line) {
    const double leader = ReadOptionalNumber(document, dictionary, "LL", 0.0);
    const double extension = std::max(ReadOptionalNumber(document, dictionary, "LLE", 0.0), 0.0);
    const double leader_offset = std::max(ReadOptionalNumber(document, dictionary, "LLO", 0.0), 0.0);
    geometry = LineAnnotationGeometry(points[0], points[1], leader, extension, leader_offset, w, start_style,
                                      end_style);
  } else {
    geometry = PolylineWithEndings(points, w, start_style, end_style);
  }
  if (!geometry) return;
  std::vector<std::vector<PagePoint>> subpaths = ToPagePolylines(geometry->subpaths);
  if (is_line) AddLineCaption(document, input, annotation, *geometry, subpaths, color, opacity);
  shapes.AddAnnotationStrokeShape(is_line ? AnnotationShapeKind::kLine : AnnotationShapeKind::kPolyLine, subpaths,
                                  std::nullopt, false);
  for (const auto& [style, point, direction] :
       {std::tuple{start_style, geometry->start, geometry->start_direction},
        std::tuple{end_style, geometry->end, geometry->end_direction}}) {
    std::optional<AnnotationPath> ending = LineEndingPath(style, point, direction, w);
    if (!ending) continue;
    shapes.AddAnnotationStrokeShape(ending->closed ? AnnotationShapeKind::kPolygon : AnnotationShapeKind::kPolyLine,
                                    {ToPagePoints(ending->points)},
                                    ending->filled ? interior : std::optional<RgbTriple>(), false);
  }
}

void ReadSquareOrCircle(Document& document, PageInput& input, AnnotationPageState& state,
                        const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  std::optional<std::array<double, 4>> ordered = ReadAnnotationRect(document, annotation);
  if (!ordered) return;
  auto [x0, y0, x1, y1] = *ordered;
  if (std::optional<std::vector<double>> rd = ReadNumberArray(document, dictionary, "RD"); rd && rd->size() == 4) {
    const auto& d = *rd;
    const bool usable = std::all_of(d.begin(), d.end(), [](double value) { return value >= 0; }) &&
                        x1 - x0 > d[0] + d[2] && y1 - y0 > d[1] + d[3];
    if (usable) {
      x0 += d[0];
      y0 += d[1];
      x1 -= d[2];
      y1 -= d[3];
    }
  }
  const bool circle = annotation.subtype == "Circle";
  AnnotationShape shape;
  shape.kind = circle ? AnnotationShapeKind::kCircle : AnnotationShapeKind::kSquare;
  shape.stroke_color = ReadAnnotationColorEntry(document, annotation, "C").value_or(kBlack);
  shape.fill_color = ReadAnnotationColorEntry(document, annotation, "IC");
  shape.opacity = ReadAnnotationOpacity(document, dictionary);
  const double w = ReadBorderWidth(document, dictionary);
  shape.line_width = w;
  if (w > 0) {
    const double inset = std::min({w / 2, (x1 - x0) / 2, (y1 - y0) / 2});
    x0 += inset;
    y0 += inset;
    x1 -= inset;
    y1 -= inset;
  }
  std::vector<PagePoint> points;
  if (circle) {
    constexpr int kCirclePoints = 32;
    for (int i = 0; i < kCirclePoints; ++i) {
      const double angle = 2 * std::numbers::pi * i / kCirclePoints;
      points.push_back({(x1 - x0) / 2 * std::cos(angle) + (x0 + x1) / 2, (y1 - y0) / 2 * std::sin(angle) + (y0 + y1) / 2});
    }
  } else {
    points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  }
  bool cloudy = false;
  if (std::optional<double> intensity = ReadBorderEffect(document, dictionary)) {
    if (std::optional<AnnotationPath> cloud = CloudBorderPath(ToGeometryPoints(points), *intensity, w)) {
      points = ToPagePoints(cloud->points);
      cloudy = true;
    }
  }
  if (!cloudy) shape.dash_array = ReadBorderDashArray(document, dictionary);
  if (!ReserveAnnotationGeometry(document, state.geometry, points.size())) return;
  for (PagePoint& point : points) point = MapPointToPageSpace(input, annotation, point);
  shape.subpaths.push_back(std::move(points));
  AppendShape(input, std::move(shape));
}

}  // namespace

void ReadMarkupAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                          const Annotation& annotation) {
  const std::string& subtype = annotation.subtype;
  if (subtype == "FreeText") {
    ReadFreeTextAnnotation(document, input, state, annotation);
  } else if (subtype == "Redact") {
    ReadRedactAnnotation(document, input, state, annotation);
  } else if (subtype == "Text") {
    ReadTextNote(document, input, state, annotation);
  } else if (subtype == "Stamp") {
    ReadStamp(document, input, annotation);
  } else if (subtype == "Caret") {
    ReadCaret(document, input, state, annotation);
  } else if (subtype == "Highlight") {
    ReadHighlight(document, input, state, annotation);
  } else if (subtype == "Ink") {
    ReadInk(document, input, state, annotation);
  } else if (subtype == "Line" || subtype == "Polygon" || subtype == "PolyLine") {
    ReadLineKind(document, input, state, annotation);
  } else if (subtype == "Underline") {
    ReadTextMarkup(document, input, state, annotation, AnnotationShapeKind::kUnderline);
  } else if (subtype == "StrikeOut") {
    ReadTextMarkup(document, input, state, annotation, AnnotationShapeKind::kStrikeOut);
  } else if (subtype == "Squiggly") {
    ReadTextMarkup(document, input, state, annotation, AnnotationShapeKind::kSquiggly);
  } else if (subtype == "Square" || subtype == "Circle") {
    ReadSquareOrCircle(document, input, state, annotation);
  }
}

}  // namespace nxpdf::pdf
