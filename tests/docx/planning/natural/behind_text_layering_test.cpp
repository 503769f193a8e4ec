/*
 * Exercises the choice of which page items may be drawn behind the body text. An image, shape or
 * paragraph is measured into a box with a paint order, and boxes are then compared for overlap.
 * ResolveBehindTextLayering works on a whole list of pointer-and-flag items and leaves its answer
 * in the behind_text field of the same vector, so the tests rebuild the list before calling it
 * again. CanPlacePictureBehindText asks about one picture against the page's own text and
 * pictures, with the plan's lists telling by index which of them are native.
 */
#include "docx/planning/natural/behind_text_layering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(BehindTextLayeringTest, BoxOverlap) {
  struct Case {
    const char* name;
    LayerBox a, b;
    bool overlap;
  };
  const Case cases[] = {
      {"overlapping", {0, 0, 10, 10}, {5, 5, 15, 15}, true},
      {"touching along an edge", {0, 0, 10, 10}, {10, 0, 20, 10}, false},
      {"apart", {0, 0, 10, 10}, {0, 20, 10, 30}, false},
      {"infinite coordinate", {0, 0, kInfinity, 10}, {100, 100, 110, 110}, true},
      {"reversed box", {10, 0, 0, 10}, {100, 100, 110, 110}, true},
      {"NaN", {std::nan(""), 0, 10, 10}, {100, 100, 110, 110}, true},
  };
  // The infinite, reversed and NaN boxes end at y 10 and their partner starts at y 100, yet an
  // overlap is expected: a coordinate that cannot be relied on proves no separation, so the answer
  // falls to "may overlap".
  for (const Case& c : cases) EXPECT_EQ(BoxesMayOverlap(c.a, c.b), c.overlap) << c.name;
}

PageFlowPlan PlannedPlan() {
  PageFlowPlan plan;
  plan.enabled = true;
  return plan;
}

layout::Image Picture(double left, double top, double width, double height, std::uint64_t paint_order) {
  layout::Image picture;
  picture.left = left;
  picture.top = top;
  picture.width = width;
  picture.height = height;
  picture.paint_order = paint_order;
  return picture;
}

TEST(BehindTextLayeringTest, MeasuredBoxes) {
  const layout::Page page;
  const PageFlowPlan plan = PlannedPlan();
  // Turned by 90 degrees: 20 wide and 40 tall around the centre (20, 10).
  layout::Image turned = Picture(0.0, 0.0, 40.0, 20.0, 3);
  turned.rotation = 90.0;
  const ItemLayer picture = MeasureLayerItem(page, plan, {&turned, 0});
  // Half of 20 either side of x 20 gives 10 to 30, and half of 40 either side of y 10 gives -10 to
  // 30. The negative top is kept, not clamped to the page. The tolerance leaves room for rounding
  // in the rotation.
  EXPECT_NEAR(picture.box.left, 10.0, 1e-9);
  EXPECT_NEAR(picture.box.top, -10.0, 1e-9);
  EXPECT_NEAR(picture.box.right, 30.0, 1e-9);
  EXPECT_NEAR(picture.box.bottom, 30.0, 1e-9);
  EXPECT_EQ(picture.paint_order, 3u);
  EXPECT_EQ(picture.may_go_behind, 1);

  // A stroke 2 pt wide widens the box by 1 pt on every side.
  layout::Shape frame;
  frame.left = 10.0;
  frame.top = 20.0;
  frame.width = 30.0;
  frame.height = 40.0;
  frame.strokes = true;
  frame.stroke_width = 2.0;
  frame.paint_order = 4;
  const ItemLayer shape = MeasureLayerItem(page, plan, {&frame, 0});
  // Left 10 - 1 and top 20 - 1; right 10 + 30 + 1 = 41 and bottom 20 + 40 + 1 = 61.
  EXPECT_DOUBLE_EQ(shape.box.left, 9.0);
  EXPECT_DOUBLE_EQ(shape.box.top, 19.0);
  EXPECT_DOUBLE_EQ(shape.box.right, 41.0);
  EXPECT_DOUBLE_EQ(shape.box.bottom, 61.0);
  frame.analysis_excluded = true;
  EXPECT_EQ(MeasureLayerItem(page, plan, {&frame, 0}).may_go_behind, 0);

  // A paragraph takes the earliest paint order of itself and its runs.
  layout::Paragraph paragraph;
  paragraph.paint_order = 9;
  paragraph.runs = {test::RunOver(0, 10, 0, 10, 8), test::RunOver(10, 20, 0, 10, 8)};
  paragraph.runs[0].paint_order = 7;
  // A paint order of 0 stands for none, so it must not win the minimum: out of 9, 7 and 0 the
  // result is 7.
  paragraph.runs[1].paint_order = 0;
  EXPECT_EQ(MeasureLayerItem(page, plan, {&paragraph, 0}).paint_order, 7u);
}

TEST(BehindTextLayeringTest, FlaggedPictureTakesTheOverlappingPicturesUnderIt) {
  const layout::Page page;
  const PageFlowPlan plan = PlannedPlan();
  const layout::Image under = Picture(0, 0, 100, 100, 2);
  const layout::Image top = Picture(50, 50, 100, 100, 5);
  const layout::Image apart = Picture(300, 300, 10, 10, 1);
  // Only the second item is flagged. The first overlaps it from 50 to 100 on both axes and has the
  // lower order, so it has to follow; the third is painted earlier still but touches neither.
  std::vector<LayerItem> items = {{&under, 0}, {&top, 1}, {&apart, 0}};
  ResolveBehindTextLayering(page, plan, items);
  EXPECT_EQ(items[0].behind_text, 1);
  EXPECT_EQ(items[1].behind_text, 1);
  EXPECT_EQ(items[2].behind_text, 0);

  // An unflagged run painted before the lower picture and over it keeps
  // that picture in front.
  layout::TextRun caption = test::RunOver(10, 40, 10, 12, 10);
  // Order 1 is below the picture's 2, so the picture covers this text. Sending the picture behind
  // the text would bring the covered words into view.
  caption.paint_order = 1;
  items = {{&under, 0}, {&top, 1}, {&caption, 0}};
  ResolveBehindTextLayering(page, plan, items);
  EXPECT_EQ(items[0].behind_text, 0);
  EXPECT_EQ(items[2].behind_text, 0);
}

TEST(BehindTextLayeringTest, NothingChangesWithoutAFlaggedItemOrAPlannedPage) {
  const layout::Page page;
  const layout::Image under = Picture(0, 0, 100, 100, 2);
  const layout::Image top = Picture(50, 50, 100, 100, 5);
  std::vector<LayerItem> items = {{&under, 0}, {&top, 0}};
  ResolveBehindTextLayering(page, PlannedPlan(), items);
  EXPECT_EQ(items[0].behind_text, 0);
  EXPECT_EQ(items[1].behind_text, 0);
  items = {{&under, 0}, {&top, 1}};
  // A default plan is not enabled, so even the flagged item on top pulls nothing behind the text.
  ResolveBehindTextLayering(page, PageFlowPlan{}, items);
  EXPECT_EQ(items[0].behind_text, 0);
}

TEST(BehindTextLayeringTest, NativeTextPaintedEarlierKeepsAPictureInFront) {
  layout::Page page;
  layout::Paragraph paragraph;
  paragraph.runs = {test::RunOver(10, 90, 10, 12, 10)};
  paragraph.runs[0].paint_order = 1;
  page.paragraphs.push_back(paragraph);
  PageFlowPlan plan = PlannedPlan();
  // The reasons run parallel to page.paragraphs; an empty one marks the paragraph at that index as
  // native text.
  plan.paragraphReasons = {""};
  const layout::Image picture = Picture(0, 0, 100, 100, 2);
  EXPECT_FALSE(CanPlacePictureBehindText(picture, page, plan));
  // Text painted after the picture lies on it anyway.
  page.paragraphs[0].runs[0].paint_order = 3;
  EXPECT_TRUE(CanPlacePictureBehindText(picture, page, plan));
  // A positioned paragraph (with a reason) is not native text.
  page.paragraphs[0].runs[0].paint_order = 1;
  plan.paragraphReasons = {"positioned"};
  EXPECT_TRUE(CanPlacePictureBehindText(picture, page, plan));
  // A native picture painted at or below the item keeps it in front.
  page.images.push_back(Picture(20, 20, 10, 10, 2));
  // The paragraph still counts as positioned here, so only the new image can cause the refusal.
  // Its order equals the picture's, 2 against 2, which shows that a tie is enough.
  plan.nativeImages = {true};
  EXPECT_FALSE(CanPlacePictureBehindText(picture, page, plan));
  // Without a paint order nothing goes behind.
  EXPECT_FALSE(CanPlacePictureBehindText(Picture(0, 0, 100, 100, 0), layout::Page{}, plan));
}

}  // namespace
}  // namespace nxpdf::docx
