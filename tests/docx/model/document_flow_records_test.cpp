// Includes only the document-flow header: it must compile on its own.
#include "docx/model/document_flow.h"

#include <gtest/gtest.h>

#include <limits>

namespace nxpdf::docx {
namespace {

TEST(DocumentFlowRecord, ColumnListsAreValidOnlyWhenTheyDescribeEveryColumn) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::uint64_t count;
    std::vector<double> widths;
    std::vector<double> gaps;
    bool valid;
  };
  const Case cases[] = {
      {"two columns", 2, {200, 200}, {12}, true},
      {"zero gap allowed", 3, {100, 100, 100}, {0, 0}, true},
      {"one column", 1, {400}, {}, false},
      {"width count short", 3, {100, 100}, {10, 10}, false},
      {"gap count long", 2, {100, 100}, {10, 10}, false},
      {"zero width", 2, {0, 100}, {10}, false},
      {"negative gap", 2, {100, 100}, {-1}, false},
      {"infinite width", 2, {kInf, 100}, {10}, false},
  };
  for (const Case& c : cases) {
    DocumentFlow flow;
    flow.column_count = c.count;
    flow.column_widths = c.widths;
    flow.column_gaps = c.gaps;
    EXPECT_EQ(IsValidColumnLayout(flow), c.valid) << c.name;
  }
}

TEST(DocumentFlowRecord, CopyIsDeepMoveHandsOverContainers) {
  DocumentFlow flow;
  flow.enabled = true;
  flow.left_margin = 72.0;
  flow.text_containers.emplace_back().emplace_back().paragraph.Edit().runs.emplace_back().text = "body";
  DocumentFlow copy = flow;
  copy.text_containers[0][0].paragraph.Edit().runs[0].text = "changed";
  EXPECT_EQ(flow.text_containers[0][0].paragraph->runs[0].text, "body");

  DocumentFlow moved = std::move(flow);
  EXPECT_TRUE(flow.text_containers.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(flow.enabled);                  // flags and scalars are copied
  EXPECT_EQ(flow.left_margin, 72.0);
  EXPECT_EQ(moved.text_containers[0][0].paragraph->runs[0].text, "body");
}

// A container entry reads the page's paragraph in place; the first change
// gives it a copy of its own and leaves the page as it was; copies of the
// entry share a borrowed paragraph but never an owned one.
TEST(DocumentFlowRecord, ContainerParagraphBorrowsUntilChanged) {
  layout::Paragraph page_paragraph;
  page_paragraph.top = 100.0;
  page_paragraph.runs.emplace_back().text = "page";

  StoryParagraph entry;
  EXPECT_TRUE(entry.paragraph->runs.empty());  // unset: reads an empty paragraph
  entry.paragraph.Borrow(page_paragraph);
  EXPECT_EQ(&*entry.paragraph, &page_paragraph);
  EXPECT_FALSE(entry.paragraph.owned());

  StoryParagraph shared = entry;
  EXPECT_EQ(&*shared.paragraph, &page_paragraph);

  layout::Paragraph& edited = entry.paragraph.Edit();
  edited.runs[0].text = "edited";
  edited.top = 130.0;
  EXPECT_TRUE(entry.paragraph.owned());
  EXPECT_NE(&*entry.paragraph, &page_paragraph);
  EXPECT_EQ(entry.paragraph->runs[0].text, "edited");
  EXPECT_EQ(page_paragraph.runs[0].text, "page");
  EXPECT_EQ(page_paragraph.top, 100.0);
  EXPECT_EQ(shared.paragraph->runs[0].text, "page");
  // A second change edits the same copy.
  EXPECT_EQ(&entry.paragraph.Edit(), &edited);

  StoryParagraph copy = entry;
  copy.paragraph.Edit().runs[0].text = "copy";
  EXPECT_EQ(entry.paragraph->runs[0].text, "edited");

  StoryParagraph moved = std::move(entry);
  EXPECT_EQ(&*moved.paragraph, &edited);
  EXPECT_TRUE(entry.paragraph->runs.empty());  // NOLINT(bugprone-use-after-move)

  // Borrowing again gives the copy up.
  moved.paragraph.Borrow(page_paragraph);
  EXPECT_FALSE(moved.paragraph.owned());
  EXPECT_EQ(moved.paragraph->runs[0].text, "page");
}

}  // namespace
}  // namespace nxpdf::docx
