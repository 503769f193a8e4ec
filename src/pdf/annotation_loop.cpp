/*
 * Walks a page's annotation array and turns each visible entry into something the page can draw.
 * ReadPageAnnotations filters an entry by optional content and flags, tries its normal appearance,
 * then hands it to the branch for its subtype. Appearances become matrices with a form, collected
 * in the page state, and RegisterAnnotationVisuals later writes them as small content streams, so
 * it has to run after the loop has filled that list. The page state also carries the byte and
 * point budgets and the warned flags, and needs to live as long as the page is being read.
 * Unusable input drops the annotation or the feature concerned, at most with a warning.
 */
#include "pdf/annotation_loop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "pdf/annotation_geometry.h"
#include "pdf/annotation_properties.h"
#include "pdf/document.h"
#include "pdf/form_resources.h"
#include "pdf/resource_readers.h"
#include "syntax/lexer.h"

namespace nxpdf::pdf {
namespace {

// Works together with the decoded-stream limit in ReadNumberArray: the smaller of this count and
// limit / 8 applies. From a limit of 8,000,000 bytes upwards this constant is the tighter one.
constexpr std::uint64_t kMaxNumberArrayEntries = 1000000;

// Annotation flags (ISO 32000-1, 12.5.3).
constexpr std::uint32_t kInvisibleFlag = 1;
constexpr std::uint32_t kHiddenFlag = 2;
constexpr std::uint32_t kNoZoomFlag = 8;
constexpr std::uint32_t kNoRotateFlag = 16;
constexpr std::uint32_t kNoViewFlag = 32;

// Invisible applies only to annotation types that have no handler (ISO
// 32000-1, table 165): a standard annotation carrying the bit is shown.
bool IsStandardSubtype(std::string_view subtype) {
  // Matched exactly and with case. A subtype absent from this list is dropped only if its
  // Invisible bit is set; without the bit it still gets its normal appearance drawn.
  static constexpr std::string_view kStandard[] = {
      "Text",      "Link",      "FreeText",       "Line",    "Square",    "Circle",     "Polygon",
      "PolyLine",  "Highlight", "Underline",      "Squiggly", "StrikeOut", "Caret",      "Stamp",
      "Ink",       "Popup",     "FileAttachment", "Sound",   "Movie",     "Screen",     "Widget",
      "PrinterMark", "TrapNet", "Watermark",      "3D",      "Redact",    "Projection", "RichMedia"};
  return std::find(std::begin(kStandard), std::end(kStandard), subtype) != std::end(kStandard);
}

// These subtypes reach their branch whether or not an appearance was drawn, unlike widgets and
// markup.
bool IsMediaSubtype(std::string_view subtype) {
  return subtype == "FileAttachment" || subtype == "Sound" || subtype == "Movie" || subtype == "Screen";
}

// Has no entry in common with the media list, so the order in which the dispatch tests the two
// does not matter.
bool IsMarkupSubtype(std::string_view subtype) {
  static constexpr std::string_view kMarkup[] = {"FreeText", "Redact",   "Text",      "Stamp",    "Caret",
                                                  "Highlight", "Ink",    "Line",      "Polygon",  "PolyLine",
                                                  "Underline", "StrikeOut", "Squiggly", "Square", "Circle"};
  return std::find(std::begin(kMarkup), std::end(kMarkup), subtype) != std::end(kMarkup);
}

// The flags of /F; an unusable value warns once per page and counts as 0.
std::uint32_t ReadAnnotationFlags(Document& document, const PdfDictionary& dictionary, AnnotationPageState& state) {
  // A missing /F is normal and gives 0 without a warning; only a value that is present but
  // unusable warns.
  const Object* value = FindPdfDictionaryValue(dictionary, "F");
  if (value == nullptr) return 0;
  std::optional<std::int64_t> flags = AsPdfInteger(ResolveAnnotationObject(document, value));
  // The range check comes before the narrowing cast: -1 or 4294967296 counts as invalid instead of
  // wrapping into a set of bits.
  if (flags && *flags >= 0 && *flags <= 4294967295LL) return static_cast<std::uint32_t>(*flags);
  if (!state.flags_warned) document.warnings.push_back("Ignoring an invalid PDF annotation /F flags value");
  state.flags_warned = true;
  return 0;
}

// Whether a content stream holds nothing but marked content and saved
// states: operators that neither paint nor change what later painting does.
bool PaintsNothing(std::span<const std::uint8_t> content) {
  // Operands such as names and numbers are skipped and the first other operator decides. "/Tx BMC
  // q Q EMC" paints nothing, while "/Tx BMC BT ET EMC" ends with false at BT. An empty stream
  // paints nothing.
  PdfLexer lexer = CreatePdfLexer(content);
  for (;;) {
    core::Result<PdfToken> token = NextPdfToken(lexer);
    // Content that cannot be read to its end counts as painting, so the appearance is kept rather
    // than replaced by the field's value.
    if (!token) return false;
    if (token->kind == kPdfTokenEnd) return true;
    if (token->kind != kPdfTokenKeyword) continue;
    const std::string& op = token->text;
    // The words true, false and null are operands, for instance in a BDC property list, so they
    // must not count as painting operators.
    if (op != "BMC" && op != "BDC" && op != "EMC" && op != "q" && op != "Q" && op != "true" && op != "false" &&
        op != "null") {
      return false;
    }
  }
}

// The normal appearance (/AP /N, or its /AS state) as a visual whose matrix
// maps the transformed BBox onto /Rect; none, silently, when anything is
// unusable; the byte budget warns once per page.
std::optional<AnnotationVisual> ReadNormalAppearance(Document& document, const PageInput& input,
                                                     AnnotationPageState& state, const Annotation& annotation) {
  const PdfDictionary& dictionary = *annotation.dictionary;
  const PdfDictionary* appearances = AsPdfDictionary(ResolveAnnotationObject(document, FindPdfDictionaryValue(dictionary, "AP")));
  if (appearances == nullptr) return std::nullopt;
  const Object* normal = FindPdfDictionaryValue(*appearances, "N");
  const Object* resolved_normal = ResolveAnnotationObject(document, normal);
  if (resolved_normal == nullptr) return std::nullopt;
  const Object* stream = nullptr;
  if (AsPdfStream(resolved_normal) != nullptr) {
    // Keeps the entry as written, possibly a reference, rather than the resolved object; the state
    // lookup below does the same.
    stream = normal;
  } else if (const PdfDictionary* states = AsPdfDictionary(resolved_normal)) {
    const std::string* state_name = AsPdfName(ResolveAnnotationObject(document, FindPdfDictionaryValue(dictionary, "AS")));
    // With a dictionary of states there is no default: without a usable /AS name, or with a name
    // the dictionary lacks, nothing is drawn.
    if (state_name == nullptr) return std::nullopt;
    stream = FindPdfDictionaryValue(*states, *state_name);
    if (stream == nullptr) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Checked before the form is loaded, so an annotation without a usable rectangle costs no
  // loading. FitFormToAnnotation reads the rectangle again for its values.
  if (!ReadAnnotationRect(document, annotation)) return std::nullopt;
  std::set<std::uint32_t> visited;
  core::Result<std::shared_ptr<FormResource>> form =
      LoadFormResource(document, *stream, "annotation appearance " + std::to_string(annotation.index), 0, visited);
  if (!form) return std::nullopt;
  // A form that asks for its appearances to be built may leave a widget's
  // stream empty; the widget then shows its field's value as if it had
  // none.
  if (annotation.subtype == "Widget" && document.form_needs_appearances && *form != nullptr &&
      PaintsNothing((*form)->content)) {
    // Returning none leaves appearance_drawn false, which is what sends the widget on to
    // ReadWidgetAnnotation.
    return std::nullopt;
  }
  return FitFormToAnnotation(document, input, state, annotation, std::move(*form));
}

}  // namespace

std::optional<AnnotationVisual> FitFormToAnnotation(Document& document, const PageInput& input,
                                                    AnnotationPageState& state, const Annotation& annotation,
                                                    std::shared_ptr<FormResource> form) {
  if (form == nullptr || !form->has_bbox) return std::nullopt;
  const std::optional<std::array<double, 4>> rect = ReadAnnotationRect(document, annotation);
  if (!rect) return std::nullopt;
  const auto& m = form->matrix;
  const auto& b = form->bbox;
  // All four corners are transformed, since a /Matrix that turns the box swaps its extents. With
  // matrix [0 1 -1 0 0 0], the BBox [0 0 100 50] spans x from -50 to 0 and y from 0 to 100.
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const PagePoint corner : {PagePoint{b[0], b[1]}, PagePoint{b[2], b[1]}, PagePoint{b[2], b[3]},
                                 PagePoint{b[0], b[3]}}) {
    const double x = m[0] * corner[0] + m[2] * corner[1] + m[4];
    const double y = m[1] * corner[0] + m[3] * corner[1] + m[5];
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  const auto [rx0, ry0, rx1, ry1] = *rect;
  // Both extents are divisors below. Leaving here, before the budget is touched, also means an
  // empty box uses up no appearance bytes.
  if (!(max_x > min_x) || !(max_y > min_y)) return std::nullopt;

  const std::uint64_t limit = document.decoded_stream_limit();
  const std::uint64_t size = form->content.size();
  // Subtracting from the limit, instead of adding size to the bytes used, avoids overflow, and the
  // min keeps the difference from going below zero. A refused form is not charged, so a smaller
  // one later on the page may still fit.
  if (size > limit - std::min(limit, state.appearance_bytes_used)) {
    if (!state.appearance_warned) {
      document.warnings.push_back("Ignoring annotation appearance streams beyond the per-page limit");
    }
    state.appearance_warned = true;
    return std::nullopt;
  }
  state.appearance_bytes_used += size;

  // Scales the box to the rectangle, then shifts its lower-left corner onto the rectangle's. A
  // transformed box from (10, 0) to (110, 50) on /Rect [200 300 250 400] gives sx = 50 / 100 =
  // 0.5, sy = 100 / 50 = 2 and offsets 200 - 0.5 * 10 = 195 and 300.
  const double sx = (rx1 - rx0) / (max_x - min_x);
  const double sy = (ry1 - ry0) / (max_y - min_y);
  AnnotationVisual visual;
  visual.form = std::move(form);
  visual.matrix = {sx, 0.0, 0.0, sy, rx0 - sx * min_x, ry0 - sy * min_y};
  if (annotation.no_rotate_anchor) {
    const Point anchor{(*annotation.no_rotate_anchor)[0], (*annotation.no_rotate_anchor)[1]};
    // The turn comes after the fit because the anchor is a point of /Rect, in the space the fitted
    // matrix maps to. If the turn is refused, the upright fit stays.
    if (std::optional<Matrix> turned = RotateMatrixAboutPivot(visual.matrix, anchor, input.rotation)) {
      visual.matrix = *turned;
    }
  }
  return visual;
}

std::optional<std::array<double, 4>> ReadAnnotationRect(Document& document, const Annotation& annotation) {
  std::optional<std::vector<double>> r = ReadNumberArray(document, *annotation.dictionary, "Rect");
  if (!r || r->size() != 4) return std::nullopt;
  // The array may name any two opposite corners: [200 400 100 300] becomes (100, 300, 200, 400).
  const std::array<double, 4> rect{std::min((*r)[0], (*r)[2]), std::min((*r)[1], (*r)[3]),
                                   std::max((*r)[0], (*r)[2]), std::max((*r)[1], (*r)[3])};
  if (!(rect[0] < rect[2]) || !(rect[1] < rect[3])) return std::nullopt;
  return rect;
}

const Object* ResolveAnnotationObject(Document& document, const Object* object) {
  if (object == nullptr) return nullptr;
  // A failed resolution and a missing value both end as null, so callers handle the two alike and
  // no error is passed on.
  core::Result<const Object*> resolved = document.ResolveReference(object, 0);
  return resolved ? *resolved : nullptr;
}

std::uint64_t AnnotationGeometryLimit(std::uint64_t decoded_stream_limit) {
  // Below 16 the division would give 0 and refuse every shape. The steps meet without a jump: 31
  // gives 1, 32 gives 2, and 16,000,000 gives 1,000,000.
  if (decoded_stream_limit < 32) return 1;
  if (decoded_stream_limit < 16000000) return decoded_stream_limit / 16;
  return 1000000;
}

bool ReserveAnnotationGeometry(Document& document, AnnotationGeometryBudget& budget, std::uint64_t points) {
  // All or nothing: with 10 points left, a request for 11 is refused and uses none, and a later
  // request for 10 is still granted.
  if (budget.limit - std::min(budget.limit, budget.used) >= points) {
    budget.used += points;
    return true;
  }
  if (!budget.warned) document.warnings.push_back("Ignoring annotation geometry beyond the per-page limit");
  budget.warned = true;
  return false;
}

PagePoint MapPointToPageSpace(const PageInput& page, const Annotation& annotation, PagePoint point) {
  if (annotation.no_rotate_anchor) {
    const Point anchor{(*annotation.no_rotate_anchor)[0], (*annotation.no_rotate_anchor)[1]};
    // Turned while still in PDF space, where the anchor lies. At 90 degrees about (100, 400), the
    // point (110, 400) moves to (100, 410).
    if (std::optional<Point> turned = TransformPointByPageRotation({point[0], point[1]}, anchor, page.rotation)) {
      point = {turned->x, turned->y};
    }
  }
  const auto& m = page.page_matrix;
  // With an identity page matrix and a height of 792, the PDF point (100, 700) becomes (100, 92).
  return {m[0] * point[0] + m[2] * point[1] + m[4], page.height - (m[1] * point[0] + m[3] * point[1] + m[5])};
}

std::optional<std::array<double, 4>> MapQuadBounds(const PageInput& page, const Annotation& annotation,
                                                   const std::array<PagePoint, 4>& quad) {
  // Bounds are taken after mapping, because the flip and any rotation change which corner is
  // smallest; y0 is the top edge here.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const PagePoint& point : quad) {
    const PagePoint mapped = MapPointToPageSpace(page, annotation, point);
    x0 = std::min(x0, mapped[0]);
    x1 = std::max(x1, mapped[0]);
    y0 = std::min(y0, mapped[1]);
    y1 = std::max(y1, mapped[1]);
  }
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return std::nullopt;
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return std::array<double, 4>{x0, y0, x1, y1};
}

std::optional<std::vector<double>> ReadNumberArray(Document& document, const PdfDictionary& dictionary,
                                                   std::string_view key) {
  const PdfArray* array = AsPdfArray(ResolveAnnotationObject(document, FindPdfDictionaryValue(dictionary, key)));
  if (array == nullptr) return std::nullopt;
  // Bounded before anything is read: 8 bytes per number within the limit.
  if (array->size() > kMaxNumberArrayEntries || array->size() > document.decoded_stream_limit() / 8) {
    return std::nullopt;
  }
  std::vector<double> numbers;
  numbers.reserve(array->size());
  for (const Object& element : *array) {
    // One unusable element rejects the whole array, as skipping it would shift the later numbers
    // to wrong positions. An empty array yields an empty vector, not none, so callers check the
    // size they need.
    std::optional<double> number = AsPdfNumber(ResolveAnnotationObject(document, &element));
    if (!number || !std::isfinite(*number)) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

void ReadPageAnnotations(Document& document, const PdfDictionary& page, PageInput& input,
                         AnnotationPageState& state) {
  // Has to be set before any branch runs: the budget starts with a limit of 0, which refuses every
  // shape that needs points.
  state.geometry.limit = AnnotationGeometryLimit(document.decoded_stream_limit());
  const PdfArray* annots = AsPdfArray(ResolveAnnotationObject(document, FindPdfDictionaryValue(page, "Annots")));
  if (annots == nullptr) return;
  state.annotation_count = std::min<std::uint64_t>(annots->size(), kMaxPageAnnotations);
  if (annots->size() > kMaxPageAnnotations) {
    document.warnings.push_back("Ignoring PDF annotations beyond the per-page limit");
  }
  // The counter lives in the shared state, so a branch can read the position but must not change
  // it. Skipped entries keep their index, which therefore matches the position in /Annots.
  for (state.annotation_index = 0; state.annotation_index < state.annotation_count; ++state.annotation_index) {
    const Object& entry = (*annots)[state.annotation_index];
    Annotation annotation;
    annotation.entry = &entry;
    annotation.index = state.annotation_index;
    annotation.dictionary = AsPdfDictionary(ResolveAnnotationObject(document, &entry));
    if (annotation.dictionary == nullptr) continue;
    const PdfDictionary& dictionary = *annotation.dictionary;
    const std::string* subtype = AsPdfName(ResolveAnnotationObject(document, FindPdfDictionaryValue(dictionary, "Subtype")));
    if (subtype == nullptr) continue;
    annotation.subtype = *subtype;
    // Tested before the flags, so an annotation on a hidden layer causes no flag, NoZoom or
    // NoRotate warning.
    if (const Object* oc = FindPdfDictionaryValue(dictionary, "OC");
        oc != nullptr && !IsOptionalContentVisible(document, *oc)) {
      continue;
    }
    annotation.flags = ReadAnnotationFlags(document, dictionary, state);
    // Either bit is enough: an /F of 36 contains 32 and is skipped.
    if ((annotation.flags & (kHiddenFlag | kNoViewFlag)) != 0) continue;
    if ((annotation.flags & kInvisibleFlag) != 0 && !IsStandardSubtype(annotation.subtype)) continue;
    // This warned flag sits on the document, not on the page state, so the message appears once
    // for the whole document.
    if ((annotation.flags & kNoZoomFlag) != 0 && !document.annotation_no_zoom_warned) {
      document.warnings.push_back(
          "PDF annotation NoZoom cannot be preserved by Word; its 100% page size was retained");
      document.annotation_no_zoom_warned = true;
    }
    if ((annotation.flags & kNoRotateFlag) != 0 && input.rotation != 0) {
      std::optional<std::vector<double>> rect = ReadNumberArray(document, dictionary, "Rect");
      if (rect && rect->size() == 4 && (*rect)[0] != (*rect)[2] && (*rect)[1] != (*rect)[3]) {
        // Smallest x and largest y, whatever the corner order: [200 400 100 300] gives (100, 400).
        annotation.no_rotate_anchor = PagePoint{std::min((*rect)[0], (*rect)[2]), std::max((*rect)[1], (*rect)[3])};
      } else {
        if (!state.no_rotate_warned) document.warnings.push_back("Ignoring PDF annotation NoRotate with an invalid /Rect");
        state.no_rotate_warned = true;
      }
    }
    // Needs the anchor set above, since the fit reads it. The branches below also rely on
    // appearance_drawn being settled first.
    if (std::optional<AnnotationVisual> visual = ReadNormalAppearance(document, input, state, annotation)) {
      state.visuals.push_back(std::move(*visual));
      annotation.appearance_drawn = true;
    }
    // A subtype that matches no branch, such as Popup or Watermark, shows its normal appearance
    // and nothing else.
    if (annotation.subtype == "Widget") {
      if (!annotation.appearance_drawn) ReadWidgetAnnotation(document, input, state, annotation);
    } else if (IsMediaSubtype(annotation.subtype)) {
      ReadMediaAnnotation(document, input, state, annotation);
    } else if (IsMarkupSubtype(annotation.subtype)) {
      if (!annotation.appearance_drawn) ReadMarkupAnnotation(document, input, state, annotation);
    } else if (annotation.subtype == "Link") {
      ReadLinkAnnotationRegions(document, input, state, annotation);
    }
  }
}

void RegisterAnnotationVisuals(const std::vector<AnnotationVisual>& visuals, PageInput& input) {
  // Counts only the snippets added by this call, which are the last entries of content_streams.
  input.annotation_streams = 0;
  for (std::size_t k = 0; k < visuals.size(); ++k) {
    const AnnotationVisual& visual = visuals[k];
    if (visual.form == nullptr && !visual.image) continue;
    // The number is the position in the list, so a dropped visual leaves a gap in the names.
    std::string name = "NXPDFAnnotationVisual" + std::to_string(k);
    while (input.resources.forms.contains(name) || input.resources.images.contains(name)) name += '_';
    std::string snippet = "q ";
    bool formatted = true;
    for (const double value : visual.matrix) {
      const std::string number = FormatNumber(value);
      if (number.empty()) formatted = false;
      snippet += number + ' ';
    }
    // An empty string from FormatNumber marks a value that cannot be written. The visual is
    // dropped before anything is registered, so no resource is left without its snippet.
    if (!formatted) continue;
    // The q and Q pair confines the matrix to this visual, so the next snippet starts from an
    // unchanged state.
    snippet += "cm /" + name + " Do Q";
    if (visual.form != nullptr) {
      input.resources.forms.emplace(name, visual.form);
    } else {
      input.resources.images.emplace(name, *visual.image);
    }
    input.content_streams.emplace_back(snippet.begin(), snippet.end());
    ++input.annotation_streams;
  }
}

}  // namespace nxpdf::pdf
