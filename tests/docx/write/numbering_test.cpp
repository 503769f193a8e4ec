/*
 * Checks how source lists become Word numbering. Paragraphs are first registered in a
 * `NumberingPlan`, which gives each list an abstract numbering and a concrete one.
 * `StoryNumbering` then walks the items in writing order and adds further concrete numberings to
 * the plan wherever Word's own count would differ from the source number. The part is written
 * last, since it has to contain those additions. Most tests read the XML back and compare it with
 * values worked out by hand.
 */
#include "docx/write/numbering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "list_paragraph.h"
#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;
using testing::SchemaOrderViolation;
using testing::ListParagraph;

TEST(Numbering, ListsNumberedInOrderOfFirstAppearance) {
  Document document;
  // This reference is not used again once the second page is added below, as adding a page may
  // move the first one.
  layout::Page& first = document.pages.emplace_back();
  // List 7 appears twice, at levels 0 and 1, and must still get a single number. The last three
  // paragraphs must get none: kinds 7 and 0 are not numbered here, and neither is list id 0.
  first.paragraphs = {ListParagraph(2, 7), ListParagraph(1, 3), ListParagraph(2, 7, 1),
                      ListParagraph(7, 9), ListParagraph(0, 4), ListParagraph(2, 0)};
  // The flow's containers come after every page.
  document.document_flow.text_containers.emplace_back().emplace_back().paragraph =
      ListParagraph(4, 11);
  document.pages.emplace_back().paragraphs = {ListParagraph(5, 12)};

  const NumberingPlan plan = CollectNumberingDefinitions(document);
  struct Expected {
    std::int32_t kind;
    std::int32_t list_id;
    std::uint32_t numbering_id;
  };
  // The second page's list 12 gets 3 and the flow's list 11 gets 4, although the flow was filled
  // first. List 99 was never collected, and 0 is the answer for a paragraph without numbering.
  const Expected expected[] = {{2, 7, 1},  {1, 3, 2},  {5, 12, 3}, {4, 11, 4},
                               {7, 9, 0},  {0, 4, 0},  {2, 0, 0},  {2, 99, 0}};
  for (const Expected& e : expected) {
    // The lookup is given a newly built paragraph, so it has to work from the kind and list id and
    // not from the object that was collected.
    EXPECT_EQ(ParagraphNumberingId(plan, ListParagraph(e.kind, e.list_id)), e.numbering_id)
        << "kind " << e.kind << " list " << e.list_id;
  }

  const ParsedXml xml(WriteNumberingPart(plan));
  ASSERT_TRUE(xml.ok()) << xml.error();
  // Abstract ids count from 0 and concrete ids from 1, so concrete numbering N refers to abstract
  // numbering N - 1.
  EXPECT_EQ(xml.Values("/w:numbering/w:abstractNum/@w:abstractNumId"),
            (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(xml.Values("/w:numbering/w:num/@w:numId"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(xml.Values("/w:numbering/w:num/w:abstractNumId/@w:val"),
            (std::vector<std::string>{"0", "1", "2", "3"}));
  // Every abstract numbering precedes every concrete one.
  EXPECT_EQ(xml.Names("/w:numbering/*"),
            (std::vector<std::string>{"abstractNum", "abstractNum", "abstractNum", "abstractNum",
                                      "num", "num", "num", "num"}));
  // List 7 has two levels, the others one.
  EXPECT_EQ(xml.Values("//w:abstractNum/w:multiLevelType/@w:val"),
            (std::vector<std::string>{"hybridMultilevel", "singleLevel", "singleLevel", "singleLevel"}));
}

TEST(Numbering, EmptyPlanWritesAnEmptyNumberingRoot) {
  // A document without lists must still give a well-formed root element with nothing in it.
  const ParsedXml xml(WriteNumberingPart(NumberingPlan{}));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Count("/w:numbering/*"), 0u);
}

TEST(Numbering, LevelDefinitions) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // `ParsedXml` reports this text for a path that matches nothing, so expecting it means that the
  // element or attribute must be absent.
  constexpr const char* kNone = "<none>";
  struct Case {
    const char* name;
    std::int32_t kind;
    std::uint64_t level;
    std::int32_t number;
    const char* prefix;
    const char* suffix;
    const char* marker;
    const char* family;
    double size;
    // Expected, as a reader of the part sees them.
    const char* ilvl;
    const char* start;
    const char* format;
    const char* text;
    const char* font;
    const char* half_points;
  };
  // A full stop is added to a number if both prefix and suffix are empty; a prefix alone already
  // prevents it, as in "<&%1". The placeholder is one above the level, so level 12 is held at 8
  // and written as %9. Sizes are doubled to half-points: 10.25 gives 20.5 and rounds to 21, while
  // 0.2 gives 0.4 and is raised to 1. Sizes that are zero, NaN or too large leave the size out but
  // keep the font. A bullet without a font of its own falls back to Arial.
  const Case cases[] = {
      {"decimal, no decoration, gets a dot", 2, 0, 1, "", "", "", "", 0, "0", "1", "decimal", "%1.", kNone, kNone},
      {"parentheses replace the dot", 2, 0, 1, "(", ")", "", "", 0, "0", "1", "decimal", "(%1)", kNone, kNone},
      {"suffix alone", 2, 1, 1, "", ")", "", "", 0, "1", "1", "decimal", "%2)", kNone, kNone},
      {"level 12 becomes level 8", 2, 12, 1, "", "", "", "", 0, "8", "1", "decimal", "%9.", kNone, kNone},
      {"upper letters", 3, 0, 1, "", ".", "", "", 0, "0", "1", "upperLetter", "%1.", kNone, kNone},
      {"lower letters", 4, 0, 1, "", ")", "", "", 0, "0", "1", "lowerLetter", "%1)", kNone, kNone},
      {"upper Roman", 5, 0, 1, "", ".", "", "", 0, "0", "1", "upperRoman", "%1.", kNone, kNone},
      {"unknown kind counts in decimal", 42, 0, 1, "", "", "", "", 0, "0", "1", "decimal", "%1.", kNone, kNone},
      {"escaped prefix", 2, 0, 1, "<&", "", "", "", 0, "0", "1", "decimal", "<&%1", kNone, kNone},
      {"bullet without marker", 1, 0, 1, "", "", "", "", 10, "0", "1", "bullet", "\xE2\x80\xA2", "Arial", "20"},
      {"bullet keeps its marker and font", 1, 0, 1, "", "", "\xE2\x80\x93", "Symbol", 10, "0", "1", "bullet", "\xE2\x80\x93", "Symbol", "20"},
      {"size 10.25 rounds half away", 6, 0, 1, "", ".", "", "Times", 10.25, "0", "1", "lowerRoman", "%1.", "Times", "21"},
      {"size 0.2 is at least 1", 6, 0, 1, "", ".", "", "Times", 0.2, "0", "1", "lowerRoman", "%1.", "Times", "1"},
      {"size 1638 is the largest", 2, 0, 1, "", ".", "", "Times", 1638, "0", "1", "decimal", "%1.", "Times", "3276"},
      {"size 2000 writes no size", 6, 0, 1, "", ".", "", "Times", 2000, "0", "1", "lowerRoman", "%1.", "Times", kNone},
      {"NaN size writes no size", 2, 0, 1, "", ".", "", "Times", kNaN, "0", "1", "decimal", "%1.", "Times", kNone},
      {"zero size writes no size", 2, 0, 1, "", ".", "", "Times", 0, "0", "1", "decimal", "%1.", "Times", kNone},
      {"item number 5 starts at 5", 2, 0, 5, "", "", "", "", 0, "0", "5", "decimal", "%1.", kNone, kNone},
      {"item number 0 starts at 1", 2, 0, 0, "", "", "", "", 0, "0", "1", "decimal", "%1.", kNone, kNone},
      {"negative item number starts at 1", 2, 0, -1, "", "", "", "", 0, "0", "1", "decimal", "%1.", kNone, kNone},
      {"lowest item number starts at 1", 2, 0, std::numeric_limits<std::int32_t>::min(), "", "", "", "", 0, "0", "1", "decimal", "%1.", kNone, kNone},
      {"largest item number", 2, 0, std::numeric_limits<std::int32_t>::max(), "", "", "", "", 0, "0", "2147483647", "decimal", "%1.", kNone, kNone},
  };
  for (const Case& c : cases) {
    layout::Paragraph paragraph = ListParagraph(c.kind, 1, c.level, c.number);
    // The values are positional: prefix, suffix, marker text, font family, size. Reordering the
    // fields of the style would silently mix up the strings.
    paragraph.marker_style = {c.prefix, c.suffix, c.marker, c.family, c.size};
    // A new plan for each case leaves one `w:lvl` in the part, so the unqualified `//w:lvl` paths
    // below cannot hit another case's level.
    NumberingPlan plan;
    RegisterParagraphList(plan, paragraph);
    const ParsedXml xml(WriteNumberingPart(plan));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(xml.Value("//w:lvl/@w:ilvl"), c.ilvl) << c.name;
    EXPECT_EQ(xml.Value("//w:lvl/w:start/@w:val"), c.start) << c.name;
    EXPECT_EQ(xml.Value("//w:lvl/w:numFmt/@w:val"), c.format) << c.name;
    EXPECT_EQ(xml.Value("//w:lvl/w:lvlText/@w:val"), c.text) << c.name;
    // Word chooses among these four attributes by the script of the character. If one were left
    // out, part of a label could appear in a different font.
    for (const char* attribute : {"ascii", "hAnsi", "eastAsia", "cs"}) {
      EXPECT_EQ(xml.Value(("//w:lvl/w:rPr/w:rFonts/@w:" + std::string(attribute)).c_str()), c.font)
          << c.name << " " << attribute;
    }
    EXPECT_EQ(xml.Value("//w:lvl/w:rPr/w:sz/@w:val"), c.half_points) << c.name;
    // `w:szCs` is the size for complex scripts, which do not use `w:sz`, so both must carry the
    // same value or both be absent.
    EXPECT_EQ(xml.Value("//w:lvl/w:rPr/w:szCs/@w:val"), c.half_points) << c.name;
    // The marker sits at the paragraph's own indentation.
    EXPECT_EQ(xml.Value("//w:lvl/w:pPr/w:tabs/w:tab/@w:val"), "num") << c.name;
    EXPECT_EQ(xml.Value("//w:lvl/w:pPr/w:ind/@w:hanging"), "0") << c.name;
  }
}

TEST(Numbering, FirstParagraphOfALevelDefinesIt) {
  // Level 1 is registered before level 0, so the ascending order expected below must come from
  // sorting and not from the order of arrival.
  layout::Paragraph second_level = ListParagraph(4, 5, 1, 3);
  layout::Paragraph first = ListParagraph(2, 5, 0, 2);
  first.marker_style.suffix = ")";
  // The form of a level is settled by its first paragraph. This upper Roman item 9 must change
  // neither the decimal format nor the ")" suffix, and the start stays at 2 because 9 is higher.
  layout::Paragraph later = ListParagraph(5, 5, 0, 9);  // same list and level, other form
  NumberingPlan plan;
  for (const layout::Paragraph* paragraph : {&second_level, &first, &later}) {
    RegisterParagraphList(plan, *paragraph);
  }
  const ParsedXml xml(WriteNumberingPart(plan));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Values("//w:lvl/@w:ilvl"), (std::vector<std::string>{"0", "1"}));  // ascending
  EXPECT_EQ(xml.Values("//w:lvl/w:numFmt/@w:val"), (std::vector<std::string>{"decimal", "lowerLetter"}));
  EXPECT_EQ(xml.Values("//w:lvl/w:start/@w:val"), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(xml.Value("//w:lvl[@w:ilvl='0']/w:lvlText/@w:val"), "%1)");
}

TEST(Numbering, ALevelStartsAtItsLowestNumber) {
  // Items 4, 2, 3 and 1 of one list, as a tagged page may hold them, then an
  // item of the same level in another form; the second level starts at 2.
  struct Item {
    std::int32_t kind;
    std::uint64_t level;
    std::int32_t number;
  };
  // Level 0 sees 4, 2, 3 and 1 and so starts at 1; level 1 sees 3, then 2, and starts at 2. The
  // kind 5 item in between must not turn level 0 into Roman numerals, nor may its number 0 pull
  // the start below 1.
  const Item items[] = {{2, 0, 4}, {2, 0, 2}, {4, 1, 3}, {2, 0, 3}, {2, 0, 1}, {5, 0, 0}, {4, 1, 2}};
  NumberingPlan plan;
  for (const Item& item : items) RegisterParagraphList(plan, ListParagraph(item.kind, 5, item.level, item.number));
  const ParsedXml xml(WriteNumberingPart(plan));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(xml.Values("//w:lvl/w:start/@w:val"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(xml.Values("//w:lvl/w:numFmt/@w:val"), (std::vector<std::string>{"decimal", "lowerLetter"}));
}

TEST(Numbering, ChildrenFollowTheSchemaSequence) {
  // A bullet and a number with the same list id become two levels of one abstract numbering; the
  // kind does not split a list.
  layout::Paragraph bullet = ListParagraph(1, 1);
  layout::Paragraph sized = ListParagraph(2, 1, 1);
  sized.marker_style = {"", ".", "", "Courier", 9};
  NumberingPlan plan;
  RegisterParagraphList(plan, bullet);
  RegisterParagraphList(plan, sized);
  const ParsedXml xml(WriteNumberingPart(plan));
  ASSERT_TRUE(xml.ok()) << xml.error();
  // Word can reject a part whose children are out of schema order, even if the XML is well-formed,
  // so the order is checked for the abstract numbering, its levels and their property groups.
  EXPECT_EQ(SchemaOrderViolation(xml.Names("//w:abstractNum/*"), testing::kAbstractNumbering, "lvl"), "");
  for (const char* level : {"//w:lvl[1]", "//w:lvl[2]"}) {
    const std::string path = level;
    EXPECT_EQ(SchemaOrderViolation(xml.Names((path + "/*").c_str()), testing::kNumberingLevel), "") << level;
    EXPECT_EQ(SchemaOrderViolation(xml.Names((path + "/w:pPr/*").c_str()), testing::kParagraphProperties), "")
        << level;
    EXPECT_EQ(SchemaOrderViolation(xml.Names((path + "/w:rPr/*").c_str()), testing::kRunProperties), "") << level;
  }
  // The weight elements are present although this label is not bold, and they come before the
  // size.
  EXPECT_EQ(xml.Names("//w:lvl[2]/w:rPr/*"), (std::vector<std::string>{"rFonts", "b", "bCs", "sz", "szCs"}));

  // A coloured bold label puts its colour between its weight and its size.
  layout::Paragraph coloured = ListParagraph(2, 2);
  coloured.marker_style = {"", ".", "", "Courier", 9};
  coloured.marker_style.color = {0, 0, 0xFF};
  coloured.marker_style.bold = true;
  // A separate plan keeps the coloured label as the only level in its part, so the paths below
  // need no list or level index.
  NumberingPlan coloured_plan;
  RegisterParagraphList(coloured_plan, coloured);
  const ParsedXml coloured_xml(WriteNumberingPart(coloured_plan));
  ASSERT_TRUE(coloured_xml.ok()) << coloured_xml.error();
  EXPECT_EQ(SchemaOrderViolation(coloured_xml.Names("//w:lvl/w:rPr/*"), testing::kRunProperties), "");
  EXPECT_EQ(coloured_xml.Names("//w:lvl/w:rPr/*"),
            (std::vector<std::string>{"rFonts", "b", "bCs", "color", "sz", "szCs"}));
}

// The label takes the paragraph mark's weight, which follows the item's
// text, unless the level states its own; a colour other than black is the
// label's own too. Colours written out by hand as Word's RRGGBB.
TEST(Numbering, LevelsCarryTheLabelsColourAndWeight) {
  constexpr const char* kNone = "<none>";
  struct Case {
    const char* name;
    std::int32_t kind;
    layout::Rgb color;
    bool bold;
    const char* color_value;
    const char* bold_value;  // w:val of w:b; "" for a plain <w:b/>
  };
  // Colour bytes are written as two hex digits each, in the order red, green, blue: {0x8B, 0x0A,
  // 0x1F} becomes 8B0A1F. Exact black is the one colour left out; a red of 1 is already enough to
  // have 010000 written.
  const Case cases[] = {
      {"blue number", 2, {0x00, 0x00, 0xFF}, false, "0000FF", "0"},
      {"bold dark red letter", 4, {0x8B, 0x0A, 0x1F}, true, "8B0A1F", ""},
      {"green bullet", 1, {0x00, 0x80, 0x00}, false, "008000", "0"},
      {"black bold number writes no colour", 2, {0, 0, 0}, true, kNone, ""},
      {"near black keeps its colour", 2, {0x01, 0x00, 0x00}, false, "010000", "0"},
  };
  for (const Case& c : cases) {
    layout::Paragraph paragraph = ListParagraph(c.kind, 1);
    paragraph.marker_style.font_size = 11;
    paragraph.marker_style.color = c.color;
    paragraph.marker_style.bold = c.bold;
    NumberingPlan plan;
    RegisterParagraphList(plan, paragraph);
    const ParsedXml xml(WriteNumberingPart(plan));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(xml.Value("//w:lvl/w:rPr/w:color/@w:val"), c.color_value) << c.name;
    EXPECT_EQ(xml.Count("//w:lvl/w:rPr/w:b"), 1u) << c.name;
    // An empty expected string stands for a plain `<w:b/>`, which means bold and has no `w:val` to
    // read. The value "0" turns bold off explicitly.
    EXPECT_EQ(xml.Value("//w:lvl/w:rPr/w:b/@w:val"), *c.bold_value == 0 ? kNone : c.bold_value) << c.name;
    EXPECT_EQ(xml.Value("//w:lvl/w:rPr/w:bCs/@w:val"), *c.bold_value == 0 ? kNone : c.bold_value) << c.name;
  }
}

// What Word shows as the label of a numbered paragraph, worked out by hand
// from Word's number formats.
TEST(Numbering, WordListLabelText) {
  struct Case {
    std::int32_t kind;
    std::int32_t number;
    const char* prefix;
    const char* marker;
    const char* suffix;
    const char* expected;
  };
  // Letters repeat after each round of 26: 27 = 26 + 1 is A written twice, and 54 = 2 * 26 + 2 is
  // b written three times. 1994 splits into M, CM, XC and IV. At 4000 the Roman form gives way to
  // plain digits, still followed by the suffix. A bullet with no marker text gets the default
  // bullet sign.
  const Case cases[] = {
      {2, 12, "", "", "", "12."},         // no decoration: a full stop
      {2, 3, "(", "", ")", "(3)"},
      {3, 1, "", "", ")", "A)"},
      {3, 27, "", "", ".", "AA."},        // letters repeat past Z
      {4, 54, "", "", ".", "bbb."},
      {5, 1994, "", "", ".", "MCMXCIV."},
      {6, 4, "(", "", ")", "(iv)"},
      {6, 4000, "", "", ".", "4000."},    // beyond roman numerals
      {1, 1, "(", "", ")", "\xE2\x80\xA2"},  // a bullet ignores prefix and suffix
      {1, 1, "", "-", "", "-"},
  };
  for (const Case& c : cases) {
    layout::Paragraph paragraph = ListParagraph(c.kind, 1, 0, c.number);
    // The fields are set by name because the table lists the marker before the suffix, while the
    // style holds the suffix first.
    paragraph.marker_style.prefix = c.prefix;
    paragraph.marker_style.marker_text = c.marker;
    paragraph.marker_style.suffix = c.suffix;
    EXPECT_EQ(WordListLabelText(paragraph), c.expected) << c.kind << " " << c.number;
  }
}

// Each item is Word-numbered where it is written: in the body, whose
// paragraphs a renderer counts together, or in a text box, counted apart.
// The numbers a renderer shows were worked out by hand from the rule that a
// concrete numbering counts on from its level's start (or override) and
// that an item restarts the levels below it.
TEST(Numbering, StoryItemsShowTheirSourceNumbers) {
  struct Item {
    std::int32_t kind;
    std::int32_t list_id;
    std::uint64_t level;
    std::int32_t number;
    // Selects which count the item belongs to: the body's running count, or a text box that
    // neither reads nor advances it.
    bool text_box;
  };
  struct Case {
    const char* name;
    std::vector<Item> items;  // in the order the story writes them
    // One id per item, in story order. Ids up to the number of lists are the lists' own
    // numberings; higher ones were added for restarts.
    std::vector<std::uint32_t> numbering_ids;
    std::vector<std::string> restarts;  // "numId abstractNumId ilvl start"
  };
  // In the first case the list starts at 1, its lowest number. Item 3 in the text box gets
  // numbering 2 with start 3. Body items 1 and 2 use numbering 1, which would show 3 next, so item
  // 4 opens numbering 3 with start 4 and items 5 and 6 count on from there. A text box item gets
  // its own numbering even when its number is the list's start, as using the list's own would move
  // the body's count on. Bullets show no number and need no restart.
  const std::vector<Case> cases = {
      {"an item of the list drawn in a text box",
       {{2, 1, 0, 3, true}, {2, 1, 0, 1, false}, {2, 1, 0, 2, false}, {2, 1, 0, 4, false}, {2, 1, 0, 5, false},
        {2, 1, 0, 6, false}},
       {2, 1, 1, 3, 3, 3},
       {"2 0 0 3", "3 0 0 4"}},
      {"an unbroken list", {{2, 1, 0, 1, false}, {2, 1, 0, 2, false}, {2, 1, 0, 3, false}}, {1, 1, 1}, {}},
      {"a list counted from five", {{2, 1, 0, 5, false}, {2, 1, 0, 6, false}, {2, 1, 0, 7, false}}, {1, 1, 1}, {}},
      {"a gap in the numbers",
       {{3, 1, 0, 1, false}, {3, 1, 0, 2, false}, {3, 1, 0, 5, false}, {3, 1, 0, 6, false}},
       {1, 1, 2, 2},
       {"2 0 0 5"}},
      {"a sub-list under each item",
       {{2, 1, 0, 1, false}, {2, 1, 1, 1, false}, {2, 1, 1, 2, false}, {2, 1, 0, 2, false}, {2, 1, 1, 1, false}},
       {1, 1, 1, 1, 1},
       {}},
      {"a sub-list that counts on across an item",
       {{2, 1, 0, 1, false}, {2, 1, 1, 1, false}, {2, 1, 1, 2, false}, {2, 1, 0, 2, false}, {2, 1, 1, 3, false}},
       {1, 1, 1, 1, 2},
       {"2 0 1 3"}},
      // Once a sub-level restarts, the outer level's count in the new
      // numbering is not the same to every renderer: it is started too.
      {"an item after a restarted sub-list",
       {{2, 1, 0, 1, false}, {2, 1, 1, 1, false}, {2, 1, 0, 2, false}, {2, 1, 1, 4, false}, {2, 1, 0, 3, false}},
       {1, 1, 1, 2, 3},
       {"2 0 1 4", "3 0 0 3"}},
      {"two lists interleaved",
       {{2, 1, 0, 1, false}, {6, 2, 0, 1, false}, {2, 1, 0, 2, false}, {6, 2, 0, 2, false}},
       {1, 2, 1, 2},
       {}},
      {"items drawn in text boxes before the body's",
       {{2, 1, 0, 1, true}, {2, 1, 0, 2, true}, {2, 1, 0, 3, false}, {2, 1, 0, 4, false}},
       {2, 3, 4, 4},
       {"2 0 0 1", "3 0 0 2", "4 0 0 3"}},
      {"a second list after one with a text box",
       {{2, 1, 0, 2, true}, {2, 7, 0, 4, false}, {2, 1, 0, 1, false}, {2, 7, 0, 5, false}},
       {3, 2, 1, 2},
       {"3 0 0 2"}},
      {"bullets show no number", {{1, 1, 0, 1, true}, {1, 1, 0, 1, false}, {1, 1, 0, 1, false}}, {1, 1, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<layout::Paragraph> paragraphs;
    for (const Item& item : c.items) paragraphs.push_back(ListParagraph(item.kind, item.list_id, item.level, item.number));
    NumberingPlan plan;
    // Registration has to be finished before the story is numbered. A level's start is the lowest
    // number among its items, and ids for restarts follow those of the lists: with two lists, the
    // first restart is 3.
    for (const layout::Paragraph& paragraph : paragraphs) RegisterParagraphList(plan, paragraph);
    // The restarts found while walking the story end up in `plan`, which is why the part is
    // written after the loop.
    StoryNumbering story(plan);
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      if (c.items[i].text_box) {
        // Numbering a text box item takes two steps: the story records it, then the id is looked
        // up in the plan. A body item gets its id directly from the call, and the calls must
        // follow writing order because the count depends on what came before.
        story.TextBoxParagraph(paragraphs[i]);
        ids.push_back(TextBoxNumberingId(plan, paragraphs[i]));
      } else {
        ids.push_back(story.BodyParagraph(paragraphs[i]));
      }
    }
    EXPECT_EQ(ids, c.numbering_ids);
    const ParsedXml xml(WriteNumberingPart(plan));
    ASSERT_TRUE(xml.ok()) << xml.error();
    // Restricted to numberings with an override, so the lists' own numberings are left out and
    // `restarts` holds the added ones alone.
    const auto num_ids = xml.Values("/w:numbering/w:num[w:lvlOverride]/@w:numId");
    const auto abstract_ids = xml.Values("/w:numbering/w:num[w:lvlOverride]/w:abstractNumId/@w:val");
    const auto levels = xml.Values("/w:numbering/w:num/w:lvlOverride/@w:ilvl");
    const auto starts = xml.Values("/w:numbering/w:num/w:lvlOverride/w:startOverride/@w:val");
    ASSERT_EQ(abstract_ids.size(), num_ids.size());
    // The levels and starts are gathered over the whole part. Equal sizes are required before the
    // loop pairs them by index; a numbering with two overrides would shift the later pairs.
    ASSERT_EQ(levels.size(), num_ids.size());
    ASSERT_EQ(starts.size(), num_ids.size());
    std::vector<std::string> restarts;
    for (std::size_t i = 0; i < num_ids.size(); ++i) {
      restarts.push_back(num_ids[i] + " " + abstract_ids[i] + " " + levels[i] + " " + starts[i]);
    }
    EXPECT_EQ(restarts, c.restarts);
    // Every concrete numbering has an id of its own, in order.
    const auto all_ids = xml.Values("/w:numbering/w:num/@w:numId");
    // Ids must run 1, 2, 3 without gaps, restarts included, as a repeated id would make two
    // numberings indistinguishable to the paragraphs that refer to them.
    for (std::size_t i = 0; i < all_ids.size(); ++i) EXPECT_EQ(all_ids[i], std::to_string(i + 1));
    const auto children = xml.Names("/w:numbering/*");
    // Restarts are added after the lists were registered, yet they must still be written behind
    // the last abstract numbering, because the schema puts `w:abstractNum` before `w:num`.
    EXPECT_TRUE(std::is_partitioned(children.begin(), children.end(),
                                    [](const std::string& name) { return name == "abstractNum"; }));
  }
}

// A paragraph the story did not number keeps its list's numbering.
TEST(Numbering, TextBoxParagraphOutsideTheStoryKeepsItsList) {
  // No `StoryNumbering` is created in this test, so the plan holds nothing but the list's own
  // numbering, and its id 1 is the fallback.
  const layout::Paragraph paragraph = ListParagraph(2, 4, 0, 3);
  NumberingPlan plan;
  RegisterParagraphList(plan, paragraph);
  EXPECT_EQ(TextBoxNumberingId(plan, paragraph), 1u);
  // Sharing list id 4 is not enough: a paragraph of kind 0 is no list item and gets 0.
  EXPECT_EQ(TextBoxNumberingId(plan, ListParagraph(0, 4)), 0u);
}

}  // namespace
}  // namespace nxpdf::docx
