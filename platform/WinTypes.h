// Handles, records and the documented numbers of the window system: messages, styles, flags,
// hit-test codes and virtual keys keep the values the calling code was written against.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"

namespace kw {

using HWND = uintptr_t;
using HRGN = uintptr_t;
using HDC = uintptr_t;
using HCURSOR = uintptr_t;
using HMONITOR = uintptr_t;
using HHOOK = uintptr_t;
using HDROP = uintptr_t;
using HTOUCHINPUT = uintptr_t;
using HGESTUREINFO = uintptr_t;
using ATOM = uint16_t;

// Special window handles of SetWindowPos and CreateWindowEx.
constexpr HWND HWND_TOP = 0;
// The small and the near-maximum values here share the HWND type with real handles, so code that
// takes an insert-after or parent argument has to test for these before it looks the value up as a
// window.
constexpr HWND HWND_BOTTOM = 1;
// The cast wraps a negative number into the unsigned handle type, so on a 64-bit build this is
// 0xFFFFFFFFFFFFFFFF. A handle squeezed through 32 bits on the way no longer compares equal.
constexpr HWND HWND_TOPMOST = HWND(-1);
constexpr HWND HWND_NOTOPMOST = HWND(-2);
// Given to CreateWindowEx as the parent, it makes a window that takes messages but joins no
// sibling list. It is kept in the window's Parent field, so Parent does not always name a real
// window.
constexpr HWND HWND_MESSAGE = HWND(-3);
constexpr HWND HWND_BROADCAST = 0xFFFF;

struct TMsg {
  // Declaring the constructor below removes the implicit default one, so it is asked for here. A
  // default message is WM_NULL to no window.
  TMsg() = default;
  // Sets the four message fields alone. Time, Pt, Char and ExtraInfo keep their zero defaults
  // until they are assigned.
  TMsg(HWND wnd, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
      : Wnd(wnd), Message(message), WParam(wParam), LParam(lParam) {}

  HWND Wnd = 0;
  uint32_t Message = 0;
  uintptr_t WParam = 0;
  // Signed and as wide as a pointer, because many messages pass the address of a record in it:
  // CreateWindowEx sends its TCreateStruct this way. Such an address is good just while the send
  // lasts.
  intptr_t LParam = 0;
  // 32 bits of milliseconds wrap after about 49.7 days. Take differences in uint32_t: from
  // 0xFFFFFFF0 to 0x00000010 gives 0x20, that is 32 ms, where a plain less-than test would put the
  // later message first.
  uint32_t Time = 0;  // the clock's milliseconds when the message was queued
  TPoint Pt;          // the cursor position then
  // Input only: the character a key produces (0: taken from the key and shift state) and
  // the device's extra information.
  uint32_t Char = 0;
  uintptr_t ExtraInfo = 0;
};

using WNDPROC = intptr_t (*)(HWND wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr uint32_t WM_NULL = 0x0000;
// An answer of -1 makes CreateWindowEx destroy the new window and return 0; other answers let
// creation go on.
constexpr uint32_t WM_CREATE = 0x0001;
// Goes to a parent before its children, so the handler still finds its child windows in place.
// WM_NCDESTROY runs the other way round.
constexpr uint32_t WM_DESTROY = 0x0002;
// LParam packs the client's left in the low 16 bits and its top in the high 16. Read both halves
// through int16_t: a left of -8 travels as 0xFFF8 and would otherwise read as 65528.
constexpr uint32_t WM_MOVE = 0x0003;
// LParam packs the client width low and the height high: 640 x 480 is 0x01E00280. WParam holds one
// of the SIZE_ kinds.
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETREDRAW = 0x000B;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_WININICHANGE = 0x001A;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_CANCELMODE = 0x001F;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_WINDOWPOSCHANGING = 0x0046;
constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_CONTEXTMENU = 0x007B;
// WParam is GWL_STYLE or GWL_EXSTYLE and LParam points at two uint32_t, the old style and the new.
// The handler may rewrite the second, and SetWindowLongPtr stores what it finds there afterwards.
constexpr uint32_t WM_STYLECHANGING = 0x007C;
constexpr uint32_t WM_STYLECHANGED = 0x007D;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
// The first message CreateWindowEx sends to a window. Answering 0 abandons the creation, and the
// window is destroyed before it has seen WM_CREATE.
constexpr uint32_t WM_NCCREATE = 0x0081;
constexpr uint32_t WM_NCDESTROY = 0x0082;
// The type behind LParam depends on WParam. CreateWindowEx sends WParam 0 with a pointer to a
// single TRect, so a handler must test WParam before it reads a TNCCalcSizeParams.
constexpr uint32_t WM_NCCALCSIZE = 0x0083;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_NCPAINT = 0x0085;
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_GETDLGCODE = 0x0087;
// The non-client mouse messages run parallel to the client ones at a fixed distance of 0x160:
// 0x00A1 + 0x160 = 0x0201 for the left button, 0x00AD + 0x160 = 0x020D for the extra buttons. The
// hole at 0x00AA is where the wheel, 0x020A, would fall.
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr uint32_t WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr uint32_t WM_NCMBUTTONDOWN = 0x00A7;
constexpr uint32_t WM_NCMBUTTONUP = 0x00A8;
constexpr uint32_t WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr uint32_t WM_NCXBUTTONDOWN = 0x00AB;
constexpr uint32_t WM_NCXBUTTONUP = 0x00AC;
constexpr uint32_t WM_NCXBUTTONDBLCLK = 0x00AD;
// The FIRST and LAST names are inclusive range bounds that repeat the number of a real message, so
// a switch cannot have a case for both WM_KEYFIRST and WM_KEYDOWN.
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_DEADCHAR = 0x0103;
// The four system key messages are the plain ones plus 4, in the same order: WM_KEYDOWN 0x0100
// becomes 0x0104 and WM_DEADCHAR 0x0103 becomes 0x0107.
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSDEADCHAR = 0x0107;
constexpr uint32_t WM_UNICHAR = 0x0109;
constexpr uint32_t WM_KEYLAST = 0x0109;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_GESTURE = 0x0119;
constexpr uint32_t WM_GESTURENOTIFY = 0x011A;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
// Down, up and double-click follow one another for each button, but the wheel at 0x020A stands
// before this group. Arithmetic in steps of three from WM_LBUTTONDOWN therefore fails here: 0x020A
// would be the next step.
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
// The range from WM_MOUSEFIRST to here takes in both wheels. It leaves out the non-client messages
// and the hover and leave messages, which need a test of their own.
constexpr uint32_t WM_MOUSELAST = 0x020E;
// The low half of WParam tells the event, WM_CREATE or WM_DESTROY, and the high half the child's
// id cut to 16 bits. LParam is the child's handle for these two events.
constexpr uint32_t WM_PARENTNOTIFY = 0x0210;
constexpr uint32_t WM_SIZING = 0x0214;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_MOVING = 0x0216;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_DROPFILES = 0x0233;
constexpr uint32_t WM_TOUCH = 0x0240;
constexpr uint32_t WM_TOUCHHITTESTING = 0x024D;
constexpr uint32_t WM_NCMOUSEHOVER = 0x02A0;
constexpr uint32_t WM_MOUSEHOVER = 0x02A1;
constexpr uint32_t WM_NCMOUSELEAVE = 0x02A2;
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t WM_TABLET_QUERYSYSTEMGESTURESTATUS = 0x02CC;
// Asked of an edit control: whether it holds a change that WM_UNDO takes back (answer non-zero).
constexpr uint32_t EM_CANUNDO = 0x00C6;
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
constexpr uint32_t WM_UNDO = 0x0304;
constexpr uint32_t WM_PRINT = 0x0317;
constexpr uint32_t WM_PRINTCLIENT = 0x0318;
constexpr uint32_t WM_APPCOMMAND = 0x0319;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
// Shares its bit with WS_MAXIMIZEBOX, as WS_GROUP does with WS_MINIMIZEBOX. The bit alone is
// ambiguous: look at the kind of window, since the box meaning belongs to windows with a caption
// and the other to controls in a dialog.
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_BORDER = 0x00800000;
// Two bits, WS_BORDER and WS_DLGFRAME together. Compare with the whole mask, (style & WS_CAPTION)
// == WS_CAPTION, because a window with just a border also gives a non-zero result.
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
// CreateWindowEx leaves this bit, WS_MINIMIZE and WS_MAXIMIZE out of the stored style and acts on
// them at the end through ShowWindow. During WM_CREATE the window's own style therefore lacks
// them, though the creation record still shows them.
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_POPUP = 0x80000000;
// WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX: 0xC0 + 0x08 + 0x04 +
// 0x02 + 0x01 gives the 0xCF in the upper half.
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Extended window styles.
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
// Checked on creation and again on destruction, so setting it in between drops the second
// WM_PARENTNOTIFY alone.
constexpr uint32_t WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_ACCEPTFILES = 0x00000010;
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_CONTROLPARENT = 0x00010000;
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;
constexpr uint32_t WS_EX_LAYERED = 0x00080000;
constexpr uint32_t WS_EX_COMPOSITED = 0x02000000;
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;
constexpr uint32_t CS_OWNDC = 0x0020;
constexpr uint32_t CS_PARENTDC = 0x0080;
constexpr uint32_t CS_SAVEBITS = 0x0800;
constexpr uint32_t CS_DROPSHADOW = 0x00020000;

// Window longs, GetWindow and GetAncestor.
constexpr int32_t GWLP_WNDPROC = -4;
constexpr int32_t GWLP_HINSTANCE = -6;
// Reads as the parent of a child window and as the owner of another window. Writing changes the
// owner alone; for a child SetWindowLongPtr refuses and returns 0.
constexpr int32_t GWLP_HWNDPARENT = -8;
constexpr int32_t GWLP_ID = -12;
// The index is negative, and the style messages carry it in the unsigned WParam. Cast WParam back
// to int32_t before comparing it with these names.
constexpr int32_t GWL_STYLE = -16;
constexpr int32_t GWL_EXSTYLE = -20;
constexpr int32_t GWLP_USERDATA = -21;
constexpr uint32_t GW_HWNDFIRST = 0;
constexpr uint32_t GW_HWNDLAST = 1;
constexpr uint32_t GW_HWNDNEXT = 2;
constexpr uint32_t GW_HWNDPREV = 3;
constexpr uint32_t GW_OWNER = 4;
constexpr uint32_t GW_CHILD = 5;
// Differs from GetParent for a top-level window: this answers 0 where GetParent answers the owner.
constexpr uint32_t GA_PARENT = 1;
constexpr uint32_t GA_ROOT = 2;
constexpr uint32_t GA_ROOTOWNER = 3;

// SetWindowPos.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOREDRAW = 0x0008;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t SWP_NOCOPYBITS = 0x0100;
constexpr uint32_t SWP_NOOWNERZORDER = 0x0200;
constexpr uint32_t SWP_NOSENDCHANGING = 0x0400;
constexpr uint32_t SWP_DEFERERASE = 0x2000;
constexpr uint32_t SWP_ASYNCWINDOWPOS = 0x4000;

// The changeable record of WM_WINDOWPOSCHANGING (LParam points at it).
struct TWindowPos {
  HWND Wnd = 0;
  // A sibling's handle or one of the special HWND_ values. The default 0 equals HWND_TOP, so a
  // record left as it is asks for the top unless Flags has SWP_NOZORDER.
  HWND InsertAfter = 0;
  // Cx and Cy are a width and a height, not a right and bottom edge as in TRect.
  int32_t X = 0, Y = 0, Cx = 0, Cy = 0;
  uint32_t Flags = 0;
};

// WM_NCCALCSIZE with WParam 1: Rgrc[0] enters as the new window rectangle and leaves as the
// client rectangle (both in the parent's client coordinates).
struct TNCCalcSizeParams {
  TRect Rgrc[3];
  TWindowPos* Pos = nullptr;
};

// WM_GETMINMAXINFO.
struct TMinMaxInfo {
  TPoint Reserved, MaxSize, MaxPosition, MinTrackSize, MaxTrackSize;
};

// ShowWindow commands.
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
constexpr int32_t SW_SHOWMINIMIZED = 2;
constexpr int32_t SW_SHOWMAXIMIZED = 3;
// The same number as SW_SHOWMAXIMIZED, so the two cannot both be cases of one switch.
constexpr int32_t SW_MAXIMIZE = 3;
constexpr int32_t SW_SHOWNOACTIVATE = 4;
constexpr int32_t SW_SHOW = 5;
constexpr int32_t SW_MINIMIZE = 6;
constexpr int32_t SW_SHOWMINNOACTIVE = 7;
constexpr int32_t SW_SHOWNA = 8;
constexpr int32_t SW_RESTORE = 9;
constexpr int32_t SW_SHOWDEFAULT = 10;
// WM_SIZE kinds.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;

struct TWindowPlacement {
  // The size is filled in by default, so callers need not set it. The type may be used in its own
  // sizeof here because default member initialisers are compiled as if the struct were complete.
  uint32_t Length = sizeof(TWindowPlacement);
  uint32_t Flags = 0;
  uint32_t ShowCmd = 0;
  TPoint MinPosition, MaxPosition;
  TRect NormalPosition;
};

// Hit-test codes.
constexpr int32_t HTERROR = -2;
// Negative codes need care when a hit-test code travels in a 16-bit half: -1 arrives as 0xFFFF and
// has to be sign-extended before the comparison.
constexpr int32_t HTTRANSPARENT = -1;
constexpr int32_t HTNOWHERE = 0;
constexpr int32_t HTCLIENT = 1;
constexpr int32_t HTCAPTION = 2;
constexpr int32_t HTSYSMENU = 3;
constexpr int32_t HTGROWBOX = 4;
constexpr int32_t HTMENU = 5;
constexpr int32_t HTHSCROLL = 6;
constexpr int32_t HTVSCROLL = 7;
constexpr int32_t HTMINBUTTON = 8;
constexpr int32_t HTMAXBUTTON = 9;
// The eight sizing borders are contiguous from here to HTBOTTOMRIGHT, so one range test finds
// them. A corner is its horizontal edge plus 1 for left or 2 for right: HTTOP 12 + 2 = 14,
// HTTOPRIGHT.
constexpr int32_t HTLEFT = 10;
constexpr int32_t HTRIGHT = 11;
constexpr int32_t HTTOP = 12;
constexpr int32_t HTTOPLEFT = 13;
constexpr int32_t HTTOPRIGHT = 14;
constexpr int32_t HTBOTTOM = 15;
constexpr int32_t HTBOTTOMLEFT = 16;
constexpr int32_t HTBOTTOMRIGHT = 17;
constexpr int32_t HTBORDER = 18;
constexpr int32_t HTCLOSE = 20;
constexpr int32_t HTHELP = 21;

// Activation.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;
constexpr intptr_t MA_ACTIVATE = 1;
constexpr intptr_t MA_ACTIVATEANDEAT = 2;
constexpr intptr_t MA_NOACTIVATE = 3;
constexpr intptr_t MA_NOACTIVATEANDEAT = 4;

// Key flags of mouse messages.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;
// The extra buttons have three numberings: the first is 0x0020 in this mask, 1 as XBUTTON1 and 5
// as VK_XBUTTON1. They are not interchangeable.
constexpr uint32_t MK_XBUTTON1 = 0x0020;
constexpr uint32_t MK_XBUTTON2 = 0x0040;
constexpr uint32_t XBUTTON1 = 1;
constexpr uint32_t XBUTTON2 = 2;
// Signed on purpose of the arithmetic: -240 / WHEEL_DELTA is -2, while an unsigned divisor would
// turn the delta into a huge positive number. Fine wheels send less than 120, so keep the
// remainder between messages.
constexpr int32_t WHEEL_DELTA = 120;

// Virtual keys.
constexpr uint32_t VK_LBUTTON = 0x01;
constexpr uint32_t VK_RBUTTON = 0x02;
constexpr uint32_t VK_CANCEL = 0x03;
constexpr uint32_t VK_MBUTTON = 0x04;
constexpr uint32_t VK_XBUTTON1 = 0x05;
constexpr uint32_t VK_XBUTTON2 = 0x06;
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
constexpr uint32_t VK_LWIN = 0x5B;
constexpr uint32_t VK_RWIN = 0x5C;
constexpr uint32_t VK_APPS = 0x5D;
// The other keypad digits are reached by adding: VK_NUMPAD0 + 5 is 0x65, and 9 gives 0x69, just
// below VK_MULTIPLY.
constexpr uint32_t VK_NUMPAD0 = 0x60;
constexpr uint32_t VK_MULTIPLY = 0x6A;
constexpr uint32_t VK_ADD = 0x6B;
constexpr uint32_t VK_SEPARATOR = 0x6C;
constexpr uint32_t VK_SUBTRACT = 0x6D;
constexpr uint32_t VK_DECIMAL = 0x6E;
constexpr uint32_t VK_DIVIDE = 0x6F;
// The function keys are contiguous, so key n is VK_F1 + n - 1. F10 is 0x70 + 9 = 0x79 and F24 is
// 0x70 + 23 = 0x87; keys without a name here can be formed the same way.
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F2 = 0x71;
constexpr uint32_t VK_F3 = 0x72;
constexpr uint32_t VK_F5 = 0x74;
constexpr uint32_t VK_F7 = 0x76;
constexpr uint32_t VK_F10 = 0x79;
constexpr uint32_t VK_F11 = 0x7A;
constexpr uint32_t VK_F24 = 0x87;
constexpr uint32_t VK_NUMLOCK = 0x90;
constexpr uint32_t VK_SCROLL = 0x91;
// The sided keys come in left and right pairs in the order of VK_SHIFT, VK_CONTROL and VK_MENU.
// The left one is 0xA0 + 2 * (key - 0x10): VK_CONTROL 0x11 gives 0xA2.
constexpr uint32_t VK_LSHIFT = 0xA0;
constexpr uint32_t VK_RSHIFT = 0xA1;
constexpr uint32_t VK_LCONTROL = 0xA2;
constexpr uint32_t VK_RCONTROL = 0xA3;
constexpr uint32_t VK_LMENU = 0xA4;
constexpr uint32_t VK_RMENU = 0xA5;

// PeekMessage.
constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;
constexpr uint32_t PM_NOYIELD = 0x0002;
constexpr uint32_t QS_KEY = 0x0001;
constexpr uint32_t QS_MOUSEMOVE = 0x0002;
constexpr uint32_t QS_MOUSEBUTTON = 0x0004;
constexpr uint32_t QS_POSTMESSAGE = 0x0008;
constexpr uint32_t QS_TIMER = 0x0010;
constexpr uint32_t QS_PAINT = 0x0020;
constexpr uint32_t QS_SENDMESSAGE = 0x0040;
constexpr uint32_t QS_HOTKEY = 0x0080;
constexpr uint32_t QS_ALLPOSTMESSAGE = 0x0100;
constexpr uint32_t QS_RAWINPUT = 0x0400;
constexpr uint32_t QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr uint32_t QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
// The queue filter sits in the upper 16 bits of the PeekMessage flags, clear of the PM_ bits
// below. QS_INPUT is 0x0407, so this is 0x04070000 and can be joined with PM_REMOVE.
constexpr uint32_t PM_QS_INPUT = QS_INPUT << 16;
// Three queue bits, 0x0008, 0x0080 and 0x0010, make 0x0098 and so 0x00980000: timers and hot keys
// are let through with posted messages.
constexpr uint32_t PM_QS_POSTMESSAGE = (QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16;
constexpr uint32_t PM_QS_PAINT = QS_PAINT << 16;
constexpr uint32_t PM_QS_SENDMESSAGE = QS_SENDMESSAGE << 16;

// RedrawWindow.
constexpr uint32_t RDW_INVALIDATE = 0x0001;
constexpr uint32_t RDW_INTERNALPAINT = 0x0002;
constexpr uint32_t RDW_ERASE = 0x0004;
// Opposites have bits of their own, as with erase, children and frame. Leaving out RDW_INVALIDATE
// does not validate; that has to be asked for.
constexpr uint32_t RDW_VALIDATE = 0x0008;
constexpr uint32_t RDW_NOINTERNALPAINT = 0x0010;
constexpr uint32_t RDW_NOERASE = 0x0020;
constexpr uint32_t RDW_NOCHILDREN = 0x0040;
constexpr uint32_t RDW_ALLCHILDREN = 0x0080;
constexpr uint32_t RDW_UPDATENOW = 0x0100;
constexpr uint32_t RDW_ERASENOW = 0x0200;
constexpr uint32_t RDW_FRAME = 0x0400;
constexpr uint32_t RDW_NOFRAME = 0x0800;

// ScrollWindowEx.
constexpr uint32_t SW_SCROLLCHILDREN = 0x0001;
constexpr uint32_t SW_INVALIDATE = 0x0002;
constexpr uint32_t SW_ERASE = 0x0004;
constexpr uint32_t SW_SMOOTHSCROLL = 0x0010;

// A context's colour that could not be read or set.
constexpr uint32_t CLR_INVALID = 0xFFFFFFFF;

// Region answers.
constexpr int32_t RGN_ERROR = 0;
// An empty region is a successful answer and differs from RGN_ERROR, so a test for non-zero does
// not tell whether there is an area.
constexpr int32_t NULLREGION = 1;
constexpr int32_t SIMPLEREGION = 2;
constexpr int32_t COMPLEXREGION = 3;
constexpr int32_t RGN_AND = 1;
constexpr int32_t RGN_OR = 2;
constexpr int32_t RGN_XOR = 3;
constexpr int32_t RGN_DIFF = 4;
constexpr int32_t RGN_COPY = 5;

// Layered windows.
constexpr uint32_t ULW_COLORKEY = 0x01;
constexpr uint32_t ULW_ALPHA = 0x02;
constexpr uint32_t ULW_OPAQUE = 0x04;
constexpr uint32_t LWA_COLORKEY = 0x01;
constexpr uint32_t LWA_ALPHA = 0x02;
constexpr uint8_t AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
struct TBlendFunction {
  // The defaults blend at full strength and ignore the pixels' own alpha. For alpha per pixel set
  // AlphaFormat to AC_SRC_ALPHA; the colours are then expected to be premultiplied.
  uint8_t BlendOp = AC_SRC_OVER, BlendFlags = 0, SourceConstantAlpha = 255, AlphaFormat = 0;
};

// Hooks.
constexpr int32_t WH_KEYBOARD = 2;
constexpr int32_t WH_GETMESSAGE = 3;
constexpr int32_t WH_CALLWNDPROC = 4;
constexpr int32_t WH_MOUSE = 7;
constexpr int32_t HC_ACTION = 0;
constexpr int32_t HC_NOREMOVE = 3;
using HOOKPROC = intptr_t (*)(int32_t code, uintptr_t wParam, intptr_t lParam);
// The fields stand in the reverse order of a window procedure's arguments, so fill them by name
// and not by position.
struct TCWPStruct {
  intptr_t LParam = 0;
  uintptr_t WParam = 0;
  uint32_t Message = 0;
  HWND Wnd = 0;
};
struct TMouseHookStruct {
  TPoint Pt;
  HWND Wnd = 0;
  // Unsigned, though the hit-test codes are signed: HTTRANSPARENT appears as 0xFFFFFFFF. Cast to
  // int32_t before comparing.
  uint32_t HitTestCode = 0;
  uintptr_t ExtraInfo = 0;
};

// TrackMouseEvent.
constexpr uint32_t TME_HOVER = 0x1;
constexpr uint32_t TME_LEAVE = 0x2;
constexpr uint32_t TME_NONCLIENT = 0x10;
// A modifier to be joined with the tracking it ends: TME_CANCEL | TME_LEAVE is 0x80000002.
constexpr uint32_t TME_CANCEL = 0x80000000;
struct TTrackMouseEvent {
  uint32_t Size = sizeof(TTrackMouseEvent);
  uint32_t Flags = 0;
  HWND Track = 0;
  uint32_t HoverTime = 0;
};

// SendInput.
constexpr uint32_t INPUT_MOUSE = 0;
constexpr uint32_t INPUT_KEYBOARD = 1;
constexpr uint32_t KEYEVENTF_EXTENDEDKEY = 0x1;
constexpr uint32_t KEYEVENTF_KEYUP = 0x2;
constexpr uint32_t KEYEVENTF_UNICODE = 0x4;
constexpr uint32_t KEYEVENTF_SCANCODE = 0x8;
constexpr uint32_t MOUSEEVENTF_MOVE = 0x0001;
// For the four button pairs the release bit is the press bit shifted left by one: 0x0002 and
// 0x0004 here, up to 0x0080 and 0x0100 for the extra buttons.
constexpr uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
constexpr uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr uint32_t MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr uint32_t MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr uint32_t MOUSEEVENTF_XDOWN = 0x0080;
constexpr uint32_t MOUSEEVENTF_XUP = 0x0100;
constexpr uint32_t MOUSEEVENTF_WHEEL = 0x0800;
constexpr uint32_t MOUSEEVENTF_HWHEEL = 0x1000;
constexpr uint32_t MOUSEEVENTF_ABSOLUTE = 0x8000;  // here: dx and dy are screen pixels
struct TMouseInput {
  int32_t Dx = 0, Dy = 0;
  // Holds the wheel delta or the extra button number, depending on Flags. A delta is signed, so
  // -120 is stored as 0xFFFFFF88 and must be cast back.
  uint32_t MouseData = 0;
  uint32_t Flags = 0;
  uint32_t Time = 0;
  uintptr_t ExtraInfo = 0;
};
struct TKeybdInput {
  uint16_t Vk = 0, Scan = 0;
  uint32_t Flags = 0;
  uint32_t Time = 0;
  uintptr_t ExtraInfo = 0;
};
// Both records are present side by side, not in a union; Type says which one counts. It starts as
// keyboard, so filling in Mi without setting Type leaves the mouse data unused.
struct TInput {
  uint32_t Type = INPUT_KEYBOARD;
  TMouseInput Mi;
  TKeybdInput Ki;
};
// The extra information that marks mouse messages made from touch or pen contacts.
constexpr uintptr_t MI_WP_SIGNATURE = 0xFF515700;
// Clears the low byte before the comparison: 0xFF515780 & SIGNATURE_MASK equals MI_WP_SIGNATURE,
// and the 0x80 left out marks a finger. On 64-bit builds the mask also drops the upper 32 bits.
constexpr uintptr_t SIGNATURE_MASK = 0xFFFFFF00;
// The low byte with the signature: 0x80 a finger, else a pen; this bit a pen's barrel button held.
constexpr uintptr_t kPenBarrelExtra = 0x01;

// Monitors.
constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;
constexpr uint32_t MONITORINFOF_PRIMARY = 1;
struct TMonitorInfo {
  uint32_t Size = sizeof(TMonitorInfo);
  TRect Monitor;
  TRect Work;
  uint32_t Flags = 0;
};

// System metrics.
constexpr int32_t SM_CXSCREEN = 0;
constexpr int32_t SM_CYSCREEN = 1;
constexpr int32_t SM_CYCAPTION = 4;
constexpr int32_t SM_CXBORDER = 5;
constexpr int32_t SM_CYBORDER = 6;
constexpr int32_t SM_CXDLGFRAME = 7;
constexpr int32_t SM_CYDLGFRAME = 8;
constexpr int32_t SM_CXCURSOR = 13;
constexpr int32_t SM_CYCURSOR = 14;
constexpr int32_t SM_SWAPBUTTON = 23;
constexpr int32_t SM_CXFRAME = 32;
constexpr int32_t SM_CYFRAME = 33;
constexpr int32_t SM_CXDOUBLECLK = 36;
constexpr int32_t SM_CYDOUBLECLK = 37;
constexpr int32_t SM_CXDRAG = 68;
constexpr int32_t SM_CYDRAG = 69;
// The origin of the rectangle around the monitors may be negative. With a 1920 wide monitor to the
// left of an equal primary one, it is -1920 and the virtual width is 3840.
constexpr int32_t SM_XVIRTUALSCREEN = 76;
constexpr int32_t SM_YVIRTUALSCREEN = 77;
constexpr int32_t SM_CXVIRTUALSCREEN = 78;
constexpr int32_t SM_CYVIRTUALSCREEN = 79;
constexpr int32_t SM_CMONITORS = 80;
constexpr int32_t SM_DIGITIZER = 94;
constexpr int32_t SM_MAXIMUMTOUCHES = 95;

// Standard cursors of LoadCursor.
constexpr uintptr_t IDC_ARROW = 32512;
constexpr uintptr_t IDC_IBEAM = 32513;
constexpr uintptr_t IDC_WAIT = 32514;
constexpr uintptr_t IDC_CROSS = 32515;
constexpr uintptr_t IDC_UPARROW = 32516;
constexpr uintptr_t IDC_SIZENWSE = 32642;
constexpr uintptr_t IDC_SIZENESW = 32643;
constexpr uintptr_t IDC_SIZEWE = 32644;
constexpr uintptr_t IDC_SIZENS = 32645;
constexpr uintptr_t IDC_SIZEALL = 32646;
constexpr uintptr_t IDC_NO = 32648;
constexpr uintptr_t IDC_HAND = 32649;
constexpr uintptr_t IDC_APPSTARTING = 32650;
constexpr uintptr_t IDC_HELP = 32651;

// Timer queues.
using HANDLE = uintptr_t;
// All bits set, and so different from the 0 that handle fields start with. A check for 0 does not
// catch it.
constexpr HANDLE INVALID_HANDLE_VALUE = HANDLE(-1);
using WAITORTIMERCALLBACK = void (*)(void* parameter, uint8_t timerOrWaitFired);
constexpr uint32_t WT_EXECUTEDEFAULT = 0;
constexpr uint32_t WT_EXECUTEINTIMERTHREAD = 0x20;
constexpr uint32_t WT_EXECUTEONLYONCE = 0x8;
using TIMERPROC = void (*)(HWND wnd, uint32_t message, uintptr_t id, uint32_t time);

// Touch contacts of WM_TOUCH and the gesture record of WM_GESTURE.
constexpr uint32_t TOUCHEVENTF_MOVE = 0x1;
constexpr uint32_t TOUCHEVENTF_DOWN = 0x2;
constexpr uint32_t TOUCHEVENTF_UP = 0x4;
constexpr uint32_t TOUCHEVENTF_PRIMARY = 0x10;
struct TTouchInput {
  // 12345 means 123.45 pixels. Integer division by 100 rounds toward zero, so -50 and 50 both
  // become pixel 0, which matters on monitors left of or above the origin.
  int32_t X = 0, Y = 0;  // hundredths of a pixel, screen coordinates
  HANDLE Source = 0;
  uint32_t Id = 0;
  uint32_t Flags = 0;
  uint32_t Mask = 0;
  uint32_t Time = 0;
  uintptr_t ExtraInfo = 0;
  uint32_t CxContact = 0, CyContact = 0;
};
constexpr uint32_t GID_BEGIN = 1;
constexpr uint32_t GID_END = 2;
constexpr uint32_t GID_ZOOM = 3;
constexpr uint32_t GID_PAN = 4;
constexpr uint32_t GID_ROTATE = 5;
constexpr uint32_t GID_TWOFINGERTAP = 6;
constexpr uint32_t GID_PRESSANDTAP = 7;
// Bits for the Flags field, not to be confused with the GID_ numbers for Id: the end is 4 here but
// 2 as GID_END.
constexpr uint32_t GF_BEGIN = 1;
constexpr uint32_t GF_INERTIA = 2;
constexpr uint32_t GF_END = 4;
struct TGestureInfo {
  uint32_t Size = sizeof(TGestureInfo);
  uint32_t Flags = 0;
  uint32_t Id = 0;
  HWND Target = 0;
  // 16 bits limit these to -32768 through 32767, less than the 32-bit coordinates of TPoint users
  // such as touch contacts.
  int16_t X = 0, Y = 0;  // screen coordinates
  uint32_t InstanceId = 0;
  uint32_t SequenceId = 0;
  uint64_t Arguments = 0;
  uint32_t ExtraArgs = 0;
};

}  // namespace kw
