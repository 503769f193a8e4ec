#include "docx/plan/word_plan.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace nxpdf::docx {
namespace {

constexpr const char* kCheckFailure = "A planned text-width fit is unsolved, duplicated or missing";

layout::TextRun MakeRun(const char* text, double width) {
  layout::TextRun run;
  run.text = text;
  run.width = width;
  return run;
}

WordPlanHandle NewPlan() {
  Document document;
  return CreateWordPlan(document, false);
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
  EXPECT_EQ(plan->groups[0].source_cursor, 72.0 + 40.0);  // anchor, then past the run

  std::string error;
  ASSERT_TRUE(SealWordPlan(*plan, &error)) << error;
  EXPECT_TRUE(IsWordPlanSealed(*plan));
  for (std::uint64_t id : {1u, 2u}) {
    const WidthFitCandidate* fit = ClaimPlannedWidthFit(*plan, id);
    ASSERT_NE(fit, nullptr) << id;
    EXPECT_EQ(fit->scale_percent, 100);
    EXPECT_EQ(fit->spacing_twips, 0);
  }
  EXPECT_TRUE(CheckPlannedWidthFits(*plan, &error));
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
      ASSERT_TRUE(SealWordPlan(*plan, nullptr)) << c.name;
      const WidthFitCandidate* last = nullptr;
      for (int i = 0; i < c.claims; ++i) last = ClaimPlannedWidthFit(*plan, c.claim_id);
      EXPECT_EQ(last, nullptr) << c.name;
    }
    EXPECT_EQ(plan->faults, 1u) << c.name;
    std::string error;
    EXPECT_FALSE(CheckPlannedWidthFits(*plan, &error)) << c.name;
    EXPECT_EQ(error, kCheckFailure) << c.name;
  }
}

TEST(WordPlanLifecycle, EmptyPlanSealsAndPassesTheCheck) {
  auto plan = NewPlan();
  EXPECT_TRUE(SealWordPlan(*plan, nullptr));
  EXPECT_TRUE(CheckPlannedWidthFits(*plan, nullptr));
  EXPECT_EQ(GetEmittedSourceTextTrace(*plan), "");
}

TEST(WordPlanLifecycle, UnclaimedRunFailsTheCheck) {
  auto plan = NewPlan();
  RecordWidthRun(*plan, AddWidthGroup(*plan, 5.0, std::nullopt), MakeRun("a", 5.0), "a", 0.0, nullptr);
  ASSERT_TRUE(SealWordPlan(*plan, nullptr));
  EXPECT_FALSE(CheckPlannedWidthFits(*plan, nullptr));
}

TEST(WordPlanLifecycle, SealedPlanRefusesNewRecordsWithItsMessage) {
  auto plan = NewPlan();
  const auto group = AddWidthGroup(*plan, 5.0, std::nullopt);
  ASSERT_TRUE(SealWordPlan(*plan, nullptr));
  auto message_of = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const std::logic_error& e) {
      return e.what();
    }
    return "no exception";
  };
  EXPECT_EQ(message_of([&] { AddWidthGroup(*plan, 1.0, std::nullopt); }),
            "Cannot add a width group after the Word plan is sealed");
  EXPECT_EQ(message_of([&] { RecordWidthRun(*plan, group, MakeRun("a", 1.0), "a", 0.0, nullptr); }),
            "Cannot record a width run after the Word plan is sealed");
  EXPECT_EQ(message_of([&] { RegisterSourceObservation(*plan, MakeRun("a", 1.0), "a"); }),
            "Cannot register a source observation after the Word plan is sealed");
}

TEST(WordPlanLifecycle, RunIntoSolvedGroupIsAFaultAndAFailedSealKeepsThePlanOpen) {
  auto plan = NewPlan();
  const auto group = AddWidthGroup(*plan, 5.0, std::nullopt);
  ASSERT_TRUE(SolveWidthGroups(*plan, nullptr));
  std::uint64_t id = 7;
  EXPECT_TRUE(RecordWidthRun(*plan, group, MakeRun("a", 5.0), "a", 0.0, &id).empty());
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(plan->runs.empty());
  RecordWidthRun(*plan, 0, MakeRun("a", 5.0), "a", 0.0, &id);  // group 0
  RecordWidthRun(*plan, 9, MakeRun("a", 5.0), "a", 0.0, &id);  // beyond the last group
  EXPECT_EQ(plan->faults, 3u);

  std::string error;
  EXPECT_FALSE(SealWordPlan(*plan, &error));
  EXPECT_EQ(error, "A text-width group is invalid");
  EXPECT_FALSE(IsWordPlanSealed(*plan));
  EXPECT_EQ(AddWidthGroup(*plan, 1.0, std::nullopt), 2u);  // still recording
}

TEST(WordPlanHelpers, ParagraphFlowsOnlyOnAnEnabledPlanWithAnEmptyReason) {
  PageFlowPlan plan;
  plan.paragraphReasons = {"", "fixed"};
  EXPECT_FALSE(IsParagraphFlowing(plan, 0));  // plan not enabled
  plan.enabled = 1;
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
