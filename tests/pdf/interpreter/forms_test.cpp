// Form XObjects and transparency groups, and the checks that keep nested
// content from re-entering itself or running without bound.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "pdf/interpreter/content_operators.h"
#include "pdf/interpreter/interpreter_fixture.h"
#include "pdf/raster/raster_fallbacks.h"

namespace nxpdf::test {
namespace {

TEST(Forms, PaintedStraightOntoThePageUnderTheFormMatrix) {
  pdf::ContentResources resources;
  auto form = MakeForm("0 0 10 10 re f 5 w");
  // Scales by 2 and moves by 100 each way, so the 10-unit square covers 100 to 120. Measured from
  // the top of the 792 pt page, its upper edge is 792 - 120 = 672.
  form->matrix = {2, 0, 0, 2, 100, 100};
  resources.forms["Fm"] = form;
  // The squares before and after the form show that its content takes its paint order from the
  // page's own sequence: 1, then 2 for the form, then 3.
  const Interpreted run = Interpret("0 0 1 1 re f /Fm Do 0 0 1 1 re f", resources);
  ASSERT_TRUE(run.result);
  ASSERT_EQ(run.page.shapes.size(), 3u);
  // The form's square: 20 pt wide at (100, 100), so from y 672 to 692.
  EXPECT_EQ(run.page.shapes[1].left, 100.0);
  EXPECT_EQ(run.page.shapes[1].top, 672.0);
  EXPECT_EQ(run.page.shapes[1].width, 20.0);
  EXPECT_EQ(run.page.shapes[1].paint_order, 2u);
  EXPECT_EQ(run.page.shapes[2].paint_order, 3u);
  // The form's state changes stay inside it.
  EXPECT_EQ(run.state.line_width, 1.0);
  EXPECT_EQ(run.state.ctm, pdf::kIdentityMatrix);
}

TEST(Forms, BBoxClipsAndHiddenOrUnknownFormsPaintNothing) {
  pdf::ContentResources resources;
  auto clipped = MakeForm("0 0 100 100 re f");
  clipped->has_bbox = true;
  // Cuts the 100-unit square down to 50, which tells clipping apart from painting in full or not
  // at all.
  clipped->bbox = {0, 0, 50, 50};
  resources.forms["Clipped"] = clipped;
  auto hidden = MakeForm("0 0 100 100 re f");
  hidden->visible = false;
  resources.forms["Hidden"] = hidden;
  // Besides the clipped form, this paints a hidden form, a name without a form and a number in
  // place of a name. The last three are skipped without a warning.
  const Interpreted run = Interpret("/Clipped Do /Hidden Do /Nothing Do 5 Do", resources);
  ASSERT_TRUE(run.result);
  ASSERT_EQ(run.page.shapes.size(), 1u);
  EXPECT_EQ(run.page.shapes[0].width, 50.0);
  EXPECT_TRUE(run.page.warnings.empty());
}

TEST(TransparencyGroups, MergeOrRasterizeDecisions) {
  const std::string kNoBBox =
      "Unable to rasterize a PDF transparency group without a valid Form BBox; preserving its individual Word "
      "drawing objects";
  const std::string kEditable =
      "Unable to rasterize a PDF transparency operation: the group contains editable text or links; preserving its "
      "editable DrawingML objects";
  const std::string kBackdrop =
      "Unable to rasterize a PDF transparency operation: a non-isolated group overlaps an editable text backdrop; "
      "preserving its editable DrawingML objects";
  struct Case {
    const char* name;
    const char* page_content;
    const char* form_content;
    bool bbox, isolated;
    // Compared as a whole list, so an empty one demands silence and a repeated warning fails the
    // row.
    std::vector<std::string> warnings;
    // These counts show which way a group went: a merged group leaves its shapes and text runs on
    // the page, a rasterized one leaves a single image and none of them.
    std::size_t shapes, runs, images;
  };
  // In the first row the group is painted twice and gives two shapes but one warning. In the
  // backdrop row the text sits at y 5, inside the area of the 10-unit square, so the two overlap.
  const Case cases[] = {
      {"no BBox: painted object by object, warned once", "/G Do /G Do", "0 0 10 10 re f", false, true,
       {kNoBBox}, 2, 0, 0},
      {"only text: merged silently", "/G Do", "BT /F1 10 Tf (A) Tj ET", true, true, {}, 0, 1, 0},
      {"path and text: merged with the editable-text reason", "/G Do", "0 0 10 10 re f BT /F1 10 Tf (A) Tj ET",
       true, true, {kEditable}, 1, 1, 0},
      {"non-isolated over text: merged with the backdrop reason", "BT /F1 10 Tf 1 0 0 1 0 5 Tm (A) Tj ET /G Do",
       "0 0 10 10 re f", true, false, {kBackdrop}, 1, 1, 0},
      {"only paths: one picture of the group", "/G Do", "0 0 10 10 re f", true, true, {}, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdf::ContentResources resources;
    resources.fonts["F1"].widths = {{'A', 500}};
    auto group = MakeForm(c.form_content);
    group->transparency_group = true;
    group->isolated = c.isolated;
    group->has_bbox = c.bbox;
    // Filled in for every row, so in the first one it is the `has_bbox` flag alone that makes the
    // group count as having no box.
    group->bbox = {0, 0, 100, 100};
    resources.forms["G"] = group;
    const Interpreted run = Interpret(c.page_content, resources);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.page.warnings, c.warnings);
    EXPECT_EQ(run.page.shapes.size(), c.shapes);
    EXPECT_EQ(run.page.text_runs.size(), c.runs);
    EXPECT_EQ(run.page.images.size(), c.images);
  }
}

TEST(TransparencyGroups, NonIsolatedBackdropsStopAtThePagePixelBudget) {
  // A 10 pt square, then the same non-isolated group of a 10 pt square painted
  // three times over it. At 2 pixels per point each backdrop paints its
  // 20 × 20 grid and a 400-pixel layer for every element beneath: the square,
  // then also the pictures of the earlier groups. 800 + 1,200 + 1,600 = 3,600.
  const std::string kBudget =
      "Unable to rasterize a PDF transparency operation: the page's non-isolated group backdrops exceed their "
      "pixel budget; preserving its editable DrawingML objects";
  struct Case {
    std::uint64_t budget;
    std::size_t pictures;
    std::size_t shapes;  // the square beneath, and each refused group's own
    int warnings;        // one per refused group
  };
  // With 3,599 the first two groups leave 3,599 - 800 - 1,200 = 1,599 pixels, one short of the
  // 1,600 the third needs. With 799 even the first backdrop, at 800, is refused, and each refused
  // group adds its own square: 1 + 3 = 4 shapes.
  const Case cases[] = {
      {3600, 3, 1, 0},
      {3599, 2, 2, 1},
      {799, 0, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    pdf::ContentResources resources;
    auto group = MakeForm("0 0 10 10 re f");
    group->transparency_group = true;
    // The budget covers only non-isolated groups, the ones that need the page content beneath
    // them.
    group->isolated = false;
    group->has_bbox = true;
    group->bbox = {0, 0, 10, 10};
    resources.forms["G"] = group;
    // Created anew for each row, because painting uses up the budget held in the context.
    pdf::InterpretContext context;
    context.backdrop_pixels_left = c.budget;
    const Interpreted run = Interpret("0 0 10 10 re f /G Do /G Do /G Do", resources, {}, &context);
    ASSERT_TRUE(run.result) << run.result.message();
    EXPECT_EQ(run.page.images.size(), c.pictures);
    EXPECT_EQ(run.page.shapes.size(), c.shapes);
    EXPECT_EQ(CountOf(run.page.warnings, kBudget), c.warnings);
  }
}

TEST(TransparencyGroups, MergeContinuesThePageNumbering) {
  layout::Page page;
  // The page has already given out numbers below 10, so merged elements must start there to lie
  // above everything painted earlier.
  page.next_paint_order = 10;
  layout::Page capture;
  capture.group_capture = true;
  for (int i = 0; i < 2; ++i) {
    layout::Shape shape;
    // Takes the capture's next number and advances it, so shapes and text runs share one sequence.
    shape.paint_order = capture.TakePaintOrder();
    capture.shapes.push_back(shape);
  }
  layout::TextRun run;
  run.paint_order = capture.TakePaintOrder();
  capture.text_runs.push_back(run);
  capture.warnings = {"w"};
  page.warnings = {"w"};
  pdf::MergeSubPage(page, capture);
  ASSERT_EQ(page.shapes.size(), 2u);
  EXPECT_EQ(page.shapes[0].paint_order, 10u);
  EXPECT_EQ(page.shapes[1].paint_order, 11u);
  // The run was painted last in the group and stays behind both shapes in the numbering, even
  // though it lives in another list.
  EXPECT_EQ(page.text_runs[0].paint_order, 12u);
  // Moves past the three merged elements, 10 + 3, so that the next one painted does not reuse a
  // number.
  EXPECT_EQ(page.next_paint_order, 13u);
  EXPECT_EQ(page.warnings.size(), 2u);  // appended even when already there
}

// Damage inside a form is skipped there with a warning, and the page goes on.
TEST(Forms, DamageInsideAFormIsSkippedAndThePageGoesOn) {
  pdf::ContentResources resources;
  // The stray `]` drops the 1, so the form's `w` has no operand. The page's own `5 w` then shows
  // that the outer stream carried on.
  resources.forms["Bad"] = MakeForm("1 ] w");
  const Interpreted run = Interpret("/Bad Do 5 w", resources);
  ASSERT_TRUE(run.result) << run.result.message();
  EXPECT_EQ(run.state.line_width, 5.0);
  EXPECT_FALSE(run.page.warnings.empty());
}

// A form without resources of its own that paints itself would nest until
// the depth limit and fail the whole page.
TEST(ReentryGuard, SelfPaintingFormIsSkippedOnce) {
  pdf::ContentResources resources;
  // The form names itself through the page's resources, as it has none of its own.
  auto form = MakeForm("0 0 10 10 re f /Fm Do /Fm Do");
  resources.forms["Fm"] = form;
  const Interpreted run = Interpret("/Fm Do /Fm Do", resources);
  ASSERT_TRUE(run.result) << run.result.message();
  // Each `Do` on the page paints the square once, and the calls inside the form are skipped. The
  // second square shows that a form may be painted again once its first run has ended; only
  // nesting is refused.
  EXPECT_EQ(run.page.shapes.size(), 2u);
  EXPECT_EQ(CountOf(run.page.warnings, pdf::kReentryWarning), 1);

  // Two forms that paint each other are caught the same way.
  pdf::ContentResources pair;
  pair.forms["A"] = MakeForm("0 0 1 1 re f /B Do");
  pair.forms["B"] = MakeForm("0 0 2 2 re f /A Do");
  const Interpreted mutual = Interpret("/A Do", pair);
  ASSERT_TRUE(mutual.result);
  // A paints its square, then B's; B's call back to A is skipped, which gives two shapes.
  EXPECT_EQ(mutual.page.shapes.size(), 2u);
  EXPECT_EQ(CountOf(mutual.page.warnings, pdf::kReentryWarning), 1);
}

TEST(NestedBudget, WideFanOutStopsAtThePageBudget) {
  // Each level paints the next one ten times: 10 + 100 + 1000 nested streams.
  pdf::ContentResources resources;
  resources.forms["L3"] = MakeForm("0 0 1 1 re f");
  resources.forms["L2"] = MakeForm("/L3 Do /L3 Do /L3 Do /L3 Do /L3 Do /L3 Do /L3 Do /L3 Do /L3 Do /L3 Do");
  resources.forms["L1"] = MakeForm("/L2 Do /L2 Do /L2 Do /L2 Do /L2 Do /L2 Do /L2 Do /L2 Do /L2 Do /L2 Do");
  const std::string page = "/L1 Do /L1 Do /L1 Do /L1 Do /L1 Do /L1 Do /L1 Do /L1 Do /L1 Do /L1 Do";

  // Keeps the default budget, which is enough for this page, and serves to read the count of
  // nested streams afterwards.
  pdf::InterpretContext unlimited;
  const Interpreted all = Interpret(page, resources, {}, &unlimited);
  ASSERT_TRUE(all.result);
  // Only L3 draws, so the shapes equal the 1,000 innermost streams, while the count below also
  // includes the 110 of L1 and L2.
  EXPECT_EQ(all.page.shapes.size(), 1000u);
  EXPECT_EQ(unlimited.nested_interpretations, 1110u);

  pdf::InterpretContext limited;
  // One L1 with everything below it costs 1 + 10 + 100 = 111 streams, so the budget runs out
  // during the fifth of ten.
  limited.nested_budget = 500;
  const Interpreted cut = Interpret(page, resources, {}, &limited);
  ASSERT_TRUE(cut.result);
  // L1 and L2 streams use the budget without drawing, so fewer than 500 squares can appear.
  EXPECT_LT(cut.page.shapes.size(), 500u);
  // Hundreds of paints are skipped, but the page is warned once, and the stream as a whole still
  // succeeds.
  EXPECT_EQ(CountOf(cut.page.warnings, "Skipping nested PDF content beyond the page's budget of 500 nested "
                                       "interpretations"),
            1);
}

TEST(Cancellation, TheInterpreterStopsWhenTheConverterCancels) {
  std::atomic<bool> cancel{false};
  pdf::InterpretContext context;
  // The context holds a pointer to the flag, so a later change is seen without building a new
  // context. The flag has to outlive the context's use.
  context.cancel_flag = &cancel;
  EXPECT_TRUE(Interpret("1 w", {}, {}, &context).result);
  cancel = true;
  // The same stream and context that passed before now fail, so even a one-operator stream checks
  // the flag.
  const Interpreted stopped = Interpret("1 w", {}, {}, &context);
  EXPECT_EQ(stopped.result.code(), core::Cancelled);
}

}  // namespace
}  // namespace nxpdf::test
