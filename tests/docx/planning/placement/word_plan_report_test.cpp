/*
 * Checks the JSON report of a Word plan, from the string and number writers up to whole reports
 * compared byte for byte. The plans are filled by hand instead of being solved, so the expected
 * numbers follow from the values set in each test. Full reports are also parsed again, because a
 * text comparison alone would not show that the JSON is valid. An untracked empty plan gives the
 * base members; a detail limit adds group details, and the tracking plan adds tables of fonts,
 * records and source operations after them.
 */
#include "docx/planning/placement/word_plan_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>

#include "docx/planning/metrics/width_profile.h"
#include "support/decimal_comma_locale.h"

namespace nxpdf::docx {
namespace {

// Neither NaN nor infinity can be written in JSON, so the tests expect null wherever one of these
// values goes in.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string AsJsonString(std::string_view text) {
  std::ostringstream out;
  WriteJsonString(out, text);
  return out.str();
}

// The number writer takes its format from the stream, so the stream is set up here. The classic
// locale keeps the decimal point whatever the global locale is, and the precision counts
// significant digits, not decimals: 0.1234567891234 at 10 becomes 0.1234567891.
std::string AsJsonNumber(double value, int precision) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(precision);
  WriteJsonNumber(out, value);
  return out.str();
}

TEST(DiagnosticsJson, StringsEscapeQuotesBackslashesControlBytesAndIllFormedUtf8) {
  struct Case {
    std::string text;
    const char* json;
  };
  // The text with a zero byte is built with an explicit length of 5, since a plain C string would
  // end at that byte. In the last row the lone lead byte before the bracket gives one replacement
  // character and the bracket survives, while the three bytes of an encoded surrogate give one
  // each, so four are written in all.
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
      // Not UTF-8: U+FFFD for each ill-formed part, as Python's
      // decode("utf-8", "replace") gives.
      {"\xff", "\"\xef\xbf\xbd\""},
      {"a\xc3(\xed\xa0\x80", "\"a\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  // The expected JSON labels a failure because the raw text may hold control bytes or invalid
  // UTF-8.
  for (const Case& c : cases) EXPECT_EQ(AsJsonString(c.text), c.json) << c.json;
}

TEST(DiagnosticsJson, NumbersFollowTheStreamAndNonFiniteValuesAreNull) {
  struct Case {
    double value;
    int precision;
    const char* json;
  };
  // Whole numbers lose their decimals, so 12.0 prints as 12, and small ones switch to an exponent,
  // as 1e-05 does; both forms are valid JSON. At 17 digits the binary value nearest to 0.1 shows
  // its last digit.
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
  // The constant stops before the closing brace so that both endings can be appended to it: a
  // brace alone with limit 0, or the two detail members first when the limit is above 0.
  EXPECT_EQ(WriteWordPlanReport(*plan, 0), std::string(kEmptyReport) + "}");
  // A detail limit adds the (empty) group details.
  EXPECT_EQ(WriteWordPlanReport(*plan, 5),
            std::string(kEmptyReport) + ",\"detail_groups_omitted\":0,\"group_details\":[]}");
}

TEST(WordPlanReport, UserLocaleDoesNotChangeTheNumbers) {
  // The guard has to live until the report is written, so it is a named local and not a temporary.
  // A decimal comma would turn the tolerance 0.05 into 0,05 and break the JSON. Where no such
  // locale is found the test is skipped, as it would prove nothing.
  test::DecimalCommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << locale.why_missing();
  Document document;
  auto plan = CreateWordPlan(document, false);
  EXPECT_EQ(WriteWordPlanReport(*plan, 0), std::string(kEmptyReport) + "}");
}

// One anchored group of two runs on a tracking plan: an eligible run with a
// font context and a requested error, and a run without source text. The
// residual is NaN (a group the solver could not measure) and the stop text
// holds a quote. Every expected value is written out by hand.
TEST(WordPlanReport, SmallTrackingPlanIsWrittenExactlyAndParsesStrictly) {
  Document document;
  auto plan = CreateWordPlan(document, true);

  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  // Two glyphs lie 10 apart, starting at 72. The source operation therefore lists 72 and 82, while
  // the first run, which covers only the first code point, lists 72 alone.
  geometry->origin = {72.0, 700.5};
  geometry->baseline_point = {72.0, 700.5};
  geometry->glyph_offsets = {0.0, 10.0};
  geometry->glyph_count = 2;
  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->operation = 5;
  source->text = "AB";
  source->font_family = "Serif";
  source->geometry = geometry;

  plan->groups.resize(1);
  plan->groups[0].target_width = 20.0;
  // Members are positions counted from 0, while group, detail and font context numbers count from
  // 1. So runs 0 and 1 belong to group 1, and detail 1 means run_details[0].
  plan->groups[0].members = {0, 1};
  plan->groups[0].source_anchor = 72.0;
  // All these vectors get their final size before references to their elements are taken; growing
  // one later could move its elements and leave a reference dangling.
  plan->runs.resize(2);
  plan->constraints.resize(2);
  WidthRun& first = plan->runs[0];
  first.group_id = 1;
  WidthFitConstraint& first_constraint = plan->constraints[0];
  first_constraint.glyph_width = 9.5;
  first_constraint.characters = 1;
  // An offset of 0 is a value that was set and prints as 0. The second run leaves its offset unset
  // and gets null, so the report keeps the two apart.
  first_constraint.source_offset = 0.0;
  first_constraint.glyph_advances = {9.5};
  // The three values are scale in percent, spacing and whether a calibrated response was used;
  // they come out as 98, -2 and false. The second run keeps the default fit, which prints as 100,
  // 0 and false.
  first.planned_fit = {98, -2, 0};
  plan->run_details.resize(2);
  first.detail = 1;
  WidthRunDetail& first_detail = plan->run_details[0];
  // An exact match prints as mapping kind 0. The second run's slice is left at its defaults and
  // prints as 3 with an unverified range.
  first_detail.source_slice.match = layout::SourceTextMatch::Exact;
  first_detail.source_slice.source_text = source;
  first_detail.source_slice.located = true;
  // The byte range and the code point range are set separately and serve different columns: bytes
  // go to the group details, code points pick the x origins. For the single letter "A" both end at
  // 1.
  first_detail.source_slice.byte_end = 1;
  first_detail.source_slice.code_point_end = 1;
  first.claimed = true;
  WordFontContext font;
  font.font_identity = std::string(64, 'f');
  font.bold = true;
  font.size = 22;
  font.language = "de";
  plan->font_contexts.push_back(font);
  // Context 1 is the entry just added, printed as row 0 of the font table. The second run names no
  // context and gets no row among the feedback records.
  first.font_context = 1;
  first_detail.requires_visible_observation = true;
  // Code 0 with the proven flag gives an empty reason and allows a target origin. The second run
  // has code 1, whose text appears both as the reason and as the status of its anchor control.
  first_detail.emission_classification = {0, true};
  // A requested error is what the anchor control rows show. This one stays "not_applied", as no
  // solver has run on the plan and its target offset is still unset.
  first_detail.requested_error = 0.25;
  first_detail.explicit_target_origin = true;
  WidthRun& second = plan->runs[1];
  second.group_id = 1;
  WidthFitConstraint& second_constraint = plan->constraints[1];
  second_constraint.glyph_width = 10.0;
  second_constraint.characters = 1;
  second_constraint.glyph_advances = {10.0};
  second.claimed = true;
  second.detail = 2;
  plan->run_details[1].emission_classification = {1, false};
  plan->run_details[1].requested_error = 0.5;

  // The totals are set by hand and are not derived from the runs and groups above, so they must be
  // kept in step with them when the plan is changed.
  plan->solved_groups = 1;
  plan->statistics.solved_groups_with_runs = 1;
  plan->statistics.source_anchored_groups = 1;
  plan->statistics.unresolved_groups = 1;
  plan->statistics.per_character_runs = 2;
  // The NaN has to come out as null in the totals and again in the unresolved entry. The anchor
  // error below it shows the limit of 10 significant digits.
  plan->statistics.maximum_width_residual = kNaN;
  plan->statistics.maximum_anchor_error = 0.1234567891234;
  UnresolvedWidthGroup unresolved;
  unresolved.group_id = 1;
  unresolved.run_count = 2;
  unresolved.target_width = 20.0;
  unresolved.residual = kNaN;
  unresolved.maximum_anchor_error = 0.5;
  unresolved.anchored = true;
  // The fits pair up by position with the members of the group: the first goes with the constraint
  // 9.5 wide, the second with the one 10 wide. An entry is needed for each member.
  unresolved.fits = {{98, -2, 0}, {100, 0, 0}};
  plan->unresolved_groups.push_back(unresolved);
  WidthRefinementRecord refinement;
  refinement.group_id = 1;
  refinement.passes = 2;
  refinement.measurements = 3;
  // The quote inside the stop text must be escaped, or the string would end after "stop".
  refinement.stop = "stop\"x";
  WidthRefinementStep step;
  step.pass = 1;
  step.changed_run = 1;
  step.compensating_run = 2;
  // The two glyph widths add up to 9.5 + 10 = 19.5, which is 0.5 short of the target width of 20.
  // That gives the residual of -0.5.
  step.measured_width = 19.5;
  step.residual = -0.5;
  step.maximum_anchor_error = 0.25;
  refinement.steps.push_back(step);
  plan->width_refinements.push_back(refinement);
  plan->width_refinement_measurements = 3;
  plan->width_refinement_commits = 1;

  // The limit of 1 is just enough for the one group, so its details are written and none are
  // reported as omitted.
  const std::string report = WriteWordPlanReport(*plan, 1);
  EXPECT_EQ(report,
            "{\"measurement\":\"target_font_quantized_prediction\",\"groups\":1,\"source_anchored_groups\":1,"
            "\"unresolved_groups\":1,\"font_cmap_runs\":2,\"shaped_runs\":0,\"source_fallback_runs\":0,"
            "\"font_style_fallback_runs\":0,\"font_missing_face_runs\":0,\"font_missing_glyph_runs\":0,"
            "\"font_glyph_load_failure_runs\":0,\"word_width_profile_samples\":0,\"word_width_context_samples\":0,"
            "\"word_width_context_groups\":0,\"word_observed_anchor_records\":0,\"word_observed_anchor_groups\":0,"
            "\"word_rejected_anchor_groups\":0,\"maximum_target_anchor_correction_points\":0,"
            "\"maximum_predicted_source_anchor_error_points\":0,\"word_width_context_iterations\":0,"
            "\"word_width_context_unstable_groups\":0,\"word_width_profile_renderer\":\"\","
            "\"word_width_profile_sha256\":\"\",\"calibrated_font_prediction_records\":0,"
            "\"calibration_domain_fallback_records\":0,\"calibration_uncovered_records\":0,"
            "\"plan_phase\":\"container_layout_before_run_xml\",\"source_range_verified_records\":1,"
            "\"recovered_whitespace_records\":0,\"terminal_glyph_splits\":0,\"internal_glyph_anchor_splits\":0,"
            "\"unanchored_quantization_splits\":0,\"joint_repaired_groups\":0,\"width_refinement_groups\":1,"
            "\"width_refinement_measurements\":3,\"width_refinement_commits\":1,\"source_scale_runs\":0,"
            "\"changed_source_scale_runs\":0,\"maximum_source_scale_change_percent\":0,"
            "\"maximum_width_residual_points\":null,\"maximum_anchor_error_points\":0.1234567891,"
            "\"convergence_tolerance_points\":0.05,"
            "\"unresolved\":[{\"group\":1,\"runs\":2,\"target_width_points\":20,\"width_residual_points\":null,"
            "\"anchor_error_points\":0.5,\"valid\":false,\"anchored\":true,\"constraints\":["
            "{\"glyph_width\":9.5,\"characters\":1,\"preferred_scale\":100,\"preferred_spacing\":0,"
            "\"source_offset\":0,\"target_offset\":null,\"whitespace\":false,\"preserve_scale\":false,"
            "\"fit_scale\":98,\"fit_spacing\":-2,\"fit_uses_calibrated_response\":false,\"glyph_advances\":[9.5]},"
            "{\"glyph_width\":10,\"characters\":1,\"preferred_scale\":100,\"preferred_spacing\":0,"
            "\"source_offset\":null,\"target_offset\":null,\"whitespace\":false,\"preserve_scale\":false,"
            "\"fit_scale\":100,\"fit_spacing\":0,\"fit_uses_calibrated_response\":false,\"glyph_advances\":[10]}]}],"
            "\"width_refinements\":[{\"group\":1,\"passes\":2,\"measurements\":3,\"stop\":\"stop\\\"x\",\"steps\":["
            "{\"pass\":1,\"changed_run\":1,\"compensating_run\":2,\"measured_width_points\":19.5,"
            "\"residual_points\":-0.5,\"maximum_anchor_error_points\":0.25}]}],"
            "\"feedback_origin_capability_columns\":[\"record\",\"can_apply_target_origin\",\"reason\"],"
            "\"feedback_origin_capabilities\":[[1,true,\"\"],[2,false,\"unverified_source_range\"]],"
            "\"feedback_anchor_control_columns\":[\"record\",\"requested_error_points\",\"source_offset_points\","
            "\"target_offset_points\",\"preserve_source_scale\",\"status\"],"
            "\"feedback_anchor_controls\":[[1,0.25,0,null,false,\"not_applied\"],"
            "[2,0.5,null,null,false,\"unverified_source_range\"]],"
            "\"detail_groups_omitted\":0,\"group_details\":[{\"group\":1,\"source_left\":72,\"target_width\":20,"
            "\"records\":[{\"id\":1,\"glyph_width\":9.5,\"characters\":1,\"preferred_scale\":100,"
            "\"preferred_spacing\":0,\"source_offset\":0,\"target_offset\":null,\"whitespace\":false,"
            "\"preserve_scale\":false,\"mapping_kind\":0,\"source_range_verified\":true,\"source_byte_begin\":0,"
            "\"source_byte_end\":1,\"fit_scale\":98,\"fit_spacing\":-2,\"fit_uses_calibrated_response\":false},"
            "{\"id\":2,\"glyph_width\":10,\"characters\":1,\"preferred_scale\":100,\"preferred_spacing\":0,"
            "\"source_offset\":null,\"target_offset\":null,\"whitespace\":false,\"preserve_scale\":false,"
            "\"mapping_kind\":3,\"source_range_verified\":false,\"source_byte_begin\":0,\"source_byte_end\":0,"
            "\"fit_scale\":100,\"fit_spacing\":0,\"fit_uses_calibrated_response\":false}]}],"
            "\"feedback_font_columns\":[\"sha256\",\"bold\",\"italic\",\"half_points\",\"language\","
            "\"complex_properties\"],\"feedback_fonts\":[[\"" +
                std::string(64, 'f') +
                "\",1,0,22,\"de\",0]],"
                "\"feedback_record_columns\":[\"record\",\"group\",\"source_page\",\"source_operation\","
                "\"source_scalar_begin\",\"font\",\"width_percent\",\"spacing_twips\",\"source_baseline\","
                "\"source_x_origins\"],\"feedback_records\":[[1,1,1,5,0,0,98,-2,700.5,[72]]],"
                "\"feedback_prediction_columns\":[\"record\",\"predicted_first_x\"],\"feedback_predictions\":[[1,72]],"
                "\"feedback_group_member_columns\":[\"record\",\"group\",\"requires_visible_observation\","
                "\"eligible_source_mapping\"],\"feedback_group_members\":[[1,1,true,true],[2,1,false,false]],"
                "\"feedback_source_operation_columns\":[\"source_page\",\"source_operation\",\"source_text\","
                "\"source_origin\",\"source_x_origins\",\"source_font_family\"],"
                "\"feedback_source_operations\":[[1,5,\"AB\",[72,700.5],[72,82],\"Serif\"]]}");
  const auto parsed = nlohmann::json::parse(report);  // rejects NaN
  EXPECT_TRUE(parsed["unresolved"][0]["width_residual_points"].is_null());
  EXPECT_EQ(parsed["width_refinements"][0]["stop"], "stop\"x");
}

// The profile is caller input. A renderer identity or digest crafted to close
// the string must stay inside it, and valid values print unchanged.
TEST(WordPlanReport, ProfileTextsCannotInjectMembers) {
  struct Case {
    const char* name;
    std::string renderer;
    std::string digest;
  };
  // Copied without escaping, the second renderer would end its string after x and add another
  // "groups" member with the value 99. In the third row the digest is a single backslash, which
  // unescaped would swallow the closing quote.
  const Case cases[] = {
      {"valid", std::string(64, 'a'), std::string(64, '0')},
      {"quote and member", "x\",\"groups\":99,\"y\":\"", "d"},
      {"control bytes", "a\nb\x01", "\\"},
  };
  for (const Case& c : cases) {
    Document document;
    auto profile = std::make_shared<WordWidthProfile>();
    profile->renderer_fingerprint = c.renderer;
    profile->profile_identity = c.digest;
    document.width_profile = profile;
    // The plan is created once the document has its profile, since the document is the only way
    // for the profile to reach the report.
    auto plan = CreateWordPlan(document, false);
    const std::string report = WriteWordPlanReport(*plan, 0);
    const auto parsed = nlohmann::json::parse(report);
    // Parsing undoes the escapes, so equality here means that the text survived whole and stayed
    // within its own member.
    EXPECT_EQ(parsed["word_width_profile_renderer"], c.renderer) << c.name;
    EXPECT_EQ(parsed["word_width_profile_sha256"], c.digest) << c.name;
    EXPECT_EQ(parsed["groups"], 0) << c.name;
    // The profile has no samples, yet its presence alone changes the measurement text from the one
    // an empty plan without a profile gets.
    EXPECT_EQ(parsed["measurement"], "target_font_calibrated_and_nominal_prediction") << c.name;
    if (std::string_view(c.name) == "valid") {
      // Parsing would also accept needless escapes of plain letters and digits, so the raw text is
      // searched to show that ordinary values are written unchanged and side by side.
      EXPECT_NE(report.find("\"word_width_profile_renderer\":\"" + c.renderer + "\",\"word_width_profile_sha256\":\"" +
                            c.digest + "\""),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace nxpdf::docx
