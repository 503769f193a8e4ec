// The annotation loop of page assembly: what happens to every /Annots entry
// before its kind is looked at (optional content, flags, NoZoom, NoRotate,
// the normal appearance as an annotation visual), the per-page budgets and
// services every kind shares, and the dispatch to the kind branches.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/page_input.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// A point of PDF user space or of top-left page space.
using PagePoint = std::array<double, 2>;

// Per-page cap on the annotations read from /Annots.
inline constexpr std::uint64_t kMaxPageAnnotations = 100000;

// Points that generated shapes (widget frames and marks, icons, markup
// shapes) may use on one page.
struct AnnotationGeometryBudget {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  bool warned = false;
};

// `object` through its references; null when it is null or does not
// resolve.
const Object* ResolveAnnotationObject(Document& document, const Object* object);

// The geometry limit for a decoded-stream limit: a sixteenth of it, at
// least 1 and at most 1,000,000 points.
std::uint64_t AnnotationGeometryLimit(std::uint64_t decoded_stream_limit);

// Grants `points` when they fit into what is left; the first refusal of the
// page warns. A refused caller does not make its shape.
bool ReserveAnnotationGeometry(Document& document, AnnotationGeometryBudget& budget, std::uint64_t points);

// The link regions of the page and the once-per-page warnings of links.
struct LinkPageState {
  std::uint64_t region_count = 0;
  std::uint64_t link_bytes = 0;
  std::set<std::string> warned_groups;
};

// Everything the annotation loop keeps for one page; every kind branch
// receives it.
struct AnnotationPageState {
  std::uint64_t annotation_count = 0;
  std::uint64_t annotation_index = 0;
  AnnotationGeometryBudget geometry;
  std::uint64_t appearance_bytes_used = 0;
  bool appearance_warned = false;
  bool flags_warned = false;
  bool no_rotate_warned = false;
  LinkPageState links;
  // Bytes of embedded data kept on this page (attachments, sounds, movies,
  // GoToE packages) and the shared warned flag of their memory messages.
  std::uint64_t retained_bytes = 0;
  bool retained_warned = false;
  // Appearances to paint over the page, in annotation order.
  std::vector<AnnotationVisual> visuals;
};

// One accepted /Annots entry.
struct Annotation {
  const PdfDictionary* dictionary = nullptr;  // the resolved entry
  const Object* entry = nullptr;              // the /Annots element as written
  std::uint64_t index = 0;
  std::string subtype;
  std::uint32_t flags = 0;
  // Upper-left corner of /Rect in PDF space: NoRotate on a rotated page.
  std::optional<PagePoint> no_rotate_anchor;
  bool appearance_drawn = false;
};

// A PDF point in top-left page space: turned about the annotation's
// NoRotate anchor first when it has one, then the page matrix, y flipped.
PagePoint MapPointToPageSpace(const PageInput& page, const Annotation& annotation, PagePoint point);

// The bounds (x0, y0, x1, y1) of four points mapped as above; none when a
// bound is not finite or the box has no width or height.
std::optional<std::array<double, 4>> MapQuadBounds(const PageInput& page, const Annotation& annotation,
                                                   const std::array<PagePoint, 4>& quad);

// The value of `key` resolved as an array of finite numbers (integers
// converted); none when absent, not an array, longer than 1,000,000 entries
// or than the decoded-stream limit / 8, or with any other element.
std::optional<std::vector<double>> ReadNumberArray(Document& document, const PdfDictionary& dictionary,
                                                   std::string_view key);

// /Rect as exactly four numbers, ordered (x0, y0, x1, y1) in PDF space;
// none when it is unusable or has no width or height.
std::optional<std::array<double, 4>> ReadAnnotationRect(Document& document, const Annotation& annotation);

// A form fitted to the annotation's /Rect as a normal appearance is: its
// BBox through its /Matrix onto the rectangle, within the page's
// appearance bytes (warned once per page), turned about the NoRotate
// anchor. None when the box or the rectangle is empty.
std::optional<AnnotationVisual> FitFormToAnnotation(Document& document, const PageInput& input,
                                                    AnnotationPageState& state, const Annotation& annotation,
                                                    std::shared_ptr<FormResource> form);

// Step 6 of page assembly: every annotation of the page's /Annots into the
// page's links, text items, shapes, attachments and `state.visuals`.
void ReadPageAnnotations(Document& document, const PdfDictionary& page, PageInput& input,
                         AnnotationPageState& state);

// Step 9: registers each visual as "NXPDFAnnotationVisual<k>" (with "_"
// appended while the name is taken) in the page's forms or images and
// appends its "q a b c d e f cm /Name Do Q" snippet after the page's
// content streams. A visual with neither form nor image is dropped.
void RegisterAnnotationVisuals(const std::vector<AnnotationVisual>& visuals, PageInput& input);

// The kind branches. Each receives the page's state and the accepted
// annotation; the media and markup groups are filled in elsewhere.
void ReadWidgetAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                          const Annotation& annotation);
// FileAttachment, Sound, Movie and Screen; entered also when an appearance
// was drawn (the branch then leaves out its own icon or frame).
void ReadMediaAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                         const Annotation& annotation);
// FreeText, Redact, Text, Stamp, Caret, Highlight, Ink, Line, Polygon,
// PolyLine, Underline, StrikeOut, Squiggly, Square and Circle; only entered
// when no appearance was drawn.
void ReadMarkupAnnotation(Document& document, PageInput& input, AnnotationPageState& state,
                          const Annotation& annotation);
// Link: hyperlink regions (page_assembly.cpp); entered in either case.
void ReadLinkAnnotationRegions(Document& document, PageInput& input, AnnotationPageState& state,
                               const Annotation& annotation);

}  // namespace nxpdf::pdf
