// A list item placed on the page keeps its label in the Word document: the
// paragraph goes through the whole conversion after the interpreter (layout
// passes, Word planning, writing), and unzip reads the parts back. A label
// Word can number comes from the numbering part; literal label runs stay
// text.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/converter.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf_to_docx {
namespace {

std::vector<std::uint8_t> OnePagePdf() {
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  w.EndRevision();
  return w.Bytes();
}

layout::TextRun ItemRun(const std::string& text, double left, std::uint64_t paint_order) {
  layout::TextRun run;
  run.text = text;
  run.left = left;
  run.top = 100.0;
  run.width = 6.0 * static_cast<double>(text.size());
  run.height = 12.0;
  run.font_size = 10.0;
  run.paint_order = paint_order;
  return run;
}

struct ConvertedParts {
  std::string document;
  std::string numbering;  // empty when the package has none
};

// The document and numbering parts of the package converted from a page
// that holds only `paragraph`.
ConvertedParts ConvertParagraph(const layout::Paragraph& paragraph, const std::string& name) {
  Converter converter;
  converter.stages.interpret_page = [&](const pdf::PageInput&, pdf::FontResourcePolicy&) {
    layout::Page page;
    page.paragraphs.push_back(paragraph);
    page.next_paint_order = 10;
    return core::MakeValueResult(std::move(page));
  };
  auto output = converter.ConvertPdfToDocx(OnePagePdf());
  if (!output.has_value()) {
    ADD_FAILURE() << output.message();
    return {};
  }
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("nxpdf-" + name + "-" + std::to_string(::getpid()) + ".docx");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(output->docx.data()), static_cast<std::streamsize>(output->docx.size()));
  int status = -1;
  ConvertedParts parts;
  parts.document = test::RunCapturing("unzip -p '" + path.string() + "' word/document.xml", status);
  EXPECT_EQ(status, 0);
  parts.numbering = test::RunCapturing("unzip -p '" + path.string() + "' word/numbering.xml 2>/dev/null", status);
  if (status != 0) parts.numbering.clear();
  fs::remove(path);
  return parts;
}

// The texts of the document's w:t elements in document order.
std::vector<std::string> TextsOf(const std::string& xml) {
  std::vector<std::string> texts;
  for (std::size_t at = xml.find("<w:t"); at != std::string::npos; at = xml.find("<w:t", at + 1)) {
    const char next = at + 4 < xml.size() ? xml[at + 4] : '\0';
    if (next != '>' && next != ' ') continue;  // <w:tab/>, <w:tbl> and the like
    const std::size_t start = xml.find('>', at) + 1;
    const std::size_t end = xml.find("</w:t>", start);
    if (end == std::string::npos) break;
    texts.push_back(xml.substr(start, end - start));
  }
  return texts;
}

TEST(ListLabelBoxes, PositionedListItemsKeepTheirLabels) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    std::string name;
    std::int32_t kind;
    std::int32_t number;
    std::vector<std::string> label_runs;
    std::string marker_text;
    std::string expected;  // the label's text in the document, when it is text
    std::string level;     // else the numbering level Word shows it from
  };
  // Word draws a bullet without the marker's prefix and suffix; "(%1)" at
  // start 28 in upper letters is Word's "(BB)", at 4 in lower roman "(iv)".
  const std::vector<Case> cases = {
      {"decimal numbering", 2, 3, {}, "", "",
       "<w:start w:val=\"3\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"(%1)\"/>"},
      {"a bullet", 1, 1, {}, "\xE2\x80\x93", "",
       "<w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xE2\x80\x93\"/>"},
      {"lower roman numbering", 6, 4, {}, "", "",
       "<w:start w:val=\"4\"/><w:numFmt w:val=\"lowerRoman\"/><w:lvlText w:val=\"(%1)\"/>"},
      {"upper letters past Z", 3, 28, {}, "", "",
       "<w:start w:val=\"28\"/><w:numFmt w:val=\"upperLetter\"/><w:lvlText w:val=\"(%1)\"/>"},
      {"literal label runs", 7, 1, {"Step", "4:"}, "", "4:", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Paragraph paragraph;
    paragraph.left = 118.0;
    paragraph.top = 100.0;
    paragraph.width = 200.0;
    paragraph.height = 12.0;
    paragraph.list_kind = static_cast<layout::ListKind>(c.kind);
    paragraph.list_id = 1;
    paragraph.list_number = c.number;
    paragraph.list_indent = 18.0;
    paragraph.marker_style.prefix = "(";
    paragraph.marker_style.marker_text = c.marker_text;
    paragraph.marker_style.suffix = ")";
    paragraph.marker_style.font_family = "Arial";
    paragraph.marker_style.font_size = 10.0;
    for (std::size_t i = 0; i < c.label_runs.size(); ++i) {
      paragraph.label_runs.push_back(ItemRun(c.label_runs[i], 70.0 + 30.0 * static_cast<double>(i), i + 1));
    }
    paragraph.runs = {ItemRun("item", 118.0, 5), ItemRun("text", 150.0, 6)};
    paragraph.paint_order = 1;
    const ConvertedParts parts = ConvertParagraph(paragraph, "list-label-" + std::to_string(c.kind));
    const std::vector<std::string> texts = TextsOf(parts.document);
    // The item's own text follows its label, in one box or two.
    auto body_start = texts.begin();
    if (c.level.empty()) {
      const auto label = std::find(texts.begin(), texts.end(), c.expected);
      EXPECT_NE(label, texts.end()) << ::testing::PrintToString(texts);
      body_start = label == texts.end() ? texts.end() : label + 1;
    } else {
      // The item's paragraph is numbered, and its level shows the label.
      EXPECT_NE(parts.document.find("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"),
                std::string::npos)
          << parts.document;
      EXPECT_NE(parts.numbering.find(c.level), std::string::npos) << parts.numbering;
    }
    for (const std::string& run : c.label_runs) EXPECT_NE(std::find(texts.begin(), texts.end(), run), texts.end());
    std::string body;
    for (auto it = body_start; it != texts.end(); ++it) body += *it + " ";
    EXPECT_NE(body.find("item"), std::string::npos) << body;
    EXPECT_NE(body.find("text"), std::string::npos) << body;
  }
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
