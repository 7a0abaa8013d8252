// The X11 backend of the window layer: top-level windows shown as X windows, their buffers
// presented by MIT-SHM (XPutImage where the display is elsewhere), device input, cursors,
// the screen's monitors, the CLIPBOARD selection bridged to the clipboard and files dropped
// from other programs. The headless backend stays the default: this one is chosen when a
// display is named.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

namespace x11 {

// Opens the display and installs the backend; called on the GUI thread. False, with nothing
// changed, when the display cannot be opened or its visual is not 24 or 32-bit true colour.
bool Install(const std::string& display);
// Closes the windows and the display; the headless backend takes over.
void Uninstall();
bool Installed();

}  // namespace x11

// The backend for the environment: X11 when DISPLAY names a display that opens, else the
// headless one. Called on the GUI thread at start-up.
void InstallDisplayBackend();

}  // namespace kw
