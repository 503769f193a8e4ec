/*
 * Wraps POSIX file calls, the clock, the random source and number parsing so that callers see
 * handles, errno values or plain flags. Calls interrupted by a signal are repeated, except close.
 * A replacing write fits together as CreateExclusive, WriteFully, SyncFile and Close on a
 * temporary file, then ReplaceFile, then SyncParentDirectory; the data has to be synced before the
 * rename for the new name not to reach the disk ahead of its contents.
 */
#include "base/platform.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <system_error>

#include "base/unicode.h"

namespace nxpdf::core::platform {

bool IsValidUtf8(std::string_view text) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, i);
    // A NUL would cut the path short at the system call.
    if (!sequence.scalar || *sequence.scalar == 0) return false;
    // Steps over whole sequences, so a stray continuation byte is met as the start of a sequence
    // and tested there. Empty text never enters the loop and counts as valid.
    i += sequence.length;
  }
  return true;
}

std::string ToNativePath(std::string_view utf8_path) {
  if (!IsValidUtf8(utf8_path)) throw std::invalid_argument("Path is not valid UTF-8");
  return std::string(utf8_path);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The result of this close is dropped, as it is in the destructor; a writer that must learn of
    // a late error calls Close itself first.
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  // On Linux the descriptor is released even when close reports EINTR, so
  // it is never retried.
  const int rc = ::close(fd_);
  // Cleared even after a failed close, because the number may soon belong to another open file
  // that a second close would hit.
  fd_ = -1;
  return rc == 0;
}

// Follows symbolic links and leaves `size` untouched on failure.
int QueryFileSize(const std::string& path, std::uint64_t* size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  *size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int IdentifyFile(const std::string& path, FileIdentity* identity, bool follow_final_link) {
  struct stat st {};
  *identity = {};
  if ((follow_final_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    // A missing path is an answer, not an error. A dangling link counts as missing when followed,
    // but as existing and not regular when unfollowed.
    return errno == ENOENT ? 0 : errno;
  }
  identity->exists = true;
  identity->regular = S_ISREG(st.st_mode);
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the nine access bits,
  // and drops the file type.
  identity->mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  return 0;
}

FileHandle OpenForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return FileHandle(fd);
}

FileHandle OpenRegularFileForReading(const std::string& path, std::uint64_t* size, int* error,
                                     bool follow_final_link) {
  const int no_follow = follow_final_link ? 0 : O_NOFOLLOW;
  int fd;
  do {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | no_follow);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = errno;
    return FileHandle();
  }
  FileHandle file(fd);
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the file later read even if the
  // path is renamed meanwhile. On the failure returns below, `file` closes the descriptor.
  if (::fstat(fd, &st) != 0) {
    *error = errno;
    return FileHandle();
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return FileHandle();
  }
  // Reads of a regular file never block; the flag only mattered for open.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  *error = 0;
  return file;
}

// A request for 10 bytes served as 4 and then 6 returns 10. End of file and a read error both just
// end the loop, so the count alone does not tell them apart.
std::size_t ReadFully(const FileHandle& file, void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(file.fd(), out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

FileHandle CreateExclusive(const std::string& path, int* error) {
  int fd;
  do {
    // O_EXCL makes an existing name fail with EEXIST. The process umask trims 0666, for example to
    // 0644 under umask 022.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  *error = fd < 0 ? errno : 0;
  return FileHandle(fd);
}

bool SetFileMode(const FileHandle& file, std::uint32_t mode) {
  // Unlike the mode given to open, fchmod is not trimmed by the umask, so the bits arrive exactly
  // as passed.
  return ::fchmod(file.fd(), static_cast<mode_t>(mode)) == 0;
}

bool WriteFully(const FileHandle& file, const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(file.fd(), in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A zero return sets no errno, so one is supplied for the caller to report; carrying on
      // instead could loop forever.
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncFile(const FileHandle& file) {
  int rc;
  do {
    rc = ::fsync(file.fd());
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

int ReplaceFile(const std::string& from, const std::string& to) {
  // The rename is atomic within one file system; across two it fails with EXDEV, which is why the
  // temporary file belongs beside its target.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void SyncParentDirectory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // "out.pdf" gives ".", "/out.pdf" gives "/" and "/a/out.pdf" gives "/a". The root needs its own
  // case because cutting at position 0 would leave an empty name.
  std::string folder = slash == std::string::npos ? std::string(".")
                       : slash == 0               ? std::string("/")
                                                  : path.substr(0, slash);
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.fd());
}

void RemoveFile(const std::string& path) { (void)::unlink(path.c_str()); }

std::string SystemErrorText(int error) { return std::system_category().message(error); }

// The starting point of this clock is arbitrary, so only differences between two readings mean
// anything.
std::int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint64_t RandomBits() {
  std::uint64_t value = 0;
  auto* out = reinterpret_cast<unsigned char*>(&value);
  std::size_t done = 0;
  while (done < sizeof value) {
    // May deliver fewer bytes than asked, hence the loop; with flags 0 it waits until the system's
    // random pool is ready.
    const ssize_t n = ::getrandom(out + done, sizeof value - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No random source: the exclusive create still prevents any clash
      // from doing harm; the clock only makes names differ.
      return value ^ static_cast<std::uint64_t>(MonotonicNanoseconds()) * 0x9E3779B97F4A7C15ull;
    }
    done += static_cast<std::size_t>(n);
  }
  return value;
}

std::optional<double> ParseCLocaleDouble(std::string_view text) {
  // Created once on first use and kept for the life of the process; later calls share it.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) return std::nullopt;
  const std::string word(text);  // strtod_l needs the terminating NUL
  char* end = nullptr;
  const double value = strtod_l(word.c_str(), &end, c_locale);
  // Empty text needs its own test, since there `end` equals the start and looks fully read. "1.5x"
  // and "1,5" stop early and are refused, as is "1e999", which overflows to infinity. Leading
  // white space is skipped by strtod_l and so accepted.
  if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace nxpdf::core::platform
