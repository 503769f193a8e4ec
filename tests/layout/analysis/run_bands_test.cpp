// Column gutters: which pages have them, where they start and end, and what
// the queries answer. Every expected band is worked out by hand from the
// fixture's coordinates (10-point runs, lines 12 points apart, a run's
// bottom at top + 10).
#include "layout/analysis/run_bands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/layout_page.h"

namespace nxpdf::layout {
namespace {

constexpr double kSize = 10.0;

TextRun BandRun(double left, double right, double top) { return test::RunOver(left, right, top, kSize, kSize); }

double LineTop(int line) { return 100.0 + 12.0 * line; }

// Lines [first, end) of two columns, x 72..272 and 292..492 (a 20-point
// gutter centred on 282).
void AddTwoColumnLines(Page& page, int first, int end) {
  for (int line = first; line < end; ++line) {
    page.text_runs.push_back(BandRun(72.0, 272.0, LineTop(line)));
    page.text_runs.push_back(BandRun(292.0, 492.0, LineTop(line)));
  }
}

// The gutter band over lines [first, last].
RunBand Gutter(int first, int last) {
  const auto lines = static_cast<std::uint64_t>(last - first + 1);
  return {272.0, 292.0, LineTop(first), LineTop(last) + kSize, lines, lines, lines};
}

void ExpectBands(const std::vector<RunBand>& actual, const std::vector<RunBand>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(actual[i].left, expected[i].left);
    EXPECT_DOUBLE_EQ(actual[i].right, expected[i].right);
    EXPECT_DOUBLE_EQ(actual[i].top, expected[i].top);
    EXPECT_DOUBLE_EQ(actual[i].bottom, expected[i].bottom);
    EXPECT_EQ(actual[i].lines_left, expected[i].lines_left);
    EXPECT_EQ(actual[i].lines_right, expected[i].lines_right);
    EXPECT_EQ(actual[i].vertical_rules, expected[i].vertical_rules);
  }
}

Image Picture(double left, double top, double width, double height) {
  Image image;
  image.left = left;
  image.top = top;
  image.width = width;
  image.height = height;
  return image;
}

TEST(RunBands, GuttersOfPages) {
  struct Case {
    std::string name;
    std::function<void(Page&)> build;
    std::vector<RunBand> bands;
  };
  const std::vector<Case> cases = {
      {"one column of full lines", [](Page& page) {
         for (int line = 0; line < 10; ++line) page.text_runs.push_back(BandRun(72.0, 492.0, LineTop(line)));
       }, {}},
      {"two columns", [](Page& page) { AddTwoColumnLines(page, 0, 10); }, {Gutter(0, 9)}},
      {"two columns of only two lines", [](Page& page) { AddTwoColumnLines(page, 0, 2); }, {}},
      // The heading on line 4 crosses the gutter: the columns above and
      // below it make a band each.
      {"a heading across both columns", [](Page& page) {
         AddTwoColumnLines(page, 0, 4);
         page.text_runs.push_back(BandRun(72.0, 492.0, LineTop(4)));
         AddTwoColumnLines(page, 5, 9);
       }, {Gutter(0, 3), Gutter(5, 8)}},
      // Three lines on each side are needed; the column lines after the
      // heading are only two.
      {"a heading leaving two lines below", [](Page& page) {
         AddTwoColumnLines(page, 0, 4);
         page.text_runs.push_back(BandRun(72.0, 492.0, LineTop(4)));
         AddTwoColumnLines(page, 5, 7);
       }, {Gutter(0, 3)}},
      // A picture over the gutter beside line 4 splits the band there.
      {"a picture across the gutter", [](Page& page) {
         AddTwoColumnLines(page, 0, 4);
         AddTwoColumnLines(page, 5, 9);
         page.images.push_back(Picture(262.0, LineTop(4), 40.0, 10.0));
       }, {Gutter(0, 3), Gutter(5, 8)}},
      {"a picture one point high", [](Page& page) {
         AddTwoColumnLines(page, 0, 9);
         page.images.push_back(Picture(262.0, LineTop(4) + 11.0, 40.0, 1.0));
       }, {Gutter(0, 8)}},
      // A short block in the left column (lines 3 to 5, ending at 232)
      // leaves a wider gap than the gutter. Below line 5 the columns' lines
      // no longer share baselines, so each cluster has three gaps. The
      // wider channel over three lines must not replace the gutter of all
      // twenty: its lines are a gutter's too.
      {"a short wider gap inside a long gutter", [](Page& page) {
         AddTwoColumnLines(page, 0, 3);
         for (int line = 3; line < 6; ++line) {
           page.text_runs.push_back(BandRun(72.0, 232.0, LineTop(line)));
           page.text_runs.push_back(BandRun(292.0, 492.0, LineTop(line)));
         }
         for (int line = 6; line < 20; ++line) {
           page.text_runs.push_back(BandRun(72.0, 272.0, LineTop(line)));
           page.text_runs.push_back(BandRun(292.0, 492.0, LineTop(line) + 6.0));
         }
       }, {{272.0, 292.0, LineTop(0), LineTop(19) + 6.0 + kSize, 20, 20, 3}}},
      // A paragraph's short last line above a table (line 1, ending at 200,
      // below a full line) and a line below the table that starts past the
      // gutter (line 6, above a full line) belong to their full lines: the
      // band is the table's lines alone, so the paragraph's line is not cut
      // off from the lines above it.
      {"one-sided lines next to lines across the channel", [](Page& page) {
         page.text_runs.push_back(BandRun(72.0, 492.0, LineTop(0)));
         page.text_runs.push_back(BandRun(72.0, 200.0, LineTop(1)));
         AddTwoColumnLines(page, 2, 6);
         page.text_runs.push_back(BandRun(300.0, 492.0, LineTop(6)));
         page.text_runs.push_back(BandRun(72.0, 492.0, LineTop(7)));
       }, {{272.0, 292.0, LineTop(2), LineTop(5) + kSize, 5, 5, 4}}},
      // With no full line next to them, the same lines are the channel's.
      {"one-sided lines at the ends of a channel", [](Page& page) {
         page.text_runs.push_back(BandRun(72.0, 200.0, LineTop(1)));
         AddTwoColumnLines(page, 2, 6);
         page.text_runs.push_back(BandRun(300.0, 492.0, LineTop(6)));
       }, {{272.0, 292.0, LineTop(1), LineTop(6) + kSize, 5, 5, 4}}},
      // Between lines across the gutter, a one-sided line stays in its band.
      {"a one-sided line inside a channel", [](Page& page) {
         AddTwoColumnLines(page, 0, 3);
         page.text_runs.push_back(BandRun(72.0, 200.0, LineTop(3)));
         AddTwoColumnLines(page, 4, 7);
       }, {{272.0, 292.0, LineTop(0), LineTop(6) + kSize, 7, 6, 6}}},
      // Runs of paragraphs and list labels count like the page's own.
      {"paragraph and label runs", [](Page& page) {
         Paragraph left_column, right_column;
         for (int line = 0; line < 5; ++line) {
           left_column.runs.push_back(BandRun(72.0, 272.0, LineTop(line)));
           right_column.label_runs.push_back(BandRun(292.0, 300.0, LineTop(line)));
           right_column.runs.push_back(BandRun(302.0, 492.0, LineTop(line)));
         }
         page.paragraphs = {left_column, right_column};
       }, {Gutter(0, 4)}},
      // Rotated and empty runs are no text of a line.
      {"rotated and empty runs", [](Page& page) {
         AddTwoColumnLines(page, 0, 5);
         TextRun rotated = BandRun(200.0, 400.0, LineTop(2));
         rotated.rotation = 90.0;
         TextRun empty = BandRun(200.0, 400.0, LineTop(3));
         empty.text.clear();
         page.text_runs.push_back(rotated);
         page.text_runs.push_back(empty);
       }, {Gutter(0, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.width = 600.0;
    page.height = 800.0;
    c.build(page);
    const PageRunBands bands = BuildRunBands(page);
    EXPECT_EQ(bands.width, 600.0);
    EXPECT_EQ(bands.height, 800.0);
    ExpectBands(bands.bands, c.bands);
    // The paragraph step hands over the loose runs' baselines it read
    // already; the bands must not change.
    std::vector<double> baselines;
    for (const TextRun& run : page.text_runs) baselines.push_back(EffectiveBaseline(run));
    ExpectBands(BuildRunBands(page, baselines).bands, c.bands);
  }
}

// Gaps at many x positions, each its own cluster, cost clusters × gaps to
// cluster and clusters × lines to build: past the budget the page gets no
// band at all, not the bands found before it ran out. The staircase of
// one-gap lines starts 11 lines below the columns, far enough (more than 4
// line sizes) to close the gutter's band, and gives no band of its own: no
// gap x has three lines with text right of it.
TEST(RunBands, PagesBeyondTheExaminationBudgetGetNoBands) {
  const auto page_with_staircase = [](int steps) {
    Page page;
    AddTwoColumnLines(page, 0, 10);
    for (int i = 0; i < steps; ++i) {
      const double c = 50.0 + 16.0 * i;
      page.text_runs.push_back(BandRun(0.0, c, LineTop(20 + i)));
      page.text_runs.push_back(BandRun(c + 10.0, c + 70.0, LineTop(20 + i)));
    }
    return page;
  };
  // 1,000 one-gap clusters: about 0.5 million cluster visits and 3 million
  // line examinations, within the budget.
  const PageRunBands within = BuildRunBands(page_with_staircase(1000));
  ExpectBands(within.bands, {Gutter(0, 9)});
  // 3,000 clusters: 4.5 million cluster visits alone.
  EXPECT_TRUE(BuildRunBands(page_with_staircase(3000)).bands.empty());
}

TEST(RunBands, IsBandBlockedAt) {
  Page page;
  page.images.push_back(Picture(100.0, 100.0, 50.0, 20.0));
  LayoutTable table;
  table.left = 300.0;
  table.top = 100.0;
  table.width = 100.0;
  table.height = 50.0;
  page.tables.push_back(table);
  LayoutAttachment attachment;
  attachment.left = 500.0;
  attachment.top = 100.0;
  attachment.width = 20.0;
  attachment.height = 1.0;  // too low to block
  page.attachments.push_back(attachment);
  struct Case {
    double x, y0, y1;
    bool blocked;
  };
  for (const Case& c : std::vector<Case>{{125.0, 90.0, 110.0, true},
                                         {100.0, 90.0, 110.0, false},   // on the picture's edge
                                         {125.0, 120.0, 130.0, false},  // below it, touching
                                         {125.0, 80.0, 100.0, false},   // above it, touching
                                         {350.0, 140.0, 160.0, true},
                                         {510.0, 90.0, 110.0, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y0 << " " << c.y1);
    EXPECT_EQ(IsBandBlockedAt(page, c.x, c.y0, c.y1), c.blocked);
  }
}

TEST(RunBands, Queries) {
  PageRunBands bands;
  bands.width = 600.0;
  // Centres 200 and 400 over y 100..300, centre 300 over y 400..500.
  bands.bands = {{190.0, 210.0, 100.0, 300.0, 3, 3, 3},
                 {390.0, 410.0, 100.0, 300.0, 3, 3, 3},
                 {290.0, 310.0, 400.0, 500.0, 3, 3, 3}};
  EXPECT_TRUE(HasBandAt(bands, 150.0, 100.0, 250.0));
  EXPECT_TRUE(HasBandAt(bands, 150.0, 250.0, 100.0));
  EXPECT_FALSE(HasBandAt(bands, 150.0, 200.0, 250.0));  // centre on x1
  EXPECT_FALSE(HasBandAt(bands, 150.0, 100.0, 200.0));  // centre on x2
  EXPECT_FALSE(HasBandAt(bands, 350.0, 100.0, 500.0));  // between the bands' rows
  EXPECT_TRUE(HasBandAt(bands, 300.0, 100.0, 250.0));   // on the band's bottom

  EXPECT_EQ(NearestBandCentres(bands, 300.0, 200.0), std::make_pair(200.0, 400.0));
  EXPECT_EQ(NearestBandCentres(bands, 400.0, 200.0), std::make_pair(200.0, 400.0));
  EXPECT_EQ(NearestBandCentres(bands, 100.0, 200.0), std::make_pair(0.0, 200.0));
  EXPECT_EQ(NearestBandCentres(bands, 450.0, 200.0), std::make_pair(400.0, 600.0));
  EXPECT_EQ(NearestBandCentres(bands, 300.0, 350.0), std::make_pair(0.0, 600.0));

  EXPECT_EQ(CountBandCentresUpTo(bands, 400.0, 200.0), 2u);
  EXPECT_EQ(CountBandCentresUpTo(bands, 399.0, 200.0), 1u);
  EXPECT_EQ(CountBandCentresUpTo(bands, 1000.0, 350.0), 0u);
  EXPECT_EQ(CountBandCentresUpTo(bands, 1000.0, 450.0), 1u);
}

}  // namespace
}  // namespace nxpdf::layout
