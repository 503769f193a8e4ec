#include "platform/process.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace nxdesk::sys {

namespace {

std::error_code ErrnoCode(int error = errno) { return {error, std::generic_category()}; }

std::unexpected<std::error_code> Fail(std::errc code) {
  return std::unexpected(std::make_error_code(code));
}

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits for fd to become readable, up to timeout; EINTR resumes with the
// time that is left.
std::expected<bool, std::error_code> PollReadable(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd item{fd, POLLIN, 0};
    int ready = ::poll(&item, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return std::unexpected(ErrnoCode());
  }
}

int StatusOf(const siginfo_t& info) {
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// posix_spawn's own objects, released on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      status_(std::exchange(other.status_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Detach();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

Process::~Process() { Detach(); }

void Process::Detach() {
  if (pid_ <= 0 || status_) return;
  if (auto done = Wait(std::chrono::milliseconds(0)); done && *done) return;
  std::thread([pid = pid_] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  pid_ = -1;
}

std::expected<std::optional<int>, std::error_code> Process::Wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return Fail(std::errc::no_such_process);
  if (pidfd_) {
    auto ready = PollReadable(pidfd_.get(), timeout);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::nullopt;
  }
  // Without a pidfd (an old kernel) the wait polls every 10 ms.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) != 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ErrnoCode());
    }
    if (info.si_pid == pid_) {
      status_ = StatusOf(info);
      pidfd_.reset();
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::expected<void, std::error_code> Process::Signal(int signal) const {
  if (pid_ <= 0 || status_) return Fail(std::errc::no_such_process);
  if (::kill(pid_, signal) != 0) return std::unexpected(ErrnoCode());
  return {};
}

std::expected<Process, std::error_code> Spawn(const std::vector<std::string>& argv,
                                              const SpawnOptions& options) {
  if (argv.empty()) return Fail(std::errc::invalid_argument);
  if (!options.search_path && argv[0].find('/') == std::string::npos) {
    return Fail(std::errc::invalid_argument);
  }
  // A NUL would cut an argument short without a word: refuse it instead.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) return Fail(std::errc::invalid_argument);
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char*> env;
  if (options.environment) {
    env.reserve(options.environment->size() + 1);
    for (const std::string& entry : *options.environment) {
      if (entry.find('\0') != std::string::npos || entry.find('=') == std::string::npos) {
        return Fail(std::errc::invalid_argument);
      }
      env.push_back(const_cast<char*>(entry.c_str()));
    }
    env.push_back(nullptr);
  }

  SpawnSetup setup;
  const int redirects[3] = {options.stdin_fd, options.stdout_fd, options.stderr_fd};
  for (int target = 0; target < 3; ++target) {
    if (redirects[target] >= 0 && redirects[target] != target) {
      if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, redirects[target], target)) {
        return std::unexpected(ErrnoCode(rc));
      }
    }
  }
  // Descriptors that some library opened without close-on-exec stay ours.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3)) {
    return std::unexpected(ErrnoCode(rc));
  }
  if (!options.working_folder.empty()) {
    if (int rc = posix_spawn_file_actions_addchdir_np(&setup.actions,
                                                       options.working_folder.c_str())) {
      return std::unexpected(ErrnoCode(rc));
    }
  }
  // The child starts clean: whatever we block or catch is not its concern.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  char** envp = options.environment ? env.data() : environ;
  int rc = options.search_path
               ? posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), envp)
               : posix_spawn(&pid, args[0], &setup.actions, &setup.attributes, args.data(), envp);
  if (rc != 0) return std::unexpected(ErrnoCode(rc));
  return Process(pid, UniqueFd(PidfdOpen(pid)));
}

std::expected<bool, std::error_code> WaitForProcessExit(pid_t pid,
                                                        std::chrono::milliseconds timeout) {
  if (pid <= 0) return Fail(std::errc::invalid_argument);
  UniqueFd fd(PidfdOpen(pid));
  if (!fd) {
    if (errno == ESRCH) return true;
    return std::unexpected(ErrnoCode());
  }
  return PollReadable(fd.get(), timeout);
}

namespace {

std::expected<std::filesystem::path, std::error_code> ReadLink(const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return std::unexpected(error);
  return target;
}

// A process's program link. Once its file is unlinked (an update replaced
// it) the kernel appends " (deleted)", yet the process still runs the program
// of that path, and whoever looks for running copies of it must find it.
std::expected<std::filesystem::path, std::error_code> ProgramImage(const std::filesystem::path& exe_link) {
  auto target = ReadLink(exe_link);
  if (!target) return target;
  constexpr std::string_view kUnlinked = " (deleted)";
  const std::string& text = target->native();
  std::error_code error;
  if (text.ends_with(kUnlinked) && !std::filesystem::exists(*target, error))
    return std::filesystem::path(text.substr(0, text.size() - kUnlinked.size()));
  return target;
}

}  // namespace

std::expected<std::filesystem::path, std::error_code> OwnExecutablePath() {
  return ProgramImage("/proc/self/exe");
}

std::expected<std::filesystem::path, std::error_code> ExecutablePathOf(pid_t pid) {
  if (pid <= 0) return Fail(std::errc::invalid_argument);
  return ProgramImage("/proc/" + std::to_string(pid) + "/exe");
}

std::expected<pid_t, std::error_code> SystemProcesses::Start(const std::vector<std::string>& argv,
                                                             const SpawnOptions& options) {
  auto process = Spawn(argv, options);
  if (!process) return std::unexpected(process.error());
  pid_t pid = process->pid();
  std::lock_guard guard(mutex_);
  children_.insert_or_assign(pid, std::move(*process));
  return pid;
}

std::expected<std::optional<int>, std::error_code> SystemProcesses::Wait(
    pid_t pid, std::chrono::milliseconds timeout) {
  std::unique_lock guard(mutex_);
  auto it = children_.find(pid);
  if (it == children_.end()) {
    guard.unlock();
    auto ended = WaitForProcessExit(pid, timeout);
    if (!ended) return std::unexpected(ended.error());
    return *ended ? std::optional<int>(kUnknownExit) : std::nullopt;
  }
  // The child is taken out while it is waited for, so that other calls
  // need not wait for this one.
  Process child = std::move(it->second);
  children_.erase(it);
  guard.unlock();
  auto status = child.Wait(timeout);
  if (status && !*status) {
    guard.lock();
    children_.insert_or_assign(pid, std::move(child));
  }
  return status;
}

std::expected<std::vector<ProcessEntry>, std::error_code> SystemProcesses::List() {
  std::error_code error;
  std::filesystem::directory_iterator it("/proc", error);
  if (error) return std::unexpected(error);
  std::vector<ProcessEntry> entries;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    auto [end, parse] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parse != std::errc() || end != name.data() + name.size()) continue;
    ProcessEntry item{pid, {}, false};
    auto image = ProgramImage(entry.path() / "exe");
    if (image) {
      item.image = std::move(*image);
      item.image_known = true;
    } else if (image.error() == std::errc::no_such_file_or_directory) {
      // Gone meanwhile, or a kernel thread, which runs no program file.
      if (!std::filesystem::exists(entry.path(), error)) continue;
      item.image_known = true;
    }
    entries.push_back(std::move(item));
  }
  return entries;
}

void FakeProcesses::SetScript(const std::string& program, Script script) {
  std::lock_guard guard(mutex_);
  scripts_[program] = std::move(script);
}

void FakeProcesses::SetRunning(std::vector<ProcessEntry> running) {
  std::lock_guard guard(mutex_);
  running_ = std::move(running);
}

std::vector<FakeProcesses::Started> FakeProcesses::started() const {
  std::lock_guard guard(mutex_);
  return started_;
}

std::expected<pid_t, std::error_code> FakeProcesses::Start(const std::vector<std::string>& argv,
                                                           const SpawnOptions& options) {
  if (argv.empty()) return Fail(std::errc::invalid_argument);
  std::lock_guard guard(mutex_);
  auto script = scripts_.find(argv[0]);
  if (script != scripts_.end() && script->second.start_error) {
    return std::unexpected(script->second.start_error);
  }
  pid_t pid = next_pid_++;
  started_.push_back({pid, argv, options});
  return pid;
}

std::expected<std::optional<int>, std::error_code> FakeProcesses::Wait(pid_t pid,
                                                                       std::chrono::milliseconds) {
  std::lock_guard guard(mutex_);
  for (const Started& start : started_) {
    if (start.pid != pid) continue;
    auto script = scripts_.find(start.argv[0]);
    return script == scripts_.end() ? std::optional<int>(0) : script->second.exit_status;
  }
  return std::optional<int>(kUnknownExit);
}

std::expected<std::vector<ProcessEntry>, std::error_code> FakeProcesses::List() {
  std::lock_guard guard(mutex_);
  return running_;
}

}  // namespace nxdesk::sys
