/*
 * Runs the one dock drag that can be under way and the docking calls that drags and program code
 * share. BeginDockDrag arms gDockDrag, DockDragMouseMessage moves it, and DockDragEnd drops,
 * floats or cancels. The drag object is created once the drag really starts, so an armed drag may
 * have none yet. Docking keeps two records in step: the client's fHostDockSite and the site's
 * fDockClients. The lists and the drag state hold plain pointers, so DockControlDestroyed has to
 * be called before a control's memory goes.
 */
#include "gui/vcl/DragDockObject.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gui/vcl/WinControl.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {

// Registration order matters, since FindDockSiteAt searches from the back. The list does not own
// the sites.
std::vector<TWinControl*> gDockSites;

struct TDockDragState {
  TDragDockObject* Object = nullptr;
  TControl* Control = nullptr;
  // False while the button is down but the mouse has not moved far enough to count as a drag.
  bool Started = false;
  TPoint Start;
  TPoint Grab;
};
TDockDragState gDockDrag;

TPoint DockCursor() {
  TPoint p;
  GetCursorPos(p);
  return p;
}

bool DockInside(const TControl* control, const TControl* maybeChild) {
  // The walk starts at maybeChild itself, so a control counts as inside itself.
  for (const TControl* c = maybeChild; c; c = c->Parent())
    if (c == control) return true;
  return false;
}

// The showing dock site under the screen point that takes the control; the last registered
// (the most recent window) first.
TWinControl* FindDockSiteAt(TControl* control, TPoint screen, TRect& influence) {
  for (auto it = gDockSites.rbegin(); it != gDockSites.rend(); ++it) {
    TWinControl* site = *it;
    // A control must not dock into itself or into something it contains, which would make a loop
    // of parents.
    if (!site->Showing() || DockInside(control, site)) continue;
    const TPoint o = site->ClientToScreen({0, 0});
    const TRect r{o.X, o.Y, o.X + site->Width(), o.Y + site->Height()};
    if (screen.X < r.Left || screen.X >= r.Right || screen.Y < r.Top || screen.Y >= r.Bottom) continue;
    // The site may refuse here, or replace the rectangle with the one the client would take.
    if (!site->GetSiteInfo(control, influence, screen)) continue;
    bool accept = true;
    if (site->OnDockOver) {
      const TPoint p = site->ScreenToClient(screen);
      site->OnDockOver(site, DockDragObject(), p.X, p.Y, accept);
    }
    if (accept) return site;
  }
  return nullptr;
}

// The site a client leaves may keep it.
bool DockMayLeave(TControl* client, TWinControl* newSite) {
  TWinControl* old = client->HostDockSite();
  bool allow = true;
  // The event is raised just for a change of host: a control without one, or a move within the
  // same site, is allowed unasked.
  if (old && old != newSite && old->OnUnDock) old->OnUnDock(old, client, newSite, allow);
  return allow;
}

void DockDragMove(TPoint screen) {
  TDockDragState& d = gDockDrag;
  if (!d.Started) {
    // Both distances must be under the threshold to keep waiting: a move of 4 by 4 is still a
    // click, 5 by 0 starts the drag.
    if (std::abs(screen.X - d.Start.X) < kDockDragThreshold && std::abs(screen.Y - d.Start.Y) < kDockDragThreshold) return;
    d.Started = true;
  }
  if (!d.Object) {
    TDragDockObject* object = nullptr;
    // DoStartDock may hand over an object of its own; either way the drag owns it and deletes it
    // at the end.
    d.Control->DoStartDock(object);
    d.Object = object ? object : new TDragDockObject(d.Control);
    d.Object->Grab = d.Grab;
  }
  TDragDockObject& o = *d.Object;
  o.DragPos = screen;
  // With the mouse at 300, 200 and a grab point of 10, 5, an 80 by 20 control starts out with the
  // rectangle 290, 195 to 370, 215, before a site or AdjustDockRect changes it.
  TRect influence{screen.X - d.Grab.X, screen.Y - d.Grab.Y, screen.X - d.Grab.X + d.Control->Width(),
                  screen.Y - d.Grab.Y + d.Control->Height()};
  o.DockRect = influence;
  o.DragTarget = FindDockSiteAt(d.Control, screen, o.DockRect);
  o.AdjustDockRect(o.DockRect);
  o.DrawDragDockImage();
}

void DockDragEnd(bool drop) {
  // Copied and cleared first: releasing the capture or running a drop handler can lead back into
  // this code, which must then find no drag to end a second time.
  TDockDragState d = gDockDrag;
  gDockDrag = {};
  d.Control->SetMouseCapture(false);
  // Without an object the drag had not started, so there is nothing to erase, drop or report.
  if (!d.Object) return;
  d.Object->EraseDragDockImage();
  TWinControl* target = nullptr;
  TPoint at;
  if (drop) {
    if ((target = d.Object->DragTarget)) {
      at = target->ScreenToClient({d.Object->DockRect.Left, d.Object->DockRect.Top});
      target->DockDrop(*d.Object, at.X, at.Y);
    } else {
      d.Control->ManualFloat(d.Object->DockRect);
    }
  }
  // Deleted after the drop, whose handlers receive a pointer to it. DoEndDock gets a null target
  // when the drag was cancelled or went to ManualFloat.
  delete d.Object;
  d.Control->DoEndDock(target, at.X, at.Y);
}

}  // namespace

TDragDockObject::TDragDockObject(TControl* control) : Control(control) {}
TDragDockObject::~TDragDockObject() = default;
void TDragDockObject::AdjustDockRect(TRect&) {}

TDragDockObject* DockDragObject() { return gDockDrag.Object; }

void CancelDockDrag() {
  if (gDockDrag.Control) DockDragEnd(false);
}

bool DockDragMouseMessage(TControl* control, TMessage& m) {
  if (!gDockDrag.Control || control != gDockDrag.Control) return false;
  switch (m.Msg) {
    case WM_MOUSEMOVE: DockDragMove(DockCursor()); return true;
    case WM_LBUTTONUP:
      // One last move, so that target and rectangle belong to the point of release.
      DockDragMove(DockCursor());
      DockDragEnd(true);
      return true;
    case WM_RBUTTONDOWN: CancelDockDrag(); return true;
    default: return false;
  }
}

void DockControlDestroyed(TControl* control) {
  // The dragged control itself is going: the drag is forgotten without a drop and without calling
  // back into the control.
  if (gDockDrag.Control == control) {
    delete gDockDrag.Object;
    gDockDrag = {};
  } else if (gDockDrag.Object && gDockDrag.Object->DragTarget == control) {
    // The drag goes on without a site; released before the next move, it would try to float the
    // control.
    gDockDrag.Object->DragTarget = nullptr;
  }
  for (auto it = gDockSites.begin(); it != gDockSites.end();)
    it = static_cast<TControl*>(*it) == control ? gDockSites.erase(it) : it + 1;
  // Takes the control off its host's client list, which would otherwise keep a dead pointer.
  if (TWinControl* host = control->HostDockSite()) host->DoRemoveDockClient(control);
}

// ---- TControl ----------------------------------------------------------------------------------

void TControl::BeginDockDrag(bool immediate) { BeginDockDrag(immediate, ScreenToClient(DockCursor())); }

void TControl::BeginDockDrag(bool immediate, TPoint grab) {
  if (DragKind != TDragKind::dkDock || gDockDrag.Control) return;
  gDockDrag.Control = this;
  gDockDrag.Start = DockCursor();
  gDockDrag.Grab = grab;
  SetMouseCapture(true);
  if (immediate) {
    // An immediate drag skips the threshold and gets its object within this call, even if the
    // mouse stays still.
    gDockDrag.Started = true;
    DockDragMove(gDockDrag.Start);
  }
}

void TControl::DoStartDock(TDragDockObject*&) {}
void TControl::DoEndDock(TWinControl*, int32_t, int32_t) {}

bool TControl::ManualDock(TWinControl* site, TPoint clientPoint) {
  TRect influence;
  if (!site || !site->GetSiteInfo(this, influence, site->ClientToScreen(clientPoint))) return false;
  TDragDockObject source(this);
  source.DockRect = {clientPoint.X, clientPoint.Y, clientPoint.X + Width(), clientPoint.Y + Height()};
  site->DockDrop(source, clientPoint.X, clientPoint.Y);
  // DockDrop returns nothing and OnUnDock may have refused the move, so the host pointer tells
  // whether it worked.
  return fHostDockSite == site;
}

bool TControl::ManualFloat(const TRect& screenRect) {
  if (!FloatingDockSiteClass || !DockMayLeave(this, nullptr)) return false;
  TWinControl* host = FloatingDockSiteClass(this);
  // Without a floating host the control stays docked where it was, because the old host has not
  // been touched yet.
  if (!host) return false;
  // The old host lets go first; DoAddDockClient just overwrites fHostDockSite and would leave the
  // control on both lists.
  if (TWinControl* old = fHostDockSite) old->DoRemoveDockClient(this);
  host->SetBounds(screenRect.Left, screenRect.Top, screenRect.Width(), screenRect.Height());
  host->DoAddDockClient(this, screenRect);
  fFloating = true;
  return true;
}

// ---- TWinControl -------------------------------------------------------------------------------

void TWinControl::SetDockSite(bool on) {
  if (on == fDockSite) return;
  fDockSite = on;
  if (on) gDockSites.push_back(this);
  else std::erase(gDockSites, this);
}

bool TWinControl::GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos) {
  bool canDock = fDockSite;
  if (canDock && OnGetSiteInfo) OnGetSiteInfo(this, client, influenceRect, mousePos, canDock);
  return canDock;
}


void TWinControl::DockDrop(TDragDockObject& source, int32_t x, int32_t y) {
  TControl* c = source.Control;
  if (!DockMayLeave(c, this)) return;
  if (TWinControl* old = c->fHostDockSite; old && old != this) old->DoRemoveDockClient(c);
  c->fFloating = false;
  DoAddDockClient(c, {x, y, x + c->Width(), y + c->Height()});
  if (OnDockDrop) OnDockDrop(this, &source, x, y);
}

void TWinControl::DoAddDockClient(TControl* client, const TRect& rect) {
  client->fHostDockSite = this;
  if (std::find(fDockClients.begin(), fDockClients.end(), client) == fDockClients.end()) fDockClients.push_back(client);
  client->SetParent(this);
  // Only the corner of the rectangle is used; the client keeps its own size.
  client->SetBounds(rect.Left, rect.Top, client->Width(), client->Height());
}

void TWinControl::DoRemoveDockClient(TControl* client) {
  std::erase(fDockClients, client);
  // The client may already belong to another site, whose claim must stand.
  if (client->fHostDockSite == this) client->fHostDockSite = nullptr;
}

}  // namespace kw
