#include "core/page_worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/memory_budget.h"
#include "core/held_layout.h"
#include "docx/fonts/text_clip.h"
#include "layout/analysis/page_passes.h"
#include "pdf/interpreter/interpret_page.h"

namespace nxpdf::pdf_to_docx {

namespace {

struct PageWorkerContext {
  std::atomic<bool> stop{false};
  Converter* converter = nullptr;
  std::atomic<std::uint32_t> next_index{0};
  std::uint32_t selected = 0;
  std::vector<pdf::PageInput>* page_inputs = nullptr;
  const PageContentLoader* load_content = nullptr;
  pdf::FontResourcePolicy* font_policy = nullptr;
  const docx::ExternalFontCatalog* external_fonts = nullptr;
  // Slot i is written once, by the worker that took index i, before i is
  // queued; the driver reads it only after taking i from the queue.
  std::vector<std::optional<core::Result<layout::Page>>> slots;
  // Why slot i holds an empty page standing for content that could not be
  // read (written with the slot, read after the workers are joined).
  std::vector<std::optional<std::string>> skipped;
  std::mutex queue_mutex;
  std::deque<std::uint32_t> completed;
  std::condition_variable queue_signal;
  std::uint32_t finished_workers = 0;
  // The conversion's guard, polled by each worker as by the driver's thread.
  const core::ConversionGuard* guard = nullptr;
  // The first stop raised on a worker (a cancel, or the conversion out of
  // memory while a page's content was decoded).
  std::mutex stopped_mutex;
  std::optional<core::ErrorInfo> stopped;
  // The laid-out pages' lasting reservation (null: they are not counted).
  std::mutex held_mutex;
  core::MemoryReservation* held_layouts = nullptr;
};

// A page whose content cannot be read for damaged data (not for memory, not
// for a cancel) costs that page only: it becomes an empty page of its own
// size with a warning, so the document keeps its page count.
bool SkipsDamagedPage(const core::Result<layout::Page>& interpreted) {
  return !interpreted.has_value() && interpreted.code() == core::MalformedPdf;
}

layout::Page EmptyPageFor(const pdf::PageInput& frame, const std::string& reason) {
  layout::Page page = pdf::EmptyPageOf(frame);
  page.warnings.push_back("Page content is damaged and was left empty: " + reason);
  return page;
}

// The layout passes move runs from the page's loose runs into paragraphs
// and tables, leaving the vectors they grew in at their largest. A page is
// held until the document is written, so what it holds is trimmed to what
// it uses.
template <typename T>
void Trim(std::vector<T>& records) {
  if (records.capacity() == records.size()) return;
  std::vector<T>(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end())).swap(records);
}

void ReleaseSpareCapacity(layout::Page& page) {
  Trim(page.text_runs);
  Trim(page.shapes);
  Trim(page.images);
  Trim(page.paragraphs);
  for (layout::Paragraph& paragraph : page.paragraphs) {
    Trim(paragraph.runs);
    Trim(paragraph.label_runs);
  }
  Trim(page.tables);
  for (layout::LayoutTable& table : page.tables) {
    for (layout::LayoutTableCell& cell : table.cells) Trim(cell.runs);
  }
}

// How many waits in a row may pass with nothing given back before a page
// that cannot be counted gives up: a passing reservation may also be one
// that outlives the pages in flight (a shared stream kept for later pages).
constexpr int kFruitlessHoldWaits = 25;

// Counts a laid-out page in the budget for as long as the pages are held.
// Room taken by other pages' passing reservations (content being decoded)
// comes back, so the worker waits for it; beside lasting reservations alone
// the page cannot fit, and the conversion is out of memory.
void HoldLaidOutPage(PageWorkerContext& context, const layout::Page& page) {
  core::MemoryBudget* budget = context.guard != nullptr ? context.guard->budget() : nullptr;
  if (budget == nullptr || context.held_layouts == nullptr) return;
  const std::uint64_t bytes = EstimateHeldLayoutBytes(page);
  int fruitless = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(context.held_mutex);
      if (context.held_layouts->AddLasting(budget, bytes).has_value()) return;
    }
    // Another page ended the conversion already; its failure is the one told.
    if (context.stop.load()) return;
    const std::uint64_t passing = budget->passing();
    if (passing == 0 || fruitless >= kFruitlessHoldWaits ||
        !budget->WaitForRelease(&context.converter->cancel_requested)) {
      break;
    }
    fruitless = budget->passing() < passing ? 0 : fruitless + 1;
    core::PollConversion();
  }
  core::PollConversion();
  throw core::ConversionStopped{{core::LimitExceeded, core::kConversionMemoryLimitMessage}};
}

core::Result<layout::Page> ProcessPage(PageWorkerContext& context, std::uint32_t index) {
  const Converter& converter = *context.converter;
  const std::size_t pdf_index = std::size_t{converter.options.first_page} + index;
  std::optional<layout::Page> skipped;
  core::Result<layout::Page> interpreted = [&] {
    // The input lives only for the interpretation: its decoded content and
    // copied resources are released before the layout passes run.
    pdf::PageInput input = std::move((*context.page_inputs)[pdf_index]);
    core::Result<layout::Page> result = [&] {
      if (*context.load_content) {
        core::Result<void> loaded = (*context.load_content)(pdf_index, input);
        if (!loaded.has_value()) return core::PropagateError<layout::Page>(loaded);
      }
      return converter.stages.interpret_page(input, *context.font_policy);
    }();
    if (SkipsDamagedPage(result)) {
      skipped = EmptyPageFor(input, result.message());
      context.skipped[index] = result.message();
    }
    return result;
  }();
  if (skipped) interpreted = core::MakeValueResult(std::move(*skipped));
  if (!interpreted.has_value()) return interpreted;
  core::PollConversion();
  layout::Page page = std::move(interpreted).value();
  PreparePageForLayout(page, index, *context.external_fonts);
  layout::Page laid_out = layout::RunLayoutPasses(std::move(page));
  ReleaseSpareCapacity(laid_out);
  if (converter.diagnostics_enabled == 0) KeepOnlyEndGlyphs(laid_out);
  HoldLaidOutPage(context, laid_out);
  // A cancel asked for while the page was laid out is answered before its
  // layout is kept for the document passes.
  core::PollConversion();
  return core::MakeValueResult(std::move(laid_out));
}

void RunPageWorker(PageWorkerContext& context) {
  const core::ConversionScope scope(context.guard);
  for (;;) {
    if (context.stop.load() || context.converter->cancel_requested.load()) break;
    const std::uint32_t index = context.next_index.fetch_add(1);
    if (index >= context.selected) break;
    std::optional<core::Result<layout::Page>>& slot = context.slots[index];
    try {
      slot.emplace(ProcessPage(context, index));
    } catch (const core::ConversionStopped& stopped) {
      {
        std::lock_guard<std::mutex> lock(context.stopped_mutex);
        if (!context.stopped) context.stopped = stopped.error;
      }
      slot.emplace(core::MakeErrorResult(stopped.error.code, stopped.error.message));
    } catch (const std::exception& e) {
      slot.emplace(core::MakeErrorResult(core::Internal, e.what()));
    } catch (...) {
      slot.emplace(core::MakeErrorResult(core::Internal, "Unknown exception while interpreting a PDF page"));
    }
    if (!slot->has_value()) context.stop.store(true);
    {
      std::lock_guard<std::mutex> lock(context.queue_mutex);
      context.completed.push_back(index);
    }
    context.queue_signal.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(context.queue_mutex);
    ++context.finished_workers;
  }
  context.queue_signal.notify_one();
}

// Joins every started worker, also when the caller leaves by an exception.
class WorkerThreads {
 public:
  ~WorkerThreads() { JoinAll(); }
  void Start(PageWorkerContext& context) { threads_.emplace_back(RunPageWorker, std::ref(context)); }
  void JoinAll() {
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

void PreparePageForLayout(layout::Page& page, std::uint32_t index, const docx::ExternalFontCatalog& external_fonts) {
  layout::AttachRunSourceText(page, index);
  docx::ApplyExternalRunFonts(external_fonts, page);
  docx::CheckTextClipOverflow(page);
}

std::uint32_t PageWorkerCount(std::uint32_t threads, std::uint32_t selected) {
  return std::min(std::clamp<std::uint32_t>(threads, 1, kMaxThreads), selected);
}

core::Result<std::vector<layout::Page>> RunPageWorkerPool(Converter& converter,
                                                          std::vector<pdf::PageInput>& page_inputs,
                                                          std::uint32_t selected,
                                                          pdf::FontResourcePolicy& font_policy,
                                                          const docx::ExternalFontCatalog& external_fonts,
                                                          const PageContentLoader& load_content,
                                                          core::MemoryReservation* held_layouts) {
  PageWorkerContext context;
  context.held_layouts = held_layouts;
  context.converter = &converter;
  context.selected = selected;
  context.page_inputs = &page_inputs;
  context.load_content = &load_content;
  context.font_policy = &font_policy;
  context.external_fonts = &external_fonts;
  context.slots.resize(selected);
  context.skipped.resize(selected);
  context.guard = core::CurrentConversionGuard();

  const std::uint32_t workers = PageWorkerCount(converter.options.threads, selected);

  using Failure = core::ErrorInfo;
  std::optional<Failure> page_failure;
  std::optional<std::uint32_t> page_failure_index;
  std::optional<Failure> progress_failure;

  {
    WorkerThreads pool;
    try {
      for (std::uint32_t i = 0; i < workers; ++i) pool.Start(context);
    } catch (...) {
      context.stop.store(true);
      throw;  // WorkerThreads joins the started workers first
    }

    std::uint32_t processed = 0;
    std::unique_lock<std::mutex> lock(context.queue_mutex);
    for (;;) {
      context.queue_signal.wait(
          lock, [&] { return !context.completed.empty() || context.finished_workers >= workers; });
      if (context.completed.empty()) break;
      std::deque<std::uint32_t> taken;
      taken.swap(context.completed);
      lock.unlock();
      for (const std::uint32_t index : taken) {
        ++processed;
        const core::Result<layout::Page>& slot = *context.slots[index];
        if (!slot.has_value() && !page_failure) {
          page_failure = Failure{slot.code(), slot.message()};
          page_failure_index = index;
          context.stop.store(true);
        }
        if (!progress_failure) {
          core::Result<void> reported = converter.ReportProgress(core::InterpretingPages, processed, selected);
          if (!reported.has_value()) {
            progress_failure = Failure{reported.code(), reported.message()};
            context.stop.store(true);
          }
        }
      }
      lock.lock();
    }
    lock.unlock();
    pool.JoinAll();
  }

  if (progress_failure) return core::MakeErrorResult(progress_failure->code, std::move(progress_failure->message));
  // A conversion stopped by its guard (memory limit, cancel) fails as a
  // whole, not as the page that happened to notice it.
  if (context.stopped) return core::MakeErrorResult(context.stopped->code, std::move(context.stopped->message));
  if (page_failure) {
    return core::MakeErrorResult(
        page_failure->code, "Page " + std::to_string(std::uint64_t{converter.options.first_page} +
                                                     *page_failure_index + 1) +
                                ": " + page_failure->message);
  }
  if (converter.cancel_requested.load()) return core::MakeErrorResult(core::Cancelled, "PDF conversion was cancelled");
  // A document none of whose pages could be read is damaged as a whole.
  if (!context.skipped.empty() &&
      std::ranges::all_of(context.skipped, [](const std::optional<std::string>& s) { return s.has_value(); })) {
    return core::MakeErrorResult(core::MalformedPdf, "Page " +
                                                         std::to_string(std::uint64_t{converter.options.first_page} + 1) +
                                                         ": " + *context.skipped.front());
  }
  std::vector<layout::Page> pages;
  pages.reserve(selected);
  for (auto& slot : context.slots) {
    if (!slot || !slot->has_value()) {
      return core::MakeErrorResult(core::Internal, "A PDF page was not interpreted by the worker pool");
    }
    pages.push_back(std::move(*slot).value());
  }
  return core::MakeValueResult(std::move(pages));
}

}  // namespace nxpdf::pdf_to_docx
