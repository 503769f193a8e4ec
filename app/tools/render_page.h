#pragma once

// Draws one page of a session into a new bitmap that fits a box, slice by
// slice so that a cancel is seen within about 12 ms.

#include <chrono>
#include <cstdint>
#include <memory>

#include "tools/backend.h"
#include "tools/render_cache.h"

namespace nxpdf::tools::backend {

inline constexpr std::uint64_t kRenderPixelLimit = 33554432;

// Fails with Error 0 (bad box or rotation), 1 (bad page size, painting
// failed or no painter), 5 (over the pixel limit), 6 (cancelled), or the
// page loading errors of the document.
std::shared_ptr<const Bitmap> RenderPage(const Document& document, std::uint32_t page, const RenderOptions& options,
                                         const Cancellation& cancel);

// The pause query: true once the flag is set or the slice is 12 ms old.
class SlicePause final : public RenderPause {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SlicePause(const Cancellation& cancel) : cancel_(cancel) {}
  void StartSlice() { slice_start_ = Clock::now(); }
  bool ShouldPause() override;

 private:
  const Cancellation& cancel_;
  Clock::time_point slice_start_ = Clock::now();
};

}  // namespace nxpdf::tools::backend
