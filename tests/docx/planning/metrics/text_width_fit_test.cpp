#include "docx/planning/metrics/text_width_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

WidthFitConstraint Fit(std::vector<double> advances, bool preserve = false,
                       std::optional<double> source_offset = std::nullopt) {
  WidthFitConstraint c;
  double sum = 0.0;
  for (double a : advances) sum += a;
  c.glyph_width = sum;
  c.characters = advances.size();
  c.glyph_advances = std::move(advances);
  c.preserve_scale = preserve;
  c.source_offset = source_offset;
  return c;
}

TEST(PredictFitCandidateWidth, ClampsEachGlyphAndMissesUncalibratedSamples) {
  // Advances 10 and 0.5 at spacing -20 twips (-1 pt): 9 + max(0, -0.5) = 9;
  // from the glyph width alone the second glyph's debt is not clamped: 10.5 - 2 = 8.5.
  WidthFitConstraint with_advances = Fit({10.0, 0.5});
  WidthFitConstraint without = with_advances;
  without.glyph_advances.clear();
  EXPECT_DOUBLE_EQ(PredictFitCandidateWidth(with_advances, {100, -20, 0}), 9.0);
  EXPECT_DOUBLE_EQ(PredictFitCandidateWidth(without, {100, -20, 0}), 8.5);
  // 90 % of 10.5 plus 2 x 10 twips = 9.45 + 1 = 10.45.
  EXPECT_DOUBLE_EQ(PredictFitCandidateWidth(with_advances, {90, 10, 0}), 10.45);

  WidthFitConstraint calibrated = Fit({5.0, 5.0});
  calibrated.calibrated_responses = {{100, 0, 10.3}};
  EXPECT_DOUBLE_EQ(PredictFitCandidateWidth(calibrated, {100, 0, 1}), 10.3);
  EXPECT_EQ(PredictFitCandidateWidth(calibrated, {101, 0, 1}), std::numeric_limits<double>::infinity());
}

struct ExpectedFit {
  std::int32_t scale;
  std::int32_t spacing;
  std::uint8_t calibrated;
};

struct GroupCase {
  const char* name;
  double target;
  std::vector<WidthFitConstraint> runs;
  std::vector<ExpectedFit> fits;
  double residual;
  double anchor_error;
  bool anchored;
};

// Every expected fit below was worked out by hand from the candidate rules:
// the fitting spacing floor((T - D x glyph width / 100) x 20 / characters)
// and its successor at each candidate scale D, a candidate within tolerance
// (0.025 pt, 0.05 pt for a preserved-scale last run) winning by scale
// distance when the scale is preserved, then by change cost.
std::vector<GroupCase> GroupCases() {
  std::vector<GroupCase> cases;
  {
    // 5 x 10 pt glyphs into 50 pt: scale 100, spacing 0 fits exactly.
    cases.push_back({"exact first pass", 50.0, {Fit({10, 10, 10, 10, 10})}, {{100, 0, 0}}, 0.0, 0.0, false});
  }
  {
    // Anchors 0, 20.5, 31 in a 40 pt group, each run's scale preserved.
    // Run 1 (3 x 6 pt) must reach 20.5: at scale 100 the spacings 16 and 17
    // give 20.40 and 20.55 (errors 0.10 and 0.05, beyond 0.025); scale 99
    // gives 17.82 + 3 x 18 / 20 = 20.52 (error 0.02) at scale distance 1,
    // the nearest scale within tolerance (98 gives 20.49 at distance 2).
    // Run 2 (2 x 5 pt) starts at 20.52 and must reach 31: 10.48 pt, so
    // spacing 5 at scale 100 gives 10.5 (error 0.02). Run 3 (3 x 3 pt)
    // starts at 31.02 and is last: 8.98 pt. At scale 100 spacing -1 takes
    // 0.05 pt from each glyph (8.85) and 0 overshoots; scale 101 with -1
    // gives 9.09 - 0.15 = 8.94, within the last run's 0.05 at distance 1
    // (98 with +1 gives 8.97 but at distance 2). Total 39.96: residual 0.04,
    // largest anchor error 0.02.
    cases.push_back({"three anchored runs",
                     40.0,
                     {Fit({6, 6, 6}, true, 0.0), Fit({5, 5}, true, 20.5), Fit({3, 3, 3}, true, 31.0)},
                     {{99, 18, 0}, {100, 5, 0}, {101, -1, 0}},
                     0.04,
                     0.02,
                     true});
  }
  {
    // Anchors 0 and 12 in a 24 pt group: run 1 (2 x 5 pt) needs 12 pt, spacing
    // 20 twips (1 pt per character) at its own scale; run 2 (3 x 4 pt) fills
    // the remaining 12 pt as it is.
    cases.push_back({"two anchored runs",
                     24.0,
                     {Fit({5, 5}, true, 0.0), Fit({4, 4, 4}, true, 12.0)},
                     {{100, 20, 0}, {100, 0, 0}},
                     0.0,
                     0.0,
                     true});
  }
  {
    // Advances 10 and 0.5 into 5 pt, no preferred scale kept. Scales 45..49
    // leave 0.055 pt or more. At scale 98 the fitting spacing -53 would turn
    // the second advance negative, so the bisection takes the largest spacing
    // that does not overshoot: the second glyph is clamped to 0 and
    // 9.8 + s / 20 <= 5 gives s = -96, exactly 5 pt (cost 9.6 + 0.21); scales
    // 99..102 need -98..-104 twips and cost more.
    cases.push_back({"bisection when advances turn negative", 5.0, {Fit({10.0, 0.5})}, {{98, -96, 0}}, 0.0, 0.0,
                     false});
  }
  {
    // 4 x 4 pt into 16.04 pt. Scale 99 with spacing 1 is exact (4 x 4.01),
    // yet with the scale preserved the preferred scale's 16.00 is within the
    // last run's 0.05 pt and wins.
    cases.push_back({"preserved scale within 0.05", 16.04, {Fit({4, 4, 4, 4}, true)}, {{100, 0, 0}}, 0.04, 0.0,
                     false});
    cases.push_back({"free scale takes the exact fit", 16.04, {Fit({4, 4, 4, 4}, false)}, {{99, 1, 0}}, 0.0, 0.0,
                     false});
  }
  {
    // Calibrated widths 10.3 (100, 0), 10.5 (100, 2 twips), 10.4 (101, 0).
    // 10.42 lies between 10.3 and 10.5: (100, 2) overshoots the last run,
    // (101, 0) is within 0.05 and is the calibrated fit. 10.6 lies outside
    // the calibrated range: the nominal candidates compete and scale 100
    // needs 6 twips for 2 characters (0.6 pt). Below it, 10.0 is the nominal
    // width itself.
    WidthFitConstraint calibrated = Fit({5.0, 5.0}, true);
    calibrated.calibrated_responses = {{100, 0, 10.3}, {100, 2, 10.5}, {101, 0, 10.4}};
    cases.push_back({"calibrated window inside", 10.42, {calibrated}, {{101, 0, 1}}, 0.02, 0.0, false});
    cases.push_back({"calibrated window above", 10.6, {calibrated}, {{100, 6, 0}}, 0.0, 0.0, false});
    cases.push_back({"calibrated window below", 10.0, {calibrated}, {{100, 0, 0}}, 0.0, 0.0, false});
  }
  return cases;
}

TEST(SolveTextWidthFit, GroupsFillTheirTargetAtTheirAnchors) {
  for (const GroupCase& c : GroupCases()) {
    const TextWidthFit fit = SolveTextWidthFit(c.target, c.runs, 8);
    ASSERT_EQ(fit.candidates.size(), c.fits.size()) << c.name;
    for (std::size_t i = 0; i < c.fits.size(); ++i) {
      EXPECT_EQ(fit.candidates[i].scale_percent, c.fits[i].scale) << c.name << " run " << i;
      EXPECT_EQ(fit.candidates[i].spacing_twips, c.fits[i].spacing) << c.name << " run " << i;
      EXPECT_EQ(fit.candidates[i].calibrated, c.fits[i].calibrated) << c.name << " run " << i;
    }
    EXPECT_TRUE(fit.valid) << c.name;
    EXPECT_TRUE(fit.converged) << c.name;
    EXPECT_EQ(fit.anchored, c.anchored) << c.name;
    EXPECT_NEAR(fit.residual, c.residual, 1e-9) << c.name;
    EXPECT_NEAR(fit.maximum_anchor_error, c.anchor_error, 1e-9) << c.name;
    EXPECT_LE(std::abs(fit.residual), 0.05) << c.name;
    // Converged on the first pass: refinement was not needed.
    EXPECT_EQ(fit.stop, kFitStopNotNeeded) << c.name;
    EXPECT_TRUE(fit.steps.empty()) << c.name;
    EXPECT_EQ(fit.passes, 0u) << c.name;
  }
}

TEST(SolveTextWidthFit, MalformedGroupsAreInvalidAndDisorderedAnchorsOnlyUnanchor) {
  struct Case {
    const char* name;
    double target;
    std::vector<WidthFitConstraint> runs;
    bool valid;
  };
  WidthFitConstraint duplicated = Fit({5.0, 5.0});
  duplicated.calibrated_responses = {{100, 0, 10.0}, {100, 0, 10.1}};
  WidthFitConstraint far_target = Fit({5.0, 5.0}, false, 0.0);
  far_target.target_offset = 4.5;
  WidthFitConstraint near_target = far_target;
  near_target.target_offset = 4.0;
  WidthFitConstraint target_without_source = Fit({5.0, 5.0});
  target_without_source.target_offset = 0.0;
  WidthFitConstraint wrong_sum = Fit({5.0, 5.0});
  wrong_sum.glyph_width = 10.01;
  WidthFitConstraint no_characters = Fit({});
  no_characters.glyph_width = 1.0;
  WidthFitConstraint spacing_out = Fit({5.0});
  spacing_out.preferred_spacing = 31681;
  WidthFitConstraint negative_advance = Fit({5.0, 0.0});
  negative_advance.glyph_advances[1] = -0.0001;
  negative_advance.glyph_width = 4.9999;
  const Case cases[] = {
      {"two samples at one scale and spacing", 10.0, {duplicated}, false},
      {"target offset 4.5 pt from its source offset", 10.0, {far_target}, false},
      {"target offset without source offset", 10.0, {target_without_source}, false},
      {"advances that do not sum to the glyph width", 10.0, {wrong_sum}, false},
      {"no characters", 10.0, {no_characters}, false},
      {"spacing beyond 31680 twips", 10.0, {spacing_out}, false},
      {"negative advance", 10.0, {negative_advance}, false},
      {"target not positive", 0.0, {Fit({5.0})}, false},
      {"target not finite", std::numeric_limits<double>::infinity(), {Fit({5.0})}, false},
      {"target offset exactly 4 pt away", 10.0, {near_target}, true},
  };
  for (const Case& c : cases) {
    const TextWidthFit fit = SolveTextWidthFit(c.target, c.runs, 8);
    EXPECT_EQ(fit.valid, c.valid) << c.name;
    EXPECT_EQ(fit.stop, kFitStopNotNeeded) << c.name;
    if (!c.valid) {
      EXPECT_FALSE(fit.converged || fit.anchored || fit.refined) << c.name;
      ASSERT_EQ(fit.candidates.size(), 1u) << c.name;
      EXPECT_EQ(fit.candidates[0].scale_percent, 100) << c.name;
      EXPECT_EQ(fit.measured_width, 0.0) << c.name;
    }
  }

  // Anchors 0, 6, 5: the decrease switches anchoring off; the group is still
  // solved by its runs' shares: 3 x 4 pt into 12 pt at scale 100, spacing 0.
  const std::vector<WidthFitConstraint> disordered = {Fit({4}, true, 0.0), Fit({4}, true, 6.0),
                                                      Fit({4}, true, 5.0)};
  const TextWidthFit fit = SolveTextWidthFit(12.0, disordered, 8);
  EXPECT_TRUE(fit.valid);
  EXPECT_TRUE(fit.converged);
  EXPECT_FALSE(fit.anchored);
  EXPECT_EQ(fit.maximum_anchor_error, 0.0);
  for (const auto& candidate : fit.candidates) EXPECT_EQ(candidate.spacing_twips, 0);
}

// A run whose only alternative is one calibrated sample 1 pt wider than its
// current one: each refinement pass can switch exactly one run.
WidthFitConstraint OneStepRun() {
  WidthFitConstraint c = Fit({1.0});
  c.calibrated_responses = {{100, 0, 1.0}, {101, 0, 2.0}};
  return c;
}

TextWidthFit UnconvergedFit(std::size_t runs, WidthFitCandidate candidate) {
  TextWidthFit fit;
  fit.candidates.assign(runs, candidate);
  fit.valid = true;
  return fit;
}

TEST(RefineTextWidthFit, StopsWithEachStopTextWithinItsBudget) {
  // Ten 1 pt runs into 100 pt: every pass switches the first unswitched run
  // to its 2 pt sample (ties keep the earliest run), 8 passes leave 82 pt:
  // 9 steps, "iteration_limit".
  {
    const std::vector<WidthFitConstraint> runs(10, OneStepRun());
    const TextWidthFit fit = RefineTextWidthFit(UnconvergedFit(10, {100, 0, 1}), 100.0, runs, 8);
    EXPECT_EQ(fit.stop, kFitStopIterationLimit);
    ASSERT_EQ(fit.steps.size(), 9u);
    EXPECT_EQ(fit.passes, 8u);
    for (std::uint64_t pass = 0; pass <= 8; ++pass) {
      EXPECT_EQ(fit.steps[pass].pass, pass);
      EXPECT_EQ(fit.steps[pass].changed_run, pass);
      EXPECT_EQ(fit.steps[pass].compensating_run, 0u);
      EXPECT_DOUBLE_EQ(fit.steps[pass].measured_width, 10.0 + static_cast<double>(pass));
      EXPECT_DOUBLE_EQ(fit.steps[pass].residual, 90.0 - static_cast<double>(pass));
    }
    EXPECT_TRUE(fit.refined);
    EXPECT_FALSE(fit.converged);
    EXPECT_LT(fit.measurements, 4096u);
    EXPECT_EQ(fit.candidates[7].scale_percent, 101);
    EXPECT_EQ(fit.candidates[8].scale_percent, 100);
  }
  // The same runs into 13 pt: three switches reach it exactly.
  {
    const std::vector<WidthFitConstraint> runs(10, OneStepRun());
    const TextWidthFit fit = RefineTextWidthFit(UnconvergedFit(10, {100, 0, 1}), 13.0, runs, 8);
    EXPECT_EQ(fit.stop, kFitStopConverged);
    EXPECT_TRUE(fit.converged);
    EXPECT_EQ(fit.steps.size(), 4u);
    EXPECT_EQ(fit.passes, 3u);
    EXPECT_DOUBLE_EQ(fit.residual, 0.0);
  }
  // A run without advances offers no candidate: the first pass finds nothing.
  {
    WidthFitConstraint bare;
    bare.glyph_width = 10.0;
    const std::vector<WidthFitConstraint> runs = {bare};
    const TextWidthFit fit = RefineTextWidthFit(UnconvergedFit(1, {100, 0, 0}), 10.3, runs, 8);
    EXPECT_EQ(fit.stop, kFitStopNoImprovingCandidate);
    ASSERT_EQ(fit.steps.size(), 1u);
    EXPECT_NEAR(fit.steps[0].residual, 0.3, 1e-12);
    EXPECT_EQ(fit.passes, 1u);
    EXPECT_EQ(fit.measurements, 1u);
    EXPECT_FALSE(fit.refined);
  }
  // 32769 runs: 65536 / 32769 = 1, clamped to a budget of 2 evaluations; the
  // first evaluation leaves nothing for the pass.
  {
    const std::vector<WidthFitConstraint> runs(32769, Fit({1.0}));
    const TextWidthFit fit = RefineTextWidthFit(UnconvergedFit(32769, {100, 0, 0}), 32770.0, runs, 8);
    EXPECT_EQ(fit.stop, kFitStopMeasurementLimit);
    EXPECT_EQ(fit.steps.size(), 1u);
    EXPECT_EQ(fit.measurements, 1u);
  }
  // A converged, an invalid and a zero pass limit leave the fit alone.
  {
    const std::vector<WidthFitConstraint> runs(10, OneStepRun());
    TextWidthFit converged = UnconvergedFit(10, {100, 0, 1});
    converged.converged = true;
    TextWidthFit invalid = UnconvergedFit(10, {100, 0, 1});
    invalid.valid = false;
    for (const auto& [fit, limit] : {std::pair{converged, 8}, std::pair{invalid, 8},
                                     std::pair{UnconvergedFit(10, {100, 0, 1}), 0}}) {
      const TextWidthFit out = RefineTextWidthFit(fit, 100.0, runs, limit);
      EXPECT_EQ(out.stop, kFitStopNotNeeded);
      EXPECT_EQ(out.measurements, 0u);
      EXPECT_TRUE(out.steps.empty());
    }
  }
}

// --- Profiled fit ---------------------------------------------------------

WordFontContext Context(const char* identity) {
  WordFontContext context;
  context.font_identity = std::string(64, identity[0]);
  context.size = 20;
  return context;
}

TEST(SolveProfiledTextWidthFit, ReachesAFixedPointOnTheLookedUpSamples) {
  // "ab" (2 x 5 pt) into 10.5 pt at its own scale: spacing 5 twips first.
  // The profile then says Word sets it at 10.5 pt with no spacing and at
  // 11 pt with 5 twips: the calibrated (100, 0) fits exactly, and the next
  // pass finds the same fit.
  const std::vector<WidthFitConstraint> runs = {Fit({5.0, 5.0}, true)};
  const std::vector<WidthFitContext> contexts = {{Context("a"), "ab"}};
  int lookups = 0;
  const auto lookup = [&](const WordFontContext&, std::string_view, const std::optional<WidthFitNeighbour>&,
                          const std::optional<WidthFitNeighbour>&) {
    ++lookups;
    return std::vector<CalibratedWidthSample>{{100, 0, 10.5}, {100, 5, 11.0}};
  };
  const ProfiledTextWidthFit result = SolveProfiledTextWidthFit(10.5, runs, contexts, true, lookup);
  EXPECT_TRUE(result.stable);
  EXPECT_TRUE(result.context_applied);
  EXPECT_EQ(result.context_iterations, 2u);
  EXPECT_EQ(lookups, 2);
  ASSERT_EQ(result.fit.candidates.size(), 1u);
  EXPECT_EQ(result.fit.candidates[0].scale_percent, 100);
  EXPECT_EQ(result.fit.candidates[0].spacing_twips, 0);
  EXPECT_EQ(result.fit.candidates[0].calibrated, 1);
  ASSERT_EQ(result.constraints.size(), 1u);
  EXPECT_EQ(result.constraints[0].calibrated_responses.size(), 2u);

  // Without context samples, or with a context list that does not match,
  // the first fit stands and nothing is looked up.
  lookups = 0;
  for (const auto& [has_samples, context_list] :
       {std::pair{false, contexts}, std::pair{true, std::vector<WidthFitContext>{}}}) {
    const ProfiledTextWidthFit plain = SolveProfiledTextWidthFit(10.5, runs, context_list, has_samples, lookup);
    EXPECT_EQ(plain.context_iterations, 0u);
    EXPECT_FALSE(plain.stable);
    EXPECT_EQ(plain.fit.candidates[0].spacing_twips, 5);
  }
  EXPECT_EQ(lookups, 0);
}

TEST(SolveProfiledTextWidthFit, AlternatingFitsFallBackToTheFirstFit) {
  // Odd lookups give 10.5 pt at (100, 0): the fit turns calibrated (100, 0).
  // Even lookups give 10.0 pt there, outside reach of 10.5: the fit goes back
  // to (100, 5). The third pass meets (100, 5) again.
  const std::vector<WidthFitConstraint> runs = {Fit({5.0, 5.0}, true)};
  const std::vector<WidthFitContext> contexts = {{Context("a"), "ab"}};
  int lookups = 0;
  const auto lookup = [&](const WordFontContext&, std::string_view, const std::optional<WidthFitNeighbour>&,
                          const std::optional<WidthFitNeighbour>&) {
    ++lookups;
    return std::vector<CalibratedWidthSample>{{100, 0, lookups % 2 == 1 ? 10.5 : 10.0}};
  };
  const ProfiledTextWidthFit result = SolveProfiledTextWidthFit(10.5, runs, contexts, true, lookup);
  EXPECT_FALSE(result.stable);
  EXPECT_FALSE(result.context_applied);
  EXPECT_EQ(result.context_iterations, 3u);
  EXPECT_EQ(result.fit.candidates[0].spacing_twips, 5);
  EXPECT_EQ(result.fit.candidates[0].calibrated, 0);
  EXPECT_TRUE(result.constraints[0].calibrated_responses.empty());
}

TEST(SolveProfiledTextWidthFit, NeighboursAndRunsTheProfileCannotServe) {
  // Runs: "aé" (plain), Hebrew "שלום" (needs shaping), "cd" (plain, its
  // context unknown to the profile), "xy" (plain). Widths 10 pt each at
  // (100, 0), 40 pt in all, so every fit stays (100, 0) and the first pass
  // is already the fixed point.
  std::vector<WidthFitConstraint> runs = {Fit({5.0, 5.0}), Fit({2.5, 2.5, 2.5, 2.5}), Fit({5.0, 5.0}),
                                          Fit({5.0, 5.0})};
  runs[1].calibrated_responses = {{100, 0, 10.0}};
  runs[2].calibrated_responses = {{100, 0, 10.0}};
  const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const std::vector<WidthFitContext> contexts = {
      {Context("a"), "a\xC3\xA9"}, {Context("h"), hebrew}, {Context("u"), "cd"}, {Context("x"), "xy"}};
  struct Seen {
    std::string text;
    std::optional<WidthFitNeighbour> before, after;
  };
  std::vector<Seen> seen;
  const auto lookup = [&](const WordFontContext& context, std::string_view text,
                          const std::optional<WidthFitNeighbour>& before,
                          const std::optional<WidthFitNeighbour>& after) {
    seen.push_back({std::string(text), before, after});
    if (context.font_identity[0] == 'u') return std::vector<CalibratedWidthSample>{};
    return std::vector<CalibratedWidthSample>{{100, 0, 10.0}};
  };
  const ProfiledTextWidthFit result = SolveProfiledTextWidthFit(40.0, runs, contexts, true, lookup);
  ASSERT_TRUE(result.stable);
  EXPECT_TRUE(result.context_applied);
  EXPECT_EQ(result.context_iterations, 1u);

  ASSERT_EQ(seen.size(), 3u);  // the Hebrew run is never looked up
  EXPECT_EQ(seen[0].text, "a\xC3\xA9");
  EXPECT_FALSE(seen[0].before);
  EXPECT_FALSE(seen[0].after);  // the shaped run is no neighbour
  EXPECT_EQ(seen[1].text, "cd");
  EXPECT_FALSE(seen[1].before);
  ASSERT_TRUE(seen[1].after);
  EXPECT_EQ(seen[1].after->touching_scalar, static_cast<std::uint32_t>('x'));
  EXPECT_EQ(seen[1].after->scale_percent, 100);
  EXPECT_EQ(seen[2].text, "xy");
  ASSERT_TRUE(seen[2].before);
  EXPECT_EQ(seen[2].before->touching_scalar, static_cast<std::uint32_t>('d'));
  EXPECT_EQ(seen[2].before->context.font_identity, std::string(64, 'u'));

  // The shaped run keeps its samples; the unknown context loses its own.
  EXPECT_EQ(result.constraints[1].calibrated_responses.size(), 1u);
  EXPECT_TRUE(result.constraints[2].calibrated_responses.empty());
  EXPECT_EQ(result.constraints[0].calibrated_responses.size(), 1u);

  // The last scalar of "aé" is U+00E9, found by stepping back over the
  // continuation byte.
  const std::vector<WidthFitCandidate> fits(4);
  const std::vector<WidthFitContext> pair = {{Context("a"), "a\xC3\xA9"}, {Context("b"), "b"}};
  const auto before = BuildWidthFitNeighbour(pair, fits, 1, true);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->touching_scalar, 0xE9u);
  EXPECT_FALSE(BuildWidthFitNeighbour(pair, fits, 0, true));
  EXPECT_FALSE(BuildWidthFitNeighbour(pair, fits, 1, false));
}

}  // namespace
}  // namespace nxpdf::docx
