#include "docx/write/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "base/memory_budget.h"
#include "docx/write/huge_pages.h"
#include "image/ccitt_tiff.h"

namespace nxpdf::docx {
namespace {

using pdf::AppendLittleEndian32;

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kDosDate1980 = 33;  // 1980-01-01, time 0: reproducible packages
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kEndRecordSize = 22;

core::ErrorResult LimitExceeded() {
  return core::MakeErrorResult(core::LimitExceeded, "DOCX ZIP32 limit exceeded");
}

std::string FoldAsciiCase(std::string_view path) {
  std::string folded(path);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

void AppendBytes(std::vector<std::uint8_t>& output, std::span<const std::uint8_t> bytes) {
  output.insert(output.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The fields a local header and a central directory header share, from
// "version needed to extract" to "extra field length".
void AppendSharedHeaderFields(std::vector<std::uint8_t>& output, const DocxZipEntry& entry,
                              std::size_t path_length) {
  AppendLittleEndian16(output, kVersion);
  AppendLittleEndian16(output, kUtf8Names);
  AppendLittleEndian16(output, static_cast<std::uint16_t>(entry.method));
  AppendLittleEndian16(output, 0);  // time
  AppendLittleEndian16(output, kDosDate1980);
  AppendLittleEndian32(output, entry.crc32);
  AppendLittleEndian32(output, entry.compressed_size);
  AppendLittleEndian32(output, entry.uncompressed_size);
  AppendLittleEndian16(output, static_cast<std::uint16_t>(path_length));
  AppendLittleEndian16(output, 0);  // extra field
}

// Moves the package into new room of at least `bytes`, put on huge pages
// before the bytes already written are copied in.
void GrowPackage(std::vector<std::uint8_t>& output, std::size_t bytes) {
  std::vector<std::uint8_t> grown;
  grown.reserve(HugePageRoom(bytes));
  AdviseHugePages(grown.data(), grown.capacity());
  grown.insert(grown.end(), output.begin(), output.end());
  output.swap(grown);
}

}  // namespace

void AppendLittleEndian16(std::vector<std::uint8_t>& output, std::uint16_t value) {
  output.push_back(static_cast<std::uint8_t>(value & 0xFF));
  output.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Input handed to deflate at a time.
constexpr std::size_t kDeflateSliceBytes = 1 << 20;

// One raw deflate stream at the default level, reset between inputs: a reset
// stream compresses exactly as a fresh one, without allocating and clearing
// zlib's window and hash tables again for every package part.
class DocxZipWriter::Deflater {
 public:
  Deflater() { ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The stream, valid until the next call, or an empty span when the entry
  // is better stored.
  std::span<const std::uint8_t> Deflate(std::span<const std::uint8_t> bytes) {
    if (!ready_ || bytes.empty() || bytes.size() > kZip32ByteLimit) return {};
    if (used_ && deflateReset(&stream_) != Z_OK) return {};
    used_ = true;
    const uLong bound = deflateBound(&stream_, static_cast<uLong>(bytes.size()));
    // avail_out is 32 bits wide; a larger bound cannot be handed to one call.
    if (bound == 0 || bound > std::numeric_limits<uInt>::max()) return {};
    // One output buffer serves every entry, grown to the largest bound and
    // left uninitialised: deflate writes only what it produces, so neither
    // clearing nor the untouched tail costs anything.
    if (bound > scratch_size_) {
      scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
      scratch_size_ = bound;
    }
    stream_.next_out = scratch_.get();
    stream_.avail_out = static_cast<uInt>(bound);
    // The input goes in by slices, so that a cancel or the memory limit is
    // answered while a large part compresses; deflate holds back until it
    // sees enough input, so the stream is the same as from one call.
    int status = Z_OK;
    std::size_t offset = 0;
    do {
      core::PollConversion();
      const std::size_t slice = std::min(kDeflateSliceBytes, bytes.size() - offset);
      stream_.next_in = const_cast<Bytef*>(bytes.data() + offset);
      stream_.avail_in = static_cast<uInt>(slice);
      offset += slice;
      status = deflate(&stream_, offset == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    } while (status == Z_OK && offset < bytes.size());
    const std::uint64_t written = stream_.total_out;
    if (status != Z_STREAM_END || written >= bytes.size()) return {};
    return {scratch_.get(), static_cast<std::size_t>(written)};
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
  bool used_ = false;
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::size_t scratch_size_ = 0;
};

std::vector<std::uint8_t> DeflateRaw(std::span<const std::uint8_t> bytes) {
  DocxZipWriter::Deflater deflater;
  const std::span<const std::uint8_t> stream = deflater.Deflate(bytes);
  return {stream.begin(), stream.end()};
}

DocxZipWriter::DocxZipWriter(std::uint64_t byte_limit)
    : byte_limit_(std::min(byte_limit, kZip32ByteLimit)), deflater_(std::make_unique<Deflater>()) {}

DocxZipWriter::~DocxZipWriter() = default;

core::Result<void> DocxZipWriter::AddEntry(std::string path, std::string_view text) {
  return AddEntry(std::move(path), AsBytes(text));
}

core::Result<void> DocxZipWriter::AddEntry(std::string path, std::span<const std::uint8_t> bytes) {
  if (finished_) {
    return core::MakeErrorResult(core::Internal, "Cannot add an entry to a finished ZIP package");
  }
  if (path.empty() || path.size() > 0xFFFF || bytes.size() > byte_limit_ || output_.size() > byte_limit_) {
    return LimitExceeded();
  }
  // Package part names are equal when they differ only in ASCII letter
  // case; a reader would see two parts under one name.
  std::string folded = FoldAsciiCase(path);
  if (folded_paths_.contains(folded)) {
    return core::MakeErrorResult(core::Internal, "Duplicate path in DOCX package: " + path);
  }

  // zlib's table-driven CRC-32: the reflected 0xEDB88320 polynomial of ZIP.
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
  const std::span<const std::uint8_t> deflated = deflater_->Deflate(bytes);
  const bool stored = deflated.empty();
  const std::span<const std::uint8_t> data = stored ? bytes : deflated;

  const std::uint64_t offset = output_.size();
  const std::uint64_t record_end = offset + kLocalHeaderSize + path.size() + data.size();
  if (record_end > byte_limit_) return LimitExceeded();

  DocxZipEntry entry;
  entry.crc32 = crc;
  entry.uncompressed_size = static_cast<std::uint32_t>(bytes.size());
  entry.compressed_size = static_cast<std::uint32_t>(data.size());
  entry.method = stored ? ZipMethod::kStored : ZipMethod::kDeflated;
  entry.local_header_offset = static_cast<std::uint32_t>(offset);

  // Room for the whole record at once, still growing geometrically.
  const auto needed = static_cast<std::size_t>(record_end);
  if (needed > output_.capacity()) GrowPackage(output_, std::max(needed, 2 * output_.capacity()));
  AppendLittleEndian32(output_, 0x04034B50);
  AppendSharedHeaderFields(output_, entry, path.size());
  AppendBytes(output_, AsBytes(path));
  AppendBytes(output_, data);

  folded_paths_.insert(std::move(folded));
  entry.path = std::move(path);
  entries_.push_back(std::move(entry));
  return core::MakeValueResult();
}

core::Result<std::vector<std::uint8_t>> DocxZipWriter::Finish() {
  if (finished_) return core::MakeErrorResult(core::Internal, "DOCX ZIP package was already finished");
  if (entries_.size() > kZip32EntryLimit || output_.size() > byte_limit_) {
    return core::MakeErrorResult(core::LimitExceeded, "DOCX ZIP32 limit exceeded");
  }
  const auto directory_offset = static_cast<std::uint32_t>(output_.size());
  std::uint64_t directory_size = kEndRecordSize;
  for (const DocxZipEntry& entry : entries_) directory_size += kCentralHeaderSize + entry.path.size();
  output_.reserve(output_.size() + directory_size);
  for (const DocxZipEntry& entry : entries_) {
    AppendLittleEndian32(output_, 0x02014B50);
    AppendLittleEndian16(output_, kVersion);  // made by: version 2.0, host 0
    AppendSharedHeaderFields(output_, entry, entry.path.size());
    AppendLittleEndian16(output_, 0);  // comment
    AppendLittleEndian16(output_, 0);  // disk
    AppendLittleEndian16(output_, 0);  // internal attributes
    AppendLittleEndian32(output_, 0);  // external attributes
    AppendLittleEndian32(output_, entry.local_header_offset);
    AppendBytes(output_, AsBytes(entry.path));
  }
  const auto count = static_cast<std::uint16_t>(entries_.size());
  const auto size = static_cast<std::uint32_t>(output_.size() - directory_offset);
  AppendLittleEndian32(output_, 0x06054B50);
  AppendLittleEndian16(output_, 0);
  AppendLittleEndian16(output_, 0);
  AppendLittleEndian16(output_, count);
  AppendLittleEndian16(output_, count);
  AppendLittleEndian32(output_, size);
  AppendLittleEndian32(output_, directory_offset);
  AppendLittleEndian16(output_, 0);
  finished_ = true;
  std::vector<std::uint8_t> package = std::move(output_);
  output_.clear();
  return core::MakeValueResult(std::move(package));
}

}  // namespace nxpdf::docx
