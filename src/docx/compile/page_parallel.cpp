#include "docx/compile/page_parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "base/memory_budget.h"

namespace nxpdf::docx {

void ForEachPageInParallel(std::size_t count, std::uint32_t threads, const std::function<void(std::size_t)>& work) {
  const std::size_t workers = std::min<std::size_t>(std::max<std::uint32_t>(threads, 1), count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  // Once a call has thrown, later pages are not started: only the lowest
  // page that threw is reported, and every page before it still runs.
  std::atomic<std::size_t> first_thrown{count};
  std::vector<std::exception_ptr> thrown(count);
  const core::ConversionGuard* guard = core::CurrentConversionGuard();
  const auto run = [&] {
    const core::ConversionScope scope(guard);
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count || i > first_thrown.load()) return;
      try {
        work(i);
      } catch (...) {
        thrown[i] = std::current_exception();
        std::size_t seen = first_thrown.load();
        while (i < seen && !first_thrown.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  {
    std::vector<std::jthread> pool;
    pool.reserve(workers - 1);
    try {
      for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(run);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: this thread and those started share
      // the pages.
    }
    run();
  }  // joined here
  const std::size_t failed = first_thrown.load();
  if (failed < count) std::rethrow_exception(thrown[failed]);
}

}  // namespace nxpdf::docx
