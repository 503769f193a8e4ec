// What a memo of decoded or encoded pictures may still keep.
#pragma once

#include <cstdint>

namespace nxpdf::pdf {

class MemoBudget {
 public:
  explicit MemoBudget(std::uint64_t bytes) : left_(bytes) {}

  // Takes `bytes` when they fit in what is left; otherwise takes nothing.
  bool Take(std::uint64_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  std::uint64_t left_;
};

}  // namespace nxpdf::pdf
