#include "docx/write/word_xml_stream.h"

#include <algorithm>

#include "docx/planning/placement/word_plan.h"
#include "docx/write/huge_pages.h"

namespace nxpdf::docx {

void WordXmlStream::Reserve(std::size_t bytes) {
  if (bytes <= text_.capacity()) return;
  text_.reserve(HugePageRoom(bytes));
  AdviseHugePages(text_.data(), text_.capacity());
}

void WordXmlStream::StreamTo(WordXmlSink& sink, std::size_t chunk_bytes) {
  sink_ = &sink;
  spill_at_ = std::max<std::size_t>(chunk_bytes, 1);
}

void WordXmlStream::Flush() {
  if (sink_ == nullptr || text_.empty()) return;
  sink_->Take(text_);
  text_.clear();
}

const WidthFitCandidate* WordXmlStream::ClaimWidthFit(std::uint64_t width_run_id) {
  if (plan == nullptr) return nullptr;
  if (pieces_ == nullptr) return ClaimPlannedWidthFit(*plan, width_run_id);
  // Read as the claim would find it; the claim itself, and a fault of a
  // second claim, wait for the join. Runs of other pieces are not touched.
  pieces_->claimed_fits.push_back(width_run_id);
  if (width_run_id == 0 || width_run_id > plan->runs.size()) return nullptr;
  const WidthRun& run = plan->runs[width_run_id - 1];
  if (run.group_id > plan->solved_groups || run.claimed != 0) return nullptr;
  return &run.planned_fit;
}

void WordXmlStream::CountEmission(std::uint64_t source_record_id) {
  if (plan == nullptr) return;
  if (pieces_ == nullptr) {
    CountSourceTextEmission(*plan, source_record_id);
  } else if (plan->emission_tracker && source_record_id != 0) {
    pieces_->emitted_sources.push_back(source_record_id);
  }
}

}  // namespace nxpdf::docx
