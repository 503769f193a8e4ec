#pragma once

// The folders the application reads and writes by role. KnownFolders is a
// plain value: the program reads it once from the environment, tests build
// one pointing into a temporary tree.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nxdesk::sys {

struct KnownFolders {
  std::filesystem::path home;       // $HOME, else the account's home folder
  std::filesystem::path temporary;  // $TMPDIR, else /tmp
  std::filesystem::path config;     // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path data;       // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path desktop;    // XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
  std::filesystem::path program;    // the folder of the running program file
};

// A variable of the environment, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Only absolute values count, as the base directory rules ask; a relative
// or empty one falls back to the default. user-dirs.dirs
// ($XDG_CONFIG_HOME/user-dirs.dirs) is read as text, never run by a shell:
// a line XDG_DESKTOP_DIR="$HOME/..." or XDG_DESKTOP_DIR="/..." counts.
KnownFolders LoadKnownFolders(const EnvironmentLookup& environment);
KnownFolders LoadKnownFolders();  // from this process's environment

// The desktop folder named in the text of a user-dirs.dirs file; nullopt
// when none is.
std::optional<std::filesystem::path> ParseDesktopDir(std::string_view user_dirs,
                                                     const std::filesystem::path& home);

}  // namespace nxdesk::sys
