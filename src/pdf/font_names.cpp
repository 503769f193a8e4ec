/*
 * Reads PDF font names as text: it takes off the subset tag, splits a trailing style from the
 * family, and finds the standard 14 face whose metrics stand in for a name. StandardFontNameFor
 * first looks for an exact match, then builds on SplitFontStyleSuffix and compares by LetterKey,
 * where case and punctuation do not count. Two further helpers bring floating-point widths and
 * boxes into 16-bit integer ranges. The functions keep no state and report no errors; unusable
 * input gives a fallback value.
 */
#include "pdf/font_names.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace nxpdf::pdf {

// Eight is the shortest length that holds six capitals, the plus sign and one more character, and
// the test keeps name[6] in range. "ABCDEF+" alone is therefore an ordinary name, and taking off a
// prefix cannot leave an empty one.
bool HasSubsetPrefix(std::string_view name) {
  if (name.size() < 8 || name[6] != '+') return false;
  return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string StripSubsetPrefixAndCommas(std::string name) {
  if (HasSubsetPrefix(name)) name.erase(0, 7);
  std::replace(name.begin(), name.end(), ',', ' ');
  return name;
}

std::string DeriveFontFamilyName(std::string_view pdf_font_name, std::string_view family_hint) {
  std::string_view chosen = family_hint.empty() ? pdf_font_name : family_hint;
  if (HasSubsetPrefix(chosen)) chosen.remove_prefix(7);
  return chosen.empty() ? std::string("Arial") : std::string(chosen);
}

namespace {

// ASCII letters only, lower-cased: "Bold Italic" and "BOLDITALIC" compare alike.
std::string LetterKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') key.push_back(static_cast<char>(c - 'A' + 'a'));
    else if (c >= 'a' && c <= 'z') key.push_back(c);
  }
  return key;
}

struct StyleWord {
  std::string_view key;
  bool bold;
  bool italic;
  bool after_blank;  // also a style after a blank, not only after "," or "-"
};

// The style words producers append to a family name; "MT" after them is
// the foundry's mark ("Arial,BoldMT"). "Roman" after a blank is part of a
// family ("Times New Roman"), after a hyphen it is the upright face.
constexpr StyleWord kStyleWords[] = {
    {"regular", false, false, true},    {"roman", false, false, false},    {"bold", true, false, true},
    {"italic", false, true, true},      {"oblique", false, true, true},    {"bolditalic", true, true, true},
    {"boldoblique", true, true, true},  {"italicbold", true, true, true},
};

}  // namespace

StyledFontName SplitFontStyleSuffix(std::string_view name) {
  if (HasSubsetPrefix(name)) name.remove_prefix(7);
  StyledFontName result;
  result.family = name;
  const std::size_t cut = name.find_last_of(", -");
  if (cut == std::string_view::npos || cut == 0) return result;
  std::string_view family = name.substr(0, cut);
  // In "Arial, Bold" the cut is the blank, which leaves "Arial,"; trimming gives "Arial". A name
  // such as "--Bold" trims to nothing and is returned whole.
  while (!family.empty() && (family.back() == ' ' || family.back() == ',' || family.back() == '-')) {
    family.remove_suffix(1);
  }
  if (family.empty()) return result;
  std::string key = LetterKey(name.substr(cut + 1));
  if (key.size() > 2 && key.ends_with("mt")) key.resize(key.size() - 2);
  const bool after_blank = name[cut] == ' ';
  for (const StyleWord& word : kStyleWords) {
    // For "Times New Roman" the cut is the last blank and the key "roman", which is not accepted
    // after a blank, so the whole name stays the family. "Times-Roman" does split, into "Times"
    // and upright.
    if (word.key != key || (after_blank && !word.after_blank)) continue;
    result.family = family;
    result.bold = word.bold;
    result.italic = word.italic;
    result.styled = true;
    return result;
  }
  return result;
}

std::string StandardFontNameFor(std::string_view name) {
  static constexpr std::string_view kFourteen[] = {
      "Courier",      "Courier-Bold",   "Courier-Oblique",  "Courier-BoldOblique", "Helvetica",
      "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
      "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};
  for (std::string_view standard : kFourteen) {
    if (standard == name) return std::string(standard);
  }
  const StyledFontName styled = SplitFontStyleSuffix(name);
  std::string family = LetterKey(styled.family);
  // The marks come off from the end inwards, so "mt" has to go before "ps": "timesnewromanpsmt"
  // becomes "timesnewromanps", then "timesnewroman".
  if (family.size() > 2 && family.ends_with("mt")) family.resize(family.size() - 2);
  if (family.size() > 2 && family.ends_with("ps")) family.resize(family.size() - 2);
  // Bold adds 1 and italic 2, giving 0 to 3; the kFaces tables below must keep the order upright,
  // bold, italic, bold italic to fit this index.
  const int style = (styled.bold ? 1 : 0) + (styled.italic ? 2 : 0);
  if (family == "arial" || family == "helvetica") {
    static constexpr std::string_view kFaces[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                                  "Helvetica-BoldOblique"};
    return std::string(kFaces[style]);
  }
  if (family == "timesnewroman" || family == "times") {
    static constexpr std::string_view kFaces[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
    return std::string(kFaces[style]);
  }
  if (family == "couriernew" || family == "courier") {
    static constexpr std::string_view kFaces[] = {"Courier", "Courier-Bold", "Courier-Oblique",
                                                  "Courier-BoldOblique"};
    return std::string(kFaces[style]);
  }
  return {};
}

std::uint16_t ClampWidthToUint16(double width) {
  if (!std::isfinite(width)) return 500;
  return static_cast<std::uint16_t>(std::clamp(std::round(width), 0.0, 65535.0));
}

std::array<std::int16_t, 4> PackFontBoundingBox(double llx, double lly, double urx, double ury) {
  const std::array<double, 4> box{llx, lly, urx, ury};
  // Finiteness needs its own test because comparisons with NaN are false, so a NaN corner would
  // pass the reversed-box test. Equal corners are accepted.
  if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); }) || llx > urx || lly > ury) {
    return {0, -200, 1000, 800};
  }
  std::array<std::int16_t, 4> packed{};
  for (std::size_t i = 0; i < 4; ++i) {
    packed[i] = static_cast<std::int16_t>(std::clamp(std::round(box[i]), -32768.0, 32767.0));
  }
  return packed;
}

}  // namespace nxpdf::pdf
