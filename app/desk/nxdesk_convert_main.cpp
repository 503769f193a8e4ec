// nxdesk-convert: converts PDF files into Word documents the way the
// desktop application's conversion page does.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "desk/convert_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return nxdesk::RunConvertCommand(args, STDIN_FILENO, stdout, stderr);
}
