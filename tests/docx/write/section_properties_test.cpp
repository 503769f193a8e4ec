/*
 * Feeds hand-made pages, flows and page labels to the section writers and reads the
 * WordprocessingML back through XPath, comparing it with strings worked out beforehand. The
 * SectionProperties tests go through Section, which calls WriteSectionProperties on a fresh
 * stream; the SectionBreak tests go through BreakFixture, which supplies the document, margins and
 * relationship ids for WriteSectionBreak. Both return a Written, whose text is a bare fragment
 * that InBody has to wrap before it parses. Lengths go in as points and come out as twips, 20 to
 * the point.
 */
#include "docx/write/section_properties.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;
using testing::SchemaOrderViolation;

// What ParsedXml::Value has to return for an XPath that matches nothing. Expecting it tells a
// missing attribute from one that was written empty.
constexpr const char* kNone = "<none>";

// A body around the written text, so that it parses with the part's prefixes.
std::string InBody(const std::string& text) {
  // Both namespaces are needed: w for the elements, r for the r:id of the header and footer
  // references.
  return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
         text + "</w:body></w:document>";
}

layout::Page PageOf(double width, double height) {
  layout::Page page;
  page.width = width;
  page.height = height;
  return page;
}

struct Written {
  std::string text;
  // Parses the text anew on each call. A parse failure comes back as the value itself, so the
  // comparison fails and prints the parser's message.
  std::string Value(const char* xpath) const {
    const ParsedXml xml(InBody(text));
    return xml.ok() ? xml.Value(xpath) : "unparsable: " + xml.error();
  }
};

// The defaults describe the barest section: type 0 writes no w:type, id 0 no reference, and a null
// label no numbering. Arguments are positional, so a test that needs a late one repeats the
// neutral values before it.
Written Section(const layout::Page& page, std::int32_t type = 0, std::uint64_t header = 0,
                std::uint64_t footer = 0, double top = 0, const DocumentFlow* flow = nullptr,
                const pdf::PageLabel* label = nullptr, double footer_distance = 0) {
  WordXmlStream stream;
  WriteSectionProperties(stream, page, type, header, footer, top, flow, label, footer_distance);
  return {stream.str()};
}

TEST(SectionProperties, PageSizeAndOrientation) {
  struct Case {
    double width;
    double height;
    const char* w;
    const char* h;
    const char* orient;
  };
  // Only a page wider than it is high is landscape; a square one gets no attribute. 595.276 pt is
  // 11905.52 twips and rounds to 11906. No side is written below one twip: 0.02 pt is 0.4 twips,
  // which would round to 0, and comes out as 1, just as a side of 0 does.
  const Case cases[] = {
      {612, 792, "12240", "15840", kNone},
      {792, 612, "15840", "12240", "landscape"},
      {600, 600, "12000", "12000", kNone},
      {0, 0, "1", "1", kNone},
      {595.276, 841.89, "11906", "16838", kNone},
      {0.02, 0.025, "1", "1", kNone},
  };
  for (const Case& c : cases) {
    const Written s = Section(PageOf(c.width, c.height));
    EXPECT_EQ(s.Value("//w:sectPr/w:pgSz/@w:w"), c.w) << c.width << "x" << c.height;
    EXPECT_EQ(s.Value("//w:sectPr/w:pgSz/@w:h"), c.h) << c.width << "x" << c.height;
    EXPECT_EQ(s.Value("//w:sectPr/w:pgSz/@w:orient"), c.orient) << c.width << "x" << c.height;
  }
}

TEST(SectionProperties, PlainPageHasZeroMarginsAndOneColumn) {
  const Written s = Section(PageOf(612, 792));
  const ParsedXml xml(InBody(s.text));
  ASSERT_TRUE(xml.ok()) << xml.error();
  // The exact list also proves that the type, the references and the numbering are absent when
  // their arguments are neutral.
  EXPECT_EQ(xml.Names("//w:sectPr/*"), (std::vector<std::string>{"pgSz", "pgMar", "cols", "docGrid"}));
  for (const char* side : {"top", "right", "bottom", "left", "header", "footer", "gutter"}) {
    EXPECT_EQ(xml.Value(("//w:pgMar/@w:" + std::string(side)).c_str()), "0") << side;
  }
  EXPECT_EQ(xml.Value("//w:cols/@w:space"), "0");
  // A single column leaves the count out instead of writing 1.
  EXPECT_EQ(xml.Value("//w:cols/@w:num"), kNone);
  EXPECT_EQ(xml.Value("//w:docGrid/@w:linePitch"), "1");
}

TEST(SectionProperties, MarginsInTwipsAndNeverNegative) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double top, right, bottom, left, footer;
    const char *twips_top, *twips_right, *twips_bottom, *twips_left, *twips_footer;
  };
  // A half twip rounds up: 0.025 pt is 0.5 and gives 1, 0.02 pt is 0.4 and gives 0, 0.075 pt is
  // 1.5 and gives 2. NaN has a case of its own because comparisons with it are false, so a plain
  // test for less than zero would let it through.
  const Case cases[] = {
      {"whole points", 36, 72, 54, 90, 18, "720", "1440", "1080", "1800", "360"},
      {"half twip rounds away from zero", 0.025, 0.02, 0.075, 1.0 / 3, 0.5, "1", "0", "2", "7", "10"},
      {"negative and NaN become 0", -5, kNaN, -0.01, kNaN, -18, "0", "0", "0", "0", "0"},
  };
  for (const Case& c : cases) {
    // Right, bottom and left travel in the flow, while the top margin and the footer distance are
    // arguments of the writer. The header distance has no input here and stays 0.
    DocumentFlow flow;
    flow.right_margin = c.right;
    flow.bottom_margin = c.bottom;
    flow.left_margin = c.left;
    const Written s = Section(PageOf(612, 792), 0, 0, 0, c.top, &flow, nullptr, c.footer);
    EXPECT_EQ(s.Value("//w:pgMar/@w:top"), c.twips_top) << c.name;
    EXPECT_EQ(s.Value("//w:pgMar/@w:right"), c.twips_right) << c.name;
    EXPECT_EQ(s.Value("//w:pgMar/@w:bottom"), c.twips_bottom) << c.name;
    EXPECT_EQ(s.Value("//w:pgMar/@w:left"), c.twips_left) << c.name;
    EXPECT_EQ(s.Value("//w:pgMar/@w:footer"), c.twips_footer) << c.name;
    EXPECT_EQ(s.Value("//w:pgMar/@w:header"), "0") << c.name;
  }
}

TEST(SectionProperties, Columns) {
  // Two columns with two widths and one gap: there is one gap fewer than there are columns.
  DocumentFlow per_column;
  per_column.column_count = 2;
  per_column.column_widths = {250, 260};
  per_column.column_gaps = {12};
  {
    const Written s = Section(PageOf(612, 792), 0, 0, 0, 0, &per_column);
    const ParsedXml xml(InBody(s.text));
    ASSERT_TRUE(xml.ok()) << xml.error();
    EXPECT_EQ(xml.Value("//w:cols/@w:equalWidth"), "0");
    EXPECT_EQ(xml.Value("//w:cols/@w:num"), "2");
    EXPECT_EQ(xml.Values("//w:cols/w:col/@w:w"), (std::vector<std::string>{"5000", "5200"}));
    EXPECT_EQ(xml.Values("//w:cols/w:col/@w:space"), (std::vector<std::string>{"240"}));
    // The single gap found above could belong to either column. This pins it to the first, as
    // nothing follows the last one.
    EXPECT_EQ(xml.Value("//w:cols/w:col[2]/@w:space"), kNone);
  }
  struct Case {
    const char* name;
    std::uint64_t count;
    double width;
    double gap;
    std::vector<double> widths;
    const char* space;
    const char* num;
  };
  // Three columns with two widths and no gaps do not add up, so the lists are ignored and the
  // common gap is used: 10 pt gives a space of 200. The other rows each break one condition for
  // equal columns, which are more than one column, a gap above zero and a width above zero. They
  // end as a plain single column with space 0 and no count.
  const Case cases[] = {
      {"equal width when the lists are invalid", 3, 150, 10, {150, 150}, "200", "3"},
      {"one column is not equal width", 1, 150, 10, {}, "0", kNone},
      {"zero gap is not equal width", 2, 150, 0, {}, "0", kNone},
      {"zero width is not equal width", 2, 0, 10, {}, "0", kNone},
  };
  for (const Case& c : cases) {
    DocumentFlow flow;
    flow.column_count = c.count;
    flow.column_width = c.width;
    flow.column_gap = c.gap;
    flow.column_widths = c.widths;
    const Written s = Section(PageOf(612, 792), 0, 0, 0, 0, &flow);
    EXPECT_EQ(s.Value("//w:cols/@w:space"), c.space) << c.name;
    EXPECT_EQ(s.Value("//w:cols/@w:num"), c.num) << c.name;
    EXPECT_EQ(s.Value("//w:cols/@w:equalWidth"), kNone) << c.name;
    EXPECT_EQ(s.Value("count(//w:cols/w:col)"), "0") << c.name;
  }
}

TEST(SectionProperties, PageNumbering) {
  struct Case {
    std::uint32_t style;
    std::uint32_t number;
    const char* format;
    const char* start;
  };
  // Style 0 numbers nothing: the format is none and the start value 5 is dropped. Styles 1 to 5
  // have a format each, and a style outside them, 9 here, falls back to decimal but keeps its
  // start.
  const Case cases[] = {{0, 5, "none", kNone},         {1, 1, "decimal", "1"},
                        {2, 7, "upperRoman", "7"},     {3, 4, "lowerRoman", "4"},
                        {4, 2, "upperLetter", "2"},    {5, 3, "lowerLetter", "3"},
                        {9, 12, "decimal", "12"}};
  for (const Case& c : cases) {
    const pdf::PageLabel label{c.style, c.number, "A-"};
    const Written s = Section(PageOf(612, 792), 0, 0, 0, 0, nullptr, &label);
    EXPECT_EQ(s.Value("//w:pgNumType/@w:fmt"), c.format) << c.style;
    EXPECT_EQ(s.Value("//w:pgNumType/@w:start"), c.start) << c.style;
  }
  // Having no label differs from style 0: the element is left out altogether.
  EXPECT_EQ(Section(PageOf(612, 792)).Value("count(//w:pgNumType)"), "0");
}

TEST(SectionProperties, TypeAndReferences) {
  struct Case {
    std::int32_t type;
    const char* value;
  };
  // Types 1 and 2 have a value; 0 and 3 leave the element out.
  for (const Case& c : {Case{1, "nextPage"}, Case{2, "continuous"}, Case{0, kNone}, Case{3, kNone}}) {
    EXPECT_EQ(Section(PageOf(612, 792), c.type).Value("//w:sectPr/w:type/@w:val"), c.value) << c.type;
  }
  const Written s = Section(PageOf(612, 792), 1, 7, 8);
  EXPECT_EQ(s.Value("//w:headerReference[@w:type='default']/@r:id"), "rId7");
  EXPECT_EQ(s.Value("//w:footerReference[@w:type='default']/@r:id"), "rId8");
  // A footer without a header must not bring an empty header reference with it.
  EXPECT_EQ(Section(PageOf(612, 792), 0, 0, 8).Value("count(//w:headerReference)"), "0");
}

TEST(SectionProperties, EveryChildInSchemaOrder) {
  DocumentFlow flow;
  flow.column_count = 2;
  flow.column_widths = {250, 260};
  flow.column_gaps = {12};
  flow.left_margin = 36;
  const pdf::PageLabel label{3, 2, ""};
  // Turns on the type, both references, the numbering and the per-column list in one call, since a
  // mistake in the order shows only between children that are both present.
  const Written s = Section(PageOf(792, 612), 2, 3, 4, 20, &flow, &label, 10);
  const ParsedXml xml(InBody(s.text));
  ASSERT_TRUE(xml.ok()) << xml.error();
  const std::vector<std::string> children = xml.Names("//w:sectPr/*");
  EXPECT_EQ(children, (std::vector<std::string>{"headerReference", "footerReference", "type", "pgSz", "pgMar",
                                                "pgNumType", "cols", "docGrid"}));
  // SchemaOrderViolation accepts a list with children missing, even an empty one, so the exact
  // list is compared before it.
  EXPECT_EQ(SchemaOrderViolation(children, testing::kSectionProperties), "");
}

// Three pages; page 2 has margin content of its own.
struct BreakFixture {
  // The margins and pairs run parallel to the pages and share their index. In a pair the header id
  // comes first, then the footer id, and 0 means none.
  Document document;
  std::vector<PageMarginContent> margins;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  BreakFixture() {
    document.pages.resize(3);
    margins.resize(3);
    margins[1].present = true;
    margins[1].footer_distance = 30;
    margins[1].page_label = pdf::PageLabel{2, 9, ""};
    pairs = {{0, 0}, {11, 12}, {0, 0}};
  }
  Written Write(const SectionBreak& section_break) const {
    WordXmlStream stream;
    // 5 and 6 are the header and footer ids for breaks that use the document's margins. They
    // differ from the page's 11 and 12 so that a mix-up shows.
    const SectionContext context{stream, document, margins, pairs, 5, 6};
    WriteSectionBreak(context, section_break);
    return {stream.str()};
  }
};

TEST(SectionBreak, HeaderFooterAndNumberingOfTheBreak) {
  BreakFixture fixture;
  const pdf::PageLabel break_label{5, 3, ""};
  struct Case {
    const char* name;
    std::size_t page;
    bool document_margins;
    bool own_numbering;
    const char* header;
    const char* footer;
    const char* footer_distance;
    const char* format;
  };
  // The page's own margins come before the document's, even with use_document_margins set.
  // Numbering is chosen separately: the break's label of style 5 applies unless the page has
  // own_numbering, and then the page's label of style 2 does. The page's footer distance of 30 pt
  // gives 600.
  const Case cases[] = {
      {"page with its own margins", 1, false, false, "rId11", "rId12", "600", "lowerLetter"},
      {"own margins win over the document's", 1, true, false, "rId11", "rId12", "600", "lowerLetter"},
      {"own numbering takes the page's label", 1, false, true, "rId11", "rId12", "600", "upperRoman"},
      {"document margins", 0, true, false, "rId5", "rId6", "0", "lowerLetter"},
      {"no margins", 2, false, false, kNone, kNone, "0", "lowerLetter"},
  };
  for (const Case& c : cases) {
    // The fixture is shared by the cases, so the flag is set in each round, false included.
    fixture.margins[1].own_numbering = c.own_numbering;
    SectionBreak section_break;
    // The three pages have the same content, so only the address tells which one is meant. It has
    // to point into the fixture's own pages, which must not be resized afterwards.
    section_break.page = &fixture.document.pages[c.page];
    section_break.use_document_margins = c.document_margins;
    section_break.page_label = break_label;
    section_break.section_type = 7;  // no type element
    const Written s = fixture.Write(section_break);
    EXPECT_EQ(s.Value("//w:headerReference/@r:id"), c.header) << c.name;
    EXPECT_EQ(s.Value("//w:footerReference/@r:id"), c.footer) << c.name;
    EXPECT_EQ(s.Value("//w:pgMar/@w:footer"), c.footer_distance) << c.name;
    EXPECT_EQ(s.Value("//w:pgNumType/@w:fmt"), c.format) << c.name;
    EXPECT_EQ(s.Value("count(//w:sectPr/w:type)"), "0") << c.name;
    EXPECT_EQ(s.Value("count(//w:p)"), "0") << c.name;
  }
}

TEST(SectionBreak, OwnParagraphHoldsTheProperties) {
  BreakFixture fixture;
  DocumentFlow flow;
  flow.left_margin = 72;
  SectionBreak section_break;
  section_break.page = &fixture.document.pages[0];
  section_break.own_paragraph = true;
  section_break.section_type = 1;
  section_break.top_margin = 50;
  section_break.flow = flow;
  const Written s = fixture.Write(section_break);
  const ParsedXml xml(InBody(s.text));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Names("/w:document/w:body/w:p/*"), (std::vector<std::string>{"pPr"}));
  const std::vector<std::string> properties = xml.Names("//w:p/w:pPr/*");
  EXPECT_EQ(properties, (std::vector<std::string>{"spacing", "sectPr"}));
  EXPECT_EQ(SchemaOrderViolation(properties, testing::kParagraphProperties), "");
  // The carrying paragraph is a twentieth of a point high, so it takes next to no room on the
  // page.
  EXPECT_EQ(xml.Value("//w:pPr/w:spacing/@w:line"), "1");
  EXPECT_EQ(xml.Value("//w:pPr/w:spacing/@w:lineRule"), "exact");
  EXPECT_EQ(xml.Value("//w:sectPr/w:type/@w:val"), "nextPage");
  EXPECT_EQ(xml.Value("//w:pgMar/@w:top"), "1000");
  EXPECT_EQ(xml.Value("//w:pgMar/@w:left"), "1440");
  // The label slot of an own-numbering page without a label: no numbering.
  fixture.margins[0].present = true;
  fixture.margins[0].own_numbering = true;
  // On its own this label would give decimal numbering from 4. It must not fill in for the label
  // the page lacks.
  section_break.page_label = pdf::PageLabel{1, 4, ""};
  EXPECT_EQ(fixture.Write(section_break).Value("count(//w:pgNumType)"), "0");
}

}  // namespace
}  // namespace nxpdf::docx
