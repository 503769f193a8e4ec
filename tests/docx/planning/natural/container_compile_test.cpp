#include "docx/planning/natural/container_compile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx/planning/natural/natural_text_plan.h"
#include "docx/planning/natural/natural_text_run.h"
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
    context.valid = true;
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
  entry.paragraph.Edit().left = 72.0;
  entry.paragraph.Edit().width = 200.0;
  entry.paragraph.Edit().line_height = 12.0;
  entry.paragraph.Edit().runs.push_back(test::RunOver(left, left + 40.0, 100.0, 12.0, 10.0, std::move(text)));
  return entry;
}

// Nothing compiled, and a fault the plan's sealing reports; each call gets
// a plan of its own.
void ExpectInvalidInput(Fixture& fixture, const std::vector<StoryParagraph>& container,
                        std::vector<std::int32_t> ids, const char* what) {
  fixture.plan = CreateWordPlan(fixture.document, false);
  EXPECT_TRUE(fixture.Compile(container, std::move(ids)).empty()) << what << ": compiled";
  EXPECT_EQ(SealWordPlan(*fixture.plan).message(), "Invalid native paragraph planning input") << what;
}

TEST(NaturalContainerCompilation, PhysicalEntriesBreakAtPagesAndColumns) {
  Fixture fixture;
  const std::vector<NaturalFragment> fragments =
      fixture.Compile({Entry("One", 0), Entry("Two", 1), Entry("Three", 1, 1), Entry("Four", 1, 1)}, {0, 0, 0, 0});
  ASSERT_EQ(fragments.size(), 4u);
  const FragmentBreak breaks[] = {FragmentBreak::kNone, FragmentBreak::kPage, FragmentBreak::kColumn, FragmentBreak::kNone};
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
  // first-line indent the line starts there already; without one the gap
  // is a word gap, kept as a space.
  Fixture fixture;
  const std::vector<StoryParagraph> container{Entry("Indented", 0, 0, 92.0)};
  const std::vector<NaturalFragment> spaced = fixture.Compile(container, {0});
  ASSERT_EQ(spaced[0].lines.size(), 1u);
  ASSERT_EQ(spaced[0].lines[0].runs.size(), 2u);
  EXPECT_EQ(spaced[0].lines[0].runs[0].kind, NaturalRunKind::kText);
  EXPECT_EQ(spaced[0].lines[0].runs[0].text, " ");

  fixture.context.first_line_indented = true;
  const std::vector<NaturalFragment> indented = fixture.Compile(container, {0});
  ASSERT_EQ(indented[0].lines[0].runs.size(), 1u);
  EXPECT_EQ(indented[0].lines[0].runs[0].kind, NaturalRunKind::kText);
  EXPECT_EQ(indented[0].lines[0].runs[0].text, "Indented");
}

TEST(NaturalContainerCompilation, LaterLinesUseATabOnlyWhereTheParagraphHasItsStop) {
  // A body paragraph's tab stops hold its wide gaps but no indent stops
  // (Word would send a tab without a stop on to the next half inch, 36 pt,
  // and the line would overflow). So a second line that starts a little
  // right of the edge starts at the edge, a word gap becomes a space, and
  // only a gap wider than 3 em and 24 pt becomes a tab, with its stop.
  struct Case {
    const char* name;
    double offset;  // of the second line's run from the edge, points
    std::vector<std::string> pieces;
    std::vector<std::int64_t> stops;  // twips
  };
  const Case cases[] = {
      {"0.6 pt: justified text's ragged start", 0.6, {"Second"}, {}},
      {"4 pt: a word gap", 4.0, {" ", "Second"}, {}},
      {"40 pt: a wide gap", 40.0, {"<tab>", "Second"}, {800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture;
    StoryParagraph entry = Entry("First", 0);
    entry.paragraph.Edit().runs.push_back(test::RunOver(72.0 + c.offset, 112.0 + c.offset, 112.0, 12.0, 10.0, "Second"));
    const std::vector<NaturalFragment> fragments = fixture.Compile({entry}, {0});
    ASSERT_EQ(fragments.size(), 1u);
    ASSERT_EQ(fragments[0].lines.size(), 2u);
    std::vector<std::string> pieces;
    for (const NaturalTextRun& piece : fragments[0].lines[1].runs) {
      pieces.push_back(piece.kind == NaturalRunKind::kPlainTab ? "<tab>" : piece.text);
    }
    EXPECT_EQ(pieces, c.pieces);
    std::vector<std::int64_t> stops;
    for (const WordTabStop& stop : CollectParagraphTabStops(entry.paragraph, entry.paragraph->left, false)) {
      stops.push_back(stop.position);
    }
    EXPECT_EQ(stops, c.stops);
  }
}

TEST(NaturalContainerCompilation, UnusableInputIsRefused) {
  Fixture fixture;
  ExpectInvalidInput(fixture, {}, {}, "empty container");
  ExpectInvalidInput(fixture, {Entry("One", 0)}, {0, 0}, "two ids for one entry");
  ExpectInvalidInput(fixture, {Entry("One", 2)}, {0}, "page equal to the page count");
  StoryParagraph picture_only = Entry("One", 0);
  picture_only.paragraph.Edit().runs.clear();
  ExpectInvalidInput(fixture, {Entry("One", 0), picture_only}, {0, 0}, "entry without runs");
  fixture.context.valid = false;
  ExpectInvalidInput(fixture, {Entry("One", 0)}, {0}, "invalid context");
}

TEST(NaturalContainerCompilation, NaturalContainerNeedsAPlanThatStillMatches) {
  Fixture fixture;
  fixture.context.natural = true;
  std::vector<StoryParagraph> container{Entry("One", 0)};
  // Without a plan one is compiled.
  const std::vector<NaturalFragment> fragments = fixture.Compile(container, {0});
  ASSERT_EQ(fragments.size(), 1u);
  ASSERT_EQ(fragments[0].lines.size(), 1u);
  EXPECT_EQ(fragments[0].lines[0].runs.front().text, "One");

  const auto plan = CompileWordNaturalTextPlan(container, fixture.pages, fixture.flow, fixture.context, nullptr);
  ASSERT_NE(plan, nullptr);
  container[0].paragraph.Edit().runs[0].left += 0.001;
  EXPECT_TRUE(CompileNaturalTextPlan(container, fixture.pages, fixture.flow, fixture.context,
                                     std::vector<std::int32_t>{0}, *fixture.plan, plan)
                  .empty())
      << "a plan of a moved run was bound";
  EXPECT_EQ(SealWordPlan(*fixture.plan).message(), "Natural text context changed after compilation");
}

}  // namespace
}  // namespace nxpdf::docx
