#include "docx/write/paragraph_text_boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx/planning/natural/natural_text_run.h"
#include "docx/write/story_blocks.h"
#include "drawing_xpath.h"
#include "parsed_xml.h"
#include "schema_sequences.h"
#include "source_runs.h"

namespace nxpdf::docx {
namespace {

using testing::DrawingXPath;
using testing::ParsedXml;

std::string Wrap(const std::string& runs) {
  return std::string("<w:document ") + kStoryPartNamespaces + "<w:body><w:p>" + runs + "</w:p></w:body></w:document>";
}

// A run with the source alignment hint `alignment`.
layout::TextRun SourceRun(std::string text, double left, std::int32_t alignment = 0) {
  layout::TextRun run = testing::SourceRun(std::move(text), left);
  run.alignment = alignment;
  return run;
}

layout::Paragraph Paragraph(std::string role, std::vector<layout::TextRun> runs) {
  layout::Paragraph paragraph;
  paragraph.role = std::move(role);
  paragraph.runs = std::move(runs);
  return paragraph;
}

// A whole paragraph laid out as one line of its runs.
NaturalLayoutGroup WholeGroup(const layout::Paragraph& paragraph, double line_height = 12.0) {
  NaturalLayoutGroup group;
  group.word_box = ParagraphWordBox{72.0, 100.0, 200.0, 14.0, line_height};
  NaturalLine& line = group.lines.emplace_back();
  for (const layout::TextRun& run : paragraph.runs) line.runs.push_back(MakeNaturalTextRun(run, run.text, 0.0, false));
  return group;
}

std::string Write(const layout::Paragraph& paragraph, const NaturalLayoutGroup& group, std::uint32_t id,
                  std::uint32_t& counter, std::int32_t numbering_id = 0, bool flowing = false) {
  WordXmlStream stream;
  stream.flowing = flowing;
  const std::map<const layout::Image*, std::uint64_t> pictures;
  WriteParagraphTextBox(stream, paragraph, id, 251658240, numbering_id, pictures, counter, group);
  return stream.str();
}

std::string BoxProperties(const std::string& xml) {
  const auto start = xml.find("<w:pPr>");
  const auto end = xml.find("</w:pPr>");
  if (start == std::string::npos || end == std::string::npos) return "(none)";
  return xml.substr(start + 7, end - start - 7);
}

constexpr const char* kEastAsian = "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/>";
constexpr const char* kSpacing12 = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>";

// Heading roles and alignment decide the box paragraph's properties; left
// alignment writes the tab stops. The text may run 30 pt past the box's
// edges away from its alignment edge (right of left-aligned lines and list
// items, left of right-aligned ones, both sides of centred ones), never
// past a justified line's.
TEST(ParagraphTextBox, PropertiesByRoleAlignmentAndList) {
  struct Case {
    const char* name;
    const char* role;
    std::int32_t alignment;
    std::int32_t numbering_id;
    std::uint64_t list_level;
    double line_height;
    const char* expected;
  };
  const std::string tail = "<w:textAlignment w:val=\"baseline\"/>";
  const Case cases[] = {
      {"H", "H", 1, 0, 0, 12.0,
       "<w:keepNext/><w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing w:before=\"0\" "
       "w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/><w:ind w:left=\"-600\" w:right=\"-600\"/><w:jc "
       "w:val=\"center\"/><w:textAlignment w:val=\"baseline\"/><w:outlineLvl w:val=\"0\"/>"},
      {"H4", "H4", 2, 0, 0, 12.0,
       "<w:keepNext/><w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing w:before=\"0\" "
       "w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/><w:ind w:left=\"-600\"/><w:jc w:val=\"right\"/>"
       "<w:textAlignment w:val=\"baseline\"/><w:outlineLvl w:val=\"3\"/>"},
      {"H7", "H7", 3, 0, 0, 12.0,
       "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing w:before=\"0\" w:after=\"0\" "
       "w:line=\"240\" w:lineRule=\"exact\"/><w:jc w:val=\"both\"/><w:textAlignment w:val=\"baseline\"/>"},
      {"left with stops", "P", 0, 0, 0, 12.0,
       "<w:tabs><w:tab w:val=\"right\" w:leader=\"middleDot\" w:pos=\"3000\"/></w:tabs><w:autoSpaceDE "
       "w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" "
       "w:lineRule=\"exact\"/><w:ind w:right=\"-600\"/><w:jc w:val=\"left\"/><w:textAlignment "
       "w:val=\"baseline\"/>"},
      {"list level 12", "P", 0, 4, 12, 12.0,
       "<w:numPr><w:ilvl w:val=\"8\"/><w:numId w:val=\"4\"/></w:numPr><w:tabs><w:tab w:val=\"num\" "
       "w:pos=\"360\"/></w:tabs><w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing "
       "w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/><w:ind w:left=\"360\" "
       "w:right=\"-600\" w:hanging=\"360\"/><w:jc w:val=\"left\"/><w:textAlignment w:val=\"baseline\"/>"},
      {"hairline", "P", 1, 0, 0, 0.01,
       "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/><w:spacing w:before=\"0\" w:after=\"0\" "
       "w:line=\"1\" w:lineRule=\"exact\"/><w:ind w:left=\"-600\" w:right=\"-600\"/><w:jc w:val=\"center\"/>"
       "<w:textAlignment w:val=\"baseline\"/>"},
  };
  for (const Case& c : cases) {
    layout::Paragraph paragraph = Paragraph(c.role, {SourceRun("text", 72.0, c.alignment)});
    paragraph.list_level = c.list_level;
    paragraph.list_indent = 18.0;
    NaturalLayoutGroup group = WholeGroup(paragraph, c.line_height);
    group.tab_stops = {WordTabStop{3000, 4, 1}};
    std::uint32_t counter = 10;
    const std::string xml = Write(paragraph, group, 9, counter, c.numbering_id, true);
    EXPECT_EQ(BoxProperties(xml), c.expected) << c.name;
    EXPECT_EQ(counter, 10u) << c.name;
    const ParsedXml parsed(Wrap(xml));
    ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error();
    EXPECT_EQ(testing::SchemaOrderViolation(parsed.Names(DrawingXPath("//w:txbxContent/w:p/w:pPr/w:*").c_str()),
                                            testing::kParagraphProperties),
              "")
        << c.name;
    EXPECT_EQ(parsed.Value(DrawingXPath("//wp:docPr/@name").c_str()), "PDF Paragraph 9") << c.name;
  }
}

// A box of one line may let its line run on to the page's edge on the side
// away from its alignment, where a much wider substitute font would
// otherwise wrap its tail: the box spans 72 to 272 pt, 72 pt (1440 twips)
// from a Letter page's left edge and 340 pt (6800 twips) from its right.
// A centred line takes the nearer edge on both sides; a box of two lines,
// one on an unknown page and one nearer the edge than 30 pt keep 30 pt.
TEST(ParagraphTextBox, OneLineBoxesHaveRoomToThePageEdge) {
  struct Case {
    const char* name;
    std::int32_t alignment;
    std::int32_t numbering_id;
    double page_width;
    std::uint64_t breaks;
    const char* expected;
  };
  const Case cases[] = {
      {"left", 0, 0, 612.0, 0, "<w:ind w:right=\"-6800\"/>"},
      {"right", 2, 0, 612.0, 0, "<w:ind w:left=\"-1440\"/>"},
      {"centred", 1, 0, 612.0, 0, "<w:ind w:left=\"-1440\" w:right=\"-1440\"/>"},
      {"list item", 0, 4, 612.0, 0, "<w:ind w:left=\"360\" w:right=\"-6800\" w:hanging=\"360\"/>"},
      {"two lines", 0, 0, 612.0, 1, "<w:ind w:right=\"-600\"/>"},
      {"unknown page", 0, 0, 0.0, 0, "<w:ind w:right=\"-600\"/>"},
      {"near the edge", 0, 0, 280.0, 0, "<w:ind w:right=\"-600\"/>"},
  };
  for (const Case& c : cases) {
    layout::Paragraph paragraph = Paragraph("P", {SourceRun("text", 72.0, c.alignment)});
    paragraph.list_indent = 18.0;
    NaturalLayoutGroup group = WholeGroup(paragraph);
    group.lines.front().break_count = c.breaks;
    SetLayoutGroupPageWidth(group, c.page_width);
    std::uint32_t counter = 10;
    const std::string properties = BoxProperties(Write(paragraph, group, 9, counter, c.numbering_id));
    const auto start = properties.find("<w:ind ");
    ASSERT_NE(start, std::string::npos) << c.name;
    EXPECT_EQ(properties.substr(start, properties.find("/>", start) + 2 - start), c.expected) << c.name;
  }
}

// Hebrew painted left to right: the box reads it from its start, and names
// the side the text may run past, the page's right, as that start.
TEST(ParagraphTextBox, RightToLeftTextReadsFromItsStart) {
  const layout::Paragraph paragraph =
      Paragraph("P", {testing::PaintedRun("םלוע", 72.0), testing::PaintedRun("םולש", 110.0)});
  std::uint32_t counter = 10;
  const std::string xml = Write(paragraph, WholeGroup(paragraph), 9, counter);
  EXPECT_EQ(BoxProperties(xml), std::string(kEastAsian) + "<w:bidi/>" + kSpacing12 +
                                    "<w:ind w:left=\"-600\"/><w:jc w:val=\"right\"/><w:textAlignment "
                                    "w:val=\"baseline\"/>");
  const ParsedXml parsed(Wrap(xml));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.Values(DrawingXPath("//w:txbxContent//w:t").c_str()),
            (std::vector<std::string>{"שלום", "עולם"}));
}

// A paragraph split into three children writes three boxes: the first with
// the id given, the others with the counter's next values; only the first
// carries the numbering.
TEST(ParagraphTextBox, SplitChildrenTakeIdsInTurn) {
  const layout::Paragraph paragraph =
      Paragraph("P", {SourceRun("one", 72.0), SourceRun("two", 72.0), SourceRun("three", 72.0)});
  NaturalLayoutGroup group;
  for (const layout::TextRun& run : paragraph.runs) {
    group.pieces.push_back(Paragraph("P", {run}));
    group.children.push_back(WholeGroup(group.pieces.back()));
  }
  std::uint32_t counter = 20;
  const ParsedXml parsed(Wrap(Write(paragraph, group, 7, counter, 3)));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.Values(DrawingXPath("//wp:docPr/@id").c_str()), (std::vector<std::string>{"7", "20", "21"}));
  EXPECT_EQ(parsed.Values(DrawingXPath("//w:txbxContent//w:t").c_str()),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(parsed.Values(DrawingXPath("//w:numId/@w:val").c_str()), (std::vector<std::string>{"3"}));
  EXPECT_EQ(counter, 22u);
  // A group with fewer child groups than pieces is a broken plan.
  group.children.pop_back();
  EXPECT_THROW(Write(paragraph, group, 7, counter), std::out_of_range);
}

// One box per run: run 0 takes the id given, every later run one from the
// counter, also a run clipped away that writes no box. Background shapes
// of the runs go first, behind the text.
TEST(ParagraphTextBox, PerRunBoxesAndBackgrounds) {
  layout::Paragraph paragraph = Paragraph("P", {SourceRun("a", 72.0), SourceRun("b", 120.0), SourceRun("c", 160.0)});
  auto background = std::make_shared<layout::Shape>();
  background->left = 70.0;
  background->top = 98.0;
  background->width = 100.0;
  background->height = 14.0;
  background->fills = true;
  background->path = {{layout::kMoveTo, 70.0, 98.0}, {layout::kLineTo, 170.0, 98.0}, {layout::kLineTo, 170.0, 112.0},
                      {layout::kClosePath}};
  paragraph.runs[0].decoration_shapes = {background, background};
  NaturalLayoutGroup group;
  group.overlapping = true;
  for (const layout::TextRun& run : paragraph.runs) {
    TextBoxItem item;
    static_cast<RunTextBox&>(item) = PlanRunTextBox(run);
    item.box_height = 12.0;
    group.text_boxes.push_back(item);
  }
  group.text_boxes[1].fully_clipped = true;
  std::uint32_t counter = 30;
  const ParsedXml parsed(Wrap(Write(paragraph, group, 5, counter)));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.Values(DrawingXPath("//wp:docPr/@id").c_str()), (std::vector<std::string>{"30", "31", "5", "33"}));
  EXPECT_EQ(parsed.Values(DrawingXPath("//wp:anchor/@behindDoc").c_str()),
            (std::vector<std::string>{"1", "1", "0", "0"}));
  EXPECT_EQ(parsed.Values(DrawingXPath("//w:txbxContent//w:t").c_str()), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(counter, 34u);
  // A group short of run boxes is a broken plan.
  group.text_boxes.pop_back();
  EXPECT_THROW(Write(paragraph, group, 5, counter), std::out_of_range);
}

// Boxes of single runs have no Word paragraph to number: the list label
// gets boxes of its own, before the runs, so that it is not lost.
TEST(ParagraphTextBox, PerRunListItemsKeepTheirLabel) {
  struct Case {
    std::int32_t kind;
    std::vector<std::string> labels;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {2, {}, {"(3)", "a", "b"}},
      {7, {"Step", "4:"}, {"Step", "4:", "a", "b"}},
      {0, {}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    layout::Paragraph paragraph = Paragraph("LI", {SourceRun("a", 100.0), SourceRun("b", 140.0)});
    paragraph.list_kind = static_cast<layout::ListKind>(c.kind);
    paragraph.list_id = 1;
    paragraph.list_number = 3;
    paragraph.list_indent = 18.0;
    paragraph.left = 100.0;
    paragraph.marker_style.prefix = "(";
    paragraph.marker_style.suffix = ")";
    for (const std::string& label : c.labels) paragraph.label_runs.push_back(SourceRun(label, 60.0));
    NaturalLayoutGroup group;
    group.overlapping = true;
    for (const layout::TextRun& run : paragraph.runs) {
      TextBoxItem item;
      static_cast<RunTextBox&>(item) = PlanRunTextBox(run);
      item.box_height = 12.0;
      group.text_boxes.push_back(item);
    }
    std::uint32_t counter = 40;
    const ParsedXml parsed(Wrap(Write(paragraph, group, 3, counter)));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.Values(DrawingXPath("//w:txbxContent//w:t").c_str()), c.expected) << c.kind;
    EXPECT_EQ(counter, 40u + c.expected.size() - 1) << c.kind;
  }
}

TEST(TableTextBox, WrapsTheTableOrWritesNothing) {
  layout::LayoutTable table;
  table.left = 50.0;
  table.width = 100.0;
  table.column_widths = {100.0};
  table.row_heights = {20.0};
  table.cells.emplace_back().runs.push_back(SourceRun("cell", 52.0));
  table.cells[0].inset_left = 3.0;
  TablePlan plan;
  plan.valid = true;
  plan.column_widths = {2000};
  plan.row_heights = {400};
  CellPlan& cell = plan.cells.emplace_back();
  cell.emitted = true;
  cell.paragraphs.emplace_back().runs.push_back(MakeNaturalTextRun(table.cells[0].runs[0], "cell", 0.0, false));
  cell.geometry.emplace_back().write = true;
  std::uint32_t counter = 2;
  WordXmlStream none;
  WriteTableTextBox(none, table, 1, 251658240, false, 200.0, 20.0, plan, counter);
  EXPECT_EQ(none.str(), "");
  WordXmlStream stream;
  WriteTableTextBox(stream, table, 1, 251658240, true, 200.0, 20.0, plan, counter);
  const ParsedXml parsed(Wrap(stream.str()));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.Value(DrawingXPath("//wp:docPr/@name").c_str()), "PDF Table 1");
  // 50 pt and 200 pt in EMU; 100 by 20 pt.
  EXPECT_EQ(parsed.Value(DrawingXPath("//wp:positionH/wp:posOffset").c_str()), "635000");
  EXPECT_EQ(parsed.Value(DrawingXPath("//wp:positionV/wp:posOffset").c_str()), "2540000");
  EXPECT_EQ(parsed.Value(DrawingXPath("//wp:extent/@cx").c_str()), "1270000");
  EXPECT_EQ(parsed.Value(DrawingXPath("//wp:extent/@cy").c_str()), "254000");
  // Rows may split in a box, and the indent is the first cell's inset alone.
  EXPECT_EQ(parsed.Count(DrawingXPath("//w:txbxContent/w:tbl//w:cantSplit").c_str()), 0u);
  EXPECT_EQ(parsed.Value(DrawingXPath("//w:txbxContent/w:tbl/w:tblPr/w:tblInd/@w:w").c_str()), "60");
  EXPECT_EQ(parsed.Value(DrawingXPath("//wps:bodyPr/@wrap").c_str()), "square");
  EXPECT_EQ(counter, 2u);
}

}  // namespace
}  // namespace nxpdf::docx
