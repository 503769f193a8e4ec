// The memory one conversion may hold, and the cancel request it answers,
// checked by every stage through one guard.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/result.h"

namespace nxpdf::core {

inline constexpr const char* kConversionMemoryLimitMessage = "PDF conversion exceeds the configured memory limit";
inline constexpr const char* kConversionCancelledMessage = "PDF conversion was cancelled";

// The memory the process holds now, in bytes: its resident set, or under
// AddressSanitizer the sanitizer allocator's count of live blocks.
std::uint64_t HeapBytesInUse();
// Hands memory the allocator keeps after it was freed back to the system.
void ReturnFreedMemory();

// One budget per conversion, shared by the page workers and every later
// stage. What the conversion holds is measured, not estimated: the process's
// memory above the level at which the conversion started (a process runs
// one conversion at a time for the count to be the conversion's). A large block that
// is about to be allocated (a decoded stream, an image) is reserved first,
// so that workers that decode at the same time do not each see the whole
// limit free.
class MemoryBudget {
 public:
  // `heap_source` lets tests stand in for the allocator's count.
  using HeapSource = std::uint64_t (*)();
  explicit MemoryBudget(std::uint64_t limit, HeapSource heap_source = &HeapBytesInUse);
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::uint64_t limit() const { return limit_; }
  // Memory held above the starting level plus the reservations not yet spent.
  std::uint64_t Used() const;
  std::uint64_t Available() const;
  // Fails with code 6 when the conversion holds more than its limit and a
  // fixed allowance for what the measurement sees besides its data (the
  // allowance is part of Available too).
  Result<void> Check() const;
  // Reserves `bytes` before they are allocated; fails with code 6 when they
  // do not fit. Released with Release once the block is freed.
  Result<void> Reserve(std::uint64_t bytes);
  // Reserves what is free, at most `at_most` bytes, and returns the amount.
  std::uint64_t ReserveAvailable(std::uint64_t at_most);
  // Waits until a reservation is released (or a short while passes, since
  // heap freed without a reservation is not announced), unless none is
  // held or `stop` is set; false when there was nothing to wait for.
  bool WaitForRelease(const std::atomic<bool>* stop);
  void Release(std::uint64_t bytes);
  std::uint64_t reserved() const { return reserved_.load(); }
  // Counts `bytes` the conversion already held when the budget was made (its
  // input) as held for the budget's whole life.
  void CountHeldAtStart(std::uint64_t bytes);

 private:
  bool Over() const;

  std::uint64_t limit_;
  HeapSource heap_source_;
  std::uint64_t start_heap_;
  std::atomic<std::uint64_t> reserved_{0};
  std::mutex wait_mutex_;
  std::condition_variable released_;
};

// A reservation that is given back when it goes out of scope.
class MemoryReservation {
 public:
  MemoryReservation() = default;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;
  MemoryReservation(MemoryReservation&& other) noexcept;
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  ~MemoryReservation() { Reset(); }
  // Reserves `bytes` more in `budget` (null: nothing is counted).
  Result<void> Add(MemoryBudget* budget, std::uint64_t bytes);
  // Reserves what `budget` has free, at most `at_most`; returns the amount
  // added (`at_most` without a budget).
  std::uint64_t AddAvailable(MemoryBudget* budget, std::uint64_t at_most);
  // Keeps only `bytes` of what is held (a bound reserved before decoding,
  // trimmed to what the decoding produced).
  void ShrinkTo(std::uint64_t bytes);
  void Reset();
  std::uint64_t bytes() const { return bytes_; }

 private:
  MemoryBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
};

// Decodes a block of unknown size under `budget` (null: under `at_most`
// alone). What the budget has free, at most `at_most`, is reserved in `held`
// (which must be empty) before decoding starts, and the decoder may produce
// half of it: a growing buffer holds its old and its new storage for a
// moment. A decoder that fails with code 6 for want of room while others
// hold reservations waits for them and tries again; alone it fails with the
// conversion's memory message. On success `held` keeps the reservation for
// the caller to trim or release.
template <typename Decode>
auto DecodeWithinBudget(MemoryBudget* budget, std::uint64_t at_most, const std::atomic<bool>* stop,
                        MemoryReservation& held, Decode&& decode) -> decltype(decode(at_most)) {
  if (budget == nullptr) return decode(at_most);
  held.Reset();
  bool last_try = false;
  for (;;) {
    const std::uint64_t bound = held.AddAvailable(budget, at_most);
    const std::uint64_t limit = std::min(at_most, bound / 2);
    auto decoded = decode(limit);
    if (decoded.has_value() || decoded.code() != LimitExceeded || limit == at_most) return decoded;
    held.Reset();
    if (budget->WaitForRelease(stop)) {
      last_try = false;
      continue;
    }
    // Nobody else holds a share: one last try with what the allocator kept
    // after others freed it given back.
    if (last_try || (stop != nullptr && stop->load())) {
      return MakeErrorResult(LimitExceeded, kConversionMemoryLimitMessage);
    }
    last_try = true;
    ReturnFreedMemory();
  }
}

// What the conversion's stages poll: its cancel flag and its budget. The
// memory is measured at most once per interval (a system call); the flag is
// read on every poll.
class ConversionGuard {
 public:
  ConversionGuard(const std::atomic<bool>* cancel, MemoryBudget* budget) : cancel_(cancel), budget_(budget) {}
  Result<void> Poll() const;
  MemoryBudget* budget() const { return budget_; }

 private:
  const std::atomic<bool>* cancel_;
  MemoryBudget* budget_;
  mutable std::atomic<std::int64_t> next_memory_check_{0};
};

// Thrown by PollConversion from inside a stage that returns no result, and
// caught where the conversion turns it back into a failed result.
struct ConversionStopped {
  ErrorInfo error;
};

// Makes `guard` the one PollConversion answers to on this thread while the
// scope lives (page workers and the driver's thread each open one).
class ConversionScope {
 public:
  explicit ConversionScope(const ConversionGuard* guard);
  ConversionScope(const ConversionScope&) = delete;
  ConversionScope& operator=(const ConversionScope&) = delete;
  ~ConversionScope();

 private:
  const ConversionGuard* previous_;
};

// The guard of this thread's conversion, or null outside one.
const ConversionGuard* CurrentConversionGuard();
// Throws ConversionStopped when this thread's conversion is cancelled or
// past its memory limit; does nothing outside a conversion.
void PollConversion();
// The same as a result, for stages that return one.
Result<void> PollConversionResult();

}  // namespace nxpdf::core
