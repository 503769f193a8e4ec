#include "docx/write/styles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "docx/write/xml_escape.h"

namespace nxpdf::docx {

std::string WriteStylesPart(const Document& document, bool has_flowing_text) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
      "  <w:docDefaults>\n"
      "    <w:rPrDefault><w:rPr>";
  const std::string& language = document.properties.language;
  if (language.empty()) {
    xml += "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>";
  } else {
    // One tag for all three scripts.
    const std::string tag = EscapeXmlText(language);
    xml += "<w:lang w:val=\"" + tag + "\" w:eastAsia=\"" + tag + "\" w:bidi=\"" + tag + "\"/>";
  }
  xml +=
      "</w:rPr></w:rPrDefault>\n"
      "    <w:pPrDefault><w:pPr><w:snapToGrid w:val=\"0\"/><w:spacing w:before=\"0\" "
      "w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>\n"
      "  </w:docDefaults>\n"
      "  <w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">\n"
      "    <w:name w:val=\"Normal\"/><w:qFormat/>\n"
      "  </w:style>\n";
  // Reflowing text keeps a heading whole and with what follows it; a page
  // that keeps its source layout must not have a heading pulled elsewhere.
  const char* keep = has_flowing_text ? "<w:keepNext/><w:keepLines/>" : "";
  for (int level = 1; level <= 6; ++level) {
    const std::string n = std::to_string(level);
    xml += "  <w:style w:type=\"paragraph\" w:styleId=\"Heading" + n +
           "\">\n    <w:name w:val=\"heading " + n +
           "\"/><w:basedOn w:val=\"Normal\"/>\n"
           "    <w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>\n"
           "    <w:pPr>";
    xml += keep;
    xml += "<w:outlineLvl w:val=\"" + std::to_string(level - 1) + "\"/></w:pPr>\n  </w:style>\n";
  }
  xml +=
      "  <w:style w:type=\"paragraph\" w:styleId=\"Caption\">\n"
      "    <w:name w:val=\"caption\"/><w:basedOn w:val=\"Normal\"/>\n"
      "    <w:next w:val=\"Normal\"/><w:uiPriority w:val=\"35\"/><w:qFormat/>\n"
      "  </w:style>\n";
  for (int level = 1; level <= 9; ++level) {
    const std::string n = std::to_string(level);
    xml += "<w:style w:type=\"paragraph\" w:styleId=\"TOC" + n + "\"><w:name w:val=\"TOC " + n +
           "\"/><w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"39\"/><w:semiHidden/>"
           "<w:unhideWhenUsed/><w:qFormat/></w:style>";
  }
  xml += "</w:styles>";
  return xml;
}

std::string WriteSettingsPart(const SettingsPartOptions& options) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  // In the order of CT_Settings: the font requests before the tab stop, the
  // spacing control after it.
  if (options.embeds_fonts) xml += "<w:embedTrueTypeFonts/><w:saveSubsetFonts/>";
  xml += "<w:defaultTabStop w:val=\"720\"/>";
  if (options.even_and_odd_headers) xml += "<w:evenAndOddHeaders/>";
  if (options.compress_punctuation) xml += "<w:characterSpacingControl w:val=\"compressPunctuation\"/>";
  xml += "</w:settings>";
  return xml;
}

bool HasEastAsianText(std::string_view utf8) {
  // Every such scalar is three bytes long in UTF-8; a lead byte of E3..ED
  // or EF starts one, and only its first two bytes say which block.
  for (std::size_t i = 0; i + 2 < utf8.size(); ++i) {
    // The main part is mostly ASCII: eight bytes without a high bit hold no
    // lead byte and are passed at once.
    while (i + 8 <= utf8.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, utf8.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) != 0) break;
      i += 8;
    }
    if (i + 2 >= utf8.size()) break;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0xE3 || lead == 0xEE || lead > 0xEF) continue;
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    const auto last = static_cast<unsigned char>(utf8[i + 2]);
    if ((next & 0xC0) != 0x80 || (last & 0xC0) != 0x80) continue;
    const std::uint32_t scalar = ((lead & 0x0Fu) << 12) | ((next & 0x3Fu) << 6) | (last & 0x3Fu);
    if ((scalar >= 0x3000 && scalar <= 0x9FFF) || (scalar >= 0xAC00 && scalar <= 0xD7AF) ||
        (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0xFE30 && scalar <= 0xFE4F) ||
        (scalar >= 0xFF00 && scalar <= 0xFFEF))
      return true;
    i += 2;
  }
  return false;
}

}  // namespace nxpdf::docx
