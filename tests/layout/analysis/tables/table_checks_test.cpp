// The drawing test for table candidates, closed rectangles, header rows and
// the source box of clipped runs. Boxes and areas are worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layout/analysis/tables/table_checks.h"

namespace nxpdf::layout {
namespace {

// Corners go top left, top right, bottom right, bottom left, so tests that bend the rectangle
// afterwards edit path[1] for the top right corner and path[2] for the bottom right. The shape's
// own box is worked out once, at the end, and does not follow such later edits.
Shape RectShape(double left, double top, double right, double bottom, bool fills, bool strokes) {
  Shape shape;
  shape.path = {{kMoveTo, left, top}, {kLineTo, right, top}, {kLineTo, right, bottom}, {kLineTo, left, bottom},
                {kClosePath}};
  shape.fills = fills;
  shape.strokes = strokes;
  ComputeShapeBox(shape);
  return shape;
}

// Takes the path by value and moves it in, so a case table can hand over its const path and keep
// it. The box is computed last because it can only come from what the shape already holds.
Shape Stroke(std::vector<PathElement> path) {
  Shape shape;
  shape.path = std::move(path);
  shape.strokes = true;
  ComputeShapeBox(shape);
  return shape;
}

TEST(ClosedRectangleBox, MoveThreeLinesCloseWithSidesOfFourPoints) {
  // The width is 14 - 10 = 4, which is just enough; the 3.9 wide rectangle further down is
  // refused, so the shortest accepted side lies between the two.
  const std::optional<Box> box = ClosedRectangleBox(RectShape(10, 20, 14, 30, true, false));
  ASSERT_TRUE(box);
  EXPECT_DOUBLE_EQ(box->left, 10);
  EXPECT_DOUBLE_EQ(box->top, 20);
  EXPECT_DOUBLE_EQ(box->right, 14);
  EXPECT_DOUBLE_EQ(box->bottom, 30);

  // Corners 0.4 off the axis still count; the box spans all four points.
  Shape skewed = RectShape(0, 0, 50, 20, true, false);
  // The top edge now drops 0.4 over its 50 points, and the next line makes the right edge drift
  // 0.4 sideways. The expected right of 50.4 must come from the path points, since the shape's
  // stored box was computed while the corner was still at 50.
  skewed.path[1].y1 = 0.4;
  skewed.path[2].x1 = 50.4;
  const std::optional<Box> loose = ClosedRectangleBox(skewed);
  ASSERT_TRUE(loose);
  EXPECT_DOUBLE_EQ(loose->right, 50.4);

  // Here one edge is off by 0.6 where 0.4 was still accepted, so the tolerance lies between them.
  // Moving path[2] to 49.4 as well keeps the right edge upright, which leaves the top edge as the
  // sole reason for the refusal.
  Shape slanted = RectShape(0, 0, 50, 20, true, false);
  slanted.path[1].y1 = 0.6;
  slanted.path[1].x1 = 49.4;  // edge 0 -> 1 moves 49.4 across and 0.6 down
  slanted.path[2].x1 = 49.4;
  EXPECT_FALSE(ClosedRectangleBox(slanted));
  EXPECT_FALSE(ClosedRectangleBox(RectShape(0, 0, 3.9, 20, true, false)));
  // Dropping the last element removes the close and leaves all four corners in place: a path that
  // is not closed explicitly is no rectangle, even with the right corners.
  Shape open = RectShape(0, 0, 50, 20, true, false);
  open.path.pop_back();
  EXPECT_FALSE(ClosedRectangleBox(open));
}

// The margin is inclusive: 100 - 0.75 = 99.25 still passes, and quarters are exact in binary, so
// rounding cannot tip that case. The two failing boxes each overstep on one side, by 0.8, on the
// left and at the bottom, so neither side's check can hide behind another.
TEST(BoxWithinBox, InnerCornersWithinOuterGrownByThreeQuarters) {
  const Box outer{100, 100, 200, 150};
  EXPECT_TRUE(BoxWithinBox(outer, {100, 100, 200, 150}));
  EXPECT_TRUE(BoxWithinBox(outer, {99.25, 99.25, 200.75, 150.75}));
  EXPECT_FALSE(BoxWithinBox(outer, {99.2, 100, 150, 120}));
  EXPECT_FALSE(BoxWithinBox(outer, {120, 120, 150, 150.8}));
}

// The candidate table: 100 × 50 at (100, 100), drawn by shape 0.
const Box kCandidate{100, 100, 200, 150};

// A straight line ties the candidate to a larger drawing when one end lies in the box and the
// other well outside it. A line passing right through, with both ends outside, does not count, nor
// does one that sticks out by 1.5 points.
TEST(IsPartOfLargerDrawing, StrokeRunningOutOfTheCandidate) {
  struct Case {
    const char* name;
    std::vector<PathElement> path;
    bool expected;
  };
  // The last two paths end in a piece from (150, 120) to (150, 180), which would count if it
  // directly followed a move. After a curve or a close it does not, so the kind of the preceding
  // element matters as well as the end points.
  const Case cases[] = {
      {"from 0.5 inside the top to 30 below", {{kMoveTo, 150, 100.5}, {kLineTo, 150, 180}}, true},
      {"from far above into the box", {{kMoveTo, 150, 20}, {kLineTo, 150, 120}}, true},
      {"both ends inside", {{kMoveTo, 150, 110}, {kLineTo, 150, 140}}, false},
      {"both ends far outside", {{kMoveTo, 150, 50}, {kLineTo, 150, 200}}, false},
      {"one end 1.5 outside", {{kMoveTo, 150, 120}, {kLineTo, 150, 151.5}}, false},
      {"curve", {{kMoveTo, 150, 120}, {kCurveTo, 150, 130, 150, 170, 150, 180}}, false},
      {"line after a curve", {{kMoveTo, 150, 20}, {kCurveTo, 150, 60, 150, 80, 150, 120}, {kLineTo, 150, 180}},
       false},
      {"line after a close", {{kMoveTo, 150, 120}, {kClosePath}, {kLineTo, 150, 180}}, false},
  };
  for (const Case& test : cases) {
    Page page;
    // Must stay the first shape: the {0} passed below names it by index as the candidate's own,
    // while the stroke at index 1 is the foreign shape under test.
    page.shapes.push_back(RectShape(100, 100, 200, 150, false, true));
    page.shapes.push_back(Stroke(test.path));
    EXPECT_EQ(IsPartOfLargerDrawing(page, kCandidate, {0}, false), test.expected) << test.name;
    // The same page is asked again with the stroke almost fully transparent. This changes the
    // answer for the cases expected true; a line that cannot be seen joins nothing.
    page.shapes[1].stroke_alpha = 0.005;
    EXPECT_FALSE(IsPartOfLargerDrawing(page, kCandidate, {0}, false)) << test.name << ", invisible";
  }
}

// The second way to belong to a larger drawing: a filled panel around the candidate that also
// holds some other box. The cases vary the panel's area, the page size, the nested flag and the
// set of own shapes, with the framed box kept in place.
TEST(IsPartOfLargerDrawing, PanelThatFramesOtherBoxes) {
  struct Case {
    const char* name;
    Box panel;
    double page_width, page_height;
    bool nested;
    // Indices into page.shapes, following the order of the pushes below: 0 is the candidate's
    // rectangle, 1 the panel, 2 the other framed box. With {0, 2} the panel has nothing foreign
    // left to frame.
    std::set<std::uint64_t> own;
    bool expected;
  };
  const Case cases[] = {
      // 300 × 200 = 60000: at least 1.3 × 5000, at most 0.75 × 612 × 792.
      {"panel with another box", {50, 50, 350, 250}, 612, 792, false, {0}, true},
      {"nested candidate", {50, 50, 350, 250}, 612, 792, true, {0}, false},
      {"the other box is the candidate's own", {50, 50, 350, 250}, 612, 792, false, {0, 2}, false},
      // 0.75 × 300 × 260 = 58500 < 60000.
      {"panel covers most of the page", {50, 50, 350, 250}, 300, 260, false, {0}, false},
      // 131 × 50 = 6550 ≥ 6500; 129 × 50 = 6450 < 6500.
      {"panel just large enough", {100, 100, 231, 150}, 612, 792, false, {0}, true},
      {"panel too small", {100, 100, 229, 150}, 612, 792, false, {0}, false},
  };
  for (const Case& test : cases) {
    Page page;
    page.width = test.page_width;
    page.height = test.page_height;
    page.shapes.push_back(RectShape(100, 100, 200, 150, false, true));
    // The panel is filled but not stroked, the reverse of the two boxes inside it. Both panels
    // near the lower area limit reach past x 225, so they still contain the framed box and differ
    // in area alone.
    page.shapes.push_back(RectShape(test.panel.left, test.panel.top, test.panel.right, test.panel.bottom, true, false));
    // 10 right of the candidate (beyond its 2-point margin), inside both panels.
    page.shapes.push_back(RectShape(210, 110, 225, 140, false, true));
    EXPECT_EQ(IsPartOfLargerDrawing(page, kCandidate, test.own, test.nested), test.expected) << test.name;
    // The rectangles worked out once for the page answer alike.
    std::vector<std::optional<Box>> closed;
    // The list has one entry per shape in page order, an empty one standing for a shape that is no
    // closed rectangle. It has to stay in step with page.shapes, because the own indices refer to
    // the same positions.
    for (const Shape& shape : page.shapes) closed.push_back(ClosedRectangleBox(shape));
    EXPECT_EQ(IsPartOfLargerDrawing(page, kCandidate, test.own, test.nested, closed), test.expected) << test.name;
  }

  // A framed box touching the candidate's margin does not count.
  Page page;
  page.shapes.push_back(RectShape(50, 50, 350, 250, true, false));
  // Its left edge at 201 is 1 point past the candidate's right edge at 200, inside the 2-point
  // margin that the box at 210 clears. The own set is empty, so the margin is what must keep this
  // box from counting.
  page.shapes.push_back(RectShape(201, 110, 225, 140, false, true));
  EXPECT_FALSE(IsPartOfLargerDrawing(page, kCandidate, {}, false));
  EXPECT_FALSE(IsPartOfLargerDrawing(Page{}, kCandidate, {}, false));
}

// This form takes the shapes as pointers and the page size as two numbers. The own set then holds
// positions in the pointer list, so reordering the list means renumbering the set.
TEST(IsPartOfLargerDrawing, ShapesNamedByPointerCountByTheirPlaceInTheDrawing) {
  // The first case above, the shapes handed over in another order: the
  // framed box first, then the panel, then the candidate's own rectangle.
  const Shape own = RectShape(100, 100, 200, 150, false, true);
  const Shape panel = RectShape(50, 50, 350, 250, true, false);
  const Shape framed = RectShape(210, 110, 225, 140, false, true);
  // The list points at the three local shapes above and does not own them. The candidate's
  // rectangle comes last, hence {2} in the calls below, where the page tests used {0}.
  const std::vector<const Shape*> drawing = {&framed, &panel, &own};
  EXPECT_TRUE(IsPartOfLargerDrawing(drawing, 612, 792, kCandidate, {2}, false));
  // Position 0 is the framed box: as the candidate's own it frames nothing.
  EXPECT_FALSE(IsPartOfLargerDrawing(drawing, 612, 792, kCandidate, {0, 2}, false));
  // Position 2 is still the own shape and the panel still frames a foreign box; the nested flag
  // alone turns the answer to false.
  EXPECT_FALSE(IsPartOfLargerDrawing(drawing, 612, 792, kCandidate, {2}, true));
  // The panel covers more than three quarters of a 300 × 260 page.
  EXPECT_FALSE(IsPartOfLargerDrawing(drawing, 300, 260, kCandidate, {2}, false));
  EXPECT_FALSE(IsPartOfLargerDrawing(std::vector<const Shape*>{}, 612, 792, kCandidate, {}, false));
}

// Builds a run whose structure path lists the nearest tag first: the optional inner tag goes in
// before the cell tag. Reversing the two pushes would turn the case with a TD inside a TH into its
// opposite.
TextRun TaggedRun(const char* cell_type, std::int32_t id, const char* inner = nullptr) {
  TextRun run;
  run.text = "x";
  if (inner != nullptr) {
    StructureTag span;
    span.structure_type = inner;
    span.element_id = 40;
    run.semantic_path.push_back(span);
  }
  StructureTag cell;
  cell.structure_type = cell_type;
  cell.element_id = id;
  run.semantic_path.push_back(cell);
  return run;
}

// Cells are stored row by row, so the cell at (r, c) is cells[r * columns + c]; with 3 columns,
// cells[3] starts the second row. They start without runs, and tests fill in just the ones they
// need.
LayoutTable Table(std::size_t rows, std::size_t columns) {
  LayoutTable table;
  table.column_widths.assign(columns, 50.0);
  table.row_heights.assign(rows, 20.0);
  table.cells.resize(rows * columns);
  return table;
}

// Header rows are counted from the top until a row fails. An empty cell beside header cells does
// no harm, and a Span between the run and its TH is looked through.
TEST(MarkHeaderRows, LeadingRowsOfHeaderCells) {
  {
    LayoutTable table = Table(3, 3);
    table.cells[0].runs = {TaggedRun("TH", 3, "Span")};
    table.cells[1].runs = {TaggedRun("TH", 4)};  // cell 2 empty
    table.cells[3].runs = {TaggedRun("TD", 5)};
    MarkHeaderRows(table);
    EXPECT_EQ(table.header_rows, (std::vector<bool>{true, false, false}));
  }
  {
    LayoutTable table = Table(3, 2);
    table.cells[0].runs = {TaggedRun("TH", 3)};
    table.cells[1].runs = {TaggedRun("TD", 9)};
    // Without this flag the TD run in the cell would stop the first row from being a header row.
    // Covered cells are skipped, so the row is judged by cells[0] alone, and the second row
    // follows with its TH in cells[2].
    table.cells[1].covered_by_horizontal_merge = true;  // not a live cell
    table.cells[2].runs = {TaggedRun("TH", 4)};
    table.cells[4].runs = {TaggedRun("TD", 6)};
    MarkHeaderRows(table);
    EXPECT_EQ(table.header_rows, (std::vector<bool>{true, true, false}));
  }
}

TEST(MarkHeaderRows, LeavesTheRowsAloneWithoutAHeaderRow) {
  struct Case {
    const char* name;
    LayoutTable table;
  };
  std::vector<Case> cases;
  {
    LayoutTable table = Table(3, 3);  // empty first row
    // The TH sits in the second row. Header rows have to start at row 0, so an empty first row
    // ends the search before this cell can matter.
    table.cells[3].runs = {TaggedRun("TH", 5)};
    cases.push_back({"empty first row", table});
  }
  {
    LayoutTable table = Table(3, 3);
    // An element id of 0 means the tag names no element, so this TH does not make a header cell.
    table.cells[0].runs = {TaggedRun("TH", 0)};
    cases.push_back({"header cell without id", table});
  }
  {
    LayoutTable table = Table(3, 3);
    table.cells[0].runs = {TaggedRun("TH", 3, "TD")};  // the data cell is nearer
    cases.push_back({"data cell inside", table});
  }
  {
    LayoutTable table = Table(3, 3);
    // The cell's first run is under a TH but the second is under a P with no table cell around it.
    // One such run is enough to disqualify the cell, and with it the row.
    table.cells[0].runs = {TaggedRun("TH", 3), TaggedRun("P", 8)};
    cases.push_back({"untagged run", table});
  }
  {
    LayoutTable table = Table(3, 3);
    // 8 cells cannot fill 3 rows of 3, so row and column arithmetic would run past the end of the
    // vector. Such a table has to be left as it is.
    table.cells.resize(8);
    table.cells[0].runs = {TaggedRun("TH", 3)};
    cases.push_back({"8 cells for 3 columns", table});
  }
  for (Case& test : cases) {
    // A pattern that marking leading rows could not produce, as its first row is false while later
    // ones are true. Finding it unchanged afterwards shows that the function wrote nothing, not
    // even a reset to false.
    test.table.header_rows = {false, true, true};
    MarkHeaderRows(test.table);
    EXPECT_EQ(test.table.header_rows, (std::vector<bool>{false, true, true})) << test.name;
  }
}

// A clipped 10 pt run "Total" at left 50, 40 wide, on baseline 100, ascent
// 0.9 and descent 0.2 em, clipped to (40, 80)-(100, 110).
TextRun ClippedRun() {
  // The page's y grows downwards, so the glyphs' up direction is the negative y axis. Both axes
  // are 10 long, the font size. The run box below agrees with this: top 100 - 0.9 × 10 = 91,
  // height (0.9 + 0.2) × 10 = 11. The glyph count of 5 matches the letters of the text.
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->x_axis = {10.0, 0.0};
  geometry->y_axis = {0.0, -10.0};
  geometry->origin = {50.0, 100.0};
  geometry->baseline_point = {50.0, 100.0};
  geometry->glyph_count = 5;
  geometry->has_clip_rectangle = true;
  geometry->clip_rectangle = {40.0, 80.0, 100.0, 110.0};
  TextRun run;
  run.text = "Total";
  run.left = 50.0;
  run.top = 91.0;
  run.width = 40.0;
  run.height = 11.0;
  run.font_size = 10.0;
  run.font_metrics.ascent = 0.9;
  run.font_metrics.descent = 0.2;
  run.source_geometry = geometry;
  auto source = std::make_shared<TextRun::SourceText>();
  source->text = run.text;
  // The run and its source text must share this one geometry object. An equal copy is not enough,
  // as the case of a source text with another geometry shows.
  source->geometry = geometry;
  run.source_text = source;
  return run;
}

// The run with its geometry changed by `change` (source text kept in step).
TextRun WithGeometry(TextRun run, void (*change)(TextRun::SourceGeometry&)) {
  // Copying a TextRun copies its shared pointers, so both objects would still be the ones of the
  // run passed in. Geometry and source text are therefore cloned first and changed afterwards.
  auto geometry = std::make_shared<TextRun::SourceGeometry>(*run.source_geometry);
  change(*geometry);
  auto source = std::make_shared<TextRun::SourceText>(*run.source_text);
  // Both the source text and the run are pointed at the new geometry. If one kept the old object,
  // the run would be refused for that mismatch and the intended change would go untested.
  source->geometry = geometry;
  run.source_geometry = geometry;
  run.source_text = source;
  return run;
}

// ClippedRun as "Total " with its glyphs: five letters 8 wide from 50,
// then a blank 5 wide (the run 45 wide, to 95), clipped on the right at
// `clip_right`; `last` replaces the blank's text.
TextRun ClippedRunWithTrailingGlyph(double clip_right, const char* last) {
  TextRun run = ClippedRun();
  run.text = std::string("Total") + last;
  // Five letters of 8 and a last glyph of 5 make 45. Width, text, glyph count and source text are
  // all moved on together, since a run whose parts disagree gets no box whatever its clip.
  run.width = 45.0;
  auto geometry = std::make_shared<TextRun::SourceGeometry>(*run.source_geometry);
  geometry->glyph_count = 6;
  geometry->clip_rectangle[2] = clip_right;
  auto sequence = std::make_shared<TextRun::SourceGlyphSequence>();
  const std::string letters = run.text;
  // Goes through the text one byte per glyph, so `last` must be a single ASCII character. The
  // glyphs start at 50, 58, 66, 74, 82 and 90; the last one reaches from 90 to 95.
  for (std::size_t i = 0; i < 6; ++i) {
    SourceGlyph glyph;
    glyph.unicode = letters.substr(i, 1);
    glyph.x = 50.0 + 8.0 * static_cast<double>(i);
    glyph.y = 100.0;
    glyph.dx = i < 5 ? 8.0 : 5.0;
    sequence->glyphs.push_back(glyph);
  }
  geometry->glyph_sequences = {sequence};
  auto source = std::make_shared<TextRun::SourceText>(*run.source_text);
  source->text = run.text;
  source->geometry = geometry;
  run.source_geometry = geometry;
  run.source_text = source;
  return run;
}

// The glyphs' ink box is used when there is one, otherwise a box from the font metrics. The clip
// then decides whether it stands, is cut at the baseline or is refused, which an expected nullopt
// stands for.
TEST(ComputeRunSourceBox, BoxFromMetricsOrInkWithinTheClip) {
  struct Case {
    const char* name;
    TextRun run;
    std::optional<Box> expected;
  };
  // Takes a plain function pointer, so the lambdas in the table must not capture anything. Each
  // call starts from a fresh ClippedRun, and no case can affect another.
  const auto changed = [](void (*change)(TextRun&)) {
    TextRun run = ClippedRun();
    change(run);
    return run;
  };
  TextRun scaled = ClippedRun();
  scaled.font_metrics.bbox_left = -0.1;
  scaled.source_horizontal_scale = 0.8;
  const Case cases[] = {
      // top 100 - 9, bottom 100 + 2, right 50 + 40.
      {"from metrics", ClippedRun(), Box{50, 91, 90, 102}},
      // left 50 - 0.1 × 10 × 0.8.
      {"negative minimum x", scaled, Box{49.2, 91, 90, 102}},
      {"ink box", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         g.has_ink_box = true;
         g.ink_box = {51.0, 92.0, 89.0, 101.0};
       }),
       Box{51, 92, 89, 101}},
      {"ink 0.01 past the clip", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         g.has_ink_box = true;
         // The clip ends at 100 and ink may pass it by 0.01. The box keeps its full 100.01 and is
         // not trimmed; the next case, at 0.02, is refused.
         g.ink_box = {51.0, 92.0, 100.01, 101.0};
       }),
       Box{51, 92, 100.01, 101}},
      {"ink 0.02 past the clip", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         g.has_ink_box = true;
         g.ink_box = {51.0, 92.0, 100.02, 101.0};
       }),
       std::nullopt},
      // An italic face leans up to 20 degrees (tan 0.364): ascenders 9
      // above the baseline reach 3.276 past the right, descenders 2 below
      // it 0.728 past the left.
      {"italic from metrics", changed([](TextRun& r) { r.italic = 1; }), Box{49.272, 91, 93.276, 102}},
      {"italic with an ink box", WithGeometry(changed([](TextRun& r) { r.italic = 1; }),
                                              [](TextRun::SourceGeometry& g) {
                                                g.has_ink_box = 1;
                                                // The right edge stays at 91. Ink already shows
                                                // where slanted glyphs reach, so the lean of 3.276
                                                // that widens a metrics box is not added on top.
                                                g.ink_box = {51.0, 92.0, 91.0, 101.0};
                                              }),
       Box{51, 92, 91, 101}},
      // The face's descent may pass a clip at the row's edge by 0.02 em
      // (0.2 at size 10) and 0.01 more: the box keeps its own bottom.
      {"metrics 0.15 below the clip", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         // The metrics bottom of 102 is 0.15 past this clip, within the combined slack of 0.21.
         g.clip_rectangle[3] = 101.85;
       }),
       Box{50, 91, 90, 102}},
      // A clip along the baseline, within 0.2 either side, cuts the
      // descenders: the box ends at the clip.
      {"clip on the baseline", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         g.clip_rectangle[3] = 100.0;
       }),
       Box{50, 91, 90, 100}},
      {"clip 0.15 over the baseline", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         // The clip lies 0.15 above the baseline at 100, near enough to count as running along it,
         // so the bottom becomes 99.85.
         g.clip_rectangle[3] = 99.85;
       }),
       Box{50, 91, 90, 99.85}},
      // Letters end at 90 and the blank after them at 95: a clip at 92
      // shaves only the blank, which paints nothing; the box keeps the run.
      {"a trailing blank past the clip", ClippedRunWithTrailingGlyph(92.0, " "), Box{50, 91, 95, 102}},
      {"a trailing letter past the clip", ClippedRunWithTrailingGlyph(92.0, "s"), std::nullopt},
      {"letters past the clip before a blank", ClippedRunWithTrailingGlyph(88.0, " "), std::nullopt},
      {"empty ink box", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         g.has_ink_box = true;
         // Left and right are both 51, so the ink has no width. The result is no box at all, not a
         // fall back to the metrics.
         g.ink_box = {51.0, 92.0, 51.0, 101.0};
       }),
       std::nullopt},
  };
  for (const Case& test : cases) {
    const std::optional<Box> box = ComputeRunSourceBox(test.run);
    // An ASSERT, since the comparisons below read through both optionals. The next line then skips
    // the cases where both are empty.
    ASSERT_EQ(box.has_value(), test.expected.has_value()) << test.name;
    if (!box) continue;
    // The tolerance covers rounding in sums such as 50 - 0.1 × 10 × 0.8. It is also tight enough
    // to pin the italic lean to the factor 0.364: the exact tangent of 20 degrees would move the
    // right edge by about 0.0003 and fail.
    EXPECT_NEAR(box->left, test.expected->left, 1e-9) << test.name;
    EXPECT_NEAR(box->top, test.expected->top, 1e-9) << test.name;
    EXPECT_NEAR(box->right, test.expected->right, 1e-9) << test.name;
    EXPECT_NEAR(box->bottom, test.expected->bottom, 1e-9) << test.name;
  }
}

TEST(ComputeRunSourceBox, NothingForRunsWhoseBoxCannotBeTrusted) {
  struct Case {
    const char* name;
    TextRun run;
  };
  const auto changed = [](void (*change)(TextRun&)) {
    TextRun run = ClippedRun();
    change(run);
    return run;
  };
  // The starting run does get a box in the test above, so a refusal here comes from the change in
  // the case. The limits are narrow: an alpha of 0.99, a turn of 0.02 degrees or a shear of 0.001
  // is already too much.
  const Case cases[] = {
      {"no text clip", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) { g.has_clip_rectangle = 0; })},
      {"actual text", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) { g.actual_text = 1; })},
      // Italic: the lean takes the box 3.276 past the right, over a clip
      // ending 93 (and its slack of 0.21).
      {"italic leaning past the clip", WithGeometry(changed([](TextRun& r) { r.italic = 1; }),
                                                    [](TextRun::SourceGeometry& g) { g.clip_rectangle[2] = 93.0; })},
      {"italic ink 0.02 past the clip", WithGeometry(changed([](TextRun& r) { r.italic = 1; }),
                                                     [](TextRun::SourceGeometry& g) {
                                                       g.has_ink_box = 1;
                                                       // Ink passes the clip at 100 by 0.02, more than the
                                                       // 0.01 allowed. Italic runs get no wider slack than
                                                       // upright ones.
                                                       g.ink_box = {51.0, 92.0, 100.02, 101.0};
                                                     })},
      {"metrics 0.25 below the clip", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         // The metrics bottom is 102, so the overrun is 0.25, past the slack of 0.21 that let 0.15
         // through.
         g.clip_rectangle[3] = 101.75;
       })},
      {"underlined", changed([](TextRun& r) { r.underline = 1; })},
      {"stroked", changed([](TextRun& r) { r.has_stroke = 1; })},
      {"translucent", changed([](TextRun& r) { r.fill_alpha = 0.99; })},
      {"raised", changed([](TextRun& r) { r.vertical_align = 1; })},
      {"rotated 0.02 degrees", changed([](TextRun& r) { r.rotation = 0.02; })},
      {"text differs from source", changed([](TextRun& r) { r.text = "Tota1"; })},
      {"source text of another geometry", changed([](TextRun& r) {
         auto source = std::make_shared<TextRun::SourceText>(*r.source_text);
         // The copy holds the same values, so what fails here is the identity of the geometry
         // object and not its contents.
         source->geometry = std::make_shared<TextRun::SourceGeometry>(*r.source_geometry);
         r.source_text = source;
       })},
      {"glyph count differs", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) { g.glyph_count = 4; })},
      {"sheared", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) { g.y_axis[0] = 0.001; })},
      {"upside down", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) { g.y_axis[1] = 10.0; })},
      {"inverted clip", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) { g.clip_rectangle[2] = 30.0; })},
      {"box below the clip", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         // The clip falls between the two accepted places: 1 below the baseline, too far to count
         // as lying on it, and 1 above the metrics bottom, far beyond the slack.
         g.clip_rectangle[3] = 101.0;
       })},
      {"clip 0.5 over the baseline", WithGeometry(ClippedRun(), [](TextRun::SourceGeometry& g) {
         // At 0.5 above the baseline the clip is outside the 0.2 band, so it would cut into the
         // letters themselves and not just the descenders.
         g.clip_rectangle[3] = 99.5;
       })},
      {"no ascent", changed([](TextRun& r) { r.font_metrics.ascent.reset(); })},
      {"negative descent", changed([](TextRun& r) { r.font_metrics.descent = -0.1; })},
      {"no scale", changed([](TextRun& r) { r.source_horizontal_scale = 0.0; })},
  };
  for (const Case& test : cases) EXPECT_FALSE(ComputeRunSourceBox(test.run)) << test.name;
}

}  // namespace
}  // namespace nxpdf::layout
