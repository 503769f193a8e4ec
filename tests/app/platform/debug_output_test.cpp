/*
 * Checks that debug text reaches an installed sink as UTF-8, one call for each output, and
 * standard error otherwise.
 */
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "temp_folder.h"

namespace nxdesk::sys {
namespace {

TEST(DebugOutputTest, SinkReceivesTextAsGiven) {
  std::string seen;
  DebugSink previous = SetDebugSink([&](std::string_view text) { seen.append(text).append("|"); });
  OutputDebugText("first\n");
  OutputDebugText(u"\u4E2D");
  // The lone surrogate cannot be encoded and arrives as U+FFFD, the bytes EF BF BD.
  OutputDebugText(wstring(u"x\xD800", 2));
  SetDebugSink(std::move(previous));
  EXPECT_EQ(seen, "first\n|\xE4\xB8\xAD|x\xEF\xBF\xBD|");
}

TEST(DebugOutputTest, DefaultGoesToStandardError) {
  test::TempFolder folder;
  UniqueFd capture(::open((folder / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(capture);
  // The copy of the real standard error is needed to put it back before the checks report.
  UniqueFd saved(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
  ::dup2(capture.get(), STDERR_FILENO);
  OutputDebugText("to stderr");
  ::dup2(saved.get(), STDERR_FILENO);
  EXPECT_EQ(test::ReadText(folder / "err"), "to stderr");
}

}  // namespace
}  // namespace nxdesk::sys
