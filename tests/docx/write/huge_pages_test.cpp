#include "docx/write/huge_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nxpdf::docx {
namespace {

// From 1 MiB on, room grows to whole 2 MiB pages less the 64 bytes an
// allocator may add; less stays as asked.
TEST(HugePageRoom, RoundsLargeRoomToWholeHugePages) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 0},
      {1000, 1000},
      {kMiB - 1, kMiB - 1},
      {kMiB, 2097088},
      {2097088, 2097088},
      {2097089, 4194240},
      {7549276, 8388544},
  };
  for (const auto& [asked, room] : cases) EXPECT_EQ(HugePageRoom(asked), room) << asked;
}

// The advice never changes what a buffer holds, whether it covers the whole
// buffer, part of it or nothing.
TEST(AdviseHugePages, KeepsTheBytes) {
  for (const std::size_t bytes : {std::size_t{4096}, std::size_t{1} << 20, HugePageRoom(std::size_t{5} << 20)}) {
    SCOPED_TRACE(bytes);
    std::vector<std::uint8_t> buffer(bytes);
    for (std::size_t i = 0; i < bytes; ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    AdviseHugePages(buffer.data(), buffer.size());
    AdviseHugePages(buffer.data() + 1, buffer.size() - 1);
    bool same = true;
    for (std::size_t i = 0; i < bytes; ++i) same = same && buffer[i] == static_cast<std::uint8_t>(i * 7 + i / 4096);
    EXPECT_TRUE(same);
  }
  AdviseHugePages(nullptr, std::size_t{4} << 20);
}

}  // namespace
}  // namespace nxpdf::docx
