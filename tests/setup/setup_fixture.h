#pragma once

// A simulated machine for the setup tests: a temporary NXPDF_SETUP_ROOT,
// and a payload folder with a manifest, its files and the marker.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/setup_rules.h"
#include "zip_writer.h"

namespace setup_test {

namespace fs = std::filesystem;

inline nxdesk::wstring W(const std::string& s) { return nxdesk::Utf8ToWide(s); }
inline nxdesk::wstring W(const fs::path& p) { return nxdesk::Utf8ToWide(p.string()); }
inline std::string U(nxdesk::wstring_view s) { return nxdesk::WideToUtf8(s); }

class SetupRootTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("NXPDF_SETUP_ROOT", root_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("NXPDF_SETUP_ROOT"); }
  fs::path Root() const { return root_.path(); }
  TempDir root_;
};

// Writes a payload: every entry gets content "<entry> v<version>", the
// programs are 0755, then the marker and the manifest.
inline void WritePayload(const fs::path& folder, const std::vector<std::string>& entries, int version = 1) {
  fs::create_directories(folder);
  std::string manifest(nxsetup::kProductMarker);
  for (const std::string& e : entries) {
    manifest += e + "\n";
    fs::create_directories((folder / e).parent_path());
    if (e == "folvane.marker") {
      WriteAll(folder / e, std::string(nxsetup::kProductMarker));
    } else {
      WriteAll(folder / e, e + " v" + std::to_string(version));
    }
    ::chmod((folder / e).c_str(), e == "nxdesk" || e == "nxuninstall" ? 0755 : 0644);
  }
  WriteAll(folder / "install-manifest.txt", manifest);
}

// A process whose program file is path (a copy of sleep), running until
// stopped; its name is the file's name.
class RunningCopy {
 public:
  explicit RunningCopy(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(path.c_str(), path.filename().c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until the exec has happened the child still carries our name.
    std::string want = path.filename().string().substr(0, 15);
    for (int i = 0; i < 2000; ++i) {
      std::string comm = ReadAll("/proc/" + std::to_string(pid_) + "/comm");
      if (comm == want + "\n") break;
      ::usleep(1000);
    }
  }
  ~RunningCopy() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace setup_test
