/*
 * Renders a WordPlan as one JSON object for the plan report, streaming the text by hand and
 * leaving the plan unchanged. WriteWordPlanReport first walks the runs to derive a few counters,
 * then writes the scalar members, and then hands the same stream to section writers that each add
 * members with their own leading comma. The sections join groups, runs, constraints and run
 * details by index, and ids go out 1-based while the plan's vectors are 0-based. The feedback
 * tables come last and only for a tracking plan. The helpers rely on the stream being set up
 * first, because number precision, the decimal point and the spelling of booleans all come from
 * its state.
 */
#include "docx/planning/placement/word_plan_report.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <map>
#include <span>
#include <sstream>
#include <utility>

#include "base/unicode.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/metrics/text_width_fit.h"
#include "docx/planning/placement/source_text_emission.h"

namespace nxpdf::docx {

void WriteJsonString(std::ostream& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  out.put('"');
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t byte = bytes[at];
    if (byte >= 0x80) {
      // A well-formed sequence is copied byte for byte; a malformed one is replaced, so that
      // broken text in a document cannot make the whole report unparsable. The loop moves on by
      // the reported length in both cases, so that length must never be 0.
      const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, at);
      if (sequence.scalar) {
        out.write(text.data() + at, static_cast<std::streamsize>(sequence.length));
      } else {
        out << "\xEF\xBF\xBD";  // U+FFFD
      }
      at += sequence.length;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out.put('\\');
      out.put(static_cast<char>(byte));
    } else if (byte < 0x20) {
      out << "\\u00";
      out.put(kHex[byte >> 4]);
      out.put(kHex[byte & 0x0F]);
    } else {
      out.put(static_cast<char>(byte));
    }
    ++at;
  }
  out.put('"');
}

// JSON has no spelling for NaN or infinity, so those become null. In a row of columns this also
// keeps the later values in their places.
void WriteJsonNumber(std::ostream& out, double value) {
  if (std::isfinite(value)) {
    out << value;
  } else {
    out << "null";
  }
}

// The leading comma means this can't write the first member of an object. The name goes out
// unescaped, so it must not hold quotes, backslashes or control characters.
void WriteJsonNumberMember(std::ostream& out, std::string_view name, double value) {
  out << ",\"" << name << "\":";
  WriteJsonNumber(out, value);
}

// Writes the member that names the columns of a table whose rows are bare arrays, so the list must
// stay in the same order as the values the row writer emits. Names are not escaped, and no comma
// is written before the member; callers put their own.
void WriteJsonColumns(std::ostream& out, const char* name, std::initializer_list<const char*> columns) {
  out << '"' << name << "\":[";
  bool first = true;
  for (const char* column : columns) {
    if (!first) out << ',';
    first = false;
    out << '"' << column << '"';
  }
  out << ']';
}

// A row carries no number of its own: records refer to a font by its 0-based position in this
// list, so the order must match the numbering the caller gave out. The pointers are dereferenced
// without a check. Flags are written as 1 and 0 here, whatever the stream's boolean format.
void WriteFontContextRows(std::ostream& out, const std::vector<const WordFontContext*>& fonts) {
  out << '[';
  for (std::size_t k = 0; k < fonts.size(); ++k) {
    const WordFontContext& font = *fonts[k];
    if (k > 0) out << ',';
    out << '[';
    WriteJsonString(out, font.font_identity);
    out << ',' << (font.bold ? 1 : 0) << ',' << (font.italic ? 1 : 0) << ',' << font.size << ',';
    WriteJsonString(out, font.language);
    out << ',' << (font.complex_script ? 1 : 0) << ']';
  }
  out << ']';
}

// Writes absolute x positions for the offsets from begin up to, but not including, end. The end is
// cut to the offsets there are, and a begin at or past it gives an empty array. With origin 72 and
// offsets 0, 5.5 and 11, the range 1 to 9 gives [77.5,83].
void WriteSourceXOrigins(std::ostream& out, const layout::TextRun::SourceGeometry& geometry, std::uint64_t begin,
                         std::uint64_t end) {
  out << '[';
  const std::uint64_t last = std::min<std::uint64_t>(end, geometry.glyph_offsets.size());
  for (std::uint64_t s = begin; s < last; ++s) {
    if (s > begin) out << ',';
    WriteJsonNumber(out, geometry.origin[0] + geometry.glyph_offsets[s]);
  }
  out << ']';
}

// The key is the page index and the operation number; the page goes out 1-based, the operation as
// it is. Geometry is dereferenced unchecked, so only sources that have it may be put in the map.
void WriteSourceOperationRows(std::ostream& out, const SourceOperationMap& operations) {
  out << '[';
  bool first = true;
  for (const auto& [key, source] : operations) {
    const auto& geometry = *source->geometry;
    if (!first) out << ',';
    first = false;
    out << '[' << key.first + 1 << ',' << key.second << ',';
    WriteJsonString(out, source->text);
    out << ",[";
    WriteJsonNumber(out, geometry.origin[0]);
    out << ',';
    WriteJsonNumber(out, geometry.baseline_point[1]);
    out << "],";
    WriteSourceXOrigins(out, geometry, 0, geometry.glyph_offsets.size());
    out << ',';
    WriteJsonString(out, source->font_family);
    out << ']';
  }
  out << ']';
}

namespace {

// An absent value and a non-finite one both come out as null, so a reader of the report can't tell
// them apart.
void Number(std::ostream& out, std::optional<double> value) {
  if (value) {
    WriteJsonNumber(out, *value);
  } else {
    out << "null";
  }
}

// The reason a run cannot take its target origin from feedback; empty when
// it can.
const char* OriginCapabilityReason(const WordPlan& plan, const WidthRun& run) {
  // The first failing check supplies the reason, so a run that is both ineligible and without a
  // source offset reports only the ineligibility. Callers test for the empty string, never for
  // null.
  const WidthRunDetail& detail = DetailOf(plan, run);
  if (!IsEmissionEligible(detail.emission_classification)) {
    return DescribeEmissionRejection(detail.emission_classification);
  }
  if (!ConstraintOf(plan, run).source_offset) return "missing_group_source_anchor";
  if (!detail.explicit_target_origin) return "explicit_target_origin_required";
  return "";
}

// The order of the tests matters: a lasting reason against the run wins over the state of the
// solve. Groups are solved in id order, so comparing with the solved count is enough: with 4
// groups solved, a run of group 5 is pending. Only a run of a solved group gets as far as being
// called applied or not applied.
const char* AnchorControlStatus(const WordPlan& plan, const WidthRun& run) {
  const char* reason = OriginCapabilityReason(plan, run);
  if (*reason != '\0') return reason;
  if (run.rejected_group_constraints) return "rejected_group_constraints";
  if (run.group_id > plan.solved_groups) return "pending_solve";
  if (ConstraintOf(plan, run).target_offset) return "applied_to_plan";
  return "not_applied";
}

// The font context test is also a guard: WriteFeedbackTables dereferences the result of
// FontContextOf for a run that passes here, and that is null for a run without a context.
bool IsFeedbackRecord(const WordPlan& plan, const WidthRun& run) {
  return run.font_context != 0 && IsEmissionEligible(DetailOf(plan, run).emission_classification);
}

// The source text and geometry of a run's slice, when it has both.
const layout::TextRun::SourceGeometry* SliceGeometry(const WordPlan& plan, const WidthRun& run) {
  // Null stands for a missing source text as well as for missing geometry, so a caller that gets a
  // pointer may also dereference the slice's source text.
  const auto& source = DetailOf(plan, run).source_slice.source_text;
  return source && source->geometry ? source->geometry.get() : nullptr;
}

// Writes members without braces and without a leading comma, so the caller must have just opened
// an object or written a comma. The two flags are compared with 0 to make them booleans, which the
// report's stream spells true and false.
void WriteConstraintMembers(std::ostream& out, const WidthFitConstraint& constraint) {
  out << "\"glyph_width\":";
  WriteJsonNumber(out, constraint.glyph_width);
  out << ",\"characters\":" << constraint.characters << ",\"preferred_scale\":" << constraint.preferred_scale
      << ",\"preferred_spacing\":" << constraint.preferred_spacing << ",\"source_offset\":";
  Number(out, constraint.source_offset);
  out << ",\"target_offset\":";
  Number(out, constraint.target_offset);
  out << ",\"whitespace\":" << (constraint.whitespace != 0)
      << ",\"preserve_scale\":" << (constraint.preserve_scale != 0);
}

// Starts with a comma, so it must follow another member of the same object.
void WriteFitMembers(std::ostream& out, const WidthFitCandidate& fit) {
  out << ",\"fit_scale\":" << fit.scale_percent << ",\"fit_spacing\":" << fit.spacing_twips
      << ",\"fit_uses_calibrated_response\":" << fit.calibrated;
}

void WriteUnresolved(std::ostream& out, const WordPlan& plan) {
  out << ",\"unresolved\":[";
  bool first_group = true;
  for (const auto& group : plan.unresolved_groups) {
    if (!first_group) out << ',';
    first_group = false;
    out << "{\"group\":" << group.group_id << ",\"runs\":" << group.run_count << ",\"target_width_points\":";
    WriteJsonNumber(out, group.target_width);
    out << ",\"width_residual_points\":";
    WriteJsonNumber(out, group.residual);
    out << ",\"anchor_error_points\":";
    WriteJsonNumber(out, group.maximum_anchor_error);
    out << ",\"valid\":" << group.valid << ",\"anchored\":" << group.anchored << ",\"constraints\":[";
    // Group ids are 1-based, so id 1 is groups[0]. An id of 0 or one past the last group leaves
    // the constraints array empty instead of reading outside the vector.
    if (group.group_id >= 1 && group.group_id <= plan.groups.size()) {
      const auto& members = plan.groups[group.group_id - 1].members;
      for (std::size_t k = 0; k < members.size(); ++k) {
        const auto& constraint = ConstraintOf(plan, members[k]);
        if (k > 0) out << ',';
        out << '{';
        WriteConstraintMembers(out, constraint);
        // Fits run parallel to the group's members. Should there be fewer fits than members, the
        // remaining members show a default candidate, so every constraint object has the same set
        // of members.
        WriteFitMembers(out, k < group.fits.size() ? group.fits[k] : WidthFitCandidate{});
        out << ",\"glyph_advances\":[";
        for (std::size_t a = 0; a < constraint.glyph_advances.size(); ++a) {
          if (a > 0) out << ',';
          WriteJsonNumber(out, constraint.glyph_advances[a]);
        }
        out << "]}";
      }
    }
    out << "]}";
  }
  out << ']';
}

// Writes one object per refinement record, with its steps in the order they were recorded. The
// counts here belong to one record; the plan-wide totals for measurements and commits are among
// the scalar members written earlier.
void WriteRefinements(std::ostream& out, const WordPlan& plan) {
  out << ",\"width_refinements\":[";
  for (std::size_t r = 0; r < plan.width_refinements.size(); ++r) {
    const auto& record = plan.width_refinements[r];
    if (r > 0) out << ',';
    out << "{\"group\":" << record.group_id << ",\"passes\":" << record.passes
        << ",\"measurements\":" << record.measurements << ",\"stop\":";
    WriteJsonString(out, record.stop);
    out << ",\"steps\":[";
    for (std::size_t s = 0; s < record.steps.size(); ++s) {
      const auto& step = record.steps[s];
      if (s > 0) out << ',';
      out << "{\"pass\":" << step.pass << ",\"changed_run\":" << step.changed_run
          << ",\"compensating_run\":" << step.compensating_run << ",\"measured_width_points\":";
      WriteJsonNumber(out, step.measured_width);
      out << ",\"residual_points\":";
      WriteJsonNumber(out, step.residual);
      out << ",\"maximum_anchor_error_points\":";
      WriteJsonNumber(out, step.maximum_anchor_error);
      out << '}';
    }
    out << "]}";
  }
  out << ']';
}

void WriteFeedbackCapabilities(std::ostream& out, const WordPlan& plan) {
  out << ',';
  WriteJsonColumns(out, "feedback_origin_capability_columns", {"record", "can_apply_target_origin", "reason"});
  out << ",\"feedback_origin_capabilities\":[";
  // Every run gets a row here, eligible or not, and the boolean is true exactly when the reason is
  // empty.
  for (std::size_t i = 0; i < plan.runs.size(); ++i) {
    const char* reason = OriginCapabilityReason(plan, plan.runs[i]);
    if (i > 0) out << ',';
    out << '[' << i + 1 << ',' << (*reason == '\0') << ',';
    WriteJsonString(out, reason);
    out << ']';
  }
  out << ']';
  out << ',';
  WriteJsonColumns(out, "feedback_anchor_control_columns",
                   {"record", "requested_error_points", "source_offset_points", "target_offset_points",
                    "preserve_source_scale", "status"});
  out << ",\"feedback_anchor_controls\":[";
  std::uint64_t ordinal = 0;
  for (const auto& run : plan.runs) {
    const auto& requested_error = DetailOf(plan, run).requested_error;
    // Only runs for which feedback asked for a correction get a row, so this table may be much
    // shorter than the capabilities table above. A request of 0 points still counts, since the
    // test is for presence and not for the value.
    if (!requested_error) continue;
    if (ordinal > 0) out << ',';
    out << '[' << ++ordinal << ',';
    WriteJsonNumber(out, *requested_error);
    out << ',';
    Number(out, ConstraintOf(plan, run).source_offset);
    out << ',';
    Number(out, ConstraintOf(plan, run).target_offset);
    out << ',' << (ConstraintOf(plan, run).preserve_scale != 0) << ',';
    WriteJsonString(out, AnchorControlStatus(plan, run));
    out << ']';
  }
  out << ']';
}

void WriteGroupDetails(std::ostream& out, const WordPlan& plan, std::uint64_t limit) {
  // The limit caps how many groups are detailed, counted from the first, and the rest is reported
  // as a number: 10 groups with a limit of 4 show groups 1 to 4 and 6 omitted. As shown never
  // exceeds the group count, the unsigned subtraction can't wrap.
  const std::uint64_t shown = std::min<std::uint64_t>(limit, plan.groups.size());
  out << ",\"detail_groups_omitted\":" << plan.groups.size() - shown << ",\"group_details\":[";
  for (std::uint64_t g = 0; g < shown; ++g) {
    const auto& group = plan.groups[g];
    if (g > 0) out << ',';
    out << "{\"group\":" << g + 1 << ",\"source_left\":";
    Number(out, group.source_anchor);
    out << ",\"target_width\":";
    WriteJsonNumber(out, group.target_width);
    out << ",\"records\":[";
    for (std::size_t k = 0; k < group.members.size(); ++k) {
      const auto& run = plan.runs[group.members[k]];
      if (k > 0) out << ',';
      out << "{\"id\":" << group.members[k] + 1 << ',';
      WriteConstraintMembers(out, ConstraintOf(plan, run));
      const layout::SourceTextSlice& slice = DetailOf(plan, run).source_slice;
      // The match kind goes out as its numeric value, so renumbering the enum would change what
      // the report says without any error here.
      out << ",\"mapping_kind\":" << static_cast<std::int32_t>(slice.match)
          << ",\"source_range_verified\":" << slice.located << ",\"source_byte_begin\":" << slice.byte_begin
          << ",\"source_byte_end\":" << slice.byte_end;
      WriteFitMembers(out, run.planned_fit);
      out << '}';
    }
    out << "]}";
  }
  out << ']';
}

void WriteFeedbackTables(std::ostream& out, const WordPlan& plan) {
  // Fonts are numbered in order of first use, and equal contexts share one number even when the
  // plan stores them more than once. Runs using A, B and A give the list [A, B] and the numbers 0,
  // 1 and 0. The list holds pointers into the plan, which stay good because the plan is const
  // here.
  std::map<WordFontContext, std::uint64_t, WordFontContextKeyLess> font_numbers;
  std::vector<const WordFontContext*> fonts;
  // A run that is no feedback record keeps 0, which is also the number of the first font. The
  // records loop below skips such runs by the same test, so that 0 is never written as a font
  // number.
  std::vector<std::uint64_t> run_font(plan.runs.size(), 0);
  for (std::size_t i = 0; i < plan.runs.size(); ++i) {
    const auto& run = plan.runs[i];
    if (!IsFeedbackRecord(plan, run)) continue;
    const WordFontContext& context = *FontContextOf(plan, run);
    const auto [found, added] = font_numbers.emplace(context, fonts.size());
    if (added) fonts.push_back(&context);
    run_font[i] = found->second;
  }
  out << ',';
  WriteJsonColumns(out, "feedback_font_columns",
                   {"sha256", "bold", "italic", "half_points", "language", "complex_properties"});
  out << ",\"feedback_fonts\":";
  WriteFontContextRows(out, fonts);

  out << ',';
  WriteJsonColumns(out, "feedback_record_columns",
                   {"record", "group", "source_page", "source_operation", "source_scalar_begin", "font",
                    "width_percent", "spacing_twips", "source_baseline", "source_x_origins"});
  out << ",\"feedback_records\":[";
  // Filled while the records are written, which is why the source operations table can only come
  // after them.
  SourceOperationMap operations;
  bool first = true;
  for (std::size_t i = 0; i < plan.runs.size(); ++i) {
    const auto& run = plan.runs[i];
    const auto* geometry = SliceGeometry(plan, run);
    if (!IsFeedbackRecord(plan, run) || geometry == nullptr) continue;
    const auto& slice = DetailOf(plan, run).source_slice;
    const auto& source = *slice.source_text;
    if (!first) out << ',';
    first = false;
    out << '[' << i + 1 << ',' << run.group_id << ',' << source.page_index + 1 << ',' << source.operation << ','
        << slice.code_point_begin << ',' << run_font[i] << ',' << run.planned_fit.scale_percent << ','
        << run.planned_fit.spacing_twips << ',';
    WriteJsonNumber(out, geometry->baseline_point[1]);
    out << ',';
    // Glyph offsets are indexed by code point within the whole operation's text, so the slice's
    // code point range selects the positions of just this run's characters.
    WriteSourceXOrigins(out, *geometry, slice.code_point_begin, slice.code_point_end);
    out << ']';
    // An operation is listed only if its text and geometry match up: one offset per code point,
    // and every coordinate finite. A text of 5 code points with 4 offsets is left out, although
    // the record itself has already been written, so a record may name an operation that has no
    // row. Several runs can come from one operation; the emplace keeps the first and ignores
    // repeats.
    if (geometry->glyph_offsets.size() == layout::CountUtf8CodePoints(source.text) &&
        std::isfinite(geometry->origin[0]) && std::isfinite(geometry->baseline_point[1]) &&
        std::all_of(geometry->glyph_offsets.begin(), geometry->glyph_offsets.end(),
                    [](double v) { return std::isfinite(v); })) {
      operations.emplace(std::pair{source.page_index, source.operation}, &source);
    }
  }
  out << ']';

  out << ',';
  WriteJsonColumns(out, "feedback_prediction_columns", {"record", "predicted_first_x"});
  out << ",\"feedback_predictions\":[";
  first = true;
  for (const auto& group : plan.groups) {
    // Walks the group from its source anchor and adds up predicted widths to find where each run
    // should start. With an anchor of 72 and widths of 10 and 6, the first three runs start at 72,
    // 82 and 88. Without an anchor the walk starts at 0, but then no row is written.
    double x = group.source_anchor.value_or(0.0);
    for (const std::uint64_t member : group.members) {
      const auto& run = plan.runs[member];
      // Only single-character feedback records get a predicted position. Once x is not finite it
      // stays so, and the rest of the group gets no rows.
      if (IsFeedbackRecord(plan, run) && ConstraintOf(plan, run).characters == 1 && group.source_anchor && std::isfinite(x)) {
        if (!first) out << ',';
        first = false;
        out << '[' << member + 1 << ',';
        WriteJsonNumber(out, x);
        out << ']';
      }
      // Must stay outside the condition above: a run that gets no row still takes up width, and
      // leaving it out would shift every later position in the group.
      x += PredictFitCandidateWidth(ConstraintOf(plan, member), run.planned_fit);
    }
  }
  out << ']';

  out << ',';
  WriteJsonColumns(out, "feedback_group_member_columns",
                   {"record", "group", "requires_visible_observation", "eligible_source_mapping"});
  out << ",\"feedback_group_members\":[";
  // Lists every run, including those missing from the records table, so that a reader can see
  // which members of a group have no usable source mapping.
  for (std::size_t i = 0; i < plan.runs.size(); ++i) {
    const auto& run = plan.runs[i];
    if (i > 0) out << ',';
    out << '[' << i + 1 << ',' << run.group_id << ',' << DetailOf(plan, run).requires_visible_observation
        << ',' << IsFeedbackRecord(plan, run) << ']';
  }
  out << ']';

  out << ',';
  WriteJsonColumns(out, "feedback_source_operation_columns",
                   {"source_page", "source_operation", "source_text", "source_origin", "source_x_origins",
                    "source_font_family"});
  out << ",\"feedback_source_operations\":";
  WriteSourceOperationRows(out, operations);
}

}  // namespace

// Expects a plan that reports. Any other gives back its solved constraints and keeps no run
// details, so the counters and rows taken from them would show defaults instead of what was
// planned. A detail limit of 0 leaves the group details out altogether.
std::string WriteWordPlanReport(const WordPlan& plan, std::uint64_t detail_group_limit) {
  const auto& s = plan.statistics;
  const WordWidthProfile* profile = plan.width_profile.get();
  std::uint64_t calibrated = 0, domain_fallback = 0, uncovered = 0, verified = 0, whitespace = 0;
  // These counters are derived from the runs because the plan's statistics don't hold them. With a
  // profile and 10 runs, 7 of which have calibrated responses but only 5 of those a calibrated
  // fit, the 2 others count as domain fallback and the 3 without responses as uncovered. Without a
  // profile nothing counts as uncovered.
  for (const auto& run : plan.runs) {
    const bool has_responses = !ConstraintOf(plan, run).calibrated_responses.empty();
    if (run.planned_fit.calibrated) ++calibrated;
    if (has_responses && !run.planned_fit.calibrated) ++domain_fallback;
    if (profile != nullptr && !has_responses) ++uncovered;
    const layout::SourceTextSlice& slice = DetailOf(plan, run).source_slice;
    if (slice.located) ++verified;
    if (slice.match == layout::SourceTextMatch::WhiteSpaceOnly) ++whitespace;
  }

  std::ostringstream out;
  // Fixes the decimal point and turns off digit grouping whatever the global locale is; a decimal
  // comma or a grouped 1,234 would break the JSON.
  out.imbue(std::locale::classic());
  // Ten significant digits in place of the stream's default six: 1234.56789 would otherwise come
  // out as 1234.57.
  out.precision(10);
  // Stays in force for all the writers below, which stream booleans directly and would otherwise
  // give 1 and 0.
  out << std::boolalpha;
  // Without a profile the sample counts are 0 and the renderer and identity are empty strings, so
  // the same members are present either way.
  out << "{\"measurement\":\""
      << (profile != nullptr ? "target_font_calibrated_and_nominal_prediction" : "target_font_quantized_prediction")
      << "\",\"groups\":" << s.solved_groups_with_runs << ",\"source_anchored_groups\":" << s.source_anchored_groups
      << ",\"unresolved_groups\":" << s.unresolved_groups << ",\"font_cmap_runs\":" << s.per_character_runs
      << ",\"shaped_runs\":" << s.shaped_runs << ",\"source_fallback_runs\":" << s.estimated_runs
      << ",\"font_style_fallback_runs\":" << s.style_fallback_runs
      << ",\"font_missing_face_runs\":" << s.missing_face_runs
      << ",\"font_missing_glyph_runs\":" << s.missing_glyph_runs
      << ",\"font_glyph_load_failure_runs\":" << s.glyph_load_failure_runs
      << ",\"word_width_profile_samples\":" << (profile != nullptr ? profile->sample_count : 0)
      << ",\"word_width_context_samples\":" << (profile != nullptr ? profile->context_sample_count : 0)
      << ",\"word_width_context_groups\":" << s.context_groups
      << ",\"word_observed_anchor_records\":" << s.observed_anchor_records
      << ",\"word_observed_anchor_groups\":" << s.observed_anchor_groups
      << ",\"word_rejected_anchor_groups\":" << s.rejected_anchor_groups
      << ",\"maximum_target_anchor_correction_points\":";
  WriteJsonNumber(out, s.maximum_target_anchor_correction);
  out << ",\"maximum_predicted_source_anchor_error_points\":";
  WriteJsonNumber(out, s.maximum_predicted_source_anchor_error);
  out << ",\"word_width_context_iterations\":" << s.context_iterations
      << ",\"word_width_context_unstable_groups\":" << s.context_unstable_groups
      << ",\"word_width_profile_renderer\":";
  // The profile is caller input: its texts go through the string writer so
  // that a crafted profile cannot change the report's structure.
  WriteJsonString(out, profile != nullptr ? std::string_view(profile->renderer_fingerprint) : std::string_view());
  out << ",\"word_width_profile_sha256\":";
  WriteJsonString(out, profile != nullptr ? std::string_view(profile->profile_identity) : std::string_view());
  out << ",\"calibrated_font_prediction_records\":" << calibrated
      << ",\"calibration_domain_fallback_records\":" << domain_fallback
      << ",\"calibration_uncovered_records\":" << uncovered
      << ",\"plan_phase\":\"container_layout_before_run_xml\",\"source_range_verified_records\":" << verified
      << ",\"recovered_whitespace_records\":" << whitespace << ",\"terminal_glyph_splits\":" << s.terminal_glyph_splits
      << ",\"internal_glyph_anchor_splits\":" << s.internal_glyph_anchor_splits
      << ",\"unanchored_quantization_splits\":" << s.unanchored_quantization_splits
      << ",\"joint_repaired_groups\":" << s.jointly_repaired_groups
      << ",\"width_refinement_groups\":" << plan.width_refinements.size()
      << ",\"width_refinement_measurements\":" << plan.width_refinement_measurements
      << ",\"width_refinement_commits\":" << plan.width_refinement_commits
      << ",\"source_scale_runs\":" << s.source_scale_runs
      << ",\"changed_source_scale_runs\":" << s.changed_source_scale_runs
      << ",\"maximum_source_scale_change_percent\":" << s.maximum_source_scale_change
      << ",\"maximum_width_residual_points\":";
  WriteJsonNumber(out, s.maximum_width_residual);
  out << ",\"maximum_anchor_error_points\":";
  WriteJsonNumber(out, s.maximum_anchor_error);
  out << ",\"convergence_tolerance_points\":0.05";
  // Each of these starts with its own comma, so they need at least one member before them, and an
  // optional one can be skipped without leaving a stray comma.
  WriteUnresolved(out, plan);
  WriteRefinements(out, plan);
  WriteFeedbackCapabilities(out, plan);
  if (detail_group_limit != 0) WriteGroupDetails(out, plan, detail_group_limit);
  // Depends on tracking, not on reporting: a plan that only reports still gets the capability and
  // control tables above, but not these.
  if (plan.tracking) WriteFeedbackTables(out, plan);
  out << '}';
  return out.str();
}

}  // namespace nxpdf::docx
