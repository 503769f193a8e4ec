#include "uninstall/uninstall_dlg.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nx/beneath.h"
#include "platform/process.h"

namespace nxsetup {

namespace {

using namespace DuiLib;


}  // namespace

UninstallCommand ParseUninstallCommandLine(const std::vector<wstring>& args) {
  UninstallCommand command;
  if (args.size() >= 3 && args[0] == u"--run-from") {
    command.stage2 = true;
    command.folder = args[1];
    command.parent = args[2];
    command.silent = args.size() == 4 && args[3] == u"--silent";
  } else {
    command.silent = args.size() == 1 && args[0] == u"-silence";
  }
  return command;
}

long ParseParentId(wstring_view text) {
  std::optional<std::string> narrow = ToUtf8Path(text);
  long value = 0;
  if (!narrow || narrow->empty()) return 0;
  auto [end, error] = std::from_chars(narrow->data(), narrow->data() + narrow->size(), value, 10);
  return error == std::errc() && end == narrow->data() + narrow->size() && value > 0 ? value : 0;
}

const std::vector<std::u16string_view>& StageTwoFiles() {
  static const std::vector<std::u16string_view> files = {u"nxuninstall", u"skin/UnInstall/skin.xml",
                                                         u"skin/Install/progress_fore.png"};
  return files;
}

bool StartDetached(const std::vector<std::string>& argv, const std::string& folder) {
  nxdesk::sys::SpawnOptions options;
  options.working_folder = folder;
  return nxdesk::sys::Spawn(argv, options).has_value();
}

namespace {

// Copies one file beneath the two folders, never over an existing file.
bool CopyNew(int from_root, int to_root, std::u16string_view entry) {
  std::vector<std::string> parts;
  if (!EntryComponents(entry, parts)) return false;
  std::string name = parts.back();
  parts.pop_back();
  fs::Fd from_folder = fs::OpenFolderBeneath(from_root, parts, false, 0755);
  fs::Fd to_folder = fs::OpenFolderBeneath(to_root, parts, true, 0700);
  if (!from_folder || !to_folder) return false;
  fs::Fd source(fs::OpenBeneath(from_folder.get(), name, O_RDONLY | O_NOFOLLOW));
  struct stat st;
  if (!source || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fs::Fd target(fs::OpenBeneath(to_folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, st.st_mode & 0700));
  if (!target) return false;
  return fs::CopyFileData(source.get(), target.get()) && ::close(target.release()) == 0;
}

}  // namespace

int RelaunchFromTempCopy(wstring_view install_folder, bool silent, const StartProgram& start) {
  wstring temp = CreateTempWorkDir(kUninstallPrefix);
  if (temp.empty()) return 1;
  std::optional<std::string> from = ToUtf8Path(install_folder);
  std::optional<std::string> to = ToUtf8Path(temp);
  fs::Fd from_fd = from ? fs::OpenFolder(*from) : fs::Fd();
  fs::Fd to_fd = to ? fs::OpenFolder(*to) : fs::Fd();
  bool copied = from_fd && to_fd;
  for (std::u16string_view file : StageTwoFiles()) copied = copied && CopyNew(from_fd.get(), to_fd.get(), file);
  std::vector<std::string> argv;
  if (copied) {
    argv = {*to + "/" + std::string(kUninstallProgram), "--run-from", *from, std::to_string(::getpid())};
    if (silent) argv.push_back("--silent");
  }
  if (!copied || !start(argv, *to)) {
    RemoveTempWorkDir(temp, false);
    return 1;
  }
  return 0;
}

NXUnInstallDlg::NXUnInstallDlg(wstring install_folder, UninstallerServices services)
    : SetupWindow(kUninstallProgressMessage, kUninstallFinishMessage),
      install_folder_(std::move(install_folder)),
      services_(std::move(services)) {}

NXUnInstallDlg::~NXUnInstallDlg() {
  if (task_.valid()) task_.wait();
}

LPCTSTR NXUnInstallDlg::GetWindowClassName() const { return u"NX_PDF_UNINSTALL_FRAME"; }

CDuiString NXUnInstallDlg::GetSkinFolder() { return u"skin"; }

CDuiString NXUnInstallDlg::GetSkinFile() { return u"UnInstall\\skin.xml"; }

void NXUnInstallDlg::InitWindow() {
  if (CControlUI* path = m_pm.FindControl(u"uninstall_path")) path->SetText(install_folder_);
  StartReports();
}

void NXUnInstallDlg::Notify(TNotifyUI& msg) {
  CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == u"click") {
    if (name == u"btnUnInstall") return Uninstall();
    if (name == u"btnCancel" || name == u"btnFinish") return Close(1);
  }
  WindowImplBase::Notify(msg);
}

void NXUnInstallDlg::Uninstall() {
  if (busy_) return;
  if (services_.app_running(install_folder_)) {
    MessageBox(m_hWnd, u"请先关闭 Folvane，再继续卸载。", kSetupCaption, MB_ICONINFORMATION);
    return;
  }
  EnterBusy();
  try {
    task_ = std::async(std::launch::async, [folder = install_folder_, progress = static_cast<NX::NXIProgress*>(this),
                                            reg = services_.registration(), uninstall = services_.uninstall] {
      int result = 1;
      try {
        result = uninstall(folder, reg, progress);
      } catch (...) {
        result = 1;
      }
      progress->Finish(result == 0);
    });
  } catch (...) {
    Finish(false);
  }
}

void NXUnInstallDlg::Finished(bool success) {
  ShowPage(success ? 3 : 1);
  if (!success)
    MessageBox(m_hWnd, u"卸载未完成。请关闭正在运行的程序，检查文件是否被占用，然后重试。", kSetupCaption,
               MB_ICONERROR);
}

}  // namespace nxsetup
