/*
 * Turns entries of an annotation dictionary into plain values: a reader resolves its entry through
 * the document, checks type and size, and settles for a default or nothing when a check fails.
 * Numbers pass through one filter that drops NaN and infinity. The comment builder combines the
 * text readers with the caller's label, icon name and pairs. Icon shapes and link regions are
 * appended to the page input, but only after a budget agrees: shapes draw on the geometry budget
 * in the page state, links on the region count and byte total in the link state.
 */
#include "pdf/annotation_properties.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "color/srgb.h"
#include "image/image_samples.h"
#include "pdf/annotation_text.h"
#include "pdf/dictionary_values.h"
#include "pdf/document.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

constexpr std::uint64_t kMaxLinkRegions = 100000;
constexpr std::uint64_t kLinkRegionBytes = 352;
constexpr std::uint64_t kLinkQuadBytes = 64;
constexpr std::size_t kMaxAnnotationNameBytes = 1024;
constexpr std::size_t kMaxDashEntries = 256;

// NaN and infinity are treated like a wrong type, because std::clamp and std::max would let a NaN
// through: its comparisons are false.
std::optional<double> FiniteNumber(const Object* object) {
  std::optional<double> value = AsPdfNumber(object);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

double ReadAnnotationOpacity(Document& document, const PdfDictionary& annotation) {
  std::optional<double> value = FiniteNumber(ResolveDictionaryValue(document, annotation, "CA"));
  // A /CA of 1.7 gives 1.0 and -0.2 gives 0.0, while a missing or non-numeric one means fully
  // opaque.
  return value ? std::clamp(*value, 0.0, 1.0) : 1.0;
}

double ReadBorderWidth(Document& document, const PdfDictionary& annotation) {
  // The presence of /BS decides, not its validity: when it is there but unusable the width is 1.0
  // and /Border is not consulted. ReadBorderDashArray chooses the same way, so width and dash come
  // from the same entry.
  if (FindPdfDictionaryValue(annotation, "BS") != nullptr) {
    const PdfDictionary* style = AsPdfDictionary(ResolveDictionaryValue(document, annotation, "BS"));
    if (style == nullptr) return 1.0;
    std::optional<double> width = FiniteNumber(ResolveDictionaryValue(document, *style, "W"));
    return width ? std::max(*width, 0.0) : 1.0;
  }
  const PdfArray* border = AsPdfArray(ResolveDictionaryValue(document, annotation, "Border"));
  if (border == nullptr || border->size() < 3) return 1.0;
  // Index 2 is the width, so [0 0 2] gives 2.0. An explicit 0 stays 0 and is not replaced by the
  // default of 1.0.
  std::optional<double> width = FiniteNumber(ResolveAnnotationObject(document, &(*border)[2]));
  return width ? std::max(*width, 0.0) : 1.0;
}

// An empty array is a valid result, an empty vector, and differs from nullopt for an unusable
// value. Callers that need to tell the two apart must use this function, since ReadDashArray
// merges them.
std::optional<std::vector<double>> ReadLinkDashArray(Document& document, const Object* value) {
  const PdfArray* array = AsPdfArray(ResolveAnnotationObject(document, value));
  if (array == nullptr || array->size() > kMaxDashEntries) return std::nullopt;
  std::vector<double> dash;
  dash.reserve(array->size());
  bool positive = false;
  for (const Object& element : *array) {
    std::optional<double> number = FiniteNumber(ResolveAnnotationObject(document, &element));
    // One bad element rejects the whole array. Skipping it would shift the later entries and swap
    // dashes with gaps.
    if (!number || *number < 0) return std::nullopt;
    positive = positive || *number > 0;
    dash.push_back(*number);
  }
  // [0 0] is refused because a pattern with no length never advances along the line; [0 3] passes.
  if (!dash.empty() && !positive) return std::nullopt;
  return dash;
}

std::vector<double> ReadDashArray(Document& document, const Object* value) {
  return ReadLinkDashArray(document, value).value_or(std::vector<double>{});
}

std::vector<double> ReadBorderDashArray(Document& document, const PdfDictionary& annotation) {
  if (FindPdfDictionaryValue(annotation, "BS") != nullptr) {
    const PdfDictionary* style = AsPdfDictionary(ResolveDictionaryValue(document, annotation, "BS"));
    if (style == nullptr) return {};
    const std::string* kind = AsPdfName(ResolveDictionaryValue(document, *style, "S"));
    // A style other than /D is drawn solid here, even if the dictionary also carries a /D array.
    if (kind == nullptr || *kind != "D") return {};
    std::vector<double> dash = ReadDashArray(document, FindPdfDictionaryValue(*style, "D"));
    // ReadDashArray returns empty for an unusable array as well as an empty one, so /D [] and /D
    // [0 0] also become [3]. With /S /D the result is therefore never solid.
    if (dash.empty()) dash = {3.0};
    return dash;
  }
  const PdfArray* border = AsPdfArray(ResolveDictionaryValue(document, annotation, "Border"));
  // With three entries /Border sets only a width and the line is solid; the dash needs a fourth.
  if (border == nullptr || border->size() < 4) return {};
  return ReadDashArray(document, &(*border)[3]);
}

// Nothing means no cloudy border, while 0.0 means a cloudy one of zero intensity. Callers must
// test for presence, not for a value above zero.
std::optional<double> ReadBorderEffect(Document& document, const PdfDictionary& annotation) {
  const PdfDictionary* effect = AsPdfDictionary(ResolveDictionaryValue(document, annotation, "BE"));
  if (effect == nullptr) return std::nullopt;
  const std::string* style = AsPdfName(ResolveDictionaryValue(document, *effect, "S"));
  if (style == nullptr || *style != "C") return std::nullopt;
  std::optional<double> intensity = FiniteNumber(ResolveDictionaryValue(document, *effect, "I"));
  return intensity ? std::clamp(*intensity, 0.0, 2.0) : 0.0;
}

std::optional<RgbTriple> ReadAnnotationColor(Document& document, const Object* value) {
  const PdfArray* array = AsPdfArray(ResolveAnnotationObject(document, value));
  // Checking the size first keeps the loop, and the objects it resolves, to four elements at most.
  if (array == nullptr || array->size() > 4) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (const Object& element : *array) {
    std::optional<double> number = FiniteNumber(ResolveAnnotationObject(document, &element));
    if (!number) return std::nullopt;
    bytes.push_back(UnitToByte(*number));
  }
  // The number of components picks the colour space. Arrays of 0 or 2 numbers fall to the default
  // and give no colour, which is not the same as black.
  switch (bytes.size()) {
    case 1: return RgbTriple{bytes[0], bytes[0], bytes[0]};
    case 3: return RgbTriple{bytes[0], bytes[1], bytes[2]};
    case 4: {
      // This conversion is not the formula that ParseDefaultAppearance uses for the k operator, so
      // the same four numbers need not give the same RGB in both places.
      const RgbColor rgb = ConvertCmykPixelToRgb(bytes[0], bytes[1], bytes[2], bytes[3]);
      return RgbTriple{rgb.red, rgb.green, rgb.blue};
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> ReadTextValue(Document& document, const Object* value) {
  const PdfBytes* bytes = AsPdfString(ResolveAnnotationObject(document, value));
  // The raw size is checked before decoding to bound the work, and the decoded size afterwards
  // because decoding can change the length.
  if (bytes == nullptr || bytes->size() > kAnnotationTextLimit) return std::nullopt;
  std::string text = DecodeTextString(*bytes);
  if (text.size() > kAnnotationTextLimit) return std::nullopt;
  return text;
}

std::optional<std::string> ReadTextStringEntry(Document& document, const PdfDictionary& dictionary,
                                               std::string_view key) {
  const PdfBytes* bytes = AsPdfString(ResolveDictionaryValue(document, dictionary, key));
  if (bytes == nullptr || bytes->size() > kAnnotationTextLimit) return std::nullopt;
  return DecodeTextString(*bytes);
}

std::string ReadFileSpecText(Document& document, const PdfDictionary& dictionary, std::string_view key) {
  // Missing, unusable and truly empty texts all come back as the empty string, so the caller
  // cannot tell them apart.
  return ReadTextValue(document, FindPdfDictionaryValue(dictionary, key)).value_or(std::string());
}

std::string ReadAnnotationText(Document& document, const Annotation& annotation, std::string_view key) {
  const Object* value = FindPdfDictionaryValue(*annotation.dictionary, key);
  // An absent entry is normal and stays silent; the warnings below are for entries that are
  // present but unusable.
  if (value == nullptr) return {};
  const PdfBytes* bytes = AsPdfString(ResolveAnnotationObject(document, value));
  const std::string where = std::string(key) + " metadata in a PDF " + annotation.subtype + " annotation";
  if (bytes == nullptr || bytes->size() > kAnnotationTextLimit) {
    document.warnings.push_back("Ignoring invalid or oversized /" + where);
    return {};
  }
  std::string text = DecodeTextString(*bytes);
  if (text.size() > kAnnotationTextLimit) {
    document.warnings.push_back("Ignoring oversized decoded /" + where);
    return {};
  }
  return text;
}

std::string ReadAnnotationName(Document& document, const Annotation& annotation, std::string_view key,
                               std::string_view fallback) {
  const Object* value = FindPdfDictionaryValue(*annotation.dictionary, key);
  if (value == nullptr) return std::string(fallback);
  const std::string* name = AsPdfName(ResolveAnnotationObject(document, value));
  // A name over the limit is replaced by the fallback, not cut, since a shortened name would be a
  // different name.
  if (name != nullptr && name->size() <= kMaxAnnotationNameBytes) return *name;
  document.warnings.push_back("Ignoring an invalid /" + std::string(key) + " name in a PDF " + annotation.subtype +
                              " annotation");
  return std::string(fallback);
}

// The three text reads may each add a warning, so calling this twice for one annotation repeats
// them. Those warnings use the annotation's own subtype, while the comment shows `label`.
std::string BuildAnnotationComment(Document& document, const Annotation& annotation, std::string_view label,
                                   std::string_view icon_name,
                                   const std::vector<std::pair<std::string, std::string>>& pairs) {
  AnnotationCommentInput input;
  input.subtype = std::string(label);
  input.name = std::string(icon_name);
  input.author = ReadAnnotationText(document, annotation, "T");
  input.subject = ReadAnnotationText(document, annotation, "Subj");
  input.contents = ReadAnnotationText(document, annotation, "Contents");
  input.items = pairs;
  AnnotationComment comment = DescribeAnnotationComment(input, kAnnotationTextLimit);
  if (comment.truncated) document.warnings.push_back("Truncating PDF annotation semantic metadata at the text limit");
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return.
  return std::move(comment.text);
}

std::string FormatNumber(double value) {
  if (!std::isfinite(value)) return {};
  // 17 significant digits let any double be read back exactly, at the price of forms such as
  // 0.10000000000000001 for 0.1. The longest output has about 24 characters, well within the
  // buffer.
  char buffer[64];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  if (written.ec != std::errc()) return {};
  return std::string(buffer, written.ptr);
}

std::string FormatRgbHex(const RgbTriple& color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "#";
  for (const std::uint8_t component : color) {
    // High half first, and two digits for each component even when it is small: {255, 10, 0} gives
    // #FF0A00.
    text += kDigits[component >> 4];
    text += kDigits[component & 0x0F];
  }
  return text;
}

std::string DescribeDefaultAppearance(const DefaultAppearance& appearance) {
  std::string text = appearance.font_name.empty() ? std::string("default font") : std::string("/").append(appearance.font_name);
  if (const std::string size = FormatNumber(appearance.font_size); !size.empty()) text.append(" ").append(size).append(" pt");
  text.append(" ").append(FormatRgbHex(appearance.color));
  return text;
}

// The fractions run in PDF space, so fy grows upwards: in rect {100, 200, 120, 240}, (0.5, 0.25)
// is (110, 210) before mapping. Add stores points as given, so they must already have passed
// through here.
PagePoint AnnotationIcon::MapIconPoint(double fx, double fy) const {
  return MapPointToPageSpace(input, annotation,
                             {rect[0] + (rect[2] - rect[0]) * fx, rect[1] + (rect[3] - rect[1]) * fy});
}

void AnnotationIcon::Add(AnnotationShapeKind kind, std::vector<PagePoint> points, double divisor,
                         std::optional<RgbTriple> fill, bool with_comment) {
  // The budget is asked before anything is built, and a refusal drops the shape without a trace in
  // the page input.
  if (!ReserveAnnotationGeometry(document, state.geometry, points.size())) return;
  AnnotationShape shape;
  shape.kind = kind;
  shape.stroke_color = color;
  shape.fill_color = fill;
  shape.opacity = opacity;
  // The shorter side sets the width so that strokes suit narrow icons: 24 by 18 with divisor 12
  // gives 1.5, while 10 by 10 would give 0.83 and is raised to 1.0.
  shape.line_width = std::max(std::min(rect[2] - rect[0], rect[3] - rect[1]) / divisor, 1.0);
  if (with_comment) shape.name = comment;
  shape.subpaths.push_back(std::move(points));
  input.shapes.push_back(std::move(shape));
}

void AnnotationIcon::AddIconShape(AnnotationShapeKind kind, std::vector<PagePoint> points, bool with_comment) {
  std::optional<RgbTriple> fill;
  if (kind == AnnotationShapeKind::kPolygon || kind == AnnotationShapeKind::kSquare) {
    fill = RgbTriple{};
    // Averages each component with white: 0 becomes 127 and 200 becomes 227. The sum is computed
    // as int, so it does not wrap at 255.
    for (std::size_t i = 0; i < 3; ++i) (*fill)[i] = static_cast<std::uint8_t>((color[i] + 255) / 2);
  }
  Add(kind, std::move(points), 12.0, fill, with_comment);
}

void AnnotationIcon::AddSoundIconShape(AnnotationShapeKind kind, std::vector<PagePoint> points, bool fill,
                                       bool with_comment) {
  Add(kind, std::move(points), 14.0, fill ? std::optional<RgbTriple>(color) : std::nullopt, with_comment);
}

bool AddLinkRegion(Document& document, PageInput& input, LinkPageState& links, const Annotation& annotation,
                   const std::array<PagePoint, 4>& quad, bool keep_quad, const std::string& uri,
                   const std::optional<OutlineDestination>& destination,
                   const std::optional<NamedPageAction>& page_action) {
  // The region-limit flag is shared with the QuadPoints limit of the Link
  // branch.
  auto warn = [&](const char* text) {
    // insert reports true only the first time, so after one refusal later ones are silent,
    // whichever limit they hit.
    if (links.warned_groups.insert("region-limit").second) document.warnings.push_back(text);
  };
  if (links.region_count >= kMaxLinkRegions) {
    warn("Ignoring PDF link activation regions beyond the per-page limit");
    return false;
  }
  // A kept quad with a 20-byte URI costs 352 + 64 + 20 = 436 bytes.
  const std::uint64_t cost = kLinkRegionBytes + (keep_quad ? kLinkQuadBytes : 0) + uri.size();
  const std::uint64_t limit = document.decoded_stream_limit();
  // The min stops the unsigned subtraction from wrapping when the total is already past the limit;
  // the room is then 0 and the region is refused.
  if (limit - std::min(limit, links.link_bytes) < cost) {
    warn("Ignoring PDF link activation regions beyond the document memory limit");
    return false;
  }
  std::optional<std::array<double, 4>> bounds = MapQuadBounds(input, annotation, quad);
  // A quad without bounds is refused silently, before anything is charged.
  if (!bounds) return false;
  PageLink link;
  link.x = (*bounds)[0];
  link.y = (*bounds)[1];
  link.width = (*bounds)[2] - (*bounds)[0];
  link.height = (*bounds)[3] - (*bounds)[1];
  link.uri = uri;
  link.destination = destination;
  link.page_action = page_action;
  if (keep_quad) {
    for (const PagePoint& point : quad) link.quad_points.push_back(MapPointToPageSpace(input, annotation, point));
  }
  input.links.push_back(std::move(link));
  // Count and bytes grow only once the link is stored, so refused regions use up no budget.
  ++links.region_count;
  links.link_bytes += cost;
  return true;
}

}  // namespace nxpdf::pdf
