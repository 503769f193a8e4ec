#include "docx/write/body_paragraphs.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docx/write/story_blocks.h"
#include "parsed_xml.h"
#include "schema_sequences.h"
#include "source_runs.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

// A run inside link region `link` (0: none).
layout::TextRun SourceRun(std::string text, double left, std::uint32_t link = 0) {
  layout::TextRun run = testing::SourceRun(std::move(text), left);
  run.link_region_index = link;
  return run;
}

// A one-piece paragraph of one line holding one text piece per run.
struct Body {
  std::vector<layout::Page> pages{1};
  DocumentRelationshipIds relationships;
  CompiledNaturalTextPlan plan;
  std::uint32_t drawing_id = 1;

  explicit Body(std::string role = "P", std::vector<layout::TextRun> runs = {SourceRun("Text", 72.0)}) {
    layout::Paragraph paragraph;
    paragraph.role = std::move(role);
    paragraph.runs = std::move(runs);
    NaturalFragment fragment;
    NaturalLine& line = fragment.lines.emplace_back();
    line.first_run = 0;
    line.end_run = paragraph.runs.size();
    for (const layout::TextRun& run : paragraph.runs) {
      line.runs.push_back(MakeNaturalTextRun(run, run.text, 0.0, false));
    }
    plan.owned_container = std::vector<StoryParagraph>{StoryParagraph{0, paragraph, 0, 0, std::nullopt}};
    plan.fragments.push_back(std::move(fragment));
    plan.format.line = 240;
  }
  layout::Paragraph& paragraph() { return plan.owned_container->front().paragraph.Edit(); }

  // What the last Write met: empty while the plan holds.
  std::string failure;
  std::string Write(bool flowing = false) {
    WordXmlStream stream;
    stream.flowing = flowing;
    BodyParagraphContext context;
    context.pages = pages;
    WriteBodyParagraph(stream, plan, context, relationships, drawing_id);
    failure = stream.failure();
    return stream.str();
  }
};

std::string ParagraphProperties(const std::string& xml) {
  const auto start = xml.find("<w:pPr>");
  const auto end = xml.find("</w:pPr>");
  if (start == std::string::npos || end == std::string::npos) return "(none)";
  return xml.substr(start + 7, end - start - 7);
}

constexpr const char* kPlainTail =
    "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing w:before=\"0\" w:after=\"0\" "
    "w:line=\"240\" w:lineRule=\"exact\"/><w:ind w:left=\"0\" w:right=\"0\"/><w:jc w:val=\"left\"/>"
    "<w:textAlignment w:val=\"baseline\"/>";

std::string Wrap(const std::string& body) {
  return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
         body + "</w:body></w:document>";
}

// Heading roles H and H1..H6 give the heading styles and outline levels 0..5;
// H0, H7 and "Heading" are no headings. In flowing text a heading keeps with
// the next paragraph.
TEST(BodyParagraph, HeadingRoles) {
  struct Case {
    const char* role;
    const char* head;  // before the always-written tail
    const char* outline;
  };
  const Case cases[] = {
      {"H", "<w:pStyle w:val=\"Heading1\"/><w:keepNext/>", "<w:outlineLvl w:val=\"0\"/>"},
      {"H1", "<w:pStyle w:val=\"Heading1\"/><w:keepNext/>", "<w:outlineLvl w:val=\"0\"/>"},
      {"H2", "<w:pStyle w:val=\"Heading2\"/><w:keepNext/>", "<w:outlineLvl w:val=\"1\"/>"},
      {"H4", "<w:pStyle w:val=\"Heading4\"/><w:keepNext/>", "<w:outlineLvl w:val=\"3\"/>"},
      {"H6", "<w:pStyle w:val=\"Heading6\"/><w:keepNext/>", "<w:outlineLvl w:val=\"5\"/>"},
      {"H0", "", ""},
      {"H7", "", ""},
      {"Heading", "", ""},
      {"P", "", ""},
  };
  for (const Case& c : cases) {
    Body body(c.role);
    EXPECT_EQ(ParagraphProperties(body.Write(true)), std::string(c.head) + kPlainTail + c.outline) << c.role;
  }
  // Outside flowing text a heading keeps its style but not the keep rule.
  Body heading("H3");
  EXPECT_EQ(ParagraphProperties(heading.Write(false)),
            std::string("<w:pStyle w:val=\"Heading3\"/>") + kPlainTail + "<w:outlineLvl w:val=\"2\"/>");
}

TEST(BodyParagraph, CaptionKeepRules) {
  struct Case {
    const char* role;
    bool keep_next;
    const char* head;
  };
  const Case cases[] = {
      {"Caption", false, "<w:pStyle w:val=\"Caption\"/><w:keepLines/>"},
      {"Caption", true, "<w:pStyle w:val=\"Caption\"/><w:keepNext/><w:keepLines/>"},
      {"TableCaption", false, "<w:pStyle w:val=\"Caption\"/><w:keepNext/><w:keepLines/>"},
      {"P", true, "<w:keepNext/>"},
  };
  for (const Case& c : cases) {
    Body body(c.role);
    body.plan.keep_next = c.keep_next;
    EXPECT_EQ(ParagraphProperties(body.Write(true)), std::string(c.head) + kPlainTail)
        << c.role << " keep " << c.keep_next;
  }
}

// Word has nine list levels: deeper source levels share the ninth.
TEST(BodyParagraph, ListLevelStopsAtEight) {
  for (const auto& [level, ilvl] : {std::pair{0u, "0"}, std::pair{7u, "7"}, std::pair{8u, "8"}, std::pair{12u, "8"}}) {
    Body body;
    body.paragraph().list_level = level;
    body.plan.numbering_id = 3;
    body.plan.format.left = 360;
    body.plan.format.hanging = 360;
    EXPECT_EQ(ParagraphProperties(body.Write()),
              std::string("<w:numPr><w:ilvl w:val=\"") + ilvl +
                  "\"/><w:numId w:val=\"3\"/></w:numPr><w:tabs><w:tab w:val=\"num\" w:pos=\"360\"/></w:tabs>"
                  "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing w:before=\"0\" "
                  "w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/><w:ind w:left=\"360\" w:right=\"0\" "
                  "w:hanging=\"360\"/><w:jc w:val=\"left\"/><w:textAlignment w:val=\"baseline\"/>")
        << level;
  }
}

// A numbered paragraph with stops of its own: Word reads one w:tabs only,
// so the stops and the label's tab share it.
TEST(BodyParagraph, ListParagraphWithOwnTabStopsWritesOneTabsElement) {
  Body numbered;
  numbered.plan.numbering_id = 2;
  numbered.plan.format.left = 720;
  numbered.plan.format.tab_stops = {WordTabStop{9000, 0, 1}};
  Body hanging;
  hanging.plan.format.label_hanging = true;
  hanging.plan.format.left = 500;
  hanging.plan.format.tab_stops = {WordTabStop{2000, 0, 0}};
  const std::string numbered_xml = numbered.Write();
  const std::string hanging_xml = hanging.Write();
  EXPECT_NE(numbered_xml.find("<w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9000\"/>"
                              "<w:tab w:val=\"num\" w:pos=\"720\"/></w:tabs>"),
            std::string::npos)
      << numbered_xml;
  EXPECT_NE(hanging_xml.find("<w:tabs><w:tab w:val=\"left\" w:pos=\"2000\"/><w:tab w:val=\"left\" "
                             "w:pos=\"500\"/></w:tabs>"),
            std::string::npos)
      << hanging_xml;
  for (const std::string& xml : {numbered_xml, hanging_xml}) {
    const ParsedXml parsed(Wrap(xml));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.Count("//w:pPr/w:tabs"), 1u);
  }
}

// Every property at once, with a section break and a paragraph mark: the
// children follow the schema's sequence.
TEST(BodyParagraph, PropertiesFollowTheSchemaSequence) {
  Body body("H2", {SourceRun("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 72.0)});  // Hebrew: a right-to-left paragraph
  body.paragraph().runs[0].language = "he-IL";
  CompiledParagraphFormat& format = body.plan.format;
  format.page_break_before = true;
  format.tab_stops = {WordTabStop{4000, 2, 1}};
  format.kinsoku = true;
  format.word_wrap_off = true;
  format.overflow_punctuation_off = true;
  format.first_line = 200;
  format.mark_run = 0;
  format.justification = 3;
  body.plan.keep_next = true;
  body.plan.section_reset = DocumentFlow{};
  const std::string xml = body.Write(true);
  const ParsedXml parsed(Wrap(xml));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  std::vector<std::string> names = parsed.Names("//w:p/w:pPr/w:*");
  EXPECT_EQ(names, (std::vector<std::string>{"pStyle", "keepNext", "pageBreakBefore", "tabs", "kinsoku", "wordWrap",
                                             "overflowPunct", "autoSpaceDE", "autoSpaceDN", "bidi", "spacing", "ind",
                                             "jc", "textAlignment", "outlineLvl", "rPr", "sectPr"}));
  EXPECT_EQ(testing::SchemaOrderViolation(names, testing::kParagraphProperties), "");
  EXPECT_EQ(parsed.Value("//w:pPr/w:ind/@w:firstLine"), "200");
  EXPECT_EQ(parsed.Value("//w:pPr/w:jc/@w:val"), "both");
  EXPECT_EQ(parsed.Value("//w:pPr/w:rPr/w:sz/@w:val"), "20");
  // A mark run outside the body runs is a broken plan.
  body.plan.format.mark_run = 1;
  EXPECT_THROW(body.Write(), std::out_of_range);
}

// Word reads a right-to-left paragraph's left indent and alignment from its
// start, on the right of the page: the sides the layout measured are
// swapped, and the Hebrew painted left to right is written from its start.
TEST(BodyParagraph, RightToLeftParagraphNamesItsSidesFromItsStart) {
  struct Case {
    const char* name;
    std::vector<layout::TextRun> runs;
    std::int32_t justification;
    const char* properties;
    std::vector<std::string> texts;
  };
  const std::string spacing = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>";
  const Case cases[] = {
      {"Hebrew, flush left", {testing::PaintedRun("םלוע", 72.0), testing::PaintedRun("םולש", 110.0)}, 0,
       "<w:bidi/>SPACING<w:ind w:left=\"300\" w:right=\"100\"/><w:jc w:val=\"right\"/>", {"שלום", "עולם"}},
      {"Hebrew, flush right", {testing::PaintedRun("םולש", 72.0)}, 2,
       "<w:bidi/>SPACING<w:ind w:left=\"300\" w:right=\"100\"/><w:jc w:val=\"left\"/>", {"שלום"}},
      {"Hebrew, centred", {testing::PaintedRun("םולש", 72.0)}, 1,
       "<w:bidi/>SPACING<w:ind w:left=\"300\" w:right=\"100\"/><w:jc w:val=\"center\"/>", {"שלום"}},
      {"Latin keeps its sides", {SourceRun("Hello", 72.0), SourceRun("world", 110.0)}, 0,
       "SPACING<w:ind w:left=\"100\" w:right=\"300\"/><w:jc w:val=\"left\"/>", {"Hello", "world"}},
  };
  for (const Case& c : cases) {
    Body body("P", c.runs);
    body.plan.format.left = 100;
    body.plan.format.right = 300;
    body.plan.format.justification = c.justification;
    const std::string xml = body.Write();
    std::string expected = std::string("<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/>") + c.properties +
                           "<w:textAlignment w:val=\"baseline\"/>";
    expected.replace(expected.find("SPACING"), 7, spacing);
    EXPECT_EQ(ParagraphProperties(xml), expected) << c.name;
    const ParsedXml parsed(Wrap(xml));
    ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error();
    EXPECT_EQ(parsed.Values("//w:r/w:t"), c.texts) << c.name;
  }
}

TEST(BodyParagraph, FirstLineIndentOfEitherSign) {
  // The schema's firstLine is unsigned: a first line that starts 249
  // twips left of the others is written as a hanging indent; none, no
  // attribute.
  struct Case {
    std::optional<std::int64_t> first_line;
    const char* first_line_attribute;
    const char* hanging_attribute;
  };
  const Case cases[] = {{200, "200", "<none>"}, {-249, "<none>", "249"}, {std::nullopt, "<none>", "<none>"}};
  for (const Case& c : cases) {
    Body body;
    body.plan.format.first_line = c.first_line;
    const ParsedXml parsed(Wrap(body.Write()));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.Value("//w:pPr/w:ind/@w:firstLine"), c.first_line_attribute);
    EXPECT_EQ(parsed.Value("//w:pPr/w:ind/@w:hanging"), c.hanging_attribute);
  }
}

TEST(TabStops, LeadersOfRightStopsOnly) {
  WordXmlStream empty;
  WriteTabStops(empty, {});
  EXPECT_EQ(empty.str(), "");
  const std::vector<WordTabStop> stops = {{100, 0, 1}, {200, 1, 1}, {300, 2, 1}, {400, 3, 1},
                                          {500, 4, 1}, {600, 9, 1}, {700, 3, 0}};
  WordXmlStream stream;
  WriteTabStops(stream, stops);
  EXPECT_EQ(stream.str(),
            "<w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"100\"/>"
            "<w:tab w:val=\"right\" w:leader=\"hyphen\" w:pos=\"200\"/>"
            "<w:tab w:val=\"right\" w:leader=\"underscore\" w:pos=\"300\"/>"
            "<w:tab w:val=\"right\" w:leader=\"heavy\" w:pos=\"400\"/>"
            "<w:tab w:val=\"right\" w:leader=\"middleDot\" w:pos=\"500\"/>"
            "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"600\"/>"
            "<w:tab w:val=\"left\" w:pos=\"700\"/></w:tabs>");
}

layout::LinkRegion ExternalLink() {
  layout::LinkRegion link;
  link.uri = "https://example.org/";
  return link;
}

// Runs that all point at one link share one hyperlink around the whole
// paragraph; when one run has none, each linked run gets its own.
TEST(BodyParagraph, OneCommonHyperlinkOrOnePerRun) {
  struct Case {
    std::vector<std::uint32_t> links;   // per run, 1-based; 0 none
    std::vector<std::string> expected;  // hyperlink targets in document order
    std::vector<std::string> linked_texts;
  };
  const Case cases[] = {
      {{1, 1, 1}, {"rId5"}, {"a", "b", "c"}},
      {{1, 0, 1}, {"rId5", "rId5"}, {"a", "c"}},
      {{1, 2, 2}, {"rId5", "#there", "#there"}, {"a", "b", "c"}},
      {{0, 0, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    Body body("P", {SourceRun("a", 72.0, c.links[0]), SourceRun("b", 102.0, c.links[1]), SourceRun("c", 132.0, c.links[2])});
    body.pages[0].link_regions = {ExternalLink(), layout::LinkRegion{}};
    body.pages[0].link_regions[1].target = "there";
    body.relationships.links[&body.pages[0].link_regions[0]] = LinkRelationship{5, "https://example.org/"};
    const ParsedXml parsed(Wrap(body.Write()));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    std::vector<std::string> targets;
    for (std::size_t i = 1; i <= parsed.Count("//w:hyperlink"); ++i) {
      const std::string at = "(//w:hyperlink)[" + std::to_string(i) + "]";
      targets.push_back(parsed.Count((at + "/@r:id").c_str()) == 1 ? parsed.Value((at + "/@r:id").c_str())
                                                                   : "#" + parsed.Value((at + "/@w:anchor").c_str()));
    }
    EXPECT_EQ(targets, c.expected);
    EXPECT_EQ(parsed.Values("//w:hyperlink//w:t"), c.linked_texts);
  }
  // A link whose target was refused has no relationship: plain text.
  Body refused("P", {SourceRun("a", 72.0, 1)});
  refused.pages[0].link_regions = {ExternalLink()};
  EXPECT_EQ(refused.Write().find("w:hyperlink"), std::string::npos);
}

// Label runs and a tab before the first line, tabs in both forms, and the
// line's trailing breaks.
TEST(BodyParagraph, LinesWithLabelTabsAndBreaks) {
  Body body("P", {SourceRun("one", 72.0), SourceRun("two", 120.0)});
  layout::Paragraph& paragraph = body.paragraph();
  paragraph.list_kind = layout::ListKind::kLiteralLabels;
  paragraph.list_id = 4;
  paragraph.label_runs = {SourceRun("1.", 60.0)};
  NaturalFragment& fragment = body.plan.fragments[0];
  fragment.label_runs = {MakeNaturalTextRun(paragraph.label_runs[0], "1.", 0.0, false)};
  NaturalLine& line = fragment.lines[0];
  NaturalTextRun plain_tab;
  plain_tab.kind = NaturalRunKind::kPlainTab;
  NaturalTextRun formatted_tab = MakeNaturalTextRun(paragraph.runs[1], "", 0.0, false);
  formatted_tab.kind = NaturalRunKind::kLeaderTab;
  line.runs.insert(line.runs.begin() + 1, {plain_tab, formatted_tab});
  line.break_count = 2;
  const std::string xml = body.Write();
  const ParsedXml parsed(Wrap(xml));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // label, tab, one, tab, tab with properties, two, break, break
  EXPECT_EQ(parsed.Names("//w:p/w:r/w:*[local-name()!='rPr']"),
            (std::vector<std::string>{"t", "tab", "t", "tab", "tab", "t", "br", "br"}));
  EXPECT_EQ(parsed.Values("//w:p/w:r/w:t"), (std::vector<std::string>{"1.", "one", "two"}));
  EXPECT_EQ(parsed.Count("//w:p/w:r[w:tab]/w:rPr"), 1u);
  EXPECT_NE(xml.find("</w:r><w:r><w:br/></w:r><w:r><w:br/></w:r></w:p>"), std::string::npos) << xml;
}

// The space that joins the pieces ends the first page's part; the second
// page's part is a paragraph of its own that starts the page with the page
// bookmark. It continues the numbered, indented paragraph with space before
// of the first page: it has no space before, first-line indent or number,
// and keeps the rest (the indents, the line pitch). The paragraph ends a
// section.
TEST(BodyParagraph, PiecesOnTwoPagesJoinWithASpaceBeforeTheBreak) {
  Body body("P", {SourceRun("end", 72.0)});
  body.plan.format.before = 180;
  body.plan.format.left = 720;
  body.plan.format.first_line = 360;
  body.plan.numbering_id = 3;
  body.plan.section_reset = DocumentFlow{};
  body.pages.resize(2);
  layout::Paragraph second = body.paragraph();
  second.runs[0].text = "start";
  body.plan.owned_container->push_back(StoryParagraph{1, second, 0, 0, std::nullopt});
  NaturalFragment fragment;
  fragment.break_kind = FragmentBreak::kPage;
  fragment.page_bookmark = true;
  fragment.joining_run = MakeNaturalTextRun(body.paragraph().runs[0], " ", 0.0, true);
  fragment.lines.emplace_back().runs = {MakeNaturalTextRun(second.runs[0], "start", 0.0, false)};
  body.plan.fragments.push_back(fragment);
  const std::string xml = body.Write();
  const ParsedXml parsed(Wrap(xml));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.Names("//w:p[1]/*[local-name()!='pPr']"), (std::vector<std::string>{"r", "r"}));
  EXPECT_EQ(parsed.Values("//w:p[1]/w:r/w:t"), (std::vector<std::string>{"end", " "}));
  EXPECT_EQ(parsed.Names("//w:p[2]/*[local-name()!='pPr']"),
            (std::vector<std::string>{"bookmarkStart", "bookmarkEnd", "r"}));
  EXPECT_EQ(parsed.Values("//w:p[2]/w:r/w:t"), (std::vector<std::string>{"start"}));
  EXPECT_EQ(parsed.Names("//w:br"), std::vector<std::string>{});
  EXPECT_EQ(parsed.Names("//w:p[1]/w:pPr/w:pageBreakBefore"), std::vector<std::string>{});
  EXPECT_EQ(parsed.Names("//w:p[2]/w:pPr/w:pageBreakBefore"), std::vector<std::string>{"pageBreakBefore"});
  EXPECT_EQ(parsed.Values("//w:p/w:pPr/w:spacing/@w:before"), (std::vector<std::string>{"180", "0"}));
  EXPECT_EQ(parsed.Values("//w:p/w:pPr/w:spacing/@w:line"), (std::vector<std::string>{"240", "240"}));
  EXPECT_EQ(parsed.Values("//w:p/w:pPr/w:ind/@w:left"), (std::vector<std::string>{"720", "720"}));
  EXPECT_EQ(parsed.Names("//w:p[2]/w:pPr/w:ind/@*[local-name()!='left' and local-name()!='right']"),
            std::vector<std::string>{});
  EXPECT_EQ(parsed.Values("//w:p/w:pPr/w:numPr/w:numId/@w:val"), std::vector<std::string>{"3"});
  // The section ends where the paragraph ends: with the second page's part.
  EXPECT_EQ(parsed.Names("//w:p[1]/w:pPr/w:sectPr"), std::vector<std::string>{});
  EXPECT_EQ(parsed.Names("//w:p[2]/w:pPr/w:sectPr"), std::vector<std::string>{"sectPr"});
  EXPECT_EQ(parsed.Value("//w:bookmarkStart/@w:name"), "nxpdf_page_2");
  EXPECT_EQ(parsed.Value("//w:bookmarkStart/@w:id"), "1");
  EXPECT_EQ(body.failure, "");

  // Broken plans: the stream fails with what was wrong.
  struct Case {
    const char* name;
    std::function<void(Body&)> break_plan;
    const char* failure;
  };
  const Case cases[] = {
      {"a joining run on the first piece",
       [](Body& b) { b.plan.fragments[0].joining_run = b.plan.fragments[1].joining_run; },
       "The first piece of a paragraph has nothing to join"},
      {"the joined piece on a missing page", [](Body& b) { b.pages.resize(1); },
       "A paragraph piece names a page the document does not have"},
      {"every piece on a missing page", [](Body& b) { b.pages.clear(); },
       "A paragraph piece names a page the document does not have"},
  };
  for (const Case& c : cases) {
    Body broken = body;
    c.break_plan(broken);
    broken.Write();
    EXPECT_EQ(broken.failure, c.failure) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx
