// A list item keeps every run of its line: a superscript or subscript set
// smaller and raised or lowered beside a word ("3ème", "x²", "H₂O") stays in
// its item's paragraph, in its place, on a page of two columns of lists.
// Checked on the package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/unembedded_font_page.h"

namespace {

// One item line: its label at `label_x`, its text from `text_x`, and a
// mark at 6.5 points raised (rise > 0) or lowered between two runs of
// 10-point text.
struct ItemLine {
  std::string label;
  std::string before;
  std::string mark;  // empty: the line is plain text
  double rise = 0.0;
  std::string after;
};

std::string ShowItem(const ItemLine& line, double label_x, double text_x, double y) {
  char place[96];
  std::string content;
  std::snprintf(place, sizeof place, "BT /F1 10 Tf %.1f %.1f Td (", label_x, y);
  content += place + line.label + ") Tj ET\n";
  std::snprintf(place, sizeof place, "BT /F1 10 Tf %.1f %.1f Td (", text_x, y);
  content += place + line.before + ") Tj";
  if (!line.mark.empty()) {
    std::snprintf(place, sizeof place, " /F1 6.5 Tf %.1f Ts (", line.rise);
    content += place + line.mark + ") Tj /F1 10 Tf 0 Ts";
  }
  content += " (" + line.after + ") Tj ET\n";
  return content;
}

// The paragraphs of the document: their XML, by the text of their runs.
std::vector<std::pair<std::string, std::string>> Paragraphs(const std::string& xml) {
  std::vector<std::pair<std::string, std::string>> paragraphs;
  static const std::regex paragraph("<w:p[ >][\\s\\S]*?</w:p>");
  static const std::regex text("<w:t(?: [^>]*)?>([^<]*)</w:t>");
  for (auto p = std::sregex_iterator(xml.begin(), xml.end(), paragraph); p != std::sregex_iterator(); ++p) {
    const std::string body = p->str();
    std::string joined;
    for (auto t = std::sregex_iterator(body.begin(), body.end(), text); t != std::sregex_iterator(); ++t) {
      joined += (*t)[1];
    }
    paragraphs.emplace_back(joined, body);
  }
  return paragraphs;
}

// The w:position of the run whose text is `text` in the paragraph's XML;
// 0 when the run names none, -1000 when there is no such run.
int PositionOfRun(const std::string& paragraph, const std::string& text) {
  static const std::regex run("<w:r>([\\s\\S]*?)</w:r>");
  for (auto r = std::sregex_iterator(paragraph.begin(), paragraph.end(), run); r != std::sregex_iterator(); ++r) {
    const std::string body = (*r)[1];
    if (body.find(">" + text + "</w:t>") == std::string::npos) continue;
    std::smatch position;
    static const std::regex value("<w:position w:val=\"(-?[0-9]+)\"/>");
    return std::regex_search(body, position, value) ? std::stoi(position[1]) : 0;
  }
  return -1000;
}

TEST(ListItemRaisedMarksConversion, RaisedAndLoweredMarksStayInTheirItems) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  // Left column: three bullets (WinAnsi 0x95) at x 72, text at 90; right
  // column: three numbered items at x 320, text at 338; baselines 14 apart.
  // The mark rises 5 points (its top 2.2 above the line's, more than the
  // 1.3 a line's runs share) or sinks 2 (its top 4.8 below).
  const std::vector<ItemLine> left = {
      {"\\225", "le conjoint de", "", 0, " the insured"},
      {"\\225", "le collateral au 3", "\\350me", 5, " degre de parente"},
      {"\\225", "la personne a", "", 0, " charge"},
  };
  const std::vector<ItemLine> right = {
      {"1.", "the 1", "st", 5, " day of the week"},
      {"2.", "an area x", "2", 5, " of the field"},
      {"3.", "water as H", "2", -2, "O in the tank"},
  };
  std::string content;
  for (std::size_t i = 0; i < 3; ++i) {
    const double y = 700.0 - 14.0 * static_cast<double>(i);
    content += ShowItem(left[i], 72, 90, y);
    content += ShowItem(right[i], 320, 338, y);
  }
  const auto package = nxpdf::test::ConvertAndReadPackage(nxpdf::test::UnembeddedTahomaPage(content, 612, 792),
                                                           "list-item-raised-marks");
  ASSERT_TRUE(package);
  const std::string* xml = &package->parts.at("word/document.xml");
  // An item may be written with a numbering of its own that starts at its
  // number (an item in a text box, or after one): one list is one abstract
  // numbering.
  std::map<std::string, std::string> abstract_of;
  const std::string& numbering = package->parts.at("word/numbering.xml");
  static const std::regex num("<w:num w:numId=\"([0-9]+)\"><w:abstractNumId w:val=\"([0-9]+)\"/>");
  for (auto m = std::sregex_iterator(numbering.begin(), numbering.end(), num); m != std::sregex_iterator(); ++m) {
    abstract_of[(*m)[1]] = (*m)[2];
  }
  const auto paragraphs = Paragraphs(*xml);

  struct Expected {
    std::string reads;  // the item's text, whole and in order
    std::string mark;
    int side;  // 1 raised, -1 lowered, 0 none
    bool left_column;
  };
  // "è" is U+00E8 in UTF-8.
  const std::vector<Expected> items = {
      {"le conjoint de the insured", "", 0, true},
      {"le collateral au 3\xC3\xA8me degre de parente", "\xC3\xA8me", 1, true},
      {"la personne a charge", "", 0, true},
      {"the 1st day of the week", "st", 1, false},
      {"an area x2 of the field", "2", 1, false},
      {"water as H2O in the tank", "2", -1, false},
  };
  static const std::regex num_id("<w:numId w:val=\"([0-9]+)\"/>");
  std::map<bool, std::set<std::string>> ids;  // abstract numberings, by column
  for (const Expected& item : items) {
    SCOPED_TRACE(item.reads);
    const auto found = std::find_if(paragraphs.begin(), paragraphs.end(),
                                    [&](const auto& p) { return p.first.find(item.reads) != std::string::npos; });
    ASSERT_NE(found, paragraphs.end()) << *xml;
    std::smatch id;
    ASSERT_TRUE(std::regex_search(found->second, id, num_id)) << found->second;
    ASSERT_TRUE(abstract_of.contains(id[1])) << numbering;
    ids[item.left_column].insert(abstract_of.at(id[1]));
    // The label comes from the numbering, not typed into the text.
    EXPECT_EQ(found->first.find("1."), std::string::npos);
    EXPECT_EQ(found->first.find("2."), std::string::npos);
    if (item.side != 0) {
      const int position = PositionOfRun(found->second, item.mark);
      ASSERT_NE(position, -1000) << found->second;
      EXPECT_EQ(position > 0 ? 1 : position < 0 ? -1 : 0, item.side) << found->second;
    }
  }
  // Each column's items are one list, and the two lists differ.
  ASSERT_EQ(ids[true].size(), 1u);
  ASSERT_EQ(ids[false].size(), 1u);
  EXPECT_NE(*ids[true].begin(), *ids[false].begin());
  // No mark stands in a paragraph of its own.
  for (const auto& [reads, body] : paragraphs) {
    EXPECT_NE(reads, "\xC3\xA8me");
    EXPECT_NE(reads, "2");
    EXPECT_NE(reads, "st");
  }
  EXPECT_EQ(nxpdf::test::CountOccurrences(*xml, "\xC3\xA8me"), 1u);
}

}  // namespace
