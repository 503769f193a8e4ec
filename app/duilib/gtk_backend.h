#pragma once

// The GTK 3 back end: one undecorated window per toolkit window, real
// mouse and keys, GLib timers and the screen's DPI. Painting goes through
// the same cairo image as headless, then onto the window.

#include "duilib/defs.h"

// GTK's own window type, declared as GTK declares it.
struct _GtkWindow;

namespace DuiLib {

// Opens the display; false when there is none (the toolkit then stays
// headless). Call before any window is made. NXDESK_DPI overrides the
// screen's DPI.
bool UseGtk(int* argc, char*** argv);

// The GtkWindow behind a toolkit window, for dialogs of GTK's own that must
// stay above their owner; null when the window is gone or headless.
::_GtkWindow* GtkWindowOf(HWND hwnd);

}  // namespace DuiLib
