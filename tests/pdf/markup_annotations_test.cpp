// Reader markup without appearances drawn from the annotation dictionary:
// notes, stamps, carets, highlights and text markup, ink, lines with
// endings and captions, polylines, polygons, squares and circles. Expected
// points are worked out by hand on the 200 x 100 page, where PDF (x, y)
// lands at (x, 100 - y).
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

// The shapes' kinds by their numbers, so that each case also shows the
// numbers the kinds keep.
std::vector<std::int32_t> Kinds(const PageInput& page) {
  std::vector<std::int32_t> kinds;
  for (const AnnotationShape& shape : page.shapes) kinds.push_back(static_cast<std::int32_t>(shape.kind));
  return kinds;
}

// Builds a document from one annotation string, reads its pages and hands back the first one. If
// `warnings` is given, its old content is replaced by the document's whole list. The copy is taken
// after the pages are read, so messages raised during that reading are in it.
PageInput OnePage(const std::string& annotation, std::vector<std::string>* warnings = nullptr,
                  std::uint64_t limit = test::kTestStreamLimit) {
  Document document = AnnotationPages({annotation}, {}, limit);
  auto pages = ReadAnnotationPages(document);
  if (warnings != nullptr) *warnings = document.warnings;
  return std::move(pages[0]);
}

// A note becomes two shapes, a filled sheet with its top right corner cut off and an open path for
// the fold and two lines of writing. The outline takes the fill colour with every channel halved
// and the fraction dropped: 255 / 2 gives 127.
TEST(MarkupAnnotations, TextNoteIsAFoldedSheet) {
  struct Case {
    std::string entries;
    RgbTriple fill, stroke;
    std::string name;
  };
  // Without /C and /Name the note is yellow and called Note. The second case replaces both and
  // adds /T, which is appended to the shape's name as the author.
  const std::vector<Case> cases = {
      {"", {255, 255, 0}, {127, 127, 0}, "PDF Text annotation (Note)"},
      {"/C [1 0 0] /Name /Comment /T (Ann)", {255, 0, 0}, {127, 0, 0}, "PDF Text annotation (Comment); Author: Ann"},
  };
  for (const Case& c : cases) {
    // 20 x 20 points: x 10..30, y 70..90 from the top; fold 0.28 x 20 = 5.6.
    const PageInput page = OnePage("<< /Subtype /Text /Rect [10 10 30 30] " + c.entries + " >>");
    // The order matters as well as the kinds, because the checks below take shapes[0] as the body
    // and shapes[1] as the fold.
    ASSERT_EQ(Kinds(page), (std::vector<std::int32_t>{6, 7})) << c.entries;
    const AnnotationShape& body = page.shapes[0];
    EXPECT_EQ(body.fill_color, c.fill);
    EXPECT_EQ(body.stroke_color, c.stroke);
    EXPECT_DOUBLE_EQ(body.line_width, 1.0);
    EXPECT_EQ(body.name, c.name);
    ASSERT_EQ(body.subpaths.size(), 1u);
    // The corner (30, 70) is missing. The cut runs from x 30 - 5.6 = 24.4 on the top edge to y 70
    // + 5.6 = 75.6 on the right edge.
    ExpectPoints(body.subpaths[0], {{10, 70}, {24.4, 70}, {30, 75.6}, {30, 90}, {10, 90}}, "body");
    const AnnotationShape& fold = page.shapes[1];
    EXPECT_EQ(fold.stroke_color, c.stroke);
    EXPECT_FALSE(fold.fill_color.has_value());
    EXPECT_DOUBLE_EQ(fold.line_width, 0.9);
    // The description sits on the body alone, so one note does not carry its name twice.
    EXPECT_TRUE(fold.name.empty());
    ASSERT_EQ(fold.subpaths.size(), 3u);
    ExpectPoints(fold.subpaths[0], {{24.4, 70}, {24.4, 75.6}, {30, 75.6}}, "fold");
    // Measured in the 20-point side, the first line runs from 10 + 0.2 x 20 = 14 to 10 + 0.8 x 20
    // = 26, at 70 + 0.52 x 20 = 80.4.
    ExpectPoints(fold.subpaths[1], {{14, 80.4}, {26, 80.4}}, "first line");
    // The second line is shorter, ending at 10 + 0.68 x 20 = 23.6, and lies at 70 + 0.72 x 20 =
    // 84.4.
    ExpectPoints(fold.subpaths[2], {{14, 84.4}, {23.6, 84.4}}, "second line");
  }
  // A tiny note keeps a visible fold line.
  const PageInput small = OnePage("<< /Subtype /Text /Rect [10 10 14 14] >>");
  ASSERT_EQ(small.shapes.size(), 2u);
  EXPECT_DOUBLE_EQ(small.shapes[1].line_width, 0.6);
}

// A stamp turns into a single text item. Its name is split before inner capitals and put in upper
// case, and the font size is the smaller of width / (0.6 x characters) and 0.42 x height, held
// between 8 and 24.
TEST(MarkupAnnotations, StampShowsItsNameInWords) {
  // At 700 bytes the name itself passes the 1,024-byte check, but a space goes in between each "a"
  // and "B", which adds 350 bytes. The case therefore reaches the check on the spaced words and
  // falls back to STAMP, while a name refused earlier falls back to DRAFT.
  std::string wide_name;  // 700 bytes whose words take 1,050
  for (int i = 0; i < 350; ++i) wide_name += "aB";
  struct Case {
    std::string entries;
    std::string text;
    double font_size;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      // min(200 / (0.6 x 8), 0.42 x 50) = min(41.67, 21)
      {"/Rect [0 0 200 50] /Name /Approved", "APPROVED", 21, {}},
      {"/Rect [0 0 200 50]", "DRAFT", 21, {}},
      // 60 / (0.6 x 22) = 4.5, raised to the lower bound
      {"/Rect [0 0 60 50] /Name /NotForPublicRelease", "NOT FOR PUBLIC RELEASE", 8, {}},
      {"/Rect [0 0 200 90] /Name /Final", "FINAL", 24, {}},  // min(66.7, 37.8) capped at 24
      {"/Rect [0 0 200 50] /Name /" + wide_name, "STAMP", 21, {"Ignoring an oversized PDF stamp name"}},
      // A name beyond 1,024 bytes is refused as a name before it is shown.
      {"/Rect [0 0 200 50] /Name /" + std::string(2000, 'x'), "DRAFT", 21,
       {"Ignoring an invalid /Name name in a PDF Stamp annotation"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const PageInput page = OnePage("<< /Subtype /Stamp " + c.entries + " >>", &warnings);
    ASSERT_EQ(page.text_items.size(), 1u) << c.text;
    EXPECT_TRUE(page.shapes.empty());
    EXPECT_EQ(page.text_items[0].text, c.text);
    EXPECT_NEAR(page.text_items[0].font_size, c.font_size, 1e-9) << c.text;
    // The lists must match exactly, so a case with no expected warning also fails if one appears.
    EXPECT_EQ(warnings, c.warnings) << c.text;
  }
  const PageInput page = OnePage("<< /Subtype /Stamp /Rect [0 0 200 50] /Name /Approved /BS << /W 3 >> /CA 0.5 >>");
  ASSERT_EQ(page.text_items.size(), 1u);
  const AnnotationTextItem& item = page.text_items[0];
  EXPECT_DOUBLE_EQ(item.x, 0);
  // The item's y is its top edge: the rectangle reaches up to 50 in PDF space, which is 100 - 50
  // on the page.
  EXPECT_DOUBLE_EQ(item.y, 50);
  EXPECT_DOUBLE_EQ(item.width, 200);
  EXPECT_DOUBLE_EQ(item.height, 50);
  EXPECT_EQ(item.insets, (std::array<double, 4>{6, 6, 6, 6}));
  EXPECT_EQ(item.font_resource, "Helvetica");
  // The annotation has no /C, so text and border share the same default red.
  EXPECT_EQ(item.text_color, (RgbTriple{204, 0, 0}));
  EXPECT_EQ(item.border_color, (RgbTriple{204, 0, 0}));
  EXPECT_DOUBLE_EQ(item.border_width, 3);
  EXPECT_DOUBLE_EQ(item.opacity, 0.5);
  EXPECT_EQ(item.alignment, 1);
  EXPECT_TRUE(item.wrap);
  EXPECT_TRUE(item.bold);
  // The comment keeps the name as the file spells it, unlike the shown text, which is in capitals.
  EXPECT_EQ(item.comment, "PDF Stamp annotation (Approved)");
}

// With /Sy /P the caret is a text item holding a pilcrow. Without /Sy it is a drawn mark and there
// is no text item.
TEST(MarkupAnnotations, CaretPilcrowOrMark) {
  struct Case {
    std::string entries;
    double x, y, width, height, font_size;
  };
  // The font size is 0.75 x the height left after /RD, held between 8 and 28. In the second case
  // /RD takes 5 from each side of a 40-point square, leaving 30 x 30 with its top at 100 - 35 =
  // 65, and 0.75 x 30 = 22.5.
  const std::vector<Case> cases = {
      {"/Rect [0 0 20 10]", 0, 90, 20, 10, 8},  // 0.75 x 10 raised to 8
      {"/Rect [0 0 40 40] /RD [5 5 5 5]", 5, 65, 30, 30, 22.5},
      {"/Rect [0 0 40 60]", 0, 40, 40, 60, 28},  // 45 capped at 28
  };
  for (const Case& c : cases) {
    const PageInput page = OnePage("<< /Subtype /Caret /Sy /P " + c.entries + " >>");
    ASSERT_EQ(page.text_items.size(), 1u) << c.entries;
    const AnnotationTextItem& item = page.text_items[0];
    // These two bytes are the pilcrow sign in UTF-8.
    EXPECT_EQ(item.text, "\xC2\xB6");
    EXPECT_DOUBLE_EQ(item.x, c.x) << c.entries;
    EXPECT_DOUBLE_EQ(item.y, c.y) << c.entries;
    EXPECT_DOUBLE_EQ(item.width, c.width) << c.entries;
    EXPECT_DOUBLE_EQ(item.height, c.height) << c.entries;
    EXPECT_DOUBLE_EQ(item.font_size, c.font_size) << c.entries;
    EXPECT_FALSE(item.wrap);
    EXPECT_TRUE(item.bold);
    EXPECT_DOUBLE_EQ(item.border_width, 0);
    EXPECT_EQ(item.comment, "PDF Caret annotation (P)");
  }
  const PageInput mark = OnePage("<< /Subtype /Caret /Rect [10 10 30 20] /C [0 0 1] >>");
  EXPECT_TRUE(mark.text_items.empty());
  ASSERT_EQ(Kinds(mark), (std::vector<std::int32_t>{7}));
  EXPECT_EQ(mark.shapes[0].stroke_color, (RgbTriple{0, 0, 255}));
  EXPECT_EQ(mark.shapes[0].name, "PDF Caret annotation (None)");
  // The mark is an open path from the bottom left corner over the middle of the top edge to the
  // bottom right. The rectangle covers y 80 to 90 on the page.
  ExpectPoints(mark.shapes[0].subpaths.at(0), {{10, 90}, {20, 80}, {30, 90}}, "caret");
  // /RD that leaves nothing: no caret.
  EXPECT_TRUE(OnePage("<< /Subtype /Caret /Rect [0 0 20 10] /RD [10 0 10 0] >>").shapes.empty());
}

TEST(MarkupAnnotations, HighlightAndTextMarkupOverQuads) {
  // One quad: p1 (0, 60), p2 (100, 60) on top, p3 (0, 50), p4 (100, 50) below.
  const std::string quad = "/QuadPoints [0 60 100 60 0 50 100 50]";
  struct Case {
    std::string entries;
    std::int32_t kind;
    double opacity;
    RgbTriple color;
    Points points;
  };
  // A highlight's opacity is capped at 0.35, so /CA 1 is lowered and /CA 0.2 stays. Its outline
  // visits p1, p2, p4, p3, since the order of /QuadPoints would make the sides cross. An underline
  // follows the lower edge at y 50, and a strike-out runs halfway up, at (40 + 50) / 2 = 45.
  const std::vector<Case> cases = {
      {"/Subtype /Highlight /CA 1", 0, 0.35, {255, 255, 0}, {{0, 40}, {100, 40}, {100, 50}, {0, 50}}},
      {"/Subtype /Highlight /CA 0.2 /C [0 1 0]", 0, 0.2, {0, 255, 0}, {{0, 40}, {100, 40}, {100, 50}, {0, 50}}},
      {"/Subtype /Underline", 2, 1, {0, 0, 0}, {{0, 50}, {100, 50}}},
      {"/Subtype /StrikeOut /C [1 0 0]", 3, 1, {255, 0, 0}, {{0, 45}, {100, 45}}},
  };
  for (const Case& c : cases) {
    const PageInput page = OnePage("<< " + c.entries + " /Rect [0 0 100 60] " + quad + " >>");
    ASSERT_EQ(Kinds(page), (std::vector<std::int32_t>{c.kind})) << c.entries;
    EXPECT_DOUBLE_EQ(page.shapes[0].opacity, c.opacity) << c.entries;
    // The highlight's colour is read from the stroke colour too, so one check serves the three
    // subtypes.
    EXPECT_EQ(page.shapes[0].stroke_color, c.color) << c.entries;
    EXPECT_DOUBLE_EQ(page.shapes[0].line_width, 1.0);
    ExpectPoints(page.shapes[0].subpaths.at(0), c.points, c.entries);
  }
  // Seven numbers, an empty array and a missing entry must draw nothing for the four subtypes. A
  // valid /Rect is present each time, which shows that it does not stand in for the quads.
  for (const std::string subtype : {"Highlight", "Underline", "StrikeOut", "Squiggly"}) {
    for (const std::string quads : {"/QuadPoints [0 60 100 60 0 50 100]", "/QuadPoints []", ""}) {
      EXPECT_TRUE(OnePage("<< /Subtype /" + subtype + " /Rect [0 0 100 60] " + quads + " >>").shapes.empty())
          << subtype << " " << quads;
    }
  }
}

TEST(MarkupAnnotations, SquigglyZigzagsAlongTheBase) {
  // A 100-point base and a 10-point height: 50 segments, raised by 2.
  const PageInput page =
      OnePage("<< /Subtype /Squiggly /Rect [0 0 100 60] /QuadPoints [0 60 100 60 0 50 100 50] >>");
  ASSERT_EQ(Kinds(page), (std::vector<std::int32_t>{4}));
  const Points& points = page.shapes[0].subpaths.at(0);
  // Fifty segments of 100 / 50 = 2 points have 51 ends.
  ASSERT_EQ(points.size(), 51u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i][0], 2.0 * static_cast<double>(i), 1e-9) << i;
    // Even points are raised by 2 from the base at y 50, odd points lie on it. The zigzag
    // therefore starts and ends raised.
    EXPECT_NEAR(points[i][1], i % 2 == 0 ? 48 : 50, 1e-9) << i;
  }
  // A degenerate quad is skipped; the next one is still drawn. A quad 3
  // points high rises by half its height.
  const PageInput mixed = OnePage(
      "<< /Subtype /Squiggly /Rect [0 0 100 60] "
      "/QuadPoints [5 5 5 5 5 5 5 5 0 53 4 53 0 50 4 50] >>");
  ASSERT_EQ(mixed.shapes.size(), 1u);
  // The degenerate quad leaves no empty subpath behind. The second quad has a 4-point base, hence
  // two segments, and rises by 3 / 2 = 1.5 from y 50 to 48.5.
  ASSERT_EQ(mixed.shapes[0].subpaths.size(), 1u);
  ExpectPoints(mixed.shapes[0].subpaths[0], {{0, 48.5}, {2, 50}, {4, 48.5}}, "short quad");
}

// Strokes are judged one by one. An odd count, an entry that is not a number and a single point
// each drop their own stroke whole, and the two good ones become subpaths of one shape.
TEST(MarkupAnnotations, InkStrokes) {
  const PageInput page = OnePage(
      "<< /Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] /BS << /W 3 >> "
      "/InkList [[10 10 20 20] [1 2 3] [30 30 40 (x)] [5 5] [30 30 40 40 50 50]] >>");
  ASSERT_EQ(Kinds(page), (std::vector<std::int32_t>{1}));
  const AnnotationShape& ink = page.shapes[0];
  EXPECT_EQ(ink.stroke_color, (RgbTriple{0, 0, 255}));
  EXPECT_DOUBLE_EQ(ink.line_width, 3);
  ASSERT_EQ(ink.subpaths.size(), 2u);
  ExpectPoints(ink.subpaths[0], {{10, 90}, {20, 80}}, "first stroke");
  ExpectPoints(ink.subpaths[1], {{30, 70}, {40, 60}, {50, 50}}, "last stroke");
  // When no stroke survives, no shape is made at all, and the same holds for an /InkList that is
  // not an array.
  EXPECT_TRUE(OnePage("<< /Subtype /Ink /Rect [0 0 100 100] /InkList [[1 2 3]] >>").shapes.empty());
  EXPECT_TRUE(OnePage("<< /Subtype /Ink /Rect [0 0 100 100] /InkList (strokes) >>").shapes.empty());
}

TEST(MarkupAnnotations, LinesWithEndingsAndCaptions) {
  // A horizontal line at y = 50 (page y 50) from x 10 to 110.
  const std::string line = "/Subtype /Line /Rect [0 0 200 100] /L [10 50 110 50] ";
  {
    // The open arrow at the start: the line begins one width in; tip
    // (11, 50), base 9 cos 30 further, wings 4.5 either side.
    const PageInput page = OnePage("<< " + line + "/LE [/OpenArrow /None] >>");
    // The line itself comes first and its ending follows as a separate shape: an open arrow as 7,
    // and below a closed one as 6, filled from /IC.
    ASSERT_EQ(Kinds(page), (std::vector<std::int32_t>{5, 7}));
    ExpectPoints(page.shapes[0].subpaths.at(0), {{11, 50}, {110, 50}}, "line");
    // The wings are 9 points long at 30 degrees to the line. Along it they reach 9 cos 30 = 7.79
    // past the tip, across it 9 sin 30 = 4.5, giving y 45.5 and 54.5.
    const double base = 11 + 9 * std::cos(std::numbers::pi / 6);
    ExpectPoints(page.shapes[1].subpaths.at(0), {{base, 45.5}, {11, 50}, {base, 54.5}}, "arrow");
  }
  {
    const PageInput page = OnePage("<< " + line + "/LE [/None /ClosedArrow] /IC [0 1 0] >>");
    ASSERT_EQ(Kinds(page), (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(page.shapes[1].fill_color, (RgbTriple{0, 255, 0}));
  }
  EXPECT_EQ(Kinds(OnePage("<< " + line + "/LE [/Square] >>")), (std::vector<std::int32_t>{5}));  // not a pair

  // Captions: "Hi" is 18 wide (4.95 x 2, at least 18); the centre sits at
  // (60, 50), 6.858 higher on top.
  struct Case {
    std::string entries;
    double x, y;
    std::vector<Points> subpaths;
  };
  // The caption box is 18 x 10.8, so an inline one centred on (60, 50) starts at 60 - 9 = 51 and
  // 50 - 5.4 = 44.6, and the line stops at 60 - 10.8 = 49.2 and resumes at 70.8. With /CO [5 2]
  // the centre becomes (65, 48), and the gap moves by 5 with it. A caption on top leaves the line
  // whole.
  const std::vector<Case> cases = {
      // Inline: a gap of 9 + 1.8 either side of x 60.
      {"/Cap true /Contents (Hi)", 51, 44.6, {{{10, 50}, {49.2, 50}}, {{70.8, 50}, {110, 50}}}},
      {"/Cap true /Contents (Hi) /CP /Top", 51, 50 - 6.858 - 5.4, {{{10, 50}, {110, 50}}}},
      // Offsets move the caption along (5) and across (2) the line.
      {"/Cap true /Contents (Hi) /CO [5 2]", 56, 42.6, {{{10, 50}, {54.2, 50}}, {{75.8, 50}, {110, 50}}}},
      {"/Cap false /Contents (Hi)", 0, 0, {{{10, 50}, {110, 50}}}},
  };
  for (const Case& c : cases) {
    const PageInput page = OnePage("<< " + line + c.entries + " >>");
    // A line broken by its caption is still one shape, with the two pieces as subpaths.
    ASSERT_EQ(page.shapes.size(), 1u) << c.entries;
    ASSERT_EQ(page.shapes[0].subpaths.size(), c.subpaths.size()) << c.entries;
    for (std::size_t i = 0; i < c.subpaths.size(); ++i) ExpectPoints(page.shapes[0].subpaths[i], c.subpaths[i], c.entries);
    // Without a caption there is no text item to look at, and the zero x and y of this case are
    // placeholders.
    if (c.entries.starts_with("/Cap false")) {
      EXPECT_TRUE(page.text_items.empty());
      continue;
    }
    ASSERT_EQ(page.text_items.size(), 1u) << c.entries;
    const AnnotationTextItem& caption = page.text_items[0];
    EXPECT_EQ(caption.text, "Hi");
    EXPECT_NEAR(caption.x, c.x, 1e-9) << c.entries;
    EXPECT_NEAR(caption.y, c.y, 1e-9) << c.entries;
    EXPECT_DOUBLE_EQ(caption.width, 18);
    EXPECT_DOUBLE_EQ(caption.height, 10.8);
    EXPECT_DOUBLE_EQ(caption.font_size, 9);
    EXPECT_DOUBLE_EQ(caption.rotation, 0);
    EXPECT_FALSE(caption.wrap);
  }
  // A line drawn upwards: its caption turns to -90 degrees in page space.
  const PageInput upright = OnePage("<< /Subtype /Line /Rect [0 0 200 100] /L [50 10 50 90] /Cap true "
                                    "/Contents (Up) /CP /Top >>");
  ASSERT_EQ(upright.text_items.size(), 1u);
  // On the page the line runs from (50, 90) to (50, 10). Since y grows downwards there, drawing
  // upwards is a negative angle.
  EXPECT_NEAR(upright.text_items[0].rotation, -90, 1e-9);
  // A long caption takes at most 0.8 of the line's length.
  const PageInput wide = OnePage("<< " + line + "/Cap true /Contents (" + std::string(40, 'w') + ") /CP /Top >>");
  ASSERT_EQ(wide.text_items.size(), 1u);
  // Forty characters at 4.95 would need 198 points, but the line is 100 long, so the width is held
  // at 80.
  EXPECT_DOUBLE_EQ(wide.text_items[0].width, 80);
  // Unusable /L: nothing.
  EXPECT_TRUE(OnePage("<< /Subtype /Line /Rect [0 0 1 1] /L [10 50 110] >>").shapes.empty());
}

// A polygon needs three points and a polyline two. An odd number of coordinates discards the whole
// list, not just the last value.
TEST(MarkupAnnotations, PolygonsAndPolylines) {
  struct Case {
    std::string entries;
    std::vector<std::int32_t> kinds;
  };
  // In the last case the kinds show the order of the shapes: the path, then the circle at its
  // start as 6, then the butt at its end as 7.
  const std::vector<Case> cases = {
      {"/Subtype /Polygon /Vertices [10 10 50 10 30 40] /IC [1 0 0]", {6}},
      {"/Subtype /Polygon /Vertices [10 10 50 10]", {}},  // fewer than 3 points
      {"/Subtype /PolyLine /Vertices [10 10 50 10]", {7}},
      {"/Subtype /PolyLine /Vertices [10 10 50 10 30]", {}},  // odd count
      {"/Subtype /PolyLine /Vertices [10 10 50 10 50 50] /LE [/Circle /Butt]", {7, 6, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Kinds(OnePage("<< " + c.entries + " /Rect [0 0 100 100] >>")), c.kinds) << c.entries;
  }
  const PageInput polygon =
      OnePage("<< /Subtype /Polygon /Rect [0 0 100 100] /Vertices [10 10 50 10 30 40] /IC [1 0 0] "
              "/BS << /W 2 /S /D /D [3 1] >> >>");
  ASSERT_EQ(polygon.shapes.size(), 1u);
  EXPECT_EQ(polygon.shapes[0].fill_color, (RgbTriple{255, 0, 0}));
  EXPECT_EQ(polygon.shapes[0].dash_array, (std::vector<double>{3, 1}));
  // The first point is not repeated at the end.
  ExpectPoints(polygon.shapes[0].subpaths.at(0), {{10, 90}, {50, 90}, {30, 60}}, "polygon");
  // A cloudy polygon is drawn solid along its cloud.
  const PageInput cloudy =
      OnePage("<< /Subtype /Polygon /Rect [0 0 100 100] /Vertices [10 10 50 10 30 40] /BE << /S /C /I 1 >> "
              "/BS << /W 2 /S /D /D [3 1] >> >>");
  ASSERT_EQ(cloudy.shapes.size(), 1u);
  // The border here is dashed just like the one above, so an empty array shows that the cloud
  // switches the dashes off.
  EXPECT_TRUE(cloudy.shapes[0].dash_array.empty());
  // The exact number of points is left open. More than three is enough to show that the plain
  // triangle was replaced.
  EXPECT_GT(cloudy.shapes[0].subpaths.at(0).size(), 3u);
}

TEST(MarkupAnnotations, SquaresAndCircles) {
  // Width 4 on a 100 x 50 rectangle: the ellipse of (2, 2)..(98, 48),
  // centre (50, 25) or (50, 75) on the page, radii 48 and 23.
  const PageInput circle = OnePage("<< /Subtype /Circle /Rect [0 0 100 50] /BS << /W 4 >> /IC [0 0 1] >>");
  ASSERT_EQ(Kinds(circle), (std::vector<std::int32_t>{9}));
  EXPECT_EQ(circle.shapes[0].fill_color, (RgbTriple{0, 0, 255}));
  EXPECT_DOUBLE_EQ(circle.shapes[0].line_width, 4);
  const Points& ellipse = circle.shapes[0].subpaths.at(0);
  // With 32 points a step is 11.25 degrees, which puts the start at the right end and index 8 a
  // quarter turn on, at y 75 - 23 = 52.
  ASSERT_EQ(ellipse.size(), 32u);
  EXPECT_NEAR(ellipse[0][0], 98, 1e-9);
  EXPECT_NEAR(ellipse[0][1], 75, 1e-9);
  EXPECT_NEAR(ellipse[8][0], 50, 1e-9);  // a quarter turn: the top of the ellipse
  EXPECT_NEAR(ellipse[8][1], 52, 1e-9);
  // Dividing by the radii maps the ellipse onto the unit circle, so one equation checks the points
  // between the ends as well.
  for (const auto& point : ellipse) {
    const double dx = (point[0] - 50) / 48, dy = (point[1] - 75) / 23;
    EXPECT_NEAR(dx * dx + dy * dy, 1, 1e-9);
  }

  struct Case {
    std::string entries;
    Points points;
  };
  // The outline is inset by half the border: the default width 1 moves 10 to 10.5. An /RD that is
  // negative or takes more than the width, such as 30 + 30 from 50, is ignored and the full
  // rectangle is used, whereas a caret is then dropped. For width 100 the inset stops at 15, half
  // the 30-point height, so top and bottom meet at y 75.
  const std::vector<Case> cases = {
      {"/Rect [10 10 60 40]", {{10.5, 89.5}, {59.5, 89.5}, {59.5, 60.5}, {10.5, 60.5}}},
      {"/Rect [10 10 60 40] /Border [0 0 0]", {{10, 90}, {60, 90}, {60, 60}, {10, 60}}},  // no inset
      {"/Rect [10 10 60 40] /RD [5 5 5 5] /Border [0 0 0]", {{15, 85}, {55, 85}, {55, 65}, {15, 65}}},
      {"/Rect [10 10 60 40] /RD [30 0 30 0] /Border [0 0 0]", {{10, 90}, {60, 90}, {60, 60}, {10, 60}}},
      {"/Rect [10 10 60 40] /RD [-1 0 0 0] /Border [0 0 0]", {{10, 90}, {60, 90}, {60, 60}, {10, 60}}},
      // A border wider than the box insets it to its centre line.
      {"/Rect [10 10 60 40] /BS << /W 100 >>", {{25, 75}, {45, 75}, {45, 75}, {25, 75}}},
  };
  for (const Case& c : cases) {
    const PageInput page = OnePage("<< /Subtype /Square " + c.entries + " >>");
    ASSERT_EQ(Kinds(page), (std::vector<std::int32_t>{8})) << c.entries;
    ExpectPoints(page.shapes[0].subpaths.at(0), c.points, c.entries);
  }
  EXPECT_TRUE(OnePage("<< /Subtype /Square /Rect [10 10 10 40] >>").shapes.empty());
}

TEST(MarkupAnnotations, GeometryBudgetLeavesShapesOut) {
  // A limit of 1,024 bytes gives 64 points a page: four notes take 48, a
  // 32-point circle after them is refused, a 4-point square still fits.
  const std::string note = "<< /Subtype /Text /Rect [10 10 30 30] >>";
  // A note costs 12 points, 5 for the body and 3 + 2 + 2 for the fold path. The six annotations
  // share one page, because the budget is counted per page.
  Document document = AnnotationPages(
      {note + note + note + note + "<< /Subtype /Circle /Rect [0 0 100 50] >><< /Subtype /Square /Rect [0 0 9 9] >>"},
      {}, 1024);
  auto pages = ReadAnnotationPages(document);
  // The final 8 shows that a refused shape costs nothing: 48 + 4 fits into 64, but 48 + 32 + 4
  // would not.
  EXPECT_EQ(Kinds(pages[0]), (std::vector<std::int32_t>{6, 7, 6, 7, 6, 7, 6, 7, 8}));
  EXPECT_EQ(std::count(document.warnings.begin(), document.warnings.end(),
                       "Ignoring annotation geometry beyond the per-page limit"),
            1);
}

// An annotation that has a normal appearance is painted from that alone. Shapes or text added from
// its dictionary would draw it a second time.
TEST(MarkupAnnotations, AppearanceStandsAlone) {
  test::AnnotationPageObjects objects;
  objects.streams = {{10, "/Type /XObject /Subtype /Form /BBox [0 0 50 30]", "0 0 50 30 re f"}};
  // Ink, line and highlight come with the geometry they need, so an empty result is due to the
  // appearance and not to a missing entry.
  for (const std::string kind :
       {"/Subtype /FreeText /Contents (x)", "/Subtype /Redact", "/Subtype /Text", "/Subtype /Stamp",
        "/Subtype /Caret /Sy /P", "/Subtype /Square", "/Subtype /Circle", "/Subtype /Ink /InkList [[1 1 5 5]]",
        "/Subtype /Line /L [1 1 5 5] /Cap true /Contents (c)",
        "/Subtype /Highlight /QuadPoints [0 60 100 60 0 50 100 50]"}) {
    Document document =
        AnnotationPages({"<< " + kind + " /Rect [10 10 60 40] /AP << /N 10 0 R >> >>"}, objects);
    auto pages = ReadAnnotationPages(document);
    EXPECT_TRUE(pages[0].shapes.empty()) << kind;
    EXPECT_TRUE(pages[0].text_items.empty()) << kind;
    EXPECT_EQ(pages[0].resources.forms.size(), 1u) << kind;  // the painted appearance
    EXPECT_TRUE(document.warnings.empty()) << kind;
  }
}

}  // namespace
}  // namespace nxpdf::pdf
