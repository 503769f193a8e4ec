#include "nx/setup_root.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "nx/beneath.h"

namespace nxsetup {

namespace fsys = std::filesystem;

std::optional<fsys::path> SetupRoot() {
  const char* value = std::getenv("NXPDF_SETUP_ROOT");
  if (!value || value[0] != '/') return std::nullopt;
  fsys::path root = fsys::path(value).lexically_normal();
  std::string text = root.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  struct stat st;
  if (::stat(text.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return fsys::path(text);
}

std::optional<fsys::path> SetupPlace(Place place) {
  std::optional<fsys::path> root = SetupRoot();
  if (!root) return std::nullopt;
  const char* name = "";
  switch (place) {
    case Place::kRegistry: name = "registry"; break;
    case Place::kProgramFiles: name = "opt"; break;
    case Place::kDesktop: name = "desktop"; break;
    case Place::kPrograms: name = "applications"; break;
    case Place::kTemp: name = "tmp"; break;
    case Place::kRun: name = "run"; break;
  }
  fs::Fd top = fs::OpenFolder(root->string());
  if (!top) return std::nullopt;
  if (::mkdirat(top.get(), name, 0755) != 0 && errno != EEXIST) return std::nullopt;
  if (!fs::Fd(fs::OpenBeneath(top.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW))) return std::nullopt;
  return *root / name;
}

}  // namespace nxsetup
