// The diagnostics report of whole conversions of generated PDFs: when it is
// made, how it is counted against the memory limit, and that a PDF with
// hostile names still gives strict JSON.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_report.h"
#include "core/converter.h"
#include "nxpdf.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf_to_docx {
namespace {

namespace fs = std::filesystem;

// `pages` pages, each with `lines` lines of `columns` letters in Helvetica,
// shown by the font resource `resource` whose BaseFont is `base_font` (both
// raw PDF name text, # escapes allowed), and the string `shown` (raw PDF
// string syntax) at the top of each page.
std::vector<std::uint8_t> TextPdf(int pages, int lines, int columns, const std::string& resource = "F1",
                                  const std::string& base_font = "Helvetica", const std::string& shown = "(Title)") {
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  w.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font + " /Encoding /WinAnsiEncoding >>");
  const std::string line(static_cast<std::size_t>(columns), 'a');
  for (int p = 0; p < pages; ++p) {
    w.Object(4 + 2 * p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                            std::to_string(5 + 2 * p) + " 0 R /Resources << /Font << /" + resource +
                            " 3 0 R >> >> >>");
    std::string content = "BT /" + resource + " 12 Tf 72 760 Td " + shown + " Tj ET\n";
    content += "BT /" + resource + " 8 Tf 72 740 Td 10 TL\n";
    for (int l = 0; l < lines; ++l) content += "(" + line + ") '\n";
    content += "ET\n";
    w.Stream(5 + 2 * p, "", content);
  }
  w.EndRevision();
  return w.Bytes();
}

// Without diagnostics nothing of the report is made: the writer is asked for
// neither of its fragments, the input is not digested and the report is
// not built. With them, each happens once.
TEST(DiagnosticsConversion, WithoutDiagnosticsNoPartOfTheReportIsComputed) {
  for (const bool enabled : {false, true}) {
    Converter converter;
    converter.diagnostics_enabled = enabled ? 1 : 0;
    int reports = 0;
    int fragment_requests = 0;
    std::string digest;
    converter.stages.build_report = [&](const docx::Document& document, std::string_view width_constraints,
                                        std::string_view observations, std::uint64_t limit) {
      ++reports;
      digest = document.source_sha256;
      return BuildConversionReport(document, width_constraints, observations, limit);
    };
    const auto write = converter.stages.write_docx;
    converter.stages.write_docx = [&, write](const docx::Document& document, docx::CompiledDocument compiled,
                                             const docx::PackageRequest& request) {
      if (request.plan_report) ++fragment_requests;
      if (request.emission_trace) ++fragment_requests;
      if (!document.source_sha256.empty()) digest = document.source_sha256;
      return write(document, std::move(compiled), request);
    };
    auto out = converter.ConvertPdfToDocx(TextPdf(1, 3, 10));
    ASSERT_TRUE(out.has_value()) << out.message();
    EXPECT_EQ(reports, enabled ? 1 : 0);
    EXPECT_EQ(fragment_requests, enabled ? 2 : 0);
    EXPECT_EQ(digest.size(), enabled ? 64u : 0u);
    EXPECT_EQ(out->diagnostics.empty(), !enabled);
  }
}

// The report gets what the package leaves of the memory limit; when it
// needs more, the conversion still succeeds, without it and with a warning.
TEST(DiagnosticsConversion, ReportPastTheMemoryLimitIsDroppedWithAWarning) {
  const std::vector<std::uint8_t> pdf = TextPdf(1, 2, 5);
  Converter converter;
  converter.diagnostics_enabled = 1;
  std::uint64_t given = 0;
  std::uint64_t package_bytes = 0;
  const auto write = converter.stages.write_docx;
  converter.stages.write_docx = [&, write](const docx::Document& document, docx::CompiledDocument compiled,
                                           const docx::PackageRequest& request) {
    auto package = write(document, std::move(compiled), request);
    if (package.has_value()) package_bytes = package->bytes.size();
    return package;
  };
  converter.stages.build_report = [&](const docx::Document&, std::string_view, std::string_view,
                                      std::uint64_t limit) -> std::optional<std::string> {
    given = limit;
    return std::nullopt;
  };
  converter.options.memory_limit = 3u << 20;
  auto out = converter.ConvertPdfToDocx(pdf);
  ASSERT_TRUE(out.has_value()) << out.message();
  ASSERT_GT(package_bytes, 0u);
  EXPECT_EQ(given, (3u << 20) - package_bytes);
  EXPECT_FALSE(out->docx.empty());
  EXPECT_TRUE(out->diagnostics.empty());
  ASSERT_FALSE(out->warnings.empty());
  EXPECT_EQ(out->warnings.back(), "Skipping the diagnostics report: it exceeds the memory limit");
  EXPECT_EQ(out->warnings_count, out->warnings.size());
}

struct ApiRun {
  nxpdf_status status = NXPDF_INTERNAL_ERROR;
  std::vector<std::string> warnings;
  std::string diagnostics;
};

ApiRun ConvertWithDiagnostics(const std::vector<std::uint8_t>& pdf, std::uint64_t memory_limit,
                              const fs::path& dir) {
  ApiRun run;
  const std::string in = (dir / "in.pdf").string(), out = (dir / "out.docx").string();
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                             static_cast<std::streamsize>(pdf.size()));
  nxpdf_options_v1 options;
  nxpdf_options_init(&options);
  options.memory_limit = memory_limit;
  nxpdf_converter* converter = nullptr;
  if (nxpdf_create(&options, &converter) != NXPDF_OK) return run;
  nxpdf_set_diagnostics_enabled(converter, 1);
  run.status = nxpdf_convert_file(converter, in.c_str(), out.c_str());
  nxpdf_report report{};
  report.struct_size = sizeof report;
  report.version = 1;
  nxpdf_get_report(converter, &report);
  for (std::uint32_t k = 0; k < report.warnings; ++k) {
    std::string text(nxpdf_get_warning(converter, k, nullptr, 0), '\0');
    nxpdf_get_warning(converter, k, text.data(), text.size() + 1);
    run.warnings.push_back(text);
  }
  run.diagnostics.resize(nxpdf_get_diagnostics(converter, nullptr, 0));
  nxpdf_get_diagnostics(converter, run.diagnostics.data(), run.diagnostics.size() + 1);
  nxpdf_destroy(converter);
  return run;
}

class DiagnosticsApi : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nxpdf-diagnostics-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Some 9600 glyphs make a report of more than 1 MiB (about 150 bytes a
// glyph): under the smallest memory limit it is dropped, under the default
// it is there.
TEST_F(DiagnosticsApi, LargeReportUnderTheSmallestMemoryLimit) {
  const std::vector<std::uint8_t> pdf = TextPdf(4, 60, 40);
  const ApiRun small = ConvertWithDiagnostics(pdf, 1u << 20, dir_);
  ASSERT_EQ(small.status, NXPDF_OK);
  EXPECT_TRUE(small.diagnostics.empty());
  ASSERT_FALSE(small.warnings.empty());
  EXPECT_EQ(small.warnings.back(), "Skipping the diagnostics report: it exceeds the memory limit");

  const ApiRun large = ConvertWithDiagnostics(pdf, 512u << 20, dir_);
  ASSERT_EQ(large.status, NXPDF_OK);
  EXPECT_GT(large.diagnostics.size(), std::size_t{1} << 20);
  for (const std::string& warning : large.warnings) {
    EXPECT_NE(warning, "Skipping the diagnostics report: it exceeds the memory limit");
  }
}

// A font resource and a BaseFont whose names hold a quotation mark, a
// backslash, a control byte and a byte that is not UTF-8, and shown text
// with the first three: Python's strict UTF-8 decoder and JSON parser
// accept the report, find one entry per page and read the names back with
// U+FFFD in place of the stray byte.
TEST_F(DiagnosticsApi, HostileNamesGiveStrictJson) {
  if (!test::HasTool("python3")) GTEST_SKIP() << "python3 is not available";
  const std::vector<std::uint8_t> pdf =
      TextPdf(2, 2, 5, "F#22#5C#01#FFx", "Odd#22#5C#01#FFFont", "(q\"b\\\\c\\001d)");
  const ApiRun run = ConvertWithDiagnostics(pdf, 512u << 20, dir_);
  ASSERT_EQ(run.status, NXPDF_OK);
  ASSERT_FALSE(run.diagnostics.empty());
  const fs::path report = dir_ / "report.json";
  std::ofstream(report, std::ios::binary) << run.diagnostics;
  const std::string script =
      "import json, sys\n"
      "data = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))\n"
      "names = set()\n"
      "texts = set()\n"
      "def walk(node):\n"
      "    if isinstance(node, dict):\n"
      "        if 'font_resource' in node: names.add(node['font_resource'])\n"
      "        if 'font_family' in node and 'glyphs' in node: names.add(node['font_family'])\n"
      "        if 'text' in node and 'operation' in node: texts.add(node['text'])\n"
      "        for value in node.values(): walk(value)\n"
      "    elif isinstance(node, list):\n"
      "        for value in node: walk(value)\n"
      "walk(data)\n"
      "print(len(data['pages']))\n"
      "for name in sorted(names | texts): print(ascii(name))\n";
  const fs::path program = dir_ / "check.py";
  std::ofstream(program) << script;
  int status = -1;
  const std::string printed = test::RunCapturing("python3 '" + program.string() + "' '" + report.string() + "'", status);
  ASSERT_EQ(status, 0) << printed;
  EXPECT_TRUE(printed.starts_with("2\n")) << printed;
  // ascii() of the names as Python read them.
  EXPECT_NE(printed.find("'F\"\\\\\\x01\\ufffdx'"), std::string::npos) << printed;
  EXPECT_NE(printed.find("'q\"b\\\\c\\x01d'"), std::string::npos) << printed;
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
