#pragma once

// Files as the application and its tools write them: into a temporary file
// in the target folder, made durable, then moved to a name that must not
// exist yet. Failures carry the errno value.

#include <expected>
#include <filesystem>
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

}  // namespace nxdesk::sys
