// The vertical room a block takes in the Word flow, in twips.
#pragma once
#include <cstdint>

namespace nxpdf::docx {

struct FlowOccupancy {
  std::int64_t entry = 0;
  std::int64_t top = 0;
  std::int64_t bottom = 0;
  std::int64_t exit = 0;
  std::uint64_t block_twips = 0;
  std::uint8_t exact_height = 0;
};

}  // namespace nxpdf::docx
