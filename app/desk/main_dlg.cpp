/*
 * Connects the window's controls to the conversion queue, the conversion service and the tools
 * panel. Controls are found by name; those of a queue row carry the entry's id after a prefix,
 * such as remove_12, and ParseId leads from a click back to the entry. A change goes to the queue
 * first, then RebuildQueueList or RefreshConversionPage writes the queue's state to the controls.
 * Background work is polled from window timers. A conversion does not start while a tools export
 * runs, and closing during either is put off until both have ended.
 */
#include "desk/main_dlg.h"

#include <charconv>
#include <exception>
#include <utility>

#include "desk/desk_text.h"
#include "ui/controls.h"
#include "ui/shell_dialogs.h"

namespace nxdesk {

using namespace DuiLib;

namespace {

constexpr char16_t kProductName[] = u"Folvane";

// The unsigned decimal id after prefix in a control name, or nothing.
bool ParseId(std::u16string_view name, std::u16string_view prefix, std::uint64_t& id) {
  // With the prefix remove_, the name remove_12 gives 12; remove_ alone, remove_1x and a number
  // beyond 64 bits give false.
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  std::string digits;
  for (char16_t c : name.substr(prefix.size())) {
    if (c < u'0' || c > u'9') return false;
    digits.push_back(static_cast<char>(c));
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  return error == std::errc() && end == digits.data() + digits.size();
}

wstring IdName(std::u16string_view prefix, std::uint64_t id) { return wstring(prefix) + DecimalText(id); }

// The named control as the given kind, or null.
template <typename T>
T* FindAs(const CPaintManagerUI& manager, std::u16string_view name, std::u16string_view kind) {
  CControlUI* control = manager.FindControl(name);
  // The result of GetInterface is cast without a check, so kind must be the class name that
  // belongs to T.
  return control == nullptr ? nullptr : static_cast<T*>(control->GetInterface(kind));
}

const wchar* ToolsDoneText(pdf::tools_ui::Mode mode) {
  switch (mode) {
    case pdf::tools_ui::Mode::Merge: return u"合并完成，文件已保存。";
    case pdf::tools_ui::Mode::Extract: return u"提取完成，文件已保存。";
    case pdf::tools_ui::Mode::DeletePages: return u"页面删除完成，新文件已保存。";
    case pdf::tools_ui::Mode::ImagesToPdf: return u"图片转 PDF 完成，文件已保存。";
  }
  return u"任务完成，文件已保存。";
}

}  // namespace

// updateUi_ is handed updateService_, which must therefore be declared, and so built, before it.
// Its two callbacks read the state at the moment they are called; toolsPanel_ is null until
// InitWindow, which IsToolsExportRunning takes as no export.
MainDlg::MainDlg(wstring version)
    : updateService_(std::move(version)),
      dailyReporter_(5000, 60000, 900000),
      updateUi_(std::make_unique<pdf::ui::ServiceUpdateControl>(updateService_),
                {[this] { return queue_.Busy(); }, [this] { return IsToolsExportRunning(); }}) {}

MainDlg::~MainDlg() = default;

LPCTSTR MainDlg::GetWindowClassName() const { return u"NxDeskMainFrame"; }

CDuiString MainDlg::GetSkinFolder() { return u"skin"; }

CDuiString MainDlg::GetSkinFile() { return u"main\\skin.xml"; }

void MainDlg::InitWindow() {
  DuiLib::SetWindowText(m_hWnd, kProductName);
  DragAcceptFiles(m_hWnd, true);
  // An earlier panel is destroyed before a new one is made for the same window and paint manager,
  // so two never exist at once.
  toolsPanel_.reset();
  toolsPanel_ = std::make_unique<pdf::tools_ui::ToolsPanel>(
      m_hWnd, &m_pm,
      [this] {
        // A pending export starts only while no conversion runs; the refresh then lets CanStart
        // take the export into account.
        if (!queue_.Busy() && toolsPanel_) {
          toolsPanel_->StartPendingExport();
          RefreshConversionPage();
        }
      },
      [this](pdf::tools_ui::Mode mode) {
        if (!closing_) DuiLib::MessageBox(m_hWnd, ToolsDoneText(mode), u"提示", MB_OK | MB_ICONINFORMATION);
      });
  if (auto* tabs = FindAs<CTabLayoutUI>(m_pm, u"conversion_tabs", u"TabLayout")) tabs->SelectItem(0);
  DuiLib::SetTimer(m_hWnd, kToolsTimer, 80);
  accountController_.Attach(m_hWnd, [this](bool signedIn) { ShowAccountState(signedIn); });
  DuiLib::SetTimer(m_hWnd, kAccountTimer, 150);
  DuiLib::SetTimer(m_hWnd, kUpdateTimer, 200);
  updateUi_.Attach(m_hWnd, &m_pm);
  updateService_.Check();
  updateUi_.RefreshUpdateHint();
  RebuildQueueList();
  dailyReporter_.Start();
}

CControlUI* MainDlg::CreateControl(LPCTSTR pstrClass) {
  const std::u16string_view tag = pstrClass;
  if (tag == u"PdfDocumentIcon") return new pdf::ui::PdfDocumentIcon;
  if (tag == u"PdfProgress") return new pdf::ui::PdfProgress;
  if (tag == u"PdfFileListHeader") return pdf::ui::MakeFileQueueHeader();
  // "PdfPageGrid" comes with the tools page.
  return nullptr;
}

void MainDlg::SetText(std::u16string_view name, std::u16string_view text, bool tooltip) {
  // A name without a control is passed over silently, here and in the two setters below, so a
  // misspelt name shows only as a control that does not change.
  if (CControlUI* control = m_pm.FindControl(name)) {
    control->SetText(text);
    if (tooltip) control->SetToolTip(text);
  }
}

void MainDlg::SetEnabled(std::u16string_view name, bool enabled) {
  if (CControlUI* control = m_pm.FindControl(name)) control->SetEnabled(enabled);
}

void MainDlg::SetVisible(std::u16string_view name, bool visible) {
  if (CControlUI* control = m_pm.FindControl(name)) control->SetVisible(visible);
}

bool MainDlg::IsToolsExportRunning() const { return toolsPanel_ && toolsPanel_->IsToolsExportRunning(); }

void MainDlg::ShowAccountState(bool signedIn) {
  SetVisible(u"account_login", !signedIn);
  SetVisible(u"account_signout", signedIn);
}

// Tries the handlers in a fixed order: navigation tabs, the tools panel, the row check boxes, then
// clicks. Other notifications go to the base class. The tools panel sees clicks before the queue
// does, and a true answer from it ends the routing.
void MainDlg::Notify(TNotifyUI& msg) {
  const std::u16string_view name = msg.pSender != nullptr ? std::u16string_view(msg.pSender->GetName()) : u"";
  if (msg.sType == u"selectchanged" && name.starts_with(u"tab_")) {
    // The entry that was left reports its change too; the chosen one acts.
    auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(u"Option"));
    if (option != nullptr && !option->IsSelected()) return;
    auto* tabs = FindAs<CTabLayoutUI>(m_pm, u"conversion_tabs", u"TabLayout");
    if (name == u"tab_word") {
      if (tabs) tabs->SelectItem(0);
      if (toolsPanel_) toolsPanel_->LeaveToolsPage();
    } else if (toolsPanel_) {
      using pdf::tools_ui::Mode;
      // A tab_ name other than these three and tab_word opens the images mode, so a new tab needs
      // its own case here.
      const Mode mode = name == u"tab_merge"     ? Mode::Merge
                        : name == u"tab_extract" ? Mode::Extract
                        : name == u"tab_delete"  ? Mode::DeletePages
                                                 : Mode::ImagesToPdf;
      if (tabs) tabs->SelectItem(1);
      toolsPanel_->SwitchToolsMode(mode);
    }
    RefreshConversionPage();
    return;
  }
  if (toolsPanel_ && toolsPanel_->HandleToolsNotify(msg)) return;

  std::uint64_t id = 0;
  if (msg.sType == u"selectchanged" && ParseId(name, u"check_", id)) {
    if (queue_.Busy()) return;
    auto* check = static_cast<CCheckBoxUI*>(msg.pSender->GetInterface(u"CheckBox"));
    if (check == nullptr) return;
    queue_.SetSelected(id, check->GetCheck());
    check->SetText(check->GetCheck() ? u"✓" : u"");
    // The rows are kept, since only this box and the page's totals change; a rebuild would remove
    // the check box that is sending this notification.
    RefreshConversionPage();
    return;
  }
  if (msg.sType == u"click") {
    const bool busy = queue_.Busy();
    if (name == u"add_files" || name == u"empty_add") {
      if (!busy) AddFilesToQueue(pdf::ui::ShowOpenFilesDialog(m_hWnd, true, 0));
    } else if (name == u"choose_folder") {
      if (!busy) {
        const wstring folder = pdf::ui::ShowFolderDialog(m_hWnd, u"选择 Word 文档保存位置");
        if (queue_.ChooseOutputFolder(folder)) RefreshConversionPage();
      }
    } else if (name == u"same_folder") {
      if (queue_.UseSourceFolders()) RefreshConversionPage();
    } else if (name == u"start") {
      if (!busy && !IsToolsExportRunning() && queue_.SelectedCount() > 0) StartConversion();
    } else if (name == u"account_login") {
      accountController_.OpenLoginPage();
    } else if (name == u"account_signout") {
      accountController_.Logout();
    } else if (name == u"upgrade_hint") {
      updateUi_.RequestUpdateAction();
    } else if (name == u"help_menu") {
      updateUi_.ShowHelpMenu();
    } else if (name == u"cancel") {
      // Only asks for the end. The page stays busy until PollConversionProgress sees the run
      // finished, and the button gets its normal text back at the next start.
      conversionService_.Cancel();
      SetEnabled(u"cancel", false);
      SetText(u"cancel", u"正在取消…");
    } else if (name == u"clear") {
      if (queue_.Clear()) RebuildQueueList();
    } else if (name == u"select_all") {
      if (queue_.SelectAllOrNone()) RebuildQueueList();
    } else if (name == u"open_folder") {
      OpenOutputFolder();
    } else if (ParseId(name, u"remove_", id)) {
      // The button belongs to the row that is about to go. Posting lets this notification return
      // before HandleCustomMessage removes the entry and rebuilds the list.
      if (!busy) PostMessage(kRemoveQueueEntryMessage, static_cast<WPARAM>(id));
    } else if (ParseId(name, u"open_", id)) {
      for (const QueuedFile& entry : queue_.Entries()) {
        if (entry.job.id != id || entry.job.outputPath.empty()) continue;
        if (!pdf::ui::OpenWithShell(m_hWnd, entry.job.outputPath)) {
          DuiLib::MessageBox(m_hWnd, u"无法打开文档，请确认文件存在并安装了可打开 DOCX 的应用。", kProductName,
                             MB_OK | MB_ICONINFORMATION);
        }
        break;
      }
    } else {
      WindowImplBase::Notify(msg);
    }
    return;
  }
  WindowImplBase::Notify(msg);
}

LRESULT MainDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  // Handled is assumed first; an unknown timer or message falls through to the end, which takes
  // this back so that the base window gets it.
  bHandled = true;
  if (uMsg == WM_TIMER) {
    switch (wParam) {
      case kConversionTimer: PollConversionProgress(); return 0;
      case kAccountTimer: accountController_.PollWindow(); return 0;
      case kToolsTimer:
        if (toolsPanel_) toolsPanel_->PollToolsTasks();
        // This timer runs from InitWindow to OnDestroy, unlike the conversion timer, which stops
        // with its run. It can therefore finish a close that OnClose put off, whichever work ends
        // last.
        if (closing_ && !queue_.Busy() && !IsToolsExportRunning()) Close();
        return 0;
      case kUpdateTimer: updateUi_.PollUpdateService(); return 0;
      default: break;
    }
  } else if (uMsg == WM_DROPFILES) {
    // The paths are read first, since DragFinish frees the drop handle.
    const std::vector<CDuiString> paths = DragQueryFiles(reinterpret_cast<HDROP>(wParam));
    DragFinish(reinterpret_cast<HDROP>(wParam));
    if (toolsPanel_ && toolsPanel_->IsToolsPageActive()) {
      toolsPanel_->AddToolsFiles(paths);
    } else {
      AddFilesToQueue(paths);
    }
    return 0;
  } else if (uMsg == kRemoveQueueEntryMessage) {
    if (queue_.Remove(static_cast<std::uint64_t>(wParam))) RebuildQueueList();
    return 0;
  } else if (uMsg == kHelpMenuResultMessage) {
    updateUi_.OnHelpMenuResult(wParam);
    return 0;
  } else if (uMsg == WM_MOUSEACTIVATE) {
    LRESULT answer = 0;
    if (updateUi_.OnMouseActivate(answer)) return answer;
  }
  bHandled = false;
  return 0;
}

LRESULT MainDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  const bool ctrl = DuiLib::GetKeyState(VK_CONTROL) < 0;
  // Answering 1 reports the key as handled, so Escape does nothing more here. Ctrl+Z answers 0
  // when the panel undid nothing.
  if (wParam == VK_ESCAPE) return 1;
  if (ctrl && wParam == 'Z') return toolsPanel_ && toolsPanel_->UndoToolsEdit() ? 1 : 0;
  if (ctrl && wParam == 'O') {
    if (toolsPanel_ && toolsPanel_->IsToolsPageActive()) {
      toolsPanel_->BrowseToolsFiles();
    } else {
      BrowseQueueFiles();
    }
    return 1;
  }
  return 0;
}

LRESULT MainDlg::OnClose(UINT, WPARAM, LPARAM, bool& bHandled) {
  if (!queue_.Busy() && !IsToolsExportRunning()) {
    bHandled = false;  // nothing runs: the window closes now
    return 0;
  }
  bHandled = true;
  // A further close request while the first one waits is swallowed without asking again.
  if (closing_) return 0;
  // No is the default button, so Enter keeps the run going. If the run ends while the question is
  // open, a Yes still closes the window, on a tick of the tools timer.
  const int answer = DuiLib::MessageBox(m_hWnd, u"文件正在处理，是否取消处理并退出？已完成的输出文件会保留。",
                                        kProductName, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
  if (answer != IDYES) return 0;
  closing_ = true;
  conversionService_.Cancel();
  if (toolsPanel_) toolsPanel_->CancelAll();
  SetEnabled(u"cancel", false);
  SetText(u"cancel", u"正在取消…");
  // The window closes itself once the run has ended, on a later timer tick.
  return 0;
}

// The timers stop before the services they poll are cancelled or detached, so no tick reaches one
// that has been shut down. bHandled ends as false so that the destroy message is also processed
// further.
LRESULT MainDlg::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled) {
  dailyReporter_.Stop();
  for (UINT_PTR timer : {kConversionTimer, kToolsTimer, kAccountTimer, kUpdateTimer}) DuiLib::KillTimer(m_hWnd, timer);
  updateService_.Cancel();
  accountController_.Detach();
  if (toolsPanel_) toolsPanel_->CancelAll();
  conversionService_.Cancel();
  PostQuitMessage(0);
  bHandled = false;
  return 0;
}

void MainDlg::AddFilesToQueue(std::span<const wstring> paths) { ShowAddResult(queue_.AddFiles(paths)); }

void MainDlg::AddFilesToQueue(std::span<const std::string> nativePaths) {
  ShowAddResult(queue_.AddFiles(nativePaths));
}

void MainDlg::ShowAddResult(const AddOutcome& outcome) {
  if (outcome.verdicts.empty()) return;  // busy, or nothing given
  RebuildQueueList();
  const wstring skipped = ConversionQueue::AddSummaryText(outcome);
  // RebuildQueueList writes the normal summary, so the text about skipped files must come after
  // it; it stays until the next refresh.
  if (!skipped.empty()) SetText(u"summary", skipped, true);
}

void MainDlg::BrowseQueueFiles() {
  if (!queue_.Busy()) AddFilesToQueue(pdf::ui::ShowOpenFilesDialog(m_hWnd, true, 0));
}

void MainDlg::RefreshOutputPaths() {
  queue_.RefreshOutputPaths();
  // Each label is found by its entry's id, so the rows should exist already; a row not yet built
  // is passed over.
  for (const QueuedFile& entry : queue_.Entries()) {
    SetText(IdName(u"destination_", entry.job.id), queue_.DestinationText(entry), true);
  }
  SetText(u"output_path", queue_.OutputPathText(), true);
}

void MainDlg::RebuildQueueList() {
  auto* list = FindAs<CContainerUI>(m_pm, u"file_list", u"Container");
  // The old rows are dropped here, so no pointer to a control in the list may be kept across this
  // call.
  if (list != nullptr) list->RemoveAll();
  SetVisible(u"empty_state", queue_.Entries().empty());
  SetVisible(u"queue_panel", !queue_.Entries().empty());
  if (list != nullptr) {
    for (const QueuedFile& entry : queue_.Entries()) {
      pdf::ui::FileQueueRowData row;
      row.id = entry.job.id;
      row.fileName = FileNameOf(entry.job.sourcePath);
      row.folder = ParentFolderOf(entry.job.sourcePath);
      row.sourcePath = entry.job.sourcePath;
      row.sizeText = FormatFileSize(entry.fileSize);
      row.statusText = ConversionStatusText(entry.job.status);
      row.statusColor = StatusColour(entry.job.status);
      row.selected = entry.selected;
      row.busy = queue_.Busy();
      row.canOpen = entry.job.status == JobStatus::Done;
      list->Add(pdf::ui::MakeFileQueueRow(row));
      if (!entry.job.resultMessage.empty()) {
        // The label can be found by name only now that its row is in the list.
        if (CControlUI* status = m_pm.FindControl(IdName(u"status_", entry.job.id))) {
          status->SetToolTip(entry.job.resultMessage);
        }
      }
      auto* separator = new CControlUI;
      separator->SetFixedHeight(1);
      separator->SetBkColor(0xFFF0F0F2);
      list->Add(separator);
    }
  }
  RefreshConversionPage();
}

void MainDlg::RefreshConversionPage() {
  if (toolsPanel_) toolsPanel_->SetToolsConversionRunning(queue_.Busy());
  // Comes before the summary and the button states, so that they are read after the new plan is
  // made.
  RefreshOutputPaths();
  SetText(u"summary", queue_.SummaryText(), true);
  const bool canStart = queue_.CanStart(IsToolsExportRunning());
  if (CControlUI* start = m_pm.FindControl(u"start")) {
    start->SetEnabled(canStart);
    start->SetBkColor(canStart ? 0xFF0071E3 : 0xFFE8E8ED);
    start->SetText(u"开始转换");
  }
  SetEnabled(u"clear", queue_.CanClearOrSelectAll());
  SetEnabled(u"select_all", queue_.CanClearOrSelectAll());
  SetEnabled(u"open_folder", queue_.CanOpenFolder());
  SetText(u"queue_count", queue_.QueueCountText());
}

void MainDlg::SetConversionUiBusy(bool on) {
  // Set first, because RebuildQueueList at the end reads it for each row and for the buttons.
  queue_.SetBusy(on);
  for (std::u16string_view name : {u"add_files", u"choose_folder", u"same_folder", u"password"}) SetEnabled(name, !on);
  SetVisible(u"cancel", on);
  SetVisible(u"progress_area", on);
  SetVisible(u"start", !on);
  DragAcceptFiles(m_hWnd, !on);
  RebuildQueueList();
}

void MainDlg::StartConversion() {
  if (queue_.Busy() || IsToolsExportRunning()) return;
  RefreshOutputPaths();
  const std::vector<ConversionJob> jobs = queue_.BuildJobs();
  if (jobs.empty()) {
    RefreshConversionPage();  // shows why, when a plan failed
    return;
  }
  CControlUI* passwordEdit = m_pm.FindControl(u"password");
  try {
    wstring password = passwordEdit != nullptr ? passwordEdit->GetText() : wstring();
    const ConversionRequest request(queue_.OutputFolder(), password);
    WipeSecret(password);
    conversionService_.Start(jobs, request);
  } catch (const std::exception& error) {
    DuiLib::MessageBox(m_hWnd, Utf8ToWide(error.what()), u"无法开始转换", MB_OK | MB_ICONERROR);
    // Returns with the password still in its edit and the page not busy, so the user can try
    // again.
    return;
  }
  queue_.MarkRunStarted();
  if (passwordEdit != nullptr) passwordEdit->SetText(u"");
  SetConversionUiBusy(true);
  SetEnabled(u"cancel", true);
  SetText(u"cancel", u"取消转换");
  // Must precede the first poll: if the run has already ended, that poll kills the timer, and one
  // set afterwards would go on ticking for a finished run.
  DuiLib::SetTimer(m_hWnd, kConversionTimer, 100);
  PollConversionProgress();
}

void MainDlg::PollConversionProgress() {
  // The order matters: with the snapshot first, the worker could finish between the two calls, and
  // the last statuses would not reach the rows, as polling ends here.
  const bool finished = conversionService_.TryFinish();
  const std::vector<ConversionJob> snapshot = conversionService_.Snapshot();
  const int percent = queue_.ApplySnapshot(snapshot);
  for (const ConversionJob& job : snapshot) {
    // Rows are changed in place; a rebuild at each tick would replace the controls while the user
    // points at them.
    if (auto* status = FindAs<CLabelUI>(m_pm, IdName(u"status_", job.id), u"Label")) {
      const wstring text = ConversionQueue::RowStatusText(job);
      status->SetText(text);
      // The reason of a failure, or where the document went, on hover.
      status->SetToolTip(job.resultMessage.empty() ? text : job.resultMessage);
      status->SetTextColor(StatusColour(job.status));
    }
    SetEnabled(IdName(u"open_", job.id), job.status == JobStatus::Done);
  }
  if (auto* progress = FindAs<CProgressUI>(m_pm, u"progress", u"Progress")) progress->SetValue(percent);
  SetText(u"progress_text", ConversionQueue::ProgressText(snapshot.size(), percent));
  if (!finished) return;
  DuiLib::KillTimer(m_hWnd, kConversionTimer);
  // Busy must be off before Close, because OnClose holds the window open while the queue is busy.
  // If a tools export still runs, this Close is held back as well and the tools timer tries again.
  SetConversionUiBusy(false);
  if (closing_) Close();
}

void MainDlg::OpenOutputFolder() {
  const std::optional<wstring> folder = queue_.FolderToOpen();
  if (!folder) return;
  if (!pdf::ui::OpenWithShell(m_hWnd, *folder)) {
    DuiLib::MessageBox(m_hWnd, u"无法打开保存文件夹。", kProductName, MB_OK | MB_ICONINFORMATION);
  }
}

}  // namespace nxdesk
