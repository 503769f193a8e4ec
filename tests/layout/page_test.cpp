// Includes only the page layout header: it must compile on its own.
#include "layout/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <utility>

namespace nxpdf::layout {
namespace {

// Pins down what the page layout records promise to code that builds and reads them. Type
// assertions are checked at compile time; the tests then cover default values, paint-order
// numbering, copying and moving, and the helper functions that derive baselines, boxes, font lists
// and list-kind answers from the records. Each test builds its own records and shares no state
// with the others, so they can run in any order. Where the numbers are exact the checks use plain
// equality, and a small tolerance is used only where rounding enters.
static_assert(std::is_nothrow_move_constructible_v<Page>);
// A growing std::vector moves copyable elements only if their move constructor cannot throw;
// otherwise it copies them. Losing noexcept here would still compile elsewhere but would copy
// every run, strings and lists included, on each reallocation.
static_assert(std::is_nothrow_move_constructible_v<TextRun>);
static_assert(std::is_copy_constructible_v<Page>);

// Defaults that later stages rely on without setting them.
TEST(PageRecords, DefaultsOthersRelyOn) {
  // Declaring the record const adds a compile-time check: without a user-provided default
  // constructor, a scalar member that lacks an initializer makes this line ill-formed.
  const Page page;
  EXPECT_EQ(page.width, 612.0);
  EXPECT_EQ(page.height, 792.0);
  EXPECT_EQ(page.rotation, 0u);
  EXPECT_FALSE(page.page_label.has_value());
  // Numbering starts at 1, so the first order a fresh page hands out is 1 and not 0.
  EXPECT_EQ(page.next_paint_order, 1u);
  EXPECT_EQ(page.group_capture, 0);
  EXPECT_EQ(page.raster_composition, 0);
  EXPECT_TRUE(page.shapes.empty() && page.images.empty() && page.text_runs.empty() &&
              page.tables.empty() && page.paragraphs.empty() && page.link_regions.empty());

  const TextRun run;
  EXPECT_EQ(run.font_family, "Arial");
  EXPECT_EQ(run.font_size, 12.0);
  EXPECT_EQ(run.fill_alpha, 1.0);
  EXPECT_EQ(run.has_fill, 1);
  EXPECT_EQ(run.has_stroke, 0);
  EXPECT_EQ(run.source_horizontal_scale, 1.0);
  EXPECT_EQ(run.miter_limit, 10.0);
  EXPECT_EQ(run.stroke_width, 1.0);
  EXPECT_EQ(run.stroke_alpha, 1.0);
  EXPECT_EQ(run.container_border.width, 1.0);
  EXPECT_EQ(run.container_border.opacity, 1.0);
  EXPECT_EQ(run.container_fill.opacity, 1.0);
  EXPECT_EQ(run.link_region_index, 0u);
  EXPECT_TRUE(run.stroke_dashes.empty() && run.rich_text_spans.empty() && run.semantic_path.empty() &&
              run.decoration_shapes.empty());
  EXPECT_EQ(run.source_geometry, nullptr);
  EXPECT_EQ(run.source_text, nullptr);

  const Shape shape;
  EXPECT_EQ(shape.stroke_width, 1.0);
  EXPECT_EQ(shape.miter_limit, 10.0);
  for (double alpha : {shape.fill_alpha, shape.stroke_alpha, shape.fill_shape_alpha, shape.stroke_shape_alpha}) {
    EXPECT_EQ(alpha, 1.0);
  }
  EXPECT_EQ(shape.analysis_excluded, 0);
  EXPECT_EQ(shape.blend_mode, kBlendNormal);

  const Image image;
  EXPECT_EQ(image.opacity, 1.0);
  EXPECT_EQ(image.shape_opacity, 1.0);

  const Paragraph paragraph;
  EXPECT_EQ(paragraph.role, "P");
  EXPECT_EQ(paragraph.list_number, 1);
  EXPECT_EQ(paragraph.marker_style.font_family, "Arial");
  // The family matches a default TextRun but the size does not: 0 here against 12 there.
  EXPECT_EQ(paragraph.marker_style.font_size, 0.0);
  EXPECT_FALSE(paragraph.line_height.has_value());

  const PageLabel label;
  EXPECT_EQ(label.numbering_style, 1u);
  EXPECT_EQ(label.number, 1u);
}

TEST(PageRecords, PaintOrdersAreUniqueAndSkippedNumbersStayConsumed) {
  Page page;
  Shape path;
  // The order is stored before push_back, because the page keeps its own copy and a later change
  // to the local shape would not reach it.
  path.paint_order = page.TakePaintOrder();
  page.shapes.push_back(path);
  page.TakePaintOrder();  // a path outside the visible area: numbered, not added
  TextRun run;
  run.paint_order = page.TakePaintOrder();
  page.text_runs.push_back(run);
  EXPECT_EQ(page.shapes[0].paint_order, 1u);
  // One counter serves both lists: the shape took 1, the dropped path 2 and this run 3, so orders
  // can be compared across lists. Giving 2 back would change the numbers of everything after it.
  EXPECT_EQ(page.text_runs[0].paint_order, 3u);
  EXPECT_EQ(page.next_paint_order, 4u);
}

TEST(PageRecords, MoveEmptiesListsAndKeepsScalarsCopySharesSharedPointers) {
  Page source;
  // These values differ from the defaults (612, 0 and 1), so a move that reset the scalars would
  // show up below.
  source.width = 300.0;
  source.rotation = 90;
  source.next_paint_order = 7;
  source.raster_composition = true;
  source.page_label = PageLabel{2, 5, "A-"};
  TextRun run;
  run.text = "hello";
  run.source_geometry = std::make_shared<const TextRun::SourceGeometry>();
  source.text_runs.push_back(run);
  source.shapes.emplace_back();
  source.warnings.push_back("w");

  // The copy has to come before the move, which empties the lists it is compared with.
  const Page copy = source;
  ASSERT_EQ(copy.text_runs.size(), 1u);
  // Equal addresses mean the copy refers to the same geometry object. The pointee is const, so
  // neither run can alter it for the other through this pointer.
  EXPECT_EQ(copy.text_runs[0].source_geometry.get(), source.text_runs[0].source_geometry.get());
  EXPECT_EQ(copy.page_label->prefix, "A-");

  // Taken before the move, since afterwards the source no longer owns this buffer. A deep copy
  // would have allocated another one and changed the address.
  const TextRun* first_run = source.text_runs.data();
  Page moved = std::move(source);
  EXPECT_EQ(moved.text_runs.data(), first_run);  // storage handed over, nothing copied
  EXPECT_TRUE(source.text_runs.empty());          // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(source.shapes.empty());
  EXPECT_TRUE(source.warnings.empty());
  // A moved-from page is not a fresh page: its lists are empty, but its size, rotation and counter
  // remain, so further numbering on it would continue at 7.
  EXPECT_EQ(source.width, 300.0);
  EXPECT_EQ(source.rotation, 90u);
  EXPECT_EQ(source.next_paint_order, 7u);
  EXPECT_EQ(source.raster_composition, 1);

  // Move assignment is a separate operation from move construction, so it gets its own check.
  Page assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.text_runs.size(), 1u);
  EXPECT_TRUE(moved.text_runs.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(TextRunRecord, MoveEmptiesTextAndSharedPointersCopyShares) {
  TextRun run;
  run.text = "abc";
  run.font_family = "Times New Roman";
  run.font_size = 9.0;
  run.source_geometry = std::make_shared<const TextRun::SourceGeometry>();
  run.source_text = std::make_shared<const TextRun::SourceText>();
  run.stroke_dashes = {1.0, 2.0};

  const TextRun copy = run;
  EXPECT_EQ(copy.source_geometry.get(), run.source_geometry.get());
  EXPECT_EQ(copy.source_text.get(), run.source_text.get());
  EXPECT_EQ(copy.stroke_dashes, run.stroke_dashes);

  TextRun moved(std::move(run));
  EXPECT_EQ(moved.text, "abc");
  EXPECT_TRUE(run.text.empty());         // NOLINT(bugprone-use-after-move)
  // Empty, not the default "Arial": a moved-from run needs its family set again before reuse.
  EXPECT_TRUE(run.font_family.empty());
  EXPECT_EQ(run.source_geometry, nullptr);
  EXPECT_EQ(run.source_text, nullptr);
  EXPECT_TRUE(run.stroke_dashes.empty());
  EXPECT_EQ(run.font_size, 9.0);  // scalars are copied
}

TEST(TextRunRecord, BaselinePrefersExplicitThenGeometryThenFontSize) {
  TextRun run;
  run.top = 100.0;
  run.font_size = 10.0;
  // With neither an explicit baseline nor geometry, the result is estimated from the font size:
  // 100 + 0.82 · 10 = 108.2.
  EXPECT_NEAR(EffectiveBaseline(run), 108.2, 1e-12);

  // Created as non-const so the point can be filled in; the assignment to the run then converts it
  // to a pointer to const.
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->baseline_point = {10.0, 111.5};
  run.source_geometry = geometry;
  EXPECT_EQ(EffectiveBaseline(run), 111.5);

  // The geometry stays attached, so this shows that the explicit value wins over it.
  run.explicit_baseline = 120.0;
  EXPECT_EQ(EffectiveBaseline(run), 120.0);
}

TEST(TextRunRecord, SourceGeometryFlipsIntoLayoutSpace) {
  SourceGeometryInput input;
  input.a = 12.0;
  input.b = 0.5;
  input.c = -0.5;
  input.d = 12.0;
  input.origin = {72.0, 700.0};
  input.x_axis_end = {75.0, 704.0};
  input.page_height = 792.0;
  input.extent = 40.0;
  input.font_name = "Helvetica";
  const auto geometry = MakeSourceGeometry(input);
  // Page y points up and layout y points down, so the second component of each axis changes sign:
  // (a, b) becomes (a, −b) and (c, d) becomes (c, −d). The origin is measured from the top
  // instead: 792 − 700 = 92.
  EXPECT_EQ(geometry->x_axis, (std::array<double, 2>{12.0, -0.5}));
  EXPECT_EQ(geometry->y_axis, (std::array<double, 2>{-0.5, -12.0}));
  EXPECT_EQ(geometry->origin, (std::array<double, 2>{72.0, 92.0}));
  EXPECT_EQ(geometry->baseline_point, geometry->origin);
  // The baseline runs from (72, 700) to (75, 704), a step of (3, 4) with length 5, giving (0.6,
  // 0.8) before the y flip.
  EXPECT_NEAR(geometry->baseline_direction[0], 0.6, 1e-12);
  EXPECT_NEAR(geometry->baseline_direction[1], -0.8, 1e-12);  // up on the page is negative y
  EXPECT_EQ(geometry->font_name, "Helvetica");
  EXPECT_FALSE(geometry->character_spacing.has_value());
  EXPECT_EQ(geometry->has_ink_box, 0);

  // A baseline of zero length has no direction; the result is (0, 0) and not the NaN a division by
  // its length would give.
  input.x_axis_end = input.origin;
  EXPECT_EQ(MakeSourceGeometry(input)->baseline_direction, (std::array<double, 2>{0.0, 0.0}));
}

TEST(ShapeRecord, BoxCoversEveryPointTheElementsUse) {
  struct Case {
    const char* name;
    std::vector<PathElement> path;
    std::array<double, 4> box;  // left, top, width, height
  };
  // Only coordinates that an element kind uses may widen the box. The curve case spans x 0 to 20
  // and y −5 to 30, hence height 35; its control points count, so a box can be larger than the
  // drawn curve. In the last case the 100 and −9 values are unused and must not show.
  const Case cases[] = {
      {"empty path", {}, {0, 0, 0, 0}},
      {"one point", {{kMoveTo, 5, 6, 0, 0, 0, 0}}, {5, 6, 0, 0}},
      {"equal points", {{kMoveTo, 5, 6, 0, 0, 0, 0}, {kLineTo, 5, 6, 0, 0, 0, 0}}, {5, 6, 0, 0}},
      {"curve controls count, close adds none",
       {{kMoveTo, 10, 10, 0, 0, 0, 0}, {kCurveTo, 0, 30, 20, -5, 15, 12}, {kClosePath, 0, 0, 0, 0, 0, 0}},
       {0, -5, 20, 35}},
      {"move unused second point ignored", {{kMoveTo, 1, 2, 100, 100, 100, 100}, {kLineTo, 3, 4, -9, -9, 0, 0}},
       {1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    Shape shape;
    shape.path = c.path;
    // Filled with −1 so that a field ComputeShapeBox leaves unwritten fails the comparison,
    // including for the empty path, which must give zeros.
    shape.left = shape.top = shape.width = shape.height = -1.0;
    ComputeShapeBox(shape);
    EXPECT_EQ((std::array<double, 4>{shape.left, shape.top, shape.width, shape.height}), c.box) << c.name;
  }
}

TEST(EmbeddedFontRecord, EachNameProgramAndStyleIsListedOnce) {
  std::vector<EmbeddedFont> fonts;
  const auto program = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
  // Programs are told apart by object, not by content: equal bytes in a second object count as
  // another font. Callers get one entry only if they share the pointer.
  const auto same_bytes_other_object =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
  EmbeddedFont regular{"Calibri", program, 0, 0, nullptr};
  EXPECT_TRUE(AddEmbeddedFont(fonts, regular));
  EXPECT_FALSE(AddEmbeddedFont(fonts, regular));
  EmbeddedFont bold = regular;
  bold.bold = true;
  EXPECT_TRUE(AddEmbeddedFont(fonts, bold));
  EmbeddedFont other_program = regular;
  other_program.program = same_bytes_other_object;
  EXPECT_TRUE(AddEmbeddedFont(fonts, other_program));
  EXPECT_EQ(fonts.size(), 3u);
}

TEST(TextRunsOverlapBoxTest, OnlyPositiveAreaCounts) {
  TextRun run;
  run.left = 10.0;
  run.top = 10.0;
  run.width = 20.0;
  run.height = 10.0;
  const std::vector<TextRun> runs{run};
  struct Case {
    // Left, top, right, bottom, unlike the width and height form used for shapes. The run covers x
    // 10 to 30 and y 10 to 20, so a box ending at x 10 shares only an edge, while one ending at
    // 10.5 overlaps by half a unit.
    std::array<double, 4> box;
    bool overlaps;
  };
  const Case cases[] = {
      {{0, 0, 10, 50}, false},   // touches the left edge
      {{30, 0, 40, 50}, false},  // touches the right edge
      {{0, 20, 50, 30}, false},  // touches the bottom edge
      {{0, 0, 10.5, 50}, true},
      {{15, 12, 16, 13}, true},  // inside
  };
  for (const Case& c : cases) EXPECT_EQ(TextRunsOverlapBox(runs, c.box), c.overlaps);
  EXPECT_FALSE(TextRunsOverlapBox(std::span<const TextRun>(), {0, 0, 1000, 1000}));
}

TEST(LinkRegionRecord, CornersReadAsBox) {
  LinkRegion link;
  link.x0 = 10.0;
  link.y0 = 20.0;
  link.x1 = 110.0;
  link.y1 = 35.0;
  EXPECT_EQ(link.left(), 10.0);
  EXPECT_EQ(link.top(), 20.0);
  // Derived from the corners: 110 − 10 = 100 wide and 35 − 20 = 15 high.
  EXPECT_EQ(link.width(), 100.0);
  EXPECT_EQ(link.height(), 15.0);
}

// The layout dump writes a list kind as a number, and the hand-made labels
// of corpus pages (tests/data/layout-labels.tsv) name lists by it: 1 bullet,
// 2 decimal, 3 A, 4 a, 5 I, 6 i; 7 are label runs kept as written. Word draws
// every label but the last itself, and only numbers, letters and roman
// numerals count on.
TEST(ListKindRecord, DumpNumbersAndWhatWordDrawsAndCounts) {
  struct Case {
    ListKind kind;
    int dumped;
    bool word_numbering;
    bool counted;
  };
  // Every counted kind is also drawn by Word, but not the reverse: bullets are drawn without
  // counting.
  const Case cases[] = {
      {ListKind::kNone, 0, false, false},          {ListKind::kBullet, 1, true, false},
      {ListKind::kDecimal, 2, true, true},         {ListKind::kUpperLetter, 3, true, true},
      {ListKind::kLowerLetter, 4, true, true},     {ListKind::kUpperRoman, 5, true, true},
      {ListKind::kLowerRoman, 6, true, true},      {ListKind::kLiteralLabels, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dumped);
    // The enumerator values are part of the dump format, so reordering or inserting kinds would
    // break this check.
    EXPECT_EQ(static_cast<int>(c.kind), c.dumped);
    EXPECT_EQ(IsWordNumbering(c.kind), c.word_numbering);
    EXPECT_EQ(IsCountedList(c.kind), c.counted);
  }
  EXPECT_EQ(Paragraph{}.list_kind, ListKind::kNone);
}

}  // namespace
}  // namespace nxpdf::layout
