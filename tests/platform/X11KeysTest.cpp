/*
 * Checks the translation of X keyboard input into Windows terms: keysyms to virtual keys,
 * application commands and characters, and keycodes to scan codes. The functions are called with
 * plain numbers, so no X display is needed, and in each of them 0 stands for no result.
 */
#include "platform/X11Keys.h"

#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace kw::x11 {
namespace {

TEST(X11Keys, KeysymsGiveVirtualKeysAndTheExtendedBit) {
  // Letters give one virtual key for both cases. The extended bit separates keys that share a
  // code: Return and keypad Enter are both 0x0D, the arrow and keypad Left both 0x25. Right Shift
  // is the exception, as it does not set the bit.
  struct TCase {
    uint32_t Keysym, Vk;
    bool Extended;
  } cases[] = {
      {XK_a, 'A', false},       {XK_Z, 'Z', false},         {XK_7, '7', false},        {XK_KP_7, 0x67, false},
      {XK_F1, 0x70, false},     {XK_F12, 0x7B, false},      {XK_Return, 0x0D, false},  {XK_KP_Enter, 0x0D, true},
      {XK_Left, 0x25, true},    {XK_KP_Left, 0x25, false},  {XK_Delete, 0x2E, true},   {XK_Control_R, 0x11, true},
      {XK_Control_L, 0x11, false}, {XK_Shift_R, 0x10, false}, {XK_Alt_R, 0x12, true},  {XK_KP_Divide, 0x6F, true},
      {XK_comma, 0xBC, false},  {XK_space, 0x20, false},    {XF86XK_AudioPlay, 0xB3, true},
      {XF86XK_Back, 166, true}, {XF86XK_Forward, 167, true}, {XF86XK_Reload, 168, true},
      {XF86XK_Search, 170, true}, {XF86XK_HomePage, 172, true},
  };
  for (const TCase& c : cases) {
    const TKeyMapping m = KeysymToVirtualKey(c.Keysym);
    EXPECT_EQ(m.VirtualKey, c.Vk) << std::hex << c.Keysym;
    EXPECT_EQ(m.Extended, c.Extended) << std::hex << c.Keysym;
  }
  EXPECT_EQ(KeysymToVirtualKey(0x12345).VirtualKey, 0u);
}

TEST(X11Keys, TheCommandKeysAreApplicationCommands) {
  // The rows expecting 0 are keys that must not become commands; XF86XK_AudioPlay is among them
  // because it already has a virtual key in the table above.
  struct TCase {
    uint32_t Keysym, Command;
  } cases[] = {{XK_Undo, 34},           {XK_Redo, 35},         {XF86XK_Copy, 36},         {XF86XK_Cut, 37},
               {XF86XK_Paste, 38},      {XF86XK_AudioPause, 47}, {XF86XK_AudioRecord, 48}, {XF86XK_AudioForward, 49},
               {XF86XK_AudioRewind, 50}, {XF86XK_New, 29},      {XF86XK_Save, 32},         {XK_a, 0},
               {XK_F5, 0},              {XF86XK_AudioPlay, 0}};
  for (const TCase& c : cases) EXPECT_EQ(KeysymToAppCommand(c.Keysym), c.Command) << std::hex << c.Keysym;
}

TEST(X11Keys, ScanCodesAreKeyCodesLessEightAndKeysymsGiveCharacters) {
  EXPECT_EQ(ScanCodeOfKeycode(38), 30u);  // the A key of an evdev keyboard
  EXPECT_EQ(ScanCodeOfKeycode(62), 0x36u) << "right Shift, told apart by its scan code";
  // Keycodes below 8 give 0 instead of wrapping round to a huge unsigned number.
  EXPECT_EQ(ScanCodeOfKeycode(3), 0u);
  EXPECT_EQ(KeysymToCodePoint(XK_a), uint32_t('a'));
  EXPECT_EQ(KeysymToCodePoint(XK_udiaeresis), 0xFCu);
  // Keysyms from 0x01000000 upwards carry the Unicode code point in their low bits, here 0x2713.
  EXPECT_EQ(KeysymToCodePoint(0x01002713), 0x2713u);
  EXPECT_EQ(KeysymToCodePoint(XK_F1), 0u);
}

}  // namespace
}  // namespace kw::x11
