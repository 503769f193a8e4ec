// Free text annotations become editable text boxes (with their cloudy
// border and callout line as shapes); redactions become red outlines that
// say the marked content was kept, since nothing is removed from the page.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "pdf/annotation_geometry.h"
#include "pdf/annotation_properties.h"
#include "pdf/annotation_shapes.h"
#include "pdf/annotation_text.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "pdf/markup_annotations.h"
#include "pdf/rich_text.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

// The view borrows the vector's storage, so it must not outlive `bytes` or be kept across a change
// to it.
std::string_view BytesView(const PdfBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// /DS decoded and read as CSS declarations; an empty style otherwise.
RichTextStyle ReadDefaultStyle(Document& document, const Annotation& annotation) {
  const PdfBytes* bytes = AsPdfString(ResolveDictionaryValue(document, *annotation.dictionary, "DS"));
  // The limit applies to the raw string, before any decoding work. The empty style makes the
  // `value_or` fallbacks in ReadFreeTextAnnotation take over, for instance the font size and
  // colour from /DA.
  if (bytes == nullptr || bytes->size() > kAnnotationTextLimit) return {};
  return ParseRichTextStyle(DecodeTextString(*bytes));
}

// /Q as an alignment of 0 to 2; 0 unless it is an integer.
std::int32_t ReadQuadding(Document& document, const Annotation& annotation) {
  std::optional<std::int64_t> q = ReadOptionalInteger(document, *annotation.dictionary, "Q");
  // Clamping happens on the 64-bit value, before the cast, so a huge number cannot wrap when
  // narrowed: 4294967296 becomes 2, not 0, and -3 becomes 0. ReadRedactAnnotation indexes a
  // three-element array with the result, so the range must stay 0 to 2.
  return q ? static_cast<std::int32_t>(std::clamp<std::int64_t>(*q, 0, 2)) : 0;
}

// /Rotate brought into the range from 0 up to but excluding 360; 0 when the entry is missing or
// not a finite number. `fmod` keeps the sign of the angle, so -450 first becomes -90 and then 270.
double ReadRotation(Document& document, const Annotation& annotation) {
  std::optional<double> angle = ReadOptionalFiniteNumber(document, *annotation.dictionary, "Rotate");
  if (!angle) return 0.0;
  double turned = std::fmod(*angle, 360.0);
  if (turned < 0) turned += 360.0;
  // A tiny negative remainder plus 360 rounds to 360 itself.
  return turned >= 360.0 ? 0.0 : turned;
}

// Draws the /CL line as an open polyline and, when /LE asks for an ending, a second shape on top
// of it for that ending. Each early return leaves just the callout out; the caller goes on to add
// the text box.
void AddCallout(Document& document, PageInput& input, AnnotationPageState& state, const Annotation& annotation,
                const DefaultAppearance& appearance, double opacity, double border_width,
                const std::optional<RgbTriple>& fill) {
  const std::string* intent = AsPdfName(ResolveDictionaryValue(document, *annotation.dictionary, "IT"));
  if (intent == nullptr || *intent != "FreeTextCallout") return;
  std::optional<std::vector<double>> numbers = ReadNumberArray(document, *annotation.dictionary, "CL");
  // Four numbers make a line of two points, six a line of three with a knee in the middle. The
  // even count is also what keeps the `i + 1` access in the next loop inside the array.
  if (!numbers || (numbers->size() != 4 && numbers->size() != 6)) return;
  std::vector<Point> points;
  for (std::size_t i = 0; i < numbers->size(); i += 2) points.push_back({(*numbers)[i], (*numbers)[i + 1]});
  LineEndingStyle style{};
  if (const std::string* name = AsPdfName(ResolveDictionaryValue(document, *annotation.dictionary, "LE"))) {
    style = ParseLineEndingStyle(*name);
  }
  // The ending belongs to the first /CL point, so the style goes to the start of the line and the
  // far end gets the default one. The start and direction that come back with the geometry place
  // the ending path below.
  std::optional<LineGeometry> geometry = PolylineWithEndings(points, border_width, style, LineEndingStyle{});
  if (!geometry) return;
  AnnotationStrokeShapes shapes{document, input, state, annotation, appearance.color, opacity, border_width};
  shapes.AddAnnotationPathsShape(AnnotationShapeKind::kPolyLine, ToPagePolylines(geometry->subpaths), std::nullopt);
  std::optional<AnnotationPath> ending =
      LineEndingPath(style, geometry->start, geometry->start_direction, border_width);
  if (!ending) return;
  // An open ending stays a polyline. The fill is passed on just for endings marked as filled, and
  // it may still be empty when the annotation has no /C colour.
  shapes.AddAnnotationPathsShape(ending->closed ? AnnotationShapeKind::kPolygon : AnnotationShapeKind::kPolyLine,
                                 {ToPagePoints(ending->points)}, ending->filled ? fill : std::optional<RgbTriple>());
}

}  // namespace

std::vector<Point> ToGeometryPoints(const std::vector<PagePoint>& points) {
  std::vector<Point> converted;
  converted.reserve(points.size());
  for (const PagePoint& point : points) converted.push_back(ToGeometryPoint(point));
  return converted;
}

// Converts the point type in the same order and number. This does not replace the mapping to page
// space: the cloud border in ReadFreeTextAnnotation still sends each ToPagePoint result through
// MapPointToPageSpace.
std::vector<PagePoint> ToPagePoints(const std::vector<Point>& points) {
  std::vector<PagePoint> converted;
  converted.reserve(points.size());
  for (const Point& point : points) converted.push_back(ToPagePoint(point));
  return converted;
}

std::vector<std::vector<PagePoint>> ToPagePolylines(const std::vector<std::vector<Point>>& polylines) {
  std::vector<std::vector<PagePoint>> converted;
  converted.reserve(polylines.size());
  for (const std::vector<Point>& polyline : polylines) converted.push_back(ToPagePoints(polyline));
  return converted;
}

// Accepts /RC as a string or as a stream. No value means it is missing, of another type, too long
// or not decodable, and ReadFreeTextAnnotation then turns to /Contents.
std::optional<std::string> ReadRichContents(Document& document, const Annotation& annotation) {
  const Object* value = ResolveDictionaryValue(document, *annotation.dictionary, "RC");
  if (const PdfBytes* bytes = AsPdfString(value)) {
    if (bytes->size() > kAnnotationTextLimit) return std::nullopt;
    return DecodeTextString(*bytes);
  }
  if (const Stream* stream = AsPdfStream(value)) {
    core::Result<std::vector<std::uint8_t>> data = document.DecodeStream(*stream);
    // For a stream the limit is held against the decoded data, so it can be checked only after
    // decoding, unlike the string case above.
    if (!data || data->size() > kAnnotationTextLimit) return std::nullopt;
    return DecodeTextString(*data);
  }
  return std::nullopt;
}

// No value has a different meaning for each caller: no fill for /C of a free text, red for /C of a
// redaction, and no "Intended fill" entry for /IC.
std::optional<RgbTriple> ReadAnnotationColorEntry(Document& document, const Annotation& annotation,
                                                  std::string_view key) {
  const Object* value = FindPdfDictionaryValue(*annotation.dictionary, key);
  if (value == nullptr) return std::nullopt;
  return ReadAnnotationColor(document, value);
}

DefaultAppearance ReadDefaultAppearanceEntry(Document& document, const Annotation& annotation) {
  const PdfBytes* bytes = AsPdfString(ResolveDictionaryValue(document, *annotation.dictionary, "DA"));
  if (bytes == nullptr || bytes->size() > kAnnotationTextLimit) return {};
  // /DA is parsed from its raw bytes, without the text-string decoding that /DS and /RC go
  // through.
  return ParseDefaultAppearance(BytesView(*bytes));
}

// Moves the edges of `rect` inwards by /RD and tells whether any area is left. `rect` must come in
// ordered, low corner first, since `std::clamp` needs a non-negative upper bound. A missing /RD,
// or one without exactly four numbers, leaves the rectangle as it is and returns true.
bool ShrinkByClampedDifferences(Document& document, const Annotation& annotation, std::array<double, 4>& rect) {
  std::optional<std::vector<double>> rd = ReadNumberArray(document, *annotation.dictionary, "RD");
  if (!rd || rd->size() != 4) return true;
  // Both halves are taken before an edge moves, so opposite edges can meet but not cross. With a
  // width of 100, differences of 60 and 70 are both cut to 50, the edges coincide and the result
  // is false.
  const double half_width = (rect[2] - rect[0]) / 2, half_height = (rect[3] - rect[1]) / 2;
  rect[0] += std::clamp((*rd)[0], 0.0, half_width);
  rect[1] += std::clamp((*rd)[1], 0.0, half_height);
  rect[2] -= std::clamp((*rd)[2], 0.0, half_width);
  rect[3] -= std::clamp((*rd)[3], 0.0, half_height);
  return rect[0] < rect[2] && rect[1] < rect[3];
}

// Builds one text item, with the cloud border and callout as separate shapes added before it.
// Without a usable rectangle or any text it returns before drawing anything, so an empty
// annotation loses its callout and cloud as well.
void ReadFreeTextAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                            const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  std::optional<std::vector<double>> r = ReadNumberArray(document, dictionary, "Rect");
  if (!r || r->size() != 4) return;
  const DefaultAppearance appearance = ReadDefaultAppearanceEntry(document, annotation);
  const RichTextStyle style = ReadDefaultStyle(document, annotation);

  AnnotationTextItem item;
  // Rich text takes precedence over /Contents. Its spans are kept only together with the text they
  // were parsed from; if the parse gives no text, /Contents is used without spans.
  if (std::optional<std::string> rich = ReadRichContents(document, annotation)) {
    RichText parsed = ParseRichText(*rich, kAnnotationTextLimit, style);
    item.text = std::move(parsed.text);
    if (!item.text.empty()) item.rich_text = std::move(parsed.spans);
  }
  if (item.text.empty()) item.text = ReadAnnotationText(document, annotation, "Contents");
  if (item.text.empty()) return;

  // /Rect may name any two opposite corners: [200 80 100 50] becomes 100, 50, 200, 80. The check
  // that follows rejects empty rectangles and secures the order ShrinkByClampedDifferences relies
  // on.
  std::array<double, 4> rect{std::min((*r)[0], (*r)[2]), std::min((*r)[1], (*r)[3]), std::max((*r)[0], (*r)[2]),
                             std::max((*r)[1], (*r)[3])};
  if (!(rect[0] < rect[2]) || !(rect[1] < rect[3])) return;
  if (!ShrinkByClampedDifferences(document, annotation, rect)) return;
  const std::array<PagePoint, 4> corners{PagePoint{rect[0], rect[1]}, PagePoint{rect[2], rect[1]},
                                         PagePoint{rect[2], rect[3]}, PagePoint{rect[0], rect[3]}};
  std::optional<std::array<double, 4>> bounds = MapQuadBounds(input, annotation, corners);
  if (!bounds) return;

  std::int32_t alignment = ReadQuadding(document, annotation);
  // A valid alignment from /DS overrides /Q and may be 3, a value ReadQuadding does not produce.
  // Anything outside 0 to 3 leaves /Q in force.
  if (style.text_align && *style.text_align >= 0 && *style.text_align <= 3) alignment = *style.text_align;
  const double border_width = ReadBorderWidth(document, dictionary);
  const double opacity = ReadAnnotationOpacity(document, dictionary);
  const std::optional<RgbTriple> fill = ReadAnnotationColorEntry(document, annotation, "C");

  // Becomes true only once the cloud shape has really been added. If there is no border effect, no
  // path comes back or the geometry budget refuses the points, the text box keeps its ordinary
  // border and fill.
  bool cloudy = false;
  if (std::optional<double> intensity = ReadBorderEffect(document, dictionary)) {
    const std::vector<Point> polygon{ToGeometryPoint(corners[0]), ToGeometryPoint(corners[1]),
                                     ToGeometryPoint(corners[2]), ToGeometryPoint(corners[3])};
    std::optional<AnnotationPath> cloud = CloudBorderPath(polygon, *intensity, border_width);
    if (cloud && ReserveAnnotationGeometry(document, state.geometry, cloud->points.size())) {
      AnnotationShape shape;
      shape.kind = AnnotationShapeKind::kPolygon;
      shape.stroke_color = appearance.color;
      shape.fill_color = fill;
      shape.opacity = opacity;
      shape.line_width = border_width;
      std::vector<PagePoint> mapped;
      mapped.reserve(cloud->points.size());
      for (const Point& point : cloud->points) {
        // The cloud is computed from the unmapped corners, so its points are mapped one by one
        // here, while the text box uses the bounds already mapped above.
        mapped.push_back(MapPointToPageSpace(input, annotation, ToPagePoint(point)));
      }
      shape.subpaths.push_back(std::move(mapped));
      input.shapes.push_back(std::move(shape));
      cloudy = true;
    }
  }
  AddCallout(document, input, state, annotation, appearance, opacity, border_width, fill);

  item.x = (*bounds)[0];
  item.y = (*bounds)[1];
  item.width = (*bounds)[2] - (*bounds)[0];
  item.height = (*bounds)[3] - (*bounds)[1];
  // Padding of twice the border width, capped at half the shorter side so that opposite insets
  // cannot overlap. A box of 100 by 20 gets 6 with a border of 3, but 10 instead of 16 with a
  // border of 8.
  item.insets.fill(std::min(std::min(item.width, item.height) * 0.5, 2 * border_width));
  item.font_resource = appearance.font_name;
  item.font_family = style.font_family;
  item.font_size = style.font_size.value_or(appearance.font_size);
  item.text_color = style.color.value_or(appearance.color);
  // With a cloud, the shape carries fill and outline; the box gives up its fill, border width and
  // dashes so that they are not painted a second time as a plain rectangle.
  item.fill_color = cloudy ? std::nullopt : fill;
  item.border_color = appearance.color;
  item.border_width = cloudy ? 0.0 : border_width;
  if (!cloudy) item.dash_array = ReadBorderDashArray(document, dictionary);
  item.opacity = opacity;
  item.rotation = ReadRotation(document, annotation);
  item.alignment = alignment;
  item.bold = style.bold.value_or(false);
  item.italic = style.italic.value_or(false);
  item.underline = style.underline.value_or(false);
  item.strike_through = style.line_through.value_or(false);
  item.vertical_alignment = style.vertical_align.value_or(0);
  item.margin_top = style.margin_top.value_or(0.0);
  item.margin_bottom = style.margin_bottom.value_or(0.0);
  item.margin_left = style.margin_left.value_or(0.0);
  item.margin_right = style.margin_right.value_or(0.0);
  item.text_indent = style.text_indent.value_or(0.0);
  if (style.line_height) item.line_height = {style.line_height->first, style.line_height->second};
  input.text_items.push_back(std::move(item));
}

// Outlines the marked regions as one polygon shape with a subpath per quad, and records the
// redaction's settings in the shape's name. The overlay text is described there, not painted.
void ReadRedactAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                          const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  std::vector<std::vector<PagePoint>> quads;
  // Set when /QuadPoints exists but yields nothing usable. A redaction without that key also falls
  // back to its rectangle, but without the warning.
  bool use_rect = false;
  if (FindPdfDictionaryValue(dictionary, "QuadPoints") != nullptr) {
    std::optional<std::vector<double>> numbers = ReadNumberArray(document, dictionary, "QuadPoints");
    if (!numbers || numbers->empty() || numbers->size() % 8 != 0) {
      use_rect = true;
    } else {
      const std::uint64_t points = numbers->size() / 2;
      const AnnotationGeometryBudget& budget = state.geometry;
      // Compares with what is left of the budget before mapping, without charging it yet. The
      // inner `min` keeps the unsigned subtraction from wrapping if `used` exceeds `limit`. With a
      // limit of 100 and 95 used, 5 points remain, so two quads with their 8 points are refused.
      if (budget.limit - std::min(budget.limit, budget.used) < points) {
        ReserveAnnotationGeometry(document, state.geometry, points);  // refuses and warns
        return;
      }
      const std::vector<double>& q = *numbers;
      for (std::size_t i = 0; i < q.size(); i += 8) {
        // Quad points run p1 p2 on top, p3 p4 below: p4 before p3 walks round.
        AddMappedQuad(input, annotation,
                      {PagePoint{q[i], q[i + 1]}, PagePoint{q[i + 2], q[i + 3]}, PagePoint{q[i + 6], q[i + 7]},
                       PagePoint{q[i + 4], q[i + 5]}},
                      quads);
      }
      if (quads.empty()) use_rect = true;
    }
  }
  if (quads.empty()) {
    std::optional<std::array<double, 4>> rect = ReadAnnotationRect(document, annotation);
    if (!rect) return;
    const auto& [x0, y0, x1, y1] = *rect;
    AddMappedQuad(input, annotation, {PagePoint{x0, y0}, PagePoint{x1, y0}, PagePoint{x1, y1}, PagePoint{x0, y1}},
                  quads);
    if (quads.empty()) return;
  }
  // The warning waits until the rectangle has produced a quad, so it is not issued for an
  // annotation that ends up dropped.
  if (use_rect) document.warnings.push_back("Using /Rect for a PDF Redact annotation with invalid /QuadPoints");
  constexpr std::uint64_t kMaxQuads = std::uint64_t{1} << 62;
  // The charge is made here for the quads that survived mapping, four points each, so 3 quads cost
  // 12.
  if (quads.size() > kMaxQuads || !ReserveAnnotationGeometry(document, state.geometry, 4 * quads.size())) return;

  std::vector<std::pair<std::string, std::string>> pairs{{"State: ", "pending; source page content preserved"}};
  if (std::optional<RgbTriple> intended = ReadAnnotationColorEntry(document, annotation, "IC")) {
    pairs.emplace_back("Intended fill: ", FormatRgbHex(*intended));
  }
  if (std::string overlay = ReadAnnotationText(document, annotation, "OverlayText"); !overlay.empty()) {
    static constexpr const char* kAlignments[] = {"left", "center", "right"};
    const std::optional<bool> repeat = AsPdfBoolean(ResolveDictionaryValue(document, dictionary, "Repeat"));
    pairs.emplace_back("Overlay text: ", std::move(overlay));
    pairs.emplace_back("Repeat overlay: ", repeat.value_or(false) ? "yes" : "no");
    pairs.emplace_back("Overlay alignment: ", kAlignments[ReadQuadding(document, annotation)]);
    pairs.emplace_back("Overlay style: ",
                       DescribeDefaultAppearance(ReadDefaultAppearanceEntry(document, annotation)));
  }

  AnnotationShape shape;
  shape.kind = AnnotationShapeKind::kPolygon;
  shape.subpaths = std::move(quads);
  // Red is the fallback for a missing or unreadable /C. The minimum line width below keeps the
  // outline visible even when the border width is 0.
  shape.stroke_color = ReadAnnotationColorEntry(document, annotation, "C").value_or(RgbTriple{255, 0, 0});
  shape.opacity = ReadAnnotationOpacity(document, dictionary);
  shape.line_width = std::max(ReadBorderWidth(document, dictionary), 0.75);
  shape.dash_array = ReadBorderDashArray(document, dictionary);
  shape.name = BuildAnnotationComment(document, annotation, "Redact", "Pending", pairs);
  input.shapes.push_back(std::move(shape));
  // The page state keeps its once-per-page warning keys in the link state.
  if (state.links.warned_groups.insert("redaction-pending").second) {
    document.warnings.push_back(
        "PDF Redact annotations were preserved as pending outlines; source page content was not removed");
  }
}

}  // namespace nxpdf::pdf
