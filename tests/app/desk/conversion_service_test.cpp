/*
 * Checks what a conversion run leaves behind: the job snapshots, the files on disk and the calls
 * the scripted engine logged. The tests write small text files that pass for PDFs, and their lines
 * tell the engine what to report and how to end. RunToEnd starts a run, polls TryFinish until the
 * worker has ended and returns the jobs in the order they were given. Tests that act in the middle
 * of a run first wait for the engine's "waiting" log line, which shows that a conversion is under
 * way. Folder listings are compared whole, so a leftover temporary file fails a test too.
 */
#include "desk/conversion_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "desk_fixture.h"

namespace nxdesk::testing {
namespace {

using ConversionServiceTest = DeskTest;

// The progress line comes first, so a job held here already stands at 5 %. The engine ends this
// wait with an internal error after 60 seconds, within WaitUntil's 120, so a lost cancel shows up
// as a failed job and not as a hang.
const std::string kWaitForCancel = "%PDF-1.7\nprogress 0 1 1\nwait-cancel\n";

TEST_F(ConversionServiceTest, SameSourceTwiceNeverOverwrites) {
  const fs::path pdf = Write("in/a.pdf");
  const fs::path planned = root_ / "in" / "a.docx";
  ConversionService service;
  const auto first = RunToEnd(service, {Job(1, pdf, planned)}, {});
  ASSERT_EQ(first[0].status, JobStatus::Done);
  EXPECT_EQ(first[0].outputPath, FromPath(planned));
  EXPECT_EQ(first[0].progress, 100);
  // The engine writes the same text for the same input, so an overwrite by the second run could go
  // unseen. The marker makes it visible.
  std::ofstream(planned, std::ios::trunc) << "kept";

  // The same plan again: the first document stays, the second is numbered.
  const auto second = RunToEnd(service, {Job(1, pdf, planned)}, {});
  ASSERT_EQ(second[0].status, JobStatus::Done);
  EXPECT_EQ(second[0].outputPath, FromPath(root_ / "in" / "a (1).docx"));
  EXPECT_EQ(Read(planned), "kept");
  EXPECT_EQ(Read(root_ / "in" / "a (1).docx"), "PK fake package of " + pdf.string() + "\n");
  EXPECT_EQ(Names(root_ / "in"), (std::set<std::string>{"a.pdf", "a.docx", "a (1).docx"}));
}

TEST_F(ConversionServiceTest, NameThatDiffersOnlyInCaseCountsAsTaken) {
  const fs::path pdf = Write("in/a.pdf");
  // Where the file system tells case apart, a.docx would still be free. The expected "a (1).docx"
  // therefore needs a comparison that ignores case.
  Write("in/A.DOCX", "someone else's");
  ConversionService service;
  // No planned path: the service names the file itself.
  const auto jobs = RunToEnd(service, {Job(7, pdf)}, {});
  ASSERT_EQ(jobs[0].status, JobStatus::Done);
  EXPECT_EQ(jobs[0].outputPath, FromPath(root_ / "in" / "a (1).docx"));
  EXPECT_EQ(Read(root_ / "in" / "A.DOCX"), "someone else's");
}

TEST_F(ConversionServiceTest, CancelDuringSecondOfFive) {
  std::vector<ConversionJob> jobs;
  for (int i = 1; i <= 5; ++i) {
    // Only the second file waits. The first runs to its end, and the other three are still queued
    // when the cancel comes.
    const fs::path pdf = Write("in/f" + std::to_string(i) + ".pdf", i == 2 ? kWaitForCancel : "%PDF-1.7\n");
    jobs.push_back(Job(static_cast<std::uint64_t>(i), pdf));
  }
  ConversionService service;
  service.Start(jobs, {});
  // The engine logs this line from inside the convert call, so file 1 is finished and file 2 is
  // running. A cancel sent without this wait could come before file 1 is done.
  ASSERT_TRUE(WaitUntil([this] { return !LogLines("waiting").empty(); }));
  EXPECT_FALSE(service.TryFinish());
  EXPECT_EQ(service.Snapshot()[1].status, JobStatus::Converting);
  service.Cancel();
  ASSERT_TRUE(WaitUntil([&service] { return service.TryFinish(); }));

  const auto done = service.Snapshot();
  ASSERT_EQ(done.size(), 5u);
  EXPECT_EQ(done[0].status, JobStatus::Done);
  EXPECT_EQ(done[0].outputPath, FromPath(root_ / "in" / "f1.docx"));
  EXPECT_EQ(done[1].status, JobStatus::Cancelled);
  EXPECT_EQ(done[1].resultMessage, u"转换已取消，未保存未完成的文档。");
  EXPECT_EQ(done[1].progress, 5);  // stage 0 at 1/1: 100 % / 20
  // Jobs that never started become Cancelled too, but only the interrupted one gets a message.
  // Their output path stays as it was passed in, here empty.
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(done[i].status, JobStatus::Cancelled) << i;
    EXPECT_TRUE(done[i].resultMessage.empty()) << i;
    EXPECT_EQ(done[i].outputPath, jobs[i].outputPath) << i;
  }
  // Files 3 to 5 never reached the engine; each handle made was destroyed.
  const auto converts = LogLines("convert ");
  ASSERT_EQ(converts.size(), 2u);
  // "into-empty-file" means the output path already named an existing file of zero bytes when the
  // engine was called: the service creates the temporary file first.
  EXPECT_EQ(converts[0], "convert " + (root_ / "in" / "f1.pdf").string() + " into-empty-file");
  EXPECT_EQ(converts[1], "convert " + (root_ / "in" / "f2.pdf").string() + " into-empty-file");
  EXPECT_EQ(LogLines("create").size(), 2u);
  EXPECT_EQ(LogLines("destroy").size(), 2u);
  // No temporary file and no partial document.
  EXPECT_EQ(Names(root_ / "in"),
            (std::set<std::string>{"f1.pdf", "f2.pdf", "f3.pdf", "f4.pdf", "f5.pdf", "f1.docx"}));
}

TEST_F(ConversionServiceTest, ProgressMapsStagesAndNeverGoesBack) {
  // Each file reports, then fails, so that its last progress stays visible.
  struct Case {
    const char* reports;
    int percent;  // worked out by hand from the stage table
  };
  // Each stage starts where the one before it ends: 0 to 5, 5 to 15, 15 to 80, 80 to 99, then 99.
  // 100 is left for a finished job. Divisions round down, so 32.5 counts as 32. In the last row
  // 4000000000 * 100 would not fit in 32 bits.
  const std::vector<Case> cases = {
      {"progress 0 50 100\n", 2},      // 50 / 20
      {"progress 1 50 100\n", 10},     // 50 / 10 + 5
      {"progress 2 50 100\n", 47},     // 50 * 65 / 100 = 32, + 15
      {"progress 3 50 100\n", 89},     // 50 * 19 / 100 = 9, + 80
      {"progress 4 1 1\n", 99},
      {"progress 9 1 1\n", 0},         // unknown stage
      {"progress 2 5 0\n", 15},        // no total: 0 %
      {"progress 2 1 1\nprogress 1 0 1\n", 80},  // 80, then 5: stays at 80
      {"progress 0 4000000000 4000000000\n", 5},  // 64-bit product
  };
  std::vector<ConversionJob> jobs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path pdf =
        Write("in/p" + std::to_string(i) + ".pdf", std::string("%PDF-1.7\n") + cases[i].reports + "fail 3 bad xref\n");
    jobs.push_back(Job(i + 1, pdf));
  }
  ConversionService service;
  // All rows share one run, so the rule that progress never falls must hold for each job by
  // itself: the unknown stage gives 0 although the job before it reached 99.
  const auto done = RunToEnd(service, jobs, {});
  ASSERT_EQ(done.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(done[i].progress, cases[i].percent) << cases[i].reports;
    EXPECT_EQ(done[i].status, JobStatus::Failed) << cases[i].reports;
    EXPECT_EQ(done[i].resultMessage, u"PDF 文件损坏或格式无效。\n\nbad xref");
  }
}

TEST_F(ConversionServiceTest, LoneSurrogateInPasswordFailsEveryFile) {
  std::vector<ConversionJob> jobs;
  for (int i = 1; i <= 3; ++i) jobs.push_back(Job(static_cast<std::uint64_t>(i), Write("in/s" + std::to_string(i) + ".pdf")));
  ConversionService service;
  // 0xD800 is the first half of a surrogate pair, and "w" cannot be the second, so the text has no
  // UTF-8 form. The escape ends before "w" because that is no hex digit.
  const auto done = RunToEnd(service, jobs, ConversionRequest(u"", u"pass\xD800word"));
  for (const ConversionJob& job : done) {
    EXPECT_EQ(job.status, JobStatus::Failed);
    EXPECT_EQ(job.resultMessage, u"无法完成转换。Invalid Unicode text");
  }
  // The password is converted before a handle is made, so no call is logged. A log file that was
  // never created reads as no lines.
  EXPECT_TRUE(LogLines("create").empty());
  EXPECT_EQ(Names(root_ / "in"), (std::set<std::string>{"s1.pdf", "s2.pdf", "s3.pdf"}));
}

TEST_F(ConversionServiceTest, PasswordReachesEngineAsUtf8AndEmptyAsNull) {
  const fs::path pdf = Write("in/p.pdf");
  ConversionService service;
  RunToEnd(service, {Job(1, pdf)}, ConversionRequest(u"", u"pä"));
  RunToEnd(service, {Job(2, pdf)}, ConversionRequest(u"", u""));
  // "p" 70, "ä" c3 a4 in UTF-8.
  EXPECT_EQ(LogLines("create"), (std::vector<std::string>{"create password=70c3a4", "create password=null"}));
  EXPECT_EQ(LogLines("flow"), (std::vector<std::string>{"flow 0", "flow 0"}));
}

TEST_F(ConversionServiceTest, SecondStartThrowsAndLeavesTheRunAlone) {
  const fs::path pdf = Write("in/w.pdf", kWaitForCancel);
  ConversionService service;
  service.Start({Job(11, pdf)}, {});
  ASSERT_TRUE(WaitUntil([this] { return !LogLines("waiting").empty(); }));
  try {
    // Two jobs with other ids, so that a list replaced in part or whole would show in the size or
    // the id below.
    service.Start({Job(12, Write("in/x.pdf")), Job(13, Write("in/y.pdf"))}, {});
    // This does not end the test, so the waiting run is still cancelled and finished below.
    ADD_FAILURE() << "a second run started";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "A conversion is already running");
  }
  const auto running = service.Snapshot();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].id, 11u);
  EXPECT_EQ(running[0].status, JobStatus::Converting);
  service.Cancel();
  ASSERT_TRUE(WaitUntil([&service] { return service.TryFinish(); }));
  EXPECT_EQ(service.Snapshot()[0].status, JobStatus::Cancelled);
  EXPECT_EQ(LogLines("convert ").size(), 1u);
}

TEST_F(ConversionServiceTest, MissingOutputFolderIsCreated) {
  const fs::path pdf = Write("in/m.pdf");
  // Three levels are missing, so the parents have to be created as well.
  const fs::path folder = root_ / "out" / "deeper" / "still";
  ConversionService service;
  const auto done = RunToEnd(service, {Job(1, pdf)}, ConversionRequest(FromPath(folder), u""));
  ASSERT_EQ(done[0].status, JobStatus::Done);
  EXPECT_EQ(done[0].outputPath, FromPath(folder / "m.docx"));
  EXPECT_EQ(Names(folder), (std::set<std::string>{"m.docx"}));
}

TEST_F(ConversionServiceTest, ReportAndWarningsFillTheJob) {
  const fs::path pdf = Write("in/r.pdf",
                             "%PDF-1.7\npages 3\nwarning Page 1: w1\nwarning\nwarning Page 2: w3\n"
                             "warning w4\nwarning w5\nwarning w6\n");
  ConversionService service;
  const auto done = RunToEnd(service, {Job(1, pdf)}, {});
  ASSERT_EQ(done[0].status, JobStatus::Done);
  EXPECT_EQ(done[0].convertedPages, 3u);
  // The count includes the empty warning. The message looks at the first five only and then drops
  // the empty one, so four appear and w6 does not move up.
  EXPECT_EQ(done[0].warningCount, 6u);
  // The first five warnings, the empty one left out.
  EXPECT_EQ(done[0].resultMessage,
            u"已保存：" + FromPath(root_ / "in" / "r.docx") + u"\n\nPage 1: w1\n\nPage 2: w3\n\nw4\n\nw5");
}

TEST_F(ConversionServiceTest, FailuresLeaveNoFileAndExplainThemselves) {
  struct Case {
    const char* name;
    const char* create;  // NXDESK_FAKE_CREATE
    const char* flow;    // NXDESK_FAKE_FLOW
    const char* script;
    std::u16string message;
    // Calls to convert expected in the log: 0 when the handle or its setup already failed.
    std::size_t converts;
  };
  // A message is the text for the status, then a blank line and the engine's last error if there
  // is one. When create fails there is no handle to ask, so no detail follows. Status 8 has no
  // text of its own and gets the general one.
  const std::vector<Case> cases = {
      {"create fails", "6", nullptr, "", u"文件超出转换资源限制，请尝试较小的 PDF。", 0},
      // The text flow mode failing must not publish the empty temporary file.
      {"flow mode fails", nullptr, "1", "", u"转换失败，请查看详细信息后重试。\n\nCannot set the text flow mode", 0},
      {"wrong password", nullptr, nullptr, "fail 4 Incorrect password", u"PDF 需要密码或密码不正确，请填写后重试。\n\nIncorrect password", 1},
      {"certificate", nullptr, nullptr, "fail 9", u"该 PDF 使用证书加密，当前界面暂不支持。", 1},
      {"io", nullptr, nullptr, "fail 2 disk full", u"无法读写文件，请检查文件权限、磁盘空间或文件占用。\n\ndisk full", 1},
      {"unknown status", nullptr, nullptr, "fail 8", u"转换失败，请查看详细信息后重试。", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment outlives each case, so a variable the case does not use must be unset, or
    // the previous case's failure would repeat.
    if (c.create) ::setenv("NXDESK_FAKE_CREATE", c.create, 1); else ::unsetenv("NXDESK_FAKE_CREATE");
    if (c.flow) ::setenv("NXDESK_FAKE_FLOW", c.flow, 1); else ::unsetenv("NXDESK_FAKE_FLOW");
    // Starts the call count afresh. The engine opens the log anew for each line, so the file can
    // be removed between runs.
    fs::remove(log_);
    const fs::path folder = root_ / c.name;
    const fs::path pdf = Write(fs::path(c.name) / "f.pdf", std::string("%PDF-1.7\n") + c.script + "\n");
    ConversionService service;
    const auto done = RunToEnd(service, {Job(1, pdf)}, {});
    EXPECT_EQ(done[0].status, JobStatus::Failed);
    EXPECT_EQ(done[0].resultMessage, c.message);
    EXPECT_EQ(LogLines("convert ").size(), c.converts);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"f.pdf"}));
  }
}

TEST_F(ConversionServiceTest, FailedSaveFailsOnlyItsFile) {
  const fs::path pdf1 = Write("in/one.pdf");
  const fs::path pdf2 = Write("in/two.pdf");
  ConversionService service;
  // The planned folder of the first file has gone since it was planned.
  const auto done = RunToEnd(service, {Job(1, pdf1, root_ / "gone" / "one.docx"), Job(2, pdf2)}, {});
  EXPECT_EQ(done[0].status, JobStatus::Failed);
  // System error 2 is ENOENT. A planned path's folder is not created again, unlike the output
  // folder of a request.
  EXPECT_EQ(done[0].resultMessage, u"无法完成转换。Cannot save DOCX (system error 2)");
  EXPECT_EQ(done[1].status, JobStatus::Done);
  EXPECT_EQ(Names(root_ / "in"), (std::set<std::string>{"one.pdf", "two.pdf", "two.docx"}));
  EXPECT_EQ(LogLines("destroy").size(), 2u);
}

TEST_F(ConversionServiceTest, DestroyingTheServiceCancelsAndWaitsForItsWorker) {
  const fs::path waiting = Write("in/w.pdf", kWaitForCancel);
  const fs::path later = Write("in/l.pdf");
  {
    // The inner scope runs the destructor while the engine is still waiting, with no Cancel or
    // TryFinish before it. The checks after the scope rely on the destructor having joined the
    // worker.
    ConversionService service;
    service.Start({Job(1, waiting), Job(2, later)}, {});
    ASSERT_TRUE(WaitUntil([this] { return !LogLines("waiting").empty(); }));
  }
  // The worker has ended: the engine was left through a cancel, its handle
  // destroyed, and the second file never reached it.
  EXPECT_EQ(LogLines("convert ").size(), 1u);
  EXPECT_EQ(LogLines("destroy").size(), 1u);
  EXPECT_EQ(Names(root_ / "in"), (std::set<std::string>{"w.pdf", "l.pdf"}));
}

// These functions work on text alone, so the test needs no folder and no engine.
TEST(ConversionServiceTexts, StatusAndNames) {
  EXPECT_EQ(ConversionStatusText(JobStatus::Waiting), u"等待转换");
  EXPECT_EQ(ConversionStatusText(JobStatus::Converting), u"正在转换");
  EXPECT_EQ(ConversionStatusText(JobStatus::Done), u"转换完成");
  EXPECT_EQ(ConversionStatusText(JobStatus::Failed), u"转换失败");
  EXPECT_EQ(ConversionStatusText(JobStatus::Cancelled), u"已取消");
  // A value outside the enum gives empty text.
  EXPECT_EQ(ConversionStatusText(static_cast<JobStatus>(5)), u"");
  EXPECT_EQ(ConversionErrorText(7), u"转换已取消，未保存未完成的文档。");
  EXPECT_EQ(ConversionErrorText(0), u"转换失败，请查看详细信息后重试。");

  // Number 0 means the plain name. The number goes before the last extension only, so "v1.2.docx"
  // keeps its "v1.2".
  EXPECT_EQ(MakeNumberedDocxPath(u"/d/report.docx", 0), u"/d/report.docx");
  EXPECT_EQ(MakeNumberedDocxPath(u"/d/report.docx", 3), u"/d/report (3).docx");
  EXPECT_EQ(MakeNumberedDocxPath(u"/d/v1.2.docx", 12), u"/d/v1.2 (12).docx");
  // The extension is replaced whatever its case. Without an output folder the document goes beside
  // its source.
  EXPECT_EQ(DefaultDocxPath(u"/src/报告.PDF", {}), u"/src/报告.docx");
  EXPECT_EQ(DefaultDocxPath(u"/src/a.b.pdf", ConversionRequest(u"/out", u"")), u"/out/a.b.docx");
}

}  // namespace
}  // namespace nxdesk::testing
