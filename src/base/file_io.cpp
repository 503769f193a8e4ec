#include "base/file_io.h"

#include <cerrno>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/platform.h"

namespace nxpdf::core {

namespace {

constexpr std::size_t kReadChunk = 1048576;
// Collisions need a clash of 64 random bits; a few retries are plenty.
constexpr int kTemporaryNameAttempts = 16;

constexpr const char* kCancelledWhileReading = "PDF conversion was cancelled while reading input";

// The target path + ".nxpdf-" + monotonic nanoseconds + "-" + 16 random hex
// digits + ".tmp". The random part keeps the name unguessable for anyone
// who could plant a file or link there.
std::string TemporaryPathFor(const std::string& target) {
  char suffix[80];
  std::snprintf(suffix, sizeof suffix, ".nxpdf-%" PRId64 "-%016" PRIx64 ".tmp",
                platform::MonotonicNanoseconds(), platform::RandomBits());
  return target + suffix;
}

// The checks of CheckReplaceableOutput on a native path; `output` gets
// what the target is.
Result<void> CheckOutputIdentity(const std::string& target, std::string_view input,
                                 platform::FileIdentity* output) {
  if (const int error = platform::IdentifyFile(target, output, false); error != 0) {
    return MakeErrorResult(Io, "Unable to inspect the output path: " + platform::SystemErrorText(error));
  }
  if (output->exists && !output->regular) {
    return MakeErrorResult(InvalidArgument, "Output path exists and is not a regular file");
  }
  if (!output->exists || input.empty()) return MakeValueResult();
  platform::FileIdentity source;
  if (platform::IdentifyFile(platform::ToNativePath(input), &source, true) == 0 && source.exists &&
      source.device == output->device && source.inode == output->inode) {
    return MakeErrorResult(InvalidArgument, "Output path names the input file");
  }
  return MakeValueResult();
}

}  // namespace

namespace {

Result<std::vector<std::uint8_t>> ReadWholeFileOpenedAs(std::string_view path, std::uint64_t limit,
                                                        const ReadProgressFunction& progress, bool follow_final_link) {
  const std::string native = platform::ToNativePath(path);
  // Opened before anything is read or allocated: a FIFO or device would
  // block a plain open for ever, so only a regular file is accepted.
  std::uint64_t size = 0;
  int error = 0;
  platform::FileHandle file = platform::OpenRegularFileForReading(native, &size, &error, follow_final_link);
  if (!file.valid()) {
    if (error == ENODEV) return MakeErrorResult(Io, "Input PDF is not a regular file");
    return MakeErrorResult(Io, "Unable to determine PDF file size: " + platform::SystemErrorText(error));
  }
  if (size > limit) return MakeErrorResult(LimitExceeded, "PDF input exceeds the configured memory limit");
  if (progress && !progress(0, size)) return MakeErrorResult(Cancelled, kCancelledWhileReading);

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kReadChunk));
    if (platform::ReadFully(file, bytes.data() + done, chunk) != chunk) {
      return MakeErrorResult(Io, "Unable to read the complete input PDF");
    }
    done += chunk;
    if (progress && !progress(done, size)) return MakeErrorResult(Cancelled, kCancelledWhileReading);
  }
  file.Close();
  return MakeValueResult(std::move(bytes));
}

}  // namespace

Result<std::vector<std::uint8_t>> ReadWholeFile(std::string_view path, std::uint64_t limit,
                                                const ReadProgressFunction& progress) {
  return ReadWholeFileOpenedAs(path, limit, progress, true);
}

Result<std::vector<std::uint8_t>> ReadWholeFileNoFollow(std::string_view path, std::uint64_t limit) {
  return ReadWholeFileOpenedAs(path, limit, {}, false);
}

Result<void> CheckReplaceableOutput(std::string_view target, std::string_view input) {
  platform::FileIdentity output;
  return CheckOutputIdentity(platform::ToNativePath(target), input, &output);
}

Result<void> WriteFileAtomically(std::string_view target, std::span<const std::uint8_t> bytes) {
  const std::string native = platform::ToNativePath(target);
  platform::FileIdentity existing;
  if (auto checked = CheckOutputIdentity(native, {}, &existing); !checked.has_value()) return checked;

  std::string temporary;
  platform::FileHandle file;
  int error = 0;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && !file.valid(); ++attempt) {
    temporary = TemporaryPathFor(native);
    file = platform::CreateExclusive(temporary, &error);
    if (!file.valid() && error != EEXIST) break;
  }
  if (!file.valid()) {
    return MakeErrorResult(Io, "Unable to create temporary DOCX output: " + platform::SystemErrorText(error));
  }

  // The data must be on the disk before the rename makes it the target, or a
  // crash could leave a target that is named right but incomplete. A file
  // replaced keeps who may read it: a private 0600 output stays private.
  bool written = !existing.exists || platform::SetFileMode(file, existing.mode);
  written = written && platform::WriteFully(file, bytes.data(), bytes.size()) && platform::SyncFile(file);
  error = written ? 0 : errno;
  const bool closed = file.Close();
  if (written && !closed) error = errno;
  if (!closed || !written) {
    platform::RemoveFile(temporary);
    return MakeErrorResult(Io, "Unable to write the complete DOCX output: " + platform::SystemErrorText(error));
  }

  if (const int rename_error = platform::ReplaceFile(temporary, native); rename_error != 0) {
    platform::RemoveFile(temporary);
    return MakeErrorResult(Io, "Unable to commit DOCX output: " + platform::SystemErrorText(rename_error));
  }
  platform::SyncParentDirectory(native);
  return MakeValueResult();
}

}  // namespace nxpdf::core
