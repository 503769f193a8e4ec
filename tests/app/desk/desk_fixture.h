#pragma once

// A fresh folder per test, files written into it, and the scripted engine's
// call log.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desk/conversion_service.h"
#include "desk/desk_text.h"

namespace nxdesk::testing {

namespace fs = std::filesystem;

class DeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/nxdesk-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::path(pattern);
    log_ = root_ / "engine.log";
    ::setenv("NXDESK_FAKE_LOG", log_.c_str(), 1);
    ::unsetenv("NXDESK_FAKE_CREATE");
    ::unsetenv("NXDESK_FAKE_FLOW");
    // The window's daily report and account session keep state in the
    // user's folders and may ask the service: tests keep both to themselves.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const fs::path folder = root_ / var;
      fs::create_directories(folder);
      ::setenv(var, folder.c_str(), 1);
    }
    ::unsetenv("NXDESK_SERVICE_HOST");
  }
  void TearDown() override {
    ::unsetenv("NXDESK_FAKE_LOG");
    ::unsetenv("NXDESK_FAKE_CREATE");
    ::unsetenv("NXDESK_FAKE_FLOW");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Writes a file under the test folder (parents made) and returns its path.
  fs::path Write(const fs::path& relative, const std::string& content = "%PDF-1.7\n") {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The log lines that start with prefix.
  std::vector<std::string> LogLines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : LogLines()) {
      if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
  }

  // Names of a folder's entries.
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  // Waits (without a time limit that could fail a slow machine, but with a
  // bound that ends a hung test) until the condition holds.
  static bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  static std::vector<ConversionJob> RunToEnd(ConversionService& service, std::vector<ConversionJob> jobs,
                                             const ConversionRequest& request) {
    service.Start(std::move(jobs), request);
    EXPECT_TRUE(WaitUntil([&service] { return service.TryFinish(); }));
    return service.Snapshot();
  }

  static ConversionJob Job(std::uint64_t id, const fs::path& source, const fs::path& output = {}) {
    ConversionJob job;
    job.id = id;
    job.sourcePath = FromPath(source);
    job.outputPath = output.empty() ? wstring() : FromPath(output);
    return job;
  }

  fs::path root_;
  fs::path log_;
};

}  // namespace nxdesk::testing
