#include "docx/compile/word_font_catalog_builder.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "docx/fonts/document_text_places.h"
#include "docx/fonts/font_name_aliases.h"
#include "docx/measure/paragraph_lines.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/planning/placement/planner_font_queries.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_glyph_edits.h"
#include "fonts/sfnt_simple_glyphs.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::docx {
namespace {

constexpr std::size_t kObfuscatedBytes = 32;

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         std::uint32_t{bytes[at + 3]};
}

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// ORs the program's OS/2 Unicode ranges (and, from a version 1 or later
// table long enough to hold them, its code-page ranges) into the signature.
// A short, damaged or missing directory or table adds nothing.
void AddSignature(std::span<const std::uint8_t> program, std::array<std::uint32_t, 6>& signature) {
  const std::size_t size = program.size();
  if (size < 12) return;
  const std::size_t tables = ReadU16(program, 4);
  if (tables == 0 || 12 + 16 * tables > size) return;
  for (std::size_t t = 0; t < tables; ++t) {
    const std::size_t record = 12 + 16 * t;
    if (!std::equal(program.begin() + static_cast<std::ptrdiff_t>(record),
                    program.begin() + static_cast<std::ptrdiff_t>(record + 4), "OS/2")) {
      continue;
    }
    const std::size_t offset = ReadU32(program, record + 8);
    const std::size_t length = ReadU32(program, record + 12);
    if (offset > size || length > size - offset || length < 78) return;
    const auto os2 = program.subspan(offset, length);
    for (std::size_t word = 0; word < 4; ++word) signature[word] |= ReadU32(os2, 42 + 4 * word);
    if (length >= 86 && ReadU16(os2, 0) >= 1) {
      signature[4] |= ReadU32(os2, 78);
      signature[5] |= ReadU32(os2, 82);
    }
    return;
  }
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return digit - 'a' + 10;
}

// The font obfuscation for embedded fonts: the key's GUID text, read as 16
// bytes in text order, is XORed in reverse order over the first 32 bytes.
void Obfuscate(std::vector<std::uint8_t>& data, const std::string& key_text) {
  std::array<std::uint8_t, 16> text_bytes{};
  std::size_t filled = 0;
  for (std::size_t i = 0; i + 1 < key_text.size() && filled < text_bytes.size(); ++i) {
    if (key_text[i] == '{' || key_text[i] == '-' || key_text[i] == '}') continue;
    text_bytes[filled++] = static_cast<std::uint8_t>(HexValue(key_text[i]) * 16 + HexValue(key_text[i + 1]));
    ++i;
  }
  for (std::size_t i = 0; i < kObfuscatedBytes && i < data.size(); ++i) data[i] ^= text_bytes[15 - i % 16];
}

// Why Word may not be given a program: one the SFNT reader refuses, or one
// whose licence does not grant embedding.
enum class Refusal { kNone, kUnreadable, kLicence };

Refusal RefusalOf(std::span<const std::uint8_t> program) {
  const auto summary = fonts::ParseSfntTableDirectory(program);
  if (!summary.has_value()) return Refusal::kUnreadable;
  return summary->embedding_permitted ? Refusal::kNone : Refusal::kLicence;
}

std::string RefusalWarning(Refusal refusal, const std::string& family) {
  return refusal == Refusal::kUnreadable
             ? "Embedded font left out of the DOCX package because Word cannot read its program: " + family
             : "Embedded font left out of the DOCX package because its licence forbids embedding: " + family;
}

// The program as it is embedded: one whose post table declares a fixed pitch
// gets the flag cleared. When LibreOffice saves a document it embeds again
// only the faces whose pitch matches the pitch its runs ask for, and runs read
// from a package always ask for a variable pitch, so a monospaced face would be
// dropped on the first save and its text reopen in a fallback face. The
// family name of an embedded face is ours alone, so the flag classifies
// nothing else; the advance widths Word lays the text out with are untouched.
// A program that cannot be rebuilt is embedded as it is.
std::vector<std::uint8_t> EmbeddedProgram(const std::vector<std::uint8_t>& program) {
  const auto post = fonts::FindSfntTable(program, "post");
  if (!post.has_value() || !*post || (*post)->size() < 16 || ReadU32(**post, 12) == 0) return program;
  auto tables = fonts::CopySfntTables(program, false);
  if (!tables) return program;
  auto head = tables->find("head");
  if (head == tables->end() || head->second.size() < 12) return program;
  fonts::WriteBigEndian32(head->second, 8, 0);
  fonts::WriteBigEndian32((*tables)["post"], 12, 0);
  auto rebuilt = fonts::RebuildSfntFromMap(program, std::move(*tables));
  return rebuilt.has_value() ? std::move(*rebuilt) : program;
}

using StyleSlots = std::array<layout::SharedProgram, 4>;

}  // namespace

std::set<std::string> CollectUsedFontNames(const Document& document) {
  std::set<std::string> names;
  // Neighbouring runs mostly share their font: the last name inserted is
  // compared before the set is searched.
  const std::string* last = nullptr;
  const auto insert = [&names, &last](const std::string& name) {
    if (last == nullptr || *last != name) last = &*names.insert(name).first;
  };
  // Runs a table cell is written without name no font of the package: all
  // runs of a cell that continues a vertical merge or lies under a
  // horizontal one, and the blank runs that end a line of a cell's text.
  std::unordered_set<const layout::TextRun*> unwritten;
  for (const auto& page : document.pages) {
    for (const auto& table : page.tables) {
      for (const auto& cell : table.cells) {
        const std::span<const layout::TextRun> runs(cell.runs);
        if (cell.continues_vertical_merge || cell.covered_by_horizontal_merge) {
          for (const auto& run : runs) unwritten.insert(&run);
          continue;
        }
        for (const layout::PhysicalLine& line : SplitRunsIntoLines(runs)) {
          const auto all = runs.subspan(line.first, line.end - line.first);
          for (std::size_t k = TrimTrailingBlankRuns(all).size(); k < all.size(); ++k) unwritten.insert(&all[k]);
        }
      }
    }
  }
  VisitDocumentText(
      document, false,
      [&insert, &unwritten](const layout::TextRun& run, std::size_t, TextPlace) {
        if (!unwritten.empty() && unwritten.contains(&run)) return;
        insert(run.font_family);
        for (const auto& span : run.rich_text_spans) insert(span.font_family);
      },
      [&names](const layout::ListMarkerStyle& marker, std::size_t) { names.insert(marker.font_family); });
  for (const auto& [alias, target] : BuildFontNameAliasMap(document)) {
    if (names.contains(alias) && !names.contains(target)) names.insert(target);
  }
  return names;
}

std::string FormatFontKey(std::span<const std::uint8_t, 16> key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  static constexpr std::array<int, 20> kOrder = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  std::string text = "{";
  for (int index : kOrder) {
    if (index < 0) {
      text += '-';
      continue;
    }
    text += kDigits[key[static_cast<std::size_t>(index)] >> 4];
    text += kDigits[key[static_cast<std::size_t>(index)] & 0x0F];
  }
  text += '}';
  return text;
}

bool CoversPrintableAscii(std::span<const std::uint8_t> program) {
  constexpr std::size_t kPrintable = 95;
  std::vector<fonts::SfntSimpleGlyphRequest> requests(kPrintable);
  for (std::size_t i = 0; i < kPrintable; ++i) {
    requests[i].code = static_cast<std::uint8_t>(32 + i);
    requests[i].unicode = static_cast<std::uint32_t>(32 + i);
  }
  const auto map = fonts::ResolveSfntSimpleGlyphs(program, requests, fonts::SfntSimpleCharmapPreference::UnicodeMacSymbol);
  if (!map.has_value()) return false;
  if (!map->has_unicode_subtable || map->has_symbol_subtable || map->used_post || map->used_post_unicode) return false;
  if (map->glyphs.size() != kPrintable) return false;
  return std::none_of(map->glyphs.begin(), map->glyphs.end(), [](const auto& entry) { return entry.second == 0; });
}

core::Result<WordFontCatalog> BuildWordFontCatalog(const Document& document) {
  return BuildWordFontCatalog(document, PlannerNaturalTextQueries());
}

core::Result<WordFontCatalog> BuildWordFontCatalog(const Document& document, const NaturalTextQueries& queries) {
  WordFontCatalog catalog;
  const std::set<std::string> used = CollectUsedFontNames(document);

  // Style slots by family; each program is checked once however many pages
  // embed it.
  std::map<std::string, StyleSlots> families;
  std::map<const std::vector<std::uint8_t>*, Refusal> refusals;
  for (std::size_t p = 0; p < document.pages.size(); ++p) {
    for (const auto& font : document.pages[p].embedded_fonts) {
      if (font.name.empty() || !font.program || font.program->size() < kObfuscatedBytes || !used.contains(font.name)) {
        continue;
      }
      auto refusal = refusals.find(font.program.get());
      if (refusal == refusals.end()) refusal = refusals.emplace(font.program.get(), RefusalOf(*font.program)).first;
      if (refusal->second != Refusal::kNone) {
        std::string text = RefusalWarning(refusal->second, font.name);
        const bool known = std::any_of(catalog.warnings.begin(), catalog.warnings.end(),
                                       [&](const PageWarning& w) { return w.page == p && w.text == text; });
        if (!known) catalog.warnings.push_back({p, std::move(text)});
        continue;
      }
      layout::SharedProgram& slot = families[font.name][font.bold + 2 * font.italic];
      if (slot && slot != font.program && *slot != *font.program) {
        return core::MakeErrorResult(core::InvalidArgument,
                                     "Conflicting embedded font programs share Word family " + font.name);
      }
      slot = font.program;
    }
  }

  std::optional<EmbeddedFontAudit> audit;
  std::optional<FontFamilySet> natural_names;
  for (const auto& [name, slots] : families) {
    WordFontFamily family;
    family.name = name;
    for (std::uint8_t style = 0; style < slots.size(); ++style) {
      if (!slots[style]) continue;
      const std::vector<std::uint8_t>& program = *slots[style];
      AddSignature(program, family.signature);

      const std::span<const std::uint8_t> parts[] = {
          {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, {&style, 1}, program};
      auto digest = pdf::DigestOfParts(pdf::DigestSha256, parts);
      if (!digest.has_value()) return core::PropagateError<WordFontCatalog>(digest);
      if (digest->size() < 16) return core::MakeErrorResult(core::Internal, "Unable to derive an embedded-font key");
      std::array<std::uint8_t, 16> key{};
      std::copy_n(digest->begin(), key.size(), key.begin());
      // Shaped as a random GUID: version 4, variant 1.
      key[7] = static_cast<std::uint8_t>((key[7] & 0x0F) | 0x40);
      key[8] = static_cast<std::uint8_t>((key[8] & 0x3F) | 0x80);

      WordFontStyleSlot face;
      face.bold = (style & 1) != 0;
      face.italic = (style & 2) != 0;
      face.font_key = FormatFontKey(key);
      face.font_data = EmbeddedProgram(program);
      Obfuscate(face.font_data, face.font_key);
      family.style_slots.push_back(std::move(face));
    }

    if (const auto cjk = fonts::SelectCjkCharset(family.signature[4])) {
      family.charset = *cjk;
      family.charset_present = true;
      // Natural text in a CJK font that also covers ASCII is laid out by
      // Word like Latin text, so the legacy charset is lifted.
      if (!natural_names) natural_names = CollectNaturalTextFontNames(document, queries);
      if (natural_names->contains(name)) {
        if (!audit) audit = AuditEmbeddedFontsForWord(document, true, queries);
        const bool covers = std::all_of(slots.begin(), slots.end(), [](const layout::SharedProgram& program) {
          return !program || CoversPrintableAscii(*program);
        });
        if (IsCharsetExemptFamily(*audit, name) || covers) family.charset = 0;
      }
    }
    catalog.families.push_back(std::move(family));
  }
  return core::MakeValueResult(std::move(catalog));
}

}  // namespace nxpdf::docx
