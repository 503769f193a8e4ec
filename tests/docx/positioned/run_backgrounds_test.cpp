/*
 * Builds small documents in memory, passes them through AttachRunBackgroundShapes and checks
 * whether a filled rectangle leaves the page's shape list and turns up in a run's
 * decoration_shapes. The heading and link builders each give a layout that attaches, and the table
 * cases then change one condition that must stop it. Page and flow plan are parallel: plan 0
 * describes page 0, and its per-paragraph, per-shape and per-link lists follow the order of the
 * page's own lists. A refusal shows as an unchanged shape count and no decoration.
 */
#include "docx/positioned/run_backgrounds.h"

#include <gtest/gtest.h>

#include "docx/positioned/decoration_fixture.h"
#include "docx/positioned/positioned_content_passes.h"

namespace nxpdf::docx {
namespace {

using test::FilledRect;
using test::GlyphRun;

constexpr layout::Rgb kBand{220, 230, 255};

// A reflowing page plan with header content whose every paragraph flows;
// the section's right margin is 70 pt.
PageFlowPlan FlowingPlan(std::size_t paragraphs) {
  PageFlowPlan plan;
  plan.enabled = true;
  plan.reflowing = true;
  plan.hasMarginContent = true;
  plan.flow.right_margin = 70;
  // One entry per paragraph, in page order; the case that keeps the heading positioned replaces
  // this list with a reason.
  plan.paragraphReasons.assign(paragraphs, "");
  return plan;
}

// A one-line 12 pt heading from x 64 to 200 on baseline 98, painted fifth.
layout::Paragraph Heading() {
  layout::Paragraph paragraph;
  paragraph.runs.push_back(GlyphRun("Heading", 64, 136, 98, 12, 5));
  paragraph.left = 64;
  // The top is 0.8 of the font size above the baseline: 98 - 9.6 = 88.4. The box ends at 100.4,
  // inside the band's 88 to 102.
  paragraph.top = 88.4;
  paragraph.width = 136;
  paragraph.height = 12;
  return paragraph;
}

// A light band 14 pt high from 2 pt left of the heading to the right margin.
layout::Shape Band() { return FilledRect(62, 88, 480, 14, kBand, 1); }

TEST(AttachRunBackgroundShapes, BandBehindAOneLineHeading) {
  struct Case {
    const char* name;
    void (*change)(layout::Page&, PageFlowPlan&);
    bool attached;
  };
  const Case cases[] = {
      {"heading alone", nullptr, true},
      {"a second line",
       [](layout::Page& page, PageFlowPlan&) {
         // The second baseline, 112, and the paragraph's new bottom, 88.4 + 26 = 114.4, both lie
         // below the band's end at 102, so the band backs only part of the paragraph.
         page.paragraphs[0].runs.push_back(GlyphRun("more", 64, 50, 112, 12, 6));
         page.paragraphs[0].height = 26;
       },
       false},
      {"an image under the band too",
       [](layout::Page& page, PageFlowPlan&) {
         layout::Image image;
         // The image covers x 300 to 320 and y 90 to 100: wholly on the band but clear of the
         // heading, which ends at x 200. Moving the band into the heading's run would take it away
         // from the image.
         image.left = 300;
         image.top = 90;
         image.width = 20;
         image.height = 10;
         page.images.push_back(image);
       },
       false},
      {"the band is header paint",
       [](layout::Page&, PageFlowPlan& plan) { plan.shapeMarginRoles = {kMarginHeader}; }, false},
      {"the heading stays positioned",
       [](layout::Page&, PageFlowPlan& plan) { plan.paragraphReasons = {"rotated_text"}; }, false},
      {"the page does not reflow", [](layout::Page&, PageFlowPlan& plan) { plan.reflowing = false; }, false},
  };
  for (const Case& test : cases) {
    Document document;
    document.pages.emplace_back();
    document.pages[0].paragraphs.push_back(Heading());
    document.pages[0].shapes.push_back(Band());
    document.page_flow_plans.push_back(FlowingPlan(1));
    // The first case has no change function and checks the untouched layout, which shows that each
    // refusal below comes from its own change.
    if (test.change) test.change(document.pages[0], document.page_flow_plans[0]);
    document = AttachRunBackgroundShapes(std::move(document));
    // Bound only after the assignment above, which replaces the document's contents; a reference
    // taken earlier would not survive it.
    const layout::TextRun& run = document.pages[0].paragraphs[0].runs[0];
    EXPECT_EQ(document.pages[0].shapes.size(), test.attached ? 0u : 1u) << test.name;
    // An assertion, not an expectation, because the colour check indexes the first element.
    ASSERT_EQ(run.decoration_shapes.size(), test.attached ? 1u : 0u) << test.name;
    if (test.attached) {
      EXPECT_EQ(run.decoration_shapes[0]->fill_rgb, kBand) << test.name;
    }
  }
}

TEST(AttachRunBackgroundShapes, MarginRolesStayInLineWithShapes) {
  Document document;
  document.pages.emplace_back();
  document.pages[0].paragraphs.push_back(Heading());
  document.pages[0].shapes = {Band(), FilledRect(10, 10, 50, 5, {0, 0, 0}, 2)};
  document.page_flow_plans.push_back(FlowingPlan(1));
  // The roles are matched to shapes by index. When the band at index 0 goes, its role must go too,
  // or the remaining footer rectangle would be read as body paint.
  document.page_flow_plans[0].shapeMarginRoles = {kMarginBody, kMarginFooter};
  document = AttachRunBackgroundShapes(std::move(document));
  ASSERT_EQ(document.pages[0].shapes.size(), 1u);
  // Paint order 2 identifies the survivor as the footer rectangle, not the band.
  EXPECT_EQ(document.pages[0].shapes[0].paint_order, 2u);
  EXPECT_EQ(document.page_flow_plans[0].shapeMarginRoles, std::vector<std::int32_t>{kMarginFooter});
}

// A 10 pt linked phrase from x 100 to 160 on baseline 100 inside link
// region (100, 90) to (160, 104), with a 0.5 pt rule `drop` pt under the
// baseline painted after it.
Document LinkedPhrase(double drop, bool second_region) {
  Document document;
  layout::Page page;
  page.link_regions.push_back({"https://example.org", "", 100, 90, 160, 104, 1, {}});
  page.link_regions.push_back({"https://example.com", "", 130, 90, 160, 104, 2, {}});
  layout::Paragraph paragraph;
  paragraph.runs.push_back(GlyphRun("linked", 100, 30, 100, 10, 3));
  paragraph.runs.push_back(GlyphRun("phrase", 130, 30, 100, 10, 4));
  // Region indices count from 1 here, so 1 is the first region pushed and 2 the second.
  paragraph.runs[0].link_region_index = 1;
  paragraph.runs[1].link_region_index = second_region ? 2 : 1;
  paragraph.left = 100;
  paragraph.top = 92;
  paragraph.width = 60;
  paragraph.height = 10;
  page.paragraphs.push_back(paragraph);
  // The rule spans x 100 to 160, exactly the two touching runs. A drop of 1 puts it at y 101 to
  // 101.5, above the region's bottom at 104; a drop of 5 puts it at 105 to 105.5.
  page.shapes.push_back(FilledRect(100, 100 + drop, 60, 0.5, {0, 0, 0}, 7));
  document.pages.push_back(std::move(page));
  PageFlowPlan plan = FlowingPlan(1);
  plan.nativeLinks = {true, true};
  document.page_flow_plans.push_back(std::move(plan));
  return document;
}

TEST(AttachRunBackgroundShapes, RuleUnderAFlowingLink) {
  struct Case {
    const char* name;
    double drop;
    bool second_region;
    bool attached;
  };
  const Case cases[] = {
      {"1 pt under the baseline", 1, false, true},
      {"the runs refer to two regions", 1, true, false},
      // 5 pt is more than 0.4 × 10 pt (and leaves the region's box).
      {"5 pt under the baseline", 5, false, false},
  };
  for (const Case& test : cases) {
    Document document = AttachRunBackgroundShapes(LinkedPhrase(test.drop, test.second_region));
    EXPECT_EQ(document.pages[0].shapes.size(), test.attached ? 0u : 1u) << test.name;
    // The rule lies under both runs, yet the first one alone is expected to receive it as a single
    // shape.
    EXPECT_EQ(document.pages[0].paragraphs[0].runs[0].decoration_shapes.size(), test.attached ? 1u : 0u)
        << test.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
