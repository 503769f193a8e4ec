#include "docx/planning/natural/natural_text_report.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <map>
#include <sstream>
#include <string_view>

#include "docx/measure/paragraph_lines.h"
#include "docx/planning/font_passes/word_font_faces.h"
#include "docx/planning/placement/word_plan_report.h"

namespace nxpdf::docx {

namespace {

constexpr std::uint64_t kMaxDetailLines = 64;
constexpr std::size_t kMaxFaces = 16;
constexpr std::size_t kMaxStoryBlocks = 64;

const char* Bool(bool value) { return value ? "true" : "false"; }

void Optional(std::ostream& out, const std::optional<double>& value) {
  if (value) {
    WriteJsonNumber(out, *value);
  } else {
    out << "null";
  }
}

constexpr const char* kReportIndexError = "Natural text report index out of range";

// The entry at `index`, or null when the compiled story does not hold it.
template <typename T>
const T* At(const std::vector<T>& list, std::uint64_t index) {
  return index < list.size() ? &list[index] : nullptr;
}

struct FaceOrder {
  bool operator()(const WordFaceKey& a, const WordFaceKey& b) const { return CompareWordFaceKeys(a, b); }
};

// The faces Word will lay the paragraph's lines out in: the first run met
// with each key, at most 16 keys.
void WriteTargetFaces(std::ostream& out, const CompiledNaturalTextPlan& entry) {
  std::map<WordFaceKey, const layout::TextRun*, FaceOrder> faces;
  for (const NaturalFragment& fragment : entry.fragments) {
    for (const NaturalLine& line : fragment.lines) {
      for (const NaturalTextRun& piece : line.runs) {
        const layout::TextRun& run = TextRunOf(piece);
        const WordFaceKey key{run.font_size, run.italic, run.bold, run.font_family};
        if (faces.size() < kMaxFaces) faces.emplace(key, &run);
      }
    }
  }
  out << "\"target_vertical_faces\":[";
  bool first = true;
  for (const auto& [key, run] : faces) {
    if (!first) out << ',';
    first = false;
    const pdf::WordFontMetrics& metrics = run->font_metrics;
    out << "{\"family\":";
    WriteJsonString(out, run->font_family);
    WriteJsonNumberMember(out, "font_size_points", run->font_size);
    out << ",\"retained_win_metrics\":" << Bool(ComputeAscentFraction(metrics.ascent, metrics.descent).has_value());
    out << ",\"win_ascent_em\":";
    Optional(out, metrics.ascent);
    out << ",\"win_descent_em\":";
    Optional(out, metrics.descent);
    out << ",\"recovered_ascent_em\":";
    Optional(out, metrics.line_ascent);
    out << ",\"recovered_descent_em\":";
    Optional(out, metrics.line_descent);
    out << ",\"recovered_line_pitch_em\":";
    Optional(out, metrics.line_height);
    out << '}';
  }
  out << ']';
}

// Where a predicted scalar came from: the event and, unless it is a line
// break, the run it was cut from.
// False when the source names a fragment, line or run the entry does not
// hold.
bool WriteScalarSource(std::ostream& out, const CompiledNaturalTextPlan& entry,
                       const WordNaturalParagraphLayout& layout, std::uint64_t scalar) {
  if (!layout.natural_text_plan || scalar >= layout.scalar_sources.size()) {
    out << "null";
    return true;
  }
  const ScalarSource& event = layout.scalar_sources[scalar];
  out << "{\"fragment\":" << event.fragment << ",\"physical_line\":" << event.line << ",\"event\":" << event.run
      << ",\"event_byte\":" << event.byte_offset << ",\"synthesized\":" << Bool(event.synthesized)
      << ",\"role\":" << event.role;
  const NaturalTextRun* piece = nullptr;
  if (event.role != 2) {
    const NaturalFragment* fragment = At(entry.fragments, event.fragment);
    if (fragment == nullptr) return false;
    if (event.role == 1) {
      if (fragment->joining_run) piece = &*fragment->joining_run;
    } else {
      const NaturalLine* line = At(fragment->lines, event.line);
      if (line == nullptr) return false;
      piece = At(line->runs, event.run);
      if (piece == nullptr) return false;
    }
  }
  if (piece != nullptr) {
    const layout::TextRun& run = TextRunOf(*piece);
    out << ",\"font\":";
    WriteJsonString(out, run.font_family);
    WriteJsonNumberMember(out, "font_size_points", run.font_size);
    if (piece->baseline_shift) out << ",\"position_half_points\":" << *piece->baseline_shift;
    const layout::SourceTextSlice& slice = piece->source_slice;
    if (slice.source_text) {
      out << ",\"source_page\":" << slice.source_text->page_index + 1
          << ",\"source_operation\":" << slice.source_text->operation;
    }
    out << ",\"source_range_verified\":" << Bool(slice.located);
    if (!event.synthesized && slice.located) out << ",\"source_byte\":" << slice.byte_begin + event.byte_offset;
  }
  out << '}';
  return true;
}

// False when a predicted line names a source the entry does not hold.
bool WriteDetail(std::ostream& out, const CompiledNaturalTextPlan& entry, const StoryBlock& block, bool shared) {
  const WordNaturalParagraphLayout* layout = entry.layout.get();
  const auto* paragraph = std::get_if<NaturalParagraphBlock>(&block);
  std::uint64_t lines = 0;
  for (const NaturalFragment& fragment : entry.fragments) lines += fragment.lines.size();
  const std::vector<StoryParagraph>& container = entry.owned_container ? *entry.owned_container : *entry.container;
  const CompiledParagraphFormat& format = entry.format;
  out << "{\"source_page\":" << (container.empty() ? 0 : container.front().page) + 1
      << ",\"shared_prediction_text\":" << Bool(shared) << ",\"source_line_count\":" << lines
      << ",\"minimum_line_height\":" << Bool(format.line_at_least)
      << ",\"dynamic_story_height\":" << Bool(paragraph != nullptr && paragraph->section_flow.story_flow)
      << ",\"before_twips\":" << format.before << ",\"line_twips\":" << format.line
      << ",\"whitespace_twips\":" << entry.spacer_gate
      << ",\"first_baseline_calibrated\":" << Bool(layout != nullptr && layout->first_baseline_calibrated);
  if (paragraph != nullptr && paragraph->occupancy) {
    const FlowOccupancy& occupancy = *paragraph->occupancy;
    WriteJsonNumberMember(out, "target_top_points", occupancy.target_top);
    WriteJsonNumberMember(out, "realized_top_points", occupancy.realized_top);
    WriteJsonNumberMember(out, "realized_bottom_points", occupancy.realized_bottom);
    if (occupancy.baseline_drift) {
      WriteJsonNumberMember(out, "source_tail_shift_points", *occupancy.baseline_drift);
    }
  }
  out << ',';
  WriteTargetFaces(out, entry);
  out << ",\"predicted_lines\":[";
  const bool predicted = shared && layout->target_wrap_estimate;
  if (predicted) {
    for (std::uint64_t i = 0; i < layout->lines.size() && i < kMaxDetailLines; ++i) {
      const PredictedLine& line = layout->lines[i];
      if (i > 0) out << ',';
      out << "{\"scalar_range\":[" << line.first_scalar << ',' << line.next_first_scalar
          << "],\"visible_scalar_end\":" << line.visible_end << ",\"width_points\":";
      WriteJsonNumber(out, line.width);
      WriteJsonNumberMember(out, "height_points", line.height);
      WriteJsonNumberMember(out, "baseline_points", line.baseline);
      out << ",\"first_source\":";
      if (!WriteScalarSource(out, entry, *layout, line.first_scalar)) return false;
      out << ",\"last_visible_source\":";
      const std::uint64_t last = line.visible_end > line.first_scalar ? line.visible_end - 1 : line.first_scalar;
      if (!WriteScalarSource(out, entry, *layout, last)) return false;
      out << '}';
    }
  }
  out << "],\"predicted_line_count\":" << (predicted ? layout->lines.size() : 0) << ",\"first_line_width_points\":";
  if (shared) {
    WriteJsonNumber(out, layout->first_line_width);
    WriteJsonNumberMember(out, "following_line_width_points", layout->following_line_width);
  } else {
    out << "null,\"following_line_width_points\":null";
  }
  out << ",\"line_details_truncated\":" << Bool(predicted && layout->lines.size() > kMaxDetailLines) << '}';
  return true;
}

void WriteStoryFlow(std::ostream& out, const StoryFlowLayout& flow) {
  out << "\"story_flow\":{\"enabled\":" << Bool(flow.flows) << ",\"fallback_reason\":";
  WriteJsonString(out, flow.fallback_reason);
  out << ",\"dynamic_line_height\":" << Bool(flow.flows) << ",\"block_count\":" << flow.blocks.size()
      << ",\"blocks\":[";
  for (std::size_t i = 0; i < flow.blocks.size() && i < kMaxStoryBlocks; ++i) {
    const StoryFlowBlock& block = flow.blocks[i];
    if (i > 0) out << ',';
    out << "{\"story\":" << block.story << ",\"kind\":" << static_cast<std::int32_t>(block.kind)
        << ",\"item\":" << block.item << ",\"first_source_page\":" << block.first_source_page + 1
        << ",\"last_source_page\":" << block.last_source_page + 1 << ",\"source_top\":";
    WriteJsonNumber(out, block.source_top);
    WriteJsonNumberMember(out, "source_bottom", block.source_bottom);
    WriteJsonNumberMember(out, "target_top", block.placement.realized_top);
    WriteJsonNumberMember(out, "target_exit", block.placement.exit_cursor);
    out << ",\"exact_height\":" << Bool(block.placement.exact_height)
        << ",\"released_source_page\":" << Bool(block.released_source_page) << ",\"anchor_block\":";
    if (block.anchor_block) {
      out << *block.anchor_block;
    } else {
      out << "null";
    }
    out << '}';
  }
  out << "],\"blocks_truncated\":" << Bool(flow.blocks.size() > kMaxStoryBlocks) << '}';
}

void WritePageContinuations(std::ostream& out, const std::vector<PageContinuation>& proofs) {
  out << "\"page_continuations\":[";
  for (std::size_t i = 0; i < proofs.size(); ++i) {
    const PageContinuation& proof = proofs[i];
    if (i > 0) out << ',';
    out << "{\"source_page\":" << i + 1 << ",\"enabled\":" << Bool(proof.enabled)
        << ",\"first_before_twips\":" << proof.first_before_twips << ",\"source_tail_points\":";
    WriteJsonNumber(out, proof.source_tail);
    WriteJsonNumberMember(out, "section_top_points", proof.section_top);
    out << ",\"keep_first_with_next\":" << Bool(proof.keep_first_with_next) << ",\"fallback_reason\":";
    WriteJsonString(out, proof.fallback_reason);
    out << '}';
  }
  out << ']';
}

}  // namespace

core::Result<std::string> WriteNaturalTextReport(const CompiledBodyStory& body, std::uint64_t detail_limit) {
  std::ostringstream details;
  details.imbue(std::locale::classic());
  details << std::setprecision(12);
  std::uint64_t paragraphs = 0, shared_count = 0, recompiled = 0, predicted = 0, written = 0;
  std::map<std::string, std::uint64_t> fallbacks;
  const auto& blocks = body.layout.blocks;
  for (std::size_t b = 0; b < body.blocks.size(); ++b) {
    for (const CompiledNaturalTextPlan& entry : body.blocks[b].containers) {
      if (!entry.plan) continue;
      ++paragraphs;
      const bool shared = entry.layout && entry.layout->natural_text_plan == entry.plan;
      if (shared) ++shared_count;
      if (entry.recompiled) ++recompiled;
      if (shared && entry.layout->target_wrap_estimate) {
        ++predicted;
      } else if (entry.recompiled) {
        ++fallbacks["text_context_changed"];
      } else if (entry.layout) {
        ++fallbacks[entry.layout->height_fallback_reason];
      } else {
        ++fallbacks["prediction_not_available"];
      }
      if (written < detail_limit) {
        if (written > 0) details << ',';
        const StoryBlock* block = At(blocks, b);
        if (block == nullptr || !WriteDetail(details, entry, *block, shared)) {
          return core::MakeErrorResult(core::Internal, kReportIndexError);
        }
        ++written;
      }
    }
  }

  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "{\"paragraphs\":" << paragraphs << ",\"shared_prediction_text\":" << shared_count
      << ",\"context_recompiled\":" << recompiled << ",\"predicted_paragraphs\":" << predicted
      << ",\"word_render_verified\":false,\"word_break_equivalence_verified\":false,"
         "\"break_policy\":\"simple_pair_v1\",\"fallbacks\":{";
  bool first = true;
  for (const auto& [reason, count] : fallbacks) {
    if (!first) out << ',';
    first = false;
    WriteJsonString(out, reason);
    out << ':' << count;
  }
  out << "},\"details_truncated\":" << Bool(paragraphs > written) << ",\"paragraph_details\":[" << details.str()
      << "],";
  WriteStoryFlow(out, body.layout.story_flow_layout);
  out << ',';
  WritePageContinuations(out, body.layout.boundary_proofs);
  // The compiled cells carry no paragraph keys or measured-box flags yet, so
  // no table block qualifies for the cell arrays.
  out << ",\"cell_line_box_domains\":[],\"cell_paragraph_domains\":[],\"cell_paragraph_rejections\":[],"
         "\"measured_cell_line_boxes\":[],\"measured_cell_paragraphs\":[]}";
  return core::MakeValueResult(out.str());
}

}  // namespace nxpdf::docx
