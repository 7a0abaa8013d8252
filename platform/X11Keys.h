// Keys of an X display as the window layer's virtual keys: a keysym (the key's unshifted
// symbol) gives the virtual key and whether the key is one of the extended keys; the scan
// code is the X key code less 8.
#pragma once

#include <cstdint>

namespace kw::x11 {

struct TKeyMapping {
  uint32_t VirtualKey = 0;  // 0: none
  bool Extended = false;
};

TKeyMapping KeysymToVirtualKey(uint32_t keysym);
// The application command of a command key (Undo 34, Redo 35, Copy 36, Cut 37, Paste 38);
// 0 for any other key.
uint32_t KeysymToAppCommand(uint32_t keysym);
inline uint32_t ScanCodeOfKeycode(uint32_t keycode) { return keycode >= 8 ? keycode - 8 : 0; }
// The character of a keysym where Latin-1 or a Unicode keysym gives it directly; 0 otherwise.
uint32_t KeysymToCodePoint(uint32_t keysym);

}  // namespace kw::x11
