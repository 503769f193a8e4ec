#pragma once

// The controller behind the tools page of the main window: the four tools
// (merge, extract pages, delete pages, pictures to PDF), the open source
// files and their loads, the password questions, page edits with undo,
// thumbnails, the new file's path and the export with its progress. The
// page's controls (skin "tools/panel.xml") are found by name through the
// window's paint manager and derived from the state by RefreshToolsPanel.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "duilib/duilib.h"
#include "platform/wide_string.h"
#include "tools/page_model.h"
#include "tools/tools.h"
#include "tools_ui/page_grid.h"
#include "tools_ui/tools_paths.h"
#include "tools_ui/tools_service.h"

namespace pdf::tools_ui {

// One open source file.
struct ToolsFile {
  nxpdf::tools::SessionInfo info;
  nxpdf::tools::PageSelection keptPages;  // the delete-pages tool's kept pages
  std::set<std::uint32_t> selected;       // the extract tool's chosen pages
};

class ToolsPanel {
 public:
  static constexpr std::size_t kMaxFiles = 128;
  static constexpr std::uint32_t kThumbnailTagBase = 16;
  static constexpr std::size_t kMaxPendingThumbnails = 4;

  ToolsPanel(DuiLib::HWND owner, DuiLib::CPaintManagerUI* manager, std::function<void()> runExport,
             std::function<void(Mode)> exportFinished);
  ~ToolsPanel();
  ToolsPanel(const ToolsPanel&) = delete;
  ToolsPanel& operator=(const ToolsPanel&) = delete;

  // What the main window calls.
  bool HandleToolsNotify(DuiLib::TNotifyUI& msg);
  void PollToolsTasks();
  bool IsToolsExportRunning() const { return service_.IsExportRunning(); }
  bool IsToolsPageActive() const;
  void SwitchToolsMode(Mode mode);
  // The page shown is the tab layout's to say; leaving it changes nothing here.
  void LeaveToolsPage() {}
  void AddToolsFiles(const std::vector<nxdesk::wstring>& paths);
  void BrowseToolsFiles();
  bool UndoToolsEdit();
  void SetToolsConversionRunning(bool running);
  void StartPendingToolsExport();
  void StartPendingExport() { StartPendingToolsExport(); }
  void CancelAll() { service_.CancelAll(); }
  PdfToolsService& Service() { return service_; }

  // The page's state, derived into the controls.
  void RefreshToolsPanel();
  void RebuildToolsGrid();
  void UpdateToolsPathFields();
  nxdesk::wstring DefaultToolsOutputPath() const;
  nxpdf::tools::ExportPlan BuildToolsExportPlan() const;
  void RequestToolsExport();
  void RequestVisibleThumbnails();
  void FocusToolsKey(std::int32_t key);

  Mode CurrentMode() const { return mode_; }
  const std::vector<ToolsFile>& Files() const { return files_; }
  std::size_t CurrentIndex() const { return current_; }
  const nxpdf::tools::PageOrder& Order() const { return pageOrder_; }
  std::optional<std::int32_t> CurrentKey() const { return currentKey_; }
  std::uint64_t Generation() const { return generation_; }
  const std::set<std::uint32_t>& PendingThumbnails() const { return pendingThumbnails_; }
  const std::vector<nxdesk::wstring>& LastOutputs() const { return lastOutputs_; }
  const std::optional<nxdesk::wstring>& CustomOutput() const { return customOutput_; }
  const nxdesk::wstring& OutputFolder() const { return outputFolder_; }
  bool HasPendingPlan() const { return pendingPlan_.has_value(); }
  PdfPageGrid* Grid() const;

 private:
  bool Busy() const { return service_.IsExportRunning(); }
  bool Loading() const { return service_.HasPendingLoads(); }
  bool IsMultiFileMode() const { return mode_ == Mode::Merge || mode_ == Mode::ImagesToPdf; }
  ToolsFile* CurrentFile();
  const ToolsFile* CurrentFile() const;
  nxdesk::wstring SourceFolder() const;
  nxdesk::wstring BaseFolder() const;

  // Controls.
  DuiLib::CControlUI* Control(std::u16string_view name) const;
  void SetControlTextIfChanged(std::u16string_view name, std::u16string_view text);
  nxdesk::wstring GetControlText(std::u16string_view name) const;
  void SetVisible(std::u16string_view name, bool visible);
  void SetEnabled(std::u16string_view name, bool enabled);
  void SetToolTip(std::u16string_view name, std::u16string_view text);
  bool IsChecked(std::u16string_view name) const;
  void ShowToolsStatus(const nxdesk::wstring& text, bool isError);
  void LayOutAndRepaint();

  // Files.
  void CloseAllFiles();
  void OpenFileDialog();
  void PromptForPassword();
  void TakeLoad(PdfToolsService::LoadResult& load, bool& added);
  bool HasFile(const nxdesk::wstring& path) const;

  // Pages.
  void SyncPageOrderGrid();
  void SyncSelectionGrid();
  void SyncDeletionGrid();
  void AfterEdit();
  void OnGridNotify(const nxdesk::wstring& type, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);
  void SelectAllPages();
  bool Undo();
  bool CanUndo() const;
  void TakeRenders(const std::vector<PdfToolsService::RenderResult>& renders);
  void WriteCounts();

  // Export.
  void OnFolderEdited();
  void ChooseFolder();
  void OpenOutputFolder();
  void RelabelCheckBox(std::u16string_view name);
  void CancelExport();
  void ShowExportProgress();
  void ShowExportOutcome(PdfToolsService::PollResult& result);
  bool HasSomethingToExport() const;

  DuiLib::HWND owner_;
  DuiLib::CPaintManagerUI* manager_;
  std::function<void()> runExport_;
  std::function<void(Mode)> exportFinished_;
  PdfToolsService service_;
  Mode mode_ = Mode::Merge;
  std::vector<ToolsFile> files_;
  nxpdf::tools::PageOrder pageOrder_;
  std::size_t pageOrderUndoDepth_ = 0;  // records on the page order's undo stack
  std::optional<std::int32_t> currentKey_;
  nxdesk::wstring pendingMessages_;
  std::size_t current_ = 0;
  std::uint64_t generation_ = 0;
  std::set<std::uint32_t> pendingThumbnails_;
  nxdesk::wstring outputFolder_;
  std::optional<nxdesk::wstring> customOutput_;
  std::vector<nxdesk::wstring> lastOutputs_;
  std::optional<nxpdf::tools::ExportPlan> pendingPlan_;
  bool conversionRunning_ = false;
  bool updatingPaths_ = false;
  bool replaceOnLoad_ = false;
  bool prompting_ = false;
  std::deque<nxdesk::wstring> passwordQueue_;
  std::set<nxdesk::wstring> passwordGiven_;
};

// The text of a number in decimal, as the page writes counts.
nxdesk::wstring DecimalText(std::uint64_t value);

}  // namespace pdf::tools_ui
