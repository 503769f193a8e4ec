#include "docx/planning/flow/reflow_columns.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pipeline_fixture.h"

namespace nxpdf::docx {
namespace {

using test::DumpDocument;
using test::ParagraphOf;
using test::TextAt;

constexpr double kPitch = 12.0;

// A body paragraph of `lines` lines of 10 pt type `width` wide at (left,
// top), named by its first words; the last line is short and closes the
// sentence unless `open`, when it is full and runs on.
layout::Paragraph Column(const std::string& name, double left, double top, int lines, double width,
                         std::uint64_t paint, bool open = false) {
  std::vector<layout::TextRun> runs;
  for (int l = 0; l < lines; ++l) {
    const bool last = l + 1 == lines;
    const std::string text = l == 0 ? name + " opens the paragraph" : last && !open ? "and ends." : "and runs on";
    runs.push_back(TextAt(text, left, top + kPitch * l, last && !open ? 0.4 * width : width, 10,
                          paint + static_cast<std::uint64_t>(l)));
  }
  return ParagraphOf(std::move(runs));
}

layout::Paragraph Note(const std::string& text, double left, double top, double width, std::uint64_t paint) {
  return ParagraphOf({TextAt(text, left, top, width, 8, paint)});
}

// Two Letter pages in two columns 225 pt wide at 72 and 315 (18 pt apart),
// a head rule over each page; the first page opens with a title over both
// columns. A short rule at 640 in the first column of the first page sets
// off its footnote.
//
//   page 1: title 72
//           A 120 | C 120 (runs on to the next page)
//           B 300 |
//           rule 640, note 650 |
//   page 2: C2 80 (continues C) | E 80
//           D 300              |
Document TwoColumnPages(const std::function<void(Document&)>& change = {}) {
  Document document;
  for (int i = 0; i < 2; ++i) {
    document.pages.emplace_back().shapes.push_back(test::FilledRectangle(72, 60, 468, 0.5, 1));
  }
  auto& first = document.pages[0].paragraphs;
  first.push_back(ParagraphOf({TextAt("A Title Over Both Columns", 150, 72, 312, 16, 5)}, "H1"));
  first.push_back(Column("A", 72, 120, 10, 225, 10));
  first.push_back(Column("B", 72, 300, 8, 225, 30));
  document.pages[0].shapes.push_back(test::FilledRectangle(72, 640, 90, 0.4, 2));
  first.push_back(Note("1 The note of the first column.", 72, 650, 200, 50));
  first.push_back(Column("C", 315, 120, 40, 225, 60, true));  // down to 600
  auto& second = document.pages[1].paragraphs;
  second.push_back(Column("C2", 72, 80, 4, 225, 110));
  second.push_back(Column("D", 72, 300, 5, 225, 120));
  second.push_back(Column("E", 315, 80, 6, 225, 130));
  if (change) change(document);
  return document;
}

std::vector<std::string> Order(const Document& document) {
  std::vector<std::string> out;
  const auto& flow = document.document_flow;
  for (const auto& entry : flow.flow_order) {
    std::string text = std::to_string(entry.page) + "/" + std::to_string(entry.column) +
                       (entry.full_width != 0 ? "*" : "") + ":";
    if (entry.kind == FlowBlockKind::kTextContainer) {
      for (const auto& piece : flow.text_containers[entry.index]) {
        const std::string& first = piece.paragraph->runs.front().text;
        text += first.substr(0, first.find(' ')) + ";";
      }
    } else {
      text += "block " + std::to_string(static_cast<std::int32_t>(entry.kind));
    }
    out.push_back(text);
  }
  return out;
}

TEST(ReflowColumns, TwoColumnBodyIsOneColumnSectionUnderItsTitle) {
  std::string refusal = "unset";
  Document document = PlanReflowStory(TwoColumnPages(), &refusal);
  EXPECT_EQ(refusal, "unset");
  // The title first, then down each column; the note follows the body of
  // its column; C runs on from the foot of page 1's second column to the
  // head of page 2's first column and is one paragraph.
  EXPECT_EQ(Order(document), (std::vector<std::string>{"0/0*:A;", "0/0:A;", "0/0:B;", "0/0:1;", "0/1:C;C2;",
                                                       "1/0:D;", "1/1:E;"}));
  const auto& flow = document.document_flow;
  EXPECT_EQ(flow.column_count, 2u);
  EXPECT_EQ(flow.leading_full_width_entries, 1u);
  EXPECT_EQ(flow.left_margin, 72.0);
  EXPECT_EQ(flow.right_margin, 72.0);
  EXPECT_DOUBLE_EQ(flow.column_width, 225.0);
  EXPECT_DOUBLE_EQ(flow.column_gap, 18.0);
  EXPECT_TRUE(flow.column_widths.empty());
  EXPECT_EQ(flow.top_margin, 72.0);
  EXPECT_EQ(flow.section_tops, (std::vector<double>{120.0, 80.0}));
  const auto& title = flow.text_containers[0].front();
  EXPECT_EQ(title.full_width, 1);
  EXPECT_EQ(flow.text_containers[4].back().column, 0u);  // C2 in the first column of page 2
  for (const auto& page : document.pages) EXPECT_TRUE(page.paragraphs.empty());
  EXPECT_EQ(document.pages[0].shapes.size(), 2u);  // the rules stay on the page
}

// Three columns 148 pt wide, 12 pt apart: notes under a short rule in the
// last column follow that column's body; the first column's short last
// paragraph is no note (its type is the body's).
TEST(ReflowColumns, ThreeColumnPageKeepsEachColumnsNotesBelowItsBody) {
  Document source;
  for (int i = 0; i < 2; ++i) source.pages.emplace_back();
  const double lefts[] = {72, 232, 392};
  auto& first = source.pages[0];
  std::uint64_t paint = 10;
  for (int c = 0; c < 3; ++c) {
    const std::string name(1, static_cast<char>('F' + 2 * c));
    first.paragraphs.push_back(Column(name, lefts[c], 80, 20, 148, paint));
    first.paragraphs.push_back(Column(name + "x", lefts[c], 340, 10, 148, paint + 30));
    paint += 100;
  }
  first.shapes.push_back(test::FilledRectangle(392, 600, 60, 0.4, 2));
  first.paragraphs.push_back(Note("2 A note.", 392, 610, 100, 400));
  first.paragraphs.push_back(Note("3 Another note.", 392, 622, 120, 401));
  for (int c = 0; c < 3; ++c) {
    source.pages[1].paragraphs.push_back(Column("P" + std::to_string(c), lefts[c], 80, 6, 148, 500 + 10 * c));
  }
  std::string refusal;
  Document document = PlanReflowStory(std::move(source), &refusal);
  EXPECT_TRUE(refusal.empty()) << refusal;
  EXPECT_EQ(Order(document), (std::vector<std::string>{"0/0:F;", "0/0:Fx;", "0/1:H;", "0/1:Hx;", "0/2:J;",
                                                       "0/2:Jx;", "0/2:2;", "0/2:3;", "1/0:P0;", "1/1:P1;",
                                                       "1/2:P2;"}));
  const auto& flow = document.document_flow;
  EXPECT_EQ(flow.column_count, 3u);
  EXPECT_EQ(flow.leading_full_width_entries, 0u);
  EXPECT_DOUBLE_EQ(flow.column_width, 148.0);
  EXPECT_DOUBLE_EQ(flow.column_gap, 12.0);
  EXPECT_EQ(flow.right_margin, 612.0 - 540.0);
}

// A block over the columns beside text of a column, or a column whose
// blocks overlap, keeps the pages as they are.
TEST(ReflowColumns, PagesThatCannotBeOneColumnSectionStayAsTheyCame) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
    std::string_view reason;
  };
  const std::vector<Case> cases = {
      {"a paragraph over both columns beside the first column's second paragraph",
       [](Document& d) { d.pages[1].paragraphs.push_back(Column("W", 72, 330, 3, 468, 200)); }, kReflowColumnSpan},
      {"a picture across the gutter beside the second column's text",
       [](Document& d) {
         layout::Image picture;
         picture.left = 200;
         picture.top = 400;
         picture.width = 114;
         picture.height = 50;
         d.pages[0].images.push_back(picture);
       },
       kReflowColumnSpan},
      {"two paragraphs of one column overlapping",
       [](Document& d) { d.pages[1].paragraphs.push_back(Column("O", 80, 330, 3, 200, 200)); }, kReflowSideBySide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = DumpDocument(TwoColumnPages(c.change));
    std::string refusal;
    Document document = PlanReflowStory(TwoColumnPages(c.change), &refusal);
    EXPECT_EQ(refusal, c.reason);
    EXPECT_EQ(DumpDocument(document), before);
  }
}

// Lines that the page joined across a gutter come apart into their columns;
// a contents entry and its number in one column stay one line.
TEST(ReflowColumns, LinesJoinedAcrossTheGutterComeApart) {
  Document document = PlanReflowStory(TwoColumnPages([](Document& d) {
    d.pages[1].text_runs.push_back(TextAt("left", 72, 250, 30, 10, 300));
    d.pages[1].text_runs.push_back(TextAt("right", 315, 250, 30, 10, 301));
    d.pages[1].paragraphs.push_back(ParagraphOf({TextAt("7.1 Entry", 72, 500, 60, 10, 310)}));
    d.pages[1].paragraphs.push_back(ParagraphOf({TextAt("33", 280, 500, 12, 10, 311)}));
  }));
  EXPECT_EQ(Order(document), (std::vector<std::string>{"0/0*:A;", "0/0:A;", "0/0:B;", "0/0:1;", "0/1:C;C2;",
                                                       "1/0:left;", "1/0:D;", "1/0:7.1;", "1/1:E;", "1/1:right;"}));
  const layout::Paragraph& entry = document.document_flow.text_containers[7].front().paragraph;
  ASSERT_EQ(entry.runs.size(), 2u);
  EXPECT_EQ(entry.runs[1].text, "33");
}


// Below the opening title a block over the columns cuts its page into
// bands: the columns above it, the block, the columns below it, each in
// reading order. Page 2 here: a figure over both columns at its head, then
// C2 | E, then a paragraph over both columns, then D | F.
TEST(ReflowColumns, BlocksOverTheColumnsCutThePageIntoBands) {
  std::string refusal = "unset";
  Document document = PlanReflowStory(TwoColumnPages([](Document& d) {
    auto& page = d.pages[1];
    layout::Image figure;
    figure.left = 100;
    figure.top = 20;
    figure.width = 400;
    figure.height = 50;
    page.images.push_back(figure);
    page.paragraphs.push_back(Column("W", 72, 250, 3, 468, 200));
    page.paragraphs.push_back(Column("F", 315, 300, 4, 225, 220));
  }), &refusal);
  EXPECT_EQ(refusal, "unset");
  EXPECT_EQ(Order(document), (std::vector<std::string>{"0/0*:A;", "0/0:A;", "0/0:B;", "0/0:1;", "0/1:C;",
                                                       "1/0*:block 1", "1/0:C2;", "1/1:E;", "1/0*:W;", "1/0:D;",
                                                       "1/1:F;"}));
  const auto& flow = document.document_flow;
  EXPECT_EQ(flow.leading_full_width_entries, 1u);  // only the title leads
  // The page's body starts with the figure, above its columns.
  EXPECT_EQ(flow.section_tops, (std::vector<double>{120.0, 20.0}));
}


// A single line of a column beside a block over the columns (a cell of a
// table set as loose lines, a label), too far off its line to be joined to
// it, goes over the columns with it, above it as it starts higher.
TEST(ReflowColumns, ASingleLineBesideABlockOverTheColumnsGoesWithIt) {
  std::string refusal = "unset";
  Document document = PlanReflowStory(TwoColumnPages([](Document& d) {
    d.pages[1].paragraphs.push_back(ParagraphOf({TextAt("Cell left", 72, 245, 60, 10, 200)}));
    d.pages[1].paragraphs.push_back(ParagraphOf({TextAt("Cell across the gutter", 200, 252, 200, 10, 201)}));
  }), &refusal);
  EXPECT_EQ(refusal, "unset");
  EXPECT_EQ(Order(document), (std::vector<std::string>{"0/0*:A;", "0/0:A;", "0/0:B;", "0/0:1;", "0/1:C;C2;",
                                                       "1/1:E;", "1/0*:Cell;", "1/0*:Cell;", "1/0:D;"}));
  const auto& flow = document.document_flow;
  EXPECT_EQ(flow.text_containers[flow.flow_order[6].index].front().paragraph->runs.front().left, 72.0);
}

}  // namespace
}  // namespace nxpdf::docx
