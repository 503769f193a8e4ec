#pragma once

// The install worker: checks the payload and the target, copies every file
// the payload's manifest lists, creates the two shortcuts, registers the
// uninstall entry. The same run serves a first installation and an update
// in place; nothing is deleted and nothing is rolled back on failure, but
// every check comes before the first change.

#include <string_view>

#include "common/setup_rules.h"

// Reports of the install task; both only post to the window, so they may
// be called from any thread.
class IProgress {
 public:
  virtual void Progress(int percent) = 0;
  virtual void Finish(bool success) = 0;

 protected:
  ~IProgress() = default;
};

namespace nxsetup {

inline constexpr std::u16string_view kShortcutName = u"Folvane.desktop";
inline constexpr std::u16string_view kDisplayVersion = u"1.0.22.0";

// progress may be null. payload is the folder holding the manifest and
// marker; install_folder the user's choice (normalised here).
bool InstallFiles(IProgress* progress, const UninstallRegistration& reg, wstring_view payload,
                  wstring_view install_folder);

// A desktop entry that starts target (its Exec quoted by the Desktop Entry
// rules), written whole or not at all.
bool CreateShortcut(wstring_view target, wstring_view shortcut_path);

// The desktop entry's text for target; empty for a path it cannot carry
// (a control character would start a new key).
std::string ShortcutText(std::string_view target);

// The nine values of the uninstall entry.
bool WriteUninstallRegistry(wstring_view install_folder, const UninstallRegistration& reg);

}  // namespace nxsetup
