#include "docx/measure/run_scalar_advances.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"

namespace nxpdf::docx {
namespace {

using Geometry = layout::TextRun::SourceGeometry;

// A run at x whose source glyphs have the given advances (without spacing)
// and a uniform spacing s: pens at 0, g0 + s, ...; visible advance to the
// end of the last glyph; baseline 50.
layout::TextRun SourceRun(const std::string& text, double x, const std::vector<double>& glyphs,
                          double s, const std::vector<double>& planned, double size = 10.0) {
  layout::TextRun run;
  run.text = text;
  run.font_family = "Sans";
  run.font_size = size;
  run.left = x;
  auto geometry = std::make_shared<Geometry>();
  double pen = 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    geometry->glyph_offsets.push_back(pen);
    pen += glyphs[i] + s;
    sum += glyphs[i];
  }
  geometry->glyph_count = glyphs.size();
  geometry->character_spacing = s;
  geometry->last_glyph_width = glyphs.back();
  geometry->glyph_width_sum = sum;
  geometry->extent = geometry->glyph_offsets.back() + glyphs.back();
  geometry->advance = geometry->extent + s;
  geometry->origin = {x, 50.0};
  geometry->baseline_point = {x, 50.0};
  geometry->effective_font_size = size;
  run.width = geometry->extent;
  run.source_geometry = geometry;
  docx::EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(planned);
  return run;
}

layout::TextRun FiveLetters(double s) {
  return SourceRun("abcde", 0.0, {5, 5, 5, 5, 5}, s, {5, 5, 5, 5, 5});
}

void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

TEST(RunScalarAdvances, SpacingModesShareTheUniformSpacing) {
  struct Case {
    const char* name;
    double spacing;
    std::int32_t mode;
    bool next;
    std::vector<double> shares;
  };
  const Case cases[] = {
      {"mode 2, 0.3", 0.3, 2, true, {0.3, 0.3, 0.3, 0.3, 0.3}},
      // Cumulative rounding to 1/20 pt: 0.35, 0.65, 1.0, 1.3, 1.65.
      {"mode 2, 0.33", 0.33, 2, true, {0.35, 0.3, 0.35, 0.3, 0.35}},
      {"mode 2, end of the range", 0.3, 2, false, {0.3, 0.3, 0.3, 0.3, 0.0}},
      {"mode 1 ignores positive spacing", 0.3, 1, true, {0, 0, 0, 0, 0}},
      {"mode 1 carries negative spacing", -0.3, 1, true, {-0.3, -0.3, -0.3, -0.3, -0.3}},
      {"mode 0", 0.3, 0, true, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = FiveLetters(c.spacing);
    // The next run follows at the letter spacing: no word gap.
    const auto next = SourceRun("fg", run.left + run.width + c.spacing, {5, 5}, c.spacing, {5, 5});
    const auto measured =
        MeasureRunScalarAdvances(run, nullptr, c.next ? &next : nullptr, false, c.mode, false, 0.0);
    ASSERT_TRUE(measured.has_value());
    ExpectValues(measured->spacing, c.shares);
    std::vector<double> advances;
    for (double share : c.shares) advances.push_back(5.0 + share);
    ExpectValues(measured->advances, advances);
    EXPECT_EQ(measured->residual, 0.0);
  }
}

TEST(RunScalarAdvances, SourceSpacesTakeTheirSourceAdvance) {
  // "a b": the source space is 4 pt, the Word space 2.8 pt.
  const auto run = SourceRun("a b", 0.0, {5, 4, 5}, 0.0, {5, 2.8, 5});
  const auto with = MeasureRunScalarAdvances(run, nullptr, nullptr, true, 0, false, 0.0);
  ASSERT_TRUE(with.has_value());
  ExpectValues(with->spacing, {0.0, 1.2, 0.0});
  ExpectValues(with->advances, {5.0, 4.0, 5.0});
  const auto without = MeasureRunScalarAdvances(run, nullptr, nullptr, false, 0, false, 0.0);
  ASSERT_TRUE(without.has_value());
  ExpectValues(without->advances, {5.0, 2.8, 5.0});
}

TEST(RunScalarAdvances, SourcePositionsCarryTheRoundingForward) {
  // Source advances 10.013 and 10; Word advances 10 and 10.
  const auto run = SourceRun("ab", 0.0, {10.013, 10.0}, 0.0, {10.0, 10.0});
  struct Case {
    const char* name;
    double residual;
    std::vector<double> spacing;
    double left_over;
  };
  const Case cases[] = {
      // t = round(0.013 x 20) / 20 = 0 twice; 0.013 is handed on.
      {"small difference stays in the totals", 0.0, {0.0, 0.0}, 0.013},
      // 0.033 rounds to 0.05 at the first scalar; 0.033 - 0.05 is left.
      {"incoming residual", 0.02, {0.05, 0.0}, -0.017},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto measured = MeasureRunScalarAdvances(run, nullptr, nullptr, false, 3, false, c.residual);
    ASSERT_TRUE(measured.has_value());
    ExpectValues(measured->spacing, c.spacing);
    EXPECT_NEAR(measured->residual, c.left_over, 1e-9);
  }
  EXPECT_FALSE(MeasureRunScalarAdvances(run, nullptr, nullptr, false, 3, false, 0.03).has_value());

  // A next run 1 pt on (below the word-gap threshold of 2): the last scalar
  // reaches it, 21.013 - 10.013 = 11 pt of source for 10 pt of Word advance.
  const auto next = SourceRun("cd", run.left + run.width + 1.0, {10, 10}, 0.0, {10, 10});
  const auto reaching = MeasureRunScalarAdvances(run, nullptr, &next, false, 3, false, 0.0);
  ASSERT_TRUE(reaching.has_value());
  ExpectValues(reaching->spacing, {0.0, 1.0});  // t = round(1.013 x 20) / 20
  ExpectValues(reaching->advances, {10.0, 11.0});
  EXPECT_NEAR(reaching->residual, 0.013, 1e-9);

  // With trailing spacing and no next run the last scalar also gets the
  // uniform spacing.
  const auto spaced = SourceRun("ab", 0.0, {10.0, 10.0}, 0.5, {10.0, 10.0});
  const auto trailing = MeasureRunScalarAdvances(spaced, nullptr, nullptr, false, 3, true, 0.0);
  ASSERT_TRUE(trailing.has_value());
  ExpectValues(trailing->spacing, {0.5, 0.5});
  const auto bare = MeasureRunScalarAdvances(spaced, nullptr, nullptr, false, 3, false, 0.0);
  ASSERT_TRUE(bare.has_value());
  ExpectValues(bare->spacing, {0.5, 0.0});
}

// Word holds 8.9664 pt as 9 pt: its em dash is 9 pt wide against the
// source's 8.9664, and its L (611 units) 5.499 against 5.4784704. Source
// positions take the difference back in twentieths of a point:
// round((8.9664 - 9) x 20) = -1, then round((14.4448704 - 14.499) x 20) = -1
// again, which leaves -0.0541296 + 0.05 for the next run. The uniform
// spacing is carried in source positions; modes 1 and 2 have no per-letter
// correction, and their advances do not match the source's as they stand.
TEST(RunScalarAdvances, SourcePositionsTakeBackWordsHalfPointSize) {
  const auto run = SourceRun("\xE2\x80\x94L", 0.0, {8.9664, 5.4784704}, 0.0, {9.0, 5.499}, 8.9664);
  const auto measured = MeasureRunScalarAdvances(run, nullptr, nullptr, false, 3, false, 0.0);
  ASSERT_TRUE(measured.has_value());
  ExpectValues(measured->spacing, {-0.05, 0.0});
  ExpectValues(measured->advances, {8.95, 5.499});
  EXPECT_NEAR(measured->residual, -0.0041296, 1e-9);

  const auto spaced = SourceRun("\xE2\x80\x94L", 0.0, {8.9664, 5.4784704}, 0.3, {9.0, 5.499}, 8.9664);
  EXPECT_DOUBLE_EQ(CarriedCharacterSpacing(spaced, 3), 0.3);
  EXPECT_EQ(CarriedCharacterSpacing(spaced, 2), 0.0);
}

TEST(RunScalarAdvances, UnusableRunsGiveNoMeasurement) {
  struct Case {
    const char* name;
    layout::TextRun run;
    std::int32_t mode;
  };
  auto count = FiveLetters(0.0);
  docx::EditWordState(count).target_advances = std::make_shared<const std::vector<double>>(std::vector<double>{5, 5});
  auto cut = SourceRun("ab\xC3", 0.0, {5, 5, 5}, 0.0, {5, 5, 5});
  auto none = FiveLetters(0.0);
  docx::EditWordState(none).target_advances.reset();
  auto size = FiveLetters(0.0);
  size.font_size = 0.0;
  auto far = SourceRun("ab", 0.0, {10.1, 10.0}, 0.0, {10.0, 10.0});  // 0.1 pt off
  const Case cases[] = {
      {"advance count differs", count, 0}, {"cut UTF-8 sequence", cut, 0},
      {"no planned advances", none, 2},    {"no size", size, 2},
      {"mode 3 off the source", far, 3},   {"unknown mode", FiveLetters(0.0), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(MeasureRunScalarAdvances(c.run, nullptr, nullptr, false, c.mode, false, 0.0));
  }
}

TEST(RunScalarAdvances, CarriedSpacingAndPlannedSpace) {
  struct Case {
    double spacing;
    std::int32_t mode;
    double carried;
  };
  const Case cases[] = {{0.3, 0, 0.0}, {0.3, 1, 0.0}, {-0.3, 1, -0.3}, {0.3, 2, 0.3}, {0.3, 3, 0.3}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(CarriedCharacterSpacing(FiveLetters(c.spacing), c.mode), c.carried) << c.mode;
  // Planned advances 0.1 pt off the source: nothing is carried.
  auto off = FiveLetters(0.3);
  docx::EditWordState(off).target_advances = std::make_shared<const std::vector<double>>(std::vector<double>(5, 5.1));
  EXPECT_EQ(CarriedCharacterSpacing(off, 2), 0.0);

  layout::TextRun run;
  run.font_size = 10.3;  // Word size 10.5 at character scale 0.98
  docx::EditWordState(run).target_space_advance_per_point = 0.25;
  EXPECT_NEAR(*PlannedSpaceAdvance(run), 0.98 * 10.5 * 0.25, 1e-12);
  docx::EditWordState(run).bound_target_space_advance = 2.5;
  EXPECT_NEAR(*PlannedSpaceAdvance(run), 0.98 * 2.5, 1e-12);
  docx::EditWordState(run).bound_target_space_advance.reset();
  docx::EditWordState(run).target_space_advance_per_point = 0.0;
  EXPECT_FALSE(PlannedSpaceAdvance(run).has_value());
  docx::EditWordState(run).target_space_advance_per_point = 0.25;
  run.source_horizontal_scale = 0.0;
  EXPECT_FALSE(PlannedSpaceAdvance(run).has_value());
}

TEST(RunScalarAdvances, WordGapFits) {
  // "ab" (5 pt glyphs, no spacing) from 0 to 10, then "cd" after the gap;
  // size 10, bound Word space 2.5 pt.
  auto pair = [](double gap) {
    auto previous = SourceRun("ab", 0.0, {5, 5}, 0.0, {5, 5});
    auto run = SourceRun("cd", 10.0 + gap, {5, 5}, 0.0, {5, 5});
    docx::EditWordState(run).bound_target_space_advance = 2.5;
    return std::make_pair(previous, run);
  };
  NaturalBudget exact_mode;
  exact_mode.spacing_mode = 3;
  NaturalBudget shortened = exact_mode;
  shortened.gap_run = 1;
  shortened.gap_extra = -0.1;
  NaturalBudget uniform;
  uniform.spacing_mode = 2;
  struct Case {
    const char* name;
    double gap;
    NaturalBudget budget;
    std::optional<std::uint64_t> key;
    bool bound;
    double residual;
    WordGapFit fit;
  };
  const Case cases[] = {
      // a = 3.03; t = round(0.53 x 20) = 11; u = 2.5 + 0.55; left over -0.02.
      {"exact", 3.03, exact_mode, std::nullopt, true, 0.0, {0.55, 3.05, -0.02, 1}},
      // a = 3.03 - 0.1; t = round(0.43 x 20) = 9.
      {"shortened gap", 3.03, shortened, 1, true, 0.0, {0.45, 2.95, -0.02, 1}},
      // Without the key the gap run cannot be told: no exact path, no extra.
      {"shortened gap, no key", 3.03, shortened, std::nullopt, true, 0.0, {0.55, 3.05, 0.0, 0}},
      {"residual too large", 3.03, exact_mode, std::nullopt, true, 0.03, {0.55, 3.05, 0.0, 0}},
      // Above max(3 x 10, 24): the space keeps its planned width.
      {"gap of 30.5", 30.5, exact_mode, std::nullopt, true, 0.0, {0.0, 2.5, 0.0, 0}},
      // Mode 2 without a bound space: base 5, the space stretched to 3.05.
      {"uniform mode", 3.03, uniform, std::nullopt, false, 0.0, {-1.95, 3.05, 0.0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [previous, run] = pair(c.gap);
    if (!c.bound) docx::EditWordState(run).bound_target_space_advance.reset();
    const WordGapFit fit = FitWordGapSpacing(run, &previous, c.gap, c.budget, c.key, c.residual);
    EXPECT_NEAR(fit.extra_spacing, c.fit.extra_spacing, 1e-9);
    EXPECT_NEAR(fit.space_advance, c.fit.space_advance, 1e-9);
    EXPECT_NEAR(fit.residual, c.fit.residual, 1e-9);
    EXPECT_EQ(fit.exact, c.fit.exact);
    if (c.residual == 0.0) {
      EXPECT_NEAR(WordGapSpaceAdvance(run, &previous, c.gap, c.budget, c.key), c.fit.space_advance,
                  1e-9);
    }
  }

  // The previous run's last spacing share already covers 0.3 pt of the gap.
  auto previous = SourceRun("ab", 0.0, {5, 5}, 0.3, {5, 5});
  auto run = SourceRun("cd", previous.width + 3.33, {5, 5}, 0.0, {5, 5});
  EXPECT_NEAR(GapSpaceAdvance(run, &previous, 3.33, uniform, std::nullopt), 3.05, 1e-9);
  EXPECT_NEAR(GapSpaceAdvance(run, nullptr, 3.33, uniform, std::nullopt), 3.35, 1e-9);
}

}  // namespace
}  // namespace nxpdf::docx
