// The memory one conversion may hold, and the cancel request it answers,
// checked by every stage through one guard.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "base/result.h"

namespace nxpdf::core {

inline constexpr const char* kConversionMemoryLimitMessage = "PDF conversion exceeds the configured memory limit";
inline constexpr const char* kConversionCancelledMessage = "PDF conversion was cancelled";

// One budget per conversion, shared by the page workers and every later
// stage. It counts what is reserved before it is allocated (page content,
// decoded streams, pictures), so that workers that decode at the same time
// do not each see the whole limit free; the resident size is not measured.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::uint64_t limit() const { return limit_; }
  // What reservations may still take: the limit and a fixed allowance (so
  // that the smallest limit still converts a small document) less what is
  // reserved.
  std::uint64_t Available() const;
  // Reserves `bytes` before they are allocated; fails with code 6 when they
  // do not fit. Released with Release once the block is freed.
  Result<void> Reserve(std::uint64_t bytes);
  // Reserves what is free, at most `at_most` bytes, and returns the amount;
  // `alone` (when given) tells whether nothing else was reserved then, so
  // that the amount was the whole room.
  std::uint64_t ReserveAvailable(std::uint64_t at_most, bool* alone = nullptr);
  // Waits until a reservation is released (or a short while passes); at once
  // when none is held. False when `stop` is set.
  bool WaitForRelease(const std::atomic<bool>* stop);
  void Release(std::uint64_t bytes);
  // A reservation for records the conversion keeps until it ends (laid-out
  // pages, compiled stories). It is no holder to wait for: a decoder that
  // finds only these beside it has the whole room it will ever get.
  Result<void> ReserveLasting(std::uint64_t bytes);
  void ReleaseLasting(std::uint64_t bytes);
  std::uint64_t reserved() const { return reserved_.load(); }
  std::uint64_t lasting() const { return lasting_.load(); }
  // What reservations other than the lasting ones hold.
  std::uint64_t passing() const;

 private:
  std::uint64_t limit_;
  std::atomic<std::uint64_t> reserved_{0};
  std::atomic<std::uint64_t> lasting_{0};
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
  // The same as a lasting reservation (MemoryBudget::ReserveLasting); a
  // reservation holds either kind, never both.
  Result<void> AddLasting(MemoryBudget* budget, std::uint64_t bytes);
  // Reserves what `budget` has free, at most `at_most`; returns the amount
  // added (`at_most` without a budget). `alone` as for ReserveAvailable.
  std::uint64_t AddAvailable(MemoryBudget* budget, std::uint64_t at_most, bool* alone = nullptr);
  // Keeps only `bytes` of what is held (a bound reserved before decoding,
  // trimmed to what the decoding produced).
  void ShrinkTo(std::uint64_t bytes);
  void Reset();
  std::uint64_t bytes() const { return bytes_; }

 private:
  MemoryBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
  bool lasting_ = false;
};

// A lasting reservation that several threads add to (the blocks of a story
// compiled on several workers); given back when it goes out of scope. A move
// must not meet an Add on another thread.
class LastingReservations {
 public:
  LastingReservations() = default;
  LastingReservations(const LastingReservations&) = delete;
  LastingReservations& operator=(const LastingReservations&) = delete;
  LastingReservations(LastingReservations&& other) noexcept : held_(std::move(other.held_)) {}
  LastingReservations& operator=(LastingReservations&& other) noexcept {
    held_ = std::move(other.held_);
    return *this;
  }
  // Fails with the conversion's memory message when the bytes do not fit.
  Result<void> Add(MemoryBudget* budget, std::uint64_t bytes);
  std::uint64_t bytes() const;

 private:
  mutable std::mutex mutex_;
  MemoryReservation held_;
};

// Decodes a block of unknown size under `budget` (null: under `at_most`
// alone). What the budget has free, at most `at_most`, is reserved in `held`
// (which must be empty) before decoding starts, and the decoder may produce
// half of it: a growing buffer holds its old and its new storage for a
// moment. A decoder that fails with code 6 for want of room while others
// held passing (not lasting) reservations waits for one to be released and tries again (at once
// when they are all gone by then: the room it gets grows); one that had the
// whole room fails with the conversion's memory message. On success `held`
// keeps the reservation for the caller to trim or release.
template <typename Decode>
auto DecodeWithinBudget(MemoryBudget* budget, std::uint64_t at_most, const std::atomic<bool>* stop,
                        MemoryReservation& held, Decode&& decode) -> decltype(decode(at_most)) {
  if (budget == nullptr) return decode(at_most);
  held.Reset();
  for (;;) {
    bool alone = false;
    const std::uint64_t bound = held.AddAvailable(budget, at_most, &alone);
    const std::uint64_t limit = std::min(at_most, bound / 2);
    auto decoded = decode(limit);
    if (decoded.has_value() || decoded.code() != LimitExceeded || limit == at_most) return decoded;
    // With the whole room, and nobody come since (another page that took a
    // shared stream to decode it first holds a reservation), it would only
    // get the same share again. Whether the others are gone now says nothing:
    // they may have left while it decoded, and then the next share is larger.
    const bool others_now = budget->passing() > held.bytes();
    held.Reset();
    if ((alone && !others_now) || !budget->WaitForRelease(stop)) {
      return MakeErrorResult(LimitExceeded, kConversionMemoryLimitMessage);
    }
  }
}

// What the conversion's stages poll: its cancel flag, and the budget its
// decoders reserve in.
class ConversionGuard {
 public:
  ConversionGuard(const std::atomic<bool>* cancel, MemoryBudget* budget) : cancel_(cancel), budget_(budget) {}
  Result<void> Poll() const;
  MemoryBudget* budget() const { return budget_; }

 private:
  const std::atomic<bool>* cancel_;
  MemoryBudget* budget_;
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
// Throws ConversionStopped when this thread's conversion is cancelled; does
// nothing outside a conversion.
void PollConversion();
// The same as a result, for stages that return one.
Result<void> PollConversionResult();

}  // namespace nxpdf::core
