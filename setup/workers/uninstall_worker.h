#pragma once

// The uninstall worker: removes the two shortcuts, every file the install
// folder's manifest lists, the marker and the manifest (last, so that a
// partial removal stays recognisable and can be run again), the folders
// that held them, the uninstall entry and the install folder. A user's own
// files keep their folders. Every deletion is made relative to a folder
// descriptor opened without following links, so a link planted after the
// checks removes at most the link itself.

#include <string>
#include <vector>

#include "common/setup_rules.h"

namespace NX {

// Reports of the uninstall task; both only post to the window.
class NXIProgress {
 public:
  virtual void Progress(int percent) = 0;
  virtual void Finish(bool success) = 0;

 protected:
  ~NXIProgress() = default;
};

}  // namespace NX

namespace nxsetup {

// 0 when the product is gone (the registry key included), 1 otherwise.
// progress may be null.
int UninstallFiles(wstring_view install_folder, const UninstallRegistration& reg, NX::NXIProgress* progress);

// Deletes the file entry (a relative path) below the folder descriptor:
// true when it is gone or was never there. A link on the way fails; a link
// as the entry itself is removed, its target untouched.
bool DeleteEntryBeneath(int folder, wstring_view entry);

}  // namespace nxsetup
