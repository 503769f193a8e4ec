/*
 * Builds small documents in memory, runs BuildWordNaturalParagraphLayouts on them and inspects the
 * resulting list of story blocks: paragraphs, tables, spacers and section breaks. The order of
 * that list matters, since a section break closes what stands before it and a table at the end
 * needs a paragraph after it. Two paths are covered: a story that flows, where a paragraph may
 * span source pages, and a refused one, which carries a fallback reason and still gets its blocks.
 * The last test calls GetPageBodyTop directly with a bare flow.
 */
#include "docx/planning/natural/story_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "docx/planning/natural/story_fixture.h"
#include "docx/planning/natural/story_layout_driver.h"
#include "docx/planning/placement/native_flow_fixture.h"

namespace nxpdf::docx {
namespace {

using test::LineParagraph;
using test::Piece;

// A reflowing single-column document of `pages` US Letter pages whose body
// starts at 72 pt, with the given containers.
Document StoryDocument(std::size_t pages, std::vector<std::vector<StoryParagraph>> containers) {
  Document document;
  document.pages.resize(pages);
  document.document_flow.enabled = true;
  document.document_flow.top_margin = 72.0;
  document.document_flow.text_containers = std::move(containers);
  return document;
}

// Filters the variant list by type and keeps story order. The pointers lead into story.blocks, so
// the story has to be a named object that outlives the result and is not changed meanwhile.
template <typename T>
std::vector<const T*> BlocksOf(const NaturalStoryLayout& story) {
  std::vector<const T*> found;
  for (const StoryBlock& block : story.blocks) {
    if (const T* typed = std::get_if<T>(&block)) found.push_back(typed);
  }
  return found;
}

// A paragraph that starts at the foot of the first page and ends at the
// head of the second.
std::vector<StoryParagraph> ContinuedParagraph() {
  layout::Paragraph head = LineParagraph(700.0);
  head.runs.front().text = "begins here";
  layout::Paragraph tail = LineParagraph(72.0, 12.0, false, 60.0);
  tail.runs.front().text = "and ends there";
  // The run gets its own left of 72 pt, so that a left edge taken from the run can be told from
  // the 60 pt passed to LineParagraph; the page-size test relies on this difference.
  tail.runs.front().left = 72.0;
  return {Piece(0, head), Piece(1, tail)};
}

TEST(StoryBlocksTest, AParagraphContinuedOnTheNextPageStaysOneBlock) {
  const Document document = StoryDocument(2, {ContinuedParagraph()});
  const NaturalStoryLayout story = BuildWordNaturalParagraphLayouts(document);
  ASSERT_TRUE(story.story_flow_layout.flows) << story.story_flow_layout.fallback_reason;
  const auto paragraphs = BlocksOf<NaturalParagraphBlock>(story);
  ASSERT_EQ(paragraphs.size(), 1u);
  ASSERT_EQ(paragraphs[0]->pieces.size(), 2u);
  EXPECT_EQ(paragraphs[0]->pieces[1].paragraph->runs.front().text, "and ends there");
  // One story: only the closing section, which the document's margins head.
  const auto sections = BlocksOf<SectionBreakBlock>(story);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<SectionBreakBlock>(story.blocks.back()));
  EXPECT_EQ(sections[0]->section_type, 0);
  EXPECT_TRUE(sections[0]->use_document_margins);
}

TEST(StoryBlocksTest, APageOfAnotherSizeCutsTheParagraph) {
  Document document = StoryDocument(2, {ContinuedParagraph()});
  // The list kind and the label are put on the second piece so that the checks can prove they are
  // dropped once it becomes a paragraph of its own: a continuation must not show a list label.
  document.document_flow.text_containers[0][1].paragraph.Edit().list_kind = layout::ListKind::kLiteralLabels;
  document.document_flow.text_containers[0][1].paragraph.Edit().label_runs.push_back(test::RunOver(60, 66, 72, 12, 10, "-"));
  document.pages[1].width = 595.0;
  const NaturalStoryLayout story = BuildWordNaturalParagraphLayouts(document);
  EXPECT_FALSE(story.story_flow_layout.flows);
  EXPECT_EQ(story.story_flow_layout.fallback_reason, "section_boundary");
  const auto paragraphs = BlocksOf<NaturalParagraphBlock>(story);
  ASSERT_EQ(paragraphs.size(), 2u);
  const layout::Paragraph& tail = paragraphs[1]->pieces.front().paragraph;
  EXPECT_EQ(tail.runs.front().text, "and ends there");
  EXPECT_EQ(tail.role, "P");
  EXPECT_EQ(tail.list_kind, layout::ListKind::kNone);
  EXPECT_TRUE(tail.label_runs.empty());
  // Moving the left edge from 60 to 72 takes 12 pt off the width, from 200 to 188, so the text
  // keeps its right end.
  EXPECT_DOUBLE_EQ(tail.left, 72.0);           // its first run's left
  EXPECT_DOUBLE_EQ(tail.width, 260.0 - 72.0);  // the right edge stays at 260
  // The first page closes its own section, which starts the new page.
  ASSERT_GE(story.blocks.size(), 4u);
  // Expected order: first piece, its section break, second piece, closing section. The size check
  // above keeps the index valid.
  const auto* section = std::get_if<SectionBreakBlock>(&story.blocks[1]);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->section_type, 1);
  EXPECT_TRUE(section->own_paragraph);
  // new_page records that a source page starts here, while page_break_before asks for a break; the
  // section break already does that job, so the second stays false.
  EXPECT_TRUE(paragraphs[1]->new_page);
  EXPECT_FALSE(paragraphs[1]->page_break_before);
}

TEST(StoryBlocksTest, NextPageChunkStartsANewPageWithoutBreakWhenOneColumnReflows) {
  Document document = StoryDocument(2, {{Piece(0, LineParagraph(100.0))}, {Piece(1, LineParagraph(90.0))}});
  // The same document is laid out twice with just the reflow switch changed, so a difference in
  // the second paragraph comes from that switch.
  for (const bool reflow : {true, false}) {
    SCOPED_TRACE(reflow);
    document.document_flow.enabled = reflow;
    const NaturalStoryLayout story = BuildWordNaturalParagraphLayouts(document);
    const auto paragraphs = BlocksOf<NaturalParagraphBlock>(story);
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_TRUE(paragraphs[0]->new_page);
    EXPECT_FALSE(paragraphs[0]->page_break_before);
    EXPECT_TRUE(paragraphs[1]->new_page);
    // Without reflow every source page keeps its own Word page.
    EXPECT_EQ(paragraphs[1]->page_break_before, !reflow);
  }
}

TEST(StoryBlocksTest, TwoLeadEntriesEndWithAContinuousSection) {
  Document document = StoryDocument(
      1, {{Piece(0, LineParagraph(80.0))}, {Piece(0, LineParagraph(100.0))}, {Piece(0, LineParagraph(120.0))}});
  DocumentFlow& flow = document.document_flow;
  // The first two of three containers are lead entries, so the boundary falls after index 1: that
  // paragraph alone carries lead_end, the mark that the lead part stops there.
  flow.leading_full_width_entries = 2;
  flow.flow_order = {test::Block(FlowBlockKind::kTextContainer, 0, 0, 1),
                     test::Block(FlowBlockKind::kTextContainer, 1, 0, 1),
                     test::Block(FlowBlockKind::kTextContainer, 2)};
  const NaturalStoryLayout story = BuildWordNaturalParagraphLayouts(document);
  // Full-width entries belong to a column layout: no story of its own.
  EXPECT_EQ(story.story_flow_layout.fallback_reason, "container_boundary");
  const auto paragraphs = BlocksOf<NaturalParagraphBlock>(story);
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_FALSE(paragraphs[0]->lead_end);
  EXPECT_TRUE(paragraphs[1]->lead_end);
  EXPECT_FALSE(paragraphs[2]->lead_end);
  const auto* last = std::get_if<SectionBreakBlock>(&story.blocks.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->section_type, 2);
  EXPECT_DOUBLE_EQ(last->top_margin, 72.0);
}

TEST(StoryBlocksTest, ATableTwelvePointsBelowGetsThatSpaceAfterTheParagraph) {
  Document document = StoryDocument(1, {{Piece(0, LineParagraph(100.0))}});
  document.document_flow.enabled = false;  // the story is refused: placed from the source
  // The table top at 124 pt minus the line's end at 112 pt leaves 12 pt, which goes to the
  // paragraph as space after and so needs no spacer.
  document.pages[0].tables.push_back(test::GridTable(124.0, {20.0}));
  document.document_flow.flow_order = {test::Block(FlowBlockKind::kTextContainer, 0),
                                       test::Block(FlowBlockKind::kTable, 0)};
  const NaturalStoryLayout story = BuildWordNaturalParagraphLayouts(document);
  const auto paragraphs = BlocksOf<NaturalParagraphBlock>(story);
  ASSERT_EQ(paragraphs.size(), 1u);
  EXPECT_DOUBLE_EQ(paragraphs[0]->space_after, 12.0);  // the line ends at 112
  const auto tables = BlocksOf<NaturalTableBlock>(story);
  ASSERT_EQ(tables.size(), 1u);
  // Same page, same column, no planned block: no spacer before the table.
  // The one spacer of the story follows it, the paragraph of no height that
  // ends a body whose last block is a table.
  const auto table = std::find_if(story.blocks.begin(), story.blocks.end(), [](const StoryBlock& block) {
    return std::holds_alternative<NaturalTableBlock>(block);
  });
  ASSERT_NE(table, story.blocks.end());
  // Searches just the range before the table, because the closing spacer behind it is expected and
  // would fail a search over the whole list.
  EXPECT_TRUE(std::none_of(story.blocks.begin(), table, [](const StoryBlock& block) {
    return std::holds_alternative<SpacerParagraphBlock>(block);
  }));
  ASSERT_EQ(BlocksOf<SpacerParagraphBlock>(story).size(), 1u);
  ASSERT_EQ(story.blocks.end() - table, 3);
  const auto* closing = std::get_if<SpacerParagraphBlock>(&*(table + 1));
  ASSERT_NE(closing, nullptr);
  EXPECT_EQ(closing->space_before, 0u);
  EXPECT_FALSE(closing->page_break_before || closing->column_break || closing->bookmarks);
  EXPECT_TRUE(std::holds_alternative<SectionBreakBlock>(story.blocks.back()));
}

TEST(StoryBlocksTest, EveryContainerIsLaidOutOnceAndNoneOffThePages) {
  Document document = StoryDocument(2, {ContinuedParagraph(), {Piece(1, LineParagraph(200.0))}});
  // Page index 5 lies outside the two pages, so this container must vanish. Its run would read
  // "text" like that of the 200 pt line, so a leak would show as a fourth entry in the list below.
  document.document_flow.text_containers.push_back({Piece(5, LineParagraph(300.0))});
  const NaturalStoryLayout story = BuildWordNaturalParagraphLayouts(document);
  std::vector<std::string> texts;
  for (const auto* block : BlocksOf<NaturalParagraphBlock>(story)) {
    for (const StoryParagraph& piece : block->pieces) texts.push_back(piece.paragraph->runs.front().text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"begins here", "and ends there", "text"}));
}

TEST(StoryBlocksTest, PageBodyTopIsTheSectionTopUnlessLeadEntriesCome) {
  DocumentFlow flow;
  flow.top_margin = 72.0;
  flow.section_tops = {90.0, 95.0};
  // Page 1 has an entry in section_tops and takes 95; page 2 is past the end of the list and falls
  // back to the top margin of 72.
  EXPECT_DOUBLE_EQ(GetPageBodyTop(flow, 1), 95.0);
  EXPECT_DOUBLE_EQ(GetPageBodyTop(flow, 2), 72.0);
  // With a lead entry, page 0 still takes its section top, but page 1 goes back to 72 although the
  // list holds 95 for it.
  flow.leading_full_width_entries = 1;
  EXPECT_DOUBLE_EQ(GetPageBodyTop(flow, 0), 90.0);
  EXPECT_DOUBLE_EQ(GetPageBodyTop(flow, 1), 72.0);
}

}  // namespace
}  // namespace nxpdf::docx
