/*
 * Builds the font table XML and the matching relationships XML from the embedded font families.
 * The two are produced independently and agree only through numbering: a style slot's id is its
 * one-based position counted over all families. The slot count gives the number of relationships
 * needed to cover those ids. Changing the numbering in one place therefore breaks the link between
 * a declared style and its font data.
 */
#include "docx/write/font_table.h"

#include <cstdint>
#include <string_view>

#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

// Upper-case hexadecimal, zero-padded to `digits`.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
  // Starts at the highest nibble and works down, so 0x1F with 8 digits gives 0000001F. Bits above
  // the requested digits are dropped.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Indexed by StyleRank, so the order here and the ranks there must change together: regular 0,
// bold 1, italic 2, both 3.
constexpr std::string_view kEmbedElements[] = {"embedRegular", "embedBold", "embedItalic",
                                               "embedBoldItalic"};

int StyleRank(const WordFontStyleSlot& slot) { return (slot.bold ? 1 : 0) + (slot.italic ? 2 : 0); }

}  // namespace

std::string WriteFontTablePart(const WordFontCatalog& catalog) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  // Number of slots in the families already written, which is the offset of the current family's
  // first font part.
  std::size_t part = 0;
  for (const WordFontFamily& family : catalog.families) {
    xml += "<w:font w:name=\"" + EscapeXmlText(family.name) + "\">";
    if (family.charset_present) {
      xml += "<w:charset w:val=\"";
      AppendHex(xml, family.charset, 2);
      xml += "\"/>";
    }
    xml += "<w:sig";
    static constexpr std::string_view kSignatureNames[] = {"usb0", "usb1", "usb2",
                                                           "usb3", "csb0", "csb1"};
    // Takes one name per signature word, so the signature must not grow beyond the six names
    // above.
    for (std::size_t i = 0; i < family.signature.size(); ++i) {
      xml += " w:";
      xml += kSignatureNames[i];
      xml += "=\"";
      AppendHex(xml, family.signature[i], 8);
      xml += "\"";
    }
    xml += "/>";
    // Font part K follows the slot order, but Word reads the embed elements
    // only in the fixed order regular, bold, italic, bold italic.
    for (int style = 0; style < 4; ++style) {
      // The id uses the slot's own index, not the order of writing. If a first family's slots are
      // bold then regular, regular is written first as rId2 and bold after it as rId1.
      for (std::size_t i = 0; i < family.style_slots.size(); ++i) {
        const WordFontStyleSlot& slot = family.style_slots[i];
        if (StyleRank(slot) != style) continue;
        xml += "<w:";
        xml += kEmbedElements[style];
        // The key is a GUID the catalogue made, not text from the PDF.
        xml += " r:id=\"rId" + std::to_string(part + i + 1) + "\" w:fontKey=\"" + slot.font_key +
               "\"/>";
      }
    }
    // Advanced only after all four style passes, since each pass computes ids from the same
    // offset.
    part += family.style_slots.size();
    xml += "</w:font>";
  }
  xml += "</w:fonts>";
  return xml;
}

// Equals the final value of the running offset in WriteFontTablePart, so relationships 1 to this
// count match the ids used there.
std::size_t CountEmbeddedFontParts(const WordFontCatalog& catalog) {
  std::size_t count = 0;
  for (const WordFontFamily& family : catalog.families) count += family.style_slots.size();
  return count;
}

std::string WriteFontTableRelationshipsPart(std::size_t font_part_count) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t k = 1; k <= font_part_count; ++k) {
    const std::string n = std::to_string(k);
    xml += "<Relationship Id=\"rId" + n +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/font\" "
           "Target=\"fonts/font" + n + ".odttf\"/>";
  }
  xml += "</Relationships>";
  return xml;
}

}  // namespace nxpdf::docx
