#pragma once

// Converts the PDF files of one run, one after another, on a worker thread
// of its own, through the engine's exported functions. The window hands it
// the jobs and the run's settings, polls a copy of the job list and may
// cancel at any time; no worker ever calls into the window.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "nxpdf.h"
#include "platform/wide_string.h"

namespace nxdesk {

enum class JobStatus : std::int32_t {
  Waiting = 0,
  Converting = 1,
  Done = 2,
  Failed = 3,
  Cancelled = 4,
};

// One file of a run.
struct ConversionJob {
  std::uint64_t id = 0;
  wstring sourcePath;
  // Before the run the planned .docx path (may be empty); after success
  // the path actually written.
  wstring outputPath;
  JobStatus status = JobStatus::Waiting;
  std::int32_t progress = 0;  // percent 0..100 of this file
  std::uint32_t convertedPages = 0;
  std::uint32_t warningCount = 0;
  // What the user is told about the result: where the document went and
  // the engine's warnings, or why the file failed.
  wstring resultMessage;
};

// The settings of one run. The password is wiped when the request goes.
struct ConversionRequest {
  wstring outputFolder;  // empty: each Word file goes beside its PDF
  wstring password;      // used for every file of the run

  ConversionRequest() = default;
  ConversionRequest(wstring folder, wstring secret)
      : outputFolder(std::move(folder)), password(std::move(secret)) {}
  ConversionRequest(const ConversionRequest&) = default;
  ConversionRequest& operator=(const ConversionRequest&) = default;
  ~ConversionRequest();
};

// "等待转换", "正在转换", "转换完成", "转换失败", "已取消"; empty for any
// other value.
wstring ConversionStatusText(JobStatus status);
// The user's explanation of an engine status.
wstring ConversionErrorText(std::int32_t status);

// The request's output folder (or the source's folder when it is empty)
// joined with the source's stem and ".docx".
wstring DefaultDocxPath(wstring_view source, const ConversionRequest& request);
// The path itself for n = 0, else "<stem> (n).docx" in the same folder.
wstring MakeNumberedDocxPath(wstring_view path, std::uint32_t n);

// The engine's progress callback: maps the stages onto one bar per file
// that never goes back, and stops the engine once a cancel is asked for.
int ReportConversionProgress(int stage, std::uint32_t done, std::uint32_t total, void* user);

class ConversionService {
 public:
  ConversionService() = default;
  ConversionService(const ConversionService&) = delete;
  ConversionService& operator=(const ConversionService&) = delete;
  // Cancels and waits for the worker.
  ~ConversionService();

  // Throws std::runtime_error("A conversion is already running") while a
  // run is active; a thread that cannot be made propagates std::system_error.
  void Start(std::vector<ConversionJob> jobs, const ConversionRequest& request);
  // Asks the run to stop; never waits.
  void Cancel();
  // False while the run is active; true once its worker is joined.
  bool TryFinish();
  std::vector<ConversionJob> Snapshot() const;

 private:
  friend int ReportConversionProgress(int, std::uint32_t, std::uint32_t, void*);

  void Run(ConversionRequest request);
  void ConvertOne(std::size_t index, const ConversionRequest& request);
  ConversionJob CopyJob(std::size_t index) const;
  void StoreJob(std::size_t index, const ConversionJob& job);

  mutable std::mutex jobLock_;
  std::mutex handleLock_;
  std::vector<ConversionJob> jobs_;  // guarded by jobLock_
  std::thread worker_;
  std::atomic<bool> isRunning_{false};
  std::atomic<bool> cancelRequested_{false};
  nxpdf_converter* currentHandle_ = nullptr;  // guarded by handleLock_
  std::atomic<std::size_t> currentIndex_{0};
};

}  // namespace nxdesk
