#include "docx/planning/natural/natural_text_compile.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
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
  BindNaturalTextPlan(lines, *second.plan);
  EXPECT_EQ(second.plan->faults, 0u);
  EXPECT_EQ(SealWordPlan(*second.plan).message(), "");

  // Lines bound before, or given a target width, are a broken plan: the
  // binding stops and sealing the plan reports it.
  std::vector<NaturalLine> targeted = lines;
  targeted[0].runs[1].target_width = 20.0;
  for (const auto& [name, broken] : {std::pair{"bound again", bound}, std::pair{"with a target width", targeted}}) {
    TrackedPlan third;
    BindNaturalTextPlan(broken, *third.plan);
    EXPECT_EQ(SealWordPlan(*third.plan).message(), "Natural text plan must be unbound") << name;
  }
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

  // Reflowed, the two lines are joined by a space and bound to the plan.
  options.reflow = true;
  const std::vector<NaturalLine> reflowed = CompileNaturalTextForPlan(paragraph, options, *tracked.plan);
  ASSERT_EQ(reflowed.size(), 2u);
  EXPECT_EQ(reflowed[0].break_count, 0u);
  ASSERT_EQ(reflowed[0].runs.size(), 2u);
  EXPECT_EQ(reflowed[0].runs[1].text, " ");
  EXPECT_NE(reflowed[0].runs[0].source_observation, 0u);
}

}  // namespace
}  // namespace nxpdf::docx

namespace nxpdf::docx {
namespace {

// The text Word is given for a one-line reflowed paragraph of one run.
std::string ReflowedText(const std::string& text, bool break_flag) {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.width = 72.0;
  layout::TextRun run = test::RunOver(72.0, 144.0, 100.0, 12.0, 12.0, text);
  run.break_flag = break_flag;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->origin = {72.0, 110.0};
  run.source_geometry = geometry;
  paragraph.runs.push_back(run);
  NaturalCompileOptions options;
  options.reflow = true;
  options.right_limit = 540.0;
  std::string joined;
  const core::Result<std::vector<NaturalLine>> lines = CompileNaturalText(paragraph, options);
  EXPECT_TRUE(lines) << lines.message();
  for (const NaturalLine& line : lines ? *lines : std::vector<NaturalLine>{}) {
    for (const NaturalTextRun& piece : line.runs) joined += piece.text;
  }
  return joined;
}

TEST(NaturalTextReflow, BreakFlagOpensLineBreaksOnlyWhereCjkTextMayBreak) {
  const std::string zwsp = "\xE2\x80\x8B";
  // Between ideographs, and after the full stop before the next ideograph;
  // never before the closing full stop, never beside an ideographic space.
  EXPECT_EQ(ReflowedText("日本語。中文", true), "日" + zwsp + "本" + zwsp + "語。" + zwsp + "中" + zwsp + "文");
  EXPECT_EQ(ReflowedText("漢字\u3000漢字", true), "漢" + zwsp + "字\u3000漢" + zwsp + "字");
  EXPECT_EQ(ReflowedText("日本語。中文", false), "日本語。中文");
  // Latin text gets none, even with the flag.
  EXPECT_EQ(ReflowedText("plain", true), "plain");
}

TEST(NaturalTextReflow, ContextsTheCompilerRefuses) {
  layout::Paragraph paragraph;
  paragraph.runs.push_back(test::RunOver(72.0, 144.0, 100.0, 12.0, 12.0, "words"));
  NaturalCompileOptions reflowed;
  reflowed.reflow = true;
  reflowed.right_limit = 540.0;
  NaturalCompileOptions unbounded = reflowed;
  unbounded.right_limit = std::numeric_limits<double>::infinity();
  NaturalCompileOptions unfitted = reflowed;
  unfitted.fitted_right_limit = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    NaturalCompileOptions options;
    const char* message;
  } cases[] = {
      {"without reflow", NaturalCompileOptions{}, "Natural text compilation requires reflow"},
      {"an infinite limit", unbounded, "Natural budget context must be finite"},
      {"a fitted limit not a number", unfitted, "Natural budget context must be finite"},
  };
  for (const auto& c : cases) {
    const core::Result<std::vector<NaturalLine>> lines = CompileNaturalText(paragraph, c.options);
    EXPECT_FALSE(lines) << c.name;
    EXPECT_EQ(lines.message(), c.message) << c.name;
  }
  EXPECT_TRUE(CompileNaturalText(paragraph, reflowed)) << "the same paragraph under a sound context";
  // Lines that keep their source breaks are compiled against a plan.
  EXPECT_EQ(CompileNaturalTextLines(paragraph, NaturalCompileOptions{}, nullptr, true).message(),
            "Lines that keep their source breaks need a Word plan");
}

}  // namespace
}  // namespace nxpdf::docx
