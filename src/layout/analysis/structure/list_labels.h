// Reading list labels ("1.", "(a)", "iv)", "•"): whether a text is a label,
// which numbering it shows, the number it carries and the text around the
// number. Pure functions on UTF-8 bytes; letters and digits are ASCII only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

// One reading of a label.
struct ListLabel {
  ListKind kind = ListKind::kNone;  // kNone: not a label
  std::int32_t number = 1;  // 1 for bullets and for kNone
  // Bullets carry the bullet in marker_text; numbered labels carry the text
  // around the number in prefix and suffix. The caller fills the font.
  ListMarkerStyle marker_style;
};

// A label cut around its number or letters; the views point into the text.
struct ListLabelParts {
  std::string_view prefix;
  std::string_view core;
  std::string_view suffix;
  bool found = false;
};

enum class LabelCoreMode { kDigits, kLetters };
enum class LetterCase { kUpper, kLower };

// Removes space, TAB, LF and CR from both ends.
std::string_view TrimLabelText(std::string_view text);

// Optional '(' or '[', a core of digits or letters, then only '.', ')', ':'
// and ']' with the bracket closed first.
ListLabelParts SplitListLabel(std::string_view text, LabelCoreMode mode);

// The whole label is one of the bullet characters.
bool MatchBulletLabel(std::string_view text);
// The whole label is one of the symbol characters; returns it.
std::optional<std::string_view> MatchSymbolLabel(std::string_view text);

// Bijective base 26 (A = 1, Z = 26, AA = 27), at most 1,000,000.
std::optional<std::int32_t> ParseLetterNumber(std::string_view text, LetterCase letter_case);
// Canonical roman numerals 1..3999 only.
std::optional<std::int32_t> ParseRomanNumber(std::string_view text, LetterCase letter_case);
std::string FormatRomanNumber(std::int32_t number);

ListLabel MakeBulletLabel(std::string_view marker_text);
// Gives the style the font, size, colour and weight of the run the label is
// drawn with, or of another reading of the same label.
void TakeLabelLook(ListMarkerStyle& style, const TextRun& run);
void TakeLabelLook(ListMarkerStyle& style, const ListMarkerStyle& look);
ListMarkerStyle MarkerStyleFromParts(const ListLabelParts& parts);

// Labels whose trailing punctuation holds spaces or TABs ("1 )").
ListLabel ParsePlainListLabel(std::string_view text, std::string_view numbering);

// Reads a label under a tagged list's ListNumbering ("Disc", "Decimal",
// "LowerRoman", ..., "None" or empty); kind kNone when it is no label.
ListLabel ParseListLabel(std::string_view text, std::string_view numbering);

// Every plausible reading of a label without a known numbering: none, one,
// or two for texts such as "i." (letter 9 and roman 1).
std::vector<ListLabel> DetectListLabel(std::string_view text);

// The length in bytes of a label that starts the text and is followed by
// the item's own text in the same run: "1.NAKAMACHI E." (digits and '.' or
// ')' before a letter), "a) Text" and "1. Text" (a label closed by '.', ')',
// ':' or ']' before a space), "•Text" (a bullet); 0 when there is none.
std::size_t FusedLabelLength(std::string_view text);

// Whether two readings belong to one list: same kind, and the same bullet
// and font, or the same text around the number.
bool IsSameListLabelStyle(const ListLabel& a, const ListLabel& b);

}  // namespace nxpdf::layout
