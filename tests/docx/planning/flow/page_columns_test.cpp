/*
 * Checks how the paragraphs and pictures of a two-column page are sorted into one ordered list per
 * column, and which pages are turned down. Plan first detects the grid on the page, then passes
 * page, grid and a sample body run to PlanPageColumns. Most tests start from the same
 * six-paragraph page and disturb one thing: a picture, the paint order, a start height or a role.
 * A page that breaks a rule gives a plan that is not valid.
 */
#include "docx/planning/flow/page_columns.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "docx/planning/flow/column_grid.h"
#include "support/column_article.h"

namespace nxpdf::docx {
namespace {

using test::ColumnArticlePage;

// Three paragraphs in column 0; column 1 holds paragraphs D, E and F, with
// whatever `middle` adds between D (ending at 148) and E (from 270).
layout::Page TwoColumnPage(const std::function<void(ColumnArticlePage&)>& middle) {
  ColumnArticlePage page;
  page.Body("A", 72, 100, 4, "end.").Body("B", 72, 160, 4, "end.").Body("C", 72, 220, 4, "end.");
  page.Body("D", 315, 100, 4, "end.");
  // Called between D and E so that an added picture also falls there in call order. The paragraphs
  // get indexes 0 to 5 for A to F as long as `middle` adds none.
  middle(page);
  page.Body("E", 315, 270, 4, "end.").Body("F", 315, 330, 4, "end.");
  return page.Take();
}

PageColumnPlan Plan(const layout::Page& page) {
  const ColumnGrid grid = DetectColumnGrid(page);
  // Uses EXPECT because ASSERT needs a function returning void; a bad grid is reported, yet
  // planning goes on.
  EXPECT_TRUE(grid.valid);
  return PlanPageColumns(page, grid, page.paragraphs[0].runs[0]);
}

TEST(PlanPageColumns, EveryParagraphInOneColumnTopToBottom) {
  const PageColumnPlan plan = Plan(TwoColumnPage([](ColumnArticlePage& p) { p.Picture(315, 160, 90, 100); }));
  ASSERT_TRUE(plan.valid);
  EXPECT_EQ(plan.column_paragraphs[0], (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(plan.column_paragraphs[1], (std::vector<std::uint64_t>{3, 4, 5}));
  // D, the picture, E and F, in that order from the top.
  ASSERT_EQ(plan.column_items[1].size(), 4u);
  EXPECT_EQ(plan.column_items[1][1].kind, FlowBlockKind::kPicture);
  // The index counts within the page's images, not among its paragraphs.
  EXPECT_EQ(plan.column_items[1][1].index, 0u);
}

TEST(PlanPageColumns, PicturesMustSitBetweenTextOfOneColumn) {
  struct Case {
    const char* name;
    std::function<void(ColumnArticlePage&)> middle;
    bool valid;
  };
  // The column is 225 pt wide: 35 % is 78.75 pt.
  const std::vector<Case> cases = {
      {"40 % of the column wide", [](ColumnArticlePage& p) { p.Picture(315, 160, 90, 100); }, true},
      {"30 % of the column wide", [](ColumnArticlePage& p) { p.Picture(315, 160, 67.5, 100); }, false},
      {"two pictures stacked",
       [](ColumnArticlePage& p) { p.Picture(315, 160, 90, 45).Picture(315, 210, 90, 45); }, false},
      {"overlapping paragraph D", [](ColumnArticlePage& p) { p.Picture(315, 140, 90, 100); }, false},
      {"across both columns", [](ColumnArticlePage& p) { p.Picture(72, 160, 468, 100); }, false},
      {"painted out of order",
       [](ColumnArticlePage& p) {
         // The position is that of the accepted first case; only the paint order below differs.
         p.Picture(315, 160, 90, 100);
         p.page().images.back().paint_order = 1;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Plan(TwoColumnPage(c.middle)).valid, c.valid);
  }
  layout::Page top = TwoColumnPage([](ColumnArticlePage&) {});
  ColumnArticlePage extra;
  // A second page serves just to build the image, since `middle` cannot place one ahead of D. The
  // picture ends at 10 + 80 = 90, above D at 100.
  top.images.push_back(extra.Picture(315, 10, 90, 80).page().images.back());
  top.images.back().paint_order = 100;
  EXPECT_FALSE(Plan(top).valid) << "a picture above the column's first paragraph";
}

TEST(PlanPageColumns, ColumnsPaintedInOrderAndStartingLevel) {
  layout::Page late = TwoColumnPage([](ColumnArticlePage&) {});
  for (layout::TextRun& run : late.paragraphs[0].runs) run.paint_order += 1000;  // after column 1
  EXPECT_FALSE(Plan(late).valid);
  layout::Page lower = TwoColumnPage([](ColumnArticlePage&) {});
  lower.paragraphs[3].top += 2.5;  // column 1 starts 2.5 pt below column 0
  // The runs move with their paragraph so that box and text still agree.
  for (layout::TextRun& run : lower.paragraphs[3].runs) run.top += 2.5;
  EXPECT_FALSE(Plan(lower).valid);
}

TEST(PlanPageColumns, ColumnNeedsTwoBodyParagraphs) {
  ColumnArticlePage page;
  page.Body("A", 72, 100, 4, "end.").Body("B", 72, 160, 4, "end.");
  page.Body("C", 315, 100, 4, "end.").Body("D", 315, 160, 4, "end.");
  layout::Page p = page.Take();
  const ColumnGrid grid = DetectColumnGrid(p);
  ASSERT_TRUE(grid.valid);
  EXPECT_TRUE(PlanPageColumns(p, grid, p.paragraphs[0].runs[0]).valid);
  // Leaves C as the one body paragraph of column 1. The grid detected before the change is reused,
  // so the refusal comes from the column planning.
  p.paragraphs[3].role = "H2";  // no longer body text; not a heading by size either
  EXPECT_FALSE(PlanPageColumns(p, grid, p.paragraphs[0].runs[0]).valid);
}

}  // namespace
}  // namespace nxpdf::docx
