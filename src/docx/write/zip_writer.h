// The .docx container: a ZIP archive built in memory, without ZIP64
// extensions, whose entries are raw-deflated with zlib or stored when
// deflate does not make them smaller.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"

namespace nxpdf::docx {

// The compression method of an entry, as the ZIP headers number it.
enum class ZipMethod : std::uint16_t { kStored = 0, kDeflated = 8 };

// What the central directory needs of one entry.
struct DocxZipEntry {
  std::string path;
  std::uint32_t crc32 = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint32_t compressed_size = 0;
  ZipMethod method = ZipMethod::kStored;
  std::uint32_t local_header_offset = 0;
};

// The largest size and offset a ZIP32 record can hold.
inline constexpr std::uint64_t kZip32ByteLimit = 0xFFFFFFFFu;
inline constexpr std::uint64_t kZip32EntryLimit = 0xFFFFu;

class DocxZipWriter {
 public:
  // `byte_limit` lowers the 4 GiB ceiling of sizes and offsets, so that the
  // refusals can be shown without gigabytes of data.
  explicit DocxZipWriter(std::uint64_t byte_limit = kZip32ByteLimit);
  ~DocxZipWriter();
  DocxZipWriter(const DocxZipWriter&) = delete;
  DocxZipWriter& operator=(const DocxZipWriter&) = delete;

  // Adds one entry after those already added. Fails with LimitExceeded
  // ("DOCX ZIP32 limit exceeded") for an empty or over-long path, data or
  // an archive beyond the format's sizes, and with Internal for a path
  // already in the package (compared without regard to ASCII letter case,
  // as package part names are) or a finished writer. A failed call changes
  // nothing.
  core::Result<void> AddEntry(std::string path, std::span<const std::uint8_t> bytes);
  core::Result<void> AddEntry(std::string path, std::string_view text);

  // Writes the central directory and the end record and hands over the
  // package bytes; once only.
  core::Result<std::vector<std::uint8_t>> Finish();

  const std::vector<DocxZipEntry>& entries() const { return entries_; }

  // The writer's one deflate stream, reused for every entry.
  class Deflater;

 private:
  std::uint64_t byte_limit_;
  std::vector<std::uint8_t> output_;
  std::vector<DocxZipEntry> entries_;
  std::unordered_set<std::string> folded_paths_;  // lower-case ASCII
  bool finished_ = false;
  std::unique_ptr<Deflater> deflater_;
};

// The raw deflate stream of the bytes (zlib, default level, no header), or
// an empty list when the entry is better stored: empty or oversized input,
// a zlib failure, or a stream not strictly shorter than the input.
std::vector<std::uint8_t> DeflateRaw(std::span<const std::uint8_t> bytes);

void AppendLittleEndian16(std::vector<std::uint8_t>& output, std::uint16_t value);

}  // namespace nxpdf::docx
