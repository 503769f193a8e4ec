/*
 * Checks starting, waiting for, signalling and listing processes against real children, and then
 * the scripted FakeProcesses. Most children are runs of the test helper, which reports what it saw
 * through a file or its exit status. Wait gives nullopt while the child still runs and an exit
 * status once it has ended, so a zero time-out works as a poll. Spawn hands back a Process object,
 * while SystemProcesses and the fake work with bare process ids.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "temp_folder.h"

namespace nxdesk::sys {
namespace {

using test::ReadText;
using test::TempFolder;

// An upper bound for children that are expected to end soon; a normal run does not wait this long.
constexpr auto kLong = std::chrono::seconds(20);

// The NUL is treated as an ending and not as a separator, so an empty argument survives: "a", NUL,
// NUL, "b", NUL gives "a", "" and "b". Text after the last NUL is dropped.
std::vector<std::string> SplitNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

TEST(SpawnTest, ArgumentsArriveUnchangedWithoutAShell) {
  TempFolder folder;
  const std::string out = (folder / "args").string();
  // Quotes, substitutions, wildcards, pipes, an empty string and control characters would all be
  // altered or acted on by a shell. The two touch commands would leave files behind if one ever
  // ran them, which is checked at the end.
  const std::vector<std::string> args = {
      "two words", "it's \"quoted\"", "x; touch " + (folder / "pwned").string(),
      "$(touch " + (folder / "pwned2").string() + ")", "`id`", "", "*", "a|b&&c>d",
      "tab\there", "line\nbreak", "\\back\\slash", "\xE4\xB8\xAD\xE6\x96\x87"};
  std::vector<std::string> argv = {NXDESK_TEST_HELPER, "args", out};
  argv.insert(argv.end(), args.begin(), args.end());
  auto process = Spawn(argv);
  ASSERT_TRUE(process.has_value()) << process.error().message();
  auto status = process->Wait(kLong);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, std::optional<int>(0));
  EXPECT_EQ(SplitNul(ReadText(out)), args);
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned2"));
}

TEST(SpawnTest, ExitStatusesAndTimeOut) {
  auto seven = Spawn({NXDESK_TEST_HELPER, "exit", "7"});
  ASSERT_TRUE(seven.has_value());
  EXPECT_EQ(seven->Wait(kLong).value(), std::optional<int>(7));
  // The status was collected by the first Wait, and the object remembers it, so asking again does
  // not need the child.
  EXPECT_EQ(seven->Wait(std::chrono::milliseconds(0)).value(), std::optional<int>(7));  // kept

  auto sleeper = Spawn({NXDESK_TEST_HELPER, "sleep", "20000"});
  ASSERT_TRUE(sleeper.has_value());
  EXPECT_EQ(sleeper->Wait(std::chrono::milliseconds(0)).value(), std::nullopt);
  EXPECT_EQ(sleeper->Wait(std::chrono::milliseconds(20)).value(), std::nullopt);
  // This form takes only a process id and answers whether the process has ended, with false for a
  // time-out.
  EXPECT_EQ(WaitForProcessExit(sleeper->pid(), std::chrono::milliseconds(0)).value(), false);
  ASSERT_TRUE(sleeper->Signal(SIGKILL).has_value());
  // Death by a signal is reported as 128 plus its number, so SIGKILL gives 137.
  EXPECT_EQ(sleeper->Wait(kLong).value(), std::optional<int>(128 + SIGKILL));
  EXPECT_FALSE(sleeper->Signal(SIGKILL).has_value());  // reaped: its pid is not ours any more
}

TEST(SpawnTest, OptionsReachTheChild) {
  TempFolder folder;
  SpawnOptions in_folder;
  in_folder.working_folder = folder.path();
  auto cwd = Spawn({NXDESK_TEST_HELPER, "cwd", (folder / "cwd").string()}, in_folder);
  ASSERT_TRUE(cwd.has_value());
  ASSERT_EQ(cwd->Wait(kLong).value(), std::optional<int>(0));
  // getcwd returns a path with links resolved, so the expected folder must be made canonical as
  // well, in case the temporary folder is reached through a link.
  EXPECT_EQ(std::filesystem::path(ReadText(folder / "cwd")),
            std::filesystem::canonical(folder.path()));

  SpawnOptions env_options;
  // A given list replaces the whole environment and is not merged into ours, which is why HOME is
  // missing from the second run.
  env_options.environment = std::vector<std::string>{"NXDESK_PROBE=a b;c"};
  auto env = Spawn({NXDESK_TEST_HELPER, "env", (folder / "env").string(), "NXDESK_PROBE"},
                   env_options);
  ASSERT_TRUE(env.has_value());
  ASSERT_EQ(env->Wait(kLong).value(), std::optional<int>(0));
  EXPECT_EQ(ReadText(folder / "env"), "a b;c");
  auto home = Spawn({NXDESK_TEST_HELPER, "env", (folder / "home").string(), "HOME"}, env_options);
  ASSERT_TRUE(home.has_value());
  ASSERT_EQ(home->Wait(kLong).value(), std::optional<int>(0));
  EXPECT_EQ(ReadText(folder / "home"), "<unset>");  // only what was given

  // The child's standard output goes where it is sent.
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  SpawnOptions to_pipe;
  to_pipe.stdout_fd = write_end.get();
  // A bare name such as printf is looked up only when this is set; without it Spawn refuses the
  // name.
  to_pipe.search_path = true;
  auto printer = Spawn({"printf", "%s|", "a b", "c"}, to_pipe);
  ASSERT_TRUE(printer.has_value());
  // Our copy of the write end must be closed before reading. If the child printed nothing, read
  // would otherwise wait forever on a pipe that still has a writer.
  write_end.reset();
  ASSERT_EQ(printer->Wait(kLong).value(), std::optional<int>(0));
  char buffer[64] = {};
  // One byte is held back so the zero-filled buffer stays NUL-terminated for the string
  // comparison. printf reuses its format for each further argument, so "a b" and "c" give "a
  // b|c|".
  ASSERT_GT(::read(read_end.get(), buffer, sizeof buffer - 1), 0);
  EXPECT_STREQ(buffer, "a b|c|");
}

TEST(SpawnTest, ChildGetsNoOtherDescriptorOfOurs) {
  UniqueFd leaky(::open("/dev/null", O_RDONLY));  // no O_CLOEXEC
  ASSERT_TRUE(leaky);
  // The number of the open descriptor is passed as text; the probe exits with 1 because that
  // number is closed on its side.
  auto probe = Spawn({NXDESK_TEST_HELPER, "fd-open", std::to_string(leaky.get())});
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->Wait(kLong).value(), std::optional<int>(1));
  // The probe itself does see what it is given as standard input.
  SpawnOptions given;
  given.stdin_fd = leaky.get();
  auto in = Spawn({NXDESK_TEST_HELPER, "fd-open", "0"}, given);
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->Wait(kLong).value(), std::optional<int>(0));
}

TEST(SpawnTest, RefusesWhatCannotBeStartedAsGiven) {
  EXPECT_EQ(Spawn({}).error(), std::errc::invalid_argument);
  EXPECT_EQ(Spawn({"printf", "x"}).error(), std::errc::invalid_argument);  // bare name, no search
  // The explicit length keeps the NUL inside the string. Program arguments are C strings, so the
  // child would see only "a"; Spawn refuses rather than cut it short.
  EXPECT_EQ(Spawn({NXDESK_TEST_HELPER, std::string("a\0b", 3)}).error(),
            std::errc::invalid_argument);
  // A failed start comes back as the error of Spawn itself, not as the exit status of a child.
  EXPECT_EQ(Spawn({"/nonexistent/program"}).error(), std::errc::no_such_file_or_directory);
  SpawnOptions bad_env;
  bad_env.environment = std::vector<std::string>{"NOEQUALS"};
  EXPECT_EQ(Spawn({NXDESK_TEST_HELPER, "exit", "0"}, bad_env).error(), std::errc::invalid_argument);
}

TEST(ProcessPathsTest, OwnAndOtherProgramFiles) {
  auto own = OwnExecutablePath();
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->filename(), "app_platform_tests");
  EXPECT_TRUE(own->is_absolute());

  SystemProcesses processes;
  auto pid = processes.Start({NXDESK_TEST_HELPER, "sleep", "20000"}, {});
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(ExecutablePathOf(*pid).value(), std::filesystem::canonical(NXDESK_TEST_HELPER));
  auto list = processes.List();
  ASSERT_TRUE(list.has_value());
  const ProcessEntry expected{*pid, std::filesystem::canonical(NXDESK_TEST_HELPER), true};
  // The list also holds unrelated processes of the machine, so the entry is searched for and no
  // size is checked.
  EXPECT_NE(std::find(list->begin(), list->end(), expected), list->end());
  EXPECT_EQ(processes.Wait(*pid, std::chrono::milliseconds(0)).value(), std::nullopt);
  ::kill(*pid, SIGTERM);
  EXPECT_EQ(processes.Wait(*pid, kLong).value(), std::optional<int>(128 + SIGTERM));
  // Not a child of this service: its end is seen, its status is not.
  EXPECT_EQ(processes.Wait(*pid, std::chrono::milliseconds(0)).value(),
            std::optional<int>(kUnknownExit));
  EXPECT_EQ(ExecutablePathOf(0).error(), std::errc::invalid_argument);
}

TEST(ProcessPathsTest, AProgramWhoseFileWasReplacedIsStillFoundByItsPath) {
  // What an update does to a running copy: its program file is unlinked.
  TempFolder folder;
  // The expected path is built from the canonical folder because the path read back for a process
  // has its links resolved. The space in the name checks that the path is taken whole.
  const std::filesystem::path copy = std::filesystem::canonical(folder.path()) / "helper copy";
  std::filesystem::copy_file(NXDESK_TEST_HELPER, copy);
  SystemProcesses processes;
  auto pid = processes.Start({copy.string(), "sleep", "20000"}, {});
  ASSERT_TRUE(pid.has_value());
  std::filesystem::remove(copy);
  // Linux marks the program link of such a process with " (deleted)"; the result must be the plain
  // path without that mark.
  EXPECT_EQ(ExecutablePathOf(*pid).value(), copy);
  auto list = processes.List();
  ASSERT_TRUE(list.has_value());
  const ProcessEntry expected{*pid, copy, true};
  EXPECT_NE(std::find(list->begin(), list->end(), expected), list->end());
  ::kill(*pid, SIGTERM);
  EXPECT_EQ(processes.Wait(*pid, kLong).value(), std::optional<int>(128 + SIGTERM));
}

TEST(FakeProcessesTest, RecordsStartsAndAnswersFromItsScript) {
  FakeProcesses processes;
  // A script pairs a start error with an exit status: no error and 0 is a normal run, nullopt is a
  // process that does not end, and an error makes Start itself fail.
  processes.SetScript("/usr/bin/xdg-open", {{}, 0});
  processes.SetScript("/opt/slow", {{}, std::nullopt});
  processes.SetScript("/opt/missing", {std::make_error_code(std::errc::no_such_file_or_directory), 0});
  auto open = processes.Start({"/usr/bin/xdg-open", "/tmp/a b.pdf"}, {});
  SpawnOptions in_opt;
  in_opt.working_folder = "/opt";
  auto slow = processes.Start({"/opt/slow"}, in_opt);
  ASSERT_TRUE(open.has_value() && slow.has_value());
  EXPECT_EQ(processes.Start({"/opt/missing"}, {}).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(processes.Wait(*open, kLong).value(), std::optional<int>(0));
  EXPECT_EQ(processes.Wait(*slow, kLong).value(), std::nullopt);
  auto started = processes.started();
  // The failed start of /opt/missing is not recorded, so two entries remain, in the order they
  // were started.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].argv, (std::vector<std::string>{"/usr/bin/xdg-open", "/tmp/a b.pdf"}));
  EXPECT_EQ(started[1].options.working_folder, "/opt");
  processes.SetRunning({{42, "/opt/nxpdf/NxDesk", true}});
  EXPECT_EQ(processes.List().value(), (std::vector<ProcessEntry>{{42, "/opt/nxpdf/NxDesk", true}}));
}

}  // namespace
}  // namespace nxdesk::sys
