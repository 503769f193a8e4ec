// The command-line driver, run as a user would run it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The tool is built beside the tests: <build>/tools/nxpdf-convert.
fs::path Tool() { return fs::path(NXPDF_TEST_DATA_DIR).parent_path().parent_path() / "tools" / "nxpdf-convert"; }

struct ToolRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

ToolRun Execute(const std::string& arguments) {
  ToolRun run;
  const std::string command = Tool().string() + " " + arguments + " 2>&1 </dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

class NxpdfConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(Tool())) GTEST_SKIP() << "nxpdf-convert is not built";
    dir_ = fs::path(NXPDF_TEST_DATA_DIR) / ("cli_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(NxpdfConvertTest, UsageErrorsExitWithStatus1) {
  for (const char* arguments : {"", "--threads 0 in.pdf", "--threads 65 in.pdf", "--flow-mode sideways in.pdf",
                                "--memory-limit-mb x in.pdf", "--first-page 0 in.pdf", "--bogus in.pdf",
                                "a.pdf b.docx c", "--password"}) {
    const ToolRun run = Execute(arguments);
    EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
  }
  const ToolRun help = Execute("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--memory-limit-mb"), std::string::npos);
}

TEST_F(NxpdfConvertTest, ExitsWithTheEngineStatusAndItsMessage) {
  const ToolRun missing = Execute((dir_ / "missing.pdf").string());
  EXPECT_EQ(missing.status, 2) << missing.output;
  EXPECT_NE(missing.output.find("Unable to determine PDF file size"), std::string::npos) << missing.output;

  std::ofstream(dir_ / "junk.pdf") << "this is not a PDF at all";
  const ToolRun junk = Execute("--quiet " + (dir_ / "junk.pdf").string());
  EXPECT_EQ(junk.status, 3) << junk.output;

  // The sample converts, or the stage not built yet says so.
  fs::copy_file(fs::path(NXPDF_SOURCE_DIR) / "samples" / "sample.pdf", dir_ / "sample.pdf");
  const ToolRun sample = Execute("--password 'not needed' --threads 2 " + (dir_ / "sample.pdf").string());
  if (sample.status == 0) {
    EXPECT_TRUE(fs::exists(dir_ / "sample.docx")) << sample.output;  // default output beside the input
  } else {
    EXPECT_EQ(sample.status, 5) << sample.output;
    EXPECT_NE(sample.output.find("not built yet (status 5)"), std::string::npos) << sample.output;
    EXPECT_FALSE(fs::exists(dir_ / "sample.docx"));
  }
  EXPECT_EQ(sample.output.find("not needed"), std::string::npos);  // the password is never printed
}

}  // namespace
