/*
 * Checks how a set of folder paths is worked out from environment values and from a user-dirs.dirs
 * file. The tests pass the environment in as a lookup built by FromMap, so the machine's own HOME
 * or XDG values do not stand in for the ones under test. A scratch folder serves as home, and
 * ParseDesktopDir is also tried directly on short pieces of text.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <map>

#include "temp_folder.h"

namespace nxdesk::sys {
namespace {

// A name missing from the map yields nullopt, like an unset variable, while an empty entry yields
// an empty string, and the tests need both. The map moves into the lambda, so the lookup owns its
// data.
EnvironmentLookup FromMap(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(KnownFoldersTest, FollowsTheEnvironmentAndItsDefaults) {
  test::TempFolder folder;
  const auto home = folder / "home";
  auto set = LoadKnownFolders(FromMap({{"HOME", home.string()},
                                       {"TMPDIR", "/var/tmp"},
                                       {"XDG_CONFIG_HOME", (folder / "cfg").string()},
                                       {"XDG_DATA_HOME", (folder / "data").string()}}));
  EXPECT_EQ(set.home, home);
  EXPECT_EQ(set.temporary, "/var/tmp");
  EXPECT_EQ(set.config, folder / "cfg");
  EXPECT_EQ(set.data, folder / "data");
  // No user-dirs.dirs file exists here, so the desktop falls back to a fixed name under home.
  EXPECT_EQ(set.desktop, home / "Desktop");
  EXPECT_EQ(set.program, std::filesystem::canonical("/proc/self/exe").parent_path());

  // Relative and empty values are not used.
  auto defaults = LoadKnownFolders(FromMap(
      {{"HOME", home.string()}, {"TMPDIR", "tmp"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "d"}}));
  EXPECT_EQ(defaults.temporary, "/tmp");
  EXPECT_EQ(defaults.config, home / ".config");
  EXPECT_EQ(defaults.data, home / ".local" / "share");
}

TEST(KnownFoldersTest, DesktopComesFromUserDirsAsText) {
  test::TempFolder folder;
  const auto home = folder / "home";
  std::filesystem::create_directories(home / ".config");
  test::WriteText(home / ".config" / "user-dirs.dirs",
                  "# written by xdg-user-dirs-update\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                  "XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"\n");
  // XDG_CONFIG_HOME is unset, so the file is found through the default home/.config.
  auto set = LoadKnownFolders(FromMap({{"HOME", home.string()}}));
  EXPECT_EQ(set.desktop, home / "\xE6\xA1\x8C\xE9\x9D\xA2");

  struct Case {
    const char* text;
    std::optional<std::filesystem::path> desktop;
  };
  // A leading $HOME becomes the second argument, so "$HOME/D" with "/h" gives /h/D. A command
  // substitution, another variable, a relative path, a comment line or an open quote gives
  // nullopt.
  const Case cases[] = {
      {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", std::filesystem::path("/srv/desk")},
      {"XDG_DESKTOP_DIR=\"$HOME\"", std::filesystem::path("/h")},
      {"  XDG_DESKTOP_DIR=\"$HOME/D\"", std::filesystem::path("/h/D")},
      {"XDG_DESKTOP_DIR=\"$(rm -rf ~)\"\n", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$OTHER/x\"\n", std::nullopt},
      {"XDG_DESKTOP_DIR=\"relative\"\n", std::nullopt},
      {"#XDG_DESKTOP_DIR=\"/x\"\n", std::nullopt},
      {"XDG_DESKTOP_DIR=\"/unterminated\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDesktopDir(c.text, "/h"), c.desktop) << c.text;
}

}  // namespace
}  // namespace nxdesk::sys
