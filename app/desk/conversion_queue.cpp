/*
 * Holds the list of PDFs to convert and derives from it the planned output paths, the page's texts
 * and which actions are allowed. A path enters through AddFiles and AddOne; RefreshOutputPaths
 * then gives the selected entries their targets through PlanOutputPaths. Edits to the list, the
 * selection or the folder do not plan anew, so a refresh has to follow them before CanStart and
 * BuildJobs can be relied on. For a run, BuildJobs hands out copies, MarkRunStarted resets the
 * entries, and ApplySnapshot brings the service's results back by id. A generation counter, raised
 * with each folder setting, tells whether a finished output still belongs to the current setting.
 */
#include "desk/conversion_queue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "desk/desk_text.h"

namespace nxdesk {

namespace fs = std::filesystem;

namespace {

// The plain name is tried as number 0, so one source has up to 10000 candidates.
constexpr std::uint32_t kMaxDocxNumber = 9999;

// Folds case by hand for ASCII letters, so the locale plays no part. The extension includes its
// dot, hence the length of 4: "a.PDF" passes, while a file named just ".pdf" has no extension and
// fails.
bool HasPdfExtension(const fs::path& path) {
  const std::string ext = path.extension().native();
  if (ext.size() != 4 || ext[0] != '.') return false;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(ext[1]) == 'p' && lower(ext[2]) == 'd' && lower(ext[3]) == 'f';
}

// Whether a stat error says that nothing is there (rather than that the
// answer could not be had).
bool MeansAbsent(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

}  // namespace

std::uint32_t StatusColour(JobStatus status) {
  switch (status) {
    case JobStatus::Failed: return 0xFFD70015;
    case JobStatus::Done: return 0xFF248A3D;
    default: return 0xFF6E6E73;
  }
}

wstring FormatFileSize(std::uint64_t bytes) {
  char text[48];
  // The unit depends on the byte count and not on the rounded number: 1536 bytes give "1.5 KB",
  // and 1048575 bytes still give "1024.0 KB".
  const int length = bytes < 1048576
                         ? std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0)
                         : std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  // snprintf returns a negative number on failure; max turns that into an empty range instead of a
  // reversed one.
  return wstring(text, text + std::max(length, 0));
}

std::vector<wstring> PlanOutputPaths(std::span<const wstring> sources, wstring_view outputFolder) {
  // Names already in each folder, and those planned into it by this call.
  std::map<fs::path, TakenNames> takenByFolder;
  std::vector<wstring> planned;
  planned.reserve(sources.size());
  // DefaultDocxPath reads nothing but the folder from the request, so the password stays empty.
  const ConversionRequest request(wstring(outputFolder), {});
  for (const wstring& source : sources) {
    const wstring base = DefaultDocxPath(source, request);
    const fs::path folder = ToPath(base).parent_path();
    auto found = takenByFolder.find(folder);
    // A folder is read once per call, when its first source comes up. Later sources share that
    // set, including the names added to it below.
    if (found == takenByFolder.end()) found = takenByFolder.emplace(folder, TakenNames::Read(folder)).first;
    TakenNames& taken = found->second;
    bool chosen = false;
    // With one output folder and the sources a/report.pdf and b/report.pdf, the first takes
    // "report.docx"; the second finds that name in the set at n = 0 and takes "report (1).docx" at
    // n = 1.
    for (std::uint32_t n = 0; n <= kMaxDocxNumber && !chosen; ++n) {
      const wstring candidate = MakeNumberedDocxPath(base, n);
      const fs::path candidatePath = ToPath(candidate);
      const wstring name = FromPath(candidatePath.filename());
      if (taken.Contains(name)) continue;
      struct stat st;
      // Asks the file system as well, which catches a file that appeared after the folder was
      // read.
      if (::stat(candidatePath.c_str(), &st) == 0) continue;
      // Copied at once, since building the exception could change errno.
      const int error = errno;
      // An error such as a denied permission leaves open whether the name is free, so the whole
      // plan is given up rather than this one source. ENOENT also covers a folder that is not
      // there yet; ConvertOne creates it during the run.
      if (!MeansAbsent(error)) {
        throw fs::filesystem_error("Cannot check DOCX output path", candidatePath,
                                   std::error_code(error, std::generic_category()));
      }
      taken.Add(name);
      planned.push_back(candidate);
      chosen = true;
    }
    if (!chosen) throw std::runtime_error("Too many files with the same name");
  }
  return planned;
}

wstring FileNameOf(wstring_view path) { return FromPath(ToPath(path).filename()); }

wstring ParentFolderOf(wstring_view path) { return FromPath(ToPath(path).parent_path()); }

AddOutcome ConversionQueue::AddFiles(std::span<const std::string> nativePaths) {
  AddOutcome outcome;
  // While busy, the outcome has no verdicts at all, so a caller must not index verdicts by path
  // without checking their number.
  if (busy_ || nativePaths.empty()) return outcome;
  for (const std::string& path : nativePaths) AddOne(path, outcome);
  return outcome;
}

AddOutcome ConversionQueue::AddFiles(std::span<const wstring> paths) {
  AddOutcome outcome;
  if (busy_ || paths.empty()) return outcome;
  for (const wstring& path : paths) {
    std::string native;
    // A path that cannot be converted costs only its own verdict; the remaining paths are still
    // tried.
    try {
      native = WideToUtf8(path);
    } catch (const std::runtime_error&) {
      outcome.verdicts.push_back(AddVerdict::Invalid);
      ++outcome.invalid;
      continue;
    }
    AddOne(native, outcome);
  }
  return outcome;
}

// Records one verdict and raises one counter, whichever way the checks end. The entry is built
// only after the last check, so a rejected path leaves the queue and the next id untouched.
void ConversionQueue::AddOne(const std::string& native, AddOutcome& outcome) {
  const auto reject = [&outcome](AddVerdict verdict) {
    outcome.verdicts.push_back(verdict);
    // The conditional yields the counter itself, not its value, so the increment reaches the
    // outcome.
    ++(verdict == AddVerdict::Duplicate ? outcome.duplicates : outcome.invalid);
  };
  if (native.empty() || !IsUtf8(native)) return reject(AddVerdict::Invalid);
  std::error_code ec;
  // Resolves links and dot parts first, so the later checks and the stored path concern the real
  // file: a link "a.pdf" that leads to "b.txt" is refused. A missing last part is no error here;
  // the stat below turns it away.
  const fs::path resolved = fs::weakly_canonical(fs::path(native), ec);
  if (ec) return reject(AddVerdict::Invalid);
  // Checked again although the given path was UTF-8, because following a link can bring in names
  // that are not.
  std::optional<wstring> source = DecodeUtf8(resolved.native());
  if (!source) return reject(AddVerdict::Invalid);
  if (!HasPdfExtension(resolved)) return reject(AddVerdict::Invalid);
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return reject(AddVerdict::Invalid);
  const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // Comparing device and inode finds the same file under another hard link too. This comes before
  // the size check, so a queued file that has since become empty counts as a duplicate, not as
  // invalid.
  const bool queued = std::ranges::any_of(entries_, [&identity](const QueuedFile& e) { return e.identity == identity; });
  if (queued) return reject(AddVerdict::Duplicate);
  if (st.st_size <= 0) return reject(AddVerdict::Invalid);

  QueuedFile entry;
  // Ids start at 1 and are not reused, even after Clear, so a late snapshot cannot hit a newer
  // entry. The new entry is selected but has no planned path, which keeps CanStart false until the
  // next refresh.
  entry.job.id = nextEntryId_++;
  entry.job.sourcePath = std::move(*source);
  entry.fileSize = static_cast<std::uint64_t>(st.st_size);
  entry.identity = identity;
  entries_.push_back(std::move(entry));
  outcome.verdicts.push_back(AddVerdict::Added);
  ++outcome.added;
}

wstring ConversionQueue::AddSummaryText(const AddOutcome& outcome) {
  if (outcome.duplicates == 0 && outcome.invalid == 0) return {};
  return u"已添加有效 PDF；跳过 " + DecimalText(outcome.duplicates) + u" 个重复文件、" +
         DecimalText(outcome.invalid) + u" 个无效文件。";
}

// The pointer leads into the vector, so it must not be kept across an add, a removal or a clear.
QueuedFile* ConversionQueue::Find(std::uint64_t id) {
  const auto it = std::ranges::find_if(entries_, [id](const QueuedFile& e) { return e.job.id == id; });
  return it == entries_.end() ? nullptr : &*it;
}

bool ConversionQueue::SetSelected(std::uint64_t id, bool selected) {
  if (busy_) return false;
  QueuedFile* entry = Find(id);
  if (entry == nullptr) return false;
  entry->selected = selected;
  return true;
}

bool ConversionQueue::SelectAllOrNone() {
  if (busy_) return false;
  // One unselected entry is enough to select them all; the selection is dropped only when it was
  // already complete. With two of three selected, the result is three, and the next call gives
  // none.
  const bool anyUnselected = std::ranges::any_of(entries_, [](const QueuedFile& e) { return !e.selected; });
  for (QueuedFile& entry : entries_) entry.selected = anyUnselected;
  return true;
}

bool ConversionQueue::Clear() {
  if (busy_) return false;
  // The plan error stays as it was, and SummaryText puts it first, so a refresh is needed to drop
  // an old message.
  entries_.clear();
  return true;
}

bool ConversionQueue::Remove(std::uint64_t id) {
  if (busy_) return false;
  return std::erase_if(entries_, [id](const QueuedFile& e) { return e.job.id == id; }) > 0;
}

bool ConversionQueue::ChooseOutputFolder(wstring folder) {
  if (busy_ || folder.empty()) return false;
  outputFolder_ = std::move(folder);
  // Makes earlier results stale: a Done entry stamped with generation 2 stops being fresh once the
  // counter is 3, even if the same folder was chosen again.
  ++outputGeneration_;
  return true;
}

bool ConversionQueue::UseSourceFolders() {
  if (busy_) return false;
  outputFolder_.clear();
  ++outputGeneration_;
  return true;
}

void ConversionQueue::RefreshOutputPaths() {
  if (busy_) return;
  std::vector<wstring> sources;
  for (const QueuedFile& entry : entries_) {
    if (entry.selected) sources.push_back(entry.job.sourcePath);
  }
  std::vector<wstring> planned;
  try {
    // Files that are already converted are planned again as well. Their earlier output now
    // occupies its name, so after "report.docx" the next plan is "report (1).docx", which
    // DestinationText shows as the next output.
    planned = PlanOutputPaths(sources, outputFolder_);
    planError_.clear();
  } catch (const std::exception& error) {
    planned.clear();
    planError_ = u"无法确定输出路径：" + Utf8ToWide(error.what());
  }
  std::size_t next = 0;
  for (QueuedFile& entry : entries_) {
    entry.plannedOutputPath.clear();
    // The sources were gathered in entry order, so the plans are dealt out in the same order. With
    // A and C selected and B not, A gets planned[0] and C gets planned[1]. After a failed plan the
    // list is empty and each path stays cleared.
    if (entry.selected && next < planned.size()) entry.plannedOutputPath = planned[next++];
  }
}

bool ConversionQueue::IsFresh(const QueuedFile& entry) const {
  return entry.job.status == JobStatus::Done && entry.outputGeneration == outputGeneration_ &&
         !entry.job.outputPath.empty();
}

wstring ConversionQueue::ShownPath(const QueuedFile& entry) const {
  return IsFresh(entry) ? entry.job.outputPath : entry.plannedOutputPath;
}

wstring ConversionQueue::DestinationText(const QueuedFile& entry) const {
  // An unselected entry, or one without a path to show, falls through to its source PDF, even if
  // it was converted before.
  if (entry.selected) {
    const wstring shown = ShownPath(entry);
    if (!shown.empty()) {
      if (IsFresh(entry)) return u"已保存：" + shown;
      if (entry.job.status == JobStatus::Done) return u"下次输出：" + shown;
      return u"输出：" + shown;
    }
  }
  return u"PDF：" + entry.job.sourcePath;
}

std::size_t ConversionQueue::SelectedCount() const {
  return static_cast<std::size_t>(std::ranges::count_if(entries_, [](const QueuedFile& e) { return e.selected; }));
}

wstring ConversionQueue::OutputPathText() const {
  const std::size_t selected = SelectedCount();
  if (selected == 1) {
    const auto it = std::ranges::find_if(entries_, [](const QueuedFile& e) { return e.selected; });
    // The count of 1 guarantees that the search found an entry, so the iterator may be
    // dereferenced.
    return ShownPath(*it);
  }
  if (selected >= 2) return u"已选 " + DecimalText(selected) + u" 个文件，输出路径见上方列表";
  if (!outputFolder_.empty()) return FromPath(ToPath(outputFolder_) / ToPath(u"原文件名.docx"));
  return u"添加 PDF 后显示 DOCX 输出路径";
}

wstring ConversionQueue::SummaryText() const {
  // A plan error hides the counts, since it is also the reason why a run cannot start.
  if (!planError_.empty()) return planError_;
  if (entries_.empty()) return u"添加 PDF 文件，开始你的第一次转换";
  const auto done = std::ranges::count_if(entries_, [](const QueuedFile& e) { return e.job.status == JobStatus::Done; });
  const auto failed =
      std::ranges::count_if(entries_, [](const QueuedFile& e) { return e.job.status == JobStatus::Failed; });
  wstring text = u"共 " + DecimalText(entries_.size()) + u" 个文件 · 已选 " + DecimalText(SelectedCount());
  if (done > 0) text += u" · 完成 " + DecimalText(static_cast<std::uint64_t>(done));
  if (failed > 0) text += u" · 失败 " + DecimalText(static_cast<std::uint64_t>(failed));
  return text;
}

wstring ConversionQueue::QueueCountText() const { return u"文件列表  /  " + DecimalText(entries_.size()); }

bool ConversionQueue::CanStart(bool toolsExportRunning) const {
  if (busy_ || toolsExportRunning || SelectedCount() == 0) return false;
  // Unselected entries pass the test; they take no part in the run and have no plan.
  return std::ranges::all_of(entries_,
                             [](const QueuedFile& e) { return !e.selected || !e.plannedOutputPath.empty(); });
}

bool ConversionQueue::CanClearOrSelectAll() const { return !busy_ && !entries_.empty(); }

bool ConversionQueue::CanOpenFolder() const {
  // A selection is enough here, even without planned paths. FolderToOpen can then still return
  // nothing, so its result has to be checked.
  if (!outputFolder_.empty() || SelectedCount() > 0) return true;
  return std::ranges::any_of(entries_, [](const QueuedFile& e) { return e.job.status == JobStatus::Done; });
}

std::optional<wstring> ConversionQueue::FolderToOpen() const {
  if (!outputFolder_.empty()) return outputFolder_;
  // A path from a run goes before a merely planned one, and the first entry in queue order
  // decides.
  for (const QueuedFile& entry : entries_) {
    if (!entry.job.outputPath.empty()) return ParentFolderOf(entry.job.outputPath);
  }
  for (const QueuedFile& entry : entries_) {
    if (entry.selected && !entry.plannedOutputPath.empty()) return ParentFolderOf(entry.plannedOutputPath);
  }
  return std::nullopt;
}

std::vector<ConversionJob> ConversionQueue::BuildJobs() const {
  std::vector<ConversionJob> jobs;
  // Has to be called before the queue is set busy, or the run gets no jobs.
  if (busy_) return jobs;
  for (const QueuedFile& entry : entries_) {
    if (!entry.selected) continue;
    // Drops the jobs gathered so far too: a run covers the whole selection or does not start.
    if (entry.plannedOutputPath.empty()) return {};
    ConversionJob job = entry.job;
    job.outputPath = entry.plannedOutputPath;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void ConversionQueue::MarkRunStarted() {
  for (QueuedFile& entry : entries_) {
    if (!entry.selected) continue;
    // Leaving Done matters for files that are converted again: ApplySnapshot stamps the generation
    // only on a change to Done, and a quick run may show no state in between. The pending value
    // keeps the old output from counting as fresh.
    entry.job.status = JobStatus::Waiting;
    entry.outputGeneration = kPendingGeneration;
  }
}

int ConversionQueue::ApplySnapshot(std::span<const ConversionJob> jobs) {
  std::int64_t sum = 0;
  // The jobs come in queue order, so one walk over the entries finds them
  // all; an entry out of that order is looked up.
  std::size_t cursor = 0;
  for (const ConversionJob& job : jobs) {
    const bool ended = job.status == JobStatus::Failed || job.status == JobStatus::Cancelled;
    // Jobs at 100 and 40 plus a failed one give (100 + 40 + 100) / 3 = 80.
    sum += ended ? 100 : job.progress;
    while (cursor < entries_.size() && entries_[cursor].job.id != job.id) ++cursor;
    // The cursor stays on the entry it found, so the next job's search goes on from there. If it
    // ran off the end, Find searches the whole list and the cursor starts over for the next job.
    QueuedFile* entry = cursor < entries_.size() ? &entries_[cursor] : Find(job.id);
    if (cursor >= entries_.size()) cursor = 0;
    // A job without an entry still counts towards the percentage.
    if (entry == nullptr) continue;
    // Stamped once, at the change to Done. Stamping on each snapshot would make an old output look
    // fresh again after a folder change.
    if (job.status == JobStatus::Done && entry->job.status != JobStatus::Done) {
      entry->outputGeneration = outputGeneration_;
    }
    entry->job = job;
  }
  // The division rounds down, so 100 and 99 give 99, and 100 appears only when each job is
  // complete.
  return jobs.empty() ? 0 : static_cast<int>(sum / static_cast<std::int64_t>(jobs.size()));
}

wstring ConversionQueue::ProgressText(std::size_t jobs, int percent) {
  // The clamp keeps a negative percent from turning into a huge unsigned number.
  return u"正在处理 " + DecimalText(jobs) + u" 个文件  ·  " +
         DecimalText(static_cast<std::uint64_t>(std::max(percent, 0))) + u"%";
}

wstring ConversionQueue::RowStatusText(const ConversionJob& job) {
  if (job.status == JobStatus::Converting) {
    return DecimalText(static_cast<std::uint64_t>(std::max(job.progress, 0))) + u"%";
  }
  return ConversionStatusText(job.status);
}

}  // namespace nxdesk
