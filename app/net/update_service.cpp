#include "net/update_service.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include "net/crypto_util.h"
#include "net/service_request.h"
#include "net/transfer.h"
#include "platform/known_folders.h"

namespace pdf::update {
namespace {

[[noreturn]] void Fail() { throw std::runtime_error("Update download or verification failed"); }

constexpr std::string_view kCheckBody = R"({"clientType":"nxpdf_pc","channel":"vorel"})";

// The target file while it is written: removed unless Keep() is called.
class PendingFile {
 public:
  PendingFile(std::filesystem::path path, nxdesk::sys::UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}
  ~PendingFile() {
    if (fd_) {
      fd_.reset();
      ::unlink(path_.c_str());
    }
  }
  int fd() const { return fd_.get(); }
  nxdesk::sys::UniqueFd Keep() { return std::move(fd_); }

 private:
  std::filesystem::path path_;
  nxdesk::sys::UniqueFd fd_;
};

}  // namespace

DownloadSettings DefaultDownloadSettings() {
  return {nxdesk::CurrentServiceSettings(), DefaultInstallerTrust(), std::chrono::seconds(600)};
}

nxdesk::sys::UniqueFd DownloadInstaller(const UpdateManifest& manifest,
                                        const std::filesystem::path& target,
                                        const std::atomic<bool>& cancel) {
  return DownloadInstaller(manifest, target, cancel, DefaultDownloadSettings());
}

nxdesk::sys::UniqueFd DownloadInstaller(const UpdateManifest& manifest,
                                        const std::filesystem::path& target,
                                        const std::atomic<bool>& cancel,
                                        const DownloadSettings& settings) {
  const std::string origin = settings.service.Origin();
  if (!IsTrustedUpdateUrl(manifest.downloadUrl, origin) || cancel.load()) Fail();
  auto start = std::chrono::steady_clock::now();

  nxdesk::net::TransferRequest request;
  // The whole URL was checked against the service's origin above.
  request.url = manifest.downloadUrl;
  request.user_agent = "nxpdf-update/1.0";
  request.ca_file = settings.service.ca_file;
  request.connect_timeout = std::chrono::milliseconds(5000);
  request.stall_timeout = std::chrono::milliseconds(8000);
  request.deadline = start + settings.time_limit;
  request.headers = {"Cache-Control: no-cache"};

  // The file is made only once the answer's status and length have been
  // accepted, so a refused answer leaves nothing behind.
  std::optional<PendingFile> file;
  bool create_failed = false;
  nxdesk::net::ResponseRules rules;
  rules.max_body = kInstallerSizeLimit;
  rules.max_length = kInstallerSizeLimit;
  rules.min_length = 1;
  rules.require_length = true;
  rules.sink = [&](std::string_view piece) {
    if (!file) {
      nxdesk::sys::UniqueFd fd(
          ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd) {
        create_failed = true;
        return false;
      }
      file.emplace(target, std::move(fd));
    }
    return nxdesk::sys::WriteAll(file->fd(), piece).has_value();
  };
  nxdesk::net::MultiHandle multi;
  auto result = nxdesk::net::RunTransfer(multi, request, rules, [&cancel] { return cancel.load(); });
  if (!result.ok || create_failed || !file || cancel.load() ||
      std::chrono::steady_clock::now() - start >= settings.time_limit)
    Fail();
  if (!nxdesk::sys::SyncFile(file->fd())) Fail();
  VerifyInstaller(manifest, file->fd(), settings.trust);
  return file->Keep();
}

UpdateService::UpdateService(nxdesk::wstring currentVersion)
    : UpdateService(std::move(currentVersion), Options{}) {}

UpdateService::UpdateService(nxdesk::wstring currentVersion, Options options)
    : options_(std::move(options)), currentVersion_(std::move(currentVersion)) {
  if (options_.temporaryFolder.empty()) options_.temporaryFolder = nxdesk::sys::LoadKnownFolders().temporary;
}

UpdateService::~UpdateService() {
  cancel_ = true;
  if (task_.valid()) {
    // The task sees the flag within a tenth of a second; a result it
    // produced anyway is adopted so that its file is removed below.
    Result result = task_.get();
    if (!result.installerPath.empty()) Adopt(std::move(result));
  }
  if (!installerStarted_) RemoveInstaller();
}

void UpdateService::RemoveInstaller() {
  installerFile_.reset();
  std::error_code ignored;
  if (!installerPath_.empty()) {
    std::filesystem::remove(std::filesystem::path(nxdesk::WideToUtf8Replacing(installerPath_)), ignored);
  }
  if (!installerFolder_.empty()) std::filesystem::remove(installerFolder_, ignored);
  installerPath_.clear();
  installerFolder_.clear();
}

void UpdateService::Check() {
  if (task_.valid()) return;
  state_ = kChecking;
  std::string current = nxdesk::WideToUtf8Replacing(currentVersion_);
  nxdesk::ServiceSettings service = options_.download.service;
  task_ = std::async(std::launch::async, [this, current, service] {
    Result result;
    try {
      std::string body = nxdesk::ServiceRequest(service, "POST", u"/api/v1/checkupdates",
                                                kCheckBody, "", &cancel_);
      UpdateManifest manifest = ParseUpdateManifest(body, service.Origin());
      result.state = IsNewerVersion(current, manifest.latestVersion) ? kUpdateAvailable : kUpToDate;
      result.manifest = std::move(manifest);
    } catch (const std::exception&) {
      result = Result{};
      result.state = kFailed;
    }
    return result;
  });
}

void UpdateService::Download() {
  if (task_.valid() || state_ != kUpdateAvailable) return;
  cancel_ = false;
  state_ = kDownloading;
  UpdateManifest manifest = manifest_;
  std::filesystem::path temporary = options_.temporaryFolder;
  DownloadSettings settings = options_.download;
  task_ = std::async(std::launch::async, [this, manifest, temporary, settings] {
    Result result;
    result.manifest = manifest;
    std::filesystem::path folder;
    try {
      std::string guid = nxdesk::net::NewGuidText();
      std::string pattern = (temporary / "NXPdfUpdate-XXXXXX").string();
      if (guid.empty() || temporary.empty() || !temporary.is_absolute() ||
          ::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("Update temporary path unavailable");
      folder = pattern;
      std::filesystem::path target = folder / ("NXPdfUpdate-" + guid + ".exe");
      result.installerFile = DownloadInstaller(manifest, target, cancel_, settings);
      result.installerPath = nxdesk::Utf8ToWide(target.string());
      result.installerFolder = folder;
      result.state = kInstallerReady;
    } catch (const std::exception&) {
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::remove(folder, ignored);
      result.installerFile.reset();
      result.installerPath.clear();
      result.installerFolder.clear();
      result.state = kFailed;
    }
    return result;
  });
}

bool UpdateService::TakeResult() {
  if (!task_.valid() ||
      task_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  Adopt(task_.get());
  return true;
}

void UpdateService::Adopt(Result result) {
  // A new check replaces an installer that was downloaded before it.
  if (result.installerPath != installerPath_ && !installerStarted_) RemoveInstaller();
  state_ = result.state;
  manifest_ = std::move(result.manifest);
  installerPath_ = std::move(result.installerPath);
  installerFile_ = std::move(result.installerFile);
  installerFolder_ = std::move(result.installerFolder);
}

void UpdateService::VerifyHeldInstaller() const {
  if (!installerFile_) Fail();
  VerifyInstaller(manifest_, installerFile_.get(), options_.download.trust);
}

std::error_code UpdateService::StartInstaller() {
  try {
    VerifyHeldInstaller();
  } catch (const std::runtime_error&) {
    return std::make_error_code(std::errc::permission_denied);
  }
  return std::make_error_code(std::errc::operation_not_supported);
}

}  // namespace pdf::update
