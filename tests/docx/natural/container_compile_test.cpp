#include "docx/natural/container_compile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "docx/plan/natural_text_plan.h"
#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

struct Fixture {
  Document document;
  WordPlanHandle plan = CreateWordPlan(document, false);
  std::vector<layout::Page> pages = std::vector<layout::Page>(2);
  DocumentFlow flow;
  NaturalTextContext context;
  Fixture() {
    for (layout::Page& page : pages) page.width = 612.0;
    flow.left_margin = 72.0;
    flow.right_margin = 72.0;
    context.valid = 1;
  }
  std::vector<NaturalFragment> Compile(const std::vector<StoryParagraph>& container,
                                       std::vector<std::int32_t> ids) {
    return CompileNaturalTextPlan(container, pages, flow, context, ids, *plan, nullptr);
  }
};

StoryParagraph Entry(std::string text, std::uint64_t page, std::uint64_t column = 0, double left = 72.0) {
  StoryParagraph entry;
  entry.page = page;
  entry.column = column;
  entry.paragraph.left = 72.0;
  entry.paragraph.width = 200.0;
  entry.paragraph.line_height = 12.0;
  entry.paragraph.runs.push_back(test::RunOver(left, left + 40.0, 100.0, 12.0, 10.0, std::move(text)));
  return entry;
}

void ExpectInvalidInput(Fixture& fixture, const std::vector<StoryParagraph>& container,
                        std::vector<std::int32_t> ids, const char* what) {
  try {
    fixture.Compile(container, std::move(ids));
    ADD_FAILURE() << what << ": compiled";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid native paragraph planning input") << what;
  }
}

TEST(NaturalContainerCompilation, PhysicalEntriesBreakAtPagesAndColumns) {
  Fixture fixture;
  const std::vector<NaturalFragment> fragments =
      fixture.Compile({Entry("One", 0), Entry("Two", 1), Entry("Three", 1, 1), Entry("Four", 1, 1)}, {0, 0, 0, 0});
  ASSERT_EQ(fragments.size(), 4u);
  const std::int32_t breaks[] = {0, 1, 2, 0};
  const std::uint8_t page_changes[] = {0, 1, 0, 0};
  const char* texts[] = {"One", "Two", "Three", "Four"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fragments[i].break_kind, breaks[i]) << i;
    EXPECT_EQ(fragments[i].page_change, page_changes[i]) << i;
    EXPECT_FALSE(fragments[i].joining_run.has_value()) << i;
    ASSERT_EQ(fragments[i].lines.size(), 1u) << i;
    ASSERT_FALSE(fragments[i].lines[0].runs.empty()) << i;
    EXPECT_EQ(fragments[i].lines[0].runs.back().text, texts[i]) << i;
  }
}

TEST(NaturalContainerCompilation, IndentedFirstLineStartsAtItsRunWithoutATab) {
  // The first run lies 20 pt right of the paragraph's edge. Under a
  // first-line indent the line starts there already; a tab would push the
  // text on to the next default stop.
  Fixture fixture;
  const std::vector<StoryParagraph> container{Entry("Indented", 0, 0, 92.0)};
  const std::vector<NaturalFragment> tabbed = fixture.Compile(container, {0});
  ASSERT_EQ(tabbed[0].lines.size(), 1u);
  ASSERT_EQ(tabbed[0].lines[0].runs.size(), 2u);
  EXPECT_EQ(tabbed[0].lines[0].runs[0].kind, 1);

  fixture.context.first_line_indented = 1;
  const std::vector<NaturalFragment> indented = fixture.Compile(container, {0});
  ASSERT_EQ(indented[0].lines[0].runs.size(), 1u);
  EXPECT_EQ(indented[0].lines[0].runs[0].kind, 0);
  EXPECT_EQ(indented[0].lines[0].runs[0].text, "Indented");
}

TEST(NaturalContainerCompilation, UnusableInputIsRefused) {
  Fixture fixture;
  ExpectInvalidInput(fixture, {}, {}, "empty container");
  ExpectInvalidInput(fixture, {Entry("One", 0)}, {0, 0}, "two ids for one entry");
  ExpectInvalidInput(fixture, {Entry("One", 2)}, {0}, "page equal to the page count");
  StoryParagraph picture_only = Entry("One", 0);
  picture_only.paragraph.runs.clear();
  ExpectInvalidInput(fixture, {Entry("One", 0), picture_only}, {0, 0}, "entry without runs");
  fixture.context.valid = 0;
  ExpectInvalidInput(fixture, {Entry("One", 0)}, {0}, "invalid context");
}

TEST(NaturalContainerCompilation, NaturalContainerNeedsAPlanThatStillMatches) {
  Fixture fixture;
  fixture.context.natural = 1;
  std::vector<StoryParagraph> container{Entry("One", 0)};
  // Without a plan one is compiled.
  const std::vector<NaturalFragment> fragments = fixture.Compile(container, {0});
  ASSERT_EQ(fragments.size(), 1u);
  ASSERT_EQ(fragments[0].lines.size(), 1u);
  EXPECT_EQ(fragments[0].lines[0].runs.front().text, "One");

  const auto plan = CompileWordNaturalTextPlan(container, fixture.pages, fixture.flow, fixture.context, nullptr);
  ASSERT_NE(plan, nullptr);
  container[0].paragraph.runs[0].left += 0.001;
  try {
    CompileNaturalTextPlan(container, fixture.pages, fixture.flow, fixture.context, std::vector<std::int32_t>{0},
                           *fixture.plan, plan);
    FAIL() << "a plan of a moved run was bound";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Natural text context changed after compilation");
  }
}

}  // namespace
}  // namespace nxpdf::docx
