#pragma once

// Finds out whether the maker offers a newer application, downloads its
// installer on request and proves it before it may be started. The check
// and the download run as background tasks; the UI thread starts them and
// polls for the result with TakeResult.
//
// The installer is written into a private (0700) folder of its own inside
// the temporary folder and stays open from the download on, so that the
// last check before the start reads the very file that was verified.

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>

#include "net/installer_check.h"
#include "net/service_settings.h"
#include "net/update_rules.h"
#include "platform/files.h"
#include "platform/wide_string.h"

namespace pdf::update {

inline constexpr std::uint64_t kInstallerSizeLimit = 536870912;

struct DownloadSettings {
  nxdesk::ServiceSettings service;
  InstallerTrust trust;
  std::chrono::seconds time_limit{600};
};
DownloadSettings DefaultDownloadSettings();

// Downloads manifest's installer into target, which must not exist, and
// verifies it; returns the file open for reading. On any failure (also a
// set cancel flag) the file is removed and std::runtime_error("Update
// download or verification failed") thrown.
nxdesk::sys::UniqueFd DownloadInstaller(const UpdateManifest& manifest,
                                        const std::filesystem::path& target,
                                        const std::atomic<bool>& cancel);
nxdesk::sys::UniqueFd DownloadInstaller(const UpdateManifest& manifest,
                                        const std::filesystem::path& target,
                                        const std::atomic<bool>& cancel,
                                        const DownloadSettings& settings);

class UpdateService {
 public:
  enum State : int {
    kIdle = 0, kChecking = 1, kUpToDate = 2, kUpdateAvailable = 3, kDownloading = 4,
    kInstallerReady = 5, kFailed = 6,
  };

  struct Result {
    int state = kIdle;
    UpdateManifest manifest;
    nxdesk::wstring installerPath;
    nxdesk::sys::UniqueFd installerFile;  // open while installerPath is set
    std::filesystem::path installerFolder;  // the private folder around it
  };

  struct Options {
    DownloadSettings download = DefaultDownloadSettings();
    std::filesystem::path temporaryFolder;  // empty: the user's temporary folder
  };

  explicit UpdateService(nxdesk::wstring currentVersion);
  UpdateService(nxdesk::wstring currentVersion, Options options);
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  void Check();
  void Download();
  bool TakeResult();

  int State() const { return state_; }
  const UpdateManifest& Manifest() const { return manifest_; }
  const nxdesk::wstring& InstallerPath() const { return installerPath_; }
  const nxdesk::wstring& CurrentVersion() const { return currentVersion_; }

  // Asks a running download to stop (the main window does so when its
  // window goes); it then ends within a tenth of a second.
  void Cancel() { cancel_ = true; }
  void MarkInstallerStarted() { installerStarted_ = true; }
  bool IsInstallerStarted() const { return installerStarted_; }

  // VerifyInstaller through the descriptor kept since the download; throws
  // like VerifyInstaller, also when no installer is held.
  void VerifyHeldInstaller() const;
  // Verifies the held installer once more and starts it elevated ("runas").
  // This system has no such start: after the check the answer is
  // std::errc::operation_not_supported, and the caller reports that the
  // installer did not start. A failed check gives std::errc::permission_denied.
  std::error_code StartInstaller();

 private:
  void Adopt(Result result);
  void RemoveInstaller();

  Options options_;
  nxdesk::wstring currentVersion_;
  int state_ = kIdle;
  UpdateManifest manifest_;
  nxdesk::wstring installerPath_;
  nxdesk::sys::UniqueFd installerFile_;
  std::filesystem::path installerFolder_;
  std::future<Result> task_;
  std::atomic<bool> cancel_{false};
  bool installerStarted_ = false;
};

}  // namespace pdf::update
