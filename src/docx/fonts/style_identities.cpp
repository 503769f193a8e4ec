/*
 * Gives text whose style has no embedded program of its own a renamed copy of its family's regular
 * program, and keeps that step repeatable on a document that already went through it.
 * PrepareWordStyleIdentities drives the work: text goes back to its source families, the embedded
 * fonts and the styles in use are gathered, each family is prepared in turn, and the resulting
 * bindings are applied in one walk at the end. Fonts made by an earlier run are recognised by the
 * WordStyleIdentity record they carry, which ties them to the program object they were copied
 * from. A failed family leaves no trace in the bindings or the budget.
 */
#include "docx/fonts/style_identities.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "docx/fonts/document_text_places.h"
#include "docx/fonts/run_word_state.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {
namespace {

using layout::EmbeddedFont;
using layout::SharedProgram;

// Each identity font copies a whole regular program into the package, so the
// copies are bounded in number and in bytes, and a huge regular program is
// never copied at all.
constexpr std::size_t kMaxIdentityFonts = 256;
constexpr std::uint64_t kMaxIdentityBytes = 0x4000000;    // 64 MiB
constexpr std::uint64_t kMaxRegularProgram = 0x2000000;   // 32 MiB

constexpr std::string_view kConflictReason = "conflicting source programs";
constexpr std::string_view kUnavailableReason = "editable TrueType identity preparation is unavailable";
constexpr std::string_view kBudgetReason = "identity preparation or bounded resource budget failed";

// Also the index into StyleSlots: regular 0, bold 1, italic 2, bold italic 3.
StyleNumber StyleOf(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }

bool HasProgram(const EmbeddedFont& font) { return font.program && !font.program->empty(); }

// The first font seen for each style of one family, indexed by StyleOf; an empty slot means that
// no page embeds that style with a usable program.
struct StyleSlots {
  std::array<std::optional<EmbeddedFont>, 4> slots;
};

// What one run of the pass learns about the document's embedded fonts.
struct FontSurvey {
  std::map<std::string, StyleSlots> slots;
  // Families that have two different programs for the same style, so that no single one can stand
  // for the name.
  std::set<std::string> conflicts;
  // The first font found under each name in the alias map, which is where PrepareFamily looks for
  // a copy to reuse.
  std::map<std::string, EmbeddedFont> existing_identities;
};

// Holds copies of the fonts, so later changes to the pages' font lists do not disturb it. Fonts
// without a name or program are skipped, which lets later steps dereference a slot's program
// unchecked.
FontSurvey SurveyEmbeddedFonts(const Document& document, const std::map<std::string, std::string>& aliases) {
  FontSurvey survey;
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      if (font.name.empty() || !HasProgram(font)) continue;
      if (aliases.contains(font.name)) survey.existing_identities.try_emplace(font.name, font);
      // Identity fonts take a slot under their own name as well; PrepareFamily relies on this to
      // see that a name is taken.
      auto& slot = survey.slots[font.name].slots[StyleOf(font.bold, font.italic)];
      if (slot) {
        if (!SameFontProgram(slot->program, font.program)) survey.conflicts.insert(font.name);
        continue;
      }
      slot = font;
    }
  }
  return survey;
}

// Bytes of the distinct identity programs already in the document.
std::uint64_t ExistingIdentityBytes(const FontSurvey& survey) {
  std::uint64_t account = 0;
  // Keyed by program object, so one program shared under several names is charged once.
  std::set<const std::vector<std::uint8_t>*> counted;
  for (const auto& [name, font] : survey.existing_identities) {
    if (!counted.insert(font.program.get()).second) continue;
    // Adding no more than the room left makes the total stop at the limit: with 60 MiB counted, a
    // 10 MiB program adds 4 and the sum stays at 64 MiB.
    const std::uint64_t room = kMaxIdentityBytes - std::min(account, kMaxIdentityBytes);
    account += std::min<std::uint64_t>(font.program->size(), room);
  }
  return account;
}

// The size test comes first, so an oversized program is not even parsed. A directory that fails to
// parse, a font that forbids editable embedding and one with CFF outlines all count as not
// copyable.
bool CanCopyRegularProgram(const std::vector<std::uint8_t>& program) {
  if (program.size() > kMaxRegularProgram) return false;
  const auto summary = fonts::ParseSfntTableDirectory(program);
  return summary.has_value() && summary->editable_embedding_permitted && !summary->cff_outlines;
}

// "PDFI" and the first 24 digits of SHA-256 over the family, a zero byte, the
// regular program and the style number: the same font gets the same identity
// in every document.
std::optional<std::string> IdentityFamily(std::string_view family, const std::vector<std::uint8_t>& program,
                                          StyleNumber style) {
  std::vector<std::uint8_t> input;
  input.reserve(family.size() + program.size() + 2);
  input.insert(input.end(), family.begin(), family.end());
  // Marks where the family ends, so that bytes cannot shift between name and program and still
  // give the same input.
  input.push_back(0);
  input.insert(input.end(), program.begin(), program.end());
  input.push_back(static_cast<std::uint8_t>(style));
  auto digest = fonts::Sha256Hex(input);
  if (!digest.has_value() || digest->size() < 24) return std::nullopt;
  return "PDFI" + digest->substr(0, 24);
}

// The outcome of preparing one family; kept only when every style succeeded.
struct FamilyIdentities {
  std::vector<std::pair<StyleNumber, EmbeddedFont>> bindings;
  // Counts fresh copies only; reused fonts are already in the starting account.
  std::uint64_t new_bytes = 0;
  std::uint64_t prepared = 0;
  std::uint64_t reused = 0;
};

// Totals over the families accepted so far. PrepareFamily reads them and adds its own pending
// figures; the caller updates them after a success, so a family given up halfway costs nothing.
struct PassState {
  std::uint64_t account = 0;
  std::uint64_t prepared_total = 0;  // identity fonts made in this run and kept
};

// Makes or finds one identity per used style that has no slot. Any failure returns none for the
// whole family, so its styles move together or not at all. The caller must have checked that slot
// 0 is filled.
std::optional<FamilyIdentities> PrepareFamily(const std::string& family, const std::set<StyleNumber>& styles,
                                              const StyleSlots& slots, const FontSurvey& survey,
                                              const PassState& state) {
  const EmbeddedFont& regular = *slots.slots[0];
  FamilyIdentities result;
  for (StyleNumber style : styles) {
    if (style == 0 || slots.slots[style]) continue;
    const auto identity = IdentityFamily(family, *regular.program, style);
    if (!identity) return std::nullopt;
    if (auto existing = survey.existing_identities.find(*identity); existing != survey.existing_identities.end()) {
      // A matching name is not enough: the record must point to this very program object and
      // family. Otherwise the font is not reused, and the slot check below refuses the name
      // because it is already in use.
      const auto& record = WordState(existing->second).style_identity;
      if (record && record->source_program == regular.program && record->source_family == family) {
        result.bindings.emplace_back(style, existing->second);
        ++result.reused;
        continue;
      }
    }
    if (survey.slots.contains(*identity)) return std::nullopt;
    // Existing identities, those kept for earlier families and those pending for this one share
    // the one limit.
    if (survey.existing_identities.size() + state.prepared_total + result.prepared >= kMaxIdentityFonts) {
      return std::nullopt;
    }
    auto renamed = fonts::ApplyEmbeddedFontFamilyAlias(*regular.program, *identity);
    if (!renamed.has_value()) return std::nullopt;
    // The inner minimum keeps the unsigned subtraction from wrapping once the account reaches the
    // limit. With 60 MiB in the account and 3 MiB pending, a copy may take 1 MiB at most.
    const std::uint64_t room = kMaxIdentityBytes - std::min(kMaxIdentityBytes, state.account + result.new_bytes);
    if (renamed->size() > room) return std::nullopt;
    auto program = std::make_shared<const std::vector<std::uint8_t>>(std::move(*renamed));
    auto record = std::make_shared<WordStyleIdentity>();
    record->source_family = family;
    record->identity_family = *identity;
    record->source_program = regular.program;
    // The record and the font share one program object; BuildIdentitySourceMap compares the two
    // pointers to recognise the font in a later run.
    record->identity_program = program;
    record->bold = regular.bold;
    record->italic = regular.italic;
    // Starts from the regular font, so the copy keeps its style flags and stays a regular face
    // even when it stands for bold or italic.
    EmbeddedFont font = regular;
    font.name = *identity;
    font.program = program;
    EditWordState(font).style_identity = std::move(record);
    result.new_bytes += program->size();
    ++result.prepared;
    result.bindings.emplace_back(style, std::move(font));
  }
  return result;
}

}  // namespace

// Two passes: the first collects the plain fonts of all pages, so that in the second an identity
// may find its source on any page, before or after its own.
std::map<std::string, std::string> BuildIdentitySourceMap(const Document& document) {
  // (family, bold, italic) of every plain font to its program objects.
  std::set<std::tuple<std::string, bool, bool, const void*>> plain;
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      // Fonts with a record are left out, so one identity cannot serve as the source of another.
      if (font.program && !WordState(font).style_identity)
        plain.emplace(font.name, font.bold, font.italic, font.program.get());
    }
  }
  std::map<std::string, std::string> sources;
  std::set<std::string> ambiguous;
  for (const auto& page : document.pages) {
    for (const auto& font : page.embedded_fonts) {
      const auto& record = WordState(font).style_identity;
      if (!record || !font.program) continue;
      if (font.name != record->identity_family || font.program != record->identity_program ||
          font.bold != record->bold || font.italic != record->italic || font.name == record->source_family) {
        continue;
      }
      if (!plain.contains({record->source_family, font.bold, font.italic, record->source_program.get()})) continue;
      const auto [entry, added] = sources.emplace(font.name, record->source_family);
      if (!added && entry->second != record->source_family) ambiguous.insert(font.name);
    }
  }
  // Erased after the loop, since a name removed earlier could be added again by a later font.
  for (const auto& name : ambiguous) sources.erase(name);
  return sources;
}

bool IsSyntheticObliqueRun(const layout::TextRun& run) {
  const auto& geometry = run.source_geometry;
  if (!geometry || geometry->vertical) return false;
  // The matrix from glyph space to the page, y pointing down: [m0 m1] is the
  // x axis, [m2 m3] the y axis, [m4 m5] the origin.
  const double m0 = geometry->x_axis[0];
  const double m1 = geometry->x_axis[1];
  const double m2 = geometry->y_axis[0];
  const double m3 = geometry->y_axis[1];
  for (double value : {m0, m1, m2, m3, geometry->origin[0], geometry->origin[1]}) {
    if (!std::isfinite(value)) return false;
  }
  // The baseline may tilt by a thousandth of the horizontal scale at most. Requiring m3 below zero
  // also keeps the division below from dividing by zero.
  if (!(m0 > 0.0) || !(m3 < 0.0) || std::fabs(m1) > 0.001 * m0) return false;
  // For m2 = 2.55 and m3 = -12 the shear is 0.2125, a slant of about 12 degrees, which is
  // accepted.
  const double shear = m2 / -m3;
  return shear >= 0.1405 && shear <= 0.364;
}

void RestoreSourceFamilies(Document& document, const std::map<std::string, std::string>& aliases) {
  if (aliases.empty()) return;
  RenameDocumentFontFamilies(document, false, [&](std::string& name) {
    if (auto found = aliases.find(name); found != aliases.end()) name = found->second;
  });
}

void RecordFontStyleUse(FontStyleUsage& usage, std::string_view family, bool bold, bool italic) {
  if (family.empty()) return;
  usage[std::string(family)].insert(StyleOf(bold, italic));
}

FontStyleUsage CollectFontStyleUsage(const Document& document) {
  FontStyleUsage usage;
  VisitDocumentText(
      document, false,
      [&](const layout::TextRun& run, std::size_t, TextPlace) {
        // A slanted run counts as italic here and in ApplyStyleIdentities. The two tests must
        // agree, or a binding would be prepared under a style number that the run does not look
        // up.
        RecordFontStyleUse(usage, run.font_family, run.bold, run.italic || IsSyntheticObliqueRun(run));
        for (const auto& span : run.rich_text_spans) {
          RecordFontStyleUse(usage, span.font_family, span.bold, span.italic);
        }
      },
      [&](const layout::ListMarkerStyle& marker, std::size_t) {
        RecordFontStyleUse(usage, marker.font_family, false, false);
      });
  return usage;
}

// The retained list takes every call, while the page warning is checked for duplicates: warnings
// survive into a second run, but the pass resets the list at its start.
void RetainWordStyleIdentity(Document& document, std::string_view family, std::string_view reason) {
  std::string message = "Word style identity retained '";
  message.append(family).append("': ").append(reason);
  document.font_identity_constraints.retained_families.push_back(message);
  if (document.pages.empty()) return;
  auto& warnings = document.pages.front().warnings;
  if (std::find(warnings.begin(), warnings.end(), message) == warnings.end()) warnings.push_back(std::move(message));
}

void BindStyleIdentity(Document& document, std::string& name, bool bold, bool italic, std::size_t page,
                       bool span, const StyleIdentityBindings& bindings) {
  // Looked up before the name is overwritten, as the source family is the key. Text without a
  // binding is left as it is.
  const auto found = bindings.find({name, StyleOf(bold, italic)});
  if (found == bindings.end()) return;
  const EmbeddedFont& identity = found->second;
  name = identity.name;
  auto& fonts = document.pages[page].embedded_fonts;
  const bool listed = std::any_of(fonts.begin(), fonts.end(), [&](const EmbeddedFont& font) {
    return font.name == identity.name && font.bold == identity.bold && font.italic == identity.italic;
  });
  if (!listed) fonts.push_back(identity);
  auto& counters = document.font_identity_constraints;
  ++(span ? counters.bound_span_fonts : counters.bound_run_fonts);
}

void ApplyStyleIdentities(Document& document, const StyleIdentityBindings& bindings) {
  if (bindings.empty()) return;
  // The visit walks the document while binding appends to its pages' font
  // lists, never to the text lists it walks.
  VisitDocumentText(
      document, false,
      [&](layout::TextRun& run, std::size_t page, TextPlace) {
        const bool italic = run.italic || IsSyntheticObliqueRun(run);
        BindStyleIdentity(document, run.font_family, run.bold, italic, page, false, bindings);
        for (auto& span : run.rich_text_spans) {
          BindStyleIdentity(document, span.font_family, span.bold, span.italic, page, true, bindings);
        }
      },
      [&](layout::ListMarkerStyle& marker, std::size_t page) {
        BindStyleIdentity(document, marker.font_family, false, false, page, false, bindings);
      });
}

Document PrepareWordStyleIdentities(Document document) {
  // Cleared even for a document without pages, so the counters describe this run alone.
  document.font_identity_constraints = FontIdentityConstraints{};
  if (document.pages.empty()) return document;

  // The order matters: restoring needs the map, and usage must be collected after restoring, or
  // text bound earlier would be counted under its identity name instead of its family.
  const auto aliases = BuildIdentitySourceMap(document);
  RestoreSourceFamilies(document, aliases);
  const FontSurvey survey = SurveyEmbeddedFonts(document, aliases);
  const FontStyleUsage usage = CollectFontStyleUsage(document);

  PassState state;
  state.account = ExistingIdentityBytes(survey);
  StyleIdentityBindings bindings;
  auto& counters = document.font_identity_constraints;
  // The map's byte order of families decides who draws on the shared budget first, so equal input
  // spends it in the same way.
  for (const auto& [family, styles] : usage) {
    if (styles.size() < 2) continue;
    const auto slots = survey.slots.find(family);
    if (slots == survey.slots.end() || !slots->second.slots[0]) continue;
    // Regular counts as missing although its slot is filled. Styles {0, 1} without a bold program
    // give 2 and go on; with one they give 1 and the family is left alone.
    const auto missing = std::count_if(styles.begin(), styles.end(), [&](StyleNumber style) {
      return style == 0 || !slots->second.slots[style];
    });
    if (missing < 2) continue;
    if (survey.conflicts.contains(family)) {
      RetainWordStyleIdentity(document, family, kConflictReason);
      continue;
    }
    if (!CanCopyRegularProgram(*slots->second.slots[0]->program)) {
      RetainWordStyleIdentity(document, family, kUnavailableReason);
      continue;
    }
    auto prepared = PrepareFamily(family, styles, slots->second, survey, state);
    if (!prepared) {
      RetainWordStyleIdentity(document, family, kBudgetReason);
      continue;
    }
    state.account += prepared->new_bytes;
    state.prepared_total += prepared->prepared;
    counters.prepared_fonts += prepared->prepared;
    counters.reused_fonts += prepared->reused;
    for (auto& [style, font] : prepared->bindings) bindings.try_emplace({family, style}, std::move(font));
  }

  // Runs after all families are settled, so text changes only where the complete family succeeded.
  ApplyStyleIdentities(document, bindings);
  return document;
}

}  // namespace nxpdf::docx
