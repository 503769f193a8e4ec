/*
 * Runs a fixed sequence of readers over one resource dictionary and collects what they find in a
 * single ContentResources. A page-level request first looks in a cache held by the Document, keyed
 * by the address of the resolved dictionary, and on a miss runs that sequence with a default plan.
 * A reader's failure becomes a document warning, not a return value, so the caller gets a record
 * either way. Hooks stored on the document can take the place of the font, image, Type 3 font and
 * optional content steps.
 */
#include "pdf/resource_readers.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "pdf/document.h"
#include "pdf/form_resources.h"
#include "pdf/graphics_state_resources.h"
#include "pdf/marked_content.h"

namespace nxpdf::pdf {

void ReadResourceKinds(Document& document, const Object& resources, ContentResources& out,
                       const ResourceReadPlan& plan) {
  // These stand in for paths the plan leaves null, so a top-level read starts with empty sets
  // while a nested one shares its caller's.
  std::set<std::uint32_t> own_form_path;
  std::set<ObjectReference> own_pattern_path;
  std::set<std::uint32_t> own_type3_path;
  std::set<std::uint32_t>& form_path = plan.form_path != nullptr ? *plan.form_path : own_form_path;
  std::set<ObjectReference>& pattern_path = plan.pattern_path != nullptr ? *plan.pattern_path : own_pattern_path;
  std::set<std::uint32_t>& type3_path = plan.type3_path != nullptr ? *plan.type3_path : own_type3_path;
  const ResourceReaderHooks hooks = document.resource_readers;

  auto report = [&](std::size_t order, const core::Result<void>& read) {
    if (read) return;
    // The order number must match the reader's slot in warning_prefixes. With prefix "font of ",
    // owner "Fm1" and message "bad", the warning reads "font of Fm1: bad".
    std::string_view prefix = plan.warning_prefixes[order];
    if (prefix.empty()) {
      document.warnings.push_back(read.message());
    } else {
      document.warnings.push_back(std::string(prefix) + std::string(plan.owner_name) + ": " + read.message());
    }
  };
  report(0, ReadMarkedContentProperties(document, resources, out));
  report(1, ReadExtGStateResources(document, resources, out, plan.depth, form_path));
  report(2, document.ReadShadingResources(resources, out));
  report(3, hooks.read_fonts != nullptr ? hooks.read_fonts(document, resources, out)
                                         : document.ReadFontResources(resources, out));
  report(4, hooks.read_images != nullptr ? hooks.read_images(document, resources, out)
                                          : document.ReadImageResources(resources, out));
  report(5, ReadFormXObjectResources(document, resources, out, plan.depth, form_path));
  // Slot 6 stays reserved when patterns are not read, so Type 3 fonts keep prefix 7.
  if (plan.read_patterns) report(6, document.ReadPatternResources(resources, out, plan.depth, pattern_path));
  // Every nesting reader stops far below this; the clamp only keeps the
  // narrower depth of the Type 3 reader from wrapping.
  const auto type3_depth = static_cast<std::uint32_t>(std::min<std::size_t>(plan.depth, UINT32_MAX));
  report(7, hooks.read_type3_fonts != nullptr ? hooks.read_type3_fonts(document, resources, out, plan.depth, type3_path)
                                              : document.ReadType3FontResources(resources, out, type3_depth, type3_path));
}

std::shared_ptr<const ContentResources> ReadPageResources(Document& document, const Object& resources) {
  core::Result<const Object*> resolved = document.ResolveReference(&resources, 0);
  const PdfDictionary* dictionary = resolved ? AsPdfDictionary(*resolved) : nullptr;
  if (dictionary == nullptr) {
    // Not cacheable by its dictionary: every reader reports its own failure.
    auto read = std::make_shared<ContentResources>();
    ReadResourceKinds(document, resources, *read, ResourceReadPlan{});
    return read;
  }
  auto cached = document.resource_dictionary_cache.find(dictionary);
  // A hit runs no reader and hands out the shared record, which is why callers see it as const.
  if (cached != document.resource_dictionary_cache.end()) return cached->second.resources;

  auto read = std::make_shared<ContentResources>();
  ReadResourceKinds(document, **resolved, *read, ResourceReadPlan{});
  CachedResourceDictionary entry{**resolved, std::move(read)};
  // Taken before the entry is moved into the map, after which its members can't be relied on.
  std::shared_ptr<const ContentResources> shared = entry.resources;
  document.resource_dictionary_cache.emplace(dictionary, std::move(entry));
  return shared;
}

bool IsOptionalContentVisible(Document& document, const Object& optional_content) {
  // A hook replaces the built-in evaluation entirely; its answer is not combined with the
  // document's own.
  if (document.resource_readers.is_optional_content_visible != nullptr) {
    return document.resource_readers.is_optional_content_visible(document, optional_content);
  }
  return EvaluateOptionalContent(document.optional_content, optional_content, document.Resolver());
}

}  // namespace nxpdf::pdf
