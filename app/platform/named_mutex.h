#pragma once

// Named mutexes between processes, as flock locks on lock files. A lock
// dies with its holder, so a crashed holder never leaves the name taken.
// Per-user names live in a 0700 folder of the user's ($XDG_RUNTIME_DIR/nxpdf,
// else <temporary folder>/nxpdf-<uid>) as 0600 files; system-wide names in
// a folder the caller names, as 0644 files that every account can lock
// (flock needs only read access) but only the folder's owner can replace.
//
// Mutexes is the service the application codes against; SystemMutexes is
// the real one, FakeMutexes the one for tests.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/files.h"

namespace nxdesk::sys {

// An exclusive flock held on a lock file, released when the owner goes.
class FileLock {
 public:
  FileLock() = default;
  // Opens path (created with mode when missing, never through a symbolic
  // link) and locks it: waits for the holder when wait, else gives
  // std::errc::resource_unavailable_try_again while another holds it.
  static std::expected<FileLock, std::error_code> Acquire(const std::filesystem::path& path,
                                                          bool wait, mode_t mode = 0600);
  bool held() const { return static_cast<bool>(fd_); }
  void Release() { fd_.reset(); }

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The folder of the user's lock files, made when missing (see above);
// std::errc::permission_denied when another account owns it.
std::expected<std::filesystem::path, std::error_code> UserLockFolder();

// The lock file name of a mutex name: letters, digits, '.', '_' and '-'
// stay, every other byte of the UTF-8 name becomes %XX, then ".lock";
// std::errc::invalid_argument for an empty name, filename_too_long past
// 255 bytes. "Global\Name" becomes "Global%5CName.lock".
std::expected<std::string, std::error_code> LockFileName(std::string_view name);

enum class MutexScope : std::uint8_t { kUser, kSystem };

// What a caller holds while it has a mutex: destroying it releases it.
class MutexHold {
 public:
  virtual ~MutexHold() = default;
};
using MutexHoldPtr = std::unique_ptr<MutexHold>;

class Mutexes {
 public:
  virtual ~Mutexes() = default;
  // The hold, or a null pointer while another holder has the name (also
  // another holder in this process).
  virtual std::expected<MutexHoldPtr, std::error_code> TryAcquire(std::string_view name,
                                                                  MutexScope scope) = 0;
  // Waits until the name is free.
  virtual std::expected<MutexHoldPtr, std::error_code> Acquire(std::string_view name,
                                                               MutexScope scope) = 0;
};

class SystemMutexes final : public Mutexes {
 public:
  // user_folder empty: UserLockFolder(). Without system_folder, system-wide
  // names give std::errc::operation_not_supported.
  explicit SystemMutexes(std::filesystem::path system_folder = {},
                         std::filesystem::path user_folder = {});
  std::expected<MutexHoldPtr, std::error_code> TryAcquire(std::string_view name,
                                                          MutexScope scope) override;
  std::expected<MutexHoldPtr, std::error_code> Acquire(std::string_view name,
                                                       MutexScope scope) override;
  // The lock file of a name.
  std::expected<std::filesystem::path, std::error_code> LockPath(std::string_view name,
                                                                 MutexScope scope) const;

 private:
  std::expected<MutexHoldPtr, std::error_code> Take(std::string_view name, MutexScope scope,
                                                    bool wait);
  std::filesystem::path system_folder_;
  std::filesystem::path user_folder_;
};

// Holds names in memory. HoldElsewhere marks a name as taken by another
// process; FailNext makes the next acquisition fail with error. Acquire of
// a held name gives std::errc::resource_deadlock_would_occur instead of
// waiting forever.
class FakeMutexes final : public Mutexes {
 public:
  FakeMutexes();
  ~FakeMutexes() override;
  void HoldElsewhere(std::string_view name, MutexScope scope, bool held = true);
  void FailNext(std::error_code error);
  bool IsHeld(std::string_view name, MutexScope scope) const;
  int acquisitions() const;

  std::expected<MutexHoldPtr, std::error_code> TryAcquire(std::string_view name,
                                                          MutexScope scope) override;
  std::expected<MutexHoldPtr, std::error_code> Acquire(std::string_view name,
                                                       MutexScope scope) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace nxdesk::sys
