#pragma once

// The uninstaller program without its entry point: both stages, silent and
// with the window, for the arguments it was given (without the program
// name) and the path of its own file.

#include <string>
#include <vector>

#include "platform/wide_string.h"

namespace nxsetup {

// show_window false: a run that needs a window reports and ends with 1.
int UninstallerMain(const std::vector<nxdesk::wstring>& args, const std::string& own_program, bool can_show_window);

}  // namespace nxsetup
