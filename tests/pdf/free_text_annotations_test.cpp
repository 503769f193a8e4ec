// Free text annotations without appearances become text boxes (with a
// cloudy border and callout line as shapes); redactions become pending
// outlines with a description and a once-per-page message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "support/annotation_page.h"

namespace nxpdf::pdf {
namespace {

using test::AnnotationPages;
using test::ReadAnnotationPages;

using Points = test::AnnotationPoints;
using test::ExpectPoints;

// Counts the warnings equal to `text` in full; a message that merely contains it does not count.
// The cast to an unsigned type matches the expected counts and avoids comparing signed with
// unsigned values.
std::size_t Count(const std::vector<std::string>& warnings, const std::string& text) {
  return static_cast<std::size_t>(std::count(warnings.begin(), warnings.end(), text));
}

// Both messages are compared word for word, so a change of wording in the reader has to be made
// here too.
const std::string kRedactMessage =
    "PDF Redact annotations were preserved as pending outlines; source page content was not removed";
const std::string kRectWarning = "Using /Rect for a PDF Redact annotation with invalid /QuadPoints";

// The colours are easy to mix up: /C fills the box, while text and border both take the colour set
// in /DA.
TEST(FreeTextAnnotations, TextBoxTakesItsLookFromTheDictionary) {
  Document document = AnnotationPages(
      {"<< /Subtype /FreeText /Rect [110 70 10 20] /Contents (Hello) /DA (/Helv 9 Tf 1 0 0 rg) "
       "/BS << /W 2 /S /D /D [4 2] >> /C [0 0 1] /CA 0.5 /Rotate -90 /Q 1 >>"});
  auto pages = ReadAnnotationPages(document);
  ASSERT_EQ(pages[0].text_items.size(), 1u);
  EXPECT_TRUE(pages[0].shapes.empty());
  const AnnotationTextItem& item = pages[0].text_items[0];
  EXPECT_EQ(item.text, "Hello");
  // The text came from /Contents, so there is no rich text to carry along.
  EXPECT_TRUE(item.rich_text.empty());
  // /Rect reordered: x 10..110, y 20..70, i.e. 30..80 from the top.
  EXPECT_DOUBLE_EQ(item.x, 10);
  EXPECT_DOUBLE_EQ(item.y, 30);
  EXPECT_DOUBLE_EQ(item.width, 100);
  EXPECT_DOUBLE_EQ(item.height, 50);
  EXPECT_EQ(item.insets, (std::array<double, 4>{4, 4, 4, 4}));  // twice the border width, below half of 50
  EXPECT_EQ(item.font_resource, "Helv");
  EXPECT_DOUBLE_EQ(item.font_size, 9);
  EXPECT_EQ(item.text_color, (RgbTriple{255, 0, 0}));
  EXPECT_EQ(item.border_color, (RgbTriple{255, 0, 0}));
  EXPECT_EQ(item.fill_color, (RgbTriple{0, 0, 255}));
  EXPECT_DOUBLE_EQ(item.border_width, 2);
  EXPECT_EQ(item.dash_array, (std::vector<double>{4, 2}));
  EXPECT_DOUBLE_EQ(item.opacity, 0.5);
  // -90 is brought into the range from 0 up to 360.
  EXPECT_DOUBLE_EQ(item.rotation, 270);
  EXPECT_EQ(item.alignment, 1);
  EXPECT_TRUE(item.wrap);
  // /Contents has become the visible text of the box and is not repeated as a comment on it.
  EXPECT_TRUE(item.comment.empty());
  // The streamed warnings[0] is evaluated only when the check fails, that is when the list has an
  // element; with an empty list the index is not reached.
  EXPECT_TRUE(document.warnings.empty()) << document.warnings[0];
}

// Alignment is 0 left, 1 centre, 2 right and 3 justified. /Q is clamped to 0..2, so in these cases
// justified text comes from the /DS style.
TEST(FreeTextAnnotations, AlignmentRotationAndStyle) {
  struct Case {
    std::string entries;
    std::int32_t alignment;
    double rotation;
  };
  // Values of the wrong type, such as /Q 1.5 or /Rotate (90), count as 0 and do not drop the
  // annotation. Full turns are removed from rotations: 450 leaves 90 and -720 leaves 0.
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"/Q 7", 2, 0},                                    // clamped
      {"/Q -3", 0, 0},                                   // clamped
      {"/Q 1.5", 0, 0},                                  // not an integer
      {"/Q 1 /DS (text-align: justify)", 3, 0},          // the style wins
      {"/Q 2 /DS (font-size: 14pt)", 2, 0},              // a style without alignment keeps /Q
      {"/Rotate 450", 0, 90},
      {"/Rotate -720", 0, 0},
      {"/Rotate (90)", 0, 0},
  };
  for (const Case& c : cases) {
    Document document = AnnotationPages({"<< /Subtype /FreeText /Rect [0 0 50 40] /Contents (x) " + c.entries + " >>"});
    auto pages = ReadAnnotationPages(document);
    ASSERT_EQ(pages[0].text_items.size(), 1u) << c.entries;
    EXPECT_EQ(pages[0].text_items[0].alignment, c.alignment) << c.entries;
    EXPECT_DOUBLE_EQ(pages[0].text_items[0].rotation, c.rotation) << c.entries;
  }
  // The /DS style sets size and weight over /DA.
  Document document = AnnotationPages({"<< /Subtype /FreeText /Rect [0 0 50 40] /Contents (x) "
                                       "/DA (/Helv 9 Tf) /DS (font-size: 14pt; font-weight: bold) >>"});
  // The style names no font, so /Helv from /DA stays in use while its size 9 gives way to 14. The
  // two sources are merged entry by entry.
  auto pages = ReadAnnotationPages(document);
  ASSERT_EQ(pages[0].text_items.size(), 1u);
  EXPECT_DOUBLE_EQ(pages[0].text_items[0].font_size, 14);
  EXPECT_TRUE(pages[0].text_items[0].bold);
  EXPECT_EQ(pages[0].text_items[0].font_resource, "Helv");
}

// /RD holds the differences in the order left, bottom, right, top. For [5 4 10 6] the width is 50
// - 5 - 10 = 35 and the height 40 - 4 - 6 = 30, and the top edge moves from 60 to 66.
TEST(FreeTextAnnotations, RectangleDifferencesAreClamped) {
  struct Case {
    std::string rd;
    // False when no text box is expected at all; the numbers after it are then not looked at.
    bool made;
    double x, y, width, height;  // top-left page space
  };
  // /Rect [0 0 50 40]: 50 wide, 40 high, from y 60 to 100 on the page.
  const std::vector<Case> cases = {
      {"[100 0 0 0]", true, 25, 60, 25, 40},  // left difference clamped to half the width
      {"[5 4 10 6]", true, 5, 66, 35, 30},
      {"[-5 0 0 0]", true, 0, 60, 50, 40},    // negative differences count as 0
      {"[5 5 5]", true, 0, 60, 50, 40},       // not four numbers: ignored
      {"[0 30 0 30]", false, 0, 0, 0, 0},     // both clamped to 20: nothing left
  };
  // Clamping to half the side keeps opposite edges from crossing. A left difference of 100 becomes
  // 25, whereas 20 from the bottom and 20 from the top leave a height of 0 and therefore no item.
  for (const Case& c : cases) {
    Document document = AnnotationPages({"<< /Subtype /FreeText /Rect [0 0 50 40] /Contents (x) /RD " + c.rd + " >>"});
    auto pages = ReadAnnotationPages(document);
    ASSERT_EQ(pages[0].text_items.size(), c.made ? 1u : 0u) << c.rd;
    if (!c.made) continue;
    const AnnotationTextItem& item = pages[0].text_items[0];
    EXPECT_DOUBLE_EQ(item.x, c.x) << c.rd;
    EXPECT_DOUBLE_EQ(item.y, c.y) << c.rd;
    EXPECT_DOUBLE_EQ(item.width, c.width) << c.rd;
    EXPECT_DOUBLE_EQ(item.height, c.height) << c.rd;
  }
}

// Rich text in /RC, given as a string or a stream, is preferred to /Contents. Any /RC that is
// unusable or has no text falls back to /Contents. With no text from either, no item is made, in
// contrast to form fields, which keep an empty one.
TEST(FreeTextAnnotations, TextSourcesAndUnusableEntries) {
  const std::string big(70000, 'a');
  struct Case {
    std::string entries;
    std::string text;  // empty: no item
    bool rich;
  };
  const std::vector<Case> cases = {
      {"/RC (<p>Rich</p>) /Contents (plain)", "Rich", true},
      {"/RC 11 0 R /Contents (plain)", "plain", false},  // a 70,000-byte stream is ignored
      {"/RC 12 0 R /Contents (plain)", "Streamed", true},
      {"/RC (<p></p>) /Contents (plain)", "plain", false},  // empty rich text falls back
      {"/RC 5 /Contents (plain)", "plain", false},
      {"/Contents ()", "", false},
      {"", "", false},
  };
  test::AnnotationPageObjects objects;
  // Object 11 is too long to be accepted as rich text and object 12 is short. Both are written for
  // all cases, but just two of them refer to a stream.
  objects.streams = {{11, "", big}, {12, "", "<p>Streamed</p>"}};
  for (const Case& c : cases) {
    Document document = AnnotationPages({"<< /Subtype /FreeText /Rect [0 0 50 40] " + c.entries + " >>"}, objects);
    auto pages = ReadAnnotationPages(document);
    ASSERT_EQ(pages[0].text_items.size(), c.text.empty() ? 0u : 1u) << c.entries;
    if (c.text.empty()) continue;
    EXPECT_EQ(pages[0].text_items[0].text, c.text) << c.entries;
    // `text` holds the plain characters even for rich text, "Rich" for <p>Rich</p>. A filled
    // `rich_text` is what tells that /RC was used and not the fallback.
    EXPECT_EQ(!pages[0].text_items[0].rich_text.empty(), c.rich) << c.entries;
  }
  // Unusable placements make nothing and say nothing.
  for (const std::string entries : {"/Rect [0 0 50]", "/Rect [0 0 0 40]", "/Rect (box)", ""}) {
    // The text is valid in all of these, so the missing item can only be due to /Rect: three
    // numbers, no width, the wrong type, or no entry.
    Document document = AnnotationPages({"<< /Subtype /FreeText /Contents (x) " + std::string(entries) + " >>"});
    auto pages = ReadAnnotationPages(document);
    EXPECT_TRUE(pages[0].text_items.empty()) << entries;
    EXPECT_TRUE(pages[0].shapes.empty()) << entries;
    EXPECT_TRUE(document.warnings.empty()) << entries;
  }
}

// With a cloudy border effect the frame is no longer drawn by the text box. The cloud becomes a
// shape of its own and takes over the border and the fill.
TEST(FreeTextAnnotations, CloudyBorderReplacesTheFrame) {
  Document document = AnnotationPages(
      {"<< /Subtype /FreeText /Rect [20 20 120 70] /Contents (x) /DA (0 0 1 rg) /C [0 1 0] "
       "/BE << /S /C /I 1 >> /BS << /W 1 /S /D /D [2] >> >>"});
  auto pages = ReadAnnotationPages(document);
  ASSERT_EQ(pages[0].text_items.size(), 1u);
  const AnnotationTextItem& item = pages[0].text_items[0];
  // Fill, border and dashes are all cleared on the item; otherwise a plain rectangle would be
  // painted along with the cloud.
  EXPECT_FALSE(item.fill_color.has_value());
  EXPECT_DOUBLE_EQ(item.border_width, 0);
  EXPECT_TRUE(item.dash_array.empty());
  ASSERT_EQ(pages[0].shapes.size(), 1u);
  const AnnotationShape& cloud = pages[0].shapes[0];
  EXPECT_EQ(cloud.kind, AnnotationShapeKind::kPolygon);
  // The colours keep their roles: the stroke is the blue of /DA and the fill the green of /C. The
  // dash pattern from /BS is dropped, so the arcs are solid.
  EXPECT_EQ(cloud.stroke_color, (RgbTriple{0, 0, 255}));
  EXPECT_EQ(cloud.fill_color, (RgbTriple{0, 255, 0}));
  EXPECT_TRUE(cloud.dash_array.empty());
  ASSERT_EQ(cloud.subpaths.size(), 1u);
  // Arcs of at most 14 points: 8 on each 100-point side, 4 on each 50-point
  // side; 4 samples per arc plus the first point.
  EXPECT_EQ(cloud.subpaths[0].size(), 1u + 4u * 24u);
  // The box covers x 20..120 and, from the top of the page, y 30..80. With 4 points added on all
  // sides the limits are 16..124 and 26..84; the tiny slack absorbs rounding in the arc samples.
  for (const auto& point : cloud.subpaths[0]) {  // within the amplitude of 4 around the box
    EXPECT_GE(point[0], 16 - 1e-9);
    EXPECT_LE(point[0], 124 + 1e-9);
    EXPECT_GE(point[1], 26 - 1e-9);
    EXPECT_LE(point[1], 84 + 1e-9);
  }
}

// A callout line needs the intent /FreeTextCallout and a /CL of exactly 4 or 6 numbers. When
// either is missing, the ending in /LE is not drawn either.
TEST(FreeTextAnnotations, CalloutLineAndEnding) {
  struct Case {
    std::string entries;
    std::vector<AnnotationShapeKind> kinds;
  };
  using enum AnnotationShapeKind;
  // Shapes are expected in drawing order, the line before its ending. An open arrow is a polyline
  // and a closed one a polygon, so the kind alone tells them apart.
  const std::vector<Case> cases = {
      {"/IT /FreeTextCallout /CL [10 10 50 50 50 80] /LE /OpenArrow", {kPolyLine, kPolyLine}},
      {"/IT /FreeTextCallout /CL [10 10 50 50 50 80 40] /LE /OpenArrow", {}},  // 7 numbers
      {"/IT /FreeTextCallout /CL [10 10 50 50 50] /LE /OpenArrow", {}},        // 5 numbers
      {"/IT /FreeTextCallout /CL [10 10 50 50]", {kPolyLine}},                  // no ending
      {"/IT /FreeTextCallout /CL [10 10 50 50] /LE /ClosedArrow", {kPolyLine, kPolygon}},
      {"/IT /FreeTextTypeWriter /CL [10 10 50 50] /LE /OpenArrow", {}},
  };
  for (const Case& c : cases) {
    Document document = AnnotationPages(
        {"<< /Subtype /FreeText /Rect [50 50 150 90] /Contents (x) /C [0 1 0] " + c.entries + " >>"});
    auto pages = ReadAnnotationPages(document);
    // The text box must survive a bad callout: a wrong /CL costs just the line and its ending.
    EXPECT_EQ(pages[0].text_items.size(), 1u) << c.entries;
    std::vector<AnnotationShapeKind> kinds;
    for (const AnnotationShape& shape : pages[0].shapes) kinds.push_back(shape.kind);
    EXPECT_EQ(kinds, c.kinds) << c.entries;
  }
  // The open arrow at (10, 10) points along the first segment, the
  // diagonal u = (1, 1) / sqrt 2; the line starts one width further in.
  Document document = AnnotationPages({"<< /Subtype /FreeText /Rect [50 50 150 90] /Contents (x) /DA (1 0 0 rg) "
                                       "/IT /FreeTextCallout /CL [10 10 50 50 50 80] /LE /OpenArrow >>"});
  auto pages = ReadAnnotationPages(document);
  ASSERT_EQ(pages[0].shapes.size(), 2u);
  // Both components of the unit vector u, as the first segment runs at 45 degrees.
  const double r = 1 / std::sqrt(2.0);
  // The callout starts at (10 + r, 10 + r) instead of (10, 10), leaving room for the arrow's tip.
  // y is then turned over on the 100-point page, giving 90 - r; the other two points are merely
  // flipped, 50 to 50 and 80 to 20.
  ExpectPoints(pages[0].shapes[0].subpaths.at(0), {{10 + r, 90 - r}, {50, 50}, {50, 20}}, "callout");
  EXPECT_EQ(pages[0].shapes[0].stroke_color, (RgbTriple{255, 0, 0}));
  EXPECT_FALSE(pages[0].shapes[0].fill_color.has_value());
  // Tip T = P + u; base B = T + 9 cos 30 u; wings B +- 4.5 n, n = (-1, 1) / sqrt 2.
  const double tip = 10 + r, base = tip + 9 * std::cos(std::numbers::pi / 6) * r, wing = 4.5 * r;
  // In numbers: the tip is at 10.71, the base at 16.22 and the wing offset is 3.18. On the page
  // this gives about (13.04, 80.60), (10.71, 89.29) and (19.40, 86.96). The wings are mirror
  // images about the diagonal, so base - wing and base + wing change places between x and y.
  ExpectPoints(pages[0].shapes[1].subpaths.at(0),
               {{base - wing, 100 - (base + wing)}, {tip, 100 - tip}, {base + wing, 100 - (base - wing)}}, "arrow");
}

// A redaction is outlined along its /QuadPoints if they are usable, and along /Rect if not. An
// absent entry is normal and falls back silently; an unusable one also gives a warning.
TEST(RedactAnnotations, QuadsOrRectangle) {
  struct Case {
    std::string entries;
    std::vector<Points> subpaths;
    std::size_t rect_warnings;
  };
  // y is turned over on the 100-point page, so 70 and 90 become 30 and 10. The outline starts at
  // the lower left corner.
  const Points rect = {{10, 30}, {60, 30}, {60, 10}, {10, 10}};  // /Rect [10 70 60 90]
  // Several quads become subpaths of a single shape. The array is accepted or refused as a whole:
  // with 12 numbers the complete first quad is discarded too. Quads without area are no region, so
  // an array holding nothing else also leads to /Rect.
  const std::vector<Case> cases = {
      // p1 p2 on top, p3 p4 below: drawn p1 p2 p4 p3.
      {"/QuadPoints [20 50 80 50 20 40 80 40]", {{{20, 50}, {80, 50}, {80, 60}, {20, 60}}}, 0},
      {"/QuadPoints [20 50 80 50 20 40 80 40 0 20 10 20 0 10 10 10]",
       {{{20, 50}, {80, 50}, {80, 60}, {20, 60}}, {{0, 80}, {10, 80}, {10, 90}, {0, 90}}},
       0},
      {"", {rect}, 0},
      {"/QuadPoints [20 50 80 50 20 40 80 40 1 2 3 4]", {rect}, 1},       // 12 numbers
      {"/QuadPoints []", {rect}, 1},
      {"/QuadPoints (quads)", {rect}, 1},
      {"/QuadPoints [5 50 5 50 5 40 5 40 7 1 7 2 7 3 7 4]", {rect}, 1},  // both quads degenerate
  };
  for (const Case& c : cases) {
    Document document = AnnotationPages({"<< /Subtype /Redact /Rect [10 70 60 90] " + c.entries + " >>"});
    auto pages = ReadAnnotationPages(document);
    ASSERT_EQ(pages[0].shapes.size(), 1u) << c.entries;
    const AnnotationShape& shape = pages[0].shapes[0];
    EXPECT_EQ(shape.kind, AnnotationShapeKind::kPolygon);
    EXPECT_EQ(shape.stroke_color, (RgbTriple{255, 0, 0}));
    // The region is only outlined, because the content beneath it is still there and must stay
    // visible.
    EXPECT_FALSE(shape.fill_color.has_value());
    EXPECT_DOUBLE_EQ(shape.line_width, 1.0);
    ASSERT_EQ(shape.subpaths.size(), c.subpaths.size()) << c.entries;
    for (std::size_t i = 0; i < c.subpaths.size(); ++i) ExpectPoints(shape.subpaths[i], c.subpaths[i], c.entries);
    EXPECT_EQ(Count(document.warnings, kRectWarning), c.rect_warnings) << c.entries;
    // The notice is given however the region was found, since the page content is untouched in all
    // of these cases.
    EXPECT_EQ(Count(document.warnings, kRedactMessage), 1u) << c.entries;
  }
  // No usable region at all: nothing, and no pending message.
  for (const std::string entries : {"/Rect [10 70 10 90]", "/QuadPoints [1 2 3] /Rect [0 0 0 0]"}) {
    // The notice speaks of an outline that was kept, so it must not appear when none could be
    // made.
    Document document = AnnotationPages({"<< /Subtype /Redact " + entries + " >>"});
    auto pages = ReadAnnotationPages(document);
    EXPECT_TRUE(pages[0].shapes.empty()) << entries;
    EXPECT_EQ(Count(document.warnings, kRedactMessage), 0u) << entries;
  }
}

// What the outline can't show, such as the intended fill and the overlay text, is put into the
// shape's name as a chain of entries separated by semicolons.
TEST(RedactAnnotations, DescriptionPairsAndLook) {
  struct Case {
    std::string entries;
    std::string name;
  };
  // The common beginning of the descriptions. An author from /T is inserted in the middle of it,
  // which is why the last case spells out its text in full.
  const std::string state = "PDF Redact annotation (Pending); State: pending; source page content preserved";
  // The overlay entries appear together or not at all: an empty /OverlayText suppresses the
  // repeat, alignment and style entries as well. /Q 9 is clamped to right, the string (1) counts
  // as left, and without /DA the style reads default font, 12 pt, black.
  const std::vector<Case> cases = {
      {"", state},
      {"/IC [0 0 1]", state + "; Intended fill: #0000FF"},
      {"/IC [0 0 1] /OverlayText ()", state + "; Intended fill: #0000FF"},  // stops after the fill
      {"/OverlayText (Secret) /Repeat true /Q 1 /DA (/Helv 9 Tf 1 0 0 rg)",
       state + "; Overlay text: Secret; Repeat overlay: yes; Overlay alignment: center; "
               "Overlay style: /Helv 9 pt #FF0000"},
      {"/OverlayText (Secret) /Q 9",
       state + "; Overlay text: Secret; Repeat overlay: no; Overlay alignment: right; "
               "Overlay style: default font 12 pt #000000"},
      {"/T (Legal) /OverlayText (X) /Q (1)",
       "PDF Redact annotation (Pending); Author: Legal; State: pending; source page content preserved; "
       "Overlay text: X; Repeat overlay: no; Overlay alignment: left; Overlay style: default font 12 pt #000000"},
  };
  for (const Case& c : cases) {
    Document document = AnnotationPages({"<< /Subtype /Redact /Rect [10 70 60 90] " + c.entries + " >>"});
    auto pages = ReadAnnotationPages(document);
    ASSERT_EQ(pages[0].shapes.size(), 1u) << c.entries;
    EXPECT_EQ(pages[0].shapes[0].name, c.name);
  }
  Document document = AnnotationPages(
      {"<< /Subtype /Redact /Rect [10 70 60 90] /C [0 0 1] /CA 0.25 /BS << /W 0.2 /S /D /D [1 1] >> >>"});
  auto pages = ReadAnnotationPages(document);
  ASSERT_EQ(pages[0].shapes.size(), 1u);
  // An outline colour in /C replaces the red used by default, and opacity and dashes come from the
  // dictionary as for other annotations.
  EXPECT_EQ(pages[0].shapes[0].stroke_color, (RgbTriple{0, 0, 255}));
  EXPECT_DOUBLE_EQ(pages[0].shapes[0].opacity, 0.25);
  // The width 0.2 is raised to 0.75, so that a pending redaction can't fade into an invisible
  // hairline.
  EXPECT_DOUBLE_EQ(pages[0].shapes[0].line_width, 0.75);  // never thinner
  EXPECT_EQ(pages[0].shapes[0].dash_array, (std::vector<double>{1, 1}));
}

TEST(RedactAnnotations, PendingMessageOncePerPageAndGeometryBudget) {
  const std::string redact = "<< /Subtype /Redact /Rect [10 70 60 90] >>";
  // Two redactions on the first page and one on the second: two notices mean one per page, while
  // one per annotation would give three.
  Document document = AnnotationPages({redact + redact, redact});
  auto pages = ReadAnnotationPages(document);
  EXPECT_EQ(pages[0].shapes.size(), 2u);
  EXPECT_EQ(pages[1].shapes.size(), 1u);
  EXPECT_EQ(Count(document.warnings, kRedactMessage), 2u);

  // A limit of 1,024 bytes leaves 64 points of geometry per page. After a
  // rectangle (4 points), 16 quads (64 points) do not fit: nothing of them
  // is drawn, and the rectangle after them still is.
  std::string quads = "/QuadPoints [";
  // The same valid quad 16 times over, so the array can be refused for its size but not for its
  // content.
  for (int i = 0; i < 16; ++i) quads += "0 20 10 20 0 10 10 10 ";
  quads += "]";
  Document limited =
      AnnotationPages({redact + "<< /Subtype /Redact /Rect [10 70 60 90] " + quads + " >>" + redact}, {}, 1024);
  auto limited_pages = ReadAnnotationPages(limited);
  // The two rectangles use 8 of the 64 points. The refused quads must not be charged to the
  // budget, or the last rectangle would not fit any more.
  EXPECT_EQ(limited_pages[0].shapes.size(), 2u);
  EXPECT_EQ(Count(limited.warnings, "Ignoring annotation geometry beyond the per-page limit"), 1u);
  // Running out of budget is not the same as invalid /QuadPoints: the annotation is left out and
  // does not fall back to its /Rect, which would have given a third shape.
  EXPECT_EQ(Count(limited.warnings, kRectWarning), 0u);
}

}  // namespace
}  // namespace nxpdf::pdf
