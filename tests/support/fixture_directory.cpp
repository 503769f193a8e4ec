#include "fixture_directory.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/digest.h"
#include "pdf_objects.h"

namespace nxpdf::test {

namespace fs = std::filesystem;

namespace {

// The first 8 bytes of the SHA-256 of the definitions, as 16 hex digits.
std::string FixtureKey(const std::string& definitions) {
  auto digest = pdf::ComputeDigest(pdf::DigestSha256,
                                   {reinterpret_cast<const std::uint8_t*>(definitions.data()), definitions.size()});
  if (!digest) return "0000000000000000";
  return HexDigits(std::span<const std::uint8_t>(digest->data(), 8), false);
}

bool IsKeyedFolderOf(const fs::path& folder, const std::string& name) {
  const std::string leaf = folder.filename().string();
  if (leaf.size() != name.size() + 17 || leaf.compare(0, name.size(), name) != 0 || leaf[name.size()] != '-') {
    return false;
  }
  return leaf.find_first_not_of("0123456789abcdef", name.size() + 1) == std::string::npos;
}

}  // namespace

std::optional<fs::path> FixtureDirectory(const fs::path& root, const std::string& name,
                                         const std::function<bool(const fs::path&)>& build,
                                         const fs::path& definition_file) {
  // The compiler may name the caller's source relative to the folder it ran
  // in (ccache does, to share objects between checkouts): the build folder,
  // or the tests folder in it for generators that compile per folder.
  std::ifstream in;
  // (An absolute name stays as it is: base / absolute is the absolute name.)
  for (const char* base : {NXPDF_BUILD_DIR, NXPDF_TESTS_BUILD_DIR}) {
    in.open(fs::path(base) / definition_file, std::ios::binary);
    if (in) break;
  }
  if (!in) {
    std::fprintf(stderr, "fixture definitions %s are unreadable\n", definition_file.c_str());
    return std::nullopt;
  }
  const std::string definitions((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string keyed = name + "-" + FixtureKey(definitions);
  const fs::path target = root / keyed;
  const fs::path marker = target / ".complete";
  std::error_code ec;
  if (fs::exists(marker, ec)) return target;

  fs::create_directories(root, ec);
  // Files made from an older version of the definitions are never read again.
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (entry.path() != target && IsKeyedFolderOf(entry.path(), name)) fs::remove_all(entry.path(), ec);
  }
  std::string pattern = (root / (keyed + ".tmp-XXXXXX")).string();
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
