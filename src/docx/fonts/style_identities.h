// Word style identities: a family that the PDF embeds only in some styles
// (typically regular) but shows in others gets, for each missing style, a
// renamed copy of its regular program, so that Word never synthesises bold
// or italic from the wrong face and never substitutes a system font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "docx/model/document.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Where an identity font came from. Made once, then shared and immutable.
struct WordStyleIdentity {
  std::string source_family;    // the family whose style this font stands for
  std::string identity_family;  // "PDFI" + 24 lower-case hexadecimal digits
  layout::SharedProgram source_program;    // the family's regular program (same object)
  layout::SharedProgram identity_program;  // that program renamed to identity_family
  bool bold = false;    // the regular font's style bytes (always 0)
  bool italic = false;
};

// Style number of a family's face: bold + 2 × italic.
using StyleNumber = int;

// Family name to the style numbers its text uses.
using FontStyleUsage = std::map<std::string, std::set<StyleNumber>>;

// (family, style number) to the identity font its text moves to, ordered by
// family in byte order and then by style number.
using StyleIdentityBindings = std::map<std::pair<std::string, StyleNumber>, layout::EmbeddedFont>;

// The whole pass. Runs twice give the same document: a second run first
// sends every run back to its source family and then reuses the identity
// fonts that still fit. Never fails; a family that cannot be prepared keeps
// its runs, is listed among the retained families and warned about on the
// first page.
Document PrepareWordStyleIdentities(Document document);

// The name of every identity font this pass made (its name, program and
// style bytes are its record's) whose source program is still embedded
// plainly under the source family in the same style, mapped to that source
// family. A name that would map to two families is left out.
std::map<std::string, std::string> BuildIdentitySourceMap(const Document& document);

// Glyphs slanted by the text matrix like an oblique face: horizontal,
// upright, unmirrored, with a shear between about 8 and 20 degrees.
bool IsSyntheticObliqueRun(const layout::TextRun& run);

// Sets every font name that is a key of `aliases` back to its mapped family
// (runs, rich-text spans, list markers; the margin stories' folio excluded).
void RestoreSourceFamilies(Document& document, const std::map<std::string, std::string>& aliases);

// Adds a use of (family, bold, italic); an empty name is no use.
void RecordFontStyleUse(FontStyleUsage& usage, std::string_view family, bool bold, bool italic);

// The style numbers each family's text uses, over the places
// RestoreSourceFamilies visits; a list marker always counts as regular.
FontStyleUsage CollectFontStyleUsage(const Document& document);

// Lists the family among the retained ones with its reason and warns about
// it on the first page (once per distinct message).
void RetainWordStyleIdentity(Document& document, std::string_view family, std::string_view reason);

// Binds one font name: when (name, style) has an identity, the name becomes
// the identity family, the identity font joins `page`'s fonts unless one of
// that name and style is there, and the bound run or span fonts count one.
void BindStyleIdentity(Document& document, std::string& name, bool bold, bool italic, std::size_t page,
                       bool span, const StyleIdentityBindings& bindings);

// Binds every run, rich-text span and list marker font of the document.
void ApplyStyleIdentities(Document& document, const StyleIdentityBindings& bindings);

}  // namespace nxpdf::docx
