/*
 * Writes the numbering definitions for lists and computes, as plain text, the label a list
 * paragraph shows. Both paths share the bullet fallback and the full-stop rule, so the computed
 * label agrees with what the definition makes Word display; a change to either rule must reach
 * both. In the part, abstract definitions come first, then the instances that refer to them, then
 * the instances that restart a level.
 */
#include "docx/write/numbering.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

// Kinds without a case of their own become decimal. Bullets never get here, because WriteLevel
// handles them first.
std::string_view NumberFormatName(layout::ListKind list_kind) {
  switch (list_kind) {
    case layout::ListKind::kUpperLetter: return "upperLetter";
    case layout::ListKind::kLowerLetter: return "lowerLetter";
    case layout::ListKind::kUpperRoman: return "upperRoman";
    case layout::ListKind::kLowerRoman: return "lowerRoman";
    default: return "decimal";
  }
}

// An empty marker text falls back to a built-in bullet. The view may point into the marker, so it
// must not outlive it.
std::string_view BulletText(const layout::ListMarkerStyle& marker) {
  return marker.marker_text.empty() ? std::string_view("\xE2\x80\xA2") : std::string_view(marker.marker_text);
}

// Without any decoration the number alone would run into the text.
bool NeedsFullStop(const layout::ListMarkerStyle& marker) { return marker.prefix.empty() && marker.suffix.empty(); }

// Takes the largest value that still fits, again and again. The subtractive pairs sit in the table
// in descending order, so 1994 becomes M, CM, XC, IV. Zero or a negative number would give an
// empty text; the caller passes only 1 to 3999.
std::string RomanNumber(std::int32_t number) {
  static constexpr std::pair<std::int32_t, const char*> kDigits[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},   {4, "IV"},  {1, "I"}};
  std::string text;
  for (const auto& [value, digits] : kDigits) {
    while (number >= value) {
      text += digits;
      number -= value;
    }
  }
  return text;
}

// Numbers a style can't express fall back to decimal digits, such as 0 in a letter list or 4000 in
// a Roman one.
std::string FormatListNumber(layout::ListKind list_kind, std::int32_t number) {
  const bool lower = list_kind == layout::ListKind::kLowerLetter || list_kind == layout::ListKind::kLowerRoman;
  std::string text;
  if ((list_kind == layout::ListKind::kUpperLetter || list_kind == layout::ListKind::kLowerLetter) && number >= 1) {
    // A, ..., Z, AA, ..., ZZ, AAA: the letter repeated once per round.
    const auto letter = static_cast<char>('A' + (number - 1) % 26);
    // For 28, (28 - 1) % 26 is 1, which picks B, and 27 / 26 + 1 is 2, so the label is BB and not
    // AB.
    text.assign(static_cast<std::size_t>((number - 1) / 26 + 1), letter);
  } else if ((list_kind == layout::ListKind::kUpperRoman || list_kind == layout::ListKind::kLowerRoman) && number >= 1 &&
             number <= 3999) {
    text = RomanNumber(number);
  } else {
    return std::to_string(number);
  }
  // The offset works because the text holds only the letters A to Z here; decimal results have
  // already returned.
  if (lower) std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(c - 'A' + 'a'); });
  return text;
}

void WriteLevel(std::string& xml, const NumberingLevel& level) {
  const layout::ListMarkerStyle& marker = level.marker_style;
  const bool bullet = level.number_format == layout::ListKind::kBullet;
  xml += "<w:lvl w:ilvl=\"" + std::to_string(level.ilvl) + "\"><w:start w:val=\"" +
         std::to_string(level.start) + "\"/>";
  if (bullet) {
    xml += "<w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"" + EscapeXmlText(BulletText(marker)) + "\"/>";
  } else {
    xml += "<w:numFmt w:val=\"";
    xml += NumberFormatName(level.number_format);
    // The placeholder counts levels from 1 while ilvl counts from 0. Level 0 with "(" and ")"
    // gives "(%1)", and with no decoration "%1.".
    xml += "\"/><w:lvlText w:val=\"" + EscapeXmlText(marker.prefix) + "%" +
           std::to_string(level.ilvl + 1) + EscapeXmlText(marker.suffix);
    if (NeedsFullStop(marker)) xml += ".";
    xml += "\"/>";
  }
  // The paragraph writers place the marker with the paragraph's own
  // indentation and tab stops, so the definition keeps both at zero.
  xml +=
      "<w:lvlJc w:val=\"left\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"0\"/></w:tabs>"
      "<w:ind w:left=\"0\" w:hanging=\"0\"/></w:pPr>";
  // A numbered level without a font family gets no run properties at all, so its weight, colour
  // and size are left out as well. A bullet always gets them, with Arial as the fallback font.
  if (bullet || !marker.font_family.empty()) {
    const std::string family =
        EscapeXmlText(marker.font_family.empty() ? std::string_view("Arial")
                                                 : std::string_view(marker.font_family));
    xml += "<w:rPr><w:rFonts w:ascii=\"" + family + "\" w:hAnsi=\"" + family +
           "\" w:eastAsia=\"" + family + "\" w:cs=\"" + family + "\"/>";
    // A label takes the paragraph mark's weight unless its level says
    // otherwise, and the mark follows the item's text: both are stated.
    xml += marker.bold ? "<w:b/><w:bCs/>" : "<w:b w:val=\"0\"/><w:bCs w:val=\"0\"/>";
    // Black is treated as the default and not written.
    if (marker.color != layout::Rgb{0, 0, 0}) {
      const layout::Rgb& color = marker.color;
      xml += "<w:color w:val=\"" + FormatHexColor(color[0], color[1], color[2]) + "\"/>";
    }
    // Without a size the label takes the paragraph mark's, which is the
    // document default: a bullet of 13 pt on 10 pt lines would overrun them.
    const double size = marker.font_size;
    // Word stores sizes in half points: 10.5 becomes 21. Tiny sizes are raised to 1, as 0.1 would
    // round to 0. Sizes that are not finite, not positive or above 1638 are left out.
    if (std::isfinite(size) && size > 0.0 && size <= 1638.0) {
      const std::string half_points = std::to_string(std::max(1L, std::lround(2.0 * size)));
      xml += "<w:sz w:val=\"" + half_points + "\"/><w:szCs w:val=\"" + half_points + "\"/>";
    }
    xml += "</w:rPr>";
  }
  xml += "</w:lvl>";
}

}  // namespace

// Mirrors the level text written by WriteLevel, with the number filled in: a lower-case Roman item
// numbered 4 without decoration gives "iv.".
std::string WordListLabelText(const layout::Paragraph& paragraph) {
  const layout::ListMarkerStyle& marker = paragraph.marker_style;
  if (paragraph.list_kind == layout::ListKind::kBullet) return std::string(BulletText(marker));
  std::string text = marker.prefix + FormatListNumber(paragraph.list_kind, paragraph.list_number) + marker.suffix;
  if (NeedsFullStop(marker)) text += ".";
  return text;
}

std::string WriteNumberingPart(const NumberingPlan& plan) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  for (const NumberingDefinition& definition : plan.definitions) {
    xml += "<w:abstractNum w:abstractNumId=\"" + std::to_string(definition.abstract_numbering_id) +
           "\"><w:multiLevelType w:val=\"";
    xml += definition.levels.size() > 1 ? "hybridMultilevel" : "singleLevel";
    xml += "\"/>";
    for (const auto& [ilvl, level] : definition.levels) WriteLevel(xml, level);
    xml += "</w:abstractNum>";
  }
  // A separate loop, because the schema wants every abstractNum before the first num element.
  for (const NumberingDefinition& definition : plan.definitions) {
    xml += "<w:num w:numId=\"" + std::to_string(definition.numbering_id) +
           "\"><w:abstractNumId w:val=\"" + std::to_string(definition.abstract_numbering_id) +
           "\"/></w:num>";
  }
  // A restart is a new instance of an existing abstract definition that overrides the start of one
  // level. Paragraphs using its id count from that start while keeping the look of the shared
  // definition, so its numbering id must differ from the others.
  for (const NumberingRestart& restart : plan.restarts) {
    xml += "<w:num w:numId=\"" + std::to_string(restart.numbering_id) + "\"><w:abstractNumId w:val=\"" +
           std::to_string(restart.abstract_numbering_id) + "\"/><w:lvlOverride w:ilvl=\"" +
           std::to_string(restart.ilvl) + "\"><w:startOverride w:val=\"" + std::to_string(restart.start) +
           "\"/></w:lvlOverride></w:num>";
  }
  xml += "</w:numbering>";
  return xml;
}

}  // namespace nxpdf::docx
