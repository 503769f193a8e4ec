#include "docx/write/styles.h"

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

std::string WriteSettingsPart(bool embeds_fonts) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  if (embeds_fonts) xml += "<w:embedTrueTypeFonts/><w:saveSubsetFonts/>";
  xml += "<w:defaultTabStop w:val=\"720\"/></w:settings>";
  return xml;
}

}  // namespace nxpdf::docx
