#include "layout/analysis/structure/untagged_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "layout/analysis/structure/list_fixture.h"
#include "layout/analysis/structure/list_items.h"

namespace nxpdf::layout {
namespace {

using list_fixture::AddItem;
using list_fixture::TextRunAt;
using list_fixture::Texts;

// Appends a body line (one run) painted after everything before it.
void AddLine(Page& page, const std::string& text, double left, double top, double font_size = 10.0) {
  page.text_runs.push_back(TextRunAt(text, left, top, 100.0, font_size, page.TakePaintOrder()));
}

// Items with the given labels, one line each, 20 points apart from top 100.
Page ListPage(const std::vector<std::string>& labels) {
  Page page;
  double top = 100.0;
  for (const std::string& label : labels) {
    AddItem(page, label, "Item text", top);
    top += 20.0;
  }
  AddLine(page, "Closing remark", 300.0, 600.0);
  return page;
}

TEST(RecognizeUntaggedLists, BuildsItemParagraphs) {
  Page page;
  AddItem(page, "1.", "One", 100.0);
  AddItem(page, "2.", "Two", 120.0);
  page.text_runs.push_back(TextRunAt(" ", 80.0, 120.0, 10.0, 10.0, page.TakePaintOrder()));  // label gap
  AddItem(page, "3.", "Three", 140.0);
  AddLine(page, "Footer", 72.0, 700.0);

  page = RecognizeUntaggedLists(std::move(page));

  ASSERT_EQ(page.paragraphs.size(), 3u);
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"Footer"}));
  const std::vector<std::string> bodies = {"One", "Two", "Three"};
  for (std::size_t i = 0; i < 3; ++i) {
    const Paragraph& p = page.paragraphs[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(p.role, "LI");
    EXPECT_EQ(p.list_kind, layout::ListKind::kDecimal);
    EXPECT_EQ(p.list_number, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(p.list_level, 0u);
    // FNV-1a of the page size, labels, lefts and body texts, bit 31 set
    // (0xF7D9C7BB, worked out apart from the code).
    EXPECT_EQ(static_cast<std::uint32_t>(p.list_id), 0xF7D9C7BBu);
    EXPECT_LT(p.list_id, 0);
    EXPECT_EQ(p.marker_style.prefix, "");
    EXPECT_EQ(p.marker_style.suffix, ".");
    EXPECT_EQ(p.marker_style.marker_text, "");
    EXPECT_EQ(p.marker_style.font_family, "Arial");
    EXPECT_EQ(p.marker_style.font_size, 10.0);
    EXPECT_EQ(p.left, 72.0);
    EXPECT_EQ(p.top, 100.0 + 20.0 * static_cast<double>(i));
    EXPECT_EQ(p.width, 118.0);
    EXPECT_DOUBLE_EQ(p.height, 12.0);
    EXPECT_EQ(p.list_indent, 18.0);
    EXPECT_EQ(p.structure_order, 0u);
    EXPECT_TRUE(p.label_runs.empty());
    EXPECT_EQ(Texts(p.runs), (std::vector<std::string>{bodies[i]}));
    EXPECT_EQ(p.paint_order, 2 * i + 1 + (i == 2 ? 1 : 0));
  }
}

// The label's colour and weight belong to the label: the item's text,
// drawn in another colour and weight, keeps its own.
TEST(RecognizeUntaggedLists, LabelsKeepTheirColourAndWeight) {
  struct Case {
    std::vector<std::string> labels;
    Rgb label_color;
    bool label_bold;
  };
  const Case cases[] = {
      {{"1.", "2.", "3."}, {0x00, 0x00, 0xFF}, false},
      {{"a)", "b)"}, {0xC0, 0x00, 0x00}, true},
      {{"\u2022", "\u2022", "\u2022"}, {0x00, 0x80, 0x00}, true},
      {{"1.", "2."}, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels[0]);
    Page page = ListPage(c.labels);
    for (std::size_t i = 0; i + 1 < page.text_runs.size(); ++i) {
      const bool label = i % 2 == 0;
      page.text_runs[i].fill_color = label ? c.label_color : Rgb{0x33, 0x33, 0x33};
      page.text_runs[i].bold = label ? c.label_bold : !c.label_bold;
    }
    page = RecognizeUntaggedLists(std::move(page));
    ASSERT_EQ(page.paragraphs.size(), c.labels.size());
    for (const Paragraph& p : page.paragraphs) {
      EXPECT_EQ(p.marker_style.color, c.label_color);
      EXPECT_EQ(p.marker_style.bold, c.label_bold);
      ASSERT_EQ(p.runs.size(), 1u);
      EXPECT_EQ(p.runs[0].fill_color, (Rgb{0x33, 0x33, 0x33}));
      EXPECT_EQ(p.runs[0].bold, !c.label_bold);
    }
  }
}

TEST(RecognizeUntaggedLists, LabelSequences) {
  struct Case {
    std::vector<std::string> labels;
    std::int32_t kind;  // 0: no list
    std::vector<std::int32_t> numbers;
    std::string marker;
    std::size_t loose_items = 0;  // items left as runs after the list
  };
  const std::vector<Case> cases = {
      {{"1.", "2.", "3."}, 2, {1, 2, 3}, ""},
      // Two items are a list; an item whose label does not continue the
      // list stays apart, and one item alone is none.
      {{"1.", "2."}, 2, {1, 2}, ""},
      {{"1.", "2.", "4."}, 2, {1, 2}, "", 1},
      {{"1.", "3."}, 0, {}, ""},
      {{"\u2022"}, 0, {}, ""},
      {{"1.", "2)", "3."}, 0, {}, ""},
      {{"1.", "2.", "3.", "4.", "5."}, 2, {1, 2, 3, 4, 5}, ""},
      {{"(1)", "(2)", "(3)"}, 2, {1, 2, 3}, ""},
      {{"1)", "2)", "3)"}, 2, {1, 2, 3}, ""},
      {{"7.", "8.", "9."}, 2, {7, 8, 9}, ""},
      {{"\u2022", "\u2022", "\u2022"}, 1, {1, 1, 1}, "\u2022"},
      {{"\u2022", "\u25E6", "-"}, 1, {1, 1, 1}, "\u2022"},
      {{"\u2192", "\u2192", "\u2192", "\u2192"}, 1, {1, 1, 1, 1}, "\u2192"},
      {{"\u2022", "\u2192", "\u2022"}, 0, {}, ""},
      {{"i.", "ii.", "iii."}, 6, {1, 2, 3}, ""},
      {{"i.", "j.", "k."}, 4, {9, 10, 11}, ""},
      {{"a)", "b)", "c)"}, 4, {1, 2, 3}, ""},
      {{"A.", "B.", "C."}, 3, {1, 2, 3}, ""},
      {{"C.", "D.", "E."}, 3, {3, 4, 5}, ""},
      {{"IV.", "V.", "VI."}, 5, {4, 5, 6}, ""},
      {{"x.", "xi.", "xii."}, 6, {10, 11, 12}, ""},
      {{"Note:", "Item:", "Other:"}, 0, {}, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& label : c.labels) name += label + " ";
    SCOPED_TRACE(name);
    Page page = RecognizeUntaggedLists(ListPage(c.labels));
    if (c.kind == 0) {
      EXPECT_TRUE(page.paragraphs.empty());
      EXPECT_EQ(page.text_runs.size(), 2 * c.labels.size() + 1);
      continue;
    }
    ASSERT_EQ(page.paragraphs.size(), c.numbers.size());
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      EXPECT_EQ(static_cast<int>(page.paragraphs[i].list_kind), c.kind);
      EXPECT_EQ(page.paragraphs[i].list_number, c.numbers[i]);
      EXPECT_EQ(page.paragraphs[i].marker_style.marker_text, c.marker);
    }
    EXPECT_EQ(page.text_runs.size(), 2 * c.loose_items + 1);
    EXPECT_EQ(page.text_runs.back().text, "Closing remark");
  }
}

TEST(RecognizeUntaggedLists, BulletsInAnotherFontOrStyleBreakTheList) {
  for (const std::string change : {"label font", "body bold", "body size"}) {
    Page page = ListPage({"\u2022", "\u2022", "\u2022", "\u2022"});
    // The third item (runs 4 and 5) differs: the list ends before it, and
    // it continues no list with the fourth.
    if (change == "label font") page.text_runs[4].font_family = "Symbol";
    if (change == "body bold") page.text_runs[5].bold = true;
    if (change == "body size") page.text_runs[5].font_size = 11.0;
    page = RecognizeUntaggedLists(std::move(page));
    EXPECT_EQ(page.paragraphs.size(), 2u) << change;
    EXPECT_EQ(page.text_runs.size(), 5u) << change;
  }
}

TEST(RecognizeUntaggedLists, TwoItemsOfFourRunsAreAList) {
  Page five;
  AddItem(five, "1.", "One", 100.0);
  AddItem(five, "2.", "Two", 120.0);
  AddLine(five, "3.", 72.0, 140.0);
  five = RecognizeUntaggedLists(std::move(five));
  ASSERT_EQ(five.paragraphs.size(), 2u);
  EXPECT_EQ(Texts(five.paragraphs[1].runs), (std::vector<std::string>{"Two"}));
  EXPECT_EQ(Texts(five.text_runs), (std::vector<std::string>{"3."}));

  // One item and a line: three runs, no list, nothing changed.
  Page three;
  AddItem(three, "1.", "One", 100.0);
  AddLine(three, "Text", 72.0, 120.0);
  three = RecognizeUntaggedLists(std::move(three));
  EXPECT_TRUE(three.paragraphs.empty());
  EXPECT_EQ(Texts(three.text_runs), (std::vector<std::string>{"1.", "One", "Text"}));
}

// A label written in one run with its text ("1.NAKAMACHI E."): the run is
// cut at the label, each character taking an equal share of its width.
TEST(RecognizeUntaggedLists, LabelsFusedWithTheirText) {
  struct Case {
    std::vector<std::string> lines;
    std::int32_t kind;  // 0: no list, and every run stays whole
    std::vector<std::string> bodies;
  };
  const std::vector<Case> cases = {
      {{"1.NAKAMACHI E.", "2.OKADA T."}, 2, {"NAKAMACHI E.", "OKADA T."}},
      {{"1. Item one", "2. Item two", "3. Item three"}, 2, {"Item one", "Item two", "Item three"}},
      {{"a) First", "b) Second"}, 4, {"First", "Second"}},
      {{"\u2022Dot", "\u2022Dash"}, 1, {"Dot", "Dash"}},
      {{"\u2022 Dot", "\u2022 Dash"}, 1, {"Dot", "Dash"}},
      // Numbers that are no labels, labels that do not continue, a lone item.
      {{"1.5 percent", "2.5 percent"}, 0, {}},
      {{"12 apples", "13 pears"}, 0, {}},
      {{"1.Alone", "3.Apart"}, 0, {}},
      {{"1.Alone", "Plain text"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    Page page;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      // 10 points a character.
      const auto characters = std::count_if(c.lines[i].begin(), c.lines[i].end(),
                                            [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; });
      page.text_runs.push_back(TextRunAt(c.lines[i], 72.0, 100.0 + 20.0 * static_cast<double>(i),
                                         10.0 * static_cast<double>(characters), 10.0, page.TakePaintOrder()));
    }
    AddLine(page, "Closing remark", 72.0, 400.0);
    AddLine(page, "More", 72.0, 420.0);
    const std::vector<std::string> before = Texts(page.text_runs);
    page = RecognizeUntaggedLists(std::move(page));
    if (c.kind == 0) {
      EXPECT_TRUE(page.paragraphs.empty());
      EXPECT_EQ(Texts(page.text_runs), before);
      continue;
    }
    ASSERT_EQ(page.paragraphs.size(), c.bodies.size());
    for (std::size_t i = 0; i < c.bodies.size(); ++i) {
      EXPECT_EQ(static_cast<int>(page.paragraphs[i].list_kind), c.kind);
      EXPECT_EQ(Texts(page.paragraphs[i].runs), (std::vector<std::string>{c.bodies[i]}));
    }
    EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"Closing remark", "More"}));
  }

  // 14 characters over 140 points: the label "1." takes 20, the text starts
  // at 72 + 20.
  Page page;
  page.text_runs.push_back(TextRunAt("1.NAKAMACHI E.", 72.0, 100.0, 140.0, 10.0, page.TakePaintOrder()));
  page.text_runs.push_back(TextRunAt("2.OKADA T. SAITO", 72.0, 120.0, 160.0, 10.0, page.TakePaintOrder()));
  page = RecognizeUntaggedLists(std::move(page));
  ASSERT_EQ(page.paragraphs.size(), 2u);
  ASSERT_EQ(page.paragraphs[0].runs.size(), 1u);
  EXPECT_EQ(page.paragraphs[0].runs[0].left, 92.0);
  EXPECT_EQ(page.paragraphs[0].runs[0].width, 120.0);
  EXPECT_EQ(page.paragraphs[0].list_indent, 20.0);
  EXPECT_EQ(page.paragraphs[0].left, 72.0);
}

// A number and its closing mark drawn as two runs that touch ("2", then
// ".      " up to the text): one label, the mark going with it. A mark
// apart from the number, or a word after it, is no label.
TEST(RecognizeUntaggedLists, LabelDrawnInTwoRuns) {
  struct Case {
    std::string name;
    std::string mark;
    double mark_left;  // the number ends at 78
    bool list;
  };
  const std::vector<Case> cases = {
      {"touching mark", ".      ", 78.0, true},
      {"mark 1 right of the number", ")", 79.0, true},
      {"mark 1.1 right of the number", ".", 79.1, false},
      {"a word", "and", 78.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (int i = 0; i < 3; ++i) {
      const double top = 100.0 + 20.0 * i;
      page.text_runs.push_back(TextRunAt(std::to_string(i + 1), 72.0, top, 6.0, 10.0, page.TakePaintOrder()));
      page.text_runs.push_back(TextRunAt(c.mark, c.mark_left, top, 90.0 - c.mark_left, 10.0, page.TakePaintOrder()));
      page.text_runs.push_back(TextRunAt("Item text", 90.0, top, 60.0, 10.0, page.TakePaintOrder()));
    }
    page = RecognizeUntaggedLists(std::move(page));
    if (!c.list) {
      EXPECT_TRUE(page.paragraphs.empty());
      EXPECT_EQ(page.text_runs.size(), 9u);
      continue;
    }
    ASSERT_EQ(page.paragraphs.size(), 3u);
    EXPECT_TRUE(page.text_runs.empty());
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(page.paragraphs[i].list_kind, layout::ListKind::kDecimal);
      EXPECT_EQ(page.paragraphs[i].list_number, static_cast<std::int32_t>(i + 1));
      EXPECT_EQ(page.paragraphs[i].marker_style.suffix, TrimLabelText(c.mark));
      EXPECT_EQ(Texts(page.paragraphs[i].runs), (std::vector<std::string>{"Item text"}));
      EXPECT_EQ(page.paragraphs[i].list_indent, 18.0);
    }
  }
}

// Lines of a page of two columns: the rows of the left column share their
// tops with rows of the right one, which holds a paragraph beside the left
// column's list and a list beside the left column's paragraph.
TEST(RecognizeUntaggedLists, ListsInEachColumnOfATwoColumnPage) {
  Page page;
  for (int i = 0; i < 3; ++i) {
    const double top = 100.0 + 14.0 * i;
    AddItem(page, std::to_string(i + 1) + ".", "Left item text", top, 72.0, 90.0);
    AddLine(page, "Right column paragraph line", 320.0, top);
  }
  for (int i = 0; i < 4; ++i) {
    const double top = 160.0 + 14.0 * i;
    AddLine(page, "Left column paragraph line", 72.0, top);
    AddItem(page, "\u2022", "Right bullet", top, 320.0, 334.0);
  }
  page = RecognizeUntaggedLists(std::move(page));
  ASSERT_EQ(page.paragraphs.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    const Paragraph& p = page.paragraphs[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(p.list_kind, i < 3 ? layout::ListKind::kDecimal : layout::ListKind::kBullet);
    EXPECT_EQ(p.list_level, 0u);
    EXPECT_EQ(p.list_id, page.paragraphs[i < 3 ? 0 : 3].list_id);
    EXPECT_EQ(Texts(p.runs), (std::vector<std::string>{i < 3 ? "Left item text" : "Right bullet"}));
    EXPECT_EQ(p.left, i < 3 ? 72.0 : 320.0);
  }
  EXPECT_NE(page.paragraphs[0].list_id, page.paragraphs[3].list_id);
  EXPECT_EQ(page.text_runs.size(), 7u);
  for (const TextRun& run : page.text_runs) EXPECT_NE(run.text.find("paragraph"), std::string::npos);

  // A page number far right of a numbered line is no column: the line is
  // one and its wide gap refuses it as an item.
  Page contents;
  for (int i = 0; i < 3; ++i) {
    const double top = 100.0 + 14.0 * i;
    AddItem(contents, std::to_string(i + 1) + ".", "Chapter", top, 72.0, 90.0);
    AddLine(contents, std::to_string(10 * i + 3), 500.0, top);
    contents.text_runs.back().width = 10.0;
  }
  contents = RecognizeUntaggedLists(std::move(contents));
  EXPECT_TRUE(contents.paragraphs.empty());
}

TEST(RecognizeUntaggedLists, ItemsAreFoundWhateverTheRunOrder) {
  Page page = ListPage({"1.", "2.", "3."});
  std::reverse(page.text_runs.begin(), page.text_runs.end());
  page = RecognizeUntaggedLists(std::move(page));
  ASSERT_EQ(page.paragraphs.size(), 3u);
  EXPECT_EQ(page.paragraphs[0].list_number, 1);
  EXPECT_EQ(page.paragraphs[2].list_number, 3);
}

TEST(RecognizeUntaggedLists, ItemLineRefusals) {
  // Each change is made to the label (run 2k) and body (run 2k + 1) of item
  // k; a refused second item breaks the list, and a change made to every
  // item at its limit keeps it.
  struct Case {
    std::string name;
    std::function<void(Page&, std::size_t)> change;
  };
  const auto gap = [](double left) {
    return [left](Page& p, std::size_t label) {
      p.text_runs[label].width = 3.0;
      p.text_runs[label + 1].left = left;
    };
  };
  const auto label_width = [](double width) {
    return [width](Page& p, std::size_t label) { p.text_runs[label].width = width; };
  };
  const auto far_word = [](double left) {
    return [left](Page& p, std::size_t label) {
      const TextRun& body = p.text_runs[label + 1];
      p.text_runs.push_back(TextRunAt("far", left, body.top, 10.0, 10.0, body.paint_order));
    };
  };
  const std::vector<Case> refused = {
      {"label 3.9 left of its text", gap(75.9)},
      {"label 72.1 left of its text", gap(144.1)},
      {"label reaching 1.1 into its text", label_width(19.1)},
      {"word 25.1 right of the text", far_word(215.1)},
      {"label size 6.9 against 10", [](Page& p, std::size_t label) { p.text_runs[label].font_size = 6.9; }},
      {"tagged body", [](Page& p, std::size_t label) {
         p.text_runs[label + 1].semantic_path.push_back(list_fixture::Tag("P", 4));
       }},
      {"centred body", [](Page& p, std::size_t label) { p.text_runs[label + 1].alignment = 1; }},
      {"rotated label", [](Page& p, std::size_t label) { p.text_runs[label].rotation = 90.0; }},
      {"annotation body", [](Page& p, std::size_t label) { p.text_runs[label + 1].is_annotation_text = true; }},
  };
  for (const Case& c : refused) {
    Page page = ListPage({"1.", "2.", "3."});
    c.change(page, 2);
    page = RecognizeUntaggedLists(std::move(page));
    EXPECT_TRUE(page.paragraphs.empty()) << c.name;
  }
  const std::vector<Case> kept = {
      {"label 4 left of its text", gap(76.0)},
      {"label 72 left of its text", gap(144.0)},
      {"label reaching 1 into its text", label_width(19.0)},
      {"word 25 right of the text", far_word(215.0)},
      {"label size 7 against 10", [](Page& p, std::size_t label) { p.text_runs[label].font_size = 7.0; }},
  };
  for (const Case& c : kept) {
    Page page = ListPage({"1.", "2.", "3."});
    for (std::size_t label : {0, 2, 4}) c.change(page, label);
    page = RecognizeUntaggedLists(std::move(page));
    EXPECT_EQ(page.paragraphs.size(), 3u) << c.name;
  }
}

TEST(BuildUntaggedListItem, LabelAndTextTopsWithinThreeTenthsOfTheSize) {
  // The line cut already keeps runs 2 points apart; the item test itself
  // allows max(0.3 × 10, 2) = 3.
  for (const auto& [label_top, accepted] : {std::pair{97.0, true}, std::pair{96.9, false}}) {
    Page page;
    page.text_runs = {TextRunAt("1.", 72.0, label_top, 8.0, 10.0, 1), TextRunAt("Text", 90.0, 100.0, 40.0, 10.0, 2)};
    const std::vector<std::uint64_t> line = {1, 0};
    const auto item = BuildUntaggedListItem(page, line);
    ASSERT_EQ(item.has_value(), accepted) << label_top;
    if (!accepted) continue;
    EXPECT_EQ(item->label_run, 0u);
    EXPECT_EQ(item->body_runs, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(item->kind, ListKind::kDecimal);
    EXPECT_EQ(item->candidates.size(), 1u);
    EXPECT_EQ(item->min_paint_order, 1u);
    EXPECT_EQ(item->max_paint_order, 2u);
    EXPECT_EQ(item->line_count, 1u);
  }
}

TEST(RecognizeUntaggedLists, LabelAloneOnItsLine) {
  // The label on one line and the text on the next: no item.
  Page below;
  for (int i = 0; i < 3; ++i) {
    AddLine(below, std::to_string(i + 1) + ".", 72.0, 100.0 + 40.0 * i);
    AddLine(below, "Text under the label", 90.0, 114.0 + 40.0 * i);
  }
  below = RecognizeUntaggedLists(std::move(below));
  EXPECT_TRUE(below.paragraphs.empty());
  EXPECT_EQ(below.text_runs.size(), 6u);

  // The label, a gap of tab and space runs, then the text: the gap runs go
  // with the item and are copied nowhere.
  Page gap;
  for (int i = 0; i < 3; ++i) {
    const double top = 100.0 + 20.0 * i;
    gap.text_runs.push_back(TextRunAt(std::to_string(i + 1) + ")", 72.0, top, 8.0, 10.0, gap.TakePaintOrder()));
    gap.text_runs.push_back(TextRunAt("\t", 80.0, top, 30.0, 10.0, gap.TakePaintOrder()));
    gap.text_runs.push_back(TextRunAt(" ", 110.0, top, 3.0, 10.0, gap.TakePaintOrder()));
    gap.text_runs.push_back(TextRunAt("Text after a gap", 113.0, top, 90.0, 10.0, gap.TakePaintOrder()));
  }
  gap = RecognizeUntaggedLists(std::move(gap));
  ASSERT_EQ(gap.paragraphs.size(), 3u);
  EXPECT_TRUE(gap.text_runs.empty());
  for (const Paragraph& p : gap.paragraphs) {
    EXPECT_EQ(Texts(p.runs), (std::vector<std::string>{"Text after a gap"}));
    EXPECT_EQ(p.list_indent, 41.0);
    EXPECT_EQ(p.marker_style.suffix, ")");
  }
}

TEST(RecognizeUntaggedLists, ContinuationLinesUpToEightInAll) {
  // Items 120 points apart; the first has `lines` lines 12 points apart. A
  // typeset step of a paper runs to five lines and more.
  const auto make = [](int lines) {
    Page page;
    for (int item = 0; item < 3; ++item) {
      const double top = 100.0 + 120.0 * item;
      AddItem(page, std::to_string(item + 1) + ".", "Line 1", top);
      const int count = item == 0 ? lines : 1;
      for (int line = 1; line < count; ++line) {
        AddLine(page, "Line " + std::to_string(line + 1), 90.0, top + 12.0 * line);
      }
    }
    return RecognizeUntaggedLists(std::move(page));
  };
  const Page five = make(5);
  ASSERT_EQ(five.paragraphs.size(), 3u);
  EXPECT_EQ(Texts(five.paragraphs[0].runs),
            (std::vector<std::string>{"Line 1", "Line 2", "Line 3", "Line 4", "Line 5"}));
  EXPECT_DOUBLE_EQ(five.paragraphs[0].height, 60.0);
  EXPECT_TRUE(five.text_runs.empty());
  const Page eight = make(8);
  ASSERT_EQ(eight.paragraphs.size(), 3u);
  EXPECT_EQ(eight.paragraphs[0].runs.size(), 8u);
  EXPECT_DOUBLE_EQ(eight.paragraphs[0].height, 96.0);

  // A ninth line continues nothing: it breaks the list before it is three
  // items long.
  const Page nine = make(9);
  EXPECT_TRUE(nine.paragraphs.empty());
}

TEST(RecognizeUntaggedLists, ContinuationLineRefusals) {
  struct Case {
    std::string name;
    double left;
    double top;  // the item's line ends at 112
    bool bold;
    bool continues;
  };
  const std::vector<Case> cases = {
      {"at the body edge", 90.0, 112.0, false, true},
      {"3 right of the body edge", 93.0, 112.0, false, true},
      {"3.1 right of the body edge", 93.1, 112.0, false, false},
      // A line under the label runs the item's text over, as a paragraph
      // whose first line holds the label does.
      {"under the label", 72.0, 112.0, false, true},
      {"8 below the item", 90.0, 120.0, false, true},
      {"8.1 below the item", 90.0, 120.1, false, false},
      {"in another style", 90.0, 112.0, true, false},
  };
  for (const Case& c : cases) {
    Page page;
    AddItem(page, "1.", "Item", 100.0);
    page.text_runs.push_back(TextRunAt("more", c.left, c.top, 50.0, 10.0, page.TakePaintOrder()));
    page.text_runs.back().bold = c.bold;
    AddItem(page, "2.", "Item", 140.0);
    AddItem(page, "3.", "Item", 180.0);
    page = RecognizeUntaggedLists(std::move(page));
    ASSERT_EQ(page.paragraphs.size(), c.continues ? 3u : 0u) << c.name;
    if (c.continues) {
      EXPECT_EQ(page.paragraphs[0].runs.size(), 2u) << c.name;
    }
  }
}

// Run boxes are 1.2 em tall, so the lines of a single-spaced list (a word
// processor sets 12-point text 13.8 points apart) overlap by 0.6 point. Up to
// 0.15 em of overlap, the most the tightest accepted pitch of 1.05 em gives,
// still stacks items, continuation lines and sub-lists.
TEST(RecognizeUntaggedLists, SingleSpacedLinesStack) {
  constexpr double kSize = 12.0;
  struct Case {
    std::string name;
    double pitch;              // between the tops of consecutive lines
    bool continuation;         // each item has a second line
    bool sub_list;             // three items a., b., c. follow, indented
    std::size_t paragraphs;    // list items found
  };
  const std::vector<Case> cases = {
      {"items 13.8 apart", 13.8, false, false, 3},
      {"items 12.7 apart", 12.7, false, false, 3},
      {"a continuation line 13.8 below", 13.8, true, false, 3},
      // 2.4 of overlap: no continuation, so the line breaks the list
      {"a continuation line 12 below", 12.0, true, false, 0},
      {"a sub-list 13.8 below", 13.8, false, true, 6},
  };
  for (const Case& c : cases) {
    Page page;
    double top = 100.0;
    for (int i = 0; i < 3; ++i) {
      AddItem(page, std::to_string(i + 1) + ".", "Outer", top, 72.0, 90.0, kSize);
      if (c.continuation) {
        top += c.pitch;
        AddLine(page, "more", 90.0, top, kSize);
      }
      top += c.pitch;
    }
    if (c.sub_list) {
      for (int i = 0; i < 3; ++i) {
        AddItem(page, std::string(1, static_cast<char>('a' + i)) + ".", "Inner", top, 90.0, 108.0, kSize);
        top += c.pitch;
      }
    }
    page = RecognizeUntaggedLists(std::move(page));
    EXPECT_EQ(page.paragraphs.size(), c.paragraphs) << c.name;
    if (page.paragraphs.size() != c.paragraphs) continue;
    if (c.continuation && c.paragraphs > 0) {
      EXPECT_EQ(Texts(page.paragraphs[2].runs), (std::vector<std::string>{"Outer", "more"})) << c.name;
    }
    if (c.sub_list) {
      EXPECT_EQ(page.paragraphs[3].list_level, 1u) << c.name;
      EXPECT_EQ(page.paragraphs[3].list_id, page.paragraphs[0].list_id) << c.name;
    }
  }
}

TEST(HasRegularItemPitch, MedianPitchAndItsLimits) {
  struct Case {
    std::vector<double> gaps;
    std::uint32_t lines;
    bool regular;
  };
  const std::vector<Case> cases = {
      {{20, 20, 22, 20}, 1, true},   // 22 within max(0.15 × 20, 2) = 3
      {{20, 20, 23, 20}, 1, true},
      {{20, 20, 24, 20}, 1, false},
      {{26, 30}, 1, true},           // of two middle gaps the larger: 30 ± 4.5
      {{25, 30}, 1, false},
      {{20}, 1, true},               // two items: their one gap is the pitch
      {{35.1}, 1, false},
      {{10.5, 10.5}, 1, true},       // max(1.05 × 10, 8)
      {{10.4, 10.4}, 1, false},
      {{35, 35}, 1, true},           // max(3.5 × 10, 24)
      {{35.1, 35.1}, 1, false},
      {{85, 85}, 3, true},           // (2.5 × 2 + 3.5) × 10
      {{85.1, 85.1}, 3, false},
  };
  for (const Case& c : cases) {
    Page page;
    page.text_runs.push_back(TextRunAt("body", 90.0, 0.0, 50.0));
    std::vector<UntaggedListItem> items(c.gaps.size() + 1);
    double top = 100.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) top += c.gaps[i - 1];
      items[i].body_box = Box{90.0, top, 140.0, top + 12.0};
      items[i].body_runs = {0};
      items[i].line_count = i == 1 ? c.lines : 1;
    }
    std::vector<const UntaggedListItem*> pointers;
    for (const UntaggedListItem& item : items) pointers.push_back(&item);
    std::string name;
    for (double gap : c.gaps) name += std::to_string(gap) + " ";
    EXPECT_EQ(HasRegularItemPitch(page, pointers), c.regular) << name;
  }
}

TEST(RecognizeUntaggedLists, ListMeetingPageObjectsIsNotBuilt) {
  // The list covers 72..190 × 100..152.
  struct Case {
    std::string name;
    std::function<void(Page&)> add;
    bool blocks;
  };
  const auto image = [](double left, double top) {
    return [left, top](Page& p) {
      Image picture;
      picture.left = left;
      picture.top = top;
      picture.width = 50.0;
      picture.height = 50.0;
      p.images.push_back(picture);
    };
  };
  const std::vector<Case> cases = {
      {"picture 0.6 inside", image(189.4, 120.0), true},
      {"picture 0.5 inside", image(189.5, 120.0), false},
      {"picture 0.6 inside from above", image(100.0, 50.6), true},
      {"table", [](Page& p) {
         LayoutTable table;
         table.left = 0.0;
         table.top = 151.0;
         table.width = 600.0;
         table.height = 100.0;
         p.tables.push_back(table);
       }, true},
      {"shape", [](Page& p) {
         Shape shape;
         shape.left = 60.0;
         shape.top = 90.0;
         shape.width = 13.0;
         shape.height = 13.0;
         p.shapes.push_back(shape);
       }, true},
      {"link", [](Page& p) {
         LinkRegion link;
         link.x0 = 150.0;
         link.y0 = 140.0;
         link.x1 = 250.0;
         link.y1 = 160.0;
         p.link_regions.push_back(link);
       }, true},
      {"raster composition", [](Page& p) { p.raster_composition = true; }, true},
      // A web address in the second item's text (90..190 × 120..132).
      {"link over words of an item", [](Page& p) {
         LinkRegion link;
         link.x0 = 100.0;
         link.y0 = 121.0;
         link.x1 = 150.0;
         link.y1 = 131.0;
         p.link_regions.push_back(link);
       }, false},
      // The page's frame (612 × 792) stands behind everything on it; a panel
      // round the list alone is an object of its own.
      {"frame of the page", [](Page& p) {
         Shape frame;
         frame.left = 10.0;
         frame.top = 10.0;
         frame.width = 592.0;
         frame.height = 772.0;
         p.shapes.push_back(frame);
       }, false},
      {"panel round the list", [](Page& p) {
         Shape panel;
         panel.left = 60.0;
         panel.top = 90.0;
         panel.width = 140.0;
         panel.height = 70.0;
         p.shapes.push_back(panel);
       }, true},
  };
  for (const Case& c : cases) {
    Page page = ListPage({"1.", "2.", "3."});
    c.add(page);
    page = RecognizeUntaggedLists(std::move(page));
    EXPECT_EQ(page.paragraphs.empty(), c.blocks) << c.name;
  }
}

TEST(RecognizeUntaggedLists, RejectedListDoesNotRestartInsideItself) {
  // A shape touches only the first of four items: the whole chain is
  // refused and items 2 to 4, clear of the shape, start no list of their own.
  Page page = ListPage({"1.", "2.", "3.", "4."});
  Shape shape;
  shape.left = 60.0;
  shape.top = 95.0;
  shape.width = 20.0;
  shape.height = 10.0;
  page.shapes.push_back(shape);
  page = RecognizeUntaggedLists(std::move(page));
  EXPECT_TRUE(page.paragraphs.empty());
}

TEST(RecognizeUntaggedLists, SubListsShareTheIdentity) {
  Page page;
  AddItem(page, "1.", "Outer one", 100.0);
  AddItem(page, "2.", "Outer two", 120.0);
  AddItem(page, "3.", "Outer three", 140.0);
  AddItem(page, "a.", "Inner one", 160.0, 90.0, 108.0);
  AddItem(page, "b.", "Inner two", 180.0, 90.0, 108.0);
  AddItem(page, "c.", "Inner three", 200.0, 90.0, 108.0);
  AddItem(page, "i.", "Deeper one", 220.0, 108.0, 126.0);
  AddItem(page, "ii.", "Deeper two", 240.0, 108.0, 126.0);
  AddItem(page, "iii.", "Deeper three", 260.0, 108.0, 126.0);
  AddLine(page, "Heading", 300.0, 300.0);  // no item, no continuation
  AddItem(page, "a.", "Again one", 320.0, 90.0, 108.0);
  AddItem(page, "b.", "Again two", 340.0, 90.0, 108.0);
  AddItem(page, "c.", "Again three", 360.0, 90.0, 108.0);
  page = RecognizeUntaggedLists(std::move(page));

  ASSERT_EQ(page.paragraphs.size(), 12u);
  const auto& p = page.paragraphs;
  const std::vector<std::uint64_t> levels = {0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0};
  const std::vector<std::int32_t> kinds = {2, 2, 2, 4, 4, 4, 6, 6, 6, 4, 4, 4};
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].list_level, levels[i]) << i;
    EXPECT_EQ(static_cast<int>(p[i].list_kind), kinds[i]) << i;
    EXPECT_EQ(p[i].list_id, p[i < 9 ? 0 : 9].list_id) << i;
  }
  EXPECT_NE(p[9].list_id, p[0].list_id);
  EXPECT_LT(p[9].list_id, 0);
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"Heading"}));
}

TEST(RecognizeUntaggedLists, SubListConditions) {
  struct Case {
    std::string name;
    double label_left;
    double body_left;
    double top;  // the outer list ends at 152
    bool sub_list;
  };
  const std::vector<Case> cases = {
      {"at the outer body edge", 90.0, 108.0, 160.0, true},
      {"3 off the outer body edge", 93.0, 111.0, 160.0, true},
      {"3.1 off the outer body edge", 93.1, 111.1, 160.0, false},
      {"25 below the outer list", 90.0, 108.0, 177.0, true},
      {"25.1 below the outer list", 90.0, 108.0, 177.1, false},
  };
  for (const Case& c : cases) {
    Page page = ListPage({"1.", "2.", "3."});
    page.text_runs.pop_back();  // no closing line
    for (int i = 0; i < 3; ++i) {
      AddItem(page, std::string(1, static_cast<char>('a' + i)) + ".", "Inner", c.top + 20.0 * i,
              c.label_left, c.body_left);
    }
    page = RecognizeUntaggedLists(std::move(page));
    ASSERT_EQ(page.paragraphs.size(), 6u) << c.name;
    EXPECT_EQ(page.paragraphs[3].list_level, c.sub_list ? 1u : 0u) << c.name;
    EXPECT_EQ(page.paragraphs[3].list_id == page.paragraphs[0].list_id, c.sub_list) << c.name;
  }
}

TEST(RecognizeUntaggedLists, OuterListInterruptedBySubList) {
  Page page;
  AddItem(page, "1.", "Outer", 100.0);
  AddItem(page, "2.", "Outer", 120.0);
  AddItem(page, "a.", "Inner", 140.0, 90.0, 108.0);
  AddItem(page, "b.", "Inner", 160.0, 90.0, 108.0);
  AddItem(page, "c.", "Inner", 180.0, 90.0, 108.0);
  AddItem(page, "3.", "Outer", 200.0);
  page = RecognizeUntaggedLists(std::move(page));
  // The first two items are a list and the lettered ones its sub-list; the
  // third item, alone after them, is none.
  ASSERT_EQ(page.paragraphs.size(), 5u);
  const std::vector<std::int32_t> kinds = {2, 2, 4, 4, 4};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(static_cast<int>(page.paragraphs[i].list_kind), kinds[i]) << i;
    EXPECT_EQ(page.paragraphs[i].list_level, i < 2 ? 0u : 1u) << i;
    EXPECT_EQ(page.paragraphs[i].list_id, page.paragraphs[0].list_id) << i;
  }
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"3.", "Outer"}));
}

TEST(HashListIdentity, KnownAnswersAndOutOfRangeCoordinates) {
  // Known answers from an independent FNV-1a written apart from this code.
  Page page;
  page.text_runs = {TextRunAt("1.", 72.0, 100.0, 8.0), TextRunAt("One", 90.0, 100.0, 30.0),
                    TextRunAt("2.", 72.0, 120.0, 8.0), TextRunAt("Two", 90.0, 120.0, 30.0),
                    TextRunAt("more", 125.0, 120.0, 30.0), TextRunAt("3.", 72.0, 140.0, 8.0),
                    TextRunAt("Three", 90.0, 140.0, 30.0)};
  std::vector<UntaggedListItem> items(3);
  items[0].label_run = 0;
  items[0].body_runs = {1};
  items[1].label_run = 2;
  items[1].body_runs = {3, 4};
  items[2].label_run = 5;
  items[2].body_runs = {6};
  for (UntaggedListItem& item : items) {
    item.label_box = Box{72.0, 0, 80.0, 0};
    item.body_box = Box{90.0, 0, 130.0, 0};
  }
  const std::vector<const UntaggedListItem*> all = {&items[0], &items[1], &items[2]};
  EXPECT_EQ(HashListIdentity(page, all), 0xF50DDE4Bu);
  // 6120.4 and 7919.6 round to the same integers.
  page.width = 612.04;
  page.height = 791.96;
  EXPECT_EQ(HashListIdentity(page, all), 0xF50DDE4Bu);

  // Coordinates below 0.1 hash as 0; so do NaN and infinities.
  page.height = 792.0;
  for (double width : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    page.width = width;
    EXPECT_EQ(HashListIdentity(page, all), 0xB70EDB9Eu) << width;
  }
  // Beyond the signed 64-bit range the coordinate saturates at its largest value.
  for (double width : {1e300, 9.3e17, std::numeric_limits<double>::max()}) {
    page.width = width;
    EXPECT_EQ(HashListIdentity(page, all), 0xAF66EA46u) << width;
  }

  // Halfway values round away from zero: 722.5 gives 723.
  page.width = 612.0;
  items[0].label_box.left = 72.25;
  const std::vector<const UntaggedListItem*> first = {&items[0]};
  EXPECT_EQ(HashListIdentity(page, first), 0x8F30B323u);
}

// Items whose pitch alternates 12 and 30 points, the last one 40 below the
// one before: every chain runs to the end of the page and fails the pitch
// test (even the last two items), so each item restarts a chain.
void AddIrregularBullets(Page& page, int count, double& top) {
  for (int i = 0; i < count; ++i) {
    AddItem(page, "\u2022", "Irregular", top);
    top += i == count - 2 ? 40.0 : i % 2 == 0 ? 12.0 : 30.0;
  }
}

TEST(RecognizeUntaggedLists, RestartedChainsStopAtTheExaminationBudget) {
  // n irregular items cost n (n + 1) / 2 chain examinations and as many
  // items read by pitch tests: n (n + 1) in all, 1,640 for 40 and 3,660
  // for 60. A budget of 2,000 lets the first through and stops inside the
  // second.
  const auto build = [](int irregular) {
    Page page;
    for (int i = 0; i < 3; ++i) AddItem(page, std::to_string(i + 1) + ".", "Before", 100.0 + 20.0 * i);
    AddLine(page, "Break", 400.0, 170.0);
    double top = 200.0;
    AddIrregularBullets(page, irregular, top);
    AddLine(page, "Break", 400.0, top + 40.0);
    top += 80.0;
    for (int i = 0; i < 3; ++i) AddItem(page, std::to_string(i + 1) + ".", "After", top + 20.0 * i);
    return page;
  };
  // The list before: 3 + 3 examinations; the "Break" lines end chains with
  // one examination each.
  Page inside = RecognizeUntaggedLists(build(40), 2000);
  ASSERT_EQ(inside.paragraphs.size(), 6u);
  EXPECT_EQ(Texts(inside.paragraphs[5].runs), (std::vector<std::string>{"After"}));

  // Spent: the list before stands, the list after is not taken, and the
  // runs of both the irregular items and that list stay on the page.
  Page page = build(60);
  const std::size_t runs = page.text_runs.size();
  page = RecognizeUntaggedLists(std::move(page), 2000);
  ASSERT_EQ(page.paragraphs.size(), 3u);
  EXPECT_EQ(Texts(page.paragraphs[0].runs), (std::vector<std::string>{"Before"}));
  EXPECT_EQ(page.text_runs.size(), runs - 6);
}

}  // namespace
}  // namespace nxpdf::layout

namespace nxpdf::layout {
namespace {

using list_fixture::TextRunAt;
using list_fixture::Texts;

// Lists as typesetters set them: words in another face inside an item,
// numbers right-aligned so that "10." starts left of "9.", and a fixed
// space between items of one or two lines.
TEST(RecognizeUntaggedLists, ListsAsTypesettersSetThem) {
  struct Label {
    std::string text;
    double left, width;
  };
  struct Case {
    std::string name;
    std::vector<Label> labels;
    std::function<void(Page&, std::size_t item, double top)> body;  // adds the item's text at body left 90
    std::vector<double> tops;
    std::vector<std::size_t> list_sizes;  // paragraphs per list, in order; empty: no list
  };
  const auto plain = [](Page& page, std::size_t, double top) {
    page.text_runs.push_back(TextRunAt("Item text", 90, top, 100, 10, page.TakePaintOrder()));
  };
  const auto with_code = [](double code_size) {
    return [code_size](Page& page, std::size_t, double top) {
      page.text_runs.push_back(TextRunAt("Remove", 90, top, 40, 10, page.TakePaintOrder()));
      TextRun code = TextRunAt("[ ]", 133, top, 12, code_size, page.TakePaintOrder());
      code.font_family = "Mono";
      page.text_runs.push_back(std::move(code));
    };
  };
  const auto with_symbol = [](std::string symbol) {
    return [symbol](Page& page, std::size_t, double top) {
      page.text_runs.push_back(TextRunAt("Ten dollars", 90, top, 50, 10, page.TakePaintOrder()));
      TextRun mark = TextRunAt(symbol, 143, top, 10, 10, page.TakePaintOrder());
      mark.font_family = "Math";
      mark.italic = true;
      page.text_runs.push_back(std::move(mark));
      page.text_runs.push_back(TextRunAt("$10000", 156, top, 30, 10, page.TakePaintOrder()));
    };
  };
  const std::vector<Label> one_digit = {{"1.", 72, 8}, {"2.", 72, 8}, {"3.", 72, 8}};
  const std::vector<Label> to_eleven = {{"8.", 77, 8}, {"9.", 77, 8}, {"10.", 72, 13}, {"11.", 72, 13}};
  std::vector<Label> misaligned = to_eleven;
  misaligned[2] = {"10.", 68, 12};  // left 9 and right 5 from "9."
  misaligned[3] = {"11.", 68, 12};
  const std::vector<Case> cases = {
      {"a word in another face inside the text", one_digit, with_code(10), {100, 120, 140}, {3}},
      // 12 against 10 is within 0.3 of the larger size; 15 is not.
      {"a word in another face a little larger", one_digit, with_code(12), {100, 120, 140}, {3}},
      {"a word half again as large", one_digit, with_code(15), {100, 120, 140}, {}},
      {"numbers lined up on their right", to_eleven, plain, {100, 120, 140, 160}, {4}},
      {"numbers lined up on neither side", misaligned, plain, {100, 120, 140, 160}, {2, 2}},
      // Tops 100, 120 (two lines, the second at 132) and 152: 20 then 32
      // top to top, but 20 and 20 from each item's last line.
      {"a fixed space after items of one or two lines", one_digit,
       [](Page& page, std::size_t item, double top) {
         page.text_runs.push_back(TextRunAt("Item text", 90, top, 100, 10, page.TakePaintOrder()));
         if (item == 1) page.text_runs.push_back(TextRunAt("its second line", 90, top + 12, 100, 10, page.TakePaintOrder()));
       },
       {100, 120, 152}, {3}},
      // An arrow set from a symbol face that calls itself italic stands in
      // the text; an italic word does not.
      {"an arrow from an italic symbol face inside the text", one_digit, with_symbol("\u2192"),
       {100, 120, 140}, {3}},
      {"an italic word inside the text", one_digit, with_symbol("then"), {100, 120, 140}, {}},
      // The first item wraps at "ends.", a word that reads as a letter label
      // but neither opens a list nor follows "1.".
      {"a wrapped line that starts with a word read as a label", one_digit,
       [](Page& page, std::size_t item, double top) {
         page.text_runs.push_back(TextRunAt("Classify the words as labels or leg-", 90, top, 200, 10, page.TakePaintOrder()));
         if (item == 0) {
           page.text_runs.push_back(TextRunAt("ends.", 90, top + 12, 22, 10, page.TakePaintOrder()));
           page.text_runs.push_back(TextRunAt("For the data", 116, top + 12, 60, 10, page.TakePaintOrder()));
         }
       },
       {100, 132, 152}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      const Label& label = c.labels[i];
      page.text_runs.push_back(TextRunAt(label.text, label.left, c.tops[i], label.width, 10, page.TakePaintOrder()));
      c.body(page, i, c.tops[i]);
    }
    page = RecognizeUntaggedLists(std::move(page));
    std::vector<std::size_t> sizes;
    std::int32_t id = 0;
    for (const Paragraph& p : page.paragraphs) {
      EXPECT_EQ(p.role, "LI");
      if (sizes.empty() || p.list_id != id) sizes.push_back(0);
      id = p.list_id;
      ++sizes.back();
    }
    EXPECT_EQ(sizes, c.list_sizes);
    if (c.name == "a word in another face inside the text" && !page.paragraphs.empty()) {
      EXPECT_EQ(Texts(page.paragraphs[0].runs), (std::vector<std::string>{"Remove", "[ ]"}));
    }
  }
}

TEST(RecognizeUntaggedLists, ItemsWithTheirTextBetweenThem) {
  // An agenda: bold numbered headings at 72 with their text at 90, and under
  // each heading `lines` lines of plain text at `text_left`, 12 apart.
  struct Case {
    std::string name;
    double text_left;
    int lines;
    std::string text;        // of each line between the headings
    bool underline_between;  // a rule under the first word of the text between
    bool underline_item;     // a rule under the second heading
    std::vector<std::size_t> list_sizes;
  };
  const std::vector<Case> cases = {
      {"text at the headings' indent", 90.0, 3, "The Board will hear comments", false, false, {3}},
      {"text deeper in", 110.0, 2, "The Board will hear comments", false, false, {3}},
      {"a stray mark at the labels' edge", 72.0, 1, "`", false, false, {3}},
      {"text at the labels' edge", 72.0, 2, "The Board will hear comments", false, false, {}},
      // Labels at 72 stand within 3 of each other: text at 72 is at their
      // edge, text at 74.5 too, text at 80 indented under the heading.
      {"text 2.5 right of the labels", 74.5, 2, "The Board will hear comments", false, false, {}},
      {"text between the labels and the headings", 80.0, 2, "The Board will hear comments", false, false, {3}},
      {"an underline in the text between", 90.0, 3, "The Board will hear comments", true, false, {3}},
      {"an underline under a heading", 90.0, 3, "The Board will hear comments", false, true, {}},
      {"24 lines between", 90.0, 24, "The Board will hear comments", false, false, {3}},
      {"25 lines between", 90.0, 25, "The Board will hear comments", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    double top = 100.0;
    for (int heading = 1; heading <= 3; ++heading) {
      AddItem(page, std::to_string(heading) + ".", "HEADING", top);
      page.text_runs.back().bold = true;
      if (heading == 2 && c.underline_item) {
        Shape rule;
        rule.left = 90.0;
        rule.top = top + 11.0;
        rule.width = 100.0;
        rule.height = 0.5;
        page.shapes.push_back(rule);
      }
      top += 20.0;
      for (int line = 0; heading < 3 && line < c.lines; ++line) {
        AddLine(page, c.text, c.text_left, top);
        if (line == 0 && c.underline_between) {
          Shape rule;
          rule.left = c.text_left;
          rule.top = top + 11.0;
          rule.width = 30.0;
          rule.height = 0.5;
          page.shapes.push_back(rule);
        }
        top += 12.0;
      }
      top += 8.0;
    }
    page = RecognizeUntaggedLists(std::move(page));
    std::vector<std::size_t> sizes;
    std::int32_t id = 0;
    for (const Paragraph& p : page.paragraphs) {
      if (sizes.empty() || p.list_id != id) sizes.push_back(0);
      id = p.list_id;
      ++sizes.back();
      EXPECT_EQ(Texts(p.runs), (std::vector<std::string>{"HEADING"}));
    }
    EXPECT_EQ(sizes, c.list_sizes);
    // The lines between (under the first two headings) stay text; without
    // a list the headings' six runs do too.
    const std::size_t between = 2u * static_cast<std::size_t>(c.lines);
    EXPECT_EQ(page.text_runs.size(), c.list_sizes.empty() ? between + 6u : between);
  }
}

TEST(RecognizeUntaggedLists, BulletsOfARegisterPage) {
  // Three columns of 9-point text 10 apart, parted by gutters of 12 (under
  // a word gap of 2.5 em): text at 45..210 and at 392..552, and in the
  // middle three bullets at 231 whose text starts with a run-in head in
  // italics and runs over at the column's edge, 222.
  struct Line {
    std::string label;  // "" for a runover line
    std::string head;   // italic, for an item line
    std::vector<std::pair<std::string, double>> words;  // text and width, from the line's left
  };
  struct Case {
    std::string name;
    std::string first_head;
    std::vector<std::size_t> item_lines;  // lines per item of the one list; empty: no list
  };
  const std::vector<Case> cases = {
      {"heads ending in a colon", "Portal:", {3, 1, 2}},
      // A head without its colon is no run-in head: the first item is no
      // item, and the two after it are a list of their own.
      {"a head without its colon", "Portal", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Line> lines = {
        {"\u2022", c.first_head, {{"Go to the site", 107}}},
        {"", "", {{"www.example.gov", 70}, {"and follow the", 86}}},
        {"", "", {{"instructions.", 50}}},
        {"\u2022", "Fax:", {{"202-493-2251.", 60}}},
        {"\u2022", "Mail:", {{"U.S. Department of", 72}}},
        // "Transportation," would not fit after "of": the line above is full.
        {"", "", {{"Transportation,", 64}, {"Washington, DC.", 60}}},
        // Below a short line a line at the label's edge starts a paragraph.
        {"", "", {{"For", 14}, {"more information about the", 140}}},
    };
    Page page;
    for (std::size_t row = 0; row < lines.size(); ++row) {
      const double top = 100.0 + 10.0 * static_cast<double>(row);
      page.text_runs.push_back(TextRunAt("left column text", 45, top, 165, 9, page.TakePaintOrder()));
      const Line& line = lines[row];
      double left = 222.0;
      if (!line.label.empty()) {
        page.text_runs.push_back(TextRunAt(line.label, 231, top, 4, 9, page.TakePaintOrder()));
        TextRun head = TextRunAt(line.head, 240, top, 26, 9, page.TakePaintOrder());
        head.italic = true;
        page.text_runs.push_back(std::move(head));
        left = 268.0;
      }
      if (row == lines.size() - 1) left = 231.0;
      for (const auto& [text, width] : line.words) {
        page.text_runs.push_back(TextRunAt(text, left, top, width, 9, page.TakePaintOrder()));
        left += width + 2.5;
      }
      page.text_runs.push_back(TextRunAt("right column text", 392, top, 160, 9, page.TakePaintOrder()));
    }
    page = RecognizeUntaggedLists(std::move(page));
    std::vector<std::size_t> item_lines;
    for (const Paragraph& p : page.paragraphs) {
      EXPECT_EQ(p.list_kind, ListKind::kBullet);
      EXPECT_EQ(p.left, 231.0);
      EXPECT_EQ(p.list_indent, 9.0);
      std::set<double> tops;
      for (const TextRun& run : p.runs) tops.insert(run.top);
      item_lines.push_back(tops.size());
    }
    EXPECT_EQ(item_lines, c.item_lines);
    // The columns beside the list and the paragraph under it stay text.
    const auto loose = Texts(page.text_runs);
    EXPECT_EQ(std::count(loose.begin(), loose.end(), "left column text"), 7);
    EXPECT_EQ(std::count(loose.begin(), loose.end(), "right column text"), 7);
    EXPECT_EQ(std::count(loose.begin(), loose.end(), "For"), 1);
  }
}

TEST(RecognizeUntaggedLists, RaisedAndLoweredPiecesStayInTheirItem) {
  // Three items of 10-point text 14 apart, the second holding a piece set
  // at 6.5 points beside a run of its line: raised 2.1 (its top 2.1 above
  // the line's, as "ème" after "3") or lowered 6. Either way its top is too
  // far from the line's to share it by tops alone. On the right, a second
  // column of paragraph text whose tops stand 0.8 lower.
  struct Case {
    std::string name;
    std::string label;  // "\u2022" or a number followed by "."
    std::string before;  // the run the piece touches, and its width
    double before_width;
    std::string piece;
    double piece_width;
    double piece_drop;  // piece top minus line top
    double gap;         // from the run's end to the piece
    std::string after;  // "" when the piece ends the line
  };
  const std::vector<Case> cases = {
      {"an ordinal's raised ending", "\u2022", "jusqu\u2019au 3", 60, "\u00E8me", 10.8, -2.1, 0.08, "degr\u00E9 de"},
      {"an English ordinal", "\u2022", "the 1", 22, "st", 5.2, -2.1, 0.0, "day of the week"},
      {"a square", "", "area x", 28, "2", 3.3, -2.4, 0.1, "of the field"},
      {"a subscript", "", "water H", 34, "2", 3.3, 6.0, 0.0, "O in the tank"},
      {"a footnote mark ending the line", "\u2022", "as agreed,", 44, "12", 6.5, -2.6, 0.3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (int i = 0; i < 3; ++i) {
      const double top = 100.0 + 14.0 * i;
      const std::string label = c.label.empty() ? std::to_string(i + 1) + "." : c.label;
      page.text_runs.push_back(TextRunAt(label, 72, top, 6, 10, page.TakePaintOrder()));
      if (i != 1) {
        page.text_runs.push_back(TextRunAt("plain item", 90, top, 80, 10, page.TakePaintOrder()));
      } else {
        page.text_runs.push_back(TextRunAt(c.before, 90, top, c.before_width, 10, page.TakePaintOrder()));
        const double piece_left = 90 + c.before_width + c.gap;
        page.text_runs.push_back(
            TextRunAt(c.piece, piece_left, top + c.piece_drop, c.piece_width, 6.5, page.TakePaintOrder()));
        if (!c.after.empty()) {
          page.text_runs.push_back(
              TextRunAt(c.after, piece_left + c.piece_width + 2.5, top, 60, 10, page.TakePaintOrder()));
        }
      }
      page.text_runs.push_back(TextRunAt("right column text", 320, top + 0.8, 160, 10, page.TakePaintOrder()));
    }
    page = RecognizeUntaggedLists(std::move(page));
    ASSERT_EQ(page.paragraphs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const Paragraph& p = page.paragraphs[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(p.list_kind, c.label.empty() ? ListKind::kDecimal : ListKind::kBullet);
      EXPECT_EQ(p.list_number, static_cast<std::int32_t>(c.label.empty() ? i + 1 : 1));
      EXPECT_EQ(p.list_id, page.paragraphs[0].list_id);
    }
    // The item reads its words whole and in order; the piece stands on the
    // line of the run it touches, not on its own baseline.
    std::vector<std::string> expected = {c.before, c.piece};
    if (!c.after.empty()) expected.push_back(c.after);
    const Paragraph& second = page.paragraphs[1];
    EXPECT_EQ(Texts(second.runs), expected);
    ASSERT_GE(second.runs.size(), 2u);
    ASSERT_TRUE(second.runs[1].explicit_baseline.has_value());
    EXPECT_EQ(*second.runs[1].explicit_baseline, RunBaseline(second.runs[0]));
    EXPECT_GT(std::fabs(RunBaseline(second.runs[1]) - RunBaseline(second.runs[0])), 1.0);
    EXPECT_FALSE(second.runs[0].explicit_baseline.has_value());
    // The other column stays text, and nothing else does.
    EXPECT_EQ(Texts(page.text_runs), std::vector<std::string>(3, "right column text"));
  }
}

TEST(RecognizeUntaggedLists, SmallRunsThatAreNoPieceOfTheLine) {
  // The same list with a 6.5-point run near the second item's line that is
  // not set on it: the list keeps its items' own text, and the run stays
  // in the page's text, whole.
  struct Case {
    std::string name;
    std::string text;
    double left;
    double drop;  // its top minus the line's
    bool red;     // painted in another colour than the text
    std::size_t items;  // bullet items found
  };
  const std::vector<Case> cases = {
      // Far right of the text: a note in the margin, not a superscript.
      {"apart from the line's text", "note", 260, -2.1, false, 3},
      // Mostly above the line: a line of its own, reaching into the first
      // item, which it parts from the two after it.
      {"above the line's band", "note", 150.1, -6.5, false, 2},
      // On the line but painted in another colour: the line is no item,
      // and a line that opens at the labels parts the two others, each
      // then alone.
      {"another colour", "note", 150.1, -2.1, true, 0},
      // White space at a smaller size shows nothing to keep: it neither
      // joins the line nor, in another colour, refuses it.
      {"white space", " ", 150.1, -2.1, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (int i = 0; i < 3; ++i) {
      const double top = 100.0 + 14.0 * i;
      page.text_runs.push_back(TextRunAt("\u2022", 72, top, 6, 10, page.TakePaintOrder()));
      page.text_runs.push_back(TextRunAt("plain item text", 90, top, 60, 10, page.TakePaintOrder()));
      if (i == 1) {
        TextRun small = TextRunAt(c.text, c.left, top + c.drop, 10, 6.5, page.TakePaintOrder());
        if (c.red) small.fill_color = Rgb{200, 0, 0};
        page.text_runs.push_back(std::move(small));
      }
    }
    page = RecognizeUntaggedLists(std::move(page));
    std::size_t items = 0;
    for (const Paragraph& p : page.paragraphs) {
      if (p.list_kind == ListKind::kBullet) ++items;
      EXPECT_EQ(Texts(p.runs), std::vector<std::string>{"plain item text"});
    }
    EXPECT_EQ(items, c.items);
    const auto loose = Texts(page.text_runs);
    EXPECT_EQ(std::count(loose.begin(), loose.end(), c.text), 1);
  }
}

TEST(RecognizeUntaggedLists, ALineOfItsOwnSizeKeepsItsSmallerLabel) {
  // Bullets at 7 points beside 10-point text, 14 apart; the second item's
  // bullet touches, from its right, a 10-point note in the margin set 3
  // lower, whose band holds most of the bullet. The bullet's own line holds
  // text of its own size: the bullet is its label, no piece of the note.
  Page page;
  for (int i = 0; i < 3; ++i) {
    const double top = 100.0 + 14.0 * i;
    page.text_runs.push_back(TextRunAt("\u2022", 72, top + 1, 6, 7, page.TakePaintOrder()));
    page.text_runs.push_back(TextRunAt("item text", 84, top, 60, 10, page.TakePaintOrder()));
    if (i == 1) page.text_runs.push_back(TextRunAt("margin", 40, top + 3, 31, 10, page.TakePaintOrder()));
  }
  page = RecognizeUntaggedLists(std::move(page));
  // The note stands left of the list's column: the three items are one list.
  ASSERT_EQ(page.paragraphs.size(), 3u);
  for (const Paragraph& p : page.paragraphs) {
    EXPECT_EQ(p.list_kind, ListKind::kBullet);
    EXPECT_EQ(Texts(p.runs), std::vector<std::string>{"item text"});
  }
  EXPECT_EQ(page.paragraphs[1].top, 114.0);
  const auto loose = Texts(page.text_runs);
  EXPECT_EQ(std::count(loose.begin(), loose.end(), "margin"), 1);
  EXPECT_EQ(loose, std::vector<std::string>{"margin"});
}

}  // namespace
}  // namespace nxpdf::layout
