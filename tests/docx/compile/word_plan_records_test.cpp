// Joining width plans recorded in parts: ids, shared font contexts,
// statistics and faults come out as one plan recording everything in order
// would have them. Expected values are worked out by hand from the records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "docx/compile/body_story_parts.h"
#include "docx/planning/placement/word_plan.h"

namespace nxpdf::docx {
namespace {

WordFontContext Context(const char* identity) {
  WordFontContext context;
  context.font_identity = identity;
  context.size = 20;
  return context;
}

// A group of `runs` runs (0-based members from `first_member`) with the
// given 1-based font context numbers.
void AddGroup(WordPlan& plan, const std::vector<std::uint32_t>& contexts) {
  plan.groups.emplace_back();
  for (const std::uint32_t context : contexts) {
    WidthRun& run = plan.runs.emplace_back();
    run.group_id = plan.groups.size();
    run.font_context = context;
    plan.groups.back().members.push_back(plan.runs.size() - 1);
  }
}

TEST(WordPlanRecords, PartsJoinAsOnePlanInOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> plan_contexts;
    std::vector<const char*> part_contexts;
    // The part's contexts 1 and 2 after joining.
    std::uint32_t first;
    std::uint32_t second;
    std::size_t joined_contexts;
  };
  const std::vector<Case> cases = {
      // The recorder pushes a context only when it differs from the last one.
      {"part starts with the plan's last context", {"a", "b"}, {"b", "c"}, 2, 3, 3},
      {"part starts with another context", {"a", "b"}, {"a", "c"}, 3, 4, 4},
      {"plan without contexts", {}, {"a", "c"}, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordPlan plan;
    for (const char* identity : c.plan_contexts) plan.font_contexts.push_back(Context(identity));
    AddGroup(plan, {0, 0});  // runs 1, 2
    AddGroup(plan, {0});     // run 3
    plan.solved_groups = 2;
    plan.statistics.per_character_runs = 3;
    plan.statistics.maximum_width_residual = 0.5;

    WordPlan part;
    for (const char* identity : c.part_contexts) part.font_contexts.push_back(Context(identity));
    AddGroup(part, {1, 2});  // joined: runs 4, 5 of group 3
    part.solved_groups = 1;
    part.statistics.per_character_runs = 2;
    part.statistics.maximum_width_residual = 0.25;
    part.statistics.maximum_source_scale_change = 7;
    part.unresolved_groups.push_back({1, 2, 100.0, 0.1, 0.0, 1, 0, {}});

    const WordPlanOffsets offsets = AppendWordPlanRecords(plan, std::move(part));
    EXPECT_EQ(offsets.groups, 2u);
    EXPECT_EQ(offsets.runs, 3u);
    ASSERT_EQ(plan.groups.size(), 3u);
    ASSERT_EQ(plan.runs.size(), 5u);
    EXPECT_EQ(plan.groups[2].members, (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(plan.runs[3].group_id, 3u);
    EXPECT_EQ(plan.runs[4].group_id, 3u);
    EXPECT_EQ(plan.runs[3].font_context, c.first);
    EXPECT_EQ(plan.runs[4].font_context, c.second);
    ASSERT_EQ(plan.font_contexts.size(), c.joined_contexts);
    EXPECT_EQ(FontContextOf(plan, plan.runs[4])->font_identity, "c");
    EXPECT_EQ(plan.solved_groups, 3u);
    EXPECT_EQ(plan.statistics.per_character_runs, 5u);
    EXPECT_EQ(plan.statistics.maximum_width_residual, 0.5);
    EXPECT_EQ(plan.statistics.maximum_source_scale_change, 7);
    ASSERT_EQ(plan.unresolved_groups.size(), 1u);
    EXPECT_EQ(plan.unresolved_groups[0].group_id, 3u);
  }
}

// A part that holds a fault leaves its groups unsolved, and every group
// after it stays unsolved too; the first fault message is the one reported.
TEST(WordPlanRecords, FaultsKeepLaterGroupsUnsolvedAndTheFirstMessage) {
  WordPlan plan;
  AddGroup(plan, {0});
  plan.solved_groups = 1;
  WordPlan faulty;
  AddGroup(faulty, {0});
  faulty.faults = 1;
  faulty.fault_message = "first";
  WordPlan later;
  AddGroup(later, {0});
  later.solved_groups = 1;
  later.faults = 1;
  later.fault_message = "second";
  AppendWordPlanRecords(plan, std::move(faulty));
  AppendWordPlanRecords(plan, std::move(later));
  EXPECT_EQ(plan.groups.size(), 3u);
  EXPECT_EQ(plan.solved_groups, 1u);
  EXPECT_EQ(plan.faults, 2u);
  EXPECT_EQ(plan.fault_message, "first");
  auto sealed = SealWordPlan(plan);
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(sealed.message(), "first");
}

// The constraints of a joined plan stay those of its last runs: a plan and
// a part that gave theirs back keep none; a plan that keeps its own (it
// reports) takes the part's after them, default ones standing for any the
// part gave back.
TEST(WordPlanRecords, JoinedConstraintsStayThoseOfTheirRuns) {
  const auto with_constraints = [](WordPlan& plan, std::uint64_t given_back, std::vector<double> widths) {
    plan.first_constraint = given_back;
    for (const double width : widths) plan.constraints.emplace_back().glyph_width = width;
  };
  struct Case {
    const char* name;
    std::uint64_t plan_given_back;
    std::vector<double> plan_widths;
    std::uint64_t part_given_back;
    std::vector<double> part_widths;
    std::uint64_t first_constraint;
    // Glyph widths of joined runs 1..5 (0: given back or default).
    std::vector<double> widths;
  };
  const std::vector<Case> cases = {
      {"both gave theirs back", 3, {}, 2, {}, 5, {0, 0, 0, 0, 0}},
      {"both keep theirs", 0, {1, 2, 3}, 0, {4, 5}, 0, {1, 2, 3, 4, 5}},
      {"the part gave back its first", 0, {1, 2, 3}, 1, {5}, 0, {1, 2, 3, 0, 5}},
      {"the plan gave back, the part keeps", 3, {}, 0, {4, 5}, 3, {0, 0, 0, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordPlan plan;
    AddGroup(plan, {0, 0, 0});
    plan.solved_groups = 1;
    with_constraints(plan, c.plan_given_back, c.plan_widths);
    WordPlan part;
    AddGroup(part, {0, 0});
    with_constraints(part, c.part_given_back, c.part_widths);
    AppendWordPlanRecords(plan, std::move(part));
    ASSERT_EQ(plan.runs.size(), 5u);
    EXPECT_EQ(plan.first_constraint, c.first_constraint);
    EXPECT_EQ(plan.first_constraint + plan.constraints.size(), 5u);
    for (std::uint64_t k = 0; k < 5; ++k) EXPECT_EQ(ConstraintOf(plan, k).glyph_width, c.widths[k]) << k;
  }
}

// Taking the records leaves a plan that records from id 1 again.
TEST(WordPlanRecords, TakingRecordsEmptiesThePlan) {
  WordPlan plan;
  AddGroup(plan, {0, 0});
  plan.solved_groups = 1;
  plan.faults = 1;
  WordPlanHandle taken = TakeWordPlanRecords(plan);
  EXPECT_EQ(taken->runs.size(), 2u);
  EXPECT_EQ(taken->solved_groups, 1u);
  EXPECT_EQ(taken->faults, 1u);
  EXPECT_TRUE(plan.runs.empty());
  EXPECT_TRUE(plan.groups.empty());
  EXPECT_EQ(plan.solved_groups, 0u);
  EXPECT_EQ(plan.faults, 0u);
  EXPECT_EQ(AddWidthGroup(plan, 10.0, std::nullopt), 1u);
}

// Every place a compiled block keeps a width run id moves with the plan;
// a run without one keeps none.
TEST(WordPlanRecords, ShiftingMovesEveryWidthRunIdOfABlock) {
  const auto run_with = [](std::uint64_t id) {
    NaturalTextRun run;
    run.width_run_id = id;
    return run;
  };
  CompiledStoryBlock block;
  NaturalFragment& fragment = block.containers.emplace_back().fragments.emplace_back();
  fragment.joining_run = run_with(1);
  fragment.label_runs.push_back(run_with(2));
  fragment.lines.emplace_back().runs = {run_with(3), run_with(0)};
  block.cell_table.emplace().cells.emplace_back().lines.emplace_back().runs.push_back(run_with(4));
  block.table_plan.emplace().cells.emplace_back().paragraphs.emplace_back().runs.push_back(run_with(5));
  block.table_box.emplace().plan.cells.emplace_back().paragraphs.emplace_back().runs.push_back(run_with(6));
  auto group = std::make_unique<NaturalLayoutGroup>();
  group->lines.emplace_back().runs.push_back(run_with(7));
  group->children.emplace_back().label_runs.push_back(run_with(8));
  group->text_boxes.emplace_back().natural_run = run_with(9);
  block.positioned_item = std::move(group);

  ShiftWidthRunIds(block, 100);
  EXPECT_EQ(fragment.joining_run->width_run_id, 101u);
  EXPECT_EQ(fragment.label_runs[0].width_run_id, 102u);
  EXPECT_EQ(fragment.lines[0].runs[0].width_run_id, 103u);
  EXPECT_EQ(fragment.lines[0].runs[1].width_run_id, 0u);
  EXPECT_EQ(block.cell_table->cells[0].lines[0].runs[0].width_run_id, 104u);
  EXPECT_EQ(block.table_plan->cells[0].paragraphs[0].runs[0].width_run_id, 105u);
  EXPECT_EQ(block.table_box->plan.cells[0].paragraphs[0].runs[0].width_run_id, 106u);
  const auto& shifted = *std::get<std::unique_ptr<NaturalLayoutGroup>>(block.positioned_item);
  EXPECT_EQ(shifted.lines[0].runs[0].width_run_id, 107u);
  EXPECT_EQ(shifted.children[0].label_runs[0].width_run_id, 108u);
  EXPECT_EQ(shifted.text_boxes[0].natural_run->width_run_id, 109u);

  CompiledStoryBlock boxed;
  auto box = std::make_unique<TextBoxItem>();
  box->natural_run = run_with(3);
  boxed.positioned_item = std::move(box);
  CompiledCellTable& table =
      *(std::get<std::unique_ptr<CompiledCellTable>>(
            block.positioned_item = std::make_unique<CompiledCellTable>()));
  table.cells.emplace_back().lines.emplace_back().runs.push_back(run_with(2));
  ShiftWidthRunIds(boxed, 10);
  ShiftWidthRunIds(block, 10);
  EXPECT_EQ(std::get<std::unique_ptr<TextBoxItem>>(boxed.positioned_item)->natural_run->width_run_id, 13u);
  EXPECT_EQ(table.cells[0].lines[0].runs[0].width_run_id, 12u);
}

}  // namespace
}  // namespace nxpdf::docx
