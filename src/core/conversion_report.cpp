#include "core/conversion_report.h"

#include <locale>
#include <sstream>

#include "docx/plan/glyph_metrics.h"
#include "docx/word_feedback.h"

namespace nxpdf::pdf_to_docx {

namespace {

// A PostScript name the report may write between quotes as it is.
bool IsPlainPostScriptName(std::string_view name) {
  if (name.empty() || name.size() > 127) return false;
  for (const char c : name) {
    if (c < 0x21 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

void WriteKey(std::ostream& out, const docx::SourceLineKey& key) {
  out << '[' << key.page + 1 << ',' << key.operation << ',' << key.scalar_begin << ']';
}

// A key set, or the keys of a key map, in key order.
template <typename Keys>
void WriteKeys(std::ostream& out, const Keys& keys) {
  out << '[';
  bool first = true;
  for (const auto& entry : keys) {
    if (!first) out << ',';
    first = false;
    WriteKey(out, docx::KeyOf(entry));
  }
  out << ']';
}

void WritePagination(std::ostream& out, const docx::Document& document) {
  const auto& p = document.pagination_constraints;
  out << "\"pagination_constraints\":{\"mode\":\"source_page_locked_native_flow\",\"flow_cursor_model\":\""
      << (document.flow_cursor_model != 0 ? "emitted_geometry_experimental" : "source_geometry_compatibility")
      << "\",\"available\":" << p.available << ",\"converged\":" << p.converged << ",\"lanes\":" << p.lanes
      << ",\"variables\":" << p.variables << ",\"constraints\":" << p.constraints
      << ",\"adjusted_paragraphs\":" << p.adjusted_paragraphs
      << ",\"expanded_physical_paragraphs\":" << p.expanded_physical_paragraphs
      << ",\"projection_steps\":" << p.projection_steps << ",\"feedback_samples\":" << p.feedback_samples
      << ",\"feedback_applied_lines\":" << p.feedback_applied_lines
      << ",\"feedback_horizontal_applied_lines\":" << p.feedback_horizontal_applied_lines
      << ",\"maximum_feedback_horizontal_correction_points\":";
  WriteJsonNumber(out, p.maximum_feedback_horizontal_correction_points);
  out << ",\"feedback_geometry_preserved\":" << p.feedback_geometry_preserved
      << ",\"feedback_position_converged\":" << p.feedback_position_converged
      << ",\"feedback_position_variables\":" << p.feedback_position_variables
      << ",\"feedback_position_constraints\":" << p.feedback_position_constraints
      << ",\"feedback_position_passes\":" << p.feedback_position_passes
      << ",\"feedback_adjusted_line_heights\":" << p.feedback_adjusted_line_heights
      << ",\"feedback_height_projection_steps\":" << p.feedback_height_projection_steps
      << ",\"feedback_incompatible_paragraphs\":" << p.feedback_incompatible_paragraphs
      << ",\"maximum_feedback_baseline_correction_points\":";
  WriteJsonNumber(out, p.maximum_feedback_baseline_correction_points);
  out << ",\"maximum_violation_points\":";
  WriteJsonNumber(out, p.maximum_violation_points);
  out << ",\"failures\":[";
  for (std::size_t k = 0; k < p.failures.size(); ++k) {
    const auto& failure = p.failures[k];
    if (k > 0) out << ',';
    out << "{\"page\":" << failure.page + 1 << ",\"column\":" << failure.column << ",\"reason\":";
    docx::WriteJsonString(out, failure.reason);
    out << ",\"violation_points\":";
    WriteJsonNumber(out, failure.violation_points);
    if (failure.first_paragraph) out << ",\"first_paragraph\":" << *failure.first_paragraph;
    if (failure.second_paragraph) out << ",\"second_paragraph\":" << *failure.second_paragraph;
    out << ",\"same_source_paragraph\":" << failure.same_source_paragraph << ",\"first_bottom_points\":";
    WriteJsonNumber(out, failure.first_bottom);
    out << ",\"second_top_points\":";
    WriteJsonNumber(out, failure.second_top);
    out << '}';
  }
  out << "],\"cell_line_box_candidate_keys\":";
  WriteKeys(out, docx::CollectCellLineBoxCandidateKeys(document));
  out << ",\"cell_paragraph_candidate_keys\":";
  WriteKeys(out, docx::CollectCellParagraphCandidateKeys(document));
  out << ",\"baseline_prediction_columns\":[\"page\",\"operation\",\"scalar_begin\",\"normal_baseline\","
         "\"fitted_baseline\"],\"baseline_predictions\":[";
  bool first = true;
  for (const auto& [key, prediction] : p.baseline_predictions) {
    if (!first) out << ',';
    first = false;
    out << '[' << key.page + 1 << ',' << key.operation << ',' << key.scalar_begin << ',';
    WriteJsonNumber(out, prediction.normal);
    out << ',';
    WriteJsonNumber(out, prediction.fitted);
    out << ']';
  }
  out << "],\"native_line_heights\":[";
  first = true;
  for (const auto& [key, height] : p.native_line_heights) {
    if (!first) out << ',';
    first = false;
    out << '[' << key.page + 1 << ',' << key.operation << ',' << key.scalar_begin << ',' << height << ']';
  }
  out << "],\"native_feedback_line_keys\":";
  WriteKeys(out, docx::CollectNativeFeedbackLineKeys(document));
  out << '}';
}

}  // namespace

std::string BuildConversionReport(const docx::Document& document, std::string_view width_constraints,
                                  std::string_view source_text_observations) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(10);
  out << std::boolalpha;
  out << "{\"schema_version\":2,\"contains_body_text\":"
      << (!width_constraints.empty() || !source_text_observations.empty())
      << ",\"coordinate_system\":\"page_top_left_points\",\"source_sha256\":";
  // The digest is the engine's own, but an escaped string costs nothing and
  // keeps the report strict whatever a caller stored there.
  docx::WriteJsonString(out, document.source_sha256);
  if (!width_constraints.empty()) out << ",\"width_constraints\":" << width_constraints;
  if (!source_text_observations.empty()) out << ",\"source_text_observations\":" << source_text_observations;
  out << ",\"measured_font_postscript_identities\":[";
  {
    auto cache = docx::CreateGlyphMetricsCache(document, true);
    bool first = true;
    for (const auto& [identity, name] : docx::CollectFacePostScriptNames(*cache)) {
      if (!IsPlainPostScriptName(name)) continue;
      if (!first) out << ',';
      first = false;
      out << '[';
      docx::WriteJsonString(out, identity);
      out << ',';
      docx::WriteJsonString(out, name);
      out << ']';
    }
  }
  const auto& paint = document.text_paint_constraints;
  out << "],\"text_paint_constraints\":{\"stroke_runs\":" << paint.stroke_runs
      << ",\"filled_outline_runs\":" << paint.filled_outline_runs
      << ",\"retained_effect_runs\":" << paint.retained_effect_runs << ",\"prepared_fonts\":" << paint.prepared_fonts;
  const auto& identity = document.font_identity_constraints;
  out << "},\"font_identity_constraints\":{\"prepared_fonts\":" << identity.prepared_fonts
      << ",\"reused_fonts\":" << identity.reused_fonts << ",\"bound_run_fonts\":" << identity.bound_run_fonts
      << ",\"bound_span_fonts\":" << identity.bound_span_fonts
      << ",\"retained_families\":" << identity.retained_families.size();
  const auto& container = document.text_container_constraints;
  out << "},\"text_container_constraints\":{\"expanded_page_stories\":" << container.expanded_page_stories
      << ",\"expanded_document_story\":" << container.expanded_document_story << ",\"maximum_expansion_points\":";
  WriteJsonNumber(out, container.maximum_expansion_points);
  const auto& graphics = document.graphics_paint_constraints;
  out << "},\"graphics_paint_constraints\":{\"blend_operations\":" << graphics.blend_operations
      << ",\"composited_operations\":" << graphics.composited_operations
      << ",\"native_backdrop_conflicts\":" << graphics.native_backdrop_conflicts
      << ",\"unsupported_geometry\":" << graphics.unsupported_geometry
      << ",\"resource_limits\":" << graphics.resource_limits << ",\"raster_failures\":" << graphics.raster_failures
      << "},";
  WritePagination(out, document);
  out << '}';
  return out.str();
}

}  // namespace nxpdf::pdf_to_docx
