#include "docx/plan/word_plan.h"

#include <algorithm>
#include <stdexcept>

namespace nxpdf::docx {

namespace {

constexpr const char* kInvalidGroup = "A text-width group is invalid";
constexpr const char* kUnclaimedFit = "A planned text-width fit is unsolved, duplicated or missing";

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

}  // namespace

WordPlanHandle CreateWordPlan(const Document& document, bool tracking) {
  auto plan = std::make_unique<WordPlan>();
  plan->tracking = tracking ? 1 : 0;
  plan->width_profile = document.width_profile;
  plan->layout_feedback = document.layout_feedback;
  if (tracking) plan->emission_tracker = CreateSourceTextEmissionTracker(*plan);
  return plan;
}

void DestroyWordPlan(WordPlanHandle& plan) { plan.reset(); }

std::uint64_t AddWidthGroup(WordPlan& plan, double target_width, std::optional<double> source_anchor) {
  if (plan.sealed) throw std::logic_error("Cannot add a width group after the Word plan is sealed");
  TextWidthGroup group;
  group.target_width = target_width;
  group.source_anchor = source_anchor;
  group.source_cursor = source_anchor.value_or(0.0);
  plan.groups.push_back(std::move(group));
  return plan.groups.size();
}

// Until the width-plan solver exists each piece is one width run whose fit
// is the identity (scale 100, spacing 0), so no split offsets are returned.
std::vector<std::uint64_t> RecordWidthRun(WordPlan& plan, std::uint64_t group_id,
                                          const layout::TextRun& run, std::string_view text,
                                          double /*spacing*/, std::uint64_t* first_run_id,
                                          std::optional<bool> /*complex_override*/) {
  if (plan.sealed) throw std::logic_error("Cannot record a width run after the Word plan is sealed");
  if (first_run_id) *first_run_id = 0;
  if (group_id == 0 || group_id > plan.groups.size() || group_id <= plan.solved_groups) {
    ++plan.faults;
    return {};
  }
  WidthRun width_run;
  width_run.group_id = group_id;
  width_run.text = std::string(text);
  width_run.requires_visible_observation =
      std::any_of(text.begin(), text.end(), [](char c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\r';
      })
          ? 1
          : 0;
  plan.runs.push_back(std::move(width_run));
  auto& group = plan.groups[group_id - 1];
  group.members.push_back(plan.runs.size() - 1);
  group.source_cursor += run.width;
  if (first_run_id) *first_run_id = plan.runs.size();
  return {};
}

bool SolveWidthGroups(WordPlan& plan, std::string* error) {
  if (plan.faults != 0) {
    SetError(error, kInvalidGroup);
    return false;
  }
  for (std::uint64_t id = plan.solved_groups + 1; id <= plan.groups.size(); ++id) {
    const auto& group = plan.groups[id - 1];
    for (auto member : group.members) plan.runs[member].planned_fit = WidthFitCandidate{};
    if (!group.members.empty()) ++plan.solved_groups_with_runs;
    if (group.source_anchor) ++plan.source_anchored_groups;
  }
  plan.solved_groups = plan.groups.size();
  return true;
}

bool SealWordPlan(WordPlan& plan, std::string* error) {
  if (plan.sealed) return true;
  if (!SolveWidthGroups(plan, error)) return false;
  plan.sealed = 1;
  return true;
}

bool IsWordPlanSealed(const WordPlan& plan) { return plan.sealed != 0; }

const WidthFitCandidate* ClaimPlannedWidthFit(WordPlan& plan, std::uint64_t run_id) {
  if (run_id == 0 || run_id > plan.runs.size()) {
    ++plan.faults;
    return nullptr;
  }
  auto& run = plan.runs[run_id - 1];
  if (run.group_id > plan.solved_groups || run.claimed) {
    ++plan.faults;
    return nullptr;
  }
  run.claimed = 1;
  return &run.planned_fit;
}

bool CheckPlannedWidthFits(const WordPlan& plan, std::string* error) {
  const bool all_claimed =
      std::all_of(plan.runs.begin(), plan.runs.end(), [](const WidthRun& r) { return r.claimed != 0; });
  if (plan.faults == 0 && plan.solved_groups == plan.groups.size() && all_claimed) return true;
  SetError(error, kUnclaimedFit);
  return false;
}

bool IsParagraphFlowing(const PageFlowPlan& plan, std::uint64_t paragraph_index) {
  return plan.enabled != 0 && paragraph_index < plan.paragraphReasons.size() &&
         plan.paragraphReasons[paragraph_index].empty();
}

std::uint64_t ClampedTwipsSpan(std::int64_t start, std::int64_t end) {
  start = std::max<std::int64_t>(start, 0);
  end = std::max<std::int64_t>(end, 0);
  return end > start ? static_cast<std::uint64_t>(end - start) : 0;
}

}  // namespace nxpdf::docx
