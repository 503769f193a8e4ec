/*
 * Pins down how a result object holds either a value or an error code with a message. The tests
 * build results through MakeValueResult and MakeErrorResult, then copy, move, reassign and
 * propagate them, checking after each step which side is held. Value and void results are covered
 * separately, since a void result has only its error to carry.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace nxpdf::core {
namespace {

TEST(Result, SuccessCarriesInternalCodeAndEmptyMessage) {
  Result<int> r = MakeValueResult(42);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 42);
  // A success also answers code(), with Internal, so the code alone does not tell success from
  // failure; has_value() must be asked first.
  EXPECT_EQ(r.code(), Internal);
  EXPECT_TRUE(r.message().empty());

  Result<void> v = MakeValueResult();
  EXPECT_TRUE(v.has_value());
  EXPECT_EQ(v.code(), Internal);
}

TEST(Result, ErrorMovesCallerMessageAndNeverBuildsValue) {
  // Counts live objects through a shared counter. The declared copy constructor suppresses the
  // implicit move constructor, so moves go through the copy and are counted too.
  struct Counted {
    explicit Counted(int* n) : n(n) { ++*n; }
    Counted(const Counted& o) : n(o.n) { ++*n; }
    ~Counted() { --*n; }
    int* n;
  };
  std::string message = "PDF conversion was cancelled";
  {
    Result<Counted> r = MakeErrorResult(Cancelled, std::move(message));
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(r.has_value());
    EXPECT_EQ(r.code(), Cancelled);
    EXPECT_EQ(r.message(), "PDF conversion was cancelled");
  }
  int live = 0;
  {
    Result<Counted> ok = MakeValueResult(Counted(&live));
    Result<Counted> copy = ok;
    // Temporaries made while building the results are destroyed by now, which leaves one object in
    // ok and one in copy.
    EXPECT_EQ(live, 2);
  }
  // A count above 0 would mean a value was never destroyed, and one below 0 that it was destroyed
  // twice.
  EXPECT_EQ(live, 0);
}

TEST(Result, CopyAndMoveFollowValueSemantics) {
  Result<std::vector<int>> a = MakeValueResult(std::vector<int>{1, 2, 3});
  Result<std::vector<int>> b = a;
  EXPECT_EQ(b->size(), 3u);
  Result<std::vector<int>> c = std::move(a);
  EXPECT_EQ(c->size(), 3u);

  Result<std::string> failed = MakeErrorResult(MalformedPdf, "bad xref");
  Result<std::string> moved = std::move(failed);
  EXPECT_EQ(moved.message(), "bad xref");
  EXPECT_TRUE(failed.message().empty());  // NOLINT(bugprone-use-after-move)

  Result<std::unique_ptr<int>> owner = MakeValueResult(std::make_unique<int>(5));
  owner = std::move(owner);  // self move keeps the value
  ASSERT_TRUE(owner.has_value());
  EXPECT_EQ(**owner, 5);
  // A vector moved onto itself would come out empty without the guard.
  Result<std::vector<int>>& same = b;
  b = std::move(same);
  EXPECT_EQ(b->size(), 3u);
  Result<void> void_failed = MakeErrorResult(Io, "disk gone");
  // The reference makes source and target the same object, so the message must survive being moved
  // onto itself.
  Result<void>& void_same = void_failed;
  void_failed = std::move(void_same);
  EXPECT_EQ(void_failed.message(), "disk gone");

  // Assigning a failure over a value, and a value over a failure.
  Result<std::string> slot = MakeValueResult(std::string("text"));
  slot = Result<std::string>(MakeErrorResult(LimitExceeded, "too big"));
  EXPECT_FALSE(slot.has_value());
  EXPECT_EQ(slot.code(), LimitExceeded);
  slot = MakeValueResult(std::string("again"));
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(*slot, "again");
  // Assigning a value has to clear the earlier error as well, or LimitExceeded and its message
  // would linger on a success.
  EXPECT_EQ(slot.code(), Internal);
  EXPECT_TRUE(slot.message().empty());

  // The error moves on to a result of another value type; only code and message are carried, since
  // a failure has no value to convert.
  Result<int> passed = PropagateError<int>(moved);
  EXPECT_EQ(passed.code(), MalformedPdf);
  EXPECT_EQ(passed.message(), "bad xref");
}

TEST(Result, VoidFailuresCopyMoveAndPropagate) {
  Result<void> failed = MakeErrorResult(Unsupported, "no such filter");
  Result<void> copy = failed;
  EXPECT_EQ(copy.code(), Unsupported);
  EXPECT_EQ(failed.message(), "no such filter");
  Result<void> moved = std::move(failed);
  EXPECT_EQ(moved.message(), "no such filter");
  EXPECT_TRUE(failed.message().empty());  // NOLINT(bugprone-use-after-move)
  // Moving takes the message but does not turn the source into a success.
  EXPECT_FALSE(failed.has_value());

  Result<std::vector<int>> typed = PropagateError<std::vector<int>>(moved);
  EXPECT_FALSE(typed);
  EXPECT_EQ(typed.error().code, Unsupported);
  EXPECT_EQ(typed.error().message, "no such filter");
}

TEST(Result, ValueOfAFailureThrowsInsteadOfReadingStorage) {
  Result<std::string> failed = MakeErrorResult(MalformedPdf, "bad");
  EXPECT_THROW(static_cast<void>(failed.value()), std::bad_expected_access<ErrorInfo>);
  // The rvalue overload of value() is a separate path and must make the same check.
  EXPECT_THROW(static_cast<void>(std::move(failed).value()), std::bad_expected_access<ErrorInfo>);
}

}  // namespace
}  // namespace nxpdf::core
