// The update flow of the main window over the real update service and a
// loopback HTTPS service: the check lights the hint, the user downloads the
// signed installer, and the install prompt ends in "安装器未启动", since
// this system has no elevated start.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

#include "net/update_service.h"
#include "net_fixture.h"
#include "net_ui_fixture.h"

namespace nxdesk::test {
namespace {

using pdf::update::UpdateService;

TEST_F(UpdateUiTest, TheRealServiceFromCheckToTheInstallPrompt) {
  ScratchFolder folder;
  ScratchFolder temp;
  TestPki pki(folder.path());
  PeLayout layout;  // file version 1.0.23.0
  WriteFile(folder / "unsigned.exe", BuildPe(layout));
  ASSERT_TRUE(SignPe(folder / "unsigned.exe", folder / "NXPdf.exe", pki.publisher_cert, pki.publisher_key));
  const std::string installer = ReadFile(folder / "NXPdf.exe");
  const std::string hash = Sha256SumOf(folder / "NXPdf.exe");
  std::string origin;
  TlsServer server(pki.server_cert, pki.server_key, [&](const HttpRequest& request, Connection& c) {
    if (request.target == "/api/v1/checkupdates") {
      nlohmann::json data = {{"clientType", "nxpdf_pc"},
                             {"latestVersion", "1.0.23.0"},
                             {"downloadUrl", origin + "/d/NXPdf.exe"},
                             {"hash", hash}};
      c.Send(HttpResponse(200, nlohmann::json{{"code", 0}, {"data", data}}.dump()));
    } else if (request.target == "/d/NXPdf.exe") {
      c.Send(HttpResponse(200, installer));
    } else {
      c.Send(HttpResponse(404, ""));
    }
  });
  pdf::update::DownloadSettings settings;
  settings.service = server.Settings(pki.ca);
  origin = settings.service.Origin();
  settings.trust = {origin, ReadFile(pki.publisher_cert)};
  UpdateService service(u"1.0.22.0", {settings, temp.path()});
  Open(std::make_unique<pdf::ui::ServiceUpdateControl>(service));

  // Polls on the update timer until done() or 20 s of real time.
  auto pollUntil = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      driver.Advance(200);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  service.Check();
  ui->RefreshUpdateHint();
  ASSERT_TRUE(pollUntil([&] { return service.State() != UpdateService::kChecking; }));
  EXPECT_EQ(service.State(), UpdateService::kUpdateAvailable);
  EXPECT_TRUE(dialogs.empty());  // the check at start asks nothing
  auto* hint = driver.Manager()->FindControl(u"upgrade_hint");
  EXPECT_EQ(hint->GetText(), u"有新版本 · 升级");

  answers = {1, 1};  // download, then install
  ASSERT_TRUE(driver.Click(u"upgrade_hint"));
  ASSERT_TRUE(pollUntil([&] { return dialogs.size() == 3; }));
  EXPECT_EQ(dialogs[0].title, u"发现新版本 1.0.23.0");
  EXPECT_EQ(dialogs[1].title, u"安装更新");
  EXPECT_EQ(dialogs[2].title, u"安装器未启动");
  EXPECT_EQ(dialogs[2].message, u"可以稍后再次点击更新。");
  EXPECT_EQ(service.State(), UpdateService::kInstallerReady);
  EXPECT_FALSE(service.IsInstallerStarted());
  EXPECT_TRUE(DuiLib::IsWindow(host->GetHWND()));  // the window stays for another try
  EXPECT_EQ(hint->GetText(), u"安装更新");
  EXPECT_EQ(ReadFile(std::filesystem::path(nxdesk::WideToUtf8(service.InstallerPath()))), installer);
}

}  // namespace
}  // namespace nxdesk::test
