#include "workers/install_worker.h"
#include "workers/uninstall_worker.h"

#include <functional>

#include <sys/file.h>

#include "platform/registry.h"
#include "setup_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace setup_test;
using nxsetup::wstring;

class Recorder : public IProgress, public NX::NXIProgress {
 public:
  void Progress(int percent) override {
    if (on_progress) on_progress(percent);
    values.push_back(percent);
  }
  void Finish(bool) override {}
  std::vector<int> values;
  std::function<void(int)> on_progress;
};

const std::vector<std::string> kBaseEntries = {"nxdesk", "nxuninstall", "folvane.marker", "nxpdfconv.so",
                                               "skin/main/skin.xml", "skin/main/about.xml", "skin/tools/panel.xml",
                                               "licenses/third-party.txt"};

class WorkerTest : public SetupRootTest {
 protected:
  void SetUp() override {
    SetupRootTest::SetUp();
    reg_ = nxsetup::MakeUninstallRegistration();
    WritePayload(payload_, kBaseEntries);
  }
  bool Install(const fs::path& folder, Recorder* recorder = nullptr) {
    return nxsetup::InstallFiles(recorder, reg_, W(payload_), W(folder));
  }
  // The uninstall entry as a fresh reader of the hive file sees it.
  std::map<std::string, nxdesk::reg::Value> Entry() {
    std::map<std::string, nxdesk::reg::Value> values;
    nxdesk::reg::FileRegistry fresh({Root() / "registry/user", Root() / "registry"});
    std::vector<std::pair<wstring, nxdesk::reg::Value>> list;
    if (fresh.EnumValues(nxdesk::reg::Root::kLocalMachine, nxdesk::reg::View::k64, nxsetup::kUninstallKey, list) ==
        nxdesk::reg::kSuccess)
      for (auto& [name, value] : list) values[U(name)] = value;
    return values;
  }
  size_t FilesBelow(const fs::path& folder) {
    size_t n = 0;
    if (fs::exists(folder))
      for (const auto& e : fs::recursive_directory_iterator(folder)) n += !e.is_directory();
    return n;
  }
  nxsetup::UninstallRegistration reg_;
  fs::path payload_ = Root() / "tmp/NXPdfInstall-{T}/payload";
  fs::path target_ = Root() / "opt/NXPdf";
};

TEST_F(WorkerTest, InstallUpdateRefuseUninstallAndInstallAgain) {
  // A first installation.
  Recorder progress;
  ASSERT_TRUE(Install(target_, &progress));
  for (const std::string& e : kBaseEntries) EXPECT_EQ(ReadAll(target_ / e), ReadAll(payload_ / e)) << e;
  EXPECT_EQ(ReadAll(target_ / "install-manifest.txt"), ReadAll(payload_ / "install-manifest.txt"));
  EXPECT_EQ(fs::status(target_ / "nxdesk").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(target_ / "nxpdfconv.so").permissions() & fs::perms::all, fs::perms(0644));
  // 9 files: 85 * (i + 1) / 9, then 100.
  EXPECT_EQ(progress.values, (std::vector<int>{9, 18, 28, 37, 47, 56, 66, 75, 85, 100}));
  const std::string exe = (target_ / "nxdesk").string();
  const std::string shortcut = ReadAll(Root() / "desktop/Folvane.desktop");
  EXPECT_NE(shortcut.find("\nExec=\"" + exe + "\"\n"), std::string::npos) << shortcut;
  EXPECT_EQ(ReadAll(Root() / "applications/Folvane/Folvane.desktop"), shortcut);
  auto entry = Entry();
  EXPECT_EQ(entry.size(), 9u);
  using nxdesk::reg::Value;
  EXPECT_EQ(entry["DisplayName"], Value::Sz(u"Folvane"));
  EXPECT_EQ(entry["DisplayVersion"], Value::Sz(u"1.0.22.0"));
  EXPECT_EQ(entry["Publisher"], Value::Sz(u"Marlowind"));
  EXPECT_EQ(entry["InstallLocation"], Value::Sz(W(target_)));
  EXPECT_EQ(entry["DisplayIcon"], Value::Sz(W("\"" + exe + "\"")));
  EXPECT_EQ(entry["UninstallString"], Value::Sz(W("\"" + (target_ / "nxuninstall").string() + "\"")));
  EXPECT_EQ(entry["QuietUninstallString"],
            Value::Sz(W("\"" + (target_ / "nxuninstall").string() + "\" -silence")));
  EXPECT_EQ(entry["NoModify"], Value::Dword(1));
  EXPECT_EQ(entry["NoRepair"], Value::Dword(1));

  // An update in place overwrites file by file.
  WritePayload(payload_, kBaseEntries, 2);
  ASSERT_TRUE(Install(fs::path(target_.string() + "/")));
  EXPECT_EQ(ReadAll(target_ / "skin/main/skin.xml"), "skin/main/skin.xml v2");

  // Another folder is refused while this installation is registered.
  fs::path other = Root() / "opt/Elsewhere";
  EXPECT_FALSE(Install(other));
  EXPECT_FALSE(fs::exists(other));

  // The user's own file keeps its folder, and only that.
  WriteAll(target_ / "skin/main/mine.txt", "my notes");
  Recorder removal;
  EXPECT_EQ(nxsetup::UninstallFiles(W(target_), reg_, &removal), 0);
  EXPECT_EQ(ReadAll(target_ / "skin/main/mine.txt"), "my notes");
  EXPECT_EQ(FilesBelow(target_), 1u);
  EXPECT_FALSE(fs::exists(target_ / "skin/tools"));
  EXPECT_FALSE(fs::exists(target_ / "licenses"));
  EXPECT_FALSE(fs::exists(Root() / "desktop/Folvane.desktop"));
  EXPECT_FALSE(fs::exists(Root() / "applications/Folvane"));
  EXPECT_TRUE(Entry().empty()) << "the uninstall key is gone";
  // 8 entries, the marker (index 2) skipped: 90 * (i + 1) / 8, then 100.
  EXPECT_EQ(removal.values, (std::vector<int>{11, 22, 45, 56, 67, 78, 90, 100}));

  // Nothing registered any more: a new installation elsewhere is accepted.
  EXPECT_TRUE(Install(other));
  EXPECT_TRUE(nxsetup::HasProductMarker(W(other)));
}

TEST_F(WorkerTest, TargetMustBeNewEmptyOrOurs) {
  fs::path foreign = Root() / "opt/Foreign";
  fs::create_directories(foreign);
  WriteAll(foreign / "data.txt", "someone else's");
  EXPECT_FALSE(Install(foreign));
  EXPECT_EQ(FilesBelow(foreign), 1u);
  fs::path empty = Root() / "opt/Empty";
  fs::create_directories(empty);
  EXPECT_TRUE(Install(empty));
}

TEST_F(WorkerTest, RefusalsChangeNothing) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
  } cases[] = {
      {"read-only file in the way",
       [&] {
         fs::create_directories(target_ / "skin/main");
         WriteAll(target_ / "folvane.marker", std::string(nxsetup::kProductMarker));
         WriteAll(target_ / "skin/main/skin.xml", "old");
         ::chmod((target_ / "skin/main/skin.xml").c_str(), 0444);
       }},
      {"folder where a file goes",
       [&] {
         fs::create_directories(target_ / "nxpdfconv.so");
         WriteAll(target_ / "folvane.marker", std::string(nxsetup::kProductMarker));
       }},
      {"payload without its marker", [&] { fs::remove(payload_ / "folvane.marker"); }},
      {"payload manifest broken", [&] { WriteAll(payload_ / "install-manifest.txt", "FOLVANE_PRODUCT_V1\nnxdesk"); }},
      {"payload file missing", [&] { fs::remove(payload_ / "skin/tools/panel.xml"); }},
      {"payload file is a link",
       [&] {
         fs::remove(payload_ / "nxpdfconv.so");
         fs::create_symlink("/etc/hostname", payload_ / "nxpdfconv.so");
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(target_);
    fs::remove_all(payload_);
    WritePayload(payload_, kBaseEntries);
    c.arrange();
    size_t before = FilesBelow(target_);
    EXPECT_FALSE(Install(target_)) << c.name;
    EXPECT_EQ(FilesBelow(target_), before) << c.name;
    EXPECT_TRUE(Entry().empty()) << c.name;
  }
}

TEST_F(WorkerTest, ARunningApplicationStopsBoth) {
  ASSERT_TRUE(Install(target_));
  {
    RunningCopy running(target_ / "nxdesk");
    EXPECT_FALSE(Install(target_)) << "no update over a running program";
    EXPECT_EQ(nxsetup::UninstallFiles(W(target_), reg_, nullptr), 1);
    EXPECT_TRUE(fs::exists(target_ / "nxpdfconv.so"));
    EXPECT_FALSE(Entry().empty());
  }
  EXPECT_TRUE(Install(target_)) << "its program file was replaced while it ran; now it is ours again";
  EXPECT_EQ(nxsetup::UninstallFiles(W(target_), reg_, nullptr), 0);
}

TEST_F(WorkerTest, WithoutADesktopTheFilesAreCopiedButNothingIsRegistered) {
  reg_.desktop_folder.clear();
  EXPECT_FALSE(Install(target_));
  EXPECT_TRUE(fs::exists(target_ / "nxdesk"));
  EXPECT_TRUE(Entry().empty());
}

TEST_F(WorkerTest, UninstallChecksBeforeItRemoves) {
  ASSERT_TRUE(Install(target_));
  // Missing files are no error.
  fs::remove(target_ / "skin/tools/panel.xml");
  // A file under another holder's lock fails the pre-check: nothing goes.
  int fd = ::open((target_ / "nxpdfconv.so").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(nxsetup::UninstallFiles(W(target_), reg_, nullptr), 1);
  EXPECT_EQ(FilesBelow(target_), 8u);
  ::close(fd);

  // Without the right to delete the key it refuses before any file goes.
  auto memory = std::make_shared<nxdesk::reg::MemoryRegistry>();
  nxsetup::UninstallRegistration locked = reg_;
  locked.store = memory;
  ASSERT_TRUE(nxsetup::WriteUninstallRegistry(W(target_), locked));
  // The first open reads the registered folder; the second asks for the
  // right to delete.
  int opens = 0;
  memory->SetInjector([&](nxdesk::reg::Operation op, nxdesk::reg::Root, nxdesk::reg::View, nxdesk::wstring_view) {
    return op == nxdesk::reg::Operation::kOpenKey && ++opens == 2 ? nxdesk::reg::kAccessDenied
                                                                  : nxdesk::reg::kSuccess;
  });
  EXPECT_EQ(nxsetup::UninstallFiles(W(target_), locked, nullptr), 1);
  EXPECT_EQ(FilesBelow(target_), 8u);

  // Another folder than the registered one is not uninstalled.
  fs::path copy = Root() / "opt/Copy";
  fs::copy(target_, copy, fs::copy_options::recursive);
  EXPECT_EQ(nxsetup::UninstallFiles(W(copy), reg_, nullptr), 1);
  EXPECT_EQ(FilesBelow(copy), 8u);

  EXPECT_EQ(nxsetup::UninstallFiles(W(target_), reg_, nullptr), 0);
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(WorkerTest, PlantedLinksKeepTheirTargets) {
  ASSERT_TRUE(Install(target_));
  fs::path outside = Root() / "outside";
  fs::create_directories(outside / "main");
  WriteAll(outside / "main/skin.xml", "outside file");
  WriteAll(outside / "nxpdfconv.so", "outside library");

  // A link in place of a listed folder: the pre-check refuses, nothing goes.
  fs::rename(target_ / "skin", Root() / "skin.saved");
  fs::create_directory_symlink(outside, target_ / "skin");
  EXPECT_EQ(nxsetup::UninstallFiles(W(target_), reg_, nullptr), 1);
  EXPECT_EQ(ReadAll(outside / "main/skin.xml"), "outside file");

  // Planted after the checks (deleting directly below the folder's
  // descriptor): a link on the way fails, a link as the entry goes alone.
  int folder = ::open(target_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  EXPECT_FALSE(nxsetup::DeleteEntryBeneath(folder, u"skin/main/skin.xml"));
  EXPECT_EQ(ReadAll(outside / "main/skin.xml"), "outside file");
  fs::remove(target_ / "nxpdfconv.so");
  fs::create_symlink(outside / "nxpdfconv.so", target_ / "nxpdfconv.so");
  EXPECT_TRUE(nxsetup::DeleteEntryBeneath(folder, u"nxpdfconv.so"));
  EXPECT_FALSE(fs::is_symlink(target_ / "nxpdfconv.so"));
  EXPECT_EQ(ReadAll(outside / "nxpdfconv.so"), "outside library");
  EXPECT_TRUE(nxsetup::DeleteEntryBeneath(folder, u"never/there.txt"));
  ::close(folder);

  // With the folder back the uninstall completes; the outside stays whole.
  fs::remove(target_ / "skin");
  fs::rename(Root() / "skin.saved", target_ / "skin");
  EXPECT_EQ(nxsetup::UninstallFiles(W(target_), reg_, nullptr), 0);
  EXPECT_EQ(ReadAll(outside / "main/skin.xml"), "outside file");
  EXPECT_EQ(ReadAll(outside / "nxpdfconv.so"), "outside library");
}

TEST_F(WorkerTest, TheMarkerGoesLastInAnySpelling) {
  // A manifest that lists the marker as "Folvane.marker": it must not go
  // before the other files, whatever its case.
  std::vector<std::string> entries = {"nxdesk", "Folvane.marker", "nxuninstall", "a.txt", "b.txt"};
  WritePayload(payload_, entries);
  WriteAll(payload_ / "Folvane.marker", std::string(nxsetup::kProductMarker));
  WriteAll(payload_ / "folvane.marker", std::string(nxsetup::kProductMarker));
  ASSERT_TRUE(Install(target_));
  // The installed folder is recognised by its folvane.marker.
  WriteAll(target_ / "folvane.marker", std::string(nxsetup::kProductMarker));
  Recorder removal;
  removal.on_progress = [&](int percent) {
    if (percent < 100) {
      EXPECT_TRUE(fs::exists(target_ / "Folvane.marker")) << percent;
      EXPECT_TRUE(fs::exists(target_ / "folvane.marker")) << percent;
    }
  };
  EXPECT_EQ(nxsetup::UninstallFiles(W(target_), reg_, &removal), 0);
  EXPECT_EQ(removal.values, (std::vector<int>{18, 54, 72, 90, 100}));
  EXPECT_FALSE(fs::exists(target_));
}

TEST(Shortcut, ExecIsQuotedByTheDesktopEntryRules) {
  struct Case {
    std::string target, exec;
  } cases[] = {
      {"/r/opt/NXPdf/nxdesk", "Exec=\"/r/opt/NXPdf/nxdesk\""},
      {"/r/opt/My Apps/nxdesk", "Exec=\"/r/opt/My Apps/nxdesk\""},
      {"/r/opt/$HOME`x`/nxdesk", "Exec=\"/r/opt/\\\\$HOME\\\\`x\\\\`/nxdesk\""},
      {"/r/opt/a\"b/nxdesk", "Exec=\"/r/opt/a\\\\\"b/nxdesk\""},
  };
  for (const Case& c : cases) {
    std::string text = nxsetup::ShortcutText(c.target);
    EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
  }
  EXPECT_EQ(nxsetup::ShortcutText("/r/opt/x\nExec=evil/nxdesk"), "") << "a line break would start a new key";
}

}  // namespace
