/*
 * Keeps one running count of reserved bytes per conversion and lets stages on several threads draw
 * on it. The counters change only under the budget's mutex, while plain queries read the atomics
 * without it. MemoryReservation remembers what was taken, and of which kind, so that the same
 * amount goes back. A decoder short of room drops its share, waits for a release and asks again.
 * Cancellation travels separately, through a guard pointer kept per thread.
 */
#include "base/memory_budget.h"

#include <algorithm>
#include <chrono>

namespace nxpdf::core {

namespace {

// Setting a stop flag signals no condition variable, so the wait is cut into short steps and the
// flag is seen when the caller asks again.
constexpr auto kReservationWaitStep = std::chrono::milliseconds(20);

// Allowed to reservations on top of the limit: without it the smallest
// limit could not convert a small document.
constexpr std::uint64_t kFixedAllowance = std::uint64_t{32} << 20;

// Starts as null on each new thread, so a worker without its own ConversionScope polls nothing.
thread_local const ConversionGuard* current_guard = nullptr;

}  // namespace

// The comparison comes before the subtraction because the counts are unsigned. With a limit of 64
// MiB the room is 96 MiB, so 90 MiB reserved leaves 6 MiB.
std::uint64_t MemoryBudget::Available() const {
  const std::uint64_t used = reserved_.load();
  const std::uint64_t room = limit_ + kFixedAllowance;
  return used >= room ? 0 : room - used;
}

// Test and addition share one lock; otherwise two threads could both pass the test for the same
// free bytes.
Result<void> MemoryBudget::Reserve(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(wait_mutex_);
  if (bytes > Available()) return MakeErrorResult(LimitExceeded, kConversionMemoryLimitMessage);
  reserved_ += bytes;
  return MakeValueResult();
}

std::uint64_t MemoryBudget::ReserveAvailable(std::uint64_t at_most, bool* alone) {
  std::lock_guard<std::mutex> lock(wait_mutex_);
  // Sampled before this call adds its own share, which would otherwise count as another holder.
  if (alone != nullptr) *alone = reserved_.load() == lasting_.load();
  const std::uint64_t bytes = std::min(at_most, Available());
  reserved_ += bytes;
  return bytes;
}

bool MemoryBudget::WaitForRelease(const std::atomic<bool>* stop) {
  std::unique_lock<std::mutex> lock(wait_mutex_);
  if (stop != nullptr && stop->load()) return false;
  // The counters are compared under the mutex that releases take, so a release cannot slip in
  // unnoticed before the wait. True promises no room, only another try. The caller must have given
  // back its own passing share, or it waits on itself.
  if (reserved_.load() != lasting_.load()) released_.wait_for(lock, kReservationWaitStep);
  return true;
}

void MemoryBudget::Release(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(wait_mutex_);
    reserved_ -= std::min(bytes, reserved_.load());
  }
  released_.notify_all();
}

Result<void> MemoryBudget::ReserveLasting(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(wait_mutex_);
  if (bytes > Available()) return MakeErrorResult(LimitExceeded, kConversionMemoryLimitMessage);
  reserved_ += bytes;
  lasting_ += bytes;
  return MakeValueResult();
}

void MemoryBudget::ReleaseLasting(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(wait_mutex_);
    // One amount, capped by both counters, leaves both, so neither wraps below zero and the
    // passing share stays the same.
    const std::uint64_t given = std::min({bytes, lasting_.load(), reserved_.load()});
    lasting_ -= given;
    reserved_ -= given;
  }
  released_.notify_all();
}

// The two loads are not one snapshot: a lasting reservation added between them can make the second
// larger, which yields 0 instead of a wrapped difference.
std::uint64_t MemoryBudget::passing() const {
  const std::uint64_t all = reserved_.load();
  const std::uint64_t lasting = lasting_.load();
  return all > lasting ? all - lasting : 0;
}

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : budget_(other.budget_), bytes_(other.bytes_), lasting_(other.lasting_) {
  // The source is emptied so that its destructor does not release the same bytes again.
  other.budget_ = nullptr;
  other.bytes_ = 0;
  other.lasting_ = false;
}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    Reset();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    lasting_ = other.lasting_;
    other.budget_ = nullptr;
    other.bytes_ = 0;
    other.lasting_ = false;
  }
  return *this;
}

Result<void> MemoryReservation::Add(MemoryBudget* budget, std::uint64_t bytes) {
  if (budget == nullptr) return MakeValueResult();
  // One object tracks a single budget and kind, so a switch first gives back what it held, even if
  // the new request then fails. A failure without a switch keeps the earlier bytes.
  if (budget_ != budget || lasting_) Reset();
  Result<void> reserved = budget->Reserve(bytes);
  if (!reserved.has_value()) return reserved;
  budget_ = budget;
  bytes_ += bytes;
  return MakeValueResult();
}

Result<void> MemoryReservation::AddLasting(MemoryBudget* budget, std::uint64_t bytes) {
  if (budget == nullptr) return MakeValueResult();
  if (budget_ != budget || !lasting_) Reset();
  Result<void> reserved = budget->ReserveLasting(bytes);
  if (!reserved.has_value()) return reserved;
  budget_ = budget;
  bytes_ += bytes;
  lasting_ = true;
  return MakeValueResult();
}

std::uint64_t MemoryReservation::AddAvailable(MemoryBudget* budget, std::uint64_t at_most, bool* alone) {
  if (budget == nullptr) return at_most;
  if (budget_ != budget || lasting_) Reset();
  const std::uint64_t bytes = budget->ReserveAvailable(at_most, alone);
  budget_ = budget;
  bytes_ += bytes;
  return bytes;
}

// Never grows the reservation: holding 40 bytes, ShrinkTo(10) releases 30, while ShrinkTo(50) does
// nothing.
void MemoryReservation::ShrinkTo(std::uint64_t bytes) {
  if (budget_ == nullptr || bytes >= bytes_) return;
  if (lasting_) {
    budget_->ReleaseLasting(bytes_ - bytes);
  } else {
    budget_->Release(bytes_ - bytes);
  }
  bytes_ = bytes;
}

void MemoryReservation::Reset() {
  if (budget_ != nullptr && bytes_ != 0) {
    if (lasting_) {
      budget_->ReleaseLasting(bytes_);
    } else {
      budget_->Release(bytes_);
    }
  }
  budget_ = nullptr;
  bytes_ = 0;
  lasting_ = false;
}

Result<void> LastingReservations::Add(MemoryBudget* budget, std::uint64_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return held_.AddLasting(budget, bytes);
}

std::uint64_t LastingReservations::bytes() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return held_.bytes();
}

Result<void> ConversionGuard::Poll() const {
  if (cancel_ != nullptr && cancel_->load()) return MakeErrorResult(Cancelled, kConversionCancelledMessage);
  return MakeValueResult();
}

// Remembering the previous guard lets scopes nest; they must end in reverse order, on the thread
// that opened them.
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
