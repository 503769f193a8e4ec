// Tables whose header is a shaded band with a rule along its bottom and no
// rule under the body, run through the whole table pass on small pages.
// Expected rows, columns, cells and borders are read off the fixture
// coordinates by hand.
#include "layout/analysis/tables/header_band_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layout/analysis/tables/table_pass.h"
#include "ruled_page.h"

namespace nxpdf::layout {
namespace {

using ruled_fixture::CellTexts;
using ruled_fixture::FilledRect;
using ruled_fixture::StrokedLine;
using ruled_fixture::TextAt;

constexpr Rgb kGrey{211, 211, 211};

// A grey band from x 100 to 400, y 100 to 114, with a 1-point rule along its
// bottom; four column names in it; two body lines 12 apart that leave the
// last column blank (a column to fill in), the second column's first value
// reaching past the middle of the gap after its name; then, 6 below, a
// paragraph line across the columns.
Page BandPage() {
  Page page;  // 612 x 792
  page.shapes.push_back(FilledRect(100, 100, 400, 114, kGrey, 1));
  page.shapes.push_back(StrokedLine(100, 114, 400, 114, 1.0, {0, 0, 0}, 2));
  std::uint64_t order = 3;
  for (const auto& [text, left] : std::vector<std::pair<std::string, double>>{
           {"Name", 104}, {"Kind", 184}, {"Status", 264}, {"Notes", 344}}) {
    page.text_runs.push_back(TextAt(text, left, 101, 30, order++));
  }
  page.text_runs.push_back(TextAt("alpha", 104, 116, 40, order++));
  page.text_runs.push_back(TextAt("one-long-kind", 184, 116, 60, order++));
  page.text_runs.push_back(TextAt("open", 264, 116, 25, order++));
  page.text_runs.push_back(TextAt("beta", 104, 128, 30, order++));
  page.text_runs.push_back(TextAt("two", 184, 128, 20, order++));
  page.text_runs.push_back(TextAt("shut", 264, 128, 25, order++));
  page.text_runs.push_back(TextAt("A paragraph that follows the table.", 100, 146, 290, order++));
  return page;
}

TEST(HeaderBandTables, ShadedHeaderWithRuleAndOpenBottomIsTable) {
  const Page page = RecognizeTables(BandPage());
  ASSERT_EQ(page.tables.size(), 1u);
  const LayoutTable& table = page.tables[0];
  ASSERT_EQ(table.column_widths.size(), 4u);
  ASSERT_EQ(table.row_heights.size(), 3u);
  EXPECT_DOUBLE_EQ(table.left, 100.0);
  EXPECT_DOUBLE_EQ(table.top, 100.0);
  EXPECT_DOUBLE_EQ(table.width, 300.0);
  EXPECT_DOUBLE_EQ(table.row_heights[0], 14.0);  // the band
  ASSERT_EQ(table.header_rows.size(), 3u);
  EXPECT_TRUE(table.header_rows[0]);
  EXPECT_FALSE(table.header_rows[1]);
  const std::vector<std::vector<std::string>> expected = {
      {"Name"}, {"Kind"}, {"Status"}, {"Notes"},
      {"alpha"}, {"one-long-kind"}, {"open"}, {},
      {"beta"}, {"two"}, {"shut"}, {}};
  ASSERT_EQ(table.cells.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CellTexts(table.cells[i]), expected[i]);
  }
  for (std::size_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const LayoutTableCell& name = table.cells[c];
    EXPECT_TRUE(name.has_shading);
    EXPECT_EQ(name.shading_rgb, kGrey);
    EXPECT_TRUE(name.bottom_border.present);
    EXPECT_DOUBLE_EQ(name.bottom_border.width, 1.0);
    EXPECT_FALSE(table.cells[4 + c].has_shading);
  }
  // The second column's edge lies past its widest value (184 + 60), in the
  // gap before the third column's text at 264.
  EXPECT_DOUBLE_EQ(table.column_widths[0] + table.column_widths[1], 254.0 - 100.0);
  // The paragraph stays on the page; the band and its rule went into the table.
  ASSERT_EQ(page.text_runs.size(), 1u);
  EXPECT_EQ(page.text_runs[0].text, "A paragraph that follows the table.");
  EXPECT_TRUE(page.shapes.empty());
}

TEST(HeaderBandTables, TwoColumnsNeedABoldHeader) {
  Page page = BandPage();
  std::erase_if(page.text_runs, [](const TextRun& run) {
    return run.text == "Status" || run.text == "Notes" || run.text == "open" || run.text == "shut";
  });
  for (TextRun& run : page.text_runs) run.bold = run.text == "Name" || run.text == "Kind";
  const Page result = RecognizeTables(page);
  ASSERT_EQ(result.tables.size(), 1u);
  EXPECT_EQ(result.tables[0].column_widths.size(), 2u);
  EXPECT_EQ(result.tables[0].row_heights.size(), 3u);
}

TEST(HeaderBandTables, RefusesWhatIsNoHeaderBandTable) {
  struct Case {
    std::string name;
    std::function<void(Page&)> change;
  };
  const auto erase_text = [](Page& page, const std::string& text) {
    std::erase_if(page.text_runs, [&](const TextRun& run) { return run.text == text; });
  };
  const std::vector<Case> cases = {
      {"one body line under the band",
       [&](Page& page) {
         for (const char* text : {"beta", "two", "shut"}) erase_text(page, text);
       }},
      {"band painted over its names", [](Page& page) { page.shapes[0].paint_order = 50; }},
      {"a panel 50 tall, not a header band",
       [](Page& page) { page.shapes[0] = FilledRect(100, 100, 400, 150, kGrey, 1); }},
      {"a picture among the body lines",
       [](Page& page) {
         Image image;
         image.left = 300;
         image.top = 118;
         image.width = 20;
         image.height = 20;
         page.images.push_back(image);
       }},
      {"body lines opening in the second column",
       [&](Page& page) {
         erase_text(page, "alpha");
         erase_text(page, "beta");
       }},
      {"two plain names over two columns of running text",
       [&](Page& page) {
         for (const char* text : {"Status", "Notes", "open", "shut"}) erase_text(page, text);
       }},
      {"a value running into the next column's text",
       [](Page& page) {
         for (TextRun& run : page.text_runs) {
           if (run.text == "two") run.width = 90;  // 184 .. 274, over "shut" at 264
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page = BandPage();
    c.change(page);
    const std::size_t runs = page.text_runs.size();
    const Page result = RecognizeHeaderBandTables(page);
    EXPECT_TRUE(result.tables.empty());
    EXPECT_EQ(result.text_runs.size(), runs);
  }
}

}  // namespace
}  // namespace nxpdf::layout
