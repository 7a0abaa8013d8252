// Touch input: one program-wide engine turns the touch messages of registered windows into
// contacts, each bound to the control under the finger that handles touch itself, and hands
// every control its changed contacts in one batch per touch frame. Also the digitizer the
// screen reports and the input device type (mouse, pencil or touch) the cursors and menus follow.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "gui/vcl/Control.h"

namespace kw {

class TWinControl;

extern int32_t InputDeviceType;  // 0 mouse, 1 pencil, 2 multi-touch monitor
extern int32_t DigitizerKind;    // 0 none, 1 pen or tablet, 2 touch
extern int32_t MaxTouches;

// Stores a changed type and rebuilds the cursors unless flag bit 0 is set; the popup menu
// defaults are refreshed when they exist.
void SetInputDeviceType(int32_t type, uint32_t flags);
bool TouchAvailable();

// Contact flags beyond the system's touch flags.
constexpr uint32_t tcWatched = 1u << 29, tcDelivered = 1u << 30, tcUnchanged = 1u << 31;

struct TTouchContact {
  TControl* Control = nullptr;
  float StartX = 0, StartY = 0;
  uint32_t DownTime = 0, StillTime = 0;
  uint32_t Id = 0;
  uint32_t Time = 0;
  uint32_t Flags = 0;
  float X = 0, Y = 0;  // client coordinates of the control, with the sub-pixel fraction
  float Width = -1, Height = -1;
  int32_t User[4] = {-1, -1, -1, -1};
};

// EnableTouch flags.
constexpr uint32_t etOn = 0x1, etNoPressAndHold = 0x2, etForceTouchUI = 0x4, etChildren = 0x10, etAllLevels = 0x20;
// The tablet options EnableTouch remembers in a control's touch settings.
constexpr uint32_t toPressAndHold = 0x1, toTouchUIForce = 0x2;
// The message that asks a control whether it refuses touch (non-zero: it does).
constexpr uint32_t CM_REFUSETOUCH = 1613;

class TTouchEngine : public TComponent {
 public:
  explicit TTouchEngine(TComponent* owner) : TComponent(owner) {}
  ~TTouchEngine() override;
  TWinControl* CurrentControl = nullptr;
  std::vector<TTouchContact> Contacts;
  int32_t GroupStart = 0, GroupCount = 0;

  void EnableTouch(TControl* control, uint32_t flags);
  bool HandlesTouch(const TControl* control) const { return fMarked.count(control) > 0; }
  // One WM_TOUCH of a window control (WParam: the input count, LParam: the input handle).
  void TouchMessage(TWinControl* control, TMessage& message);
  // The contact at index within the group being delivered; null outside it.
  TTouchContact* GetTouchContact(int32_t index);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::set<const TControl*> fMarked;
  std::set<TControl*> fWatched;
  void Deliver();
  void Watch(TControl* control);
  void UnwatchIfUnused(TControl* control);
};

extern TTouchEngine* TouchEngine;
// Load-time start and end: the digitizer from the screen, then the engine.
void InitTouch();
void DoneTouch();
void EnableControlTouch(TControl* control, uint32_t flags);

bool TouchContactWatched(const TTouchContact& c);
bool TouchContactIsDown(const TTouchContact& c);
bool TouchContactIsUp(const TTouchContact& c);
void TouchContactResetStart(TTouchContact& c);
// A finger that stays within 2 pixels for its first 150 ms keeps its still time current.
void TouchContactTrackTap(TTouchContact& c);
// The angle of a quick stroke ending in an up, else -1.
float TouchContactFlickAngle(const TTouchContact& c);
// The distance from the start in 96-PPI units; false unless moving, down or up.
bool TouchContactOffset(const TTouchContact& c, float& dx, float& dy);
bool TouchContactOffsetAndSize(const TTouchContact& c, float& dx, float& dy, float& size);

}  // namespace kw
