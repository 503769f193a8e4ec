#include "core/conversion_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/external_tool.h"
#include "support/pdf_objects.h"

namespace nxpdf::pdf_to_docx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

docx::Document OnePage() {
  docx::Document document;
  document.pages.emplace_back();
  document.source_sha256 = std::string(64, 'e');
  return document;
}

TEST(ConversionReport, WriterTextsGoInVerbatimUnderTheirNames) {
  const docx::Document document = OnePage();
  struct Case {
    const char* name;
    std::string width_constraints;
    std::string observations;
    const char* expected_head;  // up to the PostScript identities
  };
  const Case cases[] = {
      {"neither", "", "",
       "{\"schema_version\":2,\"contains_body_text\":false,\"coordinate_system\":\"page_top_left_points\","
       "\"source_sha256\":\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\","
       "\"measured_font_postscript_identities\":["},
      {"both", "{\"measurement\":\"m\",\"groups\":1}", "{\"schema\":1}",
       "{\"schema_version\":2,\"contains_body_text\":true,\"coordinate_system\":\"page_top_left_points\","
       "\"source_sha256\":\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\","
       "\"width_constraints\":{\"measurement\":\"m\",\"groups\":1},\"source_text_observations\":{\"schema\":1},"
       "\"measured_font_postscript_identities\":["},
      {"observations only", "", "{\"schema\":1}",
       "{\"schema_version\":2,\"contains_body_text\":true,\"coordinate_system\":\"page_top_left_points\","
       "\"source_sha256\":\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\","
       "\"source_text_observations\":{\"schema\":1},\"measured_font_postscript_identities\":["},
  };
  for (const Case& c : cases) {
    const std::string report = BuildConversionReport(document, c.width_constraints, c.observations);
    EXPECT_TRUE(report.starts_with(c.expected_head)) << c.name << ": " << report;
    EXPECT_TRUE(nlohmann::json::accept(report)) << c.name;  // strict: no NaN, no raw control byte
  }
}

TEST(ConversionReport, NonFiniteNumbersAreNull) {
  docx::Document document = OnePage();
  document.pagination_constraints.maximum_violation_points = kNaN;
  document.pagination_constraints.maximum_feedback_baseline_correction_points = kInf;
  document.text_container_constraints.maximum_expansion_points = -kInf;
  docx::PaginationFailure failure;
  failure.page = 0;
  failure.reason = "overlap";
  failure.violation_points = kNaN;
  failure.first_paragraph = 3;
  failure.second_top = 12.5;
  document.pagination_constraints.failures.push_back(failure);
  const auto parsed = nlohmann::json::parse(BuildConversionReport(document, "", ""));
  const auto& pagination = parsed["pagination_constraints"];
  EXPECT_TRUE(pagination["maximum_violation_points"].is_null());
  EXPECT_TRUE(pagination["maximum_feedback_baseline_correction_points"].is_null());
  EXPECT_TRUE(parsed["text_container_constraints"]["maximum_expansion_points"].is_null());
  const auto& written = pagination["failures"][0];
  EXPECT_EQ(written["page"], 1);  // 1-based
  EXPECT_TRUE(written["violation_points"].is_null());
  EXPECT_EQ(written["first_paragraph"], 3);
  EXPECT_FALSE(written.contains("second_paragraph"));
  EXPECT_EQ(written["second_top_points"], 12.5);
}

// Each embedded program is listed by its SHA-256 (as sha256sum computes it)
// with the PostScript name fc-scan reads from it, once however many pages
// embed it.
TEST(ConversionReport, ListsThePostScriptNameOfEachMeasuredFace) {
  const char* font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(font_path)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  if (!test::HasTool("sha256sum")) GTEST_SKIP() << "sha256sum is not available";
  const std::string digest = test::Sha256sumOfFile(font_path);
  ASSERT_EQ(digest.size(), 64u);
  auto program = std::make_shared<const std::vector<std::uint8_t>>(test::ReadFileBytes(font_path));
  docx::Document document = OnePage();
  document.pages.emplace_back();
  for (auto& page : document.pages) {
    layout::EmbeddedFont font;
    font.name = "DejaVuTest";
    font.program = program;
    page.embedded_fonts.push_back(font);
  }
  const auto parsed = nlohmann::json::parse(BuildConversionReport(document, "", ""));
  EXPECT_EQ(parsed["measured_font_postscript_identities"],
            nlohmann::json::parse("[[\"" + digest + "\",\"DejaVuSans\"]]"));
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
