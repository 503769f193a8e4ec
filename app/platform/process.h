#pragma once

// Programs started from an argument vector, never from a command line: no
// shell sees the arguments, so spaces, quotes and ';' in a file name stay
// part of that one argument. The child gets an empty signal mask, default
// signal dispositions and none of our descriptors but 0, 1 and 2, even
// those opened without close-on-exec.
//
// Processes is the service the application codes against: SystemProcesses
// is the real one, FakeProcesses records what it was asked to start.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace nxdesk::sys {

struct SpawnOptions {
  std::filesystem::path working_folder;                 // empty: ours
  std::optional<std::vector<std::string>> environment;  // "NAME=value"; none: ours
  int stdin_fd = -1;                                    // -1: ours
  int stdout_fd = -1;
  int stderr_fd = -1;
  // Look argv[0] up in PATH when it holds no '/'; otherwise it must be a
  // path, and a bare name is refused (std::errc::invalid_argument).
  bool search_path = false;
};

// The exit status a wait reports: the exit code, 128 + the signal number
// for a process that a signal ended, kUnknownExit for a process that is not
// our child (it is gone, but its status went to its parent).
inline constexpr int kUnknownExit = -1;

// A child process. Destroying a child that has not been waited for does
// not wait: it is reaped in the background when it ends, so no zombie stays.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }
  // The exit status, or nullopt when the process still runs after timeout
  // (zero: just look). Once reported, the status is kept.
  std::expected<std::optional<int>, std::error_code> Wait(std::chrono::milliseconds timeout);
  std::expected<void, std::error_code> Signal(int signal) const;

 private:
  friend std::expected<Process, std::error_code> Spawn(const std::vector<std::string>&,
                                                       const SpawnOptions&);
  Process(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  void Detach();

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  std::optional<int> status_;
};

std::expected<Process, std::error_code> Spawn(const std::vector<std::string>& argv,
                                              const SpawnOptions& options = {});

// Waits up to timeout for any process, ours or not, to end: true when it
// has ended (or never existed), false on time-out.
std::expected<bool, std::error_code> WaitForProcessExit(pid_t pid,
                                                        std::chrono::milliseconds timeout);

// The program file of this process (/proc/self/exe), and of another one;
// the latter gives std::errc::permission_denied for another user's process.
std::expected<std::filesystem::path, std::error_code> OwnExecutablePath();
std::expected<std::filesystem::path, std::error_code> ExecutablePathOf(pid_t pid);

struct ProcessEntry {
  pid_t pid = 0;
  std::filesystem::path image;  // empty when it cannot be read
  bool image_known = false;     // false: treat it as possibly any program
  bool operator==(const ProcessEntry&) const = default;
};

class Processes {
 public:
  virtual ~Processes() = default;
  virtual std::expected<pid_t, std::error_code> Start(const std::vector<std::string>& argv,
                                                      const SpawnOptions& options) = 0;
  // The exit status of a process Start gave (see kUnknownExit for others),
  // nullopt on time-out.
  virtual std::expected<std::optional<int>, std::error_code> Wait(
      pid_t pid, std::chrono::milliseconds timeout) = 0;
  // Every process with its program file.
  virtual std::expected<std::vector<ProcessEntry>, std::error_code> List() = 0;
};

class SystemProcesses final : public Processes {
 public:
  std::expected<pid_t, std::error_code> Start(const std::vector<std::string>& argv,
                                              const SpawnOptions& options) override;
  std::expected<std::optional<int>, std::error_code> Wait(
      pid_t pid, std::chrono::milliseconds timeout) override;
  std::expected<std::vector<ProcessEntry>, std::error_code> List() override;

 private:
  std::mutex mutex_;
  std::map<pid_t, Process> children_;
};

// Records every start; the scripted result of a program (matched on
// argv[0]) decides what Start and Wait report. Pids count up from 1000.
class FakeProcesses final : public Processes {
 public:
  struct Script {
    std::error_code start_error;    // Start fails with it when set
    std::optional<int> exit_status;  // nullopt: still running at any wait
  };
  struct Started {
    pid_t pid;
    std::vector<std::string> argv;
    SpawnOptions options;
  };
  void SetScript(const std::string& program, Script script);
  void SetRunning(std::vector<ProcessEntry> running);
  std::vector<Started> started() const;

  std::expected<pid_t, std::error_code> Start(const std::vector<std::string>& argv,
                                              const SpawnOptions& options) override;
  std::expected<std::optional<int>, std::error_code> Wait(
      pid_t pid, std::chrono::milliseconds timeout) override;
  std::expected<std::vector<ProcessEntry>, std::error_code> List() override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::vector<Started> started_;
  std::vector<ProcessEntry> running_;
  pid_t next_pid_ = 1000;
};

}  // namespace nxdesk::sys
