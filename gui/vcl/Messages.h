// The messages of the component model: the record a control's message handlers take, and
// the component notifications (CM_*) controls send each other on top of the window
// messages of platform/WinTypes.h.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace kw {

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

// The two halves of a message parameter.
inline int32_t LoWordSigned(intptr_t v) { return int16_t(uint16_t(uintptr_t(v) & 0xFFFF)); }
inline int32_t HiWordSigned(intptr_t v) { return int16_t(uint16_t((uintptr_t(v) >> 16) & 0xFFFF)); }
inline intptr_t PointToLParam(int32_t x, int32_t y) {
  return intptr_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16));
}
inline TPoint LParamToPoint(intptr_t v) { return {LoWordSigned(v), HiWordSigned(v)}; }

constexpr uint32_t CM_BASE = 0xB000;
constexpr uint32_t CM_ACTIVATE = CM_BASE + 0;
constexpr uint32_t CM_DEACTIVATE = CM_BASE + 1;
constexpr uint32_t CM_CANCELMODE = CM_BASE + 4;
constexpr uint32_t CM_DIALOGKEY = CM_BASE + 5;   // WParam: the key; answer 1 when taken
constexpr uint32_t CM_DIALOGCHAR = CM_BASE + 6;
constexpr uint32_t CM_FOCUSCHANGED = CM_BASE + 7;  // LParam: the control that got the focus
constexpr uint32_t CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr uint32_t CM_PARENTCOLORCHANGED = CM_BASE + 9;  // WParam 1: LParam is the colour to take
constexpr uint32_t CM_HITTEST = CM_BASE + 10;            // LParam: the point; answer a hit code
constexpr uint32_t CM_VISIBLECHANGED = CM_BASE + 11;
constexpr uint32_t CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr uint32_t CM_COLORCHANGED = CM_BASE + 13;
constexpr uint32_t CM_FONTCHANGED = CM_BASE + 14;
constexpr uint32_t CM_CURSORCHANGED = CM_BASE + 15;
constexpr uint32_t CM_TEXTCHANGED = CM_BASE + 18;
constexpr uint32_t CM_MOUSEENTER = CM_BASE + 19;  // LParam: the control the mouse entered
constexpr uint32_t CM_MOUSELEAVE = CM_BASE + 20;  // LParam: the control the mouse left
constexpr uint32_t CM_MENUCHANGED = CM_BASE + 21;
constexpr uint32_t CM_BUTTONPRESSED = CM_BASE + 24;
constexpr uint32_t CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr uint32_t CM_ENTER = CM_BASE + 26;
constexpr uint32_t CM_EXIT = CM_BASE + 27;
constexpr uint32_t CM_WANTSPECIALKEY = CM_BASE + 30;  // WParam: the key; answer 1 to keep it
constexpr uint32_t CM_INVOKEHELP = CM_BASE + 31;
constexpr uint32_t CM_RELEASE = CM_BASE + 33;
constexpr uint32_t CM_SHOWHINTCHANGED = CM_BASE + 34;
constexpr uint32_t CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
constexpr uint32_t CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr uint32_t CM_CONTROLLISTCHANGE = CM_BASE + 44;  // WParam: the control; LParam 1 inserted
constexpr uint32_t CM_CHILDKEY = CM_BASE + 46;           // WParam: the key; LParam: the control
constexpr uint32_t CM_HINTSHOW = CM_BASE + 48;           // LParam: THintInfo*; answer 1 to show none
constexpr uint32_t CM_RECREATEWND = CM_BASE + 51;
constexpr uint32_t CM_INVALIDATE = CM_BASE + 52;
constexpr uint32_t CM_CONTROLCHANGE = CM_BASE + 54;  // WParam: the control; LParam 1 inserted
constexpr uint32_t CM_CHANGED = CM_BASE + 55;
constexpr uint32_t CM_BORDERCHANGED = CM_BASE + 59;
constexpr uint32_t CM_MOUSEWHEEL = CM_BASE + 67;  // WParam: TMouseWheelData*
constexpr uint32_t CM_MOUSEACTIVATE = CM_BASE + 77;
constexpr uint32_t CM_CONTROLLISTCHANGING = CM_BASE + 78;
constexpr uint32_t CM_TABLETOPTIONSCHANGED = CM_BASE + 82;
constexpr uint32_t CM_PARENTTABLETOPTIONSCHANGED = CM_BASE + 83;
constexpr uint32_t CM_GESTURE = CM_BASE + 84;  // LParam: TGestureEventInfo*
// Paints a control into a bitmap whose origin is the control's (0, 0) and whose clip is set;
// WParam: the paint-list record's kind; LParam: the TDIB. A control that paints answers 1.
constexpr uint32_t CM_PAINTBITMAP = CM_BASE + 100;

// WM_SYSCOMMAND commands.
constexpr uintptr_t SC_SIZE = 0xF000;
constexpr uintptr_t SC_MOVE = 0xF010;
constexpr uintptr_t SC_MINIMIZE = 0xF020;
constexpr uintptr_t SC_MAXIMIZE = 0xF030;
constexpr uintptr_t SC_CLOSE = 0xF060;
constexpr uintptr_t SC_KEYMENU = 0xF100;
constexpr uintptr_t SC_RESTORE = 0xF120;
constexpr uintptr_t SC_CONTEXTHELP = 0xF180;

// WM_GETDLGCODE answers.
constexpr intptr_t DLGC_WANTARROWS = 0x0001;
constexpr intptr_t DLGC_WANTTAB = 0x0002;
constexpr intptr_t DLGC_WANTALLKEYS = 0x0004;
constexpr intptr_t DLGC_WANTCHARS = 0x0080;

}  // namespace kw
