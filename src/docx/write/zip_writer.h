// The .docx container: a ZIP archive built in memory, without ZIP64
// extensions, whose entries are raw-deflated with zlib or stored when
// deflate does not make them smaller.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/memory_budget.h"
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

// An entry's bytes as the package holds them, made apart from the writer:
// on another thread, or while the part is still being written.
struct PackedEntry {
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;  // uncompressed
  bool deflated = false;
  // The deflated stream, or the stored bytes of an entry that was packed as
  // it was written.
  std::vector<std::uint8_t> held;
  // The stored bytes when they are the caller's (not owned); empty when the
  // bytes are held.
  std::span<const std::uint8_t> borrowed;
  std::span<const std::uint8_t> data() const { return borrowed.empty() ? std::span<const std::uint8_t>(held) : borrowed; }
};

// One raw deflate stream at the default level, reset between entries: a
// reset stream compresses exactly as a fresh one, without allocating and
// clearing zlib's window and hash tables again for every package part. An
// entry is deflated unless it is empty, larger than a ZIP32 entry, zlib
// fails on it, or its stream is not strictly shorter than its bytes; then it
// is stored. One packer serves one thread.
class EntryPacker {
 public:
  EntryPacker();
  ~EntryPacker();
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  // The deflated stream of a whole input, valid until the next call, or an
  // empty span when the entry is better stored.
  std::span<const std::uint8_t> Deflate(std::span<const std::uint8_t> bytes);
  // The same, as an entry that keeps its stream (stored bytes stay borrowed).
  PackedEntry Pack(std::span<const std::uint8_t> bytes);

  // An entry deflated as it is written, chunk by chunk: the bytes are the
  // one-call stream's however the input is split, and the whole input is
  // never held. When the stream turns out not shorter, Finish inflates it
  // back and the entry is stored, as Pack would have decided. The stream's
  // room is reserved in `budget` (null: nothing is counted); a refusal
  // fails with the conversion's memory message. Write polls the
  // conversion's cancel flag.
  void Begin(core::MemoryBudget* budget);
  core::Result<void> Write(std::span<const std::uint8_t> chunk);
  // The same with the chunk's CRC-32 worked out by the caller (on another
  // thread, beside the deflate).
  core::Result<void> Write(std::span<const std::uint8_t> chunk, std::uint32_t chunk_crc32);
  core::Result<PackedEntry> Finish();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

class DocxZipWriter {
 public:
  // `byte_limit` lowers the 4 GiB ceiling of sizes and offsets, so that the
  // refusals can be shown without gigabytes of data.
  // The package's room is reserved in the memory budget of the conversion
  // running on this thread as it grows; a refusal fails the addition with
  // the conversion's memory message (LimitExceeded).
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
  // Adds an entry packed beforehand, with the same checks.
  core::Result<void> AddPacked(std::string path, const PackedEntry& entry);

  // Writes the central directory and the end record and hands over the
  // package bytes; once only.
  core::Result<std::vector<std::uint8_t>> Finish();

  const std::vector<DocxZipEntry>& entries() const { return entries_; }

 private:
  core::Result<void> Append(std::string path, std::string folded, const DocxZipEntry& shape,
                            std::span<const std::uint8_t> data);
  core::Result<std::string> CheckPath(const std::string& path, std::uint64_t size) const;

  std::uint64_t byte_limit_;
  std::vector<std::uint8_t> output_;
  std::vector<DocxZipEntry> entries_;
  std::unordered_set<std::string> folded_paths_;  // lower-case ASCII
  bool finished_ = false;
  EntryPacker packer_;
  core::MemoryBudget* budget_ = nullptr;
  core::MemoryReservation room_;
};

// Adds entries to a writer in the order given while packing them on
// `threads` workers: the package is the same for every thread count. With
// one thread or fewer each entry is packed on the caller's thread as it is
// added. Borrowed bytes must live until Finish. The first failure (of
// packing or of the writer) is kept and later entries are dropped. Workers
// answer the caller's conversion (cancel flag, memory budget).
class ParallelEntryWriter {
 public:
  ParallelEntryWriter(DocxZipWriter& zip, std::uint32_t threads);
  ~ParallelEntryWriter();
  ParallelEntryWriter(const ParallelEntryWriter&) = delete;
  ParallelEntryWriter& operator=(const ParallelEntryWriter&) = delete;

  void Add(std::string path, std::string text);
  void Add(std::string path, std::span<const std::uint8_t> bytes);
  void AddOwned(std::string path, std::vector<std::uint8_t> bytes);
  void AddPacked(std::string path, PackedEntry entry);
  // Waits for every entry, adds the rest, and returns the first failure.
  core::Result<void> Finish();
  // Whether an entry failed so far.
  bool failed() const { return !result_.has_value(); }

 private:
  struct Job;
  void Queue(std::unique_ptr<Job> job);
  // Adds the finished entries at the head of the queue; with `wait`, until
  // at most `keep` remain.
  void Drain(std::size_t keep);
  void Work();

  DocxZipWriter& zip_;
  core::Result<void> result_ = core::MakeValueResult();
  const core::ConversionGuard* guard_;
  std::size_t limit_ = 0;  // jobs queued at most
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::unique_ptr<Job>> queue_;  // in package order
  std::size_t next_ = 0;                    // the first job no worker took
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// Packs entries whose bytes are known early (fonts, pictures) on workers of
// its own, ahead of their place in the package, while other work runs (the
// main part being written and deflated); the package takes each with Take in
// its own order. Each entry is what EntryPacker::Pack makes of its bytes, so
// the package is the same as when it is packed where it is added. A held
// stream is reserved in the budget of the conversion running on the creating
// thread until it is taken; an entry that cannot be packed ahead (a cancel,
// the memory limit, no worker) is left for the caller to pack as usual.
// Borrowed bytes must live until the entry is taken or the packer goes.
class EntryPrepacker {
 public:
  // No workers (`threads` 0): nothing is packed ahead.
  explicit EntryPrepacker(std::uint32_t threads);
  ~EntryPrepacker();
  EntryPrepacker(const EntryPrepacker&) = delete;
  EntryPrepacker& operator=(const EntryPrepacker&) = delete;

  // Queues the bytes; returns the entry's number (0, 1, ... in call order).
  std::size_t Add(std::span<const std::uint8_t> bytes);
  // Waits for entry `index` and hands it over; once per entry. Nothing when
  // it was not packed ahead.
  std::optional<PackedEntry> Take(std::size_t index);

 private:
  struct Job;
  void Work();

  const core::ConversionGuard* guard_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job> jobs_;  // in Add order; a deque keeps them in place
  std::size_t next_ = 0;  // the first job no worker took
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// The raw deflate stream of the bytes (zlib, default level, no header), or
// an empty list when the entry is better stored: empty or oversized input,
// a zlib failure, or a stream not strictly shorter than the input.
std::vector<std::uint8_t> DeflateRaw(std::span<const std::uint8_t> bytes);

void AppendLittleEndian16(std::vector<std::uint8_t>& output, std::uint16_t value);

}  // namespace nxpdf::docx
