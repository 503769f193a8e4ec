/*
 * Checks mutexes that are backed by lock files, both within one process and between two.
 * TryAcquire has three outcomes that the tests keep apart: an error, a null hold when someone else
 * has the mutex, and a non-null hold that keeps it until reset. HeldByHelper supplies the second
 * process and uses pipes to learn when the mutex is held and to end the hold. Further tests cover
 * the naming, modes and place of the lock files, and the in-memory FakeMutexes.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/process.h"
#include "temp_folder.h"

namespace nxdesk::sys {
namespace {

using test::ModeOf;
using test::TempFolder;

TEST(LockFileNameTest, KeepsSafeCharactersAndEscapesTheRest) {
  struct Case {
    std::string name;
    std::string file;
  };
  // Each byte that is not kept becomes % and two hex digits, so the three UTF-8 bytes of one
  // character give three escapes. The percent sign is escaped too, which keeps "%" and an escaped
  // byte distinct. Dots stay, but with the slashes escaped "../../etc/passwd" is a single file
  // name and cannot leave the lock folder.
  const Case cases[] = {
      {"NXPdfReporting", "NXPdfReporting.lock"},
      {"Global\\NXPdf-S-1-5-21", "Global%5CNXPdf-S-1-5-21.lock"},
      {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd.lock"},
      {"a b", "a%20b.lock"},
      {"\xE4\xB8\xAD", "%E4%B8%AD.lock"},
      {"%", "%25.lock"},
  };
  for (const Case& c : cases) EXPECT_EQ(LockFileName(c.name).value_or("?"), c.file) << c.name;
  EXPECT_EQ(LockFileName("").error(), std::errc::invalid_argument);
  // The limit counts the suffix: 250 characters and the 5 of ".lock" make 255, and one more makes
  // 256, which is refused.
  EXPECT_TRUE(LockFileName(std::string(250, 'n')).has_value());
  EXPECT_EQ(LockFileName(std::string(251, 'n')).error(), std::errc::filename_too_long);
}

class NamedMutexTest : public ::testing::Test {
 protected:
  // The umask is process-wide and takes bits off the mode of new files. Fixing it at 022 makes the
  // exact modes checked below independent of the caller's shell, and the destructor puts the old
  // one back.
  NamedMutexTest() : old_umask_(::umask(022)) {}
  ~NamedMutexTest() override { ::umask(old_umask_); }

  TempFolder folder_;
  mode_t old_umask_;
};

TEST_F(NamedMutexTest, InOneProcessASecondHolderIsRefused) {
  SystemMutexes mutexes({}, folder_ / "locks");
  auto first = mutexes.TryAcquire("Global\\NXPdfReport", MutexScope::kUser);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_NE(*first, nullptr);
  auto second = mutexes.TryAcquire("global\\NXPdfReport", MutexScope::kUser);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, nullptr);  // names are exact: another case is another mutex
  auto again = mutexes.TryAcquire("Global\\NXPdfReport", MutexScope::kUser);
  ASSERT_TRUE(again.has_value());
  // Being refused is not an error: the result has a value, and that value is a null hold.
  EXPECT_EQ(*again, nullptr);
  // Dropping the hold is what releases the mutex; the next attempt on the same name then succeeds.
  first->reset();
  auto after = mutexes.TryAcquire("Global\\NXPdfReport", MutexScope::kUser);
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(*after, nullptr);

  EXPECT_EQ(ModeOf(folder_ / "locks"), 0700);
  EXPECT_EQ(ModeOf(folder_ / "locks" / "Global%5CNXPdfReport.lock"), 0600);
  // The first constructor argument, the folder for system-wide locks, is empty here, so that scope
  // is reported as not supported.
  EXPECT_EQ(mutexes.TryAcquire("x", MutexScope::kSystem).error(),
            std::errc::operation_not_supported);
}

// The helper takes the mutex and keeps it until its stdin ends (or it is
// killed); this process gets the mutex only once the helper is gone.
class HeldByHelper {
 public:
  HeldByHelper(const std::filesystem::path& folder, const std::string& name) {
    int in[2], out[2];
    // With O_CLOEXEC the helper does not inherit our end of its stdin pipe. If it kept a copy of
    // that write end, closing ours would never bring the end of input it waits for.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The child's ends are held by locals and close when the constructor returns. After that a
    // helper that dies early shows up in Holds as end of file instead of a read that blocks
    // forever.
    UniqueFd in_read(in[0]), out_write(out[1]);
    in_write_.reset(in[1]);
    out_read_.reset(out[0]);
    SpawnOptions pipes;
    pipes.stdin_fd = in_read.get();
    pipes.stdout_fd = out_write.get();
    auto process = Spawn({NXDESK_TEST_HELPER, "hold-mutex", folder.string(), name}, pipes);
    EXPECT_TRUE(process.has_value());
    if (process) process_ = std::move(*process);
  }
  // True once the helper says it holds the mutex.
  bool Holds() {
    char buffer[5] = {};
    std::size_t got = 0;
    // A pipe may deliver the five bytes in pieces, so reading goes on until all have come. End of
    // file or an error before that means the helper never got the mutex.
    while (got < 5) {
      ssize_t n = ::read(out_read_.get(), buffer + got, 5 - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return std::string(buffer, 5) == "held\n";
  }
  // Closing the write end gives the helper end of file on stdin, after which it exits with 0.
  void LetGo() { in_write_.reset(); }
  Process& process() { return process_; }

 private:
  UniqueFd in_write_, out_read_;
  Process process_;
};

TEST_F(NamedMutexTest, SecondProcessGetsTheMutexOnlyAfterTheFirstEnds) {
  const auto locks = folder_ / "locks";
  HeldByHelper helper(locks, "NXPdfSetup");
  // Waiting for the helper's message comes first; otherwise this process could take the mutex
  // before the helper did.
  ASSERT_TRUE(helper.Holds());
  SystemMutexes mutexes({}, locks);
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto refused = mutexes.TryAcquire("NXPdfSetup", MutexScope::kUser);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, nullptr) << "attempt " << attempt;
  }
  // A zero wait that gives nullopt shows the helper is still running, so the refusals above came
  // from a live holder.
  EXPECT_EQ(helper.process().Wait(std::chrono::milliseconds(0)).value(), std::nullopt);
  helper.LetGo();
  ASSERT_EQ(helper.process().Wait(std::chrono::seconds(20)).value(), std::optional<int>(0));
  auto taken = mutexes.TryAcquire("NXPdfSetup", MutexScope::kUser);
  ASSERT_TRUE(taken.has_value());
  EXPECT_NE(*taken, nullptr);
}

TEST_F(NamedMutexTest, KilledHolderFreesTheMutex) {
  const auto locks = folder_ / "locks";
  HeldByHelper helper(locks, "NXPdfSetup");
  ASSERT_TRUE(helper.Holds());
  SystemMutexes mutexes({}, locks);
  EXPECT_EQ(mutexes.TryAcquire("NXPdfSetup", MutexScope::kUser).value(), nullptr);
  ASSERT_TRUE(helper.process().Signal(SIGKILL).has_value());
  // A process ended by a signal reports 128 plus the signal number, here 128 + 9 = 137. The wait
  // also makes sure the holder is gone before Acquire, which would otherwise block.
  ASSERT_EQ(helper.process().Wait(std::chrono::seconds(20)).value(), std::optional<int>(137));
  // Acquire waits; with the holder gone it returns at once.
  auto taken = mutexes.Acquire("NXPdfSetup", MutexScope::kUser);
  ASSERT_TRUE(taken.has_value());
  EXPECT_NE(*taken, nullptr);
}

TEST_F(NamedMutexTest, SystemWideLocksAreReadableByAllInTheNamedFolder) {
  const auto shared = folder_ / "shared";
  std::filesystem::create_directory(shared);
  SystemMutexes mutexes(shared, folder_ / "user");
  auto hold = mutexes.TryAcquire("Global\\NXPdfInstall", MutexScope::kSystem);
  ASSERT_TRUE(hold.has_value());
  ASSERT_NE(*hold, nullptr);
  EXPECT_EQ(ModeOf(shared / "Global%5CNXPdfInstall.lock"), 0644);
  // The user's mutex of the same name is another one.
  auto user = mutexes.TryAcquire("Global\\NXPdfInstall", MutexScope::kUser);
  ASSERT_TRUE(user.has_value());
  EXPECT_NE(*user, nullptr);
}

TEST_F(NamedMutexTest, LockFileIsNotFollowedThroughALink) {
  const auto locks = folder_ / "locks";
  // The lock folder has to exist before the link can be planted under the very name that "Planted"
  // maps to.
  ASSERT_TRUE(EnsurePrivateFolder(locks).has_value());
  test::WriteText(folder_ / "victim", "keep");
  std::filesystem::create_symlink(folder_ / "victim", locks / "Planted.lock");
  SystemMutexes mutexes({}, locks);
  auto refused = mutexes.TryAcquire("Planted", MutexScope::kUser);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), std::errc::too_many_symbolic_link_levels);
  // The target's text is unchanged, so the refusal came before anything was written through the
  // link.
  EXPECT_EQ(test::ReadText(folder_ / "victim"), "keep");
}

TEST(UserLockFolderTest, UsesAPrivateRuntimeFolderElseItsOwn) {
  TempFolder folder;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // The values are copied because a later setenv may invalidate the pointers from getenv.
  // Afterwards the pointers only tell whether each variable was set, which decides between
  // restoring and unsetting it.
  const std::string saved = old ? old : "";
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  const auto runtime = folder / "run";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(UserLockFolder().value(), runtime / "nxpdf");
  EXPECT_EQ(ModeOf(runtime / "nxpdf"), 0700);
  // A runtime folder that others can enter is not used.
  std::filesystem::permissions(runtime, std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::add);
  auto fallback = UserLockFolder();
  ASSERT_TRUE(fallback.has_value());
  // The fallback lies under TMPDIR and carries the effective user id, so accounts that share a
  // temporary folder get different names.
  EXPECT_EQ(*fallback, folder / ("nxpdf-" + std::to_string(::geteuid())));
  EXPECT_EQ(ModeOf(*fallback), 0700);
  // A link planted in its place is refused, not followed.
  std::filesystem::remove(*fallback);
  // The link leads to a real folder, so not_a_directory shows that the link itself was examined
  // and not its target.
  std::filesystem::create_directory_symlink("/", *fallback);
  EXPECT_EQ(UserLockFolder().error(), std::errc::not_a_directory);
  if (old) {
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  if (old_tmp) {
    ::setenv("TMPDIR", saved_tmp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST(FakeMutexesTest, HoldsNamesAndInjectsFailures) {
  FakeMutexes mutexes;
  auto first = mutexes.TryAcquire("A", MutexScope::kUser);
  ASSERT_TRUE(first.has_value() && *first);
  EXPECT_TRUE(mutexes.IsHeld("A", MutexScope::kUser));
  EXPECT_FALSE(mutexes.IsHeld("A", MutexScope::kSystem));
  EXPECT_EQ(mutexes.TryAcquire("A", MutexScope::kUser).value(), nullptr);
  // A blocking Acquire on a name this fake already holds could never return, so it reports a
  // deadlock instead.
  EXPECT_EQ(mutexes.Acquire("A", MutexScope::kUser).error(),
            std::errc::resource_deadlock_would_occur);
  first->reset();
  EXPECT_FALSE(mutexes.IsHeld("A", MutexScope::kUser));

  mutexes.HoldElsewhere("B", MutexScope::kSystem);
  EXPECT_EQ(mutexes.TryAcquire("B", MutexScope::kSystem).value(), nullptr);
  mutexes.HoldElsewhere("B", MutexScope::kSystem, false);
  EXPECT_NE(mutexes.TryAcquire("B", MutexScope::kSystem).value(), nullptr);

  mutexes.FailNext(std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(mutexes.TryAcquire("C", MutexScope::kUser).error(), std::errc::permission_denied);
  EXPECT_NE(mutexes.TryAcquire("C", MutexScope::kUser).value(), nullptr);
  // Only granted holds count: A once, B after its release and C on the second try. The refusals
  // and the injected error are left out.
  EXPECT_EQ(mutexes.acquisitions(), 3);

  // A hold may outlive the fake.
  MutexHoldPtr late;
  {
    FakeMutexes scoped;
    // The hold is moved out of the block and reset after the fake is destroyed, which must not
    // touch freed state.
    late = std::move(*scoped.TryAcquire("D", MutexScope::kUser));
  }
  late.reset();
}

}  // namespace
}  // namespace nxdesk::sys
