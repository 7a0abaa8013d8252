// Small window-system services the windows and controls share: synthetic input, handing mouse
// drags between controls, pumping and dropping messages, locale texts, the timer resolution,
// GUID texts, the temporary folder and the toolkit's fonts. All run on the GUI thread unless
// a line says otherwise. The hint-style box and the wait cursor are the user questions of
// core/UserQuestions.
#pragma once

#include <cstdint>
#include <string>

#include "core/QuickRegIniFile.h"
#include "core/Stream.h"
#include "core/UserQuestions.h"
#include "gui/vcl/ShiftState.h"
#include "platform/WinTypes.h"

namespace kw {

class TControl;
class TCustomForm;
class TFont;
class TObject;

// With show set, a box with the text, caption "Debug" and the information icon.
void DebugMessage(const std::string& text, bool show);

// A new random GUID as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGUIDString();

// The run's private temporary folder, with a trailing "/".
std::string GetTempFolder();

// ---- fonts -------------------------------------------------------------------------------------

extern std::string UIFontName, UIFontName2, UIFontName3, UIFontName4;
extern std::string UIFontFile;  // the toolkit font's file name
extern char32_t MoreGlyph;      // U+22EF, or "-" where the UI font lacks it
// "Segoe UI" for the first two names when the screen has it; otherwise MoreGlyph becomes "-".
void ChooseUIFonts();

// ---- keyboard and mouse ------------------------------------------------------------------------

// Posts a key-down of the key, no flags, to the focus window (when there is one).
void PostKeyToFocus(uint32_t vk);
// One synthetic input call: mode above 0 presses Shift (flag 1), Alt (2), Ctrl (4) and then
// the key; mode below 2 releases the key and then Ctrl, Alt and Shift. So 0 releases only,
// 1 presses and releases, 2 presses only.
void SendKeyInput(uint32_t vk, uint32_t shiftFlags, int32_t mode);
// The shift state with its low byte replaced by the touch flag moved to bit 0.
TShiftState TouchAsShift(TShiftState shift);
// Hands a running drag over: the button's up message to `from` at (x, y) of its client area,
// then the down message to `to` at the same screen point. Buttons 0 left, 1 right, 2 middle,
// 3 and 4 the extra ones; the key flags carry the button, Ctrl and Shift.
void ForwardMouseDown(HWND from, HWND to, int32_t button, int32_t y, int32_t x, TShiftState shift);
// A mouse move at the cursor (client coordinates of the window), sent or posted.
void SendMouseMoveAtCursor(HWND wnd);
void PostMouseMoveAtCursor(HWND wnd);
bool IsLeftButtonUpPending(HWND wnd);
bool IsRightButtonUpPending(HWND wnd);
// Removes the first waiting message of the range for the window; a quit taken is posted again.
void DropPendingMessage(uint32_t first, uint32_t last, HWND wnd);
void FlushMouseMessages(HWND wnd);
void DropPendingMouseMove(HWND wnd);
// Sets the cursor where it is, so that a fresh mouse move comes.
void ResetCursorPos();
void SetDragStartPoint(int32_t x, int32_t y);
// Beyond the threshold from the start point on either axis; -1 means 8 pixels, another
// negative value the system's drag rectangle; 0 passes any move.
bool IsBeyondDragThreshold(int32_t x, int32_t y, int32_t threshold);
// The window holds the capture and the point is beyond the threshold.
bool IsDraggingControl(HWND control, int32_t x, int32_t y, int32_t threshold);

// ---- messages ----------------------------------------------------------------------------------

// Takes and dispatches up to count waiting paint messages.
void ProcessPaintMessages(int32_t count);
// Handles the waiting posted, sent, timer and paint messages one by one, no device input; key
// messages (256..265) among them are dropped. A quit met stays for the main loop.
void ProcessMessagesNoInput();
bool HasPendingMessage();
// Looks at the queue once without taking anything; answers whether a message waits.
bool PeekMessageOnce();

// ---- windows -----------------------------------------------------------------------------------

// For a visible window control: the redraw switch off, or on followed by a redraw of the
// window with the flags (RDW_*).
void SetRedrawOff(TControl* control);
void SetRedrawOn(TControl* control, uint32_t redrawFlags);
// Nested: the first begin switches redrawing off, the last end switches it on and redraws
// frame, children, background and content. The count is the control's own, not its Tag.
void BeginRedrawLock(TControl* control);
void EndRedrawLock(TControl* control);
// Locks the drawing of one window at a time (false when another holds the lock); unlocking
// acts only for that same window and then redraws it with frame, children, background and
// content.
bool LockWindowUpdateOnce(TControl* control);
void UnlockWindowUpdateOnce(TControl* control);
// An empty window region without redrawing: the window shows and takes nothing.
void HideWindowRegion(TControl* control);
// Removes the region with redrawing and updates the window.
void ClearWindowRegion(TControl* control);
// The system's minimize and maximize animation has no counterpart here: off, and switching
// it does nothing.
bool IsWindowAnimationOn();
void SetWindowAnimation(bool on);
bool ShowWindowNoAnimation(HWND wnd, int32_t showCommand);
// The main form minimized (stay-on-top windows made normal first), and restored (they come
// back).
void MinimizeApp();
void RestoreApp();
// A hidden form is shown; a visible one closed when it is active, or when closeTopLevel is
// set and it has no parent; otherwise focused.
void ShowCloseOrFocusForm(TCustomForm* form, bool closeTopLevel);
TCustomForm* ParentCustomForm(TControl* control);
bool ControlIsWithin(TControl* control, TControl* container);
// The font of a control, or of the control that owns a menu item's menu; null otherwise.
TFont* FontOfSender(TObject* sender);
// The primary monitor's work area, or the screen's size when it has none.
void GetWorkArea(TRect& r);
int32_t GetWorkAreaHeight();
int32_t ClampToSmallCoord(int32_t value);
// The open-dialog filter of the registered picture formats: "All (...)|...|Name (*.x)|*.x".
void GetGraphicFilter(std::string& text);
// The taskbar has no counterpart here: nothing happens and nothing is remembered.
void SetTaskbarAutoHide(int32_t mode);

// ---- system and text ---------------------------------------------------------------------------

// Version texts of a file; this system keeps none, so the text is always empty.
void GetVersionInfoString(const std::string& file, int32_t index, std::string& text);
// A text of the user's locale (LOCALE_* of platform/LocaleInfo.h); empty when unknown.
void GetLocaleString(uint32_t type, std::string& text);
// "Today" for today's date, else day and month in the order of the locale's short date.
void DateToShortText(TDateTime date, std::string& text);
// The word with its first letter lowered, unless its second letter is upper case; words of
// one letter stay.
void LowerFirstLetter(const std::string& word, std::string& text);
// Timer periods are no concern of this system: the request is only remembered.
void SetTimerResolution(int32_t ms);
int32_t RequestedTimerResolution();
void YieldThread();
// The threads of this process; -1 when they cannot be counted.
int32_t CountProcessThreads();

// ---- streams -----------------------------------------------------------------------------------

// A stream over memory it does not own.
using TReadMemoryStream = TReadOnlyMemoryStream;

// Load-time start and end of the unit.
void InitWinTools();
void DoneWinTools();

}  // namespace kw
