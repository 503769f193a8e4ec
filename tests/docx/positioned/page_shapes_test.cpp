#include "docx/positioned/page_shapes.h"

#include <gtest/gtest.h>

#include "docx/positioned/decoration_fixture.h"
#include "docx/positioned/positioned_content_passes.h"

namespace nxpdf::docx {
namespace {

using test::FilledRect;
using test::GlyphRun;

constexpr layout::Rgb kWhite{255, 255, 255};

// A page whose table cell run (paint order 5) carries a decoration shape
// painted third, under a full-page white rectangle painted `canvas_order`.
layout::Page CanvasPage(std::uint64_t canvas_order, bool decorated_cell) {
  layout::Page page;
  layout::LayoutTable table;
  table.column_widths = {100};
  table.row_heights = {20};
  table.cells.resize(1);
  layout::TextRun run = GlyphRun("cell", 100, 30, 100, 10, 5);
  if (decorated_cell) run.decoration_shapes.push_back(std::make_shared<const layout::Shape>(FilledRect(99, 91, 32, 12, {200, 200, 200}, 3)));
  table.cells[0].runs.push_back(run);
  table.min_paint_order = 3;
  page.tables.push_back(std::move(table));
  page.shapes.push_back(FilledRect(0, 0, 612, 792, kWhite, canvas_order));
  return page;
}

TEST(RemoveWhiteCanvasShapes, DropsThePaperUnderDecoratedCells) {
  struct Case {
    const char* name;
    std::uint64_t canvas_order;
    bool decorated_cell;
    void (*change)(layout::Page&);
    bool removed;
  };
  const Case cases[] = {
      {"painted first", 1, true, nullptr, true},
      {"no cell run carries decoration shapes", 1, false, nullptr, false},
      {"painted after the first text", 6, true, nullptr, false},
      {"a text run without paint order", 1, true,
       [](layout::Page& page) { page.text_runs.push_back(GlyphRun("x", 10, 5, 20, 10, 0)); }, false},
      {"fill opacity 0.999", 1, true, [](layout::Page& page) { page.shapes[0].fill_alpha = 0.999; }, false},
      {"an empty run without paint order does not count", 1, true,
       [](layout::Page& page) { page.text_runs.push_back(GlyphRun("", 10, 5, 20, 10, 0)); }, true},
      {"but a decoration shape of an empty run does", 2, true,
       [](layout::Page& page) {
         layout::TextRun run = GlyphRun("", 10, 5, 20, 10, 0);
         run.decoration_shapes.push_back(std::make_shared<const layout::Shape>(FilledRect(9, 11, 7, 12, kWhite, 1)));
         page.text_runs.push_back(run);
       },
       false},
  };
  for (const Case& test : cases) {
    layout::Page page = CanvasPage(test.canvas_order, test.decorated_cell);
    if (test.change) test.change(page);
    RemoveWhiteCanvasShapes(page);
    EXPECT_EQ(page.shapes.size(), test.removed ? 0u : 1u) << test.name;
  }
}

TEST(NormalizePageShapes, RunsEveryStepOnEveryPage) {
  // Page 1: an underline for a loose run; page 2: a code background in a
  // cell, after which the white paper under it goes too.
  Document document;
  layout::Page first;
  first.text_runs.push_back(GlyphRun("word", 100, 40, 200, 10, 2));
  first.shapes.push_back(test::StrokedLine(100, 140, 201.5, 0.5, {0, 0, 0}, 3));
  document.pages.push_back(std::move(first));
  layout::Page second = CanvasPage(1, false);
  second.tables[0].cells[0].runs[0] = GlyphRun("x = 1", 50, 30, 100, 10, 5, "Courier");
  second.shapes.push_back(FilledRect(49.5, 91, 31, 12, {200, 200, 200}, 2));
  document.pages.push_back(std::move(second));
  document = NormalizePageShapes(std::move(document));
  EXPECT_TRUE(document.pages[0].shapes.empty());
  EXPECT_EQ(document.pages[0].text_runs[0].underline, 1);
  EXPECT_TRUE(document.pages[1].shapes.empty());
  ASSERT_EQ(document.pages[1].tables[0].cells[0].runs[0].decoration_shapes.size(), 1u);
}

}  // namespace
}  // namespace nxpdf::docx
