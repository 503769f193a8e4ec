#include "docx/planning/placement/word_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "docx/planning/font_passes/cjk_font_fixtures.h"
#include "docx/planning/natural/natural_text_run.h"

namespace nxpdf::docx {
namespace {

constexpr const char* kCheckFailure = "A planned text-width fit is unsolved, duplicated or missing";

layout::TextRun MakeRun(const char* text, double width) {
  layout::TextRun run;
  run.text = text;
  run.width = width;
  return run;
}

// A reporting plan keeps every run's constraint for the report.
WordPlanHandle NewPlan(bool reporting = false) {
  Document document;
  return CreateWordPlan(document, false, reporting);
}

TEST(WordPlanLifecycle, IdsStartAtOneAndEverySolvedRunIsClaimedOnce) {
  auto plan = NewPlan();
  EXPECT_EQ(AddWidthGroup(*plan, 40.0, 72.0), 1u);
  EXPECT_EQ(AddWidthGroup(*plan, 10.0, std::nullopt), 2u);
  std::uint64_t first = 99, second = 99;
  EXPECT_TRUE(RecordWidthRun(*plan, 1, MakeRun("Hello", 40.0), "Hello", 0.0, &first).empty());
  RecordWidthRun(*plan, 2, MakeRun("x", 10.0), "x", 0.0, &second);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  // A run without source geometry cannot be placed against the anchor.
  EXPECT_EQ(plan->groups[0].source_cursor, 72.0);

  ASSERT_EQ(SealWordPlan(*plan).message(), "");
  EXPECT_TRUE(IsWordPlanSealed(*plan));
  for (std::uint64_t id : {1u, 2u}) {
    const WidthFitCandidate* fit = ClaimPlannedWidthFit(*plan, id);
    ASSERT_NE(fit, nullptr) << id;
    EXPECT_EQ(fit->scale_percent, 100);
    EXPECT_EQ(fit->spacing_twips, 0);
  }
  EXPECT_EQ(CheckPlannedWidthFits(*plan).message(), "");
}

TEST(WordPlanLifecycle, MisusedClaimsAreCountedAndFailTheFinalCheck) {
  struct Case {
    const char* name;
    bool claim_before_seal;  // the group is not solved yet
    std::uint64_t claim_id;
    int claims;
  };
  const Case cases[] = {
      {"id 0", false, 0, 1},
      {"id past the last run", false, 2, 1},
      {"claim before the group is solved", true, 1, 1},
      {"second claim of one run", false, 1, 2},
  };
  for (const Case& c : cases) {
    auto plan = NewPlan();
    const auto group = AddWidthGroup(*plan, 20.0, std::nullopt);
    std::uint64_t id = 0;
    RecordWidthRun(*plan, group, MakeRun("ab", 20.0), "ab", 0.0, &id);
    if (c.claim_before_seal) {
      EXPECT_EQ(ClaimPlannedWidthFit(*plan, c.claim_id), nullptr) << c.name;
    } else {
      ASSERT_TRUE(SealWordPlan(*plan)) << c.name;
      const WidthFitCandidate* last = nullptr;
      for (int i = 0; i < c.claims; ++i) last = ClaimPlannedWidthFit(*plan, c.claim_id);
      EXPECT_EQ(last, nullptr) << c.name;
    }
    EXPECT_EQ(plan->faults, 1u) << c.name;
    std::string error;
    EXPECT_FALSE((error = CheckPlannedWidthFits(*plan).message()).empty()) << c.name;
    EXPECT_EQ(error, kCheckFailure) << c.name;
  }
}

TEST(WordPlanLifecycle, EmptyPlanSealsAndPassesTheCheck) {
  auto plan = NewPlan();
  EXPECT_TRUE(SealWordPlan(*plan));
  EXPECT_TRUE(CheckPlannedWidthFits(*plan));
  EXPECT_EQ(GetEmittedSourceTextTrace(*plan).value(), "");
}

TEST(WordPlanLifecycle, UnclaimedRunFailsTheCheck) {
  auto plan = NewPlan();
  RecordWidthRun(*plan, AddWidthGroup(*plan, 5.0, std::nullopt), MakeRun("a", 5.0), "a", 0.0, nullptr);
  ASSERT_TRUE(SealWordPlan(*plan));
  EXPECT_FALSE(CheckPlannedWidthFits(*plan));
}

TEST(WordPlanLifecycle, SealedPlanRefusesNewRecordsWithItsMessage) {
  // Each record asked of a sealed plan gets nothing and fails the final
  // check with its own message; the first refusal is the one reported.
  struct Case {
    const char* name;
    std::function<bool(WordPlan&, std::uint64_t)> refused;  // the call gave nothing
    std::string message;
  };
  const Case cases[] = {
      {"group", [](WordPlan& p, std::uint64_t) { return AddWidthGroup(p, 1.0, std::nullopt) == 0; },
       "Cannot add a width group after the Word plan is sealed"},
      {"run",
       [](WordPlan& p, std::uint64_t group) {
         std::uint64_t id = 7;
         return RecordWidthRun(p, group, MakeRun("a", 1.0), "a", 0.0, &id).empty() && id == 0;
       },
       "Cannot record a width run after the Word plan is sealed"},
      {"observation",
       [](WordPlan& p, std::uint64_t) { return RegisterSourceObservation(p, MakeRun("a", 1.0), "a") == 0; },
       "Cannot register a source observation after the Word plan is sealed"},
  };
  for (const Case& c : cases) {
    auto plan = NewPlan();
    const auto group = AddWidthGroup(*plan, 5.0, std::nullopt);
    ASSERT_TRUE(SealWordPlan(*plan)) << c.name;
    std::string error;
    ASSERT_EQ(CheckPlannedWidthFits(*plan).message(), "") << c.name;
    EXPECT_TRUE(c.refused(*plan, group)) << c.name;
    EXPECT_FALSE((error = CheckPlannedWidthFits(*plan).message()).empty()) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    // A later refusal does not replace the first message.
    EXPECT_EQ(AddWidthGroup(*plan, 1.0, std::nullopt), 0u) << c.name;
    EXPECT_FALSE((error = CheckPlannedWidthFits(*plan).message()).empty()) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(WordPlanLifecycle, RunIntoSolvedGroupIsAFaultAndAFailedSealKeepsThePlanOpen) {
  auto plan = NewPlan();
  const auto group = AddWidthGroup(*plan, 5.0, std::nullopt);
  ASSERT_TRUE(SolveWidthGroups(*plan));
  std::uint64_t id = 7;
  EXPECT_TRUE(RecordWidthRun(*plan, group, MakeRun("a", 5.0), "a", 0.0, &id).empty());
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(plan->runs.empty());
  RecordWidthRun(*plan, 0, MakeRun("a", 5.0), "a", 0.0, &id);  // group 0
  RecordWidthRun(*plan, 9, MakeRun("a", 5.0), "a", 0.0, &id);  // beyond the last group
  EXPECT_EQ(plan->faults, 3u);

  std::string error;
  EXPECT_FALSE((error = SealWordPlan(*plan).message()).empty());
  EXPECT_EQ(error, "A text-width group is invalid");
  EXPECT_FALSE(IsWordPlanSealed(*plan));
  EXPECT_EQ(AddWidthGroup(*plan, 1.0, std::nullopt), 2u);  // still recording
}

// --- Recording and solving over a real face --------------------------------

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// DejaVu Sans (2048 units per em) gives '*' and U+00A7 '§' an advance of
// 1024 units and '@' one of 2048: at 10 pt they are 5, 5 and 10 pt wide.
constexpr const char* kStar = "*";
constexpr const char* kSection = "\xC2\xA7";  // two bytes
constexpr const char* kAt = "@";

layout::SharedProgram ReadProgram(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// A document whose one page embeds DejaVu Sans under the runs' family name.
Document FaceDocument() {
  Document document;
  document.pages.emplace_back();
  layout::EmbeddedFont font;
  font.name = "DejaVu Sans";
  font.program = ReadProgram(kDejaVuSans);
  document.pages[0].embedded_fonts.push_back(font);
  return document;
}

struct RunShape {
  std::string text;
  double left = 0.0;
  double width = 0.0;
  std::vector<double> origins;  // source glyph origins; empty: none
  std::optional<double> letter_spacing;
};

// A 10 pt run in DejaVu Sans whose source text is its own text, placed at
// `left` with the given glyph origins.
layout::TextRun FacedRun(const RunShape& shape) {
  layout::TextRun run;
  run.text = shape.text;
  run.font_family = "DejaVu Sans";
  run.font_size = 10.0;
  run.left = shape.left;
  run.width = shape.width;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->glyph_offsets = shape.origins;
  geometry->glyph_count = layout::CountUtf8CodePoints(shape.text);
  geometry->character_spacing = shape.letter_spacing;
  geometry->origin = {shape.left, 20.0};
  geometry->baseline_point = {shape.left, 20.0};
  run.source_geometry = geometry;
  run.source_text = std::make_shared<const layout::TextRun::SourceText>(
      layout::TextRun::SourceText{0, 1, shape.text, run.font_family, shape.left, shape.width, geometry});
  return run;
}

class WordPlanRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    document_ = FaceDocument();
    plan_ = CreateWordPlan(document_, false);
  }
  Document document_;
  WordPlanHandle plan_;
};

struct SplitCase {
  const char* name;
  RunShape shape;
  std::optional<double> anchor;
  double target;
  std::vector<std::uint64_t> offsets;            // byte offsets of the splits
  std::vector<std::vector<double>> piece_advances;  // per width run
  std::vector<std::optional<double>> source_offsets;
  std::uint64_t internal = 0, terminal = 0, quantization = 0;
};

TEST_F(WordPlanRecording, SplitPathsCutAtTheHandCheckedByteOffsets) {
  const std::string star_section_at = std::string(kStar) + kSection + kAt;  // bytes 0, 1, 3
  const std::string section_star = std::string(kSection) + kStar;           // bytes 0, 2
  const SplitCase cases[] = {
      // Origins 0, 5.5, 12: the prefix "*§" fitted to 12 pt takes 20 twips per
      // glyph (5 + 1 pt each), so '§' would start at 6, not 5.5: 0.5 pt off,
      // beyond 0.025. Each glyph becomes a run at its origin: splits at the
      // starts of '§' (byte 1) and '@' (byte 3).
      {"internal glyph anchors",
       {star_section_at, 100.0, 22.0, {0.0, 5.5, 12.0}, 0.0},
       100.0,
       22.0,
       {1, 3},
       {{5.0}, {5.0}, {10.0}},
       {0.0, 5.5, 12.0},
       2, 0, 0},
      // The same run with its first origin at 0.001 pt: origins unusable, so
      // the last glyph alone is split off at its origin 12 (byte 3).
      {"first origin off zero",
       {star_section_at, 100.0, 22.0, {0.001, 5.5, 12.0}, 0.0},
       100.0,
       22.0,
       {3},
       {{5.0, 5.0}, {10.0}},
       {0.0, 12.0},
       0, 1, 0},
      // Origins 0 and 5 are exactly the advances: no glyph anchors; with a
      // letter spacing the last glyph is still placed on its own (byte 2,
      // after the two-byte '§').
      {"terminal glyph",
       {section_star, 50.0, 10.0, {0.0, 5.0}, 0.0},
       50.0,
       10.0,
       {2},
       {{5.0}, {5.0}},
       {0.0, 5.0},
       0, 1, 0},
      // Without a letter spacing the same run stays one run.
      {"exact origins stay one run",
       {section_star, 50.0, 10.0, {0.0, 5.0}, std::nullopt},
       50.0,
       10.0,
       {},
       {{5.0, 5.0}},
       {0.0},
       0, 0, 0},
      // Source glyphs 4.96 pt apart: "****" into 19.84 pt at scale 100 takes
      // -1 twip a glyph (4.95 pt), so the glyphs land 0.01, 0.02, 0.03 and
      // 0.04 pt early. No glyph is further off than a converged group lets
      // a run start be (0.05 pt), so the run is not cut.
      {"drift within the anchor tolerance stays one run",
       {"*****", 100.0, 24.8, {0.0, 4.96, 9.92, 14.88, 19.84}, std::nullopt},
       100.0,
       24.8,
       {},
       {{5.0, 5.0, 5.0, 5.0, 5.0}},
       {0.0},
       0, 0, 0},
      // No anchor: 5 + 5 pt into 10.07 pt. Every candidate scale and spacing
      // of two 5 pt glyphs lands on a multiple of 0.1 pt, so the lone run
      // misses by 0.07 and its last glyph ('*', byte 2) is split off.
      {"unanchored quantization",
       {section_star, 0.0, 10.07, {}, std::nullopt},
       std::nullopt,
       10.07,
       {2},
       {{5.0}, {5.0}},
       {std::nullopt, std::nullopt},
       0, 0, 1},
      // The same run anchored at its group's start and alone spanning the
      // group misses by the same 0.07: its last glyph is split off too, and
      // goes without an anchor.
      {"anchored run alone in its group",
       {section_star, 50.0, 10.07, {}, std::nullopt},
       50.0,
       10.07,
       {2},
       {{5.0}, {5.0}},
       {0.0, std::nullopt},
       0, 0, 1},
      // 10 pt into 10.1 pt converges alone: no split.
      {"unanchored run that fits",
       {section_star, 0.0, 10.1, {}, std::nullopt},
       std::nullopt,
       10.1,
       {},
       {{5.0, 5.0}},
       {std::nullopt},
       0, 0, 0},
  };
  for (const SplitCase& c : cases) {
    auto plan = CreateWordPlan(document_, false);
    const auto group = AddWidthGroup(*plan, c.target, c.anchor);
    std::uint64_t first = 0;
    const auto offsets = RecordWidthRun(*plan, group, FacedRun(c.shape), c.shape.text, 0.0, &first);
    EXPECT_EQ(offsets, c.offsets) << c.name;
    EXPECT_EQ(first, 1u) << c.name;
    ASSERT_EQ(plan->runs.size(), c.piece_advances.size()) << c.name;
    for (std::size_t k = 0; k < plan->runs.size(); ++k) {
      const WidthFitConstraint& constraint = ConstraintOf(*plan, k);
      EXPECT_EQ(constraint.glyph_advances, c.piece_advances[k]) << c.name << " piece " << k;
      EXPECT_EQ(constraint.characters, c.piece_advances[k].size()) << c.name << " piece " << k;
      EXPECT_EQ(constraint.source_offset, c.source_offsets[k]) << c.name << " piece " << k;
      EXPECT_EQ(constraint.preferred_scale, 100) << c.name;
    }
    EXPECT_EQ(plan->statistics.internal_glyph_anchor_splits, c.internal) << c.name;
    EXPECT_EQ(plan->statistics.terminal_glyph_splits, c.terminal) << c.name;
    EXPECT_EQ(plan->statistics.unanchored_quantization_splits, c.quantization) << c.name;
    EXPECT_EQ(plan->statistics.per_character_runs, 1u) << c.name;
  }
}

TEST_F(WordPlanRecording, RunsThatCannotHoldTheirGlyphsAreCutIntoWordsNotGlyphs) {
  // "**** ****" set with 1 pt of word spacing: the stars are 5 pt apart and
  // the space is 1 pt wider than its glyph, so the second word starts at
  // 20 + space + 1. No single scale and spacing can stretch the space alone,
  // so the run is cut: "****" holds at its origins, the space goes alone, and
  // "***" holds; the last glyph takes up whatever follows, as a terminal
  // glyph does. Four runs at byte offsets 4, 5 and 8 instead of nine glyphs.
  const std::string text = "**** ****";
  const double space = 651.0 / 2048.0 * 10.0;  // DejaVu Sans space, 10 pt
  const double second = 20.0 + space + 1.0;
  const std::vector<double> origins = {0.0, 5.0, 10.0, 15.0, 20.0, second, second + 5.0, second + 10.0,
                                       second + 15.0};
  const auto group = AddWidthGroup(*plan_, second + 20.0, 100.0);
  std::uint64_t first = 0;
  const auto offsets =
      RecordWidthRun(*plan_, group, FacedRun({text, 100.0, second + 20.0, origins, 0.0}), text, 0.0, &first);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{4, 5, 8}));
  EXPECT_EQ(first, 1u);
  ASSERT_EQ(plan_->runs.size(), 4u);
  const std::uint64_t characters[] = {4, 1, 3, 1};
  const double starts[] = {0.0, 20.0, second, second + 15.0};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(ConstraintOf(*plan_, k).characters, characters[k]) << k;
    EXPECT_EQ(ConstraintOf(*plan_, k).source_offset, starts[k]) << k;
    EXPECT_TRUE(ConstraintOf(*plan_, k).preserve_scale) << k;
  }
  EXPECT_NEAR(ConstraintOf(*plan_, 1).glyph_width, space, 0.02);
  EXPECT_EQ(plan_->statistics.internal_glyph_anchor_splits, 3u);
  EXPECT_EQ(plan_->statistics.terminal_glyph_splits, 0u);

  // Solved, the words keep their source scale and the space takes the extra
  // point (20 twips): every run starts at its anchor.
  ASSERT_EQ(SolveWidthGroups(*plan_).message(), "");
  EXPECT_EQ(plan_->statistics.unresolved_groups, 0u);
  EXPECT_EQ(plan_->runs[0].planned_fit.scale_percent, 100);
  EXPECT_EQ(plan_->runs[0].planned_fit.spacing_twips, 0);
  EXPECT_EQ(plan_->runs[2].planned_fit.scale_percent, 100);
  EXPECT_EQ(plan_->runs[2].planned_fit.spacing_twips, 0);
  EXPECT_LE(plan_->statistics.maximum_anchor_error, 0.05);
}

TEST_F(WordPlanRecording, ARunAloneInItsAnchoredGroupConvergesOnceSplit) {
  // "§*" (5 + 5 pt) anchored at 50 and spanning its 10.07 pt group: every
  // fit of the whole run lands on a multiple of 0.1 pt. Split, '§' takes
  // 5.05 pt (1 twip) and '*' the last 5.0 pt: 10.05, 0.02 short.
  const std::string text = std::string(kSection) + kStar;
  const auto group = AddWidthGroup(*plan_, 10.07, 50.0);
  RecordWidthRun(*plan_, group, FacedRun({text, 50.0, 10.07, {}, std::nullopt}), text, 0.0, nullptr);
  ASSERT_EQ(SolveWidthGroups(*plan_).message(), "");
  ASSERT_EQ(plan_->runs.size(), 2u);
  EXPECT_EQ(plan_->statistics.unresolved_groups, 0u);
  EXPECT_EQ(plan_->runs[0].planned_fit.scale_percent, 100);
  EXPECT_EQ(plan_->runs[0].planned_fit.spacing_twips, 1);
  EXPECT_EQ(plan_->runs[1].planned_fit.scale_percent, 100);
  EXPECT_EQ(plan_->runs[1].planned_fit.spacing_twips, 0);
  EXPECT_NEAR(plan_->statistics.maximum_width_residual, 0.02, 1e-9);
}

TEST_F(WordPlanRecording, AKernInsideAWordCutsOnlyAroundIt) {
  // "******" whose fourth star starts 0.5 pt late (a kern). One spacing
  // cannot widen the third star alone, so "**" holds, the third star takes
  // up the kern on its own (5.5 pt), "**" holds from the kerned star on and
  // the last star goes alone: cuts at bytes 2, 3 and 5, not at every glyph.
  const std::string text = "******";
  const std::vector<double> origins = {0.0, 5.0, 10.0, 15.5, 20.5, 25.5};
  const auto group = AddWidthGroup(*plan_, 30.5, 100.0);
  const auto offsets = RecordWidthRun(*plan_, group, FacedRun({text, 100.0, 30.5, origins, 0.0}), text, 0.0, nullptr);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{2, 3, 5}));
  ASSERT_EQ(plan_->runs.size(), 4u);
  EXPECT_EQ(ConstraintOf(*plan_, 0).glyph_advances, (std::vector<double>{5.0, 5.0}));
  EXPECT_EQ(ConstraintOf(*plan_, 2).glyph_advances, (std::vector<double>{5.0, 5.0}));
  EXPECT_EQ(ConstraintOf(*plan_, 2).source_offset, 15.5);
  EXPECT_EQ(ConstraintOf(*plan_, 3).source_offset, 25.5);
  ASSERT_EQ(SolveWidthGroups(*plan_).message(), "");
  EXPECT_EQ(plan_->statistics.unresolved_groups, 0u);
  // The lone third star: 5 pt + 10 twips reaches the kerned star.
  EXPECT_EQ(plan_->runs[1].planned_fit.spacing_twips, 10);
}

TEST_F(WordPlanRecording, GlyphRunsFillTheirAnchorsWhenSolved) {
  // The glyph runs of "*§@" at offsets 0, 5.5 and 12 in a 22 pt group:
  // '*' (5 pt) must reach 5.5: 10 twips; '§' (5 pt) must reach 12: 6.5 pt,
  // 30 twips; '@' (10 pt) fills the last 10 pt as it is.
  const std::string text = std::string(kStar) + kSection + kAt;
  const auto group = AddWidthGroup(*plan_, 22.0, 100.0);
  RecordWidthRun(*plan_, group, FacedRun({text, 100.0, 22.0, {0.0, 5.5, 12.0}, 0.0}), text, 0.0, nullptr);
  ASSERT_EQ(SolveWidthGroups(*plan_).message(), "");
  const std::pair<std::int32_t, std::int32_t> expected[] = {{100, 10}, {100, 30}, {100, 0}};
  ASSERT_EQ(plan_->runs.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(plan_->runs[k].planned_fit.scale_percent, expected[k].first) << k;
    EXPECT_EQ(plan_->runs[k].planned_fit.spacing_twips, expected[k].second) << k;
  }
  EXPECT_EQ(plan_->statistics.source_anchored_groups, 1u);
  EXPECT_EQ(plan_->statistics.unresolved_groups, 0u);
  EXPECT_EQ(plan_->statistics.source_scale_runs, 3u);
  EXPECT_EQ(plan_->statistics.changed_source_scale_runs, 0u);
  EXPECT_NEAR(plan_->statistics.maximum_anchor_error, 0.0, 1e-9);
}

TEST_F(WordPlanRecording, PreferredScaleSpacingAndOffsets) {
  struct Case {
    const char* name;
    double size;
    double horizontal_scale;
    double spacing;
    std::int32_t scale;
    std::int32_t spacing_twips;
  };
  // 10.3 pt is 21 half points: 10.3 x 200 / 21 = 98.1 gives 98; scales that
  // round to 0 or 601 fall back to 100. 0.8 pt of spacing is 16 twips.
  const Case cases[] = {{"10.3 pt", 10.3, 1.0, 0.0, 98, 0},
                        {"scale 0", 10.0, 0.002, 0.0, 100, 0},
                        {"scale 601", 10.0, 6.01, 0.0, 100, 0},
                        {"scale 600", 10.0, 6.0, 0.8, 600, 16}};
  for (const Case& c : cases) {
    auto plan = CreateWordPlan(document_, false);
    layout::TextRun run = FacedRun({kStar, 0.0, 5.0, {}, std::nullopt});
    run.font_size = c.size;
    run.source_horizontal_scale = c.horizontal_scale;
    RecordWidthRun(*plan, AddWidthGroup(*plan, 5.0, std::nullopt), run, kStar, c.spacing, nullptr);
    ASSERT_EQ(plan->runs.size(), 1u) << c.name;
    EXPECT_EQ(ConstraintOf(*plan, 0).preferred_scale, c.scale) << c.name;
    EXPECT_EQ(ConstraintOf(*plan, 0).preferred_spacing, c.spacing_twips) << c.name;
  }

  // An unmatched space in an anchored group sits where the previous run
  // ended: '*' at 100 (5 pt wide) leaves the cursor at 105, offset 5; the
  // cursor then moves to the space's own x.
  auto plan = CreateWordPlan(document_, false);
  const auto group = AddWidthGroup(*plan, 20.0, 100.0);
  RecordWidthRun(*plan, group, FacedRun({kStar, 100.0, 5.0, {0.0}, std::nullopt}), kStar, 0.0, nullptr);
  EXPECT_EQ(plan->groups[0].source_cursor, 105.0);
  // The run's text is "x"; the space written for it matches neither it nor
  // its source text.
  RecordWidthRun(*plan, group, FacedRun({"x", 108.0, 3.0, {0.0}, std::nullopt}), " ", 0.0, nullptr);
  ASSERT_EQ(plan->runs.size(), 2u);
  EXPECT_EQ(ConstraintOf(*plan, 1).source_offset, 5.0);
  EXPECT_TRUE(ConstraintOf(*plan, 1).whitespace);
  EXPECT_EQ(plan->groups[0].source_cursor, 108.0);

  // A second run of an unanchored group never takes the quantization split,
  // nor does a text with a TAB.
  plan = CreateWordPlan(document_, false);
  const std::string section_star = std::string(kSection) + kStar;
  const auto loose = AddWidthGroup(*plan, 20.14, std::nullopt);
  RecordWidthRun(*plan, loose, FacedRun({"x", 0.0, 5.0, {}, std::nullopt}), "x", 0.0, nullptr);
  EXPECT_TRUE(RecordWidthRun(*plan, loose, FacedRun({section_star, 0.0, 10.07, {}, std::nullopt}), section_star,
                             0.0, nullptr)
                  .empty());
  const std::string tabbed = std::string(kStar) + "\t" + kStar;
  EXPECT_TRUE(RecordWidthRun(*plan, AddWidthGroup(*plan, 10.07, std::nullopt),
                             FacedRun({tabbed, 0.0, 10.07, {}, std::nullopt}), tabbed, 0.0, nullptr)
                  .empty());
  EXPECT_EQ(plan->statistics.unanchored_quantization_splits, 0u);
}

// Full-width marks side by side, as a typesetter that compresses them sets
// them: "一。" then "。二" at 10 pt, the first "。" half an em (5 pt) wide, so
// the second run starts at 115. Word compresses that "。" itself (the
// settings ask it to), so the plan measures it 5 pt wide and needs no
// spacing; measured a full em it would get -100 twips, and Word would take
// the blank half away once more: the marks would overprint. A run that the
// source sets a full em after the mark keeps the mark's em.
TEST(WordPlanPunctuation, AMarkTheSourceCompressesAgainstTheNextIsPlannedCompressed) {
  const layout::SharedProgram program = testing::CjkFont("cjk_extra.ttf");
  if (program == nullptr) GTEST_SKIP() << "python3-fonttools is not installed";
  struct Case {
    const char* name;
    double second_left;
    std::int32_t spacing;  // of the first run's last glyph, twips
  };
  const Case cases[] = {{"compressed in the source", 115.0, 0}, {"a full em in the source", 120.0, 0},
                        {"wider than an em in the source", 125.0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    document.pages.emplace_back();
    layout::EmbeddedFont font;
    font.name = "Cjk Extra";
    font.program = program;
    document.pages[0].embedded_fonts.push_back(font);
    WordPlanHandle plan = CreateWordPlan(document, false);
    const auto faced = [](const std::string& text, double left) {
      layout::TextRun run = FacedRun({text, left, 20.0, {0.0, 10.0}, 0.0});
      run.font_family = "Cjk Extra";
      return run;
    };
    const std::string first = "\xE4\xB8\x80\xE3\x80\x82";   // 一。
    const std::string second = "\xE3\x80\x82\xE4\xB8\x81";  // 。丁
    const auto group = AddWidthGroup(*plan, c.second_left + 20.0 - 100.0, 100.0);
    RecordWidthRun(*plan, group, faced(first, 100.0), first, 0.0, nullptr);
    const std::size_t first_runs = plan->runs.size();
    RecordWidthRun(*plan, group, faced(second, c.second_left), second, 0.0, nullptr);
    ASSERT_EQ(SolveWidthGroups(*plan).message(), "");
    ASSERT_GE(first_runs, 1u);
    EXPECT_EQ(plan->runs[first_runs - 1].planned_fit.scale_percent, 100);
    EXPECT_EQ(plan->runs[first_runs - 1].planned_fit.spacing_twips, c.spacing);
  }
}

TEST(WordPlanSolving, ObservedAnchorsAreAcceptedOrDroppedForTheWholeGroup) {
  struct Case {
    const char* name;
    std::vector<double> sources;
    std::vector<std::optional<double>> targets;
    bool accepted;
    double correction;
  };
  const Case cases[] = {
      {"second run observed 0.3 pt later", {0.0, 10.0}, {std::nullopt, 10.3}, true, 0.3},
      {"first run observed 0.06 pt in", {0.0, 10.0}, {0.06, std::nullopt}, false, 0.0},
      {"observed anchors decreasing by 0.001", {0.0, 10.0}, {std::nullopt, -0.001}, false, 0.0},
  };
  for (const Case& c : cases) {
    auto plan = NewPlan(true);
    const auto group = AddWidthGroup(*plan, 20.0, 0.0);
    for (std::size_t k = 0; k < c.sources.size(); ++k) {
      RecordWidthRun(*plan, group, MakeRun("ab", 10.0), "ab", 0.0, nullptr);
      MutableConstraintOf(*plan, k)->source_offset = c.sources[k];
      MutableConstraintOf(*plan, k)->target_offset = c.targets[k];
    }
    ASSERT_TRUE(SolveWidthGroups(*plan)) << c.name;
    const auto& s = plan->statistics;
    EXPECT_EQ(s.observed_anchor_groups, c.accepted ? 1u : 0u) << c.name;
    EXPECT_EQ(s.rejected_anchor_groups, c.accepted ? 0u : 1u) << c.name;
    EXPECT_EQ(s.observed_anchor_records, c.accepted ? 1u : 0u) << c.name;
    EXPECT_NEAR(s.maximum_target_anchor_correction, c.correction, 1e-12) << c.name;
    for (const auto& run : plan->runs) {
      EXPECT_EQ(run.rejected_group_constraints, c.accepted ? 0 : 1) << c.name;
      if (!c.accepted) {
        EXPECT_FALSE(ConstraintOf(*plan, run).target_offset) << c.name;
      }
    }
  }

  // A group without runs is solved and counted nowhere; a second solve
  // solves nothing more.
  auto plan = NewPlan();
  AddWidthGroup(*plan, 10.0, 0.0);
  ASSERT_TRUE(SolveWidthGroups(*plan));
  ASSERT_TRUE(SolveWidthGroups(*plan));
  EXPECT_EQ(plan->solved_groups, 1u);
  EXPECT_EQ(plan->statistics.solved_groups_with_runs, 0u);
  EXPECT_EQ(plan->statistics.source_anchored_groups, 0u);
  EXPECT_TRUE(plan->unresolved_groups.empty());
}

// A plan held to the end of the document keeps of a solved run only what
// the writer claims: its constraint goes back once every group is solved,
// unless a report will print it. Runs recorded afterwards are counted on
// from where the given-back ones ended.
TEST(WordPlanSolving, SolvedConstraintsAreGivenBackUnlessTheyAreReported) {
  for (const bool reporting : {false, true}) {
    SCOPED_TRACE(reporting ? "reporting" : "not reporting");
    auto plan = NewPlan(reporting);
    const auto first = AddWidthGroup(*plan, 20.0, std::nullopt);
    RecordWidthRun(*plan, first, MakeRun("ab", 20.0), "ab", 0.0, nullptr);
    RecordWidthRun(*plan, first, MakeRun("c", 5.0), "c", 0.0, nullptr);
    // Without a face the box width is the glyph width: 20 for two
    // characters, 5 for one.
    EXPECT_EQ(ConstraintOf(*plan, 0).characters, 2u);
    EXPECT_EQ(ConstraintOf(*plan, 1).glyph_width, 5.0);
    ASSERT_TRUE(SolveWidthGroups(*plan));
    EXPECT_EQ(plan->constraints.size(), reporting ? 2u : 0u);
    EXPECT_EQ(ConstraintOf(*plan, 0).glyph_width, reporting ? 20.0 : 0.0);

    const auto second = AddWidthGroup(*plan, 12.0, std::nullopt);
    std::uint64_t id = 0;
    RecordWidthRun(*plan, second, MakeRun("def", 12.0), "def", 0.0, &id);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(ConstraintOf(*plan, 2).characters, 3u);
    EXPECT_EQ(ConstraintOf(*plan, 2).glyph_width, 12.0);
    ASSERT_TRUE(SealWordPlan(*plan));
    EXPECT_EQ(plan->constraints.size(), reporting ? 3u : 0u);
    // 20 + 5 points in a group of 20: the runs are narrowed alike; the
    // third one is its group's width and keeps its scale.
    for (std::uint64_t run = 1; run <= 3; ++run) ASSERT_NE(ClaimPlannedWidthFit(*plan, run), nullptr) << run;
    EXPECT_LT(plan->runs[0].planned_fit.scale_percent, 100);
    EXPECT_EQ(plan->runs[2].planned_fit.scale_percent, 100);
    EXPECT_EQ(plan->runs[2].planned_fit.spacing_twips, 0);
    EXPECT_TRUE(CheckPlannedWidthFits(*plan));
  }
}

TEST(WordPlanSolving, UnresolvedGroupsKeepTheirRawValues) {
  // Without a face the width is estimated from the run's box: an infinite
  // box width makes the constraint malformed, a NaN target makes the target
  // unusable. Both groups are solved, listed as unresolved and invalid, and
  // keep the raw numbers (the report prints them as null).
  auto plan = NewPlan(true);
  const auto wide = AddWidthGroup(*plan, 20.0, std::nullopt);
  RecordWidthRun(*plan, wide, MakeRun("ab", std::numeric_limits<double>::infinity()), "ab", 0.0, nullptr);
  const auto nan_target = AddWidthGroup(*plan, std::numeric_limits<double>::quiet_NaN(), std::nullopt);
  RecordWidthRun(*plan, nan_target, MakeRun("cd", 10.0), "cd", 0.0, nullptr);
  ASSERT_TRUE(SealWordPlan(*plan));
  ASSERT_EQ(plan->unresolved_groups.size(), 2u);
  EXPECT_EQ(plan->statistics.unresolved_groups, 2u);
  const UnresolvedWidthGroup& first = plan->unresolved_groups[0];
  EXPECT_EQ(first.group_id, 1u);
  EXPECT_EQ(first.valid, 0);
  EXPECT_EQ(first.target_width, 20.0);
  EXPECT_TRUE(std::isinf(ConstraintOf(*plan, 0).glyph_width));
  const UnresolvedWidthGroup& second = plan->unresolved_groups[1];
  EXPECT_EQ(second.group_id, 2u);
  EXPECT_TRUE(std::isnan(second.target_width));
  EXPECT_EQ(second.valid, 0);
  // Invalid groups keep their runs' preferred fits.
  EXPECT_EQ(second.fits.size(), 1u);
  EXPECT_EQ(plan->runs[1].planned_fit.scale_percent, 100);
  EXPECT_EQ(plan->statistics.estimated_runs, 2u);
  EXPECT_EQ(plan->statistics.missing_face_runs, 2u);
}

// Writes runs the way the DOCX writer does: each natural run claims its
// width run and one more per split offset.
struct FakeRunWriter {
  WordPlan& plan;
  std::vector<NaturalTextRun> runs;

  void Add(const layout::TextRun& run, double target, std::optional<double> anchor) {
    const auto group = AddWidthGroup(plan, target, anchor);
    runs.push_back(BuildNaturalTextRun(run, run.text, target, group, 0.0, plan, false, true, std::nullopt));
  }
  // Claims every planned fit once; returns how many claims found a fit.
  std::size_t WriteAll() {
    std::size_t found = 0;
    for (const auto& run : runs) {
      for (std::uint64_t k = 0; k <= run.split_offsets.size(); ++k) {
        if (ClaimPlannedWidthFit(plan, run.width_run_id + k) != nullptr) ++found;
      }
    }
    return found;
  }
};

TEST_F(WordPlanRecording, EveryFitIsClaimedOnceThroughTheRunWriter) {
  const std::string glyphs = std::string(kStar) + kSection + kAt;
  const std::string section_star = std::string(kSection) + kStar;
  FakeRunWriter writer{*plan_, {}};
  writer.Add(FacedRun({glyphs, 100.0, 22.0, {0.0, 5.5, 12.0}, 0.0}), 22.0, 100.0);  // 3 width runs
  writer.Add(FacedRun({section_star, 0.0, 10.07, {}, std::nullopt}), 10.07, std::nullopt);  // 2
  writer.Add(FacedRun({kAt, 40.0, 10.0, {0.0}, std::nullopt}), 10.0, 40.0);  // 1
  ASSERT_EQ(plan_->runs.size(), 6u);
  std::string error;
  ASSERT_EQ(SealWordPlan(*plan_).message(), "");
  EXPECT_EQ(writer.WriteAll(), 6u);
  EXPECT_EQ(CheckPlannedWidthFits(*plan_).message(), "");

  // Writing again claims every run a second time: each claim is a fault.
  EXPECT_EQ(writer.WriteAll(), 0u);
  EXPECT_FALSE((error = CheckPlannedWidthFits(*plan_).message()).empty());

  // A writer that forgets the last split piece leaves a run unclaimed.
  auto plan = CreateWordPlan(document_, false);
  FakeRunWriter forgetful{*plan, {}};
  forgetful.Add(FacedRun({glyphs, 100.0, 22.0, {0.0, 5.5, 12.0}, 0.0}), 22.0, 100.0);
  forgetful.runs[0].split_offsets.pop_back();
  ASSERT_TRUE(SealWordPlan(*plan));
  EXPECT_EQ(forgetful.WriteAll(), 2u);
  EXPECT_FALSE((error = CheckPlannedWidthFits(*plan).message()).empty());
  EXPECT_EQ(error, kCheckFailure);
}

TEST(WordPlanHelpers, ParagraphFlowsOnlyOnAnEnabledPlanWithAnEmptyReason) {
  PageFlowPlan plan;
  plan.paragraphReasons = {"", "fixed"};
  EXPECT_FALSE(IsParagraphFlowing(plan, 0));  // plan not enabled
  plan.enabled = true;
  EXPECT_TRUE(IsParagraphFlowing(plan, 0));
  EXPECT_FALSE(IsParagraphFlowing(plan, 1));
  EXPECT_FALSE(IsParagraphFlowing(plan, 2));
}

TEST(WordPlanHelpers, ClampedTwipsSpan) {
  struct Case {
    std::int64_t start, end;
    std::uint64_t span;
  };
  for (const Case& c : {Case{100, 340, 240}, Case{-50, 30, 30}, Case{300, 200, 0}, Case{-9, -1, 0}})
    EXPECT_EQ(ClampedTwipsSpan(c.start, c.end), c.span) << c.start << ".." << c.end;
}

}  // namespace
}  // namespace nxpdf::docx
