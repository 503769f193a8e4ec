#include "docx/compile/body_story_parts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "base/memory_budget.h"
#include "docx/planning/natural/compiled_story_bytes.h"
#include "docx/planning/natural/story_layout_driver.h"

namespace nxpdf::docx {

namespace {

void Shift(NaturalTextRun& run, std::uint64_t offset) {
  if (run.width_run_id != 0) run.width_run_id += offset;
}

void Shift(std::vector<NaturalTextRun>& runs, std::uint64_t offset) {
  for (NaturalTextRun& run : runs) Shift(run, offset);
}

void Shift(std::vector<NaturalLine>& lines, std::uint64_t offset) {
  for (NaturalLine& line : lines) Shift(line.runs, offset);
}

void Shift(std::optional<NaturalTextRun>& run, std::uint64_t offset) {
  if (run) Shift(*run, offset);
}

void Shift(CompiledCellTable& table, std::uint64_t offset) {
  for (CellParagraphPlan& cell : table.cells) Shift(cell.lines, offset);
}

void Shift(TablePlan& table, std::uint64_t offset) {
  for (CellPlan& cell : table.cells) Shift(cell.paragraphs, offset);
}

void Shift(NaturalLayoutGroup& group, std::uint64_t offset) {
  for (TextBoxItem& box : group.text_boxes) Shift(box.natural_run, offset);
  for (NaturalLayoutGroup& child : group.children) Shift(child, offset);
  Shift(group.label_runs, offset);
  Shift(group.lines, offset);
}

// One run of consecutive blocks and what compiling it left: its plan's
// records, its warnings, and its failure.
struct BlockChunk {
  std::size_t begin = 0;
  std::size_t end = 0;
  WordPlanHandle records;
  std::vector<PageWarning> warnings;
  std::optional<core::ErrorInfo> error;
  std::exception_ptr exception;
};

struct ChunkWork {
  ChunkWork(const Document& document, const WordPlan& settings, const ParagraphNumberingCallback& numbering,
            CompiledBodyStory& story, std::vector<BlockChunk>& chunks, const core::ConversionGuard* guard)
      : document(document), settings(settings), numbering(numbering), story(story), chunks(chunks), guard(guard),
        first_failed(chunks.size()), finished(chunks.size(), 0) {}
  const Document& document;
  const WordPlan& settings;
  const ParagraphNumberingCallback& numbering;
  CompiledBodyStory& story;
  std::vector<BlockChunk>& chunks;
  const core::ConversionGuard* guard;
  std::atomic<std::size_t> next{0};
  // No chunk after a failed one is needed: the story fails as the first.
  std::atomic<std::size_t> first_failed;
  // Chunk c is finished once finished[c] is set; the joining thread waits
  // for the next chunk in order on `signal`.
  std::mutex mutex;
  std::condition_variable signal;
  std::vector<std::uint8_t> finished;
};

void CompileChunk(ChunkWork& work, WordPlan& scratch, BlockChunk& chunk) {
  for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
    core::PollConversion();  // a cancel or the memory limit is answered within a block
    auto compiled = CompileStoryBlock(work.story.blocks[i], work.story.layout.blocks[i], work.document, scratch,
                                      work.numbering, chunk.warnings);
    if (!compiled.has_value()) {
      chunk.error = core::ErrorInfo{compiled.code(), compiled.message()};
      return;
    }
    auto held = HoldCompiledBytes(work.story.held,
                                  EstimateCompiledBlockBytes(work.story.layout.blocks[i], work.story.blocks[i]));
    if (!held.has_value()) {
      chunk.error = core::ErrorInfo{held.code(), held.message()};
      return;
    }
  }
  // Each group is solved from its own runs alone, so solving a chunk's
  // groups here gives the fits a single plan solving them later would.
  SolvePendingWidthGroups(scratch);
}

void MarkFailed(ChunkWork& work, std::size_t c) {
  std::size_t failed = work.first_failed.load();
  while (c < failed && !work.first_failed.compare_exchange_weak(failed, c)) {
  }
}

// Takes the next chunk and compiles it; false when none is left to take.
// `scratch` is the taking thread's plan: its metrics cache opens the
// document's fonts, so it is made once per thread, at its first chunk.
bool CompileNextChunk(ChunkWork& work, WordPlanHandle& scratch) {
  const std::size_t c = work.next.fetch_add(1);
  if (c >= work.chunks.size() || c > work.first_failed.load()) return false;
  BlockChunk& chunk = work.chunks[c];
  try {
    if (!scratch) {
      scratch = CreateWordPlan(work.document, work.settings.tracking, work.settings.reporting);
      // Its records are moved out after every chunk: the whole story's
      // estimate would only reserve memory that is never used.
      scratch->expected_runs = 0;
    }
    CompileChunk(work, *scratch, chunk);
    chunk.records = TakeWordPlanRecords(*scratch);
  } catch (...) {
    chunk.exception = std::current_exception();
  }
  if (chunk.error || chunk.exception) MarkFailed(work, c);
  {
    const std::lock_guard<std::mutex> lock(work.mutex);
    work.finished[c] = 1;
  }
  work.signal.notify_all();
  return true;
}

void RunChunks(ChunkWork& work) {
  const core::ConversionScope scope(work.guard);
  WordPlanHandle scratch;
  while (CompileNextChunk(work, scratch)) {
  }
}

}  // namespace

void ShiftWidthRunIds(CompiledStoryBlock& block, std::uint64_t offset) {
  for (CompiledNaturalTextPlan& container : block.containers) {
    for (NaturalFragment& fragment : container.fragments) {
      Shift(fragment.joining_run, offset);
      Shift(fragment.label_runs, offset);
      Shift(fragment.lines, offset);
    }
  }
  if (block.cell_table) Shift(*block.cell_table, offset);
  if (block.table_plan) Shift(*block.table_plan, offset);
  if (block.table_box) Shift(block.table_box->plan, offset);
  if (auto* box = std::get_if<std::unique_ptr<TextBoxItem>>(&block.positioned_item); box && *box) {
    Shift((*box)->natural_run, offset);
  } else if (auto* group = std::get_if<std::unique_ptr<NaturalLayoutGroup>>(&block.positioned_item);
             group && *group) {
    Shift(**group, offset);
  } else if (auto* table = std::get_if<std::unique_ptr<CompiledCellTable>>(&block.positioned_item);
             table && *table) {
    Shift(**table, offset);
  }
  for (std::optional<TextBoxItem>& box : block.group_text_boxes) {
    if (box) Shift(box->natural_run, offset);
  }
}

core::Result<CompiledBodyStory> CompileBodyStoryInParts(const Document& document, WordPlan& plan,
                                                        const ParagraphNumberingCallback& numbering,
                                                        std::uint32_t threads,
                                                        const JoinedBlocksCallback& joined_blocks) {
  NaturalStoryLayout layout = BuildWordNaturalParagraphLayouts(document);
  const std::size_t count = layout.blocks.size();
  const std::size_t workers = std::min<std::size_t>(threads, count);
  if (workers < 2 || plan.tracking || plan.reporting || plan.emission_tracker) {
    return CompileBodyStoryLayout(document, std::move(layout), plan, numbering);
  }

  CompiledBodyStory story;
  story.layout = std::move(layout);
  story.blocks.resize(count);
  // Blocks differ much in cost (a table against a heading): many small
  // chunks keep every worker busy to the end.
  const std::size_t chunk_size = std::max<std::size_t>(1, count / (workers * 16));
  std::vector<BlockChunk> chunks;
  chunks.reserve((count + chunk_size - 1) / chunk_size);
  for (std::size_t begin = 0; begin < count; begin += chunk_size) {
    chunks.push_back({begin, std::min(count, begin + chunk_size), nullptr, {}, std::nullopt, nullptr});
  }
  ChunkWork work(document, plan, numbering, story, chunks, core::CurrentConversionGuard());
  std::vector<std::jthread> pool;
  // Joined before `work` goes, also when the story fails: a failure stops
  // the workers taking further chunks.
  struct JoinFirst {
    std::vector<std::jthread>& pool;
    ChunkWork& work;
    ~JoinFirst() {
      MarkFailed(work, 0);
      pool.clear();
    }
  } join_first{pool, work};
  pool.reserve(workers - 1);
  try {
    for (std::size_t i = 1; i < workers; ++i) pool.emplace_back([&work] { RunChunks(work); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: this thread and those started share
    // the chunks.
  }

  // This thread joins the chunks in story order as they finish and
  // compiles chunks of its own while the next one in order is not ready.
  WordPlanHandle scratch;
  for (std::size_t joined = 0; joined < chunks.size(); ++joined) {
    for (;;) {
      {
        const std::lock_guard<std::mutex> lock(work.mutex);
        if (work.finished[joined]) break;
      }
      if (CompileNextChunk(work, scratch)) continue;
      std::unique_lock<std::mutex> lock(work.mutex);
      work.signal.wait(lock, [&] { return work.finished[joined] != 0; });
      break;
    }
    BlockChunk& chunk = chunks[joined];
    if (chunk.exception) std::rethrow_exception(chunk.exception);
    if (chunk.error) return core::MakeErrorResult(chunk.error->code, std::move(chunk.error->message));
    if (!chunk.records) return core::MakeErrorResult(core::Internal, "A block of the body story was not compiled");
    story.warnings.insert(story.warnings.end(), chunk.warnings.begin(), chunk.warnings.end());
    const WordPlanOffsets offsets = AppendWordPlanRecords(plan, std::move(*chunk.records));
    chunk.records.reset();
    if (offsets.runs != 0) {
      for (std::size_t i = chunk.begin; i < chunk.end; ++i) ShiftWidthRunIds(story.blocks[i], offsets.runs);
    }
    if (joined_blocks) {
      if (auto taken = joined_blocks(story, chunk.begin, chunk.end); !taken.has_value()) {
        return core::PropagateError<CompiledBodyStory>(taken);
      }
    }
  }
  auto held = HoldCompiledBytes(story.held, EstimateStoryFrameBytes(story));
  if (!held.has_value()) return core::PropagateError<CompiledBodyStory>(held);
  return core::MakeValueResult(std::move(story));
}

}  // namespace nxpdf::docx
