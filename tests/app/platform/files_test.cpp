/*
 * Runs the file helpers against a real temporary folder and looks at the results on disk:
 * contents, permission bits, and which names exist. Failures are compared with portable std::errc
 * conditions, so the tests fix the reason and not just the fact of an error. The two ways of
 * moving without replacing share one parameterized suite and must behave alike. A fixture sets the
 * umask, which belongs to the whole process, and restores it after each test.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_folder.h"

namespace nxdesk::sys {
namespace {

using test::ModeOf;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

// Every test here creates files with the modes it names, whatever the
// umask of the shell that runs the tests.
class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : old_umask_(::umask(022)) {}
  ~FilesTest() override { ::umask(old_umask_); }

  TempFolder folder_;
  mode_t old_umask_;
};

// Two files with the same prefix and suffix must get different names, so a part in between has to
// vary; the length check shows that it is not empty.
TEST_F(FilesTest, TempFileHasPrefixSuffixAndPrivateMode) {
  auto first = CreateTempFile(folder_.path(), "conv-", ".docx");
  auto second = CreateTempFile(folder_.path(), "conv-", ".docx");
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first->path, second->path);
  EXPECT_EQ(first->path.parent_path(), folder_.path());
  const std::string name = first->path.filename().string();
  EXPECT_TRUE(name.starts_with("conv-")) << name;
  EXPECT_TRUE(name.ends_with(".docx")) << name;
  EXPECT_GT(name.size(), std::string("conv-.docx").size());
  EXPECT_EQ(ModeOf(first->path), 0600);
  // The descriptor is the file's, open for writing and closed on exec.
  ASSERT_TRUE(WriteAll(first->fd.get(), "abc").has_value());
  EXPECT_EQ(ReadText(first->path), "abc");
  EXPECT_NE(::fcntl(first->fd.get(), F_GETFD) & FD_CLOEXEC, 0);

  // The umask of 022 takes no bit from 0644, so the requested mode is expected unchanged.
  auto shared = CreateTempFile(folder_.path(), "x", "", 0644);
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(ModeOf(shared->path), 0644);

  // The parent folder is not created on demand.
  auto missing = CreateTempFile(folder_ / "absent", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

// Ownership moves from a to b, so a must be empty and must not close the number a second time.
TEST(UniqueFdTest, ClosesOnResetAndMove) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd a(raw);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
  }
  // Nothing is opened after the block, so the number cannot have been reused and F_GETFD fails on
  // it.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);  // closed once, by b
}

using MoveFunction = std::expected<void, std::error_code> (*)(const std::filesystem::path&,
                                                              const std::filesystem::path&);

struct MoveWay {
  const char* name;
  MoveFunction move;
};

// Lets a failed test name the way it used instead of dumping the bytes of the struct.
void PrintTo(const MoveWay& way, std::ostream* out) { *out << way.name; }

// Takes the folder and umask from FilesTest and the function under test from the parameter.
class MoveNoReplaceTest : public FilesTest, public ::testing::WithParamInterface<MoveWay> {};

// A refused move must lose nothing: the source stays under its name and the target keeps its
// content.
TEST_P(MoveNoReplaceTest, ExistingTargetKeepsBothFiles) {
  WriteText(folder_ / "new.docx", "new content");
  WriteText(folder_ / "old.docx", "old content");
  auto result = GetParam().move(folder_ / "new.docx", folder_ / "old.docx");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::errc::file_exists);
  EXPECT_EQ(ReadText(folder_ / "new.docx"), "new content");
  EXPECT_EQ(ReadText(folder_ / "old.docx"), "old content");
}

TEST_P(MoveNoReplaceTest, FreeTargetTakesTheFile) {
  WriteText(folder_ / "new.docx", "new content");
  ASSERT_TRUE(GetParam().move(folder_ / "new.docx", folder_ / "final.docx").has_value());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "new.docx"));
  EXPECT_EQ(ReadText(folder_ / "final.docx"), "new content");

  // The first move took new.docx away, so this one has no source; it must fail without leaving an
  // empty target.
  auto missing = GetParam().move(folder_ / "new.docx", folder_ / "other.docx");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "other.docx"));
}

INSTANTIATE_TEST_SUITE_P(Ways, MoveNoReplaceTest,
                         ::testing::Values(MoveWay{"Rename", &MoveNoReplace},
                                           MoveWay{"Link", &MoveNoReplaceByLink}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, ReplaceFileContentsSwapsWholeFileAndLeavesNoTemporary) {
  const auto target = folder_ / "HKCU.json";
  WriteText(target, "old");
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(ReplaceFileContents(target, "{\"new\":1}").has_value());
  EXPECT_EQ(ReadText(target), "{\"new\":1}");
  // The old file had 0644, so 0600 shows that the content came in with a new file and was not
  // written into the old one.
  EXPECT_EQ(ModeOf(target), 0600);  // the new file's mode, not the old one's
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    ++entries;
  }
  // The target is the sole entry, so the temporary file was renamed or removed.
  EXPECT_EQ(entries, 1);

  auto failed = ReplaceFileContents(folder_ / "absent" / "x.json", "data");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), std::errc::no_such_file_or_directory);
}

// The limit is inclusive: ten bytes pass with 10 and fail with 9, and the caller gets an error,
// not the first nine bytes.
TEST_F(FilesTest, ReadWholeFileEnforcesItsLimit) {
  WriteText(folder_ / "ten", "0123456789");
  auto whole = ReadWholeFile(folder_ / "ten", 10);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(*whole, "0123456789");
  auto cut = ReadWholeFile(folder_ / "ten", 9);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), std::errc::file_too_large);
  WriteText(folder_ / "empty", "");
  // The fallback "x" tells an error apart from an empty file that was read well, which a limit of
  // 0 allows.
  EXPECT_EQ(ReadWholeFile(folder_ / "empty", 0).value_or("x"), "");
  EXPECT_FALSE(ReadWholeFile(folder_.path(), 100).has_value());  // a folder
  // A FIFO with no writer: refused at once rather than waiting for ever.
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  auto fifo = ReadWholeFile(folder_ / "fifo", 100);
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error(), std::errc::invalid_argument);
}

// Each failure has its own error: a bad descriptor, an absent folder, and a plain file given where
// a folder is needed.
TEST_F(FilesTest, SyncReportsErrors) {
  auto temp = CreateTempFile(folder_.path(), "s");
  ASSERT_TRUE(temp.has_value());
  EXPECT_TRUE(SyncFile(temp->fd.get()).has_value());
  EXPECT_TRUE(SyncFolder(folder_.path()).has_value());
  EXPECT_EQ(SyncFile(-1).error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(SyncFolder(folder_ / "absent").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(SyncFolder(temp->path).error(), std::errc::not_a_directory);
}

// Missing parents are created as private as the last folder, so all three levels must be 0700.
TEST_F(FilesTest, PrivateFolderIsMadeAndTightened) {
  const auto nested = folder_ / "a" / "b" / "c";
  ASSERT_TRUE(EnsurePrivateFolder(nested).has_value());
  EXPECT_EQ(ModeOf(folder_ / "a"), 0700);
  EXPECT_EQ(ModeOf(folder_ / "a" / "b"), 0700);
  EXPECT_EQ(ModeOf(nested), 0700);

  ::mkdir((folder_ / "open").c_str(), 0777);
  ::chmod((folder_ / "open").c_str(), 0755);
  // An existing folder is accepted, but its 0755 is reduced to 0700.
  ASSERT_TRUE(EnsurePrivateFolder(folder_ / "open").has_value());
  EXPECT_EQ(ModeOf(folder_ / "open"), 0700);

  // A link planted in the folder's place is not followed.
  std::filesystem::create_directory_symlink(nested, folder_ / "link");
  // The link leads to a folder that would pass, so the refusal comes from the link itself.
  EXPECT_EQ(EnsurePrivateFolder(folder_ / "link").error(), std::errc::not_a_directory);
  WriteText(folder_ / "file", "");
  EXPECT_EQ(EnsurePrivateFolder(folder_ / "file").error(), std::errc::not_a_directory);
}

}  // namespace
}  // namespace nxdesk::sys
