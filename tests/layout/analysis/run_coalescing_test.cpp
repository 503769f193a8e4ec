// Run merging on a page: which neighbouring runs become one, the spaces put
// where a gap was, and which runs leave the page. Expected texts and widths
// are worked out by hand in each case's comment.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "layout/analysis/page_passes.h"
#include "layout/analysis/run_coalescing.h"

namespace nxpdf::layout {
namespace {

// "Hel" at x 10..25 and "lo" right after it, font size 10, painted one
// after the other on one line.
TextRun First() {
  TextRun run;
  run.text = "Hel";
  run.left = 10.0;
  run.top = 100.0;
  run.width = 15.0;
  run.height = 12.0;
  run.font_size = 10.0;
  run.paint_order = 1;
  return run;
}

TextRun Second(double gap = 0.0) {
  TextRun run = First();
  run.text = "lo";
  run.left = 25.0 + gap;
  run.width = 10.0;
  run.paint_order = 2;
  return run;
}

std::vector<std::string> Texts(const Page& page) {
  std::vector<std::string> texts;
  for (const TextRun& run : page.text_runs) texts.push_back(run.text);
  return texts;
}

Page PageOf(std::vector<TextRun> runs) {
  Page page;
  page.text_runs = std::move(runs);
  return page;
}

TEST(CoalesceTextRuns, WhichNeighboursMergeAndWithWhatSpaces) {
  using Edit = std::function<void(TextRun& first, TextRun& second)>;
  struct Case {
    const char* what;
    Edit edit;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"touching", [](TextRun&, TextRun&) {}, {"Hello"}},
      // Threshold max(0.2 x 10, 0.5) = 2; unit max(5, 1) = 5; 3 / 5 = 0.6 -> 1.
      {"3 pt gap, no space width", [](TextRun&, TextRun& b) { b.left += 3; }, {"Hel lo"}},
      // Threshold max(1.25, 0.25) = 1.25; unit 2.5; 3 / 2.5 = 1.2 -> 1.
      {"3 pt gap, space width 2.5",
       [](TextRun& a, TextRun& b) {
         a.space_width = 2.5;
         b.left += 3;
       },
       {"Hel lo"}},
      // 12.5 / 2.5 = 5 spaces.
      {"12.5 pt gap, space width 2.5",
       [](TextRun& a, TextRun& b) {
         a.space_width = 2.5;
         b.left += 12.5;
       },
       {"Hel     lo"}},
      // Gap 1.9 is below the threshold 2.
      {"gap below the threshold", [](TextRun&, TextRun& b) { b.left += 1.9; }, {"Hello"}},
      // Threshold 5 from the space width 10.
      {"0.5 pt gap, space width 10",
       [](TextRun& a, TextRun& b) {
         a.space_width = 10;
         b.left += 0.5;
       },
       {"Hello"}},
      {"16 pt gap, above 1.5 x size", [](TextRun&, TextRun& b) { b.left += 16; }, {"Hel", "lo"}},
      {"15 pt gap, exactly 1.5 x size", [](TextRun&, TextRun& b) { b.left += 15; }, {"Hel   lo"}},
      {"first ends with a space",
       [](TextRun& a, TextRun& b) {
         a.text = "Hel ";
         b.left += 8;
       },
       {"Hel lo"}},
      {"second begins with a TAB",
       [](TextRun&, TextRun& b) {
         b.text = "\tlo";
         b.left += 8;
       },
       {"Hel\tlo"}},
      {"overlap of a quarter size", [](TextRun&, TextRun& b) { b.left -= 2.5; }, {"Hello"}},
      {"overlap beyond a quarter size", [](TextRun&, TextRun& b) { b.left -= 2.6; }, {"Hel", "lo"}},
      {"starts 0.3 x size left of the first", [](TextRun&, TextRun& b) { b.left = 7; }, {"Hel", "lo"}},
      {"paint orders 5 and 7",
       [](TextRun& a, TextRun& b) {
         a.paint_order = 5;
         b.paint_order = 7;
       },
       {"Hel", "lo"}},
      {"both unpainted (0)",
       [](TextRun& a, TextRun& b) {
         a.paint_order = 0;
         b.paint_order = 0;
       },
       {"Hello"}},
      {"0 then 1",
       [](TextRun& a, TextRun& b) {
         a.paint_order = 0;
         b.paint_order = 1;
       },
       {"Hel", "lo"}},
      {"1 then 0", [](TextRun&, TextRun& b) { b.paint_order = 0; }, {"Hel", "lo"}},
      // Same line: |dtop| <= max(1.5, 0.75).
      {"tops 1.4 apart", [](TextRun&, TextRun& b) { b.top += 1.4; }, {"Hello"}},
      {"tops 1.6 apart", [](TextRun&, TextRun& b) { b.top += 1.6; }, {"Hel", "lo"}},
      {"font sizes 0.05 apart", [](TextRun&, TextRun& b) { b.font_size = 10.05; }, {"Hello"}},
      {"font sizes 0.2 apart", [](TextRun&, TextRun& b) { b.font_size = 10.2; }, {"Hel", "lo"}},
      {"other family", [](TextRun&, TextRun& b) { b.font_family = "Times New Roman"; }, {"Hel", "lo"}},
      {"bold", [](TextRun&, TextRun& b) { b.bold = true; }, {"Hel", "lo"}},
      {"other colour", [](TextRun&, TextRun& b) { b.fill_color = {0, 0, 1}; }, {"Hel", "lo"}},
      {"fill alpha 0.0005 apart", [](TextRun&, TextRun& b) { b.fill_alpha = 0.9995; }, {"Hello"}},
      {"fill alpha 0.002 apart", [](TextRun&, TextRun& b) { b.fill_alpha = 0.998; }, {"Hel", "lo"}},
      {"horizontal scale 0.002 apart", [](TextRun&, TextRun& b) { b.source_horizontal_scale = 1.002; }, {"Hel", "lo"}},
      {"other link", [](TextRun&, TextRun& b) { b.link_region_index = 1; }, {"Hel", "lo"}},
      {"other language", [](TextRun&, TextRun& b) { b.language = "de-DE"; }, {"Hel", "lo"}},
      {"superscript", [](TextRun&, TextRun& b) { b.vertical_align = 1; }, {"Hel", "lo"}},
      {"NaN paragraph format on both",
       [](TextRun& a, TextRun& b) {
         a.paragraph_format.line_value = std::nan("");
         b.paragraph_format.line_value = std::nan("");
       },
       {"Hel", "lo"}},
      {"same stroke",
       [](TextRun& a, TextRun& b) {
         a.has_stroke = b.has_stroke = true;
         a.stroke_dashes = {3.0, 1.0};
         b.stroke_dashes = {3.0005, 1.0};
       },
       {"Hello"}},
      {"stroke dashes of other count",
       [](TextRun& a, TextRun& b) {
         a.has_stroke = b.has_stroke = true;
         a.stroke_dashes = {3.0, 1.0};
         b.stroke_dashes = {3.0};
       },
       {"Hel", "lo"}},
      {"stroke width 0.01 apart",
       [](TextRun& a, TextRun& b) {
         a.has_stroke = b.has_stroke = true;
         b.stroke_width = 1.01;
       },
       {"Hel", "lo"}},
      {"rotated 0.2 degrees", [](TextRun& a, TextRun& b) { a.rotation = b.rotation = 0.2; }, {"Hel", "lo"}},
      {"same structure path",
       [](TextRun& a, TextRun& b) {
         a.semantic_path = b.semantic_path = {StructureTag{"Span", 4, 1, 1, nullptr, "", 12, ""},
                                              StructureTag{"P", 3, 1, 1, nullptr, "", 11, ""}};
       },
       {"Hello"}},
      {"structure paths differing in one order",
       [](TextRun& a, TextRun& b) {
         a.semantic_path = b.semantic_path = {StructureTag{"Span", 4, 1, 1, nullptr, "", 12, ""},
                                              StructureTag{"P", 3, 1, 1, nullptr, "", 11, ""}};
         b.semantic_path[1].structure_order = 10;
       },
       {"Hel", "lo"}},
      {"source geometry on the first",
       [](TextRun& a, TextRun&) { a.source_geometry = std::make_shared<TextRun::SourceGeometry>(); },
       {"Hel", "lo"}},
      {"source geometry on the second",
       [](TextRun&, TextRun& b) { b.source_geometry = std::make_shared<TextRun::SourceGeometry>(); },
       {"Hel", "lo"}},
      {"annotation text", [](TextRun& a, TextRun& b) { a.is_annotation_text = b.is_annotation_text = true; },
       {"Hel", "lo"}},
      {"drawn under a clip", [](TextRun&, TextRun& b) { b.glyph_exact = true; }, {"Hel", "lo"}},
      {"wrapped container", [](TextRun& a, TextRun& b) { a.container_wrap = b.container_wrap = true; }, {"Hel", "lo"}},
      {"container background", [](TextRun&, TextRun& b) { b.container_fill.present = true; }, {"Hel", "lo"}},
      {"container border", [](TextRun& a, TextRun&) { a.container_border.present = true; }, {"Hel", "lo"}},
      {"container inset", [](TextRun&, TextRun& b) { b.container_insets[2] = 0.5; }, {"Hel", "lo"}},
      {"NaN container inset", [](TextRun& a, TextRun&) { a.container_insets[0] = std::nan(""); }, {"Hel", "lo"}},
      {"container description", [](TextRun&, TextRun& b) { b.container_description = "Note"; }, {"Hel", "lo"}},
      {"rich text", [](TextRun& a, TextRun&) { a.rich_text_spans.emplace_back(); }, {"Hel", "lo"}},
  };
  for (const Case& c : cases) {
    TextRun a = First();
    TextRun b = Second();
    c.edit(a, b);
    const Page page = CoalesceTextRuns(PageOf({a, b}));
    EXPECT_EQ(Texts(page), c.texts) << c.what;
  }
}

TEST(CoalesceTextRuns, MergedRunKeepsTheFirstRunsMembersAndSpansBoth) {
  TextRun a = First();
  a.source_text = std::make_shared<TextRun::SourceText>();
  TextRun b = Second(3);
  b.font_size = 10.05;
  b.height = 14.0;
  b.top = 101.0;
  b.source_text = std::make_shared<TextRun::SourceText>();
  TextRun c = Second(3);
  c.text = "!";
  c.left = 38.0 + 0.5;  // 0.5 after "lo" ends at 28 + 10
  c.width = 2.0;
  c.paint_order = 3;
  const auto first_source = a.source_text;
  const Page page = CoalesceTextRuns(PageOf({a, b, c}));
  ASSERT_EQ(page.text_runs.size(), 1u);
  const TextRun& run = page.text_runs[0];
  EXPECT_EQ(run.text, "Hel lo!");
  EXPECT_EQ(run.left, 10.0);
  EXPECT_EQ(run.top, 100.0);
  EXPECT_EQ(run.width, 30.5);  // 10 .. 40.5
  EXPECT_EQ(run.height, 14.0);
  EXPECT_EQ(run.font_size, 10.0);
  EXPECT_EQ(run.paint_order, 1u);
  EXPECT_EQ(run.source_text, first_source);

  // A far gap at a large size: 100 / max(0.25, 0.25) = 400, clamped to 256.
  TextRun big = First();
  big.font_size = 100.0;
  big.space_width = 0.25;
  TextRun next = Second(100.0);
  next.font_size = 100.0;
  const Page wide = CoalesceTextRuns(PageOf({big, next}));
  ASSERT_EQ(wide.text_runs.size(), 1u);
  EXPECT_EQ(wide.text_runs[0].text, "Hel" + std::string(256, ' ') + "lo");
}

// Pieces of a kerned word as the interpreter shows them: "Hel" with its
// origin at x 10 and "lo" at x 25 on the baseline y 110, font F1 at size 10
// (x axis (10, 0), y axis (0, -10)), each with one glyph sequence.
std::shared_ptr<TextRun::SourceGeometry> PieceGeometry(double x, double advance) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->font_name = "F1";
  geometry->x_axis = {10.0, 0.0};
  geometry->y_axis = {0.0, -10.0};
  geometry->origin = {x, 110.0};
  geometry->baseline_point = geometry->origin;
  geometry->baseline_direction = {1.0, 0.0};
  geometry->extent = advance;
  geometry->advance = advance;
  geometry->glyph_width_sum = advance;
  geometry->glyph_offsets = {0.0, 5.0};
  geometry->glyph_count = 2;
  geometry->character_spacing = 0.0;
  geometry->glyph_sequences.push_back(std::make_shared<TextRun::SourceGlyphSequence>());
  return geometry;
}

TEST(CoalesceTextRuns, KernedPiecesOfOneLineJoinWithTheirGlyphSequences) {
  TextRun a = First();
  TextRun b = Second(0.2);  // a kerning gap well under the 2-point space threshold
  auto ga = PieceGeometry(10.0, 15.0);
  auto gb = PieceGeometry(25.2, 10.0);
  a.source_geometry = ga;
  b.source_geometry = gb;
  const Page page = CoalesceTextRuns(PageOf({a, b}));
  ASSERT_EQ(Texts(page), std::vector<std::string>{"Hello"});
  const TextRun::SourceGeometry& joined = *page.text_runs[0].source_geometry;
  ASSERT_EQ(joined.glyph_sequences.size(), 2u);
  EXPECT_EQ(joined.glyph_sequences[0], ga->glyph_sequences[0]);
  EXPECT_EQ(joined.glyph_sequences[1], gb->glyph_sequences[0]);
  EXPECT_DOUBLE_EQ(joined.extent, 25.2);   // 10 .. 35.2
  EXPECT_DOUBLE_EQ(joined.advance, 25.2);  // 15.2 to the second origin, then its 10
  EXPECT_DOUBLE_EQ(joined.glyph_width_sum, 25.0);
  EXPECT_TRUE(joined.glyph_offsets.empty());
  EXPECT_EQ(joined.glyph_count, 0u);
  EXPECT_FALSE(joined.character_spacing.has_value());
  EXPECT_EQ(ga->glyph_sequences.size(), 1u) << "the first piece's own geometry is shared and stays as it was";

  // Letter spacing up to that widest gap still joins, on either piece; past
  // it on the first piece keeps the two apart as well.
  for (const auto& [first, second, joined_text] :
       {std::tuple{15.0, 0.0, true}, std::tuple{0.0, 15.0, true}, std::tuple{15.1, 0.0, false}}) {
    auto spaced_a = PieceGeometry(10.0, 15.0);
    auto spaced_b = PieceGeometry(25.2, 10.0);
    spaced_a->character_spacing = first;
    spaced_b->character_spacing = second;
    a.source_geometry = spaced_a;
    b.source_geometry = spaced_b;
    EXPECT_EQ(CoalesceTextRuns(PageOf({a, b})).text_runs.size(), joined_text ? 1u : 2u) << first << " " << second;
  }
  a.source_geometry = ga;

  using Edit = std::function<void(TextRun::SourceGeometry& second)>;
  const std::vector<std::pair<const char*, Edit>> kept_apart = {
      {"another font", [](TextRun::SourceGeometry& g) { g.font_name = "F2"; }},
      {"another size", [](TextRun::SourceGeometry& g) { g.x_axis = {11.0, 0.0}; }},
      {"slanted", [](TextRun::SourceGeometry& g) { g.y_axis = {2.0, -10.0}; }},
      {"vertical writing", [](TextRun::SourceGeometry& g) { g.vertical = true; }},
      {"ActualText", [](TextRun::SourceGeometry& g) { g.actual_text = true; }},
      {"only the second clipped", [](TextRun::SourceGeometry& g) { g.has_clip_rectangle = true; }},
      // Size 10: merging bridges gaps up to 15 points, so glyphs 15.1 points
      // apart are already further apart than any two pieces it joins.
      {"letter-spaced past the widest bridged gap", [](TextRun::SourceGeometry& g) { g.character_spacing = 15.1; }},
      {"condensed past the widest bridged gap", [](TextRun::SourceGeometry& g) { g.character_spacing = -15.1; }},
  };
  for (const auto& [what, edit] : kept_apart) {
    auto other = PieceGeometry(25.2, 10.0);
    edit(*other);
    b.source_geometry = other;
    EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({a, b}))), (std::vector<std::string>{"Hel", "lo"})) << what;
  }

  // Pieces cut by one table cell's clip are drawn exactly and join under that
  // clip; under two different clips, or with only one drawn exactly, they do not.
  auto clipped_a = PieceGeometry(10.0, 15.0);
  auto clipped_b = PieceGeometry(25.2, 10.0);
  clipped_a->has_clip_rectangle = clipped_b->has_clip_rectangle = true;
  clipped_a->clip_rectangle = clipped_b->clip_rectangle = {0.0, 101.0, 200.0, 111.0};
  a.source_geometry = clipped_a;
  b.source_geometry = clipped_b;
  a.glyph_exact = b.glyph_exact = true;
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({a, b}))), std::vector<std::string>{"Hello"});
  b.glyph_exact = false;
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({a, b}))), (std::vector<std::string>{"Hel", "lo"}));
  b.glyph_exact = true;
  clipped_b->clip_rectangle = {30.0, 101.0, 200.0, 111.0};
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({a, b}))), (std::vector<std::string>{"Hel", "lo"}));
}

// A line clip from y 101 to 111 over the baseline y 110, size 10: it cuts
// the descender of "y" (ink down to 112) and leaves "stud" (ink 102..110)
// whole, so the interpreter clips only the "y" piece. The word is one run
// under the clip, in either order and across a third piece; a piece whose ink
// leaves the clip, or that is drawn exactly for another reason, stays apart.
TEST(CoalesceTextRuns, APieceALineClipLeavesWholeJoinsThePieceItCuts) {
  const std::array<double, 4> clip{0.0, 101.0, 200.0, 111.0};
  auto piece = [&](const char* text, double x, double width, double ink_bottom, bool cut) {
    TextRun run = First();
    run.text = text;
    run.left = x;
    run.width = width;
    run.paint_order = 0;
    auto geometry = PieceGeometry(x, width);
    geometry->has_ink_box = 1;
    geometry->ink_box = {x, 102.0, x + width, ink_bottom};
    if (cut) {
      geometry->has_clip_rectangle = 1;
      geometry->clip_rectangle = clip;
      run.glyph_exact = 1;
    }
    run.source_geometry = geometry;
    return run;
  };
  using Runs = std::vector<TextRun>;
  struct Case {
    const char* what;
    Runs runs;
    std::vector<std::string> texts;
  };
  TextRun exact_whole = piece("stud", 10.0, 15.0, 110.0, false);
  exact_whole.glyph_exact = 1;  // a private-use glyph, drawn exactly without a clip
  const std::vector<Case> cases = {
      {"whole, then cut", Runs{piece("stud", 10.0, 15.0, 110.0, false), piece("y", 25.0, 5.0, 112.0, true)},
       {"study"}},
      {"cut, then whole", Runs{piece("p", 10.0, 5.0, 112.0, true), piece("ost", 15.0, 12.0, 110.0, false)},
       {"post"}},
      {"whole, cut, whole",
       Runs{piece("al", 10.0, 8.0, 110.0, false), piece("ig", 18.0, 8.0, 112.0, true),
            piece("n", 26.0, 5.0, 110.0, false)},
       {"align"}},
      {"whole piece reaching past the clip's right edge",
       Runs{piece("y", 190.0, 5.0, 112.0, true), piece("es", 195.0, 10.0, 110.0, false)},
       {"y", "es"}},
      {"whole piece drawn exactly without a clip", Runs{exact_whole, piece("y", 25.0, 5.0, 112.0, true)},
       {"stud", "y"}},
  };
  for (const Case& c : cases) {
    const Page page = CoalesceTextRuns(PageOf(c.runs));
    ASSERT_EQ(Texts(page), c.texts) << c.what;
    if (c.texts.size() != 1) continue;
    const TextRun& joined = page.text_runs[0];
    EXPECT_EQ(joined.glyph_exact, 1) << c.what;
    ASSERT_EQ(joined.source_geometry->has_clip_rectangle, 1) << c.what;
    EXPECT_EQ(joined.source_geometry->clip_rectangle, clip) << c.what;
    EXPECT_EQ(joined.source_geometry->glyph_sequences.size(), c.runs.size()) << c.what;
  }

  // A clip that cuts only descenders is kept without exactness: the word
  // still joins, and draws whole; the texts of two cells, each under a clip
  // of its own, stay apart however close they stand.
  auto descender_cut = [&](const char* text, double x, double width, std::array<double, 4> under) {
    TextRun run = piece(text, x, width, 112.0, false);
    auto geometry = std::make_shared<TextRun::SourceGeometry>(*run.source_geometry);
    geometry->clip_rectangle = under;
    geometry->clips_descenders = 1;
    run.source_geometry = geometry;
    return run;
  };
  const Page word =
      CoalesceTextRuns(PageOf({piece("stud", 10.0, 15.0, 110.0, false), descender_cut("y", 25.0, 5.0, clip)}));
  ASSERT_EQ(Texts(word), std::vector<std::string>{"study"});
  EXPECT_EQ(word.text_runs[0].glyph_exact, 0);
  EXPECT_EQ(word.text_runs[0].source_geometry->has_clip_rectangle, 0);
  EXPECT_EQ(word.text_runs[0].source_geometry->clips_descenders, 1);
  EXPECT_EQ(word.text_runs[0].source_geometry->clip_rectangle, clip);
  const std::array<double, 4> next_cell{25.0, 101.0, 200.0, 111.0};
  const std::array<double, 4> first_cell{0.0, 101.0, 25.0, 111.0};
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({descender_cut("56", 10.0, 15.0, first_cell),
                                           descender_cut("Closure", 25.0, 30.0, next_cell)}))),
            (std::vector<std::string>{"56", "Closure"}));
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({descender_cut("Iowa", 10.0, 15.0, clip),
                                           descender_cut("gy", 25.0, 10.0, clip)}))),
            std::vector<std::string>{"Iowagy"});
}

TEST(CoalesceTextRuns, TurnedPiecesJoinAlongTheirOwnBaseline) {
  // Text turned to read upwards: the baseline runs towards the page top, so in
  // layout space its direction is (0, -1). "Hel" starts at (100, 200) and is
  // 15 long; "lo" starts where it ends, at (100, 185).
  auto turned = [](double x, double y, double extent) {
    auto geometry = PieceGeometry(x, extent);
    geometry->origin = {x, y};
    geometry->baseline_point = geometry->origin;
    geometry->baseline_direction = {0.0, -1.0};
    geometry->x_axis = {0.0, -10.0};
    geometry->y_axis = {-10.0, 0.0};
    return geometry;
  };
  TextRun a = First();
  TextRun b = Second();
  a.rotation = b.rotation = -90.0;
  a.source_geometry = turned(100.0, 200.0, 15.0);
  b.source_geometry = turned(100.0, 185.0, 10.0);
  const Page page = CoalesceTextRuns(PageOf({a, b}));
  ASSERT_EQ(Texts(page), std::vector<std::string>{"Hello"});
  EXPECT_DOUBLE_EQ(page.text_runs[0].width, 25.0);
  EXPECT_DOUBLE_EQ(page.text_runs[0].source_geometry->advance, 25.0);

  // 5 further up leaves a gap of 5, above the 2-point threshold: one space.
  b.source_geometry = turned(100.0, 180.0, 10.0);
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({a, b}))), std::vector<std::string>{"Hel lo"});
  // 3 to the side is another line (more than 0.15 x 10).
  b.source_geometry = turned(103.0, 185.0, 10.0);
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({a, b}))), (std::vector<std::string>{"Hel", "lo"}));
  // Turned pieces without geometry have no baseline to measure along.
  a.source_geometry = b.source_geometry = nullptr;
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({a, b}))), (std::vector<std::string>{"Hel", "lo"}));
}

// A glyph run painted again at a small offset for a bold look. Size 10: a
// copy counts within 0.3 em (3 pt) and within 0.35 of its own width; it
// makes the text bold when it is off by more than 0.01 em (0.1 pt).
TEST(CoalesceTextRuns, OverprintedCopiesBecomeOneRun) {
  // One glyph at x, 10 pt wide, painted in paint order `order`.
  auto glyph = [](const char* text, double x, double y, std::uint64_t order, double width = 10.0) {
    TextRun run;
    run.text = text;
    run.left = x;
    run.top = y;
    run.width = width;
    run.height = 12.0;
    run.font_size = 10.0;
    run.paint_order = order;
    return run;
  };
  struct Case {
    const char* what;
    std::vector<TextRun> runs;
    std::vector<std::string> texts;
    std::vector<int> bold;
  };
  const std::vector<Case> cases = {
      {"each of two glyphs four times, a quarter point apart: one bold run",
       {glyph("安", 10, 100, 1), glyph("安", 10.25, 100, 2), glyph("安", 10, 100.25, 3), glyph("安", 10.25, 100.25, 4),
        glyph("徽", 20, 100, 5), glyph("徽", 20.25, 100, 6), glyph("徽", 20, 100.25, 7), glyph("徽", 20.25, 100.25, 8)},
       {"安徽"},
       {1}},
      {"a word painted twice, 0.5 pt to the right",
       {glyph("Total", 10, 100, 1, 25), glyph("Total", 10.5, 100, 2, 25)},
       {"Total"},
       {1}},
      {"painted twice on the very spot: one run, not bold",
       {glyph("Total", 10, 100, 1, 25), glyph("Total", 10, 100, 2, 25)},
       {"Total"},
       {0}},
      {"only the last word repeated: the run is not bold as a whole",
       {glyph("Net ", 10, 100, 1, 20), glyph("Total", 30, 100, 2, 25), glyph("Total", 30.5, 100, 3, 25)},
       {"Net Total"},
       {0}},
      {"the next narrow letter of \"ill\" is no copy",
       {glyph("i", 10, 100, 1, 2.2), glyph("l", 12.2, 100, 2, 2.2), glyph("l", 14.4, 100, 3, 2.2)},
       {"ill"},
       {0}},
      {"4 pt away is further than 0.3 em: no copy (and too far back to join)",
       {glyph("ab", 10, 100, 1, 20), glyph("ab", 14, 100, 2, 20)},
       {"ab", "ab"},
       {0, 0}},
      {"replacement characters may be different glyphs: both stay",
       {glyph("\xEF\xBF\xBD", 10, 100, 1, 2.5), glyph("\xEF\xBF\xBD", 10, 100, 2, 2.5)},
       {"\xEF\xBF\xBD\xEF\xBF\xBD"},
       {0}},
      // A font without usable Unicode may give every glyph one control
      // code: 1 pt apart (under 0.35 of the 4 pt width) they are two glyphs,
      // too far back to join as neighbours.
      {"control characters may be different glyphs: both stay",
       {glyph("\x03", 10, 100, 1, 4), glyph("\x03", 11, 100, 2, 4)},
       {"\x03", "\x03"},
       {0, 0}},
      // Paint order 2 went to no shape or picture of the page: a blank run
      // that left before the merging.
      {"a paint order between that the page gave no graphic: one run",
       {glyph("ab", 10, 100, 1, 20), glyph("ab", 10.5, 100, 3, 20)},
       {"ab"},
       {1}},
      // Listed by place, as a line's runs are: each copy stands beside the
      // glyph it repeats, painted three runs later.
      {"a line of one-glyph runs painted again a line later, 0.24 pt off: one bold run",
       {glyph("安", 10, 100, 1), glyph("安", 10.24, 100.24, 4), glyph("徽", 20, 100, 2),
        glyph("徽", 20.24, 100.24, 5), glyph("省", 30, 100, 3), glyph("省", 30.24, 100.24, 6)},
       {"安徽省"},
       {1}},
      {"the copy painted second but listed first: the first painted stays, one bold run",
       {glyph("安", 9.76, 99.76, 4), glyph("安", 10, 100, 1), glyph("徽", 19.76, 99.76, 5),
        glyph("徽", 20, 100, 2), glyph("省", 29.76, 99.76, 6), glyph("省", 30, 100, 3)},
       {"安徽省"},
       {1}},
      {"a whole line painted four times a quarter point apart, listed by place",
       {glyph("Total", 9.76, 100, 3, 25), glyph("Total", 9.76, 100.24, 4, 25), glyph("Total", 10, 100, 1, 25),
        glyph("Total", 10, 100.24, 2, 25)},
       {"Total"},
       {1}},
      {"two different lines painted 0.24 pt apart: nothing merges",
       {glyph("安", 10, 100, 1), glyph("利", 10.24, 100.24, 3), glyph("徽", 20, 100, 2),
        glyph("合", 20.24, 100.24, 4)},
       {"安", "利", "徽", "合"},
       {0, 0, 0, 0}},
      {"the same line again a line lower (12 pt): no copy",
       {glyph("ab", 10, 100, 1, 20), glyph("ab", 10, 112, 2, 20)},
       {"ab", "ab"},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Page page = CoalesceTextRuns(PageOf(c.runs));
    EXPECT_EQ(Texts(page), c.texts);
    std::vector<int> bold;
    for (const TextRun& run : page.text_runs) bold.push_back(run.bold);
    EXPECT_EQ(bold, c.bold);
  }
  // Something painted in between (a shape, a picture) may cover the first
  // painting: both stay, whether the copy follows at once or a line later.
  struct Between {
    const char* what;
    std::vector<TextRun> runs;
    std::uint64_t shape_order, image_order;
    std::vector<std::string> texts;
  };
  const std::vector<Between> between = {
      {"a shape painted in between", {glyph("ab", 10, 100, 1, 20), glyph("ab", 10.5, 100, 3, 20)}, 2, 0, {"ab", "ab"}},
      {"a picture painted in between", {glyph("ab", 10, 100, 1, 20), glyph("ab", 10.5, 100, 3, 20)}, 0, 2,
       {"ab", "ab"}},
      {"a shape painted after the line and before its copy",
       {glyph("安", 10, 100, 1), glyph("安", 10.24, 100.24, 4), glyph("徽", 20, 100, 2),
        glyph("徽", 20.24, 100.24, 5)},
       3,
       0,
       {"安", "安", "徽", "徽"}},
  };
  for (const Between& c : between) {
    SCOPED_TRACE(c.what);
    Page page = PageOf(c.runs);
    if (c.shape_order != 0) page.shapes.emplace_back().paint_order = c.shape_order;
    if (c.image_order != 0) page.images.emplace_back().paint_order = c.image_order;
    const Page merged = CoalesceTextRuns(std::move(page));
    EXPECT_EQ(Texts(merged), c.texts);
    for (const TextRun& run : merged.text_runs) EXPECT_FALSE(run.bold);
  }
  // A copy in another colour is a shadow, not a copy.
  TextRun shadow = glyph("ab", 10.5, 100, 2, 20);
  shadow.fill_color = {128, 128, 128};
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({glyph("ab", 10, 100, 1, 20), shadow}))),
            (std::vector<std::string>{"ab", "ab"}));
}

TEST(CoalesceTextRuns, EmptyRunsLeaveUnlessTheyShowAFrameOrALine) {
  // Runs of nothing leave the page and count for no paint order: "B" still
  // follows "A" (paint orders 1 and 2) over the dropped run 5.
  TextRun a = First();
  a.text = "A";
  a.width = 5.0;
  TextRun gone = First();
  gone.text = "";
  gone.paint_order = 5;
  TextRun b = Second();
  b.text = "B";
  b.left = 15.0;
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({a, gone, b}))), (std::vector<std::string>{"AB"}));
  EXPECT_TRUE(CoalesceTextRuns(PageOf({gone, gone})).text_runs.empty());

  // An empty run that shows something stays, and merges with nothing, not
  // even with a run just like it.
  using Edit = std::function<void(TextRun&)>;
  const std::vector<std::pair<const char*, Edit>> showing = {
      {"empty form field", [](TextRun& r) { r.is_annotation_text = true; }},
      {"background", [](TextRun& r) { r.container_fill.present = true; }},
      {"frame", [](TextRun& r) { r.container_border.present = true; }},
      {"wrapped box", [](TextRun& r) { r.container_wrap = true; }},
      {"stroked", [](TextRun& r) { r.has_stroke = true; }},
      {"underlined", [](TextRun& r) { r.underline = true; }},
      {"struck through", [](TextRun& r) { r.strikethrough = true; }},
      {"rich text", [](TextRun& r) { r.rich_text_spans.emplace_back().text = "x"; }},
  };
  for (const auto& [what, edit] : showing) {
    TextRun box = First();
    box.text = "";
    box.paint_order = 2;
    edit(box);
    TextRun twin = box;
    twin.paint_order = 3;
    TextRun after = Second();
    after.paint_order = 4;
    edit(after);
    TextRun before = First();
    edit(before);
    const Page page = CoalesceTextRuns(PageOf({before, box, twin, after}));
    EXPECT_EQ(Texts(page), (std::vector<std::string>{"Hel", "", "", "lo"})) << what;
  }
}

TEST(RunLayoutPasses, MergesRunsOfTheLooseListOfParagraphsAndOfCells) {
  Page page = PageOf({First(), Second()});
  page.paragraphs.emplace_back().runs = {First(), Second()};
  page.tables.emplace_back().cells.emplace_back().runs = {First(), Second()};
  const Page out = RunLayoutPasses(std::move(page));
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"Hello"}));
  ASSERT_EQ(out.paragraphs.size(), 1u);
  ASSERT_EQ(out.paragraphs[0].runs.size(), 1u);
  EXPECT_EQ(out.paragraphs[0].runs[0].text, "Hello");
  ASSERT_EQ(out.tables[0].cells[0].runs.size(), 1u);
  EXPECT_EQ(out.tables[0].cells[0].runs[0].text, "Hello");
}

// "Many " painted glyph by glyph as operations 1 to 5 (each piece 5 wide at
// size 10, the space 2.5), then "ways", 20 wide, at `ways_left` as operation 6.
std::vector<TextRun> ManyWaysPieces(double ways_left) {
  std::vector<TextRun> pieces;
  const std::string letters = "Many ";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    TextRun piece = First();
    piece.text = letters.substr(i, 1);
    piece.left = 10.0 + 5.0 * static_cast<double>(i);
    piece.width = i + 1 < letters.size() ? 5.0 : 2.5;
    piece.paint_order = 1 + i;
    pieces.push_back(piece);
  }
  TextRun word = First();
  word.text = "ways";
  word.left = ways_left;
  word.width = 20.0;
  word.paint_order = 6;
  pieces.push_back(word);
  return pieces;
}

// A tagged paragraph as a producer that places every glyph with its own text
// operator writes it: "Many" in four pieces, each 5 wide at size 10 and
// painted one after the other, its space right after it, then "ways" after
// it. Before this, each piece stayed a run of its own and Word got a run per
// letter. Pieces join into words; words stay runs of their own.
TEST(CoalesceTextRuns, GlyphsPlacedOneByOneInAParagraphBecomeWords) {
  const std::vector<TextRun> pieces = ManyWaysPieces(32.5);  // right after the space, which ends at 30 + 2.5

  auto texts_of = [](const Page& page) {
    std::vector<std::string> texts;
    for (const TextRun& run : page.paragraphs[0].runs) texts.push_back(run.text);
    return texts;
  };
  Page page;
  page.paragraphs.emplace_back().runs = pieces;
  Page out = CoalesceTextRuns(std::move(page));
  EXPECT_EQ(texts_of(out), (std::vector<std::string>{"Many ", "ways"}));
  EXPECT_DOUBLE_EQ(out.paragraphs[0].runs[0].width, 22.5);  // 10 .. 32.5

  // A word that follows its word across a visible gap, with no space painted,
  // stays apart as well: in a paragraph only pieces of one word join.
  std::vector<TextRun> spaced = pieces;
  spaced.erase(spaced.begin() + 4);
  spaced.back().paint_order = 5;
  Page gap;
  gap.paragraphs.emplace_back().runs = spaced;
  EXPECT_EQ(texts_of(CoalesceTextRuns(std::move(gap))), (std::vector<std::string>{"Many", "ways"}));
  // The same pieces loose on the page join into one run with a space.
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf(spaced))), (std::vector<std::string>{"Many ways"}));

  // A graphic placed after "a" keeps its run: the paragraph is cut there
  // when it is split, so "a" and the run after it stay apart from their
  // neighbours; a bold "n" keeps its look apart too.
  Page pinned;
  Paragraph& paragraph = pinned.paragraphs.emplace_back();
  paragraph.runs = pieces;
  paragraph.inline_objects.emplace_back().after_run_paint_order = 2;
  EXPECT_EQ(texts_of(CoalesceTextRuns(std::move(pinned))), (std::vector<std::string>{"M", "a", "ny ", "ways"}));

  Page bold;
  bold.paragraphs.emplace_back().runs = pieces;
  bold.paragraphs[0].runs[2].bold = 1;
  EXPECT_EQ(texts_of(CoalesceTextRuns(std::move(bold))), (std::vector<std::string>{"Ma", "n", "y ", "ways"}));

  // Pieces drawn glyph by glyph under one cell clip stay as they are in a
  // paragraph or cell (their source box goes with their own text), while
  // loose ones join as before.
  TextRun hel = First();
  TextRun lo = Second(0.2);
  auto clipped_hel = PieceGeometry(10.0, 15.0);
  auto clipped_lo = PieceGeometry(25.2, 10.0);
  clipped_hel->has_clip_rectangle = clipped_lo->has_clip_rectangle = 1;
  clipped_hel->clip_rectangle = clipped_lo->clip_rectangle = {0.0, 101.0, 200.0, 111.0};
  hel.source_geometry = clipped_hel;
  lo.source_geometry = clipped_lo;
  hel.glyph_exact = lo.glyph_exact = 1;
  EXPECT_EQ(Texts(CoalesceTextRuns(PageOf({hel, lo}))), std::vector<std::string>{"Hello"});
  Page cell_page;
  cell_page.tables.emplace_back().cells.emplace_back().runs = {hel, lo};
  EXPECT_EQ(CoalesceTextRuns(std::move(cell_page)).tables[0].cells[0].runs.size(), 2u);

  // Empty runs of a paragraph stay: only loose runs that show nothing leave.
  Page empty;
  TextRun blank = First();
  blank.text.clear();
  empty.paragraphs.emplace_back().runs = {blank};
  EXPECT_EQ(CoalesceTextRuns(std::move(empty)).paragraphs[0].runs.size(), 1u);
}

// A joined run is painted from its first piece to its last: what comes after
// it in paint order is measured from the last piece, here "Many " painted as
// operations 1 to 5 and "ways" as 6. Runs left alone end where they start.
TEST(CoalesceTextRuns, AJoinedRunIsPaintedUpToItsLastPiece) {
  const std::vector<TextRun> pieces = ManyWaysPieces(40.0);

  struct Case {
    const char* name;
    bool loose;
  } cases[] = {{"paragraph", false}, {"loose", true}};
  for (const Case& c : cases) {
    Page page;
    if (c.loose) {
      page = PageOf({pieces[0], pieces[1], pieces[2], pieces[3]});
    } else {
      page.paragraphs.emplace_back().runs = pieces;
    }
    const Page out = CoalesceTextRuns(std::move(page));
    const std::vector<TextRun>& runs = c.loose ? out.text_runs : out.paragraphs[0].runs;
    ASSERT_FALSE(runs.empty()) << c.name;
    EXPECT_EQ(runs[0].paint_order, 1u) << c.name;
    EXPECT_EQ(LastPaintOrder(runs[0]), c.loose ? 4u : 5u) << c.name;
    if (!c.loose) {
      ASSERT_EQ(runs.size(), 2u);
      EXPECT_EQ(runs[1].paint_order, 6u);
      EXPECT_EQ(LastPaintOrder(runs[1]), 6u);
    }
  }
}

}  // namespace
}  // namespace nxpdf::layout
