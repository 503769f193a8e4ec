#include "docx/write/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nxpdf::docx {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;
// What a malloc adds to a block of its own: its header, alignment and the
// string's terminating null, with room to spare.
constexpr std::size_t kAllocatorBytes = 64;
constexpr std::size_t kSmallestHugeRoom = std::size_t{1} << 20;
#if defined(__linux__)
// Linux's number for a synchronous collapse (from 6.1), which C libraries
// older than the kernel do not name yet; older kernels refuse it.
#if defined(MADV_COLLAPSE)
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25;
#endif
#endif

}  // namespace

std::size_t HugePageRoom(std::size_t bytes) {
  if (bytes < kSmallestHugeRoom || bytes > (std::size_t{1} << 40)) return bytes;
  const std::size_t pages = (bytes + kAllocatorBytes + kHugePage - 1) / kHugePage;
  return pages * kHugePage - kAllocatorBytes;
}

void AdviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (data == nullptr || bytes < kSmallestHugeRoom) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + bytes;
  std::uintptr_t first = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  std::uintptr_t last = end & ~std::uintptr_t{kHugePage - 1};
  // The huge page whose first small page holds the buffer's first byte is
  // part of the buffer's mapping; so is the one whose last small page holds
  // its last byte.
  const std::uintptr_t first_block = begin & ~std::uintptr_t{kHugePage - 1};
  const bool whole_first = begin - first_block < kSmallPage;
  if (whole_first) first = first_block;
  if (last < end && last + kHugePage - end < kSmallPage) last += kHugePage;
  if (last <= first) return;
  // Refusals leave ordinary pages; nothing depends on the advice.
  if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0) return;
  // The allocator has already written its header into the first huge page,
  // which therefore keeps small pages unless collapsed now, while it holds
  // one page of data.
  if (whole_first) static_cast<void>(::madvise(reinterpret_cast<void*>(first), kHugePage, kCollapse));
#endif
}

}  // namespace nxpdf::docx
