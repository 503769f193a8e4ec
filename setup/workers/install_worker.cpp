/*
 * Installs a payload folder into a target folder in two phases. InstallFiles first checks the
 * target, the registered location, the manifest, each payload file and the free space; only then
 * does it open the target for writing, copy file by file, create the shortcuts and write the
 * uninstall entry. Payload and target are each held by a folder descriptor, and files are reached
 * beneath it. A failure returns false at once, so the order of the steps decides what a stopped
 * run leaves behind.
 */
#include "workers/install_worker.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "nx/beneath.h"
#include "nx/utility.h"

namespace nxsetup {

namespace {

using fs::Fd;

// A payload file, opened beneath the payload folder without following a
// link; -1 when it is not a regular file there.
Fd OpenPayloadFile(int payload, const wstring& entry, struct stat& st) {
  std::vector<std::string> parts;
  // An entry that does not split into components yields an empty Fd, the same result as a file
  // that cannot be opened.
  if (!EntryComponents(entry, parts)) return {};
  std::string relative;
  for (const std::string& p : parts) relative += (relative.empty() ? "" : "/") + p;
  Fd fd(fs::OpenBeneath(payload, relative, O_RDONLY | O_NOFOLLOW));
  // The type is read from the open descriptor, so the file that was checked is the one the caller
  // reads; st also gives the caller size and mode.
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return fd;
}

// The target must be new, empty, or an earlier installation of ours.
bool TargetIsOurs(const wstring& target) {
  std::optional<std::string> path = ToUtf8Path(target);
  if (!path) return false;
  struct stat st;
  // lstat looks at a link itself, not at what it points to. Only ENOENT counts as a new target;
  // another error, such as a denied search, refuses it.
  if (::lstat(path->c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = ::opendir(path->c_str());
    if (!dir) return false;
    bool empty = true;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before the loop and read before closedir can change it.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name != "." && name != "..") {
        empty = false;
        break;
      }
    }
    bool read_ok = errno == 0;
    ::closedir(dir);
    if (!read_ok) return false;
    // A folder with content passes only with the product marker, so a user's own folder is not
    // mixed with installed files.
    return empty || HasProductMarker(target);
  }
  return st.st_size == 0 || HasProductMarker(target);
}

// Free space where the target is, or where it will be made.
bool EnoughSpace(const std::string& target, uint64_t needed) {
  // Climbs to the nearest existing ancestor: for /opt/a/b with only /opt present it tries
  // /opt/a/b, /opt/a and then /opt. Errors other than ENOENT end the search.
  std::string probe = target;
  struct statvfs vfs;
  while (::statvfs(probe.c_str(), &vfs) != 0) {
    if (errno != ENOENT || probe.size() <= 1) return false;
    probe.erase(probe.find_last_of('/'));
    // Erasing from the only slash of "/opt" leaves an empty string, which stands for the root.
    if (probe.empty()) probe = "/";
  }
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The cast comes
  // before the product so that it is computed in 64 bits.
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize >= needed;
}

}  // namespace

std::string ShortcutText(std::string_view target) {
  // For /opt/app/prog this is /opt/app.
  std::string_view folder = target.substr(0, target.find_last_of('/'));
  return NX::DesktopEntryText(target, {}, target, "Folvane", folder);
}

bool CreateShortcut(wstring_view target, wstring_view shortcut_path) {
  std::optional<std::string> program = ToUtf8Path(target);
  std::optional<std::string> shortcut = ToUtf8Path(shortcut_path);
  if (!program || !shortcut || shortcut->find('/') == std::string::npos) return false;
  std::string text = ShortcutText(*program);
  if (text.empty()) return false;
  size_t cut = shortcut->find_last_of('/');
  // With the slash at 0 the substring would be empty, so the root is named outright.
  Fd folder = fs::OpenFolder(cut == 0 ? "/" : shortcut->substr(0, cut));
  std::string name = shortcut->substr(cut + 1);
  if (!folder || !fs::IsPlainComponent(name)) return false;
  return fs::ReplaceBeneath(folder.get(), name, 0644,
                     [&](int fd) { return nxdesk::sys::WriteAll(fd, text).has_value(); });
}

bool WriteUninstallRegistry(wstring_view install_folder, const UninstallRegistration& reg) {
  namespace reg_ns = nxdesk::reg;
  if (!reg.store) return false;
  reg_ns::RegKey key;
  // The key is opened for setting values only. They are written one by one, and a failure midway
  // leaves the earlier ones in place.
  if (reg_ns::RegKey::Create(*reg.store, reg.root, reg.key, reg_ns::kKeySetValue, key) != reg_ns::kSuccess)
    return false;
  wstring folder(install_folder);
  // The quotes keep a folder with a space in one argument; the quiet form adds its switch after
  // the closing quote.
  wstring uninstall = u"\"" + JoinPath(folder, nxdesk::Utf8ToWide(kUninstallProgram)) + u"\"";
  const std::pair<std::u16string_view, wstring> texts[] = {
      {u"DisplayName", u"Folvane"},
      {u"DisplayVersion", wstring(kDisplayVersion)},
      {u"Publisher", u"Marlowind"},
      {u"InstallLocation", folder},
      {u"DisplayIcon", u"\"" + JoinPath(folder, nxdesk::Utf8ToWide(kAppProgram)) + u"\""},
      {u"UninstallString", uninstall},
      {u"QuietUninstallString", uninstall + u" -silence"},
  };
  for (const auto& [name, text] : texts)
    if (key.SetValue(name, reg_ns::Value::Sz(text)) != reg_ns::kSuccess) return false;
  for (std::u16string_view name : {std::u16string_view(u"NoModify"), std::u16string_view(u"NoRepair")})
    if (key.SetValue(name, reg_ns::Value::Dword(1)) != reg_ns::kSuccess) return false;
  return true;
}

bool InstallFiles(IProgress* progress, const UninstallRegistration& reg, wstring_view payload,
                  wstring_view install_folder) {
  // Checks first: none of them changes anything.
  wstring target = NormalizeInstallPath(install_folder);
  if (target.empty() || !HasProductMarker(payload) || IsAppRunningFrom(target)) return false;
  wstring registered = ReadRegisteredInstallLocation(reg);
  // One registered location at a time: no entry means a first installation, the same folder an
  // update, and another folder is refused.
  if (!registered.empty() && registered != target) return false;
  std::vector<wstring> files;
  if (!ReadInstallManifest(payload, files)) return false;
  if (!TargetIsOurs(target)) return false;
  // Appended so that the manifest itself is checked, counted and copied like its entries. Being
  // last, it is replaced only after all the files it lists.
  files.push_back(nxdesk::Utf8ToWide(kManifestFile));
  if (!PrecheckTargetFiles(target, files)) return false;

  // The payload is read through its folder's descriptor: nothing swapped in
  // above it or planted as a link inside it is followed.
  std::optional<std::string> payload_path = ToUtf8Path(payload);
  std::optional<std::string> target_path = ToUtf8Path(target);
  if (!payload_path || !target_path) return false;
  Fd payload_fd = fs::OpenFolder(*payload_path);
  if (!payload_fd) return false;
  // This pass opens every payload file once before the target is touched, so a missing or
  // non-regular one stops the run with nothing changed. An update needs the full sum free too, as
  // the files it replaces are not subtracted.
  uint64_t total = 0;
  for (const wstring& entry : files) {
    struct stat st;
    if (!OpenPayloadFile(payload_fd.get(), entry, st)) return false;
    total += static_cast<uint64_t>(st.st_size);
  }
  if (!EnoughSpace(*target_path, total)) return false;

  Fd target_fd(OpenBelowRoot(target, true));
  if (!target_fd) return false;
  const size_t n = files.size();
  for (size_t i = 0; i < n; ++i) {
    std::vector<std::string> parts;
    if (!EntryComponents(files[i], parts)) return false;
    // For a/b/c.txt the name is c.txt and parts keeps a and b, the folders to open or make below
    // the target.
    std::string name = parts.back();
    parts.pop_back();
    Fd folder = fs::OpenFolderBeneath(target_fd.get(), parts, true, 0755);
    struct stat st;
    // Opened again rather than kept from the first pass, so the number of open descriptors does
    // not grow with the manifest. st is filled anew for the mode below: 0664 & 0755 gives 0644,
    // and a set-user-ID bit is dropped.
    Fd source = OpenPayloadFile(payload_fd.get(), files[i], st);
    if (!folder || !source) return false;
    // The payload's permission bits are kept, less group and other write.
    if (!fs::ReplaceBeneath(folder.get(), name, st.st_mode & 0755, [&](int fd) { return fs::CopyFileData(source.get(), fd); }))
      return false;
    // Copying fills the bar to 85, the rest being shortcuts and registration: four files report
    // 21, 42, 63 and 85. n is at least 1 because of the appended manifest.
    if (progress) progress->Progress(static_cast<int>(85 * (i + 1) / n));
  }

  // Shortcuts: the programs folder is made; without a desktop the step
  // fails (and so does the installation, before it is registered).
  if (reg.desktop_folder.empty() || reg.programs_folder.empty()) return false;
  // Needed before the shortcuts, since CreateShortcut opens the folder it writes to but does not
  // make it.
  Fd programs(OpenBelowRoot(reg.programs_folder, true));
  if (!programs) return false;
  wstring app = JoinPath(target, nxdesk::Utf8ToWide(kAppProgram));
  if (!CreateShortcut(app, JoinPath(reg.desktop_folder, kShortcutName)) ||
      !CreateShortcut(app, JoinPath(reg.programs_folder, kShortcutName)))
    return false;
  if (!WriteUninstallRegistry(target, reg)) return false;
  if (progress) progress->Progress(100);
  return true;
}

}  // namespace nxsetup
