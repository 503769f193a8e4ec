#pragma once

// The rules the installer and the uninstaller share: what an install
// folder is, how it is recognised as the product's (marker and manifest),
// where the uninstall entry lives, whether the application runs from a
// folder, the temporary work folders, and the check that every file to
// replace or delete can be. Nothing here shows a message: every failure is
// an empty string or false, and the caller chooses the text.
//
// This build simulates the machine below the setup root (nx/setup_root.h):
// an install folder outside it is invalid. The
// Windows forms of the path and manifest rules are kept as text functions
// beside the forms this build uses.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nx/setup_root.h"
#include "platform/registry.h"
#include "platform/wide_string.h"

namespace nxsetup {

using nxdesk::wstring;
using nxdesk::wstring_view;

// The 19 bytes of the product marker: the content of folvane.marker and of
// .nxpdf-temp, and the first line of install-manifest.txt.
inline constexpr std::string_view kProductMarker = "FOLVANE_PRODUCT_V1\n";
inline constexpr std::string_view kMarkerFile = "folvane.marker";
inline constexpr std::string_view kManifestFile = "install-manifest.txt";
inline constexpr std::string_view kTempMarkerFile = ".nxpdf-temp";
inline constexpr std::string_view kAppProgram = "nxdesk";
inline constexpr std::string_view kUninstallProgram = "nxuninstall";
inline constexpr std::string_view kInstallPrefix = "NXPdfInstall-";
inline constexpr std::string_view kUninstallPrefix = "NXPdfUninstall-";
inline constexpr std::string_view kProductFolder = "NXPdf";
inline constexpr std::uintmax_t kSmallFileLimit = 65536;
inline constexpr std::u16string_view kUninstallKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5E2A9C41-7D3B-4F08-A6E1-0C94B28D7F15}";

// ---- The simulated machine ----------------------------------------------

// The shell folder numbers the setup programs ask for.
inline constexpr int kCsidlCommonPrograms = 23;
inline constexpr int kCsidlCommonDesktop = 25;
inline constexpr int kCsidlProgramFiles = 38;
// The folder of a shell folder number, empty when it has none here.
wstring GetShellFolderPath(int csidl);
// The proposed install folder: program files and "NXPdf".
wstring DefaultInstallFolder();

// ---- Install paths -------------------------------------------------------

// The Windows rules as text: lengths 4..240, "X:\", no <>"|?*, no ':' after
// the drive, no "..", the full path's separators and "." steps resolved,
// trailing '\' cut, no drive root, no trailing '.' or ' ', and no existing
// reparse point on the way (is_reparse_point answers for a path).
wstring NormalizeInstallPathWindows(wstring_view path,
                                    const std::function<bool(wstring_view)>& is_reparse_point);

// This build's rules: an absolute path of 4..240 units, no <>"|?*, '\' or
// NUL, no "..", "//" and "." steps resolved, trailing '/' cut, strictly
// below the setup root, its last character not '.' or ' ', and no symbolic
// link from the folder up to the root. ':' is an ordinary character here.
wstring NormalizeInstallPath(wstring_view path);

// ---- Marker and manifest -------------------------------------------------

// The whole content of a regular file of at most 64 KiB.
bool ReadSmallFile(const std::filesystem::path& path, std::string& out);
bool HasProductMarker(wstring_view folder);

struct ManifestRules {
  char16_t separator;                     // what '/' becomes in the entries
  std::vector<std::string_view> required;  // lower-case names that must be listed
};
// Windows: '\' and nxdesk.exe, nxuninstall.exe, folvane.marker; this build:
// '/' and the program names without ".exe".
const ManifestRules& WindowsManifestRules();
const ManifestRules& ManifestRulesHere();

// Checks the manifest bytes and appends its entries (also those read before
// a failure; callers ignore the list then).
bool ParseInstallManifest(std::string_view bytes, const ManifestRules& rules, std::vector<wstring>& out);
bool ReadInstallManifest(wstring_view folder, std::vector<wstring>& out);

// ASCII-only case folding, as the setup rules compare.
wstring FoldCase(wstring_view text);
bool EqualNoCase(wstring_view a, wstring_view b);

// ---- Registration --------------------------------------------------------

struct UninstallRegistration {
  std::shared_ptr<nxdesk::reg::Registry> store;  // null without a setup root
  nxdesk::reg::Root root = nxdesk::reg::Root::kLocalMachine;
  wstring key;
  wstring desktop_folder;   // empty when unknown
  wstring programs_folder;  // the programs folder and "Folvane"
};

// A fresh record over the machine hive below the setup root.
UninstallRegistration MakeUninstallRegistration();

// InstallLocation as REG_SZ of at most 259 units, normalised; else empty.
wstring ReadRegisteredInstallLocation(const UninstallRegistration& reg);
// The folder is the registered one (compared exactly: names differ by case
// here) and holds the marker.
bool IsRegisteredInstallDir(wstring_view folder, const UninstallRegistration& reg);

// ---- Running application -------------------------------------------------

struct ProcessImage {
  bool known = false;     // false: the program file could not be read
  std::string path;       // /proc/PID/exe, without a " (deleted)" suffix
};
// True unless it is certain that no process of the application's name runs
// the folder's nxdesk: a process whose program cannot be read counts.
bool IsAppRunningFrom(wstring_view folder);
bool IsAppRunningFrom(const std::string& target, const std::vector<ProcessImage>& processes);
// Every process named like the application (its comm), with its image.
std::vector<ProcessImage> ListAppProcesses();

// ---- Temporary work folders ----------------------------------------------

// A fresh 0700 folder "<prefix>{GUID}" in the temporary path holding
// .nxpdf-temp; empty when the temporary path is unsafe (writable by others
// without the sticky bit, or owned by another account) or anything fails.
wstring CreateTempWorkDir(std::string_view prefix);
// Removes the folder only when it is provably a work folder: in the
// temporary path, with a prefix, holding .nxpdf-temp, a real folder of
// ours. Links inside are removed, never followed. schedule_self (the
// uninstaller's own folder) removes the same: a running program's file
// can be unlinked here.
void RemoveTempWorkDir(wstring_view folder, bool schedule_self);

// ---- Pre-check -----------------------------------------------------------

// Every entry's file below folder is missing, or a regular file (not a
// link, not read-only) that opens for writing now (not a running program,
// not under another process's lock) in a folder we may change.
bool PrecheckTargetFiles(wstring_view folder, const std::vector<wstring>& entries);

// ---- Helpers shared by the workers ---------------------------------------

// UTF-8 form of a path, nullopt for text that is not valid UTF-16.
std::optional<std::string> ToUtf8Path(wstring_view text);
// folder "/" entry, both as this build writes them.
wstring JoinPath(wstring_view folder, wstring_view entry);
// The components of a relative entry ("a/b" gives a and b); false for an
// entry with an empty, "." or ".." component.
bool EntryComponents(wstring_view entry, std::vector<std::string>& out);
// Opens a normalised folder below the setup root level by level without
// following a link (making missing levels 0755 with create); -1 on failure.
int OpenBelowRoot(wstring_view folder, bool create);

}  // namespace nxsetup
