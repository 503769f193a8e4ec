#pragma once

// The conversion queue of the main window and the rules behind its page:
// which paths may join, where each selected file's Word document will go,
// and every text and state the page shows. The window only moves these
// values into its controls; the command-line converter uses the same rules.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desk/conversion_service.h"
#include "platform/wide_string.h"

namespace nxdesk {

// Which file a queue entry is: two paths name the same file exactly when
// they lead to the same device and inode (a link, a second hard link).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct QueuedFile {
  ConversionJob job;          // mirrors the service's last snapshot during and after a run
  wstring plannedOutputPath;  // empty when not selected
  bool selected = true;
  std::uint64_t fileSize = 0;
  // The output generation when this entry last finished; 0 for a new
  // entry, all bits set while a run is pending for it.
  std::uint64_t outputGeneration = 0;
  FileIdentity identity;
};

constexpr std::uint64_t kPendingGeneration = std::numeric_limits<std::uint64_t>::max();

enum class AddVerdict { Added, Duplicate, Invalid };

struct AddOutcome {
  std::vector<AddVerdict> verdicts;  // one per given path, in order
  std::size_t added = 0;
  std::size_t duplicates = 0;
  std::size_t invalid = 0;
};

// ARGB colours of a status: red for Failed, green for Done, grey otherwise.
std::uint32_t StatusColour(JobStatus status);

// "1.5 KB", "2.0 MB": one decimal, KB below 1048576 bytes.
wstring FormatFileSize(std::uint64_t bytes);

// One planned .docx path per source, in order: the stem's name, else the
// first of " (1)" to " (9999)" that neither exists (in any letter case) nor
// was planned before in this call. Throws std::runtime_error("Too many files
// with the same name") and std::filesystem::filesystem_error("Cannot check
// DOCX output path").
std::vector<wstring> PlanOutputPaths(std::span<const wstring> sources, wstring_view outputFolder);

// The file name and the parent folder of a path, as a row shows them.
wstring FileNameOf(wstring_view path);
wstring ParentFolderOf(wstring_view path);

class ConversionQueue {
 public:
  const std::vector<QueuedFile>& Entries() const { return entries_; }
  const wstring& OutputFolder() const { return outputFolder_; }
  std::uint64_t OutputGeneration() const { return outputGeneration_; }
  bool Busy() const { return busy_; }
  // Set by the window around a run; while set the queue refuses changes.
  void SetBusy(bool busy) { busy_ = busy; }

  // Checks and appends. Native paths are the file system's bytes; a path
  // that is not UTF-8 is invalid. Nothing happens while busy.
  AddOutcome AddFiles(std::span<const std::string> nativePaths);
  AddOutcome AddFiles(std::span<const wstring> paths);
  // "已添加有效 PDF；跳过 d 个重复文件、i 个无效文件。" when anything was
  // skipped, else empty.
  static wstring AddSummaryText(const AddOutcome& outcome);

  // Editing; each returns false (and changes nothing) while busy.
  bool SetSelected(std::uint64_t id, bool selected);
  bool SelectAllOrNone();
  bool Clear();
  bool Remove(std::uint64_t id);
  bool ChooseOutputFolder(wstring folder);  // an empty folder is ignored
  bool UseSourceFolders();

  // Plans the selected entries' paths (not while busy). A plan that fails
  // leaves every planned path empty, so no run can start, and its message
  // becomes the summary until a plan succeeds.
  void RefreshOutputPaths();
  const wstring& PlanError() const { return planError_; }

  // What an entry's Word file is: the last run's output while it is fresh
  // (Done under the current folder setting), else the planned path.
  bool IsFresh(const QueuedFile& entry) const;
  wstring ShownPath(const QueuedFile& entry) const;
  // The row's "destination_<id>" label: "已保存：", "下次输出：", "输出："
  // or "PDF：" and a path.
  wstring DestinationText(const QueuedFile& entry) const;
  // The "output_path" label.
  wstring OutputPathText() const;
  // The "summary" label (the plan error while there is one).
  wstring SummaryText() const;
  // "文件列表  /  n".
  wstring QueueCountText() const;
  std::size_t SelectedCount() const;

  bool CanStart(bool toolsExportRunning) const;
  bool CanClearOrSelectAll() const;
  bool CanOpenFolder() const;
  // The folder "打开文件夹" opens, if any.
  std::optional<wstring> FolderToOpen() const;

  // The jobs of a run: each selected entry's job with its planned path.
  // Empty when an entry has no planned path (plan anew first) or while busy.
  std::vector<ConversionJob> BuildJobs() const;
  // After the service has started: the selected entries wait for the run.
  void MarkRunStarted();
  // Copies a snapshot into the entries and returns the overall percent, in
  // which a failed or cancelled file counts as complete.
  int ApplySnapshot(std::span<const ConversionJob> jobs);
  // "正在处理 n 个文件  ·  p%".
  static wstring ProgressText(std::size_t jobs, int percent);
  // The row's "status_<id>" label: the percent while converting, else the
  // status text.
  static wstring RowStatusText(const ConversionJob& job);

 private:
  QueuedFile* Find(std::uint64_t id);
  void AddOne(const std::string& native, AddOutcome& outcome);

  std::vector<QueuedFile> entries_;
  wstring outputFolder_;
  std::uint64_t outputGeneration_ = 0;
  std::uint64_t nextEntryId_ = 1;
  bool busy_ = false;
  wstring planError_;
};

}  // namespace nxdesk
