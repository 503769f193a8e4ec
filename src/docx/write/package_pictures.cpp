/*
 * Decides which pictures of a document are stored in the package and under which names, and
 * whether any of its text flows. CollectPackageImages removes repeated picture objects, and
 * SharePictureParts then merges distinct objects with equal content. Both return borrowed
 * pointers, so the pictures must stay in place while the results are used.
 */
#include "docx/write/package_pictures.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace nxpdf::docx {

std::vector<const layout::Image*> CollectPackageImages(const Document& document) {
  std::vector<const layout::Image*> images;
  for (const layout::Page& page : document.pages) {
    for (const layout::Image& image : page.images) {
      if (!image.encoded_bytes.empty()) images.push_back(&image);
    }
  }
  // Page pictures are distinct objects; only inline references can repeat.
  std::unordered_set<const layout::Image*> listed(images.begin(), images.end());
  const auto add_inline = [&](const layout::Paragraph& paragraph) {
    for (const layout::InlineObject& object : paragraph.inline_objects) {
      const layout::Image* image = object.image.get();
      // The insert comes last, so null and empty pictures are never listed, and its result is true
      // only the first time an object is met.
      if (image != nullptr && !image->encoded_bytes.empty() && listed.insert(image).second) images.push_back(image);
    }
  };
  for (const layout::Page& page : document.pages) {
    for (const layout::Paragraph& paragraph : page.paragraphs) add_inline(paragraph);
  }
  for (const auto& container : document.document_flow.text_containers) {
    for (const StoryParagraph& entry : container) add_inline(entry.paragraph);
  }
  return images;
}

PackagePictureParts SharePictureParts(std::span<const layout::Image* const> pictures) {
  PackagePictureParts shared;
  shared.part_of.reserve(pictures.size());
  // Parts by the hash of their bytes; equal hashes are compared in full.
  std::unordered_multimap<std::size_t, std::uint32_t> by_hash;
  // The view borrows the picture's bytes without copying them.
  const auto bytes_of = [](const layout::Image& picture) {
    return std::string_view(reinterpret_cast<const char*>(picture.encoded_bytes.data()), picture.encoded_bytes.size());
  };
  for (const layout::Image* picture : pictures) {
    const std::string_view bytes = bytes_of(*picture);
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    std::uint32_t part = 0;
    // Part numbers start at 1, so 0 can mean that no equal part has been found yet.
    for (auto [at, end] = by_hash.equal_range(hash); at != end && part == 0; ++at) {
      const layout::Image& kept = *shared.parts[at->second - 1];
      // Equal bytes under another format keep a part of their own, since the format becomes the
      // part name's extension.
      if (kept.format == picture->format && bytes_of(kept) == bytes) part = at->second;
    }
    if (part == 0) {
      shared.parts.push_back(picture);
      // The size after the push is the new part's 1-based number.
      part = static_cast<std::uint32_t>(shared.parts.size());
      by_hash.emplace(hash, part);
    }
    // For pictures A, B and a copy of A, part_of is 1, 2, 1 and parts holds A and B.
    shared.part_of.push_back(part);
  }
  return shared;
}

std::string PictureMediaTarget(std::uint32_t part, const layout::Image& picture) {
  return "media/image" + std::to_string(part) + "." + picture.format;
}

bool HasFlowingText(const Document& document) {
  return document.document_flow.enabled ||
         std::any_of(document.page_flow_plans.begin(), document.page_flow_plans.end(),
                     [](const PageFlowPlan& plan) { return plan.enabled && plan.reflowing; });
}

}  // namespace nxpdf::docx
