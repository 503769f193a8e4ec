/*
 * Builds a ZIP package in memory, choosing for each part between raw deflate and plain storing,
 * whichever is shorter. A part passes from a packer, which yields its CRC, sizes and data, to the
 * ZIP writer, which appends a local header, the path and the data, and at the end writes the
 * central directory from the entries it recorded. Two threaded helpers run packers on worker
 * threads: one feeds the ZIP writer in the order parts were added, the other packs ahead and hands
 * results back by index. Each helper guards its job list with one mutex, and finished jobs are
 * announced through a condition variable. A streamed entry needs Begin, then its writes, then
 * Finish, and the ZIP writer takes no entries once finished.
 */
#include "docx/write/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "base/memory_budget.h"
#include "docx/write/huge_pages.h"
#include "image/ccitt_tiff.h"

namespace nxpdf::docx {
namespace {

using pdf::AppendLittleEndian32;

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Names = 0x0800;
// The DOS date packs year since 1980, month and day as year << 9 | month << 5 | day, so 0 << 9 | 1
// << 5 | 1 gives 33.
constexpr std::uint16_t kDosDate1980 = 33;  // 1980-01-01, time 0: reproducible packages
// These sizes cover the fixed fields alone; path and data lengths are added wherever they are
// used.
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kEndRecordSize = 22;

core::ErrorResult LimitExceeded() {
  return core::MakeErrorResult(core::LimitExceeded, "DOCX ZIP32 limit exceeded");
}

// Bytes of multi-byte UTF-8 characters lie outside 'A' to 'Z' and pass unchanged, so names that
// differ in the case of non-ASCII letters stay distinct.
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

// The result is a view: the text must stay alive and unmoved while it is in use.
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

core::ErrorResult MemoryLimit() {
  return core::MakeErrorResult(core::LimitExceeded, core::kConversionMemoryLimitMessage);
}

// Reserves room of `bytes` in all in `budget`, counting what `held` has.
core::Result<void> ReserveRoom(core::MemoryReservation& held, core::MemoryBudget* budget, std::uint64_t bytes) {
  // `bytes` is a total, not an increment: with 100 held, asking for 150 adds 50 and asking for 80
  // adds nothing. Without a budget nothing is counted.
  if (budget == nullptr || bytes <= held.bytes()) return core::MakeValueResult();
  if (!held.Add(budget, bytes - held.bytes()).has_value()) return MemoryLimit();
  return core::MakeValueResult();
}

// Moves the package into new room of at least `bytes`, put on huge pages
// before the bytes already written are copied in.
void GrowPackage(std::vector<std::uint8_t>& output, std::size_t bytes) {
  std::vector<std::uint8_t> grown;
  // Reserving first fixes the address that the huge page advice applies to; the insert below fits
  // that capacity, so it does not reallocate.
  grown.reserve(HugePageRoom(bytes));
  AdviseHugePages(grown.data(), grown.capacity());
  grown.insert(grown.end(), output.begin(), output.end());
  output.swap(grown);
}

}  // namespace

// The low byte goes first: 0x0800 is written as 00 08.
void AppendLittleEndian16(std::vector<std::uint8_t>& output, std::uint16_t value) {
  output.push_back(static_cast<std::uint8_t>(value & 0xFF));
  output.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Input handed to deflate at a time.
constexpr std::size_t kDeflateSliceBytes = 1 << 20;

// Room the streamed entry's output grows by at least.
constexpr std::size_t kStreamOutputStep = std::size_t{64} << 10;

// State behind one packer. Whole entries go through `scratch`, streamed ones through `out`, but
// both use the same `z`, so packing a whole entry between Begin and Finish would reset the stream
// in progress.
struct EntryPacker::Stream {
  z_stream z{};
  bool ready = false;
  bool used = false;
  // One output buffer serves every whole entry, grown to the largest input
  // and left uninitialised: deflate writes only what it produces, so
  // neither clearing nor the untouched tail costs anything. A stream that
  // would fill it is not shorter than its input, so the entry is stored.
  std::unique_ptr<std::uint8_t[]> scratch;
  std::size_t scratch_size = 0;

  // The entry being streamed.
  core::MemoryBudget* budget = nullptr;
  // Counts the room of `out` against `budget`.
  core::MemoryReservation room;
  std::vector<std::uint8_t> out;  // out.size() is the room, `written` the stream
  std::size_t written = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  bool raw = false;  // zlib could not start: the input is kept, to be stored
  core::Result<void> status = core::MakeValueResult();

  // Readies `z` for a new entry. The first use skips deflateReset because deflateInit2 has just
  // set the state up; false tells the caller to do without compression.
  bool Reset() {
    if (!ready) return false;
    if (used && deflateReset(&z) != Z_OK) return false;
    used = true;
    return true;
  }

  // Makes room for at least `bytes` more of output after what was written.
  core::Result<void> Grow(std::size_t bytes) {
    if (out.size() - written >= bytes) return core::MakeValueResult();
    // Doubling keeps the copying low over many small writes. With 64 KiB of room, 60 KiB written
    // and 64 KiB asked for, the choice is between 124 and 128 KiB, so the room becomes 128 KiB.
    const std::size_t room = std::max(written + bytes, 2 * out.size());
    // Reserved before the resize, so a refusal leaves the buffer and what was written as they
    // were. The member needs `this->` because the local `room` hides it.
    if (auto r = ReserveRoom(this->room, budget, room); !r.has_value()) return r;
    out.resize(room);
    return core::MakeValueResult();
  }

  // Runs deflate over what next_in holds, with `flush`, until the input is
  // taken (or, finishing, the stream ends).
  core::Result<void> Run(int flush) {
    for (;;) {
      // Done on each round so that deflate has output space; the pointer is set again afterwards
      // because growing may move the buffer.
      if (auto r = Grow(kStreamOutputStep); !r.has_value()) return r;
      z.next_out = out.data() + written;
      // avail_out is a uInt, narrower than size_t on 64-bit platforms, so a larger free space is
      // offered in portions.
      const std::size_t free = std::min<std::size_t>(out.size() - written, std::numeric_limits<uInt>::max());
      z.avail_out = static_cast<uInt>(free);
      const int result = deflate(&z, flush);
      written += free - z.avail_out;
      if (result == Z_STREAM_END) return core::MakeValueResult();
      // Z_BUF_ERROR means deflate could make no progress with the buffers it had, which is not
      // fatal: the loop goes on with fresh room.
      if (result != Z_OK && result != Z_BUF_ERROR) {
        return core::MakeErrorResult(core::Internal, "DOCX package compression failed");
      }
      // Taken input may still sit inside zlib with no output yet. It comes out with later input or
      // with Z_FINISH, which is why finishing loops until the stream ends instead of stopping
      // here.
      if (flush == Z_NO_FLUSH && z.avail_in == 0) return core::MakeValueResult();
    }
  }
};

EntryPacker::EntryPacker() : stream_(std::make_unique<Stream>()) {
  // Negative window bits select raw deflate with a 32 KiB window and no zlib header or trailer, as
  // ZIP expects. A failure is not reported here: `ready` stays false and entries are stored
  // uncompressed.
  stream_->ready = deflateInit2(&stream_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

EntryPacker::~EntryPacker() {
  if (stream_->ready) deflateEnd(&stream_->z);
}

// An empty result means "store the input": it was empty, too large, not made shorter, or zlib
// failed. Otherwise the span points into `scratch` and holds until the next call or the end of the
// packer.
std::span<const std::uint8_t> EntryPacker::Deflate(std::span<const std::uint8_t> bytes) {
  Stream& s = *stream_;
  if (bytes.empty() || bytes.size() > kZip32ByteLimit || !s.Reset()) return {};
  if (bytes.size() > s.scratch_size) {
    s.scratch = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
    s.scratch_size = bytes.size();
  }
  s.z.next_out = s.scratch.get();
  // The output room equals the input size, so deflate stops early on data that does not shrink.
  s.z.avail_out = static_cast<uInt>(bytes.size());
  // The input goes in by slices, so that a cancel or the memory limit is
  // answered while a large part compresses; deflate holds back until it
  // sees enough input, so the stream is the same as from one call.
  int status = Z_OK;
  std::size_t offset = 0;
  do {
    core::PollConversion();
    const std::size_t slice = std::min(kDeflateSliceBytes, bytes.size() - offset);
    // zlib declares next_in without const, yet deflate only reads through it.
    s.z.next_in = const_cast<Bytef*>(bytes.data() + offset);
    s.z.avail_in = static_cast<uInt>(slice);
    offset += slice;
    // The last slice carries Z_FINISH: an input of 2.5 MiB goes in as 1 MiB, 1 MiB and 0.5 MiB,
    // and the third call ends the stream.
    status = deflate(&s.z, offset == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    // A full buffer holds as many bytes as the input: not shorter.
    if (status != Z_STREAM_END && s.z.avail_out == 0) return {};
  } while (status == Z_OK && offset < bytes.size());
  const std::uint64_t written = s.z.total_out;
  // A stream of exactly the input's size is refused too, since storing costs the same and needs no
  // inflating.
  if (status != Z_STREAM_END || written >= bytes.size()) return {};
  return {s.scratch.get(), static_cast<std::size_t>(written)};
}

// A deflated result is copied out of `scratch`, so the packer can be used again at once. A stored
// one merely borrows `bytes`, which must then outlive the entry.
PackedEntry EntryPacker::Pack(std::span<const std::uint8_t> bytes) {
  PackedEntry entry;
  entry.crc32 = static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
  entry.size = bytes.size();
  const std::span<const std::uint8_t> deflated = Deflate(bytes);
  entry.deflated = !deflated.empty();
  if (entry.deflated) {
    entry.held.assign(deflated.begin(), deflated.end());
  } else {
    entry.borrowed = bytes;
  }
  return entry;
}

// Starts a streamed entry, dropping whatever an earlier one left, its error and its memory
// reservation included. `budget` may be null, and then the output is not counted.
void EntryPacker::Begin(core::MemoryBudget* budget) {
  Stream& s = *stream_;
  s.budget = budget;
  s.room.Reset();
  s.out = {};
  s.written = 0;
  s.crc = 0;
  s.size = 0;
  s.status = core::MakeValueResult();
  s.raw = !s.Reset();
}

core::Result<void> EntryPacker::Write(std::span<const std::uint8_t> chunk) {
  return Write(chunk, static_cast<std::uint32_t>(crc32_z(0, chunk.data(), chunk.size())));
}

// `chunk_crc32` must be the CRC-32 of exactly this chunk, since it goes into the entry's checksum
// unverified here.
core::Result<void> EntryPacker::Write(std::span<const std::uint8_t> chunk, std::uint32_t chunk_crc32) {
  Stream& s = *stream_;
  // The first error sticks: later writes and Finish return it until Begin clears it.
  if (!s.status.has_value()) return s.status;
  if (chunk.empty()) return s.status;
  s.status = core::PollConversionResult();
  if (!s.status.has_value()) return s.status;
  // Joins two checksums without reading the bytes again. For the first chunk the running value is
  // 0, the CRC of no bytes, and the result is the chunk's own CRC.
  s.crc = static_cast<std::uint32_t>(crc32_combine(s.crc, chunk_crc32, static_cast<z_off_t>(chunk.size())));
  s.size += chunk.size();
  if (s.size > kZip32ByteLimit) {
    s.status = LimitExceeded();
    return s.status;
  }
  if (s.raw) {
    s.status = s.Grow(chunk.size());
    if (s.status.has_value()) {
      std::copy(chunk.begin(), chunk.end(), s.out.begin() + static_cast<std::ptrdiff_t>(s.written));
      s.written += chunk.size();
    }
    return s.status;
  }
  // Slicing also keeps each length within avail_in's type; the loop ends at the first failed
  // slice.
  for (std::size_t offset = 0; offset < chunk.size() && s.status.has_value(); offset += kDeflateSliceBytes) {
    const std::size_t slice = std::min(kDeflateSliceBytes, chunk.size() - offset);
    s.z.next_in = const_cast<Bytef*>(chunk.data() + offset);
    s.z.avail_in = static_cast<uInt>(slice);
    s.status = s.Run(Z_NO_FLUSH);
  }
  return s.status;
}

core::Result<PackedEntry> EntryPacker::Finish() {
  Stream& s = *stream_;
  if (!s.status.has_value()) return core::PropagateError<PackedEntry>(s.status);
  PackedEntry entry;
  entry.crc32 = s.crc;
  entry.size = s.size;
  // An entry with no bytes skips the stream altogether and comes back stored, with CRC 0.
  if (!s.raw && s.size > 0) {
    s.z.next_in = nullptr;
    s.z.avail_in = 0;
    if (auto r = s.Run(Z_FINISH); !r.has_value()) return core::PropagateError<PackedEntry>(r);
    // This needs the final length, known only once Z_FINISH has flushed what zlib held back.
    entry.deflated = s.written < s.size;
  }
  if (entry.deflated || s.raw) {
    // Cuts off the unused room: up to here the vector's size is its room, not the length of the
    // data.
    s.out.resize(s.written);
    entry.held = std::move(s.out);
    s.out = {};
    return core::MakeValueResult(std::move(entry));
  }
  // Not shorter: the entry is stored, its bytes inflated back from the stream.
  if (s.size > 0) {
    // The deflated and the inflated bytes exist side by side for a while, so the second buffer is
    // reserved on top of the first.
    core::MemoryReservation raw_room;
    if (auto r = ReserveRoom(raw_room, s.budget, s.size); !r.has_value()) return core::PropagateError<PackedEntry>(r);
    entry.held.resize(static_cast<std::size_t>(s.size));
    z_stream inflater{};
    bool whole = inflateInit2(&inflater, -15) == Z_OK;
    if (whole) {
      inflater.next_in = s.out.data();
      inflater.avail_in = static_cast<uInt>(s.written);
      inflater.next_out = entry.held.data();
      inflater.avail_out = static_cast<uInt>(entry.held.size());
      // The stream has to end after exactly the number of bytes that went in; a shorter or longer
      // result counts as failure.
      whole = inflate(&inflater, Z_FINISH) == Z_STREAM_END && inflater.total_out == s.size;
      inflateEnd(&inflater);
    }
    s.out = {};
    s.room.Reset();
    if (!whole) return core::MakeErrorResult(core::Internal, "DOCX package compression failed");
    // Comparing with the combined CRC covers the inflated bytes and also the checksums callers
    // passed to Write.
    if (static_cast<std::uint32_t>(crc32_z(0, entry.held.data(), entry.held.size())) != s.crc) {
      return core::MakeErrorResult(core::Internal, "DOCX package compression failed");
    }
    raw_room.Reset();
  }
  return core::MakeValueResult(std::move(entry));
}

std::vector<std::uint8_t> DeflateRaw(std::span<const std::uint8_t> bytes) {
  EntryPacker packer;
  const std::span<const std::uint8_t> stream = packer.Deflate(bytes);
  // Copied because the span points into the local packer's buffer, which dies on return. An empty
  // vector means the input should be stored.
  return {stream.begin(), stream.end()};
}

// The cap at the ZIP32 limit is what lets sizes and offsets be narrowed to 32 bits once checked
// against `byte_limit_`. The budget comes from the guard current on the constructing thread, if
// there is one.
DocxZipWriter::DocxZipWriter(std::uint64_t byte_limit) : byte_limit_(std::min(byte_limit, kZip32ByteLimit)) {
  if (const core::ConversionGuard* guard = core::CurrentConversionGuard()) budget_ = guard->budget();
}

DocxZipWriter::~DocxZipWriter() = default;

core::Result<void> DocxZipWriter::AddEntry(std::string path, std::string_view text) {
  return AddEntry(std::move(path), AsBytes(text));
}

// Checks an entry before work is spent on compressing it and returns the folded path. The name is
// not claimed here: Append records it after writing, so an entry that fails leaves its path free.
core::Result<std::string> DocxZipWriter::CheckPath(const std::string& path, std::uint64_t size) const {
  if (finished_) {
    return core::MakeErrorResult(core::Internal, "Cannot add an entry to a finished ZIP package");
  }
  // 0xFFFF is the largest length the header's 16-bit path field can hold.
  if (path.empty() || path.size() > 0xFFFF || size > byte_limit_ || output_.size() > byte_limit_) {
    return LimitExceeded();
  }
  // Package part names are equal when they differ only in ASCII letter
  // case; a reader would see two parts under one name.
  std::string folded = FoldAsciiCase(path);
  if (folded_paths_.contains(folded)) {
    return core::MakeErrorResult(core::Internal, "Duplicate path in DOCX package: " + path);
  }
  return core::MakeValueResult(std::move(folded));
}

core::Result<void> DocxZipWriter::AddEntry(std::string path, std::span<const std::uint8_t> bytes) {
  auto folded = CheckPath(path, bytes.size());
  if (!folded.has_value()) return core::PropagateError<void>(folded);
  // zlib's table-driven CRC-32: the reflected 0xEDB88320 polynomial of ZIP.
  DocxZipEntry shape;
  shape.crc32 = static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
  shape.uncompressed_size = static_cast<std::uint32_t>(bytes.size());
  const std::span<const std::uint8_t> deflated = packer_.Deflate(bytes);
  shape.method = deflated.empty() ? ZipMethod::kStored : ZipMethod::kDeflated;
  // `deflated` lies in the packer's buffer, and Append copies it into the package before that
  // buffer is used again.
  return Append(std::move(path), std::move(folded).value(), shape, deflated.empty() ? bytes : deflated);
}

// CRC, size and method are taken from `packed` as given; bytes it borrows must still be alive
// during this call.
core::Result<void> DocxZipWriter::AddPacked(std::string path, const PackedEntry& packed) {
  auto folded = CheckPath(path, packed.size);
  if (!folded.has_value()) return core::PropagateError<void>(folded);
  DocxZipEntry shape;
  shape.crc32 = packed.crc32;
  shape.uncompressed_size = static_cast<std::uint32_t>(packed.size);
  shape.method = packed.deflated ? ZipMethod::kDeflated : ZipMethod::kStored;
  return Append(std::move(path), std::move(folded).value(), shape, packed.data());
}

core::Result<void> DocxZipWriter::Append(std::string path, std::string folded, const DocxZipEntry& shape,
                                         std::span<const std::uint8_t> data) {
  const std::uint64_t offset = output_.size();
  // For a first entry "word/document.xml" with 1000 bytes of data this is 0 + 30 + 17 + 1000 =
  // 1047. The sum is 64-bit, so the limit test below comes before any narrowing.
  const std::uint64_t record_end = offset + kLocalHeaderSize + path.size() + data.size();
  if (record_end > byte_limit_) return LimitExceeded();

  DocxZipEntry entry = shape;
  entry.compressed_size = static_cast<std::uint32_t>(data.size());
  entry.local_header_offset = static_cast<std::uint32_t>(offset);

  // Room for the whole record at once, still growing geometrically.
  const auto needed = static_cast<std::size_t>(record_end);
  if (needed > output_.capacity()) {
    const std::size_t room = HugePageRoom(std::max(needed, 2 * output_.capacity()));
    // If the room is refused, neither the package nor the list of entries has changed.
    if (auto r = ReserveRoom(room_, budget_, room); !r.has_value()) return r;
    GrowPackage(output_, room);
  }
  // CRC and both sizes are known before the header is written, so they go straight into it and no
  // data descriptor has to follow the data.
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
  // Counts the end record as well. Two entries with paths of 19 and 11 bytes need 22 + (46 + 19) +
  // (46 + 11) = 144 bytes.
  std::uint64_t directory_size = kEndRecordSize;
  for (const DocxZipEntry& entry : entries_) directory_size += kCentralHeaderSize + entry.path.size();
  // ReserveRoom takes a total, so the larger of the present capacity and the final size is passed;
  // when the directory fits the existing capacity, no more than that is asked for.
  if (auto r = ReserveRoom(room_, budget_, std::max<std::uint64_t>(output_.capacity(), output_.size() + directory_size));
      !r.has_value()) {
    return core::PropagateError<std::vector<std::uint8_t>>(r);
  }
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
  // Taken before the end record is appended, because the directory size must not include it.
  const auto size = static_cast<std::uint32_t>(output_.size() - directory_offset);
  AppendLittleEndian32(output_, 0x06054B50);
  AppendLittleEndian16(output_, 0);
  AppendLittleEndian16(output_, 0);
  // Written twice, as the entries on this disk and the entries in all, which agree in a
  // single-volume archive.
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

// `bytes` may point into `text` or `owned`, and moving a short string can move its characters, so
// a job stays at one heap address while its pointer moves through the queue.
struct ParallelEntryWriter::Job {
  std::string path;
  std::string text;                     // the bytes when owned as text
  std::vector<std::uint8_t> owned;      // the bytes when owned otherwise
  std::span<const std::uint8_t> bytes;  // what is packed: `text` or the caller's
  PackedEntry packed;
  core::Result<void> status = core::MakeValueResult();
  bool done = false;
};

// Entries queued per worker at most: the queue holds their bytes until they
// are in the package.
constexpr std::size_t kQueuedPerWorker = 2;

// The guard is taken from the constructing thread so that the workers can run under it. With one
// thread or none no worker starts, and parts are packed and written within the adding call.
ParallelEntryWriter::ParallelEntryWriter(DocxZipWriter& zip, std::uint32_t threads)
    : zip_(zip), guard_(core::CurrentConversionGuard()) {
  if (threads <= 1) return;
  // Four threads give a limit of 8 queued entries.
  limit_ = kQueuedPerWorker * threads;
  workers_.reserve(threads);
  for (std::uint32_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

// Workers finish the job in hand and then stop; jobs still waiting are dropped, so Finish must
// come first for them to reach the package.
ParallelEntryWriter::~ParallelEntryWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ParallelEntryWriter::Add(std::string path, std::string text) {
  auto job = std::make_unique<Job>();
  job->path = std::move(path);
  job->text = std::move(text);
  // The view is taken after the text has moved into the job; one taken earlier could point at the
  // old string.
  job->bytes = AsBytes(job->text);
  Queue(std::move(job));
}

// The bytes are not copied: the caller must keep them alive until the entry is in the package, at
// the latest when Finish returns.
void ParallelEntryWriter::Add(std::string path, std::span<const std::uint8_t> bytes) {
  auto job = std::make_unique<Job>();
  job->path = std::move(path);
  job->bytes = bytes;
  Queue(std::move(job));
}

void ParallelEntryWriter::AddOwned(std::string path, std::vector<std::uint8_t> bytes) {
  auto job = std::make_unique<Job>();
  job->path = std::move(path);
  job->owned = std::move(bytes);
  job->bytes = job->owned;
  Queue(std::move(job));
}

void ParallelEntryWriter::AddPacked(std::string path, PackedEntry entry) {
  auto job = std::make_unique<Job>();
  job->path = std::move(path);
  job->packed = std::move(entry);
  // Already packed, so the workers skip it and it merely waits for its turn in the package.
  job->done = true;
  Queue(std::move(job));
}

// `result_` keeps the first error, after which further parts are discarded. It is used without the
// lock because the workers do not touch it.
void ParallelEntryWriter::Queue(std::unique_ptr<Job> job) {
  // A cancel is answered before each part, as the parts are added.
  if (result_.has_value()) result_ = core::PollConversionResult();
  if (!result_.has_value()) return;
  if (workers_.empty()) {
    result_ = job->done ? zip_.AddPacked(std::move(job->path), job->packed)
                        : zip_.AddEntry(std::move(job->path), job->bytes);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  work_.notify_one();
  Drain(limit_);
}

// Moves finished jobs from the front of the queue into the package, waiting for the front one just
// while more than `keep` are queued. Since jobs leave from the front alone, the package keeps the
// order of adding whichever worker finishes first. With a limit of 8, the ninth job makes the
// adding thread wait for the oldest.
void ParallelEntryWriter::Drain(std::size_t keep) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!queue_.empty() && (queue_.front()->done || queue_.size() > keep)) {
    if (!queue_.front()->done) {
      done_.wait(lock);
      continue;
    }
    std::unique_ptr<Job> job = std::move(queue_.front());
    queue_.pop_front();
    // `next_` is an index into the queue, so it shifts down with the removal. It is 0 when the
    // front job was added already packed and no worker has passed it yet.
    if (next_ > 0) --next_;
    // Appending can copy a lot of data, so the workers may take and complete jobs meanwhile.
    lock.unlock();
    // After an error the loop still empties the queue but writes nothing more.
    if (result_.has_value()) result_ = job->status;
    if (result_.has_value()) result_ = zip_.AddPacked(std::move(job->path), job->packed);
    job.reset();
    lock.lock();
  }
}

// Waits for all queued jobs and reports the first error. The ZIP writer itself is left open, for
// its owner to finish.
core::Result<void> ParallelEntryWriter::Finish() {
  Drain(0);
  return result_;
}

void ParallelEntryWriter::Work() {
  const core::ConversionScope scope(guard_);
  // One packer per worker, as a deflate stream and its buffer cannot be shared between threads.
  EntryPacker packer;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || next_ < queue_.size(); });
    if (stop_) return;
    // The pointer stays valid without the lock, because Drain removes a job only once `done` is
    // set, and that happens below under the lock.
    Job* job = queue_[next_++].get();
    if (job->done) continue;
    lock.unlock();
    // An exception leaving a thread function would end the process, so these two become the job's
    // status, which Drain reports when the job's turn comes.
    try {
      job->packed = packer.Pack(job->bytes);
    } catch (const core::ConversionStopped& stopped) {
      job->status = core::MakeErrorResult(stopped.error.code, stopped.error.message);
    } catch (const std::bad_alloc&) {
      job->status = MemoryLimit();
    }
    lock.lock();
    job->done = true;
    done_.notify_all();
  }
}

// Add may append jobs while Work and Take hold references to others, so the container must not
// move its elements as it grows.
struct EntryPrepacker::Job {
  std::span<const std::uint8_t> bytes;
  PackedEntry packed;
  core::MemoryReservation held;  // the held stream, until taken
  bool packed_ahead = false;
  bool done = false;
};

EntryPrepacker::EntryPrepacker(std::uint32_t threads) : guard_(core::CurrentConversionGuard()) {
  workers_.reserve(threads);
  try {
    for (std::uint32_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer workers than asked for; with none, every entry is the caller's.
  }
}

EntryPrepacker::~EntryPrepacker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// Returns the index to pass to Take. The bytes are only viewed and must outlive the packed entry
// too, because a stored entry borrows them. Without workers the job counts as done at once, so
// Take does not wait for it.
std::size_t EntryPrepacker::Add(std::span<const std::uint8_t> bytes) {
  std::size_t index = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    index = jobs_.size();
    Job& job = jobs_.emplace_back();
    job.bytes = bytes;
    if (workers_.empty()) job.done = true;
  }
  work_.notify_one();
  return index;
}

// Gives each entry out once. No value means the caller has to pack the bytes itself: unknown
// index, already taken, or not packed ahead.
std::optional<PackedEntry> EntryPrepacker::Take(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (index >= jobs_.size()) return std::nullopt;
  Job& job = jobs_[index];
  // The workers take the entries in order, as the package does: one not
  // started yet is next in line.
  done_.wait(lock, [&job] { return job.done; });
  if (!job.packed_ahead) return std::nullopt;
  job.packed_ahead = false;
  // The entry now belongs to the caller, so its bytes are no longer counted here.
  job.held.Reset();
  return std::move(job.packed);
}

void EntryPrepacker::Work() {
  const core::ConversionScope scope(guard_);
  core::MemoryBudget* budget = guard_ != nullptr ? guard_->budget() : nullptr;
  EntryPacker packer;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || next_ < jobs_.size(); });
    if (stop_) return;
    Job& job = jobs_[next_++];
    if (job.done) continue;
    lock.unlock();
    try {
      job.packed = packer.Pack(job.bytes);
      // Counts the bytes the entry holds, which is 0 for a stored one. If the budget refuses, the
      // result is given up rather than reported as an error.
      job.packed_ahead = job.held.Add(budget, job.packed.held.size()).has_value();
    } catch (const core::ConversionStopped&) {
    } catch (const std::bad_alloc&) {
    }
    // Also reached after a caught stop or failed allocation, with the flag still false; clearing
    // frees any stream that was not accepted.
    if (!job.packed_ahead) job.packed = {};
    lock.lock();
    // Set on failure as well, since Take waits for it and would otherwise block for good.
    job.done = true;
    done_.notify_all();
  }
}

}  // namespace nxpdf::docx
