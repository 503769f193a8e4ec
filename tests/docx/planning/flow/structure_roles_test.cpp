#include "docx/planning/flow/structure_roles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "docx/planning/flow/structure_passes.h"
#include "pipeline_fixture.h"

namespace nxpdf::docx {
namespace {

using test::DumpDocument;
using test::ParagraphOf;
using test::TextAt;

// One paragraph of three 10 pt lines on a 12 pt pitch in the column 72..540:
// two full lines, then a last line `last_width` wide ending in `last_text`.
layout::Paragraph ThreeLines(double top, std::uint64_t& paint, const std::string& last_text, double last_width = 300) {
  return ParagraphOf({TextAt("full line of running text", 72, top, 468, 10, paint++),
                      TextAt("another full line of text", 72, top + 12, 468, 10, paint++),
                      TextAt(last_text, 72, top + 24, last_width, 10, paint++)});
}

// A single-column report: `pages` Letter pages of eleven three-line
// paragraphs at tops 72, 120, ..., 552 (the last ends at 588, below 70 %
// of the page). The last paragraph of every page but the last ends with a
// full line in mid-sentence; the next page's first paragraph goes on.
//
//   page i:  72  [full / full / "ends here."]
//            120 [full / full / "ends here."]  ...
//            552 [full / full / full "and so it goes on"]   -> page i + 1 at 72
Document Report(int pages, const std::function<void(Document&)>& change = {}) {
  Document document;
  std::uint64_t paint = 1;
  for (int p = 0; p < pages; ++p) {
    auto& page = document.pages.emplace_back();
    for (int k = 0; k < 11; ++k) {
      const bool runs_on = k == 10 && p + 1 < pages;
      page.paragraphs.push_back(ThreeLines(72.0 + 48.0 * k, paint, runs_on ? "and so it goes on" : "ends here.",
                                           runs_on ? 468 : 300));
    }
  }
  if (change) change(document);
  return document;
}

// Three generated pages whose paragraphs cross the page breaks: the
// continued paragraph and its continuation share one text container, every
// other paragraph has its own, one flow entry per container.
TEST(StructureRoles, ParagraphsCrossingPageBreaksShareOneContainer) {
  Document document = ChooseDocumentFlow(Report(3));
  const auto& flow = document.document_flow;
  ASSERT_EQ(flow.text_containers.size(), 31u);  // 33 paragraphs, 2 joins
  ASSERT_EQ(flow.flow_order.size(), 31u);
  for (std::size_t i = 0; i < flow.text_containers.size(); ++i) {
    const auto& container = flow.text_containers[i];
    const bool joined = i == 10 || i == 20;
    ASSERT_EQ(container.size(), joined ? 2u : 1u) << i;
    EXPECT_EQ(flow.flow_order[i].kind, FlowBlockKind::kTextContainer);
    EXPECT_EQ(flow.flow_order[i].index, i);
    if (joined) {
      EXPECT_EQ(container[0].paragraph->top, 552.0);
      EXPECT_EQ(container[1].paragraph->top, 72.0);
      EXPECT_EQ(container[1].page, container[0].page + 1);
    }
  }
  EXPECT_EQ(flow.flow_order[11].page, 1u);  // the first own paragraph of page 2
  EXPECT_EQ(flow.top_margin, 72.0);
  EXPECT_EQ(flow.column_count, 1u);
  EXPECT_FALSE(flow.enabled);
  EXPECT_FALSE(flow.discontinuous);
  EXPECT_TRUE(flow.positioned_body);
  for (const auto& page : document.pages) EXPECT_TRUE(page.paragraphs.empty());
}

// The story's column is the body's, from x 72 to 540 on a 612 pt page: a
// paragraph running on from page to page is set between the source's
// edges, not across the sheet. In text flow Word breaks the pages where the
// lowest paragraph ends (552 + 24 + 12 = 588, 792 - 588 = 204 pt above the
// foot); the source layout breaks them itself and leaves the foot open.
TEST(StructureRoles, TheStoryColumnIsTheBodys) {
  struct Case {
    bool text_flow;
    double bottom;
  };
  for (const Case c : {Case{false, 0.0}, Case{true, 204.0}}) {
    SCOPED_TRACE(c.text_flow);
    const Document document = ChooseDocumentFlow(Report(3), c.text_flow);
    const auto& flow = document.document_flow;
    ASSERT_EQ(flow.text_containers.size(), 31u);
    EXPECT_EQ(flow.top_margin, 72.0);
    EXPECT_EQ(flow.left_margin, 72.0);
    EXPECT_EQ(flow.right_margin, 72.0);
    EXPECT_EQ(flow.bottom_margin, c.bottom);
  }
}

// While the writer cannot write a filled flow the pass leaves every page as
// it came, so no text can go missing.
TEST(StructureRoles, UnrecognisedDocumentsComeBackAsTheyCame) {
  struct Case {
    const char* name;
    int pages;
    std::function<void(Document&)> change;
  };
  const std::vector<Case> cases = {
      {"a shape on a page", 3, [](Document& d) { d.pages[1].shapes.emplace_back(); }},
      {"raster composition", 3, [](Document& d) { d.pages[2].raster_composition = true; }},
      {"pages 0.06 pt apart in height", 2, [](Document& d) { d.pages[1].height = 792.06; }},
      {"first paragraphs 2.1 pt apart", 2,
       [](Document& d) {
         for (auto& p : d.pages[1].paragraphs) {
           p.top += 2.1;
           for (auto& r : p.runs) r.top += 2.1;
         }
       }},
      {"every page ends closed", 2,
       [](Document& d) { d.pages[0].paragraphs.back().runs.back().text = "and so it ends."; }},
      {"a picture below the last paragraph", 2,
       [](Document& d) {
         auto& picture = d.pages[0].images.emplace_back();
         picture.format = "png";
         picture.encoded_bytes = {1};
         picture.left = 72;
         picture.top = 600;
         picture.width = 300;
         picture.height = 100;
       }},
      {"a tagged document with a table", 2,
       [](Document& d) {
         std::uint64_t order = 1;
         for (auto& page : d.pages) {
           for (auto& p : page.paragraphs) p.structure_order = order++;
         }
         d.pages[1].tables.emplace_back();
       }},
      {"a loose run that cannot be a paragraph", 2,
       [](Document& d) {
         auto run = TextAt("Loose words without an end", 72, 620, 200);
         d.pages[1].text_runs.push_back(run);
       }},
  };
  for (const auto& c : cases) {
    Document document = Report(c.pages, c.change);
    const std::string before = DumpDocument(document);
    document = ChooseDocumentFlow(std::move(document));
    EXPECT_EQ(DumpDocument(document), before) << c.name;
  }
}

TEST(StructureRoles, EdgeValuesThatStillFlow) {
  struct Case {
    const char* name;
    std::function<void(Document&)> change;
  };
  const std::vector<Case> cases = {
      {"pages 0.05 pt apart in height", [](Document& d) { d.pages[1].height = 792.05; }},
      {"first paragraphs 2.0 pt apart",
       [](Document& d) {
         for (auto& p : d.pages[1].paragraphs) {
           p.top += 2.0;
           for (auto& r : p.runs) r.top += 2.0;
         }
       }},
  };
  for (const auto& c : cases) {
    Document document = ChooseDocumentFlow(Report(2, c.change));
    EXPECT_EQ(document.document_flow.text_containers.size(), 21u) << c.name;
  }
}

// A loose run that reads as a closed body line becomes a paragraph of the
// flow; in a document that does not flow it is given back as a loose run.
TEST(StructureRoles, LooseRunsJoinTheFlowOrAreRestored) {
  const auto add_line = [](Document& d) {
    d.pages[1].text_runs.push_back(TextAt("A closing line.", 72, 604, 200, 10, 900));
  };
  Document flowing = ChooseDocumentFlow(Report(2, add_line));
  ASSERT_EQ(flowing.document_flow.text_containers.size(), 22u);
  EXPECT_EQ(flowing.document_flow.text_containers.back().front().paragraph->runs.front().text, "A closing line.");
  EXPECT_TRUE(flowing.pages[1].text_runs.empty());
}

// A single page flows exactly when it reads as flowing text: here every
// paragraph is closed and painted in reading order; painting one paragraph
// before the one above it stops the flow.
TEST(StructureRoles, OnePageFlowsWhenItReadsAsFlowingText) {
  Document flowing = ChooseDocumentFlow(Report(1));
  EXPECT_EQ(flowing.document_flow.text_containers.size(), 11u);
  EXPECT_TRUE(flowing.pages[0].paragraphs.empty());

  Document document = Report(1, [](Document& d) {
    auto& paragraphs = d.pages[0].paragraphs;
    std::uint64_t paint = 1000;
    for (auto& r : paragraphs[0].runs) r.paint_order = paint++;
    paragraphs[0].paint_order = 1000;
  });
  const std::string before = DumpDocument(document);
  document = ChooseDocumentFlow(std::move(document));
  EXPECT_EQ(DumpDocument(document), before);
}

// Tagged: a page break inside one structure element joins only when the
// two pieces share their style; different elements are simply not joined.
TEST(StructureRoles, TaggedContinuations) {
  const auto tag = [](Document& d) {
    std::uint64_t order = 1;
    for (auto& page : d.pages) {
      for (auto& p : page.paragraphs) p.structure_order = order++;
    }
  };
  // Pages 1 and 2 continue one element (orders 11 and 11); 2 and 3 do not.
  const auto shared = [&](Document& d, double second_size) {
    tag(d);
    auto& first = d.pages[1].paragraphs.front();
    first.structure_order = d.pages[0].paragraphs.back().structure_order;
    for (auto& r : first.runs) r.font_size = second_size;
    d.pages[1].paragraphs.back().runs.back().text = "closed.";
  };
  Document joined = ChooseDocumentFlow(Report(3, [&](Document& d) { shared(d, 10.0); }));
  ASSERT_EQ(joined.document_flow.text_containers.size(), 32u);
  EXPECT_EQ(joined.document_flow.text_containers[10].size(), 2u);

  // 8 % of the larger size is 0.88 pt at 11 pt: 10 and 11 pt are no one style.
  Document document = Report(3, [&](Document& d) { shared(d, 11.0); });
  const std::string before = DumpDocument(document);
  document = ChooseDocumentFlow(std::move(document));
  EXPECT_EQ(DumpDocument(document), before);
}

TEST(StructureRoles, ContinuationTestsAtTheirLimits) {
  layout::Page page;
  std::uint64_t paint = 1;
  const auto last = ThreeLines(552, paint, "and so it goes on", 468);
  const auto first = ThreeLines(72, paint, "ends here.");
  EXPECT_TRUE(ContinuesAcrossPageBreak(last, first, page, page));
  // The last line must be at least 72 % of the widest.
  auto short_last = last;
  short_last.runs.back().width = 468 * 0.71;
  EXPECT_FALSE(ContinuesAcrossPageBreak(short_last, first, page, page));
  auto ended = last;
  ended.runs.back().text = "and so it ends.";
  EXPECT_FALSE(ContinuesAcrossPageBreak(ended, first, page, page));
  // Lines start within max(0.5 x 10, 3) = 5 pt of each other.
  auto shifted = first;
  for (auto& r : shifted.runs) r.left += 5.5;
  shifted.left += 5.5;
  EXPECT_FALSE(ContinuesAcrossPageBreak(last, shifted, page, page));
  // The next piece must start in the top 30 % of its page.
  auto low = first;
  low.top = 0.31 * 792;
  for (auto& r : low.runs) r.top += low.top - 72;
  EXPECT_FALSE(ContinuesAcrossPageBreak(last, low, page, page));
  auto heading = first;
  heading.role = "H1";
  EXPECT_FALSE(ContinuesAcrossPageBreak(last, heading, page, page));

  auto tagged_last = last, tagged_first = first;
  tagged_last.structure_order = tagged_first.structure_order = 7;
  EXPECT_TRUE(ContinuesTaggedParagraph(tagged_last, tagged_first, page, page));
  tagged_first.structure_order = 8;
  EXPECT_FALSE(ContinuesTaggedParagraph(tagged_last, tagged_first, page, page));
}

}  // namespace
}  // namespace nxpdf::docx
