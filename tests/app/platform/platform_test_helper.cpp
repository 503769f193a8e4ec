// A program the platform tests start as a second process.
//   args FILE ARG...        writes each ARG to FILE, each ended by a NUL byte
//   cwd FILE                writes the working folder to FILE
//   env FILE NAME           writes the value of NAME (or "<unset>") to FILE
//   fd-open FD              exits with 0 when descriptor FD is open, else 1
//   exit CODE               exits with CODE
//   sleep MS                sleeps MS milliseconds, then exits with 0
//   hold-mutex FOLDER NAME  takes the per-user mutex NAME (lock files in
//                           FOLDER), writes "held\n" to stdout, and keeps
//                           it until stdin ends
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/named_mutex.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "args" && argc >= 3) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) out << argv[i] << '\0';
    return out ? 0 : 3;
  }
  if (mode == "cwd" && argc == 3) {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return 3;
    std::ofstream(argv[2], std::ios::binary) << buffer;
    return 0;
  }
  if (mode == "env" && argc == 4) {
    const char* value = std::getenv(argv[3]);
    std::ofstream(argv[2], std::ios::binary) << (value ? value : "<unset>");
    return 0;
  }
  if (mode == "fd-open" && argc == 3) return ::fcntl(std::atoi(argv[2]), F_GETFD) >= 0 ? 0 : 1;
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "hold-mutex" && argc == 4) {
    nxdesk::sys::SystemMutexes mutexes({}, argv[2]);
    auto hold = mutexes.TryAcquire(argv[3], nxdesk::sys::MutexScope::kUser);
    if (!hold || !*hold) return 4;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
  }
  return 2;
}
