// The program's own popup menus. A TQuickPopupMenu is a platform popup menu whose Popup opens
// the toolkit's menu windows (QuickPopupMenuWindow) and runs a modal message loop on the GUI
// thread until the menu closes: keys walk the items, the mouse hovers submenus open after a
// delay, and the chosen item's Click runs after the loop through the popup list's command.
// At most one own menu is open in the process.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/base/QuickBtn.h"
#include "gui/vcl/Menus.h"
#include "platform/WinTypes.h"

namespace kw {

class TQuickPopupMenuWindow;
class TQuickTimer;
class TMenuItem;
class TQuickMenuProp;
class TFileDropSource;
class TDIB;

// How menu windows animate: 0 none, 1 layered windows drawn by the program, 2 composited.
extern int32_t LayeredAnimMode;
// 0 at an animation level of 0 or less; else 2 with desktop composition on, 0 with it off,
// 1 where the system has no composition at all.
void UpdateLayeredAnimMode();

using TQuickPopupOptions = uint32_t;
constexpr TQuickPopupOptions poHideGutter = 1u << 0, poHideSubArrows = 1u << 1, poMultiAlphaBlend = 1u << 2,
                             poSingleColumn = 1u << 3, poScrollOnMouseWheel = 1u << 4,
                             poClickAnyOutside = 1u << 5, poEatClicks = 1u << 6;

// Flags of ActivateItem.
constexpr uint32_t kActivateRight = 1, kActivateDouble = 2, kActivateTouch = 4, kActivatePen = 8;

// Which button picks items of a menu opened while a button is held. The left button: the
// release of the opening right press picks nothing until the pointer has moved well away
// (a context menu that opens under the pointer). The right button: once the pointer has moved
// onto an item, releasing the held right button there picks it.
enum class TTrackButton : uint8_t { tbLeftButton, tbRightButton };

using TOnOpenWindow = TEvent<TObject*, TQuickPopupMenuWindow*>;
using TOnSelectItem = TEvent<TObject*, TMenuItem*>;

class TQuickPopupMenu : public TPopupMenu {
 public:
  explicit TQuickPopupMenu(TComponent* owner);
  // Closes every window first.
  ~TQuickPopupMenu() override;

  TQuickPopupOptions Options = poMultiAlphaBlend | poScrollOnMouseWheel;
  TOnOpenWindow OnOpenWindow, OnCloseWindow;
  TOnSelectItem OnSelectItem;
  TPopupAlign PopupAlign = TPopupAlign::Popup_Normal;
  TTrackButton TrackButton = TTrackButton::tbLeftButton;

  void Popup(int32_t x, int32_t y) override;
  // Opens the menu near the screen point; item: its children are shown; component: becomes
  // the popup component. Returns after the menu has closed.
  void PopupAt(int32_t x, int32_t y, TMenuItem* item, TComponent* component);
  static void SetClickAnyOutside(TPopupMenu* menu, bool on);
  // A file drag of a draggable item, from the item's click handler: the source gets the
  // item's picture and the cursor's place in it; a failing drag answers 0. The picture is
  // freed afterwards.
  int32_t ExecuteDrag(TFileDropSource& source);
  bool Dragging() const { return fDragging; }

  // The loop's input handling (the controller and wheel steps hand keys here too).
  void HandleKey(const TMsg& msg);
  void HandleMouse(TMsg& msg);
  void ActivateItem(TMenuItem* item, bool byKeyboard, uint32_t flags);
  // No window: the root window (closing it closes the menu).
  void CloseWindow(TQuickPopupMenuWindow* window);
  void CloseWindowsAbove(TQuickPopupMenuWindow* window);
  void SetHotWindow(TQuickPopupMenuWindow* window);
  void ClearDragPoint();
  void StartItemDrag(TQuickPopupMenuWindow* window, TPoint screen);

  bool Running() const { return fRunning; }
  const std::vector<TQuickPopupMenuWindow*>& Windows() const { return fWindows; }
  TQuickPopupMenuWindow* HotWindow() const { return fHotWindow; }
  TQuickPopupMenuWindow* TopWindow() const { return fWindows.empty() ? nullptr : fWindows.back(); }
  TMenuItem* PendingItem() const { return fPendingItem; }
  TQuickPopupMenuWindow* WindowOf(TMenuItem* item) const;
  bool IsMenuWindow(HWND wnd) const;

 protected:
  void DoPopup(TObject* sender) override;

 private:
  std::vector<TQuickPopupMenuWindow*> fWindows;
  TQuickPopupMenuWindow* fHotWindow = nullptr;
  TMenuItem* fRootItem = nullptr;
  int32_t fButtonState = 0;
  TQuickTimer* fDelayTimer = nullptr;
  TMenuItem* fPendingItem = nullptr;
  bool fRunning = false;
  TPoint fOpenPoint;
  bool fIgnoreRelease = false;
  bool fDragging = false;
  std::unique_ptr<TDIB> fDragImage;
  TPoint fDragHotspot;
  bool fDestroying = false;
  // The open loop's flag: cleared when the menu is freed from inside its own loop (its owner
  // closed), so the loop and PopupAt stop touching it.
  bool* fLoopAlive = nullptr;

  TQuickPopupMenuWindow* OpenWindow(TMenuItem* item, int32_t x, int32_t level, int32_t y);
  // False when the menu was freed inside the loop.
  bool RunLoop();
  void CloseAll() { CloseWindow(nullptr); }
  void StartDelay(TMenuItem* item);
  void StopDelay();
  void DelayTimerFired(TObject* sender);
  void StepSelection(TQuickPopupMenuWindow* top, uint32_t key);
  void MoveColumn(TQuickPopupMenuWindow* top, int32_t direction, const TMsg& msg);
  void SearchAccelerator(TQuickPopupMenuWindow* top, char32_t c);
  TQuickPopupMenuWindow* WindowAtScreen(TPoint p) const;
  void PassClickOn(const TMsg& msg, TPoint screen);
  void PostItemCommand(TMenuItem* item);
  void FlashItem(TMenuItem* item);
  void EndWithLastWindow(TQuickPopupMenuWindow* last);
  void UpdateAlphas();
  void HelpForTop();
};

// The open own popup menu and whether there is one.
TQuickPopupMenu* GetOpenQuickPopup();
bool IsQuickPopupOpen();
// Closes the open own popup menu; true when one was open.
bool CloseOpenQuickPopup();
// When the open menu has poClickAnyOutside: closes it and answers true.
bool CloseQuickPopupIfAnyOutside();
// Registers the menu bar whose window takes part in an open menu (no control: none).
void SetPopupMenuBar(TControl* control);
// A hardware controller's command to the open menu; 1 for a command of the mapping, else 0.
int32_t QuickPopupControllerCommand(int32_t command, int32_t value);
// One Up (steps < 1) or Down press to the menu, then the cursor onto the highlighted item.
void MenuWheelStep(TQuickPopupMenuWindow* window, int32_t steps);
// Maps '0'..'9', 'A'..'Z' and the keypad digits to a character; 0 for other keys.
char32_t KeyToAccelChar(uint32_t key);

// The window being laid out or drawn.
extern TQuickPopupMenuWindow* CurrentMenuWindow;
extern int32_t MenuSubmenuDelay;  // ms
extern int32_t MenuFlashTime;     // ms
extern TRect ScreenEdgeMargins;   // left, top, right, bottom
// Load-time start and end of the menus: the default look, the edge margins and the mode.
void InitQuickPopupMenus();
void DoneQuickPopupMenus();
// The display backend changed (start-up installed the display's): whether menus fade, and
// the default look's opacity with it.
void DisplayChangedForQuickPopups();

}  // namespace kw
