#include "pdf/structure_roles.h"

#include <optional>
#include <set>
#include <utility>

#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

constexpr char kMalformedWarning[] =
    "Ignoring malformed Tagged PDF structure role mapping; visible content was retained";
constexpr char kCyclicWarning[] = "Ignoring cyclic Tagged PDF structure role mapping; visible content was retained";
constexpr char kSameNamespaceWarning[] =
    "Ignoring Tagged PDF role mapping back into the same explicit namespace; visible content was retained";
constexpr char kNoTargetWarning[] =
    "Tagged PDF custom namespace has no usable RoleMapNS target; visible content was retained without assuming a "
    "standard structure role";
constexpr char kDepthWarning[] =
    "Tagged PDF structure role mapping exceeds the depth limit; visible content was retained";

ResolvedStructureRole Role(std::string role) { return {std::move(role), {}}; }
ResolvedStructureRole Refused(const char* warning) { return {{}, warning}; }

// The object an entry resolves to: empty when the resolution failed. A
// resolver that answers with no object names the null object.
std::optional<const Object*> Resolve(const ObjectResolver& resolver, const Object& entry) {
  static const Object kNull;
  core::Result<const Object*> resolved = resolver(entry);
  if (!resolved) return std::nullopt;
  return *resolved != nullptr ? *resolved : &kNull;
}

bool UsableTypeName(std::string_view name) { return !name.empty() && name.size() <= kMaxStructureTypeBytes; }

}  // namespace

ResolvedStructureRole ResolveStructureRole(std::string_view type_name, const Object* namespace_object,
                                           const Object* role_map, const ObjectResolver& resolver) {
  if (!UsableTypeName(type_name)) return Refused(kMalformedWarning);
  std::string type(type_name);
  std::set<std::pair<std::string, std::string>> visited_pairs;
  std::set<std::string> visited_namespaces;
  for (std::uint32_t steps = 0;;) {
    const Object* map = role_map;
    std::string namespace_name;
    if (namespace_object != nullptr) {
      std::optional<const Object*> resolved = Resolve(resolver, *namespace_object);
      if (!resolved) return Refused(kMalformedWarning);
      if (!(*resolved)->IsNull()) {
        const PdfDictionary* dictionary = AsPdfDictionary(*resolved);
        if (AsPdfReference(namespace_object) == nullptr || dictionary == nullptr) return Refused(kMalformedWarning);
        if (const Object* type_entry = FindPdfDictionaryValue(*dictionary, "Type")) {
          std::optional<const Object*> kind = Resolve(resolver, *type_entry);
          if (!kind) return Refused(kMalformedWarning);
          const std::string* kind_name = AsPdfName(*kind);
          if (!(*kind)->IsNull() && (kind_name == nullptr || *kind_name != "Namespace")) {
            return Refused(kMalformedWarning);
          }
        }
        const Object* ns_entry = FindPdfDictionaryValue(*dictionary, "NS");
        std::optional<const Object*> ns = ns_entry != nullptr ? Resolve(resolver, *ns_entry) : std::nullopt;
        const PdfBytes* ns_bytes = ns ? AsPdfString(*ns) : nullptr;
        if (ns_bytes == nullptr || ns_bytes->empty() || ns_bytes->size() > kMaxStructureNamespaceBytes) {
          return Refused(kMalformedWarning);
        }
        namespace_name = DecodeTextString(*ns_bytes);
        if (namespace_name.empty() || namespace_name.size() > kMaxStructureNamespaceBytes) {
          return Refused(kMalformedWarning);
        }
        // A type in a standard namespace is a standard role already; the
        // document /RoleMap is not consulted for it.
        if (namespace_name == kPdf17StructureNamespace || namespace_name == kPdf20StructureNamespace) {
          return Role(std::move(type));
        }
        map = FindPdfDictionaryValue(*dictionary, "RoleMapNS");
      }
    }

    if (!visited_pairs.emplace(namespace_name, type).second) return Refused(kCyclicWarning);
    if (!namespace_name.empty() && !visited_namespaces.insert(namespace_name).second) {
      return Refused(kSameNamespaceWarning);
    }

    const Object* value = nullptr;
    if (map != nullptr) {
      std::optional<const Object*> resolved_map = Resolve(resolver, *map);
      if (!resolved_map) return Refused(kMalformedWarning);
      if (!(*resolved_map)->IsNull()) {
        const PdfDictionary* dictionary = AsPdfDictionary(*resolved_map);
        if (dictionary == nullptr) return Refused(kMalformedWarning);
        if (const Object* entry = FindPdfDictionaryValue(*dictionary, type)) {
          std::optional<const Object*> resolved_value = Resolve(resolver, *entry);
          if (!resolved_value) return Refused(kMalformedWarning);
          value = *resolved_value;
        }
      }
    }
    if (value == nullptr || value->IsNull()) {
      if (!namespace_name.empty()) return Refused(kNoTargetWarning);
      return Role(std::move(type));
    }

    std::string next_type;
    const Object* next_namespace = nullptr;
    if (const std::string* name = AsPdfName(value)) {
      next_type = *name;
    } else {
      // [type, namespace] pairs belong to /RoleMapNS; the document
      // /RoleMap maps names to names only.
      const PdfArray* pair = AsPdfArray(value);
      if (namespace_name.empty() || pair == nullptr || pair->size() != 2 || AsPdfReference(&(*pair)[1]) == nullptr) {
        return Refused(kMalformedWarning);
      }
      std::optional<const Object*> target_type = Resolve(resolver, (*pair)[0]);
      std::optional<const Object*> target_namespace = Resolve(resolver, (*pair)[1]);
      const std::string* target_name = target_type ? AsPdfName(*target_type) : nullptr;
      if (target_name == nullptr || !target_namespace || AsPdfDictionary(*target_namespace) == nullptr) {
        return Refused(kMalformedWarning);
      }
      next_type = *target_name;
      next_namespace = &(*pair)[1];
    }
    if (!UsableTypeName(next_type)) return Refused(kMalformedWarning);
    if (++steps >= kMaxRoleMappingSteps) return Refused(kDepthWarning);
    type = std::move(next_type);
    namespace_object = next_namespace;
  }
}

}  // namespace nxpdf::pdf
