#include "docx/planning/natural/body_story.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "docx/write/body_paragraphs.h"
#include "docx/write/bookmarks.h"
#include "docx/write/word_xml_stream.h"
#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

std::size_t CountOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A one-page letter-sized document whose body runs from x 72 to 540.
struct Story {
  Document document;
  WordPlanHandle plan;
  DocumentFlow flow;
  Story() {
    document.pages.resize(1);
    document.pages[0].width = 612.0;
    document.pages[0].height = 792.0;
    plan = CreateWordPlan(document, true);
    flow.left_margin = 72.0;
    flow.right_margin = 72.0;
  }
  CompiledBodyStory Compile(std::vector<StoryBlock> blocks) {
    NaturalStoryLayout layout;
    layout.blocks = std::move(blocks);
    return CompileBodyStoryLayout(document, std::move(layout), *plan,
                                  [](const layout::Paragraph&) { return std::int32_t{0}; })
        .value();
  }
  // The Word XML of every compiled paragraph of the block, written after the
  // plan is sealed, as the writer does; every planned fit must be claimed.
  std::string Write(const CompiledStoryBlock& block, std::uint64_t block_page = 0,
                    const BookmarkPlacement* bookmarks = nullptr) {
    EXPECT_EQ(SealWordPlan(*plan).message(), "");
    WordXmlStream stream;
    stream.plan = plan.get();
    BodyParagraphContext context;
    context.pages = document.pages;
    context.block_page = block_page;
    context.bookmarks = bookmarks;
    DocumentRelationshipIds relationships;
    std::uint32_t drawing_id = 1;
    for (const CompiledNaturalTextPlan& paragraph : block.containers) {
      WriteBodyParagraph(stream, paragraph, context, relationships, drawing_id);
    }
    EXPECT_EQ(CheckPlannedWidthFits(*plan).message(), "");
    return stream.str();
  }
};

// Words of 10 pt on the line whose top is `top`, the first at `left`, each
// 30 pt wide and 5 pt apart.
StoryParagraph TextEntry(std::vector<std::string> words, double left = 72.0, double top = 100.0) {
  StoryParagraph entry;
  entry.paragraph.Edit().left = left;
  entry.paragraph.Edit().top = top;
  entry.paragraph.Edit().width = 35.0 * static_cast<double>(words.size());
  entry.paragraph.Edit().height = 12.0;
  entry.paragraph.Edit().line_height = 12.0;
  double x = left;
  for (std::string& word : words) {
    entry.paragraph.Edit().runs.push_back(test::RunOver(x, x + 30.0, top, 12.0, 10.0, std::move(word)));
    x += 35.0;
  }
  return entry;
}

NaturalParagraphBlock ParagraphBlock(const Story& story, std::vector<StoryParagraph> pieces) {
  NaturalParagraphBlock block;
  block.pieces = std::move(pieces);
  block.section_flow = story.flow;
  block.space_before = 6.0;
  block.space_after = 3.0;
  return block;
}

TEST(BodyStory, PhysicalParagraphIsWrittenOnceWithItsProperties) {
  Story story;
  const CompiledBodyStory compiled = story.Compile({ParagraphBlock(story, {TextEntry({"Hello", "world"}, 92.0)})});
  ASSERT_EQ(compiled.blocks.size(), 1u);
  ASSERT_EQ(compiled.blocks[0].containers.size(), 1u);
  const CompiledNaturalTextPlan& paragraph = compiled.blocks[0].containers[0];
  EXPECT_EQ(paragraph.container, &std::get<NaturalParagraphBlock>(compiled.layout.blocks[0]).pieces);
  ASSERT_EQ(paragraph.fragments.size(), 1u);
  // 6 pt before, 3 pt after, a 12 pt pitch, 20 pt from the body's left.
  EXPECT_EQ(paragraph.format.before, 120);
  EXPECT_EQ(paragraph.format.after, 60);
  EXPECT_EQ(paragraph.format.line, 240);
  EXPECT_EQ(paragraph.format.left, 400);
  EXPECT_TRUE(compiled.warnings.empty());

  const std::string xml = story.Write(compiled.blocks[0]);
  EXPECT_EQ(CountOf(xml, ">Hello<"), 1u) << xml;
  EXPECT_EQ(CountOf(xml, ">world<"), 1u) << xml;
  EXPECT_EQ(CountOf(xml, "<w:p>"), 1u) << xml;
  EXPECT_NE(xml.find("<w:spacing w:before=\"120\" w:after=\"60\" w:line=\"240\" w:lineRule=\"exact\"/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<w:ind w:left=\"400\" w:right=\"1\"/>"), std::string::npos) << xml;
}

TEST(BodyStory, ParagraphWithoutTextIsSkippedAloneAndReported) {
  // A paragraph holding only a picture used to void the whole container,
  // losing the text paragraph after it without a word.
  Story story;
  StoryParagraph picture_only;
  picture_only.paragraph.Edit().left = 72.0;
  picture_only.paragraph.Edit().width = 100.0;
  const CompiledBodyStory compiled =
      story.Compile({ParagraphBlock(story, {picture_only, TextEntry({"Kept", "text"})})});
  ASSERT_EQ(compiled.blocks[0].containers.size(), 1u);
  const CompiledNaturalTextPlan& paragraph = compiled.blocks[0].containers[0];
  ASSERT_TRUE(paragraph.owned_container.has_value());
  ASSERT_EQ(paragraph.owned_container->size(), 1u);
  EXPECT_EQ(paragraph.fragments.size(), 1u);
  ASSERT_EQ(compiled.warnings.size(), 1u);
  EXPECT_EQ(compiled.warnings[0].page, 0u);
  EXPECT_EQ(compiled.warnings[0].text, kSkippedParagraphWithoutTextWarning);
  EXPECT_TRUE(compiled.warnings[0].text.starts_with("Skipping "));

  const std::string xml = story.Write(compiled.blocks[0]);
  EXPECT_EQ(CountOf(xml, ">Kept<"), 1u) << xml;
  EXPECT_EQ(CountOf(xml, ">text<"), 1u) << xml;
}

TEST(BodyStory, ContainerOffThePagesIsReportedNotDroppedSilently) {
  Story story;
  StoryParagraph lost = TextEntry({"Nowhere"});
  lost.page = 1;  // the document has one page
  NaturalParagraphBlock block = ParagraphBlock(story, {lost});
  const CompiledBodyStory compiled = story.Compile({block});
  EXPECT_TRUE(compiled.blocks[0].containers.empty());
  ASSERT_EQ(compiled.warnings.size(), 1u);
  EXPECT_EQ(compiled.warnings[0].page, 0u);
  EXPECT_EQ(compiled.warnings[0].text, kSkippedParagraphOffPagesWarning);
}

TEST(BodyStory, DriftingParagraphBecomesOneParagraphPerLine) {
  // Lines at tops 100, 112 and 130 with a 12 pt pitch: the third is 6 pt
  // off the grid, so each line is a paragraph. The second follows the
  // first without space; the third is 6 pt (120 twips) further down.
  Story story;
  StoryParagraph entry = TextEntry({"One"});
  entry.paragraph.Edit().height = 42.0;
  entry.paragraph.Edit().runs.push_back(test::RunOver(72.0, 102.0, 112.0, 12.0, 10.0, "Two"));
  entry.paragraph.Edit().runs.push_back(test::RunOver(72.0, 102.0, 130.0, 12.0, 10.0, "Three"));
  NaturalParagraphBlock block = ParagraphBlock(story, {entry});
  block.new_page = true;
  block.proven_boundary = true;
  const CompiledBodyStory compiled = story.Compile({block});
  const auto& records = compiled.blocks[0].containers;
  ASSERT_EQ(records.size(), 3u);
  const std::int64_t before[] = {120, 0, 120};
  const std::int64_t after[] = {0, 0, 60};
  const char* texts[] = {"One", "Two", "Three"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].format.before, before[i]) << i;
    EXPECT_EQ(records[i].format.after, after[i]) << i;
    EXPECT_EQ(records[i].new_page, i == 0 ? 1 : 0) << i;
    EXPECT_EQ(records[i].proven_boundary, i == 2 ? 1 : 0) << i;
    ASSERT_TRUE(records[i].owned_container.has_value()) << i;
    EXPECT_EQ(records[i].container, nullptr) << i;
  }
  const std::string xml = story.Write(compiled.blocks[0]);
  EXPECT_EQ(CountOf(xml, "<w:p>"), 3u) << xml;
  for (const char* text : texts) EXPECT_EQ(CountOf(xml, std::string(">") + text + "<"), 1u) << text << xml;
}

TEST(BodyStory, FirstParagraphOfAPageWrittenAsFlowAloneCarriesItsBookmarks) {
  // Page 2 has nothing positioned, so no anchor paragraph: its first
  // paragraph must hold "nxpdf_page_2" and the page's link target, once,
  // or every link to the page points nowhere. The pieces of a page's own
  // flow are numbered from page 0; the block knows the page.
  Story story;
  story.document.pages.resize(2, story.document.pages[0]);
  story.document.pages[1].bookmarks.push_back({"nxpdf_dest_7", 72.0, 100.0, ""});
  StoryParagraph entry = TextEntry({"One"});
  entry.paragraph.Edit().height = 42.0;
  entry.paragraph.Edit().runs.push_back(test::RunOver(72.0, 102.0, 112.0, 12.0, 10.0, "Two"));
  entry.paragraph.Edit().runs.push_back(test::RunOver(72.0, 102.0, 130.0, 12.0, 10.0, "Three"));
  NaturalParagraphBlock block = ParagraphBlock(story, {entry});
  block.page_index = 1;
  block.new_page = true;
  const CompiledBodyStory compiled = story.Compile({block});
  ASSERT_EQ(compiled.blocks[0].containers.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(compiled.blocks[0].containers[i].page_bookmark, i == 0 ? 1 : 0) << i;
  // A block that does not open its page leaves the bookmarks to the one
  // that does.
  Story other;
  const CompiledBodyStory later = other.Compile({ParagraphBlock(other, {TextEntry({"Later"})})});
  ASSERT_EQ(later.blocks[0].containers.size(), 1u);
  EXPECT_EQ(later.blocks[0].containers[0].page_bookmark, 0);

  const BookmarkPlacement placement = PlaceBookmarksOnLines(story.document);
  const std::string xml = story.Write(compiled.blocks[0], 1, &placement);
  EXPECT_EQ(CountOf(xml, "w:name=\"nxpdf_page_2\""), 1u) << xml;
  EXPECT_EQ(CountOf(xml, "w:name=\"nxpdf_dest_7\""), 1u) << xml;
  EXPECT_EQ(CountOf(xml, "w:name=\"nxpdf_page_1\""), 0u) << xml;
  EXPECT_LT(xml.find("nxpdf_dest_7"), xml.find(">One<")) << xml;
}

TEST(BodyStory, DeferredPageBreakBecomesSpacersOfAtMostOneLine) {
  // 60 pt (1200 twips) before a 12 pt (240 twips) paragraph that breaks
  // the page: five spacers of 240, the first breaking the page.
  Story story;
  NaturalParagraphBlock block = ParagraphBlock(story, {TextEntry({"After"}, 82.0)});
  block.page_break_before = true;
  block.space_before = 60.0;
  block.lead_end = true;
  const CompiledBodyStory compiled = story.Compile({block});
  ASSERT_EQ(compiled.blocks[0].containers.size(), 1u);
  const CompiledNaturalTextPlan& paragraph = compiled.blocks[0].containers[0];
  EXPECT_EQ(paragraph.spacer_gate, 1200);
  EXPECT_DOUBLE_EQ(paragraph.spacer_left, 10.0);
  ASSERT_EQ(paragraph.spacers.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(paragraph.spacers[i].height, 240) << i;
    EXPECT_EQ(paragraph.spacers[i].page_break_before, i == 0 ? 1 : 0) << i;
  }
  EXPECT_EQ(paragraph.format.before, 0);
  EXPECT_EQ(paragraph.format.page_break_before, 0);
  ASSERT_TRUE(paragraph.section_reset.has_value());
  EXPECT_EQ(paragraph.section_reset->column_count, 1u);
}

TEST(BodyStory, PictureParagraphIndentsFromTheBody) {
  // 50 pt wide at x 100 in a 468 pt body from x 72: 28 pt on the left,
  // 468 - 28 - 50 = 390 pt on the right; the 10 pt of space before is
  // carried in the 40 pt picture's line, the picture 10 pt below its top.
  Story story;
  layout::Image picture;
  picture.left = 100.0;
  picture.top = 200.0;
  picture.width = 50.0;
  picture.height = 40.0;
  NaturalImageBlock block;
  block.picture = &picture;
  block.section_flow = story.flow;
  block.space_before = 10.0;
  block.keep_with_next = true;
  const CompiledBodyStory compiled = story.Compile({block});
  ASSERT_TRUE(compiled.blocks[0].picture.has_value());
  const PictureParagraphPlan& plan = *compiled.blocks[0].picture;
  EXPECT_EQ(plan.left_indent, 560u);
  EXPECT_EQ(plan.right_indent, 7800u);
  EXPECT_EQ(plan.space_before, 0u);
  EXPECT_EQ(plan.unadjusted_space_before, 200u);
  EXPECT_EQ(plan.carried_height, 1000u);
  EXPECT_EQ(plan.picture_top, 200u);
  EXPECT_EQ(plan.keep_with_next, 1);

  // A story flow carries the space inside the picture's line too.
  block.section_flow.story_flow = true;
  const CompiledBodyStory flowing = story.Compile({block});
  EXPECT_EQ(flowing.blocks[0].picture->space_before, 0u);
  EXPECT_EQ(flowing.blocks[0].picture->carried_height, 1000u);
  EXPECT_EQ(flowing.blocks[0].picture->picture_top, 200u);
  EXPECT_EQ(flowing.blocks[0].picture->unadjusted_space_before, 200u);
}

}  // namespace
}  // namespace nxpdf::docx
