#include "pdf/structure_tags.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "pdf/annotation_properties.h"
#include "pdf/document.h"
#include "pdf/marked_content.h"
#include "pdf/structure_attributes.h"
#include "pdf/structure_roles.h"
#include "pdf/xmp.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

// One page's reading of its marked-content entries. Elements shared by many
// MCIDs (a table, its rows, the document element) are tagged once per page:
// their roles and attributes do not depend on the MCID.
class MarkedContentEntryReader {
 public:
  explicit MarkedContentEntryReader(Document& document)
      : document_(document), resolver_(document.Resolver()), language_(document) {}

  std::optional<MarkedContentProperties> ReadEntry(const Object& entry);

 private:
  std::optional<StructureElementTag> MakeTag(const PdfDictionary& element, std::uint32_t object_number);
  void AddOnce(std::set<std::string>& added, const std::string& text) {
    if (!text.empty() && added.insert(text).second) document_.warnings.push_back(text);
  }

  Document& document_;
  const ObjectResolver resolver_;
  ReadStructureLanguage language_;
  std::set<std::string> role_warnings_;
  std::set<std::string> attribute_warnings_;
  std::map<std::uint32_t, std::optional<StructureElementTag>> tags_by_object_;
};

std::optional<MarkedContentProperties> MarkedContentEntryReader::ReadEntry(const Object& entry) {
  core::Result<const Object*> resolved = document_.ResolveReference(&entry, 0);
  const PdfDictionary* marked = resolved ? AsPdfDictionary(*resolved) : nullptr;
  if (marked == nullptr) return std::nullopt;
  MarkedContentProperties properties;
  properties.actual_text = ReadTextStringEntry(document_, *marked, "ActualText");
  properties.alt = ReadTextStringEntry(document_, *marked, "Alt");

  std::set<std::uint32_t> seen;
  const Object* current = &entry;
  for (std::uint32_t walked = 0; current != nullptr && walked < kMaxStructureParentWalk; ++walked) {
    const ObjectReference* reference = AsPdfReference(current);
    if (reference != nullptr && !seen.insert(reference->object_number).second) break;
    core::Result<const Object*> element_object = document_.ResolveReference(current, 0);
    const PdfDictionary* element = element_object ? AsPdfDictionary(*element_object) : nullptr;
    if (element == nullptr) break;
    const std::uint32_t object_number = reference != nullptr ? reference->object_number : 0;
    std::optional<StructureElementTag> tag;
    if (object_number == 0) {
      tag = MakeTag(*element, 0);
    } else if (auto cached = tags_by_object_.find(object_number); cached != tags_by_object_.end()) {
      tag = cached->second;
    } else {
      tag = MakeTag(*element, object_number);
      tags_by_object_.emplace(object_number, tag);
    }
    if (tag) properties.tags.push_back(std::move(*tag));
    current = FindPdfDictionaryValue(*element, "P");
  }
  if (!properties.actual_text && !properties.alt && properties.tags.empty()) return std::nullopt;
  return properties;
}

std::optional<StructureElementTag> MarkedContentEntryReader::MakeTag(const PdfDictionary& element,
                                                                    std::uint32_t object_number) {
  core::Result<const Object*> s = document_.ResolveReference(FindPdfDictionaryValue(element, "S"), 0);
  const std::string* type_name = s && *s != nullptr ? AsPdfName(*s) : nullptr;
  if (type_name == nullptr || type_name->empty()) return std::nullopt;
  StructureElementTag tag;
  ResolvedStructureRole role =
      ResolveStructureRole(*type_name, FindPdfDictionaryValue(element, "NS"),
                           document_.role_map ? &*document_.role_map : nullptr, resolver_);
  AddOnce(role_warnings_, role.warning);
  tag.type = std::move(role.role);
  tag.element_id = object_number;
  tag.language = language_(element);
  if (object_number != 0) {
    if (auto found = document_.structure_element_order.find(object_number);
        found != document_.structure_element_order.end()) {
      tag.owner = &found->second;
    }
  }
  const bool cell = tag.type == "TD" || tag.type == "TH";
  if (cell || tag.type == "L") {
    StructureAttributes attributes =
        ReadStructureAttributes(element, document_.class_map ? &*document_.class_map : nullptr, resolver_);
    for (const std::string& warning : attributes.warnings) AddOnce(attribute_warnings_, warning);
    // A cell or list whose attributes cannot be trusted loses its role, so
    // that it is not rebuilt wrongly; its text stays.
    if (cell && attributes.spansValid) {
      tag.row_span = static_cast<std::uint64_t>(attributes.rowSpan);
      tag.column_span = static_cast<std::uint64_t>(attributes.colSpan);
    } else if (!cell && attributes.listNumberingValid) {
      tag.list_numbering = std::move(attributes.listNumbering);
    } else {
      tag.type.clear();
    }
  }
  return tag;
}

}  // namespace

std::string ReadStructureLanguage::operator()(const PdfDictionary& element) {
  const Object* lang = FindPdfDictionaryValue(element, "Lang");
  if (lang == nullptr) return {};
  core::Result<const Object*> resolved = document_.ResolveReference(lang, 0);
  const PdfBytes* bytes = resolved ? AsPdfString(*resolved) : nullptr;
  if (bytes != nullptr && bytes->size() <= kMaxStructureLanguageBytes) {
    if (std::optional<std::string> tag = NormalizeLanguageTag(DecodeTextString(*bytes)); tag && !tag->empty()) {
      return std::move(*tag);
    }
  }
  if (!warned_) document_.warnings.emplace_back("Ignoring an invalid or oversized Tagged PDF structure /Lang value");
  warned_ = true;
  return {};
}

void ReadMarkedContentEntries(Document& document, const PdfDictionary& page,
                              std::map<std::int64_t, MarkedContentProperties>& entries) {
  const Object* struct_parents = FindPdfDictionaryValue(page, "StructParents");
  if (struct_parents == nullptr) return;
  core::Result<const Object*> key_object = document.ResolveReference(struct_parents, 0);
  std::optional<std::int64_t> key = key_object ? AsPdfInteger(*key_object) : std::nullopt;
  if (!key || *key < 0) return;
  auto mapped = document.structure_parent_tree.find(*key);
  if (mapped == document.structure_parent_tree.end()) return;
  core::Result<const Object*> resolved = document.ResolveReference(&mapped->second, 0);
  const PdfArray* elements = resolved ? AsPdfArray(*resolved) : nullptr;
  if (elements == nullptr) return;
  if (elements->size() > kMaxMarkedContentEntries) {
    document.warnings.emplace_back("Ignoring marked-content entries beyond the per-page limit");
  }
  MarkedContentEntryReader reader(document);
  const std::size_t count = std::min(elements->size(), kMaxMarkedContentEntries);
  for (std::size_t mcid = 0; mcid < count; ++mcid) {
    if (std::optional<MarkedContentProperties> properties = reader.ReadEntry((*elements)[mcid])) {
      entries.insert_or_assign(static_cast<std::int64_t>(mcid), std::move(*properties));
    }
  }
}

}  // namespace nxpdf::pdf
