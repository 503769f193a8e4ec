#include "core/held_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "docx/write/text_direction.h"
#include "layout/analysis/tables/table_checks.h"
#include "support/placed_glyph_run.h"

namespace nxpdf::pdf_to_docx {
namespace {

using Geometry = layout::TextRun::SourceGeometry;
using GlyphSequence = layout::TextRun::SourceGlyphSequence;

std::shared_ptr<const GlyphSequence> Shown(std::initializer_list<double> xs, double y) {
  auto sequence = std::make_shared<GlyphSequence>();
  sequence->source_bytes = {0x41, 0x42, 0x43};
  sequence->font_resource_name = "F1";
  sequence->pdf_font_name = "Helvetica";
  for (const double x : xs) {
    layout::SourceGlyph glyph;
    glyph.code = 0x41;
    glyph.unicode = "a glyph text longer than a short string";
    glyph.x = x;
    glyph.y = y;
    glyph.dx = 10.0;
    sequence->glyphs.push_back(glyph);
  }
  return sequence;
}

layout::TextRun RunOn(const std::shared_ptr<const Geometry>& geometry, const std::string& text) {
  layout::TextRun run;
  run.text = text;
  test::PlaceRunOn(run, geometry);
  return run;
}

const std::string kHebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shalom, in visual order

// What the writer reads of a held page's glyphs is the first and the last
// origin of each run, and only on a page with right-to-left text; the rest
// goes, and the records that shared one geometry share its replacement.
TEST(HeldGlyphRecords, KeepOnlyTheEndsAndTheirSharing) {
  auto two_strings = std::make_shared<Geometry>();
  two_strings->glyph_offsets = {0.0, 10.0, 20.0, 30.0};
  two_strings->glyph_count = 4;
  two_strings->extent = 40.0;
  two_strings->glyph_sequences = {Shown({100.0, 110.0}, 700.0), nullptr, Shown({}, 0.0), Shown({120.0, 130.0}, 701.0)};
  auto one_glyph = std::make_shared<Geometry>();
  one_glyph->glyph_sequences = {Shown({50.0}, 650.0)};

  layout::Page page;
  layout::Paragraph paragraph;
  paragraph.runs.push_back(RunOn(two_strings, "abcd"));
  paragraph.runs.push_back(paragraph.runs.front());  // a copy shares geometry and source text
  page.paragraphs.push_back(paragraph);
  page.text_runs.push_back(RunOn(one_glyph, "e"));
  page.text_runs.emplace_back().text = kHebrew;  // no geometry at all
  const layout::Page without_right_to_left = [&] {
    layout::Page copy = page;
    copy.text_runs.pop_back();
    return copy;
  }();
  const std::uint64_t before = EstimateHeldLayoutBytes(page);

  KeepOnlyEndGlyphs(page);
  const layout::TextRun& first = page.paragraphs[0].runs[0];
  const layout::TextRun& copy = page.paragraphs[0].runs[1];
  ASSERT_NE(first.source_geometry, nullptr);
  EXPECT_NE(first.source_geometry, two_strings);
  EXPECT_EQ(copy.source_geometry, first.source_geometry);
  EXPECT_EQ(first.source_text, copy.source_text);
  EXPECT_EQ(first.source_text->geometry, first.source_geometry);
  EXPECT_EQ(first.source_text->text, "abcd");
  // The placement the planner reads stays as it was.
  EXPECT_EQ(first.source_geometry->glyph_offsets, two_strings->glyph_offsets);
  EXPECT_EQ(first.source_geometry->glyph_count, 4u);
  EXPECT_EQ(first.source_geometry->extent, 40.0);
  ASSERT_EQ(first.source_geometry->glyph_sequences.size(), 1u);
  const auto& ends = first.source_geometry->glyph_sequences[0]->glyphs;
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].x, 100.0);
  EXPECT_EQ(ends[0].y, 700.0);
  EXPECT_EQ(ends[1].x, 130.0);
  EXPECT_EQ(ends[1].y, 701.0);
  EXPECT_TRUE(ends[0].unicode.empty());
  EXPECT_TRUE(first.source_geometry->glyph_sequences[0]->source_bytes.empty());

  const layout::TextRun& lone = page.text_runs[0];
  ASSERT_EQ(lone.source_geometry->glyph_sequences.size(), 1u);
  ASSERT_EQ(lone.source_geometry->glyph_sequences[0]->glyphs.size(), 1u);
  EXPECT_EQ(lone.source_geometry->glyph_sequences[0]->glyphs[0].x, 50.0);
  EXPECT_EQ(page.text_runs[1].source_geometry, nullptr);
  EXPECT_EQ(page.text_runs[1].source_text, nullptr);

  // A second pass finds nothing more to give back.
  const auto kept = first.source_geometry;
  KeepOnlyEndGlyphs(page);
  EXPECT_EQ(page.paragraphs[0].runs[0].source_geometry, kept);
  // Six glyphs of 104 bytes and their long texts went; the page counts less.
  EXPECT_LT(EstimateHeldLayoutBytes(page) + 6 * 104, before);

  // A page without right-to-left text keeps no glyph; the sharing holds.
  layout::Page left_to_right = without_right_to_left;
  KeepOnlyEndGlyphs(left_to_right);
  const layout::TextRun& plain = left_to_right.paragraphs[0].runs[0];
  EXPECT_TRUE(plain.source_geometry->glyph_sequences.empty());
  EXPECT_EQ(plain.source_geometry->glyph_offsets, two_strings->glyph_offsets);
  EXPECT_EQ(left_to_right.paragraphs[0].runs[1].source_geometry, plain.source_geometry);
  EXPECT_EQ(plain.source_text->geometry, plain.source_geometry);
  EXPECT_TRUE(left_to_right.text_runs[0].source_geometry->glyph_sequences.empty());
}

// Which way right-to-left text was painted is told by its end glyphs alone,
// so the text the writer puts in reading order is the same with the ends.
TEST(HeldGlyphRecords, RightToLeftTextReadsTheSameWithTheEndsOnly) {
  const std::string& hebrew = kHebrew;
  struct Case {
    const char* name;
    std::initializer_list<double> first_string;
    std::initializer_list<double> second_string;
    bool reordered;  // glyphs painted from the left come in visual order
  };
  const Case cases[] = {
      {"painted from the left", {100.0, 110.0}, {120.0, 130.0}, true},
      {"painted from the right", {130.0, 120.0}, {110.0, 100.0}, false},
  };
  for (const Case& c : cases) {
    auto geometry = std::make_shared<Geometry>();
    geometry->baseline_direction = {1.0, 0.0};
    geometry->glyph_sequences = {Shown(c.first_string, 700.0), Shown(c.second_string, 700.0)};
    layout::Page page;
    page.text_runs.push_back(RunOn(geometry, hebrew));
    const auto before = docx::PaintedTextInReadingOrder(page.text_runs[0], hebrew);
    EXPECT_EQ(before.has_value(), c.reordered) << c.name;
    KeepOnlyEndGlyphs(page);
    EXPECT_EQ(docx::PaintedTextInReadingOrder(page.text_runs[0], hebrew), before) << c.name;
  }
}

// "Total " clipped on the right at `clip_right` in a cell: five letters 8
// wide from 50, then `last` 5 wide (the run to 95), 10 pt on the baseline
// at 100 (ascent 0.9, descent 0.2), its glyph geometry kept exact.
layout::TextRun ClippedCellRun(double clip_right, const char* last) {
  auto geometry = std::make_shared<Geometry>();
  geometry->x_axis = {10.0, 0.0};
  geometry->y_axis = {0.0, -10.0};
  geometry->origin = {50.0, 100.0};
  geometry->baseline_point = {50.0, 100.0};
  geometry->glyph_count = 6;
  geometry->has_clip_rectangle = true;
  geometry->clip_rectangle = {40.0, 80.0, clip_right, 110.0};
  auto sequence = std::make_shared<GlyphSequence>();
  sequence->source_bytes = {0x54};
  const std::string text = std::string("Total") + last;
  for (std::size_t i = 0; i < text.size(); ++i) {
    layout::SourceGlyph glyph;
    glyph.unicode = text.substr(i, 1);
    glyph.x = 50.0 + 8.0 * static_cast<double>(i);
    glyph.y = 100.0;
    glyph.dx = i < 5 ? 8.0 : 5.0;
    sequence->glyphs.push_back(glyph);
  }
  geometry->glyph_sequences = {sequence};
  layout::TextRun run;
  run.text = text;
  run.left = 50.0;
  run.top = 91.0;
  run.width = 45.0;
  run.height = 11.0;
  run.font_size = 10.0;
  run.font_metrics.ascent = 0.9;
  run.font_metrics.descent = 0.2;
  run.glyph_exact = true;
  test::PlaceRunOn(run, geometry);
  return run;
}

// A held page is planned after its glyphs are given back: a clipped cell
// run whose blank passes the clip while its letters stay inside keeps its
// box in the plan as it had in the layout (its letters end at 90), and one
// whose letters pass the clip still has none.
TEST(HeldGlyphRecords, AClippedCellRunIsHeldToItsClipAsInTheLayout) {
  struct Case {
    const char* name;
    double clip_right;
    const char* last;
    bool boxed;
  };
  const Case cases[] = {
      {"a trailing blank past the clip", 92.0, " ", true},
      {"a trailing letter past the clip", 92.0, "s", false},
      {"letters past the clip before a blank", 88.0, " ", false},
      {"all inside the clip", 96.0, "s", true},
  };
  for (const Case& c : cases) {
    layout::Page page;
    layout::LayoutTable& table = page.tables.emplace_back();
    table.cells.emplace_back().runs.push_back(ClippedCellRun(c.clip_right, c.last));
    EXPECT_EQ(layout::ComputeRunSourceBox(page.tables[0].cells[0].runs[0]).has_value(), c.boxed) << c.name;
    KeepOnlyEndGlyphs(page);
    EXPECT_EQ(layout::ComputeRunSourceBox(page.tables[0].cells[0].runs[0]).has_value(), c.boxed) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
