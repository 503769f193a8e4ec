// Path construction, clipping and painting through content streams.
#include <gtest/gtest.h>

#include <memory>

#include "pdf/interpreter/content_operators.h"
#include "pdf/interpreter/interpreter_fixture.h"
#include "pdf/raster/raster_fallbacks.h"

namespace nxpdf::test {
namespace {

using pdf::Rectangle;

// Runs short content streams through the interpreter and checks what they leave behind: the path
// under construction and clip in the state, and the shapes, images and warnings on the page.
// Points pass through the current matrix and are then flipped against a 792 pt page, so y grows
// downwards in the expected values. Path operators collect elements, W marks the path as a pending
// clip, and the painting operator that follows consumes both. Later tests cover content that
// becomes a picture instead of a shape, and the context shared by nested interpretations.
TEST(PathOperators, BuildThePathInLayoutSpace) {
  // (10, 20) under a translation of (5, 5) on a 792 pt page is (15, 767).
  const Interpreted run = Interpret("1 0 0 1 5 5 cm 10 20 m 30 20 l 30 40 35 40 40 45 c 50 60 55 65 v 1 2 3 4 y h");
  ASSERT_TRUE(run.result);
  const auto& path = run.state.path;
  ASSERT_EQ(path.size(), 6u);
  EXPECT_EQ(path[0].kind, layout::kMoveTo);
  EXPECT_EQ(path[0].x1, 15.0);
  EXPECT_EQ(path[0].y1, 767.0);
  EXPECT_EQ(path[2].kind, layout::kCurveTo);
  EXPECT_EQ(path[2].x3, 45.0);
  EXPECT_EQ(path[2].y3, 742.0);
  // v starts at the current point, y ends twice at its end point.
  EXPECT_EQ(path[3].x1, 45.0);
  EXPECT_EQ(path[3].y1, 742.0);
  EXPECT_EQ(path[4].x2, path[4].x3);
  EXPECT_EQ(path[4].y3, 783.0);
  EXPECT_EQ(path[5].kind, layout::kClosePath);
  // Closing moves the current point back to the start of the subpath, (15, 767), and not to the
  // end of the last curve, (8, 783).
  EXPECT_EQ(run.state.current_point, (pdf::Point{15, 767}));
}

TEST(PathOperators, CurvesNeedACurrentPointAndLinesStartOne) {
  // With no current point both curve operators are dropped without adding an element, whereas the
  // l below is turned into a move.
  const Interpreted curve = Interpret("BT 1 2 3 4 5 6 c 1 2 3 4 v ET");
  EXPECT_TRUE(curve.state.path.empty());
  const Interpreted line = Interpret("7 8 l");
  ASSERT_EQ(line.state.path.size(), 1u);
  EXPECT_EQ(line.state.path[0].kind, layout::kMoveTo);
}

TEST(PathClipping, ClipOperatorsThroughTheStream) {
  struct Case {
    const char* content;
    std::optional<Rectangle> clip;
    std::size_t clip_paths;
  };
  // Rectangles are left, top, right, bottom in layout space, so a height of 50 gives top 792 - 50
  // = 742. A rectangular path narrows the rectangle alone; the triangle also keeps its outline in
  // clip_paths, with its bounding box as the rectangle. In the third case (0, 782, 10, 792) meets
  // (20, 762, 30, 772): the larger left and top and the smaller right and bottom give (20, 782,
  // 10, 772). Left beyond right is how an empty clip is stored.
  const Case cases[] = {
      {"0 0 100 50 re W n", Rectangle{0, 742, 100, 792}, 0},
      {"0 0 m 100 0 l 0 50 l h W* n", Rectangle{0, 742, 100, 792}, 1},
      {"0 0 10 10 re W n 20 20 10 10 re W n", Rectangle{20, 782, 10, 772}, 0},
      {"0 0 100 50 re n", std::nullopt, 0},  // no W: no clip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Interpreted run = Interpret(c.content);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.state.clip_rectangle, c.clip);
    EXPECT_EQ(run.state.clip_paths.size(), c.clip_paths);
    EXPECT_TRUE(run.state.path.empty());
  }
}

TEST(PathPainting, PaintingOperatorsMakeShapes) {
  struct Case {
    const char* op;
    std::uint8_t fills, strokes, even_odd;
    bool closed;
  };
  // The lower-case stroking operators s, b and b* add a close element. A plain fill leaves the
  // stored path open.
  const Case cases[] = {
      {"S", 0, 1, 0, false}, {"s", 0, 1, 0, true},  {"f", 1, 0, 0, false},  {"F", 1, 0, 0, false},
      {"f*", 1, 0, 1, false}, {"B", 1, 1, 0, false}, {"B*", 1, 1, 1, false}, {"b", 1, 1, 0, true},
      {"b*", 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const Interpreted run = Interpret(std::string("1 0 0 rg 0 0 1 RG 3 w 10 10 m 50 10 l 50 30 l ") + c.op);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.page.shapes.size(), 1u);
    const layout::Shape& shape = run.page.shapes[0];
    EXPECT_EQ(shape.fills, c.fills);
    EXPECT_EQ(shape.strokes, c.strokes);
    EXPECT_EQ(shape.even_odd, c.even_odd);
    EXPECT_EQ(shape.path.back().kind == layout::kClosePath, c.closed);
    // Both colours are stored whichever operator ran, so S still carries the red fill; fills and
    // strokes tell which one applies.
    EXPECT_EQ(shape.fill_rgb, (layout::Rgb{255, 0, 0}));
    EXPECT_EQ(shape.stroke_rgb, (layout::Rgb{0, 0, 255}));
    EXPECT_EQ(shape.stroke_width, 3.0);
    // The bounds come from the points alone: x 10 to 50 and y 792 - 30 = 762 to 782. The stroke
    // width of 3 does not widen them.
    EXPECT_EQ(shape.left, 10.0);
    EXPECT_EQ(shape.top, 762.0);
    EXPECT_EQ(shape.width, 40.0);
    EXPECT_EQ(shape.height, 20.0);
    EXPECT_TRUE(run.page.images.empty());
    EXPECT_TRUE(run.state.path.empty());
  }
}

TEST(PathPainting, PendingClipAppliesBeforeTheFill) {
  // W then f: the clip is the path's own box and the fill is inside it.
  const Interpreted run = Interpret("0 0 50 50 re W f 0 0 100 100 re f");
  ASSERT_EQ(run.page.shapes.size(), 2u);
  // The second rectangle is cut to the clip that the first fill left in force. Unclipped, its top
  // would be 792 - 100 = 692.
  EXPECT_EQ(run.page.shapes[1].width, 50.0);
  EXPECT_EQ(run.page.shapes[1].height, 50.0);
  EXPECT_EQ(run.page.shapes[1].top, 742.0);
}

TEST(PathPainting, DisjointClipsHideLaterPathsButTheyStillTakeANumber) {
  const Interpreted run = Interpret("0 0 10 10 re W n 20 20 10 10 re W n 0 0 100 100 re f 0 0 1 1 re f");
  EXPECT_TRUE(run.page.shapes.empty());
  // Numbering starts at 1, and the two hidden fills take 1 and 2. The W n pairs take none.
  EXPECT_EQ(run.page.next_paint_order, 3u);
}

TEST(PathPainting, PatternSpaceWithoutAPatternPaintsNothing) {
  const Interpreted run = Interpret("/Pattern cs 0 0 10 10 re f 5 5 m");
  ASSERT_TRUE(run.result);
  EXPECT_TRUE(run.page.shapes.empty());
  // Unlike a fill hidden by the clip, a fill with no pattern selected takes no paint number.
  EXPECT_EQ(run.page.next_paint_order, 1u);
  ASSERT_EQ(run.state.path.size(), 1u);  // the fill emptied the path first
}

TEST(PathPainting, RasterFallbacksReplaceTheShapeOrKeepItWithAWarning) {
  pdf::ContentResources resources;
  resources.tiling_patterns["P1"] = std::make_shared<pdf::TilingPatternResource>();  // steps 0
  resources.shadings["Sh1"] = pdf::ShadingResource{};                                 // axis of length 0
  const std::string kTiling =
      "Unable to rasterize PDF tiling pattern: The tiling pattern has invalid step values; preserving the solid "
      "path as a fallback";
  const std::string kShading = "Unable to rasterize PDF shading /Sh1: Axial shading has a degenerate axis";
  struct Case {
    const char* name;
    const char* content;
    std::size_t shapes, images;
    std::vector<std::string> warnings;
  };
  // A clip that is not a rectangle turns each fill into a picture without a warning. A failed
  // tiling pattern keeps the solid shape, but a failed sh has no path to fall back on and leaves
  // nothing. These warnings repeat for each failed operator.
  const Case cases[] = {
      {"non-rectangular clip", "0 0 m 100 0 l 0 100 l h W n 0 0 50 50 re f 0 0 20 20 re f", 0, 2, {}},
      {"unusable tiling pattern", "0 1 0 rg /Pattern cs /P1 scn 0 0 50 50 re f 0 0 20 20 re f", 2, 0,
       {kTiling, kTiling}},
      {"unusable shading", "/Sh1 sh /Sh1 sh", 0, 0, {kShading, kShading}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Interpreted run = Interpret(c.content, resources);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.page.shapes.size(), c.shapes);
    EXPECT_EQ(run.page.images.size(), c.images);
    EXPECT_EQ(run.page.warnings, c.warnings);
  }
}

TEST(PathPainting, ShadingOperatorWarnings) {
  const Interpreted unnamed = Interpret("5 sh");
  EXPECT_EQ(unnamed.page.warnings, std::vector<std::string>{"Ignoring a PDF sh operator without a shading resource name"});
  const Interpreted unknown = Interpret("/S9 sh /S9 sh");
  EXPECT_EQ(unknown.page.warnings,
            (std::vector<std::string>{"Skipping unknown or unsupported PDF shading /S9",
                                      "Skipping unknown or unsupported PDF shading /S9"}));
  pdf::ContentResources resources;
  // Inside hidden marked content sh stays silent, even though S9 is just as unknown here as above.
  resources.marked_content["Off"].visible = false;
  const Interpreted hidden = Interpret("/OC /Off BDC /S9 sh EMC", resources);
  EXPECT_TRUE(hidden.page.warnings.empty());
}

// A tiling cell without resources of its own that fills with its own
// pattern would re-enter the pattern rasterizer at every level.
TEST(ReentryGuard, PatternAlreadyBeingExpandedKeepsTheSolidFill) {
  pdf::ContentResources resources;
  auto pattern = std::make_shared<pdf::TilingPatternResource>();
  resources.tiling_patterns["P1"] = pattern;
  pdf::InterpretContext context;
  // Listing the pattern in advance imitates being in the middle of its expansion. The entry is the
  // address of the very object held in the resources, so an equal copy would not stand in for it.
  context.expanding.push_back(pattern.get());
  const Interpreted run =
      Interpret("0 0 1 rg /Pattern cs /P1 scn 0 0 50 50 re f 0 0 20 20 re f", resources, {}, &context);
  ASSERT_TRUE(run.result);
  ASSERT_EQ(run.page.shapes.size(), 2u);
  // Two fills hit the guard but the warning appears once, unlike the rasterizer failures above.
  EXPECT_EQ(CountOf(run.page.warnings, pdf::kReentryWarning), 1);
  // The rasterizer was not entered: it would have refused the zero steps.
  EXPECT_FALSE(HasWarningStartingWith(run.page.warnings, "Unable to rasterize PDF tiling pattern"));
  // The entry belongs to the outer expansion, so a refused fill must leave it in place.
  EXPECT_EQ(context.expanding.size(), 1u);
}

}  // namespace
}  // namespace nxpdf::test

namespace nxpdf::test {
namespace {

TEST(PathPainting, RepeatedShadingsShareOneEncodedPicture) {
  // A horizontal grey ramp over a 10 pt square, painted twice as it is,
  // once under a form (a nested interpretation of the same page) and once
  // mirrored: three equal pictures cost one deflate, the mirrored one its own.
  pdf::ShadingResource ramp;
  ramp.type = 2;
  // The axis runs from x 0 to x 10, so the table index grows from left to right, black to white.
  ramp.coords = {0, 0, 10, 0};
  for (int k = 0; k < 256; ++k) {
    const auto v = static_cast<std::uint8_t>(k);
    ramp.color_table[static_cast<std::size_t>(k)] = {v, v, v, 255};
  }
  pdf::ContentResources resources;
  resources.shadings["Sh"] = ramp;
  resources.forms["Fm"] = MakeForm("/Sh sh");
  pdf::InterpretContext context;
  // The clip is set before the matrix changes, so all four pictures cover the same square. The
  // last matrix maps x to 10 - x: page x 2.5 lies a quarter along the plain ramp but three
  // quarters along the mirrored one.
  const Interpreted run =
      Interpret("0 0 10 10 re W n /Sh sh /Sh sh /Fm Do -1 0 0 1 10 0 cm /Sh sh", resources, {}, &context);
  ASSERT_TRUE(run.result) << run.result.message();
  // Sharing concerns the encoding work; each sh still adds its own image to the page.
  ASSERT_EQ(run.page.images.size(), 4u);
  const std::vector<std::uint8_t>& first = run.page.images[0].encoded_bytes;
  EXPECT_EQ(run.page.images[1].encoded_bytes, first);
  EXPECT_EQ(run.page.images[2].encoded_bytes, first);
  EXPECT_NE(run.page.images[3].encoded_bytes, first);
  // The count covers the nested form too, since it works with the same context: one encode for the
  // three equal pictures and one for the mirrored one.
  EXPECT_EQ(context.encoded_pngs.encodes(), 2u);
  // Without a page's context every picture is deflated on its own, to the same bytes.
  const Interpreted alone = Interpret("0 0 10 10 re W n /Sh sh", resources);
  ASSERT_EQ(alone.page.images.size(), 1u);
  EXPECT_EQ(alone.page.images[0].encoded_bytes, first);
}

}  // namespace
}  // namespace nxpdf::test
