#include "docx/fonts/font_name_aliases.h"

#include <set>
#include <tuple>

#include "docx/fonts/run_word_state.h"
#include "docx/fonts/style_identities.h"

namespace nxpdf::docx {

namespace {

using PlainKey = std::tuple<bool, bool, std::string>;  // italic, bold, name

}  // namespace

FontNameAliasMap BuildFontNameAliasMap(const Document& document) {
  // The programs each plain (unprepared) font of a name and style embeds,
  // compared by object: a prepared font counts as evidence only when its
  // source program is one of them.
  std::map<PlainKey, std::set<const void*>> plain_programs;
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      if (font.program && !WordState(font).style_identity) {
        plain_programs[PlainKey{font.italic, font.bold, font.name}].insert(font.program.get());
      }
    }
  }
  FontNameAliasMap map;
  std::set<std::string, std::less<>> conflicting;
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      if (!WordState(font).style_identity || !font.program) continue;
      const auto& identity = *WordState(font).style_identity;
      const std::string& family = identity.identity_family;
      if (family.empty() || family == font.name) continue;
      if (identity.source_family != font.name || identity.identity_program != font.program ||
          !identity.source_program || identity.bold != font.bold || identity.italic != font.italic) {
        continue;
      }
      const auto plain = plain_programs.find(PlainKey{font.italic, font.bold, font.name});
      if (plain == plain_programs.end() || !plain->second.contains(identity.source_program.get())) continue;
      const auto [entry, added] = map.emplace(font.name, family);
      if (!added && entry->second != family) conflicting.insert(font.name);
    }
  }
  for (const auto& name : conflicting) map.erase(name);
  return map;
}

std::string_view ResolveFontNameAlias(const FontNameAliasMap& map, std::string_view name) {
  const auto found = map.find(name);
  return found == map.end() ? name : std::string_view(found->second);
}

}  // namespace nxpdf::docx
