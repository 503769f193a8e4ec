#include "docx/planning/flow/column_reflow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/column_article.h"
#include "support/document_dump.h"

namespace nxpdf::docx {
namespace {

using test::ColumnArticlePage;

constexpr double kLeft0 = 72.0;   // column lefts of a 612 pt page with 72 pt margins,
constexpr double kLeft1 = 315.0;  // two 225 pt columns and an 18 pt gap

// Page 1: column 0 holds two paragraphs and list items 1-3 (list 5);
// column 1 opens with items 4-5 (list 9), then a paragraph and a long one
// that breaks off mid-sentence at the foot of the page. Page 2 continues
// that sentence at the head of column 0 with the same indent.
Document TwoColumnArticle(const std::function<void(ColumnArticlePage&)>& before = {}) {
  Document document;
  ColumnArticlePage first;
  if (before) before(first);
  first.Body("A", kLeft0, 100, 4, "end of A.")
      .Body("B", kLeft0, 160, 4, "end of B.")
      .Item(kLeft0, 220, 5, 1)
      .Item(kLeft0, 234, 5, 2)
      .Item(kLeft0, 248, 5, 3)
      .Item(kLeft1, 100, 9, 4)
      .Item(kLeft1, 114, 9, 5)
      .Body("C", kLeft1, 130, 4, "end of C.")
      .Body("D", kLeft1, 190, 30, "and the sentence runs on");
  ColumnArticlePage second;
  second.Body("E", kLeft0, 100, 3, "into the next page.")
      .Body("F", kLeft0, 150, 3, "end of F.")
      .Body("G", kLeft1, 100, 3, "end of G.")
      .Body("H", kLeft1, 150, 3, "end of H.");
  document.pages.push_back(first.Take());
  document.pages.push_back(second.Take());
  return document;
}

struct Expected {
  std::uint64_t page;
  std::uint64_t column;
  std::vector<std::string> first_texts;  // text of each piece's first run
  std::int32_t list_id = 0;
};

void ExpectContainers(const DocumentFlow& flow, std::size_t first, const std::vector<Expected>& expected) {
  ASSERT_EQ(flow.text_containers.size(), first + expected.size());
  ASSERT_EQ(flow.flow_order.size(), first + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& container = flow.text_containers[first + i];
    const Expected& e = expected[i];
    ASSERT_EQ(container.size(), e.first_texts.size());
    for (std::size_t k = 0; k < container.size(); ++k) {
      EXPECT_EQ(container[k].paragraph->runs.front().text, e.first_texts[k]);
      EXPECT_EQ(container[k].full_width, 0);
    }
    EXPECT_EQ(container.front().page, e.page);
    EXPECT_EQ(container.front().column, e.column);
    if (e.list_id != 0) {
      EXPECT_EQ(container.front().paragraph->list_id, e.list_id);
    }
    const FlowOrderEntry& entry = flow.flow_order[first + i];
    EXPECT_EQ(entry.kind, FlowBlockKind::kTextContainer);
    EXPECT_EQ(entry.page, e.page);
    EXPECT_EQ(entry.index, first + i);
    EXPECT_EQ(entry.column, e.column);
    EXPECT_EQ(entry.full_width, 0);
  }
}

// Worked out by hand from the layout: column after column, page after page;
// the list of column 2 renumbered into the list it continues; paragraph D
// and its continuation E in one container.
const std::vector<Expected> kArticleFlow = {
    {0, 0, {"line 1 of A"}},
    {0, 0, {"line 1 of B"}},
    {0, 0, {"item 1"}, 5},
    {0, 0, {"item 2"}, 5},
    {0, 0, {"item 3"}, 5},
    {0, 1, {"item 4"}, 5},
    {0, 1, {"item 5"}, 5},
    {0, 1, {"line 1 of C"}},
    {0, 1, {"line 1 of D", "line 1 of E"}},
    {1, 0, {"line 1 of F"}},
    {1, 1, {"line 1 of G"}},
    {1, 1, {"line 1 of H"}},
};

TEST(ReflowColumnDocument, TwoColumnArticleFlowsInReadingOrderWithItsListContinued) {
  const Document flowed = ReflowColumnDocument(TwoColumnArticle());
  const DocumentFlow& flow = flowed.document_flow;
  EXPECT_EQ(flow.column_count, 2u);
  EXPECT_EQ(flow.left_margin, 72.0);
  EXPECT_EQ(flow.right_margin, 72.0);
  EXPECT_EQ(flow.column_width, 225.0);
  EXPECT_EQ(flow.column_gap, 18.0);
  EXPECT_TRUE(flow.column_widths.empty());
  EXPECT_EQ(flow.top_margin, 100.0);
  EXPECT_EQ(flow.section_tops, (std::vector<double>{100.0, 100.0}));
  EXPECT_EQ(flow.leading_full_width_entries, 0u);
  EXPECT_FALSE(flow.enabled);
  EXPECT_FALSE(flow.story_flow);
  EXPECT_TRUE(flow.positioned_body);
  ExpectContainers(flow, 0, kArticleFlow);
  for (const layout::Page& page : flowed.pages) {
    EXPECT_TRUE(page.paragraphs.empty());
    EXPECT_TRUE(page.text_runs.empty());
  }
}

// A centred loose run in 20 pt over 10 pt text, painted first, above the
// columns: it leads the flow as a full-width "H1" with its run centred.
TEST(ReflowColumnDocument, LooseTitleLeadsTheFlowAcrossTheColumns) {
  const Document flowed = ReflowColumnDocument(TwoColumnArticle([](ColumnArticlePage& page) {
    page.Loose("A Study of Columns", 156.0, 60.0, 300.0, 20.0);
  }));
  const DocumentFlow& flow = flowed.document_flow;
  ASSERT_EQ(flow.text_containers.size(), kArticleFlow.size() + 1);
  const StoryParagraph& title = flow.text_containers[0].at(0);
  EXPECT_EQ(title.paragraph->role, "H1");
  EXPECT_EQ(title.paragraph->runs.at(0).text, "A Study of Columns");
  EXPECT_EQ(title.paragraph->runs.at(0).alignment, 1);
  EXPECT_EQ(title.full_width, 1);
  EXPECT_EQ(flow.flow_order[0].full_width, 1);
  EXPECT_EQ(flow.leading_full_width_entries, 1u);
  EXPECT_EQ(flow.top_margin, 60.0);
  ExpectContainers(flow, 1, kArticleFlow);
  EXPECT_TRUE(flowed.pages[0].text_runs.empty());
}

// A picture between two paragraphs of column 2 gets its own entry between
// their containers.
TEST(ReflowColumnDocument, PictureTakesItsPlaceInTheColumn) {
  Document document;
  ColumnArticlePage page;
  page.Body("A", kLeft0, 100, 4, "end of A.")
      .Body("B", kLeft0, 160, 4, "end of B.")
      .Body("C", kLeft0, 220, 4, "end of C.")
      .Body("D", kLeft1, 100, 4, "end of D.")
      .Picture(kLeft1, 160, 200, 100)
      .Body("E", kLeft1, 270, 4, "end of E.")
      .Body("F", kLeft1, 330, 4, "end of F.");
  document.pages.push_back(page.Take());
  const Document flowed = ReflowColumnDocument(std::move(document));
  const auto& order = flowed.document_flow.flow_order;
  ASSERT_EQ(order.size(), 7u);
  using enum FlowBlockKind;
  const std::vector<std::pair<FlowBlockKind, std::uint64_t>> kinds_and_columns = {
      {kTextContainer, 0}, {kTextContainer, 0}, {kTextContainer, 0}, {kTextContainer, 1},
      {kPicture, 1},       {kTextContainer, 1}, {kTextContainer, 1}};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i].kind, kinds_and_columns[i].first) << i;
    EXPECT_EQ(order[i].column, kinds_and_columns[i].second) << i;
  }
  EXPECT_EQ(order[4].index, 0u);
  EXPECT_EQ(order[4].page, 0u);
  EXPECT_EQ(flowed.document_flow.text_containers.size(), 6u);
  EXPECT_EQ(flowed.pages[0].images.size(), 1u);
}

struct RefusalCase {
  const char* name;
  std::function<void(Document&)> change;
};

// Every refusal returns the document exactly as it came, loose runs that
// the promotion had already turned into paragraphs included.
TEST(ReflowColumnDocument, RefusalReturnsTheDocumentAsItCame) {
  const std::vector<RefusalCase> cases = {
      {"no pages", [](Document& d) { d.pages.clear(); }},
      {"second page 0.06 pt wider", [](Document& d) { d.pages[1].width += 0.06; }},
      {"shape on the second page", [](Document& d) { d.pages[1].shapes.emplace_back(); }},
      {"attachment on the second page", [](Document& d) { d.pages[1].attachments.emplace_back(); }},
      {"shape on the first page", [](Document& d) { d.pages[0].shapes.emplace_back(); }},
      {"columns of the second page start 2.5 pt lower",
       [](Document& d) {
         for (layout::Paragraph& p : d.pages[1].paragraphs) {
           p.top += 2.5;
           for (layout::TextRun& r : p.runs) r.top += 2.5;
         }
       }},
      {"continuation indented differently",
       [](Document& d) {
         layout::Paragraph& e = d.pages[1].paragraphs[0];
         e.left += 4.0;
         e.width -= 4.0;
         for (layout::TextRun& r : e.runs) r.left += 4.0;
       }},
      {"one column only",
       [](Document& d) {
         for (layout::Page& page : d.pages) {
           std::erase_if(page.paragraphs, [](const layout::Paragraph& p) { return p.left > 200.0; });
         }
       }},
      {"a loose run on the second page that fits no column",
       [](Document& d) {
         layout::TextRun run = d.pages[1].paragraphs[0].runs[0];
         run.text = "stray";
         run.left = 250.0;
         run.width = 100.0;
         run.paint_order = 999;
         d.pages[1].text_runs.push_back(run);
       }},
      {"list numbers jump from 4 to 7", [](Document& d) { d.pages[0].paragraphs[6].list_number = 7; }},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A loose sentence in column 1, which the promotion turns into a
    // paragraph before the later tests refuse.
    Document document = TwoColumnArticle([](ColumnArticlePage& page) {
      page.Loose("A loose closing line.", kLeft0, 300.0, 180.0, test::kArticleFontSize);
    });
    c.change(document);
    const std::string before = test::DumpDocumentLayout(document);
    const Document after = ReflowColumnDocument(std::move(document));
    EXPECT_EQ(test::DumpDocumentLayout(after), before);
  }
}

// The loose sentence of the refusal cases does flow when nothing refuses,
// so the refusals above did pass through the promotion.
TEST(ReflowColumnDocument, PromotedLooseSentenceFlowsWhenNothingRefuses) {
  Document document = TwoColumnArticle([](ColumnArticlePage& page) {
    page.Loose("A loose closing line.", kLeft0, 300.0, 180.0, test::kArticleFontSize);
  });
  document.pages[1].width += 0.04;  // within the 0.05 pt of equal page sizes
  const Document flowed = ReflowColumnDocument(std::move(document));
  const auto& containers = flowed.document_flow.text_containers;
  ASSERT_EQ(containers.size(), kArticleFlow.size() + 1);
  EXPECT_EQ(containers[5].at(0).paragraph->runs.at(0).text, "A loose closing line.");
  EXPECT_EQ(containers[5].at(0).paragraph->role, "P");
}

struct BreakCase {
  const char* name;
  std::string role;
  std::int32_t list_kind;
  std::string last_text;
  bool ends;
};

TEST(ReflowColumnDocument, ColumnBreakEndings) {
  const std::vector<BreakCase> cases = {
      {"list item", "LI", 2, "and", true},       {"caption", "Caption", 0, "and", true},
      {"heading", "H3", 0, "and", true},         {"H4 is judged by its text", "H4", 0, "and", false},
      {"sentence end", "P", 0, "done.", true},   {"mid-sentence", "P", 0, "and", false},
      {"LI without a kind", "LI", 0, "and", false},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    ColumnArticlePage page;
    page.Body("X", kLeft0, 100, 2, c.last_text);
    layout::Paragraph p = page.page().paragraphs[0];
    p.role = c.role;
    p.list_kind = static_cast<layout::ListKind>(c.list_kind);
    EXPECT_EQ(EndsAtColumnBreak(p), c.ends);
  }
}

}  // namespace
}  // namespace nxpdf::docx
