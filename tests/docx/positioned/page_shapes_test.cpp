#include "docx/positioned/page_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>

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

TEST(RemoveInvisibleShapes, DropsOnlyPaintNoReaderCanSee) {
  // A 0.5 pt joint square at (100, 100), painted 4, beside the rules of a
  // table; `add` puts what else the page holds.
  struct Case {
    const char* name;
    void (*change)(layout::Shape&);
    void (*add)(layout::Page&);
    bool removed;
  };
  const Case cases[] = {
      {"alone", nullptr, nullptr, false},
      {"neither filled nor stroked", [](layout::Shape& s) { s.fills = false; }, nullptr, true},
      {"wholly transparent", [](layout::Shape& s) { s.fill_alpha = 0.0; }, nullptr, true},
      {"a fill folded to a line", [](layout::Shape& s) { s = FilledRect(100, 100, 12, 0, {0, 0, 0}, 4); }, nullptr,
       true},
      {"a stroked line of no area",
       [](layout::Shape& s) {
         s = FilledRect(100, 100, 12, 0, {0, 0, 0}, 4);
         s.fills = false;
         s.strokes = true;
       },
       nullptr, false},
      {"under a later rule", nullptr,
       [](layout::Page& p) { p.shapes.push_back(FilledRect(90, 100, 40, 0.5, {0, 0, 0}, 5)); }, true},
      {"under a later white patch", nullptr,
       [](layout::Page& p) { p.shapes.push_back(FilledRect(95, 95, 10, 10, kWhite, 9)); }, true},
      {"under a later rule, across the lines of the index's grid",
       [](layout::Shape& s) { s = FilledRect(95.8, 127.8, 0.5, 0.5, {0, 0, 0}, 4); },
       [](layout::Page& p) { p.shapes.push_back(FilledRect(60, 127.8, 80, 0.5, {0, 0, 0}, 5)); }, true},
      {"over an earlier rule", nullptr,
       [](layout::Page& p) { p.shapes.push_back(FilledRect(90, 100, 40, 0.5, {0, 0, 0}, 3)); }, false},
      {"reaching past a later rule", nullptr,
       [](layout::Page& p) { p.shapes.push_back(FilledRect(90, 100, 40, 0.4, {0, 0, 0}, 5)); }, false},
      {"its stroke reaching past a later rule",
       [](layout::Shape& s) {
         s.strokes = true;
         s.stroke_width = 1.0;
       },
       [](layout::Page& p) { p.shapes.push_back(FilledRect(90, 100, 40, 0.5, {0, 0, 0}, 5)); }, false},
      {"under a later translucent rule", nullptr,
       [](layout::Page& p) {
         p.shapes.push_back(FilledRect(90, 100, 40, 0.5, {0, 0, 0}, 5));
         p.shapes.back().fill_alpha = 0.5;
       },
       false},
      {"under a later rule that blends", nullptr,
       [](layout::Page& p) {
         p.shapes.push_back(FilledRect(90, 100, 40, 0.5, {0, 0, 0}, 5));
         p.shapes.back().blend_mode = layout::kBlendMultiply;
       },
       false},
      {"an annotation's appearance without ink",
       [](layout::Shape& s) {
         s.fills = false;
         s.annotation_visual = true;
       },
       nullptr, false},
  };
  for (const Case& c : cases) {
    layout::Page page;
    layout::Shape joint = FilledRect(100, 100, 0.5, 0.5, {0, 0, 0}, 4);
    if (c.change) c.change(joint);
    page.shapes.push_back(joint);
    if (c.add) c.add(page);
    const std::size_t before = page.shapes.size();
    RemoveInvisibleShapes(page);
    EXPECT_EQ(page.shapes.size(), before - (c.removed ? 1u : 0u)) << c.name;
    const bool joint_kept = std::ranges::any_of(page.shapes, [](const layout::Shape& s) { return s.paint_order == 4; });
    EXPECT_EQ(joint_kept, !c.removed) << c.name;
  }
}

TEST(RemoveInvisibleShapes, EveryJointOfARuledGridUnderItsRuleGoes) {
  // A ruled grid of 60 x 60 cells whose joints are painted before the
  // rules that hide them: every joint goes, every rule stays.
  layout::Page page;
  std::uint64_t order = 1;
  for (int r = 0; r <= 60; ++r) {
    for (int c = 0; c <= 60; ++c) page.shapes.push_back(FilledRect(50 + 8 * c, 50 + 8 * r, 0.5, 0.5, {0, 0, 0}, order++));
  }
  const std::size_t joints = page.shapes.size();
  for (int r = 0; r <= 60; ++r) page.shapes.push_back(FilledRect(50, 50 + 8 * r, 480.5, 0.5, {0, 0, 0}, order++));
  RemoveInvisibleShapes(page);
  EXPECT_EQ(joints, 61u * 61u);
  EXPECT_EQ(page.shapes.size(), 61u);
}

}  // namespace
}  // namespace nxpdf::docx
