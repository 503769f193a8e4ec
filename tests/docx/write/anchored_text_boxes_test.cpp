/*
 * Checks the drawing markup that WriteTextBoxDrawing produces for a text box placed on a page. A
 * helper writes one box into a minimal WordprocessingML document, which is then parsed and queried
 * by XPath, so the tests see element order, lengths and attributes as a reader of the file would.
 * They cover position and size, turned text, clipping and very small sizes, and fill, border and
 * dashes. Lengths in the markup are in EMU, 12700 to the point.
 */
#include "docx/write/anchored_text_boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing_xpath.h"
#include "parsed_xml.h"

namespace nxpdf::docx {
namespace {

using testing::DrawingXPath;
using testing::ParsedXml;

// Declares the four prefixes used by the markup and by the queries, since a prefix without a
// declaration makes the XML invalid. The body and paragraph opened here are closed in Write.
constexpr const char* kOpen =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><w:body><w:p>";

struct Box {
  ParsedXml xml;
  // The string from DrawingXPath is a temporary. Its c_str() stays valid until the query returns,
  // as a temporary lives to the end of the full expression.
  std::string Value(const char* path) const { return xml.Value(DrawingXPath(path).c_str()); }
  std::vector<std::string> Names(const char* path) const { return xml.Names(DrawingXPath(path).c_str()); }
};

// The height is a separate argument and is not read from the box by this helper. The 7 comes back
// as the drawing's id and at the end of its name, the large number as relativeHeight.
std::string Write(const layout::TextRun& box, double height, bool clipped, bool vertical) {
  WordXmlStream stream;
  stream << kOpen;
  WriteTextBoxDrawing(stream, box, 7, 251659264, "PDF Text",
                      [&] { stream << "<w:p><w:r><w:t>inside</w:t></w:r></w:p>"; }, height, clipped,
                      vertical);
  stream << "</w:p></w:body></w:document>";
  return stream.str();
}

// A box 200 pt wide at (72, 100.5) with no rotation, insets, container fill or border; each test
// adds what it needs.
layout::TextRun Placed() {
  layout::TextRun box;
  box.left = 72.0;
  box.top = 100.5;
  box.width = 200.0;
  return box;
}

TEST(AnchoredTextBox, PlacedOnThePageInEmu) {
  layout::TextRun box = Placed();
  // The text is also written vertically, which already takes up the body direction. The shape
  // itself must therefore turn, and its extent stays 200 by 14.25 pt and is not swapped.
  box.rotation = 90.0;
  // The quotation marks have to be escaped inside the attribute. Reading the same text back after
  // parsing proves that they were.
  box.container_description = "Note \"1\"";
  box.container_wrap = true;
  box.container_insets = {1.0, 2.0, 3.0, 4.0};
  const Box out{ParsedXml(Write(box, 14.25, false, true))};
  ASSERT_TRUE(out.xml.ok()) << out.xml.error();
  // 72 pt = 914400 EMU, 100.5 pt = 1276350, 200 pt = 2540000, 14.25 pt = 180975.
  EXPECT_EQ(out.Value("//wp:positionH/wp:posOffset"), "914400");
  EXPECT_EQ(out.Value("//wp:positionV/wp:posOffset"), "1276350");
  EXPECT_EQ(out.Value("//wp:positionH/@relativeFrom"), "page");
  EXPECT_EQ(out.Value("//wp:positionV/@relativeFrom"), "page");
  EXPECT_EQ(out.Value("//wp:extent/@cx"), "2540000");
  EXPECT_EQ(out.Value("//wp:extent/@cy"), "180975");
  // The size stands in the anchor and again in the shape's transform, and the two must agree.
  EXPECT_EQ(out.Value("//a:ext/@cx"), "2540000");
  EXPECT_EQ(out.Value("//a:ext/@cy"), "180975");
  EXPECT_EQ(out.Value("//wp:anchor/@relativeHeight"), "251659264");
  EXPECT_EQ(out.Value("//wp:anchor/@behindDoc"), "0");
  EXPECT_EQ(out.Value("//wp:docPr/@id"), "7");
  EXPECT_EQ(out.Value("//wp:docPr/@name"), "PDF Text 7");
  EXPECT_EQ(out.Value("//wp:docPr/@descr"), "Note \"1\"");
  // 90 degrees in 1/60000 degree.
  EXPECT_EQ(out.Value("//a:xfrm/@rot"), "5400000");
  // The insets come in the order left, top, right, bottom: 1 pt on the left is 12700 and 4 pt at
  // the bottom is 50800.
  EXPECT_EQ(out.Value("//wps:bodyPr/@lIns"), "12700");
  EXPECT_EQ(out.Value("//wps:bodyPr/@bIns"), "50800");
  EXPECT_EQ(out.Value("//wps:bodyPr/@wrap"), "square");
  EXPECT_EQ(out.Value("//wps:bodyPr/@vert"), "vert270");
  // Without clipping the overflow attribute is left out altogether.
  EXPECT_EQ(out.Value("//wps:bodyPr/@vertOverflow"), "<none>");
  EXPECT_EQ(out.Value("//wps:txbx/w:txbxContent/w:p/w:r/w:t"), "inside");
  EXPECT_EQ(out.Value("//a:ln/a:noFill/.."), "");
  EXPECT_EQ(out.Names("//wps:spPr/*[3]"), std::vector<std::string>{"noFill"});
  // CT_Anchor and CT_WordprocessingShape sequences.
  EXPECT_EQ(out.Names("//wp:anchor/*"),
            (std::vector<std::string>{"simplePos", "positionH", "positionV", "extent", "effectExtent",
                                      "wrapNone", "docPr", "cNvGraphicFramePr", "graphic"}));
  // These schema types are sequences, so the children are compared in order: the right elements in
  // the wrong order would still be invalid.
  EXPECT_EQ(out.Names("//wps:wsp/*"), (std::vector<std::string>{"cNvSpPr", "spPr", "txbx", "bodyPr"}));
  EXPECT_EQ(out.Names("//wps:spPr/*"), (std::vector<std::string>{"xfrm", "prstGeom", "noFill", "ln"}));
}

// Only text with neither fill nor stroke goes behind; one of the two is enough to keep the box in
// front.
TEST(AnchoredTextBox, TextWithNoInkGoesBehindTheDocument) {
  // A scan's recognised text: neither filled nor stroked. Painted text stays
  // in front, as does stroked-only text.
  struct Case {
    const char* name;
    bool fill;
    bool stroke;
    const char* behind;
  };
  const Case cases[] = {{"filled", 1, 0, "0"}, {"stroked only", 0, 1, "0"}, {"no ink", 0, 0, "1"}};
  for (const Case& c : cases) {
    layout::TextRun box = Placed();
    box.has_fill = c.fill;
    box.has_stroke = c.stroke;
    const Box out{ParsedXml(Write(box, 14.0, false, false))};
    ASSERT_TRUE(out.xml.ok()) << out.xml.error();
    EXPECT_EQ(out.Value("//wp:anchor/@behindDoc"), c.behind) << c.name;
  }
}

TEST(AnchoredTextBox, QuarterTurnsBecomeUprightBoxesWithTurnedText) {
  // A 200 x 14 pt box at (72, 100) turns about its centre (172, 107): a
  // quarter turn covers the 14 x 200 pt box at (165, 7) on the page.
  struct Case {
    const char* name;
    // Full turns are taken off first, so 450 counts as 90, and 90.004 is near enough to a quarter
    // turn, while 89 is not. Other angles are written on the shape in 1/60000 degree: 30 gives
    // 1800000.
    double rotation;
    const char* rot;
    const char* vert;
    // For a quarter turn this is 165 pt, or 2095500 EMU, with y at 7 pt, or 88900, and the width
    // and height swapped. For the other angles the box keeps its unturned place, because the
    // shape's own rotation does the turning.
    const char* x;
    const char* y;
    const char* cx;
    const char* cy;
    // The insets follow the text's sides. After a clockwise turn the text's bottom faces left, so
    // its 4 pt become the left inset, its left 1 pt the top, its top 2 pt the right and its right
    // 3 pt the bottom.
    const char* insets;  // l t r b
  };
  const Case cases[] = {
      // Text turned clockwise reads downwards; its bottom faces the page's left.
      {"90", 90.0, "<none>", "vert", "2095500", "88900", "177800", "2540000", "50800 12700 25400 38100"},
      {"90 and a full turn", 450.0, "<none>", "vert", "2095500", "88900", "177800", "2540000",
       "50800 12700 25400 38100"},
      // Text turned counter-clockwise reads upwards; its top faces the page's left.
      {"-90", -90.0, "<none>", "vert270", "2095500", "88900", "177800", "2540000", "25400 38100 50800 12700"},
      {"270", 270.0, "<none>", "vert270", "2095500", "88900", "177800", "2540000", "25400 38100 50800 12700"},
      {"a hair off 90", 90.004, "<none>", "vert", "2095500", "88900", "177800", "2540000",
       "50800 12700 25400 38100"},
      // Upside down or slanted text has no body direction: the shape turns.
      {"180", 180.0, "10800000", "<none>", "914400", "1270000", "2540000", "177800", "12700 25400 38100 50800"},
      {"30", 30.0, "1800000", "<none>", "914400", "1270000", "2540000", "177800", "12700 25400 38100 50800"},
      {"89", 89.0, "5340000", "<none>", "914400", "1270000", "2540000", "177800", "12700 25400 38100 50800"},
      {"upright", 0.0, "0", "<none>", "914400", "1270000", "2540000", "177800", "12700 25400 38100 50800"},
  };
  for (const Case& c : cases) {
    layout::TextRun box = Placed();
    box.top = 100.0;
    box.rotation = c.rotation;
    // Four different values, so that any two sides exchanged by mistake show up.
    box.container_insets = {1.0, 2.0, 3.0, 4.0};
    const Box out{ParsedXml(Write(box, 14.0, false, false))};
    ASSERT_TRUE(out.xml.ok()) << c.name << ": " << out.xml.error();
    const std::string rot = out.Value("//a:xfrm/@rot");
    // An upright box may leave the turn out or write 0; never both turns.
    EXPECT_EQ(rot == "0" ? std::string("<none>") : rot, std::string(c.rot) == "0" ? "<none>" : c.rot) << c.name;
    EXPECT_EQ(out.Value("//wps:bodyPr/@vert"), c.vert) << c.name;
    EXPECT_EQ(out.Value("//wp:positionH/wp:posOffset"), c.x) << c.name;
    EXPECT_EQ(out.Value("//wp:positionV/wp:posOffset"), c.y) << c.name;
    EXPECT_EQ(out.Value("//wp:extent/@cx"), c.cx) << c.name;
    EXPECT_EQ(out.Value("//wp:extent/@cy"), c.cy) << c.name;
    EXPECT_EQ(out.Value("//a:ext/@cx"), c.cx) << c.name;
    EXPECT_EQ(out.Value("//a:ext/@cy"), c.cy) << c.name;
    EXPECT_EQ(out.Value("//wps:bodyPr/@lIns") + " " + out.Value("//wps:bodyPr/@tIns") + " " +
                  out.Value("//wps:bodyPr/@rIns") + " " + out.Value("//wps:bodyPr/@bIns"),
              c.insets)
        << c.name;
  }
}

// Sizes too small or not finite must still give a valid extent, and clipping decides how small a
// box may get and whether a negative left inset survives.
TEST(AnchoredTextBox, ClippedAndTinyBoxes) {
  struct Case {
    const char* name;
    double width;
    double height;
    bool clipped;
    const char* cx;
    const char* cy;
    const char* left_inset;
    const char* overflow;
  };
  const Case cases[] = {
      // 1e-5 pt is 0.127 EMU: a clipped box may be 1 EMU, any other one point.
      {"clipped keeps a tiny box", 1e-5, 0.0, true, "1", "1", "-25400", "clip"},
      {"unclipped box at least one point", 1e-5, 0.5, false, "12700", "12700", "0", "<none>"},
      {"not finite width", std::numeric_limits<double>::quiet_NaN(), 10.0, false, "12700", "127000", "0",
       "<none>"},
  };
  for (const Case& c : cases) {
    layout::TextRun box = Placed();
    box.width = c.width;
    // Clipped, the left inset stays at -2 pt, which is -25400 EMU; otherwise it is raised to 0.
    // The right inset of -3 pt becomes 0 in every row.
    box.container_insets = {-2.0, -1.0, -3.0, 0.0};
    const Box out{ParsedXml(Write(box, c.height, c.clipped, false))};
    ASSERT_TRUE(out.xml.ok()) << c.name << ": " << out.xml.error();
    EXPECT_EQ(out.Value("//wp:extent/@cx"), c.cx) << c.name;
    // A height of 0.5 pt would be 6350 EMU and is raised to one point, 12700. The NaN width also
    // falls back to one point, while the valid height beside it is kept at 127000.
    EXPECT_EQ(out.Value("//wp:extent/@cy"), c.cy) << c.name;
    EXPECT_EQ(out.Value("//wps:bodyPr/@lIns"), c.left_inset) << c.name;
    EXPECT_EQ(out.Value("//wps:bodyPr/@rIns"), "0") << c.name;
    EXPECT_EQ(out.Value("//wps:bodyPr/@horzOverflow"), c.overflow) << c.name;
    // No row sets container_wrap, so the lines must not break at the width of the box.
    EXPECT_EQ(out.Value("//wps:bodyPr/@wrap"), "none") << c.name;
  }
}

// Dash lengths are written relative to the line width, in thousandths of a percent, so the width
// actually drawn has to be settled before the dashes are converted.
TEST(AnchoredTextBox, FillBorderAndDashes) {
  struct Case {
    const char* name;
    double border_width;
    std::vector<double> dashes;
    const char* line_width;
    // With a 2 pt line, 4 pt on and 2 pt off are 200 % and 100 %, written as 200000 and 100000.
    std::vector<std::string> dash_values;  // d, sp, d, sp...
  };
  const std::vector<Case> cases = {
      {"solid border", 2.0, {}, "25400", {}},
      // An odd array repeats once: 3 on, 3 off, at width 2 is 150 %.
      {"odd array", 2.0, {3.0}, "25400", {"150000", "150000"}},
      {"two pairs", 2.0, {4.0, 2.0, 1.0, 2.0}, "25400", {"200000", "100000", "50000", "100000"}},
      // A hairline draws a tenth of a point; dashes scale against 0.1 pt.
      {"hairline", 0.01, {0.2, 0.1}, "1270", {"200000", "100000"}},
  };
  for (const Case& c : cases) {
    layout::TextRun box = Placed();
    // The three bytes come out as the hex colour 123456 and the opacity of 0.5 as an alpha of
    // 50000.
    box.container_fill = {1, {0x12, 0x34, 0x56}, 0.5};
    box.container_border.present = true;
    box.container_border.rgb = {255, 0, 0};
    box.container_border.width = c.border_width;
    box.container_border.opacity = 1.0;
    box.container_border.dashes = c.dashes;
    const Box out{ParsedXml(Write(box, 10.0, false, false))};
    ASSERT_TRUE(out.xml.ok()) << c.name << ": " << out.xml.error();
    EXPECT_EQ(out.Value("//wps:spPr/a:solidFill/a:srgbClr/@val"), "123456") << c.name;
    EXPECT_EQ(out.Value("//wps:spPr/a:solidFill//a:alpha/@val"), "50000") << c.name;
    // The 0.01 pt border is raised to 0.1 pt, or 1270 EMU. Dashes scaled against the original 0.01
    // would come out ten times too long.
    EXPECT_EQ(out.Value("//a:ln/@w"), c.line_width) << c.name;
    EXPECT_EQ(out.Value("//a:ln/a:solidFill/a:srgbClr/@val"), "FF0000") << c.name;
    // An opaque border writes no alpha element.
    EXPECT_EQ(out.Value("//a:ln//a:alpha"), "<none>") << c.name;
    std::vector<std::string> dash_values;
    // Takes all attributes of the dash stops in turn, so each stop adds its dash and then its gap.
    // A solid border has no stops and gives an empty list.
    for (const std::string& value : out.xml.Values(DrawingXPath("//a:custDash/a:ds/@*").c_str())) {
      dash_values.push_back(value);
    }
    EXPECT_EQ(dash_values, c.dash_values) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
