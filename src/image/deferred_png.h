// Samples whose PNG file is made when a page first needs it rather than
// while the document's images are read, so that the deflating, by far the
// largest cost of a picture, runs on the page workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

class DeferredPng {
 public:
  // Interleaved 8-bit samples as EncodePng takes them; the caller has seen
  // that FitsDeferredPng holds for them.
  DeferredPng(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::vector<std::uint8_t> samples,
              std::uint64_t limit);

  // EncodePng's result, made by the first caller (the others wait for it);
  // the samples are released once the file is made. Safe on several
  // threads at once.
  const core::Result<std::vector<std::uint8_t>>& File() const;

  // Bytes held now: the samples until the file is made, then the file.
  std::uint64_t held_bytes() const { return held_.load(std::memory_order_relaxed); }

 private:
  std::uint32_t width_, height_, channels_;
  std::uint64_t limit_;
  mutable std::once_flag made_;
  mutable std::vector<std::uint8_t> samples_;
  mutable std::optional<core::Result<std::vector<std::uint8_t>>> file_;
  mutable std::atomic<std::uint64_t> held_;
};

// EncodePng cannot fail on these samples for want of room under `limit`
// nor for their shape: their file may be made later without a caller
// having to handle a refusal.
bool FitsDeferredPng(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                     std::span<const std::uint8_t> samples, std::uint64_t limit);

}  // namespace nxpdf::pdf
