// The few operating-system services the engine needs, over POSIX. Paths are
// UTF-8 byte strings throughout; file descriptors are closed by FileHandle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nxpdf::core::platform {

// True when the text is well-formed UTF-8 (no over-long forms, surrogates,
// values above U+10FFFF or NUL bytes).
bool IsValidUtf8(std::string_view text);

// The whole text as the C library's string-to-double conversion reads it in
// the C locale (so a host's comma-decimal locale changes nothing); none when
// any byte is left over or the value is not finite.
std::optional<double> ParseCLocaleDouble(std::string_view text);

// The path in the form the system calls take. Throws std::invalid_argument
// for a path that is not valid UTF-8, so that a caller at the engine's
// boundary reports it as an internal failure rather than opening some other
// file.
std::string ToNativePath(std::string_view utf8_path);

// Owns one open file descriptor.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle() { Close(); }

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Closes the descriptor; false when the system reports an error (for a
  // file being written, a late write error).
  bool Close();

 private:
  int fd_ = -1;
};

// The size of a file; 0 on success, else the errno value. A directory is
// not a file (EISDIR).
int QueryFileSize(const std::string& path, std::uint64_t* size);
// What a path names, as far as writing over it goes.
struct FileIdentity {
  bool exists = false;
  bool regular = false;  // a regular file (a link to one is not, unfollowed)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // permission bits
};
// Looks the path up without opening it (so a FIFO never blocks): 0, with
// `exists` false for a path that names nothing, or the errno value. With
// `follow_final_link` false a symbolic link is described, not its target.
int IdentifyFile(const std::string& path, FileIdentity* identity, bool follow_final_link);
// Opens for reading; invalid handle on failure.
FileHandle OpenForReading(const std::string& path);
// Opens a regular file for reading without ever blocking in the open (a
// FIFO or device opens non-blocking and is then refused): sets `size`, or
// `error` to the errno value (ENODEV for a file that is not a regular
// file) and returns an invalid handle.
// With `follow_final_link` false a path whose last element is a symbolic
// link is refused (ELOOP) instead of followed.
FileHandle OpenRegularFileForReading(const std::string& path, std::uint64_t* size, int* error,
                                     bool follow_final_link = true);
// Reads up to `size` bytes, retrying short reads; returns the number read,
// which is less than `size` only at end of file or on an error.
std::size_t ReadFully(const FileHandle& file, void* buffer, std::size_t size);

// Creates a new file for writing that did not exist before (never follows a
// link, never truncates). Invalid handle on failure, with *error set.
FileHandle CreateExclusive(const std::string& path, int* error);
// Gives an open file these permission bits; false on an error.
bool SetFileMode(const FileHandle& file, std::uint32_t mode);
// Writes every byte, retrying short writes; false on an error (errno tells
// why; a write that makes no progress is ENOSPC).
bool WriteFully(const FileHandle& file, const void* data, std::size_t size);
// Asks for the file's data to reach the disk.
bool SyncFile(const FileHandle& file);
// Renames within one folder, replacing the target; 0 or the errno value.
int ReplaceFile(const std::string& from, const std::string& to);
// Asks for the folder entry changes (a rename) to reach the disk; errors are
// ignored because some file systems cannot sync folders.
void SyncParentDirectory(const std::string& path);
// Removes a file, ignoring errors.
void RemoveFile(const std::string& path);

// The operating system's text for an errno value.
std::string SystemErrorText(int error);
// Monotonic clock in nanoseconds.
std::int64_t MonotonicNanoseconds();
// 64 unpredictable bits from the system's random source.
std::uint64_t RandomBits();

}  // namespace nxpdf::core::platform
