/*
 * Decides which folders an installation may use, and checks what already stands in them: marker,
 * manifest, registration, running program and target files. NormalizeInstallPath is the gate for
 * install folders: it returns a path strictly below the root from SetupRoot, or empty text, and
 * the marker, registration and pre-check functions refuse a folder it refuses. Paths travel as
 * UTF-16 and become UTF-8 just before the system calls. Failures come back as empty text, false,
 * nullopt or -1, while doubt about a running program counts as running. Temporary work folders
 * carry a marker file from creation, and removal depends on finding it.
 */
#include "common/setup_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nx/beneath.h"

namespace nxsetup {

namespace fsys = std::filesystem;
using nxsetup::fs::Fd;

// Turns the exception of a failed conversion into nullopt, so that callers can refuse the path
// like any other bad input.
std::optional<std::string> ToUtf8Path(wstring_view text) {
  try {
    return nxdesk::WideToUtf8(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Adds one slash and checks neither side: a folder that already ends in '/' gives a doubled slash.
wstring JoinPath(wstring_view folder, wstring_view entry) {
  wstring out(folder);
  out.push_back(u'/');
  out.append(entry);
  return out;
}

bool EntryComponents(wstring_view entry, std::vector<std::string>& out) {
  std::optional<std::string> text = ToUtf8Path(entry);
  return text && fs::SplitComponents(*text, false, out);
}

// Returns a descriptor that the caller must close, or -1. The root itself is refused, since at
// least a slash must follow it in `folder`.
int OpenBelowRoot(wstring_view folder, bool create) {
  std::optional<fsys::path> root = SetupRoot();
  std::optional<std::string> text = ToUtf8Path(folder);
  std::string root_text = root ? root->string() : std::string();
  // The slash belongs to the compared prefix to keep siblings out: with root /r, the folder /r2/a
  // does not match.
  if (!root || !text || !text->starts_with(root_text + "/")) return -1;
  std::vector<std::string> components;
  if (!fs::SplitComponents(std::string_view(*text).substr(root_text.size() + 1), false, components)) return -1;
  Fd top = fs::OpenFolder(root_text);
  if (!top) return -1;
  return fs::OpenFolderBeneath(top.get(), components, create, 0755).release();
}

// Folds ASCII letters only; other characters, accented capitals included, stay as they are, so the
// length never changes.
wstring FoldCase(wstring_view text) {
  wstring out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

bool EqualNoCase(wstring_view a, wstring_view b) { return a.size() == b.size() && FoldCase(a) == FoldCase(b); }

// ---- The simulated machine ----------------------------------------------

wstring GetShellFolderPath(int csidl) {
  // An unknown `csidl` leaves this empty and gives the same empty text as a place that SetupPlace
  // does not supply.
  std::optional<fsys::path> folder;
  if (csidl == kCsidlCommonDesktop) folder = SetupPlace(Place::kDesktop);
  if (csidl == kCsidlCommonPrograms) folder = SetupPlace(Place::kPrograms);
  if (csidl == kCsidlProgramFiles) folder = SetupPlace(Place::kProgramFiles);
  return folder ? nxdesk::Utf8ToWide(folder->string()) : wstring();
}

wstring DefaultInstallFolder() {
  wstring opt = GetShellFolderPath(kCsidlProgramFiles);
  // Without the test for empty text, a missing programs folder would yield /NXPdf at the top of
  // the file system.
  return opt.empty() ? wstring() : JoinPath(opt, u"NXPdf");
}

// ---- Install paths -------------------------------------------------------

namespace {

bool HasAnyOf(wstring_view text, wstring_view set) { return text.find_first_of(set) != wstring_view::npos; }

// The steps of a path after its root, without empty and "." steps.
std::vector<wstring> Steps(wstring_view text, wstring_view separators) {
  std::vector<wstring> steps;
  size_t start = 0;
  // Runs one past the end so that the last step is closed too; the size test comes first and keeps
  // text[i] in range. "a//./b" gives a and b.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != wstring_view::npos) {
      wstring_view step = text.substr(start, i - start);
      if (!step.empty() && step != u".") steps.emplace_back(step);
      start = i + 1;
    }
  }
  return steps;
}

}  // namespace

// Works on the text alone and leaves the look at the disk to `is_reparse_point`, which may be
// empty. Empty text means refused.
wstring NormalizeInstallPathWindows(wstring_view path,
                                    const std::function<bool(wstring_view)>& is_reparse_point) {
  // Four characters are a drive root and one more; this test also makes the reads of path[1] and
  // path[2] valid.
  if (path.size() < 4 || path.size() > 240) return {};
  if (path[1] != u':' || path[2] != u'\\') return {};
  if (HasAnyOf(path, u"<>\"|?*")) return {};
  // The search starts after the drive's own colon, so a second one, as in a stream name, is
  // refused.
  if (path.find(u':', 2) != wstring_view::npos) return {};
  if (path.find(u"..") != wstring_view::npos) return {};
  // The full path: both separators become '\', runs of them one, "." steps
  // go. What stays after the drive root is the folder.
  wstring full(path.substr(0, 3));
  for (const wstring& step : Steps(path.substr(3), u"\\/")) {
    full += step;
    full.push_back(u'\\');
  }
  if (path.back() != u'\\' && path.back() != u'/' && full.size() > 3) full.pop_back();
  if (full.empty() || full.size() > 259) return {};
  while (full.size() > 3 && full.back() == u'\\') full.pop_back();
  // Input such as C:\. has no step left and would mean the whole drive.
  if (full.size() <= 3) return {};
  // Windows drops a dot or space at the end of a name, so the text would name a different folder
  // from the one it shows.
  if (full.back() == u'.' || full.back() == u' ') return {};
  // Tests the folder and each parent up to the drive root: C:\a\b, C:\a, C:\. The root is its own
  // parent, which ends the loop.
  for (wstring probe = full;;) {
    if (is_reparse_point && is_reparse_point(probe)) return {};
    size_t cut = probe.find_last_of(u'\\');
    wstring parent = cut <= 2 ? probe.substr(0, 3) : probe.substr(0, cut);
    if (parent == probe) break;
    probe = std::move(parent);
  }
  return full;
}

// Returns the path with single slashes and none at the end, or empty text if refused. The folder
// need not exist yet.
wstring NormalizeInstallPath(wstring_view path) {
  if (path.size() < 4 || path.size() > 240 || path[0] != u'/') return {};
  if (HasAnyOf(path, u"<>\"|?*\\")) return {};
  // Control characters have no place in a folder name, and a line break
  // would end the Exec line of a shortcut.
  if (std::any_of(path.begin(), path.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; })) return {};
  // Refuses two dots anywhere, even inside a name such as a..b, so Steps never has to resolve a
  // parent step.
  if (path.find(u"..") != wstring_view::npos) return {};
  wstring full;
  // Rebuilds the path step by step: /r//a/./b/ becomes /r/a/b.
  for (const wstring& step : Steps(path, u"/")) {
    full.push_back(u'/');
    full += step;
  }
  if (full.empty()) return {};
  if (full.back() == u'.' || full.back() == u' ') return {};
  std::optional<fsys::path> root = SetupRoot();
  if (!root) return {};
  wstring root_text = nxdesk::Utf8ToWide(root->string());
  // At least a slash and one character must follow the root, and the size test keeps the index
  // below in range. With root /r, both /r and /r2/a are refused.
  if (full.size() <= root_text.size() + 1 || full.compare(0, root_text.size(), root_text) != 0 ||
      full[root_text.size()] != u'/')
    return {};
  std::optional<std::string> native = ToUtf8Path(full);
  if (!native) return {};
  // No link between the folder and the root: a link could point anywhere.
  for (std::string probe = *native; probe.size() > root->string().size();
       probe.erase(probe.find_last_of('/'))) {
    struct stat st;
    // A step that does not exist yet makes lstat fail and is passed over. The walk ends before the
    // root, which is not tested itself.
    if (::lstat(probe.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return {};
  }
  return full;
}

// ---- Marker and manifest -------------------------------------------------

bool ReadSmallFile(const fsys::path& path, std::string& out) {
  // O_NOFOLLOW refuses a link as the last step, and O_NONBLOCK keeps the open from waiting on a
  // pipe before the type is known.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  // The check is made on the open descriptor, so it concerns the same file that is read below,
  // even if the name is replaced meanwhile.
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uintmax_t>(st.st_size) > kSmallFileLimit) return false;
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  // A read may return less than asked or be interrupted, so it repeats; an end before the expected
  // size means the file shrank and fails.
  while (done < data.size()) {
    ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  char extra;
  if (::read(fd.get(), &extra, 1) != 0) return false;  // the file grew meanwhile
  out = std::move(data);
  return true;
}

// The content must equal the marker exactly; a file that merely begins with it does not count.
bool HasProductMarker(wstring_view folder) {
  if (NormalizeInstallPath(folder).empty()) return false;
  std::optional<std::string> path = ToUtf8Path(folder);
  std::string content;
  return path && ReadSmallFile(fsys::path(*path) / kMarkerFile, content) && content == kProductMarker;
}

const ManifestRules& WindowsManifestRules() {
  static const ManifestRules rules{u'\\', {"nxdesk.exe", "nxuninstall.exe", "folvane.marker"}};
  return rules;
}

const ManifestRules& ManifestRulesHere() {
  static const ManifestRules rules{u'/', {kAppProgram, kUninstallProgram, kMarkerFile}};
  return rules;
}

// Expects the marker text, then one entry per line. Entries are appended to `out` as they pass, so
// after a false result `out` may hold part of the list.
bool ParseInstallManifest(std::string_view bytes, const ManifestRules& rules, std::vector<wstring>& out) {
  if (bytes.size() < kProductMarker.size() || bytes.substr(0, kProductMarker.size()) != kProductMarker) return false;
  auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '/';
  };
  std::set<wstring> seen;
  size_t pos = kProductMarker.size();
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    // The last line needs its line feed too, so a list cut off in mid-entry is refused.
    if (end == std::string_view::npos) return false;
    std::string_view entry = bytes.substr(pos, end - pos);
    pos = end + 1;
    // Testing for an empty entry first makes front() and back() valid. The rest keeps entries
    // relative, without empty or parent steps.
    if (entry.empty() || entry.front() == '/' || entry.back() == '/' ||
        entry.find("..") != std::string_view::npos || entry.find("//") != std::string_view::npos ||
        !std::all_of(entry.begin(), entry.end(), allowed))
      return false;
    wstring wide;
    for (char c : entry) wide.push_back(c == '/' ? rules.separator : static_cast<char16_t>(c));
    // Compares folded names: A.txt and a.txt count as one file listed twice, which fails the
    // manifest.
    if (!seen.insert(FoldCase(wide)).second) return false;
    out.push_back(std::move(wide));
  }
  // `seen` holds folded names but the required ones are looked up as they stand, so they must be
  // in lower case. A listed NXDESK.EXE satisfies nxdesk.exe.
  return std::all_of(rules.required.begin(), rules.required.end(), [&](std::string_view name) {
    return seen.count(nxdesk::Utf8ToWide(name)) != 0;
  });
}

bool ReadInstallManifest(wstring_view folder, std::vector<wstring>& out) {
  std::optional<std::string> path = ToUtf8Path(folder);
  std::string bytes;
  return path && ReadSmallFile(fsys::path(*path) / kManifestFile, bytes) &&
         ParseInstallManifest(bytes, ManifestRulesHere(), out);
}

// ---- Registration --------------------------------------------------------

UninstallRegistration MakeUninstallRegistration() {
  UninstallRegistration reg;
  reg.key = wstring(kUninstallKey);
  // Without a registry place `store` stays null, which ReadRegisteredInstallLocation reads as
  // nothing registered.
  if (std::optional<fsys::path> hive = SetupPlace(Place::kRegistry)) {
    nxdesk::reg::FileRegistry::Options options;
    options.machine_folder = *hive;
    options.user_folder = *hive / "user";
    reg.store = std::make_shared<nxdesk::reg::FileRegistry>(options);
  }
  reg.desktop_folder = GetShellFolderPath(kCsidlCommonDesktop);
  wstring programs = GetShellFolderPath(kCsidlCommonPrograms);
  if (!programs.empty()) reg.programs_folder = JoinPath(programs, u"Folvane");
  return reg;
}

wstring ReadRegisteredInstallLocation(const UninstallRegistration& reg) {
  if (!reg.store) return {};
  nxdesk::reg::RegKey key;
  if (nxdesk::reg::RegKey::Open(*reg.store, reg.root, reg.key, nxdesk::reg::kKeyQueryValue, key) !=
      nxdesk::reg::kSuccess)
    return {};
  nxdesk::reg::Value value;
  if (key.QueryValue(u"InstallLocation", value) != nxdesk::reg::kSuccess) return {};
  // REG_SZ only, and it must fit 520 bytes with its terminator.
  if (value.type != nxdesk::reg::ValueType::kSz || value.DataSize() > 520) return {};
  // Cuts at the first NUL; without one, find returns npos and the whole text is kept.
  wstring text = value.text.substr(0, value.text.find(u'\0'));
  // The stored value passes the same gate as a typed path, so a location outside the root counts
  // as none.
  return NormalizeInstallPath(text);
}

// `folder` must already be in normalized form: the last comparison is exact, and a trailing slash
// alone makes it fail.
bool IsRegisteredInstallDir(wstring_view folder, const UninstallRegistration& reg) {
  wstring registered = ReadRegisteredInstallLocation(reg);
  return !registered.empty() && !NormalizeInstallPath(folder).empty() && HasProductMarker(folder) &&
         registered == folder;
}

// ---- Running application -------------------------------------------------

std::vector<ProcessImage> ListAppProcesses() {
  std::vector<ProcessImage> found;
  DIR* proc = ::opendir("/proc");
  // One entry of unknown path makes IsAppRunningFrom answer true for every folder.
  if (!proc) return {ProcessImage{}};  // nothing can be proved
  while (dirent* entry = ::readdir(proc)) {
    std::string_view name = entry->d_name;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::string base = "/proc/" + std::string(name);
    // Files of /proc report no size: read what comes.
    char name_buffer[64];
    Fd comm_fd(::open((base + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    ssize_t got = comm_fd ? ::read(comm_fd.get(), name_buffer, sizeof name_buffer) : -1;
    if (got <= 0) continue;  // gone meanwhile
    std::string comm(name_buffer, static_cast<size_t>(got));
    if (comm.back() == '\n') comm.pop_back();
    // Linux keeps at most 15 bytes of this name, so a longer kAppProgram would never match.
    if (comm != kAppProgram) continue;
    char link[4096];
    ssize_t n = ::readlink((base + "/exe").c_str(), link, sizeof link);
    // Other errors, such as a refusal to read another user's process, fall through and leave the
    // entry with an unknown path.
    if (n < 0 && errno == ENOENT) continue;  // ended meanwhile
    ProcessImage image;
    // readlink cuts a long path without saying so; a full buffer may be such a cut, and the path
    // then stays unknown.
    if (n > 0 && static_cast<size_t>(n) < sizeof link) {
      image.known = true;
      image.path.assign(link, static_cast<size_t>(n));
      // A program file replaced while it runs still names its old path.
      constexpr std::string_view kDeleted = " (deleted)";
      if (image.path.ends_with(kDeleted)) image.path.resize(image.path.size() - kDeleted.size());
    }
    found.push_back(std::move(image));
  }
  ::closedir(proc);
  return found;
}

bool IsAppRunningFrom(const std::string& target, const std::vector<ProcessImage>& processes) {
  return std::any_of(processes.begin(), processes.end(),
                     [&](const ProcessImage& p) { return !p.known || p.path == target; });
}

// A folder that cannot be converted counts as in use. Pass a normalized one, because the paths
// from /proc have no doubled slashes and are compared exactly.
bool IsAppRunningFrom(wstring_view folder) {
  std::optional<std::string> path = ToUtf8Path(folder);
  if (!path) return true;
  return IsAppRunningFrom(*path + "/" + std::string(kAppProgram), ListAppProcesses());
}

// ---- Temporary work folders ----------------------------------------------

namespace {

std::string NewGuidText() {
  unsigned char b[16];
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return {};
  // Sets the version and variant bits of a random (version 4) GUID: 0xAB becomes 0x4B here, and
  // 0xFF becomes 0xBF in the next line.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // The text has 38 characters: 32 digits, 4 hyphens and 2 braces, plus the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// A folder others may change is no place for work done with our rights.
bool IsSafeParent(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  // A folder that group or others can write to passes only with the sticky bit, as in mode 1777,
  // which stops users from renaming or deleting entries they do not own. Mode 0775 is refused.
  return !(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX);
}

}  // namespace

// Returns the new folder's path, or empty text. RemoveTempWorkDir accepts only names with
// kInstallPrefix or kUninstallPrefix, so `prefix` must begin with one of them.
wstring CreateTempWorkDir(std::string_view prefix) {
  std::optional<fsys::path> temp = SetupPlace(Place::kTemp);
  if (!temp) return {};
  Fd parent = fs::OpenFolder(temp->string());
  if (!parent || !IsSafeParent(parent.get())) return {};
  std::string guid = NewGuidText();
  if (guid.empty()) return {};
  std::string name = std::string(prefix) + guid;
  // mkdirat fails if the name exists, so a folder made by someone else is never taken over.
  if (::mkdirat(parent.get(), name.c_str(), 0700) != 0) return {};
  Fd folder(fs::OpenBeneath(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  bool written = false;
  if (folder) {
    Fd marker(fs::OpenBeneath(folder.get(), std::string(kTempMarkerFile), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                              0600));
    written = marker && nxdesk::sys::WriteAll(marker.get(), kProductMarker).has_value();
    // Closed by hand because close can report a late write error; release() keeps the destructor
    // from closing the descriptor again.
    if (marker && ::close(marker.release()) != 0) written = false;
  }
  if (!written) {
    // Without its marker the folder could never be removed again.
    if (folder) ::unlinkat(folder.get(), std::string(kTempMarkerFile).c_str(), 0);
    ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
    return {};
  }
  return nxdesk::Utf8ToWide((*temp / name).string());
}

// Gives no result: each failed check returns quietly and leaves the folder in place.
void RemoveTempWorkDir(wstring_view folder, bool schedule_self) {
  std::optional<fsys::path> root = SetupRoot();
  std::optional<std::string> text = ToUtf8Path(folder);
  if (!root || !text || text->empty()) return;
  fsys::path temp = *root / "tmp";
  // Resolves parent steps in the text, so /r/tmp/../x has the parent /r and fails the comparison
  // with /r/tmp below.
  fsys::path path = fsys::path(*text).lexically_normal();
  // A path ending in a slash has no filename; its parent_path is the same folder without the
  // slash.
  if (!path.has_filename()) path = path.parent_path();
  if (path.parent_path() != temp) return;
  std::string name = path.filename().string();
  if (!name.starts_with(kInstallPrefix) && !name.starts_with(kUninstallPrefix)) return;
  Fd parent = fs::OpenFolder(temp.string());
  if (!parent) return;
  Fd work(fs::OpenBeneath(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  struct stat st;
  if (!work || ::fstat(work.get(), &st) != 0 || st.st_uid != ::geteuid()) return;
  // Any doubt about the marker (not only its absence) leaves the folder.
  if (::fstatat(work.get(), std::string(kTempMarkerFile).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode))
    return;
  // The uninstaller's own program goes last; a running program's file can
  // be unlinked here, so nothing waits for a restart.
  (void)schedule_self;
  fs::RemoveTreeContents(work.get());
  work.reset();
  ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
}

// ---- Pre-check -----------------------------------------------------------

bool PrecheckTargetFiles(wstring_view folder, const std::vector<wstring>& entries) {
  // Changes nothing on disk and stops at the first entry that fails; an empty list passes.
  for (const wstring& entry : entries) {
    wstring full = JoinPath(folder, entry);
    // Repeats the gate for the joined path, so links in an entry's own subfolders and the
    // 240-character limit count as well.
    if (NormalizeInstallPath(full).empty()) return false;
    std::optional<std::string> path = ToUtf8Path(full);
    if (!path) return false;
    struct stat st;
    if (::lstat(path->c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return false;
    }
    // The mode is tested as well because root can open a file for writing that has no write bit.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return false;
    // A running program refuses to open for writing (ETXTBSY); a file under
    // another process's lock refuses the lock.
    Fd fd(::open(path->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // The lock ends when `fd` closes at the end of this pass, so it shows only that the file is
    // free now.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    std::string parent = fsys::path(*path).parent_path().string();
    // Replacing a file needs write and search rights on its folder; AT_EACCESS tests the effective
    // user, whose rights the later file calls use.
    if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  }
  return true;
}

}  // namespace nxsetup
