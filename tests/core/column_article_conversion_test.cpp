// Generated two-column articles of two pages convert in reflow mode into one
// two-column Word section: their words come out once each and in reading
// order (down the first column, then the second, page after page), and a
// numbered list stays one numbered list, also when it runs from the foot of
// the first column into the head of the second.
//
// The page analysis reads list lines across the whole page, so an item
// level with a line of the other column is not taken as an item: the lists
// stand where no text of the other column is level with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

using nxpdf::test::CountOccurrences;

constexpr double kPageHeight = 792.0;
constexpr double kColumnLefts[] = {72.0, 315.0};
constexpr int kWordsPerLine = 6;  // 6 x "k000q " less a space: 35 characters, 210 pt at 10 pt

// Courier at a size, on a pitch of 1.2 times it.
struct Type {
  double size;
  double pitch;
};
constexpr Type kTen{10.0, 12.0};

// Words k000q, k001q, ... numbered in reading order; none of them, nor the
// end of one and the start of the next, makes another.
std::string Word(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "k%03dq", n);
  return text;
}

// Writes one page column by column; `down_` is the baseline's distance
// below a column's first baseline, 108 pt below the page top.
class ColumnWriter {
 public:
  explicit ColumnWriter(int& next_word, Type type = kTen) : next_(next_word), type_(type) {}

  void Column(int column) {
    column_ = column;
    down_ = 0.0;
  }
  // Moves the next line down by a distance that need not be a whole line.
  void Skip(double points) { down_ += points; }
  // A paragraph of `lines` full lines followed by a blank line; the last
  // line ends its sentence.
  void Paragraph(int lines) {
    for (int l = 0; l < lines; ++l) {
      std::string text;
      for (int k = 0; k < kWordsPerLine; ++k) text += (k ? " " : "") + Word(next_++);
      if (l + 1 == lines) text += ".";
      Text(kColumnLefts[column_], text);
      down_ += type_.pitch;
    }
    down_ += type_.pitch;
  }
  // A numbered item of one line: its label, then its text 18 pt in.
  void Item(int number) {
    Text(kColumnLefts[column_], std::to_string(number) + ".");
    Text(kColumnLefts[column_] + 18.0, Word(next_) + " " + Word(next_ + 1) + " " + Word(next_ + 2) + ".");
    next_ += 3;
    down_ += type_.pitch;
  }
  const std::string& Content() const { return content_; }

 private:
  void Text(double x, const std::string& text) {
    char head[96];
    std::snprintf(head, sizeof head, "BT /F1 %g Tf %.2f %.2f Td (", type_.size, x, kPageHeight - 108.0 - down_);
    content_ += head + text + ") Tj ET\n";
  }

  int& next_;
  Type type_;
  int column_ = 0;
  double down_ = 0.0;
  std::string content_;
};

// Two Letter pages in Courier, each the content of one writer.
std::vector<std::uint8_t> TwoPagePdf(const ColumnWriter& first, const ColumnWriter& second) {
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R] /Count 2 >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  const ColumnWriter* pages[] = {&first, &second};
  for (int p = 0; p < 2; ++p) {
    const int page = 10 + 2 * p;
    w.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    w.Stream(page + 1, "", pages[p]->Content());
  }
  w.EndRevision();
  return w.Bytes();
}

// The second page of both articles: two paragraphs of three lines in each
// column.
ColumnWriter SecondPage(int& next, Type type) {
  ColumnWriter page(next, type);
  for (int column = 0; column < 2; ++column) {
    page.Column(column);
    page.Paragraph(3);
    page.Paragraph(3);
  }
  return page;
}

// Page 1: column 1 holds paragraphs A and B, column 2 paragraphs C and D
// and below them, lower than anything in column 1, items 1-3. Page 2:
// paragraphs E and F in column 1, G and H in column 2.
std::vector<std::uint8_t> ArticlePdf(int& words, int& first_item_word) {
  int next = 0;
  ColumnWriter first(next);
  first.Column(0);
  first.Paragraph(4);
  first.Paragraph(4);
  first.Column(1);
  first.Paragraph(4);
  first.Paragraph(4);
  first_item_word = next;
  for (int n = 1; n <= 3; ++n) first.Item(n);
  const ColumnWriter second = SecondPage(next, kTen);
  words = next;
  return TwoPagePdf(first, second);
}

// The paragraphs of the body: each w:p element's text and its numbering id
// (empty when it has none).
struct WordParagraph {
  std::string text;
  std::string num_id;
};

std::vector<WordParagraph> Paragraphs(const std::string& xml) {
  static const std::regex num_id("<w:numId w:val=\"([0-9]+)\"");
  static const std::regex text("<w:t(?: [^>]*)?>([^<]*)</w:t>");
  std::vector<WordParagraph> out;
  for (std::size_t at = xml.find("<w:p"); at != std::string::npos; at = xml.find("<w:p", at + 1)) {
    const char after = at + 4 < xml.size() ? xml[at + 4] : '\0';
    if (after != '>' && after != ' ') continue;  // w:pPr, w:pgSz, ...
    const std::size_t end = xml.find("</w:p>", at);
    if (end == std::string::npos) break;
    const std::string body = xml.substr(at, end - at);
    WordParagraph item;
    std::smatch id;
    if (std::regex_search(body, id, num_id)) item.num_id = id[1];
    for (auto t = std::sregex_iterator(body.begin(), body.end(), text); t != std::sregex_iterator(); ++t) {
      item.text += (*t)[1];
    }
    out.push_back(std::move(item));
    at = end;
  }
  return out;
}

// Checks a converted article: one section of two columns, every word once
// and in order, and each item (named by its first word) one paragraph of
// one numbering that no other paragraph uses.
void ExpectArticle(const std::string& xml, int words, const std::vector<int>& item_words) {
  EXPECT_EQ(CountOccurrences(xml, "<w:sectPr"), 1u) << xml;
  EXPECT_TRUE(std::regex_search(xml, std::regex("<w:cols [^>]*w:num=\"2\""))) << xml;

  const std::vector<WordParagraph> paragraphs = Paragraphs(xml);
  std::string text;
  for (const WordParagraph& p : paragraphs) text += p.text + "\n";
  std::size_t previous = 0;
  std::vector<std::string> wrong;
  for (int n = 0; n < words; ++n) {
    const std::size_t count = CountOccurrences(text, Word(n));
    const std::size_t at = text.find(Word(n));
    if (count != 1) {
      wrong.push_back(Word(n) + " x" + std::to_string(count));
    } else if (at < previous) {
      wrong.push_back(Word(n) + " out of order");
    } else {
      previous = at;
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " words wrong, first " << (wrong.empty() ? "" : wrong.front())
                             << "\n" << text;

  std::set<std::string> item_ids;
  std::size_t numbered = 0;
  for (std::size_t item = 0; item < item_words.size(); ++item) {
    const std::string word = Word(item_words[item]);
    for (const WordParagraph& p : paragraphs) {
      if (p.text.find(word) == std::string::npos) continue;
      EXPECT_EQ(CountOccurrences(p.text, "."), 1u) << "item " << item + 1 << " shares its paragraph: " << p.text;
      EXPECT_FALSE(p.num_id.empty()) << "item " << item + 1 << " is not numbered: " << p.text;
      item_ids.insert(p.num_id);
    }
  }
  for (const WordParagraph& p : paragraphs) numbered += p.num_id.empty() ? 0 : 1;
  EXPECT_EQ(item_ids.size(), 1u);
  EXPECT_EQ(numbered, item_words.size());
}

TEST(ColumnArticleConversion, TwoColumnSectionInReadingOrderWithItsListNumbered) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  int words = 0, first_item_word = 0;
  const auto pdf = ArticlePdf(words, first_item_word);
  // A, B, C, D: 16 lines; three items of 3 words; E, F, G, H: 12 lines.
  ASSERT_EQ(words, (16 + 12) * kWordsPerLine + 3 * 3);
  const std::optional<std::string> xml =
      nxpdf::test::ConvertAndReadPart(pdf, "column-article", "word/document.xml", 1);
  ASSERT_TRUE(xml.has_value());
  ExpectArticle(*xml, words, {first_item_word, first_item_word + 3, first_item_word + 6});
}

// Page 1, in 9 pt type: column 1 opens with a one-line paragraph, leaves
// room, holds paragraphs A and B and ends with items 1-3; column 2 opens
// 1.9 pt lower with items 4-6, then paragraphs C and D, which end above item
// 1. Lines 1.9 pt apart are two lines for the list analysis (its tolerance
// is a fifth of 9 pt) and one column start for the column plan (2 pt), so
// the page analysis makes two lists, and the column flow has to join them.
// Page 2: paragraphs E and F in column 1, G and H in column 2.
std::vector<std::uint8_t> ContinuedListPdf(int& words, std::vector<int>& item_words) {
  constexpr Type kNine{9.0, 10.8};
  constexpr double kOffset = 1.9;
  int next = 0;
  ColumnWriter first(next, kNine);
  first.Column(0);
  first.Paragraph(1);
  first.Skip(2 * kNine.pitch + kOffset);
  first.Paragraph(4);
  first.Paragraph(4);
  std::vector<int> foot, head;
  for (int n = 1; n <= 3; ++n) {
    foot.push_back(next);
    first.Item(n);
  }
  first.Column(1);
  first.Skip(kOffset);
  for (int n = 4; n <= 6; ++n) {
    head.push_back(next);
    first.Item(n);
  }
  first.Skip(kNine.pitch);
  first.Paragraph(4);
  first.Paragraph(4);
  const ColumnWriter second = SecondPage(next, kNine);
  words = next;
  item_words = foot;
  item_words.insert(item_words.end(), head.begin(), head.end());
  return TwoPagePdf(first, second);
}

TEST(ColumnArticleConversion, NumberedListGoesOnFromOneColumnIntoTheNext) {
  if (!nxpdf::test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  int words = 0;
  std::vector<int> item_words;
  const auto pdf = ContinuedListPdf(words, item_words);
  // One line, A to D: 16 lines, E to H: 12 lines; six items of 3 words.
  ASSERT_EQ(words, (1 + 16 + 12) * kWordsPerLine + 6 * 3);
  const std::optional<std::string> xml =
      nxpdf::test::ConvertAndReadPart(pdf, "column-list", "word/document.xml", 1);
  ASSERT_TRUE(xml.has_value());
  // Items 1-3 and 4-6 on one numbering: Word numbers them 1 to 6.
  ExpectArticle(*xml, words, item_words);
}

}  // namespace
