/*
 * Writes text runs as WordprocessingML paragraphs, parses the result again and checks it with
 * XPath queries, so the tests look at structure and values rather than exact bytes. A test fills a
 * layout run, Story sends it through a fresh stream and gives the paragraphs a root, and ParsedXml
 * reads them back. OrderProblems adds the check that property elements stand in schema order. Page
 * number paragraphs are checked the same way, with two of them written to one stream.
 */
#include "docx/write/text_box_paragraphs.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

// A fragment may hold several paragraphs, but XML allows one root element. The root also declares
// the w and w14 prefixes, which a namespace-aware parser needs to resolve the names.
std::string Body(const std::string& paragraphs) {
  return "<w:body xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">" +
         paragraphs + "</w:body>";
}

// The 10 pt size is part of the expected numbers: ParagraphProperties derives its least line
// height of 300 twips from it.
layout::TextRun BoxRun(std::string text) {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_size = 10.0;
  return run;
}

std::string Story(const layout::TextRun& run, const FitText* fit = nullptr) {
  WordXmlStream stream;
  WriteTextBoxStory(stream, run, fit);
  return Body(stream.str());
}

// Joins the violations of all paragraphs and runs, so an empty string means that the order holds.
std::string OrderProblems(const ParsedXml& xml) {
  std::string problems;
  for (std::size_t i = 1; i <= xml.Count("//w:p"); ++i) {
    // XPath counts from 1, and the parentheses matter: (//w:p)[2] is the second paragraph of the
    // document, //w:p[2] the second within its parent.
    const std::string p = "(//w:p)[" + std::to_string(i) + "]";
    problems += testing::SchemaOrderViolation(xml.Names((p + "/w:pPr/*").c_str()), testing::kParagraphProperties);
  }
  for (std::size_t i = 1; i <= xml.Count("//w:rPr"); ++i) {
    // Unlike the paragraph query, this one takes children in the w namespace only, so a w14
    // element is not compared with the sequence.
    const std::string r = "(//w:rPr)[" + std::to_string(i) + "]/w:*";
    problems += testing::SchemaOrderViolation(xml.Names(r.c_str()), testing::kRunProperties);
  }
  return problems;
}

TEST(TextBoxStory, OneParagraphPerLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  // CR LF is one line end: in the first case it ends "a", the next LF ends an empty line, and "b"
  // is the third.
  const std::vector<Case> cases = {
      {"CR LF then LF", "a\r\n\nb", {"a", "", "b"}},
      {"final line end leaves an empty paragraph", "x\n", {"x", ""}},
      {"empty text", "", {""}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"tab kept", "a\tb", {"a\tb"}},
  };
  for (const Case& c : cases) {
    const ParsedXml xml(Story(BoxRun(c.text)));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(xml.Count("//w:p"), c.lines.size()) << c.name;
    // An empty line still needs a run with its own w:t, since the expected list holds an empty
    // entry for it.
    EXPECT_EQ(xml.Values("//w:p/w:r/w:t"), c.lines) << c.name;
    EXPECT_EQ(OrderProblems(xml), "") << c.name;
  }
}

// A run box's lines read from their start: a painted Hebrew line is turned,
// an annotation's contents (no painted glyphs) are written as they are.
TEST(TextBoxStory, PaintedRightToLeftLinesReadFromTheirStart) {
  layout::TextRun painted = BoxRun("םולש\nםלוע 2024");
  // A geometry without glyphs is enough to mark the run as painted.
  painted.source_geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  // Each line is turned by itself, so the lines keep their order. In the second, 2024 is painted
  // rightmost and is read first, its digits unchanged.
  EXPECT_EQ(ParsedXml(Story(painted)).Values("//w:p/w:r/w:t"), (std::vector<std::string>{"שלום", "2024 עולם"}));
  EXPECT_EQ(ParsedXml(Story(BoxRun("שלום"))).Values("//w:p/w:r/w:t"), (std::vector<std::string>{"שלום"}));
}

TEST(TextBoxStory, FitTextInsideRunProperties) {
  layout::TextRun run = BoxRun("fit me");
  // Vertical alignment and shading supply the neighbours of fitText, so the order check has
  // something to compare it with.
  run.vertical_align = 2;
  run.has_shading = true;
  const FitText fit{1440, 9};
  const ParsedXml xml(Story(run, &fit));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Value("//w:rPr/w:fitText/@w:val"), "1440");
  EXPECT_EQ(xml.Value("//w:rPr/w:fitText/@w:id"), "9");
  // fitText sits between shd and vertAlign, not last.
  EXPECT_EQ(OrderProblems(xml), "");
  // The order check would also pass without a vertAlign, so this count proves that it is present
  // and follows fitText.
  EXPECT_EQ(xml.Count("//w:rPr/w:fitText/following-sibling::w:vertAlign"), 1u);
  EXPECT_EQ(ParsedXml(Story(run)).Count("//w:fitText"), 0u);
}

TEST(TextBoxStory, ParagraphProperties) {
  struct Case {
    const char* name;
    layout::TextBoxParagraphFormat format;
    std::int32_t alignment;
    std::string language;
    const char* line;
    const char* rule;
    const char* ind_left;
    const char* first;
    // A negative first-line indent comes out here as a positive amount: -5 pt gives 5 x 20 = 100
    // twips, and firstLine is absent.
    const char* hanging;
    const char* jc;
    bool bidi;
    // Expected with the exact rule, not with auto.
    bool text_alignment;
  };
  const Case cases[] = {
      // No rule: 1.5 x 10 pt = 15 pt = 300 twips exact.
      {"defaults", {}, 0, "", "300", "exact", "<none>", "<none>", "<none>", "left", false, true},
      // Exact 18 pt beats 15 pt; 6 pt before is 120 twips.
      {"exact rule", {6, 0, 10, 0, 12, 1, 18, {}}, 1, "", "360", "exact", "200", "240", "<none>", "center", false, true},
      {"exact below the least", {0, 0, 0, 0, -5, 1, 8, {}}, 2, "", "300", "exact", "0", "<none>", "100", "right", false, true},
      // 1.15 lines: 115 hundredths x 2.4 = 276.
      {"auto multiple", {0, 0, 0, 0, 0, 2, 1.15, {}}, 3, "he", "276", "auto", "<none>", "<none>", "<none>", "both", true, false},
      {"auto without multiple", {0, 0, 0, 0, 0, 2, 0, {}}, 0, "", "240", "auto", "<none>", "<none>", "<none>", "left", false, false},
      // A right-to-left paragraph names its sides from its start, on the
      // right: the 10 pt left indent becomes its end, flush left its end.
      {"right-to-left sides", {0, 0, 10, 0, 0, 0, 0, {}}, 0, "he", "300", "exact", "0", "<none>", "<none>", "right", true,
       true},
  };
  for (const Case& c : cases) {
    layout::TextRun run = BoxRun("line");
    run.paragraph_format = c.format;
    run.alignment = c.alignment;
    run.language = c.language;
    const ParsedXml xml(Story(run));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(OrderProblems(xml), "") << c.name;
    EXPECT_EQ(xml.Value("//w:pPr/w:spacing/@w:line"), c.line) << c.name;
    EXPECT_EQ(xml.Value("//w:pPr/w:spacing/@w:lineRule"), c.rule) << c.name;
    EXPECT_EQ(xml.Value("//w:pPr/w:ind/@w:left"), c.ind_left) << c.name;
    EXPECT_EQ(xml.Value("//w:pPr/w:ind/@w:firstLine"), c.first) << c.name;
    EXPECT_EQ(xml.Value("//w:pPr/w:ind/@w:hanging"), c.hanging) << c.name;
    EXPECT_EQ(xml.Value("//w:pPr/w:jc/@w:val"), c.jc) << c.name;
    EXPECT_EQ(xml.Count("//w:pPr/w:bidi"), c.bidi ? 1u : 0u) << c.name;
    EXPECT_EQ(xml.Count("//w:pPr/w:textAlignment"), c.text_alignment ? 1u : 0u) << c.name;
  }
  // Zero space is written out, because an absent attribute would let the paragraph's style supply
  // its own.
  EXPECT_EQ(ParsedXml(Story(BoxRun("line"))).Value("//w:pPr/w:spacing/@w:before"), "0");
}

// The multiple is rounded to hundredths before it is scaled: 0.005 becomes 1 hundredth, 2.4, then
// 2, where 0.005 x 240 would give 1. The result stops at ten lines, so 50 gives 2400 and not
// 12000.
TEST(TextBoxStory, AutoLineSpacingKnownValues) {
  struct Case {
    double multiple;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {{1.0, 240}, {1.15, 276}, {0.005, 2}, {2.0, 480}, {50.0, 2400},
                        {0.0, std::nullopt}, {-1.0, std::nullopt},
                        {std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(AutoLineSpacing(c.multiple), c.value) << c.multiple;
}

TEST(PageNumberParagraph, FieldsBetweenTexts) {
  layout::TextRun run = BoxRun("");
  WordXmlStream stream;
  WritePageNumberParagraph(stream, run, "Page ", " of ", "", true, 12);
  WritePageNumberParagraph(stream, run, "", "", "-", false, 12);
  const ParsedXml xml(Body(stream.str()));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(OrderProblems(xml), "");
  // The empty closing text writes no run, so the paragraph ends with the page count field.
  EXPECT_EQ(xml.Names("(//w:p)[1]/*"),
            (std::vector<std::string>{"pPr", "r", "fldSimple", "r", "fldSimple"}));
  EXPECT_EQ(xml.Values("//w:fldSimple/@w:instr"),
            (std::vector<std::string>{" PAGE \\* MERGEFORMAT ", " NUMPAGES \\* MERGEFORMAT ",
                                      " PAGE \\* MERGEFORMAT "}));
  // These are the results stored inside the fields: PAGE holds "1" in both paragraphs, NUMPAGES
  // the count passed in.
  EXPECT_EQ(xml.Values("//w:fldSimple/w:r/w:t"), (std::vector<std::string>{"1", "12", "1"}));
  // Matches runs directly under the paragraph, which leaves out the field results.
  EXPECT_EQ(xml.Values("//w:p/w:r/w:t"), (std::vector<std::string>{"Page ", " of ", "-"}));
  EXPECT_EQ(xml.Names("(//w:p)[2]/*"), (std::vector<std::string>{"pPr", "fldSimple", "r"}));
}

}  // namespace
}  // namespace nxpdf::docx
