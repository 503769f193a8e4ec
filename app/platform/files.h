#pragma once

// Files as the application and its tools write them: into a temporary file
// in the target folder, made durable, then moved to a name that must not
// exist yet. Failures carry the errno value.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/types.h>

namespace nxdesk::sys {

// An open file descriptor, closed when the owner goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { int fd = fd_; fd_ = -1; return fd; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct TempFile {
  UniqueFd fd;
  std::filesystem::path path;
};

// Creates a new file "<prefix><random><suffix>" in folder, opened for
// reading and writing with O_EXCL | O_CLOEXEC; its permissions are mode
// less the umask.
std::expected<TempFile, std::error_code> CreateTempFile(const std::filesystem::path& folder,
                                                        std::string_view prefix,
                                                        std::string_view suffix = {},
                                                        mode_t mode = 0600);

// Moves from to to and never replaces: std::errc::file_exists when to is
// already there, and both files stay as they were.
std::expected<void, std::error_code> MoveNoReplace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to);

// fsync of an open file, and of a folder so that a new or moved entry in it
// survives a crash.
std::expected<void, std::error_code> SyncFile(int fd);
std::expected<void, std::error_code> SyncFolder(const std::filesystem::path& folder);

// Writes all of data, resuming after short writes and EINTR.
std::expected<void, std::error_code> WriteAll(int fd, std::string_view data);

// The whole content of a regular file; std::errc::file_too_large when it
// holds more than limit bytes, so that a damaged or hostile file cannot make
// its reader take any amount of memory.
std::expected<std::string, std::error_code> ReadWholeFile(const std::filesystem::path& path,
                                                          std::size_t limit);

// Replaces target with contents as one step: a temporary file next to it is
// written, made durable, renamed over target and the folder synced. Readers
// see the old content or the new one, never a part. The new file has mode
// (less the umask); the temporary file is removed on any failure.
std::expected<void, std::error_code> ReplaceFileContents(const std::filesystem::path& target,
                                                         std::string_view contents,
                                                         mode_t mode = 0600);

// Makes folder (and any missing parent, each 0700) a folder only its owner
// can enter: it must be a real folder, not a symbolic link, and belong to
// the calling user (std::errc::permission_denied otherwise); group and
// other permissions found on it are taken away.
std::expected<void, std::error_code> EnsurePrivateFolder(const std::filesystem::path& folder);

// The no-replace move done with link and unlink, the way MoveNoReplace
// does it where the file system has no RENAME_NOREPLACE. Only for files.
std::expected<void, std::error_code> MoveNoReplaceByLink(const std::filesystem::path& from,
                                                         const std::filesystem::path& to);

}  // namespace nxdesk::sys
