#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nxpdf::core {
namespace {

TEST(Result, SuccessCarriesInternalCodeAndEmptyMessage) {
  Result<int> r = MakeValueResult(42);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 42);
  EXPECT_EQ(r.code(), Internal);
  EXPECT_TRUE(r.message().empty());

  Result<void> v = MakeValueResult();
  EXPECT_TRUE(v.has_value());
  EXPECT_EQ(v.code(), Internal);
}

TEST(Result, ErrorMovesCallerMessageAndNeverBuildsValue) {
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
    EXPECT_EQ(live, 2);
  }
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

  Result<int> passed = PropagateError<int>(moved);
  EXPECT_EQ(passed.code(), MalformedPdf);
  EXPECT_EQ(passed.message(), "bad xref");
}

}  // namespace
}  // namespace nxpdf::core
