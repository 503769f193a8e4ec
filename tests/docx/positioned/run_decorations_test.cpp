#include "docx/positioned/run_decorations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "docx/positioned/decoration_fixture.h"

namespace nxpdf::docx {
namespace {

using test::FilledRect;
using test::GlyphRun;
using test::StrokedLine;

constexpr layout::Rgb kBlack{0, 0, 0};
constexpr layout::Rgb kYellow{255, 255, 0};
constexpr layout::Rgb kGrey{128, 128, 128};

TEST(ConvertShapesToRunDecorations, StrokedLinesBecomeUnderlineOrStrike) {
  struct Case {
    const char* name;
    layout::Shape line;
    bool second_run;  // an identical run on another line the line also matches
    std::string text;
    bool underline;
    bool strike;
  };
  layout::Shape dashed = StrokedLine(100, 140, 201.5, 0.5, kBlack, 3);
  dashed.dash = {2.0, 1.0};
  const Case cases[] = {
      {"1.5 pt below the baseline", StrokedLine(100, 140, 201.5, 0.5, kBlack, 3), false, "word", true, false},
      {"4 pt above the baseline", StrokedLine(100, 140, 196.0, 0.5, kBlack, 3), false, "word", false, true},
      {"two runs match", StrokedLine(100, 140, 201.5, 0.5, kBlack, 3), true, "word", false, false},
      {"one character", StrokedLine(100, 140, 201.5, 0.5, kBlack, 3), false, "w", false, false},
      {"dashed", dashed, false, "word", false, false},
      {"line width 1.2", StrokedLine(100, 140, 201.5, 1.2, kBlack, 3), false, "word", false, false},
      {"grey line under black text", StrokedLine(100, 140, 201.5, 0.5, kGrey, 3), false, "word", false, false},
      {"4 pt below (more than 0.3 em)", StrokedLine(100, 140, 204.0, 0.5, kBlack, 3), false, "word", false, false},
  };
  for (const Case& test : cases) {
    layout::Page page;
    page.text_runs.push_back(GlyphRun(test.text, 100, 40, 200, 10, 2));
    // A run whose baseline lies 0.5 pt above the first one: the same line
    // is 2 pt under it, so it matches too.
    if (test.second_run) page.text_runs.push_back(GlyphRun(test.text, 100, 40, 199.5, 10, 4));
    page.shapes.push_back(test.line);
    ConvertShapesToRunDecorations(page);
    const bool converted = test.underline || test.strike;
    EXPECT_EQ(page.shapes.size(), converted ? 0u : 1u) << test.name;
    EXPECT_EQ(page.text_runs[0].underline, test.underline ? 1 : 0) << test.name;
    EXPECT_EQ(page.text_runs[0].strikethrough, test.strike ? 1 : 0) << test.name;
    if (test.second_run) {
      EXPECT_EQ(page.text_runs[1].underline, 0) << test.name;
    }
  }
}

// A standard face named without its program draws with no outlines to
// bound, so its runs have no ink box; the line under such a word is still
// the word's underline. A filled bar the text is painted over is the one
// case whose clearance needs the ink (the letters must not reach into it),
// and stays a shape.
TEST(ConvertShapesToRunDecorations, RunsWithoutKnownInkTakeTheLineUnderThem) {
  struct Case {
    const char* name;
    layout::Shape line;
    std::uint64_t run_order;
    bool underline;
  };
  const Case cases[] = {
      // A 1 pt stroke 1.25 pt under a 10 pt word as wide as the word.
      {"stroked line, painted before the word", StrokedLine(100, 140, 201.25, 1.0, kBlack, 1), 2, true},
      {"stroked line, painted after the word", StrokedLine(100, 140, 201.25, 1.0, kBlack, 3), 2, true},
      {"filled bar, painted after the word", FilledRect(100, 201.0, 40, 0.5, kBlack, 3), 2, true},
      {"filled bar, the word painted over it", FilledRect(100, 201.0, 40, 0.5, kBlack, 1), 2, false},
  };
  for (const Case& test : cases) {
    layout::Page page;
    layout::TextRun run = GlyphRun("HEADING", 100, 40, 200, 10, test.run_order);
    auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
    geometry->has_ink_box = false;
    geometry->ink_box = {};
    run.source_geometry = geometry;
    run.has_fill = true;
    page.text_runs.push_back(std::move(run));
    page.shapes.push_back(test.line);
    ConvertShapesToRunDecorations(page);
    EXPECT_EQ(page.text_runs[0].underline, test.underline ? 1 : 0) << test.name;
    EXPECT_EQ(page.shapes.size(), test.underline ? 0u : 1u) << test.name;
  }
}

// Two 10 pt runs on baseline 200 behind a 15 pt high rectangle from x 100 to
// 180; the runs' outer edges are `inset` inside the rectangle.
layout::Page HighlightPage(double inset, std::string font = "Helvetica") {
  layout::Page page;
  layout::Paragraph paragraph;
  paragraph.runs.push_back(GlyphRun("abc", 100 + inset, 40 - inset, 200, 10, 10, font));
  paragraph.runs.push_back(GlyphRun("def", 140, 40 - inset, 200, 10, 11, font));
  page.paragraphs.push_back(std::move(paragraph));
  page.shapes.push_back(FilledRect(100, 190, 80, 15, kYellow, 5));
  return page;
}

// Four 0.5 pt rectangles along the edges of the highlight.
void AddFrame(layout::Page& page, layout::Rgb last_side) {
  page.shapes.push_back(FilledRect(100, 190, 80, 0.5, kBlack, 1));
  page.shapes.push_back(FilledRect(100, 204.5, 80, 0.5, kBlack, 2));
  page.shapes.push_back(FilledRect(100, 190, 0.5, 15, kBlack, 3));
  page.shapes.push_back(FilledRect(179.5, 190, 0.5, 15, last_side, 4));
}

TEST(ConvertShapesToRunDecorations, HighlightShadesRowWhenItSpansTheRect) {
  struct Case {
    const char* name;
    double inset;
    bool shaded;
  };
  const Case cases[] = {{"0.8 pt inside", 0.8, true}, {"1.5 pt inside", 1.5, false}};
  for (const Case& test : cases) {
    layout::Page page = HighlightPage(test.inset);
    ConvertShapesToRunDecorations(page);
    EXPECT_EQ(page.shapes.size(), test.shaded ? 0u : 1u) << test.name;
    for (const layout::TextRun& run : page.paragraphs[0].runs) {
      EXPECT_EQ(run.has_shading, test.shaded ? 1 : 0) << test.name;
      if (test.shaded) {
        EXPECT_EQ(run.shading_color, kYellow) << test.name;
      }
      EXPECT_EQ(run.has_run_border, 0) << test.name;
    }
  }
}

TEST(ConvertShapesToRunDecorations, FrameAroundHighlight) {
  {
    layout::Page page = HighlightPage(0.8);
    AddFrame(page, kBlack);
    ConvertShapesToRunDecorations(page);
    EXPECT_TRUE(page.shapes.empty());
    for (const layout::TextRun& run : page.paragraphs[0].runs) {
      EXPECT_EQ(run.has_shading, 1);
      EXPECT_EQ(run.has_run_border, 1);
      EXPECT_EQ(run.run_border_color, kBlack);
      EXPECT_DOUBLE_EQ(run.run_border_width, 0.5);
      EXPECT_TRUE(run.decoration_shapes.empty());
    }
  }
  {
    // One grey side: the frame is not one border, so nothing changes.
    layout::Page page = HighlightPage(0.8);
    AddFrame(page, kGrey);
    ConvertShapesToRunDecorations(page);
    EXPECT_EQ(page.shapes.size(), 5u);
    for (const layout::TextRun& run : page.paragraphs[0].runs) {
      EXPECT_EQ(run.has_shading, 0);
      EXPECT_EQ(run.has_run_border, 0);
    }
  }
  {
    // Framed monospace code keeps its drawing on the leftmost run, in paint
    // order: the four sides (1..4), then the fill (5).
    layout::Page page = HighlightPage(0.8, "Courier");
    AddFrame(page, kBlack);
    ConvertShapesToRunDecorations(page);
    EXPECT_TRUE(page.shapes.empty());
    const auto& runs = page.paragraphs[0].runs;
    ASSERT_EQ(runs[0].decoration_shapes.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(runs[0].decoration_shapes[i]->paint_order, i + 1);
    EXPECT_TRUE(runs[1].decoration_shapes.empty());
    EXPECT_EQ(runs[0].has_shading, 0);
    EXPECT_EQ(runs[0].has_run_border, 0);
  }
}

TEST(ConvertBarToUnderline, RunsMustCoverTheBarEndToEndButForWordSpaces) {
  struct Case {
    const char* name;
    double gap;   // between the second and third run
    double lead;  // from the bar's left end to the first run
    bool underlined;
  };
  // 10 pt runs: a word space is up to half an em, 5 pt.
  const Case cases[] = {
      {"0.2 pt gap", 0.2, 0.0, true},
      {"0.3 pt gap", 0.3, 0.0, true},
      {"a word space between runs", 3.0, 0.0, true},
      {"a word space before the first run", 0.0, 2.5, true},
      {"a 6 pt gap between runs", 6.0, 0.0, false},
      {"a 6 pt stretch before the first run", 0.0, 6.0, false},
  };
  for (const Case& test : cases) {
    layout::Page page;
    page.text_runs.push_back(GlyphRun("ab", 100 + test.lead, 20 - test.lead, 200, 10, 2));
    page.text_runs.push_back(GlyphRun("cd", 120, 20, 200, 10, 3));
    page.text_runs.push_back(GlyphRun("ef", 140 + test.gap, 20 - test.gap, 200, 10, 4));
    // A 0.6 pt bar 2.5 pt under the baseline, below the descenders, painted
    // first.
    page.shapes.push_back(FilledRect(100, 202.5, 60, 0.6, kBlack, 1));
    ConvertShapesToRunDecorations(page);
    EXPECT_EQ(page.shapes.size(), test.underlined ? 0u : 1u) << test.name;
    for (const layout::TextRun& run : page.text_runs) EXPECT_EQ(run.underline, test.underlined ? 1 : 0) << test.name;
  }
}

// Filled bars through the middle of text are its strike-through, in the
// text's colour only; an underline bar of another colour keeps its colour.
TEST(ConvertBarToUnderline, BarsThroughTextStrikeItAndUnderlinesKeepTheirColour) {
  constexpr layout::Rgb kRed{255, 0, 0};
  struct Case {
    const char* name;
    double top;  // of the 0.7 pt bar; the runs' baseline is at 200, 10 pt
    layout::Rgb color;
    bool underline;
    bool strike;
    bool coloured_underline;
  };
  const Case cases[] = {
      {"3 pt above the baseline, the text's colour", 197.0, kBlack, false, true, false},
      {"3 pt above the baseline, red", 197.0, kRed, false, false, false},
      {"6 pt above the baseline (past half an em)", 194.0, kBlack, false, false, false},
      {"2.5 pt below the baseline, red", 202.5, kRed, true, false, true},
      {"2.5 pt below the baseline, the text's colour", 202.5, kBlack, true, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    layout::Page page;
    page.text_runs.push_back(GlyphRun("strike", 100, 30, 200, 10, 2));
    page.text_runs.push_back(GlyphRun("me", 132.5, 12, 200, 10, 3));
    page.shapes.push_back(FilledRect(100, test.top, 44.5, 0.7, test.color, 5));
    ConvertShapesToRunDecorations(page);
    const bool converted = test.underline || test.strike;
    EXPECT_EQ(page.shapes.size(), converted ? 0u : 1u);
    for (const layout::TextRun& run : page.text_runs) {
      EXPECT_EQ(run.underline, test.underline ? 1 : 0);
      EXPECT_EQ(run.strikethrough, test.strike ? 1 : 0);
      EXPECT_EQ(run.has_underline_color, test.coloured_underline ? 1 : 0);
      if (test.coloured_underline) {
        EXPECT_EQ(run.underline_color, kRed);
      }
    }
  }
}

// A bar reaches the letters whose middles it passes. 10 pt runs whose
// letters are 5 pt wide (equal shares of the run's width).
TEST(ConvertBarToUnderline, ABarTakesTheLettersItPassesAndMarksAtTheirEnds) {
  struct Case {
    const char* name;
    std::vector<layout::TextRun> runs;
    layout::Shape bar;
    std::vector<int> underline;
    std::vector<int> strike;
  };
  const Case cases[] = {
      // "are " ends 0.2 pt into a strike through "not": its last letter's
      // middle, 107.7, lies before the bar.
      {"a run ending a hair into the bar",
       {GlyphRun("are ", 90.2, 20, 200, 10, 2), GlyphRun("not", 110.1, 15, 200, 10, 3)},
       FilledRect(110.0, 197.0, 15.1, 0.7, kBlack, 5), {0, 0}, {0, 1}},
      // "page." 100..125, the bar under "page" only: the full stop follows.
      {"a full stop past the bar's end", {GlyphRun("page.", 100, 25, 200, 10, 2)},
       FilledRect(100, 202.5, 20, 0.6, kBlack, 1), {1}, {0}},
      {"a bracket before the bar's start", {GlyphRun("(page", 100, 25, 200, 10, 2)},
       FilledRect(105, 202.5, 20, 0.6, kBlack, 1), {1}, {0}},
      // The last letter of "pages" is no mark: the bar is not its underline.
      {"a letter past the bar's end", {GlyphRun("pages", 100, 25, 200, 10, 2)},
       FilledRect(100, 202.5, 20, 0.6, kBlack, 1), {0}, {0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    layout::Page page;
    page.text_runs = test.runs;
    page.shapes.push_back(test.bar);
    ConvertShapesToRunDecorations(page);
    const bool converted = std::ranges::any_of(test.underline, [](int u) { return u != 0; }) ||
                           std::ranges::any_of(test.strike, [](int s) { return s != 0; });
    EXPECT_EQ(page.shapes.size(), converted ? 0u : 1u);
    for (std::size_t i = 0; i < page.text_runs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(page.text_runs[i].underline, test.underline[i]);
      EXPECT_EQ(page.text_runs[i].strikethrough, test.strike[i]);
    }
  }
}

// A highlight with an underline and a strike bar inside it (the bars do not
// run along its edges, so they are no frame): the runs are shaded, struck
// and underlined, and all three shapes go.
TEST(ConvertShapesToRunDecorations, BarsInsideAHighlightAreNoFrame) {
  layout::Page page = HighlightPage(0.8);
  page.shapes.push_back(FilledRect(100, 202.0, 80, 0.96, kYellow, 20));  // 2 pt under the baseline
  page.shapes.push_back(FilledRect(100, 196.5, 80, 0.72, kBlack, 21));   // 3.5 pt above it
  // The runs end 0.8 pt inside the fill: the bars pass them by that much.
  ConvertShapesToRunDecorations(page);
  EXPECT_TRUE(page.shapes.empty());
  for (const layout::TextRun& run : page.paragraphs[0].runs) {
    EXPECT_EQ(run.has_shading, 1);
    EXPECT_EQ(run.has_run_border, 0);
    EXPECT_EQ(run.strikethrough, 1);
    EXPECT_EQ(run.underline, 1);
    EXPECT_EQ(run.has_underline_color, 1);
    EXPECT_EQ(run.underline_color, kYellow);
  }
}

TEST(ConvertBarToUnderline, StopsWhenTheBudgetIsSpent) {
  layout::Page page;
  page.text_runs.push_back(GlyphRun("ab", 100, 20, 200, 10, 2));
  page.text_runs.push_back(GlyphRun("cd", 120, 20, 200, 10, 3));
  const layout::Shape bar = FilledRect(100, 202.5, 40, 0.6, kBlack, 1);
  std::vector<layout::TextRun*> runs = CollectDecoratableRuns(page);
  WorkBudget short_budget(1);
  EXPECT_FALSE(ConvertBarToUnderline(bar, runs, short_budget));
  EXPECT_EQ(page.text_runs[0].underline, 0);
  WorkBudget enough(2);
  EXPECT_TRUE(ConvertBarToUnderline(bar, runs, enough));
  EXPECT_TRUE(enough.Exhausted());
  EXPECT_EQ(page.text_runs[1].underline, 1);
}

TEST(ConvertShapesToRunDecorations, PagesWithTooManyShapesAreLeftAlone) {
  layout::Page page;
  page.text_runs.push_back(GlyphRun("word", 100, 40, 200, 10, 2));
  page.shapes.push_back(StrokedLine(100, 140, 201.5, 0.5, kBlack, 3));
  for (int i = 0; i < 4096; ++i) page.shapes.push_back(FilledRect(0, 0, 1, 1, kGrey, 10 + i));
  ConvertShapesToRunDecorations(page);
  EXPECT_EQ(page.shapes.size(), 4097u);
  EXPECT_EQ(page.text_runs[0].underline, 0);
}

}  // namespace
}  // namespace nxpdf::docx
