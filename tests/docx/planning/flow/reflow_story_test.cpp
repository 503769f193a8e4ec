#include "docx/planning/flow/reflow_story.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "docx/positioned/positioned_page_builders.h"
#include "pipeline_fixture.h"

namespace nxpdf::docx {
namespace {

using test::DumpDocument;
using test::ParagraphOf;
using test::TextAt;

// A filled bar: a rule when it is thin.
layout::Shape Bar(double left, double top, double width, double height, std::uint64_t paint_order) {
  return test::FilledRectangle(left, top, width, height, paint_order);
}

layout::Shape Frame(double left, double top, double width, double height, std::uint64_t paint_order) {
  layout::Shape shape = Bar(left, top, width, height, paint_order);
  shape.fills = false;
  shape.strokes = true;
  shape.stroke_rgb = {255, 0, 0};
  shape.stroke_width = 0.4;
  return shape;
}

// Three lines of 10 pt body text 12 pt apart from `top`, the last ending
// the sentence unless `open`.
layout::Paragraph Body(double top, std::uint64_t paint, bool open = false) {
  return ParagraphOf({TextAt("The body line that runs across the column", 72, top, 468, 10, paint),
                      TextAt("and goes on across the column once more", 72, top + 12, 468, 10, paint + 1),
                      TextAt(open ? "and runs on over the page" : "and ends here.", 72, top + 24,
                             open ? 380 : 120, 10, paint + 2)});
}

// Two Letter pages of one column (72 to 540): a head rule at 60 over each,
// body paragraphs, a footnote rule at 640 and a footnote under it. The
// first page's last body paragraph runs on onto the second.
//
//   page 1: rule 60 | Body 80 | Body 560 (open) | rule 640 | note 650
//   page 2: rule 60 | Body 80 (continues)       | rule 640 | note 650
Document TwoRuledPages(const std::function<void(Document&)>& change = {}) {
  Document document;
  for (int i = 0; i < 2; ++i) {
    layout::Page& page = document.pages.emplace_back();
    page.shapes.push_back(Bar(72, 60, 468, 0.5, 1));
    page.shapes.push_back(Bar(72, 640, 144, 0.4, 2));
    page.paragraphs.push_back(ParagraphOf({TextAt("1 A footnote under the rule.", 72, 650, 200, 8, 90)}));
  }
  document.pages[0].paragraphs.push_back(Body(80, 10));
  document.pages[0].paragraphs.push_back(Body(560, 20, true));
  // The continuation: two lines at the head of the next page.
  document.pages[1].paragraphs.push_back(
      ParagraphOf({TextAt("of the second page and comes to its end", 72, 80, 468, 10, 30),
                   TextAt("in this last line here.", 72, 92, 150, 10, 31)}));
  if (change) change(document);
  return document;
}

// The story of TwoRuledPages(change), refused for `reason` (none: it
// runs); a refused document comes back as it came.
Document PlanExpecting(const std::function<void(Document&)>& change, std::string_view reason) {
  const std::string before = DumpDocument(TwoRuledPages(change));
  std::string refusal;
  Document document = PlanReflowStory(TwoRuledPages(change), &refusal);
  EXPECT_EQ(refusal, reason);
  if (!reason.empty()) {
    EXPECT_EQ(DumpDocument(document), before);
  }
  return document;
}

std::vector<std::string> Containers(const Document& document) {
  std::vector<std::string> out;
  for (const auto& container : document.document_flow.text_containers) {
    std::string text;
    for (const auto& piece : container) {
      text += std::to_string(piece.page) + ":" + piece.paragraph->runs.front().text + "/" +
              std::to_string(piece.paragraph->runs.size()) + ";";
    }
    out.push_back(text);
  }
  return out;
}

TEST(ReflowStory, RuledPagesWithFootnotesRunAsOneStory) {
  std::string refusal = "unset";
  Document document = PlanReflowStory(TwoRuledPages(), &refusal);
  EXPECT_EQ(refusal, "unset");  // nothing refused
  // Reading order down each page; the paragraph cut by the page break is
  // one container of two pieces; the footnote stays below its body.
  EXPECT_EQ(Containers(document),
            (std::vector<std::string>{"0:The body line that runs across the column/3;",
                                      "0:The body line that runs across the column/3;1:of the second page and "
                                      "comes to its end/2;",
                                      "0:1 A footnote under the rule./1;", "1:1 A footnote under the rule./1;"}));
  const auto& flow = document.document_flow;
  ASSERT_EQ(flow.flow_order.size(), 4u);
  EXPECT_EQ(flow.flow_order[3].page, 1u);
  EXPECT_FALSE(flow.discontinuous);
  EXPECT_EQ(flow.column_count, 1u);
  EXPECT_EQ(flow.top_margin, 80.0);
  EXPECT_EQ(flow.left_margin, 72.0);
  EXPECT_EQ(flow.right_margin, 612.0 - 540.0);
  EXPECT_NEAR(flow.bottom_margin, 792.0 - (650.0 + 9.6), 1e-9);  // under the footnote
  for (const auto& page : document.pages) {
    EXPECT_TRUE(page.paragraphs.empty());
    EXPECT_EQ(page.shapes.size(), 2u);  // the rules are decoration and stay
  }
}

// Each refusal names its reason and gives the document back as it came.
TEST(ReflowStory, RefusalsNameTheirReasonAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    std::string_view reason;
  };
  const std::vector<Case> cases = {
      {"two paragraphs side by side",
       [](Document& d) {
         d.pages[0].paragraphs.push_back(ParagraphOf({TextAt("A left column", 72, 200, 200, 10, 20),
                                                      TextAt("of two lines.", 72, 212, 100, 10, 21)}));
         d.pages[0].paragraphs.push_back(ParagraphOf({TextAt("A right column", 320, 200, 200, 10, 25),
                                                      TextAt("of two lines.", 320, 212, 100, 10, 26)}));
       },
       kReflowSideBySide},
      {"two paragraphs side by side under a running head and over a number of one page",
       [](Document& d) {
         for (auto& page : d.pages) page.text_runs.push_back(TextAt("Running head", 72, 30, 80, 9, 42));
         d.pages[0].text_runs.push_back(TextAt("59", 300, 750, 12, 9, 43));
         d.pages[0].paragraphs.push_back(ParagraphOf({TextAt("A left column", 72, 200, 200, 10, 20),
                                                      TextAt("of two lines.", 72, 212, 100, 10, 21)}));
         d.pages[0].paragraphs.push_back(ParagraphOf({TextAt("A right column", 320, 200, 200, 10, 25),
                                                      TextAt("of two lines.", 320, 212, 100, 10, 26)}));
       },
       kReflowSideBySide},
      {"a rule through a line of text",
       [](Document& d) { d.pages[1].shapes.push_back(Bar(72, 85, 300, 0.5, 99)); }, kReflowShapeOverText},
      {"a panel painted over the text",
       [](Document& d) { d.pages[0].shapes.push_back(Bar(60, 75, 500, 60, 99)); }, kReflowShapeOverText},
      {"a picture over the text", [](Document& d) { d.pages[0].images.push_back(test::positioned::PictureAt(100, 90, 50, 50)); },
       kReflowPictureOverText},
      {"a table that ends a page and one that starts the next",
       [](Document& d) {
         layout::LayoutTable table;
         table.left = 72;
         table.width = 468;
         table.height = 40;
         table.top = 700;
         d.pages[0].tables.push_back(table);
         table.top = 18;
         d.pages[1].tables.push_back(table);
       },
       kReflowContinuedTable},
      {"a running head that stays in the margin",
       [](Document& d) {
         d.pages[0].text_runs.push_back(TextAt("Running head", 72, 30, 80, 9, 42));
         d.pages[1].text_runs.push_back(TextAt("Another head", 72, 30, 80, 9, 42));
       },
       kReflowMarginText},
      {"a turned run in the left margin",
       [](Document& d) {
         layout::TextRun turned = TextAt("arXiv:0000.0000", 20, 300, 12, 10, 41);
         turned.rotation = -90;
         d.pages[1].text_runs.push_back(turned);
       },
       kReflowMarginText},
      {"a second page of another size", [](Document& d) { d.pages[1].width = 595; }, kReflowPageSize},
      {"a page composed into one picture", [](Document& d) { d.pages[1].raster_composition = true; },
       kReflowRasterPage},
      {"a turned run across the body",
       [](Document& d) {
         layout::TextRun run = TextAt("DRAFT", 200, 200, 100, 40, 99);
         run.rotation = 45;
         d.pages[0].text_runs.push_back(run);
       },
       kReflowUnplacedRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = DumpDocument(TwoRuledPages(c.change));
    std::string refusal;
    Document document = PlanReflowStory(TwoRuledPages(c.change), &refusal);
    EXPECT_EQ(refusal, c.reason);
    EXPECT_EQ(DumpDocument(document), before);
  }
}

// What the pass leaves alone without a word: one page, a flow already made.
TEST(ReflowStory, OnePageOrAMadeFlowIsLeftAlone) {
  const auto one_page = [](Document& d) { d.pages.resize(1); };
  const auto made = [](Document& d) { d.document_flow.flow_order.push_back(FlowOrderEntry{}); };
  for (const auto& change : {std::function<void(Document&)>(one_page), std::function<void(Document&)>(made)}) {
    const std::string before = DumpDocument(TwoRuledPages(change));
    std::string refusal;
    Document document = PlanReflowStory(TwoRuledPages(change), &refusal);
    EXPECT_TRUE(refusal.empty());
    EXPECT_EQ(DumpDocument(document), before);
  }
}

// A loose run beside a line of the page joins that line.
TEST(ReflowStory, ALooseRunJoinsItsLine) {
  Document document = PlanReflowStory(TwoRuledPages([](Document& d) {
    d.pages[1].text_runs.push_back(TextAt("[7]", 400, 650, 20, 8, 40));
  }));
  ASSERT_EQ(document.document_flow.text_containers.size(), 4u);
  const layout::Paragraph& note = document.document_flow.text_containers[3].back().paragraph;
  ASSERT_EQ(note.runs.size(), 2u);
  EXPECT_EQ(note.runs[0].text, "1 A footnote under the rule.");
  EXPECT_EQ(note.runs[1].text, "[7]");
  EXPECT_EQ(note.width, 420.0 - 72.0);
  EXPECT_TRUE(document.pages[1].text_runs.empty());
}

// A contents page: each entry and its page number (a paragraph of its own
// at the right edge) make one paragraph, entry first; two entries stay two.
TEST(ReflowStory, ContentsEntriesStayOneLineEach) {
  Document document = PlanReflowStory(TwoRuledPages([](Document& d) {
    auto& page = d.pages[0];
    page.paragraphs.resize(1);  // the footnote only
    page.paragraphs.push_back(ParagraphOf({TextAt("33", 528, 100, 12, 10, 11)}));
    page.paragraphs.push_back(ParagraphOf({TextAt("7.17 Why does outer() behave strangely?", 72, 100, 220, 10, 10)}));
    page.paragraphs.push_back(ParagraphOf({TextAt("7.18 What is a closure?", 72, 114, 130, 10, 12)}));
    page.paragraphs.push_back(ParagraphOf({TextAt("34", 528, 114, 12, 10, 13)}));
  }));
  const auto texts = Containers(document);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "0:7.17 Why does outer() behave strangely?/2;");
  EXPECT_EQ(texts[1], "0:7.18 What is a closure?/2;");
  const layout::Paragraph& entry = document.document_flow.text_containers[0].front().paragraph;
  EXPECT_EQ(entry.runs[1].text, "33");
  EXPECT_EQ(entry.left, 72.0);
  EXPECT_EQ(entry.width, 540.0 - 72.0);
}

// A frame drawn around a word of the text (a link's box) becomes the run's
// border and leaves the page; the rules stay.
TEST(ReflowStory, AFrameAroundAWordBecomesItsBorder) {
  Document document = PlanReflowStory(TwoRuledPages([](Document& d) {
    d.pages[1].paragraphs[1].runs[1].text = "in this";
    d.pages[1].paragraphs[1].runs[1].width = 30;
    d.pages[1].shapes.push_back(Frame(71.5, 93, 31, 10, 50));
  }));
  ASSERT_EQ(document.document_flow.text_containers.size(), 4u);
  const auto& runs = document.document_flow.text_containers[1].back().paragraph->runs;
  EXPECT_EQ(runs[0].has_run_border, 0);
  EXPECT_EQ(runs[1].has_run_border, 1);
  EXPECT_EQ(runs[1].run_border_color, (layout::Rgb{255, 0, 0}));
  EXPECT_EQ(runs[1].run_border_width, 0.4);
  EXPECT_EQ(document.pages[1].shapes.size(), 2u);
}

// Page numbers 1 to 3 centred at the foot of three pages become one
// page-number field of the footer; the third page holds nothing else and
// gives no block of the story.
TEST(ReflowStory, PageNumbersGoToTheFooterAndAPageOfOnlyANumberGoes) {
  Document document = PlanReflowStory(TwoRuledPages([](Document& d) {
    d.pages.emplace_back();
    for (std::size_t i = 0; i < 3; ++i) {
      d.pages[i].paragraphs.push_back(ParagraphOf({TextAt(std::to_string(i + 1), 303, 720, 6, 10, 95)}));
    }
  }));
  const auto& flow = document.document_flow;
  EXPECT_EQ(Containers(document).size(), 4u) << ::testing::PrintToString(Containers(document));
  for (const auto& entry : flow.flow_order) EXPECT_LT(entry.page, 2u);
  ASSERT_EQ(document.footer_story.repeated_runs.size(), 1u);
  const RepeatedMarginRun& folio = document.footer_story.repeated_runs.front();
  EXPECT_EQ(folio.prefix, "");
  EXPECT_EQ(folio.suffix, "");
  EXPECT_FALSE(folio.with_total);
  EXPECT_EQ(folio.run.alignment, 1);
  EXPECT_EQ(folio.run.left, 303.0);
  EXPECT_FALSE(document.footer_story.compiled);
  EXPECT_TRUE(document.header_story.repeated_runs.empty());
  for (const auto& page : document.pages) EXPECT_TRUE(page.paragraphs.empty());
}

// Numbers that do not count the pages stay body text.
TEST(ReflowStory, NumbersThatDoNotCountThePagesStayText) {
  Document document = PlanReflowStory(TwoRuledPages([](Document& d) {
    d.pages[0].paragraphs.push_back(ParagraphOf({TextAt("4", 303, 720, 6, 10, 95)}));
    d.pages[1].paragraphs.push_back(ParagraphOf({TextAt("9", 303, 720, 6, 10, 95)}));
  }));
  EXPECT_TRUE(document.footer_story.repeated_runs.empty());
  std::vector<std::string> numbers;
  for (const auto& container : document.document_flow.text_containers) {
    const std::string& text = container.front().paragraph->runs.front().text;
    if (text.size() == 1) numbers.push_back(std::to_string(container.front().page) + ":" + text);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"0:4", "1:9"}));
}

// A page whose body ends far above the others' (the source broke the page
// there) makes the next page's first block start a Word page; full pages
// and a paragraph that runs on make none.
TEST(ReflowStory, APageThatEndsShortBreaksBeforeTheNext) {
  Document full = PlanReflowStory(TwoRuledPages());
  EXPECT_EQ(full.document_flow.page_breaks, (std::vector<std::uint8_t>{0, 0}));

  Document document = PlanReflowStory(TwoRuledPages([](Document& d) {
    d.pages[0].paragraphs[2] = Body(560, 20);  // closes its sentence
    d.pages[1].paragraphs = {Body(80, 30)};    // ends at 116, far above 660
    d.pages.emplace_back().paragraphs = {Body(80, 40)};
  }));
  EXPECT_EQ(document.document_flow.page_breaks, (std::vector<std::uint8_t>{0, 0, 1}));
}

// Formula pieces the layout left loose inside a paragraph go into it in
// reading order: each on its own line, after the run left of it.
TEST(ReflowStory, ALoosePieceInsideAParagraphJoinsItInReadingOrder) {
  Document document = PlanReflowStory(TwoRuledPages([](Document& d) {
    d.pages[0].text_runs.push_back(TextAt("x2", 200, 93, 12, 7, 60));     // on the second line
    d.pages[0].text_runs.push_back(TextAt("(n)", 100, 80.5, 12, 6, 61));  // on the first line
  }));
  ASSERT_EQ(document.document_flow.text_containers.size(), 4u);
  std::vector<std::string> texts;
  for (const auto& run : document.document_flow.text_containers[0].front().paragraph->runs) texts.push_back(run.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"The body line that runs across the column", "(n)",
                                             "and goes on across the column once more", "x2", "and ends here."}));
  EXPECT_TRUE(document.pages[0].text_runs.empty());
}


// Shapes that touch a line only in the margins of its line box (below the
// glyphs, above them, beside the last letter) or a panel under the glyphs
// whose edge the line box passes: decoration that lets the story run. The
// body's lines stand at 80, 92 and 104, 12 pt boxes; the last ends at 192.
TEST(ReflowStory, ShapesThatOnlyTouchALineBoxLetTheStoryRun) {
  struct Case {
    const char* name;
    layout::Shape shape;
  };
  const std::vector<Case> cases = {
      {"a rule in the descender band of the first line", Bar(72, 90.5, 300, 0.5, 99)},
      {"a bar along the top of the first line", Bar(100, 80.5, 20, 0.3, 99)},
      {"a cell border against the last letter", Bar(191.5, 105, 0.4, 11, 99)},
      {"a panel under the first line that its box passes by a point", Bar(70, 81, 472, 10, 5)},
      // The first line's baseline stands at 80 + 0.82 x 10 = 88.2.
      {"an underline just under the first line's baseline", Bar(72, 88.6, 200, 0.6, 99)},
      {"a stroked rule of no height on the first line's baseline", [] {
         layout::Shape rule = Bar(72, 88.2, 200, 0.0, 99);
         rule.fills = false;
         rule.strokes = true;
         return rule;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal = "unset";
    Document document =
        PlanReflowStory(TwoRuledPages([&c](Document& d) { d.pages[0].shapes.push_back(c.shape); }), &refusal);
    EXPECT_EQ(refusal, "unset");
    EXPECT_EQ(document.document_flow.text_containers.size(), 4u);
    EXPECT_EQ(document.pages[0].shapes.size(), 3u);
  }
}

// A run of spaces under a panel or a picture painted over it is no text
// printed over: the story runs. A rule through the letters above the
// baseline still keeps the pages.
TEST(ReflowStory, ShapesOverBlankRunsOrUnderTheBaselineLetTheStoryRun) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    std::string_view reason;
  };
  const auto blank = [](Document& d) {
    d.pages[0].paragraphs.push_back(ParagraphOf({TextAt("   ", 100, 300, 15, 10, 40)}));
  };
  const std::vector<Case> cases = {
      {"a panel painted over a run of spaces",
       [&](Document& d) {
         blank(d);
         d.pages[0].shapes.push_back(Bar(90, 295, 40, 25, 99));
       },
       ""},
      {"a picture over a run of spaces",
       [&](Document& d) {
         blank(d);
         d.pages[0].images.push_back(test::positioned::PictureAt(90, 295, 40, 25));
       },
       ""},
      {"a rule through the first line's letters", [](Document& d) { d.pages[0].shapes.push_back(Bar(72, 86, 200, 0.6, 99)); },
       kReflowShapeOverText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal;
    PlanReflowStory(TwoRuledPages(c.change), &refusal);
    EXPECT_EQ(refusal, c.reason);
  }
}

// A rule under a heading's words, from its first word to its last, is the
// heading's underline: the words take it and it leaves the page, so it moves
// with them. A rule that runs far past the words stays a rule of the page.
TEST(ReflowStory, ARuleUnderAHeadingsWordsBecomesItsUnderline) {
  const auto heading = [](double rule_width) {
    return [rule_width](Document& d) {
      d.pages[0].paragraphs.push_back(ParagraphOf({TextAt("Opening of the sitting", 72, 300, 110, 10, 40)}));
      // The heading's baseline: 300 + 0.82 x 10 = 308.2; the rule 0.8 under it.
      layout::Shape rule = Bar(72, 309, rule_width, 0.6, 41);
      rule.fill_rgb = {0, 0, 128};
      d.pages[0].shapes.push_back(rule);
    };
  };
  std::string refusal;
  Document document = PlanReflowStory(TwoRuledPages(heading(110)), &refusal);
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(document.pages[0].shapes.size(), 2u);  // the head and footnote rules only
  bool found = false;
  for (const auto& container : document.document_flow.text_containers) {
    for (const auto& piece : container) {
      const layout::TextRun& run = piece.paragraph->runs.front();
      if (run.text != "Opening of the sitting") {
        EXPECT_FALSE(run.underline) << run.text;
        continue;
      }
      found = true;
      EXPECT_TRUE(run.underline);
      EXPECT_TRUE(run.has_underline_color);
      EXPECT_EQ(run.underline_color[2], 128);
    }
  }
  EXPECT_TRUE(found);

  document = PlanReflowStory(TwoRuledPages(heading(400)), &refusal);
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(document.pages[0].shapes.size(), 3u);
}

// A paragraph whose box starts inside the one above it (the first body
// paragraph ends at 80 + 24 + 12 = 116) keeps the pages: the story's own
// line boxes would overlap there by more than it places one under the
// other. Boxes that only touch run.
TEST(ReflowStory, BlocksThatOverlapInOneColumnKeepThePages) {
  struct Case {
    double top;
    std::string_view reason;
  };
  for (const Case& c : {Case{115.5, kReflowOverlappingBlocks}, Case{116.0, ""}}) {
    SCOPED_TRACE(c.top);
    PlanExpecting(
        [&c](Document& d) {
          d.pages[0].paragraphs.push_back(
              ParagraphOf({TextAt("A heading close under the paragraph", 72, c.top, 200, 10, 40)}));
        },
        c.reason);
  }
}

// The lines of a label column, each label two ems or more before its text
// and every text at one x, are a paragraph each; lines whose texts stand
// at different places stay one paragraph.
TEST(ReflowStory, LinesOfALabelColumnAreAParagraphEach) {
  const auto labels = [](double second_value_x) {
    return [second_value_x](Document& d) {
      d.pages[0].paragraphs.insert(d.pages[0].paragraphs.begin(),
                                   ParagraphOf({TextAt("Name:", 72, 200, 30, 10, 60),
                                                TextAt("Ada Lovelace", 180, 200, 60, 10, 61),
                                                TextAt("Address:", 72, 212, 40, 10, 62),
                                                TextAt("12 St James's Square", second_value_x, 212, 100, 10, 63)}));
    };
  };
  std::vector<std::string> containers = Containers(PlanExpecting(labels(180), ""));
  ASSERT_GE(containers.size(), 3u);
  EXPECT_EQ(containers[1], "0:Name:/2;");
  EXPECT_EQ(containers[2], "0:Address:/2;");
  containers = Containers(PlanExpecting(labels(140), ""));
  ASSERT_GE(containers.size(), 2u);
  EXPECT_EQ(containers[1], "0:Name:/4;");
}

// Running heads and feet in the margin bands: the same lines on every page
// go to the header and footer and the body runs as one story; lines that
// change from page to page keep the document on its pages.
TEST(ReflowStory, RunningHeadsOnEveryPageGoToTheHeaderAndFooter) {
  struct Case {
    const char* name;
    std::vector<std::string> heads;  // per page, in the top band at 30
    std::vector<std::string> feet;   // per page, in the bottom band at 750
    std::string_view reason;         // empty: one story
    std::vector<std::string> header, footer;
  };
  const std::vector<Case> cases = {
      {"a head on each page", {"Journal of Tests", "Journal of Tests"}, {}, "", {"Journal of Tests"}, {}},
      {"a head and a foot", {"Journal of Tests", "Journal of Tests"}, {"Draft copy", "Draft copy"}, "",
       {"Journal of Tests"}, {"Draft copy"}},
      {"a head that changes", {"Chapter One", "Chapter Two"}, {}, kReflowMarginText, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto change = [&c](Document& d) {
      for (std::size_t i = 0; i < 2; ++i) {
        if (i < c.heads.size() && !c.heads[i].empty()) {
          d.pages[i].paragraphs.push_back(ParagraphOf({TextAt(c.heads[i], 72, 30, 120, 9, 70)}));
        }
        if (i < c.feet.size() && !c.feet[i].empty()) {
          d.pages[i].paragraphs.push_back(ParagraphOf({TextAt(c.feet[i], 72, 750, 80, 9, 71)}));
        }
      }
    };
    Document document = PlanExpecting(change, c.reason);
    if (!c.reason.empty()) continue;
    const auto texts = [](const MarginStory& story) {
      std::vector<std::string> out;
      for (const auto& p : story.paragraphs) out.push_back(p.runs.front().text);
      return out;
    };
    EXPECT_EQ(texts(document.header_story), c.header);
    EXPECT_EQ(texts(document.footer_story), c.footer);
    // The body is the story's, as without the heads; the pages keep no text.
    EXPECT_EQ(Containers(document), Containers(PlanReflowStory(TwoRuledPages())));
    for (const auto& page : document.pages) EXPECT_TRUE(page.paragraphs.empty());
  }
}

// A line in a margin band at a height where no other page has one is the
// page's own text, not a running head or foot: a title high on the first
// page, a number at the foot of one page. It goes into the body where it
// stands, and the story's margins stay those of the body (80 at the top,
// under the footnote at the foot). Lines at one height with other texts
// are heads that change and keep the pages.
TEST(ReflowStory, BandLinesNoOtherPageRepeatsAreBody) {
  struct Line {
    std::size_t page;
    const char* text;
    double top;
    bool loose;  // a loose run rather than a paragraph
  };
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::string_view reason;
    std::vector<std::string> containers;  // empty: the containers of the plain pages
    std::vector<std::string> footer;
  };
  const std::string first = "0:The body line that runs across the column/3;";
  const std::string runs_on =
      "0:The body line that runs across the column/3;1:of the second page and comes to its end/2;";
  const std::string note1 = "0:1 A footnote under the rule./1;", note2 = "1:1 A footnote under the rule./1;";
  const std::vector<Case> cases = {
      {"a head on one page only", {{0, "Journal of Tests", 30, false}}, "",
       {"0:Journal of Tests/1;", first, runs_on, note1, note2}, {}},
      {"a title on the first page under a running foot",
       {{0, "A Title", 40, false}, {0, "Draft copy", 750, false}, {1, "Draft copy", 750, false}}, "",
       {"0:A Title/1;", first, runs_on, note1, note2}, {"Draft copy"}},
      {"a number at the foot of the first page", {{0, "59", 750, true}}, "",
       {first, runs_on, note1, "0:59/1;", note2}, {}},
      {"heads of other texts at one height",
       {{0, "Chapter One", 30, false}, {1, "Chapter Two", 31.5, true}}, kReflowMarginText, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto change = [&c](Document& d) {
      for (const Line& line : c.lines) {
        layout::TextRun run = TextAt(line.text, 72, line.top, 80, 9, 70);
        if (line.loose) {
          d.pages[line.page].text_runs.push_back(run);
        } else {
          d.pages[line.page].paragraphs.push_back(ParagraphOf({run}));
        }
      }
    };
    Document document = PlanExpecting(change, c.reason);
    if (!c.reason.empty()) continue;
    EXPECT_EQ(Containers(document), c.containers);
    std::vector<std::string> footer;
    for (const auto& p : document.footer_story.paragraphs) footer.push_back(p.runs.front().text);
    EXPECT_EQ(footer, c.footer);
    EXPECT_TRUE(document.header_story.paragraphs.empty());
    EXPECT_EQ(document.document_flow.top_margin, 80.0);
    EXPECT_NEAR(document.document_flow.bottom_margin, 792.0 - (650.0 + 9.6), 1e-9);
    for (const auto& page : document.pages) {
      EXPECT_TRUE(page.paragraphs.empty());
      EXPECT_TRUE(page.text_runs.empty());
    }
  }
}

// Page numbers set as loose runs in the bottom band, with a running head
// over them, become the footer's page-number field; a page that would count
// wrong keeps the document on its pages.
TEST(ReflowStory, LoosePageNumbersInTheFootBecomeTheFootersField) {
  const auto numbered = [](const char* first, const char* second) {
    return [first, second](Document& d) {
      d.pages[0].text_runs.push_back(TextAt(first, 300, 750, 12, 9, 80));
      d.pages[1].text_runs.push_back(TextAt(second, 300, 750, 12, 9, 80));
      for (auto& page : d.pages) page.paragraphs.push_back(ParagraphOf({TextAt("Journal of Tests", 72, 30, 120, 9, 70)}));
    };
  };
  std::string refusal;
  Document document = PlanReflowStory(TwoRuledPages(numbered("Page 1", "Page 2")), &refusal);
  EXPECT_EQ(refusal, "");
  ASSERT_EQ(document.footer_story.repeated_runs.size(), 1u);
  EXPECT_EQ(document.footer_story.repeated_runs[0].prefix, "Page ");
  EXPECT_EQ(document.footer_story.repeated_runs[0].run.top, 750.0);
  ASSERT_EQ(document.header_story.paragraphs.size(), 1u);
  for (const auto& page : document.pages) {
    EXPECT_TRUE(page.text_runs.empty());
    EXPECT_TRUE(page.paragraphs.empty());
  }
  EXPECT_FALSE(document.document_flow.text_containers.empty());

  const std::string before = DumpDocument(TwoRuledPages(numbered("Page 1", "Page 7")));
  document = PlanReflowStory(TwoRuledPages(numbered("Page 1", "Page 7")), &refusal);
  EXPECT_EQ(refusal, kReflowMarginText);
  EXPECT_EQ(DumpDocument(document), before);
}

// Pages that hold nothing but their numbers have no body to run: the
// refusal gives the document back whole, with no page-number field left in
// the footer beside the numbers that stay on the pages.
TEST(ReflowStory, PagesOfOnlyNumbersAreLeftWhole) {
  const auto numbers_only = [] {
    Document document;
    for (int i = 0; i < 2; ++i) {
      layout::Page& page = document.pages.emplace_back();
      page.paragraphs.push_back(ParagraphOf({TextAt("Page " + std::to_string(i + 1), 290, 680, 40, 10, 5)}));
    }
    return document;
  };
  const std::string before = DumpDocument(numbers_only());
  std::string refusal;
  Document document = PlanReflowStory(numbers_only(), &refusal);
  EXPECT_EQ(refusal, kReflowNoBody);
  EXPECT_TRUE(document.footer_story.repeated_runs.empty());
  EXPECT_EQ(DumpDocument(document), before);
}

// A contents page whose entries the layout took as one paragraph: each
// entry, with a leader or with its number after the title, is a story
// paragraph of its own; a paragraph with one line of prose among them stays
// whole.
TEST(ReflowStory, ContentsEntriesOfOneParagraphAreAParagraphEach) {
  const auto contents = [](const char* middle) {
    return [middle](Document& d) {
      d.pages[0].paragraphs.insert(
          d.pages[0].paragraphs.begin(),
          ParagraphOf({TextAt("7.16 Where are the files kept? 32", 72, 200, 300, 10, 60),
                       TextAt(middle, 72, 212, 300, 10, 61),
                       TextAt("8 Getting help . . . . . . . . . . . . 35", 72, 224, 300, 10, 62)}));
    };
  };
  std::string refusal;
  Document document = PlanReflowStory(TwoRuledPages(contents("7.17 Why does outer() behave strangely? 33")), &refusal);
  EXPECT_EQ(refusal, "");
  const std::vector<std::string> containers = Containers(document);
  ASSERT_GE(containers.size(), 4u);
  EXPECT_EQ(containers[1], "0:7.16 Where are the files kept? 32/1;");
  EXPECT_EQ(containers[2], "0:7.17 Why does outer() behave strangely? 33/1;");
  EXPECT_EQ(containers[3], "0:8 Getting help . . . . . . . . . . . . 35/1;");

  document = PlanReflowStory(TwoRuledPages(contents("and a line of prose that goes on")), &refusal);
  EXPECT_EQ(Containers(document)[1], "0:7.16 Where are the files kept? 32/3;");
}

}  // namespace
}  // namespace nxpdf::docx
