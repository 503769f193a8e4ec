/*
 * Builds body stories by hand, has them written as the main document part and checks the XML, by
 * exact text for the structural blocks and mostly by XPath for the rest. A Story pairs blocks with
 * compiled results; WriteBody creates and seals a plan, runs WriteDocumentPart and returns the XML
 * with its page warnings. Blocks refer to shapes, pictures, runs, links and tables by pointer, so
 * a test fills the Document first and takes addresses last. The closing tests check the byte
 * estimate for the document part, which needs no XML.
 */
#include "docx/write/story_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "docx/write/content_types.h"
#include "docx/write/document_part.h"
#include "docx/write/link_hot_spots.h"
#include "drawing_xpath.h"
#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::DrawingXPath;
using testing::ParsedXml;

// Pointers into the pages hold only as long as no page is added, so tests with a second page add
// it before they take addresses.
Document OnePage(double width = 612.0, double height = 792.0) {
  Document document;
  layout::Page page;
  page.width = width;
  page.height = height;
  document.pages.push_back(std::move(page));
  return document;
}

// A body story of hand-made blocks, each with an empty compiled result
// unless the test fills one in.
struct Story {
  // The two lists are parallel: a result belongs to the block at the same index, and the writer
  // refuses a story with a result too many. Filling them through Add keeps them in step.
  CompiledBodyStory compiled;
  void Add(StoryBlock block, CompiledStoryBlock result = {}) {
    compiled.layout.blocks.push_back(std::move(block));
    compiled.blocks.push_back(std::move(result));
  }
};

struct Written {
  std::string xml;
  std::vector<PageWarning> warnings;
};

// The plan has to be sealed before the part is written. The seal is checked with EXPECT because
// ASSERT works only in functions that return void. An exception from the writer passes through to
// the caller, which BrokenContractFails relies on.
Written WriteBody(const Document& document, const CompiledBodyStory& story) {
  WordPlanHandle plan = CreateWordPlan(document, false);
  EXPECT_EQ(SealWordPlan(*plan).message(), "");
  Written out;
  out.xml =
      WriteDocumentPart(document, false, NumberingPlan{}, *plan, EmbeddedFontAudit{}, story, {}, &out.warnings).value();
  return out;
}

std::string BodyOf(const std::string& xml) {
  const auto start = xml.find("<w:body>");
  const auto end = xml.rfind("</w:body>");
  if (start == std::string::npos || end == std::string::npos) return "(no body)";
  // 8 is the length of the opening tag. The text returned for a missing tag matches no expected
  // body, so the comparison fails visibly.
  return xml.substr(start + 8, end - start - 8);
}

// Spacing for a paragraph that should take up no room: the exact rule keeps Word from stretching
// the line to the height of the font.
constexpr const char* kOneTwip = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/>";

// The exact text of the structural blocks, worked out by hand.
TEST(StoryBlocks, StructuralBlocksWriteTheirExactText) {
  struct Case {
    const char* name;
    std::vector<StoryBlock> blocks;
    std::string body;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A page break is a paragraph property and a column break a run, so one precedes the spacing and
  // the other follows the properties. Bookmark names count pages from 1, the block's index from 0.
  // The fourth gap block has no lines and writes no paragraph, whatever its indent. The width of
  // the second table is the sum of its grid, 4000 + 500 = 4500, and the gap cell still gets a
  // paragraph because Word requires one in a table cell.
  const std::vector<Case> cases = {
      {"spacer of 240 twips: spacing only, no run",
       {SpacerParagraphBlock{240, false, false, 0, false}},
       "<w:p><w:pPr><w:spacing w:before=\"240\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/></w:pPr></w:p>"},
      {"spacer with page break: the break comes before the spacing",
       {SpacerParagraphBlock{100, true, true, 0, false}},
       "<w:p><w:pPr><w:pageBreakBefore/><w:spacing w:before=\"100\" w:after=\"0\" w:line=\"1\" "
       "w:lineRule=\"exact\"/></w:pPr><w:r><w:br w:type=\"column\"/></w:r></w:p>"},
      {"anchor start and end: a one-twip paragraph holding only the page bookmark",
       {PageAnchorStartBlock{0, false, false, std::nullopt}, PageAnchorEndBlock{}},
       std::string("<w:p><w:pPr>") + kOneTwip +
           "</w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"nxpdf_page_1\"/><w:bookmarkEnd w:id=\"0\"/></w:p>"},
      {"anchor with a space run",
       {PageAnchorStartBlock{0, true, true, std::nullopt}, PageAnchorEndBlock{}},
       std::string("<w:p><w:pPr><w:pageBreakBefore/>") + kOneTwip +
           "</w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"nxpdf_page_1\"/><w:bookmarkEnd w:id=\"0\"/>"
           "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>"},
      {"spacer lines: NaN, negative and 3.5 pt indents give 0, 0 and 70 twips",
       {VerticalGapBlock{{{300, false}}, nan}, VerticalGapBlock{{{20, true}}, -4.0},
        VerticalGapBlock{{{40, false}}, 3.5}, VerticalGapBlock{{}, 10.0}},
       "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"300\" w:lineRule=\"exact\"/>"
       "<w:ind w:left=\"0\" w:right=\"0\"/></w:pPr></w:p>"
       "<w:p><w:pPr><w:pageBreakBefore/><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
       "w:lineRule=\"exact\"/><w:ind w:left=\"0\" w:right=\"0\"/></w:pPr></w:p>"
       "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"40\" w:lineRule=\"exact\"/>"
       "<w:ind w:left=\"70\" w:right=\"0\"/></w:pPr></w:p>"},
      {"column table without widths: width 0 and an empty grid",
       {LayoutTableStartBlock{}, LayoutTableEndBlock{}},
       "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/><w:tblCellMar>"
       "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
       "<w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>"
       "</w:tblGrid><w:tr></w:tr></w:tbl>"},
      {"column table: grid, a cell and an empty cell, widths summed",
       {LayoutTableStartBlock{{4000, 500}}, LayoutCellStartBlock{4000}, LayoutCellEndBlock{},
        LayoutGapCellBlock{500}, LayoutTableEndBlock{}},
       "<w:tbl><w:tblPr><w:tblW w:w=\"4500\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/><w:tblCellMar>"
       "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
       "<w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>"
       "<w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"500\"/></w:tblGrid><w:tr>"
       "<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/><w:vAlign w:val=\"top\"/></w:tcPr><w:p><w:pPr>" +
           std::string(kOneTwip) +
           "</w:pPr></w:p></w:tc>"
           "<w:tc><w:tcPr><w:tcW w:w=\"500\" w:type=\"dxa\"/><w:vAlign w:val=\"top\"/></w:tcPr><w:p><w:pPr>" +
           kOneTwip + "</w:pPr></w:p></w:tc></w:tr></w:tbl>"},
      {"table-of-contents region",
       {ContentsControlBlock{true}, SpacerParagraphBlock{20, false, false, 0, false}, ContentsControlBlock{false}},
       "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/><w:docPartUnique/>"
       "</w:docPartObj></w:sdtPr><w:sdtEndPr/><w:sdtContent><w:p><w:pPr><w:spacing w:before=\"20\" "
       "w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/></w:pPr></w:p></w:sdtContent></w:sdt>"},
  };
  const Document document = OnePage();
  for (const Case& c : cases) {
    Story story;
    // No compiled results are filled in: these blocks carry what is written for them.
    for (const StoryBlock& block : c.blocks) story.Add(block);
    const Written written = WriteBody(document, story.compiled);
    EXPECT_EQ(BodyOf(written.xml), c.body) << c.name;
    // Parsed as well, because a slip made both in the writer and in the expected text would still
    // compare equal.
    const ParsedXml xml(written.xml);
    EXPECT_TRUE(xml.ok()) << c.name << ": " << xml.error();
  }
}

// A section break carried by an anchor paragraph closes its properties:
// after the page break and the spacing, in the schema's sequence.
TEST(StoryBlocks, SectionBreakInsideAnAnchorComesLastInItsProperties) {
  const Document document = OnePage(300.0, 400.0);
  SectionBreak section;
  section.page = &document.pages[0];
  section.section_type = 1;
  section.own_paragraph = true;  // ignored inside an anchor paragraph
  Story story;
  story.Add(PageAnchorStartBlock{0, true, false, section});
  story.Add(PageAnchorEndBlock{});
  const Written written = WriteBody(document, story.compiled);
  const ParsedXml xml(written.xml);
  ASSERT_TRUE(xml.ok()) << xml.error();
  // A section break in a paragraph of its own would make this two.
  EXPECT_EQ(xml.Count("//w:p"), 1u) << written.xml;
  const std::vector<std::string> children = xml.Names("//w:body/w:p/w:pPr/w:*");
  EXPECT_EQ(children, (std::vector<std::string>{"pageBreakBefore", "spacing", "sectPr"}));
  EXPECT_EQ(testing::SchemaOrderViolation(children, testing::kParagraphProperties), "");
  // 300 x 400 pt is 6000 x 8000 twips.
  EXPECT_EQ(xml.Value("//w:sectPr/w:pgSz/@w:w"), "6000");
  EXPECT_EQ(xml.Value("//w:sectPr/w:pgSz/@w:h"), "8000");
}

// Positioned blocks stack 1024 apart from 0x0F000000; every drawing takes
// the next id. A picture paragraph stacks by paint order, clamped to 32 bits.
TEST(StoryBlocks, DrawingIdsAndStacking) {
  Document document = OnePage();
  layout::Page& page = document.pages[0];
  for (int i = 0; i < 2; ++i) {
    layout::Shape shape;
    shape.left = 10.0 + i;
    shape.top = 10.0;
    shape.width = 50.0;
    shape.height = 20.0;
    shape.fills = true;
    shape.path = {{layout::kMoveTo, 10.0, 10.0}, {layout::kLineTo, 60.0, 30.0}};
    page.shapes.push_back(shape);
  }
  layout::Image image;
  // These bytes are no picture. The checks look at ids, stacking and properties, not at the
  // content.
  image.encoded_bytes = {1, 2, 3};
  image.format = "png";
  image.width = 40.0;
  image.height = 40.0;
  // One more than 32 bits can hold. Cut to its low half it would be 0 and put the picture at the
  // bottom of the stack; clamped it is 4294967295.
  image.paint_order = std::uint64_t{1} << 32;
  page.images.push_back(image);

  Story story;
  story.Add(PageAnchorStartBlock{0, false, false, std::nullopt});
  // Addresses are taken only now that both shapes are in the list, since push_back may move the
  // elements. The first flag becomes behindDoc: set for the first shape, clear for the second.
  story.Add(PositionedItemBlock{&page.shapes[0], PositionedItemKind::kShape, true, false});
  story.Add(PositionedItemBlock{&page.shapes[1], PositionedItemKind::kShape, false, false});
  story.Add(PageAnchorEndBlock{});
  NaturalImageBlock image_block;
  image_block.picture = &page.images[0];
  CompiledStoryBlock picture;
  // The second value is the line height in twips that is read back at the end: 800 is the
  // picture's 40 pt.
  picture.picture = PictureParagraphPlan{120, 800, 40, 0, 60, 1, 120};
  story.Add(image_block, std::move(picture));

  const Written written = WriteBody(document, story.compiled);
  const ParsedXml xml(written.xml);
  ASSERT_TRUE(xml.ok()) << xml.error();
  // In decimal the base is 251658240, and one step of 1024 gives 251659264.
  EXPECT_EQ(xml.Values(DrawingXPath("//wp:anchor/@relativeHeight").c_str()),
            (std::vector<std::string>{"251658240", "251659264", "4294967295"}));
  EXPECT_EQ(xml.Values(DrawingXPath("//wp:docPr/@id").c_str()), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(xml.Values(DrawingXPath("//wp:anchor/@behindDoc").c_str()),
            (std::vector<std::string>{"1", "0", "0"}));
  // The picture is the first media part: rId2 (styles is rId1).
  EXPECT_EQ(xml.Value(DrawingXPath("//pic:blipFill/a:blip/@r:embed").c_str()), "rId2");
  // Both shapes hang in the anchor's paragraph, so the picture's is the second one.
  const std::vector<std::string> picture_paragraph = xml.Names("(//w:body/w:p)[2]/w:pPr/w:*");
  EXPECT_EQ(picture_paragraph, (std::vector<std::string>{"keepNext", "spacing", "ind", "jc", "rPr"}));
  EXPECT_EQ(xml.Value("(//w:body/w:p)[2]/w:pPr/w:spacing/@w:line"), "800");
}

TEST(StoryBlocks, FlowingPictureStandsBelowItsSpaceBeforeWhateverTheRenderer) {
  // A picture paragraph has no space before: renderers disagree on whether
  // an offset from a paragraph counts from above or below that space. The
  // space is carried in the exact line and the picture offset by it, so the
  // picture's top lies where the source's does. Worked out by hand: 1 pt is
  // 20 twips and 12700 EMU.
  struct Case {
    const char* name;
    bool story_flow;
    double space_before;  // points
    double height;        // points
    const char* line;     // twips: space + height
    const char* offset;   // EMU: the space
  };
  // With space s and height h in points, the line is (s + h) x 20 and the offset s x 12700. The
  // first row gives (57 + 80) x 20 = 2740 and 57 x 12700 = 723900. In the last, 12.55 pt is 251
  // twips; with 400 for the height the line is 651, and 251 twips of 635 EMU each are 159385.
  const Case cases[] = {
      {"page flow, 57 pt above an 80 pt picture", false, 57.0, 80.0, "2740", "723900"},
      {"story flow, 10 pt above a 40 pt picture", true, 10.0, 40.0, "1000", "127000"},
      {"no space: the picture at the paragraph's top", false, 0.0, 40.0, "800", "0"},
      {"a fraction of a point, rounded to a twip", false, 12.55, 20.0, "651", "159385"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OnePage();
    layout::Image image;
    image.encoded_bytes = {1, 2, 3};
    image.format = "png";
    image.left = 100.0;
    // The position on the page must not show up in the offsets, which count from the paragraph.
    image.top = 200.0;
    image.width = 50.0;
    image.height = c.height;
    document.pages[0].images.push_back(image);
    NaturalImageBlock block;
    // Points into the document's list of images, which has to stay as it is until the body is
    // written.
    block.picture = &document.pages[0].images[0];
    block.section_flow.left_margin = 72.0;
    block.section_flow.right_margin = 72.0;
    block.section_flow.story_flow = c.story_flow;
    block.space_before = c.space_before;
    NaturalStoryLayout layout;
    layout.blocks.push_back(block);
    // The picture plan is not filled in by hand here but worked out by CompileBodyStoryLayout,
    // since its sums are what is being tested. This plan serves that step only and is not sealed;
    // WriteBody makes and seals another for the writing.
    WordPlanHandle plan = CreateWordPlan(document, true);
    const auto compiled = CompileBodyStoryLayout(document, std::move(layout), *plan,
                                                 [](const layout::Paragraph&) { return std::int32_t{0}; });
    ASSERT_TRUE(compiled.has_value());
    const Written written = WriteBody(document, *compiled);
    const ParsedXml xml(written.xml);
    ASSERT_TRUE(xml.ok()) << xml.error();
    EXPECT_EQ(xml.Value("//w:body/w:p/w:pPr/w:spacing/@w:before"), "0");
    EXPECT_EQ(xml.Value("//w:body/w:p/w:pPr/w:spacing/@w:line"), c.line);
    EXPECT_EQ(xml.Value(DrawingXPath("//wp:anchor/wp:positionV/@relativeFrom").c_str()), "paragraph");
    EXPECT_EQ(xml.Value(DrawingXPath("//wp:anchor/wp:positionV/wp:posOffset").c_str()), c.offset);
  }
}

TEST(StoryBlocks, BrokenContractFails) {
  const Document document = OnePage();
  Story story;
  story.Add(SpacerParagraphBlock{});
  const std::string broken = "The Word document plan must be complete and sealed before XML emission";
  // The writer is called directly, because WriteBody would seal the plan.
  WordPlanHandle unsealed = CreateWordPlan(document, false);
  const auto unsealed_part =
      WriteDocumentPart(document, false, NumberingPlan{}, *unsealed, EmbeddedFontAudit{}, story.compiled, {});
  ASSERT_FALSE(unsealed_part.has_value()) << "an unsealed plan was accepted";
  EXPECT_EQ(unsealed_part.code(), core::Internal);
  EXPECT_EQ(unsealed_part.message(), broken);
  story.compiled.blocks.emplace_back();  // one result too many
  // A new plan, sealed this time, leaves the surplus result as the only thing to refuse. The
  // message is the same as for the unsealed plan.
  WordPlanHandle sealed = CreateWordPlan(document, false);
  ASSERT_EQ(SealWordPlan(*sealed).message(), "");
  const auto extra_part =
      WriteDocumentPart(document, false, NumberingPlan{}, *sealed, EmbeddedFontAudit{}, story.compiled, {});
  ASSERT_FALSE(extra_part.has_value()) << "a story with one result too many was accepted";
  EXPECT_EQ(extra_part.message(), broken);
  // A positioned run without its compiled text box is a broken contract too.
  Document with_run = OnePage();
  with_run.pages[0].text_runs.emplace_back().text = "x";
  Story positioned;
  // Add supplies an empty result, so there is no text box to go with the run.
  positioned.Add(PositionedItemBlock{&with_run.pages[0].text_runs[0], PositionedItemKind::kTextRun, false, false});
  // This failure is thrown instead of returned: the writer asks a variant for an alternative it
  // does not hold.
  EXPECT_THROW(WriteBody(with_run, positioned.compiled), std::bad_variant_access);
}

// A region 50 pt wide and 12 pt high, starting 100 pt down the page. The run box test puts its
// runs in the same band, so only the left edge decides whether they meet.
layout::LinkRegion Link(std::string uri, double left) {
  layout::LinkRegion link;
  link.uri = std::move(uri);
  link.x0 = left;
  link.y0 = 100.0;
  link.x1 = left + 50.0;
  link.y1 = 112.0;
  return link;
}

// A refused target between two good ones: no relationship and no hot spot
// for it, a page warning instead, and the ids of the document part are
// those of the relationships part.
TEST(StoryBlocks, RefusedLinkKeepsRelationshipIdsInStep) {
  Document document = OnePage();
  // The links go on the second page, so that the index 1 in the warning cannot be mistaken for a
  // default of 0.
  document.pages.push_back(document.pages[0]);
  auto& links = document.pages[1].link_regions;
  links = {Link("https://example.org/a?x=1&y=2", 10.0), Link("file:///etc/passwd", 70.0),
           Link("mailto:someone@example.org", 130.0)};
  Story story;
  story.Add(PageAnchorStartBlock{1, false, false, std::nullopt});
  // The loop goes by reference because the block stores the address; a copy would be gone when the
  // body is written.
  for (const auto& link : links) story.Add(PositionedItemBlock{&link, PositionedItemKind::kLinkRegion, false, false});
  story.Add(PageAnchorEndBlock{});
  const Written written = WriteBody(document, story.compiled);
  const ParsedXml body(written.xml);
  ASSERT_TRUE(body.ok()) << body.error();
  // rId1 belongs to the styles, so the two good links get 2 and 3. Had the refused one used up a
  // number, the mail link would be rId4.
  EXPECT_EQ(body.Values(DrawingXPath("//wp:docPr/a:hlinkClick/@r:id").c_str()),
            (std::vector<std::string>{"rId2", "rId3"}));
  ASSERT_EQ(written.warnings.size(), 1u);
  EXPECT_EQ(written.warnings[0].page, 1u);
  EXPECT_EQ(written.warnings[0].text, kRefusedLinkWarning);

  PackagePartFlags flags;
  // This part gets the document alone and numbers the links by itself. It has to refuse the same
  // targets as the body writer, or the body would name a wrong or absent relationship.
  const ParsedXml relationships(WriteDocumentRelationshipsPart(document, flags, {}));
  ASSERT_TRUE(relationships.ok()) << relationships.error();
  EXPECT_EQ(relationships.Values("//*[local-name()='Relationship'][contains(@Type,'hyperlink')]/@Id"),
            (std::vector<std::string>{"rId2", "rId3"}));
  // The ampersand tests escaping too: written raw, it would make the part ill-formed and the parse
  // above would fail. Read back, it is a plain character again.
  EXPECT_EQ(relationships.Values("//*[local-name()='Relationship'][contains(@Type,'hyperlink')]/@Target"),
            (std::vector<std::string>{"https://example.org/a?x=1&y=2", "mailto:someone@example.org"}));
  // The numbering goes on directly after the accepted links.
  EXPECT_EQ(relationships.Value("//*[local-name()='Relationship'][contains(@Type,'settings')]/@Id"), "rId4");
}

// A positioned run box links its run through the page's regions: the page's
// own run, a copy of it the planner made (which is no element of the page's
// list), but not a copy whose index names a region far from it.
TEST(StoryBlocks, PositionedRunBoxesLinkTheirRunsAndCopiesOfThem) {
  struct Case {
    const char* name;
    bool copy;
    double left;
    std::vector<std::string> linked;
  };
  // The region spans 100 to 150 across. A run at 100 with a width of 40 lies inside it, while one
  // at 400 starts 250 points past its right edge, so the index alone does not make it a link.
  const Case cases[] = {
      {"the page's own run", false, 100.0, {"link"}},
      {"a copy of it", true, 100.0, {"link"}},
      {"a copy 300 points from its region", true, 400.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OnePage();
    document.pages[0].link_regions = {Link("https://example.org/", 100.0)};
    layout::TextRun& run = document.pages[0].text_runs.emplace_back();
    run.text = "link";
    run.left = c.left;
    run.width = 40.0;
    run.top = 100.0;
    run.height = 12.0;
    run.font_size = 10.0;
    // Region numbers count from 1 here: the page has a single region, and this names it.
    run.link_region_index = 1;
    // Copied once the run is complete. It lives outside the page's list, so its address matches
    // none of the page's runs, and it has to outlive the call to WriteBody because the block
    // points at it.
    const layout::TextRun copy = run;
    Story story;
    story.Add(PageAnchorStartBlock{0, false, false, std::nullopt});
    CompiledStoryBlock box;
    // An empty text box is enough, but it has to be there: a positioned run without one makes the
    // writer throw.
    box.positioned_item = std::make_unique<TextBoxItem>();
    story.Add(PositionedItemBlock{c.copy ? &copy : &document.pages[0].text_runs[0], PositionedItemKind::kTextRun,
                                  false, false},
              std::move(box));
    story.Add(PageAnchorEndBlock{});
    const ParsedXml body(WriteBody(document, story.compiled).xml);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(body.Values(DrawingXPath("//w:hyperlink//w:t").c_str()), c.linked);
  }
}

// A table block without a table plan keeps every cell's text as positioned
// text and tells the page.
TEST(StoryBlocks, UnplannedTableKeepsItsText) {
  Document document = OnePage();
  layout::LayoutTable table;
  table.column_widths = {100.0, 100.0};
  table.row_heights = {20.0};
  std::uint64_t order = 1;
  // The right cell's word was painted in two touching pieces; it is written
  // as the page's loose runs would be, in one box.
  for (std::vector<std::string> texts : {std::vector<std::string>{"left cell"}, {"right ce", "ll"}}) {
    layout::LayoutTableCell cell;
    // The left edge follows from the cells added so far: 0 for the first cell, 110 for the second.
    double left = 110.0 * static_cast<double>(table.cells.size());
    for (const std::string& text : texts) {
      layout::TextRun run;
      run.text = text;
      run.font_family = "Arial";
      run.font_size = 10.0;
      run.left = left;
      // Five points per character make the pieces meet exactly: the eight characters of the first
      // reach from 110 to 150, where the second begins.
      run.width = 5.0 * static_cast<double>(text.size());
      run.height = 12.0;
      run.paint_order = order++;
      left += run.width;
      cell.runs.push_back(run);
    }
    table.cells.push_back(cell);
  }
  // The left cell is shaded red under a blue top rule; until Word tables
  // are written, both are drawn from the table record.
  table.cells[0].has_shading = true;
  table.cells[0].shading_rgb = {0xFF, 0x00, 0x00};
  table.cells[0].top_border.present = true;
  table.cells[0].top_border.rgb = {0x00, 0x00, 0xFF};
  table.cells[0].top_border.width = 2.0;
  document.pages[0].tables.push_back(table);
  Story story;
  NaturalTableBlock block;
  block.table = &document.pages[0].tables[0];
  // Without a result the block has no table plan, which is what sends it down the fallback path.
  story.Add(block);
  const Written written = WriteBody(document, story.compiled);
  const ParsedXml xml(written.xml);
  ASSERT_TRUE(xml.ok()) << xml.error();
  // Three runs end in two boxes: the touching pieces are joined, the two cells stay apart.
  EXPECT_EQ(xml.Values(DrawingXPath("//wps:txbx//w:t").c_str()),
            (std::vector<std::string>{"left cell", "right cell"}));
  EXPECT_EQ(xml.Values(DrawingXPath("//wps:spPr/a:solidFill/a:srgbClr/@val").c_str()),
            (std::vector<std::string>{"FF0000"}));
  // A fill directly under the shape properties is the shading, one under a:ln is a stroke. The
  // single blue entry shows that no other border was drawn.
  EXPECT_EQ(xml.Values(DrawingXPath("//wps:spPr/a:ln/a:solidFill/a:srgbClr/@val").c_str()),
            (std::vector<std::string>{"0000FF"}));
  // One warning for the table as a whole, not one for each cell.
  ASSERT_EQ(written.warnings.size(), 1u);
  EXPECT_EQ(written.warnings[0].text, "A table could not be planned as a Word table; it is kept as positioned text");
}

// Compiled blocks reach their writers: a paragraph group becomes a Word
// paragraph of its planned lines, a planned table block a Word table, and a
// planned positioned table a "PDF Table" box holding a Word table.
TEST(StoryBlocks, CompiledParagraphsAndTablesReachTheirWriters) {
  Document document = OnePage();
  layout::Page& page = document.pages[0];
  layout::TextRun run;
  run.text = "flowing";
  run.font_family = "Arial";
  run.font_size = 10.0;
  run.width = 40.0;
  run.height = 12.0;
  layout::Paragraph paragraph;
  // The run is copied, so changing its text for the table cell further down leaves this paragraph
  // as it is.
  paragraph.runs = {run};
  layout::LayoutTable& table = page.tables.emplace_back();
  table.left = 72.0;
  table.width = 100.0;
  table.column_widths = {100.0};
  table.row_heights = {20.0};
  run.text = "cell";
  table.cells.emplace_back().runs = {run};
  // The plan holds twips where the table holds points: 100 pt is 2000 and 20 pt is 400. The same
  // plan serves twice, for the table in the body and for the one in the box.
  TablePlan plan;
  plan.valid = true;
  plan.column_widths = {2000};
  plan.row_heights = {400};
  CellPlan& cell = plan.cells.emplace_back();
  cell.emitted = true;
  cell.paragraphs.emplace_back().runs = {MakeNaturalTextRun(run, "cell", 0.0, false)};
  cell.geometry.emplace_back().write = true;

  Story story;
  NaturalParagraphBlock group;
  group.pieces = {StoryParagraph{0, paragraph, 0, 0, std::nullopt}};
  CompiledStoryBlock compiled_group;
  CompiledNaturalTextPlan& text = compiled_group.containers.emplace_back();
  text.owned_container = group.pieces;
  NaturalFragment& fragment = text.fragments.emplace_back();
  // Built from the paragraph's copy, because the text of run itself is the cell's by now.
  fragment.lines.emplace_back().runs = {MakeNaturalTextRun(paragraph.runs[0], "flowing", 0.0, false)};
  // Read back below as the line spacing of the first paragraph.
  text.format.line = 240;
  story.Add(group, std::move(compiled_group));
  NaturalTableBlock table_block;
  table_block.table = &table;
  CompiledStoryBlock compiled_table;
  compiled_table.table_plan = plan;
  story.Add(table_block, std::move(compiled_table));
  story.Add(PageAnchorStartBlock{0, false, false, std::nullopt});
  CompiledStoryBlock compiled_box;
  // A positioned table needs another alternative here than a run's text box, and its plan goes
  // separately into table_box.
  compiled_box.positioned_item = std::make_unique<CompiledCellTable>();
  compiled_box.table_box = TableTextBoxPlan{1, 300.0, 20.0, plan};
  story.Add(PositionedItemBlock{&table, PositionedItemKind::kTable, false, false}, std::move(compiled_box));
  story.Add(PageAnchorEndBlock{});

  const Written written = WriteBody(document, story.compiled);
  const ParsedXml xml(written.xml);
  ASSERT_TRUE(xml.ok()) << xml.error();
  // The body holds the group, the table and the anchor's paragraph in this order, so the first
  // paragraph is the group's.
  EXPECT_EQ(xml.Values("//w:body/w:p[1]/w:r/w:t"), (std::vector<std::string>{"flowing"}));
  EXPECT_EQ(xml.Value("//w:body/w:p[1]/w:pPr/w:spacing/@w:line"), "240");
  // This path takes only a table directly under the body. The one in the box lies deeper and is
  // found by the text box path below.
  EXPECT_EQ(xml.Values("//w:body/w:tbl//w:t"), (std::vector<std::string>{"cell"}));
  EXPECT_EQ(xml.Value(DrawingXPath("//wp:docPr/@name").c_str()), "PDF Table 1");
  EXPECT_EQ(xml.Values(DrawingXPath("//w:txbxContent/w:tbl//w:t").c_str()), (std::vector<std::string>{"cell"}));
  // Had the table block fallen back to positioned text, its warning would be here.
  EXPECT_TRUE(written.warnings.empty());
}

}  // namespace
}  // namespace nxpdf::docx

namespace nxpdf::docx {
namespace {

// Every run container counts once per run, shapes and pictures as drawings;
// the room follows by hand: 4096 + 2048 per run + 1536 per drawing + 256
// per cell + 4096 per page.
TEST(DocumentPartRoom, CountsEveryRunContainerAndSumsTheRoom) {
  Document document = OnePage();
  // Added before the reference to the first page is taken, since push_back may move the pages.
  document.pages.push_back(layout::Page{});
  layout::Page& first = document.pages[0];
  first.text_runs.resize(2);
  layout::Paragraph paragraph;
  paragraph.runs.resize(3);
  // Label runs count like the others, so the paragraph has 3 + 1 = 4 runs, and it goes on the page
  // twice.
  paragraph.label_runs.resize(1);
  first.paragraphs.push_back(paragraph);
  first.paragraphs.push_back(paragraph);
  layout::LayoutTable table;
  table.cells.resize(4);
  table.cells[1].runs.resize(5);
  document.pages[1].tables.push_back(table);
  document.pages[1].shapes.resize(6);
  first.images.resize(1);
  const DocumentPartCounts counts = CountDocumentPartItems(document);
  // 2 loose runs, 8 in the paragraphs and 5 in a table cell make 15.
  EXPECT_EQ(counts.runs, 2u + 2 * 4 + 5);
  EXPECT_EQ(counts.cells, 4u);
  EXPECT_EQ(counts.drawings, 7u);
  EXPECT_EQ(counts.pages, 2u);
  // In numbers: 4096 + 30720 + 10752 + 1024 + 8192 = 54784 bytes.
  EXPECT_EQ(EstimateDocumentPartBytes(counts), 4096u + 15 * 2048 + 7 * 1536 + 4 * 256 + 2 * 4096);
  // With nothing to write, the fixed part of the room remains.
  EXPECT_EQ(EstimateDocumentPartBytes(DocumentPartCounts{}), 4096u);
}

// Counts too large for any real document stop at 256 MiB instead of
// wrapping around to a small room.
TEST(DocumentPartRoom, HugeCountsStopAtTheCeiling) {
  constexpr std::size_t kCeiling = std::size_t{256} << 20;
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(EstimateDocumentPartBytes({huge, huge, huge, huge}), kCeiling);
  // With a 64-bit size_t this is 2^53 runs, and 2048 times that is 2^64, which wraps to exactly 0.
  // An unguarded product would therefore look like a document without runs.
  EXPECT_EQ(EstimateDocumentPartBytes({huge / 2048 + 1, 0, 0, 0}), kCeiling);
  // 131069 runs need 268433408 bytes, 2048 below the ceiling, so the exact sum is kept. One run
  // more would meet the ceiling exactly, and 131071 runs pass it by 2048.
  EXPECT_EQ(EstimateDocumentPartBytes({131069, 0, 0, 0}), 4096u + 131069u * 2048);
  EXPECT_EQ(EstimateDocumentPartBytes({131071, 0, 0, 0}), kCeiling);
}

}  // namespace
}  // namespace nxpdf::docx
