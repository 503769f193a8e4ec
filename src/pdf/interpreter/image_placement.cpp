#include "pdf/interpreter/image_placement.h"

namespace nxpdf::pdf {

void PlaceImage(const ImageResource&, double, const ContentResources&, const TextState&, layout::Page&, int,
                std::uint64_t) {}

void PaintImageXObject(const std::string&, double, const ContentResources&, const TextState&, layout::Page&,
                       int, std::uint64_t) {}

}  // namespace nxpdf::pdf
