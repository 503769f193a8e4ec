// The document's metadata strings, read from the document information
// dictionary and the XMP metadata; the Word package carries each non-empty one.
#pragma once

#include <string>

namespace nxpdf::pdf {

// Fifteen metadata strings; the property writers emit each non-empty one.
struct DocumentProperties {
  std::string title;              // "dc:title"
  std::string creator;            // "dc:creator"
  std::string subject;            // "dc:subject"
  std::string keywords;           // "cp:keywords"
  std::string creator_tool;       // custom "PDF Creator"
  std::string producer;           // custom "PDF Producer"
  std::string creation_date;      // "dcterms:created"
  std::string modification_date;  // "dcterms:modified"
  std::string metadata_date;      // custom "XMP Metadata Date"
  std::string language;           // "dc:language"
  std::string rights;             // custom "PDF Rights"
  std::string document_id;        // "dc:identifier"
  std::string instance_id;        // custom "XMP Instance ID"
  std::string pdf_version;        // custom "PDF Version"
  std::string trapped;            // custom "PDF Trapped"
};

}  // namespace nxpdf::pdf
