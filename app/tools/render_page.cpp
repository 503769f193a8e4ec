/*
 * Turns one page of a document into a new bitmap that fits the caller's box. The size is worked
 * out and checked before any pixels are allocated, then the document's renderer paints into them
 * slice by slice. A pause hands control back here between slices, where cancellation is turned
 * into an exception, so a partly drawn bitmap is never returned.
 */
#include "tools/render_page.h"

#include <algorithm>
#include <cmath>

namespace nxpdf::tools::backend {

bool SlicePause::ShouldPause() {
  // Cancellation also counts as a pause, so the render loop regains control and can throw without
  // waiting out the 12 ms.
  if (IsCancelled(cancel_)) return true;
  return Clock::now() - slice_start_ >= std::chrono::milliseconds(12);
}

std::shared_ptr<const Bitmap> RenderPage(const Document& document, std::uint32_t page, const RenderOptions& options,
                                         const Cancellation& cancel) {
  ThrowIfCancelled(cancel);
  // The unsigned cast lets one comparison reject negative turns too: -1 becomes 4294967295.
  if (options.max_width <= 0 || options.max_width > 8192 || options.max_height <= 0 ||
      options.max_height > 8192 || static_cast<std::uint32_t>(options.rotation) > 3)
    throw Error(0, "Invalid render dimensions or rotation");
  PageHandle handle = document.LoadPage(page);
  double w = handle.Width(), h = handle.Height();
  if (options.rotation & 1) std::swap(w, h);
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) throw Error(1, "Invalid PDF page dimensions");
  // The tighter side sets the scale: a 600×800 page in a 300×300 box gets min(0.375, 0.5) and
  // becomes 225×300.
  double s = std::min(options.max_height / h, options.max_width / w);
  // Both sides are at most 8192 after the floor, since s·w ≤ max_width.
  auto width = static_cast<std::uint32_t>(std::max(1.0, std::floor(s * w)));
  auto height = static_cast<std::uint32_t>(std::max(1.0, std::floor(s * h)));
  if (std::uint64_t{width} * height > kRenderPixelLimit) throw Error(5, "Rendered page exceeds the pixel limit");

  Renderer* renderer = document.PageRenderer();
  if (renderer == nullptr) throw Error(1, "PDF page rendering failed");
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->stride = 4 * width;
  bitmap->pixels.assign(std::size_t{bitmap->stride} * height, 255);

  // Stands in when there is no cancellation token; declared outside the scope below so that it
  // outlives the rendering.
  std::atomic<bool> never(false);
  RenderRequest request;
  request.page_index = page;
  std::copy(handle.box, handle.box + 4, request.box);
  request.page_rotate = handle.page_rotate;
  request.rotation = options.rotation;
  request.draw_forms = options.draw_forms;
  request.width = width;
  request.height = height;
  request.stride = bitmap->stride;
  request.pixels = bitmap->pixels.data();
  request.cancel_flag = cancel ? cancel.get() : &never;

  {
    // The rendering ends (and stops touching the pixels) at this scope's
    // end, also when a step below throws.
    std::unique_ptr<PageRendering> rendering = renderer->Start(request);
    if (!rendering) throw Error(1, "PDF page rendering failed");
    SlicePause pause(cancel);
    pause.StartSlice();
    RenderStatus status = rendering->Continue(pause);
    while (status == RenderStatus::kToBeContinued) {
      ThrowIfCancelled(cancel);
      pause.StartSlice();
      status = rendering->Continue(pause);
    }
    // Checked before the status, so a cancelled render is not reported as a failed one.
    ThrowIfCancelled(cancel);
    if (status != RenderStatus::kDone) throw Error(1, "PDF page rendering failed");
  }
  return bitmap;
}

}  // namespace nxpdf::tools::backend
