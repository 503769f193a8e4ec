#pragma once

// Tells the maker's service once per local calendar day and per user that
// the application was used. A per-user named mutex makes the check of the
// last accepted date, the post and the write of the new date one critical
// section across all copies of the application the user runs; the date
// lives in the user's registry. The reporter runs on a stoppable thread of
// its own; every wait of it and of its transport ends at a stop request.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "net/report_transport.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"

namespace pdf::reporting {

struct ReportSchedule {
  std::int64_t firstDelayMs = 5000;
  std::int64_t recheckMs = 60000;
  std::int64_t retryMs = 900000;
};

class ReportStore {
 public:
  virtual ~ReportStore() = default;
  // True when this process now holds the per-user report lock.
  virtual bool TryLock() = 0;
  virtual void Unlock() = 0;
  virtual std::string ReadLastSuccessfulDate() = 0;
  virtual std::string ReadOrCreateDeviceId() = 0;
  virtual bool WriteLastSuccessfulDate(const std::string& date) = 0;
};

// The key of the report's state under HKEY_CURRENT_USER.
inline constexpr nxdesk::wstring_view kReportingKey = u"Software\\NXPdf\\Reporting";

// The state in the registry, the lock a per-user named mutex whose name
// carries the user's id.
class RegistryStore final : public ReportStore {
 public:
  // Null arguments: the user's registry file and the system's mutexes;
  // machine_id_file empty: see ComputeDeviceId.
  RegistryStore(std::shared_ptr<nxdesk::reg::Registry> registry = nullptr,
                std::shared_ptr<nxdesk::sys::Mutexes> mutexes = nullptr,
                std::filesystem::path machine_id_file = {});
  ~RegistryStore() override;

  bool TryLock() override;
  void Unlock() override;
  std::string ReadLastSuccessfulDate() override;
  std::string ReadOrCreateDeviceId() override;
  bool WriteLastSuccessfulDate(const std::string& date) override;

  // "Global\Vorelta.NXPdf.DailyRunReport." + the user id.
  static std::string MutexName();

 private:
  std::shared_ptr<nxdesk::reg::Registry> registry_;
  std::shared_ptr<nxdesk::sys::Mutexes> mutexes_;
  std::filesystem::path machineIdFile_;
  nxdesk::sys::MutexHoldPtr hold_;
};

// The text of a stored value as the report reads it: REG_SZ, at most 512
// bytes with its NUL, characters 32..126; anything else is empty.
std::string ReportValueText(const nxdesk::reg::Value& value);

// SHA-256 of "nxpdf:" + the machine id, in lower-case hexadecimal; the id
// is the first line of machine_id_file (empty: $NXDESK_MACHINE_ID_FILE,
// else /etc/machine-id). Empty when it cannot be read.
std::string ComputeDeviceId(const std::filesystem::path& machine_id_file = {});

// The local date "%Y-%m-%d" of now; empty when it cannot be had.
std::string LocalDateToday();

// The body of one report, compact with sorted keys.
std::string BuildReportBody(const std::string& deviceId);

class DailyReporter {
 public:
  using Clock = std::function<std::string()>;
  // Waits delay or until stop; false when the wait ended by the stop. The
  // default waits on the reporter's condition variable; tests give a
  // virtual one.
  using Sleep = std::function<bool(std::chrono::milliseconds delay, std::stop_token stop)>;

  enum Outcome : int { kAlreadySent = 0, kSent = 1, kFailed = 2, kStopped = 3 };

  DailyReporter(std::unique_ptr<ReportStore> store, ReportTransport transport, Clock clock,
                ReportSchedule schedule, Sleep sleep = nullptr);
  ~DailyReporter();
  DailyReporter(const DailyReporter&) = delete;
  DailyReporter& operator=(const DailyReporter&) = delete;

  void Start();
  void Stop();
  int SendOnce(const std::string& today, std::stop_token stop);
  // The thread's body; public so that a test can run it on its own thread.
  void Run(std::stop_token stop);

 private:
  bool Wait(std::chrono::milliseconds delay, std::stop_token stop);

  std::unique_ptr<ReportStore> store_;
  ReportTransport transport_;
  bool ownsTransport_ = false;
  Clock clock_;
  ReportSchedule schedule_;
  Sleep sleep_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace pdf::reporting
