#pragma once

// Descriptor-relative file operations for code that writes or deletes in
// folders another account may be able to change: every step opens one name
// beneath a folder descriptor and never follows a symbolic link, so a link
// planted after a check cannot redirect the write or the removal.

#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "platform/files.h"

namespace nxsetup::fs {

using Fd = nxdesk::sys::UniqueFd;

// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS (glibc has no wrapper).
// Returns -1 with errno set on failure.
int OpenBeneath(int dirfd, const std::string& relative, int flags, mode_t mode = 0);

// True for a name that is usable as one path component: not empty, not "."
// or "..", and without "/" or a NUL.
bool IsPlainComponent(std::string_view name);

// Splits a relative path at "/" (and "\" when both_separators) into its
// components; false when any component is not plain.
bool SplitComponents(std::string_view path, bool both_separators, std::vector<std::string>& out);

// Opens a folder (O_DIRECTORY | O_NOFOLLOW on its last component; earlier
// components of this caller-given path may be links).
Fd OpenFolder(const std::string& path);

// Walks components beneath dirfd, opening each folder without following a
// link; with create, missing folders are made with mode first.
Fd OpenFolderBeneath(int dirfd, const std::vector<std::string>& components, bool create, mode_t mode);

// A new file ".<stem>-<random>" in folder, 0600, opened for writing with
// O_EXCL beneath the folder; its name in name.
Fd CreateTempBeneath(int folder, std::string_view stem, std::string& name);

// Writes the file name of folder whole or not at all: a fresh temporary
// file is filled by fill, given mode, synced and renamed over name, so a
// link or a hard link of that name is replaced, never written through, and
// a failure leaves nothing behind.
bool ReplaceBeneath(int folder, const std::string& name, mode_t mode, const std::function<bool(int fd)>& fill);

// Copies the rest of from into to (kernel copy where the file systems
// allow it, else through a buffer); false on a read or write error.
bool CopyFileData(int from, int to);

// Removes the tree below the folder descriptor (not the folder itself):
// links are removed, never followed, and every sub-folder is opened with
// O_NOFOLLOW beneath its parent. Returns false when something stayed.
bool RemoveTreeContents(int dirfd);

// Removes the entry name of dirfd: a folder with its whole tree, anything
// else with unlinkat. A missing entry counts as removed.
bool RemoveEntry(int dirfd, const std::string& name);

}  // namespace nxsetup::fs
