#include "tools/executor.h"

#include <cerrno>
#include <system_error>

#include <openssl/crypto.h>

namespace nxpdf::tools::backend {

Executor& Executor::Instance() {
  // qpdf decrypts through OpenSSL, which keeps state per thread. Started
  // first, OpenSSL's own clean-up at exit runs after the executor has
  // ended and handed its thread's state back.
  static const bool crypto_ready = OPENSSL_init_crypto(0, nullptr) == 1;
  (void)crypto_ready;
  // A function-local static: built once, thread-safely, and destroyed at
  // program exit, which drains the queues and joins the thread.
  static Executor executor;
  return executor;
}

Executor::Executor() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "Cannot start the PDF tools thread");
  }
}

Executor::~Executor() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Executor::Enqueue(std::function<void()> task, bool priority) {
  {
    std::lock_guard lock(mutex_);
    (priority ? priority_queue_ : normal_queue_).push_back(std::move(task));
  }
  wake_.notify_one();
}

void Executor::RunOnePriorityTask() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (priority_queue_.empty()) return;
    task = std::move(priority_queue_.front());
    priority_queue_.pop_front();
  }
  task();
}

void Executor::Run() {
  // qpdf keeps no global state, so there is no library to set up here; the
  // painter's own state is made per document on this thread.
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !priority_queue_.empty() || !normal_queue_.empty(); });
    if (priority_queue_.empty() && normal_queue_.empty()) {
      lock.unlock();
      OPENSSL_thread_stop();
      return;
    }
    auto& queue = priority_queue_.empty() ? normal_queue_ : priority_queue_;
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    task();  // a packaged task: its exception goes to its future
    task = nullptr;
    lock.lock();
  }
}

}  // namespace nxpdf::tools::backend
