/*
 * Wraps POSIX file calls so that a failure comes back as an error code instead of an exception.
 * The small steps (create a temporary file, write, sync, move) can be used alone, and
 * ReplaceFileContents chains them so that target changes only by a rename of finished data.
 * Descriptors travel in UniqueFd, which closes them on early returns too.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nxdesk::sys {

namespace {

// Reads errno as it stands, so call it before any other call that may change it.
std::error_code LastError() { return {errno, std::generic_category()}; }

std::unexpected<std::error_code> Fail() { return std::unexpected(LastError()); }

std::unexpected<std::error_code> Fail(std::errc code) {
  return std::unexpected(std::make_error_code(code));
}

// Twelve characters of 32 letters and digits: 60 bits, so a guessed name
// is as good as none, and O_EXCL catches the rare collision.
std::string RandomName() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
  unsigned char bytes[12];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string name(sizeof bytes, 'a');
  // The alphabet has exactly 32 characters, so the low five bits pick one without bias: each
  // character answers to 8 of the 256 byte values. Byte 59, for example, gives 59 & 31 = 27, which
  // is '3'.
  for (std::size_t i = 0; i < sizeof bytes; ++i) name[i] = kAlphabet[bytes[i] & 31];
  return name;
}

int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  // The same call made by its number when the headers lack the flag. syscall() also returns -1 and
  // sets errno, which MoveNoReplace examines.
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u));
#endif
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // other gives up its descriptor before this object takes it, so the two never both own it.
  if (this != &other) reset(other.release());
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

void UniqueFd::reset(int fd) {
  // Zero is a valid descriptor, so only negative values count as empty. The second test keeps
  // reset(get()) from closing the descriptor it is about to keep.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

std::expected<TempFile, std::error_code> CreateTempFile(const std::filesystem::path& folder,
                                                        std::string_view prefix,
                                                        std::string_view suffix, mode_t mode) {
  // Only a name already taken is worth another try, with a fresh random part. Other errors, such
  // as a missing folder, return at once, and a hundred taken names in a row end in file_exists.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name;
    name.reserve(prefix.size() + 12 + suffix.size());
    name.append(prefix).append(RandomName()).append(suffix);
    std::filesystem::path path = folder / name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return TempFile{UniqueFd(fd), std::move(path)};
    if (errno != EEXIST) return Fail();
  }
  return Fail(std::errc::file_exists);
}

std::expected<void, std::error_code> MoveNoReplaceByLink(const std::filesystem::path& from,
                                                         const std::filesystem::path& to) {
  // link() refuses an existing target atomically; only then is the old name
  // taken away, so at every moment at least one name holds the file.
  if (::link(from.c_str(), to.c_str()) != 0) return Fail();
  if (::unlink(from.c_str()) != 0) {
    // Saved first, because the unlink that undoes the new name may overwrite errno.
    std::error_code error = LastError();
    ::unlink(to.c_str());
    return std::unexpected(error);
  }
  return {};
}

std::expected<void, std::error_code> MoveNoReplace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) {
  if (RenameNoReplace(from.c_str(), to.c_str()) == 0) return {};
  // EINVAL: the file system does not know the flag; ENOSYS: the kernel
  // does not know the call.
  if (errno != EINVAL && errno != ENOSYS) return Fail();
  return MoveNoReplaceByLink(from, to);
}

std::expected<void, std::error_code> SyncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return Fail();
  }
  return {};
}

std::expected<void, std::error_code> SyncFolder(const std::filesystem::path& folder) {
  // fsync needs an open descriptor even for a folder; O_DIRECTORY makes the open fail if the path
  // is something else.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Fail();
  return SyncFile(fd.get());
}

std::expected<void, std::error_code> WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    // Drops what was accepted: if write takes 4 of 10 bytes, the next round offers the remaining
    // 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::string, std::error_code> ReadWholeFile(const std::filesystem::path& path,
                                                          std::size_t limit) {
  // O_NONBLOCK: a FIFO or a device named where a file was expected must not
  // wait for a writer; reads of the regular file it must be ignore the flag.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return Fail();
  struct stat st{};
  // Asked of the open descriptor, not the path, so the file checked is the one read even if the
  // path is pointed elsewhere meanwhile.
  if (::fstat(fd.get(), &st) != 0) return Fail();
  if (!S_ISREG(st.st_mode)) return Fail(std::errc::invalid_argument);
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return Fail(std::errc::file_too_large);
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // The size is only a hint: the file may still grow or shrink while read.
  for (;;) {
    // A full buffer does not prove the end of the file, so room is made for another read. For a
    // 100-byte file and a limit of 65536, the buffer grows from 100 to 4096, the next read returns
    // 0, and the resize after the loop cuts it back to 100.
    if (got == data.size()) {
      if (data.size() >= limit) {
        // The buffer may not grow past limit, so one byte read aside tells a file of exactly limit
        // bytes (read gives 0) from a longer one.
        char probe;
        ssize_t n = ::read(fd.get(), &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail();
        if (n == 0) break;
        return Fail(std::errc::file_too_large);
      }
      data.resize(std::min(limit, std::max<std::size_t>(data.size() * 2, 4096)));
    }
    ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return data;
}

std::expected<void, std::error_code> ReplaceFileContents(const std::filesystem::path& target,
                                                         std::string_view contents, mode_t mode) {
  // The temporary file must be in the target's own folder, since rename cannot cross file systems.
  // A bare name like "a.txt" has an empty parent, so the current folder stands in, and the
  // temporary name looks like ".a.txt.<random>.tmp".
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // Built by appends: GCC 12 at -O3 reports a false overlap for "." + string.
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += '.';
  auto temp = CreateTempFile(folder, prefix, ".tmp", mode);
  if (!temp) return std::unexpected(temp.error());
  auto result = WriteAll(temp->fd.get(), contents);
  // Synced before the rename; otherwise a crash could leave the target's name on data that never
  // reached the disk.
  if (result) result = SyncFile(temp->fd.get());
  if (result && ::rename(temp->path.c_str(), target.c_str()) != 0) result = Fail();
  if (!result) {
    ::unlink(temp->path.c_str());
    return result;
  }
  // An error from here comes after the rename: target already has the new contents, and only their
  // survival of a crash is in doubt.
  return SyncFolder(folder);
}

std::expected<void, std::error_code> EnsurePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path parent = folder.parent_path();
  // Missing parents are made first, from the top down. A parent that already exists is left as it
  // is, neither checked nor narrowed. The root is its own parent, so parent != folder ends the
  // recursion there.
  if (!parent.empty() && parent != folder && !std::filesystem::exists(parent, error)) {
    auto made = EnsurePrivateFolder(parent);
    if (!made) return made;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Fail();
  struct stat st{};
  // lstat, so that a symbolic link shows up as a link and is refused, even if it leads to a
  // folder.
  if (::lstat(folder.c_str(), &st) != 0) return Fail();
  if (!S_ISDIR(st.st_mode)) return Fail(std::errc::not_a_directory);
  if (st.st_uid != ::geteuid()) return Fail(std::errc::permission_denied);
  // Mode 0755 has 055 left under the mask and becomes 0700; 0700 needs no call. The owner's own
  // bits are never widened.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), st.st_mode & 0700) != 0) return Fail();
  return {};
}

}  // namespace nxdesk::sys
