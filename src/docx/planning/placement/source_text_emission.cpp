/*
 * Keeps a ledger of the source text that a Word plan emits and writes it out as JSON.
 * RegisterSourceObservation adds a record and returns its id, counted from 1, or 0 when the plan
 * is sealed or has no tracker; CountSourceTextEmission then counts the uses of that id. The
 * verdict on a record is settled at registration, from its slice, its geometry and the measured
 * font, and is stored as a rejection that is empty for an eligible record.
 * WriteEmittedSourceTextTrace reads the ledger and lists as eligible the records that were emitted
 * exactly once without a rejection.
 */
#include "docx/planning/placement/source_text_emission.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

#include "docx/planning/placement/word_plan.h"
#include "docx/planning/placement/word_plan_report.h"

namespace nxpdf::docx {

namespace {

// Bounds the run's rotation as well as the matrix terms b and c.
constexpr double kUprightTolerance = 1e-8;
// Used for distances between x origins, and also for how far a and -d may differ in a sheared
// matrix.
constexpr double kOriginTolerance = 1e-7;
constexpr const char* kSealedObservationFault = "Cannot register a source observation after the Word plan is sealed";

// The text rendering matrix in page space (y down): an upright run has
// d < 0 and a clean oblique c > 0.
struct GeometryMatrix {
  double a, b, c, d, e, f;
};

// The x axis gives a and b, the y axis c and d, and the origin e and f.
GeometryMatrix MatrixOf(const layout::TextRun::SourceGeometry& geometry) {
  return {geometry.x_axis[0], geometry.x_axis[1], geometry.y_axis[0],
          geometry.y_axis[1], geometry.origin[0], geometry.origin[1]};
}

double OriginX(const layout::TextRun::SourceGeometry& geometry) { return geometry.origin[0]; }
// The height comes from the baseline point, while OriginX reads the origin; the two are separate
// fields of the geometry.
double BaselineOf(const layout::TextRun::SourceGeometry& geometry) { return geometry.baseline_point[1]; }

// Vertical placements do not describe horizontal pen positions, so they are
// never exact for per-glyph emission.
bool IsInexact(const layout::TextRun::SourceGeometry& geometry) { return geometry.vertical; }

// An empty list passes, so callers check the length themselves.
bool AllFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool HasLineBreakOrTab(std::string_view text) {
  return text.find_first_of("\r\n\t") != std::string_view::npos;
}

// Accepts exactly 64 lower-case hex digits, the written form of a SHA-256 digest, which the trace
// lists under `sha256`. Upper-case digits fail.
bool IsLowerHexIdentity(std::string_view identity) {
  return identity.size() == 64 && std::all_of(identity.begin(), identity.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::unique_ptr<SourceTextEmissionTracker> CreateSourceTextEmissionTracker(WordPlan& plan) {
  auto tracker = std::make_unique<SourceTextEmissionTracker>();
  // The tracker keeps a plain pointer and does not own the plan, so the plan has to stay alive and
  // in place for as long as records are added.
  tracker->plan = &plan;
  return tracker;
}

void DestroySourceTextEmissionTracker(std::unique_ptr<SourceTextEmissionTracker>& tracker) { tracker.reset(); }

bool IsUsableSourceGeometry(const layout::TextRun& run, const layout::TextRun::SourceGeometry& geometry) {
  if (!std::isfinite(run.rotation) || std::fabs(run.rotation) > kUprightTolerance) return false;
  const GeometryMatrix m = MatrixOf(geometry);
  if (!std::isfinite(m.b) || !std::isfinite(m.c) || std::fabs(m.b) > kUprightTolerance) return false;
  // Without shear the run is accepted here, and the terms a, d, e and f are not looked at.
  if (std::fabs(m.c) <= kUprightTolerance) return true;
  // A sheared placement is an oblique face drawn by the PDF; Word draws the
  // same only when the run's horizontal scale undoes the shear's stretch.
  if (IsInexact(geometry) || geometry.has_clip_rectangle) return false;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
    if (!std::isfinite(v)) return false;
  }
  // Rules out mirrored placements, and makes sure that d is not zero before the division below.
  if (!(m.a > 0.0) || !(m.d < 0.0) || std::fabs(m.b) > m.a * 0.001) return false;
  const double shear = m.c / -m.d;
  // The last test asks for equal scale on both axes: a = 10, d = -10 and c = 2.5 pass with a shear
  // of 0.25.
  if (shear < 0.1405 || shear > 0.364 || std::fabs(m.a + m.d) > kOriginTolerance) return false;
  const double scale = run.source_horizontal_scale;
  if (!std::isfinite(scale) || scale <= 0.0) return false;
  // A shear of 0.25 lengthens the slanted axis by the square root of 1.0625, about 1.03078, so
  // only a horizontal scale of about 0.97014 is accepted.
  return std::fabs(std::sqrt(1.0 + shear * shear) * scale - 1.0) <= 1e-6;
}

// The first failing check decides the code: 1 for the slice, 2 for the geometry, 3 for inline
// styles. Later checks rely on earlier ones, since the geometry is read only once the slice is
// known to have a source text with one.
SourceTextEmissionClass ClassifySourceTextEmission(const layout::TextRun& run, std::string_view text,
                                                   const layout::SourceTextSlice& slice) {
  SourceTextEmissionClass result;
  const auto* source = slice.source_text.get();
  if (!layout::IsSourceTextSliceMatched(slice) || !slice.located || source == nullptr || !source->geometry ||
      slice.code_point_begin >= slice.code_point_end ||
      slice.code_point_end - slice.code_point_begin != layout::CountUtf8CodePoints(text)) {
    result.code = 1;
    return result;
  }
  const auto& geometry = *source->geometry;
  // The source text must have as many code points as glyphs, and an offset for each, because the
  // slice's code point range is used to pick glyph offsets. Text whose glyphs stand for several
  // characters, such as a ligature, therefore fails.
  if (geometry.actual_text || IsInexact(geometry) ||
      layout::CountUtf8CodePoints(source->text) != geometry.glyph_count ||
      geometry.glyph_offsets.size() != geometry.glyph_count || geometry.glyph_count < slice.code_point_end ||
      !std::isfinite(OriginX(geometry)) || !std::isfinite(BaselineOf(geometry)) ||
      !AllFinite(geometry.glyph_offsets) || !IsUsableSourceGeometry(run, geometry)) {
    result.code = 2;
    return result;
  }
  if (!run.rich_text_spans.empty()) {
    result.code = 3;
    return result;
  }
  // Code 0 does not yet make the text eligible; RecordSourceTextEmission still has to settle the
  // target font.
  return result;
}

bool IsEmissionEligible(const SourceTextEmissionClass& emission_class) {
  return emission_class.code == 0 && emission_class.proven_scalar_target_font;
}

// The names end up in the trace, where they also serve as keys of the skipped counts. An empty
// name means eligible, and code 1 shares the default branch with any unknown code.
const char* DescribeEmissionRejection(const SourceTextEmissionClass& emission_class) {
  switch (emission_class.code) {
    case 0:
      return emission_class.proven_scalar_target_font ? "" : "unproven_scalar_target_font";
    case 2:
      return "unsupported_source_geometry";
    case 3:
      return "unproven_inline_styles";
    default:
      return "unverified_source_range";
  }
}

bool IsUsableProfileAdvances(const TextRunMeasurement& measurement, std::uint64_t scalar_count,
                             const std::optional<WordFontContext>& context) {
  // Measured advances count only when tied to an identified font; a missing context ends the check
  // before it is read.
  if (!context || !IsLowerHexIdentity(context->font_identity)) return false;
  if (measurement.method != MeasureMethod::kPerCharacter || measurement.face_source == 0 || measurement.status != MeasureStatus::kMeasured) return false;
  // One advance for each scalar, so that a glyph position can be told for every character.
  if (measurement.advances.size() != scalar_count) return false;
  return std::all_of(measurement.advances.begin(), measurement.advances.end(),
                     [](double advance) { return std::isfinite(advance) && advance >= 0.0; });
}

// Recognises a run emitted whole from a span with actual text. ClassifySourceTextEmission rejects
// such spans for placement by glyph, so this is a separate and strict test: the slice, the source
// text and the run must all hold the same complete text.
bool MatchesWholeActualTextSpan(const layout::TextRun& run, std::string_view text,
                                const layout::SourceTextSlice& slice) {
  const auto& geometry = run.source_geometry;
  if (!geometry || !geometry->actual_text || IsInexact(*geometry) || geometry->has_clip_rectangle) {
    return false;
  }
  const auto* source = slice.source_text.get();
  if (slice.match != layout::SourceTextMatch::Exact || !slice.located || source == nullptr ||
      source->geometry != geometry) {
    return false;
  }
  if (text != source->text || text != run.text) return false;
  // The slice has to cover the source text from its first code point to its last; part of a span
  // does not count.
  if (slice.code_point_begin != 0 || slice.code_point_end != layout::CountUtf8CodePoints(text)) return false;
  if (text.empty() || HasLineBreakOrTab(text) || !run.rich_text_spans.empty()) return false;
  const double origins[] = {run.left, OriginX(*geometry), source->left};
  for (double x : origins) {
    if (!std::isfinite(x)) return false;
  }
  // All three pairs are compared, because two origins on either side of the third could each be
  // within 1e-7 of it and still lie 2e-7 apart.
  if (std::fabs(origins[0] - origins[1]) > kOriginTolerance || std::fabs(origins[0] - origins[2]) > kOriginTolerance ||
      std::fabs(origins[1] - origins[2]) > kOriginTolerance) {
    return false;
  }
  return IsUsableSourceGeometry(run, *geometry);
}

// Narrows a verdict to part of its slice without measuring again. A rejected parent is returned
// unchanged, and an accepted one keeps its font verdict unless the part does not fit, which gives
// code 1.
SourceTextEmissionClass CheckEmissionSubrange(const SourceTextEmissionClass& emission_class,
                                              const layout::SourceTextSlice& parent,
                                              const layout::SourceTextSlice& sub, std::uint64_t scalar_count) {
  if (emission_class.code != 0) return emission_class;
  SourceTextEmissionClass result = emission_class;
  // The part must come from the very same source text and lie inside the parent. For a parent of 3
  // to 10, a part of 4 to 7 with three scalars is kept, while 2 to 7 is not.
  const bool kept = layout::IsSourceTextSliceMatched(sub) && sub.located && sub.source_text &&
                    sub.source_text == parent.source_text && sub.code_point_begin >= parent.code_point_begin &&
                    sub.code_point_end <= parent.code_point_end && sub.code_point_begin < sub.code_point_end &&
                    sub.code_point_end - sub.code_point_begin == scalar_count;
  if (!kept) result.code = 1;
  return result;
}

std::uint64_t RecordSourceTextEmission(SourceTextEmissionTracker& tracker, const layout::TextRun& run,
                                       std::string_view text, const layout::SourceTextSlice& slice,
                                       std::optional<bool> complex_override) {
  SourceTextEmissionRecord record;
  record.source_slice = slice;
  record.emitted_text = std::string(text);
  // Settled apart from the class, so a record can be a whole span and carry a rejection as well.
  record.whole_actual_text_span = MatchesWholeActualTextSpan(run, text, slice);
  SourceTextEmissionClass emission_class = ClassifySourceTextEmission(run, text, slice);
  // The font is measured only for text that passed the other checks; otherwise the record is left
  // without a target font.
  if (emission_class.code == 0 && tracker.plan != nullptr) {
    GlyphMetricsCache& cache = MetricsCacheOf(*tracker.plan);
    const TextRunMeasurement measurement = MeasureTextRun(cache, run, text);
    record.target_font = BuildWordFontContext(cache, run, ComplexOverrideBits(complex_override));
    emission_class.proven_scalar_target_font =
        IsUsableProfileAdvances(measurement, layout::CountUtf8CodePoints(text), record.target_font);
  }
  record.rejection = DescribeEmissionRejection(emission_class);
  tracker.records.push_back(std::move(record));
  // The size after the push is the id of the new record counted from 1, which leaves 0 free to
  // mean that nothing was recorded.
  return tracker.records.size();
}

std::uint64_t RegisterSourceObservation(WordPlan& plan, const layout::TextRun& run, std::string_view text,
                                        const layout::SourceTextSlice& slice,
                                        std::optional<bool> complex_override) {
  // Checked before the tracker, so an attempt after sealing is refused with the message even when
  // the plan tracks nothing.
  if (RefuseRecordAfterSeal(plan, kSealedObservationFault)) return 0;
  if (!plan.emission_tracker) return 0;
  return RecordSourceTextEmission(*plan.emission_tracker, run, text, slice, complex_override);
}

std::uint64_t RegisterSourceObservation(WordPlan& plan, const layout::TextRun& run, std::string_view text,
                                        std::optional<bool> complex_override) {
  if (RefuseRecordAfterSeal(plan, kSealedObservationFault)) return 0;
  if (!plan.emission_tracker) return 0;
  // Finds the slice itself by matching the text against the run, for callers that have none at
  // hand.
  return RecordSourceTextEmission(*plan.emission_tracker, run, text, layout::SliceSourceText(run, text),
                                  complex_override);
}

void CountSourceTextEmission(WordPlan& plan, std::uint64_t source_record_id) {
  // Id 0 is what registration returns when it records nothing, so callers can pass it on without a
  // check.
  if (!plan.emission_tracker || source_record_id == 0) return;
  auto& tracker = *plan.emission_tracker;
  if (source_record_id <= tracker.records.size()) {
    ++tracker.records[source_record_id - 1].emitted;
  } else {
    // An id beyond the ledger is counted rather than dropped, and the count appears in the trace.
    ++tracker.invalid_consumptions;
  }
}

core::Result<std::string> GetEmittedSourceTextTrace(const WordPlan& plan) {
  // A plan without a tracker gives a successful empty string, not an error and not an empty JSON
  // object.
  if (!plan.emission_tracker) return core::MakeValueResult(std::string());
  return WriteEmittedSourceTextTrace(*plan.emission_tracker);
}

// ---------------------------------------------------------------------------
// The trace

namespace {

void WriteNumbers(std::ostream& out, const std::vector<double>& values) {
  out << '[';
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out << ',';
    WriteJsonNumber(out, values[k]);
  }
  out << ']';
}

}  // namespace

core::Result<std::string> WriteEmittedSourceTextTrace(const SourceTextEmissionTracker& tracker) {
  const auto& records = tracker.records;
  std::uint64_t emitted = 0;
  std::uint64_t multiply = 0;
  std::map<std::string, std::uint64_t> skipped;
  std::vector<std::uint64_t> eligible;  // 0-based record indexes
  // Points into the records, which must stay unchanged until the rows are written.
  std::vector<const WordFontContext*> fonts;
  std::map<WordFontContext, std::uint64_t, WordFontContextKeyLess> font_index;
  std::vector<std::uint64_t> eligible_font;
  for (std::uint64_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i];
    if (record.emitted >= 1) ++emitted;
    if (record.emitted >= 2) ++multiply;
    // Records never emitted, or emitted more than once, are neither eligible nor skipped. With
    // counts 0, 1, 1 and 3 and a rejection on one of the middle two, the trace gives 4 planned, 3
    // emitted, 1 not emitted, 1 multiply emitted, 1 skipped and 1 eligible.
    if (record.emitted != 1) continue;
    if (!record.rejection.empty()) {
      ++skipped[record.rejection];
      continue;
    }
    if (!record.target_font) {
      // Fails the whole trace before the empty target font would be read below.
      return core::MakeErrorResult(core::Internal, "An eligible source-text emission has no target font");
    }
    eligible.push_back(i);
    // A font already known keeps its first index and is not added again, so fonts are numbered in
    // order of first use: A, B, A gives 0, 1, 0.
    const auto [found, added] = font_index.emplace(*record.target_font, fonts.size());
    if (added) fonts.push_back(&*record.target_font);
    eligible_font.push_back(found->second);
  }

  std::ostringstream out;
  // The classic locale keeps digit grouping and decimal commas out of the numbers, either of which
  // would break the JSON.
  out.imbue(std::locale::classic());
  // Seventeen significant digits are enough for a double to be read back unchanged.
  out.precision(17);
  out << std::boolalpha;
  out << "{\"schema\":1,\"domain\":\"emitted_source_text\",\"planned\":" << records.size()
      << ",\"emitted\":" << emitted << ",\"eligible\":" << eligible.size()
      << ",\"not_emitted\":" << records.size() - emitted << ",\"multiply_emitted\":" << multiply
      << ",\"invalid_consumptions\":" << tracker.invalid_consumptions << ",\"skipped\":{";
  bool first = true;
  for (const auto& [reason, count] : skipped) {
    if (!first) out << ',';
    first = false;
    WriteJsonString(out, reason);
    out << ':' << count;
  }
  out << "},";
  WriteJsonColumns(out, "target_font_columns",
                   {"sha256", "bold", "italic", "half_points", "language", "complex_properties"});
  out << ",\"target_fonts\":";
  WriteFontContextRows(out, fonts);
  out << ',';

  WriteJsonColumns(out, "source_record_columns",
                   {"record", "source_page", "source_operation", "source_scalar_begin", "source_scalar_end", "font",
                    "source_baseline", "source_x_origins"});
  out << ",\"source_records\":[";
  SourceOperationMap operations;
  for (std::size_t k = 0; k < eligible.size(); ++k) {
    const auto& record = records[eligible[k]];
    const auto& slice = record.source_slice;
    const auto& source = *slice.source_text;  // eligible records have a source text with geometry
    const auto& geometry = *source.geometry;
    if (k > 0) out << ',';
    // The values have to follow the order of the columns named above. Record and page are written
    // counting from 1, while the operation, the scalar range and the font index go out as stored.
    out << '[' << eligible[k] + 1 << ',' << source.page_index + 1 << ',' << source.operation << ','
        << slice.code_point_begin << ',' << slice.code_point_end << ',' << eligible_font[k] << ',';
    WriteJsonNumber(out, BaselineOf(geometry));
    out << ',';
    WriteSourceXOrigins(out, geometry, slice.code_point_begin, slice.code_point_end);
    out << ']';
    // Many records can share one operation, so each operation is entered once. The map holds a
    // pointer to the source text that the record's slice keeps alive.
    operations.emplace(std::pair{source.page_index, source.operation}, &source);
  }
  out << "],";

  WriteJsonColumns(out, "source_operation_columns",
                   {"source_page", "source_operation", "source_text", "source_origin", "source_x_origins",
                    "source_font_family"});
  out << ",\"source_operations\":";
  WriteSourceOperationRows(out, operations);
  out << ',';

  WriteJsonColumns(out, "emission_trace_columns",
                   {"record", "source_page", "source_operation", "emitted_text", "source_scalar_begin",
                    "source_scalar_end", "range_verified", "origin_scope", "rejection", "consumed"});
  out << ",\"emission_trace\":[";
  SourceOperationMap trace_sources;
  // Unlike the list of source records, this one covers the whole ledger, with rejected and unused
  // records included.
  for (std::uint64_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i];
    const auto& slice = record.source_slice;
    if (i > 0) out << ',';
    out << '[' << i + 1 << ',';
    if (slice.source_text) {
      out << slice.source_text->page_index + 1 << ',' << slice.source_text->operation << ',';
      trace_sources.emplace(std::pair{slice.source_text->page_index, slice.source_text->operation},
                            slice.source_text.get());
    } else {
      // Keeps the two columns filled, so that later values stay under their names.
      out << "null,null,";
    }
    WriteJsonString(out, record.emitted_text);
    // The whole-span mark is tested before the rejection, so a span with actual text shows
    // `whole_actual_text_span` here even though its rejection follows in the next column.
    out << ',' << slice.code_point_begin << ',' << slice.code_point_end << ',' << (slice.located ? 1 : 0) << ",\""
        << (record.whole_actual_text_span ? "whole_actual_text_span"
            : record.rejection.empty()    ? "scalar"
                                          : "unverified")
        << "\",";
    WriteJsonString(out, record.rejection);
    out << ',' << record.emitted << ']';
  }
  out << "],";

  WriteJsonColumns(out, "trace_source_columns",
                   {"source_page", "source_operation", "source_text", "source_origin", "actual_text",
                    "raw_glyph_origin_offsets", "source_font_family"});
  out << ",\"trace_sources\":[";
  first = true;
  for (const auto& [key, source] : trace_sources) {
    if (!first) out << ',';
    first = false;
    out << '[' << key.first + 1 << ',' << key.second << ',';
    WriteJsonString(out, source->text);
    out << ',';
    if (source->geometry) {
      const auto& geometry = *source->geometry;
      out << '[';
      WriteJsonNumber(out, OriginX(geometry));
      out << ',';
      WriteJsonNumber(out, BaselineOf(geometry));
      out << "]," << (geometry.actual_text ? 1 : 0) << ',';
      WriteNumbers(out, geometry.glyph_offsets);
    } else {
      // Fills the three columns for origin, actual text and glyph offsets when the source has no
      // geometry.
      out << "null,null,[]";
    }
    out << ',';
    WriteJsonString(out, source->font_family);
    out << ']';
  }
  out << "]}";
  return core::MakeValueResult(out.str());
}

}  // namespace nxpdf::docx
