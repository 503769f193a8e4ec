#include "tools_ui/tools_panel.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "tools_ui/password_dialog.h"
#include "ui/shell_dialogs.h"

namespace pdf::tools_ui {

using namespace DuiLib;
using nxdesk::wstring;

namespace {

constexpr DWORD kErrorColour = 0xFFB42318;
constexpr DWORD kGreyColour = 0xFF667085;

const char16_t* ModeTitle(Mode mode) {
  switch (mode) {
    case Mode::Merge: return u"PDF 合并";
    case Mode::Extract: return u"PDF 提取";
    case Mode::DeletePages: return u"PDF 删除页面";
    case Mode::ImagesToPdf: return u"图片转 PDF";
  }
  return u"";
}

const char16_t* ModeHint(Mode mode) {
  switch (mode) {
    case Mode::Merge: return u"请选择 PDF、JPG、JPEG 或 PNG 文件；已添加的文件不会重复添加。";
    case Mode::ImagesToPdf: return u"请选择 JPG、JPEG 或 PNG 图片；已添加的图片不会重复添加。";
    case Mode::Extract:
    case Mode::DeletePages: return u"请选择 PDF 文件。";
  }
  return u"";
}

bool IsMulti(Mode mode) { return mode == Mode::Merge || mode == Mode::ImagesToPdf; }

// One line of the failed loads' report.
wstring FailureLine(const wstring& path, const wstring& error) { return FileNameOf(path) + u"：" + error + u"\n"; }

}  // namespace

wstring DecimalText(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  return wstring(digits.begin(), digits.end());
}

ToolsPanel::ToolsPanel(HWND owner, CPaintManagerUI* manager, std::function<void()> runExport,
                       std::function<void(Mode)> exportFinished)
    : owner_(owner), manager_(manager), runExport_(std::move(runExport)), exportFinished_(std::move(exportFinished)) {
  SwitchToolsMode(Mode::Merge);
}

ToolsPanel::~ToolsPanel() = default;

// ---- Controls ----

CControlUI* ToolsPanel::Control(std::u16string_view name) const {
  return manager_ != nullptr ? manager_->FindControl(name) : nullptr;
}

PdfPageGrid* ToolsPanel::Grid() const {
  CControlUI* control = Control(u"tools_page_grid");
  return control != nullptr ? static_cast<PdfPageGrid*>(control->GetInterface(u"PdfPageGrid")) : nullptr;
}

void ToolsPanel::SetControlTextIfChanged(std::u16string_view name, std::u16string_view text) {
  if (CControlUI* control = Control(name); control != nullptr && control->GetText() != text) control->SetText(text);
}

wstring ToolsPanel::GetControlText(std::u16string_view name) const {
  CControlUI* control = Control(name);
  return control != nullptr ? control->GetText() : wstring();
}

void ToolsPanel::SetVisible(std::u16string_view name, bool visible) {
  if (CControlUI* control = Control(name); control != nullptr && control->IsVisibleSelf() != visible) {
    control->SetVisible(visible);
  }
}

void ToolsPanel::SetEnabled(std::u16string_view name, bool enabled) {
  if (CControlUI* control = Control(name); control != nullptr && control->IsEnabled() != enabled) {
    control->SetEnabled(enabled);
  }
}

void ToolsPanel::SetToolTip(std::u16string_view name, std::u16string_view text) {
  if (CControlUI* control = Control(name)) control->SetToolTip(text);
}

bool ToolsPanel::IsChecked(std::u16string_view name) const {
  CControlUI* control = Control(name);
  auto* box = control != nullptr ? static_cast<COptionUI*>(control->GetInterface(u"Option")) : nullptr;
  return box != nullptr && box->IsSelected();
}

void ToolsPanel::ShowToolsStatus(const wstring& text, bool isError) {
  CControlUI* control = Control(u"tools_status");
  if (control == nullptr) return;
  if (control->GetText() != text) control->SetText(text);
  control->SetToolTip(text);
  if (control->IsVisibleSelf() != !text.empty()) control->SetVisible(!text.empty());
  if (auto* label = static_cast<CLabelUI*>(control->GetInterface(u"Label"))) {
    label->SetTextColor(isError ? kErrorColour : kGreyColour);
  }
}

void ToolsPanel::LayOutAndRepaint() {
  if (manager_ == nullptr) return;
  // Laid out now, so that the grid knows its place before it asks for thumbnails.
  manager_->NeedUpdate();
  manager_->UpdateLayout();
  manager_->Invalidate();
}

bool ToolsPanel::IsToolsPageActive() const {
  CControlUI* control = Control(u"conversion_tabs");
  auto* tabs = control != nullptr ? static_cast<CTabLayoutUI*>(control->GetInterface(u"TabLayout")) : nullptr;
  return tabs != nullptr && tabs->GetCurSel() == 1;
}

ToolsFile* ToolsPanel::CurrentFile() { return current_ < files_.size() ? &files_[current_] : nullptr; }

const ToolsFile* ToolsPanel::CurrentFile() const { return current_ < files_.size() ? &files_[current_] : nullptr; }

bool ToolsPanel::HasFile(const wstring& path) const {
  // Names that differ only in case are two files here.
  return std::any_of(files_.begin(), files_.end(), [&](const ToolsFile& f) { return FromPath(f.info.path) == path; });
}

// ---- Notifications ----

bool ToolsPanel::HandleToolsNotify(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return false;
  const wstring name = msg.pSender->GetName();
  if (!name.starts_with(u"tools_")) return false;
  const wstring& type = msg.sType;
  if (type == u"textchanged" && name == u"tools_folder") {
    OnFolderEdited();
  } else if (name == u"tools_page_grid" && type.starts_with(u"page_")) {
    OnGridNotify(type, msg.wParam, msg.lParam);
  } else if (type == u"selectchanged" && (name == u"tools_decrypt" || name == u"tools_unsigned")) {
    RelabelCheckBox(name);
  } else if (type == u"click") {
    try {
      if (name == u"tools_undo_delete") {
        UndoToolsEdit();
      } else if (name == u"tools_select_all") {
        SelectAllPages();
      } else if (name == u"tools_add") {
        OpenFileDialog();
      } else if (name == u"tools_clear" || name == u"tools_close_file") {
        CloseAllFiles();
      } else if (name == u"tools_choose_folder") {
        ChooseFolder();
      } else if (name == u"tools_open_folder") {
        OpenOutputFolder();
      } else if (name == u"tools_start") {
        RequestToolsExport();
      } else if (name == u"tools_cancel") {
        CancelExport();
      }
    } catch (const std::exception& e) {
      ShowToolsStatus(ToolsErrorText(e), true);
    }
  }
  return true;
}

// ---- Files ----

void ToolsPanel::AddToolsFiles(const std::vector<wstring>& paths) {
  if (Busy()) return;
  if (!Loading()) pendingMessages_.clear();
  replaceOnLoad_ = !IsMultiFileMode();
  std::size_t started = 0;
  bool capped = false;
  for (const wstring& given : paths) {
    std::filesystem::path canonical;
    try {
      std::error_code error;
      canonical = std::filesystem::canonical(ToPath(given), error);
      if (error || !std::filesystem::is_regular_file(canonical, error) || error) continue;
    } catch (const std::exception&) {
      continue;  // not valid Unicode: no such file can be named
    }
    const wstring path = FromPath(canonical);
    if (!IsAcceptedToolsFile(mode_, path) || HasFile(path)) continue;
    if (files_.size() + started >= kMaxFiles) {
      ShowToolsStatus(u"一次最多添加 128 个文件。", true);
      capped = true;
      break;
    }
    service_.Load(path, std::string());
    ++started;
    if (!IsMultiFileMode()) break;
  }
  if (!capped) {
    if (started > 0) {
      ShowToolsStatus(u"正在打开 " + DecimalText(started) + u" 个文件…", false);
    } else if (!paths.empty()) {
      ShowToolsStatus(ModeHint(mode_), true);
    }
  }
  RefreshToolsPanel();
}

void ToolsPanel::BrowseToolsFiles() { OpenFileDialog(); }

void ToolsPanel::OpenFileDialog() {
  if (Busy() || Loading()) return;
  std::vector<wstring> chosen;
  switch (mode_) {
    case Mode::ImagesToPdf: chosen = pdf::ui::ShowOpenImagesDialog(owner_); break;
    case Mode::Merge: chosen = pdf::ui::ShowOpenFilesDialog(owner_, true, 1); break;
    case Mode::Extract:
    case Mode::DeletePages: chosen = pdf::ui::ShowOpenFilesDialog(owner_, false, 0); break;
  }
  AddToolsFiles(chosen);
}

void ToolsPanel::CloseAllFiles() {
  if (Busy()) return;
  if (manager_ != nullptr) manager_->SetFocus(nullptr);
  service_.CancelAll();
  for (const ToolsFile& file : files_) service_.CloseSession(file.info.session);
  files_.clear();
  customOutput_.reset();
  outputFolder_.clear();
  pageOrder_.Clear();
  pageOrderUndoDepth_ = 0;
  currentKey_.reset();
  pendingMessages_.clear();
  passwordQueue_.clear();
  passwordGiven_.clear();
  replaceOnLoad_ = false;
  current_ = 0;
  RebuildToolsGrid();
  LayOutAndRepaint();
}

void ToolsPanel::SwitchToolsMode(Mode mode) {
  if (Busy() || Loading()) return;
  PdfPageGrid* grid = Grid();
  if (mode != mode_) {
    if (manager_ != nullptr) manager_->SetFocus(nullptr);
    mode_ = mode;
    customOutput_.reset();
    outputFolder_.clear();
    passwordQueue_.clear();
    passwordGiven_.clear();
    pendingMessages_.clear();
    std::vector<ToolsFile> kept;
    std::optional<std::size_t> keep;
    if (!IsMulti(mode)) {
      if (current_ < files_.size() && IsAcceptedToolsFile(mode, FromPath(files_[current_].info.path))) {
        keep = current_;
      } else {
        for (std::size_t i = 0; i < files_.size() && !keep; ++i) {
          if (IsAcceptedToolsFile(mode, FromPath(files_[i].info.path))) keep = i;
        }
      }
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const bool stays = IsMulti(mode) ? IsAcceptedToolsFile(mode, FromPath(files_[i].info.path)) : keep == i;
      if (stays) {
        kept.push_back(std::move(files_[i]));
      } else {
        service_.CloseSession(files_[i].info.session);
      }
    }
    files_.clear();
    current_ = 0;
    pageOrder_.Clear();
    pageOrderUndoDepth_ = 0;
    currentKey_.reset();
    for (ToolsFile& file : kept) {
      try {
        if (IsMulti(mode)) pageOrder_.AppendSource(file.info.session, file.info.page_count);
      } catch (const std::exception& e) {
        // A file without pages has no place in a page order; the next tick says so.
        service_.CloseSession(file.info.session);
        pendingMessages_ += FailureLine(FromPath(file.info.path), ToolsErrorText(e));
        continue;
      }
      files_.push_back(std::move(file));
    }
    if (grid != nullptr) grid->SetItems(0, {});
  }
  if (grid != nullptr) {
    grid->SetReorderMode(IsMulti(mode_));
    grid->SetSelectionMode(mode_ == Mode::Extract);
  }
  if (CControlUI* control = Control(u"conversion_tabs")) {
    if (auto* tabs = static_cast<CTabLayoutUI*>(control->GetInterface(u"TabLayout"))) tabs->SelectItem(1);
  }
  SetControlTextIfChanged(u"tools_title", ModeTitle(mode_));
  RebuildToolsGrid();
  LayOutAndRepaint();
}

void ToolsPanel::SetToolsConversionRunning(bool running) {
  if (running == conversionRunning_) return;
  conversionRunning_ = running;
  RefreshToolsPanel();
}

void ToolsPanel::TakeLoad(PdfToolsService::LoadResult& load, bool& added) {
  if (load.info) {
    passwordGiven_.erase(load.path);
    if (replaceOnLoad_) {
      service_.CancelRenders();
      for (const ToolsFile& file : files_) service_.CloseSession(file.info.session);
      files_.clear();
      current_ = 0;
      replaceOnLoad_ = false;
    }
    const nxpdf::tools::SessionInfo& info = *load.info;
    if (HasFile(FromPath(info.path))) {
      service_.CloseSession(info.session);
      return;
    }
    try {
      files_.push_back(ToolsFile{info, nxpdf::tools::PageSelection(info.page_count), {}});
      try {
        if (IsMultiFileMode()) pageOrder_.AppendSource(info.session, info.page_count);
      } catch (...) {
        files_.pop_back();
        throw;
      }
    } catch (const std::exception& e) {
      service_.CloseSession(info.session);
      pendingMessages_ += FailureLine(load.path, ToolsErrorText(e));
      return;
    }
    current_ = files_.size() - 1;
    added = true;
  } else if (load.code == 2) {
    passwordQueue_.push_back(load.path);
  } else if (!load.error.empty()) {
    pendingMessages_ += FailureLine(load.path, load.error);
  }
}

void ToolsPanel::PollToolsTasks() {
  PdfToolsService::PollResult result = service_.Poll();
  bool added = false;
  for (PdfToolsService::LoadResult& load : result.loads) TakeLoad(load, added);
  if (added) {
    if (!IsMultiFileMode()) customOutput_.reset();
    RebuildToolsGrid();
    lastOutputs_.clear();
    if (!Loading()) ShowToolsStatus(u"", false);
    LayOutAndRepaint();
  }
  TakeRenders(result.renders);
  ShowExportOutcome(result);
  if (!result.loads.empty()) RefreshToolsPanel();
  if (Busy()) ShowExportProgress();
  if (IsToolsPageActive()) RequestVisibleThumbnails();
  if (!Loading() && !pendingMessages_.empty()) {
    wstring text = std::move(pendingMessages_);
    pendingMessages_.clear();
    // The last line's feed ends the list; the status shows the lines only.
    if (text.ends_with(u'\n')) text.pop_back();
    ShowToolsStatus(text, true);
  }
  PromptForPassword();
}

void ToolsPanel::PromptForPassword() {
  if (prompting_ || passwordQueue_.empty()) return;
  prompting_ = true;
  const wstring path = passwordQueue_.front();
  passwordQueue_.pop_front();
  PasswordDialogResult answer = ShowPasswordDialog(owner_, path, passwordGiven_.contains(path));
  if (answer.confirmed) {
    passwordGiven_.insert(path);
    service_.Load(path, answer.password);  // a copy; the result wipes its own when it goes
    ShowToolsStatus(u"正在打开 PDF…", false);
  } else {
    passwordGiven_.erase(path);
    ShowToolsStatus(u"已取消打开加密文件。", false);
  }
  prompting_ = false;
  RefreshToolsPanel();
}

// ---- Refresh ----

void ToolsPanel::RefreshToolsPanel() {
  const bool none = files_.empty();
  const bool busy = Busy();
  const bool loading = Loading();
  const bool multi = IsMultiFileMode();
  const bool single = !multi;
  SetEnabled(u"tools_close_file", !none && !busy && !loading);
  SetEnabled(u"tools_folder", !none && !busy);
  for (const char16_t* tab : {u"tab_merge", u"tab_extract", u"tab_delete", u"tab_images"}) {
    SetEnabled(tab, !busy && !loading);
  }
  for (const char16_t* name : {u"tools_choose_folder", u"tools_decrypt", u"tools_unsigned"}) {
    SetEnabled(name, !none && !busy);
  }
  SetEnabled(u"tools_add", !busy && !loading);
  SetControlTextIfChanged(u"tools_add", mode_ == Mode::ImagesToPdf ? u"添加图片"
                                        : mode_ == Mode::Merge     ? u"添加文件"
                                        : none                     ? u"选择 PDF"
                                                                   : u"更换文件");
  SetVisible(u"tools_clear", multi && !none);
  SetEnabled(u"tools_clear", !busy);
  SetVisible(u"tools_empty", none);
  SetControlTextIfChanged(u"tools_empty_hint", mode_ == Mode::ImagesToPdf ? u"选择或拖入 JPG、PNG 图片"
                                               : mode_ == Mode::Merge     ? u"选择或拖入 PDF、JPG、PNG"
                                                                          : u"选择或拖入 PDF 文件");
  SetVisible(u"tools_file_area", single || none);
  if (CControlUI* area = Control(u"tools_file_area")) {
    const int height = none ? 132 : mode_ == Mode::Extract ? 84 : 60;
    if (area->GetFixedHeight() != area->GetManager()->GetDPIObj()->Scale(height)) area->SetFixedHeight(height);
  }
  SetVisible(u"tools_file_gap", single || none);
  SetVisible(u"tools_single", single && !none);
  SetVisible(u"tools_file_info", mode_ == Mode::Extract);
  const ToolsFile* file = CurrentFile();
  if (file != nullptr) {
    SetControlTextIfChanged(u"tools_file_info", DecimalText(file->info.page_count) + u" 页");
    const wstring path = FromPath(file->info.path);
    SetControlTextIfChanged(u"tools_filename", FileNameOf(path));
    SetToolTip(u"tools_filename", path);
  } else {
    SetControlTextIfChanged(u"tools_filename", u"");
    SetToolTip(u"tools_filename", u"");
  }
  SetVisible(u"tools_delete_workspace", !none);
  SetEnabled(u"tools_page_grid", !busy && !loading);
  SetVisible(u"tools_select_all", mode_ == Mode::Extract && !none);
  SetEnabled(u"tools_select_all", !busy && !loading);
  SetVisible(u"tools_undo_delete", CanUndo());
  SetEnabled(u"tools_undo_delete", !busy && !loading);
  SetToolTip(u"tools_undo_delete", u"撤销上次删除或排序（Ctrl+Z）");
  WriteCounts();
  SetVisible(u"tools_form_spacer", none);
  SetVisible(u"tools_start", !busy);
  SetEnabled(u"tools_start", !none && HasSomethingToExport() && !busy && !loading && !conversionRunning_);
  SetControlTextIfChanged(u"tools_start", mode_ == Mode::Merge         ? u"开始合并"
                                          : mode_ == Mode::Extract     ? u"提取并保存"
                                          : mode_ == Mode::DeletePages ? u"保存 PDF"
                                                                       : u"生成 PDF");
  SetVisible(u"tools_cancel", busy);
  SetVisible(u"tools_progress", busy);
  UpdateToolsPathFields();
  SetVisible(u"tools_open_folder", !lastOutputs_.empty());
  const bool encrypted = std::any_of(files_.begin(), files_.end(), [](const ToolsFile& f) { return f.info.encrypted; });
  const bool isSigned = std::any_of(files_.begin(), files_.end(), [](const ToolsFile& f) { return f.info.is_signed; });
  SetVisible(u"tools_security", encrypted || isSigned);
  SetVisible(u"tools_decrypt", encrypted);
  SetVisible(u"tools_unsigned", isSigned);
}

bool ToolsPanel::HasSomethingToExport() const {
  const ToolsFile* file = CurrentFile();
  switch (mode_) {
    case Mode::Merge:
    case Mode::ImagesToPdf: return !pageOrder_.entries().empty();
    case Mode::Extract: return file != nullptr && !file->selected.empty();
    case Mode::DeletePages: return file != nullptr && file->keptPages.kept().size() < file->info.page_count;
  }
  return false;
}

}  // namespace pdf::tools_ui
