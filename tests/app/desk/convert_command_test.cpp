/*
 * Runs the convert command as a function and checks its exit status, its two output streams and
 * the files it makes. Run feeds the password through a pipe and captures the output in temporary
 * files. The interrupt test uses a child process instead, because it sends a real signal. Both
 * ways use the scripted engine, whose log shows which files reached it.
 */
#include "desk/convert_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "desk_fixture.h"

namespace nxdesk::testing {
namespace {

class ConvertCommandTest : public DeskTest {
 protected:
  struct Result {
    int status = -1;
    std::string out;
    std::string err;
  };

  // Runs the command with its output captured; the password line, when
  // given, comes through a pipe.
  Result Run(const std::vector<std::string>& args, const std::string& passwordInput = "") {
    Result result;
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    // The text is written before anything reads it, so it must fit in the pipe's buffer or this
    // call would block. The write end is then closed, so the command meets the end of input even
    // without a newline.
    EXPECT_EQ(::write(pipeFds[1], passwordInput.data(), passwordInput.size()),
              static_cast<ssize_t>(passwordInput.size()));
    ::close(pipeFds[1]);
    // These files have no name in the test folder, so they cannot upset the folder listings, and
    // they vanish when closed. They must be read before that.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    result.status = RunConvertCommand(args, pipeFds[0], out, err);
    ::close(pipeFds[0]);
    result.out = Contents(out);
    result.err = Contents(err);
    std::fclose(out);
    std::fclose(err);
    return result;
  }

  // The stream was last written to, so it has to be flushed and rewound before it can be read.
  // 5000 bytes arrive as 4096 and then 904, and a read of 0 ends the loop.
  static std::string Contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
  }
};

TEST_F(ConvertCommandTest, ConvertsIntoTheFolderAndPrintsOneLinePerFile) {
  const fs::path a = Write("in/a.pdf");
  const fs::path b = Write("other/a.pdf");
  const fs::path out = root_ / "out";
  // The folder does not exist yet, and both sources would become a.docx in it, so the second is
  // numbered.
  const Result r = Run({"--out", out.string(), a.string(), b.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "转换完成\t" + a.string() + "\t" + (out / "a.docx").string() + "\n" + "转换完成\t" + b.string() +
                       "\t" + (out / "a (1).docx").string() + "\n");
  // The progress ends at 100 %.
  EXPECT_NE(r.err.find("正在处理 2 个文件  ·  100%\n"), std::string::npos) << r.err;
  EXPECT_EQ(Names(out), (std::set<std::string>{"a.docx", "a (1).docx"}));
}

TEST_F(ConvertCommandTest, FailuresAndSkippedPathsGiveExitOne) {
  const fs::path good = Write("in/good.pdf");
  const fs::path bad = Write("in/bad.pdf", "%PDF-1.7\nfail 3 No cross-reference table\n");
  // Missing and repeated paths are reported on the error stream and get no result line, yet they
  // still make the exit status 1.
  const Result r = Run({good.string(), bad.string(), (root_ / "in" / "missing.pdf").string(), good.string()});
  EXPECT_EQ(r.status, 1);
  // The blank line inside the service's message becomes a single space, which keeps each file on
  // one line.
  EXPECT_EQ(r.out, "转换完成\t" + good.string() + "\t" + (root_ / "in" / "good.docx").string() + "\n" +
                       "转换失败\t" + bad.string() + "\tPDF 文件损坏或格式无效。 No cross-reference table\n");
  EXPECT_NE(r.err.find("跳过：无效文件\t" + (root_ / "in" / "missing.pdf").string() + "\n"), std::string::npos);
  EXPECT_NE(r.err.find("跳过：重复文件\t" + good.string() + "\n"), std::string::npos);

  // Only a failed file: still 1; nothing valid at all: 1 without a run.
  EXPECT_EQ(Run({bad.string()}).status, 1);
  const Result none = Run({(root_ / "in").string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(Run({"--bogus", good.string()}).status, 1);
  // The byte FF never occurs in UTF-8. Such a folder name is refused before the folder is created.
  EXPECT_EQ(Run({"--out", (root_ / "\xff").string(), good.string()}).status, 1);
  EXPECT_FALSE(fs::exists(root_ / "\xff"));
  EXPECT_EQ(Run({}).status, 1);
  EXPECT_EQ(Run({"--help"}).status, 0);
}

TEST_F(ConvertCommandTest, PasswordComesFromTheFirstLineOfInput) {
  const fs::path a = Write("in/a.pdf");
  // The expected bytes 70c3a4 show that the carriage return and the second line are both left out.
  EXPECT_EQ(Run({"--password-stdin", a.string()}, "pä\r\nsecond line").status, 0);
  EXPECT_EQ(Run({a.string()}, "ignored\n").status, 0);
  EXPECT_EQ(LogLines("create"), (std::vector<std::string>{"create password=70c3a4", "create password=null"}));
  // A line that is not UTF-8 is refused before any file is touched.
  const Result refused = Run({"--password-stdin", a.string()}, "\xff\n");
  EXPECT_EQ(refused.status, 1);
  // Still the two handles of the accepted runs, which also account for the two documents below.
  EXPECT_EQ(LogLines("create").size(), 2u);
  EXPECT_EQ(Names(root_ / "in"), (std::set<std::string>{"a.pdf", "a.docx", "a (1).docx"}));
}

TEST_F(ConvertCommandTest, InterruptCancelsTheRun) {
  const fs::path one = Write("in/one.pdf");
  const fs::path two = Write("in/two.pdf", "%PDF-1.7\nwait-cancel\n");
  const fs::path three = Write("in/three.pdf");
  const fs::path outFile = root_ / "stdout.txt";
  // The signal must hit the command and not the test program, hence a child. It inherits the log
  // path from the environment, so the parent can follow its progress.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::FILE* out = std::fopen(outFile.c_str(), "w");
    std::FILE* err = std::fopen("/dev/null", "w");
    const std::vector<std::string> args = {one.string(), two.string(), three.string()};
    const int status = RunConvertCommand(args, STDIN_FILENO, out, err);
    // Closing writes out the buffered text. _exit, used so that the child does not run the test
    // program's own cleanup, would lose it.
    std::fclose(out);
    std::fclose(err);
    ::_exit(status);
  }
  ASSERT_TRUE(WaitUntil([this] { return !LogLines("waiting").empty(); }));
  ASSERT_EQ(::kill(child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False if the signal itself had killed the child. The command has to catch it, cancel the run
  // and return normally.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string cancelled = "\t转换已取消，未保存未完成的文档。\n";
  // The third file never started and has no message in the service, but the command prints the
  // cancel text for it as well.
  EXPECT_EQ(Read(outFile), "转换完成\t" + one.string() + "\t" + (root_ / "in" / "one.docx").string() + "\n" +
                               "已取消\t" + two.string() + cancelled + "已取消\t" + three.string() + cancelled);
  EXPECT_EQ(LogLines("convert ").size(), 2u);
  EXPECT_EQ(Names(root_ / "in"), (std::set<std::string>{"one.pdf", "two.pdf", "three.pdf", "one.docx"}));
}

}  // namespace
}  // namespace nxdesk::testing
