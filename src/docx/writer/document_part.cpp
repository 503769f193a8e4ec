#include "docx/writer/document_part.h"

#include "docx/section_break.h"
#include "docx/writer/section_properties.h"
#include "docx/writer/word_xml_stream.h"

namespace nxpdf::docx {

// Until the body story is compiled, the body holds one section per page, so
// that every Word page has the size of its PDF page; the content of the
// pages is not written yet.
std::string WriteDocumentPart(const Document& document, bool, const NumberingPlan&,
                              std::span<const PageMarginContent> margin_content) {
  WordXmlStream stream;
  stream << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
            "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
            "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
            "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
            "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
            "mc:Ignorable=\"wps w14\"><w:body>";
  const SectionContext context{stream, document, margin_content, {}, 0, 0};
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    SectionBreak section_break;
    section_break.page = &document.pages[i];
    section_break.section_type = 1;
    // The last section's properties close the body; the others end a paragraph.
    section_break.own_paragraph = i + 1 < document.pages.size();
    WriteSectionBreak(context, section_break);
  }
  stream << "</w:body></w:document>";
  return stream.str();
}

}  // namespace nxpdf::docx
