/*
 * Reads the embedded font programs with FreeType and sorts their families into the sets of
 * EmbeddedFontAudit, which tell how the text of a family may be treated in Word. Names are first
 * resolved through the alias map, so a font and its aliases are judged as one family. The Auditor
 * gathers the families of natural text, then the codes used in each style, then reads each program
 * against those codes and finally classifies the families. Each stage reads what the earlier ones
 * stored in the members, so the order in Run must be kept. Without natural text, only the aliases
 * and the per-face verdicts are filled.
 */
#include "docx/planning/font_passes/embedded_font_audit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "base/unicode.h"
#include "docx/fonts/run_word_state.h"
#include "docx/planning/font_passes/editable_coverage.h"
#include "fonts/sfnt_freetype.h"
#include "fonts/sfnt_glyph_edits.h"

namespace nxpdf::docx {
namespace {

using CodeSet = std::set<std::uint32_t>;
using FamilySet = FontFamilySet;

std::string Resolved(const FontNameAliasMap& aliases, const std::string& name) {
  return std::string(ResolveFontNameAlias(aliases, name));
}

// Calls `visit` with every paragraph of natural text: the paragraphs of the
// flow's text containers when `whole_story` holds (a container with one
// other paragraph gives none when `whole_containers` is set), then, page by
// page, the paragraphs that `page_paragraph_flows` admits.
template <typename PagePredicate, typename Visit>
void VisitNaturalParagraphs(const Document& document, const NaturalTextQueries& queries, bool whole_story,
                            bool whole_containers, PagePredicate&& page_paragraph_flows, Visit&& visit) {
  if (whole_story) {
    for (const auto& container : document.document_flow.text_containers) {
      if (whole_containers) {
        // In a container of three paragraphs with one that is not natural text, whole_containers
        // visits none, and without it the other two are visited.
        bool all_natural = true;
        for (const auto& entry : container) all_natural = all_natural && queries.is_natural_text(entry.paragraph);
        if (!all_natural) continue;
      }
      for (const auto& entry : container) {
        if (whole_containers || queries.is_natural_text(entry.paragraph)) visit(entry.paragraph);
      }
    }
  }
  // A page without a plan gives no paragraphs, and a plan without a page is ignored.
  const std::size_t planned = std::min(document.pages.size(), document.page_flow_plans.size());
  for (std::size_t p = 0; p < planned; ++p) {
    const auto& page = document.pages[p];
    const auto& plan = document.page_flow_plans[p];
    // The callback decides once per page and returns a test for paragraph indexes; an empty
    // function skips the page. The returned test may refer to the plan, which lives in the
    // document and outlasts this loop.
    const std::function<bool(std::size_t)> flows = page_paragraph_flows(page, plan);
    if (!flows) continue;
    for (std::size_t j = 0; j < page.paragraphs.size(); ++j) {
      if (flows(j) && queries.is_natural_text(page.paragraphs[j])) visit(page.paragraphs[j]);
    }
  }
}

// ASCII punctuation and its full-width forms, without digits and letters: U+FF01 counts, U+FF11
// does not. The ideographic comma U+3001 lies outside these ranges, so text containing it is not
// punctuation only.
bool IsPunctuation(std::uint32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
         (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF60);
}

// Scripts whose Word layout the width checks cannot predict (combining marks,
// right-to-left and Indic scripts, joiners, directional marks, variation
// selectors) are refused.
bool IsAcceptedCode(std::uint32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  // The gaps between the ranges do the refusing. U+0300 to U+036F are combining marks, U+0590 to
  // U+0E7F run from Hebrew to Thai, U+200C to U+200F are joiners and directional marks, and U+FE00
  // to U+FE0F are variation selectors. U+200B is still accepted, U+200C is not.
  return c <= 0x02FF || (c >= 0x0370 && c <= 0x058F) || (c >= 0x0E80 && c <= 0x1AAF) ||
         (c >= 0x1B00 && c <= 0x1DBF) || (c >= 0x1E00 && c <= 0x200B) || (c >= 0x2010 && c <= 0x20CF) ||
         (c >= 0x2100 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFDFF) || (c >= 0xFE10 && c <= 0xE00FF);
}

// Kana and ideographic punctuation fall inside the first range. Hangul syllables (from U+AC00) and
// full-width forms (from U+FF00) do not, so they alone do not mark a text as CJK.
bool IsCjkCode(std::uint32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x323AF);
}

struct DecodedText {
  bool refused = false;
  bool cjk = false;
};

// Adds the text's codes to `codes` up to the first refused value. Word
// collapses doubled spaces, but spaces are never recorded, so the run's own
// text gives the same codes as its Word text.
DecodedText DecodeRunCodes(const std::string& text, CodeSet& codes) {
  DecodedText result;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, i);
    // Malformed UTF-8 is refused like an unaccepted script. Codes read before this point stay in
    // the set, so a refused run still contributes its beginning.
    if (!sequence.scalar || !IsAcceptedCode(*sequence.scalar)) {
      result.refused = true;
      break;
    }
    const std::uint32_t c = *sequence.scalar;
    result.cjk = result.cjk || IsCjkCode(c);
    // Controls and the three spaces named here are left out, so a program is not required to map
    // them. A run of spaces therefore leaves its set empty.
    if (c > 0x20 && c != 0xA0 && c != 0x3000) codes.insert(c);
    i += sequence.length;
  }
  return result;
}

// A map entry that starts with its first value and then keeps the logical
// AND of all values given.
void AndInto(std::map<std::string, bool>& map, const std::string& key, bool value) {
  const auto [entry, added] = map.emplace(key, value);
  if (!added) entry->second = entry->second && value;
}

// A missing key reads as false, so a family that was not measured does not pass.
bool ValueOf(const std::map<std::string, bool>& map, const std::string& key) {
  const auto found = map.find(key);
  return found != map.end() && found->second;
}

// The horizontal advance of a glyph in font units, loaded as the program
// draws it (no scaling, hinting, bitmaps or transform); none when it fails.
std::optional<FT_Pos> UnscaledAdvance(FT_Face face, FT_UInt glyph) {
  constexpr FT_Int32 kFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
  if (FT_Load_Glyph(face, glyph, kFlags) != 0) return std::nullopt;
  return face->glyph->advance.x;
}

bool HasSymbolCharmap(FT_Face face) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) return true;
  }
  return false;
}

// Whether the program's own cmap table is exactly the one the editable
// coverage rebuild wrote.
bool CmapTableEquals(FT_Face face, const std::vector<std::uint8_t>& expected) {
  // The first call, with a null buffer and zero length, only asks for the table's size. Comparing
  // it before allocating keeps the buffer no larger than the expected table, which the caller has
  // capped at 2 MiB.
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_cmap, 0, nullptr, &length) != 0 || length != expected.size()) return false;
  std::vector<std::uint8_t> table(length);
  if (FT_Load_Sfnt_Table(face, TTAG_cmap, 0, table.data(), &length) != 0) return false;
  return table == expected;
}

bool CoverageMatches(FT_Face face, const layout::EmbeddedFont& font) {
  constexpr std::size_t kMaxCmapBytes = 2u * 1024u * 1024u;
  const auto& coverage = WordState(font).editable_coverage;
  if (!coverage || !coverage->covers_printable_ascii) return false;
  const std::size_t removed = coverage->removed_code_points.size();
  const std::size_t cmap = coverage->cmap_table.size();
  // The cheap bounds come before the table is loaded. 94 is the number of codes from U+0021 to
  // U+007E, the most that can be removed when the space is not among them.
  return removed >= 1 && removed <= 94 && cmap >= 1 && cmap <= kMaxCmapBytes && CmapTableEquals(face, coverage->cmap_table);
}

// The entries of `used` whose family is `family`, in key order.
template <typename Visit>
void ForFamilyEntries(const std::map<FontStyleKey, CodeSet>& used, const std::string& family, Visit&& visit) {
  // The search needs FontStyleKey to sort by family first, with the regular style lowest.
  // Otherwise the start could miss a style, or the loop could end before the family's last entry.
  for (auto entry = used.lower_bound(FontStyleKey{0, 0, family}); entry != used.end() && entry->first.family == family;
       ++entry) {
    visit(entry->first, entry->second);
  }
}

// The defaults describe a program that could not be judged: no verdict and not audited. `mapped`
// starts true and is lowered by the first used code without a glyph.
struct ProgramReading {
  bool verdict = false;
  bool ascii_ok = false;
  bool full_width = false;
  bool mapped = true;
  bool audited = false;
};

// Holds references to its three arguments and writes its results into the audit, whose alias map
// must be filled before Run.
class Auditor {
 public:
  Auditor(const Document& document, const NaturalTextQueries& queries, EmbeddedFontAudit& audit)
      : document_(document), queries_(queries), audit_(audit) {}

  void Run(bool natural_text) {
    // The library is declared here so that it outlives the faces ReadProgram opens. If it cannot
    // be created, the audit keeps its aliases and nothing else.
    const fonts::FreeTypeLibrary library;
    if (library.get() == nullptr) return;
    // When this is skipped, natural_ stays empty, and ReadPrograms then records verdicts and
    // nothing more.
    if (natural_text) {
      CollectNaturalFamilies();
      CollectUsedCodes();
    }
    CollectEmbeddedKeys();
    ReadPrograms(library.get());
    if (natural_text) Classify();
  }

 private:
  void CollectNaturalFamilies() {
    for (const auto& name : CollectNaturalTextFontNames(document_, queries_)) {
      natural_.insert(Resolved(audit_.fontNameAliases, name));
    }
    // The second, separate set holds the families of paragraphs that actually flow. It looks at
    // body runs, not at label runs, and unlike natural_ it takes the natural paragraphs of a mixed
    // container.
    const auto add_runs = [this](const layout::Paragraph& paragraph) {
      for (const auto& run : paragraph.runs) {
        // Most runs name a family already in the set: no string is made for them.
        const std::string_view family = ResolveFontNameAlias(audit_.fontNameAliases, run.font_family);
        if (!flow_.contains(family)) flow_.emplace(family);
      }
    };
    VisitNaturalParagraphs(
        document_, queries_, document_.document_flow.story_flow, false,
        [this](const layout::Page& page, const PageFlowPlan& plan) -> std::function<bool(std::size_t)> {
          if (!queries_.page_flows_naturally(page, plan)) return {};
          return [&plan](std::size_t j) { return IsParagraphFlowing(plan, j); };
        },
        add_runs);
  }

  void VisitRun(const layout::TextRun& run) {
    const std::string_view family = ResolveFontNameAlias(audit_.fontNameAliases, run.font_family);
    if (!natural_.contains(family)) return;
    // A run with rich-text spans rejects its family outright, and its text is not decoded into
    // used_.
    if (!run.rich_text_spans.empty()) {
      rejected_.emplace(family);
      return;
    }
    // The entry is created even when no code is added. Its empty set later makes the family fail
    // the punctuation test.
    const DecodedText decoded =
        DecodeRunCodes(run.text, used_[FontStyleKey{run.italic, run.bold, std::string(family)}]);
    if (decoded.refused) rejected_.emplace(family);
    if (decoded.cjk) cjk_text_.emplace(family);
  }

  void VisitParagraph(const layout::Paragraph& paragraph, bool with_labels) {
    if (with_labels) {
      for (const auto& run : paragraph.label_runs) VisitRun(run);
    }
    for (const auto& run : paragraph.runs) VisitRun(run);
  }

  // Visits text far beyond the natural paragraphs, such as table cells and margin stories, because
  // a family is accepted or rejected as a whole. One refused code in a footer rejects the family
  // for the body too.
  void CollectUsedCodes() {
    for (const auto& page : document_.pages) {
      for (const auto& run : page.text_runs) VisitRun(run);
      for (const auto& paragraph : page.paragraphs) VisitParagraph(paragraph, true);
      for (const auto& table : page.tables) {
        for (const auto& cell : table.cells) {
          for (const auto& run : cell.runs) VisitRun(run);
        }
      }
    }
    for (const MarginStory* story :
         {&document_.header_story, &document_.footer_story, &document_.even_header_story}) {
      for (const auto& run : story->runs) VisitRun(run);
      for (const auto& paragraph : story->paragraphs) VisitParagraph(paragraph, false);
    }
    for (const auto& container : document_.document_flow.text_containers) {
      for (const auto& entry : container) VisitParagraph(entry.paragraph, false);
    }
    for (const auto& [key, codes] : used_) {
      // All styles of a family must agree: a bold "!" with a regular "A" gives false. An empty set
      // counts as false as well.
      bool punctuation = !codes.empty();
      for (std::uint32_t c : codes) punctuation = punctuation && IsPunctuation(c);
      AndInto(punctuation_only_, key.family, punctuation);
    }
  }

  // Must be complete before the first program is read, because a regular program also answers for
  // the used styles that have no program of their own.
  void CollectEmbeddedKeys() {
    for (const auto& page : document_.pages) {
      for (const auto& font : page.embedded_fonts) {
        if (font.program && !font.program->empty()) {
          embedded_keys_.insert(FontStyleKey{font.italic, font.bold, Resolved(audit_.fontNameAliases, font.name)});
        }
      }
    }
  }

  void ReadPrograms(FT_Library library) {
    for (const auto& page : document_.pages) {
      for (const auto& font : page.embedded_fonts) {
        if (!font.program || font.program->empty()) continue;
        FontStyleKey key{font.italic, font.bold, Resolved(audit_.fontNameAliases, font.name)};
        if (audit_.cjkFaceVerdicts.contains(key)) continue;  // the first program of a key decides
        const ProgramReading reading = ReadProgram(library, font, key);
        // The verdict is stored for every face read, also outside natural text; its key marks the
        // face as done.
        audit_.cjkFaceVerdicts.emplace(key, reading.verdict);
        if (!natural_.contains(key.family)) continue;
        if (reading.audited) {
          if (!reading.mapped) rejected_.insert(key.family);
          audited_.insert(key.family);
        }
        // A face without a verdict rejects its family, whatever the other styles gave. With a good
        // regular and an unreadable bold program, the family is audited but rejected, and
        // ascii_complete_ and uniform_full_width_ become false.
        if (!reading.verdict) rejected_.insert(key.family);
        AndInto(ascii_complete_, key.family, reading.ascii_ok);
        AndInto(uniform_full_width_, key.family, reading.full_width);
      }
    }
  }

  // Each early return leaves the verdict false. A true verdict needs a program that opens, an OS/2
  // table whose code page bits select a CJK charset, and a Unicode charmap.
  ProgramReading ReadProgram(FT_Library library, const layout::EmbeddedFont& font, const FontStyleKey& key) const {
    ProgramReading reading;
    const fonts::FreeTypeLibraryFace open(library, *font.program);
    const FT_Face face = open.get();
    if (face == nullptr) return reading;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType reports a missing OS/2 table with version 0xFFFF, and version 0 of the table has no
    // code page ranges to read.
    if (os2 == nullptr || os2->version == 0xFFFF || os2->version < 1) return reading;
    if (!fonts::SelectCjkCharset(static_cast<std::uint32_t>(os2->ulCodePageRange1))) return reading;
    // Besides testing for the charmap, this makes it the active one, so the FT_Get_Char_Index
    // calls below take Unicode values.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return reading;
    reading.verdict = true;

    const bool coverage_matches = CoverageMatches(face, font);
    // Looks through every style of the family, so a code used in bold alone still counts as used
    // when the regular program is read.
    const auto used_by_family = [this, &key](std::uint32_t c) {
      bool used = false;
      ForFamilyEntries(used_, key.family, [&](const FontStyleKey&, const CodeSet& codes) { used = used || codes.contains(c); });
      return used;
    };
    static const std::vector<std::uint32_t> kNothingRemoved;
    const auto& removed = coverage_matches ? WordState(font).editable_coverage->removed_code_points : kNothingRemoved;
    reading.ascii_ok = true;
    for (std::uint32_t c = 32; c <= 126 && reading.ascii_ok; ++c) {
      if (FT_Get_Char_Index(face, c) != 0) continue;
      // A missing printable character is excused when the coverage rebuild removed it and no text
      // of the family uses it. If "#" (35) was removed and is unused, the check goes on; if it is
      // used, ascii_ok becomes false and the loop ends. The binary search relies on the ascending
      // order of the removed list.
      const bool excused = coverage_matches && std::binary_search(removed.begin(), removed.end(), c) && !used_by_family(c);
      reading.ascii_ok = excused;
    }

    if (!natural_.contains(key.family)) return reading;
    // The advance of glyph 0 is the reference width. With a reference of 1000, a used U+4E2D of
    // 1000 keeps full_width true, and a used U+00B7 of 500 ends it.
    const std::optional<FT_Pos> notdef_advance = UnscaledAdvance(face, 0);
    bool full_width = notdef_advance && *notdef_advance > 0;
    if (HasSymbolCharmap(face)) {
      // A program with a symbol charmap counts as unmapped, which makes ReadPrograms reject the
      // family.
      reading.mapped = false;
      reading.ascii_ok = false;
      full_width = false;
    }
    const bool regular = !key.bold && !key.italic;
    bool non_ascii = false;
    ForFamilyEntries(used_, key.family, [&](const FontStyleKey& used_key, const CodeSet& codes) {
      // A program is checked against the codes of its own style. The regular one also takes the
      // styles that are not embedded: bold text is checked against it as long as the family has no
      // bold program.
      if (!(used_key == key || (regular && !embedded_keys_.contains(used_key)))) return;
      for (std::uint32_t c : codes) {
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (glyph == 0) reading.mapped = false;
        // ASCII codes need a glyph, but their width does not matter for the full-width test.
        if (c < 0x80) continue;
        non_ascii = true;
        // Once false, full_width stays false. This test also guards the comparison below, since
        // full_width can be true only when notdef_advance holds a value.
        if (!full_width || glyph == 0) {
          full_width = false;
          continue;
        }
        const std::optional<FT_Pos> advance = UnscaledAdvance(face, glyph);
        full_width = advance && *advance == *notdef_advance;
      }
    });
    // At least one non-ASCII code must have been measured, so a family used for ASCII alone does
    // not count as full width.
    reading.full_width = full_width && reading.mapped && non_ascii;
    reading.audited = true;
    return reading;
  }

  // The first matching branch decides, so their order matters. A complete ASCII range exempts even
  // a rejected family, and it comes before the CJK branches: a full-width family outside flow_
  // with complete ASCII is charset exempt but not listed as full width. A CJK family with mixed
  // widths and incomplete ASCII reaches the fourth branch. A family that matches none is left out
  // of all three sets.
  void Classify() {
    for (const auto& n : audited_) {
      const bool accepted = !rejected_.contains(n);
      const bool full_width = ValueOf(uniform_full_width_, n);
      if (accepted && full_width && flow_.contains(n)) {
        audit_.charsetExemptFamilies.insert(n);
        audit_.fullWidthFamilies.insert(n);
      } else if (ValueOf(ascii_complete_, n)) {
        audit_.charsetExemptFamilies.insert(n);
      } else if (accepted && cjk_text_.contains(n) && full_width) {
        audit_.fullWidthFamilies.insert(n);
      } else if (accepted && cjk_text_.contains(n)) {
        audit_.charsetExemptFamilies.insert(n);
        audit_.complexScriptFamilies.insert(n);
      } else if (accepted && ValueOf(punctuation_only_, n)) {
        audit_.charsetExemptFamilies.insert(n);
      }
    }
  }

  const Document& document_;
  const NaturalTextQueries& queries_;
  EmbeddedFontAudit& audit_;
  FamilySet natural_;
  FamilySet flow_;
  FamilySet rejected_;
  FamilySet cjk_text_;
  FamilySet audited_;
  // Filled for families in natural_ only; ReadProgram checks glyphs against these codes.
  std::map<FontStyleKey, CodeSet> used_;
  std::set<FontStyleKey> embedded_keys_;
  // These three maps hold one value per family, true only if every style or program recorded for
  // it passed.
  std::map<std::string, bool> punctuation_only_;
  std::map<std::string, bool> ascii_complete_;
  std::map<std::string, bool> uniform_full_width_;
};

}  // namespace

FontFamilySet CollectNaturalTextFontNames(const Document& document, const NaturalTextQueries& queries) {
  FontFamilySet names;
  VisitNaturalParagraphs(
      document, queries, document.document_flow.enabled, true,
      [](const layout::Page&, const PageFlowPlan& plan) -> std::function<bool(std::size_t)> {
        if (!plan.enabled || !plan.reflowing) return {};
        // An empty reason lets the paragraph flow; an index past the end of the list counts as not
        // flowing.
        return [&plan](std::size_t j) { return j < plan.paragraphReasons.size() && plan.paragraphReasons[j].empty(); };
      },
      [&names](const layout::Paragraph& paragraph) {
        for (const auto& run : paragraph.runs) names.insert(run.font_family);
      });
  // Close the set over the aliases both ways, so that a style identity font
  // and the family it stands for count together.
  const FontNameAliasMap aliases = BuildFontNameAliasMap(document);
  // If a run names alias X of family Y, names starts as {X} and resolved is {Y}. The result holds
  // X, Y and every other alias of Y. The separate set also keeps names from growing while it is
  // being walked.
  FontFamilySet resolved;
  for (const auto& name : names) resolved.insert(Resolved(aliases, name));
  names.insert(resolved.begin(), resolved.end());
  for (const auto& [alias, target] : aliases) {
    if (resolved.contains(target)) names.insert(alias);
  }
  return names;
}

EmbeddedFontAudit AuditEmbeddedFontsForWord(const Document& document, bool natural_text,
                                            const NaturalTextQueries& queries) {
  EmbeddedFontAudit audit;
  // The aliases come first because the Auditor resolves each family name through this map.
  audit.fontNameAliases = BuildFontNameAliasMap(document);
  Auditor(document, queries, audit).Run(natural_text);
  return audit;
}

}  // namespace nxpdf::docx
