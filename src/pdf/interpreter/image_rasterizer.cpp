#include "pdf/interpreter/image_rasterizer.h"

namespace nxpdf::pdf {

// A stand-in: until the rasterizer lands every request fails, and image placement keeps
// its editable approximation with a warning.
core::Result<layout::Image> RasterizeImage(const ImageResource&, const SoftMaskResource*, const ContentResources&,
                                           const TextState&, double, layout::Page&, int, std::uint64_t) {
  return core::MakeErrorResult(core::Unsupported, "the image rasterizer is not available");
}

}  // namespace nxpdf::pdf
