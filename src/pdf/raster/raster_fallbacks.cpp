#include "pdf/raster/raster_fallbacks.h"

#include <string>

#include "pdf/graphics/color_operators.h"

namespace nxpdf::pdf {
namespace {

core::Result<layout::Image> Missing(layout::Page& page) {
  AddPageWarningOnce(page, std::string(kRasterMissingWarning));
  return core::MakeErrorResult(core::Unsupported, std::string(kRasterizerMissing));
}

}  // namespace

void RasterizePageBlendOperations(layout::Page&, std::uint64_t) {}

core::Result<layout::Image> RasterizeShading(const ShadingResource&, const ContentResources&, const TextState&,
                                             double, layout::Page& page, std::size_t, std::uint64_t,
                                             const layout::Shape*) {
  return Missing(page);
}

core::Result<layout::Image> RasterizeSoftMaskedPath(const layout::Shape&, const SoftMaskResource*,
                                                    const ContentResources&, const TextState&, double,
                                                    layout::Page& page, std::size_t, std::uint64_t) {
  return Missing(page);
}

bool PlaceTilingPatternRaster(const TilingPatternResource&, bool, bool, const layout::Shape&,
                              const ContentResources&, const TextState&, double, layout::Page& page, std::size_t,
                              std::uint64_t) {
  return Missing(page).has_value();
}

bool PlaceShadingPatternRaster(const ShadingPatternResource&, bool, bool, const layout::Shape&,
                               const ContentResources&, const TextState&, double, layout::Page& page, std::size_t,
                               std::uint64_t) {
  return Missing(page).has_value();
}

core::Result<layout::Image> RasterizeCapturedGroup(layout::Page& page, const layout::Page&, const Rectangle&,
                                                   const FormResource&, const TextState&, const ContentResources&,
                                                   double, std::size_t, std::uint64_t) {
  return Missing(page);
}

// Image placement keeps its editable approximation, with its own warning.
core::Result<layout::Image> RasterizeImage(const ImageResource&, const SoftMaskResource*, const ContentResources&,
                                           const TextState&, double, layout::Page&, int, std::uint64_t) {
  return core::MakeErrorResult(core::Unsupported, "the image rasterizer is not available");
}

core::Result<RgbaBitmap> RenderTextClipCoverage(const Rectangle& /*area*/, std::uint64_t width,
                                                std::uint64_t height, const TextState& /*state*/,
                                                std::size_t /*decoded_limit*/) {
  if (width < 1 || height < 1 || width > 4294967295ULL || height > 4294967295ULL) {
    return core::MakeErrorResult(core::LimitExceeded, "Text clip raster dimensions exceed the limit");
  }
  return core::MakeErrorResult(core::Unsupported, "Clip coverage rendering is not available");
}

core::Result<RgbaBitmap> RenderTextSoftMask(const SoftMaskResource& /*mask*/, const Rectangle& /*area*/,
                                            const ContentResources& /*resources*/, const TextState& /*state*/,
                                            double /*page_height*/, layout::Page& /*page*/, std::size_t /*depth*/,
                                            std::size_t /*decoded_limit*/) {
  return core::MakeErrorResult(core::Unsupported, "Soft-mask group rendering is not available");
}

}  // namespace nxpdf::pdf
