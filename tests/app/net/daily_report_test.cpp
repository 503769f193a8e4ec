#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "net/daily_report.h"
#include "net_fixture.h"
#include "platform/debug_output.h"
#include "platform/process.h"

namespace nxdesk::test {
namespace {

using namespace std::chrono_literals;
using pdf::reporting::DailyReporter;
using pdf::reporting::RegistryStore;
using pdf::reporting::ReportStore;

constexpr char kAccepted[] = R"({"code":0,"data":{"add":"success"}})";

struct StoreState {
  bool lock_free = true;
  bool locked = false;
  int locks = 0, unlocks = 0;
  std::string date;
  std::string device = "device-1";
  bool write_fails = false;
  std::vector<std::string> written;
};

class FakeStore final : public ReportStore {
 public:
  explicit FakeStore(std::shared_ptr<StoreState> state) : s_(std::move(state)) {}
  bool TryLock() override {
    if (!s_->lock_free || s_->locked) return false;
    s_->locked = true;
    ++s_->locks;
    return true;
  }
  void Unlock() override {
    s_->locked = false;
    ++s_->unlocks;
  }
  std::string ReadLastSuccessfulDate() override { return s_->date; }
  std::string ReadOrCreateDeviceId() override { return s_->device; }
  bool WriteLastSuccessfulDate(const std::string& date) override {
    if (s_->write_fails) return false;
    s_->written.push_back(date);
    s_->date = date;
    return true;
  }

 private:
  std::shared_ptr<StoreState> s_;
};

// A clock that only moves when the reporter waits: the local date is
// derived from a virtual time in milliseconds since day 1, 00:00.
struct VirtualTime {
  std::int64_t now_ms = 0;
  int waits_left = 0;
  std::vector<std::int64_t> waits;
  std::vector<std::string> dates_asked;

  std::string Date() const {
    int day = static_cast<int>(now_ms / 86400000) + 1;
    return "2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
  }
  DailyReporter::Sleep Sleep() {
    return [this](std::chrono::milliseconds delay, std::stop_token) {
      waits.push_back(delay.count());
      if (waits_left-- <= 0) return false;
      now_ms += delay.count();
      return true;
    };
  }
  DailyReporter::Clock Clock() {
    return [this] {
      dates_asked.push_back(Date());
      return Date();
    };
  }
};

struct FakeTransport {
  std::vector<std::string> bodies;
  std::vector<std::string> answers;  // one per call; the last repeats
  pdf::reporting::ReportTransport Function() {
    return [this](const std::string& body, std::stop_token) {
      bodies.push_back(body);
      std::string answer = answers.at(std::min(bodies.size(), answers.size()) - 1);
      if (answer == "throw") throw std::runtime_error("Daily report request failed");
      return answer;
    };
  }
};

TEST(DailyReportTest, SendsOncePerDayAndAgainAfterMidnight) {
  auto state = std::make_shared<StoreState>();
  VirtualTime time;
  time.now_ms = 86400000 - 3 * 60000;  // day 1, 23:57
  time.waits_left = 5;
  FakeTransport transport{{}, {kAccepted}};
  DailyReporter reporter(std::make_unique<FakeStore>(state), transport.Function(), time.Clock(),
                         {5000, 60000, 900000}, time.Sleep());
  reporter.Run(std::stop_source().get_token());
  // The first delay, then one recheck after each attempt.
  EXPECT_EQ(time.waits, (std::vector<std::int64_t>{5000, 60000, 60000, 60000, 60000, 60000}));
  EXPECT_EQ(time.dates_asked, (std::vector<std::string>{"2025-01-01", "2025-01-01", "2025-01-01",
                                                        "2025-01-02", "2025-01-02"}));
  EXPECT_EQ(state->written, (std::vector<std::string>{"2025-01-01", "2025-01-02"}));
  ASSERT_EQ(transport.bodies.size(), 2u);
  EXPECT_EQ(transport.bodies[0],
            R"({"action":"run","channel":"vorel","device_id":"device-1","software_name":"nxpdf","version":"1.0.22.0"})");
  EXPECT_EQ(state->locks, 5);
  EXPECT_EQ(state->unlocks, 5);
  EXPECT_FALSE(state->locked);
}

TEST(DailyReportTest, TodaysReportAlreadySentMakesNoRequest) {
  auto state = std::make_shared<StoreState>();
  state->date = "2025-01-01";
  VirtualTime time;
  time.waits_left = 2;
  FakeTransport transport{{}, {kAccepted}};
  DailyReporter reporter(std::make_unique<FakeStore>(state), transport.Function(), time.Clock(),
                         {5000, 60000, 900000}, time.Sleep());
  EXPECT_EQ(reporter.SendOnce("2025-01-01", {}), DailyReporter::kAlreadySent);
  reporter.Run(std::stop_source().get_token());
  EXPECT_TRUE(transport.bodies.empty());
  EXPECT_EQ(time.waits, (std::vector<std::int64_t>{5000, 60000, 60000}));
}

TEST(DailyReportTest, OnlyAnAcceptedAnswerRecordsTheDate) {
  struct Case {
    std::string answer;
    int outcome;
  } cases[] = {
      {kAccepted, DailyReporter::kSent},
      {R"({"code":0.0,"data":{"add":"success"}})", DailyReporter::kSent},
      {R"({"code":0,"data":{"add":"failed"}})", DailyReporter::kFailed},
      {R"({"code":0,"data":{"add":1}})", DailyReporter::kFailed},
      {R"({"code":1,"data":{"add":"success"}})", DailyReporter::kFailed},
      {R"({"code":"0","data":{"add":"success"}})", DailyReporter::kFailed},
      {R"({"code":0})", DailyReporter::kFailed},
      {R"({"code":0,"data":{}})", DailyReporter::kFailed},
      {R"({"code":0,"data":"add"})", DailyReporter::kFailed},
      {"[]", DailyReporter::kFailed},
      {"", DailyReporter::kFailed},
      {"throw", DailyReporter::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto state = std::make_shared<StoreState>();
    FakeTransport transport{{}, {c.answer}};
    DailyReporter reporter(std::make_unique<FakeStore>(state), transport.Function(), nullptr, {});
    EXPECT_EQ(reporter.SendOnce("2025-01-31", {}), c.outcome);
    EXPECT_EQ(state->date, c.outcome == DailyReporter::kSent ? "2025-01-31" : "");
    EXPECT_EQ(state->locks, 1);
    EXPECT_EQ(state->unlocks, 1);
  }
}

TEST(DailyReportTest, FailedAttemptsRetryAfterTheRetryDelay) {
  // No lock, a bad date, no device id, a failed write: each fails and the
  // next attempt waits the retry delay.
  struct Case {
    const char* name;
    std::function<void(StoreState&)> setup;
    std::string date;
    bool requested;
  } cases[] = {
      {"lock held", [](StoreState& s) { s.lock_free = false; }, "2025-01-31", false},
      {"empty date", [](StoreState&) {}, "", false},
      {"other form", [](StoreState&) {}, "2025/01/31", false},
      {"short", [](StoreState&) {}, "2025-1-31", false},
      {"no device", [](StoreState& s) { s.device = ""; }, "2025-01-31", false},
      {"long device", [](StoreState& s) { s.device = std::string(129, 'd'); }, "2025-01-31", false},
      {"write fails", [](StoreState& s) { s.write_fails = true; }, "2025-01-31", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_shared<StoreState>();
    c.setup(*state);
    VirtualTime time;
    time.waits_left = 2;
    FakeTransport transport{{}, {kAccepted}};
    std::string date = c.date;
    DailyReporter reporter(std::make_unique<FakeStore>(state), transport.Function(),
                           [date] { return date; }, {5000, 60000, 900000}, time.Sleep());
    reporter.Run(std::stop_source().get_token());
    EXPECT_EQ(time.waits, (std::vector<std::int64_t>{5000, 900000, 900000}));
    EXPECT_EQ(transport.bodies.size(), c.requested ? 2u : 0u);
    EXPECT_EQ(state->locks, state->unlocks);
    EXPECT_TRUE(state->written.empty());
  }
}

TEST(DailyReportTest, AClockThatThrowsIsReportedAndRetried) {
  auto state = std::make_shared<StoreState>();
  VirtualTime time;
  time.waits_left = 2;
  std::string debug;
  auto previous = sys::SetDebugSink([&](std::string_view text) { debug += text; });
  DailyReporter reporter(std::make_unique<FakeStore>(state), FakeTransport{{}, {kAccepted}}.Function(),
                         []() -> std::string { throw std::runtime_error("clock"); },
                         {0, 60000, 900000}, time.Sleep());
  reporter.Run(std::stop_source().get_token());
  sys::SetDebugSink(previous);
  EXPECT_EQ(debug, "NXPdf daily report failed; retry scheduled.\n"
                   "NXPdf daily report failed; retry scheduled.\n");
  EXPECT_EQ(time.waits, (std::vector<std::int64_t>{0, 900000, 900000}));
}

// The registry store over an in-memory registry and fake mutexes.
class RegistryStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<reg::MemoryRegistry> registry = std::make_shared<reg::MemoryRegistry>();
  std::shared_ptr<sys::FakeMutexes> mutexes = std::make_shared<sys::FakeMutexes>();
  ScratchFolder folder;

  void Put(const char16_t* name, reg::Value value) {
    ASSERT_EQ(registry->CreateKey(reg::Root::kCurrentUser, reg::View::k64, pdf::reporting::kReportingKey), 0);
    ASSERT_EQ(registry->SetValue(reg::Root::kCurrentUser, reg::View::k64, pdf::reporting::kReportingKey,
                                 name, value),
              0);
  }
  std::u16string Get(const char16_t* name) {
    reg::Value value;
    registry->QueryValue(reg::Root::kCurrentUser, reg::View::k64, pdf::reporting::kReportingKey, name, value);
    return value.text;
  }
};

TEST_F(RegistryStoreTest, DeviceIdFromTheMachineIdAndItsReplacements) {
  auto machine_id = folder / "machine-id";
  WriteFile(machine_id, "0123456789abcdef0123456789abcdef\n");
  // The expected digest from sha256sum of the same bytes.
  WriteFile(folder / "hashed", "nxpdf:0123456789abcdef0123456789abcdef");
  const std::string expected = Sha256SumOf(folder / "hashed");
  EXPECT_EQ(pdf::reporting::ComputeDeviceId(machine_id), expected);

  struct Case {
    const char* name;
    std::optional<reg::Value> stored;
    bool kept;
  } cases[] = {
      {"none", std::nullopt, false},
      {"good", reg::Value::Sz(u"stored-id"), true},
      {"128", reg::Value::Sz(std::u16string(128, u'x')), true},
      {"129", reg::Value::Sz(std::u16string(129, u'x')), false},
      {"control", reg::Value::Sz(u"id\tx"), false},
      {"above 126", reg::Value::Sz(u"id\u00e9"), false},
      {"dword", reg::Value::Dword(7), false},
      {"expand", reg::Value::ExpandSz(u"stored-id"), false},
      {"empty", reg::Value::Sz(u""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry = std::make_shared<reg::MemoryRegistry>();
    if (c.stored) Put(u"DeviceId", *c.stored);
    RegistryStore store(registry, mutexes, machine_id);
    std::string id = store.ReadOrCreateDeviceId();
    if (c.kept) {
      EXPECT_EQ(Utf8ToWide(id), c.stored->text);
    } else {
      EXPECT_EQ(id, expected);
      EXPECT_EQ(Get(u"DeviceId"), Utf8ToWide(expected));
    }
  }
}

TEST_F(RegistryStoreTest, WithoutAMachineIdABracedGuidIsStoredAndKept) {
  std::string first;
  {
    RegistryStore store(registry, mutexes, folder / "no-machine-id");
    first = store.ReadOrCreateDeviceId();
  }
  ASSERT_EQ(first.size(), 38u);
  EXPECT_EQ(first.front(), '{');
  EXPECT_EQ(first.back(), '}');
  for (std::size_t at : {9u, 14u, 19u, 24u}) EXPECT_EQ(first[at], '-');
  RegistryStore again(registry, mutexes, folder / "no-machine-id");
  EXPECT_EQ(again.ReadOrCreateDeviceId(), first);
  // A registry that refuses the write: no identifier.
  auto refusing = std::make_shared<reg::MemoryRegistry>();
  refusing->FailNext(reg::Operation::kSetValue, reg::kAccessDenied);
  RegistryStore store(refusing, mutexes, folder / "no-machine-id");
  EXPECT_EQ(store.ReadOrCreateDeviceId(), "");
}

TEST_F(RegistryStoreTest, DatesAndTheLock) {
  RegistryStore store(registry, mutexes);
  EXPECT_EQ(store.ReadLastSuccessfulDate(), "");
  EXPECT_TRUE(store.WriteLastSuccessfulDate("2025-01-31"));
  EXPECT_EQ(store.ReadLastSuccessfulDate(), "2025-01-31");
  EXPECT_EQ(Get(u"LastSuccessfulDate"), u"2025-01-31");
  Put(u"LastSuccessfulDate", reg::Value::Sz(std::u16string(256, u'1')));  // 514 bytes with its NUL
  EXPECT_EQ(store.ReadLastSuccessfulDate(), "");
  Put(u"LastSuccessfulDate", reg::Value::Sz(std::u16string(255, u'1')));
  EXPECT_EQ(store.ReadLastSuccessfulDate().size(), 255u);

  const std::string name = RegistryStore::MutexName();
  EXPECT_EQ(name, "Global\\Vorelta.NXPdf.DailyRunReport." + std::to_string(::getuid()));
  EXPECT_TRUE(store.TryLock());
  EXPECT_TRUE(mutexes->IsHeld(name, sys::MutexScope::kUser));
  RegistryStore other(registry, mutexes);
  EXPECT_FALSE(other.TryLock());
  store.Unlock();
  EXPECT_FALSE(mutexes->IsHeld(name, sys::MutexScope::kUser));
  EXPECT_TRUE(other.TryLock());
  other.Unlock();
  mutexes->HoldElsewhere(name, sys::MutexScope::kUser);
  EXPECT_FALSE(store.TryLock());
}

// Copies of the application as separate processes, against one loopback
// service that takes its time to answer.
class ReportProcessesTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  TestPki pki{folder.path()};

  sys::Process Start(const std::filesystem::path& user, std::uint16_t port) {
    std::filesystem::create_directories(user / "registry");
    std::filesystem::create_directories(user / "locks");
    auto process = sys::Spawn({NXDESK_NET_TEST_HELPER, (user / "registry").string(),
                               (user / "locks").string(), std::to_string(port), pki.ca.string(),
                               "2025-01-31", (folder / "machine-id").string()});
    EXPECT_TRUE(process);
    return std::move(*process);
  }
  int Outcome(sys::Process& process) {
    auto status = process.Wait(30s);
    return status && *status ? **status : -1;
  }
};

TEST_F(ReportProcessesTest, OneUserSendsOneReportTwoUsersSendTwo) {
  WriteFile(folder / "machine-id", "abc\n");
  TlsServer server(pki.server_cert, pki.server_key, [](const HttpRequest&, Connection& c) {
    std::this_thread::sleep_for(700ms);
    c.Send(HttpResponse(200, kAccepted));
  });
  auto user = folder / "user-a";
  sys::Process first = Start(user, server.port());
  sys::Process second = Start(user, server.port());
  int a = Outcome(first), b = Outcome(second);
  EXPECT_TRUE((a == 1) != (b == 1)) << a << " " << b;
  EXPECT_TRUE(a == 0 || a == 2 || b == 0 || b == 2) << a << " " << b;
  EXPECT_EQ(server.requests().size(), 1u);
  // Later copies of that user find today's report sent.
  sys::Process third = Start(user, server.port());
  EXPECT_EQ(Outcome(third), 0);
  EXPECT_EQ(server.requests().size(), 1u);
  // Another user on the same machine sends their own.
  sys::Process other = Start(folder / "user-b", server.port());
  EXPECT_EQ(Outcome(other), 1);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ReportProcessesTest, StoppingMidRequestIsPromptAndKeepsTheDate) {
  TlsServer server(pki.server_cert, pki.server_key, [](const HttpRequest&, Connection& c) {
    c.StallUntilClosed();
  });
  auto registry = std::make_shared<reg::MemoryRegistry>();
  auto store = std::make_unique<RegistryStore>(registry, std::make_shared<sys::FakeMutexes>(),
                                               folder / "none");
  DailyReporter reporter(std::move(store),
                         pdf::reporting::detail::MakeReportTransportAt(u"127.0.0.1", server.port(),
                                                                       true, pki.ca),
                         [] { return std::string("2025-01-31"); }, {0, 60000, 900000});
  reporter.Start();
  auto end = std::chrono::steady_clock::now() + 10s;
  while (server.requests().empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.requests().size(), 1u);
  auto stopping = std::chrono::steady_clock::now();
  reporter.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);
  reg::Value value;
  EXPECT_EQ(registry->QueryValue(reg::Root::kCurrentUser, reg::View::k64, pdf::reporting::kReportingKey,
                                 u"LastSuccessfulDate", value),
            reg::kFileNotFound);
}

TEST(LocalDateTest, HasTheDateForm) {
  std::string today = pdf::reporting::LocalDateToday();
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today[4], '-');
  EXPECT_EQ(today[7], '-');
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(std::stoi(today.substr(0, 4)), local.tm_year + 1900);
}

}  // namespace
}  // namespace nxdesk::test
