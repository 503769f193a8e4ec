// Shapes, pictures and link hot spots read back with libxml2: each drawing
// run is wrapped in a minimal part so namespaces resolve, then checked for
// element order (the ECMA-376 sequences of CT_Anchor, CT_CustomGeometry2D,
// CT_Picture, CT_ShapeProperties, CT_LineProperties) and for coordinates
// worked out by hand in EMU (12700 per point).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "docx/write/link_hot_spots.h"
#include "docx/write/package_pictures.h"
#include "docx/write/pictures.h"
#include "docx/write/shapes.h"
#include "parsed_xml.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

// The run is pasted in as markup, so it must be well formed by itself. It lands directly in the
// single paragraph, which is why tests can address it as /w:document/w:body/w:p/w:r.
std::string Wrap(const std::string& run) {
  return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
         "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
         "<w:body><w:p>" +
         run + "</w:p></w:body></w:document>";
}

// Names come back without prefix and in document order, so comparing the whole list catches a
// missing, extra or misplaced child at once.
std::vector<std::string> Children(const ParsedXml& xml, const std::string& parent) {
  return xml.Names((parent + "/*").c_str());
}

using Names = std::vector<std::string>;
// Shapes, pictures and link hot spots are all held to this one list, so a change to the anchor of
// one kind has to keep the same children in the same order.
const Names kAnchorChildren = {"simplePos", "positionH", "positionV", "extent", "effectExtent",
                               "wrapNone",  "docPr",     "cNvGraphicFramePr", "graphic"};
const Names kCustGeomChildren = {"avLst", "gdLst", "ahLst", "cxnLst", "rect", "pathLst"};

// Without a character anchor the shape is placed on the page by its own left and top. The fixed
// number is the stacking order, read back as relativeHeight.
std::string ShapeXml(const layout::Shape& shape, std::uint32_t id = 7, bool behind = false,
                     const ShapeCharacterAnchor* anchor = nullptr) {
  WordXmlStream out;
  WriteShapeDrawing(out, shape, id, 251658240, behind, anchor);
  return Wrap(out.str());
}

// Path points are given in points on the page, not relative to the shape's box; the writer
// subtracts the box's corner.
layout::PathElement Move(double x, double y) { return {layout::kMoveTo, x, y}; }
layout::PathElement Line(double x, double y) { return {layout::kLineTo, x, y}; }
layout::PathElement Close() { return {layout::kClosePath}; }

// Tests append an attribute to a temporary string made from this path. The temporary lives until
// the end of the full expression, so its c_str() stays valid during the query.
const char* kPath = "//a:custGeom/a:pathLst/a:path";

// "x,y" of every a:pt in the path, in order.
std::vector<std::string> PathPoints(const ParsedXml& xml) {
  // The two lists are paired by index and the loop stops at the shorter one, so a missing
  // coordinate gives a shorter or shifted result that fails the comparison instead of a read past
  // the end. Points of all subpaths run on in one list.
  const auto xs = xml.Values("//a:path//a:pt/@x");
  const auto ys = xml.Values("//a:path//a:pt/@y");
  std::vector<std::string> points;
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) points.push_back(xs[i] + "," + ys[i]);
  return points;
}

TEST(ShapeDrawing, FilledTriangleInSchemaOrderWithHandWorkedEmu) {
  layout::Shape shape;
  shape.left = 10;
  shape.top = 20;
  shape.width = 100;
  shape.height = 50;
  shape.fills = true;
  shape.fill_rgb = {0, 128, 255};
  // The box starts at (10, 20), so the first point (10, 70) becomes (0, 50) pt, written as
  // 0,635000, and the apex (60, 20) becomes (50, 0) pt, written as 635000,0.
  shape.path = {Move(10, 70), Line(110, 70), Line(60, 20), Close()};
  ParsedXml xml(ShapeXml(shape));
  ASSERT_TRUE(xml.ok()) << xml.error();

  EXPECT_EQ(Children(xml, "//wp:anchor"), kAnchorChildren);
  EXPECT_EQ(Children(xml, "//a:custGeom"), kCustGeomChildren);
  // The fill comes before the line, and the line element is there even for a shape that is not
  // stroked; a noFill inside it, checked below, then says that no outline is drawn.
  EXPECT_EQ(Children(xml, "//wps:spPr"), (Names{"xfrm", "custGeom", "solidFill", "ln"}));
  EXPECT_EQ(Children(xml, "//wps:wsp"), (Names{"cNvSpPr", "spPr", "bodyPr"}));
  EXPECT_EQ(Children(xml, "/w:document/w:body/w:p/w:r"), (Names{"drawing"}));
  // 10 pt = 127000 EMU, 20 pt = 254000, 100 pt = 1270000, 50 pt = 635000.
  EXPECT_EQ(xml.Value("//wp:positionH/@relativeFrom"), "page");
  EXPECT_EQ(xml.Value("//wp:positionH/wp:posOffset"), "127000");
  EXPECT_EQ(xml.Value("//wp:positionV/wp:posOffset"), "254000");
  EXPECT_EQ(xml.Value("//wp:extent/@cx"), "1270000");
  EXPECT_EQ(xml.Value("//wp:extent/@cy"), "635000");
  EXPECT_EQ(xml.Value("//a:xfrm/a:ext/@cx"), "1270000");
  // The path's own width and height equal the extent, so path coordinates are plain EMU and are
  // not scaled when drawn.
  EXPECT_EQ(xml.Value(std::string(kPath).append("/@w").c_str()), "1270000");
  EXPECT_EQ(xml.Value(std::string(kPath).append("/@h").c_str()), "635000");
  EXPECT_EQ(Children(xml, kPath), (Names{"moveTo", "lnTo", "lnTo", "close"}));
  EXPECT_EQ(PathPoints(xml), (std::vector<std::string>{"0,635000", "1270000,635000", "635000,0"}));
  EXPECT_EQ(xml.Value(std::string(kPath).append("/@fill").c_str()), "norm");
  EXPECT_EQ(xml.Value(std::string(kPath).append("/@stroke").c_str()), "0");
  // Each colour component becomes two upper-case hex digits: 0, 128 and 255 give 00, 80 and FF.
  EXPECT_EQ(xml.Value("//wps:spPr/a:solidFill/a:srgbClr/@val"), "0080FF");
  EXPECT_EQ(xml.Count("//a:alpha"), 0u);  // opaque fill
  EXPECT_EQ(xml.Count("//a:ln/a:noFill"), 1u);
  EXPECT_EQ(xml.Value("//wp:docPr/@id"), "7");
  EXPECT_EQ(xml.Value("//wp:docPr/@name"), "PDF Shape 7");
  EXPECT_EQ(xml.Value("//wp:anchor/@relativeHeight"), "251658240");
  EXPECT_EQ(xml.Value("//wp:anchor/@behindDoc"), "0");
}

TEST(ShapeDrawing, DashedStrokedRectangle) {
  layout::Shape shape;
  shape.width = 72;
  shape.height = 36;
  // Only the stroke is asked for, so the missing fill has to show twice: as noFill in the shape
  // properties and as fill "none" on the path.
  shape.strokes = true;
  shape.stroke_rgb = {255, 0, 0};
  shape.stroke_width = 2;
  shape.dash = {6, 3};
  shape.path = {Move(0, 0), Line(72, 0), Line(72, 36), Line(0, 36), Close()};
  ParsedXml xml(ShapeXml(shape, 3, true));
  ASSERT_TRUE(xml.ok()) << xml.error();

  EXPECT_EQ(Children(xml, "//wps:spPr"), (Names{"xfrm", "custGeom", "noFill", "ln"}));
  // No join is set on the shape, so the miter here is what the default join gives.
  EXPECT_EQ(Children(xml, "//wps:spPr/a:ln"), (Names{"solidFill", "custDash", "miter"}));
  EXPECT_EQ(xml.Value(std::string(kPath).append("/@fill").c_str()), "none");
  EXPECT_EQ(xml.Value(std::string(kPath).append("/@stroke").c_str()), "1");
  EXPECT_EQ(PathPoints(xml), (std::vector<std::string>{"0,0", "914400,0", "914400,457200", "0,457200"}));
  // 2 pt = 25400 EMU; a 6 pt dash and 3 pt gap on a 2 pt line are 300% and
  // 150% of the width; a miter limit of 10 is 1000000.
  EXPECT_EQ(xml.Value("//a:ln/@w"), "25400");
  EXPECT_EQ(xml.Value("//a:ln/@cap"), "flat");
  EXPECT_EQ(xml.Value("//a:ln/a:solidFill/a:srgbClr/@val"), "FF0000");
  // The dash array 6, 3 makes a single ds element, with the dash in @d and the gap in @sp, both in
  // thousandths of a percent of the line width: 6 / 2 = 300% is 300000.
  EXPECT_EQ(xml.Values("//a:custDash/a:ds/@d"), (std::vector<std::string>{"300000"}));
  EXPECT_EQ(xml.Values("//a:custDash/a:ds/@sp"), (std::vector<std::string>{"150000"}));
  EXPECT_EQ(xml.Value("//a:miter/@lim"), "1000000");
  EXPECT_EQ(xml.Value("//wp:anchor/@behindDoc"), "1");
}

TEST(ShapeDrawing, EvenOddPathKeepsBothSubpathsAndItsAlpha) {
  layout::Shape shape;
  shape.width = 10;
  shape.height = 10;
  shape.fills = true;
  shape.even_odd = true;
  shape.fill_rgb = {0x12, 0x34, 0xAB};
  shape.fill_alpha = 0.5;
  // Both squares run the same way round, so the inner one is a hole only by the even-odd rule, not
  // by its winding. Both have to stay in one a:path for that, hence two close elements under it.
  shape.path = {Move(0, 0),     Line(10, 0),     Line(10, 10),   Line(0, 10),   Close(),
                Move(2.5, 2.5), Line(7.5, 2.5), Line(7.5, 7.5), Line(2.5, 7.5), Close()};
  ParsedXml xml(ShapeXml(shape));
  ASSERT_TRUE(xml.ok()) << xml.error();
  // 2.5 pt = 31750 EMU, 7.5 pt = 95250, 10 pt = 127000.
  EXPECT_EQ(PathPoints(xml), (std::vector<std::string>{"0,0", "127000,0", "127000,127000", "0,127000", "31750,31750",
                                                       "95250,31750", "95250,95250", "31750,95250"}));
  EXPECT_EQ(xml.Count("//a:path/a:close"), 2u);
  EXPECT_EQ(xml.Value("//wps:spPr/a:solidFill/a:srgbClr/@val"), "1234AB");
  // Alpha is in thousandths of a percent, so 0.5 becomes 50000. It sits inside the colour element,
  // which an opaque fill leaves without a child.
  EXPECT_EQ(xml.Value("//wps:spPr/a:solidFill/a:srgbClr/a:alpha/@val"), "50000");
}

TEST(ShapeDrawing, EdgeCases) {
  struct Case {
    const char* what;
    layout::Shape shape;
    // Value also takes expressions that give a number or a string, so counts and element names are
    // compared as text like any attribute.
    const char* xpath;
    std::string expected;
  };
  layout::Shape rule;  // a horizontal rule of height 0
  rule.width = 100;
  rule.strokes = true;
  // 0.01 pt would be 127 EMU; the writer's floor is a tenth of a point, 1270 EMU.
  rule.stroke_width = 0.01;  // below a tenth of a point
  rule.line_cap = 2;
  rule.line_join = 1;
  rule.path = {Move(0, 0), Line(100, 0)};
  // Copied before the changes below, so it keeps the width of 100 pt, the left edge at 0 and the
  // thin stroke of the rule.
  layout::Shape outside = rule;
  outside.height = 10;
  outside.line_cap = 1;
  outside.line_join = 2;
  // Three elements of which two are written. The move's x of -2 is raised to 0, kind 7 is skipped
  // without disturbing its neighbours, and the line's x of 150 is cut to the width of 100 pt,
  // which is 1270000 EMU.
  outside.path = {Move(-2, 5), {7, 1, 1}, Line(150, std::numeric_limits<double>::quiet_NaN())};
  // The shape's name goes into the description attribute; docPr's own name is the numbered "PDF
  // Shape" text. Reading back a bare "<" from a document that parsed shows that it was escaped.
  outside.name = "a<b";
  const Case cases[] = {
      {"zero height keeps 1 EMU", rule, "//wp:extent/@cy", "1"},
      {"zero height path", rule, "//a:path/@h", "1"},
      {"hairline widened to 1270", rule, "//a:ln/@w", "1270"},
      {"cap 2 is square", rule, "//a:ln/@cap", "sq"},
      {"join 1 is round", rule, "name(//a:ln/*[last()])", "a:round"},
      {"join 1 writes no miter", rule, "count(//a:miter)", "0"},
      {"cap 1 is round", outside, "//a:ln/@cap", "rnd"},
      {"join 2 is bevel", outside, "name(//a:ln/*[last()])", "a:bevel"},
      {"point left of box clamps to 0", outside, "//a:moveTo/a:pt/@x", "0"},
      {"unknown kind writes nothing", outside, "count(//a:path/*)", "2"},
      {"point right of box clamps to W", outside, "//a:lnTo/a:pt/@x", "1270000"},
      {"NaN coordinate becomes top", outside, "//a:lnTo/a:pt/@y", "0"},
      {"description escaped", outside, "//wp:docPr/@descr", "a<b"},
      {"no description, no attribute", rule, "count(//wp:docPr/@descr)", "0"},
  };
  for (const Case& c : cases) {
    ParsedXml xml(ShapeXml(c.shape));
    ASSERT_TRUE(xml.ok()) << c.what << ": " << xml.error();
    EXPECT_EQ(xml.Value(c.xpath), c.expected) << c.what;
  }
}

TEST(ShapeDrawing, CharacterAnchorPlacesByCharacterAndLine) {
  layout::Shape shape;
  // Left and top are far from the anchor's offsets, so using them by mistake would show. 1.5 pt
  // gives 19050 EMU, and -2 pt gives -25400: an offset may be negative and is not clamped as path
  // points are.
  shape.left = 300;
  shape.top = 400;
  shape.width = 5;
  shape.height = 5;
  shape.fills = true;
  const ShapeCharacterAnchor anchor{1.5, -2, nullptr};
  ParsedXml xml(ShapeXml(shape, 1, false, &anchor));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Value("//wp:positionH/@relativeFrom"), "character");
  EXPECT_EQ(xml.Value("//wp:positionV/@relativeFrom"), "line");
  EXPECT_EQ(xml.Value("//wp:positionH/wp:posOffset"), "19050");
  EXPECT_EQ(xml.Value("//wp:positionV/wp:posOffset"), "-25400");
}

// The y argument counts only for a paragraph-relative picture; otherwise the vertical position
// comes from the image's top.
std::string PictureXml(const layout::Image& image, std::uint32_t relationship, bool paragraph_relative = false,
                       double y = 0) {
  WordXmlStream out;
  WritePictureAnchor(out, image, 12, 251659264, relationship, false, paragraph_relative, y);
  return Wrap(out.str());
}

TEST(PictureAnchor, PicturePartsInSchemaOrderWithCropFlipAndAlpha) {
  layout::Image image;
  image.left = 36;
  image.top = 72;
  image.width = 144;
  image.height = 0;
  // Rotation is written in 60000ths of a degree, so -90 becomes -5400000. The sign is kept and the
  // angle is not wrapped round to 270.
  image.rotation = -90;
  image.flip_horizontal = true;
  image.flip_vertical = true;
  // One cropped side is enough for a srcRect, and then all four sides are written: 0.1 becomes
  // 10000 and the other three are 0.
  image.crop_left = 0.1;
  image.opacity = 0.25;
  image.description = "Logo & mark";
  ParsedXml xml(PictureXml(image, 4));
  ASSERT_TRUE(xml.ok()) << xml.error();

  EXPECT_EQ(Children(xml, "//wp:anchor"), kAnchorChildren);
  EXPECT_EQ(Children(xml, "//pic:pic"), (Names{"nvPicPr", "blipFill", "spPr"}));
  EXPECT_EQ(Children(xml, "//pic:nvPicPr"), (Names{"cNvPr", "cNvPicPr"}));
  EXPECT_EQ(Children(xml, "//pic:blipFill"), (Names{"blip", "srcRect", "stretch"}));
  EXPECT_EQ(Children(xml, "//pic:spPr"), (Names{"xfrm", "prstGeom"}));
  EXPECT_EQ(xml.Value("//a:blip/@r:embed"), "rId4");
  EXPECT_EQ(xml.Value("//a:blip/a:alphaModFix/@amt"), "25000");
  EXPECT_EQ(xml.Values("//a:srcRect/@*"), (std::vector<std::string>{"10000", "0", "0", "0"}));
  EXPECT_EQ(xml.Value("//pic:spPr/a:xfrm/@rot"), "-5400000");
  EXPECT_EQ(xml.Names("//pic:spPr/a:xfrm/@*"), (Names{"rot", "flipH", "flipV"}));
  // 36 pt = 457200 EMU, 72 pt = 914400, 144 pt = 1828800; no height keeps 1 EMU.
  EXPECT_EQ(xml.Value("//wp:positionH/wp:posOffset"), "457200");
  EXPECT_EQ(xml.Value("//wp:positionV/wp:posOffset"), "914400");
  EXPECT_EQ(xml.Value("//wp:extent/@cx"), "1828800");
  EXPECT_EQ(xml.Value("//wp:extent/@cy"), "1");
  EXPECT_EQ(xml.Value("//pic:spPr/a:xfrm/a:ext/@cy"), "1");
  // docPr and cNvPr agree on id, name and description.
  for (const char* attribute : {"id", "name", "descr"}) {
    // Agreement alone would also hold for two equally wrong values, so the name and description
    // are compared with literal text afterwards.
    EXPECT_EQ(xml.Value((std::string("//wp:docPr/@") + attribute).c_str()),
              xml.Value((std::string("//pic:cNvPr/@") + attribute).c_str()))
        << attribute;
  }
  EXPECT_EQ(xml.Value("//pic:cNvPr/@name"), "PDF Image 12");
  EXPECT_EQ(xml.Value("//pic:cNvPr/@descr"), "Logo & mark");
}

// The attribute left when there are no flips is the rotation, which is written even though these
// images set none. An opacity that is not a number counts as opaque.
TEST(PictureAnchor, OptionalElements) {
  struct Case {
    const char* what;
    double opacity;
    bool paragraph_relative;
    const char* xpath;
    std::string expected;
  };
  const Case cases[] = {
      {"opaque: no alpha", 1.0, false, "count(//a:alphaModFix)", "0"},
      {"NaN opacity: no alpha", std::numeric_limits<double>::quiet_NaN(), false, "count(//a:alphaModFix)", "0"},
      {"no crop: no srcRect", 1.0, false, "count(//a:srcRect)", "0"},
      {"no flips", 1.0, false, "count(//pic:spPr/a:xfrm/@*)", "1"},
      {"page relative", 1.0, false, "//wp:positionV/@relativeFrom", "page"},
      {"page relative y is top", 1.0, false, "//wp:positionV/wp:posOffset", "127000"},
      {"paragraph relative", 1.0, true, "//wp:positionV/@relativeFrom", "paragraph"},
      {"paragraph relative y is given", 1.0, true, "//wp:positionV/wp:posOffset", "38100"},
      {"no description", 1.0, false, "count(//@descr)", "0"},
  };
  for (const Case& c : cases) {
    layout::Image image;
    image.top = 10;
    image.width = 1;
    image.height = 1;
    image.opacity = c.opacity;
    // Every case passes 3 as y while the image's top is 10, so the position shows which was used:
    // 127000 EMU comes from the top and 38100 from y.
    ParsedXml xml(PictureXml(image, 1, c.paragraph_relative, 3));
    ASSERT_TRUE(xml.ok()) << c.what << ": " << xml.error();
    EXPECT_EQ(xml.Value(c.xpath), c.expected) << c.what;
  }
}

// The 40 is the drawing id and ends up in the name "PDF Link 40"; the 9 is the relationship number
// and comes back as rId9 on the hyperlink.
std::string HotSpotXml(const layout::LinkRegion& link) {
  WordXmlStream out;
  WriteLinkHotSpot(out, link, 40, 251660288, 9);
  return Wrap(out.str());
}

// The link box is 50 by 10 pt with its corner at (100, 200). The points are in the same page
// coordinates, so whether they fit is judged against this box.
layout::LinkRegion Link(std::vector<std::array<double, 2>> points) {
  layout::LinkRegion link;
  link.x0 = 100;
  link.y0 = 200;
  link.x1 = 150;
  link.y1 = 210;
  link.quad_points = std::move(points);
  return link;
}

TEST(LinkHotSpot, PolygonOrRectangle) {
  const std::vector<std::array<double, 2>> quad = {{100, 200}, {150, 200}, {150, 210}, {100, 210}};
  // The first three points span a real triangle and all 65 lie inside the box, so only their
  // number can be the reason for falling back to a rectangle.
  std::vector<std::array<double, 2>> many(65, {100, 200});
  many[1] = {150, 200};
  many[2] = {150, 210};
  struct Case {
    const char* what;
    std::vector<std::array<double, 2>> points;
    bool polygon;
  };
  const Case cases[] = {
      {"no points", {}, false},
      {"two points", {{100, 200}, {150, 210}}, false},
      {"65 points", many, false},
      {"quad on the rectangle", quad, true},
      {"0.02 pt outside", {{99.98, 200}, {150, 200}, {150, 210}, {100, 210}}, false},
      {"0.01 pt outside accepted", {{99.99, 200}, {150, 200}, {150, 210}, {100, 210}}, true},
      {"collinear", {{100, 200}, {125, 205}, {150, 210}}, false},
      {"not finite", {{100, 200}, {150, std::numeric_limits<double>::infinity()}, {150, 210}}, false},
  };
  for (const Case& c : cases) {
    ParsedXml xml(HotSpotXml(Link(c.points)));
    ASSERT_TRUE(xml.ok()) << c.what << ": " << xml.error();
    EXPECT_EQ(Children(xml, "//wp:anchor"), kAnchorChildren) << c.what;
    EXPECT_EQ(xml.Value("//wp:docPr/a:hlinkClick/@r:id"), "rId9") << c.what;
    EXPECT_EQ(xml.Value("//wp:docPr/@name"), "PDF Link 40") << c.what;
    // The fill is solid but fully transparent and there is no outline, so the hot spot covers its
    // area without showing on the page. This holds for both geometries.
    EXPECT_EQ(xml.Value("//wps:spPr/a:solidFill/a:srgbClr/a:alpha/@val"), "0") << c.what;
    EXPECT_EQ(xml.Count("//wps:spPr/a:ln/a:noFill"), 1u) << c.what;
    // Both accepted cases have four points and come out the same once the slight overhang is
    // clamped, so one expected path serves for both.
    if (c.polygon) {
      EXPECT_EQ(Children(xml, "//a:custGeom"), kCustGeomChildren) << c.what;
      EXPECT_EQ(Children(xml, "//a:path"), (Names{"moveTo", "lnTo", "lnTo", "lnTo", "close"})) << c.what;
      // 50 pt = 635000 EMU, 10 pt = 127000; -0.01 pt clamps to 0.
      EXPECT_EQ(PathPoints(xml), (std::vector<std::string>{"0,0", "635000,0", "635000,127000", "0,127000"}))
          << c.what;
    } else {
      // Points that cannot be used do not drop the link: it keeps its hyperlink and becomes a
      // preset rectangle.
      EXPECT_EQ(xml.Count("//a:custGeom"), 0u) << c.what;
      EXPECT_EQ(xml.Value("//a:prstGeom/@prst"), "rect") << c.what;
    }
    // The transform has to come first whichever geometry follows it.
    EXPECT_EQ(Children(xml, "//wps:spPr")[0], "xfrm") << c.what;
  }
}

TEST(LinkHotSpot, TinyLinkKeepsOnePoint) {
  layout::LinkRegion link = Link({});
  // The link is now 0.5 pt wide, which would be 6350 EMU. The width is raised to one point, 12700,
  // while the left edge stays at 100 pt and the height of 10 pt is left alone.
  link.x1 = 100.5;
  ParsedXml xml(HotSpotXml(link));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Value("//wp:extent/@cx"), "12700");
  EXPECT_EQ(xml.Value("//wp:extent/@cy"), "127000");
  EXPECT_EQ(xml.Value("//wp:positionH/wp:posOffset"), "1270000");
  EXPECT_EQ(xml.Value("//wp:positionV/wp:posOffset"), "2540000");
}

// Web and mail addresses pass, with a space written as %20, and a bookmark name gets a leading
// "#". No value means that the link gets no relationship target, as for file and script schemes,
// share paths and relative paths.
TEST(HyperlinkRelationshipTarget, OnlyWebMailAndBookmarks) {
  struct Case {
    const char* uri;
    const char* target;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"https://example.org/a b", "", "https://example.org/a%20b"},
      {"http://example.org/", "", "http://example.org/"},
      {"mailto:someone@example.org", "", "mailto:someone@example.org"},
      {"", "nxpdf_page_3", "#nxpdf_page_3"},
      {"", "", std::nullopt},
      {"file:///etc/passwd", "", std::nullopt},
      {"\\\\server\\share\\doc.pdf", "", std::nullopt},
      {"javascript:alert(1)", "", std::nullopt},
      {"relative/path.exe", "", std::nullopt},
  };
  for (const Case& c : cases) {
    layout::LinkRegion link;
    link.uri = c.uri;
    link.target = c.target;
    EXPECT_EQ(HyperlinkRelationshipTarget(link), c.expected) << c.uri << c.target;
  }
}

}  // namespace
}  // namespace nxpdf::docx

namespace nxpdf::docx {
namespace {

TEST(PictureAnchor, RelationshipFollowsPackagePictureNumbering) {
  // Page 1: a picture, one without bytes (no media part); page 2: a picture.
  // The media parts are image1 and image2, so the page 2 picture is rId2.
  Document document;
  document.pages.resize(2);
  document.pages[0].images.resize(2);
  document.pages[0].images[0].encoded_bytes = {1, 2, 3};
  document.pages[1].images.resize(1);
  document.pages[1].images[0].encoded_bytes = {4, 5, 6};
  // The list holds pointers into the document's own images, which is why the picture can be found
  // by address below. The document must not be changed while they are in use.
  const std::vector<const layout::Image*> pictures = CollectPackageImages(document);
  const layout::Image& last = document.pages[1].images[0];
  const auto found = std::find(pictures.begin(), pictures.end(), &last);
  // Stops here if the picture was not collected, since the number below would otherwise be one
  // past the last picture.
  ASSERT_NE(found, pictures.end());
  // Relationship numbers count from 1. The picture without bytes is left out of the list, so the
  // last one has index 1 and number 2; counting the skipped one would give 3.
  const auto number = static_cast<std::uint32_t>(found - pictures.begin() + 1);
  ParsedXml xml(PictureXml(last, number));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Value("//a:blip/@r:embed"), "rId2");
}

}  // namespace
}  // namespace nxpdf::docx
