/*
 * Checks ClassifyTextPositioning, which answers with an empty string for a run that may flow and
 * with a named reason for one that may not. A table of cases changes one base run on a 500 by 700
 * pt page and compares the reason, mostly in pairs on both sides of a limit. A second test builds
 * a clipped run with complete source geometry, where the answer depends on whether the run stands
 * in a table cell. The classifier sees the run, the page and the table cell flag, so each verdict
 * must come from those three.
 */
#include "docx/positioned/text_positioning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "positioned_page_builders.h"

namespace nxpdf::docx {
namespace {

using test::positioned::GeoRun;
using test::positioned::PageOf;
using test::positioned::PlainRun;

// A 100 pt wide run at x = 400 ends exactly on the right edge of a 500 pt
// page; the cases move and dress it.
layout::TextRun BaseRun() {
  // The run covers 400 to 500 across and 100 to 110 down, so any extra width crosses the right
  // edge, while the bottom cases have to move the top to about 690.
  layout::TextRun run = PlainRun(400.0, 100.0, 100.0, 10.0);
  // A fill at full opacity is part of the baseline: with the fill off, or at opacity 0.999, the
  // verdict becomes text_paint_effect and would hide what another case tests.
  run.has_fill = true;
  run.fill_alpha = 1.0;
  return run;
}

// Gives the run a new geometry with text axes (a, b) and (c, d), replacing any it had. The origin
// and baseline point are taken from left and top at the time of the call, so a case that also
// moves the run must move it first.
void SetMatrix(layout::TextRun& run, double a, double b, double c, double d, bool vertical) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->x_axis = {a, b};
  geometry->y_axis = {c, d};
  geometry->origin = {run.left, run.top + 8.0};
  geometry->baseline_point = {run.left, run.top + 8.0};
  geometry->vertical = vertical;
  run.source_geometry = std::move(geometry);
}

// One row of the table: dress changes a fresh base run, and an empty reason means that the run
// flows.
struct Case {
  const char* name;
  std::function<void(layout::TextRun&)> dress;
  bool in_table_cell;
  const char* reason;
};

// The pairs pin the limits: half a point past the right edge or the bottom is accepted and 0.6 pt
// is not, while the left edge has no such slack, since -0.01 is already outside. Rotation counts
// from 0.1 degrees in either direction.
TEST(TextPositioningTest, CaseTable) {
  const layout::Page page = PageOf(500.0, 700.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"plain run flows", [](layout::TextRun&) {}, false, ""},
      {"NaN left", [&](layout::TextRun& r) { r.left = nan; }, false, "invalid_text_geometry"},
      {"negative width", [](layout::TextRun& r) { r.width = -1.0; }, false, "invalid_text_geometry"},
      {"zero height", [](layout::TextRun& r) { r.height = 0.0; }, false, "invalid_text_geometry"},
      {"zero size", [](layout::TextRun& r) { r.font_size = 0.0; }, false, "invalid_text_geometry"},
      {"size above page height although the box is on the page",
       [](layout::TextRun& r) { r.font_size = 701.0; }, false, "invalid_text_geometry"},
      {"infinite rotation", [](layout::TextRun& r) { r.rotation = INFINITY; }, false, "invalid_text_geometry"},
      {"0.5 pt past the right edge", [](layout::TextRun& r) { r.width = 100.5; }, false, ""},
      {"0.6 pt past the right edge", [](layout::TextRun& r) { r.width = 100.6; }, false, "text_outside_page"},
      {"0.5 pt past the bottom", [](layout::TextRun& r) { r.top = 690.5; }, false, ""},
      {"0.6 pt past the bottom", [](layout::TextRun& r) { r.top = 690.6; }, false, "text_outside_page"},
      // A 10 pt run's baseline stands 8.2 pt below its top: the last 1.8 pt
      // of its box is the room of its descenders. Only a table cell's run may
      // hang that room past the foot.
      {"descenders' room 0.6 pt past the bottom of a table's last row, baseline 1.2 pt above it",
       [](layout::TextRun& r) { r.top = 690.6; }, true, ""},
      {"descenders' room 1.7 pt past the bottom of a table's last row", [](layout::TextRun& r) { r.top = 691.7; },
       true, ""},
      {"table cell's baseline 0.1 pt past the bottom", [](layout::TextRun& r) { r.top = 691.9; }, true,
       "text_outside_page"},
      {"table cell's baseline on the page, box 5.5 pt past the bottom: more than any descent",
       [](layout::TextRun& r) {
         // The box ends at 689 + 16.5 = 705.5, but a baseline 8.2 pt below the top stands at
         // 697.2, on the page. The cell's allowance for descenders therefore needs a bound of its
         // own beside the baseline check.
         r.top = 689.0;
         r.height = 16.5;
       },
       true, "text_outside_page"},
      {"explicit baseline past the bottom", [](layout::TextRun& r) {
         // The box ends at 700.6, which a cell's run may do, and a baseline derived from the top
         // would be at 698.8. The explicit one at 700.4 takes its place and fails, so the half
         // point allowed to a box does not extend to the baseline.
         r.top = 690.6;
         r.explicit_baseline = 700.4;
       },
       true, "text_outside_page"},
      {"negative left", [](layout::TextRun& r) { r.left = -0.01; }, false, "text_outside_page"},
      {"clipped in a paragraph", [](layout::TextRun& r) { r.glyph_exact = true; }, false,
       "source_requires_positioning"},
      {"clipped in a cell without a source box", [](layout::TextRun& r) { r.glyph_exact = true; }, true,
       "source_requires_positioning"},
      {"annotation text", [](layout::TextRun& r) { r.is_annotation_text = true; }, false, "annotation_text"},
      {"rotation 0.09 degrees", [](layout::TextRun& r) { r.rotation = 0.09; }, false, ""},
      {"rotation 0.1 degrees", [](layout::TextRun& r) { r.rotation = 0.1; }, false, "rotated_text"},
      {"rotation -0.1 degrees", [](layout::TextRun& r) { r.rotation = -0.1; }, false, "rotated_text"},
      {"oblique slant c/-d = 0.2", [](layout::TextRun& r) { SetMatrix(r, 10, 0, 2, -10, false); }, false, ""},
      {"the same slant in vertical writing", [](layout::TextRun& r) { SetMatrix(r, 10, 0, 2, -10, true); }, false,
       "nonorthogonal_text_transform"},
      {"a slant of 30 degrees", [](layout::TextRun& r) { SetMatrix(r, 10, 0, 5.77, -10, false); }, false,
       "nonorthogonal_text_transform"},
      {"an upright matrix", [](layout::TextRun& r) { SetMatrix(r, 10, 0, 0, -10, false); }, false, ""},
      {"container wrap", [](layout::TextRun& r) { r.container_wrap = true; }, false, "authored_text_container"},
      {"rich text span", [](layout::TextRun& r) { r.rich_text_spans.emplace_back(); }, false,
       "authored_text_container"},
      {"outline in the fill colour, 0.04 em, opaque",
       [](layout::TextRun& r) {
         // At a font size of 10 pt, 0.4 pt is 0.04 em. A thin solid outline in the fill's own
         // colour only makes the letters bolder, so it does not stop the run from flowing.
         r.has_stroke = true;
         r.stroke_width = 0.4;
         r.stroke_alpha = 1.0;
       },
       false, ""},
      {"the same outline dashed",
       [](layout::TextRun& r) {
         // Dashes alone are enough to refuse the outline that passed above.
         r.has_stroke = true;
         r.stroke_width = 0.4;
         r.stroke_dashes = {1.0, 1.0};
       },
       false, "text_paint_effect"},
      {"outline one colour byte off",
       [](layout::TextRun& r) {
         // The colours are compared exactly: a difference of 1 in the blue byte is refused.
         r.has_stroke = true;
         r.stroke_width = 0.4;
         r.stroke_color = {0, 0, 1};
       },
       false, "text_paint_effect"},
      {"outline 0.06 em wide",
       [](layout::TextRun& r) {
         // 0.6 pt at 10 pt is 0.06 em. The colour still matches, so the width alone decides here.
         r.has_stroke = true;
         r.stroke_width = 0.6;
       },
       false, "text_paint_effect"},
      {"zero-width outline in another colour",
       [](layout::TextRun& r) {
         // A width of zero lets a solid, opaque outline differ in colour from the fill. The next
         // three cases each take away one condition of that exception: no dashes, full opacity,
         // and a fill to carry the text.
         r.has_stroke = true;
         r.stroke_width = 0.0;
         r.stroke_color = {255, 255, 255};
       },
       false, ""},
      {"the same hairline dashed",
       [](layout::TextRun& r) {
         r.has_stroke = true;
         r.stroke_width = 0.0;
         r.stroke_color = {255, 255, 255};
         r.stroke_dashes = {1.0, 1.0};
       },
       false, "text_paint_effect"},
      {"the same hairline half opaque",
       [](layout::TextRun& r) {
         r.has_stroke = true;
         r.stroke_width = 0.0;
         r.stroke_color = {255, 255, 255};
         r.stroke_alpha = 0.5;
       },
       false, "text_paint_effect"},
      {"the same hairline without a fill",
       [](layout::TextRun& r) {
         // Without a fill the hairline would be the only paint of the letters, so it can no longer
         // be ignored.
         r.has_stroke = true;
         r.stroke_width = 0.0;
         r.stroke_color = {255, 255, 255};
         r.has_fill = false;
       },
       false, "text_paint_effect"},
      {"an outline in another colour 0.01 em wide",
       [](layout::TextRun& r) {
         // 0.1 pt is 0.01 em, far below the width accepted for a matching outline, but any width
         // above zero brings the colour comparison back.
         r.has_stroke = true;
         r.stroke_width = 0.1;
         r.stroke_color = {255, 255, 255};
       },
       false, "text_paint_effect"},
      {"fill off", [](layout::TextRun& r) { r.has_fill = false; }, false, "text_paint_effect"},
      {"fill opacity 0.999", [](layout::TextRun& r) { r.fill_alpha = 0.999; }, false, "text_paint_effect"},
  };
  for (const Case& c : cases) {
    // A new base run for each row keeps one case's changes out of the next.
    layout::TextRun run = BaseRun();
    c.dress(run);
    EXPECT_EQ(ClassifyTextPositioning(run, page, c.in_table_cell), c.reason) << c.name;
  }
}

// The same run is classified twice with only the cell flag changed, then once more in a cell with
// the clip's bounds removed.
TEST(TextPositioningTest, ClippedRunWithACleanSourceBoxFlowsOnlyInATableCell) {
  const layout::Page page = PageOf(500.0, 700.0);
  layout::TextRun run = GeoRun(100.0, 100.0, 40.0, 10.0, "cell");
  run.glyph_exact = true;
  // The edits go to a copy, so the geometry object that GeoRun attached stays as it was.
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
  geometry->glyph_count = 4;
  geometry->effective_font_size = 10.0;
  // Four glyphs of 10 pt start at 0, 10, 20 and 30, which agrees with the glyph count and fills
  // the 40 pt width of the run.
  geometry->glyph_offsets = {0.0, 10.0, 20.0, 30.0};
  // The clip leaves room around the word's box, 100 to 140 across and 100 to 110 down, so no glyph
  // is cut.
  geometry->clip_rectangle = {90.0, 90.0, 200.0, 120.0};
  geometry->has_clip_rectangle = true;
  run.source_geometry = geometry;
  auto text = std::make_shared<layout::TextRun::SourceText>();
  text->text = "cell";
  text->left = 100.0;
  text->width = 40.0;
  // The source text and the run share one geometry object, and its text, left and width repeat the
  // run's own.
  text->geometry = geometry;
  run.source_text = text;
  EXPECT_EQ(ClassifyTextPositioning(run, page, false), "source_requires_positioning");
  EXPECT_EQ(ClassifyTextPositioning(run, page, true), "");
  // Without the clip's bounds the source box cannot be computed.
  auto unbounded = std::make_shared<layout::TextRun::SourceGeometry>(*geometry);
  unbounded->has_clip_rectangle = false;
  run.source_geometry = unbounded;
  // Both references must change, or the source text would still carry the bounded geometry. The
  // assignment through text reaches the run, because run.source_text shares that object.
  text->geometry = unbounded;
  EXPECT_EQ(ClassifyTextPositioning(run, page, true), "source_requires_positioning");
}

}  // namespace
}  // namespace nxpdf::docx
