#include "pdf/document_metadata.h"

#include <array>
#include <string_view>

#include "syntax/text_string.h"
#include "pdf/trees.h"
#include "pdf/xmp.h"

namespace nxpdf::pdf {
namespace {

constexpr std::size_t kMaxLanguageTagBytes = 512;

// The fifteen fields in their declared order, for the field-by-field merge.
std::array<std::string*, 15> Fields(DocumentProperties& p) {
  return {&p.title,         &p.creator,       &p.subject,           &p.keywords,      &p.creator_tool,
          &p.producer,      &p.creation_date, &p.modification_date, &p.metadata_date, &p.language,
          &p.rights,        &p.document_id,   &p.instance_id,       &p.pdf_version,   &p.trapped};
}

}  // namespace

DocumentProperties Document::ReadDocumentMetadata() {
  if (document_properties) return *document_properties;
  DocumentProperties info;
  DocumentProperties xmp;
  const PdfDictionary* trailer = AsPdfDictionary(&trailer_);
  if (trailer == nullptr) {
    document_properties = info;
    return info;
  }
  core::Result<const PdfDictionary*> catalog = ExpectDictionary(FindPdfDictionaryValue(*trailer, "Root"));
  if (!catalog) {
    warnings.push_back("Unable to read the PDF Catalog: " + catalog.message());
  } else {
    if (const Object* lang = FindPdfDictionaryValue(**catalog, "Lang")) {
      core::Result<const Object*> resolved = ResolveReference(lang, 0);
      const PdfBytes* bytes = resolved && *resolved != nullptr ? AsPdfString(*resolved) : nullptr;
      if (!resolved) {
        warnings.push_back("Unable to read PDF Catalog /Lang: " + resolved.message());
      } else if (bytes == nullptr) {
        warnings.push_back("PDF Catalog /Lang is not a text string and was ignored");
      } else if (bytes->size() > kMaxLanguageTagBytes) {
        warnings.push_back("PDF Catalog /Lang exceeds the language tag limit and was ignored");
      } else if (std::optional<std::string> tag = NormalizeLanguageTag(DecodeTextString(*bytes))) {
        info.language = std::move(*tag);
      } else {
        warnings.push_back("PDF Catalog /Lang is not a valid language tag and was ignored");
      }
    }
    if (const Object* metadata = FindPdfDictionaryValue(**catalog, "Metadata")) {
      core::Result<const Object*> resolved = ResolveReference(metadata, 0);
      const Stream* stream = resolved && *resolved != nullptr ? AsPdfStream(*resolved) : nullptr;
      if (!resolved) {
        warnings.push_back("Unable to read PDF Catalog /Metadata: " + resolved.message());
      } else if (stream == nullptr) {
        warnings.push_back("PDF Catalog /Metadata is not a stream and was ignored");
      } else if (core::Result<std::vector<std::uint8_t>> decoded = DecodeStream(*stream); !decoded) {
        warnings.push_back("Unable to decode PDF Catalog /Metadata: " + decoded.message());
      } else if (decoded->size() > kMaxMetadataTextBytes) {
        warnings.push_back("PDF Catalog /Metadata exceeds the metadata text limit and was ignored");
      } else {
        std::string_view packet(reinterpret_cast<const char*>(decoded->data()), decoded->size());
        core::Result<DocumentMetadata> parsed = ParseXmpMetadata(packet, kMaxMetadataTextBytes);
        if (!parsed) {
          warnings.push_back("Unable to parse PDF Catalog /Metadata XMP: " + parsed.message());
        } else {
          xmp = std::move(parsed->properties);
          for (std::string& warning : parsed->warnings) warnings.push_back(std::move(warning));
        }
      }
    }
  }
  const PdfDictionary* info_dictionary = nullptr;
  if (const Object* info_entry = FindPdfDictionaryValue(*trailer, "Info")) {
    core::Result<const Object*> resolved = ResolveReference(info_entry, 0);
    if (!resolved) {
      warnings.push_back("Unable to read the PDF /Info dictionary: " + resolved.message());
    } else if ((info_dictionary = AsPdfDictionary(*resolved)) == nullptr) {
      warnings.push_back("The PDF trailer /Info entry is not a dictionary");
    }
  }
  info.title = ReadInfoText(info_dictionary, *this, "Title").value_or("");
  info.creator = ReadInfoText(info_dictionary, *this, "Author").value_or("");
  info.subject = ReadInfoText(info_dictionary, *this, "Subject").value_or("");
  info.keywords = ReadInfoText(info_dictionary, *this, "Keywords").value_or("");
  info.creator_tool = ReadInfoText(info_dictionary, *this, "Creator").value_or("");
  info.producer = ReadInfoText(info_dictionary, *this, "Producer").value_or("");
  info.creation_date = ReadInfoDate(info_dictionary, *this, "CreationDate");
  info.modification_date = ReadInfoDate(info_dictionary, *this, "ModDate");
  info.trapped = ReadInfoTrapped(info_dictionary, *this);

  std::array<std::string*, 15> merged = Fields(info);
  std::array<std::string*, 15> from_xmp = Fields(xmp);
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (merged[i]->empty()) *merged[i] = std::move(*from_xmp[i]);
  }
  document_properties = info;
  return info;
}

DocumentProperties ReadDocumentMetadata(Document& document) { return document.ReadDocumentMetadata(); }

}  // namespace nxpdf::pdf
