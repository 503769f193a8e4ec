/*
 * Checks how one text run and the current PDF text state become a laid-out run, page warnings and
 * embedded font entries. A test fills in a state, passes a run through Emitter, then reads the
 * page it left behind; because that page lives as long as the Emitter, a second emission shows
 * what is reported once per page and what is reported per run. Soft mask values and font
 * registration are also called directly, and one test drives real content operators to show that
 * they build the same state. Layout coordinates grow downward from the top of the page.
 */
#include "pdf/interpreter/text_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/interpreter/interpreter_fixture.h"

namespace nxpdf::pdf {
namespace {

// The warning constants are matched by whole-string equality in Count, so a changed word or
// punctuation mark in the emitted message makes the expected count drop to zero.
constexpr char kClipModeWarning[] =
    "PDF text clipping is not applied to subsequent editable DOCX content; the visible text appearance was preserved";
constexpr char kDashWarning[] = "A PDF text stroke dash pattern was approximated with a preset Word text outline dash";
constexpr char kPatternStrokeWarning[] =
    "A PDF patterned text stroke was approximated with its current solid RGB color";
constexpr char kClipOverflowWarning[] =
    "A PDF text clip at the top or right edge may overflow in Word; editable text was retained";
constexpr char kBlendWarning[] = "A PDF text blend mode cannot be represented by editable Word text";
constexpr char kSoftMaskWarning[] = "A varying PDF text soft mask cannot be represented by editable Word text";
constexpr char kNonRectangularClipWarning[] =
    "A non-rectangular PDF text clip cannot be represented by editable Word text";

// This is the only page dimension the tests pass in. The width of 612 that the clip cases expect
// comes with the page object, since nothing here sets it.
constexpr double kPageHeight = 792.0;

// The defaults give the box from (100, 100) to (150, 112), and the clip and baseline cases are
// worked from those edges. The font size is fixed at 10, which other expectations multiply by, so
// changing either breaks numbers far from here.
layout::TextRun MakeRun(std::string text, double left = 100, double top = 100, double width = 50, double height = 12) {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = height;
  run.font_size = 10.0;
  return run;
}

// Counts exact matches and ignores other warnings, so a test can check one message without listing
// everything else the page reported.
std::size_t Count(const std::vector<std::string>& warnings, const std::string& text) {
  return static_cast<std::size_t>(std::count(warnings.begin(), warnings.end(), text));
}

// Each call makes a new shared object even for equal bytes. Font registration tells programs apart
// by object, so a test that wants one program shared must keep and reuse the returned pointer.
SharedBytes Program(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Holds everything an emission reads or writes. State set by a test stays in force for later
// calls, and the page gathers runs, warnings, fonts and paint order; a test needing a clean page
// makes another Emitter.
struct Emitter {
  ContentResources resources;
  TextState state;
  layout::Page page;
  FontResource font;

  // The run is taken by value and moved on, so a caller that wants to compare something the run
  // held, such as its geometry pointer, must save it before calling.
  void Emit(layout::TextRun run) {
    EmitTextRun(std::move(run), font, kPageHeight, resources, state, page, 0, 0);
  }
};

// Each render mode against what the run must carry: fill and stroke members,
// which colour and opacity are the run's own, and whether it is shown at all.
TEST(EmitTextRun, RenderModesDecideFillStrokeAndVisibility) {
  struct Case {
    std::int32_t mode;
    bool emitted;
    bool fill;
    bool stroke;
    bool clip_warning;
  };
  // Modes 4 to 7 repeat the painting of modes 0 to 3 and add the clip warning. Mode 3 therefore
  // leaves no trace at all, while mode 7 yields no run but still warns.
  const Case cases[] = {
      {0, true, true, false, false},  {1, true, false, true, false}, {2, true, true, true, false},
      {3, false, false, false, false}, {4, true, true, false, true}, {5, true, false, true, true},
      {6, true, true, true, true},    {7, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Emitter e;
    e.state.render_mode = c.mode;
    e.state.fill_color = {10, 20, 30};
    e.state.fill_alpha = 0.8;
    e.state.stroke_color = {200, 100, 50};
    e.state.stroke_alpha = 0.4;
    e.Emit(MakeRun("Hi"));
    // Checked before the early exit below, because mode 7 must warn although it emits no run.
    EXPECT_EQ(Count(e.page.warnings, kClipModeWarning), c.clip_warning ? 1u : 0u);
    if (!c.emitted) {
      EXPECT_TRUE(e.page.text_runs.empty());
      // Invisible text takes no paint order.
      EXPECT_EQ(e.page.next_paint_order, 1u);
      continue;
    }
    ASSERT_EQ(e.page.text_runs.size(), 1u);
    const layout::TextRun& run = e.page.text_runs[0];
    EXPECT_EQ(run.paint_order, 1u);
    EXPECT_EQ(run.has_fill, c.fill ? 1 : 0);
    EXPECT_EQ(run.has_stroke, c.stroke ? 1 : 0);
    // An only-stroked run shows in its stroke colour and opacity.
    EXPECT_EQ(run.fill_color, c.fill ? (layout::Rgb{10, 20, 30}) : (layout::Rgb{200, 100, 50}));
    EXPECT_DOUBLE_EQ(run.fill_alpha, c.fill ? 0.8 : 0.4);
    // The stroke colour and opacity are checked only for stroked runs; for a fill-only run the
    // test makes no promise about what those members hold.
    if (c.stroke) {
      EXPECT_EQ(run.stroke_color, (layout::Rgb{200, 100, 50}));
      EXPECT_DOUBLE_EQ(run.stroke_alpha, 0.4);
    }
  }
}

TEST(EmitTextRun, ClipModeWarningIsAddedOncePerPage) {
  Emitter e;
  // Mode 7 comes first so that the warning is already on the page, put there by text that produced
  // no run, when the visible mode 4 run arrives. That is why one warning and one run are expected.
  e.state.render_mode = 7;
  e.Emit(MakeRun("a"));
  e.state.render_mode = 4;
  e.Emit(MakeRun("b"));
  EXPECT_EQ(Count(e.page.warnings, kClipModeWarning), 1u);
  EXPECT_EQ(e.page.text_runs.size(), 1u);
}

// Stroke width and dashes grow with the square root of the CTM's area scale;
// rotation and shear do not change it.
TEST(EmitTextRun, StrokeParametersAreScaledIntoPoints) {
  struct Case {
    Matrix ctm;
    double width;
    std::vector<double> dashes;
  };
  // The scale is the square root of |ad - bc|. For the quarter turn that is sqrt(0·0 + 3·3) = 3,
  // so width 1.5 becomes 4.5 and dashes 3 and 1 become 9 and 3. The last row has a huge but still
  // finite area of 1e308, which must be scaled normally rather than take the fallback.
  const Case cases[] = {
      {{1, 0, 0, 1, 0, 0}, 1.5, {3, 1}},
      {{2, 0, 0, 2, 5, 5}, 3.0, {6, 2}},
      {{0, 3, -3, 0, 0, 0}, 4.5, {9, 3}},   // rotated a quarter turn, scale 3
      {{2, 0, 0, 8, 0, 0}, 6.0, {12, 4}},   // sqrt(16) = 4
      {{1, 0, 0, 1e308, 0, 0}, 1.5e154, {3e154, 1e154}},
  };
  for (const Case& c : cases) {
    Emitter e;
    e.state.render_mode = 2;
    e.state.ctm = c.ctm;
    e.state.line_width = 1.5;
    e.state.line_cap = 1;
    e.state.line_join = 2;
    e.state.miter_limit = 4.0;
    e.state.dash_array = {3, 1};
    e.Emit(MakeRun("Hi"));
    ASSERT_EQ(e.page.text_runs.size(), 1u);
    const layout::TextRun& run = e.page.text_runs[0];
    EXPECT_DOUBLE_EQ(run.stroke_width, c.width);
    // The size is asserted rather than expected, since the next two lines index into the vector.
    ASSERT_EQ(run.stroke_dashes.size(), 2u);
    EXPECT_DOUBLE_EQ(run.stroke_dashes[0], c.dashes[0]);
    EXPECT_DOUBLE_EQ(run.stroke_dashes[1], c.dashes[1]);
    EXPECT_EQ(run.stroke_cap, 1u);
    EXPECT_EQ(run.stroke_join, 2u);
    // The miter limit is a ratio of lengths, so it stays 4 under each of these matrices while
    // width and dashes grow.
    EXPECT_EQ(run.miter_limit, 4.0);
  }
  // A CTM whose area overflows falls back to scale 1.
  Emitter e;
  e.state.render_mode = 1;
  // Each entry is finite, but their product of 1e400 exceeds the range of a double. With scale 1
  // the line width of 2 must come through unchanged instead of becoming infinite.
  e.state.ctm = {1e200, 0, 0, 1e200, 0, 0};
  e.state.line_width = 2.0;
  e.Emit(MakeRun("Hi"));
  ASSERT_EQ(e.page.text_runs.size(), 1u);
  EXPECT_EQ(e.page.text_runs[0].stroke_width, 2.0);
}

TEST(EmitTextRun, DashAndPatternStrokeAreReportedOncePerPage) {
  Emitter e;
  e.state.render_mode = 1;
  e.state.dash_array = {2, 2};
  e.state.stroke_tiling_pattern = std::make_shared<TilingPatternResource>();
  e.Emit(MakeRun("a"));
  // Clearing the tiling pattern leaves the shading pattern as the sole reason for the second run
  // to be reported. Both kinds share one message, so the page still carries it once.
  e.state.stroke_tiling_pattern = nullptr;
  e.state.stroke_shading_pattern = std::make_shared<ShadingPatternResource>();
  e.Emit(MakeRun("b"));
  EXPECT_EQ(Count(e.page.warnings, kDashWarning), 1u);
  EXPECT_EQ(Count(e.page.warnings, kPatternStrokeWarning), 1u);

  // A filled run is not stroked: neither its dash nor its stroke pattern matters.
  Emitter filled;
  // No render mode is set here, so this also relies on a fresh text state filling without
  // stroking.
  filled.state.dash_array = {2, 2};
  filled.state.stroke_shading_pattern = std::make_shared<ShadingPatternResource>();
  filled.Emit(MakeRun("a"));
  EXPECT_TRUE(filled.page.warnings.empty());
  EXPECT_EQ(filled.page.text_runs.at(0).has_stroke, 0);
  EXPECT_TRUE(filled.page.text_runs.at(0).stroke_dashes.empty());
}

TEST(EmitTextRun, HiddenOptionalContentProducesNothing) {
  Emitter e;
  e.font.word_program = Program({1, 2, 3});
  MarkedContentScope shown;
  MarkedContentScope hidden;
  hidden.properties.visible = false;
  // The scopes run from outermost to innermost. The hidden one encloses a visible one, so looking
  // at the innermost scope alone would wrongly show the text.
  e.state.marked_content = {hidden, shown};
  // Mode 5 would normally add the clip warning, and the font has a program that would normally be
  // listed. Both must stay away, which shows that the visibility test comes before every one of
  // those side effects.
  e.state.render_mode = 5;
  e.Emit(MakeRun("secret"));
  EXPECT_TRUE(e.page.text_runs.empty());
  EXPECT_TRUE(e.page.embedded_fonts.empty());
  EXPECT_TRUE(e.page.warnings.empty());
  // Hidden content does not consume a paint order, unlike a run that is dropped for lying outside
  // the visible area.
  EXPECT_EQ(e.page.next_paint_order, 1u);
}

TEST(EmitTextRun, FontValuesAndPaintOrderAreCarriedOntoTheRun) {
  Emitter e;
  e.font.family_name = "Garamond";
  e.font.bold = true;
  e.font.italic = true;
  e.font.metrics.space_advance = 0.25;
  e.font.metrics.ascent = 0.9;
  e.font.metrics.bbox_left = -0.1;
  // Starting at 7 rather than at the initial 1 shows that the run takes the page's counter as it
  // stands and then advances it: 7, then 8, leaving 9.
  e.page.next_paint_order = 7;
  e.Emit(MakeRun("x"));
  e.Emit(MakeRun("y"));
  ASSERT_EQ(e.page.text_runs.size(), 2u);
  const layout::TextRun& run = e.page.text_runs[0];
  EXPECT_EQ(run.font_family, "Garamond");
  EXPECT_EQ(run.bold, 1);
  EXPECT_EQ(run.italic, 1);
  EXPECT_DOUBLE_EQ(run.space_width, 2.5);  // size 10 × 0.25
  EXPECT_EQ(run.font_metrics, e.font.metrics);
  EXPECT_EQ(run.paint_order, 7u);
  EXPECT_EQ(e.page.text_runs[1].paint_order, 8u);
  EXPECT_EQ(e.page.next_paint_order, 9u);
}

// An id of 0 means that the tag names no structure element, which the scope selection below
// depends on.
StructureElementTag Tag(std::string type, std::uint32_t id, std::string language = {}) {
  StructureElementTag tag;
  tag.type = std::move(type);
  tag.element_id = id;
  tag.language = std::move(language);
  return tag;
}

// Visibility is left at its default, so scopes built here affect only tags and language and never
// hide the run.
MarkedContentScope Scope(std::vector<StructureElementTag> tags) {
  MarkedContentScope scope;
  scope.properties.tags = std::move(tags);
  return scope;
}

// Tags come from a single scope, never merged across scopes: the innermost with a nonzero element
// id, or failing that the innermost with any tag. The language is drawn from that same scope and
// only fills in a run that has none.
TEST(EmitTextRun, StructureTagsComeFromTheInnermostScopeThatNamesAnElement) {
  struct Case {
    const char* name;
    std::vector<MarkedContentScope> scopes;  // outermost first
    std::string preset_language;
    std::vector<std::string> types;
    std::string language;
  };
  // In the first case Link is innermost but has id 0, so the scope with Span 7 wins. Span has no
  // language, so "de" comes from Sect beside it, and neither "en" nor the outer P contributes. In
  // the second case the outer "it" is likewise not borrowed, which leaves the language empty.
  const std::vector<Case> cases = {
      {"innermost with an element id wins over an inner scope without one",
       {Scope({Tag("P", 0)}), Scope({Tag("Span", 7), Tag("Sect", 3, "de")}), Scope({Tag("Link", 0, "en")})},
       "",
       {"Span", "Sect"},
       "de"},
      {"without ids the innermost tagged scope wins; an untagged inner scope is passed over",
       {Scope({Tag("P", 0, "it")}), Scope({Tag("Span", 0)}), Scope({})},
       "",
       {"Span"},
       ""},
      {"a run that has a language keeps it",
       {Scope({Tag("P", 4, "de")})},
       "fr",
       {"P"},
       "fr"},
      {"no scopes, no tags", {}, "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emitter e;
    e.state.marked_content = c.scopes;
    auto run = MakeRun("t");
    run.language = c.preset_language;
    e.Emit(std::move(run));
    ASSERT_EQ(e.page.text_runs.size(), 1u);
    const auto& path = e.page.text_runs[0].semantic_path;
    std::vector<std::string> types;
    for (const auto& tag : path) types.push_back(tag.structure_type);
    // Comparing the whole list checks order as well as content: the tags keep the order they have
    // within the chosen scope.
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(e.page.text_runs[0].language, c.language);
  }

  // The tag's identity travels whole.
  Emitter e;
  StructureElementTag tag = Tag("TD", 12);
  tag.row_span = 2;
  tag.column_span = 3;
  // Only the address matters; the value is never read. The variable must simply outlive the
  // comparison below.
  int owner = 0;
  tag.owner = &owner;
  // The list numbering arrives under another name, as the attribute text of the layout tag.
  tag.list_numbering = "Decimal";
  e.state.marked_content = {Scope({tag})};
  e.Emit(MakeRun("t"));
  const layout::StructureTag& got = e.page.text_runs.at(0).semantic_path.at(0);
  EXPECT_EQ(got.element_id, 12);
  EXPECT_EQ(got.row_span, 2u);
  EXPECT_EQ(got.column_span, 3u);
  EXPECT_EQ(got.owner, &owner);
  EXPECT_EQ(got.attribute_text, "Decimal");
}

// The result is shared and const, as a run's geometry is, so code that needs to record a clip has
// to make its own copy. The font name serves as a marker that shows whether such a copy kept the
// other members.
std::shared_ptr<const layout::TextRun::SourceGeometry> InkGeometry(double x0, double y0, double x1, double y1) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->font_name = "Times-Roman";
  geometry->ink_box = {x0, y0, x1, y1};
  geometry->has_ink_box = true;
  return geometry;
}

// Run box (100, 100)–(150, 112) on a 612 × 792 page, against clip
// rectangles and run properties that decide whether the cut is recorded.
TEST(EmitTextRun, RectangularClipIsRecordedOnlyWhenItCutsTheGlyphs) {
  // The defaults describe a run that is left alone, so rows for unrecorded clips can stop early.
  // Rows are filled by position, so inserting or reordering a member shifts the values in every
  // longer row.
  struct Case {
    const char* name;
    std::optional<Rectangle> clip;
    std::string text = "Hello";
    double rotation = 0.0;
    double left = 100.0;
    bool ink = false;
    bool recorded = false;
    Rectangle region{};
    bool overflow_warning = false;
  };
  // The overflow warning needs both an ink box and a cut at the top or right: the same right cut
  // at 130 is recorded silently without ink, and a left cut at 120 is silent even with it. A
  // recorded region is the clip intersected with the page, so -50 to 900 becomes 0 to 792. At left
  // 590 the run reaches 640, past the page's 612, so the page itself acts as the clip.
  const std::vector<Case> cases = {
      {"no clip, inside the page", std::nullopt},
      {"clip around the run", Rectangle{90, 90, 200, 200}},
      {"clip edge within 0.01 of the box", Rectangle{100.005, 99.995, 149.995, 112.005}},
      {"cut at the right", Rectangle{90, 90, 130, 200}, "Hello", 0.0, 100.0, false, true, {90, 90, 130, 200}},
      {"cut at the right, with an ink box", Rectangle{90, 90, 130, 200}, "Hello", 0.0, 100.0, true, true,
       {90, 90, 130, 200}, true},
      {"cut at the left, with an ink box", Rectangle{120, 90, 300, 200}, "Hello", 0.0, 100.0, true, true,
       {120, 90, 300, 200}, false},
      {"cut at the top, with an ink box", Rectangle{0, 105, 300, 200}, "Hello", 0.0, 100.0, true, true,
       {0, 105, 300, 200}, true},
      {"the page edge cuts a run without a clip", std::nullopt, "Hello", 0.0, 590.0, false, true, {0, 0, 612, 792}},
      {"the clip is limited to the page", Rectangle{-50, -50, 130, 900}, "Hello", 0.0, 100.0, false, true,
       {0, 0, 130, 792}},
      {"rotated runs are left alone", Rectangle{90, 90, 130, 200}, "Hello", 90.0},
      {"blank text is left alone", Rectangle{90, 90, 130, 200}, " \t\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emitter e;
    e.state.clip_rectangle = c.clip;
    auto run = MakeRun(c.text, c.left);
    run.rotation = c.rotation;
    // The ink box lies inside the run box, so it is what the clip is tested against.
    if (c.ink) run.source_geometry = InkGeometry(c.left + 1, 101, c.left + 49, 111);
    // This second holder keeps the original alive after the run is moved away, so the test can see
    // whether emission altered it. For runs without ink it is null, and an unrecorded clip must
    // leave it null.
    const auto original_geometry = run.source_geometry;
    e.Emit(std::move(run));
    ASSERT_EQ(e.page.text_runs.size(), 1u);
    const layout::TextRun& got = e.page.text_runs[0];
    // A cut never shortens the text; it is recorded beside the full string so that the run remains
    // editable.
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.glyph_exact, c.recorded ? 1 : 0);
    EXPECT_EQ(Count(e.page.warnings, kClipOverflowWarning), c.overflow_warning ? 1u : 0u);
    if (!c.recorded) {
      EXPECT_EQ(got.source_geometry, original_geometry);
      continue;
    }
    ASSERT_NE(got.source_geometry, nullptr);
    EXPECT_EQ(got.source_geometry->has_clip_rectangle, 1);
    EXPECT_EQ(got.source_geometry->clip_rectangle, c.region);
    if (c.ink) {
      // The shared geometry is copied, not changed under its other holders.
      EXPECT_NE(got.source_geometry, original_geometry);
      EXPECT_EQ(original_geometry->has_clip_rectangle, 0);
      EXPECT_EQ(got.source_geometry->font_name, "Times-Roman");
    }
  }
}

// Against glyph ink, a line clip's bottom edge cuts the text only where it
// lies above the baseline: "Hey" at size 10 in the box from y 100 has its
// baseline at 108.2, the "y" inking down to 111. An edge between the two cuts
// only the descender, which every glyph of the line would otherwise judge
// apart. A run without ink is judged by its own box, to y 112, as before.
TEST(EmitTextRun, AClipsBottomEdgeCutsTheTextOnlyAboveTheBaseline) {
  // The first four rows move the edge upward through the ink: 111.5 misses it, 110 and 108.2 touch
  // only the descender, and 107 cuts above the baseline. The last two rows use the run box, where
  // 110 is already a cut because the box ends at 112.
  const struct {
    const char* name;
    double clip_bottom;
    bool ink;
    bool recorded;
  } cases[] = {
      {"below the descender", 111.5, true, false},
      {"through the descender", 110.0, true, false},
      {"at the baseline", 108.2, true, false},
      {"above the baseline", 107.0, true, true},
      {"through the run box's descent, no ink box", 110.0, false, true},
      {"below the run box, no ink box", 112.5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Emitter e;
    // The other three edges lie well outside the run, so the bottom edge alone decides the
    // outcome.
    e.state.clip_rectangle = Rectangle{0, 90, 300, c.clip_bottom};
    auto run = MakeRun("Hey");
    if (c.ink) {
      // InkGeometry returns a const object, so a mutable copy is made to give it the baseline that
      // the decision needs.
      auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*InkGeometry(101, 101, 149, 111));
      geometry->origin = geometry->baseline_point = {100.0, 108.2};
      run.source_geometry = geometry;
    }
    e.Emit(std::move(run));
    ASSERT_EQ(e.page.text_runs.size(), 1u);
    const layout::TextRun& got = e.page.text_runs[0];
    EXPECT_EQ(got.glyph_exact, c.recorded ? 1 : 0);
    EXPECT_EQ(got.source_geometry != nullptr && got.source_geometry->has_clip_rectangle != 0, c.recorded);
    // A clip through the descenders is kept, for joining, as one that
    // cuts nothing above the baseline; a run without glyph geometry gets none.
    const bool through_descenders = c.ink && !c.recorded && c.clip_bottom < 111.0;
    // The two flags exclude each other in these cases: a descender clip keeps its rectangle but
    // does not set the flag for a cutting clip, so readers must check which flag is set before
    // using the rectangle.
    EXPECT_EQ(got.source_geometry != nullptr && got.source_geometry->clips_descenders != 0, through_descenders);
    if (through_descenders) {
      EXPECT_EQ(got.source_geometry->clip_rectangle, (Rectangle{0, 90, 300, c.clip_bottom}));
    }
  }
}

TEST(EmitTextRun, ClipOverflowWarningIsAddedOncePerPage) {
  Emitter e;
  // The right edge at 130 falls inside the ink, which reaches 149, so both runs qualify for the
  // warning and only the second is suppressed.
  e.state.clip_rectangle = Rectangle{90, 90, 130, 200};
  for (int i = 0; i < 2; ++i) {
    auto run = MakeRun("Hello");
    run.source_geometry = InkGeometry(101, 101, 149, 111);
    e.Emit(std::move(run));
  }
  EXPECT_EQ(e.page.text_runs.size(), 2u);
  EXPECT_EQ(Count(e.page.warnings, kClipOverflowWarning), 1u);
}

TEST(EmitTextRun, RunsOutsideTheVisibleAreaAreDroppedButUseTheirPaintOrder) {
  struct Case {
    const char* name;
    std::optional<Rectangle> clip;
    double left, top;
  };
  // Overlap must have real area: a clip ending at x 100 merely touches a run starting there, and
  // an inverted clip contains nothing. The run at top -40 ends at -28, still above the page.
  const Case cases[] = {
      {"wholly outside the clip", Rectangle{0, 0, 50, 50}, 100, 100},
      {"inverted clip", Rectangle{200, 200, 100, 100}, 100, 100},
      {"touching the clip only along an edge", Rectangle{0, 0, 100, 300}, 100, 100},
      {"off the page", std::nullopt, 700, 100},
      {"above the page", std::nullopt, 100, -40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emitter e;
    e.state.clip_rectangle = c.clip;
    e.state.blend_mode = layout::kBlendMultiply;  // a dropped run reports nothing
    e.Emit(MakeRun("Hello", c.left, c.top));
    EXPECT_TRUE(e.page.text_runs.empty());
    // The counter moves from 1 to 2 even though no run is stored, so paint orders on a page can
    // have gaps.
    EXPECT_EQ(e.page.next_paint_order, 2u);
    EXPECT_TRUE(e.page.warnings.empty());
  }
}

TEST(EmitTextRun, EffectsWordCannotShowAreReportedForEveryRun) {
  Emitter e;
  e.state.blend_mode = layout::kBlendMultiply;
  e.Emit(MakeRun("a"));
  e.Emit(MakeRun("b"));
  EXPECT_EQ(e.page.text_runs.size(), 2u);
  // Unlike the clip, dash and pattern warnings, this one is not limited to one per page, so two
  // runs give two entries.
  EXPECT_EQ(Count(e.page.warnings, kBlendWarning), 2u);

  // Clip paths and soft masks that cannot be evaluated keep the text with
  // the report; the text is never given up for them.
  Emitter masked;
  masked.state.soft_mask = std::make_shared<SoftMaskResource>();
  // The triangle x + y <= 220 covers the run box (100, 100)-(150, 112) only in part.
  masked.state.clip_paths.push_back(ClipPath{{{layout::kMoveTo, 0, 0}, {layout::kLineTo, 220, 0},
                                              {layout::kLineTo, 0, 220}, {layout::kClosePath}},
                                             false});
  masked.state.fill_alpha = 0.6;
  masked.Emit(MakeRun("a"));
  masked.Emit(MakeRun("b"));
  ASSERT_EQ(masked.page.text_runs.size(), 2u);
  // The mask could not be reduced to one value, so the opacity stays as the state gave it and is
  // not multiplied by a guess.
  EXPECT_DOUBLE_EQ(masked.page.text_runs[0].fill_alpha, 0.6);
  EXPECT_EQ(masked.page.text_runs[0].glyph_exact, 0);  // no rectangular clip recorded under clip paths
  EXPECT_EQ(Count(masked.page.warnings, kSoftMaskWarning), 2u);
  EXPECT_EQ(Count(masked.page.warnings, kNonRectangularClipWarning), 2u);
}

// Builds a one-row bitmap with four bytes per pixel, keeping the byte count equal to width ×
// height × 4. An empty list gives width 0.
RgbaBitmap Pixels(std::vector<std::array<std::uint8_t, 4>> rgba) {
  RgbaBitmap bitmap;
  bitmap.width = static_cast<std::uint32_t>(rgba.size());
  bitmap.height = 1;
  for (const auto& p : rgba) bitmap.pixels.insert(bitmap.pixels.end(), p.begin(), p.end());
  return bitmap;
}

// Mask values worked by hand: alpha/255 for an Alpha mask; for Luminosity
// (0.3 R + 0.59 G + 0.11 B)/255 × a + (1 − a) × backdrop, rounded to a
// level and passed through the transfer table.
TEST(UniformSoftMaskValue, ReadsTheMaskAsAlphaOrLuminosity) {
  SoftMaskResource alpha_mask;
  SoftMaskResource luminosity;
  // Subtype 1 selects the luminosity reading; the untouched mask above is read as alpha.
  luminosity.subtype = 1;
  luminosity.backdrop = 0.5;
  SoftMaskResource bright_backdrop = luminosity;
  bright_backdrop.backdrop = 1.7;  // clamped to 1
  SoftMaskResource inverted = luminosity;
  // Level i maps to 255 - i, so opaque red at level 77 comes out as 178. The other luminosity
  // masks keep their initial table, which passes levels through unchanged.
  for (int i = 0; i < 256; ++i) inverted.transfer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);

  struct Case {
    const char* name;
    const SoftMaskResource* mask;
    RgbaBitmap pixels;
    std::optional<double> value;
  };
  // Colours differ in the first alpha case to show that they are ignored there. Levels 100 and 101
  // give their midpoint, 100.5, while a spread of 2 already counts as varying. For white at alpha
  // 102/255 = 0.4 the sum is 0.4 + 0.6 × 0.5 = 0.7, and 178.5 rounds up to 179.
  const std::vector<Case> cases = {
      {"constant alpha 51", &alpha_mask, Pixels({{9, 9, 9, 51}, {200, 0, 0, 51}, {0, 0, 0, 51}}), 0.2},
      {"alpha levels one apart are uniform", &alpha_mask, Pixels({{0, 0, 0, 100}, {0, 0, 0, 101}}), 100.5 / 255},
      {"alpha levels two apart vary", &alpha_mask, Pixels({{0, 0, 0, 100}, {0, 0, 0, 102}}), std::nullopt},
      {"opaque red: 0.3 → level 77 (76.5 rounds up)", &luminosity, Pixels({{255, 0, 0, 255}}), 77.0 / 255},
      {"transparent pixel shows the backdrop: 0.5 → level 128", &luminosity, Pixels({{0, 0, 0, 0}}), 128.0 / 255},
      {"white at alpha 0.4 over backdrop 0.5: 0.7 → level 179", &luminosity, Pixels({{255, 255, 255, 102}}),
       179.0 / 255},
      {"backdrop above 1 is clamped", &bright_backdrop, Pixels({{0, 0, 0, 0}}), 1.0},
      {"transfer table inverts the level", &inverted, Pixels({{255, 0, 0, 255}}), 178.0 / 255},
      {"a gradient varies", &luminosity, Pixels({{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}),
       std::nullopt},
      {"no pixels", &alpha_mask, RgbaBitmap{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = UniformSoftMaskValue(*c.mask, c.pixels);
    // Asserted because the comparison below dereferences both optionals, and an expected value
    // exists only when the result has one.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_NEAR(*value, *c.value, 1e-12);
    }
  }

  // A pixel vector that does not match the size is no rendering.
  RgbaBitmap short_bitmap = Pixels({{0, 0, 0, 255}});
  // The claimed size now needs 8 bytes but only 4 are held, so the function must refuse before
  // reading past the end.
  short_bitmap.width = 2;
  EXPECT_FALSE(UniformSoftMaskValue(alpha_mask, short_bitmap).has_value());
}

// The same effects reached through content operators: the state that `cm`,
// `w`, `d`, `RG`, `Tr` and `W n` build is what the run carries.
TEST(EmitTextRun, ContentOperatorsReachTheRun) {
  ContentResources resources;
  resources.fonts["F1"] = FontResource{};
  // The matrix doubles lengths, so width 0.5 becomes 1 and dashes 1 and 2 become 2 and 4. Render
  // mode 1 only strokes, so the red set by RG also appears as the run's fill colour.
  const test::Interpreted stroked =
      test::Interpret("2 0 0 2 0 0 cm 0.5 w [1 2] 0 d 1 0 0 RG BT 1 Tr /F1 10 Tf (Hi) Tj ET", resources);
  ASSERT_TRUE(stroked.result.has_value()) << stroked.result.message();
  ASSERT_EQ(stroked.page.text_runs.size(), 1u);
  const layout::TextRun& run = stroked.page.text_runs[0];
  EXPECT_EQ(run.has_fill, 0);
  EXPECT_EQ(run.has_stroke, 1);
  EXPECT_EQ(run.fill_color, (layout::Rgb{255, 0, 0}));
  EXPECT_DOUBLE_EQ(run.stroke_width, 1.0);
  EXPECT_EQ(run.stroke_dashes, (std::vector<double>{2.0, 4.0}));
  EXPECT_EQ(test::CountOf(stroked.page.warnings, kDashWarning), 1);

  // A clip from x 0 to 160 (user y 0 to 700, layout y 92 to 792) cuts
  // "Hello" shown from x 150 at size 10 (five default widths of 500: 25 pt).
  const test::Interpreted clipped =
      test::Interpret("0 0 160 700 re W n BT /F1 10 Tf 150 100 Td (Hello) Tj ET", resources);
  ASSERT_TRUE(clipped.result.has_value()) << clipped.result.message();
  ASSERT_EQ(clipped.page.text_runs.size(), 1u);
  const layout::TextRun& cut = clipped.page.text_runs[0];
  EXPECT_EQ(cut.text, "Hello");
  EXPECT_EQ(cut.glyph_exact, 1);
  ASSERT_NE(cut.source_geometry, nullptr);
  EXPECT_EQ(cut.source_geometry->has_clip_rectangle, 1);
  EXPECT_EQ(cut.source_geometry->clip_rectangle, (std::array<double, 4>{0, 92, 160, 792}));
}

// One entry per distinct name, program object, bold and italic, in the
// order of first use; fonts without a program add nothing.
TEST(RegisterEmbeddedFont, ListsEachDistinctProgramAndStyleOnce) {
  // These two have equal contents but are separate objects, so they must be listed separately:
  // programs are compared by pointer, not by bytes.
  const SharedBytes program = Program({0, 1, 0, 0});
  const SharedBytes same_bytes_other_object = Program({0, 1, 0, 0});
  auto font = [](std::string name, SharedBytes bytes, bool bold = false, bool italic = false) {
    FontResource f;
    f.family_name = std::move(name);
    f.word_program = std::move(bytes);
    f.bold = bold;
    f.italic = italic;
    return f;
  };
  struct Case {
    const char* name;
    std::vector<FontResource> fonts;
    std::size_t entries;
  };
  const std::vector<Case> cases = {
      {"same font twice", {font("Serif", program), font("Serif", program)}, 1},
      {"bold and not bold", {font("Serif", program), font("Serif", program, true)}, 2},
      {"italic and not italic", {font("Serif", program), font("Serif", program, false, true)}, 2},
      {"two names share a program", {font("Serif", program), font("Body", program)}, 2},
      {"equal bytes in another program object", {font("Serif", program), font("Serif", same_bytes_other_object)}, 2},
      {"no program", {font("Serif", nullptr)}, 0},
      {"empty program", {font("Serif", Program({}))}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Page page;
    for (const FontResource& f : c.fonts) RegisterEmbeddedFont(f, page);
    ASSERT_EQ(page.embedded_fonts.size(), c.entries);
    // Entry i can be matched with input font i because the one duplicate comes last in its case,
    // and the cases without a usable program expect no entries. A case with a duplicate in the
    // middle would need another mapping.
    for (std::size_t i = 0; i < c.entries; ++i) {
      EXPECT_EQ(page.embedded_fonts[i].name, c.fonts[i].family_name);
      EXPECT_EQ(page.embedded_fonts[i].program, c.fonts[i].word_program);
      EXPECT_EQ(page.embedded_fonts[i].bold, c.fonts[i].bold ? 1 : 0);
      EXPECT_EQ(page.embedded_fonts[i].italic, c.fonts[i].italic ? 1 : 0);
      // Registration leaves this member null.
      EXPECT_EQ(page.embedded_fonts[i].planner_state, nullptr);
    }
  }
}

TEST(EmitTextRun, RegistersTheFontOfEveryShownRunOnly) {
  Emitter e;
  e.font.family_name = "Serif";
  e.font.word_program = Program({7});
  e.Emit(MakeRun("a"));
  e.Emit(MakeRun("b"));
  // Both runs use the same program object and style, so the second emission finds the existing
  // entry.
  EXPECT_EQ(e.page.embedded_fonts.size(), 1u);
  // Invisible text paints no glyphs, so its font is not listed.
  Emitter invisible;
  invisible.font.word_program = Program({7});
  // The font has a usable program, so the empty list results from the render mode alone.
  invisible.state.render_mode = 3;
  invisible.Emit(MakeRun("a"));
  EXPECT_TRUE(invisible.page.embedded_fonts.empty());
}

}  // namespace
}  // namespace nxpdf::pdf
