#include "base/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace nxpdf::core {
namespace {

// Stands in for the allocator's count, so that what the budget sees is set
// by the test.
std::atomic<std::uint64_t> fake_heap{0};
std::uint64_t FakeHeap() { return fake_heap.load(); }

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The fixed allowance on top of every limit, for what the measurement sees
// besides the conversion's data.
constexpr std::uint64_t kAllowance = 32 * kMiB;

TEST(MemoryBudget, ReservationsAndHeldMemoryShareOneLimit) {
  fake_heap = 100 * kMiB;  // the process before the conversion: not counted
  MemoryBudget budget(10 * kMiB, &FakeHeap);
  budget.CountHeldAtStart(2 * kMiB);  // the input
  EXPECT_EQ(budget.Available(), 8 * kMiB + kAllowance);

  MemoryReservation first;
  ASSERT_TRUE(first.Add(&budget, 5 * kMiB).has_value());
  const Result<void> refused = first.Add(&budget, 3 * kMiB + kAllowance + 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.code(), LimitExceeded);
  EXPECT_EQ(refused.message(), "PDF conversion exceeds the configured memory limit");
  EXPECT_EQ(first.bytes(), 5 * kMiB);  // a refusal adds nothing

  fake_heap += kMiB;  // something else was allocated meanwhile
  MemoryReservation second;
  EXPECT_EQ(second.AddAvailable(&budget, 64 * kMiB), 2 * kMiB + kAllowance);
  EXPECT_EQ(budget.Available(), 0u);

  first.ShrinkTo(kMiB);
  EXPECT_EQ(budget.Available(), 4 * kMiB);
  {
    MemoryReservation moved = std::move(second);
    EXPECT_EQ(second.bytes(), 0u);
  }  // released once, by its new holder
  EXPECT_EQ(budget.Available(), 6 * kMiB + kAllowance);
  first.Reset();
  EXPECT_EQ(budget.reserved(), 0u);
}

TEST(MemoryBudget, CheckAllowsTheFixedAllowanceOnTopOfTheLimit) {
  fake_heap = 50 * kMiB;
  MemoryBudget budget(kMiB, &FakeHeap);
  struct Case {
    std::uint64_t held;
    bool fits;
  };
  // The allowance for allocator and thread overhead above the 1 MiB limit.
  for (const Case c : {Case{0, true}, Case{kMiB + kAllowance, true}, Case{kMiB + kAllowance + 1, false},
                       Case{200 * kMiB, false}}) {
    fake_heap = 50 * kMiB + c.held;
    const Result<void> checked = budget.Check();
    EXPECT_EQ(checked.has_value(), c.fits) << c.held;
    if (!c.fits) {
      EXPECT_EQ(checked.code(), LimitExceeded);
    }
  }
  fake_heap = 10 * kMiB;  // below the starting level: nothing held
  EXPECT_TRUE(budget.Check().has_value());
}

TEST(DecodeWithinBudget, DecoderGetsHalfOfWhatIsFreeAndFailsAlone) {
  fake_heap = 0;
  MemoryBudget budget(64 * kMiB, &FakeHeap);
  MemoryReservation held;
  std::uint64_t given = 0;
  auto decoded = DecodeWithinBudget(&budget, 64 * kMiB, nullptr, held, [&](std::uint64_t limit) {
    given = limit;
    return MakeValueResult(limit);
  });
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(given, 32 * kMiB);
  EXPECT_EQ(held.bytes(), 64 * kMiB);  // kept for the caller to trim
  held.Reset();

  // More than half of the limit can never be decoded: alone, the decoder's
  // refusal becomes the conversion's memory failure.
  int attempts = 0;
  auto refused = DecodeWithinBudget(&budget, 64 * kMiB, nullptr, held, [&](std::uint64_t limit) -> Result<int> {
    ++attempts;
    if (limit < 40 * kMiB) return MakeErrorResult(LimitExceeded, "FlateDecode output exceeds the configured limit");
    return MakeValueResult(1);
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.message(), "PDF conversion exceeds the configured memory limit");
  EXPECT_EQ(attempts, 2);  // once more after freed memory was given back
  EXPECT_EQ(held.bytes(), 0u);

  // Other failures pass unchanged, at once.
  auto malformed = DecodeWithinBudget(&budget, 64 * kMiB, nullptr, held, [](std::uint64_t) -> Result<int> {
    return MakeErrorResult(MalformedPdf, "bad data");
  });
  EXPECT_EQ(malformed.code(), MalformedPdf);
  EXPECT_EQ(malformed.message(), "bad data");
}

TEST(DecodeWithinBudget, WaitsForAnotherHolderInsteadOfFailing) {
  fake_heap = 0;
  MemoryBudget budget(64 * kMiB, &FakeHeap);
  MemoryReservation other;
  ASSERT_TRUE(other.Add(&budget, 60 * kMiB).has_value());  // another page's content
  std::atomic<int> attempts{0};
  std::thread releaser([&] {
    while (attempts.load() == 0) std::this_thread::yield();
    other.Reset();
  });
  MemoryReservation held;
  auto decoded = DecodeWithinBudget(&budget, 64 * kMiB, nullptr, held, [&](std::uint64_t limit) -> Result<int> {
    ++attempts;
    if (limit < 20 * kMiB) return MakeErrorResult(LimitExceeded, "FlateDecode output exceeds the configured limit");
    return MakeValueResult(7);
  });
  releaser.join();
  ASSERT_TRUE(decoded.has_value()) << decoded.message();
  EXPECT_EQ(*decoded, 7);
  EXPECT_GE(attempts.load(), 2);
}

TEST(ConversionGuard, PollsAnswerTheCancelFlagAndTheBudgetOnTheirThread) {
  PollConversion();  // outside a conversion: nothing to answer
  EXPECT_TRUE(PollConversionResult().has_value());

  std::atomic<bool> cancel{false};
  fake_heap = 0;
  MemoryBudget budget(kMiB, &FakeHeap);
  const ConversionGuard guard(&cancel, &budget);
  {
    const ConversionScope scope(&guard);
    EXPECT_EQ(CurrentConversionGuard(), &guard);
    EXPECT_TRUE(PollConversionResult().has_value());
    cancel = true;
    try {
      PollConversion();
      ADD_FAILURE() << "a cancelled conversion went on";
    } catch (const ConversionStopped& stopped) {
      EXPECT_EQ(stopped.error.code, Cancelled);
      EXPECT_EQ(stopped.error.message, "PDF conversion was cancelled");
    }
    // Another thread has no conversion of its own.
    std::thread([] { EXPECT_TRUE(PollConversionResult().has_value()); }).join();
  }
  EXPECT_EQ(CurrentConversionGuard(), nullptr);

  cancel = false;
  fake_heap = 40 * kMiB;  // past the limit and its slack
  const ConversionGuard over(&cancel, &budget);
  const ConversionScope scope(&over);
  const Result<void> polled = PollConversionResult();
  ASSERT_FALSE(polled.has_value());
  EXPECT_EQ(polled.code(), LimitExceeded);
}

}  // namespace
}  // namespace nxpdf::core
