/*
 * Turns a document's outline into a custom XML data part, its properties part and the relationship
 * between them, each returned as a string. WriteOutlinePart walks the flat entry list once and
 * nests items by level. MakeOutlineItemId walks the same list and feeds its fields through
 * OutlineIdHash to get the GUID that WriteOutlineItemPropsPart embeds. No state is kept between
 * calls, but the namespace urn stands as a literal in both the tree and the schema reference, and
 * the two must stay equal.
 */
#include "docx/write/outline_part.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "docx/measure/word_units.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

const char* Bool(bool value) { return value ? "true" : "false"; }

// Two FNV-style lanes with different start values and byte offsets; together
// they give the 128 bits of the identifier.
class OutlineIdHash {
 public:
  void Mix(std::string_view bytes) {
    for (char c : bytes) {
      // Where char is signed, a byte above 0x7F would widen with its upper bits set without this
      // cast, and the id would differ between platforms.
      const auto byte = static_cast<std::uint8_t>(c);
      a_ = (a_ ^ byte) * kPrime;
      // The difference wraps within a byte: 0x41 enters this lane as 0xDE.
      b_ = (b_ ^ static_cast<std::uint8_t>(byte - 0x63)) * kPrime;
    }
  }
  // Marks where a field ends, so that "ab", "c" and "a", "bc" do not feed the same input to the
  // lanes.
  void EndField() {
    a_ = (a_ ^ 0xFF) * kPrime;
    b_ = (b_ ^ 0x5A) * kPrime;
  }
  void Field(std::string_view bytes) {
    Mix(bytes);
    EndField();
  }
  // Takes each lane from its top byte down, a_ into bytes 0 to 7 and b_ into 8 to 15, whatever the
  // machine's byte order.
  std::array<std::uint8_t, 16> Bytes() const {
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<std::uint8_t>(a_ >> (56 - 8 * i));
      bytes[8 + i] = static_cast<std::uint8_t>(b_ >> (56 - 8 * i));
    }
    return bytes;
  }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001B3ULL;
  std::uint64_t a_ = 0x14650FB0739D0383ULL;
  std::uint64_t b_ = 0x100000001B3ULL;
};

}  // namespace

std::string WriteOutlinePart(const Document& document) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<nxpdf:pdfOutline xmlns:nxpdf=\"urn:nxpdf:pdf-outline:1\" version=\"1\" count=\"" +
      std::to_string(document.outline.size()) + "\">";
  std::uint64_t depth = 0;  // items still open
  for (const OutlineEntry& entry : document.outline) {
    // Levels 0, 2, 1 come out as 0, 1, 1: the second entry is clamped to the one open item, and
    // the third closes it and becomes its sibling.
    const std::uint64_t level = std::min(entry.level, depth);
    for (; depth > level; --depth) xml += "</nxpdf:item>";
    xml += "<nxpdf:item level=\"" + std::to_string(level) + "\" open=\"" + Bool(entry.open) +
           "\" bold=\"" + Bool(entry.bold) + "\" italic=\"" + Bool(entry.italic) + "\"";
    if (entry.color.present) {
      xml += " color=\"" + FormatHexColor(entry.color.red, entry.color.green, entry.color.blue) + "\"";
    }
    if (!entry.view.empty()) xml += " view=\"" + EscapeXmlText(entry.view) + "\"";
    if (entry.sourceLeft) xml += " sourceLeft=\"" + FormatOutlineNumber(*entry.sourceLeft) + "\"";
    if (entry.sourceTop) xml += " sourceTop=\"" + FormatOutlineNumber(*entry.sourceTop) + "\"";
    // Page indices are held from 0 and written from 1; the id hashes the index as held.
    if (entry.sourcePage) xml += " sourcePage=\"" + std::to_string(*entry.sourcePage + 1) + "\"";
    if (entry.wordPage) xml += " wordPage=\"" + std::to_string(*entry.wordPage + 1) + "\"";
    if (entry.wordX) xml += " wordX=\"" + FormatOutlineNumber(*entry.wordX) + "\"";
    if (entry.wordY) xml += " wordY=\"" + FormatOutlineNumber(*entry.wordY) + "\"";
    if (!entry.bookmark.empty()) xml += " bookmark=\"" + EscapeXmlText(entry.bookmark) + "\"";
    xml += "><nxpdf:title>" + EscapeXmlText(entry.title) + "</nxpdf:title>";
    // The item stays open so that the next entry can nest in it; a later entry or the loop after
    // the last one closes it.
    depth = level + 1;
  }
  for (; depth > 0; --depth) xml += "</nxpdf:item>";
  xml += "</nxpdf:pdfOutline>";
  return xml;
}

std::string MakeOutlineItemId(const Document& document) {
  OutlineIdHash hash;
  for (const OutlineEntry& entry : document.outline) {
    hash.Field(entry.title);
    hash.Field(std::to_string(entry.level));  // the entry's own level, not the clamped one
    hash.Field(entry.open ? "open" : "closed");
    hash.Field(entry.bold ? "bold" : "normal");
    hash.Field(entry.italic ? "italic" : "roman");
    if (entry.color.present) {
      hash.Field(FormatHexColor(entry.color.red, entry.color.green, entry.color.blue));
    }
    hash.Field(entry.view);
    if (entry.sourceLeft) hash.Field(FormatOutlineNumber(*entry.sourceLeft));
    if (entry.sourceTop) hash.Field(FormatOutlineNumber(*entry.sourceTop));
    if (entry.sourcePage) hash.Field(std::to_string(*entry.sourcePage));
    hash.Field(entry.bookmark);
  }
  std::array<std::uint8_t, 16> bytes = hash.Bytes();
  // Only the high four bits are replaced: 0x3C becomes 0x5C.
  bytes[6] = static_cast<std::uint8_t>(0x50 | (bytes[6] & 0x0F));  // version 5
  bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3F));  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string id = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes group the 32 digits as 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kDigits[bytes[i] >> 4];
    id += kDigits[bytes[i] & 0xF];
  }
  id += '}';
  return id;
}

std::string WriteOutlineItemPropsPart(const Document& document) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><ds:datastoreItem "
         "ds:itemID=\"" +
         MakeOutlineItemId(document) +
         "\" xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\">"
         "<ds:schemaRefs><ds:schemaRef ds:uri=\"urn:nxpdf:pdf-outline:1\"/></ds:schemaRefs>"
         "</ds:datastoreItem>";
}

std::string WriteOutlineItemRelationshipsPart() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "customXmlProps\" Target=\"itemProps1.xml\"/></Relationships>";
}

}  // namespace nxpdf::docx
