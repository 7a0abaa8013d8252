/*
 * Turns touch messages into a list of contacts that lasts between messages and hands them to
 * controls in groups. EnableTouch marks the controls that take touch and registers their windows;
 * TouchMessage then updates Contacts from each message, and Deliver calls the handlers, which read
 * their group through GetTouchContact while the call lasts. Controls the engine points at are
 * watched through free notifications, so a freed control is taken out of the marks and contacts.
 * The functions at the end judge a single contact by its start fields, which are filled on a down,
 * so a handler has to track the down before it asks for offsets or flicks.
 */
#include "gui/base/TouchInput.h"

#include <algorithm>
#include <cmath>

#include "core/VectorTypes.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/GlyphCursors.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickMenuProp.h"
#include "platform/WinClock.h"
#include "platform/WinInput.h"
#include "platform/WinScreen.h"

namespace kw {

int32_t InputDeviceType = 0;
int32_t DigitizerKind = 0;
int32_t MaxTouches = 0;
TTouchEngine* TouchEngine = nullptr;

namespace {

constexpr uint32_t kNidIntegratedTouch = 0x1, kNidExternalTouch = 0x2, kNidIntegratedPen = 0x4,
                   kNidExternalPen = 0x8, kNidReady = 0x80;
constexpr uint32_t kTouchWantPalm = 0x2;
constexpr uint32_t kTouchSizeGiven = 0x4;  // the input's mask: the contact size is given
constexpr uint32_t kInRange = 0x8;
constexpr uint32_t kMoveDownUp = TOUCHEVENTF_MOVE | TOUCHEVENTF_DOWN | TOUCHEVENTF_UP;

// The deepest control at a client point of a window control that handles touch itself.
TControl* TouchTargetAt(TTouchEngine& engine, TWinControl* window, TPoint client) {
  // The walk goes up from the deepest control to the first marked one and stops at the window, so
  // null means that not even the window takes touch.
  TControl* c = window->ControlAtPos(client, false, true, true);
  while (c && c != window && !engine.HandlesTouch(c)) c = c->Parent();
  if (!c) c = window;
  return engine.HandlesTouch(c) ? c : nullptr;
}

void CallHandler(TControl* control, int32_t count) {
  if (auto* g = dynamic_cast<TQuickGraphicControl*>(control)) g->DoTouch(count);
  else if (auto* w = dynamic_cast<TQuickWinControl*>(control)) w->DoTouch(count);
}

}  // namespace

void SetInputDeviceType(int32_t type, uint32_t flags) {
  if (type == InputDeviceType) return;
  InputDeviceType = type;
  if (!(flags & 1)) CreateToolkitCursors();
  if (DefaultQuickMenuProp) DefaultQuickMenuProp->SetDefaults();
}

bool TouchAvailable() { return DigitizerKind != 0; }

void InitTouch() {
  // The screen tells whether a digitizer is there; the X display reports none.
  const uint32_t d = uint32_t(GetSystemMetrics(SM_DIGITIZER));
  DigitizerKind = 0;
  if (d & kNidReady) {
    // Touch wins over a pen when the screen reports both.
    if (d & (kNidIntegratedTouch | kNidExternalTouch)) DigitizerKind = 2;
    else if (d & (kNidIntegratedPen | kNidExternalPen)) DigitizerKind = 1;
  }
  MaxTouches = GetSystemMetrics(SM_MAXIMUMTOUCHES);
  // A touch screen counts for at least two fingers, even when the reported maximum is 0 or 1.
  if (DigitizerKind == 2) MaxTouches = std::max(MaxTouches, 2);
  // The engine is made even without a digitizer; EnableTouch then returns before it marks
  // anything.
  if (!TouchEngine) TouchEngine = new TTouchEngine(nullptr);
}

void DoneTouch() {
  delete TouchEngine;
  TouchEngine = nullptr;
}

void EnableControlTouch(TControl* control, uint32_t flags) {
  if (TouchEngine) TouchEngine->EnableTouch(control, flags);
}

TTouchEngine::~TTouchEngine() {
  Destroying();
  // The watched controls can outlive the engine and must not notify it once it is gone.
  for (TControl* c : fWatched) c->RemoveFreeNotification(this);
}

// The set allows one registration per control, so a single RemoveFreeNotification undoes it.
void TTouchEngine::Watch(TControl* control) {
  if (!control || fWatched.count(control)) return;
  fWatched.insert(control);
  control->FreeNotification(this);
}

// A control stays watched while it is the current one, is marked, or still has a contact.
void TTouchEngine::UnwatchIfUnused(TControl* control) {
  if (!control || control == CurrentControl || fMarked.count(control)) return;
  for (const TTouchContact& c : Contacts)
    if (c.Control == control) return;
  if (fWatched.erase(control)) control->RemoveFreeNotification(this);
}

void TTouchEngine::EnableTouch(TControl* control, uint32_t flags) {
  if (!TouchAvailable() || !control) return;
  // A control is marked only when etOn is given and it answers 0 to CM_REFUSETOUCH; a refusal
  // takes the same path as switching touch off.
  const bool mark = (flags & etOn) && control->Perform(CM_REFUSETOUCH, 0, 0) == 0;
  auto* window = dynamic_cast<TWinControl*>(control);
  std::vector<TControl*> marked{control};
  // A control without a window of its own gets its touches through the parent, so the parent is
  // marked with it.
  if (!window && control->Parent()) marked.push_back(control->Parent());
  for (TControl* c : marked) {
    if (mark) {
      fMarked.insert(c);
      Watch(c);
    } else {
      fMarked.erase(c);
    }
  }
  TWinControl* host = window ? window : control->Parent();
  if (!mark) {
    if (window && window->HandleAllocated()) UnregisterTouchWindow(window->Handle());
    if (control == CurrentControl) {
      Contacts.clear();
      CurrentControl = nullptr;
    }
  } else if (host && host->HandleAllocated()) {
    RegisterTouchWindow(host->Handle(), kTouchWantPalm);
  }
  // Remembered for the control; the system's press-and-hold feedback has no counterpart here.
  control->Touch.TabletOptions = (flags & etNoPressAndHold ? 0 : toPressAndHold) | (flags & etForceTouchUI ? toTouchUIForce : 0);
  // etChildren is stripped for the next level while etAllLevels passes on: 0x11 reaches the direct
  // children as 0x01 and ends there, 0x21 goes down the whole tree.
  if ((flags & (etChildren | etAllLevels)) && window)
    for (int32_t i = 0; i < window->ControlCount(); ++i) EnableTouch(window->Controls(i), flags & ~etChildren);
}

void TTouchEngine::TouchMessage(TWinControl* control, TMessage& m) {
  const HTOUCHINPUT handle = HTOUCHINPUT(m.LParam);
  try {
    if (control != CurrentControl) {
      TWinControl* old = CurrentControl;
      CurrentControl = control;
      // The new control is watched before the old one is let go; the old one stays watched if a
      // contact or a mark still needs it.
      Watch(control);
      UnwatchIfUnused(old);
    }
    std::vector<TTouchInput> inputs(m.WParam);
    if (!inputs.empty() && GetTouchInputInfo(handle, uint32_t(inputs.size()), inputs.data(), sizeof(TTouchInput))) {
      std::set<uint32_t> inFrame;
      for (const TTouchInput& in : inputs) {
        // An id coming again ends the frame: its earlier input is delivered first.
        if (inFrame.count(in.Id)) {
          Deliver();
          inFrame.clear();
        }
        inFrame.insert(in.Id);
        // Positions come in hundredths of a pixel: 12345 is 123.45, which rounds to pixel 123 for
        // the hit test.
        const float sx = float(in.X) * 0.01f, sy = float(in.Y) * 0.01f;
        const TPoint screen{int32_t(std::nearbyint(sx)), int32_t(std::nearbyint(sy))};
        auto it = std::find_if(Contacts.begin(), Contacts.end(), [&](const TTouchContact& c) { return c.Id == in.Id; });
        TControl* target = it != Contacts.end() ? it->Control : nullptr;
        const bool hover = !(in.Flags & kMoveDownUp) && (in.Flags & kInRange);
        // Only a down or a hover looks up the target; moves and ups stay with the control the
        // finger went down on, even outside its bounds.
        if ((in.Flags & TOUCHEVENTF_DOWN) || hover) {
          target = TouchTargetAt(*this, control, control->ScreenToClient(screen));
          if (in.Flags & TOUCHEVENTF_DOWN) Watch(target);
        }
        if (it == Contacts.end()) {
          // An unknown id that is neither a down nor over a control that takes touch is dropped.
          if (!target && !(in.Flags & TOUCHEVENTF_DOWN)) continue;
          // A new contact goes right behind the last one of the same control, because Deliver
          // takes only neighbours as one group.
          auto at = Contacts.end();
          for (auto k = Contacts.begin(); k != Contacts.end(); ++k)
            if (k->Control == target) at = k + 1;
          TTouchContact fresh;
          fresh.Id = in.Id;
          fresh.Flags = tcWatched;
          it = Contacts.insert(at, fresh);
        }
        TTouchContact& c = *it;
        c.Control = target;
        c.Time = in.Time ? in.Time : GetTickCount();
        float x = sx, y = sy;
        if (target) {
          const TPoint client = target->ScreenToClient(screen);
          // The fraction lost by rounding is added back, so client pixel 23 becomes 23.45 for a
          // screen position of 123.45.
          x = float(client.X) + (sx - float(screen.X));
          y = float(client.Y) + (sy - float(screen.Y));
        }
        const float w = (in.Mask & kTouchSizeGiven) ? float(in.CxContact) * 0.01f : -1;
        const float h = (in.Mask & kTouchSizeGiven) ? float(in.CyContact) * 0.01f : -1;
        // Deliver turns a delivered down into a move, so a finger that then rests compares as
        // unchanged here.
        const bool same = (c.Flags & 0x1F) == (in.Flags & 0x1F) && c.X == x && c.Y == y && c.Width == w && c.Height == h;
        c.X = x, c.Y = y, c.Width = w, c.Height = h;
        // The mask keeps the input's bits out of the three tc flags; watched and delivered carry
        // over from the contact, unchanged is set anew.
        c.Flags = (in.Flags & 0x1FFFFFFF) | (c.Flags & (tcWatched | tcDelivered)) | (same ? tcUnchanged : 0);
      }
      Deliver();
    }
  } catch (...) {
    // A fault in a control's handler ends this message only.
  }
  // Reached after a failed query or a handler's exception too, so the input handle is closed in
  // those cases as well.
  CloseTouchInputHandle(handle);
}

// Works in two passes: the first calls the handler for each run of neighbouring contacts with the
// same control, the second removes ended contacts and prepares the rest for the next frame.
void TTouchEngine::Deliver() {
  for (size_t i = 0; i < Contacts.size();) {
    size_t j = i + 1;
    while (j < Contacts.size() && Contacts[j].Control == Contacts[i].Control) ++j;
    // One changed contact is enough to deliver the whole group, resting fingers included.
    bool changed = false;
    for (size_t k = i; k < j; ++k) changed |= !(Contacts[k].Flags & tcUnchanged);
    if (changed && Contacts[i].Control) {
      GroupStart = int32_t(i);
      GroupCount = int32_t(j - i);
      CallHandler(Contacts[i].Control, GroupCount);
      // With the count at zero GetTouchContact answers null between calls.
      GroupCount = 0;
    }
    i = j;
  }
  // Going backwards keeps the indices still to visit valid when a contact is erased.
  for (size_t i = Contacts.size(); i-- > 0;) {
    TTouchContact& c = Contacts[i];
    const bool hover = !(c.Flags & kMoveDownUp);
    if (!c.Control || (c.Flags & TOUCHEVENTF_UP) || hover) {
      TControl* control = c.Control;
      Contacts.erase(Contacts.begin() + ptrdiff_t(i));
      // Must follow the erase, since UnwatchIfUnused searches Contacts for the control.
      UnwatchIfUnused(control);
      continue;
    }
    c.Flags |= tcDelivered;
    // A down is seen once; from the next frame on the same finger counts as moving.
    if (c.Flags & TOUCHEVENTF_DOWN) c.Flags = (c.Flags & ~TOUCHEVENTF_DOWN) | TOUCHEVENTF_MOVE;
  }
}

TTouchContact* TTouchEngine::GetTouchContact(int32_t index) {
  if (index < 0 || index >= GroupCount) return nullptr;
  // The pointer goes into the vector, so it must not be kept past the handler's call.
  return &Contacts[size_t(GroupStart + index)];
}

void TTouchEngine::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // The component may be past its control part already: compared as a component only.
  if (component == static_cast<TComponent*>(CurrentControl)) CurrentControl = nullptr;
  // The contacts stay in the list without a control, so Deliver's indices hold when a handler
  // frees a control; its second pass then drops them.
  for (TTouchContact& c : Contacts)
    if (static_cast<TComponent*>(c.Control) == component) c.Control = nullptr;
  std::erase_if(fMarked, [&](const TControl* c) { return static_cast<const TComponent*>(c) == component; });
  std::erase_if(fWatched, [&](TControl* c) { return static_cast<TComponent*>(c) == component; });
}

bool TouchContactWatched(const TTouchContact& c) { return c.Flags & tcWatched; }
bool TouchContactIsDown(const TTouchContact& c) { return c.Flags & TOUCHEVENTF_DOWN; }
bool TouchContactIsUp(const TTouchContact& c) { return c.Flags & TOUCHEVENTF_UP; }

void TouchContactResetStart(TTouchContact& c) {
  if (!TouchContactIsDown(c)) return;
  c.StartX = c.X, c.StartY = c.Y;
  c.DownTime = c.StillTime = c.Time;
}

void TouchContactTrackTap(TTouchContact& c) {
  if (TouchContactIsDown(c)) {
    TouchContactResetStart(c);
    return;
  }
  // A down at 1000 with the finger still in place at 1120 gives a still time of 1120; a move out
  // of the 2 pixels at 1130 leaves it there. The unsigned difference survives a wrap of the tick
  // count.
  if (std::fabs(c.X - c.StartX) <= 2 && std::fabs(c.Y - c.StartY) <= 2 && c.Time - c.DownTime <= 150) c.StillTime = c.Time;
}

float TouchContactFlickAngle(const TTouchContact& c) {
  if (!TouchContactIsUp(c)) return -1;
  const int32_t dt = int32_t(c.Time - c.StillTime);
  // The stroke must take from 1 to 175 ms, counted from the still time, so a short rest before it
  // does not slow it down.
  if (dt <= 0 || dt >= 176) return -1;
  const float dx = c.X - c.StartX, dy = c.Y - c.StartY;
  const float distance = std::hypot(dx, dy);
  const TDispMetrics& m = *MainDispMetrics;
  if (distance < float(m.TrueScaleInt(12))) return -1;
  // The speed limit is 0.25 pixels per ms at scale 1: 50 pixels in 100 ms pass with 0.5, 20 pixels
  // in 100 ms fail with 0.2.
  if (distance / (float(dt) * m.TrueScale) < 0.25f) return -1;
  return PointAngle(dx, dy);
}

bool TouchContactOffset(const TTouchContact& c, float& dx, float& dy) {
  if (!(c.Flags & kMoveDownUp)) return false;
  dx = (c.X - c.StartX) / MainDispMetrics->TrueScale;
  dy = (c.Y - c.StartY) / MainDispMetrics->TrueScale;
  return true;
}

bool TouchContactOffsetAndSize(const TTouchContact& c, float& dx, float& dy, float& size) {
  if (!TouchContactOffset(c, dx, dy)) return false;
  const float s = std::max(c.Width, c.Height);
  // The size stays in pixels, unlike the offsets, and is 0 when the input gave none.
  size = s > 0 ? s : 0;
  return true;
}

}  // namespace kw
