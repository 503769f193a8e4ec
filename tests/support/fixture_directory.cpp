#include "fixture_directory.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace nxpdf::test {

namespace fs = std::filesystem;

std::optional<fs::path> FixtureDirectory(const fs::path& root, const std::string& name,
                                         const std::function<bool(const fs::path&)>& build) {
  const fs::path target = root / name;
  const fs::path marker = target / ".complete";
  std::error_code ec;
  if (fs::exists(marker, ec)) return target;

  fs::create_directories(root, ec);
  std::string pattern = (root / (name + ".tmp-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  const fs::path scratch = pattern;
  const bool built = build(scratch);
  if (built) {
    std::FILE* f = std::fopen((scratch / ".complete").c_str(), "w");
    if (f != nullptr) std::fclose(f);
    fs::rename(scratch, target, ec);  // fails when another process won the race
    if (ec && !fs::exists(marker, ec)) {
      // A folder left without its marker is stale: replace it.
      fs::remove_all(target, ec);
      fs::rename(scratch, target, ec);
    }
  }
  fs::remove_all(scratch, ec);
  if (fs::exists(marker, ec)) return target;
  return std::nullopt;
}

bool RunQuietly(const std::string& command, int accepted_status) {
  const int status = std::system((command + " > /dev/null 2>&1").c_str());
  if (status == -1 || !WIFEXITED(status)) return false;
  return WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == accepted_status;
}

}  // namespace nxpdf::test
