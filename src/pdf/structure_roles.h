// The role of a Tagged PDF structure element: its /S type followed through
// the structure tree root's /RoleMap and, for PDF 2.0 namespaces, through
// the namespace's /RoleMapNS, until a type maps no further or lies in a
// standard structure namespace. The later structure passes read only this
// role, so it decides which custom tags count as paragraphs, cells or lists.
#pragma once

#include <string>
#include <string_view>

#include "syntax/filters.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

// A resolved role, or an empty role with exactly one warning saying what
// was ignored. A non-empty warning always comes with an empty role.
struct ResolvedStructureRole {
  std::string role;
  std::string warning;
};

inline constexpr std::size_t kMaxStructureTypeBytes = 1024;
inline constexpr std::size_t kMaxStructureNamespaceBytes = 4096;
// A chain of 63 renamings resolves; one that needs a 64th does not.
inline constexpr std::uint32_t kMaxRoleMappingSteps = 64;

// The namespace names of the two standard structure namespaces.
inline constexpr std::string_view kPdf17StructureNamespace = "http://iso.org/pdf/ssn";
inline constexpr std::string_view kPdf20StructureNamespace = "http://iso.org/pdf2/ssn";

// Follows the mappings of one element. `namespace_object` is the element's
// /NS entry as stored, `role_map` the root's /RoleMap as stored; either may
// be null (absent). Objects are reached only through `resolver`. Never
// fails.
ResolvedStructureRole ResolveStructureRole(std::string_view type_name, const Object* namespace_object,
                                           const Object* role_map, const ObjectResolver& resolver);

}  // namespace nxpdf::pdf
