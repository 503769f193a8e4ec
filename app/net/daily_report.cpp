#include "net/daily_report.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <ctime>
#include <cstdlib>
#include <fstream>

#include "net/crypto_util.h"
#include "platform/debug_output.h"

namespace pdf::reporting {
namespace {

using nxdesk::reg::RegKey;
using nxdesk::reg::Root;
using nxdesk::reg::Status;

bool IsReportText(std::string_view text, std::size_t max_size) {
  if (text.empty() || text.size() > max_size) return false;
  for (char c : text)
    if (c < 32 || c > 126) return false;
  return true;
}

std::string ReadValue(const RegKey& key, nxdesk::wstring_view name) {
  nxdesk::reg::Value value;
  if (key.QueryValue(name, value) != nxdesk::reg::kSuccess) return {};
  return ReportValueText(value);
}

bool WriteValue(const RegKey& key, nxdesk::wstring_view name, const std::string& text) {
  return key.SetValue(name, nxdesk::reg::Value::Sz(nxdesk::Utf8ToWide(text))) ==
         nxdesk::reg::kSuccess;
}

}  // namespace

std::string ReportValueText(const nxdesk::reg::Value& value) {
  if (value.type != nxdesk::reg::ValueType::kSz || value.DataSize() > 512) return {};
  std::string text;
  for (char16_t c : value.text) {
    if (c < 32 || c > 126) return {};
    text += static_cast<char>(c);
  }
  return text;
}

RegistryStore::RegistryStore(std::shared_ptr<nxdesk::reg::Registry> registry,
                             std::shared_ptr<nxdesk::sys::Mutexes> mutexes,
                             std::filesystem::path machine_id_file)
    : registry_(std::move(registry)), mutexes_(std::move(mutexes)),
      machineIdFile_(std::move(machine_id_file)) {
  if (!registry_) registry_ = std::make_shared<nxdesk::reg::FileRegistry>(nxdesk::reg::FileRegistry::Options{});
  if (!mutexes_) mutexes_ = std::make_shared<nxdesk::sys::SystemMutexes>();
}

RegistryStore::~RegistryStore() = default;

std::string RegistryStore::MutexName() {
  return "Global\\Vorelta.NXPdf.DailyRunReport." + std::to_string(::getuid());
}

bool RegistryStore::TryLock() {
  if (hold_) return false;
  auto hold = mutexes_->TryAcquire(MutexName(), nxdesk::sys::MutexScope::kUser);
  if (!hold || !*hold) return false;
  hold_ = std::move(*hold);
  return true;
}

void RegistryStore::Unlock() { hold_.reset(); }

std::string RegistryStore::ReadLastSuccessfulDate() {
  RegKey key;
  if (RegKey::Open(*registry_, Root::kCurrentUser, kReportingKey, nxdesk::reg::kKeyRead, key) !=
      nxdesk::reg::kSuccess)
    return {};
  return ReadValue(key, u"LastSuccessfulDate");
}

bool RegistryStore::WriteLastSuccessfulDate(const std::string& date) {
  RegKey key;
  if (RegKey::Create(*registry_, Root::kCurrentUser, kReportingKey, nxdesk::reg::kKeyWrite, key) !=
      nxdesk::reg::kSuccess)
    return false;
  return WriteValue(key, u"LastSuccessfulDate", date);
}

std::string RegistryStore::ReadOrCreateDeviceId() {
  RegKey key;
  if (RegKey::Create(*registry_, Root::kCurrentUser, kReportingKey,
                     nxdesk::reg::kKeyRead | nxdesk::reg::kKeyWrite, key) != nxdesk::reg::kSuccess)
    return {};
  std::string stored = ReadValue(key, u"DeviceId");
  if (!stored.empty() && stored.size() <= 128) return stored;
  std::string id = ComputeDeviceId(machineIdFile_);
  if (id.empty()) id = nxdesk::net::NewGuidText();
  if (id.empty() || !WriteValue(key, u"DeviceId", id)) return {};
  return id;
}

std::string ComputeDeviceId(const std::filesystem::path& machine_id_file) {
  std::filesystem::path path = machine_id_file;
  if (path.empty()) {
    const char* setting = std::getenv("NXDESK_MACHINE_ID_FILE");
    path = (setting != nullptr && *setting == '/') ? setting : "/etc/machine-id";
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string line(256, '\0');
  in.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<std::size_t>(in.gcount()));
  if (auto end = line.find('\n'); end != std::string::npos) line.resize(end);
  // The value rules of a stored text: at most 255 characters, 32..126.
  if (!IsReportText(line, 255)) return {};
  return nxdesk::net::Sha256Hex("nxpdf:" + line);
}

std::string LocalDateToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) return {};
  char text[16];
  std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return std::string(text, size);
}

std::string BuildReportBody(const std::string& deviceId) {
  nlohmann::json body = {{"software_name", "nxpdf"},
                         {"version", "1.0.22.0"},
                         {"device_id", deviceId},
                         {"channel", "vorel"},
                         {"action", "run"}};
  return body.dump();  // an object's keys come out sorted
}

DailyReporter::DailyReporter(std::unique_ptr<ReportStore> store, ReportTransport transport,
                             Clock clock, ReportSchedule schedule, Sleep sleep)
    : store_(std::move(store)), transport_(std::move(transport)), clock_(std::move(clock)),
      schedule_(schedule), sleep_(std::move(sleep)) {
  if (!store_) store_ = std::make_unique<RegistryStore>();
  if (!clock_) clock_ = &LocalDateToday;
}

DailyReporter::~DailyReporter() {
  Stop();
  clock_ = nullptr;
  transport_ = nullptr;
  store_.reset();
}

void DailyReporter::Start() {
  if (thread_.joinable()) return;
  try {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  } catch (const std::system_error&) {
    nxdesk::sys::OutputDebugText(std::string_view("NXPdf daily report worker could not start.\n"));
  }
}

void DailyReporter::Stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  thread_ = std::jthread();
  if (ownsTransport_) {
    transport_ = nullptr;
    ownsTransport_ = false;
  }
}

bool DailyReporter::Wait(std::chrono::milliseconds delay, std::stop_token stop) {
  if (sleep_) return sleep_(delay, stop);
  if (delay.count() <= 0) return !stop.stop_requested();
  auto now = std::chrono::steady_clock::now();
  auto deadline = delay >= std::chrono::steady_clock::time_point::max() - now
                      ? std::chrono::steady_clock::time_point::max()
                      : now + delay;
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, stop, deadline, [] { return false; });
  return !stop.stop_requested();
}

void DailyReporter::Run(std::stop_token stop) {
  if (!Wait(std::chrono::milliseconds(schedule_.firstDelayMs), stop)) return;
  while (!stop.stop_requested()) {
    int outcome = kFailed;
    try {
      std::string today = clock_();
      outcome = SendOnce(today, stop);
    } catch (...) {
      nxdesk::sys::OutputDebugText(std::string_view("NXPdf daily report failed; retry scheduled.\n"));
      outcome = kFailed;
    }
    if (outcome == kStopped) return;
    std::int64_t delay = outcome == kFailed ? schedule_.retryMs : schedule_.recheckMs;
    if (!Wait(std::chrono::milliseconds(delay), stop)) return;
  }
}

int DailyReporter::SendOnce(const std::string& today, std::stop_token stop) {
  if (stop.stop_requested()) return kStopped;
  if (today.size() != 10 || today[4] != '-' || today[7] != '-') return kFailed;
  if (!store_->TryLock()) return kFailed;
  struct Release {
    ReportStore& store;
    ~Release() { store.Unlock(); }
  } release{*store_};
  if (store_->ReadLastSuccessfulDate() == today) return kAlreadySent;
  try {
    std::string id = store_->ReadOrCreateDeviceId();
    if (id.empty() || id.size() > 128) return kFailed;
    std::string body = BuildReportBody(id);
    if (stop.stop_requested()) return kStopped;
    if (!transport_) {
      transport_ = DefaultReportTransport();
      ownsTransport_ = true;
    }
    nlohmann::json answer = nlohmann::json::parse(transport_(body, stop));
    const nlohmann::json& code = answer.at("code");
    if (!code.is_number() || code != 0) return kFailed;
    const nlohmann::json& add = answer.at("data").at("add");
    if (!add.is_string() || add.get_ref<const std::string&>() != "success") return kFailed;
    return store_->WriteLastSuccessfulDate(today) ? kSent : kFailed;
  } catch (const std::exception&) {
    return stop.stop_requested() ? kStopped : kFailed;
  }
}

}  // namespace pdf::reporting
