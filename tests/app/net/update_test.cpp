#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "net/update_rules.h"
#include "net/update_service.h"
#include "net_fixture.h"

namespace nxdesk::test {
namespace {

using namespace std::chrono_literals;
using pdf::update::IsNewerVersion;
using pdf::update::IsTrustedUpdateUrl;
using pdf::update::ParseUpdateManifest;
using pdf::update::ParseVersion;
using pdf::update::UpdateManifest;
using pdf::update::UpdateService;

TEST(UpdateVersionTest, ComparesAndRefusesVersions) {
  EXPECT_TRUE(IsNewerVersion("1.0.22.0", "1.0.22.1"));
  EXPECT_FALSE(IsNewerVersion("1.0.22.0", "1.0.22"));
  EXPECT_FALSE(IsNewerVersion("1.0.22", "1.0.22.0"));
  EXPECT_TRUE(IsNewerVersion("1.9.9.9", "2"));
  EXPECT_FALSE(IsNewerVersion("2", "1.9.9.9"));
  EXPECT_TRUE(IsNewerVersion("1.0.22.0", "1.0.100.0"));  // numbers, not text
  EXPECT_EQ(ParseVersion("65535.0.00001.7"), (pdf::update::Version{65535, 0, 1, 7}));
  for (const char* text : {"1..2", "1.2.", ".1", "1.2.3.4.5", "65536", "1.123456", "1.a", "", "1 .2",
                           "-1", "+1", "000000000000000000001.2"}) {
    SCOPED_TRACE(text);
    try {
      ParseVersion(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid update version");
    }
  }
  EXPECT_THROW(IsNewerVersion("1.0.22.0", "1..2"), std::runtime_error);
}

TEST(UpdateUrlTest, TrustsOnlyExeFilesOnTheServiceOrigin) {
  const std::string origin = "https://update.example.com";
  EXPECT_TRUE(IsTrustedUpdateUrl("https://update.example.com/a.exe", origin));
  EXPECT_TRUE(IsTrustedUpdateUrl("https://update.example.com/d/NXPdf-1.0.23.exe", origin));
  EXPECT_TRUE(IsTrustedUpdateUrl("https://127.0.0.1:8443/x.exe", "https://127.0.0.1:8443"));
  std::string long_url = "https://update.example.com/" + std::string(1024 - 27 - 4, 'a') + ".exe";
  ASSERT_EQ(long_url.size(), 1024u);
  EXPECT_TRUE(IsTrustedUpdateUrl(long_url, origin));
  for (std::string url : {
           std::string("https://other.example.com/a.exe"),
           std::string("https://update.example.com.evil.net/a.exe"),
           std::string("http://update.example.com/a.exe"),
           std::string("https://update.example.com/a.exe?x=1"),
           std::string("https://update.example.com/a#.exe"),
           std::string("https://update.example.com/a%20.exe"),
           std::string("https://update.example.com/a\\b.exe"),
           std::string("https://update.example.com/a b.exe"),
           std::string("https://update.example.com/../a.exe"),
           std::string("https://update.example.com/a..b.exe"),
           std::string("https://update.example.com/a.EXE"),
           std::string("https://update.example.com/a.msi"),
           std::string("https://update.example.com/"),
           std::string("https://update.example.com/.exe").substr(0, 30),
           std::string("https://update.example.com:443/a.exe"),
           "https://update.example.com/" + std::string(1025 - 27 - 4, 'a') + ".exe",
       }) {
    EXPECT_FALSE(IsTrustedUpdateUrl(url, origin)) << url;
  }
  EXPECT_FALSE(IsTrustedUpdateUrl("https://update.example.com/a.exe", ""));
}

std::string Manifest(const nlohmann::json& data, const nlohmann::json& code = 0) {
  return nlohmann::json{{"code", code}, {"data", data}}.dump();
}

nlohmann::json GoodData() {
  return {{"clientType", "nxpdf_pc"},
          {"latestVersion", "1.0.23.0"},
          {"downloadUrl", "https://update.example.com/NXPdf.exe"},
          {"hash", std::string(64, 'a')},
          {"changeLog", "fixes"}};
}

TEST(UpdateManifestTest, ParsesAndRefusesWithTheirMessages) {
  const std::string origin = "https://update.example.com";
  UpdateManifest manifest = ParseUpdateManifest(Manifest(GoodData()), origin);
  EXPECT_EQ(manifest.latestVersion, "1.0.23.0");
  EXPECT_EQ(manifest.downloadUrl, "https://update.example.com/NXPdf.exe");
  EXPECT_EQ(manifest.changeLog, "fixes");

  auto without_log = GoodData();
  without_log.erase("changeLog");
  without_log["hash"] = "ABCDEF" + std::string(58, '0');
  manifest = ParseUpdateManifest(Manifest(without_log), origin);
  EXPECT_EQ(manifest.changeLog, "");
  EXPECT_EQ(manifest.hash, "abcdef" + std::string(58, '0'));

  auto with = [](const char* key, nlohmann::json value) {
    auto data = GoodData();
    data[key] = std::move(value);
    return Manifest(data);
  };
  auto without = [](const char* key) {
    auto data = GoodData();
    data.erase(key);
    return Manifest(data);
  };
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {std::string(65537, ' '), "Update response too large"},
      {Manifest(GoodData(), 0.0), "Update service unavailable"},
      {Manifest(GoodData(), "0"), "Update service unavailable"},
      {Manifest(GoodData(), 1), "Update service unavailable"},
      {with("clientType", "nxpdf_mac"), "Update product mismatch"},
      {with("clientType", 1), "Update product mismatch"},
      {with("latestVersion", "1..2"), "Invalid update version"},
      {with("downloadUrl", "http://update.example.com/NXPdf.exe"), "Invalid update metadata"},
      {with("hash", std::string(63, 'a')), "Invalid update metadata"},
      {with("hash", std::string(65, 'a')), "Invalid update metadata"},
      {with("hash", std::string(63, 'a') + "g"), "Invalid update digest"},
      // The JSON library's own messages.
      {"{\"code\":0", "[json.exception.parse_error.101] parse error at line 1, column 10: "
                      "syntax error while parsing object - unexpected end of input; expected '}'"},
      {R"({"data":{}})", "[json.exception.out_of_range.403] key 'code' not found"},
      {R"({"code":0})", "[json.exception.out_of_range.403] key 'data' not found"},
      {R"({"code":0,"data":[]})", "[json.exception.type_error.302] type must be object, but is array"},
      {without("clientType"), "[json.exception.out_of_range.403] key 'clientType' not found"},
      {without("hash"), "[json.exception.out_of_range.403] key 'hash' not found"},
      {with("latestVersion", 1), "[json.exception.type_error.302] type must be string, but is number"},
      {with("changeLog", nullptr), "[json.exception.type_error.302] type must be string, but is null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    try {
      ParseUpdateManifest(c.body, origin);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  // A body of exactly 65536 bytes is read (and fails only as JSON).
  std::string padded = Manifest(GoodData());
  padded.resize(65536, ' ');
  EXPECT_EQ(ParseUpdateManifest(padded, origin).latestVersion, "1.0.23.0");
}

// A loopback service with an announced installer.
class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PeLayout layout;
    layout.filler = 200000;  // several reads of the download
    WriteFile(folder / "unsigned.exe", BuildPe(layout));
    ASSERT_TRUE(SignPe(folder / "unsigned.exe", folder / "NXPdf.exe", pki.publisher_cert,
                       pki.publisher_key));
    installer = ReadFile(folder / "NXPdf.exe");
    hash = Sha256SumOf(folder / "NXPdf.exe");
  }

  pdf::update::DownloadSettings Settings(const TlsServer& server) {
    pdf::update::DownloadSettings settings;
    settings.service = server.Settings(pki.ca);
    settings.trust = {settings.service.Origin(), ReadFile(pki.publisher_cert)};
    return settings;
  }

  UpdateManifest ManifestFor(const TlsServer& server, const std::string& file = "NXPdf.exe") {
    return {"1.0.23.0", server.Settings(pki.ca).Origin() + "/d/" + file, hash, ""};
  }

  std::string CheckAnswer(const TlsServer& server, const std::string& version = "1.0.23.0") {
    auto data = GoodData();
    data["latestVersion"] = version;
    data["downloadUrl"] = ManifestFor(server).downloadUrl;
    data["hash"] = hash;
    return Manifest(data);
  }

  // Files left in the temporary folder of the service.
  std::vector<std::filesystem::path> Leftovers() {
    std::vector<std::filesystem::path> found;
    for (auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) found.push_back(entry.path());
    return found;
  }

  ScratchFolder folder;
  ScratchFolder temp;
  TestPki pki{folder.path()};
  std::string installer;
  std::string hash;
};

TEST_F(UpdateServiceTest, DownloadAnswersThatFailLeaveNoFile) {
  std::atomic<bool> stop_serving{false};
  TlsServer server(pki.server_cert, pki.server_key, [&](const HttpRequest& request, Connection& c) {
    const std::string& t = request.target;
    if (t == "/d/NXPdf.exe") c.Send(HttpResponse(200, installer));
    else if (t == "/d/nolength.exe") c.Send(HttpResponse(200, installer, {}, true));
    else if (t == "/d/zero.exe") c.Send(HttpResponse(200, ""));
    else if (t == "/d/huge.exe")
      c.Send("HTTP/1.1 200 X\r\nContent-Length: 536870913\r\nConnection: close\r\n\r\nMZ");
    else if (t == "/d/short.exe")
      c.Send("HTTP/1.1 200 X\r\nContent-Length: " + std::to_string(installer.size()) +
             "\r\nConnection: close\r\n\r\n" + installer.substr(0, installer.size() / 2));
    else if (t == "/d/garbled.exe")
      c.Send("HTTP/1.1 200 X\r\nContent-Length: 12x\r\nConnection: close\r\n\r\n0123456789ab");
    else if (t == "/d/redirect.exe") c.Send(HttpResponse(302, "", "Location: /d/NXPdf.exe\r\n"));
    else c.Send(HttpResponse(404, ""));
  });
  auto settings = Settings(server);
  std::atomic<bool> cancel{false};
  for (const char* file : {"nolength.exe", "zero.exe", "huge.exe", "short.exe", "garbled.exe",
                           "redirect.exe", "missing.exe"}) {
    SCOPED_TRACE(file);
    auto target = temp / (std::string("t-") + file);
    try {
      DownloadInstaller(ManifestFor(server, file), target, cancel, settings);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Update download or verification failed");
    }
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  EXPECT_TRUE(Leftovers().empty());

  // The good answer, to a target that exists already: refused, and the
  // file that was there stays as it was.
  auto existing = temp / "existing.exe";
  WriteFile(existing, "mine");
  EXPECT_THROW(DownloadInstaller(ManifestFor(server), existing, cancel, settings), std::runtime_error);
  EXPECT_EQ(ReadFile(existing), "mine");
  std::filesystem::remove(existing);

  // And to a new target: the verified file, held open.
  auto target = temp / "good.exe";
  auto fd = DownloadInstaller(ManifestFor(server), target, cancel, settings);
  EXPECT_TRUE(fd);
  EXPECT_EQ(ReadFile(target), installer);
  EXPECT_NO_THROW(pdf::update::VerifyInstaller(ManifestFor(server), fd.get(), settings.trust));

  // A set cancel flag refuses at once.
  cancel = true;
  EXPECT_THROW(DownloadInstaller(ManifestFor(server), temp / "c.exe", cancel, settings),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(temp / "c.exe"));
}

TEST_F(UpdateServiceTest, CheckDownloadAndTheHeldInstaller) {
  TlsServer server(pki.server_cert, pki.server_key, [&](const HttpRequest& request, Connection& c) {
    if (request.target == "/api/v1/checkupdates") c.Send(HttpResponse(200, CheckAnswer(server)));
    else if (request.target == "/d/NXPdf.exe") c.Send(HttpResponse(200, installer));
  });
  std::u16string installer_path;
  {
    UpdateService service(u"1.0.22.0", {Settings(server), temp.path()});
    EXPECT_EQ(service.State(), UpdateService::kIdle);
    EXPECT_FALSE(service.TakeResult());
    service.Download();  // only from state 3
    EXPECT_EQ(service.State(), UpdateService::kIdle);
    service.Check();
    EXPECT_EQ(service.State(), UpdateService::kChecking);
    while (!service.TakeResult()) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(service.State(), UpdateService::kUpdateAvailable);
    EXPECT_EQ(service.Manifest().latestVersion, "1.0.23.0");
    EXPECT_FALSE(service.TakeResult());  // taken already
    service.Download();
    EXPECT_EQ(service.State(), UpdateService::kDownloading);
    service.Check();  // ignored while a result waits
    while (!service.TakeResult()) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(service.State(), UpdateService::kInstallerReady);
    installer_path = service.InstallerPath();
    std::filesystem::path path(WideToUtf8(installer_path));
    EXPECT_TRUE(path.filename().string().starts_with("NXPdfUpdate-{"));
    EXPECT_EQ(path.extension(), ".exe");
    // Its folder is the user's alone.
    auto folder_mode = std::filesystem::status(path.parent_path()).permissions();
    EXPECT_EQ(folder_mode, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFile(path), installer);
    EXPECT_NO_THROW(service.VerifyHeldInstaller());
    // Swapping the file behind the name does not change what is checked
    // and started: the descriptor still reads the verified file.
    std::filesystem::rename(path, path.string() + ".old");
    WriteFile(path, "MZ not the installer");
    EXPECT_NO_THROW(service.VerifyHeldInstaller());
    std::filesystem::remove(path);
    std::filesystem::rename(path.string() + ".old", path);
    // No elevated start on this system: reported as not started.
    EXPECT_EQ(service.StartInstaller(), std::make_error_code(std::errc::operation_not_supported));
    EXPECT_FALSE(service.IsInstallerStarted());
  }
  // Not started: the installer and its folder are gone with the service.
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdateServiceTest, CheckResults) {
  std::string answer;
  TlsServer server(pki.server_cert, pki.server_key, [&](const HttpRequest& request, Connection& c) {
    EXPECT_EQ(request.body, R"({"clientType":"nxpdf_pc","channel":"vorel"})");
    EXPECT_EQ(request.headers.at("authorization"), "");
    c.Send(HttpResponse(200, answer));
  });
  struct Case {
    std::string answer;
    int state;
  } cases[] = {{CheckAnswer(server, "1.0.22.0"), UpdateService::kUpToDate},
               {CheckAnswer(server, "1.0.21.9"), UpdateService::kUpToDate},
               {CheckAnswer(server, "1.0.22.1"), UpdateService::kUpdateAvailable},
               {R"({"code":5})", UpdateService::kFailed},
               {"not json", UpdateService::kFailed}};
  for (const Case& c : cases) {
    answer = c.answer;
    UpdateService service(u"1.0.22.0", {Settings(server), temp.path()});
    service.Check();
    while (!service.TakeResult()) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(service.State(), c.state) << c.answer;
    if (c.state == UpdateService::kFailed) {
      EXPECT_EQ(service.Manifest(), UpdateManifest{});
    }
  }
}

TEST_F(UpdateServiceTest, DestroyingTheServiceMidDownloadStopsAndLeavesNoFile) {
  TlsServer server(pki.server_cert, pki.server_key, [&](const HttpRequest& request, Connection& c) {
    if (request.target == "/api/v1/checkupdates") {
      c.Send(HttpResponse(200, CheckAnswer(server)));
      return;
    }
    // Half of the installer, then nothing more.
    c.Send("HTTP/1.1 200 X\r\nContent-Length: " + std::to_string(installer.size()) + "\r\n\r\n" +
           installer.substr(0, installer.size() / 2));
    c.StallUntilClosed();
  });
  std::chrono::steady_clock::time_point destroyed;
  {
    UpdateService service(u"1.0.22.0", {Settings(server), temp.path()});
    service.Check();
    while (!service.TakeResult()) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(service.State(), UpdateService::kUpdateAvailable);
    service.Download();
    // Wait until the first half is on disk.
    auto end = std::chrono::steady_clock::now() + 10s;
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < end) {
      for (auto& path : Leftovers())
        writing = writing || (path.extension() == ".exe" && std::filesystem::file_size(path) > 0);
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(writing);
    destroyed = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - destroyed, 3s);
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace nxdesk::test
