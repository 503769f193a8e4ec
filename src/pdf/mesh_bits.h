// Reading bit-packed values, most significant bit first, as mesh shadings
// and sampled functions store them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nxpdf::pdf {

struct MeshBitCursor {
  std::span<const std::uint8_t> data;
  std::uint64_t position = 0;  // in bits from the start of data

  std::uint64_t remaining() const { return data.size() * 8 - position; }
  void AlignToByte() { position = (position + 7) / 8 * 8; }
};

// Reads `bits` bits and advances the cursor; none (cursor unchanged) when
// bits > 32 or fewer than `bits` remain.
inline std::optional<std::uint32_t> ReadMeshFlag(MeshBitCursor& cursor, std::uint32_t bits) {
  if (bits > 32 || cursor.remaining() < bits) return std::nullopt;
  std::uint64_t value = 0;
  std::uint64_t position = cursor.position;
  std::uint32_t left = bits;
  while (left > 0) {
    const std::uint32_t offset = static_cast<std::uint32_t>(position % 8);
    const std::uint32_t take = left < 8 - offset ? left : 8 - offset;
    const std::uint32_t byte = cursor.data[static_cast<std::size_t>(position / 8)];
    value = (value << take) | ((byte >> (8 - offset - take)) & ((1u << take) - 1u));
    position += take;
    left -= take;
  }
  cursor.position = position;
  return static_cast<std::uint32_t>(value);
}

}  // namespace nxpdf::pdf
