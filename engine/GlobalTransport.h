// The numbered transport commands that control surfaces, the remote app and the keyboard
// send: play, stop, record, jog, markers, undo, keys, save, tempo, modes. A command goes in
// turn to an open pop-up menu, to the window the user works in, and is last performed
// globally. Also fast winding and the jog acceleration curve of jog wheels.
#pragma once

#include <cstdint>

namespace kw {

// Flags the caller gives.
enum : int32_t {
  gtAccept = 0x2,      // commands are accepted at all
  gtFree = 0x4,        // the main window is free (no render, load or modal window)
  gtOtherThread = 0x20 // the caller is not on the GUI thread: menu and save commands are posted
};
// Targets the caller allows, and the results.
enum : int32_t {
  gtPluginWindow = 1,
  gtOtherWindow = 2,
  gtPopupMenu = 4,
  gtGlobal = 8,
  gtAllTargets = 15,
  gtNotAccepted = -1,
  gtNotHandled = 0,
  gtPosted = 5,
};
// The window message that offers a command to a window (WParam command, LParam value).
constexpr uint32_t WM_TRANSPORTCOMMAND = 1407;

// Command with value (buttons: 2 pressed, 0 released, 1 a click; jogs: a signed step count).
int32_t ProcessGlobalTransport(uint32_t command, int32_t value, int32_t flags, int32_t targets);
// The pop-up menu and plugin windows only.
int32_t ProcessWindowTransport(uint32_t command, int32_t value, int32_t flags);
// Posts the command to the main window, which performs it with TransportCallFlags and every
// target (RunPostedTransportCommand).
void PostTransportCommand(uint32_t command, int32_t value);
void RunPostedTransportCommand(int32_t command, int32_t value);
// 6 when the main window is free, else 2.
int32_t TransportCallFlags();

// Rewind (-1) or fast-forward (+1) by a button's value (step editing: the edit position).
void JogSongPosition(int32_t direction, int32_t value);
// Winding at speed ticks every 60 ms while a button is held (value 2); a value below 2 stops
// when speed is kStopWinding or the current speed.
void WindTransport(int32_t speed, int32_t value);
constexpr int32_t kStopWinding = 0x7FFFFFFF;
constexpr uint32_t kWindIntervalMs = 60;
bool Winding();
// The jog wheel's acceleration: 1 below two steps, else |steps|^0.75; steps becomes its sign.
float JogAcceleration(int32_t& steps);

}  // namespace kw
