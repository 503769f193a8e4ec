#include "base/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace nxpdf::core {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The fixed allowance reservations may take on top of every limit.
constexpr std::uint64_t kAllowance = 32 * kMiB;

TEST(MemoryBudget, ReservationsShareOneLimitAndItsAllowance) {
  MemoryBudget budget(10 * kMiB);
  EXPECT_EQ(budget.Available(), 10 * kMiB + kAllowance);

  MemoryReservation first;
  ASSERT_TRUE(first.Add(&budget, 5 * kMiB).has_value());
  const Result<void> refused = first.Add(&budget, 5 * kMiB + kAllowance + 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.code(), LimitExceeded);
  EXPECT_EQ(refused.message(), "PDF conversion exceeds the configured memory limit");
  EXPECT_EQ(first.bytes(), 5 * kMiB);  // a refusal adds nothing

  MemoryReservation second;
  EXPECT_EQ(second.AddAvailable(&budget, 64 * kMiB), 5 * kMiB + kAllowance);
  EXPECT_EQ(budget.Available(), 0u);
  EXPECT_FALSE(MemoryReservation().Add(&budget, 1).has_value());  // the last byte is taken

  first.ShrinkTo(kMiB);
  EXPECT_EQ(budget.Available(), 4 * kMiB);
  {
    MemoryReservation moved = std::move(second);
    EXPECT_EQ(second.bytes(), 0u);
  }  // released once, by its new holder
  EXPECT_EQ(budget.Available(), 9 * kMiB + kAllowance);
  first.Reset();
  EXPECT_EQ(budget.reserved(), 0u);
}

TEST(DecodeWithinBudget, DecoderGetsHalfOfWhatIsFreeAndFailsAlone) {
  MemoryBudget budget(64 * kMiB);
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
  EXPECT_EQ(attempts, 1);  // alone, another try would get the same share
  EXPECT_EQ(held.bytes(), 0u);

  // Other failures pass unchanged, at once.
  auto malformed = DecodeWithinBudget(&budget, 64 * kMiB, nullptr, held, [](std::uint64_t) -> Result<int> {
    return MakeErrorResult(MalformedPdf, "bad data");
  });
  EXPECT_EQ(malformed.code(), MalformedPdf);
  EXPECT_EQ(malformed.message(), "bad data");
}

TEST(DecodeWithinBudget, WaitsForAnotherHolderInsteadOfFailing) {
  MemoryBudget budget(64 * kMiB);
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

TEST(DecodeWithinBudget, LastingReservationsAreNoHolderToWaitFor) {
  // Laid-out pages held until the conversion ends take 60 of 64 + 32 MiB:
  // a decoder that needs more than half of the 36 MiB left fails at once,
  // as when it was alone, instead of waiting for a release that never comes.
  MemoryBudget budget(64 * kMiB);
  MemoryReservation pages;
  ASSERT_TRUE(pages.AddLasting(&budget, 40 * kMiB).has_value());
  ASSERT_TRUE(pages.AddLasting(&budget, 20 * kMiB).has_value());
  EXPECT_EQ(budget.lasting(), 60 * kMiB);
  EXPECT_EQ(budget.passing(), 0u);
  EXPECT_EQ(budget.Available(), 36 * kMiB);

  MemoryReservation held;
  int attempts = 0;
  auto refused = DecodeWithinBudget(&budget, 64 * kMiB, nullptr, held, [&](std::uint64_t limit) -> Result<int> {
    ++attempts;
    EXPECT_EQ(limit, 18 * kMiB);
    return MakeErrorResult(LimitExceeded, "FlateDecode output exceeds the configured limit");
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.message(), "PDF conversion exceeds the configured memory limit");
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(budget.reserved(), 60 * kMiB);

  // A passing reservation beside them is one to wait for; the lasting ones
  // are given back with their holder, both counters together.
  MemoryReservation content;
  ASSERT_TRUE(content.Add(&budget, 10 * kMiB).has_value());
  EXPECT_EQ(budget.passing(), 10 * kMiB);
  EXPECT_FALSE(pages.AddLasting(&budget, 27 * kMiB).has_value());
  EXPECT_EQ(pages.bytes(), 60 * kMiB);  // a refusal adds nothing
  pages.ShrinkTo(15 * kMiB);
  EXPECT_EQ(budget.lasting(), 15 * kMiB);
  EXPECT_EQ(budget.reserved(), 25 * kMiB);
  pages.Reset();
  EXPECT_EQ(budget.lasting(), 0u);
  EXPECT_EQ(budget.reserved(), 10 * kMiB);
  content.Reset();
  EXPECT_EQ(budget.reserved(), 0u);
}

TEST(DecodeWithinBudget, AHolderThatLeftWhileItDecodedMakesRoomForTheNextTry) {
  // The other page finishes during the first, cramped try: nothing is held
  // when the decoder fails, yet it never had the whole room, so it tries
  // again with it instead of failing the conversion.
  MemoryBudget budget(64 * kMiB);
  MemoryReservation other;
  ASSERT_TRUE(other.Add(&budget, 60 * kMiB).has_value());
  MemoryReservation held;
  std::vector<std::uint64_t> limits;
  auto decoded = DecodeWithinBudget(&budget, 64 * kMiB, nullptr, held, [&](std::uint64_t limit) -> Result<int> {
    limits.push_back(limit);
    other.Reset();
    if (limit < 20 * kMiB) return MakeErrorResult(LimitExceeded, "FlateDecode output exceeds the configured limit");
    return MakeValueResult(7);
  });
  ASSERT_TRUE(decoded.has_value()) << decoded.message();
  EXPECT_EQ(*decoded, 7);
  // Half of the 36 MiB free of 96 first; then half of the 64 asked for.
  EXPECT_EQ(limits, (std::vector<std::uint64_t>{18 * kMiB, 32 * kMiB}));
}

TEST(DecodeWithinBudget, AHolderThatCameWhileItDecodedIsWaitedFor) {
  // Alone when it reserved, but another page reserved and took the shared
  // stream first: its refusal is no want of room, so it waits and tries
  // again once that page is done.
  MemoryBudget budget(64 * kMiB);
  MemoryReservation other;
  MemoryReservation held;
  int attempts = 0;
  auto decoded = DecodeWithinBudget(&budget, 64 * kMiB, nullptr, held, [&](std::uint64_t) -> Result<int> {
    if (++attempts == 1) {
      EXPECT_EQ(other.AddAvailable(&budget, 8 * kMiB), 8 * kMiB);
      return MakeErrorResult(LimitExceeded, "A shared PDF content stream is being decoded by another page");
    }
    return MakeValueResult(3);
  });
  ASSERT_TRUE(decoded.has_value()) << decoded.message();
  EXPECT_EQ(attempts, 2);
}

TEST(ConversionGuard, PollsAnswerTheCancelFlagAndTheBudgetOnTheirThread) {
  PollConversion();  // outside a conversion: nothing to answer
  EXPECT_TRUE(PollConversionResult().has_value());

  std::atomic<bool> cancel{false};
  MemoryBudget budget(kMiB);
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
  const ConversionScope scope(&guard);
  EXPECT_TRUE(PollConversionResult().has_value());  // a conversion no longer cancelled goes on
}

}  // namespace
}  // namespace nxpdf::core
