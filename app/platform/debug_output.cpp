/*
 * Hands each diagnostic text to the process-wide sink if one is set, and otherwise to stderr.
 */
#include "platform/debug_output.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace nxdesk::sys {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DebugSink& Sink() {
  static DebugSink sink;
  return sink;
}

void WriteStderr(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void OutputDebugText(std::string_view utf8) {
  // Held through the sink's own call, so a sink must not call OutputDebugText or SetDebugSink
  // itself: the same thread would lock this plain mutex twice.
  std::lock_guard guard(SinkMutex());
  if (Sink()) {
    Sink()(utf8);
  } else {
    WriteStderr(utf8);
  }
}

void OutputDebugText(wstring_view text) { OutputDebugText(WideToUtf8Replacing(text)); }

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard guard(SinkMutex());
  return std::exchange(Sink(), std::move(sink));
}

}  // namespace nxdesk::sys
