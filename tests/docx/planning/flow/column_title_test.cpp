/*
 * Exercises DetectColumnTitle on a synthetic page whose title candidate is painted before four
 * body paragraphs, two in a column from x = 72 and two in one from x = 315. The result carries the
 * title, a valid column grid and a copy of the page without the title, while the input page stays
 * whole. A loose run and a one-run paragraph are both accepted as the source. The refusals then
 * vary position, size, weight, punctuation, run count or paint order.
 */
#include "docx/planning/flow/column_title.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/column_article.h"

namespace nxpdf::docx {
namespace {

using test::ColumnArticlePage;

// A title run built first (so painted first), then two columns from 100.
layout::Page TitledPage(const std::function<void(ColumnArticlePage&)>& title) {
  ColumnArticlePage page;
  title(page);
  page.Body("A", 72, 100, 4, "end.").Body("B", 72, 160, 4, "end.");
  page.Body("C", 315, 100, 4, "end.").Body("D", 315, 160, 4, "end.");
  return page.Take();
}

TEST(DetectColumnTitle, CentredLooseRunAboveTheColumns) {
  const layout::Page page =
      TitledPage([](ColumnArticlePage& p) { p.Loose("On Columns", 206.0, 60.0, 200.0, 20.0); });
  const ColumnTitle title = DetectColumnTitle(page);
  ASSERT_TRUE(title.found);
  EXPECT_EQ(title.title.role, "H1");
  EXPECT_EQ(title.title.runs.at(0).alignment, 1);
  EXPECT_EQ(title.taken, 0);
  EXPECT_TRUE(title.page.text_runs.empty());
  EXPECT_EQ(title.page.paragraphs.size(), 4u);
  EXPECT_TRUE(title.grid.valid);
}

TEST(DetectColumnTitle, TitleParagraphIsTakenOutOfTheCopy) {
  layout::Page page = TitledPage([](ColumnArticlePage& p) { p.Loose("On Columns", 206.0, 60.0, 200.0, 20.0); });
  layout::Paragraph paragraph;
  paragraph.runs = page.text_runs;
  paragraph.left = 206.0;
  paragraph.top = 60.0;
  paragraph.width = 200.0;
  paragraph.height = 24.0;
  paragraph.paint_order = 1;
  page.text_runs.clear();
  // Index 2 lies between the paragraphs of the first column and those of the second, so
  // taken_index must report the place in the stored list, not the order from top to bottom.
  page.paragraphs.insert(page.paragraphs.begin() + 2, paragraph);
  const ColumnTitle title = DetectColumnTitle(page);
  ASSERT_TRUE(title.found);
  EXPECT_EQ(title.taken, 1);
  EXPECT_EQ(title.taken_index, 2u);
  ASSERT_EQ(title.page.paragraphs.size(), 4u);
  for (const layout::Paragraph& p : title.page.paragraphs) EXPECT_NE(p.runs.at(0).text, "On Columns");
  EXPECT_EQ(page.paragraphs.size(), 5u);  // the page itself keeps it
}

TEST(DetectColumnTitle, NoTitle) {
  struct Case {
    const char* name;
    std::function<void(ColumnArticlePage&)> title;
  };
  // Each entry departs from the accepted run at 206, 60, 200 wide and 20 pt. The top of 199 is
  // just past a quarter of a 792 pt page, which is 198.
  const std::vector<Case> cases = {
      {"left-aligned, one column wide", [](ColumnArticlePage& p) { p.Loose("On Columns", 72, 60, 200, 20); }},
      {"regular 14 pt", [](ColumnArticlePage& p) { p.Loose("On Columns", 206, 60, 200, 14); }},
      {"ends with a full stop", [](ColumnArticlePage& p) { p.Loose("On Columns.", 206, 60, 200, 20); }},
      {"below a quarter of the page", [](ColumnArticlePage& p) { p.Loose("On Columns", 206, 199, 200, 20); }},
      {"two loose runs",
       [](ColumnArticlePage& p) { p.Loose("On", 206, 60, 80, 20).Loose("Columns", 300, 60, 100, 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DetectColumnTitle(TitledPage(c.title)).found);
  }
  // Bold 14 pt is a level 2 title.
  const ColumnTitle bold = DetectColumnTitle(
      TitledPage([](ColumnArticlePage& p) { p.Loose("On Columns", 206, 60, 200, 14, true); }));
  ASSERT_TRUE(bold.found);
  EXPECT_EQ(bold.title.role, "H2");
  // Painted after the body text.
  layout::Page late = TitledPage([](ColumnArticlePage& p) { p.Loose("On Columns", 206, 60, 200, 20); });
  // Only the paint order changes here, so position and size alone don't make a title.
  late.text_runs[0].paint_order = 500;
  EXPECT_FALSE(DetectColumnTitle(late).found);
}

}  // namespace
}  // namespace nxpdf::docx
