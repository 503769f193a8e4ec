// Compiling the body story on several workers gives the package one worker
// gives, byte for byte, in both flow modes: the width plans the workers
// fill are joined in story order and every run's width id is moved with
// its plan, or the writer's claims fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/converter.h"
#include "docx/compile/compile_word_document.h"
#include "support/pdf_writer.h"
#include "support/standard_font_page.h"

namespace nxpdf::pdf_to_docx {
namespace {

// Pages of kerned 10 pt text in paragraphs, a two-column row of figures
// laid out as a table, and a rotated caption that stays where it is painted:
// flowing, table and positioned blocks all record width runs.
std::vector<std::uint8_t> MixedReportPdf(int pages) {
  test::PdfWriter w;
  const int first_page = 10;
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(first_page + 2 * p) + " 0 R ";
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
  int word = 0;
  for (int p = 0; p < pages; ++p) {
    std::string content = "BT /F2 14 Tf 72 740 Td (Section " + std::to_string(p + 1) + ") Tj ET\n";
    content += "BT /F1 10 Tf 12 TL 72 712 Td\n";
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
      for (int line = 0; line < 4; ++line) {
        content += "[";
        for (int k = 0; k < 8; ++k) {
          char token[32];
          std::snprintf(token, sizeof token, "(w%05d)%d ", word++, (k % 3 == 0) ? -280 : -250 + 10 * (k % 4));
          content += token;
        }
        content += "] TJ T*\n";
      }
      content += "T*\n";
    }
    content += "ET\n";
    for (int row = 0; row < 4; ++row) {
      const int y = 300 - 16 * row;
      content += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (item " + std::to_string(row) + ") Tj ET\n";
      content += "BT /F1 10 Tf 300 " + std::to_string(y) + " Td (" + std::to_string(1000 + 37 * row + p) +
                 ".50) Tj ET\n";
    }
    content += "0.5 w 70 316 m 400 316 l S 70 236 m 400 236 l S\n";
    content += "BT /F1 8 Tf 0 1 -1 0 560 200 Tm (rotated caption " + std::to_string(p) + ") Tj ET\n";
    const int page = first_page + 2 * p;
    w.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                   "/F2 4 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    w.Stream(page + 1, "", content);
  }
  w.EndRevision();
  return w.Bytes();
}

// Pages of numbered lists (1 to 4 on even pages, 5 to 8 on odd ones), a
// plain paragraph and a bulleted list: the story numbering decides each
// list paragraph's Word numbering in story order.
std::vector<std::uint8_t> NumberedListsPdf(int pages) {
  std::vector<std::string> contents;
  for (int p = 0; p < pages; ++p) {
    const std::string n = std::to_string(p);
    std::string content = "BT /F1 11 Tf 14 TL 72 720 Td (Heading of page " + n + " with some words) Tj T* T*\n";
    const int first = p % 2 == 0 ? 1 : 5;
    for (int i = first; i < first + 4; ++i) {
      const std::string k = std::to_string(i);
      content += "(" + k + ".) Tj 20 0 Td (List item number " + k + " on page " + n +
                 " has text that runs along) Tj -20 0 Td T*\n";
    }
    content += "T* (A plain paragraph between the lists on this page of the report.) Tj T* T*\n";
    for (int i = 0; i < 3; ++i) {
      content += "(\\267) Tj 20 0 Td (Bulleted point " + std::to_string(i) + " of the page) Tj -20 0 Td T*\n";
    }
    contents.push_back(content + "ET\n");
  }
  return test::StandardFontPages("Helvetica", contents);
}

struct Compiled {
  std::vector<std::uint8_t> package;
  std::size_t width_runs = 0;
  std::size_t width_groups = 0;
  // The main part was written while the story was compiled.
  bool written_while_compiled = false;
};

Compiled Convert(const std::vector<std::uint8_t>& pdf, std::uint32_t threads, int flow_mode) {
  Converter converter;
  converter.options.threads = threads;
  converter.text_flow_mode = flow_mode;
  Compiled result;
  converter.stages.compile_docx = [&result](const docx::Document& document, const docx::CompileOptions& options) {
    auto compiled = docx::CompileWordDocument(document, options);
    if (compiled.has_value() && compiled->body_plan) {
      result.width_runs = compiled->body_plan->runs.size();
      result.width_groups = compiled->body_plan->groups.size();
    }
    result.written_while_compiled = compiled.has_value() && compiled->block_writer != nullptr;
    return compiled;
  };
  auto out = converter.ConvertPdfToDocx(pdf);
  EXPECT_TRUE(out.has_value()) << out.message();
  if (out.has_value()) result.package = std::move(out->docx);
  return result;
}

TEST(ParallelCompile, PackageIsTheSameForEveryWorkerCount) {
  const std::vector<std::uint8_t> pdf = MixedReportPdf(12);
  // Kept lines fit every word's width; reflowed text is left to Word, and
  // only what keeps its place (the table's figures, the caption) is fitted.
  const struct {
    int flow_mode;
    std::size_t min_runs;
  } modes[] = {{0, 12u * 192u}, {1, 12u * 4u}};
  for (const auto& [flow_mode, min_runs] : modes) {
    SCOPED_TRACE(flow_mode);
    const Compiled one = Convert(pdf, 1, flow_mode);
    ASSERT_FALSE(one.package.empty());
    EXPECT_GE(one.width_runs, min_runs);
    for (const std::uint32_t threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      const Compiled many = Convert(pdf, threads, flow_mode);
      EXPECT_EQ(many.width_runs, one.width_runs);
      EXPECT_EQ(many.width_groups, one.width_groups);
      EXPECT_TRUE(many.package == one.package) << "package of " << many.package.size() << " bytes against "
                                               << one.package.size();
    }
  }
}

// With several workers the main part is written block by block as the
// story's blocks are joined, numbered first: the package is still the one
// a single worker writes after compiling, numbering and all.
TEST(ParallelCompile, PartWrittenWhileCompilingIsTheOneWrittenAfter) {
  const std::vector<std::uint8_t> pdf = NumberedListsPdf(10);
  for (const int flow_mode : {0, 1}) {
    SCOPED_TRACE(flow_mode);
    const Compiled one = Convert(pdf, 1, flow_mode);
    ASSERT_FALSE(one.package.empty());
    EXPECT_FALSE(one.written_while_compiled);
    for (const std::uint32_t threads : {2u, 4u}) {
      SCOPED_TRACE(threads);
      const Compiled many = Convert(pdf, threads, flow_mode);
      EXPECT_TRUE(many.written_while_compiled);
      EXPECT_TRUE(many.package == one.package) << "package of " << many.package.size() << " bytes against "
                                               << one.package.size();
    }
  }
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
