// Sends one daily report the way another copy of the application would:
//   net_test_helper REGISTRY_FOLDER LOCK_FOLDER PORT CA_FILE DATE MACHINE_ID_FILE
// and exits with the attempt's outcome (0 already sent, 1 sent, 2 failed).
#include <memory>
#include <string>

#include "net/daily_report.h"

int main(int argc, char** argv) {
  if (argc != 7) return 10;
  auto registry = std::make_shared<nxdesk::reg::FileRegistry>(
      nxdesk::reg::FileRegistry::Options{argv[1], {}});
  auto mutexes = std::make_shared<nxdesk::sys::SystemMutexes>(std::filesystem::path{}, argv[2]);
  auto store = std::make_unique<pdf::reporting::RegistryStore>(registry, mutexes, argv[6]);
  auto transport = pdf::reporting::detail::MakeReportTransportAt(
      u"127.0.0.1", static_cast<std::uint16_t>(std::stoi(argv[3])), true, argv[4]);
  pdf::reporting::DailyReporter reporter(std::move(store), transport, nullptr, {});
  return reporter.SendOnce(argv[5], {});
}
