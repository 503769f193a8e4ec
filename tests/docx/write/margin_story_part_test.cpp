/*
 * Writes compiled header and footer stories to XML and checks text, fields, drawings and
 * relationships. A story holds pointers to runs, shapes, pictures and links that the tests own,
 * and the writer also needs a word plan that has been sealed beforehand. The story part and its
 * relationships part come from separate calls, so the ids they use for the same item have to
 * agree.
 */
#include "docx/write/margin_story_part.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "drawing_xpath.h"
#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::DrawingXPath;
using testing::ParsedXml;

// The box and font are fixed values, so runs differ in text alone. An empty text is used where the
// visible number has to come from somewhere else.
layout::TextRun MarginRun(const char* text) {
  layout::TextRun run;
  run.text = text;
  run.font_family = "Arial";
  run.font_size = 9.0;
  run.left = 100.0;
  run.top = 20.0;
  run.width = 80.0;
  run.height = 11.0;
  return run;
}

// Holds a document together with its sealed plan. The document is declared first, so it exists
// before the plan is created from it and is destroyed after the plan.
struct SealedPlan {
  Document document;
  WordPlanHandle plan = CreateWordPlan(document, false);
  SealedPlan() {
    EXPECT_EQ(SealWordPlan(*plan).message(), "");
  }
};

// A story with every kind of content: a text paragraph of two pieces, a
// page-number paragraph, a folio box and a shape.
TEST(MarginStoryPart, WritesEveryPartOfAFilledStory) {
  RepeatedMarginRun folio;
  folio.run = MarginRun("");
  folio.prefix = "Page ";
  folio.middle = " of ";
  folio.with_total = true;
  layout::Shape rule;
  rule.left = 50.0;
  rule.top = 40.0;
  rule.width = 500.0;
  rule.height = 1.0;
  rule.strokes = true;
  rule.path = {{layout::kMoveTo, 50.0, 40.0}, {layout::kLineTo, 550.0, 40.0}};

  // The story stores the addresses of these runs, so they are named locals that outlive the write
  // below.
  const layout::TextRun annual = MarginRun("Annual");
  const layout::TextRun report = MarginRun("Report & Accounts");
  const layout::TextRun number = MarginRun("");
  CompiledMarginStory story;
  // The first number comes out as the spacing before the paragraph. The third comes out as its
  // indent: 360 on the right here, and 40 on the left for the folio line below.
  story.centred_line = MarginLineBox{120, 240, 360, 1, {{&annual, 0}, {&report, 1}}};
  story.folio_line = MarginLineBox{0, 200, 40, 0, {{&number, 0}}};
  // The run behind the folio line is empty, so the 7 expected inside the field can come from this
  // text alone.
  story.folio_text = "7";
  story.items.push_back({MarginObjectKind::kFolio, &folio, 14.0, false});
  story.items.push_back({MarginObjectKind::kShape, &rule, {}, true});

  SealedPlan sealed;
  // Receives the first drawing id still free. Two drawings starting at 2000001 leave 2000003, from
  // which a caller can go on without giving an id twice.
  std::uint32_t next = 0;
  const std::string text =
      WriteMarginStoryPart(false, 2000001, 12, story, EmbeddedFontAudit{}, *sealed.plan, false, &next).value();
  const ParsedXml xml(text);
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Names("/*"), (std::vector<std::string>{"ftr"}));
  // The path counts direct children of the root, so paragraphs nested in a drawing's text box
  // would not add to the three.
  EXPECT_EQ(xml.Count("/w:ftr/w:p"), 3u);
  // The pieces with the joining space between them.
  EXPECT_EQ(xml.Values("/w:ftr/w:p[1]/w:r/w:t"), (std::vector<std::string>{"Annual", " ", "Report & Accounts"}));
  EXPECT_EQ(xml.Value("/w:ftr/w:p[1]/w:pPr/w:ind/@w:right"), "360");
  EXPECT_EQ(xml.Value("/w:ftr/w:p[1]/w:pPr/w:spacing/@w:before"), "120");
  EXPECT_EQ(xml.Value("/w:ftr/w:p[2]/w:pPr/w:ind/@w:left"), "40");
  EXPECT_EQ(xml.Value("/w:ftr/w:p[2]/w:fldSimple/w:r/w:t"), "7");
  for (int p = 1; p <= 3; ++p) {
    const std::string path = "/w:ftr/w:p[" + std::to_string(p) + "]/w:pPr/w:*";
    EXPECT_EQ(testing::SchemaOrderViolation(xml.Names(path.c_str()), testing::kParagraphProperties), "") << p;
  }
  // Two drawings from the first id on, stacked 1024 apart.
  EXPECT_EQ(xml.Values(DrawingXPath("//wp:docPr/@id").c_str()), (std::vector<std::string>{"2000001", "2000002"}));
  // The second height is the first plus 1024: 251658240 + 1024 = 251659264.
  EXPECT_EQ(xml.Values(DrawingXPath("//wp:anchor/@relativeHeight").c_str()),
            (std::vector<std::string>{"251658240", "251659264"}));
  EXPECT_EQ(xml.Value(DrawingXPath("(//wp:docPr)[1]/@name").c_str()), "PDF Page Number 2000001");
  // The folio line holds nothing but "7", so the total's field must come from the folio box, whose
  // `with_total` is set.
  EXPECT_NE(text.find("NUMPAGES"), std::string::npos);
  EXPECT_EQ(next, 2000003u);
}

// The folio's label stays around the fields; a roman numeral is the field's
// whole placeholder.
TEST(MarginStoryPart, FolioKeepsItsLabelAroundTheFields) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;  // the paragraph's children: run texts, fields as "{instruction text}"
  };
  const Case cases[] = {
      {"Page 7 of 9", {"Page ", "{PAGE 7}", " of ", "{NUMPAGES 9}"}},
      {"- 12 -", {"- ", "{PAGE 12}", " -"}},
      {"12", {"{PAGE 12}"}},
      {"iv", {"{PAGE iv}"}},
  };
  for (const Case& c : cases) {
    const layout::TextRun number = MarginRun(c.text);
    CompiledMarginStory story;
    story.folio_line = MarginLineBox{0, 200, 40, 0, {{&number, 0}}};
    story.folio_text = c.text;
    // The split decides which characters become fields: "Page 7 of 9" yields two fields with plain
    // text before and between them. The first story in this file leaves the parts unset, and its
    // whole text goes into one field.
    story.folio_parts = SplitFolioText(c.text, std::nullopt);
    SealedPlan sealed;
    const ParsedXml xml(WriteMarginStoryPart(false, 1, 1, story, EmbeddedFontAudit{}, *sealed.plan, false).value());
    ASSERT_TRUE(xml.ok()) << xml.error();
    std::vector<std::string> pieces;
    const std::vector<std::string> names = xml.Names("/w:ftr/w:p[1]/*[not(self::w:pPr)]");
    for (std::size_t k = 0; k < names.size(); ++k) {
      // XPath positions start at 1, hence k + 1. The position is applied after `w:pPr` has been
      // filtered out, so it matches the index into `names`.
      const std::string child = "/w:ftr/w:p[1]/*[not(self::w:pPr)][" + std::to_string(k + 1) + "]";
      if (names[k] == "fldSimple") {
        std::string instruction = xml.Value((child + "/@w:instr").c_str());
        // The instruction starts with a space, and its first word ends at the next one. For " PAGE
        // " that space is at index 5, so four characters from index 1 give "PAGE"; switches after
        // it are dropped.
        instruction = instruction.substr(1, instruction.find(' ', 1) - 1);
        pieces.push_back("{" + instruction + " " + xml.Value((child + "/w:r/w:t").c_str()) + "}");
      } else {
        pieces.push_back(xml.Value((child + "/w:t").c_str()));
      }
    }
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST(MarginStoryPart, UnsealedPlanIsAnInternalError) {
  Document document;
  WordPlanHandle plan = CreateWordPlan(document, false);
  // The story is empty, so the unsealed plan is the one thing to object to. The failure has to
  // come back as a result with a code and message, not as an exception.
  const auto part = WriteMarginStoryPart(true, 1000001, 1, CompiledMarginStory{}, EmbeddedFontAudit{}, *plan, false);
  ASSERT_FALSE(part.has_value()) << "an unsealed plan was accepted";
  EXPECT_EQ(part.code(), core::Internal);
  EXPECT_EQ(part.message(), "The Word story plan must be sealed before XML emission");
}

// Relationship ids count only the items that get one: a refused link gets
// none, a picture gets its media part's number.
TEST(MarginStoryPart, RelationshipsFollowTheItems) {
  Document document;
  document.pages.emplace_back();
  layout::Image picture;
  picture.encoded_bytes = {1};
  picture.format = "png";
  // The vector holds copies of `picture`. The story therefore points at the element inside the
  // document, not at the local variable.
  document.pages[0].images = {picture, picture};
  layout::LinkRegion refused;
  refused.uri = "javascript:alert(1)";
  layout::LinkRegion good;
  good.target = "nxpdf_page_2";
  CompiledMarginStory story;
  story.items.push_back({MarginObjectKind::kLink, &refused, {}, false});
  story.items.push_back({MarginObjectKind::kPicture, &document.pages[0].images[1], {}, false});
  story.items.push_back({MarginObjectKind::kLink, &good, {}, false});
  // The page's two pictures hold the same bytes: the package keeps one part,
  // and the second picture refers to it.
  const DocumentRelationshipIds ids = AssignDocumentRelationshipIds(document, false, false, false, false, {});
  const ParsedXml xml(WriteMarginStoryRelationshipsPart(story, ids).value());
  ASSERT_TRUE(xml.ok()) << xml.error();
  // The items stand at positions 0, 1 and 2, but the refused link at 0 uses up no id. The picture
  // gets rId1 and the good link rId2.
  EXPECT_EQ(xml.Values("//*[local-name()='Relationship']/@Id"), (std::vector<std::string>{"rId1", "rId2"}));
  EXPECT_EQ(xml.Values("//*[local-name()='Relationship']/@Target"),
            (std::vector<std::string>{"media/image1.png", "#nxpdf_page_2"}));

  SealedPlan sealed;
  const ParsedXml part(
      WriteMarginStoryPart(true, 3000001, 1, story, EmbeddedFontAudit{}, *sealed.plan, false).value());
  ASSERT_TRUE(part.ok()) << part.error();
  // The same story is written again as a part, and its references must match the ids just read
  // from the relationships. If the two writers skipped different items, the picture would point at
  // the link's target.
  EXPECT_EQ(part.Value(DrawingXPath("//pic:blipFill/a:blip/@r:embed").c_str()), "rId1");
  EXPECT_EQ(part.Value(DrawingXPath("//wp:docPr/a:hlinkClick/@r:id").c_str()), "rId2");
}

}  // namespace
}  // namespace nxpdf::docx
