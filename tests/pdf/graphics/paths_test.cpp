// The current path and the clip: rectangle detection, clip narrowing, the
// shape a painted path becomes and the crop of a picture to the clip.
#include "pdf/graphics/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nxpdf::pdf {
namespace {

using layout::kClosePath;
using layout::kLineTo;
using layout::kMoveTo;

std::vector<PathElement> Polygon(std::initializer_list<Point> points, bool close) {
  std::vector<PathElement> path;
  bool first = true;
  for (const Point& p : points) {
    path.push_back(PathElement{first ? kMoveTo : kLineTo, p.x, p.y});
    first = false;
  }
  if (close) path.push_back(PathElement{kClosePath});
  return path;
}

TEST(RectanglePath, DetectsRectanglesInAnyCornerOrder) {
  // The four numbers are left, top, right and bottom edges, so the corners are (10, 20), (30, 20),
  // (30, 40) and (10, 40). Direction, starting corner and closing element do not matter.
  const Rectangle box{10, 20, 30, 40};
  struct Case {
    const char* name;
    std::vector<PathElement> path;
    bool rectangle;
  };
  // Four points are not enough in themselves: the repeated corner visits (30, 20) twice and misses
  // (30, 40). The crossed path passes because the order in which the corners are joined is not
  // examined.
  const Case cases[] = {
      {"counter-clockwise, closed", Polygon({{10, 20}, {30, 20}, {30, 40}, {10, 40}}, true), true},
      {"clockwise from the top right", Polygon({{30, 40}, {30, 20}, {10, 20}, {10, 40}}, false), true},
      {"fifth point back at the start", Polygon({{10, 40}, {10, 20}, {30, 20}, {30, 40}, {10, 40}}, true), true},
      {"a repeated corner", Polygon({{10, 20}, {30, 20}, {30, 20}, {10, 40}}, true), false},
      {"a triangle", Polygon({{10, 20}, {30, 20}, {10, 40}}, true), false},
      {"a point off the corners", Polygon({{10, 20}, {30, 20}, {30, 40}, {15, 40}}, true), false},
      {"a crossed quadrilateral still hits each corner once",
       Polygon({{10, 20}, {30, 40}, {30, 20}, {10, 40}}, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsAxisAlignedRectanglePath(c.path, box), c.rectangle);
  }
  // All four points match every corner of this box of zero width and height, so counting matches
  // is not enough; a box without area has to be refused.
  EXPECT_FALSE(IsAxisAlignedRectanglePath(Polygon({{10, 20}, {10, 20}, {10, 20}, {10, 20}}, true), {10, 20, 10, 20}));
  EXPECT_FALSE(IsAxisAlignedRectanglePath({}, box));
}

TEST(PathBounds, CoversCurveControlPointsAndRejectsNonFinitePaths) {
  std::vector<PathElement> path = Polygon({{5, 5}}, false);
  path.push_back(PathElement{layout::kCurveTo, -3, 9, 12, 1, 6, 6});
  // The curve adds (-3, 9), (12, 1) and (6, 6) to the start at (5, 5). Control points count in
  // full, so the bounds may be larger than the drawn curve.
  EXPECT_EQ(PathPointBounds(path), (Rectangle{-3, 1, 12, 9}));
  EXPECT_FALSE(PathPointBounds({}).has_value());
  // One infinite or NaN coordinate voids the whole result. Comparisons with NaN are false, so a
  // plain minimum and maximum could pass over it unnoticed.
  EXPECT_FALSE(PathPointBounds(Polygon({{0, 0}, {INFINITY, 1}}, false)).has_value());
  EXPECT_FALSE(PathPointBounds(Polygon({{0, 0}, {NAN, 1}}, false)).has_value());
}

TEST(Clipping, RectangularAndNonRectangularClips) {
  TextState state;
  state.path = Polygon({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, true);
  state.clip_pending = true;
  ApplyPendingClip(state);
  EXPECT_EQ(state.clip_rectangle, (Rectangle{0, 0, 100, 50}));
  EXPECT_TRUE(state.clip_paths.empty());
  EXPECT_FALSE(state.clip_pending);

  state.path = Polygon({{10, 10}, {60, 10}, {10, 80}}, true);
  state.clip_pending = true;
  state.clip_even_odd = true;
  ApplyPendingClip(state);
  // The triangle's bounds reach to 80, but the earlier clip ends at 50, so the intersection ends
  // there too. The bounds cover more than the triangle, which is why the path is also kept in
  // clip_paths with its fill rule.
  EXPECT_EQ(state.clip_rectangle, (Rectangle{10, 10, 60, 50}));
  ASSERT_EQ(state.clip_paths.size(), 1u);
  EXPECT_TRUE(state.clip_paths[0].even_odd);
  // The even-odd flag belongs to one clip request; left set, it would carry over to the next.
  EXPECT_FALSE(state.clip_even_odd);

  // An empty path clears the pending clip without clipping.
  state.path.clear();
  state.clip_pending = true;
  ApplyPendingClip(state);
  EXPECT_EQ(state.clip_rectangle, (Rectangle{10, 10, 60, 50}));
}

TEST(Clipping, BoxVisibility) {
  TextState state;
  EXPECT_TRUE(IsBoxVisibleInClip(state, -1000, -1000, 1, 1));
  state.clip_rectangle = Rectangle{10, 10, 20, 20};
  EXPECT_TRUE(IsBoxVisibleInClip(state, 0, 0, 10, 10));  // touching counts
  // A gap of 0.1 on one axis hides the box even though the other axis still touches.
  EXPECT_FALSE(IsBoxVisibleInClip(state, 0, 0, 9.9, 10));
  EXPECT_TRUE(IsBoxVisibleInClip(state, 15, 15, 100, 100));
  // Left 30 lies beyond right 20. Edge comparisons alone would still accept the box, as 0 <= 20
  // and 100 >= 30, so an inverted clip needs its own test.
  state.clip_rectangle = Rectangle{30, 10, 20, 20};  // empty
  EXPECT_FALSE(IsBoxVisibleInClip(state, 0, 0, 100, 100));
}

TEST(ShapeFromPath, ScalesLineWidthAndDashesByTheCtm) {
  TextState state;
  // The scale of 2 turns the default line width 1 into 2, the dash 3 into 6 and the phase 1 into
  // 2. The path's points are used as stored, so its width stays 10.
  state.ctm = {2, 0, 0, 2, 0, 0};
  state.dash_array = {3};
  state.dash_phase = 1;
  state.fill_color = {1, 2, 3};
  state.stroke_color = {4, 5, 6};
  state.fill_alpha = 0.5;
  state.alpha_is_shape = true;
  state.path = Polygon({{0, 0}, {10, 5}}, false);
  layout::Page page;
  ShapeFromCurrentPath(state, page, false, true, false, false);
  ASSERT_EQ(page.shapes.size(), 1u);
  const layout::Shape& shape = page.shapes[0];
  EXPECT_EQ(shape.stroke_width, 2.0);
  EXPECT_EQ(shape.dash, (std::vector<double>{6}));
  EXPECT_EQ(shape.dash_phase, 2.0);
  EXPECT_EQ(shape.strokes, 1);
  EXPECT_EQ(shape.fills, 0);
  EXPECT_EQ(shape.fill_rgb, (layout::Rgb{1, 2, 3}));
  EXPECT_EQ(shape.stroke_rgb, (layout::Rgb{4, 5, 6}));
  EXPECT_EQ(shape.fill_shape_alpha, 0.5);
  EXPECT_EQ(shape.stroke_shape_alpha, 1.0);
  EXPECT_EQ(shape.left, 0.0);
  EXPECT_EQ(shape.width, 10.0);
  EXPECT_EQ(shape.height, 5.0);
  EXPECT_EQ(shape.paint_order, 1u);
  // Painting consumes the path and the current point; otherwise the next path would be appended to
  // this one.
  EXPECT_TRUE(state.path.empty());
  EXPECT_FALSE(state.current_point.has_value());
}

TEST(ShapeFromPath, RectangularClipCutsFilledRectanglesOnly) {
  struct Case {
    const char* name;
    bool fill, stroke;
    Rectangle clip;
    std::size_t shapes;
    Rectangle box;  // left, top, width, height of the added shape
  };
  // The clip is given by its edges but the box by its size: {20, 30, 60, 70} leaves 60 - 20 = 40
  // by 70 - 30 = 40. A stroked path stays whole, since stroking a cut one would draw lines along
  // the clip's edge. A clip starting at 100 leaves zero width.
  const Case cases[] = {
      {"filled and larger than the clip: cut", true, false, {20, 30, 60, 70}, 1, {20, 30, 40, 40}},
      {"stroked: kept whole", false, true, {20, 30, 60, 70}, 1, {0, 0, 100, 100}},
      {"filled and stroked: kept whole", true, true, {20, 30, 60, 70}, 1, {0, 0, 100, 100}},
      {"outside the clip: dropped", true, false, {200, 200, 300, 300}, 0, {}},
      {"touching the clip: cut to nothing and dropped", true, false, {100, 0, 200, 100}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextState state;
    state.clip_rectangle = c.clip;
    state.path = Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    layout::Page page;
    ShapeFromCurrentPath(state, page, c.fill, c.stroke, false, false);
    ASSERT_EQ(page.shapes.size(), c.shapes);
    EXPECT_EQ(page.next_paint_order, 2u);  // the number is taken either way
    if (c.shapes == 0) continue;
    const layout::Shape& shape = page.shapes[0];
    EXPECT_EQ((Rectangle{shape.left, shape.top, shape.width, shape.height}), c.box);
    if (c.fill && !c.stroke) {
      EXPECT_TRUE(IsAxisAlignedRectanglePath(shape.path, {c.box[0], c.box[1], c.box[0] + c.box[2], c.box[1] + c.box[3]}));
    }
  }
}

TEST(ShapeFromPath, HiddenOrEmptyPathsAddNothing) {
  TextState state;
  layout::Page page;
  ShapeFromCurrentPath(state, page, true, false, false, false);
  state.path = Polygon({{0, 0}, {10, 10}}, false);
  ShapeFromCurrentPath(state, page, false, false, false, false);
  state.path = Polygon({{0, 0}, {10, 10}}, false);
  MarkedContentScope hidden;
  hidden.properties.visible = false;
  state.marked_content.push_back(hidden);
  ShapeFromCurrentPath(state, page, true, true, false, false);
  EXPECT_TRUE(page.shapes.empty());
  EXPECT_TRUE(state.path.empty());
  // An empty path, a path neither filled nor stroked and one in hidden marked content take no
  // paint number, unlike a shape that the clip removes.
  EXPECT_EQ(page.next_paint_order, 1u);
}

TEST(ImageCrop, CropsToTheClipRectangle) {
  struct Case {
    const char* name;
    Rectangle clip;
    // Result code: 0 leaves the picture whole, 1 crops it, 2 means it lies outside the clip and
    // its fields stay as they were.
    int code;
    double left, top, width, height;
    double crop_left, crop_top, crop_right, crop_bottom;
  };
  // Crops are fractions of the picture cut from each side: a clip from 25 to 75 over a width of
  // 100 gives 0.25 left and right. A clip that merely touches the edge at 100 counts as outside.
  const Case cases[] = {
      {"right half", {50, 0, 100, 100}, 1, 50, 0, 50, 100, 0.5, 0, 0, 0},
      {"inner quarter", {25, 25, 75, 75}, 1, 25, 25, 50, 50, 0.25, 0.25, 0.25, 0.25},
      {"covering", {-10, -10, 200, 200}, 0, 0, 0, 100, 100, 0, 0, 0, 0},
      {"outside", {100, 0, 200, 100}, 2, 0, 0, 100, 100, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Image image;
    image.width = 100;
    image.height = 100;
    EXPECT_EQ(CropImageToClipRectangle(c.clip, image), c.code);
    EXPECT_DOUBLE_EQ(image.left, c.left);
    EXPECT_DOUBLE_EQ(image.top, c.top);
    EXPECT_DOUBLE_EQ(image.width, c.width);
    EXPECT_DOUBLE_EQ(image.height, c.height);
    EXPECT_DOUBLE_EQ(image.crop_left, c.crop_left);
    EXPECT_DOUBLE_EQ(image.crop_top, c.crop_top);
    EXPECT_DOUBLE_EQ(image.crop_right, c.crop_right);
    EXPECT_DOUBLE_EQ(image.crop_bottom, c.crop_bottom);
  }
  // An existing crop scales into the remaining fraction: half of the
  // picture left after a 0.5 left crop adds 0.25.
  layout::Image cropped;
  cropped.width = 100;
  cropped.height = 100;
  cropped.crop_left = 0.5;
  EXPECT_EQ(CropImageToClipRectangle({50, 0, 100, 100}, cropped), 1);
  EXPECT_DOUBLE_EQ(cropped.crop_left, 0.75);
}

}  // namespace
}  // namespace nxpdf::pdf
