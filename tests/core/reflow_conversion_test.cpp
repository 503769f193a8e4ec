// Reflow mode end to end through the public API: a body paragraph that runs
// from the foot of the first page onto the second converts with every line
// written exactly once, and the diagnostics say how the body was laid out
// (whether it ran as one story, or why not) in JSON another parser reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nxpdf.h"
#include "support/external_tool.h"
#include "support/pdf_writer.h"

namespace {

const std::vector<std::string> kLines = {
    "Alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo",
    "lima mike november oscar papa quebec romeo sierra tango uniform",
    "victor whiskey xray yankee zulu and then the paragraph goes onward",
    "beyond the page break where its last line ends the sentence here.",
};

// Two Letter pages in Times 11 pt, 13.2 pt apart: three lines at the foot of
// the first page, the fourth at the head of the second.
std::vector<std::uint8_t> RunOnPdf() {
  std::string first = "BT /F1 11 Tf 13.2 TL 72 120 Td";
  for (int i = 0; i < 3; ++i) first += " (" + kLines[static_cast<std::size_t>(i)] + ") '";
  first += " ET\n";
  nxpdf::test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
              "/Resources << /Font << /F1 7 0 R >> >> >>");
  w.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
              "/Resources << /Font << /F1 7 0 R >> >> >>");
  w.Stream(5, "", first);
  w.Stream(6, "", "BT /F1 11 Tf 72 708 Td (" + kLines[3] + ") Tj ET\n");
  w.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  w.EndRevision();
  return w.Bytes();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ReflowConversion, EveryLineOnceAndTheStoryDecisionInTheDiagnostics) {
  if (!nxpdf::test::HasTool("unzip") || !nxpdf::test::HasTool("python3")) {
    GTEST_SKIP() << "unzip or python3 is not installed";
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nxpdf-reflow-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "in.pdf").string(), out = (dir / "out.docx").string();
  const std::vector<std::uint8_t> pdf = RunOnPdf();
  std::FILE* f = std::fopen(in.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);

  nxpdf_converter* converter = nullptr;
  ASSERT_EQ(nxpdf_create(nullptr, &converter), NXPDF_OK);
  ASSERT_EQ(nxpdf_set_text_flow_mode(converter, 1), NXPDF_OK);
  ASSERT_EQ(nxpdf_set_diagnostics_enabled(converter, 1), NXPDF_OK);
  const nxpdf_status status = nxpdf_convert_file(converter, in.c_str(), out.c_str());
  std::string diagnostics(nxpdf_get_diagnostics(converter, nullptr, 0), '\0');
  nxpdf_get_diagnostics(converter, diagnostics.data(), diagnostics.size() + 1);
  nxpdf_destroy(converter);
  ASSERT_EQ(status, NXPDF_OK);

  int unzip_status = -1;
  const std::string xml = nxpdf::test::RunCapturing("unzip -p '" + out + "' word/document.xml", unzip_status);
  ASSERT_EQ(unzip_status, 0);
  // Word may cut a line into several runs; its first and last words are
  // each written once, the lines in source order.
  std::size_t previous = 0;
  for (const std::string& line : kLines) {
    const std::string head = line.substr(0, line.find(' '));
    const std::string tail = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(Count(xml, head), 1u) << head;
    EXPECT_EQ(Count(xml, tail), 1u) << tail;
    const std::size_t at = xml.find(head);
    EXPECT_GE(at, previous) << head;
    previous = at;
  }

  // Python's json module reads the diagnostics and finds the story decision:
  // it either flows without a reason or names one.
  const std::string file = (dir / "diagnostics.json").string();
  f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(diagnostics.data(), 1, diagnostics.size(), f);
  std::fclose(f);
  const std::string script =
      "import json,sys\n"
      "def find(o):\n"
      "    if isinstance(o, dict):\n"
      "        if 'natural_text_contract' in o: return o['natural_text_contract']\n"
      "        for v in o.values():\n"
      "            r = find(v)\n"
      "            if r is not None: return r\n"
      "    if isinstance(o, list):\n"
      "        for v in o:\n"
      "            r = find(v)\n"
      "            if r is not None: return r\n"
      "c = find(json.load(open(sys.argv[1])))\n"
      "s = c['story_flow']\n"
      "assert s['enabled'] == (s['fallback_reason'] == ''), s\n"
      "assert s['dynamic_line_height'] == s['enabled'], s\n"
      "print('enabled' if s['enabled'] else s['fallback_reason'])\n";
  ::setenv("NXPDF_REFLOW_SCRIPT", script.c_str(), 1);
  int python_status = -1;
  const std::string decision =
      nxpdf::test::RunCapturing("python3 -c \"$NXPDF_REFLOW_SCRIPT\" '" + file + "' 2>&1", python_status);
  fs::remove_all(dir);
  EXPECT_EQ(python_status, 0) << decision;
  EXPECT_FALSE(decision.empty());
}

}  // namespace
