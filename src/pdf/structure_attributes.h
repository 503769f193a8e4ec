// The three standard attributes that change how tables and lists are
// rebuilt from Tagged PDF: a cell's RowSpan and ColSpan (owner Table) and a
// list's ListNumbering (owner List), read from the element's /A entry and
// from its attribute classes (/C looked up in the root's /ClassMap), under a
// fixed budget of object lookups. The result also says whether the values
// can be trusted, so that page assembly can drop a cell or list role rather
// than rebuild it wrongly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "syntax/filters.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

struct StructureAttributes {
  std::int64_t rowSpan = 1;
  std::int64_t colSpan = 1;
  std::string listNumbering;  // the name without its slash, or empty
  bool spansValid = true;
  bool listNumberingValid = true;
  std::vector<std::string> warnings;  // distinct texts, first occurrence order
};

// Counted lookups the class read and the direct read may each make.
inline constexpr std::uint32_t kMaxStructureAttributeLookups = 4096;
inline constexpr std::int64_t kMaxStructureSpan = 4096;

// Reads the attributes of one resolved structure element. `class_map` is the
// structure tree root's /ClassMap as stored, or null when it has none.
// Objects are reached only through `resolver`. Never fails.
StructureAttributes ReadStructureAttributes(const PdfDictionary& element, const Object* class_map,
                                            const ObjectResolver& resolver);

}  // namespace nxpdf::pdf
