// A list whose items are written partly in the flowing body and partly in
// positioned text boxes still shows every item's own number: the page goes
// through the whole conversion after the interpreter, unzip reads the parts
// back and, where LibreOffice is installed, its rendering is read as text.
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

struct Converted {
  std::string document;
  std::string numbering;
  std::string rendered;  // LibreOffice's rendering as text; empty without soffice
};

Converted ConvertPage(const layout::Page& source, const std::string& name) {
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
  const fs::path docx = dir / "out.docx";
  std::ofstream(docx, std::ios::binary)
      .write(reinterpret_cast<const char*>(output->docx.data()), static_cast<std::streamsize>(output->docx.size()));
  int status = -1;
  Converted parts;
  parts.document = test::RunCapturing("unzip -p '" + docx.string() + "' word/document.xml", status);
  EXPECT_EQ(status, 0);
  parts.numbering = test::RunCapturing("unzip -p '" + docx.string() + "' word/numbering.xml", status);
  EXPECT_EQ(status, 0);
  if (test::HasTool("soffice") && test::HasTool("pdftotext")) {
    test::RunCapturing("soffice --headless -env:UserInstallation=file://" + (dir / "lo").string() +
                           " --convert-to pdf --outdir '" + dir.string() + "' '" + docx.string() +
                           "' >/dev/null 2>&1",
                       status);
    if (status == 0) parts.rendered = test::RunCapturing("pdftotext '" + (dir / "out.pdf").string() + "' -", status);
    EXPECT_EQ(status, 0);
  }
  fs::remove_all(dir);
  return parts;
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (auto m = std::sregex_iterator(text.begin(), text.end(), expression); m != std::sregex_iterator(); ++m) {
    found.push_back((*m)[1]);
  }
  return found;
}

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
    const Converted parts = ConvertPage(AgendaPage(c.boxed), "list-boxes");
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
