// Web addresses stacked in a shaded box, one paragraph per line, join into
// one paragraph. Pitches and boxes are worked out by hand: size 10, lines
// 14 pt apart, a box from (40, 90) to (340, 200).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layout/analysis/structure/boxed_urls.h"
#include "paragraph_fixtures.h"

namespace nxpdf::layout {
namespace {

using testing::Rectangle;
using testing::RunTexts;
using testing::Word;

Paragraph OneLine(std::string text, double top, double left = 50.0) {
  Paragraph paragraph;
  paragraph.runs.push_back(Word(std::move(text), left, top, 200.0, 1));
  paragraph.left = left;
  paragraph.top = top;
  paragraph.width = 200.0;
  paragraph.height = 12.0;
  return paragraph;
}

Page AddressPage() {
  Page page;
  page.shapes.push_back(Rectangle(40.0, 90.0, 300.0, 110.0, 1));
  page.paragraphs.push_back(OneLine("Caption below the box", 300.0));
  page.paragraphs.push_back(OneLine("https://example.org/a", 100.0));
  page.paragraphs.push_back(OneLine("http://example.org/b", 114.0));
  page.paragraphs.push_back(OneLine("https://example.org/c", 128.0));
  return page;
}

TEST(BoxedUrlLinesTest, StackInAShadedBoxBecomesOneParagraphFirstInTheList) {
  const Page page = MergeBoxedUrlLines(AddressPage());
  ASSERT_EQ(page.paragraphs.size(), 2u);
  const Paragraph& merged = page.paragraphs[0];
  EXPECT_EQ(RunTexts(merged.runs),
            (std::vector<std::string>{"https://example.org/a", "http://example.org/b", "https://example.org/c"}));
  EXPECT_DOUBLE_EQ(merged.left, 50.0);
  EXPECT_DOUBLE_EQ(merged.top, 100.0);
  EXPECT_DOUBLE_EQ(merged.width, 200.0);
  EXPECT_DOUBLE_EQ(merged.height, 40.0);  // 128 + 12 - 100
  EXPECT_EQ(RunTexts(page.paragraphs[1].runs), (std::vector<std::string>{"Caption below the box"}));
}

TEST(BoxedUrlLinesTest, WhatKeepsTheStackApart) {
  struct Case {
    const char* name;
    std::function<void(Page&)> change;
    bool merged;
  };
  const Case cases[] = {
      {"as given", [](Page&) {}, true},
      {"given bottom up", [](Page& p) { std::swap(p.paragraphs[1], p.paragraphs[3]); }, true},
      {"fourth line two pitches lower", [](Page& p) { p.paragraphs.push_back(OneLine("https://d", 156.0)); }, true},
      {"fourth line 1.5 pitches lower", [](Page& p) { p.paragraphs.push_back(OneLine("https://d", 149.0)); }, false},
      {"stroked box", [](Page& p) { p.shapes[0].strokes = true; }, false},
      {"box with a curve", [](Page& p) { p.shapes[0].path[2].kind = kCurveTo; }, false},
      {"box of six elements", [](Page& p) { p.shapes[0].path.push_back({kClosePath}); }, false},
      {"no box", [](Page& p) { p.shapes.clear(); }, false},
      {"box ends above the second line", [](Page& p) { p.shapes[0].height = 35.0; }, false},
      {"only one address",
       [](Page& p) { p.paragraphs.erase(p.paragraphs.begin() + 2, p.paragraphs.end()); }, false},
      {"list items", [](Page& p) {
         for (Paragraph& paragraph : p.paragraphs) paragraph.list_kind = layout::ListKind::kBullet;
       }, false},
      {"overlapping caption", [](Page& p) { p.paragraphs[0].top = 130.0; }, false},
      {"one line in another font", [](Page& p) { p.paragraphs[2].runs[0].font_family = "Courier"; }, false},
      {"one line 0.2 larger", [](Page& p) { p.paragraphs[3].runs[0].font_size = 10.2; }, false},
      {"one line indented by 1", [](Page& p) {
         p.paragraphs[3].left = 51.0;
         p.paragraphs[3].runs[0].left = 51.0;
       }, false},
      {"lines 9 apart (less than the size)", [](Page& p) {
         p.paragraphs[2].top = p.paragraphs[2].runs[0].top = 109.0;
         p.paragraphs[3].top = p.paragraphs[3].runs[0].top = 118.0;
       }, false},
  };
  for (const Case& c : cases) {
    Page page = AddressPage();
    c.change(page);
    const std::size_t before = page.paragraphs.size();
    const Page after = MergeBoxedUrlLines(std::move(page));
    EXPECT_EQ(after.paragraphs.size() < before, c.merged) << c.name;
  }
}

TEST(BoxedUrlLinesTest, EveryLineOfACandidateStartsWithAnAddress) {
  struct Case {
    const char* name;
    double second_line_left;
    const char* second_line;
    bool merged;
  };
  // The first address paragraph gets a second line 14 below (a pitch).
  const Case cases[] = {{"address", 50.0, "https://example.org/a2", true},
                        {"address 0.5 in", 50.5, "https://example.org/a2", true},
                        {"address 0.6 in", 50.6, "https://example.org/a2", false},
                        {"plain text", 50.0, "see also", false}};
  for (const Case& c : cases) {
    Page page;
    page.shapes.push_back(Rectangle(40.0, 90.0, 300.0, 110.0, 1));
    Paragraph two = OneLine("https://example.org/a", 100.0);
    two.runs.push_back(Word(c.second_line, c.second_line_left, 114.0, 150.0, 2));
    two.height = 26.0;
    page.paragraphs.push_back(two);
    page.paragraphs.push_back(OneLine("https://example.org/b", 128.0));
    EXPECT_EQ(MergeBoxedUrlLines(std::move(page)).paragraphs.size() == 1, c.merged) << c.name;
  }
}

TEST(BoxedUrlLinesTest, SpentBudgetLeavesTheRemainingBoxes) {
  // Empty shaded boxes before the real one, each looked at against every
  // paragraph: 2,001 paragraphs × 1,990 boxes stays under 4,000,000
  // examinations, × 2,000 boxes does not.
  for (const auto& [boxes, merged] : {std::pair{1990, true}, std::pair{2000, false}}) {
    Page page = AddressPage();
    for (int k = 0; k < 1997; ++k) page.paragraphs.push_back(OneLine("far away", 400.0 + k));
    Shape real = page.shapes[0];
    page.shapes.assign(static_cast<std::size_t>(boxes), Rectangle(500.0, 10.0, 20.0, 20.0, 1));
    page.shapes.push_back(real);
    ASSERT_EQ(page.paragraphs.size(), 2001u);
    EXPECT_EQ(MergeBoxedUrlLines(std::move(page)).paragraphs.size() == 1999u, merged) << boxes;
  }
  EXPECT_EQ(MergeBoxedUrlLines(AddressPage(), 0).paragraphs.size(), 4u);
}

}  // namespace
}  // namespace nxpdf::layout
