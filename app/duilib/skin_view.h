#pragma once

// The skin viewer: `nxdesk-skin-view SKIN [--root DIR] [--png OUT] [--dpi N]`
// shows the skin file SKIN in a window (GTK), or renders it headless into
// the PNG file OUT. Includes are read from DIR, the skin root (by default
// the skin's own folder). Every notification is printed as "TYPE NAME", one per line,
// flushed at once. Tags that the toolkit does not know come from
// RegisterControlClass, so a program that registers its own controls
// first and then calls RunSkinViewer shows its skins with them.

namespace DuiLib {

// Returns the process exit code: 0 done, 1 the skin did not load or the
// image could not be written, 2 wrong arguments or no display.
int RunSkinViewer(int argc, char** argv);

}  // namespace DuiLib
