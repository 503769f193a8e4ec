// A folder of generated fixture files (made with command-line tools such as
// qpdf or openssl) that is built once per build tree and then shared by
// every test process, including processes that ctest runs in parallel.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>

namespace nxpdf::test {

// The folder <root>/<name>-<key> (root: the test program's
// NXPDF_TEST_DATA_DIR), made by `build` when it does not exist yet. The key
// is a hash of the file that defines the fixtures (by default the source
// file of the caller, which holds both the fixture list and `build`), so
// editing that file makes a new folder instead of reusing stale files;
// folders of the same name under an older key are removed. `build` fills a
// fresh private folder and returns false when it cannot (a tool is
// missing); that folder is then published with one rename, so a reader
// never sees a half-built one. Returns nullopt when `build` failed.
std::optional<std::filesystem::path> FixtureDirectory(
    const std::filesystem::path& root, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& build,
    const std::filesystem::path& definition_file = std::source_location::current().file_name());

// Runs a shell command with its output discarded; true when it exited with
// status 0 (or with one of `accepted_status`).
bool RunQuietly(const std::string& command, int accepted_status = 0);

}  // namespace nxpdf::test
