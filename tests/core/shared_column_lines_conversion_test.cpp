// A three-column page of 9 pt Helvetica at a 10 pt pitch (tighter than the
// 1.2 em line box), whose middle column opens with a bulleted list beside
// the paragraphs of the first: converted in the default mode and laid out by
// LibreOffice, no word prints over another and every word of the PDF is
// read on the rendering. Words and boxes are what pdftotext reads on both
// PDFs, not what the engine thinks it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/rendered_words.h"
#include "support/standard_font_page.h"

namespace {

using nxpdf::test::BoxedWord;

// Helvetica's advances (per 1000 em) of the letters and the space, from its
// font metrics.
double HelveticaWidth(const std::string& text, double size) {
  static const std::map<char, int> kWidths = {
      {' ', 278}, {'a', 556}, {'b', 556}, {'c', 500}, {'d', 556}, {'e', 556}, {'f', 278}, {'g', 556}, {'h', 556},
      {'i', 222}, {'l', 222}, {'m', 833}, {'n', 556}, {'o', 556}, {'p', 556}, {'r', 333}, {'s', 500},
      {'t', 278}, {'u', 556}, {'w', 722}, {'y', 500}};
  double units = 0;
  for (const char c : text) units += kWidths.at(c);
  return units * size / 1000;
}

// Lines of words taken in turn from a fixed text, each as long as fits in
// `width` points at 9 pt; the word that does not fit is skipped.
class LineFiller {
 public:
  std::string Next(double width) {
    static const char* kWords[] = {"the", "agency",  "proposes", "rules", "for",    "each", "district",
                                   "and", "all",     "of",       "its",   "members", "who", "report",
                                   "figures", "to", "the",      "office", "within", "days", "of", "notice"};
    std::string line;
    for (;;) {
      const std::string word = kWords[next_++ % std::size(kWords)];
      const std::string longer = line.empty() ? word : line + " " + word;
      if (HelveticaWidth(longer, 9) > width) return line;
      line = longer;
    }
  }

 private:
  std::size_t next_ = 0;
};

std::string Show(double x, double y, const std::string& text) {
  char head[64];
  std::snprintf(head, sizeof head, "BT /F1 9 Tf %.2f %.2f Td (", x, y);
  return head + text + ") Tj ET\n";
}

// Blocks of a 165 pt column from `x`, 10 pt a line from 740 down: a
// paragraph's first line is indented 9 pt, a list item's carries a bullet
// (code 225) with its text 9 pt further in.
enum class Block { kParagraph, kItem };
void AddColumn(std::string& content, LineFiller& filler, double x, const std::vector<std::pair<Block, int>>& blocks) {
  double y = 740;
  for (const auto& [kind, lines] : blocks) {
    for (int l = 0; l < lines; ++l, y -= 10) {
      if (l == 0 && kind == Block::kItem) content += Show(x, y, "\\225");
      content += l == 0 ? Show(x + 9, y, filler.Next(156)) : Show(x, y, filler.Next(165));
    }
  }
}

std::vector<std::uint8_t> ThreeColumnPage() {
  std::string content;
  LineFiller filler;
  using enum Block;
  AddColumn(content, filler, 45,
            {{kParagraph, 5}, {kParagraph, 6}, {kParagraph, 8}, {kParagraph, 7}, {kParagraph, 9}, {kParagraph, 8}});
  AddColumn(content, filler, 222,
            {{kItem, 3}, {kItem, 1}, {kItem, 5}, {kItem, 4}, {kParagraph, 9}, {kParagraph, 9}, {kParagraph, 9}});
  AddColumn(content, filler, 399, {{kParagraph, 9}, {kParagraph, 9}, {kParagraph, 9}, {kParagraph, 9}, {kParagraph, 9}});
  return nxpdf::test::StandardFontPage("Helvetica", content);
}

bool IsReadWord(const BoxedWord& w) {
  return std::any_of(w.text.begin(), w.text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Word pairs whose boxes share more than a fifth of the smaller box. Marks
// without a letter or digit (a bullet, whose box the renderer's font makes
// taller than its dot) are left out.
std::vector<std::string> OverprintedPairs(const std::vector<BoxedWord>& words) {
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::size_t k = i + 1; k < words.size(); ++k) {
      const BoxedWord& a = words[i];
      const BoxedWord& b = words[k];
      if (a.page != b.page || !IsReadWord(a) || !IsReadWord(b)) continue;
      const double w = std::min(a.x_max, b.x_max) - std::max(a.x_min, b.x_min);
      const double h = std::min(a.y_max, b.y_max) - std::max(a.y_min, b.y_min);
      if (w <= 0 || h <= 0) continue;
      const double smaller = std::min((a.x_max - a.x_min) * (a.y_max - a.y_min), (b.x_max - b.x_min) * (b.y_max - b.y_min));
      if (w * h > 0.2 * smaller) pairs.push_back(a.text + " / " + b.text);
    }
  }
  return pairs;
}

TEST(SharedColumnLinesConversion, ListBesideAnotherColumnPrintsOverNothing) {
  const std::vector<std::uint8_t> pdf = ThreeColumnPage();
  const auto pair = nxpdf::test::SourceAndRenderedWords(pdf, "shared-column-lines");
  if (!pair) GTEST_SKIP() << "LibreOffice or pdftotext is missing";
  ASSERT_TRUE(OverprintedPairs(pair->source).empty()) << "the fixture itself prints over nothing";
  const std::vector<std::string> overprinted = OverprintedPairs(pair->rendered);
  EXPECT_TRUE(overprinted.empty()) << overprinted.size() << " pairs, first " << overprinted.front();
  EXPECT_EQ(pair->rendered_pages, 1);
  std::map<std::string, int> missing;
  for (const BoxedWord& w : pair->source) ++missing[w.text];
  for (const BoxedWord& w : pair->rendered) --missing[w.text];
  for (const auto& [word, count] : missing) EXPECT_LE(count, 0) << word;
}

}  // namespace
