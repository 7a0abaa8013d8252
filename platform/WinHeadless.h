// The headless backend of the window layer: no display. Top-level windows are composed in
// memory into a screen image that can be saved as PNG; the screen is what the test sets;
// input is injected as a device would report it; and a script of steps runs whenever the
// GUI thread would wait for a message, so tests drive modal loops with input and clock steps.
// With the fake clock (platform/WinClock.h) everything is deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinCursor.h"
#include "platform/WinScreen.h"
#include "platform/WinTypes.h"

namespace kw::headless {

// Installs the headless backend (the default while no other backend is installed).
void Install();

// The screen as a test wants it.
void SetScreen(const TScreenConfig& config);
// One monitor of the given size, density and refresh rate; work area = the monitor less a
// band of taskbarHeight pixels at the bottom.
void SetSingleMonitor(int32_t width, int32_t height, int32_t dpi, int32_t refreshHz, int32_t taskbarHeight);

// The visible top-level windows composed bottom to top over the desktop colour: opaque
// pixels, blue in the low byte. area: screen coordinates (null: the virtual screen).
std::vector<uint32_t> ComposeScreen(const TRect& area);
uint32_t ScreenPixel(int32_t x, int32_t y);
void SetDesktopColour(uint32_t colour);
bool SaveScreenPng(const std::string& path, const TRect* area);
// A top-level window's own buffer, straight alpha.
bool SaveWindowPng(HWND wnd, const std::string& path);
// How many times a window's buffer was reported changed (painting, moves, layered updates).
int32_t WindowChangeCount(HWND wnd);

// Device input.
// The extra information marks input as a device's (MI_WP_SIGNATURE: a finger with 0x80, else a
// pen), as the window layer passes it on.
void MouseMove(int32_t x, int32_t y, uintptr_t extraInfo = 0);
void MouseButton(int32_t button, bool down, uintptr_t extraInfo = 0);  // 0 left, 1 right, 2 middle, 3 and 4 extra
void Click(int32_t x, int32_t y, int32_t button = 0);
void Wheel(int32_t delta, bool horizontal = false);
void Key(uint32_t vk, bool down);
void KeyPress(uint32_t vk);  // down and up
// Each character as a key press that makes it (WM_CHAR carries the code point).
void TypeText(const std::string& utf8);
// Contacts in pixels; touchFlags: TOUCHEVENTF_* of each.
void Touch(const std::vector<TPoint>& points, uint32_t touchFlags);
void Gesture(uint32_t id, int32_t x, int32_t y, uint64_t arguments, uint32_t flags);
void DropFiles(int32_t x, int32_t y, const std::vector<std::string>& files);

// Steps run, one each time the GUI thread would wait for a message with none waiting.
void Script(std::function<void()> step);
size_t ScriptLeft();
void ClearScript();

// What the cursor model did: warps (SetCursorPos) and the show counter.
TCursorReport Cursor();
void ResetCursorWarps();

}  // namespace kw::headless
