// nxdesk-skin-view: shows a skin in a window, or renders it to a PNG file.
// The application's controls are registered first, so its skins show as
// they do in the program.

#include "duilib/skin_view.h"
#include "ui/controls.h"

int main(int argc, char** argv) {
  pdf::ui::RegisterControlTags();
  return DuiLib::RunSkinViewer(argc, argv);
}
