#include "docx/planning/feedback/line_corrections.h"
#include "docx/planning/placement/planner_font_queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "feedback_fixture.h"

namespace nxpdf::docx {
namespace {

using docx::test::InkedLine;
using docx::test::InkedRun;

const EmbeddedFontStyleKeys kArial = {fonts::FontStyleKey{0, 0, "Arial"}};

// Ink 8 pt above and `below` under a 10 pt baseline at 100: the minimum
// exact height at share 0.8 is max(8.05 / 0.8, (below + 0.05) / 0.2).
TEST(ApplyLineHeightControl, TakesWordsHeightOnlyWhenTheInkStillFits) {
  struct Case {
    const char* name;
    double below;     // 2.25 gives 11.5 pt, 2.36 gives 12.05 pt
    std::int32_t control;  // twips
    double block_height;
    bool applied;
  };
  const std::vector<Case> cases = {
      {"12 pt over a minimum of 11.5 in a 14 pt block", 2.25, 240, 14.0, true},
      {"12 pt under a minimum of 12.05 (241 twips)", 2.36, 240, 14.0, false},
      {"12 pt in an 11.9 pt block", 2.25, 240, 11.9, false},
      {"exactly the block's height", 2.25, 280, 14.0, true},
  };
  for (const Case& c : cases) {
    layout::Paragraph line = InkedLine(1, 100.0, 14.0, 8.0, c.below);
    WordLayoutFeedback feedback;
    feedback.line_height_controls[{0, 1, 0}] = c.control;
    double top = 50.0;
    double height = c.block_height;
    SavedLineHeights saved;
    ApplyLineHeightControl(top, height, line, feedback, kArial, saved);
    if (c.applied) {
      const double a = c.control / 20.0;
      // The baseline stays: the top moves down by (block - a) x 0.8.
      EXPECT_DOUBLE_EQ(top, 50.0 + (c.block_height - a) * 0.8) << c.name;
      EXPECT_EQ(height, a) << c.name;
      EXPECT_EQ(line.line_height, a) << c.name;
      ASSERT_EQ(saved.size(), 1u) << c.name;
      EXPECT_EQ(saved.begin()->second, 14.0) << c.name;
    } else {
      EXPECT_EQ(top, 50.0) << c.name;
      EXPECT_EQ(height, c.block_height) << c.name;
      EXPECT_EQ(line.line_height, 14.0) << c.name;
      EXPECT_TRUE(saved.empty()) << c.name;
    }
  }
  // The worked example: 14 pt block, 12 pt control, top down by 1.6 pt.
  layout::Paragraph line = InkedLine(1, 100.0, 14.0, 8.0, 2.25);
  WordLayoutFeedback feedback;
  feedback.line_height_controls[{0, 1, 0}] = 240;
  double top = 0.0;
  double height = 14.0;
  SavedLineHeights saved;
  ApplyLineHeightControl(top, height, line, feedback, kArial, saved);
  EXPECT_NEAR(top, 1.6, 1e-12);
  // A second control on the same line keeps the first saved height.
  feedback.line_height_controls[{0, 1, 0}] = 230;
  ApplyLineHeightControl(top, height, line, feedback, kArial, saved);
  EXPECT_EQ(line.line_height, 11.5);
  EXPECT_EQ(saved.at(&line), 14.0);
}

TEST(QuantizeLineCorrection, GridsAndLimits) {
  const std::vector<SourceLineKey> keys = {{0, 1, 0}, {0, 2, 0}};
  WordLayoutFeedback limited;
  for (const SourceLineKey& key : keys) limited.line_displacement_limits[key] = {-1.0, 1.0, -1.5, 1.5};
  WordLayoutFeedback one_limit;  // the second line has none
  one_limit.line_displacement_limits[keys[0]] = {-1.0, 1.0, -1.5, 1.5};
  const WordLayoutFeedback none;
  struct Case {
    const char* name;
    double median;
    std::vector<double> steps;
    const WordLayoutFeedback* feedback;
    FeedbackAxis axis;
    double expected;
  };
  const std::vector<Case> cases = {
      // round(2.4) = 2 twips against the displacement.
      {"no grid, no limits", 0.12, {}, &none, FeedbackAxis::kVertical, -0.1},
      {"halves away from zero", -0.125, {}, &none, FeedbackAxis::kVertical, 0.15},
      {"within half a 1 pt step", 0.3, {1.0}, &none, FeedbackAxis::kVertical, 0.0},
      {"past half a 1 pt step", 0.6, {1.0}, &none, FeedbackAxis::kVertical, -0.6},
      // 41 twips (2.05 pt) falls to 30 (1.5 pt): both neighbouring 0.5 pt
      // grid positions of 1.55 pt and above lie past 1.5.
      {"limits of 1.5 pt on a 0.5 pt grid", -2.05, {0.5}, &limited, FeedbackAxis::kVertical, 1.5},
      {"horizontal limits of 1 pt", -2.05, {0.5}, &limited, FeedbackAxis::kHorizontal, 1.0},
      {"inside the limits", -1.0, {0.5}, &limited, FeedbackAxis::kVertical, 1.0},
      {"limits without a grid", -1.0, {}, &limited, FeedbackAxis::kVertical, 0.0},
      {"a line without limits", -1.0, {0.5}, &one_limit, FeedbackAxis::kVertical, 0.0},
      {"far beyond 8 pt", 1e12, {0.5}, &limited, FeedbackAxis::kVertical, -1.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(QuantizeLineCorrection(c.median, c.steps, keys, *c.feedback, c.axis), c.expected) << c.name;
  }
}

// A paragraph of two lines from two source texts (operations 1 and 2), 14 pt
// apart, forced apart into one piece per line.
layout::Paragraph TwoLines() { return docx::test::TwoLineParagraph(114.0); }

TEST(LineCorrections, EveryLineMeasuredAndAgreeing) {
  Document empty;
  GlyphMetricsCacheHandle cache = CreateGlyphMetricsCache(empty, false);
  const layout::Paragraph paragraph = TwoLines();
  struct Case {
    const char* name;
    double first;
    double second;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      // Median of two: the upper middle, 0.12; round(2.4) = 2 twips.
      {"0.10 and 0.12 agree", 0.10, 0.12, -0.1},
      {"0.10 and 0.125 agree", 0.10, 0.125, -0.15},
      {"0.10 and 0.13 disagree", 0.10, 0.13, std::nullopt},
  };
  for (const Case& c : cases) {
    WordLayoutFeedback feedback;
    feedback.baseline_observations[{0, 1, 0}] = c.first;
    feedback.baseline_observations[{0, 2, 0}] = c.second;
    const auto correction = ComputeBaselineCorrection(paragraph, feedback, *cache);
    ASSERT_EQ(correction.has_value(), c.expected.has_value()) << c.name;
    if (!correction) continue;
    EXPECT_DOUBLE_EQ(correction->points, *c.expected) << c.name;
    EXPECT_EQ(correction->keys, (std::vector<SourceLineKey>{{0, 1, 0}, {0, 2, 0}})) << c.name;
  }

  WordLayoutFeedback one_line;
  one_line.baseline_observations[{0, 1, 0}] = 0.5;
  EXPECT_FALSE(ComputeBaselineCorrection(paragraph, one_line, *cache)) << "a line without observation";

  // Sideways the lines disagree (0.1 against 0.5); a locked line ends the
  // question with no move at all.
  WordLayoutFeedback sideways;
  sideways.horizontal_observations[{0, 1, 0}] = 0.1;
  sideways.horizontal_observations[{0, 2, 0}] = 0.5;
  EXPECT_FALSE(ComputeHorizontalCorrection(paragraph, sideways, *cache));
  sideways.lock_x_keys.insert({0, 2, 0});
  const auto locked = ComputeHorizontalCorrection(paragraph, sideways, *cache);
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->points, 0.0);
  EXPECT_EQ(locked->keys.size(), 2u);
  // The vertical axis does not look at the lock.
  sideways.baseline_observations = {{{0, 1, 0}, 1.0}, {{0, 2, 0}, 1.0}};
  EXPECT_DOUBLE_EQ(ComputeBaselineCorrection(paragraph, sideways, *cache)->points, -1.0);

  // Position grids are given, but the runs' font has none (it has no Word
  // font context here): no correction for the paragraph.
  WordLayoutFeedback gridded;
  gridded.baseline_observations = {{{0, 1, 0}, 1.0}, {{0, 2, 0}, 1.0}};
  gridded.position_grids[{std::string(64, 'a'), 0, 0, 20}] = {0.5, 0.5};
  EXPECT_FALSE(ComputeBaselineCorrection(paragraph, gridded, *cache));
  EXPECT_FALSE(CollectPositionGridSteps(paragraph, gridded, *cache, FeedbackAxis::kVertical, {}));
  EXPECT_EQ(CollectPositionGridSteps(paragraph, WordLayoutFeedback{}, *cache, FeedbackAxis::kVertical, {}),
            std::vector<double>{});

  layout::Paragraph labelled = paragraph;
  labelled.label_runs.push_back(paragraph.runs.front());
  EXPECT_FALSE(ComputeBaselineCorrection(labelled, sideways, *cache));
  DestroyGlyphMetricsCache(cache);
}

}  // namespace
}  // namespace nxpdf::docx
