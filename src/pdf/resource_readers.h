// Reading every kind of resource of one resource dictionary: the shared
// order in which pages, Form XObjects and tiling patterns run the resource
// readers, and the per-document cache of page resource dictionaries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// How one resource dictionary is read: the warning prefix of each reader
// (in reading order: marked content, graphics states, shadings, fonts,
// images, forms, patterns, Type 3 fonts), the owner's name that follows the
// prefix, the depth handed to the nesting readers and the cycle paths.
// A failed reader never stops the others: its message becomes the warning
// prefix + owner name + ": " + message, or the message alone when the
// prefixes are empty (page resources).
struct ResourceReadPlan {
  std::array<std::string_view, 8> warning_prefixes{};
  std::string_view owner_name;
  std::size_t depth = 0;
  std::set<std::uint32_t>* form_path = nullptr;
  std::set<ObjectReference>* pattern_path = nullptr;
  std::set<std::uint32_t>* type3_path = nullptr;
  bool read_patterns = true;  // a Type 3 font's own resources have none
};

void ReadResourceKinds(Document& document, const Object& resources, ContentResources& out,
                       const ResourceReadPlan& plan);

// The resources of a page: every reader at depth 0 with fresh paths. A
// dictionary shared by several pages (the same indirect object, or the same
// inherited direct dictionary) is read once per document; later pages get
// the same record, and the readers' warnings are given once.
std::shared_ptr<const ContentResources> ReadPageResources(Document& document, const Object& resources);

// Whether an /OC value leaves its item visible (the document's optional
// content decides; visible when it cannot).
bool IsOptionalContentVisible(Document& document, const Object& optional_content);

}  // namespace nxpdf::pdf
