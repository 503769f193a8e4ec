/*
 * Works out the folders in order of dependence: home comes first because the defaults for config,
 * data and desktop are built from it, and config comes before the desktop because user-dirs.dirs
 * lies in it. The environment is reached through a lookup function, so the same steps run on the
 * real variables or on ones a test supplies.
 */
#include "platform/known_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace nxdesk::sys {

namespace {

std::optional<std::filesystem::path> AbsoluteVariable(const EnvironmentLookup& environment,
                                                      std::string_view name) {
  std::optional<std::string> value = environment(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

std::filesystem::path AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    // pw_dir points into buffer; building the returned path copies it before buffer is destroyed.
    return found->pw_dir;
  }
  return "/";
}

}  // namespace

// Goes through the text line by line and keeps the last usable entry, so a later line overrides an
// earlier one. With home /home/u, the value "$HOME/Desk" gives /home/u/Desk.
std::optional<std::filesystem::path> ParseDesktopDir(std::string_view user_dirs,
                                                     const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  while (!user_dirs.empty()) {
    std::size_t end = user_dirs.find('\n');
    std::string_view line = user_dirs.substr(0, end);
    // A last line without a newline takes all the rest. Adding 1 to npos would wrap to 0, remove
    // nothing and loop forever.
    user_dirs.remove_prefix(end == std::string_view::npos ? user_dirs.size() : end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    std::size_t close = line.find('"');
    if (close == std::string_view::npos) continue;
    std::string_view value = line.substr(0, close);
    // Only the two forms the format allows; anything else (other
    // variables, command substitution) is not expanded.
    if (value == "$HOME" || value == "$HOME/") {
      found = home;
    } else if (value.starts_with("$HOME/")) {
      // The six characters skipped include the slash: operator/ would discard home if its right
      // side were absolute.
      found = home / std::string(value.substr(6));
    } else if (value.starts_with("/")) {
      found = std::filesystem::path(std::string(value));
    }
  }
  return found;
}

KnownFolders LoadKnownFolders(const EnvironmentLookup& environment) {
  KnownFolders folders;
  // value_or evaluates its argument first, so the account is looked up even when HOME is set.
  folders.home = AbsoluteVariable(environment, "HOME").value_or(AccountHome());
  folders.temporary = AbsoluteVariable(environment, "TMPDIR").value_or("/tmp");
  folders.config =
      AbsoluteVariable(environment, "XDG_CONFIG_HOME").value_or(folders.home / ".config");
  folders.data =
      AbsoluteVariable(environment, "XDG_DATA_HOME").value_or(folders.home / ".local" / "share");
  // Stays in force when user-dirs.dirs cannot be read, is too large or names no usable folder.
  folders.desktop = folders.home / "Desktop";
  // The file is small; a larger one is not a user-dirs file.
  if (auto text = ReadWholeFile(folders.config / "user-dirs.dirs", 64 * 1024)) {
    if (auto desktop = ParseDesktopDir(*text, folders.home)) folders.desktop = *desktop;
  }
  if (auto program = OwnExecutablePath()) folders.program = program->parent_path();
  return folders;
}

KnownFolders LoadKnownFolders() {
  return LoadKnownFolders([](std::string_view name) -> std::optional<std::string> {
    // A string_view need not end in a null character, which getenv requires, hence the temporary
    // string.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace nxdesk::sys
