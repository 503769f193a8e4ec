// Small readers and builders that every annotation branch shares: opacity,
// border width, dash pattern and border effect, colour arrays, text and
// name entries with their limits and warnings, the comment that describes
// an annotation, icon shapes and link regions. A bad entry gives the
// default or nothing; only the text and name readers, the comment and the
// link regions warn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/annotation_loop.h"
#include "pdf/page_input.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;
struct DefaultAppearance;

// Texts taken from the file are capped at this many bytes.
inline constexpr std::uint64_t kAnnotationTextLimit = 65536;

// /CA clamped to [0, 1]; 1.0 when unusable.
double ReadAnnotationOpacity(Document& document, const PdfDictionary& annotation);
// /BS /W, else the third entry of /Border, at least 0; 1.0 when unusable.
double ReadBorderWidth(Document& document, const PdfDictionary& annotation);
// The dash of /BS (/S /D with /D, [3] when missing) or the fourth entry of
// /Border; empty for solid.
std::vector<double> ReadBorderDashArray(Document& document, const PdfDictionary& annotation);
// An array of at most 256 finite values of at least 0, one above 0 unless
// it is empty; none when unusable.
std::optional<std::vector<double>> ReadLinkDashArray(Document& document, const Object* value);
// As ReadLinkDashArray, empty when unusable.
std::vector<double> ReadDashArray(Document& document, const Object* value);
// The cloudy intensity of /BE /S /C in [0, 2] (0 when /I is unusable).
std::optional<double> ReadBorderEffect(Document& document, const PdfDictionary& annotation);
// A colour array of 1 (grey), 3 (RGB) or 4 (CMYK) finite numbers.
std::optional<RgbTriple> ReadAnnotationColor(Document& document, const Object* value);

// A string of at most 65,536 bytes decoded as a PDF text string, the
// decoded text also at most 65,536 bytes.
std::optional<std::string> ReadTextValue(Document& document, const Object* value);
// The string under `key` of `dictionary` (at most 65,536 bytes) decoded.
std::optional<std::string> ReadTextStringEntry(Document& document, const PdfDictionary& dictionary,
                                               std::string_view key);
// As ReadTextValue on the entry's value; empty when unusable, silently.
std::string ReadFileSpecText(Document& document, const PdfDictionary& dictionary, std::string_view key);
// A text entry of the annotation; an unusable one warns (each time) and
// gives the empty string.
std::string ReadAnnotationText(Document& document, const Annotation& annotation, std::string_view key);
// A name entry of at most 1,024 bytes, else `fallback` (with a warning when
// the entry is present).
std::string ReadAnnotationName(Document& document, const Annotation& annotation, std::string_view key,
                               std::string_view fallback);
// The one-line comment that describes the annotation in Word: the label,
// the icon name, /T, /Subj, /Contents and the caller's pairs.
std::string BuildAnnotationComment(Document& document, const Annotation& annotation, std::string_view label,
                                   std::string_view icon_name,
                                   const std::vector<std::pair<std::string, std::string>>& pairs);

// %.17g, independent of the locale; empty when the number cannot be written.
std::string FormatNumber(double value);
// "#RRGGBB" in upper-case hexadecimal.
std::string FormatRgbHex(const RgbTriple& color);
// "/Font 9 pt #RRGGBB" ("default font" without a font name).
std::string DescribeDefaultAppearance(const DefaultAppearance& appearance);

// Icons drawn from coordinates relative to the annotation's rectangle
// (x0, y0, x1, y1 in PDF space, normalised by the caller).
struct AnnotationIcon {
  Document& document;
  PageInput& input;
  AnnotationPageState& state;
  const Annotation& annotation;
  std::array<double, 4> rect{};
  RgbTriple color{0, 0, 0};
  double opacity = 1.0;
  std::string comment;

  // x0 + (x1 - x0) fx, y0 + (y1 - y0) fy in top-left page space.
  PagePoint MapIconPoint(double fx, double fy) const;
  // One shape of one subpath when the budget grants the points; line width
  // max(min side / 12, 1); kinds 6 and 8 filled with the lightened colour.
  void AddIconShape(AnnotationShapeKind kind, std::vector<PagePoint> points, bool with_comment);
  // As AddIconShape with min side / 14, filled with the colour on request.
  void AddSoundIconShape(AnnotationShapeKind kind, std::vector<PagePoint> points, bool fill, bool with_comment);

 private:
  void Add(AnnotationShapeKind kind, std::vector<PagePoint> points, double divisor, std::optional<RgbTriple> fill,
           bool with_comment);
};

// Appends one hyperlink region over four PDF points; refused (false) beyond
// 100,000 regions or the link-bytes budget (352 bytes, 64 more when the
// quad is kept, plus the URI), or when the points have no bounds.
bool AddLinkRegion(Document& document, PageInput& input, LinkPageState& links, const Annotation& annotation,
                   const std::array<PagePoint, 4>& quad, bool keep_quad, const std::string& uri,
                   const std::optional<OutlineDestination>& destination,
                   const std::optional<NamedPageAction>& page_action);

}  // namespace nxpdf::pdf
