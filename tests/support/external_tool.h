// Runs a tool outside the engine (unzip, python3) and reads what it printed,
// so tests check the engine's output against an independent reader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace nxpdf::test {

inline bool HasTool(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's standard output; `status` gets pclose's status (-1 when the
// command could not be started).
inline std::string RunCapturing(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

// The SHA-256 of a file as sha256sum prints it (64 lower-case hexadecimal
// digits); empty when the tool fails.
inline std::string Sha256sumOfFile(const std::string& path) {
  int status = 0;
  const std::string out = RunCapturing("sha256sum '" + path + "'", status);
  return status == 0 && out.size() >= 64 ? out.substr(0, 64) : std::string();
}

}  // namespace nxpdf::test
