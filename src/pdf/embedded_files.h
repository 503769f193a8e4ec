// File specifications (ISO 32000-1, clause 7.11): the name of a file outside
// the document, for link targets, and the files embedded in the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// A file named by a PDF file specification (ISO 32000-1, 7.11: the string or
// dictionary, such as a /Filespec, that names a file).
struct FileSpecification {
  enum FileSystem : std::int32_t { kPlatformIndependent = 0, kUrl = 1, kDos = 2, kMac = 3, kUnix = 4 };
  std::string path;  // UTF-8, 1 to 65,536 bytes
  std::int32_t file_system = kPlatformIndependent;
};

// An embedded file taken out of the document; moved, never copied.
struct EmbeddedFile {
  std::vector<std::uint8_t> bytes;
  std::string file_name;
  std::string media_type;
  std::string description;

  EmbeddedFile() = default;
  EmbeddedFile(const EmbeddedFile&) = delete;
  EmbeddedFile& operator=(const EmbeddedFile&) = delete;
  EmbeddedFile(EmbeddedFile&&) noexcept = default;
  EmbeddedFile& operator=(EmbeddedFile&&) noexcept = default;
  ~EmbeddedFile() = default;
};

inline constexpr std::size_t kMaxFileSpecificationBytes = 65536;

core::Result<FileSpecification> ReadFileSpecification(Document& document, const Object& file_specification);
// Fails with code 6 when the decoded file is larger than `budget`.
core::Result<EmbeddedFile> ReadEmbeddedFile(Document& document, const Object& file_specification, std::uint64_t budget);

}  // namespace nxpdf::pdf
