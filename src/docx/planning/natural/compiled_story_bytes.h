// What the compiled body story and a width plan hold while they wait for the
// writer, estimated as the held pages are (HeldBytes), so that the
// conversion's memory budget counts them until the document part is
// written. Records shared with the held pages (geometry, source text,
// pictures) and runs the lines borrow from the story's paragraphs are the
// pages' and the story's own count.
#pragma once

#include <cstdint>

#include "base/memory_budget.h"
#include "base/result.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/placement/word_plan.h"

namespace nxpdf::docx {

// The block's laid-out record (its paragraph copies) and what compiling it
// made: lines, run records, the run copies they own, table and box plans.
std::uint64_t EstimateCompiledBlockBytes(const StoryBlock& layout, const CompiledStoryBlock& block);

// The story's records outside its blocks: the block lists and the
// paragraphs made by splitting.
std::uint64_t EstimateStoryFrameBytes(const CompiledBodyStory& story);

// The plan's records: groups, width runs, constraints, kept texts,
// contexts, report details; not its metrics cache (the font faces it opened).
std::uint64_t EstimateWordPlanBytes(const WordPlan& plan);

// Counts `bytes` of compiled records in the budget of this thread's
// conversion, for as long as `held` lives; a conversion that cannot hold
// them fails with the conversion's memory message. Nothing outside a
// conversion.
core::Result<void> HoldCompiledBytes(core::LastingReservations& held, std::uint64_t bytes);

}  // namespace nxpdf::docx
