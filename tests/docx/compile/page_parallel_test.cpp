/*
 * Counts the callback's calls per page to check that ForEachPageInParallel misses no page, repeats
 * none and reports a failure the same way for different thread counts.
 */
#include "docx/compile/page_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

TEST(PageParallel, EveryPageOnceForEveryThreadCount) {
  struct Case {
    std::size_t pages;
    std::uint32_t threads;
  };
  // The pairs include no pages at all, one thread, more threads than pages (3 on 64) and a count
  // that does not divide evenly (7 on 3).
  for (const Case& c : {Case{0, 4}, Case{1, 8}, Case{7, 1}, Case{7, 3}, Case{100, 8}, Case{3, 64}}) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages on " + std::to_string(c.threads));
    std::vector<std::atomic<int>> calls(c.pages);
    ForEachPageInParallel(c.pages, c.threads, [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < c.pages; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
  }
}

// Pages 5 and 9 throw: page 5's exception comes out, whichever thread met
// it first, and every page before it has run.
TEST(PageParallel, TheLowestPageThatThrewIsReported) {
  for (const std::uint32_t threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> calls(40);
    try {
      ForEachPageInParallel(40, threads, [&](std::size_t i) {
        ++calls[i];
        if (i == 9 || i == 5) throw std::runtime_error("page " + std::to_string(i));
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "page 5");
    }
    // Counts stop at page 5: whether later pages still run after the throw is left open here.
    for (std::size_t i = 0; i <= 5; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
  }
}

}  // namespace
}  // namespace nxpdf::docx
