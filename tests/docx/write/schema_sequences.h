// Child sequences of WordprocessingML elements as the ECMA-376 schema
// (wml.xsd) lists them. Word rejects or drops properties written out of this
// order, so the part tests check every property list against them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace nxpdf::docx::testing {

using Sequence = std::vector<std::string_view>;

// CT_PPrBase, then the three of CT_PPr.
inline const Sequence kParagraphProperties = {
    "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
    "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap",
    "overflowPunct", "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd",
    "snapToGrid", "spacing", "ind", "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc",
    "textDirection", "textAlignment", "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr",
    "sectPr", "pPrChange"};

// EG_RPrBase.
inline const Sequence kRunProperties = {
    "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike", "dstrike", "outline",
    "shadow", "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color",
    "spacing", "w", "kern", "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd",
    "fitText", "vertAlign", "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish", "oMath"};

// EG_HdrFtrReferences (a choice, so both share one rank), EG_SectPrContents.
inline const Sequence kSectionProperties = {
    "headerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc", "pgBorders",
    "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg", "textDirection",
    "bidi", "rtlGutter", "docGrid", "printerSettings", "sectPrChange"};

inline const Sequence kStyle = {
    "name", "aliases", "basedOn", "next", "link", "autoRedefine", "hidden", "uiPriority",
    "semiHidden", "unhideWhenUsed", "qFormat", "locked", "personal", "personalCompose",
    "personalReply", "rsid", "pPr", "rPr", "tblPr", "trPr", "tcPr", "tblStylePr"};

inline const Sequence kNumberingLevel = {"start", "numFmt", "lvlRestart", "pStyle", "isLgl", "suff",
                                         "lvlText", "lvlPicBulletId", "legacy", "lvlJc", "pPr", "rPr"};

inline const Sequence kAbstractNumbering = {"nsid", "multiLevelType", "tmpl", "name",
                                            "styleLink", "numStyleLink", "lvl"};

inline const Sequence kFont = {"altName", "panose1", "charset", "family", "notTrueType", "pitch",
                               "sig", "embedRegular", "embedBold", "embedItalic",
                               "embedBoldItalic"};

// Empty when `children` follow `sequence`, each at most once apart from
// `repeatable` and the header and footer references; otherwise what is wrong.
inline std::string SchemaOrderViolation(const std::vector<std::string>& children,
                                        const Sequence& sequence,
                                        std::string_view repeatable = {}) {
  std::ptrdiff_t previous = -1;
  std::string previous_name;
  for (const std::string& child : children) {
    const std::string_view name =
        child == "footerReference" ? std::string_view("headerReference") : std::string_view(child);
    const auto found = std::find(sequence.begin(), sequence.end(), name);
    if (found == sequence.end()) return "unknown child " + child;
    const std::ptrdiff_t rank = found - sequence.begin();
    const bool repeat_ok = name == repeatable || name == "headerReference";
    if (rank < previous || (rank == previous && !repeat_ok)) {
      return child + " after " + previous_name;
    }
    previous = rank;
    previous_name = child;
  }
  return {};
}

}  // namespace nxpdf::docx::testing
