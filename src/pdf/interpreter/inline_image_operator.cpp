#include <limits>
#include <string>
#include <utility>

#include "pdf/interpreter/content_operators.h"
#include "pdf/interpreter/image_placement.h"
#include "pdf/interpreter/inline_image.h"

namespace nxpdf::pdf {
namespace {

std::shared_ptr<const ContentColorSpace> ResolveDirect(const ContentResources& resources, const Object& space) {
  if (!resources.direct_color_space_resolver) return nullptr;
  return resources.direct_color_space_resolver(space);
}

}  // namespace

core::Result<void> RunInlineImage(PdfLexer& lexer, std::span<const std::uint8_t> content, double page_height,
                                  const ContentResources& resources, TextState& state, layout::Page& page,
                                  std::size_t depth, std::size_t decoded_limit) {
  const ColorComponentCounter component_count = [&resources](const Object& space) -> std::optional<std::uint64_t> {
    const std::shared_ptr<const ContentColorSpace> resolved = ResolveDirect(resources, space);
    if (resolved == nullptr || resolved->components == 0 || resolved->components > 8) return std::nullopt;
    return resolved->components;
  };
  // The reader and the decoder take their limit literally; a document
  // without a decoded-stream limit (0) must not refuse every inline image.
  const std::uint64_t limit = decoded_limit == 0 ? std::numeric_limits<std::uint64_t>::max() : decoded_limit;
  core::Result<InlineImage> image =
      ReadInlineImage(lexer, content, limit, &resources.color_space_objects, component_count);
  if (!image) return core::PropagateError<void>(image);
  if (!IsMarkedContentVisible(state)) return core::MakeValueResult();

  InlineImageContext context;
  context.limit = limit;
  context.fill_red = state.fill_color[0];
  context.fill_green = state.fill_color[1];
  context.fill_blue = state.fill_color[2];
  const Object* space = FindPdfDictionaryValue(image->dictionary, "ColorSpace");
  if (space == nullptr) space = FindPdfDictionaryValue(image->dictionary, "CS");
  if (space != nullptr) {
    if (const std::string* name = AsPdfName(space)) {
      if (const auto object = resources.color_space_objects.find(*name);
          object != resources.color_space_objects.end()) {
        context.color_space_object = &object->second;
      }
      if (const auto resolved = resources.color_spaces.find(*name); resolved != resources.color_spaces.end()) {
        context.resolved_color_space = resolved->second;
      }
    } else if (AsPdfArray(space) != nullptr || AsPdfReference(space) != nullptr) {
      context.resolved_color_space = ResolveDirect(resources, *space);
    }
  }
  core::Result<ImageResource> decoded = DecodeInlineImage(image->dictionary, image->data, context);
  if (!decoded) {
    page.warnings.push_back("Skipping inline image: " + decoded.message());
    return core::MakeValueResult();
  }
  PlaceImage(*decoded, page_height, resources, state, page, static_cast<int>(depth), decoded_limit);
  return core::MakeValueResult();
}

}  // namespace nxpdf::pdf
