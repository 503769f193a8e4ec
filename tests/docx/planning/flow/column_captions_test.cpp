/*
 * Checks how short lines become captions and how runs outside any paragraph become paragraphs.
 * Caption tests go from the keyword alone to a whole paragraph, where font size, column and
 * distance to a picture or table also count. Promotion tests wrap loose runs in bare pages, pass
 * them with a two-column grid and a 10 pt reference run, and read the result from the same
 * document, since promotion edits it in place. A promotion that returns false must leave the
 * layout dump unchanged.
 */
#include "docx/planning/flow/column_captions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/column_article.h"
#include "support/document_dump.h"

namespace nxpdf::docx {
namespace {

using test::ColumnArticlePage;


// Kinds are 1 for a figure, 2 for a table and 0 for no caption. A number has to follow the
// keyword: "Table" gives 0, "Table 1" gives 2. The plural gives 0 even with a number, and the
// short form counts with its dot ("Fig.2") but not without it ("fig 2").
TEST(ClassifyCaptionKeyword, KeywordsAndSeparators) {
  struct Case {
    const char* text;
    int kind;
  };
  // The escaped literals are split before a digit because a hex escape takes in every hex digit
  // that follows; joined up, the 1 or 2 would become part of the last byte.
  const std::vector<Case> cases = {
      {"Figure 3: Results", 1}, {"FIGURE3", 1},    {"Figures 3", 0},     {"Fig.2", 1},
      {"fig 2", 0},             {"  Table 1 ", 2}, {"Table", 0},         {"Tables 1", 0},
      {"table-4", 2},           {"Figure", 0},     {"\xE5\x9B\xBE" "1 \xE6\xB5\x81\xE7\xA8\x8B", 1},
      {"\xE8\xA1\xA8", 0},      {"\xE8\xA1\xA8" "2", 2}, {"Results", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyCaptionKeyword(c.text), c.kind) << c.text;
}

TEST(ClassifyCaptionParagraph, BelowItsPictureOrAboveItsTable) {
  ColumnArticlePage builder;
  builder.Picture(72, 100, 200, 100);
  layout::Page page = builder.Take();
  layout::LayoutTable table;
  table.left = 315;
  table.top = 300;
  table.width = 225;
  table.height = 80;
  page.tables.push_back(table);
  // The box is set by hand and stays 12 pt high whatever the font size, so a caption's bottom edge
  // is top + 12. Changing the size therefore leaves the distances alone.
  const auto caption = [&](const std::string& text, double left, double top, double size) {
    ColumnArticlePage run_source;
    layout::Paragraph p;
    p.runs.push_back(run_source.Run(text, left, top, 150));
    p.runs[0].font_size = size;
    p.left = left;
    p.top = top;
    p.width = 150;
    p.height = 12;
    return p;
  };
  const ColumnGrid grid = test::TwoColumnGrid();
  // 6 pt under the picture, in 9 pt over 10 pt body text, left-aligned.
  EXPECT_EQ(ClassifyCaptionParagraph(caption("Figure 3: Results", 72, 206, 9), page, grid, 0, 10.0), 1);
  // Same place and text as the accepted caption; 13 pt over 10 pt body text is too large for one.
  EXPECT_EQ(ClassifyCaptionParagraph(caption("Figure 3: Results", 72, 206, 13), page, grid, 0, 10.0), 0);
  // The picture lies in column 0, so the same caption finds nothing to belong to when asked about
  // column 1.
  EXPECT_EQ(ClassifyCaptionParagraph(caption("Figure 3: Results", 72, 206, 9), page, grid, 1, 10.0), 0);
  // 'Table 1' 10 pt above the table of column 1 (limit max(2.5 x 10, 18)).
  EXPECT_EQ(ClassifyCaptionParagraph(caption("Table 1", 315, 278, 10), page, grid, 1, 10.0), 2);
  // The table ends at 300 + 80 = 380, so this line sits 10 pt below it. That equals the accepted
  // distance above, but a table caption has to come first.
  EXPECT_EQ(ClassifyCaptionParagraph(caption("Table 1", 315, 390, 10), page, grid, 1, 10.0), 0);
}

// Pages start without paragraphs, so whatever paragraphs a test finds afterwards were made by the
// promotion.
Document PagesWithLoose(const std::vector<std::vector<layout::TextRun>>& loose) {
  Document document;
  for (const auto& runs : loose) {
    layout::Page page;
    page.text_runs = runs;
    document.pages.push_back(page);
  }
  return document;
}

// The height of 1.2 times the size feeds the line gaps: at 14 pt a run is 16.8 pt high, so tops
// 20.8 pt apart leave 4 pt between lines. A paint order of 0 means the run has none.
layout::TextRun LooseRun(std::string text, double left, double top, double width, double size, bool bold,
                         std::uint64_t paint) {
  ColumnArticlePage source;
  layout::TextRun run = source.Run(std::move(text), left, top, width);
  run.font_size = size;
  run.height = size * 1.2;
  run.bold = bold;
  run.paint_order = paint;
  return run;
}

TEST(PromoteLooseRunsToParagraphs, HeadingsJoinAndCentre) {
  ColumnArticlePage reference_source;
  const layout::TextRun reference = reference_source.Run("body", 72, 0, 100);
  // Bold 14 pt over 10 pt: "H2". Centred on column 0 (centre 184.5); four
  // lines 4 pt apart: three join, the fourth starts a new heading.
  std::vector<layout::TextRun> runs;
  // Tops are 100, 120.8, 141.6 and 162.4, and each run's centre is 134.5 + 50 = 184.5.
  for (int i = 0; i < 4; ++i) {
    runs.push_back(LooseRun("Heading line " + std::to_string(i + 1), 134.5, 100 + 20.8 * i, 100, 14, true,
                            static_cast<std::uint64_t>(10 + i)));
  }
  runs.push_back(LooseRun("A closing sentence.", 315, 100, 200, 10, false, 20));
  Document document = PagesWithLoose({runs});
  ASSERT_TRUE(PromoteLooseRunsToParagraphs(document, test::TwoColumnGrid(), reference));
  const layout::Page& page = document.pages[0];
  EXPECT_TRUE(page.text_runs.empty());
  ASSERT_EQ(page.paragraphs.size(), 3u);
  EXPECT_EQ(page.paragraphs[0].role, "H2");
  ASSERT_EQ(page.paragraphs[0].runs.size(), 3u);
  for (const layout::TextRun& run : page.paragraphs[0].runs) EXPECT_EQ(run.alignment, 1);
  EXPECT_EQ(page.paragraphs[0].top, 100.0);
  EXPECT_DOUBLE_EQ(page.paragraphs[0].height, 2 * 20.8 + 16.8);
  // The joined heading takes the paint order of its first run, 10, which keeps its place among the
  // page's other content.
  EXPECT_EQ(page.paragraphs[0].paint_order, 10u);
  EXPECT_EQ(page.paragraphs[1].role, "H2");
  EXPECT_EQ(page.paragraphs[1].runs.at(0).text, "Heading line 4");
  EXPECT_EQ(page.paragraphs[2].role, "P");
  EXPECT_EQ(page.paragraphs[2].runs.at(0).alignment, 0);
}

TEST(PromoteLooseRunsToParagraphs, FailuresLeaveEveryPageAlone) {
  ColumnArticlePage reference_source;
  const layout::TextRun reference = reference_source.Run("body", 72, 0, 100);
  const layout::TextRun sentence = LooseRun("A closing sentence.", 72, 100, 200, 10, false, 5);
  // Spans 150 to 450 and so crosses the gap between the columns; it fits neither of them.
  const layout::TextRun wide = LooseRun("Across both columns", 150, 60, 300, 10, false, 6);
  struct Case {
    const char* name;
    std::vector<std::vector<layout::TextRun>> loose;
    bool promoted;
  };
  // Each variant changes one field of a sentence that promotes by itself, so a refusal can be
  // traced to that field.
  layout::TextRun unpainted = sentence;
  unpainted.paint_order = 0;
  layout::TextRun open = sentence;
  open.text = "A line that runs on";
  layout::TextRun boxed = sentence;
  boxed.container_fill.present = true;
  // Where the bad run is on the second page, the first page could be promoted alone. These rows
  // show that a late failure must not leave earlier pages changed.
  const std::vector<Case> cases = {
      {"one stray run on the first page stays loose", {{sentence, wide}, {sentence}}, true},
      {"a stray run on the second page", {{sentence}, {sentence, wide}}, false},
      {"two stray runs on the first page", {{sentence, wide, wide}}, false},
      {"no paint order", {{sentence}, {unpainted}}, false},
      {"body text that does not end a sentence", {{sentence}, {open}}, false},
      {"a boxed run", {{boxed}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = PagesWithLoose(c.loose);
    // Taken before the call, because the document is modified in place and nothing else keeps its
    // old state.
    const std::string before = test::DumpDocumentLayout(document);
    EXPECT_EQ(PromoteLooseRunsToParagraphs(document, test::TwoColumnGrid(), reference), c.promoted);
    if (!c.promoted) {
      EXPECT_EQ(test::DumpDocumentLayout(document), before);
      continue;
    }
    ASSERT_EQ(document.pages[0].text_runs.size(), 1u);
    EXPECT_EQ(document.pages[0].text_runs[0].text, "Across both columns");
    EXPECT_EQ(document.pages[0].paragraphs.size(), 1u);
    // The promoted case needs two pages for this index; the one-page cases have left the loop body
    // by now.
    EXPECT_EQ(document.pages[1].paragraphs.size(), 1u);
  }
}

}  // namespace
}  // namespace nxpdf::docx
