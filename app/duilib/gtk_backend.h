#pragma once

// The GTK 3 back end: one undecorated window per toolkit window, real
// mouse and keys, GLib timers and the screen's DPI. Painting goes through
// the same cairo image as headless, then onto the window.

namespace DuiLib {

// Opens the display; false when there is none (the toolkit then stays
// headless). Call before any window is made. NXDESK_DPI overrides the
// screen's DPI.
bool UseGtk(int* argc, char*** argv);

}  // namespace DuiLib
