#pragma once

// Text for a developer watching the program, not for the user: written to
// stderr as it comes, without an added line end. Tests put a sink of their
// own in its place. Thread-safe; the sink is called under a lock, so a
// sink need not be.

#include <functional>
#include <string_view>

#include "platform/wide_string.h"

namespace nxdesk::sys {

using DebugSink = std::function<void(std::string_view utf8)>;

void OutputDebugText(std::string_view utf8);
// A lone surrogate is written as U+FFFD: diagnostics never throw.
void OutputDebugText(wstring_view text);

// Puts sink in place (an empty one: stderr again) and returns the one it
// replaces.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace nxdesk::sys
