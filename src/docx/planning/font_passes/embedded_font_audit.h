// The audit of a document's embedded fonts for Word. Word sets text in a
// font that declares an East Asian legacy code page with that code page's
// line box and character-set rules; the audit finds those programs and, for
// the families of natural (reflowed) text, whether the treatment can be
// lifted, whether their glyphs are uniformly full width and whether their
// runs need complex-script formatting. Each caller builds its own audit for
// the document value it holds and only reads it afterwards.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "docx/fonts/font_name_aliases.h"
#include "docx/fonts/font_style_key.h"
#include "docx/model/document.h"
#include "docx/model/page_flow_plan.h"

namespace nxpdf::docx {

// Family names, looked up by view.
using FontFamilySet = std::set<std::string, std::less<>>;

struct EmbeddedFontAudit {
  // Name of a style identity font -> the source family whose style it
  // stands for. Every other member holds resolved names.
  FontNameAliasMap fontNameAliases;
  // One entry per (resolved family, bold, italic) of the embedded programs:
  // true when the program is a legacy CJK font.
  std::map<FontStyleKey, bool> cjkFaceVerdicts;
  // Families whose runs get complex-script formatting when their face
  // verdict is true.
  FontFamilySet complexScriptFamilies;
  // Families of natural text released from the legacy character-set rules.
  FontFamilySet charsetExemptFamilies;
  // Families of natural text whose used non-ASCII glyphs all share the
  // .notdef advance.
  FontFamilySet fullWidthFamilies;
};

// What the audit asks natural text planning: whether a paragraph is natural
// text and whether a page's content flows natively. The planner above the
// font passes gives its own answers (PlannerNaturalTextQueries); tests give
// theirs.
struct NaturalTextQueries {
  std::function<bool(const layout::Paragraph&)> is_natural_text;
  std::function<bool(const layout::Page&, const PageFlowPlan&)> page_flows_naturally;
};

// Never fails. Without natural text only the aliases and the face verdicts
// are filled, and the queries are not asked.
EmbeddedFontAudit AuditEmbeddedFontsForWord(const Document& document, bool natural_text,
                                            const NaturalTextQueries& queries);

// The raw and aliased font family names of the runs of natural text.
FontFamilySet CollectNaturalTextFontNames(const Document& document, const NaturalTextQueries& queries);

}  // namespace nxpdf::docx

// The questions asked of an audit about one run or family, and the pass
// that stores the answers in the runs.
#include "docx/planning/font_passes/run_font_verdicts.h"  // IWYU pragma: export
