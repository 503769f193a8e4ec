#pragma once

// The one thread of the process that does the PDF tools' work. Tasks run
// one at a time, priority ones (opening, rendering) first; a long export
// lets one waiting priority task run between its batches.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace nxpdf::tools::backend {

class Executor {
 public:
  // The process-wide executor, started on the first call; it drains its
  // queues and ends at program exit. Throws std::system_error
  // (resource_unavailable_try_again) when the thread cannot start.
  static Executor& Instance();

  template <typename F>
  auto Submit(F&& task, bool priority) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto packaged = std::make_shared<std::packaged_task<R()>>(std::forward<F>(task));
    auto future = packaged->get_future();
    Enqueue([packaged] { (*packaged)(); }, priority);
    return future;
  }

  // From inside a task on the executor thread: runs the front priority
  // task, if any, and returns.
  void RunOnePriorityTask();

  bool OnExecutorThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  ~Executor();

 private:
  Executor();
  void Enqueue(std::function<void()> task, bool priority);
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> priority_queue_;
  std::deque<std::function<void()>> normal_queue_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace nxpdf::tools::backend
