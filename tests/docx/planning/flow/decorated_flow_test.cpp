/*
 * Checks PlanDecoratedTextFlow, which lifts the text of pages decorated with rules, dots or
 * backgrounds into one story and leaves the remaining shapes on the pages. Decorated() builds a
 * three-page document that is accepted, and a callback alters it for each case. Accepted documents
 * are checked through their text containers and flow order, refused ones by equal dumps before and
 * after. The final tests call the helpers directly: the shape classifiers, the overlap test for
 * run boxes and the row index that narrows down which runs to test.
 */
#include "docx/planning/flow/decorated_flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pipeline_fixture.h"

namespace nxpdf::docx {
namespace {

using test::DumpDocument;
using test::ParagraphOf;
using test::TextAt;

layout::Shape Rectangle(double left, double top, double width, double height, std::uint64_t paint_order) {
  return test::FilledRectangle(left, top, width, height, paint_order);
}

// A filled circle of four curves around (cx, cy), closed.
layout::Shape Dot(double cx, double cy, double radius, std::uint64_t paint_order) {
  layout::Shape shape;
  shape.fills = true;
  shape.left = cx - radius;
  shape.top = cy - radius;
  shape.width = shape.height = 2 * radius;
  shape.paint_order = paint_order;
  // This factor is the usual control distance for drawing a quarter circle with one cubic curve.
  // The fourth curve ends exactly on the starting point, so the path is closed even before its
  // closing step.
  const double k = 0.5523 * radius;
  shape.path = {{layout::kMoveTo, cx + radius, cy},
                {layout::kCurveTo, cx + radius, cy + k, cx + k, cy + radius, cx, cy + radius},
                {layout::kCurveTo, cx - k, cy + radius, cx - radius, cy + k, cx - radius, cy},
                {layout::kCurveTo, cx - radius, cy - k, cx - k, cy - radius, cx, cy - radius},
                {layout::kCurveTo, cx + k, cy - radius, cx + radius, cy - k, cx + radius, cy},
                {layout::kClosePath}};
  return shape;
}

// A two-line body paragraph at `top`, 10 pt, in the column from 72 to 540,
// painted from `paint`.
layout::Paragraph Body(double top, double left = 72.0, std::uint64_t paint = 10) {
  // The lines are 12 pt high and 12 pt apart, so a body paragraph at `top` ends at top + 24. The
  // overlap cases build on this.
  return ParagraphOf({TextAt("A body line that runs on", left, top, 460, 10, paint),
                      TextAt("and ends here.", left, top + 12, 200, 10, paint + 1)});
}

// Three pages of left-aligned paragraphs; page 1 has a heading with a
// 0.5 pt rule under it. Paragraphs are stored out of top order on page 2.
//
//   page 1:  Heading (bold loose run) at 72      page 2: Body 72     page 3: Body 72
//            ---- rule at 90 ----                        Body 130
//            Body 100, Body 140
Document Decorated(const std::function<void(Document&)>& change = {}) {
  Document document;
  for (int i = 0; i < 3; ++i) document.pages.emplace_back();
  auto& p1 = document.pages[0];
  layout::TextRun heading = TextAt("Annual report", 72, 72, 150, 14, 5);
  heading.bold = true;
  p1.text_runs.push_back(heading);
  p1.shapes.push_back(Rectangle(72, 90, 468, 0.5, 6));
  p1.paragraphs = {Body(100, 72, 10), Body(140, 72, 20)};
  // The storage order is reversed on purpose: 130 comes before 72, while the paint orders 40 and
  // 30 follow the reading order. The story must come out sorted.
  document.pages[1].paragraphs = {Body(130, 72, 40), Body(72, 72, 30)};
  document.pages[2].paragraphs = {Body(72, 72, 50)};
  // The change runs last, so it sees the finished document. An empty function is skipped, as
  // calling one would throw.
  if (change) change(document);
  return document;
}

std::vector<std::string> ContainerFirstTexts(const Document& document) {
  std::vector<std::string> texts;
  for (const auto& container : document.document_flow.text_containers) {
    // Each entry reads page:text@top, with the page counted from zero and the top cut to a whole
    // number. Only the first paragraph of a container is shown, so a container must not be empty.
    texts.push_back(std::to_string(container.front().page) + ":" + container.front().paragraph->runs.front().text +
                    "@" + std::to_string(static_cast<int>(container.front().paragraph->top)));
  }
  return texts;
}

TEST(DecoratedFlow, ThreeDecoratedPagesFlowAsOneStory) {
  Document document = PlanDecoratedTextFlow(Decorated());
  const auto& flow = document.document_flow;
  EXPECT_EQ(ContainerFirstTexts(document),
            (std::vector<std::string>{"0:Annual report@72", "0:A body line that runs on@100",
                                      "0:A body line that runs on@140", "1:A body line that runs on@72",
                                      "1:A body line that runs on@130", "2:A body line that runs on@72"}));
  // Three blocks come from the first page (the bold heading counts as one), two from the second
  // and one from the third.
  ASSERT_EQ(flow.flow_order.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(flow.flow_order[i].kind, FlowBlockKind::kTextContainer);
    EXPECT_EQ(flow.flow_order[i].index, i);
    EXPECT_EQ(flow.text_containers[i].size(), 1u);
  }
  // Entries 0 to 2 belong to the first page, so entry 3 is the first one of the second page.
  EXPECT_EQ(flow.flow_order[3].page, 1u);
  // The flow is described but not switched on here: the containers are filled while enabled stays
  // false.
  EXPECT_FALSE(flow.enabled);
  EXPECT_FALSE(flow.story_flow);
  EXPECT_TRUE(flow.discontinuous);
  EXPECT_TRUE(flow.positioned_body);
  EXPECT_EQ(flow.column_count, 1u);
  EXPECT_EQ(flow.top_margin, 72.0);
  EXPECT_EQ(flow.left_margin, 72.0);
  EXPECT_EQ(flow.right_margin, 72.0);
  // The text has moved into the containers. Anything left on a page would exist twice.
  for (const auto& page : document.pages) {
    EXPECT_TRUE(page.paragraphs.empty());
    EXPECT_TRUE(page.text_runs.empty());
  }
  ASSERT_EQ(document.pages[0].shapes.size(), 1u);  // the rule stays
  EXPECT_EQ(document.pages[0].shapes[0].height, 0.5);
}

// Every refusal gives back the document exactly as it came.
TEST(DecoratedFlow, RefusalsLeaveTheDocumentAsItCame) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
  };
  // Several values sit just outside a limit. The paragraph at 100 ends at 124, so a top of 123.4
  // overlaps it by 0.6 pt; a left of 121 is 49 pt in from 72; and 792.06 differs from the other
  // pages by 0.06 pt.
  const std::vector<Case> cases = {
      {"one page", [](Document& d) { d.pages.resize(1); }},
      {"no shape anywhere", [](Document& d) { d.pages[0].shapes.clear(); }},
      {"a loose run that is not bold", [](Document& d) { d.pages[0].text_runs[0].bold = false; }},
      {"a loose run with a box border", [](Document& d) { d.pages[0].text_runs[0].container_border.present = true; }},
      {"a paragraph 0.6 pt above the previous bottom",
       [](Document& d) { d.pages[0].paragraphs[1] = Body(123.4, 72, 20); }},
      {"a paragraph indented 49 pt", [](Document& d) { d.pages[2].paragraphs.push_back(Body(200, 121, 60)); }},
      {"a picture over a run",
       [](Document& d) {
         // The picture covers 100 to 150 across and 75 to 125 down, which cuts into the body lines
         // starting at 72 on that page.
         auto& picture = d.pages[1].images.emplace_back();
         picture.left = 100;
         picture.top = 75;
         picture.width = 50;
         picture.height = 50;
       }},
      {"a white page rectangle painted after a run",
       [](Document& d) {
         // Paint order 70 comes after the page's runs at 30 to 41, so this white rectangle would
         // cover the text and can't be dropped as a background.
         auto shape = Rectangle(0, 0, 612, 792, 70);
         shape.fill_rgb = {255, 255, 255};
         d.pages[1].shapes.push_back(shape);
       }},
      {"a table", [](Document& d) { d.pages[2].tables.emplace_back(); }},
      {"pages of two sizes", [](Document& d) { d.pages[2].height = 792.06; }},
      {"a shape that is neither rule, dot nor panel",
       [](Document& d) { d.pages[2].shapes.push_back(Rectangle(300, 400, 50, 50, 70)); }},
      {"a rule across text", [](Document& d) { d.pages[2].shapes.push_back(Rectangle(72, 78, 468, 1.0, 70)); }},
      {"three paragraphs in all",
       [](Document& d) {
         // One body paragraph remains on each of two pages. With the heading that makes three, one
         // fewer than the four accepted in the next test.
         d.pages.resize(2);
         d.pages[1].paragraphs.resize(1);
         d.pages[0].paragraphs.resize(1);
       }},
  };
  for (const auto& c : cases) {
    Document document = Decorated(c.change);
    const std::string before = DumpDocument(document);
    document = PlanDecoratedTextFlow(std::move(document));
    EXPECT_EQ(DumpDocument(document), before) << c.name;
  }
}

// The edge values just inside the limits are accepted.
TEST(DecoratedFlow, EdgeValuesInsideTheLimitsFlow) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
  };
  // These are the counterparts of the refusals above: 124 - 123.5 = 0.5 pt of overlap, 120 - 72 =
  // 48 pt of indent, and a height difference of 0.05 pt.
  const std::vector<Case> cases = {
      {"0.5 pt above the previous bottom", [](Document& d) { d.pages[0].paragraphs[1] = Body(123.5, 72, 20); }},
      {"indented 48 pt", [](Document& d) { d.pages[2].paragraphs.push_back(Body(200, 120, 60)); }},
      {"four paragraphs over two pages",
       [](Document& d) {
         d.pages.resize(2);
         d.pages[1].paragraphs.resize(1);
       }},
      {"pages 0.05 pt apart", [](Document& d) { d.pages[2].height = 792.05; }},
  };
  for (const auto& c : cases) {
    Document document = PlanDecoratedTextFlow(Decorated(c.change));
    EXPECT_FALSE(document.document_flow.text_containers.empty()) << c.name;
  }
}

// A line behind a matching dot starts a bullet item; the dot leaves the page.
// A dot of another colour marks nothing and stays.
TEST(DecoratedFlow, BulletDotsStartListItems) {
  // The value is the red part of the first dot's colour. Differences of 0 and 4 still match the
  // text, and 5 does not.
  for (const int off : {0, 4, 5}) {
    Document document = Decorated([off](Document& d) {
      auto& page = d.pages[2];
      layout::Paragraph list = ParagraphOf({TextAt("Intro line of the list:", 72, 200, 300, 10, 60),
                                            TextAt("first point", 80, 212, 200, 10, 61),
                                            TextAt("second point", 80, 224, 200, 10, 62)});
      page.paragraphs.push_back(list);
      // Dots 4 pt wide whose left is 8 pt before the text, centred at
      // top + 0.45 x 10.
      auto first = Dot(74, 212 + 4.5, 2, 58);
      first.fill_rgb = {static_cast<std::uint8_t>(off), 0, 0};
      // Only the first dot changes colour. The second always matches, so the last line is a list
      // item in all three rounds.
      page.shapes.push_back(first);
      page.shapes.push_back(Dot(74, 224 + 4.5, 2, 59));
    });
    document = PlanDecoratedTextFlow(std::move(document));
    const auto& containers = document.document_flow.text_containers;
    ASSERT_FALSE(containers.empty()) << off;
    // Five containers come from the first two pages. The third adds the body and the intro, plus
    // one item or two: 9 when the first dot marks its line, otherwise 8.
    const bool marked = off <= 4;
    // Page 3: the body paragraph, the intro, then one or two list items.
    ASSERT_EQ(containers.size(), marked ? 9u : 8u) << off;
    const layout::Paragraph& second_item = containers.back().front().paragraph;
    EXPECT_EQ(second_item.role, "LI");
    EXPECT_EQ(second_item.list_kind, layout::ListKind::kBullet);
    EXPECT_EQ(second_item.list_id, 1);
    // The item starts at the dot's left edge, 74 - 2 = 72, and the indent is the 8 pt from there
    // to the text at 80.
    EXPECT_EQ(second_item.left, 72.0);
    EXPECT_EQ(second_item.list_indent, 8.0);
    ASSERT_EQ(second_item.runs.size(), 1u);
    EXPECT_EQ(second_item.runs[0].text, "second point");
    const layout::Paragraph& before = containers[containers.size() - 2].front().paragraph;
    // A matching dot cuts the paragraph in front of its line. Without one, the line stays with the
    // intro, and the paragraph keeps its ordinary role.
    if (marked) {
      EXPECT_EQ(before.role, "LI") << off;
      EXPECT_EQ(before.runs.size(), 1u);
      EXPECT_TRUE(document.pages[2].shapes.empty());
    } else {
      EXPECT_EQ(before.role, "P");
      EXPECT_EQ(before.runs.size(), 2u);  // intro and the unmarked line
      ASSERT_EQ(document.pages[2].shapes.size(), 1u);
      EXPECT_EQ(document.pages[2].shapes[0].fill_rgb[0], 5);
    }
  }
}

// A labelled paragraph cut at a dotted line keeps its label in its first
// piece only, so the label's text reaches Word once.
TEST(DecoratedFlow, LabelStaysWithTheFirstPiece) {
  Document document = Decorated([](Document& d) {
    auto& page = d.pages[2];
    layout::Paragraph labelled = ParagraphOf({TextAt("Intro line of the list:", 80, 200, 300, 10, 60),
                                              TextAt("first point", 80, 212, 200, 10, 61)});
    labelled.list_kind = layout::ListKind::kLiteralLabels;
    labelled.label_runs.push_back(TextAt("1.", 72, 200, 6, 10, 59));
    page.paragraphs.push_back(labelled);
    // The dot stands beside the second line only, so the cut falls between the two runs and the
    // label at 72 goes with the intro.
    page.shapes.push_back(Dot(74, 212 + 4.5, 2, 58));
  });
  document = PlanDecoratedTextFlow(std::move(document));
  const auto& containers = document.document_flow.text_containers;
  // Page 3: the body paragraph, the labelled intro, the dotted item.
  ASSERT_EQ(containers.size(), 8u);
  // Containers 0 to 4 hold the first two pages and 5 the third page's body, so 6 and 7 are the two
  // pieces.
  EXPECT_EQ(containers[6].front().paragraph->label_runs.size(), 1u);
  EXPECT_EQ(containers[7].front().paragraph->role, "LI");
  EXPECT_TRUE(containers[7].front().paragraph->label_runs.empty());
}

TEST(DecoratedFlow, WhitePageBackgroundPaintedFirstIsRemoved) {
  Document document = Decorated([](Document& d) {
    auto background = Rectangle(0, 0, 612, 792, 1);
    background.fill_rgb = {255, 255, 255};
    d.pages[1].shapes.push_back(background);
  });
  // Paint order 1 is lower than that of each run on the page, so removing the rectangle uncovers
  // nothing. It is checked before planning, because the shape is gone afterwards.
  EXPECT_TRUE(IsWhitePageBackground(document.pages[1], document.pages[1].shapes[0]));
  document = PlanDecoratedTextFlow(std::move(document));
  EXPECT_EQ(document.document_flow.text_containers.size(), 6u);
  EXPECT_TRUE(document.pages[1].shapes.empty());
}

TEST(DecoratedFlow, ShapeClasses) {
  EXPECT_TRUE(IsBulletDot(Dot(10, 10, 2, 1)));
  EXPECT_FALSE(IsBulletDot(Dot(10, 10, 3.5, 1)));  // 7 pt wide
  auto stroked = Dot(10, 10, 2, 1);
  stroked.strokes = true;
  EXPECT_FALSE(IsBulletDot(stroked));
  auto open = Dot(10, 10, 2, 1);
  // Path entry 4 is the last curve. Its end moves from x = 12 to 12.2 while the start stays at 12,
  // and the closing step that follows does not make up for the gap.
  open.path[4].x3 += 0.2;  // ends 0.2 pt from where it began
  EXPECT_FALSE(IsBulletDot(open));
  EXPECT_FALSE(IsBulletDot(Rectangle(0, 0, 4, 4, 1)));
  EXPECT_TRUE(IsStraightPath(Rectangle(0, 0, 4, 4, 1).path));
  EXPECT_FALSE(IsStraightPath(Dot(10, 10, 2, 1).path));

  layout::Page page;
  auto white = Rectangle(0, 0, 612, 792, 1);
  white.fill_rgb = {255, 255, 255};
  EXPECT_TRUE(IsWhitePageBackground(page, white));
  auto grey = white;
  // One channel off by a single step is enough: the background has to be exactly white.
  grey.fill_rgb = {254, 255, 255};
  EXPECT_FALSE(IsWhitePageBackground(page, grey));
  // 600 of 792 pt is about 76 % of the height.
  auto small = Rectangle(0, 0, 612, 600, 1);
  small.fill_rgb = {255, 255, 255};
  EXPECT_FALSE(IsWhitePageBackground(page, small));  // under 80 % of the height
  // The run and the rectangle share paint order 1, and this tie counts against the background. The
  // page had no runs until now, which is why the same rectangle passed above.
  page.text_runs.push_back(TextAt("x", 10, 10, 5, 10, 1));  // painted no later
  EXPECT_FALSE(IsWhitePageBackground(page, white));
}

TEST(DecoratedFlow, RunBoxOverlapShrinksTheRunByAQuarterPoint) {
  const layout::TextRun run = TextAt("x", 100, 100, 50, 10);  // 100..150 x 100..112
  // The run's right edge shrinks from 150 to 149.75, and a box that merely touches it does not
  // overlap. The bottom works the same way, from 112 to 111.75.
  EXPECT_FALSE(OverlapsRunBox(149.75, 100, 10, 12, run));
  EXPECT_TRUE(OverlapsRunBox(149.7, 100, 10, 12, run));
  EXPECT_FALSE(OverlapsRunBox(100, 111.75, 10, 5, run));
  EXPECT_TRUE(OverlapsRunBox(100, 111.7, 10, 5, run));
}

// The overlap tests meet only the runs level with the box, and report exactly
// what testing every run reports.
TEST(DecoratedFlow, RunRowsTestOnlyRunsThatOverlapVertically) {
  std::vector<layout::TextRun> runs;
  runs.reserve(60002);
  for (int line = 0; line < 600; ++line) {
    for (int k = 0; k < 100; ++k) runs.push_back(TextAt("w", 5.0 * k, 1.2 * line, 4.0, 1.0));
  }
  layout::TextRun tall = TextAt("tall", 0, 10, 5, 10);
  // An infinite height reaches every box further down, so the index must offer this run for rows
  // far from its top.
  tall.height = std::numeric_limits<double>::infinity();
  runs.push_back(tall);
  // Ordered comparisons with NaN are false, and such a value can upset a sort. The index has to
  // cope with it and still agree with the direct test.
  layout::TextRun lost = TextAt("nan", 0, std::numeric_limits<double>::quiet_NaN(), 5, 10);
  runs.push_back(lost);
  std::vector<const layout::TextRun*> pointers;
  // Pointers are taken once all runs are in place; a later push_back could move them and leave the
  // index pointing at freed memory.
  for (const auto& run : runs) pointers.push_back(&run);
  const RunRows rows(pointers);
  // A box one line high meets a few lines of 100 runs, not 60,000 runs.
  EXPECT_LE(rows.CountCandidates(360.0, 1.2), 400u);

  // The fixed seed repeats the same boxes on each run of a given build. Their origins reach
  // slightly past the text, which covers about 0 to 499 across and 0 to 720 down, so misses and
  // edges occur too.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(-10, 510), y(-10, 730), size(0, 30);
  for (int trial = 0; trial < 200; ++trial) {
    const double bx = x(random), by = y(random), bw = size(random), bh = size(random);
    std::set<const layout::TextRun*> every, indexed;
    for (const auto& run : runs) {
      if (OverlapsRunBox(bx, by, bw, bh, run)) every.insert(&run);
    }
    // Candidates are chosen by vertical position alone, so the callback still has to apply the
    // full overlap test.
    rows.ForEachVerticalCandidate(by, bh, [&](const layout::TextRun& run) {
      if (OverlapsRunBox(bx, by, bw, bh, run)) indexed.insert(&run);
    });
    // Sets of addresses compare which runs were found, not the order in which they were visited,
    // so the index may visit runs in an order of its own.
    ASSERT_EQ(indexed, every) << bx << ' ' << by << ' ' << bw << ' ' << bh;
  }
}

}  // namespace
}  // namespace nxpdf::docx
