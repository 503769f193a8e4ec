/*
 * Reads a page's /Resources into shared, read-only records and copies them into one page's own
 * set, and adds up the bytes a page input holds. The by-value path goes through the shared one, so
 * both give the same records and warnings.
 */
#include "pdf/content_resources.h"

#include "image/encoded_image.h"
#include "pdf/resource_readers.h"

namespace nxpdf::pdf {

std::shared_ptr<const ContentResources> ReadSharedContentResources(Document& document, const Object& resources_object,
                                                                   std::vector<std::string>& warnings) {
  core::Result<const Object*> resolved = document.ResolveReference(&resources_object, 0);
  if (!resolved) {
    warnings.push_back("Unable to read PDF page resources: " + resolved.message());
    return nullptr;
  }
  // An object that resolves to something other than a dictionary gives null without a warning.
  if (AsPdfDictionary(*resolved) == nullptr) return nullptr;
  // Every reader in page order; a dictionary shared by many pages is read
  // once per document, and its readers' warnings are the document's, given
  // once.
  return ReadPageResources(document, resources_object);
}

void ReadContentResources(Document& document, const Object& resources_object, ContentResources& resources,
                          std::vector<std::string>& warnings) {
  if (std::shared_ptr<const ContentResources> read = ReadSharedContentResources(document, resources_object, warnings)) {
    AssignPageResources(resources, *read);
  }
}

void AssignPageResources(ContentResources& page, const ContentResources& read) {
  // The page's own entries must be moved out first, because the assignment below replaces the
  // whole map. They are then put back over the copy: if both sides hold MCID 3, the page's entry
  // stays.
  std::map<std::int64_t, MarkedContentProperties> structure_entries = std::move(page.marked_content_by_mcid);
  page = read;
  for (auto& [mcid, properties] : structure_entries) {
    page.marked_content_by_mcid.insert_or_assign(mcid, std::move(properties));
  }
}

std::uint64_t PageInputBytes(const PageInput& page) {
  std::uint64_t bytes = 0;
  for (const std::vector<std::uint8_t>& stream : page.content_streams) bytes += stream.size();
  for (const PageAttachment& attachment : page.attachments) bytes += attachment.bytes.size();
  // Of the resources, only images are counted here.
  for (const auto& [name, image] : page.resources.images) bytes += PictureHeldBytes(image.image);
  return bytes;
}

}  // namespace nxpdf::pdf
