/*
 * Serializes a converted document's layout, flow plans and constraint counters into one JSON text,
 * and gives nothing back if that text outgrows a byte limit. BuildConversionReport sets up a
 * stream over LimitedTextBuffer, writes the document-level members, then has WritePage gather one
 * PageView per page for the region, plan and flow writers, and ends with the document's stories.
 * The JSON is put together by hand, so the writers depend on call order: some begin with a comma
 * and continue an object their caller has open, others leave the comma or the closing brace to the
 * caller. They return no errors; failure shows in the stream's state.
 */
#include "core/conversion_report.h"

#include <algorithm>
#include <array>
#include <locale>
#include <ostream>
#include <set>
#include <span>
#include <streambuf>
#include <tuple>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/measure/run_segments.h"
#include "docx/measure/word_spacing.h"
#include "docx/planning/feedback/word_feedback.h"
#include "docx/planning/metrics/glyph_metrics.h"
#include "docx/planning/natural/flow_placements.h"
#include "docx/planning/natural/natural_text_context.h"
#include "docx/planning/placement/flow_occupancy.h"
#include "docx/planning/placement/page_natural_flow.h"
#include "docx/planning/placement/planner_font_queries.h"
#include "layout/analysis/text_lines.h"

// The complete declarations of the Word preparation records the run entries
// compare.
#include "docx/fonts/painted_faces.h"
#include "docx/planning/font_passes/optical_cells.h"
#include "docx/planning/font_passes/run_font_verdicts.h"

namespace nxpdf::pdf_to_docx {

namespace {

using docx::WriteJsonString;

// The report's text, counted while it is written: a report takes about 150
// bytes a glyph, so a large document must not be allowed to hold it whole
// before it is measured. Past the limit the buffer refuses every write, the
// stream goes bad and the writers stop early.
class LimitedTextBuffer final : public std::streambuf {
 public:
  // Reset hands the whole of chunk_ to the stream as its put area, so characters are stored there
  // directly and overflow runs only when the chunk is full.
  explicit LimitedTextBuffer(std::uint64_t limit) : limit_(limit) { Reset(); }

  // Once true it stays true. It covers only what has been flushed, so ask after the final flush.
  bool exceeded() const { return exceeded_; }
  // Returns the flushed characters only; whatever still sits in chunk_ is not included, so the
  // stream has to be flushed first. The text is moved out.
  std::string Take() { return std::move(text_); }

 protected:
  // Runs when the chunk is full. A successful Flush leaves the put area empty, so there is room to
  // store c itself. An eof argument carries no character and asks only for the flush; not_eof then
  // turns it into a value that does not read as failure. Returning eof makes the stream set its
  // bad bit, after which its inserters write nothing more.
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // Reached through the stream's flush; -1 turns into the stream's bad bit.
  int sync() override { return Flush() ? 0 : -1; }

 private:
  void Reset() { setp(chunk_.data(), chunk_.data() + chunk_.size()); }
  // Moves the pending characters from the chunk to text_, or drops them and refuses. With a limit
  // of 20000 the first full chunk of 16384 fits and leaves 3616; a second full chunk is larger
  // than that and is refused. A total exactly equal to the limit still passes.
  bool Flush() {
    const auto pending = static_cast<std::uint64_t>(pptr() - pbase());
    // The subtraction cannot wrap, because text_ never grows past limit_, while adding pending to
    // the size could overflow for a huge limit. exceeded_ is tested first so that a short chunk
    // arriving after a refused long one is not appended, which would leave a gap in the text.
    if (exceeded_ || pending > limit_ - text_.size()) {
      exceeded_ = true;
      Reset();
      return false;
    }
    text_.append(pbase(), pptr());
    Reset();
    return true;
  }

  // The limit is checked once per chunk, so a writer can produce up to about 16384 characters too
  // many before the stream goes bad.
  std::array<char, 16384> chunk_{};
  std::string text_;  // never longer than limit_
  std::uint64_t limit_;
  bool exceeded_ = false;
};

// An empty span gives "[]".
void WriteNumbers(std::ostream& out, std::span<const double> values) {
  out << '[';
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out << ',';
    WriteJsonNumber(out, values[k]);
  }
  out << ']';
}

// The order is left, top, width, height; the last two are sizes and not the opposite corner.
void WriteBox(std::ostream& out, double x, double y, double width, double height) {
  const std::array<double, 4> box{x, y, width, height};
  WriteNumbers(out, box);
}

// The values are streamed as they are, so an element type of one byte would come out as characters
// instead of numbers.
template <typename Integer>
void WriteIntegers(std::ostream& out, const std::vector<Integer>& values) {
  out << '[';
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out << ',';
    out << values[k];
  }
  out << ']';
}

// Pages count from 0 in the key and from 1 in the report; the other two parts go out unchanged.
// Page 0, operation 12, scalar 3 becomes [1,12,3].
void WriteKey(std::ostream& out, const docx::SourceLineKey& key) {
  out << '[' << key.page + 1 << ',' << key.operation << ',' << key.scalar_begin << ']';
}

// A key set, or the keys of a key map, in key order.
template <typename Keys>
void WriteKeys(std::ostream& out, const Keys& keys) {
  // Sets and maps offer no index to test, so a flag decides on the comma. KeyOf lets the same loop
  // take a set's entry, which is a key, and a map's entry, which is a key with its value.
  out << '[';
  bool first = true;
  for (const auto& entry : keys) {
    if (!first) out << ',';
    first = false;
    WriteKey(out, docx::KeyOf(entry));
  }
  out << ']';
}

// Two lowercase digits a byte, high half first: 0x3F becomes 3f. Hex digits need no escaping,
// whereas arbitrary bytes need not form the valid UTF-8 that a JSON string requires.
void WriteHex(std::ostream& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.put('"');
  for (const std::uint8_t byte : bytes) {
    out.put(kHex[byte >> 4]);
    out.put(kHex[byte & 0x0F]);
  }
  out.put('"');
}

// --- Run entries -----------------------------------------------------------

void WritePaintedFaceContract(std::ostream& out, const layout::TextRun& run) {
  // Compares what the painted face recorded with the run's present state, one flag a property, so
  // a false shows which property has changed since. The pointer is dereferenced untested: WriteRun
  // calls this only when painted_face is set.
  const docx::WordPaintedFace& face = *docx::WordState(run).painted_face;
  // An advance missing on either side counts as a difference, even when both are missing. The two
  // values must be exactly equal; there is no tolerance.
  const bool space_same = face.has_space_advance && docx::WordState(run).word_space_advance.has_value() &&
                          face.space_advance == *docx::WordState(run).word_space_advance;
  // The flags go out as true and false only because the stream has boolalpha set. target_advances
  // is compared as a pointer, so equal numbers held in another table do not count as the same, and
  // two null pointers give false.
  out << "{\"source_geometry_same\":" << (face.source_geometry == run.source_geometry)
      << ",\"source_text_same\":" << (face.source_text == run.source_text)
      << ",\"target_family_same\":" << (face.target_family == run.font_family)
      << ",\"text_same\":" << (face.text == run.text) << ",\"size_same\":" << (face.size == run.font_size)
      << ",\"horizontal_scale_same\":" << (face.horizontal_scale == run.source_horizontal_scale)
      << ",\"style_same\":" << (face.bold == run.bold && face.italic == run.italic) << ",\"target_advances_same\":"
      << (face.target_advances != nullptr && face.target_advances == docx::WordState(run).target_advances)
      << ",\"space_advance_same\":" << space_same
      << ",\"vertical_reflection_applied\":" << docx::WordState(run).vertical_reflection << '}';
}

// Several JSON names differ from the fields behind them: font_family holds pdf_font_name and
// decoded_bytes_hex holds source_bytes.
void WriteGlyphSequence(std::ostream& out, const layout::TextRun::SourceGlyphSequence& sequence) {
  out << "{\"font_resource\":";
  WriteJsonString(out, sequence.font_resource_name);
  out << ",\"font_family\":";
  WriteJsonString(out, sequence.pdf_font_name);
  // A sequence without a font program reports 0 bytes, the same as an empty program would.
  out << ",\"embedded_program_bytes\":" << (sequence.font_program ? sequence.font_program->size() : 0)
      << ",\"vertical\":" << sequence.vertical << ",\"decoded_bytes_hex\":";
  WriteHex(out, sequence.source_bytes);
  out << ",\"glyphs\":[";
  for (std::size_t g = 0; g < sequence.glyphs.size(); ++g) {
    const layout::SourceGlyph& glyph = sequence.glyphs[g];
    if (g > 0) out << ',';
    // cid_exact is filled from exact_metrics and unicode_exact from exact_unicode; the two are
    // independent, so a glyph can be exact in one and not in the other.
    out << "{\"code\":" << glyph.code << ",\"cid\":" << glyph.cid << ",\"byte_begin\":" << glyph.byte_offset
        << ",\"byte_count\":" << glyph.byte_length << ",\"cid_exact\":" << glyph.exact_metrics
        << ",\"unicode_exact\":" << glyph.exact_unicode << ",\"unicode\":";
    WriteJsonString(out, glyph.unicode);
    out << ",\"origin\":";
    WriteNumbers(out, std::array<double, 2>{glyph.x, glyph.y});
    out << ",\"pen_advance\":";
    WriteNumbers(out, std::array<double, 2>{glyph.dx, glyph.dy});
    out << '}';
  }
  out << "]}";
}

// Adds the members glyph_evidence and source to the run object that WriteRun has open, which is
// why the text begins with a comma.
void WriteSourceGeometry(std::ostream& out, const layout::TextRun::SourceGeometry& geometry) {
  out << ",\"glyph_evidence\":{\"schema\":1,\"offset_scope\":\"decoded_string_partition\","
         "\"gid_status\":\"not_captured\",\"sequences\":[";
  for (std::size_t s = 0; s < geometry.glyph_sequences.size(); ++s) {
    if (s > 0) out << ',';
    // The entries are dereferenced without a test, so the list must hold no null sequence.
    WriteGlyphSequence(out, *geometry.glyph_sequences[s]);
  }
  out << "]},\"source\":{\"origin\":";
  WriteNumbers(out, geometry.origin);
  // The text rendering matrix in the report's page space (y down): the
  // geometry keeps its axes there, and the origin is its translation.
  out << ",\"matrix\":";
  // Six numbers: the x axis, the y axis, then the origin. Axes (12, 0) and (0, -12) with the
  // origin at (72, 100) give [12,0,0,-12,72,100]. The last two numbers therefore repeat the origin
  // member above.
  WriteNumbers(out, std::array<double, 6>{geometry.x_axis[0], geometry.x_axis[1], geometry.y_axis[0],
                                          geometry.y_axis[1], geometry.origin[0], geometry.origin[1]});
  // Three different widths of the same run: visible_advance is the extent, nominal_advance the sum
  // of the glyph widths, and pen_advance the advance. They are kept apart because they need not
  // agree.
  docx::WriteJsonNumberMember(out, "visible_advance", geometry.extent);
  docx::WriteJsonNumberMember(out, "nominal_advance", geometry.glyph_width_sum);
  docx::WriteJsonNumberMember(out, "pen_advance", geometry.advance);
  // Written only when the geometry has a value, so an absent member means that none is known and
  // is not the same as a spacing of 0.
  if (geometry.character_spacing) {
    docx::WriteJsonNumberMember(out, "uniform_character_spacing", *geometry.character_spacing);
  }
  // The glyph count goes with the last glyph's width: without that width the count is left out
  // too, even if it is not zero.
  if (geometry.last_glyph_width) {
    docx::WriteJsonNumberMember(out, "last_glyph_advance", *geometry.last_glyph_width);
    out << ",\"mapped_glyph_count\":" << geometry.glyph_count;
  }
  // A missing clip_bounds is the only sign that there is no clip rectangle, while the glyph bounds
  // further down have a flag that is always written.
  if (geometry.has_clip_rectangle) {
    out << ",\"clip_bounds\":";
    WriteNumbers(out, geometry.clip_rectangle);
  }
  out << ",\"actual_text\":" << geometry.actual_text
      << ",\"glyph_bounds_available\":" << geometry.has_ink_box;
  if (geometry.has_ink_box) {
    out << ",\"glyph_bounds\":";
    WriteNumbers(out, geometry.ink_box);
  }
  out << '}';
}

// Writes one run as a complete object. The optional parts at the end are left out when the run
// lacks them, so a reader must test for their presence.
void WriteRun(std::ostream& out, const layout::TextRun& run) {
  // utf8_bytes is the length of the string in bytes, not in characters: a single "é" counts as 2.
  out << "{\"paint_order\":" << run.paint_order << ",\"utf8_bytes\":" << run.text.size() << ",\"box\":";
  WriteBox(out, run.left, run.top, run.width, run.height);
  docx::WriteJsonNumberMember(out, "baseline_y", layout::RunBaseline(run));
  // The baseline above comes from RunBaseline for any run; this second one appears only when the
  // run carries an explicit baseline, so the two can be compared.
  if (run.explicit_baseline) {
    docx::WriteJsonNumberMember(out, "physical_line_baseline_y", *run.explicit_baseline);
  }
  docx::WriteJsonNumberMember(out, "font_size", run.font_size);
  docx::WriteJsonNumberMember(out, "source_horizontal_scale", run.source_horizontal_scale);
  // word_font_substituted reports word_font_settled. The flags for the painted face and the
  // optical cell say only whether the record exists, while the two between them are worked out by
  // calls at the time of writing and so describe the run as it is now.
  out << ",\"word_font_substituted\":" << docx::WordState(run).word_font_settled
      << ",\"word_painted_face_bound\":" << (docx::WordState(run).painted_face != nullptr)
      << ",\"measured_painted_source_face\":" << docx::IsTargetAdvanceBindingCurrent(run)
      << ",\"paired_target_advances\":" << docx::VerifyRunTargetAdvances(run, true)
      << ",\"word_optical_cell\":" << (docx::WordState(run).optical_cell != nullptr);
  if (docx::WordState(run).painted_face) {
    out << ",\"painted_face_contract\":";
    WritePaintedFaceContract(out, run);
  }
  if (docx::WordState(run).word_glyph_ink_em) {
    out << ",\"word_glyph_ink_em\":";
    WriteNumbers(out, *docx::WordState(run).word_glyph_ink_em);
  }
  // True when an ascent fraction can be computed from the run's ascent and descent; the fraction
  // itself is not written.
  out << ",\"word_font_metrics_available\":"
      << docx::ComputeAscentFraction(run.font_metrics.ascent, run.font_metrics.descent).has_value();
  // The text comes from the source copy and not from run.text, and its byte count can differ from
  // the one at the head of the run. font_family_changed is true once the run's present family
  // differs from the family recorded with the source.
  if (run.source_text) {
    const layout::TextRun::SourceText& source = *run.source_text;
    out << ",\"source_text_identity\":{\"page\":" << source.page_index + 1 << ",\"operation\":" << source.operation
        << ",\"utf8_bytes\":" << source.text.size()
        << ",\"font_family_changed\":" << (source.font_family != run.font_family) << ",\"text\":";
    WriteJsonString(out, source.text);
    out << '}';
  }
  out << ",\"semantic_path\":[";
  for (std::size_t k = 0; k < run.semantic_path.size(); ++k) {
    if (k > 0) out << ',';
    WriteJsonString(out, run.semantic_path[k].structure_type);
  }
  out << ']';
  // Has to come after a finished member and before the closing brace, since its output starts with
  // a comma.
  if (run.source_geometry) WriteSourceGeometry(out, *run.source_geometry);
  out << '}';
}

// Takes a span so that a whole paragraph, a table cell and the single loose run of a text region
// can share it.
void WriteRuns(std::ostream& out, std::span<const layout::TextRun> runs) {
  out << '[';
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (k > 0) out << ',';
    WriteRun(out, runs[k]);
  }
  out << ']';
}

// --- Page entries ----------------------------------------------------------

// What one page entry reads, found once per page.
struct PageView {
  // Counts from 0; WritePage adds 1 for the report.
  std::uint64_t index = 0;
  // The view owns none of the layout: the page, the plan, the bands and the family names in
  // embedded_faces refer into the document, which must outlive the view and stay unchanged while
  // it is used.
  const layout::Page& page;
  const docx::PageFlowPlan* plan = nullptr;        // none past the document's plans
  const docx::PageRunBands* bands = nullptr;       // none past the document's bands
  std::set<std::tuple<std::string_view, bool, bool>> embedded_faces;  // family, bold, italic with a program
};

// The plan's reason for element `index` of a list; the unplanned reason when
// the page has no plan or the plan gives the element none.
std::string_view ReasonOf(const docx::PageFlowPlan* plan, const std::vector<std::string> docx::PageFlowPlan::*list,
                          std::size_t index, std::string_view unplanned) {
  // An empty reason is a real answer and means that the element is placed natively; it differs
  // from having no entry. With five reasons, index 4 returns the plan's text and index 5 returns
  // the unplanned reason. The member pointer lets paragraphs, loose texts and tables share this
  // lookup. The plan's enabled flag plays no part here.
  if (plan == nullptr || index >= (plan->*list).size()) return unplanned;
  return (plan->*list)[index];
}

// Leaves the region's object open so that the caller can add members of its own; the caller must
// write the closing brace. kind goes out without escaping and has to be a plain word.
void WriteRegionHead(std::ostream& out, const char* kind, std::size_t index, std::string_view reason,
                     std::uint64_t paint_order, double x, double y, double width, double height) {
  // The mode is derived from the reason alone: empty gives "native", any text gives "positioned".
  out << "{\"kind\":\"" << kind << "\",\"index\":" << index << ",\"mode\":\""
      << (reason.empty() ? "native" : "positioned") << "\",\"reason\":";
  WriteJsonString(out, reason);
  out << ",\"paint_order\":" << paint_order << ",\"box\":";
  WriteBox(out, x, y, width, height);
}

// Whether the plan places the paragraph natively.
bool IsNativeParagraph(const PageView& view, std::size_t index) {
  // The tests before the lookup guard it: a missing plan, a disabled plan or an index past the
  // list gives false, and the list is not read.
  return view.plan != nullptr && view.plan->enabled && index < view.plan->paragraphReasons.size() &&
         view.plan->paragraphReasons[index].empty();
}

// Continues the paragraph region that WriteParagraphRegion has open, and looks at the paragraph's
// own runs only, not at its label runs.
void WritePhysicalLines(std::ostream& out, const PageView& view, const layout::Paragraph& paragraph,
                        std::size_t index) {
  docx::WriteJsonNumberMember(out, "word_line_spacing", docx::MeasureParagraphLinePitch(paragraph));
  // Each line is a half-open range of indexes into paragraph.runs, so the runs must not be
  // reordered between this split and the loop below.
  const std::vector<layout::PhysicalLine> lines = layout::SplitRunsIntoLines(paragraph.runs);
  // The positioned box is measured only for a paragraph that has lines and is not placed natively;
  // for the others both members are absent.
  if (!lines.empty() && !IsNativeParagraph(view, index)) {
    const docx::ParagraphWordBox box = docx::MeasureParagraphWordBox(paragraph);
    out << ",\"independent_glyph_containers\":" << docx::DetectOverlappingRunGlyphs(paragraph)
        << ",\"positioned_word_box\":";
    WriteBox(out, box.x, box.top, box.width, box.height);
  }
  out << ",\"physical_lines\":[";
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A line with first 3 and end 5 covers the two runs 3 and 4. The calls to front() below need
    // at least one run in a line.
    const std::span<const layout::TextRun> runs =
        std::span<const layout::TextRun>(paragraph.runs).subspan(lines[k].first, lines[k].end - lines[k].first);
    if (k > 0) out << ',';
    // Both edges start at the first run's left and widen from there, because runs need not be
    // sorted by position. Runs at 72 with width 30 and at 110 with width 20 give left 72 and right
    // 130.
    double left = runs.front().left;
    double right = runs.front().left;
    std::uint64_t embedded = 0;
    for (const layout::TextRun& run : runs) {
      left = std::min(left, run.left);
      right = std::max(right, run.left + run.width);
      // Counts runs whose present family, bold and italic all match one font of this page that has
      // a program. A family embedded only in its regular style does not count for a bold run.
      if (view.embedded_faces.contains({run.font_family, run.bold, run.italic})) ++embedded;
    }
    out << "{\"source_baseline\":";
    // The first run's baseline stands for the whole line; later runs with another baseline do not
    // change it.
    WriteJsonNumber(out, layout::EffectiveBaseline(runs.front()));
    docx::WriteJsonNumberMember(out, "source_left", left);
    docx::WriteJsonNumberMember(out, "source_right", right);
    out << ",\"run_count\":" << runs.size() << ",\"embedded_target_font_runs\":" << embedded << '}';
  }
  out << ']';
}

// The region's head, its runs and its inline pictures come first; the line measurements follow and
// are derived from those same runs.
void WriteParagraphRegion(std::ostream& out, const PageView& view, std::size_t index) {
  const layout::Paragraph& paragraph = view.page.paragraphs[index];
  WriteRegionHead(out, "paragraph", index,
                  ReasonOf(view.plan, &docx::PageFlowPlan::paragraphReasons, index, "unplanned_paragraph"),
                  paragraph.paint_order, paragraph.left, paragraph.top, paragraph.width, paragraph.height);
  out << ",\"semantic_order\":" << paragraph.structure_order << ",\"runs\":";
  WriteRuns(out, paragraph.runs);
  out << ",\"label_runs\":";
  WriteRuns(out, paragraph.label_runs);
  out << ",\"inline_graphics\":[";
  bool first = true;
  for (const layout::InlineObject& object : paragraph.inline_objects) {
    // Objects without an image are skipped, so the comma depends on what was written and not on
    // the position in the list.
    if (!object.image) continue;
    if (!first) out << ',';
    first = false;
    const layout::Image& image = *object.image;
    out << "{\"before_run_paint_order\":" << object.before_run_paint_order
        << ",\"after_run_paint_order\":" << object.after_run_paint_order
        << ",\"source_paint_order\":" << image.paint_order << ",\"box\":";
    WriteBox(out, image.left, image.top, image.width, image.height);
    docx::WriteJsonNumberMember(out, "baseline", object.baseline);
    out << '}';
  }
  out << ']';
  // Its output starts with a comma and closes no region, so it has to stay between the last member
  // and the brace.
  WritePhysicalLines(out, view, paragraph, index);
  out << '}';
}

// Regions are grouped by kind: paragraphs, loose texts, tables, shapes, images. That is not the
// painting order, which a reader has to restore from paint_order. The index in a region counts
// within its kind, so a paragraph and an image can both have index 0.
void WriteRegions(std::ostream& out, const PageView& view) {
  const layout::Page& page = view.page;
  out << "\"regions\":[";
  bool first = true;
  // One flag serves the five loops, so the comma is right even when some kinds are missing from
  // the page. Call it once before each region.
  const auto next = [&] {
    if (!first) out << ',';
    first = false;
  };
  for (std::size_t k = 0; k < page.paragraphs.size(); ++k) {
    next();
    WriteParagraphRegion(out, view, k);
  }
  for (std::size_t k = 0; k < page.text_runs.size(); ++k) {
    const layout::TextRun& run = page.text_runs[k];
    next();
    WriteRegionHead(out, "text", k, ReasonOf(view.plan, &docx::PageFlowPlan::textReasons, k, "unplanned_text"),
                    run.paint_order, run.left, run.top, run.width, run.height);
    out << ",\"runs\":";
    // Views the run in place as a list of one, so a text region has the same runs member as a
    // paragraph.
    WriteRuns(out, std::span<const layout::TextRun>(&run, 1));
    out << '}';
  }
  for (std::size_t k = 0; k < page.tables.size(); ++k) {
    const layout::LayoutTable& table = page.tables[k];
    next();
    // A table reports its highest paint order, since its parts can be painted at different
    // moments.
    WriteRegionHead(out, "table", k, ReasonOf(view.plan, &docx::PageFlowPlan::tableReasons, k, "unplanned_table"),
                    table.max_paint_order, table.left, table.top, table.width, table.height);
    out << ",\"row_heights\":";
    WriteNumbers(out, table.row_heights);
    out << ",\"cells\":[";
    for (std::size_t c = 0; c < table.cells.size(); ++c) {
      if (c > 0) out << ',';
      out << "{\"index\":" << c << ",\"inset_top\":";
      WriteJsonNumber(out, table.cells[c].inset_top);
      out << ",\"runs\":";
      WriteRuns(out, table.cells[c].runs);
      out << '}';
    }
    out << "]}";
  }
  for (std::size_t k = 0; k < page.shapes.size(); ++k) {
    const layout::Shape& shape = page.shapes[k];
    next();
    // The reason is fixed and not empty, so a shape is always reported as "positioned", whatever
    // the plan does with it. Shapes that belong to a native group are listed under graphic_groups.
    WriteRegionHead(out, "shape", k, "source_vector_paint", shape.paint_order, shape.left, shape.top, shape.width,
                    shape.height);
    out << '}';
  }
  for (std::size_t k = 0; k < page.images.size(); ++k) {
    const layout::Image& image = page.images[k];
    // The page decides the first reason; a picture the plan places natively then has it cleared,
    // so native placement wins even on a page with raster composition.
    std::string_view reason = page.raster_composition ? "raster_composition" : "source_image";
    if (view.plan != nullptr && docx::IsNativePicture(*view.plan, k)) reason = "";
    next();
    WriteRegionHead(out, "image", k, reason, image.paint_order, image.left, image.top, image.width, image.height);
    out << '}';
  }
  out << ']';
}

// With available false the page has no band data; with available true and an empty list there is
// data but no band was found. The list alone could not tell the two apart.
void WriteRegionEvidence(std::ostream& out, const PageView& view) {
  out << "\"region_evidence\":{\"available\":" << (view.bands != nullptr) << ",\"vertical_separators\":[";
  if (view.bands != nullptr) {
    for (std::size_t k = 0; k < view.bands->bands.size(); ++k) {
      const docx::RunBand& band = view.bands->bands[k];
      if (k > 0) out << ',';
      out << "{\"left\":";
      WriteJsonNumber(out, band.left);
      docx::WriteJsonNumberMember(out, "right", band.right);
      docx::WriteJsonNumberMember(out, "top", band.top);
      docx::WriteJsonNumberMember(out, "bottom", band.bottom);
      // Derived here and not stored in the band: edges at 290 and 310 give 300.
      docx::WriteJsonNumberMember(out, "center", (band.left + band.right) / 2.0);
      // The names on the left are the report's; the values are the band's lines_left, lines_right
      // and vertical_rules.
      out << ",\"left_evidence_rows\":" << band.lines_left << ",\"right_evidence_rows\":" << band.lines_right
          << ",\"direct_gap_rows\":" << band.vertical_rules << '}';
    }
  }
  out << "]}";
}

// The paragraphs of the plan's native paragraph blocks, in block order.
template <typename Visit>
void ForEachNativeParagraph(const PageView& view, Visit visit) {
  // Dereferences the plan, so callers must first make sure that there is one.
  for (const docx::NativeBlock& block : view.plan->nativeBlocks) {
    // Blocks of other kinds and indexes past the page's paragraphs are skipped, which lets a
    // visitor use block.index on the paragraphs without a test of its own.
    if (block.kind == docx::FlowBlockKind::kTextContainer && block.index < view.page.paragraphs.size()) visit(block);
  }
}

// Lists a paragraph only when a key is found for all its lines. A single line without one drops
// the whole paragraph, so a reader never meets a partial list of keys.
void WriteNativeParagraphLineKeys(std::ostream& out, const PageView& view) {
  out << "\"native_paragraph_line_keys\":[";
  if (view.plan == nullptr) {
    out << ']';
    return;
  }
  bool first = true;
  ForEachNativeParagraph(view, [&](const docx::NativeBlock& block) {
    const layout::Paragraph& paragraph = view.page.paragraphs[block.index];
    // This return, like those below, leaves only the visitor, and the walk goes on with the next
    // block. They all come before the comma is written, so a skipped paragraph leaves no trace in
    // the array.
    if (paragraph.runs.empty()) return;
    // A paragraph of one line is its own only line.
    std::vector<layout::Paragraph> lines = docx::SplitParagraphIntoLines(paragraph, true);
    std::vector<docx::SourceLineKey> keys;
    if (lines.empty()) {
      const auto key = docx::FindParagraphSourceText(paragraph);
      if (!key) return;
      keys.push_back(*key);
    }
    for (const layout::Paragraph& line : lines) {
      const auto key = docx::FindParagraphSourceText(line);
      if (!key) return;
      keys.push_back(*key);
    }
    // Ineligible are paragraphs with inline objects, labels, list membership or a role beginning
    // with a capital H, such as "H1". They are still listed with their keys; only the flag
    // differs.
    const bool eligible = paragraph.inline_objects.empty() && paragraph.label_runs.empty() &&
                          paragraph.list_kind == layout::ListKind::kNone && paragraph.list_id == 0 && !paragraph.role.starts_with('H');
    if (!first) out << ',';
    first = false;
    // The plan records no paragraph as independent of its neighbours.
    out << "{\"paragraph\":" << block.index << ",\"eligible\":" << eligible << ",\"independent\":false,\"keys\":[";
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (k > 0) out << ',';
      WriteKey(out, keys[k]);
    }
    out << "]}";
  });
  out << ']';
}

// Any kind without a case of its own is named "image", so a new kind needs a case here or it will
// be reported as a picture. native_blocks writes the kind as a number instead.
const char* BlockKindName(docx::FlowBlockKind kind) {
  switch (kind) {
    case docx::FlowBlockKind::kTextContainer:
      return "paragraph";
    case docx::FlowBlockKind::kTable:
      return "table";
    case docx::FlowBlockKind::kGraphicGroup:
      return "graphic_group";
    default:
      return "image";
  }
}

// "native_flow_positions", "native_flow_occupancies" and
// "native_paragraph_modes": the page's native flow as the planner realises
// it, planned once for the three.
void WriteNativeFlow(std::ostream& out, const PageView& view, bool emitted_cursor) {
  const docx::PageFlowPlan* plan = view.plan;
  // A reflowing plan fills the occupancies and leaves the positions empty. A plan that does not
  // reflow fills the positions, and the occupancies as well when the emitted cursor is in use.
  // Without an enabled plan both arrays stay empty, but they are still written.
  const bool planned = plan != nullptr && plan->enabled;
  const bool positions = planned && !plan->reflowing;
  const bool occupancies = planned && (plan->reflowing || emitted_cursor);
  docx::PageNaturalFlow flow;
  std::vector<docx::FlowPlacement> placements;
  if (planned) {
    flow = docx::PlanPageNaturalFlow(view.page, *plan, emitted_cursor);
    if (positions || occupancies) placements = docx::BuildPageFlowOccupancy(view.page, *plan, flow);
  }
  // Placement k belongs to block k, and the shorter list sets the bound: 4 placements for 6 blocks
  // give 4 entries at most. The count is 0 without an enabled plan, so the loops never touch a
  // null plan.
  const std::size_t blocks = planned ? std::min(placements.size(), plan->nativeBlocks.size()) : 0;

  out << ",\"native_flow_positions\":[";
  bool first = true;
  for (std::size_t k = 0; positions && k < blocks; ++k) {
    const docx::FlowPlacement& placement = placements[k];
    const docx::NativeBlock& block = plan->nativeBlocks[k];
    // Skipped blocks leave gaps: the block member keeps the position in the plan's list, so
    // entries must be matched by that number and not by their place in this array.
    if (!placement.valid || block.kind != docx::FlowBlockKind::kTextContainer) continue;
    if (!first) out << ',';
    first = false;
    out << "{\"block\":" << k << ",\"paragraph\":" << block.index << ",\"before_twips\":" << placement.before_twips
        << ",\"target_top\":";
    WriteJsonNumber(out, placement.target_top);
    docx::WriteJsonNumberMember(out, "realized_top", placement.realized_top);
    docx::WriteJsonNumberMember(out, "realized_bottom", placement.realized_bottom);
    out << ",\"physical_tops\":";
    WriteNumbers(out, placement.physical_tops);
    out << '}';
  }
  out << "],\"native_flow_occupancies\":[";
  // The flag is shared by the arrays of this function; without the reset the next one could begin
  // with a comma.
  first = true;
  for (std::size_t k = 0; occupancies && k < blocks; ++k) {
    const docx::FlowPlacement& placement = placements[k];
    const docx::NativeBlock& block = plan->nativeBlocks[k];
    if (!placement.valid) continue;
    if (!first) out << ',';
    first = false;
    // item is an index whose list depends on the kind, for instance the page's paragraphs for
    // "paragraph". The dynamic_story_height flag belongs to the whole page flow and is repeated in
    // each entry.
    out << "{\"block\":" << k << ",\"kind\":\"" << BlockKindName(block.kind) << "\",\"item\":" << block.index
        << ",\"dynamic_story_height\":" << flow.dynamic_story_height()
        << ",\"exact_height\":" << placement.exact_height << ",\"before_twips\":" << placement.before_twips
        << ",\"carrier_twips\":" << placement.carrier_twips << ",\"entry_cursor\":";
    WriteJsonNumber(out, placement.entry_cursor);
    docx::WriteJsonNumberMember(out, "target_top", placement.target_top);
    docx::WriteJsonNumberMember(out, "realized_top", placement.realized_top);
    docx::WriteJsonNumberMember(out, "realized_bottom", placement.realized_bottom);
    docx::WriteJsonNumberMember(out, "exit_cursor", placement.exit_cursor);
    out << ",\"previous_after_twips\":" << placement.previous_after_twips
        << ",\"target_wrap_estimate\":" << placement.plan.target_wrap_estimate
        << ",\"target_line_count\":" << placement.plan.lines.size();
    // Only tables have a growth candidate, looked up by the table's index; a table beyond the
    // candidates gets neither of the two members.
    if (block.kind == docx::FlowBlockKind::kTable && block.index < flow.natural_table_candidates.size()) {
      const docx::NaturalTableCandidate& candidate = flow.natural_table_candidates[block.index];
      out << ",\"table_growth_reason\":";
      WriteJsonString(out, candidate.reason);
      docx::WriteJsonNumberMember(out, "fixed_prefix_bottom", candidate.positioned_prefix_bottom);
    }
    out << '}';
  }
  out << ']';

  // native_paragraph_modes is missing altogether unless an enabled plan reflows, while the two
  // arrays above are always present. The return also keeps the null plan away from
  // ForEachNativeParagraph.
  if (!planned || !plan->reflowing) return;
  out << ",\"native_paragraph_modes\":[";
  first = true;
  ForEachNativeParagraph(view, [&](const docx::NativeBlock& block) {
    const layout::Paragraph& paragraph = view.page.paragraphs[block.index];
    // Feedback may be missing for a paragraph, either because the list is too short or because its
    // entry is empty; both give an empty optional. The conditional produces a temporary, and
    // binding it to a const reference keeps it alive to the end of the visitor.
    const std::optional<docx::StoryParagraphGeometry>& stored =
        block.index < plan->paragraphFeedback.size() ? plan->paragraphFeedback[block.index] : std::nullopt;
    // The planning calls below work on a list of story paragraphs, so the page paragraph is
    // wrapped in one. WriteDocumentFlow makes the same two calls on whole stories.
    const std::vector<docx::StoryParagraph> container = docx::MakeParagraphContainer(block, paragraph, stored);
    const bool natural = docx::IsNaturalTextContainer(container, flow);
    const docx::WordNaturalParagraphLayout layout =
        docx::PlanContainerPhysicalParagraph(container, flow, view.page);
    if (!first) out << ',';
    first = false;
    // The reason is empty for natural reflow; otherwise a wide inline gap is named first, and
    // "paragraph_constraints" covers the rest. The layout numbers are written in all three cases.
    out << "{\"paragraph\":" << block.index << ",\"natural_reflow\":" << natural
        << ",\"physical_layout_reason\":\""
        << (natural ? "" : docx::HasWideInlineGap(paragraph) ? "spatial_tab_gaps" : "paragraph_constraints")
        << "\",\"target_wrap_estimate\":" << layout.target_wrap_estimate
        << ",\"source_line_count\":" << layout.source_line_count << ",\"target_line_count\":" << layout.lines.size()
        << ",\"estimated_height\":";
    WriteJsonNumber(out, layout.estimated_height);
    docx::WriteJsonNumberMember(out, "estimated_first_baseline", layout.estimated_first_baseline);
    out << ",\"first_baseline_calibrated\":" << layout.first_baseline_calibrated
        << ",\"height_fallback_reason\":";
    WriteJsonString(out, layout.height_fallback_reason);
    out << '}';
  });
  out << ']';
}

// Writes its members even when the page has no plan, as empty arrays and zeros, so a page entry
// has them in any case. Continues the page object and so begins with a comma.
void WritePlanMembers(std::ostream& out, const PageView& view) {
  const docx::PageFlowPlan* plan = view.plan;
  out << ",\"native_reading_order\":";
  WriteIntegers(out, plan != nullptr ? plan->nativeReadingOrder : std::vector<std::uint64_t>{});
  out << ",\"page_decorations\":[";
  if (plan != nullptr) {
    for (std::size_t k = 0; k < plan->pageDecorations.size(); ++k) {
      const docx::PageDecoration& decoration = plan->pageDecorations[k];
      if (k > 0) out << ',';
      // The story is a fixed word, as decorations are all reported as part of the header.
      // source_index refers to the page's images or to its shapes, depending on the kind.
      out << "{\"kind\":\"" << (decoration.isPicture ? "image" : "shape")
          << "\",\"source_index\":" << decoration.sourceIndex
          << ",\"story\":\"header\",\"behind_text\":" << decoration.behindText << '}';
    }
  }
  out << "],\"omitted_white_canvas_shapes\":";
  WriteIntegers(out, plan != nullptr ? plan->omittedWhiteCanvasShapes : std::vector<std::uint64_t>{});
  out << ",\"section_columns\":" << (plan != nullptr ? plan->flow.column_count : 0) << ",\"section_left\":";
  WriteJsonNumber(out, plan != nullptr ? plan->flow.left_margin : 0.0);
  docx::WriteJsonNumberMember(out, "section_right", plan != nullptr ? plan->flow.right_margin : 0.0);
  out << ",\"section_widths\":";
  // Both branches are made spans so that the conditional has one type and copies no vector.
  WriteNumbers(out, plan != nullptr ? std::span<const double>(plan->flow.column_widths) : std::span<const double>());
  out << ",\"section_tops\":";
  WriteNumbers(out, plan != nullptr ? std::span<const double>(plan->flow.section_tops) : std::span<const double>());
  out << ",\"native_blocks\":[";
  if (plan != nullptr) {
    for (std::size_t k = 0; k < plan->nativeBlocks.size(); ++k) {
      const docx::NativeBlock& block = plan->nativeBlocks[k];
      if (k > 0) out << ',';
      // The kind is a scoped enumeration, which a stream does not print, hence the cast. These
      // numbers change if the enumeration is reordered.
      out << "{\"kind\":" << static_cast<std::int32_t>(block.kind) << ",\"index\":" << block.index
          << ",\"column\":" << block.column << ",\"full_width\":" << block.full_width << '}';
    }
  }
  // The comma is written here because the next writer begins directly with its own name.
  out << "],";
  WriteNativeParagraphLineKeys(out, view);
}

// Called only for a page with at least one group, so an absent member means that there are none.
void WriteGraphicGroups(std::ostream& out, const docx::PageFlowPlan& plan) {
  out << ",\"graphic_groups\":[";
  for (std::size_t k = 0; k < plan.nativeGraphicGroups.size(); ++k) {
    const docx::NativeGraphicGroup& group = plan.nativeGraphicGroups[k];
    if (k > 0) out << ',';
    out << "{\"index\":" << k << ",\"box\":";
    WriteBox(out, group.x, group.y, group.width, group.height);
    out << ",\"shapes\":";
    WriteIntegers(out, group.shapes);
    out << ",\"paragraphs\":";
    WriteIntegers(out, group.paragraphs);
    // The planner builds flat groups without captions.
    out << ",\"children\":0}";
  }
  out << ']';
}

void WritePage(std::ostream& out, const docx::Document& document, std::uint64_t index, bool emitted_cursor) {
  // The lists of plans and bands may be shorter than the list of pages: with 10 pages and 8 plans,
  // the page at index 8 gets a null plan. The page itself is read without a test, so index must
  // lie within the document's pages.
  PageView view{index, document.pages[index],
                index < document.page_flow_plans.size() ? &document.page_flow_plans[index] : nullptr,
                index < document.run_bands.size() ? &document.run_bands[index] : nullptr,
                {}};
  // Must be complete before WriteRegions runs, because the line entries look their runs up in it.
  // Fonts without a program are left out, and the set folds repeated faces into one.
  for (const layout::EmbeddedFont& font : view.page.embedded_fonts) {
    if (font.program) view.embedded_faces.emplace(font.name, font.bold, font.italic);
  }
  out << "{\"page\":" << index + 1 << ",\"size\":";
  WriteNumbers(out, std::array<double, 2>{view.page.width, view.page.height});
  out << ',';
  // This writer and WriteRegions begin with their own name, so the commas around them are written
  // here. WritePlanMembers and WriteNativeFlow bring their own.
  WriteRegionEvidence(out, view);
  out << ',';
  WriteRegions(out, view);
  out << ",\"outline_graphic_decisions\":[";
  for (std::size_t k = 0; k < view.page.outline_graphic_decisions.size(); ++k) {
    const layout::OutlineGraphicDecision& decision = view.page.outline_graphic_decisions[k];
    if (k > 0) out << ',';
    out << "{\"paint_order\":" << decision.paint_order << ",\"mode\":";
    WriteJsonString(out, decision.mode);
    out << ",\"reason\":";
    WriteJsonString(out, decision.reason);
    out << '}';
  }
  out << ']';
  WritePlanMembers(out, view);
  WriteNativeFlow(out, view, emitted_cursor);
  if (view.plan != nullptr && !view.plan->nativeGraphicGroups.empty()) WriteGraphicGroups(out, *view.plan);
  out << '}';
}

// --- Document level --------------------------------------------------------

void WritePagination(std::ostream& out, const docx::Document& document, bool emitted_cursor) {
  // Writes one member without a comma on either side; the caller supplies both.
  const auto& p = document.pagination_constraints;
  out << "\"pagination_constraints\":{\"mode\":\"source_page_locked_native_flow\",\"flow_cursor_model\":\""
      << (emitted_cursor ? "emitted_geometry_experimental" : "source_geometry_compatibility")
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
  docx::WriteJsonNumberMember(out, "maximum_violation_points", p.maximum_violation_points);
  out << ",\"failures\":[";
  for (std::size_t k = 0; k < p.failures.size(); ++k) {
    const auto& failure = p.failures[k];
    if (k > 0) out << ',';
    // The page is counted from 1, the column as it is stored. The two paragraph members appear
    // only when the failure names them, so a failure can have one, both or neither.
    out << "{\"page\":" << failure.page + 1 << ",\"column\":" << failure.column << ",\"reason\":";
    WriteJsonString(out, failure.reason);
    docx::WriteJsonNumberMember(out, "violation_points", failure.violation_points);
    if (failure.first_paragraph) out << ",\"first_paragraph\":" << *failure.first_paragraph;
    if (failure.second_paragraph) out << ",\"second_paragraph\":" << *failure.second_paragraph;
    out << ",\"same_source_paragraph\":" << failure.same_source_paragraph << ",\"first_bottom_points\":";
    WriteJsonNumber(out, failure.first_bottom);
    docx::WriteJsonNumberMember(out, "second_top_points", failure.second_top);
    out << '}';
  }
  out << "],\"cell_line_box_candidate_keys\":";
  // The candidate keys are collected from the document here and are not part of the stored
  // constraints.
  WriteKeys(out, docx::CollectCellLineBoxCandidateKeys(document));
  out << ",\"cell_paragraph_candidate_keys\":";
  WriteKeys(out, docx::CollectCellParagraphCandidateKeys(document));
  // The column names are given once and the rows are bare arrays, which keeps a long list short. A
  // change to the order of the values in the loop must be made in the names too.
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
  // Rows have the same three key parts as the predictions, followed by the height: [1,12,3,240] is
  // page 1, operation 12, scalar 3, height 240.
  for (const auto& [key, height] : p.native_line_heights) {
    if (!first) out << ',';
    first = false;
    out << '[' << key.page + 1 << ',' << key.operation << ',' << key.scalar_begin << ',' << height << ']';
  }
  out << "],\"native_feedback_line_keys\":";
  WriteKeys(out, docx::CollectNaturalFeedbackLineKeys(document));
  out << '}';
}

// Writes the paragraphs of all stories into one flat array, in story order. The boundaries between
// stories are not marked.
void WriteDocumentFlow(std::ostream& out, const docx::Document& document) {
  const docx::DocumentFlow& flow = document.document_flow;
  out << ",\"document_flow\":[";
  bool first = true;
  for (const std::vector<docx::StoryParagraph>& story : flow.text_containers) {
    // Once the stream is bad, planning further stories would be wasted work. Leaving the array
    // unclosed does no harm, as BuildConversionReport returns no text in that case.
    if (!out) return;
    // Needed before front() below, which requires a paragraph.
    if (story.empty()) continue;
    // Natural reflow and the physical plan belong to the whole story: they
    // are worked out once for all its paragraphs. The plan is made on the
    // page of the story's first paragraph, so that is the index tested.
    bool natural = false;
    // Stays empty when the flow is disabled or the first paragraph's page lies outside the
    // document; the layout members are then left out of the story's entries.
    std::optional<docx::WordNaturalParagraphLayout> layout;
    if (flow.enabled) {
      natural = docx::IsNaturalTextContainer(story, flow);
      const std::uint64_t plan_page = story.front().page;
      if (plan_page < document.pages.size()) {
        layout = docx::PlanContainerPhysicalParagraph(story, flow, document.pages[plan_page]);
      }
    }
    for (const docx::StoryParagraph& entry : story) {
      if (!first) out << ',';
      first = false;
      out << "{\"page\":" << entry.page + 1 << ",\"column\":" << entry.column << ",\"runs\":";
      WriteRuns(out, entry.paragraph->runs);
      if (flow.enabled) {
        // The first match wins. "joined_fragment_constraints" marks a paragraph that could reflow
        // naturally by itself while its story as a whole cannot; "paragraph_constraints" means
        // that the paragraph itself cannot.
        const char* reason = natural                                         ? ""
                             : docx::HasWideInlineGap(entry.paragraph)       ? "spatial_tab_gaps"
                             : docx::IsNaturalTextParagraph(entry.paragraph) ? "joined_fragment_constraints"
                                                                             : "paragraph_constraints";
        out << ",\"natural_reflow\":" << natural << ",\"physical_layout_reason\":\"" << reason << '"';
        // These are figures of the whole story, repeated for each of its paragraphs, so adding
        // them up over the entries would count them several times.
        if (layout) {
          out << ",\"target_wrap_estimate\":" << layout->target_wrap_estimate
              << ",\"source_line_count\":" << layout->source_line_count
              << ",\"target_line_count\":" << layout->lines.size() << ",\"estimated_height\":";
          WriteJsonNumber(out, layout->estimated_height);
          out << ",\"height_fallback_reason\":";
          WriteJsonString(out, layout->height_fallback_reason);
        }
      }
      out << '}';
    }
  }
  out << ']';
}

}  // namespace

// Returns the whole report, or nothing when it is longer than byte_limit or the stream failed; a
// cut-off text is never returned. The two string arguments are optional, and an empty one leaves
// its member out.
std::optional<std::string> BuildConversionReport(const docx::Document& document, std::string_view width_constraints,
                                                 std::string_view source_text_observations, std::uint64_t byte_limit) {
  // Declared before the stream that points to it, so it is destroyed after that stream.
  LimitedTextBuffer buffer(byte_limit);
  std::ostream out(&buffer);
  // A new stream takes over the global locale, which could group digits and write 12345 as 12,345,
  // breaking the JSON. This must come before the first number.
  out.imbue(std::locale::classic());
  // Ten significant digits for floating-point values printed with the stream's own formatting.
  out.precision(10);
  // Many members stream a bool directly; without this they would appear as 1 and 0.
  out << std::boolalpha;
  // Worked out once and passed on, so that the cursor model named in the pagination member is the
  // one the pages were planned with.
  const bool emitted_cursor = docx::UsesEmittedGeometryCursor(document);
  out << "{\"schema_version\":2,\"contains_body_text\":"
      << (!width_constraints.empty() || !source_text_observations.empty())
      << ",\"coordinate_system\":\"page_top_left_points\",\"source_sha256\":";
  WriteJsonString(out, document.source_sha256);
  // Both arguments are inserted as they stand, with no quotes or escaping, so each has to be a
  // complete JSON value already.
  if (!width_constraints.empty()) out << ",\"width_constraints\":" << width_constraints;
  if (!source_text_observations.empty()) out << ",\"source_text_observations\":" << source_text_observations;
  out << ",\"measured_font_postscript_identities\":[";
  {
    // The cache serves only this list of names; the surrounding braces release it before the much
    // longer rest is written.
    auto cache = docx::CreateGlyphMetricsCache(document, true);
    bool first = true;
    for (const auto& [identity, name] : docx::CollectFacePostScriptNames(*cache)) {
      if (!first) out << ',';
      first = false;
      out << '[';
      WriteJsonString(out, identity);
      out << ',';
      WriteJsonString(out, name);
      out << ']';
    }
  }
  // From here on each group's opening text also closes the group before it, so these blocks cannot
  // be reordered or removed without moving the brackets as well.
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
  WritePagination(out, document, emitted_cursor);
  out << ",\"pages\":[";
  // Testing the stream skips the remaining pages once the limit is passed. The page in progress
  // still runs to its end, but its output goes nowhere.
  for (std::uint64_t k = 0; k < document.pages.size() && out; ++k) {
    if (k > 0) out << ',';
    WritePage(out, document, k, emitted_cursor);
  }
  out << ']';
  WriteDocumentFlow(out, document);
  out << '}';
  // The last part of the text is still in the chunk. Of a report of 20000 characters only 16384
  // have reached text_ by now; without the flush the other 3616 would be lost and never checked
  // against the limit.
  out.flush();
  // The stream's state covers more than the limit: an exception thrown inside the buffer during a
  // write, such as a failed allocation, is caught by the stream and leaves it bad too.
  if (!out || buffer.exceeded()) return std::nullopt;
  return buffer.Take();
}

}  // namespace nxpdf::pdf_to_docx
