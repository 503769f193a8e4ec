/*
 * Checks how a text run's structure path is read for list tags and how tagged runs become list
 * paragraphs. The helpers build pages of label and body runs with hand-made paths; a test then
 * bends a run, moves the page through RecognizeLists and compares the paragraphs with the runs
 * left over. A recognised list is expected to give one paragraph per item and to take its runs off
 * the page, while a refused list must leave its runs where they were. Several tests address runs
 * and path entries by index, so they depend on the order in which the helpers append them.
 */
#include "layout/analysis/structure/lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "layout/analysis/structure/list_fixture.h"

namespace nxpdf::layout {
namespace {

using list_fixture::AddItem;
using list_fixture::TextRunAt;
using list_fixture::Tag;
using list_fixture::Texts;

// One list item as a test describes it. The defaults already form a list that is recognised: the
// label spans 72 to 80, the body starts at 90, and the indent is 18. A test therefore sets just
// the fields it is about.
struct TaggedItem {
  std::int32_t list_id = 1;
  std::int32_t item_id = 1;
  // Left at 0, the item counts as having no structure order, and its place then comes from the
  // page and the element ids.
  std::uint64_t order = 0;
  std::string label = "1.";
  std::string body = "Item text";
  double top = 100.0;
  // Becomes the attribute text of the item's "L" entry. Empty means that the list names no
  // numbering and the kind has to be read from the labels.
  std::string numbering;
  double label_left = 72.0;
  double body_left = 90.0;
  std::string label_font = "Arial";
  std::vector<StructureTag> outer;  // entries beyond the item's "L"
};

// Builds the path from the innermost entry outwards: the part at index 0, "LI" at 1, "L" at 2,
// then any outer entries. Tests that edit semantic_path[0], [1] or [2] rely on these positions.
std::vector<StructureTag> ItemPath(const TaggedItem& item, const std::string& part) {
  std::vector<StructureTag> path = {Tag(part, 0), Tag("LI", item.item_id, item.order),
                                    Tag("L", item.list_id, 0, item.numbering)};
  // Outer entries go last because they enclose the item. Another "L" among them is what raises the
  // item's level.
  path.insert(path.end(), item.outer.begin(), item.outer.end());
  return path;
}

// A label run and a body run tagged as one list item.
void AddTaggedItem(Page& page, const TaggedItem& item) {
  // The label ends at left + 8, which with the default positions leaves a gap of 10 before the
  // body. It also takes its paint order before the body does.
  TextRun label = TextRunAt(item.label, item.label_left, item.top, 8.0, 10.0, page.TakePaintOrder());
  label.font_family = item.label_font;
  label.semantic_path = ItemPath(item, "Lbl");
  // The label goes in before the body, so on a page filled by this helper alone item i owns runs
  // 2i and 2i + 1. Tests pick out single runs by that rule.
  page.text_runs.push_back(std::move(label));
  TextRun body = TextRunAt(item.body, item.body_left, item.top, 100.0, 10.0, page.TakePaintOrder());
  body.semantic_path = ItemPath(item, "LBody");
  page.text_runs.push_back(std::move(body));
}

// Items of one list with these labels, 20 points apart, in structure order.
Page TaggedListPage(const std::vector<std::string>& labels, const std::string& numbering,
                    const std::vector<std::string>& fonts = {}) {
  Page page;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    TaggedItem item;
    // Ids count from 10 and orders from 100, so neither is 0 and both agree with the order down
    // the page. The list id stays at its default of 1 for all items, which makes them one list.
    item.item_id = static_cast<std::int32_t>(10 + i);
    item.order = 100 + i;
    item.label = labels[i];
    item.top = 100.0 + 20.0 * static_cast<double>(i);
    item.numbering = numbering;
    // fonts may be shorter than labels; the items past its end keep the default font.
    if (i < fonts.size()) item.label_font = fonts[i];
    AddTaggedItem(page, item);
  }
  return page;
}

// Runs a table of paths, written innermost first, through FindListStructureTags. A path counts
// when it has a part ("Lbl" or "LBody"), then an "LI", then an "L", the last two with ids other
// than 0; other entries may stand between them.
TEST(FindListStructureTags, ReadsPartItemAndList) {
  struct Case {
    std::string name;
    std::vector<StructureTag> path;
    bool found;
    // The ids are compared as unsigned values, so a tag id of -1 is expected back as 0xFFFFFFFF
    // and -2 as 0xFFFFFFFE.
    std::uint32_t list = 0, item = 0;
    // The level counts the "L" entries beyond the item's own list and stops at 8: the "ten lists"
    // row has nine further lists and still expects 8.
    std::uint64_t order = 0, level = 0;
    bool body = false;
    std::string numbering;
  };
  // In the rows with found false, one condition fails at a time: no part, a zero id, no list, the
  // list inside the item, or a tag in the wrong case. Their remaining values are fillers.
  const std::vector<Case> cases = {
      {"label", {Tag("Lbl"), Tag("LI", 5, 7), Tag("L", 9, 0, "Decimal")}, true, 9, 5, 7, 0, false, "Decimal"},
      {"body inside spans",
       {Tag("Span", 3), Tag("LBody", 4), Tag("P", 6), Tag("LI", 5, 7), Tag("Div"), Tag("L", 9), Tag("Document", 1)},
       true, 9, 5, 7, 0, true, ""},
      {"first part wins", {Tag("Lbl"), Tag("LBody"), Tag("LI", 5), Tag("L", 9)}, true, 9, 5, 0, 0, false, ""},
      {"ids as unsigned", {Tag("LBody"), Tag("LI", -2), Tag("L", -1)}, true, 0xFFFFFFFFu, 0xFFFFFFFEu, 0, 0, true, ""},
      {"nested", {Tag("LBody"), Tag("LI", 5), Tag("L", 9), Tag("LI", 3), Tag("L", 2)}, true, 9, 5, 0, 1, true, ""},
      {"ten lists",
       {Tag("LBody"), Tag("LI", 5), Tag("L", 9), Tag("L", 8), Tag("L", 7), Tag("L", 6), Tag("L", 5), Tag("L", 4),
        Tag("L", 3), Tag("L", 2), Tag("L", 1), Tag("L", 10)},
       true, 9, 5, 0, 8, true, ""},
      {"LI directly", {Tag("LI", 5), Tag("L", 9)}, false, 0, 0, 0, 0, false, ""},
      {"item id 0", {Tag("Lbl"), Tag("LI", 0), Tag("L", 9)}, false, 0, 0, 0, 0, false, ""},
      {"list id 0", {Tag("Lbl"), Tag("LI", 5), Tag("L", 0)}, false, 0, 0, 0, 0, false, ""},
      {"no list", {Tag("Lbl"), Tag("LI", 5), Tag("Document", 1)}, false, 0, 0, 0, 0, false, ""},
      {"list before item", {Tag("Lbl"), Tag("L", 9), Tag("LI", 5)}, false, 0, 0, 0, 0, false, ""},
      {"case matters", {Tag("lbl"), Tag("LI", 5), Tag("L", 9)}, false, 0, 0, 0, 0, false, ""},
      {"empty", {}, false, 0, 0, 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    TextRun run = TextRunAt("x", 0, 0, 1);
    run.semantic_path = c.path;
    const ListStructureTags tags = FindListStructureTags(run);
    EXPECT_EQ(tags.found, c.found ? 1 : 0) << c.name;
    // A path that is not a list item promises nothing about the other fields, so they are not
    // compared.
    if (!c.found) continue;
    EXPECT_EQ(tags.list_element_id, c.list) << c.name;
    EXPECT_EQ(tags.item_element_id, c.item) << c.name;
    EXPECT_EQ(tags.item_order, c.order) << c.name;
    EXPECT_EQ(tags.level, c.level) << c.name;
    EXPECT_EQ(tags.is_body, c.body ? 1 : 0) << c.name;
    EXPECT_EQ(tags.numbering, c.numbering) << c.name;
  }
}

// Takes label texts, a numbering name and fonts to the list kind, item numbers and marker they
// should give. A named numbering is binding: labels that do not fit it drop the list. Without a
// name, letters that skip one and bullets in two fonts fall back to kind 7, which keeps the label
// as text.
TEST(RecognizeLists, TaggedLabelForms) {
  struct Case {
    std::string name;
    std::vector<std::string> labels;
    std::string numbering;
    std::vector<std::string> fonts;
    // The number behind ListKind: 1 is a bullet, 2 decimal, 4 lower-case letters, 6 lower-case
    // roman, and 7 a label kept as its own text.
    std::int32_t kind;  // -1: the list is dropped
    // One number per label, since the loop below reads it with the label's index. Bullets and kept
    // text expect 1 for each item; a list may start past 1, so "3)" and "4)" give 3 and 4.
    std::vector<std::int32_t> numbers;
    std::string marker;
    // What follows the number in the label. An opening bracket is not part of it: "(i)" expects
    // just ")".
    std::string suffix;
  };
  const std::string symbol = "Symbol";
  const std::vector<Case> cases = {
      {"decimal", {"1.", "2.", "3."}, "Decimal", {}, 2, {1, 2, 3}, "", "."},
      {"decimal with a gap", {"1.", "2.", "4."}, "Decimal", {}, -1, {}, "", ""},
      {"decimal not from 1", {"3)", "4)"}, "", {}, 2, {3, 4}, "", ")"},
      {"one item", {"7."}, "", {}, 2, {7}, "", "."},
      // Letters that count on are a lettered list though the list names no
      // numbering; letters that skip one stay the text they show.
      {"letters without numbering", {"a.", "b.", "c."}, "", {}, 4, {1, 2, 3}, "", "."},
      {"one letter without numbering", {"a)"}, "", {}, 4, {1}, "", ")"},
      {"letters that skip one without numbering", {"a.", "c."}, "", {}, 7, {1, 1}, "", ""},
      {"letters as LowerAlpha", {"a.", "b.", "c."}, "LowerAlpha", {}, 4, {1, 2, 3}, "", "."},
      {"roman", {"(i)", "(ii)"}, "LowerRoman", {}, 6, {1, 2}, "", ")"},
      {"upper roman with a gap", {"I.", "III."}, "UpperRoman", {}, -1, {}, "", ""},
      {"bullets one font", {"\u2022", "\u25E6"}, "", {}, 1, {1, 1}, "\u2022", ""},
      {"bullets two fonts", {"\u2022", "\u25E6"}, "", {"Arial", symbol}, 7, {1, 1}, "", ""},
      {"Disc two fonts", {"\u2022", "\u25E6"}, "Disc", {"Arial", symbol}, -1, {}, "", ""},
      {"Disc shows its own bullet", {"o", "o"}, "Disc", {}, 1, {1, 1}, "\u2022", ""},
      {"Square", {"x", "y"}, "Square", {}, 1, {1, 1}, "\u25A0", ""},
      {"None keeps the text", {"1.", "2."}, "None", {}, 7, {1, 1}, "", ""},
      {"mixed labels", {"1.", "b."}, "", {}, -1, {}, "", ""},
      {"Decimal refuses letters", {"a.", "b."}, "Decimal", {}, -1, {}, "", ""},
      {"unknown numbering", {"1.", "2."}, "Dash", {}, -1, {}, "", ""},
  };
  for (const Case& c : cases) {
    Page page = TaggedListPage(c.labels, c.numbering, c.fonts);
    // Counted before the page is moved, to compare with what a dropped list leaves behind.
    const std::size_t runs = page.text_runs.size();
    page = RecognizeLists(std::move(page));
    // A dropped list must be dropped whole, with no paragraph made and no run taken.
    if (c.kind < 0) {
      EXPECT_TRUE(page.paragraphs.empty()) << c.name;
      EXPECT_EQ(page.text_runs.size(), runs) << c.name;
      continue;
    }
    ASSERT_EQ(page.paragraphs.size(), c.labels.size()) << c.name;
    EXPECT_TRUE(page.text_runs.empty()) << c.name;
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      const Paragraph& p = page.paragraphs[i];
      EXPECT_EQ(static_cast<int>(p.list_kind), c.kind) << c.name;
      EXPECT_EQ(p.list_number, c.numbers[i]) << c.name;
      // For kept text the label stays in label_runs, and marker_style holds plain values: font
      // "Arial" and size 0. That is so even for the item whose label is set in Symbol, so the
      // label's font must not reach the marker.
      if (c.kind == 7) {
        EXPECT_EQ(Texts(p.label_runs), (std::vector<std::string>{c.labels[i]})) << c.name;
        EXPECT_EQ(p.marker_style.font_family, "Arial") << c.name;
        EXPECT_EQ(p.marker_style.font_size, 0.0) << c.name;
        EXPECT_EQ(p.marker_style.marker_text, "") << c.name;
      } else {
        EXPECT_TRUE(p.label_runs.empty()) << c.name;
        EXPECT_EQ(p.marker_style.marker_text, c.marker) << c.name;
        EXPECT_EQ(p.marker_style.suffix, c.suffix) << c.name;
        // For a real marker the size comes from the label run, unlike the 0 expected for kept
        // text.
        EXPECT_EQ(p.marker_style.font_size, 10.0) << c.name;
      }
    }
  }
}

// Builds one item from six runs given in reverse paint order and partly out of reading order, so
// the label has to be joined from "1" and "." and the body sorted from left to right. The untagged
// run must stay on the page.
TEST(RecognizeLists, TaggedItemParagraph) {
  Page page;
  TaggedItem item;
  item.list_id = 42;
  item.item_id = 43;
  item.order = 77;
  item.numbering = "Decimal";
  // Label "1" and "." in two runs; body in two runs, given right to left,
  // with a tab between label and body and a space between the words.
  std::vector<TextRun> runs = {TextRunAt("1", 72.0, 100.0, 5.0, 10.0, 9), TextRunAt(".", 77.0, 100.0, 3.0, 10.0, 8),
                               TextRunAt("\t", 80.0, 100.0, 10.0, 10.0, 7), TextRunAt("world", 120.0, 100.0, 30.0, 10.0, 6),
                               TextRunAt(" ", 117.0, 100.0, 3.0, 10.0, 5), TextRunAt("Hello", 90.0, 100.5, 27.0, 10.0, 4)};
  // The first two runs are the label and the rest the body; the tab is tagged as body although it
  // stands in the label gap.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i].semantic_path = ItemPath(item, i < 2 ? "Lbl" : "LBody");
    page.text_runs.push_back(runs[i]);
  }
  page.text_runs.push_back(TextRunAt("Loose", 300.0, 400.0, 30.0));
  page = RecognizeLists(std::move(page));

  ASSERT_EQ(page.paragraphs.size(), 1u);
  const Paragraph& p = page.paragraphs[0];
  EXPECT_EQ(p.role, "LI");
  EXPECT_EQ(p.structure_order, 77u);
  EXPECT_EQ(p.list_id, 42);
  EXPECT_EQ(p.list_level, 0u);
  EXPECT_EQ(p.list_kind, layout::ListKind::kDecimal);
  EXPECT_EQ(p.list_number, 1);
  EXPECT_EQ(p.marker_style.suffix, ".");
  // The box covers label and body together. It starts at the label's left edge and ends with
  // "world" at 120 + 30 = 150, which gives the width of 78.
  EXPECT_EQ(p.left, 72.0);
  // The label's top, since "Hello" sits half a point lower at 100.5.
  EXPECT_EQ(p.top, 100.0);
  EXPECT_EQ(p.width, 78.0);
  EXPECT_DOUBLE_EQ(p.height, 12.5);
  // Measured from the label's left edge to the first word of the body, 90 - 72, and not from the
  // end of the label.
  EXPECT_EQ(p.list_indent, 18.0);
  // The lowest of the paint orders 4 to 9, which belongs to "Hello", the last run added.
  EXPECT_EQ(p.paint_order, 4u);
  // The tab in the label gap is gone; the space between the words stays.
  EXPECT_EQ(Texts(p.runs), (std::vector<std::string>{"Hello", " ", "world"}));
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"Loose"}));
}

// Blue or bold numbers beside black text, as linked or emphasised labels
// are drawn: the item's style keeps the label's look, the text keeps its own.
TEST(RecognizeLists, TaggedLabelsKeepTheirColourAndWeight) {
  struct Case {
    std::string name;
    std::string numbering;  // "" reads the numbering from the labels
    Rgb label_color;
    bool label_bold;
  };
  const Case cases[] = {
      {"blue decimal", "Decimal", {0x00, 0x00, 0xFF}, false},
      {"bold dark red, numbering read from the labels", "", {0x80, 0x10, 0x20}, true},
      {"black", "Decimal", {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    Page page = TaggedListPage({"1.", "2.", "3."}, c.numbering);
    for (TextRun& run : page.text_runs) {
      // ItemPath puts the part first, so front() tells a label run from a body run.
      const bool label = run.semantic_path.front().structure_type == "Lbl";
      run.fill_color = label ? c.label_color : Rgb{0x10, 0x10, 0x10};
      // The body gets the opposite weight and a grey that no label uses. A look carried over from
      // label to text, or the other way, would therefore fail in each row.
      run.bold = label ? c.label_bold : !c.label_bold;
    }
    page = RecognizeLists(std::move(page));
    ASSERT_EQ(page.paragraphs.size(), 3u) << c.name;
    for (const Paragraph& p : page.paragraphs) {
      EXPECT_EQ(p.list_kind, ListKind::kDecimal) << c.name;
      EXPECT_EQ(p.marker_style.color, c.label_color) << c.name;
      EXPECT_EQ(p.marker_style.bold, c.label_bold) << c.name;
      ASSERT_EQ(p.runs.size(), 1u) << c.name;
      EXPECT_EQ(p.runs[0].fill_color, (Rgb{0x10, 0x10, 0x10})) << c.name;
      EXPECT_EQ(p.runs[0].bold, !c.label_bold) << c.name;
    }
  }
}

// The indent from label to body may be 4 to 144 points, both ends included. A tenth of a point
// outside either end leaves the page without a list.
TEST(RecognizeLists, IndentLimits) {
  for (const auto& [indent, kept] :
       {std::pair{3.9, false}, std::pair{4.0, true}, std::pair{144.0, true}, std::pair{144.1, false}}) {
    Page page;
    for (int i = 0; i < 2; ++i) {
      TaggedItem item;
      item.item_id = 10 + i;
      item.label = std::to_string(i + 1) + ".";
      item.top = 100.0 + 20.0 * i;
      item.body_left = 72.0 + indent;
      AddTaggedItem(page, item);
      // The label is the run before the last, because AddTaggedItem adds the body after it. At its
      // usual width of 8 it would end at 80, 4 points into a body at 76, and the list would be
      // refused for the overlap instead of the indent.
      page.text_runs[page.text_runs.size() - 2].width = 3.0;  // the label fits the narrow gap
    }
    page = RecognizeLists(std::move(page));
    EXPECT_EQ(page.paragraphs.size(), kept ? 2u : 0u) << indent;
  }
}

// Moves one measure at a time on a single item, to just within its limit and just past it. With
// the label at 72 and the body at 90, a width of 20 ends at 92, the 2 points of overlap still
// allowed; 20.1 is too much.
TEST(RecognizeLists, TaggedGeometryRefusals) {
  struct Case {
    std::string name;
    double label_width;
    double label_top;
    double second_label_top;  // a second label run; NaN for none
    double body_top;
    bool kept;
  };
  // NaN marks "no second label run". It is unequal even to itself, so the check below needs
  // std::isnan and not a comparison.
  const double none = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"plain", 8.0, 100.0, none, 100.0, true},
      {"label ends 2 into the body", 20.0, 100.0, none, 100.0, true},
      {"label ends 2.1 into the body", 20.1, 100.0, none, 100.0, false},
      {"body 5 below the label", 8.0, 100.0, none, 105.0, true},
      {"body 5.1 below the label", 8.0, 100.0, none, 105.1, false},
      {"label alone on the line above", 8.0, 100.0, none, 112.0, false},
      {"label runs 2 apart", 8.0, 100.0, 102.0, 100.0, true},
      {"label runs 2.1 apart", 8.0, 100.0, 102.1, 100.0, false},
  };
  for (const Case& c : cases) {
    Page page;
    TaggedItem item;
    AddTaggedItem(page, item);
    // The page holds one item here, so run 0 is its label and run 1 its body.
    page.text_runs[0].width = c.label_width;
    page.text_runs[0].top = c.label_top;
    page.text_runs[1].top = c.body_top;
    if (!std::isnan(c.second_label_top)) {
      TextRun extra = TextRunAt(")", 72.0, c.second_label_top, 2.0, 10.0, 9);
      extra.semantic_path = ItemPath(item, "Lbl");
      page.text_runs.push_back(extra);
    }
    page = RecognizeLists(std::move(page));
    EXPECT_EQ(page.paragraphs.size(), c.kept ? 1u : 0u) << c.name;
  }
}

// Lists are expected by element id and the items within a list by structure order. Neither the
// order in which runs were added nor their place on the page may decide.
TEST(RecognizeLists, ListsInElementOrderItemsInStructureOrder) {
  Page page;
  // List 20 sits above list 10 on the page but comes after it.
  for (int i = 0; i < 2; ++i) {
    TaggedItem item;
    item.list_id = 20;
    item.item_id = 30 + i;
    item.label = std::to_string(i + 1) + ".";
    item.top = 100.0 + 20.0 * i;
    AddTaggedItem(page, item);
  }
  // List 10: structure order runs against the element ids and the page.
  const std::vector<std::pair<std::int32_t, std::uint64_t>> ids_orders = {{3, 1}, {2, 2}, {1, 3}};
  for (std::size_t i = 0; i < ids_orders.size(); ++i) {
    TaggedItem item;
    item.list_id = 10;
    item.item_id = ids_orders[i].first;
    item.order = ids_orders[i].second;
    item.label = std::to_string(i + 1) + ".";
    item.body = "Ten " + std::to_string(i + 1);
    item.top = 400.0 - 20.0 * static_cast<double>(i);
    AddTaggedItem(page, item);
  }
  page = RecognizeLists(std::move(page));
  ASSERT_EQ(page.paragraphs.size(), 5u);
  EXPECT_EQ(page.paragraphs[0].list_id, 10);
  // "Ten 1" has the highest id and the lowest place on the page, but structure order 1, so it
  // leads.
  EXPECT_EQ(Texts(page.paragraphs[0].runs), (std::vector<std::string>{"Ten 1"}));
  EXPECT_EQ(Texts(page.paragraphs[2].runs), (std::vector<std::string>{"Ten 3"}));
  EXPECT_EQ(page.paragraphs[2].structure_order, 3u);
  EXPECT_EQ(page.paragraphs[3].list_id, 20);
  EXPECT_EQ(page.paragraphs[4].list_number, 2);
}

// With every structure order left at 0, items go by their top. Tops that lie within 0.75 count as
// level, and the element id decides: 100.7 and 100.0 keep id 1 before id 2.
TEST(RecognizeLists, ItemsWithoutStructureOrderFollowThePageThenTheirIds) {
  struct Case {
    std::string name;
    std::vector<double> tops;  // of items with ids 1, 2, 3
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"by top", {140.0, 100.0, 120.0}, {"id 2", "id 3", "id 1"}},
      {"tops within 0.75 by id", {100.7, 100.0, 120.0}, {"id 1", "id 2", "id 3"}},
  };
  for (const Case& c : cases) {
    Page page;
    for (int i = 0; i < 3; ++i) {
      TaggedItem item;
      item.item_id = i + 1;
      // Bullets carry no sequence, so the list holds whichever way its items are sorted, and the
      // test sees the order alone.
      item.label = "\u2022";
      item.body = "id " + std::to_string(i + 1);
      item.top = c.tops[i];
      AddTaggedItem(page, item);
    }
    page = RecognizeLists(std::move(page));
    ASSERT_EQ(page.paragraphs.size(), 3u) << c.name;
    std::vector<std::string> order;
    for (const Paragraph& p : page.paragraphs) order.push_back(p.runs[0].text);
    EXPECT_EQ(order, c.expected) << c.name;
  }
}

// Puts a lettered list inside the body of a numbered item. The two must come out as separate lists
// with their own ids, the inner one at level 1.
TEST(RecognizeLists, NestedTaggedLists) {
  Page page;
  TaggedItem outer;
  outer.list_id = 5;
  outer.item_id = 6;
  outer.order = 1;
  AddTaggedItem(page, outer);
  for (int i = 0; i < 2; ++i) {
    TaggedItem inner;
    inner.list_id = 7;
    inner.item_id = 8 + i;
    inner.order = 2 + i;
    inner.label = std::string(1, static_cast<char>('a' + i)) + ")";
    inner.numbering = "LowerAlpha";
    inner.top = 120.0 + 20.0 * i;
    inner.label_left = 90.0;
    inner.body_left = 108.0;
    // Repeats the enclosing item's tags, with the same ids and order as the outer item above. The
    // "L" among them is the one further list that makes the level 1.
    inner.outer = {Tag("LBody"), Tag("LI", 6, 1), Tag("L", 5)};
    AddTaggedItem(page, inner);
  }
  page = RecognizeLists(std::move(page));
  ASSERT_EQ(page.paragraphs.size(), 3u);
  EXPECT_EQ(page.paragraphs[0].list_id, 5);
  EXPECT_EQ(page.paragraphs[0].list_level, 0u);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(page.paragraphs[i].list_id, 7);
    EXPECT_EQ(page.paragraphs[i].list_level, 1u);
    EXPECT_EQ(page.paragraphs[i].list_kind, layout::ListKind::kLowerLetter);
    EXPECT_EQ(page.paragraphs[i].list_number, i);
  }
}

// A word processor's export tags the label with the body (LBody, then P
// inside it, no Lbl): the body's first run is the label when it reads as
// one. Two levels: bullets, and numbered items inside the first bullet.
TEST(RecognizeLists, LabelsTaggedWithTheBody) {
  // Adds a label, a space and a body text that share one path, so the tags do not tell them apart.
  // The body starts 18 points after the label, which is the indent checked at the end.
  const auto add = [](Page& page, const std::string& label, const std::string& body, double top, double left,
                      std::vector<StructureTag> path) {
    // The space is written as a std::string because the tuples in a braced range must all have the
    // same type.
    for (const auto& [text, x, width] : {std::tuple{label, left, 6.0}, std::tuple{std::string(" "), left + 6.0, 3.0},
                                         std::tuple{body, left + 18.0, 80.0}}) {
      TextRun run = TextRunAt(text, x, top, width, 10.0, page.TakePaintOrder());
      run.semantic_path = path;
      page.text_runs.push_back(std::move(run));
    }
  };
  struct Case {
    std::string name;
    std::string outer_label;  // "" for the second item
    std::string numbering;
    std::int32_t outer_kind;  // 0: no list
  };
  const std::vector<Case> cases = {
      {"bullets", "\u2022", "", 1},
      {"bullets under Disc", "\u2022", "Disc", 1},
      {"no label", "Item", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    // Captures the case by reference for its numbering; the path has "P" inside "LBody" and no
    // "Lbl".
    const auto outer_path = [&](std::int32_t item, std::uint64_t order) {
      return std::vector<StructureTag>{Tag("P", 0), Tag("LBody", 0), Tag("LI", item, order),
                                       Tag("L", 40, 0, c.numbering)};
    };
    // The orders run 1 for this item, 2 and 3 for the inner ones and 4 for the last, as in a
    // document read from top to bottom.
    add(page, c.outer_label, "First", 100.0, 72.0, outer_path(41, 1));
    for (int i = 0; i < 2; ++i) {
      std::vector<StructureTag> path = {Tag("P", 0), Tag("LBody", 0), Tag("LI", 51 + i, 2 + static_cast<std::uint64_t>(i)),
                                        Tag("L", 50, 0, "Decimal"), Tag("LBody", 0), Tag("LI", 41, 1),
                                        Tag("L", 40, 0, c.numbering)};
      // The inner labels start at 90, which is where the outer body begins (72 + 18).
      add(page, std::to_string(i + 1) + ".", "Inner", 114.0 + 14.0 * i, 90.0, path);
    }
    add(page, c.outer_label, "Second", 142.0, 72.0, outer_path(42, 4));
    page = RecognizeLists(std::move(page));
    if (c.outer_kind == 0) {
      // The outer items keep their runs; the numbered ones still are a list.
      ASSERT_EQ(page.paragraphs.size(), 2u);
      EXPECT_EQ(page.paragraphs[0].list_kind, layout::ListKind::kDecimal);
      // Two outer items with three runs each: label, space and text all stay.
      EXPECT_EQ(page.text_runs.size(), 6u);
      continue;
    }
    ASSERT_EQ(page.paragraphs.size(), 4u);
    EXPECT_TRUE(page.text_runs.empty());
    std::vector<std::string> bodies;
    for (const Paragraph& p : page.paragraphs) {
      EXPECT_EQ(p.role, "LI");
      const bool inner = p.list_id == 50;
      EXPECT_EQ(p.list_level, inner ? 1u : 0u);
      EXPECT_EQ(static_cast<int>(p.list_kind), inner ? 2 : c.outer_kind);
      EXPECT_EQ(p.list_indent, 18.0);
      // The label and the space after it must be gone from the body, leaving the text run.
      ASSERT_EQ(p.runs.size(), 1u);
      bodies.push_back(p.runs[0].text);
    }
    // Sorted so that the check covers which bodies were found and not the order of the paragraphs.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"First", "Inner", "Inner", "Second"}));
  }
}

// Each change spoils the second item of a sound three-item list, in run 2 (its label) or run 3
// (its body). One bad item must undo the whole list, so all six runs are expected back.
TEST(RecognizeLists, InconsistentTaggedListsStayPlainText) {
  struct Case {
    std::string name;
    std::function<void(Page&)> change;  // on a three-item list (runs 0..5)
  };
  const std::vector<Case> cases = {
      {"conflicting ListNumbering", [](Page& p) { p.text_runs[3].semantic_path[2].attribute_text = "LowerAlpha"; }},
      {"item runs disagree on the order", [](Page& p) { p.text_runs[3].semantic_path[1].structure_order = 99; }},
      {"item runs disagree on the level", [](Page& p) { p.text_runs[3].semantic_path.push_back(Tag("L", 77)); }},
      {"ineligible body run", [](Page& p) { p.text_runs[3].glyph_exact = true; }},
      {"empty label text", [](Page& p) { p.text_runs[2].text.clear(); }},
      {"item without label", [](Page& p) {
         // Without the new text, the run would still read "2." and could pass as a label tagged
         // with the body.
         p.text_runs[2].semantic_path[0].structure_type = "LBody";
         p.text_runs[2].text = "Two";  // a body's first run that reads as no label
       }},
      {"item with a blank body only", [](Page& p) { p.text_runs[3].text = " "; }},
  };
  for (const Case& c : cases) {
    Page page = TaggedListPage({"1.", "2.", "3."}, "Decimal");
    c.change(page);
    page = RecognizeLists(std::move(page));
    EXPECT_TRUE(page.paragraphs.empty()) << c.name;
    EXPECT_EQ(page.text_runs.size(), 6u) << c.name;
  }
  // A conflict only with a run that brings no numbering is none.
  Page page = TaggedListPage({"1.", "2.", "3."}, "Decimal");
  // The other runs still say "Decimal", and an empty name does not contradict them.
  page.text_runs[3].semantic_path[2].attribute_text.clear();
  page = RecognizeLists(std::move(page));
  EXPECT_EQ(page.paragraphs.size(), 3u);
}

// A tagged list that was refused must not be picked up again by the search for untagged lists,
// even though its labels look like one. The untagged items beside it are still found.
TEST(RecognizeLists, UntaggedListsFollowAndLeaveTaggedTextAlone) {
  Page page = TaggedListPage({"1.", "2.", "4."}, "Decimal");  // dropped
  AddItem(page, "a)", "Untagged", 300.0);
  AddItem(page, "b)", "Untagged", 320.0);
  AddItem(page, "c)", "Untagged", 340.0);
  TaggedItem good;
  good.list_id = 99;
  good.label = "\u2022";
  // Below the untagged items, yet its paragraph is expected first, because tagged lists come
  // before untagged ones.
  good.top = 500.0;
  AddTaggedItem(page, good);
  page = RecognizeLists(std::move(page));
  ASSERT_EQ(page.paragraphs.size(), 4u);
  EXPECT_EQ(page.paragraphs[0].list_id, 99);
  EXPECT_EQ(page.paragraphs[0].list_kind, layout::ListKind::kBullet);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(page.paragraphs[i].list_kind, layout::ListKind::kLowerLetter);
    EXPECT_LT(page.paragraphs[i].list_id, 0);  // bit 31 set
  }
  // The runs of the refused list remain in the order in which they were added.
  EXPECT_EQ(Texts(page.text_runs), (std::vector<std::string>{"1.", "Item text", "2.", "Item text", "4.", "Item text"}));
}

TEST(RecognizeLists, ListAndItemLimits) {
  // 4,097 one-item lists: the runs of the last list, met when 4,096 lists
  // exist, are left alone.
  {
    Page page;
    for (int i = 0; i < 4097; ++i) {
      TaggedItem item;
      // A new id per item makes each item a list of its own, so the count of lists is what reaches
      // the limit.
      item.list_id = 1 + i;
      item.item_id = 100000 + i;
      item.label = "\u2022";
      item.top = 10.0 + 0.1 * i;
      AddTaggedItem(page, item);
    }
    page = RecognizeLists(std::move(page));
    EXPECT_EQ(page.paragraphs.size(), 4096u);
    // The label and the body of the last list. Unlike the item limit, this one does not cost the
    // lists that were already accepted.
    EXPECT_EQ(page.text_runs.size(), 2u);
  }
}

TEST(RecognizeLists, ListReachingTheItemLimitIsDroppedWhole) {
  // 16,385 items: the run that would open item 16,385 drops the list, and
  // none of its runs is taken.
  Page page;
  // Two runs per item, reserved up front so that the vector does not regrow while the page is
  // filled.
  page.text_runs.reserve(2 * 16385);
  for (int i = 0; i < 16385; ++i) {
    TaggedItem item;
    // The list id stays the same for all items, so they pile up in one list.
    item.item_id = 1 + i;
    item.order = 1 + static_cast<std::uint64_t>(i);
    item.label = "\u2022";
    item.top = 10.0 + 0.05 * i;
    AddTaggedItem(page, item);
  }
  page = RecognizeLists(std::move(page));
  EXPECT_TRUE(page.paragraphs.empty());
  EXPECT_EQ(page.text_runs.size(), 2u * 16385u);
}

// A word processor that sets its text glyph by glyph tags the label with
// the body as pieces: "a", then ")", then the text.
TEST(RecognizeLists, LabelsTaggedWithTheBodyInPieces) {
  // The label must be put together from neighbouring runs before it can be read. Pieces that touch
  // are joined; with a gap of 3 the "a" ends at 77 and the ")" starts at 80, and no list is
  // expected.
  struct Case {
    std::string name;
    std::vector<std::string> pieces;  // each 5 wide, then a space and the text
    double gap;                       // between the pieces
    std::int32_t kind;                // 0: no list
    std::string suffix;
  };
  const std::vector<Case> cases = {
      {"a letter and its mark", {"a", ")"}, 0.0, 4, ")"},
      {"a number and its mark", {"1", "."}, 0.0, 2, "."},
      {"a bracketed letter", {"(", "b", ")"}, 0.0, 4, ")"},
      {"pieces apart", {"a", ")"}, 3.0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    const std::vector<StructureTag> path = {Tag("P", 0), Tag("LBody", 0), Tag("LI", 21, 1), Tag("L", 20)};
    double left = 72.0;
    for (const std::string& piece : c.pieces) {
      TextRun run = TextRunAt(piece, left, 100.0, 5.0, 10.0, page.TakePaintOrder());
      run.semantic_path = path;
      page.text_runs.push_back(std::move(run));
      // Three pieces end at 87 and the space fills 87 to 90, so even the longest label leaves the
      // text at 90 and the indent at 18.
      left += 5.0 + c.gap;
    }
    for (const auto& [text, x, width] : {std::tuple{std::string(" "), left, 3.0}, std::tuple{std::string("Text"), 90.0, 60.0}}) {
      TextRun run = TextRunAt(text, x, 100.0, width, 10.0, page.TakePaintOrder());
      run.semantic_path = path;
      page.text_runs.push_back(std::move(run));
    }
    page = RecognizeLists(std::move(page));
    if (c.kind == 0) {
      EXPECT_TRUE(page.paragraphs.empty());
      continue;
    }
    ASSERT_EQ(page.paragraphs.size(), 1u);
    const Paragraph& p = page.paragraphs[0];
    EXPECT_EQ(static_cast<int>(p.list_kind), c.kind);
    // "(b)" is the second letter; the other recognised labels start at "a" or 1.
    EXPECT_EQ(p.list_number, c.name == "a bracketed letter" ? 2 : 1);
    EXPECT_EQ(p.marker_style.suffix, c.suffix);
    EXPECT_EQ(Texts(p.runs), (std::vector<std::string>{"Text"}));
    EXPECT_EQ(p.list_indent, 18.0);
    EXPECT_TRUE(page.text_runs.empty());
  }
}

// A one-item list takes over the id of the list before it when its number goes on in the same
// style, indent and column. Otherwise it keeps its own id, and the headings become paragraphs
// either way.
TEST(RecognizeLists, TaggedListsOfOneHeadingEachNumberOn) {
  // A word processor's numbered headings: lists 1, 2 and 3 hold one item
  // each, with a paragraph of untagged text under each heading.
  struct Heading {
    std::string label;
    double label_left = 72.0;
    double body_left = 90.0;
  };
  struct Case {
    std::string name;
    std::vector<Heading> headings;
    // {0, 0, 2} means that the second heading joins the first one's list, while the third, which
    // starts again at 1, keeps its own.
    std::vector<std::size_t> ids_of;  // per heading, the heading whose list id it carries
  };
  // The last two rows separate indent from position: 72 to 110 changes the indent to 38, while 320
  // to 338 keeps it at 18 in another column.
  const std::vector<Case> cases = {
      {"numbers that go on", {{"1."}, {"2."}, {"3."}}, {0, 0, 0}},
      {"a list that starts again", {{"1."}, {"2."}, {"1."}}, {0, 0, 2}},
      {"a number that skips one", {{"1."}, {"3."}}, {0, 1}},
      {"another label style", {{"1."}, {"2)"}}, {0, 1}},
      {"another indent", {{"1."}, {"2.", 72.0, 110.0}}, {0, 1}},
      {"another column", {{"1."}, {"2.", 320.0, 338.0}}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (std::size_t i = 0; i < c.headings.size(); ++i) {
      TaggedItem item;
      item.list_id = static_cast<std::int32_t>(i + 1);
      item.item_id = static_cast<std::int32_t>(10 + i);
      item.order = 100 + i;
      item.label = c.headings[i].label;
      item.label_left = c.headings[i].label_left;
      item.body_left = c.headings[i].body_left;
      item.top = 100.0 + 40.0 * static_cast<double>(i);
      AddTaggedItem(page, item);
      // Stands halfway between two headings, which are 40 apart, so the numbering has to go on
      // across text that is not part of any list.
      page.text_runs.push_back(TextRunAt("The text under the heading", 72.0, item.top + 20.0, 200.0, 10.0,
                                         page.TakePaintOrder()));
    }
    page = RecognizeLists(std::move(page));
    ASSERT_EQ(page.paragraphs.size(), c.headings.size());
    std::vector<std::size_t> ids_of;
    for (const Paragraph& p : page.paragraphs) {
      EXPECT_EQ(p.list_level, 0u);
      // List ids were given as the heading's index plus one, so subtracting one leads back to the
      // heading.
      ids_of.push_back(static_cast<std::size_t>(p.list_id - 1));
    }
    EXPECT_EQ(ids_of, c.ids_of);
    // The untagged text under the headings must be all that is left on the page.
    EXPECT_EQ(page.text_runs.size(), c.headings.size());
  }
}

}  // namespace
}  // namespace nxpdf::layout
