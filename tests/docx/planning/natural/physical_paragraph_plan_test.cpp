#include "docx/planning/natural/physical_paragraph_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/container_compile.h"
#include "docx/planning/natural/natural_budget.h"
#include "docx/planning/natural/natural_text_context.h"
#include "docx/planning/natural/natural_text_plan.h"
#include "docx/planning/placement/reflow_fixture.h"
#include "docx/planning/placement/word_plan.h"

namespace nxpdf::docx {
namespace {

constexpr const char* kSerif = "Liberation Serif";
constexpr double kSize = 12.0;
constexpr double kLeft = 72.0;
constexpr double kPitch = 14.0;

const char* const kProse =
    "The quick brown fox jumps over the lazy dog while the patient reader follows every line of this "
    "paragraph from its first word to its last, and the printer sets each of them flush with both margins "
    "so that the right edge stays straight from top to bottom; only the final line is left short as "
    "typesetters have always done with the end of a paragraph that does not fill its measure at all today.";

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The words set line by line into `measure` points, each line but the last
// widened to the full measure by its word spaces when `justify` is set.
layout::Paragraph SetParagraph(const test::InstalledFace& face, const std::vector<std::string>& words, double measure,
                               bool justify, double box_width, double letter_spacing = 0.0, double size = kSize) {
  std::vector<std::string> lines(1);
  for (const std::string& word : words) {
    const std::string longer = lines.back().empty() ? word : lines.back() + " " + word;
    if (!lines.back().empty() && test::TextWidth(face, longer, size) > measure) {
      lines.push_back(word);
    } else {
      lines.back() = longer;
    }
  }
  layout::Paragraph paragraph;
  paragraph.left = kLeft;
  paragraph.top = 100.0;
  paragraph.width = box_width;
  paragraph.height = kPitch * static_cast<double>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double extra = 0.0;
    const auto spaces = static_cast<double>(std::count(lines[i].begin(), lines[i].end(), ' '));
    if (justify && i + 1 < lines.size()) extra = (measure - test::TextWidth(face, lines[i], size)) / spaces;
    // Word holds a size in half points.
    const double word_size = std::round(2.0 * size) / 2.0;
    paragraph.runs.push_back(test::SetLine(face, kSerif, lines[i], kLeft, 110.0 + kPitch * static_cast<double>(i),
                                           size, extra, letter_spacing, word_size));
  }
  return paragraph;
}

// A body story of one natural paragraph block, compiled.
CompiledBodyStory CompileLoneBlock(const Document& document, const std::vector<StoryParagraph>& pieces,
                                   const DocumentFlow& flow,
                                   std::shared_ptr<const WordNaturalParagraphLayout> layout) {
  NaturalParagraphBlock block;
  block.pieces = pieces;
  block.section_flow = flow;
  block.layout = std::move(layout);
  NaturalStoryLayout story;
  story.blocks.push_back(std::move(block));
  WordPlanHandle word_plan = CreateWordPlan(document, true);
  return CompileBodyStoryLayout(document, std::move(story), *word_plan,
                                [](const layout::Paragraph&) { return std::int32_t{0}; })
      .value();
}

// Word line j begins and ends with scalars of source line j: Word breaks
// where the source did.
void ExpectLineStartsAndEndsOnItsSourceLine(const WordNaturalParagraphLayout& layout, std::size_t j) {
  const PredictedLine& line = layout.lines[j];
  EXPECT_EQ(layout.scalar_sources[line.first_scalar].line, j) << "first scalar of Word line " << j;
  EXPECT_EQ(layout.scalar_sources[line.next_first_scalar - 1].line, j) << "last scalar of Word line " << j;
}

class PhysicalParagraphPlan : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(face.loaded()) << "Liberation Serif is not installed"; }
  NaturalTextContext Context(const std::vector<StoryParagraph>& container, const test::ReflowBody& body) const {
    return BuildNaturalTextContext(container, {&body.page, 1}, body.page, body.flow, {});
  }
  test::InstalledFace face{kSerif};
};

// A justified paragraph flush with x 500 on a page whose body ends at 540.
TEST_F(PhysicalParagraphPlan, JustifiedParagraphEndsItsWordLinesWhereTheSourceLinesEnd) {
  const test::ReflowBody body;
  const std::vector<StoryParagraph> container =
      test::Single(SetParagraph(face, Words(kProse), 428.0, true, 428.0));
  ASSERT_EQ(container[0].paragraph->runs.size(), 5u) << "the fixture sets five lines";

  const NaturalTextContext context = Context(container, body);
  ASSERT_EQ(context.natural, 1);
  // The body's right edge 540 less the common line end 500.
  EXPECT_EQ(context.right_indent_twips, 800);
  EXPECT_EQ(context.left_indent_twips, 0);

  const WordNaturalParagraphLayout layout = PlanPhysicalParagraph(container, body.flow, body.page, context);
  ASSERT_EQ(layout.height_fallback_reason, "");
  ASSERT_EQ(layout.target_wrap_estimate, 1);
  EXPECT_DOUBLE_EQ(layout.following_line_width, 428.0);
  ASSERT_EQ(layout.lines.size(), 5u);
  EXPECT_EQ(layout.source_line_count, 5u);
  ASSERT_NE(layout.natural_text_plan, nullptr);
  for (std::size_t j = 0; j < layout.lines.size(); ++j) {
    const PredictedLine& line = layout.lines[j];
    for (std::uint64_t q = line.first_scalar; q < line.next_first_scalar; ++q) {
      EXPECT_EQ(layout.scalar_sources[q].line, j) << "scalar " << q << " of Word line " << j;
    }
    // Every full line reaches the common edge at 500: 428 pt from the
    // left margin, within a twentieth of a point of rounding.
    if (j + 1 < layout.lines.size()) {
      EXPECT_NEAR(line.width, 428.0, 0.05) << j;
    }
  }
  const std::string last = container[0].paragraph->runs.back().text;
  EXPECT_NEAR(layout.lines.back().width, test::TextWidth(face, last, kSize), 0.05);
}

// At 11.9552 pt Word sets the text at 12 pt: each glyph is 0.37 % wider
// than in the source, some 1.6 pt over a full line, so the next line's first
// word would no longer fit beside the last. The letters' source-position
// spacing takes the difference back, so the lines end where the source's do.
TEST_F(PhysicalParagraphPlan, JustifiedParagraphAtASizeWordRoundsKeepsItsSourceLines) {
  const test::ReflowBody body;
  const std::vector<StoryParagraph> container =
      test::Single(SetParagraph(face, Words(kProse), 428.0, true, 428.0, 0.0, 11.9552));
  const std::size_t source_lines = container[0].paragraph->runs.size();
  ASSERT_GE(source_lines, 4u);

  const NaturalTextContext context = Context(container, body);
  ASSERT_EQ(context.natural, 1);
  // Set in source positions: 540 less the line end 500 less 0.1 pt of slack.
  EXPECT_EQ(context.right_indent_twips, 798);
  EXPECT_TRUE(context.fitted_right_limit.has_value());

  const WordNaturalParagraphLayout layout = PlanPhysicalParagraph(container, body.flow, body.page, context);
  ASSERT_EQ(layout.height_fallback_reason, "");
  ASSERT_EQ(layout.lines.size(), source_lines);
  for (std::size_t j = 0; j + 1 < layout.lines.size(); ++j) {
    ExpectLineStartsAndEndsOnItsSourceLine(layout, j);
    EXPECT_NEAR(layout.lines[j].width, 428.0, 0.05) << j;
  }

  // A column's own flow gives the same limit through another sum, which may
  // differ in its last bit; the plan still holds, a real move does not.
  ASSERT_NE(layout.natural_text_plan, nullptr);
  const std::span<const layout::Page> pages{&body.page, 1};
  NaturalTextContext refitted = context;
  refitted.fitted_right_limit = std::nextafter(*context.fitted_right_limit, 1000.0);
  EXPECT_TRUE(CheckNaturalTextContext(*layout.natural_text_plan, container, pages, body.flow, refitted));
  refitted.fitted_right_limit = *context.fitted_right_limit + 1e-6;
  EXPECT_FALSE(CheckNaturalTextContext(*layout.natural_text_plan, container, pages, body.flow, refitted));
}

// A loosely letter-spaced CJK paragraph whose full lines end together 8 pt
// inside its box, far short of the body's edge: at full width Word would
// fill its lines further, and in its own advances they are narrower than in
// the source.
constexpr const char* kCjk = "Noto Sans CJK SC";
// Each full line: 20 ems of 12 pt and 20 spacings of 0.1 pt.
constexpr double kCjkEdge = kLeft + 20 * 12.0 + 20 * 0.1;

// Six full lines of 20 ideographs letter-spaced by 0.1 pt and a short last
// line, all ending 8 pt inside the paragraph's box.
layout::Paragraph SetRaggedCjkParagraph(const test::InstalledFace& cjk, double left = kLeft) {
  const std::string full = "春眠不觉晓处处闻啼鸟夜来风雨声花落知多少";  // 20 ideographs of 1 em
  layout::Paragraph paragraph;
  paragraph.left = left;
  paragraph.top = 100.0;
  for (int i = 0; i < 7; ++i) {
    layout::TextRun run = test::SetLine(cjk, kCjk, i < 6 ? full : "床前明月光疑是地上霜", left,
                                        110.0 + kPitch * i, kSize, 0.0, 0.1);
    run.break_flag = true;
    paragraph.runs.push_back(std::move(run));
  }
  paragraph.width = kCjkEdge + 8.0 - kLeft;
  paragraph.height = 7 * kPitch;
  return paragraph;
}

TEST_F(PhysicalParagraphPlan, LongRaggedParagraphGetsTheBandThatKeepsItsBreaks) {
  const test::InstalledFace cjk{kCjk};
  ASSERT_TRUE(cjk.loaded()) << "Noto Sans CJK is not installed";
  const test::ReflowBody body;
  const layout::Paragraph paragraph = SetRaggedCjkParagraph(cjk);
  const double edge = kCjkEdge;
  ASSERT_NEAR(paragraph.runs[0].source_geometry->origin[0] + paragraph.runs[0].source_geometry->advance, edge, 1e-9);
  const std::vector<StoryParagraph> container = test::Single(paragraph);

  const NaturalTextContext context = Context(container, body);
  ASSERT_EQ(context.natural, 1);
  ASSERT_TRUE(context.fitted_right_limit.has_value());
  EXPECT_EQ(context.alignment, 3);
  EXPECT_EQ(context.right_indent_twips, std::llround(20.0 * (540.0 - edge)));

  const WordNaturalParagraphLayout layout = PlanPhysicalParagraph(container, body.flow, body.page, context);
  ASSERT_EQ(layout.target_wrap_estimate, 1) << layout.height_fallback_reason;
  ASSERT_EQ(layout.lines.size(), 7u);
  for (std::size_t j = 0; j < layout.lines.size(); ++j) {
    ExpectLineStartsAndEndsOnItsSourceLine(layout, j);
    const PredictedLine& line = layout.lines[j];
    // Word's own advances: 20 ems, without the source's letter spacing.
    if (j < 6) {
      EXPECT_NEAR(line.width, 240.0, 1e-9) << j;
    }
  }
}

// Two ragged lines of prose 250 pt wide in a body 468 pt wide: at the full
// width Word would run them into one line. The source broke after a word
// space, which is a break in Word too, so the paragraph gets the width that
// keeps its first line's end (the line's own width plus 0.1 pt of slack),
// and Word breaks where the source did.
TEST_F(PhysicalParagraphPlan, TwoRaggedProseLinesKeepTheirBreakInAWideBody) {
  const test::ReflowBody body;
  const std::vector<std::string> words = Words(kProse);
  const std::vector<std::string> first(words.begin(), words.begin() + 16);
  const std::vector<StoryParagraph> container = test::Single(SetParagraph(face, first, 250.0, false, 250.0));
  const layout::Paragraph& paragraph = container[0].paragraph;
  ASSERT_EQ(paragraph.runs.size(), 2u) << "the fixture sets two lines";
  const double line_end = kLeft + test::TextWidth(face, paragraph.runs[0].text, kSize);
  ASSERT_LT(line_end, kLeft + 250.0);

  const NaturalTextContext context = Context(container, body);
  ASSERT_EQ(context.natural, 1);
  ASSERT_TRUE(context.fitted_right_limit.has_value());
  EXPECT_EQ(context.right_indent_twips, std::llround(20.0 * (540.0 - line_end - 0.1)));

  const WordNaturalParagraphLayout layout = PlanPhysicalParagraph(container, body.flow, body.page, context);
  ASSERT_EQ(layout.target_wrap_estimate, 1) << layout.height_fallback_reason;
  ASSERT_EQ(layout.lines.size(), 2u);
  for (std::size_t j = 0; j < layout.lines.size(); ++j) ExpectLineStartsAndEndsOnItsSourceLine(layout, j);
}

// The fit test's answers, kept while a context is built, belong to one
// paragraph and one right limit. Without a memo the ragged paragraph finds
// no fit at a right limit of 320 and one at 400; the same paragraph set
// 80 pt further right answers at 400 as the first does at 320. Under nested
// memos every question must still get its own paragraph's answer.
TEST_F(PhysicalParagraphPlan, LongParagraphFitAnswersAreKeptPerParagraphAndLimit) {
  const test::InstalledFace cjk{kCjk};
  ASSERT_TRUE(cjk.loaded()) << "Noto Sans CJK is not installed";
  const layout::Paragraph near = SetRaggedCjkParagraph(cjk);
  const layout::Paragraph far = SetRaggedCjkParagraph(cjk, kLeft + 80.0);
  ASSERT_FALSE(HasLongParagraphFit(near, 320.0));
  ASSERT_TRUE(HasLongParagraphFit(near, 400.0));
  ASSERT_FALSE(HasLongParagraphFit(far, 400.0));
  ASSERT_TRUE(HasLongParagraphFit(far, 480.0));

  const LongParagraphFitMemo outer(near);
  EXPECT_TRUE(HasLongParagraphFit(near, 400.0));
  EXPECT_FALSE(HasLongParagraphFit(near, 320.0));
  {
    const LongParagraphFitMemo inner(far);
    EXPECT_FALSE(HasLongParagraphFit(far, 400.0));
    EXPECT_TRUE(HasLongParagraphFit(near, 400.0));
    EXPECT_TRUE(HasLongParagraphFit(far, 480.0));
    EXPECT_FALSE(HasLongParagraphFit(near, 320.0));
  }
  EXPECT_FALSE(HasLongParagraphFit(far, 400.0));
  EXPECT_TRUE(HasLongParagraphFit(near, 400.0));
}

struct RefusalCase {
  const char* name;
  std::string text;
  double page_width;
  bool reflow;
  const char* reason;
  bool compiled;  // the refusal came after the natural text plan was compiled
};

TEST_F(PhysicalParagraphPlan, RefusesWhatWordCannotBePredictedToFill) {
  const RefusalCase cases[] = {
      // One word of about 130 pt in a 56 pt column: Word would have to cut it.
      {"unbreakable", "Incomprehensibilities", 200.0, true, "unbreakable_word_overflow", true},
      // Arabic joins and reorders its letters: no advance per scalar holds.
      {"arabic", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", 612.0, true,
       "unmeasured_target_text", true},
      {"no reflow", "Plain words", 612.0, false, "physical_paragraph", false},
  };
  for (const RefusalCase& c : cases) {
    test::ReflowBody body(c.page_width);
    body.flow.enabled = c.reflow;
    layout::Paragraph paragraph;
    paragraph.left = kLeft;
    paragraph.top = 100.0;
    paragraph.height = kPitch;
    paragraph.runs.push_back(test::SetLine(face, kSerif, c.text, kLeft, 110.0, kSize));
    paragraph.width = paragraph.runs[0].width;
    const std::vector<StoryParagraph> container = test::Single(paragraph);
    const WordNaturalParagraphLayout layout =
        PlanPhysicalParagraph(container, body.flow, body.page, Context(container, body));
    EXPECT_EQ(layout.height_fallback_reason, c.reason) << c.name;
    EXPECT_EQ(layout.target_wrap_estimate, 0) << c.name;
    EXPECT_TRUE(layout.lines.empty()) << c.name;
    // A plan compiled before the refusal stays with the layout, so that the
    // container is not compiled again when it is written.
    EXPECT_EQ(layout.natural_text_plan != nullptr, c.compiled) << c.name;
  }
}

TEST_F(PhysicalParagraphPlan, PlanOfAMovedRunFailsItsCheckAndIsCompiledAgain) {
  const test::ReflowBody body;
  std::vector<StoryParagraph> container = test::Single(SetParagraph(face, Words(kProse), 428.0, true, 428.0));
  const NaturalTextContext context = Context(container, body);
  const std::span<const layout::Page> pages{&body.page, 1};
  const std::shared_ptr<const WordNaturalTextPlan> plan =
      CompileWordNaturalTextPlan(container, pages, body.flow, context, nullptr);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->line_count, 5u);
  EXPECT_TRUE(CheckNaturalTextContext(*plan, container, pages, body.flow, context));
  // A plan compiled for one page checked against no pages: the paragraph's
  // page is out of range.
  const auto planned_alone = CompileWordNaturalTextPlan(container, {}, body.flow, context, &body.page);
  ASSERT_NE(planned_alone, nullptr);
  EXPECT_FALSE(CheckNaturalTextContext(*planned_alone, container, {}, body.flow, context));

  container[0].paragraph.Edit().runs[1].left += 0.001;
  EXPECT_FALSE(CheckNaturalTextContext(*plan, container, pages, body.flow, context));
  bool recompiled = false;
  const std::shared_ptr<const WordNaturalTextPlan> fresh =
      ProveOrCompileNaturalTextPlan(plan, container, pages, body.flow, context, recompiled);
  EXPECT_TRUE(recompiled);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, plan);
  EXPECT_TRUE(CheckNaturalTextContext(*fresh, container, pages, body.flow, context));

  Document document;
  WordPlanHandle word_plan = CreateWordPlan(document, true);
  const std::vector<std::int32_t> numbering{0};
  {
    // A stale plan binds nothing; sealing the Word plan reports it.
    WordPlanHandle refused = CreateWordPlan(document, true);
    EXPECT_TRUE(CompileNaturalTextPlan(container, pages, body.flow, context, numbering, *refused, plan).empty())
        << "a stale plan was bound";
    EXPECT_EQ(SealWordPlan(*refused).message(), "Natural text context changed after compilation");
  }
  const std::vector<NaturalFragment> fragments =
      CompileNaturalTextPlan(container, pages, body.flow, context, numbering, *word_plan, fresh);
  ASSERT_EQ(fragments.size(), 1u);
  EXPECT_EQ(fragments[0].lines.size(), 5u);
  EXPECT_NE(fragments[0].lines[0].runs[0].source_observation, 0u);
  // The plan itself stays unbound for the next binding.
  EXPECT_EQ(fresh->fragments[0].lines[0].runs[0].source_observation, 0u);

  // A right limit that moves by far less than rounding still matches.
  NaturalTextContext nudged = context;
  nudged.right_indent += 1e-10;
  EXPECT_TRUE(CheckNaturalTextContext(*fresh, container, pages, body.flow, nudged));
}


// A layout that predicted no lines still hands its compiled plan to the
// story compiler, which binds that very plan.
TEST_F(PhysicalParagraphPlan, BodyStoryBindsThePlanOfARefusedLayout) {
  const test::ReflowBody body(200.0);
  layout::Paragraph paragraph;
  paragraph.left = kLeft;
  paragraph.top = 100.0;
  paragraph.height = kPitch;
  paragraph.runs.push_back(test::SetLine(face, kSerif, "Incomprehensibilities", kLeft, 110.0, kSize));
  paragraph.width = paragraph.runs[0].width;
  const std::vector<StoryParagraph> container = test::Single(paragraph);
  const auto layout = std::make_shared<const WordNaturalParagraphLayout>(
      PlanContainerPhysicalParagraph(container, body.flow, body.page));
  ASSERT_EQ(layout->height_fallback_reason, "unbreakable_word_overflow");
  ASSERT_NE(layout->natural_text_plan, nullptr);

  Document document;
  document.pages.push_back(body.page);
  const CompiledBodyStory compiled = CompileLoneBlock(document, container, body.flow, layout);
  ASSERT_EQ(compiled.blocks.size(), 1u);
  ASSERT_EQ(compiled.blocks[0].containers.size(), 1u);
  const CompiledNaturalTextPlan& record = compiled.blocks[0].containers[0];
  EXPECT_EQ(record.plan, layout->natural_text_plan);
  EXPECT_EQ(record.recompiled, 0);
  ASSERT_EQ(record.fragments.size(), 1u);
  ASSERT_FALSE(record.fragments[0].lines.empty());
  EXPECT_EQ(record.fragments[0].lines[0].runs[0].text, "Incomprehensibilities");
}

// The compilation reads neither the line rule nor the paragraph-mark run,
// so a plan serves a context that differs only there; anything else the
// compilation reads refuses it.
TEST_F(PhysicalParagraphPlan, PlanServesAContextThatDiffersOnlyInTheLineRule) {
  const test::ReflowBody body;
  std::vector<StoryParagraph> container = test::Single(SetParagraph(face, Words(kProse), 428.0, true, 428.0));
  const std::span<const layout::Page> pages{&body.page, 1};
  const NaturalTextContext context = Context(container, body);
  const std::shared_ptr<const WordNaturalTextPlan> plan =
      CompileWordNaturalTextPlan(container, pages, body.flow, context, nullptr);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(RelabelNaturalTextPlan(plan, context), plan);

  struct Case {
    const char* name;
    std::function<void(NaturalTextContext&)> change;
    bool serves;
  };
  const Case cases[] = {
      {"line rule", [](NaturalTextContext& c) { c.at_least_line_rule = !c.at_least_line_rule; }, true},
      {"paragraph mark", [](NaturalTextContext& c) { c.paragraph_mark_run = 3; }, true},
      {"alignment", [](NaturalTextContext& c) { c.alignment = c.alignment == 3 ? 0 : 3; }, false},
      {"fitted right limit", [](NaturalTextContext& c) { c.fitted_right_limit = 400.0; }, false},
      {"first-line indent", [](NaturalTextContext& c) { c.first_line_indent_twips = 360; }, false},
      {"not natural", [](NaturalTextContext& c) { c.natural = false; }, false},
  };
  for (const Case& c : cases) {
    NaturalTextContext changed = context;
    c.change(changed);
    const std::shared_ptr<const WordNaturalTextPlan> served = RelabelNaturalTextPlan(plan, changed);
    const std::shared_ptr<const WordNaturalTextPlan> proven =
        ProveNaturalTextPlanAlike(plan, container, pages, body.flow, changed);
    EXPECT_EQ(served != nullptr, c.serves) << c.name;
    EXPECT_EQ(proven != nullptr, c.serves) << c.name;
    if (served == nullptr) continue;
    EXPECT_NE(served, plan) << c.name;  // the plan itself keeps its context
    EXPECT_TRUE(CheckNaturalTextContext(*served, container, pages, body.flow, changed)) << c.name;
    EXPECT_FALSE(CheckNaturalTextContext(*plan, container, pages, body.flow, changed)) << c.name;
    // The same lines as a compilation under the changed context.
    const auto fresh = CompileWordNaturalTextPlan(container, pages, body.flow, changed, nullptr);
    ASSERT_NE(fresh, nullptr) << c.name;
    ASSERT_EQ(served->line_count, fresh->line_count) << c.name;
    const std::vector<NaturalLine>& a = served->fragments[0].lines;
    const std::vector<NaturalLine>& b = fresh->fragments[0].lines;
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].runs.size(), b[i].runs.size()) << c.name << " line " << i;
      for (std::size_t k = 0; k < a[i].runs.size(); ++k) EXPECT_EQ(a[i].runs[k].text, b[i].runs[k].text) << c.name;
    }
  }

  // A run moved since the plan was compiled: the plan serves no context.
  NaturalTextContext other_rule = context;
  other_rule.at_least_line_rule = !context.at_least_line_rule;
  container[0].paragraph.Edit().runs[2].left += 0.001;
  EXPECT_EQ(ProveNaturalTextPlanAlike(plan, container, pages, body.flow, other_rule), nullptr);
  EXPECT_EQ(ProveNaturalTextPlanAlike(nullptr, container, pages, body.flow, other_rule), nullptr);
}

// Planning a container through its lead's context gives what planning it
// under that context afresh gives, whichever line rule the context takes.
TEST_F(PhysicalParagraphPlan, ContainerPlanEqualsAFreshPlanUnderItsLeadContext) {
  for (const bool story : {false, true}) {
    for (const double measure : {428.0, 300.0}) {
      test::ReflowBody body;
      body.flow.story_flow = story;
      const std::vector<StoryParagraph> container =
          test::Single(SetParagraph(face, Words(kProse), measure, true, measure));
      const WordNaturalParagraphLayout planned = PlanContainerPhysicalParagraph(container, body.flow, body.page);
      const NaturalTextContext context = Context(container, body);
      const WordNaturalParagraphLayout fresh = PlanPhysicalParagraph(container, body.flow, body.page, context);
      const std::string name = std::string(story ? "story " : "page ") + std::to_string(measure);
      EXPECT_EQ(planned.target_wrap_estimate, fresh.target_wrap_estimate) << name;
      EXPECT_EQ(planned.height_fallback_reason, fresh.height_fallback_reason) << name;
      EXPECT_EQ(planned.estimated_height, fresh.estimated_height) << name;
      EXPECT_EQ(planned.estimated_first_baseline, fresh.estimated_first_baseline) << name;
      ASSERT_EQ(planned.lines.size(), fresh.lines.size()) << name;
      for (std::size_t i = 0; i < planned.lines.size(); ++i) {
        EXPECT_EQ(planned.lines[i].first_scalar, fresh.lines[i].first_scalar) << name;
        EXPECT_EQ(planned.lines[i].height, fresh.lines[i].height) << name;
      }
      ASSERT_NE(planned.natural_text_plan, nullptr) << name;
      EXPECT_EQ(planned.natural_text_plan->context.at_least_line_rule, context.at_least_line_rule) << name;
      EXPECT_TRUE(CheckNaturalTextContext(*planned.natural_text_plan, container, {&body.page, 1}, body.flow,
                                          context))
          << name;
    }
  }
}

// The right-indent search made while a container was planned serves a later
// context of the very same paragraph object only: planted with a right
// indent of 10 pt (200 twips) instead of the 40 pt the body's right edge 540
// less the common line end 500 gives, it is taken as it stands by an equal
// context and ignored by one that differs in anything the search read.
TEST_F(PhysicalParagraphPlan, RightIndentSearchServesOnlyItsOwnParagraphUnderEqualInputs) {
  const test::ReflowBody body;
  const std::vector<StoryParagraph> container =
      test::Single(SetParagraph(face, Words(kProse), 428.0, true, 428.0));
  std::shared_ptr<const NaturalRightIndentSearch> searched;
  PlanContainerPhysicalParagraph(container, body.flow, body.page, &searched);
  ASSERT_NE(searched, nullptr);
  EXPECT_EQ(searched->inputs.paragraph, &*container[0].paragraph);
  EXPECT_EQ(std::llround(20.0 * searched->right_indent), 800);
  auto planted = std::make_shared<NaturalRightIndentSearch>(*searched);
  planted->right_indent = 10.0;

  const std::span<const layout::Page> pages{&body.page, 1};
  const auto build = [&](const std::vector<StoryParagraph>& entries, const DocumentFlow& flow,
                         NaturalContextOptions options, NaturalContextPlans* plans) {
    return BuildNaturalTextContext(entries, pages, body.page, flow, options, plans);
  };
  NaturalContextPlans reused;
  reused.right_indent = planted;
  EXPECT_EQ(build(container, body.flow, {}, &reused).right_indent_twips, 200);
  EXPECT_EQ(reused.right_indent, planted);

  const std::vector<StoryParagraph> copy = container;
  DocumentFlow narrower = body.flow;
  narrower.right_margin = 82.0;
  NaturalContextOptions list;
  list.list_paragraph = true;
  struct Case {
    const char* name;
    const std::vector<StoryParagraph>& entries;
    const DocumentFlow& flow;
    NaturalContextOptions options;
  };
  for (const Case& c : {Case{"an equal copy of the paragraph", copy, body.flow, {}},
                        Case{"a narrower body", container, narrower, {}},
                        Case{"a list paragraph", container, body.flow, list}}) {
    NaturalContextPlans plans;
    plans.right_indent = planted;
    const NaturalTextContext context = build(c.entries, c.flow, c.options, &plans);
    const NaturalTextContext fresh = build(c.entries, c.flow, c.options, nullptr);
    EXPECT_EQ(context.right_indent_twips, fresh.right_indent_twips) << c.name;
    EXPECT_NE(context.right_indent_twips, 200) << c.name;
    EXPECT_EQ(context.alignment, fresh.alignment) << c.name;
    EXPECT_EQ(context.fitted_right_limit, fresh.fitted_right_limit) << c.name;
    // The search made instead is the one kept.
    ASSERT_NE(plans.right_indent, nullptr) << c.name;
    EXPECT_EQ(plans.right_indent->inputs.paragraph, &*c.entries[0].paragraph) << c.name;
    EXPECT_EQ(std::llround(20.0 * plans.right_indent->right_indent), fresh.right_indent_twips) << c.name;
  }
  // The copy on its own: 40 pt as for the original.
  EXPECT_EQ(build(copy, body.flow, {}, nullptr).right_indent_twips, 800);
}

// A paragraph block compiles under the search it carries only when its
// pieces are the very container searched (moved in, not copied): the
// planted 10 pt right indent shows which search the format came from.
TEST_F(PhysicalParagraphPlan, BodyStoryTakesTheSearchOfItsOwnPiecesOnly) {
  const test::ReflowBody body;
  Document document;
  document.pages.push_back(body.page);
  for (const bool moved : {true, false}) {
    std::vector<StoryParagraph> container = test::Single(SetParagraph(face, Words(kProse), 428.0, true, 428.0));
    std::shared_ptr<const NaturalRightIndentSearch> searched;
    PlanContainerPhysicalParagraph(container, body.flow, body.page, &searched);
    ASSERT_NE(searched, nullptr);
    auto planted = std::make_shared<NaturalRightIndentSearch>(*searched);
    planted->right_indent = 10.0;

    NaturalParagraphBlock block;
    if (moved) {
      block.pieces = std::move(container);
    } else {
      block.pieces = container;
    }
    block.section_flow = body.flow;
    block.right_indent_search = planted;
    NaturalStoryLayout story;
    story.blocks.push_back(std::move(block));
    WordPlanHandle word_plan = CreateWordPlan(document, true);
    const CompiledBodyStory compiled = CompileBodyStoryLayout(
        document, std::move(story), *word_plan, [](const layout::Paragraph&) { return std::int32_t{0}; })
        .value();
    ASSERT_EQ(compiled.blocks.size(), 1u);
    ASSERT_EQ(compiled.blocks[0].containers.size(), 1u) << moved;
    EXPECT_EQ(compiled.blocks[0].containers[0].format.right, moved ? 200 : 800) << moved;
  }
}
}  // namespace
// The story compiler meets a plan made while the story was laid out; when a
// run has moved since, the paragraph is compiled again instead of the
// conversion failing, and the record says so.
TEST_F(PhysicalParagraphPlan, BodyStoryCompilesAStalePlanAgain) {
  const test::ReflowBody body;
  std::vector<StoryParagraph> container = test::Single(SetParagraph(face, Words(kProse), 428.0, true, 428.0));
  const std::span<const layout::Page> pages{&body.page, 1};
  Document document;
  document.pages.push_back(body.page);
  for (const double moved : {0.0, 0.001}) {
    auto planned = std::make_shared<WordNaturalParagraphLayout>();
    planned->natural_text_plan =
        CompileWordNaturalTextPlan(container, pages, body.flow, Context(container, body), nullptr);
    ASSERT_NE(planned->natural_text_plan, nullptr);
    std::vector<StoryParagraph> pieces = container;
    pieces[0].paragraph.Edit().runs[1].left += moved;
    const CompiledBodyStory compiled = CompileLoneBlock(document, pieces, body.flow, planned);
    ASSERT_EQ(compiled.blocks.size(), 1u);
    ASSERT_EQ(compiled.blocks[0].containers.size(), 1u) << moved;
    const CompiledNaturalTextPlan& record = compiled.blocks[0].containers[0];
    EXPECT_EQ(record.recompiled, moved > 0.0 ? 1 : 0) << moved;
    EXPECT_EQ(record.plan == planned->natural_text_plan, moved == 0.0) << moved;
    ASSERT_EQ(record.fragments.size(), 1u);
    EXPECT_EQ(record.fragments[0].lines.size(), 5u) << moved;
  }
}

}  // namespace nxpdf::docx
