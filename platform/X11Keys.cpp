/*
 * Turns X keysyms into three kinds of number: a virtual key with its extended flag, an application
 * command, or a character. Letters, digits, key pad digits and function keys are computed from
 * their contiguous keysym ranges, and the remaining virtual keys come from a table. The functions
 * keep no state, and a keysym that a function does not know gives zero.
 */
#include "platform/X11Keys.h"

#include <X11/keysym.h>
#include <X11/XF86keysym.h>

namespace kw::x11 {

namespace {

struct TEntry {
  uint32_t Keysym;
  uint32_t Vk;
  // Tells apart keys that share a virtual key: Return and the key pad's Enter both give 0x0D, and
  // the flag is set for Enter; Home and the pad's Home both give 0x24, and there the flag is set
  // for the first.
  bool Extended;
};

// Keys whose symbol is not a letter, a digit or a key pad digit.
constexpr TEntry kKeys[] = {
    {XK_BackSpace, 0x08, false}, {XK_Tab, 0x09, false}, {XK_ISO_Left_Tab, 0x09, false},
    {XK_Return, 0x0D, false}, {XK_Pause, 0x13, false}, {XK_Caps_Lock, 0x14, false},
    {XK_Escape, 0x1B, false}, {XK_space, 0x20, false}, {XK_Prior, 0x21, true}, {XK_Next, 0x22, true},
    {XK_End, 0x23, true}, {XK_Home, 0x24, true}, {XK_Left, 0x25, true}, {XK_Up, 0x26, true},
    {XK_Right, 0x27, true}, {XK_Down, 0x28, true}, {XK_Print, 0x2C, true}, {XK_Insert, 0x2D, true},
    {XK_Delete, 0x2E, true}, {XK_Super_L, 0x5B, true}, {XK_Super_R, 0x5C, true}, {XK_Menu, 0x5D, true},
    {XK_KP_Multiply, 0x6A, false}, {XK_KP_Add, 0x6B, false}, {XK_KP_Separator, 0x6C, false},
    {XK_KP_Subtract, 0x6D, false}, {XK_KP_Decimal, 0x6E, false}, {XK_KP_Divide, 0x6F, true},
    {XK_KP_Enter, 0x0D, true}, {XK_KP_Home, 0x24, false}, {XK_KP_End, 0x23, false},
    {XK_KP_Prior, 0x21, false}, {XK_KP_Next, 0x22, false}, {XK_KP_Left, 0x25, false},
    {XK_KP_Up, 0x26, false}, {XK_KP_Right, 0x27, false}, {XK_KP_Down, 0x28, false},
    {XK_KP_Insert, 0x2D, false}, {XK_KP_Delete, 0x2E, false}, {XK_KP_Begin, 0x0C, false},
    {XK_Num_Lock, 0x90, true}, {XK_Scroll_Lock, 0x91, false}, {XK_Shift_L, 0x10, false},
    {XK_Shift_R, 0x10, false}, {XK_Control_L, 0x11, false}, {XK_Control_R, 0x11, true},
    {XK_Alt_L, 0x12, false}, {XK_Alt_R, 0x12, true}, {XK_ISO_Level3_Shift, 0x12, true},
    {XK_Meta_L, 0x12, false}, {XK_Meta_R, 0x12, true},
    {XK_semicolon, 0xBA, false}, {XK_equal, 0xBB, false}, {XK_comma, 0xBC, false}, {XK_minus, 0xBD, false},
    {XK_period, 0xBE, false}, {XK_slash, 0xBF, false}, {XK_grave, 0xC0, false},
    {XK_bracketleft, 0xDB, false}, {XK_backslash, 0xDC, false}, {XK_bracketright, 0xDD, false},
    {XK_apostrophe, 0xDE, false}, {XK_less, 0xE2, false},
    {XF86XK_AudioMute, 0xAD, true}, {XF86XK_AudioLowerVolume, 0xAE, true},
    {XF86XK_AudioRaiseVolume, 0xAF, true}, {XF86XK_AudioNext, 0xB0, true}, {XF86XK_AudioPrev, 0xB1, true},
    {XF86XK_AudioStop, 0xB2, true}, {XF86XK_AudioPlay, 0xB3, true}, {XF86XK_Stop, 0xA9, true},
    // The browser keys of multimedia keyboards.
    {XF86XK_Back, 0xA6, true}, {XF86XK_Forward, 0xA7, true}, {XF86XK_Reload, 0xA8, true},
    {XF86XK_Search, 0xAA, true}, {XF86XK_HomePage, 0xAC, true},
};

}  // namespace

TKeyMapping KeysymToVirtualKey(uint32_t keysym) {
  // Both cases of a letter give the same key: XK_c and XK_C each become 0x43, the code of 'C'.
  if (keysym >= XK_a && keysym <= XK_z) return {keysym - XK_a + 'A', false};
  if (keysym >= XK_A && keysym <= XK_Z) return {keysym - XK_A + 'A', false};
  if (keysym >= XK_0 && keysym <= XK_9) return {keysym - XK_0 + '0', false};
  // XK_KP_7 gives 0x67, while the 7 of the main row gives 0x37. Without Num Lock the same pad key
  // arrives as XK_KP_Home, which the table answers.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return {keysym - XK_KP_0 + 0x60, false};
  // XK_F5 gives 0x70 + 4 = 0x74, and XK_F24, the last of the range, gives 0x87.
  if (keysym >= XK_F1 && keysym <= XK_F24) return {keysym - XK_F1 + 0x70, false};
  for (const TEntry& e : kKeys)
    if (e.Keysym == keysym) return {e.Vk, e.Extended};
  return {};
}

uint32_t KeysymToAppCommand(uint32_t keysym) {
  // None of these keysyms has an entry in kKeys, so a key gives either a virtual key or a command,
  // not both.
  switch (keysym) {
    case XF86XK_AudioPause: return 47;
    case XF86XK_AudioRecord: return 48;
    case XF86XK_AudioForward: return 49;
    case XF86XK_AudioRewind: return 50;
    case XF86XK_New: return 29;
    case XF86XK_Save: return 32;
    case XK_Undo: return 34;
    case XK_Redo: return 35;
    case XF86XK_Copy: return 36;
    case XF86XK_Cut: return 37;
    case XF86XK_Paste: return 38;
    default: return 0;
  }
}

uint32_t KeysymToCodePoint(uint32_t keysym) {
  // Latin-1 keysyms equal their characters. The gap from 0x7F to 0x9F holds control characters,
  // which give 0.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  // A Unicode keysym is 0x01000000 plus the code point: 0x010020AC gives U+20AC.
  if ((keysym & 0xFF000000u) == 0x01000000u) return keysym & 0x00FFFFFFu;
  return 0;
}

}  // namespace kw::x11
