/*
 * Checks the passes that thin out a page's painted shapes: dropping a white page background,
 * dropping ink that cannot be seen, joining the pieces of one rule, dropping what table borders
 * already draw, and the combined run over a document. Each test builds a small page by hand, lets
 * a pass work on it and compares the shapes that are left. Paint order ties the cases together: a
 * higher number is painted later and lies on top, while 0 stands for an unknown order. Several
 * case tables alter one starting page through an optional function pointer, so that a case differs
 * from its neighbours in one respect. Positions are in points, with y growing downwards.
 */
#include "docx/positioned/page_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "docx/positioned/decoration_fixture.h"
#include "docx/positioned/positioned_content_passes.h"
#include "docx/positioned/positioned_page_builders.h"
#include "docx/positioned/table_fixture.h"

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
  // The shape covers 99 to 131 by 91 to 103, a small margin round the text. It hangs on the run
  // and not in page.shapes, so the canvas is the sole entry there and the size of that list tells
  // whether it was removed.
  if (decorated_cell) run.decoration_shapes.push_back(std::make_shared<const layout::Shape>(FilledRect(99, 91, 32, 12, {200, 200, 200}, 3)));
  table.cells[0].runs.push_back(run);
  // Set by hand to the decoration's order, and left at 3 when the cell is undecorated although its
  // text is painted 5.
  table.min_paint_order = 3;
  page.tables.push_back(std::move(table));
  page.shapes.push_back(FilledRect(0, 0, 612, 792, kWhite, canvas_order));
  return page;
}

// The canvas goes when it is fully opaque, is painted before the page's other paint and lies under
// a cell run with decoration shapes; the refused cases break these conditions one at a time. A run
// with text but order 0 keeps the canvas, because nothing shows that the text lies above it.
TEST(RemoveWhiteCanvasShapes, DropsThePaperUnderDecoratedCells) {
  struct Case {
    const char* name;
    std::uint64_t canvas_order;
    bool decorated_cell;
    // Null leaves the starting page as built.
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
         // The run has no text to paint, but its decoration is painted 1 and the canvas 2. The
         // canvas is then no longer the first paint and has to stay.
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
  // The line spans 100 to 140, the width of the run, 1.5 pt below its baseline at 200. It is
  // therefore taken as an underline: the shape goes and the run's underline field is set instead.
  first.shapes.push_back(test::StrokedLine(100, 140, 201.5, 0.5, {0, 0, 0}, 3));
  document.pages.push_back(std::move(first));
  // Starts undecorated on purpose. The canvas can go only under a decorated cell run, and this
  // cell gets its decoration when the code background moves into it, so an empty shape list at the
  // end proves that backgrounds are handled before the canvas.
  layout::Page second = CanvasPage(1, false);
  second.tables[0].cells[0].runs[0] = GlyphRun("x = 1", 50, 30, 100, 10, 5, "Courier");
  // Spans 49.5 to 80.5 round text from 50 to 80, and is painted between the canvas (1) and the
  // text (5).
  second.shapes.push_back(FilledRect(49.5, 91, 31, 12, {200, 200, 200}, 2));
  document.pages.push_back(std::move(second));
  document = NormalizePageShapes(std::move(document));
  EXPECT_TRUE(document.pages[0].shapes.empty());
  EXPECT_EQ(document.pages[0].text_runs[0].underline, 1);
  EXPECT_TRUE(document.pages[1].shapes.empty());
  ASSERT_EQ(document.pages[1].tables[0].cells[0].runs[0].decoration_shapes.size(), 1u);
}

// A later opaque shape hides the joint when it covers all of it, stroke included; edges that
// coincide count as covered. The cover's colour does not matter, so a white patch hides as well as
// a black rule, but one that is translucent or blends lets the joint show through.
TEST(RemoveInvisibleShapes, DropsOnlyPaintNoReaderCanSee) {
  // A 0.5 pt joint square at (100, 100), painted 4, beside the rules of a
  // table; `add` puts what else the page holds.
  struct Case {
    const char* name;
    void (*change)(layout::Shape&);
    void (*add)(layout::Page&);
    bool removed;
  };
  // In the grid case the joint spans 95.8 to 96.3 by 127.8 to 128.3, so a lookup that files shapes
  // under a single grid square could miss its cover. In the case reaching past the rule, the cover
  // ends at y 100.4 and the joint at 100.5.
  const Case cases[] = {
      {"alone", nullptr, nullptr, false},
      {"neither filled nor stroked", [](layout::Shape& s) { s.fills = false; }, nullptr, true},
      {"wholly transparent", [](layout::Shape& s) { s.fill_alpha = 0.0; }, nullptr, true},
      {"a fill folded to a line", [](layout::Shape& s) { s = FilledRect(100, 100, 12, 0, {0, 0, 0}, 4); }, nullptr,
       true},
      {"a stroked line of no area",
       [](layout::Shape& s) {
         // A box without height has nothing to fill, but a stroke brings its own width and still
         // leaves ink, so this line stays where the same box as a fill goes.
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
         // A 1 pt stroke adds 0.5 pt on each side, so the ink runs from y 99.5 to 101 while the
         // rule covers just 100 to 100.5.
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
         // An ordinary shape with neither fill nor stroke is removed, as the second case shows;
         // the annotation mark overrides that.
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
    // Counted after the case's additions, so the covering shape has to survive: at most one shape
    // may go. The joint is then recognised by paint order 4, which the added shapes (3, 5 or 9) do
    // not use.
    const std::size_t before = page.shapes.size();
    RemoveInvisibleShapes(page);
    EXPECT_EQ(page.shapes.size(), before - (c.removed ? 1u : 0u)) << c.name;
    const bool joint_kept = std::ranges::any_of(page.shapes, [](const layout::Shape& s) { return s.paint_order == 4; });
    EXPECT_EQ(joint_kept, !c.removed) << c.name;
  }
}

// With a single shape of unknown order nothing can cover it, so the page box alone decides. A
// shape starting at x 612 merely touches the edge and goes; one from y -9 to 1 has a point of ink
// on the page and stays.
TEST(RemoveInvisibleShapes, InkBeyondThePageGoes) {
  // A letter page (612 x 792); the shapes painted in no known order.
  struct Case {
    const char* name;
    layout::Shape shape;
    bool removed;
  };
  // Runs from x -30 to -2 at y 100, 4 pt wide. The line itself ends 2 pt short of the page, but
  // the 20 pt allowance for corners reaches x 18, so it may not be dropped.
  layout::Shape stroked = test::StrokedLine(-30, -2, 100, 4, {0, 0, 0}, 0);
  const Case cases[] = {
      {"left of the page", FilledRect(-40, 100, 30, 10, {0, 0, 0}, 0), true},
      {"below the page", FilledRect(100, 800, 30, 10, {0, 0, 0}, 0), true},
      {"right of the page, touching its edge", FilledRect(612, 100, 30, 10, {0, 0, 0}, 0), true},
      {"above the page, reaching a point onto it", FilledRect(100, -9, 30, 10, {0, 0, 0}, 0), false},
      {"across the whole page", FilledRect(-10, -10, 700, 900, {0, 0, 0}, 0), false},
      // The stroke's corners may reach 0.5 x 10 x 4 = 20 pt past its end.
      {"a stroke ending off the page whose corner may reach onto it", stroked, false},
  };
  for (const Case& c : cases) {
    layout::Page page = test::positioned::PageOf(612, 792);
    page.shapes.push_back(c.shape);
    RemoveInvisibleShapes(page);
    EXPECT_EQ(page.shapes.empty(), c.removed) << c.name;
  }
  // Measured against a 0 x 0 page, everything would lie outside. This shape is the one the first
  // case removes, so its survival shows that a page without a size is left alone.
  layout::Page unsized = test::positioned::PageOf(0, 0);
  unsized.shapes.push_back(FilledRect(-40, 100, 30, 10, {0, 0, 0}, 0));
  RemoveInvisibleShapes(unsized);
  EXPECT_EQ(unsized.shapes.size(), 1u) << "a page without a size";
}

TEST(RemoveInvisibleShapes, EveryJointOfARuledGridUnderItsRuleGoes) {
  // A ruled grid of 60 x 60 cells whose joints are painted before the
  // rules that hide them: every joint goes, every rule stays.
  layout::Page page;
  std::uint64_t order = 1;
  for (int r = 0; r <= 60; ++r) {
    // The order runs on through 61 x 61 = 3721 joints, so the rules that follow get 3722 to 3782
    // and lie on top.
    for (int c = 0; c <= 60; ++c) page.shapes.push_back(FilledRect(50 + 8 * c, 50 + 8 * r, 0.5, 0.5, {0, 0, 0}, order++));
  }
  const std::size_t joints = page.shapes.size();
  // 60 steps of 8 pt plus the last joint's 0.5 pt make 480.5, so the rule ends at 530.5 exactly
  // where that joint does. A shorter rule would leave the last column of joints in place.
  for (int r = 0; r <= 60; ++r) page.shapes.push_back(FilledRect(50, 50 + 8 * r, 480.5, 0.5, {0, 0, 0}, order++));
  RemoveInvisibleShapes(page);
  EXPECT_EQ(joints, 61u * 61u);
  EXPECT_EQ(page.shapes.size(), 61u);
}

// A box given by its edges. Comparison follows the order of the fields, so boxes sort by left,
// then top, right and bottom; reordering the fields would break the expected lists written in that
// order.
struct Rect {
  double left, top, right, bottom;
  friend bool operator==(const Rect&, const Rect&) = default;
  friend auto operator<=>(const Rect&, const Rect&) = default;
  // GoogleTest finds this through argument-dependent lookup when a comparison fails; without it
  // the boxes would be printed as raw bytes.
  friend void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
  }
};

// Reads the box fields and not the path, and sorts, so neither list order nor paint order affects
// the comparison. Duplicates stay in, so a leftover piece with the same box still fails a test.
// Exact equality works because the boxes compared lie on quarter points, which a double holds
// exactly.
std::vector<Rect> ShapeRects(const layout::Page& page) {
  std::vector<Rect> rects;
  for (const layout::Shape& s : page.shapes) rects.push_back({s.left, s.top, s.left + s.width, s.top + s.height});
  std::ranges::sort(rects);
  return rects;
}

constexpr layout::Rgb kBlack{0, 0, 0};
constexpr layout::Rgb kRed{200, 0, 0};

// Pieces join when they are thin, opaque, of one colour and thickness, in line, and touch, overlap
// or have their gap already painted in the same colour. Joining moves later pieces down to the
// first one's paint order, so anything of another colour painted on the rule in between keeps them
// apart: it would end up on top of a piece that used to cover it.
TEST(JoinRulePieces, PiecesOfOneRuleBecomeOneShape) {
  struct Case {
    const char* name;
    void (*build)(layout::Page&);
    std::vector<Rect> after;
  };
  const Case cases[] = {
      {"three touching pieces along x",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kBlack, 2),
                     FilledRect(50, 100, 20, 0.5, kBlack, 3)};
       },
       {{10, 100, 70, 100.5}}},
      {"pieces given out of order, one overlapping the next",
       [](layout::Page& p) {
         p.shapes = {FilledRect(45, 100, 25, 0.5, kBlack, 1), FilledRect(10, 100, 40, 0.5, kBlack, 2)};
       },
       {{10, 100, 70, 100.5}}},
      {"a joint square between two cell edges",
       [](layout::Page& p) {
         // The square spans 29.75 to 30.25 and laps 0.25 pt over both edges. Being as long as it
         // is thick, it has no direction of its own and follows its neighbours.
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(29.75, 100, 0.5, 0.5, kBlack, 2),
                     FilledRect(30, 100, 20, 0.5, kBlack, 3)};
       },
       {{10, 100, 50, 100.5}}},
      {"pieces along y",
       [](layout::Page& p) {
         p.shapes = {FilledRect(100, 10, 0.5, 20, kBlack, 1), FilledRect(100, 30, 0.5, 20, kBlack, 2)};
       },
       {{100, 10, 100.5, 50}}},
      {"a gap a rule across already paints",
       [](layout::Page& p) {
         // The pieces run from y 10 to 30 and from 31 to 51. The rule across paints 30 to 31 in
         // the same black, so closing the gap adds no visible ink.
         p.shapes = {FilledRect(100, 10, 1, 20, kBlack, 1), FilledRect(50, 30, 100, 1, kBlack, 2),
                     FilledRect(100, 31, 1, 20, kBlack, 3)};
       },
       {{50, 30, 150, 31}, {100, 10, 101, 51}}},
      {"a gap a rule of another colour paints",
       [](layout::Page& p) {
         p.shapes = {FilledRect(100, 10, 1, 20, kBlack, 1), FilledRect(50, 30, 100, 1, kRed, 2),
                     FilledRect(100, 31, 1, 20, kBlack, 3)};
       },
       {{50, 30, 150, 31}, {100, 10, 101, 30}, {100, 31, 101, 51}}},
      {"a gap a rule across paints only in part",
       [](layout::Page& p) {
         // Here the rule across stops at y 30.5; closing the gap would put ink on the blank strip
         // from 30.5 to 31.
         p.shapes = {FilledRect(100, 10, 1, 20, kBlack, 1), FilledRect(50, 30, 100, 0.5, kBlack, 2),
                     FilledRect(100, 31, 1, 20, kBlack, 3)};
       },
       {{50, 30, 150, 30.5}, {100, 10, 101, 30}, {100, 31, 101, 51}}},
      {"a gap of a point keeps them apart",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(31, 100, 20, 0.5, kBlack, 2)};
       },
       {{10, 100, 30, 100.5}, {31, 100, 51, 100.5}}},
      {"another colour",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kRed, 2)};
       },
       {{10, 100, 30, 100.5}, {30, 100, 50, 100.5}}},
      {"another thickness",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 1.0, kBlack, 2)};
       },
       {{10, 100, 30, 100.5}, {30, 100, 50, 101}}},
      {"bars thicker than a rule",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 5, kBlack, 1), FilledRect(30, 100, 20, 5, kBlack, 2)};
       },
       {{10, 100, 30, 105}, {30, 100, 50, 105}}},
      {"a translucent piece",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kBlack, 2)};
         p.shapes[1].fill_alpha = 0.5;
       },
       {{10, 100, 30, 100.5}, {30, 100, 50, 100.5}}},
      {"a white patch painted on the rule between its pieces",
       [](layout::Page& p) {
         // The patch covers x 25 to 35, above the first piece but below the third shape. A rule
         // joined at order 1 would lose its visible stretch from 30 to 35.
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(25, 95, 10, 10, kWhite, 2),
                     FilledRect(30, 100, 20, 0.5, kBlack, 3)};
       },
       {{10, 100, 30, 100.5}, {25, 95, 35, 105}, {30, 100, 50, 100.5}}},
      {"a patch of the rule's colour between its pieces",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(25, 95, 10, 10, kBlack, 2),
                     FilledRect(30, 100, 20, 0.5, kBlack, 3)};
       },
       {{10, 100, 50, 100.5}, {25, 95, 35, 105}}},
      {"a white patch painted after the rule",
       [](layout::Page& p) {
         // The patch lies above both pieces before and after the join and hides the same stretch,
         // so it is no obstacle.
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kBlack, 2),
                     FilledRect(25, 95, 10, 10, kWhite, 3)};
       },
       {{10, 100, 50, 100.5}, {25, 95, 35, 105}}},
      {"text painted on the rule between its pieces",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kBlack, 3)};
         // The ink on baseline 102 crosses the rule at 100 to 100.5. The second piece is painted
         // over the text from x 30 and would slip beneath it if joined.
         p.text_runs.push_back(GlyphRun("x", 26, 6, 102, 8, 2));
       },
       {{10, 100, 30, 100.5}, {30, 100, 50, 100.5}}},
      {"text painted between the pieces whose box but not ink reaches over the rule",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kBlack, 3)};
         // On the baseline 106.1 at 8 pt the run's box starts at 99.7, its
         // ink at 100.5, where the rule ends.
         p.text_runs.push_back(GlyphRun("x", 26, 6, 106.1, 8, 2));
       },
       {{10, 100, 50, 100.5}}},
      {"text painted between the pieces away from the rule",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kBlack, 3)};
         p.text_runs.push_back(GlyphRun("x", 26, 6, 150, 8, 2));
       },
       {{10, 100, 50, 100.5}}},
      {"a picture painted on the rule between its pieces",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kBlack, 3)};
         p.images.push_back(test::positioned::PictureAt(20, 90, 20, 20, 2));
       },
       {{10, 100, 30, 100.5}, {30, 100, 50, 100.5}}},
      {"an annotation's appearance",
       [](layout::Page& p) {
         p.shapes = {FilledRect(10, 100, 20, 0.5, kBlack, 1), FilledRect(30, 100, 20, 0.5, kBlack, 2)};
         p.shapes[1].annotation_visual = 1;
       },
       {{10, 100, 30, 100.5}, {30, 100, 50, 100.5}}},
  };
  for (const Case& c : cases) {
    layout::Page page;
    c.build(page);
    // Pictures are obstacles to a join, so the pass has to look at them, but it may not drop any.
    const std::size_t pictures = page.images.size();
    JoinRulePieces(page);
    EXPECT_EQ(ShapeRects(page), c.after) << c.name;
    EXPECT_EQ(page.images.size(), pictures) << c.name;
  }
}

// The piece listed first is painted last (7 against 4), so a result of 4 shows that paint order
// decides and not the position in the list.
TEST(JoinRulePieces, AJoinedRuleIsPaintedWithItsFirstPiece) {
  layout::Page page;
  page.shapes = {FilledRect(30, 100, 20, 0.5, kBlack, 7), FilledRect(10, 100, 20, 0.5, kBlack, 4)};
  JoinRulePieces(page);
  ASSERT_EQ(page.shapes.size(), 1u);
  EXPECT_EQ(page.shapes[0].paint_order, 4u);
  // The third path entry is the lower right corner. It lay at x 30 in the piece painted first, so
  // 50 shows that the outline was stretched along with the box.
  ASSERT_EQ(page.shapes[0].path.size(), 5u);
  EXPECT_EQ(page.shapes[0].path[2].x1, 50.0);
  EXPECT_EQ(page.shapes[0].path[2].y1, 100.5);
}

TEST(JoinRulePieces, AGridDrawnCellByCellBecomesItsRules) {
  // 3 x 4 cells of 30 x 10 pt at (50, 50): each cell draws its top and left
  // edge and the joint at its corner, the last row its bottom edge and the
  // last column its right one, as spreadsheet exports draw them.
  layout::Page page;
  // Pieces of one rule are not painted one after another. The left rule's first piece has order 2
  // and its second 15, and the top edge painted 14 overlaps that second piece; the join still
  // happens because all the paint is black.
  std::uint64_t order = 1;
  const double rule = 0.5;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      const double x = 50 + 30 * c, y = 50 + 10 * r;
      page.shapes.push_back(FilledRect(x, y - rule / 2, 30, rule, kBlack, order++));
      page.shapes.push_back(FilledRect(x - rule / 2, y, rule, 10, kBlack, order++));
      page.shapes.push_back(FilledRect(x - rule / 2, y - rule / 2, rule, rule, kBlack, order++));
      if (r == 2) page.shapes.push_back(FilledRect(x, y + 10 - rule / 2, 30, rule, kBlack, order++));
      // No joint closes the right end, which is why the rules across stop at 170 and not at
      // 170.25.
      if (c == 3) page.shapes.push_back(FilledRect(x + 30 - rule / 2, y, rule, 10, kBlack, order++));
    }
  }
  // 36 shapes from the cells, 4 bottom edges and 3 right edges: 43 pieces that have to come down
  // to 4 + 5 = 9 rules.
  ASSERT_EQ(page.shapes.size(), 3u * 4u * 3u + 4u + 3u);
  JoinRulePieces(page);
  // Four rules across: the upper three from x 49.75 (their first joint) to
  // 170, the bottom one, which has no joints, from 50. Five rules down from
  // y 50 to 80: the joints went into the rules across.
  const std::vector<Rect> rules = {
      {49.75, 49.75, 170, 50.25}, {49.75, 59.75, 170, 60.25}, {49.75, 69.75, 170, 70.25},
      {50, 79.75, 170, 80.25},    {49.75, 50, 50.25, 80},     {79.75, 50, 80.25, 80},
      {109.75, 50, 110.25, 80},   {139.75, 50, 140.25, 80},   {169.75, 50, 170.25, 80},
  };
  // The list above is grouped by direction, so it needs the same sorting that ShapeRects applies.
  std::vector<Rect> expected = rules;
  std::ranges::sort(expected);
  EXPECT_EQ(ShapeRects(page), expected);
}

// A 2 x 2 table of 50 x 20 pt cells at (100, 100) whose every border is
// solid black, 0.5 pt wide, on a letter page.
layout::Page BorderedTablePage() {
  layout::Page page = test::positioned::PageOf(612, 792);
  layout::LayoutTable table = table_fixture::GridTable(100, 100, {50, 50}, {20, 20});
  // An edge shared by two cells is marked on both, so the inner rules at x 150 and y 120 have two
  // owners, and a case that wants one undrawn has to clear it on both sides.
  for (layout::LayoutTableCell& cell : table.cells) {
    for (layout::CellBorder* border : {&cell.top_border, &cell.right_border, &cell.bottom_border, &cell.left_border}) {
      border->present = 1;
      border->width = 0.5;
    }
  }
  page.tables.push_back(std::move(table));
  return page;
}

// A shape goes when its ink lies within a solid border that is really drawn and nearly matches its
// colour: {6, 6, 6} passes for black, {200, 0, 0} does not. The thicker rule spans y 119.5 to
// 120.5 and so sticks out of a border covering 119.75 to 120.25.
TEST(RemoveShapesOnTableBorders, DropsWhatTheBordersDraw) {
  struct Case {
    const char* name;
    layout::Shape shape;
    void (*change)(layout::Page&);
    bool removed;
  };
  // This shape and the annotation sit where the inner rules cross, a spot where a plain black
  // square is removed, so the blend mode or the annotation mark alone explains why they stay.
  layout::Shape blended = FilledRect(149.75, 119.75, 0.5, 0.5, kBlack, 50);
  blended.blend_mode = layout::kBlendMultiply;
  layout::Shape annotation = FilledRect(149.75, 119.75, 0.5, 0.5, kBlack, 50);
  annotation.annotation_visual = 1;
  const Case cases[] = {
      {"the joint where the inner rules cross", FilledRect(149.75, 119.75, 0.5, 0.5, kBlack, 50), nullptr, true},
      {"a joint at the table's corner", FilledRect(99.75, 99.75, 0.5, 0.5, kBlack, 50), nullptr, true},
      {"a rule drawn twice along the top", FilledRect(100, 99.75, 100, 0.5, kBlack, 50), nullptr, true},
      {"a nearly black joint", FilledRect(149.75, 119.75, 0.5, 0.5, {6, 6, 6}, 50), nullptr, true},
      {"a red joint", FilledRect(149.75, 119.75, 0.5, 0.5, kRed, 50), nullptr, false},
      {"a rule thicker than the border", FilledRect(100, 119.5, 100, 1, kBlack, 50), nullptr, false},
      {"a square a point wide", FilledRect(149.5, 119.5, 1, 1, kBlack, 50), nullptr, false},
      {"a joint beside the table", FilledRect(219.75, 119.75, 0.5, 0.5, kBlack, 50), nullptr, false},
      {"a joint inside a cell", FilledRect(125, 110, 0.5, 0.5, kBlack, 50), nullptr, false},
      {"paint that blends", blended, nullptr, false},
      {"an annotation's appearance", annotation, nullptr, false},
      {"a joint on a border the cells do not draw", FilledRect(149.75, 119.75, 0.5, 0.5, kBlack, 50),
       [](layout::Page& p) {
         for (layout::LayoutTableCell& cell : p.tables[0].cells) {
           cell.top_border.present = cell.bottom_border.present = 0;
           cell.left_border.present = cell.right_border.present = 0;
         }
       },
       false},
      {"a joint on a dashed border", FilledRect(149.75, 119.75, 0.5, 0.5, kBlack, 50),
       [](layout::Page& p) {
         // A dashed line leaves gaps, and in a gap the joint would be ink the border does not
         // draw.
         for (layout::LayoutTableCell& cell : p.tables[0].cells) {
           for (layout::CellBorder* b : {&cell.top_border, &cell.right_border, &cell.bottom_border, &cell.left_border})
             b->dash = {2, 2};
         }
       },
       false},
      {"a joint on the rules of a table the page cannot write", FilledRect(149.75, 119.75, 0.5, 0.5, kBlack, 50),
       [](layout::Page& p) { p.tables[0].cells.pop_back(); }, false},
      {"a piece of the inner rule between the upper cells", FilledRect(149.75, 105, 0.5, 5, kBlack, 50), nullptr,
       true},
      {"that piece where the upper cells are merged and draw no rule between them",
       FilledRect(149.75, 105, 0.5, 5, kBlack, 50),
       [](layout::Page& p) {
         // The border fields of both upper cells stay set; it is the span over the covered
         // neighbour that takes away the line between them. The piece from y 105 to 110 then has
         // no border to stand in for it.
         p.tables[0].cells[0].column_span = 2;
         p.tables[0].cells[1].covered_by_horizontal_merge = 1;
         p.tables[0].cells[1].runs.clear();
       },
       false},
      {"a joint on the merged cell's bottom border", FilledRect(149.75, 119.75, 0.5, 0.5, kBlack, 50),
       [](layout::Page& p) {
         // The same merge, but the joint lies at y 119.75 to 120.25, on the line below the merged
         // cell, which still runs unbroken past x 150.
         p.tables[0].cells[0].column_span = 2;
         p.tables[0].cells[1].covered_by_horizontal_merge = 1;
         p.tables[0].cells[1].runs.clear();
       },
       true},
  };
  for (const Case& c : cases) {
    // The starting page holds no shapes and the changes touch only its table, so the shape pushed
    // afterwards is the only one, and an empty list means that it was removed.
    layout::Page page = BorderedTablePage();
    if (c.change) c.change(page);
    page.shapes.push_back(c.shape);
    RemoveShapesOnTableBorders(page);
    EXPECT_EQ(page.shapes.empty(), c.removed) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
