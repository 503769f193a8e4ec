#include "docx/planning/feedback/line_feedback.h"

#include <gtest/gtest.h>

#include <vector>

#include "docx/measure/paragraph_lines.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "feedback_fixture.h"

namespace nxpdf::docx {
namespace {

using docx::test::InkedLine;

// One page whose body flows as one story (not reflowed), its paragraphs in
// one container of column 0.
Document StoryDocument(std::vector<layout::Paragraph> paragraphs) {
  Document document;
  docx::test::EmbedArial(document.pages.emplace_back());
  document.page_flow_plans.emplace_back();
  auto& container = document.document_flow.text_containers.emplace_back();
  for (layout::Paragraph& paragraph : paragraphs) container.push_back({0, std::move(paragraph), 0, 0, std::nullopt});
  return document;
}

std::optional<StoryParagraphGeometry>& Geometry(Document& document, std::size_t i) {
  return document.document_flow.text_containers[0][i].geometry;
}

Document Apply(Document document, const WordLayoutFeedback& feedback) {
  document.layout_feedback = std::make_shared<WordLayoutFeedback>(feedback);
  return ApplyLineFeedback(std::move(document));
}

// A line at baseline 100 with a 14 pt pitch starts at 100 - 11.2 = 88.8.
// Word put it 1 pt low: the correction is -1 pt and the line goes up by
// that much.
TEST(ApplyLineFeedback, MovesAMeasuredLineAgainstItsDisplacement) {
  WordLayoutFeedback low;
  low.baseline_observations[{0, 1, 0}] = 1.0;
  Document document = Apply(StoryDocument({InkedLine(1, 100.0, 14.0)}), low);
  const PaginationConstraints& result = document.pagination_constraints;
  EXPECT_TRUE(result.feedback_position_converged);
  EXPECT_EQ(result.feedback_samples, 1u);
  EXPECT_EQ(result.feedback_applied_lines, 1u);
  EXPECT_EQ(result.maximum_feedback_baseline_correction_points, 1.0);
  EXPECT_EQ(result.feedback_incompatible_paragraphs, 0u);
  ASSERT_TRUE(Geometry(document, 0));
  EXPECT_NEAR(Geometry(document, 0)->top, 87.8, 1e-9);
  EXPECT_NEAR(Geometry(document, 0)->height, 14.0, 1e-9);
  EXPECT_EQ(document.document_flow.top_margin, 0.0);

  // With the story's top inset at 88.5 the line would start above it: the
  // inset comes down to the line, in whole twips (88.5 - 0.7).
  Document inset = StoryDocument({InkedLine(1, 100.0, 14.0)});
  inset.document_flow.top_margin = 88.5;
  inset = Apply(std::move(inset), low);
  EXPECT_NEAR(inset.document_flow.top_margin, 87.8, 1e-9);

  // Word put it 0.3 pt high: 6 twips down.
  WordLayoutFeedback high;
  high.baseline_observations[{0, 1, 0}] = -0.3;
  Document raised = Apply(StoryDocument({InkedLine(1, 100.0, 14.0)}), high);
  EXPECT_NEAR(Geometry(raised, 0)->top, 89.1, 1e-9);
}

TEST(ApplyLineFeedback, NothingToApply) {
  // Only sideways observations: the feedback is not applied at all.
  WordLayoutFeedback sideways;
  sideways.horizontal_observations[{0, 1, 0}] = 0.5;
  Document document = Apply(StoryDocument({InkedLine(1, 100.0, 14.0)}), sideways);
  EXPECT_FALSE(Geometry(document, 0));
  EXPECT_FALSE(document.pagination_constraints.feedback_position_converged);
  EXPECT_EQ(document.pagination_constraints.feedback_applied_lines, 0u);

  // A line measured exactly where the source has it: nothing moves, and
  // the geometry that was empty stays empty.
  WordLayoutFeedback exact;
  exact.baseline_observations[{0, 1, 0}] = 0.0;
  Document still = Apply(StoryDocument({InkedLine(1, 100.0, 14.0)}), exact);
  EXPECT_TRUE(still.pagination_constraints.feedback_position_converged);
  EXPECT_EQ(still.pagination_constraints.feedback_applied_lines, 0u);
  EXPECT_FALSE(Geometry(still, 0));
}

// Two lines on the 14 pt pitch (baselines 100 and 114) written as one
// paragraph: one block, and its lines were measured 0.03 pt apart.
TEST(ApplyLineFeedback, DisagreeingLinesOfOneBlockAreIncompatible) {
  const layout::Paragraph two = docx::test::TwoLineParagraph(114.0);
  WordLayoutFeedback feedback;
  feedback.baseline_observations[{0, 1, 0}] = 0.10;
  feedback.baseline_observations[{0, 2, 0}] = 0.13;
  Document document = Apply(StoryDocument({two}), feedback);
  const PaginationConstraints& result = document.pagination_constraints;
  EXPECT_EQ(result.feedback_incompatible_paragraphs, 1u);
  EXPECT_EQ(result.feedback_position_variables, 1u);
  EXPECT_EQ(result.feedback_applied_lines, 0u);
  EXPECT_TRUE(result.feedback_position_converged);
}

// A line height control of 12 pt is granted to the second line (minimum
// 11.5 pt) and then the solve fails: a displacement of 5 pt (no file may
// carry one) asks for a 100 twip move, past the 80 twips the position
// solver takes. Every change is rolled back.
TEST(ApplyLineFeedback, UnconvergedSolveRestoresEveryHeight) {
  WordLayoutFeedback feedback;
  feedback.baseline_observations[{0, 1, 0}] = 5.0;
  feedback.baseline_observations[{0, 2, 0}] = 0.0;
  feedback.line_height_controls[{0, 2, 0}] = 240;
  layout::Paragraph second = InkedLine(2, 130.0, 14.0, 8.0, 2.25);
  Document document = Apply(StoryDocument({InkedLine(1, 100.0, 14.0), second}), feedback);
  EXPECT_FALSE(document.pagination_constraints.feedback_position_converged);
  EXPECT_EQ(document.document_flow.text_containers[0][1].paragraph->line_height, 14.0);
  EXPECT_FALSE(Geometry(document, 0));
  EXPECT_FALSE(Geometry(document, 1));

  // Without the impossible move the control holds: 12 pt.
  feedback.baseline_observations[{0, 1, 0}] = 0.0;
  Document granted = Apply(StoryDocument({InkedLine(1, 100.0, 14.0), second}), feedback);
  EXPECT_TRUE(granted.pagination_constraints.feedback_position_converged);
  EXPECT_EQ(granted.document_flow.text_containers[0][1].paragraph->line_height, 12.0);
}

// A paragraph already cut into two stored line pieces (tops 88.8 and 102.8,
// the 14 pt pitch) whose lines Word put 1 pt low: each piece goes up 1 pt.
// The stored tops are measured again, not added to.
TEST(ApplyLineFeedback, StoredLinePiecesMoveOneByOne) {
  const layout::Paragraph two = docx::test::TwoLineParagraph(114.0);
  Document document = StoryDocument({two});
  StoryParagraphGeometry& stored = Geometry(document, 0).emplace();
  stored.top = 88.8;
  stored.height = 28.0;
  stored.line_pieces = SplitParagraphIntoLines(two, true);
  stored.line_tops = {88.8, 102.8};
  WordLayoutFeedback low;
  low.baseline_observations = {{{0, 1, 0}, 1.0}, {{0, 2, 0}, 1.0}};
  document = Apply(std::move(document), low);
  EXPECT_TRUE(document.pagination_constraints.feedback_position_converged);
  EXPECT_EQ(document.pagination_constraints.feedback_applied_lines, 2u);
  const StoryParagraphGeometry& moved = *Geometry(document, 0);
  ASSERT_EQ(moved.line_tops.size(), 2u);
  EXPECT_NEAR(moved.line_tops[0], 87.8, 1e-9);
  EXPECT_NEAR(moved.line_tops[1], 101.8, 1e-9);
  EXPECT_NEAR(moved.top, 87.8, 1e-9);
  EXPECT_NEAR(moved.height, 28.0, 1e-9);
  EXPECT_EQ(moved.line_horizontal_corrections, (std::vector<double>{0.0, 0.0}));
}

}  // namespace
}  // namespace nxpdf::docx
