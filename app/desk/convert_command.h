#pragma once

// nxdesk-convert: the conversion page in a terminal. The same checks admit
// the PDFs, the same plan names their Word files, the same service converts
// them; Ctrl-C cancels the run.

#include <cstdio>
#include <span>
#include <string>

namespace nxdesk {

// args are the words after the program name. The password, with
// --password-stdin, is the first line read from passwordFd. Progress goes
// to err, one result line per file to out. Returns 0 when every file was
// converted, else 1.
int RunConvertCommand(std::span<const std::string> args, int passwordFd, std::FILE* out, std::FILE* err);

}  // namespace nxdesk
