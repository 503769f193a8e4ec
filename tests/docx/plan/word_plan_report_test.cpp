#include "docx/plan/word_plan_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>

#include "docx/word_feedback.h"
#include "support/decimal_comma_locale.h"

namespace nxpdf::docx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string AsJsonString(std::string_view text) {
  std::ostringstream out;
  WriteJsonString(out, text);
  return out.str();
}

std::string AsJsonNumber(double value, int precision) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(precision);
  WriteJsonNumber(out, value);
  return out.str();
}

TEST(DiagnosticsJson, StringsEscapeQuotesBackslashesAndControlBytesOnly) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there", "\"tab\\u0009here\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f\n\r", "\"\\u001f\\u000a\\u000d\""},
      {"\x7f", "\"\x7f\""},                       // DEL is above 0x1F: copied
      {"\xc3\xa9\xe4\xb8\xad", "\"\xc3\xa9\xe4\xb8\xad\""},  // UTF-8 copied unchanged
      {"\xff", "\"\xff\""},                       // not UTF-8, still copied
  };
  for (const Case& c : cases) EXPECT_EQ(AsJsonString(c.text), c.json) << c.json;
}

TEST(DiagnosticsJson, NumbersFollowTheStreamAndNonFiniteValuesAreNull) {
  struct Case {
    double value;
    int precision;
    const char* json;
  };
  const Case cases[] = {
      {0.1234567891234, 10, "0.1234567891"},
      {12.0, 10, "12"},
      {0.05, 10, "0.05"},
      {0.1, 17, "0.10000000000000001"},
      {0.00001, 10, "1e-05"},
      {-2.5, 10, "-2.5"},
      {kNaN, 10, "null"},
      {kInf, 10, "null"},
      {-kInf, 17, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(AsJsonNumber(c.value, c.precision), c.json) << c.json;
}

// A plan without groups, runs or profile, as a caller without diagnostics
// tracking gets it. Written out by hand from the member list.
constexpr const char* kEmptyReport =
    "{\"measurement\":\"target_font_quantized_prediction\",\"groups\":0,\"source_anchored_groups\":0,"
    "\"unresolved_groups\":0,\"font_cmap_runs\":0,\"shaped_runs\":0,\"source_fallback_runs\":0,"
    "\"font_style_fallback_runs\":0,\"font_missing_face_runs\":0,\"font_missing_glyph_runs\":0,"
    "\"font_glyph_load_failure_runs\":0,\"word_width_profile_samples\":0,\"word_width_context_samples\":0,"
    "\"word_width_context_groups\":0,\"word_observed_anchor_records\":0,\"word_observed_anchor_groups\":0,"
    "\"word_rejected_anchor_groups\":0,\"maximum_target_anchor_correction_points\":0,"
    "\"maximum_predicted_source_anchor_error_points\":0,\"word_width_context_iterations\":0,"
    "\"word_width_context_unstable_groups\":0,\"word_width_profile_renderer\":\"\",\"word_width_profile_sha256\":\"\","
    "\"calibrated_font_prediction_records\":0,\"calibration_domain_fallback_records\":0,"
    "\"calibration_uncovered_records\":0,\"plan_phase\":\"container_layout_before_run_xml\","
    "\"source_range_verified_records\":0,\"recovered_whitespace_records\":0,\"terminal_glyph_splits\":0,"
    "\"internal_glyph_anchor_splits\":0,\"unanchored_quantization_splits\":0,\"joint_repaired_groups\":0,"
    "\"width_refinement_groups\":0,\"width_refinement_measurements\":0,\"width_refinement_commits\":0,"
    "\"source_scale_runs\":0,\"changed_source_scale_runs\":0,\"maximum_source_scale_change_percent\":0,"
    "\"maximum_width_residual_points\":0,\"maximum_anchor_error_points\":0,\"convergence_tolerance_points\":0.05,"
    "\"unresolved\":[],\"width_refinements\":[],"
    "\"feedback_origin_capability_columns\":[\"record\",\"can_apply_target_origin\",\"reason\"],"
    "\"feedback_origin_capabilities\":[],"
    "\"feedback_anchor_control_columns\":[\"record\",\"requested_error_points\",\"source_offset_points\","
    "\"target_offset_points\",\"preserve_source_scale\",\"status\"],\"feedback_anchor_controls\":[]";

TEST(WordPlanReport, EmptyPlanIsWrittenExactly) {
  Document document;
  auto plan = CreateWordPlan(document, false);
  EXPECT_EQ(WriteWordPlanReport(*plan, 0), std::string(kEmptyReport) + "}");
  // A detail limit adds the (empty) group details.
  EXPECT_EQ(WriteWordPlanReport(*plan, 5),
            std::string(kEmptyReport) + ",\"detail_groups_omitted\":0,\"group_details\":[]}");
}

TEST(WordPlanReport, UserLocaleDoesNotChangeTheNumbers) {
  test::DecimalCommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << locale.why_missing();
  Document document;
  auto plan = CreateWordPlan(document, false);
  EXPECT_EQ(WriteWordPlanReport(*plan, 0), std::string(kEmptyReport) + "}");
}

// The profile is caller input. A renderer identity or digest crafted to close
// the string must stay inside it, and valid values print unchanged.
TEST(WordPlanReport, ProfileTextsCannotInjectMembers) {
  struct Case {
    const char* name;
    std::string renderer;
    std::string digest;
  };
  const Case cases[] = {
      {"valid", std::string(64, 'a'), std::string(64, '0')},
      {"quote and member", "x\",\"groups\":99,\"y\":\"", "d"},
      {"control bytes", "a\nb\x01", "\\"},
  };
  for (const Case& c : cases) {
    Document document;
    auto profile = std::make_shared<WordWidthProfile>();
    profile->renderer_fingerprint = c.renderer;
    profile->digest = c.digest;
    document.width_profile = profile;
    auto plan = CreateWordPlan(document, false);
    const std::string report = WriteWordPlanReport(*plan, 0);
    const auto parsed = nlohmann::json::parse(report);
    EXPECT_EQ(parsed["word_width_profile_renderer"], c.renderer) << c.name;
    EXPECT_EQ(parsed["word_width_profile_sha256"], c.digest) << c.name;
    EXPECT_EQ(parsed["groups"], 0) << c.name;
    EXPECT_EQ(parsed["measurement"], "target_font_calibrated_and_nominal_prediction") << c.name;
    if (std::string_view(c.name) == "valid") {
      EXPECT_NE(report.find("\"word_width_profile_renderer\":\"" + c.renderer + "\",\"word_width_profile_sha256\":\"" +
                            c.digest + "\""),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace nxpdf::docx
