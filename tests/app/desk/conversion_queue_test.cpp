/*
 * Tests the conversion queue on real files in a directory tree under the fixture's root_: which
 * paths it takes in, which output names it plans, what it refuses while busy, and the texts it
 * shows. The path and text tests add files, change the selection or folder, call
 * RefreshOutputPaths, then read plans and texts. A run is played out by hand, with no conversion:
 * BuildJobs, MarkRunStarted, SetBusy, then ApplySnapshot with job states the test makes up. Paths
 * and texts are compared as UTF-16.
 */
#include "desk/conversion_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "desk_fixture.h"

namespace nxdesk::testing {
namespace {

using ConversionQueueTest = DeskTest;

std::u16string U(const fs::path& path) { return FromPath(path); }

TEST_F(ConversionQueueTest, AddChecksEachPath) {
  const fs::path a = Write("in/a.pdf", "%PDF-1.7 a");
  const fs::path upperA = Write("in/A.pdf", "%PDF-1.7 other");  // another file on this file system
  const fs::path upperExt = Write("in/Report.PDF", "%PDF-1.7 r");
  fs::create_symlink(a, root_ / "in" / "link.pdf");
  fs::create_hard_link(a, root_ / "in" / "hard.pdf");
  fs::create_symlink(root_ / "in" / "a.pdf", root_ / "in" / "through.txt");  // resolves to a .pdf
  Write("in/notes.txt", "text");
  fs::create_symlink(root_ / "in" / "notes.txt", root_ / "in" / "notes.pdf");
  fs::create_directories(root_ / "in" / "folder.pdf");
  Write("in/empty.pdf", "");
  const std::string notUtf8 = (root_ / "in").string() + "/\xff\xfe.pdf";
  // The file exists, so its refusal can only come from the name, which is not valid UTF-8.
  Write(fs::path("in") / "\xff\xfe.pdf", "%PDF-1.7");

  ConversionQueue queue;
  const std::vector<std::string> paths = {
      a.string(),
      upperA.string(),
      upperExt.string(),
      a.string(),                                          // same path again
      (root_ / "in" / "link.pdf").string(),                // link to a queued file
      (root_ / "in" / "hard.pdf").string(),                // second name of the same inode
      (root_ / "in" / ".." / "in" / "a.pdf").string(),     // dot segments
      (root_ / "in" / "through.txt").string(),             // a link resolves first
      (root_ / "in" / "notes.txt").string(),
      (root_ / "in" / "notes.pdf").string(),               // a .pdf link to a text file
      (root_ / "in" / "folder.pdf").string(),
      (root_ / "in" / "empty.pdf").string(),
      (root_ / "in" / "missing.pdf").string(),
      notUtf8,
      "",
  };
  const AddOutcome outcome = queue.AddFiles(paths);
  using V = AddVerdict;
  // One verdict for each path, in the order given. The type is judged after links are resolved:
  // through.txt leads to the queued a.pdf and is a duplicate, notes.pdf leads to a text file and
  // is invalid.
  EXPECT_EQ(outcome.verdicts,
            (std::vector<V>{V::Added, V::Added, V::Added, V::Duplicate, V::Duplicate, V::Duplicate, V::Duplicate,
                            V::Duplicate, V::Invalid, V::Invalid, V::Invalid, V::Invalid, V::Invalid, V::Invalid,
                            V::Invalid}));
  EXPECT_EQ(outcome.added, 3u);
  EXPECT_EQ(outcome.duplicates, 5u);
  EXPECT_EQ(outcome.invalid, 7u);
  EXPECT_EQ(ConversionQueue::AddSummaryText(outcome), u"已添加有效 PDF；跳过 5 个重复文件、7 个无效文件。");

  const auto& entries = queue.Entries();
  ASSERT_EQ(entries.size(), 3u);
  // Ids start at 1 and only added files use one up; the twelve refused paths leave no gap, and the
  // next file added below gets 4.
  EXPECT_EQ(entries[0].job.id, 1u);
  EXPECT_EQ(entries[1].job.id, 2u);
  EXPECT_EQ(entries[2].job.id, 3u);
  EXPECT_EQ(entries[0].job.sourcePath, U(a));
  EXPECT_EQ(entries[1].job.sourcePath, U(upperA));
  // "%PDF-1.7 a" is 10 bytes long.
  EXPECT_EQ(entries[0].fileSize, 10u);
  EXPECT_TRUE(entries[0].selected);
  EXPECT_EQ(entries[0].job.status, JobStatus::Waiting);
  EXPECT_EQ(entries[0].outputGeneration, 0u);

  // A relative path is made absolute; a wide path with a lone surrogate is invalid.
  ASSERT_EQ(::chdir((root_ / "in").c_str()), 0);
  Write("in/rel.pdf", "x");
  const std::vector<std::u16string> wide = {u"rel.pdf", u"bad\xDC00.pdf"};
  const AddOutcome more = queue.AddFiles(wide);
  EXPECT_EQ(more.verdicts, (std::vector<V>{V::Added, V::Invalid}));
  EXPECT_EQ(queue.Entries().back().job.sourcePath, U(root_ / "in" / "rel.pdf"));
  EXPECT_EQ(queue.Entries().back().job.id, 4u);
  // The working directory belongs to the whole process, so it is moved off the test tree before
  // the test ends.
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_TRUE(ConversionQueue::AddSummaryText(queue.AddFiles(std::vector<std::string>{a.string() + "x"})) != u"");
  EXPECT_EQ(ConversionQueue::AddSummaryText(AddOutcome{}), u"");
}

TEST_F(ConversionQueueTest, NothingChangesWhileBusy) {
  ConversionQueue queue;
  queue.AddFiles(std::vector<std::string>{Write("a.pdf").string(), Write("b.pdf").string()});
  queue.SetBusy(true);
  // Refused as a whole: the list is empty, without even an Invalid verdict for an existing file.
  EXPECT_TRUE(queue.AddFiles(std::vector<std::string>{Write("c.pdf").string()}).verdicts.empty());
  EXPECT_FALSE(queue.Remove(1));
  EXPECT_FALSE(queue.Clear());
  EXPECT_FALSE(queue.SelectAllOrNone());
  EXPECT_FALSE(queue.SetSelected(1, false));
  EXPECT_FALSE(queue.ChooseOutputFolder(U(root_ / "out")));
  EXPECT_FALSE(queue.UseSourceFolders());
  EXPECT_FALSE(queue.CanStart(false));
  EXPECT_FALSE(queue.CanClearOrSelectAll());
  EXPECT_TRUE(queue.BuildJobs().empty());
  EXPECT_EQ(queue.Entries().size(), 2u);
  EXPECT_TRUE(queue.Entries()[0].selected);
  EXPECT_EQ(queue.OutputGeneration(), 0u);

  queue.SetBusy(false);
  // The argument is a job id, not an index: id 1 goes and id 2 stays. It also shows that busy
  // alone caused the refusals.
  EXPECT_TRUE(queue.Remove(1));
  EXPECT_EQ(queue.Entries().size(), 1u);
  EXPECT_EQ(queue.Entries()[0].job.id, 2u);
  EXPECT_TRUE(queue.Clear());
  EXPECT_TRUE(queue.Entries().empty());
}

TEST_F(ConversionQueueTest, PlannedNamesSkipWhatExists) {
  const fs::path out = root_ / "out";
  Write("out/report.docx", "");
  Write("out/report (1).docx", "");
  Write("out/NOTES.DOCX", "");                                      // taken in any case
  fs::create_symlink(root_ / "nowhere", out / "dangling.docx");    // a link that leads nowhere is taken
  fs::create_directories(out / "folder.docx");                     // a folder is taken
  const std::vector<std::u16string> sources = {
      U(root_ / "x" / "report.pdf"), U(root_ / "y" / "report.pdf"), U(root_ / "x" / "notes.pdf"),
      U(root_ / "x" / "dangling.pdf"), U(root_ / "x" / "folder.pdf"), U(root_ / "x" / "a.pdf"),
      U(root_ / "y" / "A.pdf"),
  };
  // The first report finds the plain name and (1) on disk and takes (2), which then counts as
  // used, so the second gets (3). a and A differ only in case, so A is numbered but keeps its own
  // spelling.
  EXPECT_EQ(PlanOutputPaths(sources, U(out)),
            (std::vector<std::u16string>{U(out / "report (2).docx"), U(out / "report (3).docx"),
                                         U(out / "notes (1).docx"), U(out / "dangling (1).docx"),
                                         U(out / "folder (1).docx"), U(out / "a.docx"), U(out / "A (1).docx")}));
  // Beside each source when no folder is chosen; folders do not share names.
  Write("x/report.docx", "");
  EXPECT_EQ(PlanOutputPaths(std::vector<std::u16string>{sources[0], sources[1]}, u""),
            (std::vector<std::u16string>{U(root_ / "x" / "report (1).docx"), U(root_ / "y" / "report.docx")}));
}

TEST_F(ConversionQueueTest, PlanFailureKeepsTheRunFromStarting) {
  // Every name of the stem taken.
  const fs::path full = root_ / "full";
  Write("full/report.docx", "");
  // Fills every number up to 9999, where numbering gives up: with the plain name, 10,000 files in
  // all.
  for (int n = 1; n <= 9999; ++n) Write("full/report (" + std::to_string(n) + ").docx", "");
  ConversionQueue queue;
  queue.AddFiles(std::vector<std::string>{Write("in/report.pdf").string(), Write("in/other.pdf").string()});
  ASSERT_TRUE(queue.ChooseOutputFolder(U(full)));
  queue.RefreshOutputPaths();
  EXPECT_EQ(queue.PlanError(), u"无法确定输出路径：Too many files with the same name");
  EXPECT_EQ(queue.SummaryText(), queue.PlanError());
  // Planning is all or nothing: other.pdf has a free name, yet it loses its plan along with
  // report.pdf.
  EXPECT_TRUE(queue.Entries()[0].plannedOutputPath.empty());
  EXPECT_TRUE(queue.Entries()[1].plannedOutputPath.empty());
  EXPECT_FALSE(queue.CanStart(false));
  EXPECT_TRUE(queue.BuildJobs().empty());

  // A status that cannot be read: the path loops through a link.
  fs::create_symlink(root_ / "loop", root_ / "loop");
  // loop is a link to itself, so the status query fails instead of finding nothing there; that
  // must not pass for a free name.
  ASSERT_TRUE(queue.ChooseOutputFolder(U(root_ / "loop" / "sub")));
  queue.RefreshOutputPaths();
  EXPECT_TRUE(queue.PlanError().starts_with(u"无法确定输出路径：")) ;
  EXPECT_NE(queue.PlanError().find(u"Cannot check DOCX output path"), std::u16string::npos);
  EXPECT_FALSE(queue.CanStart(false));

  // A good folder again: the message goes, the run may start.
  ASSERT_TRUE(queue.ChooseOutputFolder(U(root_ / "fine")));
  // Planning afresh drops the old message. The folder need not exist yet: this test never creates
  // fine.
  queue.RefreshOutputPaths();
  EXPECT_TRUE(queue.PlanError().empty());
  EXPECT_EQ(queue.Entries()[0].plannedOutputPath, U(root_ / "fine" / "report.docx"));
  EXPECT_TRUE(queue.CanStart(false));
  EXPECT_FALSE(queue.CanStart(true));  // a tools export runs
  EXPECT_EQ(queue.SummaryText(), u"共 2 个文件 · 已选 2");
}

TEST_F(ConversionQueueTest, PageTextsFollowSelectionAndResults) {
  // The checks below share one queue and build on the state left by those before, so their order
  // matters.
  ConversionQueue queue;
  EXPECT_EQ(queue.SummaryText(), u"添加 PDF 文件，开始你的第一次转换");
  EXPECT_EQ(queue.OutputPathText(), u"添加 PDF 后显示 DOCX 输出路径");
  EXPECT_EQ(queue.QueueCountText(), u"文件列表  /  0");
  EXPECT_FALSE(queue.CanOpenFolder());
  EXPECT_FALSE(queue.FolderToOpen().has_value());

  const fs::path a = Write("in/a.pdf"), b = Write("in/b.pdf");
  queue.AddFiles(std::vector<std::string>{a.string(), b.string()});
  queue.RefreshOutputPaths();
  // A reference into the queue, so the later reads of e[0] see each change without fetching it
  // again.
  const auto& e = queue.Entries();
  EXPECT_EQ(queue.DestinationText(e[0]), u"输出：" + U(root_ / "in" / "a.docx"));
  EXPECT_EQ(queue.OutputPathText(), u"已选 2 个文件，输出路径见上方列表");
  EXPECT_EQ(queue.QueueCountText(), u"文件列表  /  2");

  // Nothing selected: start is off and the folder hint shows.
  EXPECT_TRUE(queue.SelectAllOrNone());
  // Added files start selected, so the call above cleared both rather than selecting them.
  queue.RefreshOutputPaths();
  EXPECT_FALSE(queue.CanStart(false));
  EXPECT_EQ(queue.OutputPathText(), u"添加 PDF 后显示 DOCX 输出路径");
  EXPECT_EQ(queue.DestinationText(e[0]), u"PDF：" + U(a));
  EXPECT_FALSE(queue.CanOpenFolder());
  EXPECT_TRUE(queue.ChooseOutputFolder(U(root_ / "out")));
  // Built from the chosen folder and a sample file name, with no file selected and no refresh
  // since the folder changed.
  EXPECT_EQ(queue.OutputPathText(), U(root_ / "out" / "原文件名.docx"));
  EXPECT_TRUE(queue.CanOpenFolder());
  EXPECT_EQ(queue.FolderToOpen(), U(root_ / "out"));
  EXPECT_TRUE(queue.UseSourceFolders());

  // One selected: its path alone.
  EXPECT_TRUE(queue.SetSelected(1, true));
  queue.RefreshOutputPaths();
  EXPECT_EQ(queue.OutputPathText(), U(root_ / "in" / "a.docx"));
  EXPECT_EQ(queue.FolderToOpen(), U(root_ / "in"));
  EXPECT_TRUE(queue.Entries()[1].plannedOutputPath.empty());
  EXPECT_TRUE(queue.CanStart(false));

  // A run: a finished, b not in it.
  const auto jobs = queue.BuildJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, 1u);
  EXPECT_EQ(jobs[0].outputPath, U(root_ / "in" / "a.docx"));
  // BuildJobs had to come before SetBusy, since a busy queue builds no jobs. From here until its
  // result arrives, the entry holds kPendingGeneration.
  queue.MarkRunStarted();
  EXPECT_EQ(queue.Entries()[0].outputGeneration, kPendingGeneration);
  queue.SetBusy(true);
  ConversionJob finished = jobs[0];
  finished.status = JobStatus::Done;
  finished.progress = 100;
  // Snapshots are accepted while busy, unlike the edits, since they carry the results of the run.
  // Done swaps the pending mark for the current generation.
  EXPECT_EQ(queue.ApplySnapshot(std::vector<ConversionJob>{finished}), 100);
  queue.SetBusy(false);
  EXPECT_EQ(queue.Entries()[0].outputGeneration, queue.OutputGeneration());
  // Plays the file a converter would have written, so later plans find a.docx taken. The row still
  // shows the saved path, not the next plan.
  std::ofstream(root_ / "in" / "a.docx") << "written";
  queue.RefreshOutputPaths();
  EXPECT_EQ(queue.DestinationText(e[0]), u"已保存：" + U(root_ / "in" / "a.docx"));
  EXPECT_EQ(queue.SummaryText(), u"共 2 个文件 · 已选 1 · 完成 1");

  // Another folder: the old output is no longer fresh, the next one is planned.
  EXPECT_TRUE(queue.ChooseOutputFolder(U(root_ / "elsewhere")));
  queue.RefreshOutputPaths();
  EXPECT_EQ(queue.DestinationText(e[0]), u"下次输出：" + U(root_ / "elsewhere" / "a.docx"));
  EXPECT_EQ(queue.OutputPathText(), U(root_ / "elsewhere" / "a.docx"));
  // Back to beside the PDF: a.docx exists now, so the next is numbered.
  EXPECT_TRUE(queue.UseSourceFolders());
  queue.RefreshOutputPaths();
  // The old output stays out of date even though the folder is the first one again, so the row
  // shows the next name, not the saved one.
  EXPECT_EQ(queue.DestinationText(e[0]), u"下次输出：" + U(root_ / "in" / "a (1).docx"));
  EXPECT_EQ(queue.FolderToOpen(), U(root_ / "in"));
}

TEST_F(ConversionQueueTest, OverallPercentCountsEndedFilesAsComplete) {
  ConversionQueue queue;
  queue.AddFiles(std::vector<std::string>{Write("a.pdf").string(), Write("b.pdf").string(),
                                          Write("c.pdf").string(), Write("d.pdf").string()});
  std::vector<ConversionJob> jobs;
  // Copies carry the ids of the entries, by which ApplySnapshot finds them.
  for (const QueuedFile& entry : queue.Entries()) jobs.push_back(entry.job);
  jobs[0].status = JobStatus::Done, jobs[0].progress = 100;
  jobs[1].status = JobStatus::Converting, jobs[1].progress = 30;
  jobs[2].status = JobStatus::Failed, jobs[2].progress = 10;
  jobs[3].status = JobStatus::Cancelled, jobs[3].progress = 0;
  // (100 + 30 + 100 + 100) / 4
  EXPECT_EQ(queue.ApplySnapshot(jobs), 82);
  // 330 / 4 = 82.5, cut to 82. Raw progress would have given 140 / 4 = 35, so failed and cancelled
  // files must count as 100.
  EXPECT_EQ(ConversionQueue::ProgressText(4, 82), u"正在处理 4 个文件  ·  82%");
  EXPECT_EQ(ConversionQueue::RowStatusText(queue.Entries()[1].job), u"30%");
  EXPECT_EQ(ConversionQueue::RowStatusText(queue.Entries()[2].job), u"转换失败");
  EXPECT_EQ(StatusColour(JobStatus::Failed), 0xFFD70015u);
  EXPECT_EQ(StatusColour(JobStatus::Done), 0xFF248A3Du);
  EXPECT_EQ(StatusColour(JobStatus::Converting), 0xFF6E6E73u);
  EXPECT_EQ(queue.SummaryText(), u"共 4 个文件 · 已选 4 · 完成 1 · 失败 1");
  // Out of queue order, and a job whose entry is gone: each job still finds
  // its own entry, and every job counts.
  std::vector<ConversionJob> shuffled = {jobs[3], jobs[1], jobs[0]};
  shuffled[0].status = JobStatus::Done, shuffled[0].progress = 100;
  shuffled[1].progress = 60;
  ConversionJob stranger = jobs[2];
  // No entry has id 99, so this job changes none, yet its failure adds 100 to the sum: 360 / 4 =
  // 90.
  stranger.id = 99;
  shuffled.push_back(stranger);
  EXPECT_EQ(queue.ApplySnapshot(shuffled), (100 + 60 + 100 + 100) / 4);
  EXPECT_EQ(queue.Entries()[3].job.status, JobStatus::Done);
  EXPECT_EQ(queue.Entries()[1].job.progress, 60);
  EXPECT_EQ(queue.Entries()[0].job.status, JobStatus::Done);
  // Its job is missing from this snapshot, so the entry keeps the state from the one before.
  EXPECT_EQ(queue.Entries()[2].job.status, JobStatus::Failed);
  // A failed file on its own is a full bar.
  EXPECT_EQ(queue.ApplySnapshot(std::vector<ConversionJob>{jobs[2]}), 100);
  // No jobs give 0, though there is nothing to average.
  EXPECT_EQ(queue.ApplySnapshot(std::vector<ConversionJob>{}), 0);
}

TEST(ConversionQueueTexts, FileSizeAndRowParts) {
  // The unit follows the byte count, before rounding: 1048575 is one byte short of 1 MB, so it
  // stays in KB and rounds up to 1024.0.
  const std::vector<std::pair<std::uint64_t, std::u16string>> sizes = {
      {0, u"0.0 KB"},        {1536, u"1.5 KB"},         {1048575, u"1024.0 KB"},
      {1048576, u"1.0 MB"},  {5767168, u"5.5 MB"},      {10240, u"10.0 KB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(FormatFileSize(bytes), text) << bytes;
  EXPECT_EQ(FileNameOf(u"/data/报告 1.pdf"), u"报告 1.pdf");
  EXPECT_EQ(ParentFolderOf(u"/data/报告 1.pdf"), u"/data");
}

}  // namespace
}  // namespace nxdesk::testing
