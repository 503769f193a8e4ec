// A document flow written through the package writer: every container's
// text reaches "word/document.xml" exactly once, whether the body runs as
// one story or the story is refused, and the diagnostics name the refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docx/planning/natural/story_fixture.h"
#include "docx/planning/placement/native_flow_fixture.h"
#include "docx/write/write_docx.h"
#include "support/external_tool.h"

namespace nxpdf::docx {
namespace {

using test::LineParagraph;
using test::Piece;

// A tab keeps the line out of natural text (also once a cut makes the piece
// a plain continuation), so its source line is written as it stands.
layout::Paragraph Said(double top, const char* text) {
  layout::Paragraph paragraph = LineParagraph(top);
  paragraph.runs.front().text = std::string(text) + "\t1";
  return paragraph;
}

// Two pages; a paragraph runs from the foot of the first onto the second,
// then one more paragraph follows there.
Document ContinuedStory(double second_width) {
  Document document;
  document.pages.resize(2);
  document.pages[1].width = second_width;
  DocumentFlow& flow = document.document_flow;
  flow.enabled = true;
  flow.top_margin = 72.0;
  flow.left_margin = flow.right_margin = 72.0;
  flow.bottom_margin = 72.0;
  flow.text_containers = {{Piece(0, Said(700.0, "Quokka")), Piece(1, Said(72.0, "Wombat"))},
                          {Piece(1, Said(100.0, "Numbat"))}};
  return document;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(StoryModeDocx, EveryContainerIsWrittenOnceAndARefusalIsReported) {
  if (!test::HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    double second_width;
    const char* reason;
  };
  for (const Case& c : {Case{612.0, ""}, Case{595.0, "section_boundary"}}) {
    SCOPED_TRACE(c.second_width);
    PackageRequest request;
    request.plan_report = true;
    const auto written = CompileAndWriteDocx(ContinuedStory(c.second_width), request);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    const std::vector<std::uint8_t>* package = &written->bytes;
    const std::string& diagnostics = written->plan_report;
    const auto path = std::filesystem::temp_directory_path() /
                      ("nxpdf-story-mode-" + std::to_string(::getpid()) + ".docx");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(package->data()), static_cast<std::streamsize>(package->size()));
    int status = -1;
    const std::string xml = test::RunCapturing("unzip -p '" + path.string() + "' word/document.xml", status);
    std::filesystem::remove(path);
    ASSERT_EQ(status, 0);
    for (const char* word : {"Quokka", "Wombat", "Numbat"}) EXPECT_EQ(Count(xml, word), 1u) << word;
    EXPECT_LT(xml.find("Quokka"), xml.find("Wombat"));
    EXPECT_LT(xml.find("Wombat"), xml.find("Numbat"));
    // Another page size needs a section of its own: a second w:sectPr.
    EXPECT_EQ(Count(xml, "<w:sectPr"), std::string(c.reason).empty() ? 1u : 2u);
    const std::string decision = std::string("\"story_flow\":{\"enabled\":") +
                                 (std::string(c.reason).empty() ? "true" : "false") +
                                 ",\"fallback_reason\":\"" + c.reason + "\"";
    EXPECT_NE(diagnostics.find(decision), std::string::npos) << diagnostics;
  }
}

}  // namespace
}  // namespace nxpdf::docx
