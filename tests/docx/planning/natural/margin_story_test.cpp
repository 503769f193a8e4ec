/*
 * Checks how the content of a page margin compiles into either one centred line or a list of
 * separately placed items. Each test fills a story with runs, paragraphs, shapes, links or page
 * numbers, compiles it against a new Word plan on a page 612 pt wide, and reads the result.
 * Compiled lines point at the story's own runs, so the story has to stay alive and unmoved while
 * the result is in use. Positions in the story are in points, those in a compiled line in twips,
 * 20 to the point.
 */
#include "docx/planning/natural/margin_story.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

// A 10 pt run over x [left, right) at top 30, 12 pt tall.
layout::TextRun HeadRun(std::string text, double left, double right, double top = 30.0) {
  return test::RunOver(left, right, top, 12.0, 10.0, std::move(text));
}

// Needs at least one run, in left to right order, since the box reaches from the first run's left
// edge to the last one's right edge. Runs over 260 to 290 and 313 to 352 give a width of 92.
layout::Paragraph ParagraphOf(std::vector<layout::TextRun> runs) {
  layout::Paragraph paragraph;
  paragraph.left = runs.front().left;
  paragraph.top = runs.front().top;
  paragraph.width = runs.back().left + runs.back().width - paragraph.left;
  paragraph.height = 12.0;
  // Moved last because the box above is still read from `runs`.
  paragraph.runs = std::move(runs);
  return paragraph;
}

// Zero margins put the body centre on the page centre, 306; only the folio test passes others. The
// plan is handed back through the reference so that it outlives this call while the caller
// inspects the result.
CompiledMarginStory Compile(const MarginStory& story, bool header, bool per_page, WordPlanHandle& plan,
                            bool tracked = false, double left_margin = 0.0, double right_margin = 0.0) {
  // Static, so the document outlives every plan created from it.
  static const Document document;
  plan = CreateWordPlan(document, tracked);
  return CompileMarginStory(story, header, 612.0, *plan, per_page, left_margin, right_margin);
}

TEST(MarginStoryTest, LoneHeaderRunNearTheCentreBecomesACentredLine) {
  struct Case {
    const char* name;
    double offset;  // of the run's centre from the page centre 306
    bool centred;
  };
  // Within max(2 x 10, 12) = 20 pt of the centre only.
  const Case cases[] = {{"15 pt left", -15.0, true}, {"25 pt left", -25.0, false}, {"20 pt right", 20.0, true}};
  for (const Case& c : cases) {
    MarginStory story;
    // The run is 50 pt wide around the shifted centre: an offset of -15 gives 266 to 316, centred
    // at 291.
    story.runs.push_back(HeadRun("Annual Report", 306.0 + c.offset - 25.0, 306.0 + c.offset + 25.0));
    WordPlanHandle plan;
    const CompiledMarginStory compiled = Compile(story, true, false, plan);
    // The limit is inclusive, as the row at exactly 20 pt shows.
    ASSERT_EQ(compiled.centred_line.has_value(), c.centred) << c.name;
    if (!c.centred) {
      // Off centre, the run is not lost: it becomes a single text box item instead.
      ASSERT_EQ(compiled.items.size(), 1u) << c.name;
      EXPECT_EQ(compiled.items[0].kind, MarginObjectKind::kTextRun);
      EXPECT_TRUE(std::holds_alternative<TextBoxItem>(compiled.items[0].payload));
      continue;
    }
    const MarginLineBox& line = *compiled.centred_line;
    // Twice the distance from the centre, in twips: 2 x 15 x 20 = 600.
    EXPECT_EQ(line.offset, static_cast<std::uint64_t>(std::fabs(c.offset) * 40.0)) << c.name;
    // The offset is an unsigned magnitude, so the side is kept apart: 15 pt left gives 600 with
    // the flag set, 20 pt right gives 800 without it.
    EXPECT_EQ(line.negative, c.offset < 0 ? 1 : 0) << c.name;
    EXPECT_EQ(line.top, 600u);          // 30 pt
    EXPECT_EQ(line.line_height, 240u);  // max(1.2 x 10, 12) pt
    ASSERT_EQ(line.runs.size(), 1u);
    // Compares addresses, not text: the line borrows the story's run rather than copying it.
    EXPECT_EQ(line.runs[0].run, &story.runs[0]);
    // A run taken by the centred line must not appear among the items too, or it would be written
    // twice.
    EXPECT_TRUE(compiled.items.empty()) << c.name;
  }
}

TEST(MarginStoryTest, CentredLineOnlyForTheDocumentHeaderWithoutRecordedContent) {
  MarginStory story;
  // Centred exactly on 306, so position can't be what refuses the line in any of the three calls.
  story.runs.push_back(HeadRun("Title", 281.0, 331.0));
  WordPlanHandle plan;
  EXPECT_FALSE(Compile(story, false, false, plan).centred_line.has_value());  // a footer
  EXPECT_FALSE(Compile(story, true, true, plan).centred_line.has_value());    // a page's own header
  // Set only after the first two calls, so that each refusal has one cause.
  story.compiled = true;
  EXPECT_FALSE(Compile(story, true, false, plan).centred_line.has_value());
}

// The runs span 260 to 352, whose centre is 306, so the paragraph qualifies as a centred line. The
// first run has nothing before it and its mark stays 0.
TEST(MarginStoryTest, CentredParagraphMarksGapsBetweenRuns) {
  MarginStory story;
  // Gaps of 1 (joined) and 3 pt (> max(0.2 x 10, 1.5) = 2: a space).
  story.paragraphs.push_back(
      ParagraphOf({HeadRun("Annual", 260.0, 290.0), HeadRun("Rep", 291.0, 310.0), HeadRun("ort", 313.0, 352.0)}));
  WordPlanHandle plan;
  const CompiledMarginStory compiled = Compile(story, true, false, plan);
  ASSERT_TRUE(compiled.centred_line.has_value());
  std::vector<int> gaps;
  for (const MarginLineRun& run : compiled.centred_line->runs) gaps.push_back(run.gap_before);
  EXPECT_EQ(gaps, (std::vector<int>{0, 0, 1}));
  EXPECT_TRUE(compiled.items.empty());
}

// Compiled as a page's own footer, which rules out the centred line and leaves every object in the
// item list.
TEST(MarginStoryTest, ItemsFollowPaintOrderOnlyWhenEveryItemHasOne) {
  MarginStory story;
  story.runs.push_back(HeadRun("Left", 72.0, 100.0));
  story.runs.back().paint_order = 5;
  story.paragraphs.push_back(ParagraphOf({HeadRun("Right", 450.0, 500.0)}));
  story.paragraphs.back().paint_order = 2;
  story.shapes.emplace_back().paint_order = 1;
  layout::LinkRegion link;
  // Zero counts as having no paint order. This one link makes the whole list fall back to a fixed
  // order by kind, although the other four items have orders.
  link.paint_order = 0;
  story.links.push_back(link);
  RepeatedMarginRun folio;
  folio.run = HeadRun("", 300.0, 312.0, 750.0);
  folio.run.paint_order = 3;
  story.repeated_runs.push_back(folio);
  auto kinds = [](const CompiledMarginStory& compiled) {
    std::vector<MarginObjectKind> result;
    for (const auto& item : compiled.items) result.push_back(item.kind);
    return result;
  };
  WordPlanHandle plan;
  using enum MarginObjectKind;
  EXPECT_EQ(kinds(Compile(story, false, true, plan)),
            (std::vector<MarginObjectKind>{kTextRun, kParagraph, kShape, kLink, kFolio}));
  // Now every item has an order and the list is sorted by it: shape 1, paragraph 2, folio 3, link
  // 4, run 5.
  story.links.back().paint_order = 4;
  EXPECT_EQ(kinds(Compile(story, false, true, plan)),
            (std::vector<MarginObjectKind>{kShape, kParagraph, kFolio, kLink, kTextRun}));
  // Repeated page-number runs the pages show themselves are not written.
  story.compiled = true;
  EXPECT_EQ(kinds(Compile(story, false, true, plan)).size(), 4u);
}

// The text is joined without a space, although the 3 pt gap between the runs would count as one in
// a centred line. Tracking is switched on here because the test reads observations, which must
// differ from run to run.
TEST(MarginStoryTest, FolioTextJoinsItsRunsWithOneObservationEach) {
  MarginStory story;
  story.folio = ParagraphOf({HeadRun("Page", 280.0, 302.0, 750.0), HeadRun("7", 305.0, 311.0, 750.0)});
  WordPlanHandle plan;
  // The body lies between 72 and 612 - 90: its centre is 297, the folio's 295.5.
  const CompiledMarginStory compiled = Compile(story, false, true, plan, true, 72.0, 90.0);
  EXPECT_EQ(compiled.folio_text, "Page7");
  ASSERT_EQ(compiled.folio_observations.size(), 2u);
  EXPECT_NE(compiled.folio_observations[0], compiled.folio_observations[1]);
  ASSERT_TRUE(compiled.folio_line.has_value());
  // 200 twips is 10 pt, the font size, not the 12 pt used for the centred header line.
  EXPECT_EQ(compiled.folio_line->line_height, 200u);
  EXPECT_EQ(compiled.folio_line->offset, 60u);  // 2 x 1.5 pt
  EXPECT_EQ(compiled.folio_line->negative, 1);
  EXPECT_EQ(compiled.folio_line->top, 0u);
  // The line holds the first run alone, while the joined text covers both.
  ASSERT_EQ(compiled.folio_line->runs.size(), 1u);
  EXPECT_EQ(compiled.folio_line->runs[0].run, &story.folio->runs[0]);
}

// "abc" and "xyz" whose glyphs interleave on one baseline.
layout::TextRun GlyphRun(std::string text, double origin) {
  layout::TextRun run = HeadRun(text, origin, origin + 15.0, 30.0);
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->origin = {origin, 38.2};
  geometry->baseline_point = {origin, 38.2};
  // Three glyphs, each 5 pt wide, starting at the origin: the last offset plus the last width
  // gives the 15 pt sum. These fields have to agree with each other and with the run's box.
  geometry->glyph_offsets = {0.0, 5.0, 10.0};
  geometry->glyph_count = 3;
  geometry->last_glyph_width = 5.0;
  geometry->glyph_width_sum = 15.0;
  geometry->effective_font_size = 10.0;
  run.source_geometry = geometry;
  return run;
}

TEST(MarginStoryTest, MarginParagraphsCompileToLinesOrBoxesWhenGlyphsOverlap) {
  MarginStory story;
  story.paragraphs.push_back(ParagraphOf({HeadRun("Chapter", 72.0, 110.0), HeadRun("One", 113.0, 132.0)}));
  // The first run's glyphs cover 400 to 415 and the second starts at 407, so "x" lies over "b" and
  // "c".
  story.paragraphs.push_back(ParagraphOf({GlyphRun("abc", 400.0), GlyphRun("xyz", 407.0)}));
  WordPlanHandle plan;
  const CompiledMarginStory compiled = Compile(story, false, true, plan);
  ASSERT_EQ(compiled.items.size(), 2u);
  const auto& whole = std::get<NaturalLayoutGroup>(compiled.items[0].payload);
  // Lines and text boxes exclude each other: two clear runs share one line, while two overlapping
  // runs get a box each.
  EXPECT_EQ(whole.overlapping, 0);
  ASSERT_EQ(whole.lines.size(), 1u);
  EXPECT_TRUE(whole.text_boxes.empty());
  const auto& overlapping = std::get<NaturalLayoutGroup>(compiled.items[1].payload);
  EXPECT_EQ(overlapping.overlapping, 1);
  EXPECT_EQ(overlapping.text_boxes.size(), 2u);
  EXPECT_TRUE(overlapping.lines.empty());
}

}  // namespace
}  // namespace nxpdf::docx
