#include "pdf/content_resources.h"

namespace nxpdf::pdf {

void ReadContentResources(Document& document, const Object& resources_object, ContentResources& resources,
                          std::vector<std::string>& warnings) {
  core::Result<const Object*> resolved = document.ResolveReference(&resources_object, 0);
  if (!resolved) {
    warnings.push_back("Unable to read PDF page resources: " + resolved.message());
    return;
  }
  const PdfDictionary* dictionary = AsPdfDictionary(*resolved);
  if (dictionary == nullptr) return;
  // The colour-space objects by name, as written; the colour reader builds
  // the spaces from them.
  if (const Object* color_spaces = FindPdfDictionaryValue(*dictionary, "ColorSpace")) {
    core::Result<const Object*> map = document.ResolveReference(color_spaces, 0);
    if (const PdfDictionary* entries = map ? AsPdfDictionary(*map) : nullptr) {
      for (const auto& [name, value] : *entries) resources.color_space_objects.emplace(name, value);
    }
  }
}

std::uint64_t PageInputBytes(const PageInput& page) {
  std::uint64_t bytes = 0;
  for (const std::vector<std::uint8_t>& stream : page.content_streams) bytes += stream.size();
  for (const PageAttachment& attachment : page.attachments) bytes += attachment.bytes.size();
  for (const auto& [name, image] : page.resources.images) bytes += image.image.encoded_bytes.size() + image.image.decoded_samples.size();
  return bytes;
}

}  // namespace nxpdf::pdf
