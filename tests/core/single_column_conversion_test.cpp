// A generated single-column report of several pages, whose paragraphs run
// on from page to page, converts in both text flow modes without losing or
// repeating a single word.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/docx_conversion.h"
#include "support/pdf_writer.h"

namespace {

// Tokens k0000q, k0001q, ...: no two of them, nor the end of one and the
// start of the next, make a third, so each can be counted in the document's
// text however Word's runs cut it.
std::string Token(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "k%04dq", n);
  return text;
}

// `pages` Letter pages of 10 pt Helvetica on a 12 pt pitch: paragraphs of
// three full lines 12 pt apart, the last paragraph of every page but the last
// stopping mid-sentence at the foot and going on at the top of the next.
std::vector<std::uint8_t> ReportPdf(int pages, int& tokens) {
  nxpdf::test::PdfWriter w;
  const int first_page = 10;
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(first_page + 2 * p) + " 0 R ";
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  int next = 0;
  for (int p = 0; p < pages; ++p) {
    std::string content = "BT /F1 10 Tf 12 TL 72 720 Td\n";
    for (int paragraph = 0; paragraph < 11; ++paragraph) {
      for (int line = 0; line < 3; ++line) {
        std::string text;
        for (int k = 0; k < 9; ++k) text += (k ? " " : "") + Token(next++);
        const bool last_line = line == 2;
        const bool runs_on = paragraph == 10 && p + 1 < pages;
        if (last_line && !runs_on) text += ".";
        content += "(" + text + ") Tj T*\n";
      }
      content += "T*\n";
    }
    content += "ET\n";
    const int page = first_page + 2 * p;
    w.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    w.Stream(page + 1, "", content);
  }
  w.EndRevision();
  tokens = next;
  return w.Bytes();
}

// The text of every w:t element, joined.
std::string WordText(const std::string& xml) {
  std::string text;
  for (std::size_t at = xml.find("<w:t"); at != std::string::npos; at = xml.find("<w:t", at)) {
    const std::size_t open_end = xml.find('>', at);
    if (open_end == std::string::npos) break;
    const char after = xml[at + 4];
    if (after != '>' && after != ' ') {
      at = open_end;
      continue;
    }
    if (xml[open_end - 1] == '/') {
      at = open_end;
      continue;
    }
    const std::size_t close = xml.find("</w:t>", open_end);
    text += xml.substr(open_end + 1, close - open_end - 1);
    at = close;
  }
  return text;
}

std::size_t Count(const std::string& text, const std::string& token) {
  std::size_t count = 0;
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) ++count;
  return count;
}

TEST(SingleColumnConversion, EveryWordOnceInBothModes) {
  int tokens = 0;
  const auto pdf = ReportPdf(3, tokens);
  ASSERT_EQ(tokens, 3 * 11 * 3 * 9);
  for (const int mode : {0, 1}) {
    const auto xml = nxpdf::test::ConvertAndReadPart(pdf, "single-column-" + std::to_string(mode),
                                                     "word/document.xml", mode);
    ASSERT_TRUE(xml.has_value()) << "mode " << mode;
    const std::string text = WordText(*xml);
    std::vector<std::string> wrong;  // token and its count
    for (int n = 0; n < tokens; ++n) {
      const std::size_t count = Count(text, Token(n));
      if (count != 1) wrong.push_back(Token(n) + " x" + std::to_string(count));
    }
    EXPECT_TRUE(wrong.empty()) << "mode " << mode << ": " << wrong.size() << " words wrong, first "
                               << (wrong.empty() ? "" : wrong.front());
  }
}

}  // namespace
