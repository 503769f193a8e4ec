/*
 * Exercises whole-file reading and atomic replacement on real files. Each test works in a folder
 * of its own, which the fixture makes before it and removes after it. A test puts files there,
 * calls the function, checks the code and message of the result, and then looks at the disk: what
 * the target holds and which names the folder lists. That last look is what shows a temporary file
 * left behind by a failed or finished write.
 */
#include "base/file_io.h"

#include "base/platform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace nxpdf::core {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests apart that run at the same time in several
    // processes. The folder is cleared first because a run that ended before TearDown may have
    // left one of the same name.
    dir_ = fs::path(NXPDF_TEST_DATA_DIR) /
           ("file_io_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary, closed at the end of its statement, so the content is in the file
  // before the path is returned. An existing file of that name is truncated.
  std::string Write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  // A file that cannot be opened also reads as "", so an empty answer alone does not prove that
  // the file exists.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every entry of the folder, so that a left-over temporary file shows.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets the tests compare against a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(FileIoTest, ReadsWithinTheLimitAndRejectsBeforeOpening) {
  // Three full chunks of 1 MiB and a tail of 5 bytes. Progress is expected once at 0, after each
  // chunk, and at the total of 3145733: five calls.
  const std::string path = Write("in.pdf", std::string(3 * 1048576 + 5, 'x'));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    calls.emplace_back(done, total);
    return true;
  };
  // The limit is inclusive: a file of exactly that size is read, and with one byte less, below, it
  // is refused.
  auto exact = ReadWholeFile(path, 3 * 1048576 + 5, progress);
  ASSERT_TRUE(exact.has_value()) << exact.message();
  EXPECT_EQ(exact->size(), 3u * 1048576 + 5);
  const std::uint64_t total = 3 * 1048576 + 5;
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
      {0, total}, {1048576, total}, {2097152, total}, {3145728, total}, {total, total}};
  EXPECT_EQ(calls, expected);

  calls.clear();
  auto over = ReadWholeFile(path, total - 1, progress);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.code(), LimitExceeded);
  EXPECT_EQ(over.message(), "PDF input exceeds the configured memory limit");
  EXPECT_TRUE(calls.empty());  // decided before any progress or opening
}

// A FIFO would block a plain open() until a writer appears: it is refused
// at once, before a byte is read.
TEST_F(FileIoTest, RefusesAFifoWithoutBlocking) {
  const fs::path fifo = dir_ / "input.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = ReadWholeFile(fifo.string(), 1 << 20);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.code(), Io);
  EXPECT_EQ(read.message(), "Input PDF is not a regular file");
}

TEST_F(FileIoTest, ReadFailuresCarryTheirCodeAndMessage) {
  const std::string empty = Write("empty.pdf", "");
  // An empty file is a success with no bytes, not an error.
  auto none = ReadWholeFile(empty, 10);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  auto missing = ReadWholeFile((dir_ / "missing.pdf").string(), 10);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.code(), Io);
  EXPECT_TRUE(missing.message().starts_with("Unable to determine PDF file size: ")) << missing.message();
  // The message must be longer than its prefix, which means some reason follows it, without fixing
  // the wording of that reason.
  EXPECT_GT(missing.message().size(), std::string("Unable to determine PDF file size: ").size());

  auto folder = ReadWholeFile(dir_.string(), 1 << 20);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.code(), Io);

  const std::string path = Write("in.pdf", "%PDF-1.7 some bytes");
  // Declining before opening, and after a chunk.
  for (int decline_at : {0, 1}) {
    int call = 0;
    // The callback returns false on the call numbered decline_at. With 0 that is the call before
    // any byte is read; with 1 it is the next one, after the 19 bytes arrived in a single chunk.
    auto cancelled = ReadWholeFile(path, 100, [&](std::uint64_t, std::uint64_t) { return call++ != decline_at; });
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.code(), Cancelled);
    EXPECT_EQ(cancelled.message(), "PDF conversion was cancelled while reading input");
  }

  // The file shrinks between the size query and the read.
  auto shrunk = ReadWholeFile(path, 100, [&](std::uint64_t done, std::uint64_t) {
    // The call with done == 0 already knows the total, so the size was taken before it. Cutting
    // the file from 19 to 4 bytes here makes the read come up short.
    if (done == 0) fs::resize_file(path, 4);
    return true;
  });
  ASSERT_FALSE(shrunk.has_value());
  EXPECT_EQ(shrunk.code(), Io);
  EXPECT_EQ(shrunk.message(), "Unable to read the complete input PDF");
}

TEST_F(FileIoTest, UnreadableFileFailsToOpen) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
  const std::string path = Write("in.pdf", "%PDF-1.7 some bytes");
  // Querying the size needs no read permission on the file itself, so the failure comes from the
  // open and carries another message than a missing file does.
  fs::permissions(path, fs::perms::none);
  auto unreadable = ReadWholeFile(path, 100);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.code(), Io);
  EXPECT_EQ(unreadable.message(), "Unable to open input PDF");
}

TEST_F(FileIoTest, InvalidUtf8PathThrowsInsteadOfTouchingAFile) {
  // 0xC3 starts a two-byte UTF-8 sequence, and '(' is no continuation byte, so the name is not
  // valid UTF-8.
  const std::string bad = (dir_ / "a\xC3(.pdf").string();
  EXPECT_THROW((void)ReadWholeFile(bad, 10), std::invalid_argument);
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_THROW((void)WriteFileAtomically(bad, bytes), std::invalid_argument);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(FileIoTest, ReplacesAnExistingTargetWholeAndLeavesNoTemporary) {
  // The old content is far longer than the 3 new bytes, so overwriting in place without truncating
  // would leave a tail that Read shows.
  const std::string target = Write("out.docx", std::string(10000, 'o'));
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  ASSERT_TRUE(WriteFileAtomically(target, bytes).has_value());
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.docx"});

  // Empty output still replaces the target. The folder listing is what proves that the file is
  // there, since Read gives "" for a missing one too.
  ASSERT_TRUE(WriteFileAtomically(target, {}).has_value());
  EXPECT_EQ(Read(target), "");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.docx"});
}

TEST_F(FileIoTest, FailedWritesKeepTheOldTargetAndLeaveNoTemporary) {
  const std::vector<std::uint8_t> bytes(4096, 'n');

  auto no_folder = WriteFileAtomically((dir_ / "missing" / "out.docx").string(), bytes);
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.code(), Io);
  EXPECT_EQ(no_folder.message(), "Unable to create temporary DOCX output: No such file or directory");
  EXPECT_TRUE(Entries().empty());

  // A target that cannot be replaced: a folder that is not empty is
  // refused before a temporary file is made.
  fs::create_directories(dir_ / "out.docx" / "inside");
  auto commit = WriteFileAtomically((dir_ / "out.docx").string(), bytes);
  ASSERT_FALSE(commit.has_value());
  EXPECT_EQ(commit.code(), InvalidArgument);
  EXPECT_EQ(commit.message(), "Output path exists and is not a regular file");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.docx"});
  EXPECT_TRUE(fs::exists(dir_ / "out.docx" / "inside"));

  // A write that fails part way (the file size limit stands in for a full
  // disk).
  const std::string target = Write("old.docx", "old content");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. While it is
  // ignored, the write fails with EFBIG instead, the "File too large" expected below.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so a process without
  // privileges can raise the soft one again.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // At most 1024 of the 4096 bytes fit. The limit holds for the whole process, so it is restored
  // before the assertions, which may leave the test early.
  auto partial = WriteFileAtomically(target, bytes);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_FALSE(partial.has_value());
  EXPECT_EQ(partial.message(), "Unable to write the complete DOCX output: File too large");
  EXPECT_EQ(Read(target), "old content");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"old.docx", "out.docx"}));
}

TEST_F(FileIoTest, OnlyARegularFileOtherThanTheInputIsReplaced) {
  const std::vector<std::uint8_t> bytes{'d', 'o', 'c', 'x'};
  const std::string input = Write("in.pdf", "%PDF-1.7 input");
  const std::string victim = Write("victim", "precious");
  const std::string link = (dir_ / "link.docx").string();
  fs::create_symlink(victim, link);
  const std::string fifo = (dir_ / "fifo.docx").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A hard link is a second name of the same file, so comparing path strings would not reveal that
  // this target is the input.
  const std::string hard = (dir_ / "hard.docx").string();
  fs::create_hard_link(input, hard);

  struct Case {
    std::string target;
    std::string input;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{{link, "", "Output path exists and is not a regular file"},
                                         {fifo, "", "Output path exists and is not a regular file"},
                                         {"/dev/null", "", "Output path exists and is not a regular file"},
                                         {input, input, "Output path names the input file"},
                                         {hard, input, "Output path names the input file"}}) {
    auto checked = CheckReplaceableOutput(c.target, c.input);
    ASSERT_FALSE(checked.has_value()) << c.target;
    EXPECT_EQ(checked.code(), InvalidArgument) << c.target;
    EXPECT_EQ(checked.message(), c.message) << c.target;
    // WriteFileAtomically is not told the input. The last two targets are regular files, which it
    // would replace, so only the cases without an input go through it as well.
    if (c.input.empty()) {
      auto written = WriteFileAtomically(c.target, bytes);
      ASSERT_FALSE(written.has_value()) << c.target;
      EXPECT_EQ(written.message(), c.message) << c.target;
    }
  }
  // The link must still be a link and its victim unchanged: the refusals neither replaced the one
  // nor wrote through to the other.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Read(input), "%PDF-1.7 input");
  // A new target, or another regular file, is fine.
  EXPECT_TRUE(CheckReplaceableOutput((dir_ / "new.docx").string(), input).has_value());
  EXPECT_TRUE(CheckReplaceableOutput(victim, input).has_value());
}

TEST_F(FileIoTest, AReplacedFileKeepsItsPermissions) {
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  // Modes 0600 and 0640. With two different ones, a replacement that used a fixed mode could match
  // one at most.
  for (const fs::perms perms : {fs::perms::owner_read | fs::perms::owner_write,
                                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
    const std::string target = Write("private.docx", "old");
    fs::permissions(target, perms);
    ASSERT_TRUE(WriteFileAtomically(target, bytes).has_value());
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), perms);
  }
  // A new file gets the default under the umask, as any created file.
  const mode_t mask = ::umask(022);
  // A set mask makes the result independent of the environment: 0666 without the bits of 022 is
  // 0644.
  const std::string fresh = (dir_ / "fresh.docx").string();
  ASSERT_TRUE(WriteFileAtomically(fresh, bytes).has_value());
  ::umask(mask);
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));
}

TEST_F(FileIoTest, TemporaryFilesAreCreatedNewNeverThroughALink) {
  // The temporary output is created exclusively: a file or a link that
  // someone placed at its name is neither followed nor truncated.
  const std::string victim = Write("victim", "precious");
  const std::string planted = (dir_ / "planted.tmp").string();
  fs::create_symlink(victim, planted);
  const std::string existing = Write("existing.tmp", "kept");
  for (const std::string& name : {planted, existing}) {
    int error = 0;
    // Exclusive creation fails with EEXIST for the symbolic link as well as for the plain file,
    // because it does not follow a link in the last part of the path.
    platform::FileHandle file = platform::CreateExclusive(name, &error);
    EXPECT_FALSE(file.valid()) << name;
    EXPECT_EQ(error, EEXIST) << name;
  }
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_EQ(Read(existing), "kept");

  // Two writes of the same target in a row use different temporary names
  // and both commit.
  const std::string target = (dir_ / "out.docx").string();
  // Both contents are one byte long, so it is the byte read back, not the size, that tells which
  // write landed last.
  const std::vector<std::uint8_t> first{'1'}, second{'2'};
  ASSERT_TRUE(WriteFileAtomically(target, first).has_value());
  ASSERT_TRUE(WriteFileAtomically(target, second).has_value());
  EXPECT_EQ(Read(target), "2");
  EXPECT_EQ(Read(victim), "precious");
}

}  // namespace
}  // namespace nxpdf::core
