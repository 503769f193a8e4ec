#include "pdf/structure_attributes.h"

#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "pdf/structure_roles.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

constexpr char kMalformedWarning[] =
    "Ignoring malformed Tagged PDF structure attributes or classes; source content was retained";
constexpr char kLookupLimitWarning[] =
    "Tagged PDF structure attributes exceed the lookup limit; incomplete attribute sets were discarded";
constexpr char kInvalidSpanWarning[] =
    "Ignoring invalid Tagged PDF table span attribute; source text was retained without assuming cell merges";
constexpr char kInvalidListNumberingWarning[] =
    "Ignoring invalid Tagged PDF ListNumbering attribute; source text was retained without using that list attribute";

// A slot is empty, or set; a set slot whose resolution failed holds no
// object.
struct AttributeValueSlot {
  bool set = false;
  const Object* object = nullptr;
};

struct AttributeValueSlots {
  AttributeValueSlot row_span;
  AttributeValueSlot col_span;
  AttributeValueSlot list_numbering;
};

bool IsBoundedName(const Object* object, std::size_t limit) {
  const std::string* name = AsPdfName(object);
  return name != nullptr && !name->empty() && name->size() <= limit;
}

class StructureAttributeReader {
 public:
  explicit StructureAttributeReader(const ObjectResolver& resolver) : resolver_(resolver) {}

  StructureAttributes ReadAttributeSources(const PdfDictionary& element, const Object* class_map);

 private:
  // Empty when the entry is absent; a null pointer when the resolution
  // failed or the budget is spent; the object otherwise.
  std::optional<const Object*> ResolveCountedObject(const Object* entry);
  void AddAttributeWarningOnce(const char* text);
  // A defect of the file; a lookup refused by the budget is reported by the
  // limit warning alone.
  void AddMalformedWarning() {
    if (!limit_reached_) AddAttributeWarningOnce(kMalformedWarning);
  }

  // Walks a list of attribute objects (or class names): the object itself
  // when it is not an array, else each element.
  template <typename ReadOne>
  void WalkList(const Object& object, bool revisions_allowed, ReadOne read_one);
  void ReadAttributeObjectList(const Object& object, bool revisions_allowed, AttributeValueSlots& slots);
  void ReadClassNameList(const Object& object);
  void ReadClassEntry(const Object& entry);
  void ReadClassMapValue(const Object& value);
  void ReadAttributeObject(const Object& object, AttributeValueSlots& slots);
  std::optional<std::string> ReadAttributeOwner(const PdfDictionary& attributes);
  void ReadAttributeKey(const PdfDictionary& attributes, std::string_view key, AttributeValueSlot& slot);

  const ObjectResolver& resolver_;
  std::uint32_t lookups_ = 0;
  bool limit_reached_ = false;
  std::set<std::string> added_;
  StructureAttributes result_;
  const PdfDictionary* class_map_ = nullptr;
  AttributeValueSlots class_slots_;
  AttributeValueSlots direct_slots_;
};

std::optional<const Object*> StructureAttributeReader::ResolveCountedObject(const Object* entry) {
  static const Object kNull;
  if (entry == nullptr) return std::nullopt;
  if (lookups_ >= kMaxStructureAttributeLookups) {
    limit_reached_ = true;
    AddAttributeWarningOnce(kLookupLimitWarning);
    return nullptr;
  }
  ++lookups_;
  core::Result<const Object*> resolved = resolver_(*entry);
  if (!resolved) {
    AddMalformedWarning();
    return nullptr;
  }
  return *resolved != nullptr ? *resolved : &kNull;
}

void StructureAttributeReader::AddAttributeWarningOnce(const char* text) {
  if (added_.insert(text).second) result_.warnings.emplace_back(text);
}

template <typename ReadOne>
void StructureAttributeReader::WalkList(const Object& object, bool revisions_allowed, ReadOne read_one) {
  const PdfArray* array = AsPdfArray(&object);
  if (array == nullptr) {
    read_one(object);
    return;
  }
  bool after_item = false;
  for (const Object& element : *array) {
    std::optional<const Object*> resolved = ResolveCountedObject(&element);
    if (limit_reached_) return;
    const Object* item = *resolved;
    const bool previous_was_item = std::exchange(after_item, false);
    if (item == nullptr) continue;
    if (std::optional<std::int64_t> revision = AsPdfInteger(item)) {
      // A revision number may follow the item it belongs to.
      if (!(revisions_allowed && previous_was_item && *revision >= 0)) AddMalformedWarning();
    } else if (item->IsNull() || AsPdfArray(item) != nullptr) {
      AddMalformedWarning();
    } else {
      read_one(*item);
      after_item = true;
    }
  }
}

void StructureAttributeReader::ReadAttributeObjectList(const Object& object, bool revisions_allowed,
                                                       AttributeValueSlots& slots) {
  WalkList(object, revisions_allowed, [&](const Object& item) { ReadAttributeObject(item, slots); });
}

void StructureAttributeReader::ReadClassNameList(const Object& object) {
  WalkList(object, true, [&](const Object& item) { ReadClassEntry(item); });
}

void StructureAttributeReader::ReadClassEntry(const Object& entry) {
  if (!IsBoundedName(&entry, kMaxStructureTypeBytes)) {
    AddMalformedWarning();
    return;
  }
  if (class_map_ == nullptr) return;
  if (const Object* value = FindPdfDictionaryValue(*class_map_, *AsPdfName(&entry))) ReadClassMapValue(*value);
}

void StructureAttributeReader::ReadClassMapValue(const Object& value) {
  std::optional<const Object*> resolved = ResolveCountedObject(&value);
  if (*resolved == nullptr || (*resolved)->IsNull()) return;
  ReadAttributeObjectList(**resolved, false, class_slots_);
}

void StructureAttributeReader::ReadAttributeObject(const Object& object, AttributeValueSlots& slots) {
  const PdfDictionary* attributes = AsPdfDictionary(&object);
  if (attributes == nullptr) {
    if (const Stream* stream = AsPdfStream(&object)) attributes = stream->dictionary.get();
  }
  if (attributes == nullptr) {
    AddMalformedWarning();
    return;
  }
  std::optional<std::string> owner = ReadAttributeOwner(*attributes);
  if (!owner) {
    AddMalformedWarning();
    return;
  }
  if (*owner == "Table") {
    ReadAttributeKey(*attributes, "RowSpan", slots.row_span);
    ReadAttributeKey(*attributes, "ColSpan", slots.col_span);
  } else if (*owner == "List") {
    ReadAttributeKey(*attributes, "ListNumbering", slots.list_numbering);
  }
}

std::optional<std::string> StructureAttributeReader::ReadAttributeOwner(const PdfDictionary& attributes) {
  std::optional<const Object*> owner = ResolveCountedObject(FindPdfDictionaryValue(attributes, "O"));
  if (!owner || !IsBoundedName(*owner, kMaxStructureTypeBytes)) return std::nullopt;
  const Object* ns_entry = FindPdfDictionaryValue(attributes, "NS");
  if (*AsPdfName(*owner) != "NSO") {
    if (ns_entry == nullptr) return *AsPdfName(*owner);
    std::optional<const Object*> ns = ResolveCountedObject(ns_entry);
    if (*ns == nullptr || !(*ns)->IsNull()) return std::nullopt;
    return *AsPdfName(*owner);
  }
  // The owner is named by a namespace: an indirect namespace dictionary.
  if (AsPdfReference(ns_entry) == nullptr) return std::nullopt;
  std::optional<const Object*> ns = ResolveCountedObject(ns_entry);
  const PdfDictionary* namespace_dictionary = *ns != nullptr ? AsPdfDictionary(*ns) : nullptr;
  if (namespace_dictionary == nullptr) return std::nullopt;
  if (const Object* type_entry = FindPdfDictionaryValue(*namespace_dictionary, "Type")) {
    const Object* type = *ResolveCountedObject(type_entry);
    const std::string* type_name = AsPdfName(type);
    if (type == nullptr || (!type->IsNull() && (type_name == nullptr || *type_name != "Namespace"))) {
      return std::nullopt;
    }
  }
  std::optional<const Object*> name = ResolveCountedObject(FindPdfDictionaryValue(*namespace_dictionary, "NS"));
  const PdfBytes* bytes = name && *name != nullptr ? AsPdfString(*name) : nullptr;
  if (bytes == nullptr || bytes->empty() || bytes->size() > kMaxStructureNamespaceBytes) return std::nullopt;
  std::string text = DecodeTextString(*bytes);
  if (text.empty() || text.size() > kMaxStructureNamespaceBytes) return std::nullopt;
  return text;
}

void StructureAttributeReader::ReadAttributeKey(const PdfDictionary& attributes, std::string_view key,
                                                AttributeValueSlot& slot) {
  std::optional<const Object*> value = ResolveCountedObject(FindPdfDictionaryValue(attributes, key));
  if (!value) return;
  if (*value != nullptr && (*value)->IsNull()) return;
  slot = AttributeValueSlot{true, *value};
}

StructureAttributes StructureAttributeReader::ReadAttributeSources(const PdfDictionary& element,
                                                                   const Object* class_map) {
  std::optional<const Object*> classes = ResolveCountedObject(FindPdfDictionaryValue(element, "C"));
  if (classes && *classes != nullptr && !(*classes)->IsNull()) {
    std::optional<const Object*> map = ResolveCountedObject(class_map);
    if (map && *map != nullptr && !(*map)->IsNull()) {
      class_map_ = AsPdfDictionary(*map);
      if (class_map_ == nullptr) AddMalformedWarning();
    }
    ReadClassNameList(**classes);
  }
  const bool class_limit = limit_reached_;
  if (class_limit) class_slots_ = {};

  lookups_ = 0;
  limit_reached_ = false;
  std::optional<const Object*> direct = ResolveCountedObject(FindPdfDictionaryValue(element, "A"));
  if (direct && *direct != nullptr && !(*direct)->IsNull()) ReadAttributeObjectList(**direct, true, direct_slots_);
  const bool direct_limit = limit_reached_;
  if (direct_limit) direct_slots_ = {};

  // Values cut short by the class budget are trusted only where the element
  // itself sets them.
  result_.spansValid =
      !direct_limit && (!class_limit || (direct_slots_.row_span.set && direct_slots_.col_span.set));
  result_.listNumberingValid = !direct_limit && (!class_limit || direct_slots_.list_numbering.set);

  auto choose = [](const AttributeValueSlot& direct_slot, const AttributeValueSlot& class_slot) {
    return direct_slot.set ? direct_slot : class_slot;
  };
  auto read_span = [&](const AttributeValueSlot& slot, std::int64_t& span) {
    if (!slot.set) return;
    std::optional<std::int64_t> value = AsPdfInteger(slot.object);
    if (value && *value >= 1 && *value <= kMaxStructureSpan) {
      span = *value;
    } else {
      result_.spansValid = false;
      AddAttributeWarningOnce(kInvalidSpanWarning);
    }
  };
  read_span(choose(direct_slots_.row_span, class_slots_.row_span), result_.rowSpan);
  read_span(choose(direct_slots_.col_span, class_slots_.col_span), result_.colSpan);
  const AttributeValueSlot numbering = choose(direct_slots_.list_numbering, class_slots_.list_numbering);
  if (numbering.set) {
    if (IsBoundedName(numbering.object, kMaxStructureTypeBytes)) {
      result_.listNumbering = *AsPdfName(numbering.object);
    } else {
      result_.listNumberingValid = false;
      AddAttributeWarningOnce(kInvalidListNumberingWarning);
    }
  }
  return std::move(result_);
}

}  // namespace

StructureAttributes ReadStructureAttributes(const PdfDictionary& element, const Object* class_map,
                                            const ObjectResolver& resolver) {
  return StructureAttributeReader(resolver).ReadAttributeSources(element, class_map);
}

}  // namespace nxpdf::pdf
