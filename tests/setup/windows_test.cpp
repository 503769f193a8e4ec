#include "install/install_dlg.h"
#include "uninstall/uninstall_dlg.h"

#include <chrono>
#include <future>
#include <thread>

#include "duilib/headless.h"
#include "setup_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace setup_test;
using namespace DuiLib;
using nxsetup::wstring;

const std::vector<std::string> kEntries = {"nxdesk", "nxuninstall", "folvane.marker", "nxpdfconv.so",
                                           "skin/UnInstall/skin.xml", "skin/Install/progress_fore.png"};

// Lets the window's timers run (virtual time) while the task works (real
// time), until done holds.
template <typename Done>
bool RunUntil(HeadlessDriver& driver, Done done) {
  for (int i = 0; i < 4000; ++i) {
    driver.Advance(30);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class WindowTest : public SetupRootTest {
 protected:
  void SetUp() override {
    SetupRootTest::SetUp();
    UseHeadless();
    CPaintManagerUI::SetResourcePath(W(fs::path(NXPDF_SOURCE_DIR) / "skin"));
    HeadlessDriver::ClearMessageBoxes();
    fs::path temp = Root() / "tmp/NXPdfInstall-{T}";
    WritePayload(temp / "payload", kEntries);
    nxsetup::TheInstallerState() = {W(temp), u""};
  }
  template <typename Dlg>
  void Open(Dlg* dlg, std::u16string_view title) {
    hwnd_ = dlg->Create(nullptr, title.data(), WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 620, 440);
    ASSERT_NE(hwnd_, nullptr);
    dlg->ShowWindow(true, true);
    driver_.SetWindow(hwnd_);
    driver_.Pump();
    pm_ = driver_.Manager();
  }
  CControlUI* Control(std::u16string_view name) const { return pm_->FindControl(name); }
  wstring Text(std::u16string_view name) const { return Control(name) ? Control(name)->GetText() : u"<missing>"; }
  bool Visible(std::u16string_view name) const { return Control(name) && Control(name)->IsVisible(); }
  bool Enabled(std::u16string_view name) const { return Control(name) && Control(name)->IsEnabled(); }
  HWND hwnd_ = nullptr;
  CPaintManagerUI* pm_ = nullptr;
  HeadlessDriver driver_;
};

class InstallerWindowTest : public WindowTest {
 protected:
  void OpenInstaller(nxsetup::InstallerServices services = {}) {
    dlg_ = new nxsetup::NXInstallDlg(std::move(services));
    Open(dlg_, u"Folvane · 安装");
  }
  void TearDown() override {
    // The window deletes itself with its last message.
    if (hwnd_ && IsWindow(hwnd_)) dlg_->DestroyWindow();
    hwnd_ = nullptr;
    SetupRootTest::TearDown();
  }
  nxsetup::NXInstallDlg* dlg_ = nullptr;
};

TEST_F(InstallerWindowTest, InstallIsOffUntilTheAgreementIsTicked) {
  OpenInstaller();
  EXPECT_EQ(U(Text(u"editpath")), (Root() / "opt/NXPdf").string());
  EXPECT_TRUE(Visible(u"page1"));
  EXPECT_FALSE(Enabled(u"btnInstall"));
  EXPECT_EQ(Control(u"btnInstall")->GetBkColor(), nxsetup::kInstallDisabledColor);
  EXPECT_FALSE(driver_.Click(u"btnInstall"));
  ASSERT_TRUE(driver_.Select(u"agreement_check", true));
  EXPECT_TRUE(Enabled(u"btnInstall"));
  EXPECT_EQ(Control(u"btnInstall")->GetBkColor(), nxsetup::kInstallEnabledColor);
  ASSERT_TRUE(driver_.Select(u"agreement_check", false));
  EXPECT_FALSE(Enabled(u"btnInstall"));
}

TEST_F(InstallerWindowTest, NoCloseWhileBusyProgressClampedFailureBackToPageOne) {
  std::promise<bool> result;
  std::shared_future<bool> outcome = result.get_future().share();
  std::promise<IProgress*> started;
  nxsetup::InstallerServices services;
  services.install = [&](IProgress* progress, const nxsetup::UninstallRegistration&, wstring, wstring) {
    started.set_value(progress);
    return outcome.get();
  };
  OpenInstaller(services);
  ASSERT_TRUE(driver_.Select(u"agreement_check"));
  ASSERT_TRUE(driver_.Click(u"btnInstall"));
  IProgress* progress = started.get_future().get();
  EXPECT_TRUE(dlg_->IsBusy());
  EXPECT_TRUE(Visible(u"page2"));
  EXPECT_FALSE(Visible(u"page1"));
  EXPECT_FALSE(Enabled(u"closebtn"));
  dlg_->Close(IDCANCEL);
  driver_.Pump();
  EXPECT_TRUE(IsWindow(hwnd_)) << "a close request is refused while busy";

  progress->Progress(150);
  driver_.Advance(30);
  EXPECT_EQ(Text(u"page2_textprocess"), u"100%");
  EXPECT_EQ(static_cast<CProgressUI*>(Control(u"page2_progress"))->GetValue(), 100);
  progress->Progress(-5);
  driver_.Advance(30);
  EXPECT_EQ(Text(u"page2_textprocess"), u"0%");

  HeadlessDriver::AnswerNextMessageBox(IDOK);
  result.set_value(false);
  ASSERT_TRUE(RunUntil(driver_, [&] { return !dlg_->IsBusy(); }));
  EXPECT_TRUE(Visible(u"page1"));
  EXPECT_TRUE(Enabled(u"btnInstall")) << "the agreement box stays ticked";
  EXPECT_TRUE(Enabled(u"closebtn"));
  ASSERT_EQ(HeadlessDriver::MessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessDriver::MessageBoxes()[0].text, u"安装未完成。请检查目录写入权限、可用空间，并关闭正在运行的程序后重试。");
  EXPECT_EQ(HeadlessDriver::MessageBoxes()[0].caption, u"Folvane");
}

TEST_F(InstallerWindowTest, InstallsThenFindsTheInstallationAndRefusesAnotherFolder) {
  OpenInstaller();
  ASSERT_TRUE(driver_.Select(u"agreement_check"));
  ASSERT_TRUE(driver_.Click(u"btnInstall"));
  ASSERT_TRUE(RunUntil(driver_, [&] { return !dlg_->IsBusy(); }));
  EXPECT_TRUE(Visible(u"page3"));
  EXPECT_EQ(U(Text(u"installed_path")), (Root() / "opt/NXPdf").string());
  EXPECT_TRUE(nxsetup::HasProductMarker(W(Root() / "opt/NXPdf")));
  ASSERT_TRUE(driver_.Click(u"btnFinish"));
  EXPECT_FALSE(IsWindow(hwnd_));

  OpenInstaller();
  EXPECT_EQ(Text(u"path_hint"), u"已找到安装目录，继续安装将更新程序，保留您的文档。");
  EXPECT_EQ(U(Text(u"editpath")), (Root() / "opt/NXPdf").string());
  ASSERT_TRUE(driver_.Select(u"agreement_check"));
  static_cast<CEditUI*>(Control(u"editpath"))->SetText(W(Root() / "opt/Other"));
  HeadlessDriver::AnswerNextMessageBox(IDOK);
  ASSERT_TRUE(driver_.Click(u"btnInstall"));
  ASSERT_EQ(HeadlessDriver::MessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessDriver::MessageBoxes()[0].text, u"已安装本软件，请在原目录更新。需要更换位置时，请先卸载原程序。");
  EXPECT_TRUE(Visible(u"page1"));
  EXPECT_FALSE(fs::exists(Root() / "opt/Other"));

  static_cast<CEditUI*>(Control(u"editpath"))->SetText(W(Root()));
  HeadlessDriver::AnswerNextMessageBox(IDOK);
  ASSERT_TRUE(driver_.Click(u"btnInstall"));
  EXPECT_EQ(HeadlessDriver::MessageBoxes().back().text, u"请选择有效的本地安装目录，路径不能为磁盘根目录或链接目录。");
}

TEST_F(InstallerWindowTest, FolderPickerAndAgreementPage) {
  std::vector<wstring> picks = {u"/r/Apps", u""};
  std::vector<wstring> titles;
  nxsetup::InstallerServices services;
  services.pick_folder = [&](HWND, wstring title) {
    titles.push_back(title);
    wstring next = picks.front();
    picks.erase(picks.begin());
    return next;
  };
  services.open_url = [](HWND, wstring url) { return url.ends_with(u"/useragreement.html") && false; };
  OpenInstaller(services);
  ASSERT_TRUE(driver_.Click(u"btnpath"));
  EXPECT_EQ(Text(u"editpath"), u"/r/Apps/NXPdf");
  EXPECT_EQ(titles, std::vector<wstring>{u"选择安装位置的父目录"});
  ASSERT_TRUE(driver_.Click(u"btnpath"));
  EXPECT_EQ(Text(u"editpath"), u"/r/Apps/NXPdf") << "a cancelled pick changes nothing";
  HeadlessDriver::AnswerNextMessageBox(IDOK);
  ASSERT_TRUE(driver_.Click(u"user_agreement"));
  EXPECT_EQ(HeadlessDriver::MessageBoxes().back().text, u"无法打开用户协议，请检查默认浏览器设置后重试。");
}

TEST(InstallerFolderPicker, ProposesTheProductFolder) {
  struct Case {
    wstring picked, proposed;
  } cases[] = {{u"/r/Apps", u"/r/Apps/NXPdf"},
               {u"/r/Apps/nxpdf", u"/r/Apps/nxpdf"},
               {u"/r/Apps/NXPDF/", u"/r/Apps/NXPDF"},
               {u"/r/NXPdfs", u"/r/NXPdfs/NXPdf"},
               {u"/", u"/NXPdf"}};
  for (const Case& c : cases) EXPECT_EQ(nxsetup::ProposedInstallFolder(c.picked), c.proposed) << U(c.picked);
}

TEST(UninstallerCommandLine, Table) {
  struct Case {
    std::vector<wstring> args;
    bool stage2, silent;
  } cases[] = {
      {{}, false, false},
      {{u"-silence"}, false, true},
      {{u"-silence", u"x"}, false, false},
      {{u"-Silence"}, false, false},
      {{u"--silent"}, false, false},
      {{u"--run-from", u"/r/opt/NXPdf", u"42"}, true, false},
      {{u"--run-from", u"/r/opt/NXPdf", u"42", u"--silent"}, true, true},
      {{u"--run-from", u"/r/opt/NXPdf", u"42", u"--silent", u"x"}, true, false},
      {{u"--run-from", u"/r/opt/NXPdf"}, false, false},
      {{u"x", u"--run-from", u"/r/opt/NXPdf", u"42"}, false, false},
  };
  for (const Case& c : cases) {
    nxsetup::UninstallCommand command = nxsetup::ParseUninstallCommandLine(c.args);
    EXPECT_EQ(command.stage2, c.stage2) << c.args.size();
    EXPECT_EQ(command.silent, c.silent) << c.args.size();
  }
  EXPECT_EQ(nxsetup::ParseParentId(u"42"), 42);
  EXPECT_EQ(nxsetup::ParseParentId(u"0"), 0);
  EXPECT_EQ(nxsetup::ParseParentId(u"4x"), 0);
  EXPECT_EQ(nxsetup::ParseParentId(u""), 0);
}

class UninstallerWindowTest : public WindowTest {
 protected:
  void InstallFirst() {
    nxsetup::UninstallRegistration reg = nxsetup::MakeUninstallRegistration();
    ASSERT_TRUE(nxsetup::InstallFiles(nullptr, reg, nxsetup::TheInstallerState().temp_folder + u"/payload",
                                      W(Root() / "opt/NXPdf")));
  }
  void OpenUninstaller(nxsetup::UninstallerServices services = {}) {
    dlg_ = new nxsetup::NXUnInstallDlg(W(Root() / "opt/NXPdf"), std::move(services));
    Open(dlg_, u"Folvane · 卸载");
  }
  void TearDown() override {
    // The window deletes itself with its last message.
    if (hwnd_ && IsWindow(hwnd_)) dlg_->DestroyWindow();
    hwnd_ = nullptr;
    SetupRootTest::TearDown();
  }
  nxsetup::NXUnInstallDlg* dlg_ = nullptr;
};

TEST_F(UninstallerWindowTest, StageOneCopiesItselfAndStartsTheCopy) {
  InstallFirst();
  std::vector<std::string> argv;
  std::string folder;
  auto start = [&](const std::vector<std::string>& a, const std::string& f) {
    argv = a;
    folder = f;
    return true;
  };
  ASSERT_EQ(nxsetup::RelaunchFromTempCopy(W(Root() / "opt/NXPdf"), true, start), 0);
  ASSERT_EQ(argv.size(), 5u);
  fs::path work = folder;
  EXPECT_EQ(work.parent_path(), Root() / "tmp");
  EXPECT_TRUE(work.filename().string().starts_with("NXPdfUninstall-{"));
  EXPECT_EQ(argv[0], (work / "nxuninstall").string());
  EXPECT_EQ(argv[1], "--run-from");
  EXPECT_EQ(argv[2], (Root() / "opt/NXPdf").string());
  EXPECT_EQ(argv[3], std::to_string(::getpid()));
  EXPECT_EQ(argv[4], "--silent");
  for (const char* file : {"nxuninstall", "skin/UnInstall/skin.xml", "skin/Install/progress_fore.png"})
    EXPECT_EQ(ReadAll(work / file), ReadAll(Root() / "opt/NXPdf" / file)) << file;
  EXPECT_TRUE(fs::exists(work / ".nxpdf-temp"));

  // A copy that cannot start leaves no work folder behind.
  size_t before = std::distance(fs::directory_iterator(Root() / "tmp"), fs::directory_iterator());
  EXPECT_EQ(nxsetup::RelaunchFromTempCopy(W(Root() / "opt/NXPdf"), false,
                                          [](const std::vector<std::string>&, const std::string&) { return false; }),
            1);
  EXPECT_EQ(std::distance(fs::directory_iterator(Root() / "tmp"), fs::directory_iterator()), before);
  fs::remove(Root() / "opt/NXPdf/skin/UnInstall/skin.xml");
  EXPECT_EQ(nxsetup::RelaunchFromTempCopy(W(Root() / "opt/NXPdf"), false, start), 1) << "a file is missing";
  EXPECT_EQ(std::distance(fs::directory_iterator(Root() / "tmp"), fs::directory_iterator()), before);
}

TEST_F(UninstallerWindowTest, RemovesWithProgressAndCannotBeClosedMeanwhile) {
  InstallFirst();
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  nxsetup::UninstallerServices services;
  services.uninstall = [gate](wstring folder, const nxsetup::UninstallRegistration& reg, NX::NXIProgress* p) {
    gate.wait();
    return nxsetup::UninstallFiles(folder, reg, p);
  };
  OpenUninstaller(services);
  EXPECT_EQ(U(Text(u"uninstall_path")), (Root() / "opt/NXPdf").string());
  ASSERT_TRUE(driver_.Click(u"btnUnInstall"));
  EXPECT_TRUE(Visible(u"page2"));
  EXPECT_FALSE(driver_.Click(u"closebtn"));
  dlg_->Close(IDCANCEL);
  driver_.Pump();
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_FALSE(driver_.Click(u"btnUnInstall")) << "page 1 is hidden";
  go.set_value();
  ASSERT_TRUE(RunUntil(driver_, [&] { return !dlg_->IsBusy(); }));
  EXPECT_TRUE(Visible(u"page3"));
  EXPECT_EQ(Text(u"page2_textprocess"), u"100%");
  EXPECT_FALSE(fs::exists(Root() / "opt/NXPdf"));
  ASSERT_TRUE(driver_.Click(u"btnFinish"));
  EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(UninstallerWindowTest, ARunningApplicationOrAFailureKeepsPageOne) {
  InstallFirst();
  {
    RunningCopy running(Root() / "opt/NXPdf/nxdesk");
    OpenUninstaller();
    HeadlessDriver::AnswerNextMessageBox(IDOK);
    ASSERT_TRUE(driver_.Click(u"btnUnInstall"));
    EXPECT_EQ(HeadlessDriver::MessageBoxes().back().text, u"请先关闭 Folvane，再继续卸载。");
    EXPECT_TRUE(Visible(u"page1"));
    EXPECT_FALSE(dlg_->IsBusy());
  }
  nxsetup::UninstallerServices failing;
  failing.uninstall = [](wstring, const nxsetup::UninstallRegistration&, NX::NXIProgress*) { return 1; };
  dlg_->DestroyWindow();
  OpenUninstaller(failing);
  HeadlessDriver::AnswerNextMessageBox(IDOK);
  ASSERT_TRUE(driver_.Click(u"btnUnInstall"));
  ASSERT_TRUE(RunUntil(driver_, [&] { return !dlg_->IsBusy(); }));
  EXPECT_TRUE(Visible(u"page1"));
  EXPECT_EQ(HeadlessDriver::MessageBoxes().back().text, u"卸载未完成。请关闭正在运行的程序，检查文件是否被占用，然后重试。");
  EXPECT_TRUE(driver_.Click(u"btnCancel"));
  EXPECT_FALSE(IsWindow(hwnd_));
}

}  // namespace
