#include "docx/natural/natural_text_compile.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

struct TrackedPlan {
  Document document;
  WordPlanHandle plan = CreateWordPlan(document, true);
};

// One unbound line holding one text piece per run.
std::vector<NaturalLine> UnboundLine(const std::vector<layout::TextRun>& runs) {
  std::vector<NaturalLine> lines(1);
  lines[0].end_run = runs.size();
  for (const layout::TextRun& run : runs) lines[0].runs.push_back(MakeNaturalTextRun(run, run.text, 0.0, false));
  return lines;
}

TEST(NaturalTextBinding, CompiledLinesBindToEveryPlanOnlyOnce) {
  const std::vector<NaturalLine> lines =
      UnboundLine({test::RunOver(72, 100, 100, 12, 10, "Hello"), test::RunOver(103, 130, 100, 12, 10, "world")});
  TrackedPlan first, second;
  const std::vector<NaturalLine> bound = BindNaturalTextPlan(lines, *first.plan);
  ASSERT_EQ(bound[0].runs.size(), 2u);
  EXPECT_NE(bound[0].runs[0].source_observation, 0u);
  EXPECT_NE(bound[0].runs[1].source_observation, bound[0].runs[0].source_observation);
  // The input stays unbound, so a second plan takes it as well.
  EXPECT_EQ(lines[0].runs[0].source_observation, 0u);
  EXPECT_NO_THROW(BindNaturalTextPlan(lines, *second.plan));

  try {
    BindNaturalTextPlan(bound, *second.plan);
    FAIL() << "bound lines were bound again";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Natural text plan must be unbound");
  }
  std::vector<NaturalLine> targeted = lines;
  targeted[0].runs[1].target_width = 20.0;
  EXPECT_THROW(BindNaturalTextPlan(targeted, *second.plan), std::logic_error);
}

TEST(NaturalTextBinding, DrawingAnchoredToTwoRunsStaysWithTheFirst) {
  auto shape = std::make_shared<const layout::Shape>();
  layout::TextRun left = test::RunOver(72, 100, 100, 12, 10, "Boxed");
  layout::TextRun right = test::RunOver(103, 130, 100, 12, 10, "words");
  left.decoration_shapes = {shape};
  right.decoration_shapes = {shape, nullptr};
  std::vector<NaturalLine> lines = UnboundLine({left, right});
  lines.push_back(UnboundLine({right}).front());
  TrackedPlan tracked;
  const std::vector<NaturalLine> bound = BindNaturalTextPlan(lines, *tracked.plan);
  ASSERT_EQ(TextRunOf(bound[0].runs[0]).decoration_shapes.size(), 1u);
  EXPECT_EQ(TextRunOf(bound[0].runs[0]).decoration_shapes[0], shape);
  EXPECT_TRUE(TextRunOf(bound[0].runs[1]).decoration_shapes.empty());
  EXPECT_TRUE(TextRunOf(bound[1].runs[0]).decoration_shapes.empty());
  // The source runs keep their drawings.
  EXPECT_EQ(TextRunOf(lines[0].runs[1]).decoration_shapes.size(), 2u);
}

TEST(NaturalTextBinding, SyntheticSpaceCarriesNoDrawing) {
  auto shape = std::make_shared<const layout::Shape>();
  layout::TextRun run = test::RunOver(72, 100, 100, 12, 10, "word");
  run.decoration_shapes = {shape};
  std::vector<NaturalLine> lines(1);
  lines[0].runs.push_back(MakeNaturalTextRun(run, " ", 0.0, true));
  lines[0].runs.push_back(MakeNaturalTextRun(run, "word", 0.0, false));
  TrackedPlan tracked;
  const std::vector<NaturalLine> bound = BindNaturalTextPlan(lines, *tracked.plan);
  EXPECT_TRUE(TextRunOf(bound[0].runs[0]).decoration_shapes.empty());
  EXPECT_EQ(TextRunOf(bound[0].runs[1]).decoration_shapes.size(), 1u);
}

TEST(NaturalTextCompilation, PhysicalParagraphKeepsItsSourceLines) {
  // Two lines 24 pt apart at a 12 pt pitch: two hard breaks after the
  // first, none after the last.
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.width = 100.0;
  paragraph.line_height = 12.0;
  paragraph.runs = {test::RunOver(72, 100, 100, 12, 10, "First"), test::RunOver(72, 100, 124, 12, 10, "Third")};
  TrackedPlan tracked;
  NaturalCompileOptions options;
  options.right_limit = 540.0;
  const std::vector<NaturalLine> lines = CompileNaturalTextForPlan(paragraph, options, *tracked.plan);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].break_count, 2u);
  EXPECT_EQ(lines[1].break_count, 0u);
  ASSERT_FALSE(lines[0].runs.empty());
  EXPECT_EQ(lines[0].runs.back().text, "First");

  options.reflow = 1;
  EXPECT_THROW(CompileNaturalTextForPlan(paragraph, options, *tracked.plan), std::logic_error);
}

}  // namespace
}  // namespace nxpdf::docx
