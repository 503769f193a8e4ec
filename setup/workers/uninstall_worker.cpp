#include "workers/uninstall_worker.h"

#include <cerrno>
#include <functional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nx/beneath.h"
#include "workers/install_worker.h"

namespace nxsetup {

namespace {

using fs::Fd;

// Opens the folder part of parts (all but the last) beneath folder.
// missing is set when a level does not exist: then nothing below it does.
Fd OpenParent(int folder, const std::vector<std::string>& parts, bool& missing) {
  missing = false;
  Fd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  for (size_t i = 0; i + 1 < parts.size() && current; ++i) {
    current = Fd(fs::OpenBeneath(current.get(), parts[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!current && (errno == ENOENT || errno == ENOTDIR)) {
      missing = errno == ENOENT;
      return {};
    }
  }
  return current;
}

// Deletes a file of a folder given by its path ("" and a missing folder
// count as nothing to delete).
bool DeleteShortcut(const wstring& folder) {
  if (folder.empty()) return true;
  std::optional<std::string> path = ToUtf8Path(folder);
  if (!path) return false;
  Fd fd = fs::OpenFolder(*path);
  if (!fd) return errno == ENOENT;
  std::optional<std::string> name = ToUtf8Path(kShortcutName);
  return ::unlinkat(fd.get(), name->c_str(), 0) == 0 || errno == ENOENT;
}

void RemoveFolderBeneath(int folder, const wstring& relative) {
  std::vector<std::string> parts;
  if (!EntryComponents(relative, parts)) return;
  bool missing = false;
  Fd parent = OpenParent(folder, parts, missing);
  if (parent) ::unlinkat(parent.get(), parts.back().c_str(), AT_REMOVEDIR);
}

// The parent path of a folder given by its path, and its last name.
bool SplitLast(const wstring& path, std::string& parent, std::string& name) {
  std::optional<std::string> text = ToUtf8Path(path);
  if (!text) return false;
  size_t cut = text->find_last_of('/');
  if (cut == std::string::npos || cut == 0) return false;
  parent = text->substr(0, cut);
  name = text->substr(cut + 1);
  return fs::IsPlainComponent(name);
}

}  // namespace

bool DeleteEntryBeneath(int folder, wstring_view entry) {
  std::vector<std::string> parts;
  if (!EntryComponents(entry, parts)) return false;
  bool missing = false;
  Fd parent = OpenParent(folder, parts, missing);
  if (!parent) return missing;
  struct stat st;
  if (::fstatat(parent.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;  // never a folder through a file's name
  return ::unlinkat(parent.get(), parts.back().c_str(), 0) == 0 || errno == ENOENT;
}

int UninstallFiles(wstring_view install_folder, const UninstallRegistration& reg, NX::NXIProgress* progress) {
  namespace reg_ns = nxdesk::reg;
  // Checks first: none of them changes anything.
  wstring folder = NormalizeInstallPath(install_folder);
  if (folder.empty() || !IsRegisteredInstallDir(folder, reg) || IsAppRunningFrom(folder)) return 1;
  std::vector<wstring> entries;
  if (!ReadInstallManifest(folder, entries)) return 1;
  std::vector<wstring> all = entries;
  all.push_back(nxdesk::Utf8ToWide(kManifestFile));
  if (!PrecheckTargetFiles(folder, all)) return 1;
  reg_ns::RegKey key;
  if (!reg.store ||
      reg_ns::RegKey::Open(*reg.store, reg.root, reg.key, reg_ns::kKeySetValue | reg_ns::kDelete, key) !=
          reg_ns::kSuccess)
    return 1;
  key.Close();
  Fd install(OpenBelowRoot(folder, false));
  if (!install) return 1;

  if (!DeleteShortcut(reg.desktop_folder) || !DeleteShortcut(reg.programs_folder)) return 1;

  // Deepest folders first: in descending order a folder comes before every
  // folder that is a prefix of it.
  std::set<wstring, std::greater<>> folders;
  const size_t n = entries.size();
  const wstring marker = nxdesk::Utf8ToWide(kMarkerFile);
  std::vector<wstring> markers;
  for (size_t i = 0; i < n; ++i) {
    const wstring& entry = entries[i];
    // The marker goes last in any spelling, as the manifest's own case-blind
    // rules accept it: the folder stays recognisable until the end.
    if (EqualNoCase(entry, marker)) {
      markers.push_back(entry);
      continue;
    }
    if (!DeleteEntryBeneath(install.get(), entry)) return 1;
    for (size_t cut = entry.find_last_of(u'/'); cut != wstring::npos && cut > 0;
         cut = entry.find_last_of(u'/', cut - 1))
      folders.insert(entry.substr(0, cut));
    if (progress) progress->Progress(static_cast<int>(90 * (i + 1) / n));
  }
  if (std::find(markers.begin(), markers.end(), marker) == markers.end()) markers.push_back(marker);
  for (const wstring& m : markers)
    if (!DeleteEntryBeneath(install.get(), m)) return 1;
  if (!DeleteEntryBeneath(install.get(), nxdesk::Utf8ToWide(kManifestFile))) return 1;

  for (const wstring& f : folders) RemoveFolderBeneath(install.get(), f);
  std::string parent, name;
  if (!reg.programs_folder.empty() && SplitLast(reg.programs_folder, parent, name)) {
    Fd fd = fs::OpenFolder(parent);
    if (fd) ::unlinkat(fd.get(), name.c_str(), AT_REMOVEDIR);
  }
  if (reg.store->DeleteKey(reg.root, reg_ns::View::k64, reg.key) != reg_ns::kSuccess) return 1;
  install.reset();
  if (SplitLast(folder, parent, name)) {
    Fd fd = fs::OpenFolder(parent);
    if (fd) ::unlinkat(fd.get(), name.c_str(), AT_REMOVEDIR);
  }
  if (progress) progress->Progress(100);
  return 0;
}

}  // namespace nxsetup
