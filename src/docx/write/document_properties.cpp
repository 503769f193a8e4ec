/*
 * Turns the PDF metadata held in a document's properties into two package parts built as plain
 * strings, one for standard fields and one for PDF-specific fields. Two predicates tell whether a
 * part would hold any field. The writers don't ask them: given only empty fields, each still
 * returns a well-formed part with an empty root element. The predicates and writers list the same
 * fields separately, so a field added to one must be added to the other.
 */
#include "docx/write/document_properties.h"

#include "docx/write/xml_escape.h"

namespace nxpdf::docx {

bool HasCoreProperties(const DocumentProperties& p) {
  return !p.title.empty() || !p.creator.empty() || !p.subject.empty() || !p.keywords.empty() ||
         !p.creation_date.empty() || !p.modification_date.empty() || !p.language.empty() ||
         !p.document_id.empty();
}

bool HasCustomProperties(const DocumentProperties& p) {
  return !p.creator_tool.empty() || !p.producer.empty() || !p.rights.empty() ||
         !p.instance_id.empty() || !p.pdf_version.empty() || !p.trapped.empty() ||
         !p.metadata_date.empty();
}

std::string WriteCorePropertiesPart(const Document& document) {
  const DocumentProperties& p = document.properties;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  // Holds a reference to the property rather than a copy, so the table is valid only while the
  // document passed in lives, which covers this call.
  struct Field {
    const std::string& value;
    std::string_view open;
    std::string_view close;
  };
  // Output follows the order of this table. Each row pairs its opening and closing tag by hand,
  // because an opening tag with attributes can't simply be reused to close the element.
  const Field fields[] = {
      {p.title, "<dc:title>", "</dc:title>"},
      {p.subject, "<dc:subject>", "</dc:subject>"},
      {p.creator, "<dc:creator>", "</dc:creator>"},
      {p.keywords, "<cp:keywords>", "</cp:keywords>"},
      {p.language, "<dc:language>", "</dc:language>"},
      {p.document_id, "<dc:identifier>", "</dc:identifier>"},
      {p.creation_date, "<dcterms:created xsi:type=\"dcterms:W3CDTF\">", "</dcterms:created>"},
      {p.modification_date, "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">",
       "</dcterms:modified>"},
  };
  for (const Field& field : fields) {
    if (field.value.empty()) continue;
    xml += field.open;
    // Only the value is escaped; the tags around it are literal markup and must go in unchanged.
    xml += EscapeXmlText(field.value);
    xml += field.close;
  }
  xml += "</cp:coreProperties>";
  return xml;
}

// Each name and value is escaped here, so callers pass raw text. The id is taken by reference to
// keep the numbers consecutive across calls: with only producer and PDF version set, producer gets
// pid 2 and version gets pid 3, with no gaps for the empty fields between them.
void WriteCustomProperty(std::string& xml, std::uint32_t& property_id, std::string_view name,
                         std::string_view value) {
  if (value.empty()) return;
  // The format id of user-defined properties.
  xml += "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"" +
         std::to_string(property_id) + "\" name=\"" + EscapeXmlText(name) + "\"><vt:lpwstr>" +
         EscapeXmlText(value) + "</vt:lpwstr></property>";
  ++property_id;
}

std::string WriteCustomPropertiesPart(const Document& document) {
  const DocumentProperties& p = document.properties;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Properties "
      "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  std::uint32_t property_id = 2;  // ids 0 and 1 are reserved by the format
  WriteCustomProperty(xml, property_id, "PDF Creator", p.creator_tool);
  WriteCustomProperty(xml, property_id, "PDF Producer", p.producer);
  WriteCustomProperty(xml, property_id, "PDF Rights", p.rights);
  WriteCustomProperty(xml, property_id, "PDF Version", p.pdf_version);
  WriteCustomProperty(xml, property_id, "PDF Trapped", p.trapped);
  WriteCustomProperty(xml, property_id, "XMP Instance ID", p.instance_id);
  WriteCustomProperty(xml, property_id, "XMP Metadata Date", p.metadata_date);
  xml += "</Properties>";
  return xml;
}

}  // namespace nxpdf::docx
