// Optional content (ISO 32000-1, clause 8.11): which groups the default
// configuration shows, and whether an item with an /OC entry is visible.
// Invalid or unknown optional content never hides anything.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "syntax/filters.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

struct OptionalContentState {
  std::map<std::uint32_t, bool> group_visibility;
  std::map<std::uint32_t, Object> group_objects;
  std::set<std::string> warned_keys;
  std::vector<std::string> collected_warnings;
};

inline constexpr std::size_t kMaxOptionalContentEntries = 100000;
inline constexpr std::uint32_t kMaxOptionalContentDepth = 64;

void ReadOptionalContentProperties(OptionalContentState& state, const PdfDictionary& catalog,
                                   const ObjectResolver& resolver);
bool EvaluateOptionalContent(OptionalContentState& state, const Object& oc, const ObjectResolver& resolver);
std::vector<std::string> TakeCollectedWarnings(OptionalContentState& state);
void AddOptionalContentWarningOnce(OptionalContentState& state, const std::string& key, const std::string& text);

}  // namespace nxpdf::pdf
