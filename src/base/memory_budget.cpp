#include "base/memory_budget.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NXPDF_ASAN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NXPDF_ASAN_ALLOCATOR 1
#endif
#ifdef NXPDF_ASAN_ALLOCATOR
// The sanitizer runtime's count of the bytes its allocator has handed out.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace nxpdf::core {

namespace {

// How often a poll asks the allocator for its count.
constexpr std::int64_t kMemoryCheckIntervalNs = 5'000'000;
constexpr auto kReservationWaitStep = std::chrono::milliseconds(20);

// What the measurement sees besides the conversion's data (the allocator's
// slack and per-thread arenas, the page workers' stacks), allowed on top of
// the limit: without it the smallest limit could not convert a page.
constexpr std::uint64_t kMeasurementSlack = std::uint64_t{32} << 20;

thread_local const ConversionGuard* current_guard = nullptr;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::uint64_t HeapBytesInUse() {
#ifdef NXPDF_ASAN_ALLOCATOR
  // The sanitizer's allocator replaces the C library's and keeps its own
  // count; the resident size would count its shadow memory.
  return __sanitizer_get_current_allocated_bytes();
#else
  // The resident set: what the limit promises to bound, and cheap to read
  // (the allocator's own count walks its free lists).
  static const long page_size = sysconf(_SC_PAGESIZE);
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t length = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  unsigned long long size = 0;
  unsigned long long resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(page_size);
#endif
}

MemoryBudget::MemoryBudget(std::uint64_t limit, HeapSource heap_source)
    : limit_(limit), heap_source_(heap_source), start_heap_(heap_source()) {}

void MemoryBudget::CountHeldAtStart(std::uint64_t bytes) { start_heap_ -= std::min(bytes, start_heap_); }

std::uint64_t MemoryBudget::Used() const {
  const std::uint64_t heap = heap_source_();
  const std::uint64_t held = heap > start_heap_ ? heap - start_heap_ : 0;
  return held + reserved_.load();
}

std::uint64_t MemoryBudget::Available() const {
  const std::uint64_t used = Used();
  const std::uint64_t room = limit_ + kMeasurementSlack;
  return used >= room ? 0 : room - used;
}

bool MemoryBudget::Over() const {
  // Reservations are blocks about to be allocated; what is held is measured.
  const std::uint64_t heap = heap_source_();
  return heap > start_heap_ && heap - start_heap_ > limit_ + kMeasurementSlack;
}

Result<void> MemoryBudget::Check() const {
  // Freed memory the allocator keeps resident is given back before the
  // conversion is judged to hold too much.
  if (Over() && (ReturnFreedMemory(), Over())) return MakeErrorResult(LimitExceeded, kConversionMemoryLimitMessage);
  return MakeValueResult();
}

void ReturnFreedMemory() {
#ifndef NXPDF_ASAN_ALLOCATOR
  malloc_trim(0);
#endif
}

Result<void> MemoryBudget::Reserve(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(wait_mutex_);
  if (bytes > Available()) return MakeErrorResult(LimitExceeded, kConversionMemoryLimitMessage);
  reserved_ += bytes;
  return MakeValueResult();
}

std::uint64_t MemoryBudget::ReserveAvailable(std::uint64_t at_most) {
  std::lock_guard<std::mutex> lock(wait_mutex_);
  const std::uint64_t bytes = std::min(at_most, Available());
  reserved_ += bytes;
  return bytes;
}

bool MemoryBudget::WaitForRelease(const std::atomic<bool>* stop) {
  std::unique_lock<std::mutex> lock(wait_mutex_);
  if (stop != nullptr && stop->load()) return false;
  if (reserved_.load() == 0) return false;
  released_.wait_for(lock, kReservationWaitStep);
  return true;
}

void MemoryBudget::Release(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(wait_mutex_);
    reserved_ -= std::min(bytes, reserved_.load());
  }
  released_.notify_all();
}

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : budget_(other.budget_), bytes_(other.bytes_) {
  other.budget_ = nullptr;
  other.bytes_ = 0;
}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    Reset();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
    other.bytes_ = 0;
  }
  return *this;
}

Result<void> MemoryReservation::Add(MemoryBudget* budget, std::uint64_t bytes) {
  if (budget == nullptr) return MakeValueResult();
  if (budget_ != nullptr && budget_ != budget) Reset();
  Result<void> reserved = budget->Reserve(bytes);
  if (!reserved.has_value()) return reserved;
  budget_ = budget;
  bytes_ += bytes;
  return MakeValueResult();
}

std::uint64_t MemoryReservation::AddAvailable(MemoryBudget* budget, std::uint64_t at_most) {
  if (budget == nullptr) return at_most;
  if (budget_ != nullptr && budget_ != budget) Reset();
  const std::uint64_t bytes = budget->ReserveAvailable(at_most);
  budget_ = budget;
  bytes_ += bytes;
  return bytes;
}

void MemoryReservation::ShrinkTo(std::uint64_t bytes) {
  if (budget_ == nullptr || bytes >= bytes_) return;
  budget_->Release(bytes_ - bytes);
  bytes_ = bytes;
}

void MemoryReservation::Reset() {
  if (budget_ != nullptr && bytes_ != 0) budget_->Release(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

Result<void> ConversionGuard::Poll() const {
  if (cancel_ != nullptr && cancel_->load()) return MakeErrorResult(Cancelled, kConversionCancelledMessage);
  if (budget_ == nullptr) return MakeValueResult();
  const std::int64_t now = NowNs();
  std::int64_t due = next_memory_check_.load();
  if (now < due) return MakeValueResult();
  if (!next_memory_check_.compare_exchange_strong(due, now + kMemoryCheckIntervalNs)) return MakeValueResult();
  return budget_->Check();
}

ConversionScope::ConversionScope(const ConversionGuard* guard) : previous_(current_guard) { current_guard = guard; }

ConversionScope::~ConversionScope() { current_guard = previous_; }

const ConversionGuard* CurrentConversionGuard() { return current_guard; }

Result<void> PollConversionResult() {
  if (current_guard == nullptr) return MakeValueResult();
  return current_guard->Poll();
}

void PollConversion() {
  Result<void> polled = PollConversionResult();
  if (!polled.has_value()) throw ConversionStopped{ErrorInfo{polled.code(), polled.message()}};
}

}  // namespace nxpdf::core
