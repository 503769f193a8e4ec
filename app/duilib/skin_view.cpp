// nxdesk-skin-view: shows a skin in a window, or renders it to a PNG file.

#include "duilib/skin_view.h"

int main(int argc, char** argv) { return DuiLib::RunSkinViewer(argc, argv); }
