// A list item placed on the page keeps its label in the Word document: the
// paragraph goes through the whole conversion after the interpreter (layout
// passes, Word planning, writing), and unzip reads the parts back. A label
// Word can number comes from the numbering part; literal label runs stay
// text. Items of one list written partly in the body and partly in text
// boxes each show their own number.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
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
  std::string rendered;   // LibreOffice's rendering as text, when asked for and installed
};

// The document and numbering parts of the package converted from `source`,
// and with `render` what LibreOffice shows of it.
ConvertedParts ConvertPage(const layout::Page& source, const std::string& name, bool render) {
  Converter converter;
  converter.stages.interpret_page = [&](const pdf::PageInput&, pdf::FontResourcePolicy&) {
    return core::MakeValueResult(layout::Page(source));
  };
  auto output = converter.ConvertPdfToDocx(OnePagePdf());
  if (!output.has_value()) {
    ADD_FAILURE() << output.message();
    return {};
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nxpdf-" + name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "out.docx";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(output->docx.data()), static_cast<std::streamsize>(output->docx.size()));
  int status = -1;
  ConvertedParts parts;
  parts.document = test::RunCapturing("unzip -p '" + path.string() + "' word/document.xml", status);
  EXPECT_EQ(status, 0);
  parts.numbering = test::RunCapturing("unzip -p '" + path.string() + "' word/numbering.xml 2>/dev/null", status);
  if (status != 0) parts.numbering.clear();
  if (render && test::HasTool("soffice") && test::HasTool("pdftotext")) {
    test::RunCapturing("soffice --headless -env:UserInstallation=file://" + (dir / "lo").string() +
                           " --convert-to pdf --outdir '" + dir.string() + "' '" + path.string() +
                           "' >/dev/null 2>&1",
                       status);
    // A rendering that fails (LibreOffice can fail on a loaded machine)
    // leaves nothing to read: the package checks still hold.
    if (status == 0) parts.rendered = test::RunCapturing("pdftotext '" + (dir / "out.pdf").string() + "' -", status);
    if (status != 0) parts.rendered.clear();
  }
  fs::remove_all(dir);
  return parts;
}

// The same for a page that holds only `paragraph`.
ConvertedParts ConvertParagraph(const layout::Paragraph& paragraph, const std::string& name) {
  layout::Page page;
  page.paragraphs.push_back(paragraph);
  page.next_paint_order = 10;
  return ConvertPage(page, name, false);
}

const char* const kItemTexts[] = {"Call to order", "Public comment", "Closed session",
                                  "Closing report", "Board discussion", "Adjournment"};

// Six items of one decimal list, one above the other; a grey band drawn
// over each item whose index is in `boxed` keeps that item out of the
// flowing body.
layout::Page AgendaPage(const std::vector<std::size_t>& boxed) {
  layout::Page page;
  std::uint64_t paint = 1;
  for (std::size_t i = 0; i < std::size(kItemTexts); ++i) {
    layout::Paragraph item;
    item.role = "LI";
    item.left = 72.0;
    item.top = 100.0 + 40.0 * static_cast<double>(i);
    item.width = 400.0;
    item.height = 12.0;
    item.list_kind = layout::ListKind::kDecimal;
    item.list_id = 1;
    item.list_number = static_cast<std::int32_t>(i + 1);
    item.list_indent = 18.0;
    item.marker_style.suffix = ".";
    item.marker_style.font_family = "Arial";
    item.marker_style.font_size = 10.0;
    layout::TextRun run;
    run.text = kItemTexts[i];
    run.left = 90.0;
    run.top = item.top;
    run.font_size = 10.0;
    run.width = 0.5 * run.font_size * static_cast<double>(run.text.size());
    run.height = item.height;
    run.paint_order = paint;
    item.paint_order = paint++;
    item.runs.push_back(run);
    page.paragraphs.push_back(std::move(item));
  }
  for (const std::size_t i : boxed) {
    layout::Shape band;
    band.left = 80.0;
    band.top = 98.0 + 40.0 * static_cast<double>(i);
    band.width = 120.0;
    band.height = 16.0;
    const double right = band.left + band.width;
    const double bottom = band.top + band.height;
    band.path = {{layout::kMoveTo, band.left, band.top},
                 {layout::kLineTo, right, band.top},
                 {layout::kLineTo, right, bottom},
                 {layout::kLineTo, band.left, bottom},
                 {layout::kClosePath}};
    band.fills = true;
    band.fill_rgb = {200, 200, 200};
    band.fill_alpha = 0.5;
    band.paint_order = paint++;
    page.shapes.push_back(std::move(band));
  }
  page.next_paint_order = paint;
  return page;
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (auto m = std::sregex_iterator(text.begin(), text.end(), expression); m != std::sregex_iterator(); ++m) {
    found.push_back((*m)[1]);
  }
  return found;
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

// A list whose items are written partly in the flowing body and partly in
// positioned text boxes still shows every item's own number, in the package
// and, where LibreOffice is installed, in its rendering read as text.
TEST(ListTextBoxNumbering, ItemsShowTheirOwnNumbersAroundTextBoxes) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    std::string name;
    std::vector<std::size_t> boxed;
    // numIds in document order and the overriding numberings' "numId start",
    // worked out by hand: a box's item has a numbering of its own, and the
    // first body item after a gap restarts the list at its number.
    std::vector<std::string> num_ids;
    std::vector<std::string> restarts;
  };
  const std::vector<Case> cases = {
      {"no item boxed", {}, {"1", "1", "1", "1", "1", "1"}, {}},
      {"the third item boxed", {2}, {"2", "1", "1", "3", "3", "3"}, {"2 3", "3 4"}},
      {"the first and fifth items boxed", {0, 4}, {"2", "3", "4", "4", "4", "5"}, {"2 1", "3 5", "4 2", "5 6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConvertedParts parts = ConvertPage(AgendaPage(c.boxed), "list-boxes", true);
    const std::vector<std::string> boxes = Matches(parts.document, "(<w:txbxContent>)");
    EXPECT_EQ(boxes.size(), c.boxed.size()) << parts.document;
    EXPECT_EQ(Matches(parts.document, "<w:numId w:val=\"([0-9]+)\"/>"), c.num_ids) << parts.document;
    std::vector<std::string> restarts;
    for (const std::string& found : Matches(parts.numbering,
                                            "<w:num w:numId=\"([0-9]+\"><w:abstractNumId w:val=\"0\"/>"
                                            "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"[0-9]+)\"/>")) {
      restarts.push_back(std::regex_replace(found, std::regex("\".*w:val=\""), " "));
    }
    EXPECT_EQ(restarts, c.restarts) << parts.numbering;
    if (parts.rendered.empty()) continue;
    // The labels as a reader sees them, top to bottom.
    EXPECT_EQ(Matches(parts.rendered, "(?:^|\n)([0-9]+)\\.\\s"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}))
        << parts.rendered;
  }
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
