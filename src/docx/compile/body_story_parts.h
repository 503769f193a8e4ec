// The body story compiled on several threads: its blocks are cut into runs
// of consecutive blocks, each compiled into a width plan of its own, and the
// plans are joined in block order, so the story and its plan are those one
// thread compiling every block in order makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/result.h"
#include "docx/model/document.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/placement/word_plan.h"

namespace nxpdf::docx {

// Takes blocks [begin, end) of the story once they are compiled and their
// plan records joined to the plan (every width group of theirs solved), in
// story order, on the calling thread. A failure ends the story with it.
using JoinedBlocksCallback = std::function<core::Result<void>(CompiledBodyStory&, std::size_t, std::size_t)>;

// CompileBodyStory on up to `threads` workers. One worker, or a plan that
// tracks or reports (its records refer to one another by id beyond width
// runs), compiles on the calling thread. Fails, or throws, as the first
// block in story order that fails. With several workers `joined` (when set)
// sees every block as it is joined, while later blocks are still being
// compiled; on the calling thread it is never called.
core::Result<CompiledBodyStory> CompileBodyStoryInParts(const Document& document, WordPlan& plan,
                                                        const ParagraphNumberingCallback& numbering,
                                                        std::uint32_t threads,
                                                        const JoinedBlocksCallback& joined = {});

// Adds `offset` to every width run id the block's compiled records hold
// (0 stays 0: no width run).
void ShiftWidthRunIds(CompiledStoryBlock& block, std::uint64_t offset);

}  // namespace nxpdf::docx
