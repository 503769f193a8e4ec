#include "docx/planning/flow/wide_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "docx/positioned/table_fixture.h"

namespace nxpdf::docx {
namespace {

using table_fixture::DumpDocument;
using table_fixture::FlowText;
using table_fixture::GridTable;
using table_fixture::TextParagraph;

// One 612 x 792 pt page holding a 468 x 200 pt table of 2 x 2 filled cells
// at (72, 72): margins of 72 pt on both sides.
Document OneTableDocument(layout::LayoutTable table, double width = 612.0, double height = 792.0) {
  Document document;
  layout::Page page;
  page.width = width;
  page.height = height;
  page.tables.push_back(std::move(table));
  document.pages.push_back(std::move(page));
  return document;
}

layout::LayoutTable LetterTable() { return GridTable(72.0, 72.0, {234.0, 234.0}, {100.0, 100.0}); }

TEST(FlowSingleWideTable, FlowsTheOnlyTableOfTheOnlyPage) {
  const Document planned = FlowSingleWideTable(OneTableDocument(LetterTable()));
  // A one-column section around the table, not yet switched on, whose only
  // entry is the page's table.
  DocumentFlow expected;
  expected.top_margin = 72.0;
  expected.left_margin = 72.0;
  expected.right_margin = 72.0;
  expected.column_width = 468.0;
  expected.flow_order.emplace_back().kind = FlowBlockKind::kTable;
  EXPECT_EQ(FlowText(planned.document_flow), FlowText(expected));
  // The table stays on its page; the entry points at it.
  ASSERT_EQ(planned.pages[0].tables.size(), 1u);
  EXPECT_EQ(planned.pages[0].tables[0].cells.size(), 4u);
}

TEST(FlowSingleWideTable, TableEndingAtThePageEdgeHasNoRightMargin) {
  const Document planned = FlowSingleWideTable(OneTableDocument(GridTable(122.0, 72.0, {245.0, 245.0}, {100.0, 100.0})));
  ASSERT_EQ(planned.document_flow.flow_order.size(), 1u);
  EXPECT_EQ(planned.document_flow.right_margin, 0.0);
  EXPECT_EQ(planned.document_flow.left_margin, 122.0);
}

struct DocumentCase {
  const char* name;
  std::function<void(Document&)> change;
};

// Every refusal returns the document exactly as it came.
TEST(FlowSingleWideTable, RefusedDocumentsComeBackUnchanged) {
  const std::vector<DocumentCase> cases = {
      {"a second page", [](Document& d) { d.pages.emplace_back(); }},
      {"a flow entry already there", [](Document& d) { d.document_flow.flow_order.push_back({}); }},
      {"a text container already there", [](Document& d) { d.document_flow.text_containers.emplace_back(); }},
      {"a page number outside the table", [](Document& d) { d.pages[0].text_runs.emplace_back().text = "1"; }},
      {"a paragraph", [](Document& d) { d.pages[0].paragraphs.push_back(TextParagraph("x", 72, 400, 100, 12)); }},
      {"a picture", [](Document& d) { d.pages[0].images.emplace_back(); }},
      {"a shape", [](Document& d) { d.pages[0].shapes.emplace_back(); }},
      {"a link region", [](Document& d) { d.pages[0].link_regions.emplace_back(); }},
      {"an attachment", [](Document& d) { d.pages[0].attachments.emplace_back(); }},
      {"a raster composition", [](Document& d) { d.pages[0].raster_composition = true; }},
      {"two tables",
       [](Document& d) { d.pages[0].tables.push_back(GridTable(72.0, 400.0, {234.0, 234.0}, {100.0, 100.0})); }},
      {"a run without paint order", [](Document& d) { d.pages[0].tables[0].cells[0].runs[0].paint_order = 0; }},
      {"a table without paint order", [](Document& d) { d.pages[0].tables[0].max_paint_order = 0; }},
      {"a broken grid", [](Document& d) { d.pages[0].tables[0].cells.pop_back(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OneTableDocument(LetterTable());
    c.change(document);
    const std::string before = DumpDocument(document);
    const Document planned = FlowSingleWideTable(std::move(document));
    EXPECT_EQ(DumpDocument(planned), before);
  }
  // No pages at all.
  EXPECT_TRUE(FlowSingleWideTable(Document{}).document_flow.flow_order.empty());
}

struct SizeCase {
  const char* name;
  double page_width;
  double page_height;
  double left;
  double top;
  std::vector<double> widths;
  std::vector<double> heights;
  bool flows;
};

// The limits on a 612 x 792 pt page are at least 367.2 pt wide, 63.36 to 712.8 pt
// high, a top of at most 277.2 pt and side margins of 0 to 122.4 pt; on a
// 200 x 200 pt page the floors take over: 144 pt, 36 to 180 pt, top 70 pt
// and margins 72 pt.
TEST(IsWideFlowTable, PageRelativeLimits) {
  const std::vector<SizeCase> cases = {
      // At 60 % of its width a letter page leaves exactly the largest
      // margins on both sides; a 300 pt page lets the width limit show.
      {"300 pt page, 180 pt wide", 300, 300, 60, 20, {90, 90}, {20, 20}, true},
      {"300 pt page, 179.9 pt wide", 300, 300, 60, 20, {89.95, 89.95}, {20, 20}, false},
      {"63.4 pt high", 612, 792, 72, 72, {234, 234}, {31.7, 31.7}, true},
      {"63.3 pt high", 612, 792, 72, 72, {234, 234}, {31.65, 31.65}, false},
      {"712.7 pt high", 612, 792, 72, 72, {234, 234}, {356.35, 356.35}, true},
      {"712.9 pt high", 612, 792, 72, 72, {234, 234}, {356.45, 356.45}, false},
      {"top at 277.1 pt", 612, 792, 72, 277.1, {234, 234}, {100, 100}, true},
      {"top at 277.3 pt", 612, 792, 72, 277.3, {234, 234}, {100, 100}, false},
      {"left margin 122.3 pt", 612, 792, 122.3, 72, {234, 234}, {100, 100}, true},
      {"left margin 122.5 pt", 612, 792, 122.5, 72, {234, 234}, {100, 100}, false},
      {"right margin 122 pt", 612, 792, 22, 72, {234, 234}, {100, 100}, true},
      {"right margin 124 pt", 612, 792, 20, 72, {234, 234}, {100, 100}, false},
      {"0.3 pt past the right edge", 612, 792, 144.3, 72, {234, 234}, {100, 100}, false},
      {"small page, 144 pt wide", 200, 200, 28, 20, {72, 72}, {18, 18}, true},
      {"small page, 143.8 pt wide", 200, 200, 28, 20, {71.9, 71.9}, {18, 18}, false},
      {"small page, 35.8 pt high", 200, 200, 28, 20, {72, 72}, {17.9, 17.9}, false},
      {"small page, 180 pt high", 200, 200, 28, 10, {72, 72}, {90, 90}, true},
      {"small page, 180.2 pt high", 200, 200, 28, 10, {72, 72}, {90.1, 90.1}, false},
      {"small page, top at 70.5 pt", 200, 200, 28, 70.5, {72, 72}, {18, 18}, false},
      {"one column", 612, 792, 72, 72, {468}, {100, 100}, false},
      {"one row", 612, 792, 72, 72, {234, 234}, {200}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Page page;
    page.width = c.page_width;
    page.height = c.page_height;
    // Cells of one column or row still need four texts over two rows and
    // columns; those cases fail on their shape before that.
    const layout::LayoutTable table = GridTable(c.left, c.top, c.widths, c.heights);
    EXPECT_EQ(IsWideFlowTable(page, table), c.flows);
  }
}

TEST(IsWideFlowTable, TextMustSpreadOverRowsAndColumns) {
  layout::Page page;
  struct ContentCase {
    const char* name;
    std::vector<double> widths;
    std::vector<double> heights;
    std::function<void(layout::LayoutTable&)> change;
    bool flows;
  };
  auto clear = [](layout::LayoutTable& t, std::size_t i) { t.cells[i].runs.clear(); };
  const std::vector<ContentCase> cases = {
      {"2 x 2, text in all four", {234, 234}, {100, 100}, [](auto&) {}, true},
      {"4 x 4, text in the first row only",
       {117, 117, 117, 117},
       {50, 50, 50, 50},
       [&](auto& t) {
         for (std::size_t i = 4; i < 16; ++i) clear(t, i);
       },
       false},
      {"text in three cells over two rows and columns", {234, 234}, {100, 100}, [&](auto& t) { clear(t, 3); }, false},
      // A first-row cell across both columns, then text down the first
      // column: the span alone occupies the second column.
      {"a spanning cell occupies both columns",
       {234, 234},
       {50, 50, 50, 50},
       [&](auto& t) {
         t.cells[0].column_span = 2;
         t.cells[1].covered_by_horizontal_merge = true;
         for (std::size_t i : {1, 3, 5, 7}) clear(t, i);
       },
       true},
      {"the same without the span",
       {234, 234},
       {50, 50, 50, 50},
       [&](auto& t) {
         for (std::size_t i : {1, 3, 5, 7}) clear(t, i);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout::LayoutTable table = GridTable(72.0, 72.0, c.widths, c.heights);
    c.change(table);
    EXPECT_EQ(IsWideFlowTable(page, table), c.flows);
  }
}

}  // namespace
}  // namespace nxpdf::docx
