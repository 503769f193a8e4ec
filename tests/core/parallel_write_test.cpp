// The main document part written in pieces on several workers is the part
// the one-thread writer makes, byte for byte: drawing ids run on across
// pieces, positioned drawings keep stacking, the width fits are claimed
// once, the emission trace counts every run once and page warnings keep
// their order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/converter.h"
#include "docx/compile/compile_word_document.h"
#include "docx/write/content_types.h"
#include "docx/write/document_part.h"
#include "docx/write/package_pictures.h"
#include "docx/write/write_docx.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf_to_docx {
namespace {

// Pages of kerned text, filled and stroked rectangles, rotated captions
// that stay where they are painted, and links over a line and over each
// caption: text, drawings, positioned blocks and links in positioned text
// on every page.
std::vector<std::uint8_t> DrawingReportPdf(int pages) {
  test::PdfWriter w;
  const int first_page = 10;
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(first_page + 2 * p) + " 0 R ";
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  int word = 0;
  for (int p = 0; p < pages; ++p) {
    std::string content = "BT /F1 10 Tf 12 TL 72 720 Td\n";
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
      for (int line = 0; line < 3; ++line) {
        content += "[";
        for (int k = 0; k < 7; ++k) {
          char token[32];
          std::snprintf(token, sizeof token, "(t%05d)%d ", word++, (k % 2 == 0) ? -260 : -240);
          content += token;
        }
        content += "] TJ T*\n";
      }
      content += "T*\n";
    }
    content += "ET\n";
    for (int box = 0; box < 5; ++box) {
      const int x = 80 + 90 * box;
      content += "0." + std::to_string(2 + box) + " g " + std::to_string(x) + " 200 60 " +
                 std::to_string(20 + 7 * box + p % 3) + " re f\n";
      content += "1 w 0 0 1 RG " + std::to_string(x) + " 120 m " + std::to_string(x + 50) + " 160 l S\n";
    }
    std::string annots = "<< /Type /Annot /Subtype /Link /Rect [70 715 430 732] /Border [0 0 0] /A << /S /URI "
                         "/URI (https://example.com/page" + std::to_string(p) + ") >> >>";
    // Rotated captions in the margin, each under a link of its own.
    for (int caption = 0; caption < 4; ++caption) {
      const int y = 260 + 110 * caption;
      content += "BT /F1 8 Tf 0 1 -1 0 570 " + std::to_string(y) + " Tm (caption " + std::to_string(p) + "." +
                 std::to_string(caption) + ") Tj ET\n";
      annots += " << /Type /Annot /Subtype /Link /Rect [556 " + std::to_string(y - 4) + " 574 " +
                std::to_string(y + 70) + "] /Border [0 0 0] /A << /S /URI /URI (https://example.com/c" +
                std::to_string(p) + "_" + std::to_string(caption) + ") >> >>";
    }
    const int page = first_page + 2 * p;
    w.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Annots [" + annots + "] /Contents " + std::to_string(page + 1) + " 0 R >>");
    w.Stream(page + 1, "", content);
  }
  w.EndRevision();
  return w.Bytes();
}

// Keeps the text handed over, and how many times it was.
class TextSink final : public docx::WordXmlSink {
 public:
  void Take(std::string& text) override {
    all += text;
    text.clear();
    ++takes;
  }
  std::string all;
  std::size_t takes = 0;
};

struct WrittenPart {
  std::string xml;
  std::vector<std::string> warnings;  // "page: text"
  std::string trace;                  // the emission trace
  bool fits_claimed = false;
  std::size_t blocks = 0;
};

// Compiles `document` afresh and writes its main part: with the string
// writer when `threads` is empty, else into a sink on that many workers.
WrittenPart WritePart(const docx::Document& document, std::optional<std::uint32_t> threads) {
  docx::PackageRequest request;
  request.plan_report = true;
  request.emission_trace = true;
  auto compiled = docx::CompileWordDocument(document, docx::CompileOptionsFor(request));
  EXPECT_TRUE(compiled.has_value()) << compiled.message();
  WrittenPart part;
  if (!compiled.has_value()) return part;
  docx::CompiledDocument& c = *compiled;
  part.blocks = c.body->blocks.size();
  const docx::DocumentRelationshipIds ids = docx::AssignDocumentRelationshipIds(
      document, !c.font_catalog.families.empty(), !c.numbering.definitions.empty(), c.header_plan != nullptr,
      c.footer_plan != nullptr, c.margin_content);
  std::vector<docx::PageWarning> warnings;
  if (!threads) {
    auto xml = docx::WriteDocumentPart(document, ids, docx::HasFlowingText(document), c.numbering, *c.body_plan,
                                       c.font_audit, *c.body, c.margin_content, &warnings);
    EXPECT_TRUE(xml.has_value()) << xml.message();
    if (xml.has_value()) part.xml = std::move(xml).value();
  } else {
    TextSink sink;
    auto r = docx::WriteDocumentPart(document, ids, docx::HasFlowingText(document), c.numbering, *c.body_plan,
                                     c.font_audit, *c.body, c.margin_content, sink, &warnings, *threads);
    EXPECT_TRUE(r.has_value()) << r.message();
    part.xml = std::move(sink.all);
  }
  for (const auto& w : warnings) part.warnings.push_back(std::to_string(w.page) + ": " + w.text);
  part.fits_claimed = docx::CheckPlannedWidthFits(*c.body_plan).has_value();
  auto trace = docx::GetEmittedSourceTextTrace(*c.body_plan);
  EXPECT_TRUE(trace.has_value());
  if (trace.has_value()) part.trace = std::move(trace).value();
  return part;
}

// Every number after `key` in `xml`, in order.
std::vector<std::uint64_t> NumbersAfter(const std::string& xml, const std::string& key) {
  std::vector<std::uint64_t> numbers;
  for (std::size_t at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1)) {
    numbers.push_back(std::stoull(xml.substr(at + key.size(), 12)));
  }
  return numbers;
}

TEST(ParallelWrite, DocumentPartIsTheOneThreadWritersOnEveryWorkerCount) {
  const std::vector<std::uint8_t> pdf = DrawingReportPdf(30);
  // Laid out as positioned boxes, every paragraph is one, and the linked
  // line of each page links inside its box: a piece that starts with a
  // positioned item takes the page from the blocks before it.
  const struct {
    const char* layout;
    int flow_mode;
    std::size_t linked_boxes;
  } cases[] = {{"", 0, 0}, {"", 1, 0}, {"positioned", 0, 30}};
  for (const auto& [layout, flow_mode, least_linked_boxes] : cases) {
    SCOPED_TRACE(std::string(layout) + " " + std::to_string(flow_mode));
    Converter converter;
    converter.text_flow_mode = static_cast<std::uint8_t>(flow_mode);
    // A link to a local file, which the interpreter would not keep, is
    // refused by the writer, which warns for its page: one on every page.
    converter.stages.interpret_page = [interpret = converter.stages.interpret_page](
                                          const pdf::PageInput& input, pdf::FontResourcePolicy& fonts) {
      auto page = interpret(input, fonts);
      if (page.has_value()) {
        layout::LinkRegion& link = page->link_regions.emplace_back();
        link.uri = "file:///etc/passwd";
        link.x0 = 72.0;
        link.y0 = 600.0;
        link.x1 = 200.0;
        link.y1 = 612.0;
      }
      return page;
    };
    std::optional<WrittenPart> one_thread;
    std::vector<WrittenPart> pieces;
    converter.stages.write_docx = [&](const docx::Document& document, docx::CompiledDocument compiled,
                                      const docx::PackageRequest& request) {
      one_thread = WritePart(document, std::nullopt);
      for (const std::uint32_t threads : {1u, 2u, 3u, 8u}) pieces.push_back(WritePart(document, threads));
      return docx::WriteDocx(document, std::move(compiled), request);
    };
    if (*layout != '\0') setenv("NXPDF_LAYOUT", layout, 1);
    auto out = converter.ConvertPdfToDocx(pdf);
    unsetenv("NXPDF_LAYOUT");
    ASSERT_TRUE(out.has_value()) << out.message();
    ASSERT_TRUE(one_thread.has_value());
    const WrittenPart& expected = *one_thread;
    // Enough blocks for several pieces, and drawings in all of them.
    EXPECT_GT(expected.blocks, 200u);
    EXPECT_TRUE(expected.fits_claimed);
    EXPECT_FALSE(expected.trace.empty());
    // Word wants the drawings' ids unique; the writer numbers them 1, 2,
    // 3... in document order.
    const std::vector<std::uint64_t> ids = NumbersAfter(expected.xml, "<wp:docPr id=\"");
    ASSERT_GT(ids.size(), 30u * 10u);
    for (std::size_t k = 0; k < ids.size(); ++k) ASSERT_EQ(ids[k], k + 1) << "drawing " << k;
    // The refused local-file link warns on every page, in page order.
    ASSERT_EQ(expected.warnings.size(), 30u);
    for (std::size_t k = 0; k < expected.warnings.size(); ++k) {
      EXPECT_TRUE(expected.warnings[k].starts_with(std::to_string(k) + ": ")) << expected.warnings[k];
    }
    const std::vector<std::uint64_t> heights = NumbersAfter(expected.xml, "relativeHeight=\"");
    ASSERT_FALSE(heights.empty());
    std::size_t linked_boxes = 0;
    for (std::size_t at = expected.xml.find("<w:txbxContent>"); at != std::string::npos;
         at = expected.xml.find("<w:txbxContent>", at + 1)) {
      const std::size_t end = expected.xml.find("</w:txbxContent>", at);
      const std::size_t link = expected.xml.find("<w:hyperlink ", at);
      if (link < end) ++linked_boxes;
    }
    EXPECT_GE(linked_boxes, least_linked_boxes);
    for (std::size_t t = 0; t < pieces.size(); ++t) {
      SCOPED_TRACE(t);
      const WrittenPart& written = pieces[t];
      EXPECT_TRUE(written.xml == expected.xml) << written.xml.size() << " bytes against " << expected.xml.size();
      EXPECT_EQ(written.warnings, expected.warnings);
      EXPECT_EQ(written.trace, expected.trace);
      EXPECT_TRUE(written.fits_claimed);
      EXPECT_EQ(NumbersAfter(written.xml, "relativeHeight=\""), heights);
    }
  }
}

// The whole conversion with diagnostics gives the package and the report
// one worker gives.
TEST(ParallelWrite, DiagnosticsAreTheSameOnEveryWorkerCount) {
  const std::vector<std::uint8_t> pdf = DrawingReportPdf(12);
  std::optional<ConversionOutput> first;
  for (const std::uint32_t threads : {1u, 8u}) {
    SCOPED_TRACE(threads);
    Converter converter;
    converter.options.threads = threads;
    converter.diagnostics_enabled = 1;
    auto out = converter.ConvertPdfToDocx(pdf);
    ASSERT_TRUE(out.has_value()) << out.message();
    EXPECT_NE(out->diagnostics.find("document_xml_sha256"), std::string::npos);
    if (!first) {
      first = std::move(out).value();
      continue;
    }
    EXPECT_TRUE(out->docx == first->docx);
    EXPECT_EQ(out->diagnostics, first->diagnostics);
    EXPECT_EQ(out->warnings, first->warnings);
  }
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
