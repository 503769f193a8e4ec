/*
 * Converts a list of PDFs one by one on a worker thread and publishes each result under a free
 * name. Start resets the jobs and launches Run, which calls ConvertOne for each of them; the
 * engine writes to a temporary file, and PublishDocx moves that to its final name. While the
 * engine works it calls ReportConversionProgress, which updates the shared job list and passes on
 * a cancel. The list is guarded by jobLock_ and the engine handle by handleLock_, while the flags
 * and the current index are atomic. The owner polls Snapshot and calls TryFinish until it returns
 * true.
 */
#include "desk/conversion_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "desk/desk_text.h"
#include "platform/files.h"

namespace nxdesk {

namespace fs = std::filesystem;

namespace {

// Runs its action when the scope ends, unless it already ran.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F action) : action_(std::move(action)) {}
  // A copy would run the same action a second time.
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  // The action must not throw, since an exception leaving a destructor ends the program.
  ~ScopeExit() { RunNow(); }
  void RunNow() {
    if (armed_) {
      // Disarmed before the call, so the destructor does not repeat an action that was run early.
      armed_ = false;
      action_();
    }
  }

 private:
  F action_;
  bool armed_ = true;
};

constexpr std::uint32_t kMaxDocxNumber = 9999;
constexpr std::uint32_t kShownWarnings = 5;

// A text the engine copies into a caller buffer: length first, then the
// text into a buffer one longer.
template <typename Getter>
std::string FetchEngineText(Getter get) {
  // The first call only asks for the length. For a length of 5 the buffer has 6 bytes, one for the
  // terminator, and at most 5 are kept.
  const std::size_t length = get(nullptr, 0);
  if (length == 0) return {};
  std::string text(length + 1, '\0');
  const std::size_t written = get(text.data(), text.size());
  text.resize(std::min(written, length));
  return text;
}

// Best effort: if the file cannot be opened, it is published without the sync.
void SyncFileAt(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    sys::UniqueFd owner(fd);
    (void)sys::SyncFile(fd);
  }
}

// Gives the finished temporary file its name: the target, else the first
// free numbered name; nothing that exists is replaced, and a name that
// differs only in letter case from an existing one counts as taken.
wstring PublishDocx(const fs::path& temp, wstring_view target) {
  const fs::path targetPath = ToPath(target);
  // Read once before the loop. A file that another program creates later is not in this set; the
  // move below refuses to replace it and the next number is tried.
  const TakenNames taken = TakenNames::Read(targetPath.parent_path());
  // Durable before it appears under its final name.
  SyncFileAt(temp);
  for (std::uint32_t n = 0; n <= kMaxDocxNumber; ++n) {
    // Numbers are added to the target's own stem, so a target "report (1).docx" that has been
    // taken since planning becomes "report (1) (1).docx".
    const wstring candidate = MakeNumberedDocxPath(target, n);
    const fs::path candidatePath = ToPath(candidate);
    if (taken.Contains(FromPath(candidatePath.filename()))) continue;
    const auto moved = sys::MoveNoReplace(temp, candidatePath);
    if (moved) {
      (void)sys::SyncFolder(candidatePath.parent_path());
      // May differ from the target, so the caller has to store what is returned.
      return candidate;
    }
    if (moved.error() == std::errc::file_exists) continue;
    // Another number would not help against errors such as a full disk, so the search ends here.
    throw std::runtime_error("Cannot save DOCX (system error " + std::to_string(moved.error().value()) +
                             ")");
  }
  throw std::runtime_error("Too many files with the same name");
}

}  // namespace

ConversionRequest::~ConversionRequest() { WipeSecret(password); }

wstring ConversionStatusText(JobStatus status) {
  switch (status) {
    case JobStatus::Waiting: return u"等待转换";
    case JobStatus::Converting: return u"正在转换";
    case JobStatus::Done: return u"转换完成";
    case JobStatus::Failed: return u"转换失败";
    case JobStatus::Cancelled: return u"已取消";
  }
  return {};
}

wstring ConversionErrorText(std::int32_t status) {
  // Statuses without a text of their own, NXPDF_INTERNAL_ERROR among them, get the general
  // message.
  switch (status) {
    case NXPDF_IO_ERROR: return u"无法读写文件，请检查文件权限、磁盘空间或文件占用。";
    case NXPDF_MALFORMED_PDF: return u"PDF 文件损坏或格式无效。";
    case NXPDF_INCORRECT_PASSWORD: return u"PDF 需要密码或密码不正确，请填写后重试。";
    case NXPDF_UNSUPPORTED: return u"PDF 包含当前转换引擎不支持的内容。";
    case NXPDF_LIMIT_EXCEEDED: return u"文件超出转换资源限制，请尝试较小的 PDF。";
    case NXPDF_CANCELLED: return u"转换已取消，未保存未完成的文档。";
    case NXPDF_DECRYPTION_FAILED: return u"该 PDF 使用证书加密，当前界面暂不支持。";
    default: return u"转换失败，请查看详细信息后重试。";
  }
}

wstring DefaultDocxPath(wstring_view source, const ConversionRequest& request) {
  const fs::path sourcePath = ToPath(source);
  const fs::path folder =
      request.outputFolder.empty() ? sourcePath.parent_path() : ToPath(request.outputFolder);
  // Only the last extension goes: "a.b.pdf" becomes "a.b.docx". The += appends to the name, where
  // / would add a path component.
  fs::path name = sourcePath.stem();
  name += ".docx";
  return FromPath(folder / name);
}

wstring MakeNumberedDocxPath(wstring_view path, std::uint32_t n) {
  // Number 0 returns the path unchanged; for "/out/report.docx", number 2 gives "/out/report
  // (2).docx".
  if (n == 0) return wstring(path);
  const fs::path p = ToPath(path);
  fs::path name = p.stem();
  name += " (" + std::to_string(n) + ").docx";
  return FromPath(p.parent_path() / name);
}

// Returns 0 to stop the engine and 1 to let it go on. The user pointer has to be the service that
// ConvertOne put into the options.
int ReportConversionProgress(int stage, std::uint32_t done, std::uint32_t total, void* user) {
  auto* service = static_cast<ConversionService*>(user);
  if (service->cancelRequested_.load()) return 0;
  // An engine that reports more done than total still fills the bar only.
  const std::uint64_t percent =
      total == 0 ? 0 : std::min<std::uint64_t>(std::uint64_t{done} * 100 / total, 100);
  // The stages share the bar as 0-5, 5-15, 15-80 and 80-99. Page 10 of 40 is 25 percent, which
  // gives 25 * 65 / 100 = 16, plus 15 = 31. The value 100 is left to ConvertOne, which sets it
  // once the document has its final name.
  std::uint64_t mapped = 0;
  switch (stage) {
    case NXPDF_STAGE_READING_INPUT: mapped = percent / 20; break;
    case NXPDF_STAGE_OPENING_DOCUMENT: mapped = percent / 10 + 5; break;
    case NXPDF_STAGE_INTERPRETING_PAGES: mapped = percent * 65 / 100 + 15; break;
    case NXPDF_STAGE_WRITING_DOCX: mapped = percent * 19 / 100 + 80; break;
    case NXPDF_STAGE_FINISHED: mapped = 99; break;
    default: mapped = 0; break;
  }
  {
    std::lock_guard lock(service->jobLock_);
    const std::size_t index = service->currentIndex_.load();
    if (index < service->jobs_.size()) {
      ConversionJob& job = service->jobs_[index];
      // An unknown stage maps to 0, and max then leaves the bar where it was.
      job.progress = std::max(job.progress, static_cast<std::int32_t>(mapped));
    }
  }
  // Read again so that a cancel that came during the update takes effect now and not at the next
  // report.
  return service->cancelRequested_.load() ? 0 : 1;
}

ConversionService::~ConversionService() {
  // The flag is set before the handle is looked at. If no handle is published yet, ConvertOne sees
  // the flag after publishing it, so the request is not lost.
  cancelRequested_.store(true);
  {
    std::lock_guard lock(handleLock_);
    if (currentHandle_ != nullptr) nxpdf_cancel(currentHandle_);
  }
  // The worker uses this object's members, so it has to end before they are destroyed.
  if (worker_.joinable()) worker_.join();
}

void ConversionService::Start(std::vector<ConversionJob> jobs, const ConversionRequest& request) {
  if (isRunning_.load()) throw std::runtime_error("A conversion is already running");
  // A finished thread stays joinable until it is joined, and assigning over a joinable std::thread
  // ends the program.
  if (worker_.joinable()) worker_.join();
  // The id and both paths are kept; what an earlier run left behind is cleared.
  for (ConversionJob& job : jobs) {
    job.status = JobStatus::Waiting;
    job.progress = 0;
    job.convertedPages = 0;
    job.warningCount = 0;
    job.resultMessage.clear();
  }
  {
    std::lock_guard lock(jobLock_);
    jobs_ = std::move(jobs);
  }
  // Both flags are set before the thread exists. Set afterwards, isRunning_ could overwrite the
  // false of a short run that has already ended, and the service would seem to run for ever.
  cancelRequested_.store(false);
  isRunning_.store(true);
  try {
    // The thread gets its own copy of the request, so the caller's may go at once.
    worker_ = std::thread(&ConversionService::Run, this, request);
  } catch (...) {
    // Without this, a thread that could not be made would block each later Start.
    isRunning_.store(false);
    throw;
  }
}

void ConversionService::Cancel() {
  cancelRequested_.store(true);
  // The lock is held during the engine call, so the worker cannot destroy the handle in the
  // meantime.
  std::lock_guard lock(handleLock_);
  if (currentHandle_ != nullptr) nxpdf_cancel(currentHandle_);
}

bool ConversionService::TryFinish() {
  if (isRunning_.load()) return false;
  // No worker to join also counts as finished, as before the first run or on a repeated call.
  if (!worker_.joinable()) return true;
  worker_.join();
  return true;
}

std::vector<ConversionJob> ConversionService::Snapshot() const {
  std::lock_guard lock(jobLock_);
  return jobs_;
}

ConversionJob ConversionService::CopyJob(std::size_t index) const {
  std::lock_guard lock(jobLock_);
  return jobs_.at(index);
}

void ConversionService::StoreJob(std::size_t index, const ConversionJob& job) {
  std::lock_guard lock(jobLock_);
  // Replaces the whole job, including progress the callback has stored, so a copy taken before the
  // engine ran must be refreshed first.
  jobs_.at(index) = job;
}

void ConversionService::Run(ConversionRequest request) {
  std::size_t count = 0;
  {
    std::lock_guard lock(jobLock_);
    count = jobs_.size();
  }
  for (std::size_t index = 0; index < count; ++index) {
    // After a cancel the loop still visits the remaining jobs, so none of them is left at Waiting.
    if (cancelRequested_.load()) {
      ConversionJob job = CopyJob(index);
      job.status = JobStatus::Cancelled;
      StoreJob(index, job);
      continue;
    }
    // An exception that left the thread function would end the program. Caught here, it fails one
    // file and the next is still converted.
    try {
      ConvertOne(index, request);
    } catch (const std::exception& error) {
      ConversionJob job = CopyJob(index);
      job.status = cancelRequested_.load() ? JobStatus::Cancelled : JobStatus::Failed;
      job.resultMessage = u"无法完成转换。" + Utf8ToWide(error.what());
      StoreJob(index, job);
    } catch (...) {
      ConversionJob job = CopyJob(index);
      job.status = JobStatus::Failed;
      job.resultMessage = u"转换引擎发生未知错误。";
      StoreJob(index, job);
    }
  }
  WipeSecret(request.password);
  // Comes last, because from here on TryFinish or Start may join this thread.
  isRunning_.store(false);
}

void ConversionService::ConvertOne(std::size_t index, const ConversionRequest& request) {
  // Set before the engine can report, so the progress goes to this job and not to the previous
  // one.
  currentIndex_.store(index);
  ConversionJob job = CopyJob(index);
  job.status = JobStatus::Converting;
  StoreJob(index, job);

  const fs::path source = ToPath(job.sourcePath);
  const fs::path folder =
      request.outputFolder.empty() ? source.parent_path() : ToPath(request.outputFolder);
  // Does nothing when the folder exists; a failure throws and Run records it for this file.
  fs::create_directories(folder);

  // Created in the output folder, so that publishing to a target there is a move within one
  // folder.
  auto temp = sys::CreateTempFile(folder, "pdf", ".tmp");
  if (!temp) throw std::runtime_error("Cannot create output temporary file");
  // The engine replaces the empty file with the package; it needs no
  // descriptor of ours.
  temp->fd.reset();
  const fs::path tempPath = temp->path;
  // Also runs when an exception is thrown. After a successful publish the temporary name is gone,
  // and the removal finds nothing.
  ScopeExit removeTemp([&tempPath] {
    std::error_code ignored;
    fs::remove(tempPath, ignored);
  });

  std::string password = WideToUtf8(request.password);
  ScopeExit wipePassword([&password] { WipeSecret(password); });
  nxpdf_options_v1 options{};
  nxpdf_options_init(&options);
  // No password is passed as null, not as an empty string.
  options.password = password.empty() ? nullptr : password.c_str();
  options.progress = &ReportConversionProgress;
  options.user_data = this;
  nxpdf_converter* handle = nullptr;
  const nxpdf_status created = nxpdf_create(&options, &handle);
  // The handle keeps its own copy; ours is not needed any more.
  wipePassword.RunNow();
  options.password = nullptr;

  if (created != NXPDF_OK || handle == nullptr) {
    const nxpdf_status status = created != NXPDF_OK ? created : NXPDF_INTERNAL_ERROR;
    if (handle != nullptr) nxpdf_destroy(handle);
    job.status = JobStatus::Failed;
    job.resultMessage = ConversionErrorText(status);
    // Done before the job is stored, so the temporary file is dealt with by the time a poll sees
    // the failure.
    removeTemp.RunNow();
    StoreJob(index, job);
    return;
  }

  // Takes the handle out of sight under the lock, then destroys it, so Cancel finds either a live
  // handle or null. Being declared after removeTemp, it runs first when an exception unwinds the
  // scope.
  ScopeExit releaseHandle([this, handle] {
    {
      std::lock_guard lock(handleLock_);
      currentHandle_ = nullptr;
    }
    nxpdf_destroy(handle);
  });
  {
    std::lock_guard lock(handleLock_);
    currentHandle_ = handle;
  }
  const nxpdf_status flow = nxpdf_set_text_flow_mode(handle, 0);
  nxpdf_status result;
  // Catches a cancel that came before the handle was published and so had nothing to call
  // nxpdf_cancel on.
  if (cancelRequested_.load()) {
    result = NXPDF_CANCELLED;
  } else if (flow != NXPDF_OK) {
    // Converting with an unknown mode could publish the empty temporary
    // file as a finished document: the file fails with the mode's status.
    result = flow;
  } else {
    const std::string input = source.native();
    const std::string output = tempPath.native();
    result = nxpdf_convert_file(handle, input.c_str(), output.c_str());
  }

  job = CopyJob(index);  // carries the progress the engine reported
  // A cancel wins even over a finished conversion: nothing is published and the temporary file is
  // removed.
  if (result != NXPDF_OK || cancelRequested_.load()) {
    const nxpdf_status effective = cancelRequested_.load() ? NXPDF_CANCELLED : result;
    job.status = effective == NXPDF_CANCELLED ? JobStatus::Cancelled : JobStatus::Failed;
    job.resultMessage = ConversionErrorText(effective);
    if (effective != NXPDF_CANCELLED) {
      // The text has to be read while the handle still exists.
      const std::string detail = FetchEngineText(
          [handle](char* buffer, std::size_t size) { return nxpdf_get_last_error(handle, buffer, size); });
      if (!detail.empty()) job.resultMessage += u"\n\n" + Utf8ToWide(detail);
    }
  } else {
    nxpdf_report report{};
    report.struct_size = sizeof(report);
    report.version = 1;
    // Without a report both counts stay 0 and no warnings are listed, but the document is still
    // published.
    if (nxpdf_get_report(handle, &report) == NXPDF_OK) {
      job.convertedPages = report.converted_pages;
      job.warningCount = report.warnings;
    }
    const wstring target =
        job.outputPath.empty() ? DefaultDocxPath(job.sourcePath, request) : job.outputPath;
    // Throws when no name can be had. Run then marks the job Failed, and the changes to this local
    // copy are lost.
    job.outputPath = PublishDocx(tempPath, target);
    job.progress = 100;
    job.status = JobStatus::Done;
    job.resultMessage = u"已保存：" + job.outputPath;
    // With 8 warnings the message lists the first 5, while warningCount stays 8.
    const std::uint32_t shown = std::min(job.warningCount, kShownWarnings);
    for (std::uint32_t i = 0; i < shown; ++i) {
      const std::string warning = FetchEngineText([handle, i](char* buffer, std::size_t size) {
        return nxpdf_get_warning(handle, i, buffer, size);
      });
      if (!warning.empty()) job.resultMessage += u"\n\n" + Utf8ToWide(warning);
    }
  }

  // Both cleanups run before the final store, so whoever sees the end state finds the handle
  // released and the temporary file gone.
  releaseHandle.RunNow();
  removeTemp.RunNow();
  StoreJob(index, job);
}

}  // namespace nxdesk
