/*
 * Provides named mutexes through flock on one lock file per name and scope. SystemMutexes turns
 * the name into a path, locks that file and returns a hold that owns the lock; destroying the hold
 * gives it up. Taking a mutex has three outcomes: a hold, a null hold when a non-waiting try finds
 * it busy, or an error. FakeMutexes follows the same pattern with a set in memory.
 */
#include "platform/named_mutex.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nxdesk::sys {

namespace {

std::unexpected<std::error_code> Fail(std::errc code) {
  return std::unexpected(std::make_error_code(code));
}

std::unexpected<std::error_code> FailErrno() {
  return std::unexpected(std::error_code(errno, std::generic_category()));
}

// XDG_RUNTIME_DIR counts only when it is what the base directory rules
// promise: an absolute path to a folder of this user's that no one else
// can enter.
bool IsUsableRuntimeDir(const char* value) {
  if (value == nullptr || value[0] != '/') return false;
  struct stat st{};
  // lstat refuses a symbolic link, and the 077 mask refuses a folder with any group or other
  // permission.
  return ::lstat(value, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// Needs no release code: lock_ is destroyed together with the hold.
class FileHold final : public MutexHold {
 public:
  explicit FileHold(FileLock lock) : lock_(std::move(lock)) {}

 private:
  FileLock lock_;
};

}  // namespace

// The lock file's presence means nothing; only the flock on it counts. flock ties the lock to this
// particular open, so a second Acquire of the same path conflicts even within one process, and
// with wait set it blocks until the first lock is gone.
std::expected<FileLock, std::error_code> FileLock::Acquire(const std::filesystem::path& path,
                                                           bool wait, mode_t mode) {
  const int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  // The lock file of a system-wide name belongs to whoever made it first;
  // others can only read it, which is all flock needs.
  UniqueFd fd(::open(path.c_str(), O_RDWR | flags, mode));
  if (!fd && errno == EACCES) fd.reset(::open(path.c_str(), O_RDONLY | flags, mode));
  if (!fd) return FailErrno();
  while (::flock(fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno == EINTR) continue;
    // Comes up only with LOCK_NB. Take recognises this code as "busy", so it must stay distinct
    // from real failures.
    if (errno == EWOULDBLOCK) return Fail(std::errc::resource_unavailable_try_again);
    return FailErrno();
  }
  return FileLock(std::move(fd));
}

// Processes exclude each other only if they arrive at the same folder, so those that see different
// runtime or temporary folders do not share locks. The fallback carries the user id, as in
// /tmp/nxpdf-1000, to keep users apart in a shared temporary folder.
std::expected<std::filesystem::path, std::error_code> UserLockFolder() {
  std::filesystem::path folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsUsableRuntimeDir(runtime)) {
    folder = std::filesystem::path(runtime) / "nxpdf";
  } else {
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) temp = "/tmp";
    folder = temp / ("nxpdf-" + std::to_string(::geteuid()));
  }
  // Also checks a folder that is already there: one made by another user under this name gives an
  // error instead of being used.
  auto made = EnsurePrivateFolder(folder);
  if (!made) return std::unexpected(made.error());
  return folder;
}

// Percent-encodes every byte outside the plain set, so a slash cannot lead out of the lock folder.
// The percent sign is itself encoded, which keeps different names from meeting in one file: "App
// 1" becomes "App%201.lock", while "App%201" becomes "App%25201.lock".
std::expected<std::string, std::error_code> LockFileName(std::string_view name) {
  if (name.empty()) return Fail(std::errc::invalid_argument);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  file.reserve(name.size() + 5);
  // Unsigned, because a byte of 0x80 or more could be negative as plain char and index kHex out of
  // range.
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      file.push_back(static_cast<char>(c));
    } else {
      file.push_back('%');
      file.push_back(kHex[c >> 4]);
      file.push_back(kHex[c & 15]);
    }
  }
  file += ".lock";
  // Measured after encoding: 250 plain characters still fit beside ".lock", but only 83 encoded
  // ones.
  if (file.size() > 255) return Fail(std::errc::filename_too_long);
  return file;
}

SystemMutexes::SystemMutexes(std::filesystem::path system_folder, std::filesystem::path user_folder)
    : system_folder_(std::move(system_folder)), user_folder_(std::move(user_folder)) {}

// An empty system folder means that system-wide names are not supported, while an empty user
// folder means the default from UserLockFolder. Private folders are made on demand; the system
// folder is not created here.
std::expected<std::filesystem::path, std::error_code> SystemMutexes::LockPath(
    std::string_view name, MutexScope scope) const {
  auto file = LockFileName(name);
  if (!file) return std::unexpected(file.error());
  if (scope == MutexScope::kSystem) {
    if (system_folder_.empty()) return Fail(std::errc::operation_not_supported);
    return system_folder_ / *file;
  }
  if (!user_folder_.empty()) {
    auto made = EnsurePrivateFolder(user_folder_);
    if (!made) return std::unexpected(made.error());
    return user_folder_ / *file;
  }
  auto folder = UserLockFolder();
  if (!folder) return std::unexpected(folder.error());
  return *folder / *file;
}

std::expected<MutexHoldPtr, std::error_code> SystemMutexes::Take(std::string_view name,
                                                                 MutexScope scope, bool wait) {
  auto path = LockPath(name, scope);
  if (!path) return std::unexpected(path.error());
  // 0644 lets other accounts open a system-wide lock file for reading, which Acquire falls back to
  // when read-write access is denied.
  auto lock = FileLock::Acquire(*path, wait, scope == MutexScope::kSystem ? 0644 : 0600);
  if (!lock) {
    // Busy is an expected answer to a try, so it becomes a null hold, not an error. Callers must
    // test both the expected and the pointer.
    if (!wait && lock.error() == std::errc::resource_unavailable_try_again) return MutexHoldPtr{};
    return std::unexpected(lock.error());
  }
  return std::make_unique<FileHold>(std::move(*lock));
}

std::expected<MutexHoldPtr, std::error_code> SystemMutexes::TryAcquire(std::string_view name,
                                                                       MutexScope scope) {
  return Take(name, scope, false);
}

std::expected<MutexHoldPtr, std::error_code> SystemMutexes::Acquire(std::string_view name,
                                                                    MutexScope scope) {
  return Take(name, scope, true);
}

// Kept apart from FakeMutexes so that holds can refer to it weakly and notice when it is gone.
struct FakeMutexes::State {
  std::mutex mutex;
  // The scope is part of the key: one name in two scopes is two separate mutexes.
  std::set<std::pair<MutexScope, std::string>> held;
  std::error_code fail_next;
  int acquisitions = 0;
};

namespace {

// Releases its name in the fake's state, which may be gone by then.
class FakeHold final : public MutexHold {
 public:
  explicit FakeHold(std::function<void()> release) : release_(std::move(release)) {}
  ~FakeHold() override { release_(); }

 private:
  std::function<void()> release_;
};

}  // namespace

FakeMutexes::FakeMutexes() : state_(std::make_shared<State>()) {}
FakeMutexes::~FakeMutexes() = default;

// The set does not record who added a name, so passing false also frees one taken through
// TryAcquire while its hold still lives.
void FakeMutexes::HoldElsewhere(std::string_view name, MutexScope scope, bool held) {
  std::lock_guard guard(state_->mutex);
  if (held) {
    state_->held.emplace(scope, std::string(name));
  } else {
    state_->held.erase({scope, std::string(name)});
  }
}

void FakeMutexes::FailNext(std::error_code error) {
  std::lock_guard guard(state_->mutex);
  state_->fail_next = error;
}

bool FakeMutexes::IsHeld(std::string_view name, MutexScope scope) const {
  std::lock_guard guard(state_->mutex);
  return state_->held.contains({scope, std::string(name)});
}

int FakeMutexes::acquisitions() const {
  std::lock_guard guard(state_->mutex);
  return state_->acquisitions;
}

std::expected<MutexHoldPtr, std::error_code> FakeMutexes::TryAcquire(std::string_view name,
                                                                     MutexScope scope) {
  std::lock_guard guard(state_->mutex);
  // The planned error is used up by one call and takes precedence over the busy check. An empty
  // code plans nothing, so FailNext({}) cancels an earlier one.
  if (state_->fail_next) return std::unexpected(std::exchange(state_->fail_next, {}));
  auto key = std::make_pair(scope, std::string(name));
  if (!state_->held.insert(key).second) return MutexHoldPtr{};
  // Counts successes only; busy and failed tries return earlier.
  ++state_->acquisitions;
  // A weak reference lets a hold outlive the fake: its release then finds no state and does
  // nothing.
  std::weak_ptr<State> weak = state_;
  return std::make_unique<FakeHold>([weak, key] {
    if (auto state = weak.lock()) {
      std::lock_guard guard(state->mutex);
      state->held.erase(key);
    }
  });
}

std::expected<MutexHoldPtr, std::error_code> FakeMutexes::Acquire(std::string_view name,
                                                                  MutexScope scope) {
  auto hold = TryAcquire(name, scope);
  // Nothing here can wait, so a busy name is reported as a deadlock at once. An error from
  // FailNext skips this test and is returned unchanged.
  if (hold && !*hold) return Fail(std::errc::resource_deadlock_would_occur);
  return hold;
}

}  // namespace nxdesk::sys
