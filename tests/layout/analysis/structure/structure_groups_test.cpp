// Pass C on small pages: the structure element a tagged run belongs to,
// tagged block elements becoming paragraphs, outline-stroked text becoming
// bold, and the whole pass over tagged and untagged text. Boxes and
// groupings are worked out by hand per case.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "layout/analysis/structure/structure_groups.h"
#include "paragraph_fixtures.h"

namespace nxpdf::layout {
namespace {

using testing::ParagraphTexts;
using testing::Rectangle;
using testing::RunTexts;
using testing::Tag;
using testing::Word;
using Texts = std::vector<std::vector<std::string>>;

// A path lists the innermost element first. The first block element found decides: in "P in a
// cell" the id 4 and order 9 come from the P, while the role TD comes from the cell around it. A P
// without an id falls back to its cell (id 6, order 1) but not to an outer P, so P, Div 3, P 8
// gives no key. List items and list bodies report the role P.
TEST(FindStructureElementTagTest, PicksTheBlockElementOfTheRun) {
  struct Case {
    const char* name;
    std::vector<StructureTag> path;
    // nullopt expects no key at all; role and order are then not compared.
    std::optional<std::uint32_t> id;
    std::string role;
    std::uint64_t order = 0;
  };
  const Case cases[] = {
      {"P in a cell", {Tag("P", 4, 9), Tag("TD", 2, 8), Tag("TR", 1), Tag("Table", 5)}, 4, "TD", 9},
      {"cell without a block", {Tag("Span", 0), Tag("TH", 3, 2), Tag("TR", 1)}, 3, "TH", 2},
      {"id-less P in an id-less cell", {Tag("P", 0), Tag("TD", 0)}, std::nullopt, ""},
      {"id-less P in a cell", {Tag("P", 0), Tag("TD", 6, 1)}, 6, "TD", 1},
      {"innermost block without id", {Tag("P", 0), Tag("Div", 3), Tag("P", 8)}, std::nullopt, ""},
      {"heading under a span", {Tag("Span", 5), Tag("H1", 6, 3)}, 6, "H1", 3},
      {"list item only", {Tag("LI", 7, 4)}, 7, "P", 4},
      {"list body in an item", {Tag("LBody", 0), Tag("LI", 7, 4), Tag("L", 2)}, 7, "P", 4},
      {"list item without id", {Tag("LI", 0)}, std::nullopt, ""},
      {"caption", {Tag("Caption", 11, 5), Tag("Figure", 10)}, 11, "Caption", 5},
      {"lower-case p is no block", {Tag("p", 11)}, std::nullopt, ""},
      {"untagged", {}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    TextRun run = Word("text", 10.0, 10.0, 20.0, 1);
    run.semantic_path = c.path;
    const std::optional<StructureGroupKey> key = FindStructureElementTag(run);
    // ASSERT leaves the whole test on a mismatch, which keeps the lines below from reading an
    // empty key or an empty expected id.
    ASSERT_EQ(key.has_value(), c.id.has_value()) << c.name;
    if (!key) continue;
    EXPECT_EQ(key->element_id, *c.id) << c.name;
    EXPECT_EQ(key->role, c.role) << c.name;
    EXPECT_EQ(key->structure_order, c.order) << c.name;
  }
}

// Builds an ordinary word and then gives it a structure path, innermost element first, so a tagged
// run differs from an untagged one in nothing but semantic_path.
TextRun Tagged(std::string text, double left, double top, double width, std::uint64_t paint,
               std::vector<StructureTag> path) {
  TextRun run = Word(std::move(text), left, top, width, paint);
  run.semantic_path = std::move(path);
  return run;
}

TEST(GroupStructureElementsTest, TaggedBlocksBecomeParagraphsInElementOrder) {
  Page page;
  // A two-line P (id 3) given out of reading order, an H1 (id 2), a cell
  // paragraph (id 9) and an untagged run.
  page.text_runs = {
      Tagged("second line", 50.0, 134.0, 100.0, 4, {Tag("P", 3, 20)}),
      Tagged("Heading", 50.0, 80.0, 120.0, 1, {Tag("H1", 2, 10)}),
      Word("loose", 400.0, 400.0, 30.0, 6),
      Tagged("first", 50.0, 120.0, 40.0, 3, {Tag("Span", 0), Tag("P", 3, 20)}),
      Tagged("line", 95.0, 120.0, 40.0, 2, {Tag("P", 3, 20)}),
      Tagged("cell", 300.0, 200.0, 40.0, 5, {Tag("P", 9, 30), Tag("TD", 8, 29), Tag("TR", 7)}),
  };
  const Page result = GroupStructureElements(std::move(page));
  // Inside the P the runs come out by position, not by paint order or input order: "first" (left
  // 50, painted 3) precedes "line" (left 95, painted 2), and "second line" follows because its top
  // is 14 lower.
  EXPECT_EQ(ParagraphTexts(result), (Texts{{"Heading"}, {"first", "line", "second line"}, {"cell"}}));
  ASSERT_EQ(result.paragraphs.size(), 3u);
  const Paragraph& heading = result.paragraphs[0];
  EXPECT_EQ(heading.role, "H1");
  EXPECT_EQ(heading.structure_order, 10u);
  const Paragraph& body = result.paragraphs[1];
  EXPECT_EQ(body.role, "P");
  EXPECT_EQ(body.structure_order, 20u);
  EXPECT_EQ(body.is_table_cell, 0);
  EXPECT_DOUBLE_EQ(body.left, 50.0);
  EXPECT_DOUBLE_EQ(body.top, 120.0);
  // The right edges are 90, 135 and 150, so the union reaches from 50 to 150.
  EXPECT_DOUBLE_EQ(body.width, 100.0);
  EXPECT_DOUBLE_EQ(body.height, 26.0);  // 134 + 12 - 120
  // The paragraph takes the smallest paint order of its runs 4, 3 and 2.
  EXPECT_EQ(body.paint_order, 2u);
  // The element is the P with id 9, but the enclosing TD gives the role and sets the table cell
  // flag.
  EXPECT_EQ(result.paragraphs[2].role, "TD");
  EXPECT_EQ(result.paragraphs[2].is_table_cell, 1);
  // Runs that went into a paragraph leave text_runs. The untagged word has no neighbour to form a
  // paragraph with and stays behind as a run.
  EXPECT_EQ(RunTexts(result.text_runs), (std::vector<std::string>{"loose"}));
}

TEST(GroupStructureElementsTest, ElementsThatCannotBeCleanParagraphsKeepTheirRuns) {
  struct Case {
    const char* name;
    std::function<void(TextRun&, TextRun&)> change;
    bool paragraph;
    double left = 50.0;
    // The default is the union of the boxes 50..90 and 110..150. Starting at -0.5 the left edge is
    // cut to 0, giving 150 - 0 = 150; 0.9 past the page width of 612 the right edge is kept,
    // giving 612.9 - 50 = 562.9. With a blank second run the box shrinks to "first" alone, 40
    // wide.
    double width = 100.0;
  };
  const Case cases[] = {
      {"clean", [](TextRun&, TextRun&) {}, true},
      {"other structure order", [](TextRun&, TextRun& b) { b.semantic_path[0].structure_order = 2; }, false},
      {"rotated 0.6 degree", [](TextRun&, TextRun& b) { b.rotation = 0.6; }, false},
      {"rotated 0.5 degree", [](TextRun&, TextRun& b) { b.rotation = 0.5; }, true},
      {"empty underlined run", [](TextRun&, TextRun& b) {
         // Empty text with an underline blocks the element, whereas the run of spaces in the last
         // case merely drops out of the box.
         b.text.clear();
         b.underline = true;
       }, false},
      {"annotation text", [](TextRun&, TextRun& b) { b.is_annotation_text = true; }, false},
      {"zero height", [](TextRun&, TextRun& b) { b.height = 0.0; }, false},
      {"1.5 beyond the right edge", [](TextRun&, TextRun& b) { b.left = 612.0 + 1.5 - b.width; }, false},
      {"0.9 beyond the right edge", [](TextRun&, TextRun& b) { b.left = 612.0 + 0.9 - b.width; }, true, 50.0,
       562.9},
      {"starts at -0.5", [](TextRun& a, TextRun&) { a.left = -0.5; }, true, 0.0, 150.0},
      {"blank run in the element", [](TextRun&, TextRun& b) { b.text = "   "; }, true, 50.0, 40.0},
  };
  for (const Case& c : cases) {
    Page page;
    TextRun a = Tagged("first", 50.0, 100.0, 40.0, 1, {Tag("P", 3, 1)});
    TextRun b = Tagged("second", 110.0, 100.0, 40.0, 2, {Tag("P", 3, 1)});
    // The change has to come before the runs are copied into the page on the next line.
    c.change(a, b);
    page.text_runs = {a, b};
    const Page result = GroupStructureElements(std::move(page));
    // The pass also builds paragraphs from untagged text, so finding some paragraph is not enough;
    // structure order 1 shows that it came from the tagged element.
    const bool tagged = !result.paragraphs.empty() && result.paragraphs[0].structure_order == 1;
    EXPECT_EQ(tagged, c.paragraph) << c.name;
    if (tagged) {
      EXPECT_NEAR(result.paragraphs[0].left, c.left, 1e-9) << c.name;
      EXPECT_NEAR(result.paragraphs[0].width, c.width, 1e-9) << c.name;
    }
  }
}

// A red word at (100, 100), 60 × 12, size 10, painted fifth, with six
// glyph outlines side by side painted 6 to 11 in its colour.
struct OutlinePage {
  // Cases change this page by index: shapes[0] to shapes[5] are the outlines from left to right,
  // and shapes[6] is the rule.
  Page page;
  OutlinePage() {
    TextRun run = Word("Strong", 100.0, 100.0, 60.0, 5);
    run.fill_color = {200, 0, 0};
    page.text_runs.push_back(run);
    for (int k = 0; k < 6; ++k) {
      // The boxes run from x = 100 to 160 and from y = 101 to 110, inside the word's 100..160 by
      // 100..112. Paint orders 6 to 11 follow the word's 5 without a gap, which the match depends
      // on.
      Shape glyph = Rectangle(100.0 + 10.0 * k, 101.0, 10.0, 9.0, 6 + k);
      glyph.fills = false;
      glyph.strokes = true;
      glyph.stroke_rgb = {200, 0, 0};
      glyph.stroke_width = 0.3;
      page.shapes.push_back(glyph);
    }
    // This takes the next paint order after the last outline, so it tests that the search stops
    // there and leaves other shapes alone.
    Shape rule = Rectangle(0.0, 300.0, 600.0, 1.0, 12);
    page.shapes.push_back(rule);
  }
};

// The outlines are tied to the word by paint order, starting right after the run, and must agree
// with it in colour and with each other in pen width. Each case spoils one condition and expects
// the run to stay plain. For "outline beyond the word" the last box becomes 150..162, past the
// word's right edge at 160.
TEST(OutlineBoldTest, StrokedCopyOfTheTextMakesItBold) {
  struct Case {
    const char* name;
    std::function<void(Page&)> change;
    bool bold;
  };
  const Case cases[] = {
      {"six outlines", [](Page&) {}, true},
      {"dashed outline", [](Page& p) { p.shapes[0].dash = {2.0, 1.0}; }, false},
      {"outline also filled", [](Page& p) { p.shapes[0].fills = true; }, false},
      {"outline in another colour", [](Page& p) { p.shapes[0].stroke_rgb = {0, 0, 200}; }, false},
      {"second outline with another pen", [](Page& p) { p.shapes[1].stroke_width = 0.5; }, false},
      {"outline with four path elements", [](Page& p) { p.shapes[0].path.pop_back(); }, false},
      {"outline beyond the word", [](Page& p) { p.shapes[5].width = 12.0; }, false},
      {"only four outlines (under 70 %)", [](Page& p) {
         // With these two painted much later, the outlines following the run cover 40 of its 60
         // pt, about 67 %.
         p.shapes[4].paint_order = 40;
         p.shapes[5].paint_order = 41;
       }, false},
      {"gap after the word", [](Page& p) {
         // The outlines now start at 7, so nothing is painted at 6, directly after the run's 5.
         for (int k = 0; k < 6; ++k) p.shapes[k].paint_order += 1;
       }, false},
      {"first paint order shared", [](Page& p) { p.shapes[6].paint_order = 6; }, false},
      {"run already stroked", [](Page& p) { p.text_runs[0].has_stroke = true; }, false},
      {"run rotated", [](Page& p) { p.text_runs[0].rotation = 0.2; }, false},
  };
  for (const Case& c : cases) {
    OutlinePage fixture;
    c.change(fixture.page);
    // Counted before the move, since the fixture's page must not be read after it.
    const std::size_t shapes = fixture.page.shapes.size();
    const Page result = MarkOutlineBoldRuns(std::move(fixture.page));
    EXPECT_EQ(result.text_runs[0].bold, c.bold) << c.name;
    // Making the run bold uses up its six outlines, which would otherwise be drawn over the bold
    // text; a run that stays plain must lose no shape.
    EXPECT_EQ(result.shapes.size(), c.bold ? shapes - 6 : shapes) << c.name;
  }
  // The rule that is no outline stays.
  OutlinePage fixture;
  const Page result = MarkOutlineBoldRuns(std::move(fixture.page));
  ASSERT_EQ(result.shapes.size(), 1u);
  EXPECT_EQ(result.shapes[0].paint_order, 12u);
}

// Both copies have paint order 5 and the same box, so each would match the outlines on its own.
// The run that comes first in text_runs takes them.
TEST(OutlineBoldTest, OutlinesTakenByOneRunAreNotSharedAndEmptyPagesPass) {
  OutlinePage fixture;
  // A second copy of the word with the same paint order finds the outlines
  // taken by the first.
  TextRun copy = fixture.page.text_runs[0];
  fixture.page.text_runs.push_back(copy);
  const Page result = MarkOutlineBoldRuns(std::move(fixture.page));
  EXPECT_EQ(result.text_runs[0].bold, 1);
  EXPECT_EQ(result.text_runs[1].bold, 0);

  // With either runs or shapes missing there is nothing to match, and the page must come back with
  // what it had.
  Page shapes_only;
  shapes_only.shapes.push_back(Rectangle(0, 0, 10, 10, 1));
  EXPECT_EQ(MarkOutlineBoldRuns(shapes_only).shapes.size(), 1u);
  Page runs_only;
  runs_only.text_runs.push_back(Word("word", 0, 0, 10, 1));
  EXPECT_EQ(MarkOutlineBoldRuns(runs_only).text_runs.size(), 1u);
}

TEST(GroupStructureElementsTest, WholePassOverTaggedAndUntaggedText) {
  // A tagged heading, two untagged lines of one paragraph, a blank run, and
  // a bold-by-outline word on its own line far below.
  OutlinePage fixture;
  Page page = std::move(fixture.page);
  // The word and its outlines move down by the same 400 pt, so the outlines still lie 1 pt below
  // the word's top and the match holds.
  page.text_runs[0].top = 500.0;
  for (Shape& shape : page.shapes) {
    // Paint orders up to 11 are the outlines; the rule has 12 and stays at 300.
    if (shape.paint_order <= 11) shape.top += 400.0;
  }
  page.text_runs.push_back(Tagged("Title", 50.0, 60.0, 100.0, 1, {Tag("H1", 1, 1)}));
  page.text_runs.push_back(Word("one", 50.0, 100.0, 120.0, 13));
  page.text_runs.push_back(Word("two", 175.0, 100.0, 125.0, 14));
  // Spaces alone end up neither in the paragraph nor among the left-over runs, as the checks below
  // show.
  page.text_runs.push_back(Word("  ", 310.0, 100.0, 5.0, 15));
  // Both lines span 50 to 300 and lie 14 pt apart, so they join into one paragraph of four runs.
  page.text_runs.push_back(Word("three", 50.0, 114.0, 120.0, 16));
  page.text_runs.push_back(Word("four", 175.0, 114.0, 125.0, 17));
  const Page result = GroupStructureElements(std::move(page));
  EXPECT_EQ(ParagraphTexts(result), (Texts{{"Title"}, {"one", "two", "three", "four"}}));
  // "Strong" is alone on its line and becomes no paragraph, yet it is bold and its outlines are
  // gone: the whole pass includes the outline step.
  ASSERT_EQ(result.text_runs.size(), 1u);
  EXPECT_EQ(result.text_runs[0].text, "Strong");
  EXPECT_EQ(result.text_runs[0].bold, 1);
  EXPECT_EQ(result.shapes.size(), 1u);
}

TEST(GroupStructureElementsTest, TaggedAddressLinesInAShadedBoxJoin) {
  // Three tagged P elements, one address each, 14 pt apart at size 10,
  // inside a shaded box painted after them.
  Page page;
  for (int k = 0; k < 3; ++k) {
    // Each line has its own element id and structure order, 1 to 3, so by tags alone they would
    // make three paragraphs.
    page.text_runs.push_back(Tagged("https://example.org/" + std::to_string(k), 50.0, 100.0 + 14.0 * k, 200.0,
                                    k + 1u, {Tag("P", k + 1, k + 1u)}));
  }
  // The box covers 40..340 by 90..150 and so holds all three lines, the last of which ends at 140.
  page.shapes.push_back(Rectangle(40.0, 90.0, 300.0, 60.0, 4));
  const Page result = GroupStructureElements(std::move(page));
  EXPECT_EQ(ParagraphTexts(result),
            (Texts{{"https://example.org/0", "https://example.org/1", "https://example.org/2"}}));
  EXPECT_TRUE(result.text_runs.empty());
}

}  // namespace
}  // namespace nxpdf::layout
