// nxuninstall: removes the product. From the install folder it copies
// itself into a work folder and starts that copy ("--run-from"), which
// removes the installation with its window or silently ("-silence").
// Runs only below a setup root (NXPDF_SETUP_ROOT).

#include <string>
#include <vector>

#include "duilib/gtk_backend.h"
#include "platform/process.h"
#include "uninstall/uninstall_dlg.h"
#include "uninstall/uninstaller_program.h"

int main(int argc, char** argv) {
  std::vector<nxdesk::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(nxdesk::Utf8ToWide(argv[i]));
  auto own = nxdesk::sys::OwnExecutablePath();
  if (!own) return 1;
  nxsetup::UninstallCommand command = nxsetup::ParseUninstallCommandLine(args);
  // A silent run needs no display; the first stage only copies and starts.
  bool window = !command.silent && DuiLib::UseGtk(&argc, &argv);
  return nxsetup::UninstallerMain(args, own->string(), window);
}
