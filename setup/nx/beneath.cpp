#include "nx/beneath.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nxsetup::fs {

Fd CreateTempBeneath(int folder, std::string_view stem, std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    name = "." + std::string(stem) + "-";
    for (unsigned char b : bytes) {
      name.push_back(kHex[b >> 4]);
      name.push_back(kHex[b & 15]);
    }
    Fd fd(OpenBeneath(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (fd || errno != EEXIST) return fd;
  }
  return {};
}

int OpenBeneath(int dirfd, const std::string& relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, dirfd, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

bool IsPlainComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool SplitComponents(std::string_view path, bool both_separators, std::vector<std::string>& out) {
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || (both_separators && path[i] == '\\')) {
      std::string_view part = path.substr(start, i - start);
      if (!IsPlainComponent(part)) return false;
      out.emplace_back(part);
      start = i + 1;
    }
  }
  return true;
}

Fd OpenFolder(const std::string& path) {
  return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Fd OpenFolderBeneath(int dirfd, const std::vector<std::string>& components, bool create, mode_t mode) {
  Fd current(::fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
  for (const std::string& name : components) {
    if (!current) return {};
    if (create && ::mkdirat(current.get(), name.c_str(), mode) != 0 && errno != EEXIST) return {};
    current = Fd(OpenBeneath(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  }
  return current;
}

bool CopyFileData(int from, int to) {
  for (;;) {
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 20, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) break;
    if (n < 0) return false;
    if (n == 0) return true;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!nxdesk::sys::WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

bool ReplaceBeneath(int folder, const std::string& name, mode_t mode, const std::function<bool(int fd)>& fill) {
  if (!IsPlainComponent(name)) return false;
  std::string temp;
  Fd out = CreateTempBeneath(folder, "nxsetup", temp);
  if (!out) return false;
  bool ok = fill(out.get()) && ::fchmod(out.get(), mode) == 0 && ::fsync(out.get()) == 0;
  ok = ::close(out.release()) == 0 && ok;
  ok = ok && ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0;
  if (!ok) ::unlinkat(folder, temp.c_str(), 0);
  return ok;
}

bool RemoveTreeContents(int dirfd) {
  int listing_fd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return false;
  DIR* dir = ::fdopendir(listing_fd);
  if (!dir) {
    ::close(listing_fd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  bool all = true;
  for (const std::string& name : names) all = RemoveEntry(dirfd, name) && all;
  return all;
}

bool RemoveEntry(int dirfd, const std::string& name) {
  if (!IsPlainComponent(name)) return false;
  struct stat st;
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;
  Fd sub(OpenBeneath(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  if (!sub) return false;
  bool contents = RemoveTreeContents(sub.get());
  return ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 && contents;
}

}  // namespace nxsetup::fs
