// Allocation failures inside FreeType's decomposition callbacks: this file
// replaces the global operator new, so it is a test program of its own.
#include "docx/fonts/contour_collector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The allocation that fails: -1 none, otherwise the count of allocations
// still allowed before one throws.
std::atomic<long> g_allocations_left{-1};

}  // namespace

void* operator new(std::size_t size) {
  if (g_allocations_left.load() >= 0 && g_allocations_left.fetch_sub(1) == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace nxpdf::docx {
namespace {

// The exception must not unwind through FreeType's C frames: the callback
// keeps it, stops the walk, and the caller rethrows it.
TEST(OutlineContourCollectorAllocationTest, ExceptionIsKeptForTheCaller) {
  FT_Vector points[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  char tags[] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON};
  short ends[] = {3};
  FT_Outline outline{};
  outline.n_contours = 1;
  outline.n_points = 4;
  outline.points = points;
  outline.tags = tags;
  outline.contours = ends;
  for (long allowed : {0L, 1L}) {
    SCOPED_TRACE(allowed);
    OutlineContourCollector collector;
    g_allocations_left = allowed;  // the first: the contour list; the second: the first point
    const FT_Error error = CollectOutlineContours(outline, collector);
    g_allocations_left = -1;
    EXPECT_NE(error, 0);
    ASSERT_TRUE(collector.captured);
    EXPECT_THROW(std::rethrow_exception(collector.captured), std::bad_alloc);
  }
}

}  // namespace
}  // namespace nxpdf::docx
