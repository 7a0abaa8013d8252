/*
 * Draws windows into pixel buffers held by their root windows and tells the backend which parts
 * changed. Invalidation collects a region per window and wakes the owning thread; WM_PAINT then
 * leads to BeginPaint, which turns that region into the clip of a device context. Drawing goes
 * through the context into the root's Pixels, and releasing the context copies the clipped area to
 * Shown and reports it. Windows and contexts share one lock, State().Lock: helpers ending in L
 * leave taking it to their caller, and messages are sent only after it is released, since handlers
 * call back into these functions.
 */
#include "platform/WinPaint.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/WinHeadless.h"
#include "platform/WinInternal.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

using namespace win;

namespace {

// Read without the window lock, so users load it once into a local and test that copy; a change in
// between cannot turn a checked pointer into null. It is not owned here.
std::atomic<TWinBackend*> gBackend{nullptr};

// The part of a context that SaveDC stacks and RestoreDC puts back. Clip is kept in buffer
// coordinates, so moving Origin does not move the clip.
struct TDCState {
  TPoint Origin;  // the context's (0, 0) in the root's buffer
  TRegion Clip;   // root buffer coordinates
  uint32_t BkColor = 0xFFFFFF;
};

// Derives from TDCState so that the saved part can be copied out and assigned back as a slice; the
// window, the root and Base are not touched by a restore.
struct TDCData : TDCState {
  HWND Wnd = 0;
  HWND Root = 0;
  TPoint Base;  // the origin the context was made with
  std::vector<TDCState> Saved;
};

// Guarded by State().Lock. Next only moves forward, so a released handle is not soon given to
// another context and a late use of it finds nothing.
struct TDCTable {
  std::unordered_map<HDC, TDCData> Contexts;
  HDC Next = 0x70000;
};

TDCTable& DCs() {
  // Allocated once and never deleted, so the table can still be used while static objects are
  // destroyed at exit.
  static TDCTable* t = new TDCTable;
  return *t;
}

TRect Offset(TRect r, int32_t dx, int32_t dy) { return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }

TPoint RootOriginL(const TWindow* w) {
  const TRect r = ScreenRectL(RootL(const_cast<TWindow*>(w)));
  return {r.Left, r.Top};
}

// A window's rectangle (client or whole) in its root's buffer coordinates.
TRect InRootL(const TWindow* w, bool client) {
  const TPoint ro = RootOriginL(w);
  if (client) {
    const TPoint o = ClientOriginL(w);
    return {o.X - ro.X, o.Y - ro.Y, o.X - ro.X + w->Client.Width(), o.Y - ro.Y + w->Client.Height()};
  }
  return Offset(ScreenRectL(w), -ro.X, -ro.Y);
}

// Shape is relative to the window's whole rectangle, so a copy is shifted into root coordinates
// and the window's own region stays as it was. Without a shape nothing is cut.
void IntersectShapeL(TRegion& region, const TWindow* w) {
  if (!w->Shape) return;
  TRegion shape = *w->Shape;
  const TRect r = InRootL(w, false);
  shape.Offset(r.Left, r.Top);
  region.Intersect(region, shape);
}

// What of a window shows in its root's buffer: inside every parent's client area and shape,
// minus clipped siblings above it and, with WS_CLIPCHILDREN, its own children.
TRegion VisibleRegionL(const TWindow* w, bool client) {
  TRegion region(InRootL(w, client));
  IntersectShapeL(region, w);
  for (const TWindow* c = w; c->IsChild();) {
    const TWindow* p = FindL(c->Parent);
    if (!p) break;
    // Each step up the chain cuts by that parent's client area, so a grandchild cannot show
    // outside any window between it and the root.
    region.IntersectRect(InRootL(p, true));
    IntersectShapeL(region, p);
    if (c->Style & WS_CLIPSIBLINGS) {
      for (HWND h : p->Children) {
        // Children are listed topmost first, so the walk stops at the window itself: for the list
        // A, B, C and window B only A is subtracted. As c climbs, siblings lying above an ancestor
        // are subtracted in the same way.
        if (h == c->Handle) break;
        const TWindow* s = FindL(h);
        if (s && (s->Style & WS_VISIBLE)) region.SubtractRect(InRootL(s, false));
      }
    }
    c = p;
  }
  if (w->Style & WS_CLIPCHILDREN) {
    for (HWND h : w->Children) {
      const TWindow* c = FindL(h);
      if (c && (c->Style & WS_VISIBLE)) region.SubtractRect(InRootL(c, false));
    }
  }
  return region;
}

// A lock on one window also covers its descendants, so the walk climbs the parents until it meets
// the locked handle or a window that is not a child.
bool LockedL(const TWindow* w) {
  const HWND locked = State().LockedUpdate;
  if (!locked) return false;
  for (; w; w = w->IsChild() ? FindL(w->Parent) : nullptr)
    if (w->Handle == locked) return true;
  return false;
}

// Creates a context whose origin is the client or window corner. limit is in root buffer
// coordinates, as Clip is. The clip is worked out once, so windows that move or appear later do
// not change it.
HDC NewDCL(TWindow* w, bool client, const TRegion* limit) {
  TDCData d;
  d.Wnd = w->Handle;
  d.Root = RootL(w)->Handle;
  const TRect r = InRootL(w, client);
  d.Origin = {r.Left, r.Top};
  d.Base = d.Origin;
  // A locked or message-only window still gets a valid handle, but its clip stays empty, so
  // drawing through it changes no pixels.
  if (!LockedL(w) && !w->IsMessageOnly()) d.Clip = VisibleRegionL(w, client);
  if (limit) d.Clip.Intersect(d.Clip, *limit);
  auto& t = DCs();
  const HDC h = t.Next;
  t.Next += 4;
  t.Contexts[h] = std::move(d);
  return h;
}

// The root is looked up by handle each time, because it may be gone by now; the answer is then
// null, as it is for a root without a surface.
TSurface* RootSurfaceL(const TDCData& d) {
  TWindow* root = FindL(d.Root);
  return root ? root->Surface.get() : nullptr;
}

void PaintNow(HWND wnd, bool children);

}  // namespace

// ---- state shared with the other files ---------------------------------------------------------

void TSurface::Resize(int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == Width && height == Height) return;
  // PaintLock keeps a resize and Publish apart, as both buffers are replaced here. Pointers into
  // Pixels handed out earlier are no longer valid afterwards.
  std::lock_guard<std::mutex> g(PaintLock);
  // The overlap of old and new size keeps its picture at the top left, the rest starts as 0. Going
  // from 100x50 to 80x60 keeps 80x50 pixels and adds ten zero rows.
  const int32_t w = std::min(width, Width), h = std::min(height, Height);
  for (std::vector<uint32_t>* buffer : {&Pixels, &Shown}) {
    std::vector<uint32_t> next(size_t(width) * size_t(height), 0);
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(&next[size_t(y) * size_t(width)], &(*buffer)[size_t(y) * size_t(Width)], size_t(w) * 4);
    buffer->swap(next);
  }
  // Set only after the copying, which still needs the old Width to find the rows of the old
  // buffers.
  Width = width;
  Height = height;
}

void TSurface::Publish(const TRect& r) {
  std::lock_guard<std::mutex> g(PaintLock);
  // The rectangle is cut to the buffer, so callers may pass one that reaches outside; if nothing
  // is left, nothing is copied.
  const int32_t left = std::max(0, r.Left), top = std::max(0, r.Top);
  const int32_t right = std::min(Width, r.Right), bottom = std::min(Height, r.Bottom);
  if (right <= left || bottom <= top) return;
  for (int32_t y = top; y < bottom; ++y) {
    const size_t at = size_t(y) * size_t(Width) + size_t(left);
    std::memcpy(&Shown[at], &Pixels[at], size_t(right - left) * 4);
  }
}

// Adds to or takes from a window's update region, in client coordinates, and passes the change
// down to children. A null clientArea means the whole client area. With redraw off the call does
// nothing, so validation is skipped as well.
void win::InvalidateL(TWindow* w, const TRegion* clientArea, uint32_t flags) {
  if (!w || w->IsMessageOnly() || w->RedrawOff) return;
  TRegion area(TRect{0, 0, w->Client.Width(), w->Client.Height()});
  if (clientArea) area.Intersect(area, *clientArea);
  if (flags & RDW_INVALIDATE) {
    w->Update.Union(w->Update, area);
    if (flags & RDW_ERASE) w->Erase = true;
    if (flags & RDW_FRAME) w->NcPaint = true;
    if (flags & RDW_INTERNALPAINT) w->InternalPaint = true;
  }
  if (flags & RDW_VALIDATE) {
    w->Update.Subtract(w->Update, area);
    // Once no invalid area is left there is nothing to erase, so the flag goes even without
    // RDW_NOERASE.
    if ((flags & RDW_NOERASE) || w->Update.IsEmpty()) w->Erase = false;
    if (flags & RDW_NOFRAME) w->NcPaint = false;
    if (flags & RDW_NOINTERNALPAINT) w->InternalPaint = false;
  }
  // RDW_ALLCHILDREN wins over everything. Without it children are included only if RDW_NOCHILDREN
  // is absent and the window does not clip its children.
  const bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->Style & WS_CLIPCHILDREN));
  if (children) {
    for (HWND h : w->Children) {
      TWindow* c = FindL(h);
      if (!c || !(c->Style & WS_VISIBLE)) continue;
      TRegion part;
      part.Intersect(area, TRegion(c->Rect));
      if (part.IsEmpty()) continue;
      // A child's Rect and Client are in its parent's client coordinates. With Client.Left 10 and
      // Top 20, a part at (15, 25) becomes (5, 5) in the child.
      part.Offset(-c->Client.Left, -c->Client.Top);
      // RDW_FRAME is taken out, so invalidating a parent's frame does not make the children
      // repaint theirs.
      InvalidateL(c, &part, flags & ~RDW_FRAME);
    }
  }
  // Wakes the owner if it is waiting for a message, so that it looks again and can find the paint
  // that is now due.
  if (TThreadQueue* q = FindQueueL(w->ThreadId)) q->Ready.notify_all();
}

// Leaves NcPaint alone: the frame is a separate debt, which BeginPaint and DropPaintL settle
// themselves.
void win::ValidateAllL(TWindow* w) {
  w->Update.Clear();
  w->Erase = false;
  w->InternalPaint = false;
}

// Any one of the three is enough, so a window with an empty update region still gets WM_PAINT for
// its frame or for an internal paint.
bool win::NeedsPaintL(const TWindow* w) { return !w->Update.IsEmpty() || w->InternalPaint || w->NcPaint; }

// Only top-level windows own a surface, sized to the whole window including its frame; children
// draw into their root's.
void win::ResizeSurfaceL(TWindow* w) {
  if (!w->IsTopLevel()) return;
  if (!w->Surface) w->Surface = std::make_shared<TSurface>();
  w->Surface->Resize(w->Rect.Width(), w->Rect.Height());
}

// Clears all pending paint of a window and removes the contexts made for it, and those of its
// descendants if it is their root. Later calls with such a handle then fail the lookup.
void win::DropPaintL(TWindow* w) {
  ValidateAllL(w);
  w->NcPaint = false;
  auto& t = DCs();
  for (auto it = t.Contexts.begin(); it != t.Contexts.end();) {
    if (it->second.Wnd == w->Handle || it->second.Root == w->Handle) it = t.Contexts.erase(it);
    else ++it;
  }
  if (w->IsTopLevel())
    if (TWinBackend* b = gBackend.load()) b->WindowDestroyed(w->Handle);
}

// Shares ownership of the surface, so a report held back can still be published after its window
// has been destroyed.
struct win::TSurfaceReport {
  std::shared_ptr<TSurface> Surface;
  HWND Wnd = 0;
  TRect Dirty;
};

namespace {

// The reports of this thread held back while a TLaterSurfaceReports lives.
thread_local std::vector<TSurfaceReport>* tLaterReports = nullptr;

void Report(const TSurfaceReport& r) {
  // Shown is brought up to date first, so a backend that reads it from WindowChanged finds the new
  // pixels.
  if (r.Surface) r.Surface->Publish(r.Dirty);
  if (TWinBackend* b = gBackend.load()) b->WindowChanged(r.Wnd, r.Dirty);
}

}  // namespace

// Queues the report if a TLaterSurfaceReports lives on this thread. Otherwise it is carried out at
// once, while the caller still holds the window lock.
void win::NotifySurfaceL(TWindow* root, const TRect& dirty) {
  TSurfaceReport r{root->Surface, root->Handle, dirty};
  if (tLaterReports) tLaterReports->push_back(std::move(r));
  else Report(r);
}

win::TLaterSurfaceReports::TLaterSurfaceReports() {
  if (tLaterReports) return;  // an outer one sends them
  tLaterReports = &fReports;
  fOwner = true;
}

win::TLaterSurfaceReports::~TLaterSurfaceReports() {
  if (!fOwner) return;
  // Cleared before sending, so a report raised from within the backend goes out directly instead
  // of growing the list being walked.
  tLaterReports = nullptr;
  for (const TSurfaceReport& r : fReports) Report(r);
}

void SetWinBackend(TWinBackend* backend) { gBackend.store(backend); }

TWinBackend* CurrentWinBackend() { return gBackend.load(); }

void FlushWinBackend() {
  if (TWinBackend* b = gBackend.load()) b->Flush();
}

bool WinBackendComposited() {
  TWinBackend* b = gBackend.load();
  return b && b->Composited();
}

// Tells the backend where a child lies relative to the top-left corner of its root's whole window:
// a child at screen (110, 220) in a root at (100, 200) is passed as (10, 20). Answers 0 without a
// backend and for a window that is its own root.
intptr_t UpdateNativeChild(HWND child) {
  TWinBackend* b = gBackend.load();
  if (!b || !IsWindow(child)) return 0;
  const HWND top = GetAncestor(child, GA_ROOT);
  TRect r, topRect;
  if (!top || top == child || !GetWindowRect(child, r) || !GetWindowRect(top, topRect)) return 0;
  r = {r.Left - topRect.Left, r.Top - topRect.Top, r.Right - topRect.Left, r.Bottom - topRect.Top};
  return b->NativeChildChanged(child, top, r, IsWindowVisible(child));
}

void ReleaseNativeChild(HWND child) {
  if (TWinBackend* b = gBackend.load()) b->NativeChildDestroyed(child);
}

// Reads a visible child as packed RGB, three bytes a pixel. The backend's own copy is preferred;
// if it has none, the child's rectangle is taken from the composed screen, which includes whatever
// else shows there.
bool ReadChildPixels(HWND child, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb) {
  if (!IsWindowVisible(child)) return false;
  if (TWinBackend* b = gBackend.load(); b && b->ReadNativeChild(child, width, height, rgb)) return true;
  TRect r;
  if (!GetWindowRect(child, r) || r.Width() <= 0 || r.Height() <= 0) return false;
  const std::vector<uint32_t> screen = headless::ComposeScreen(r);
  width = r.Width();
  height = r.Height();
  rgb.resize(screen.size() * 3);
  for (size_t i = 0; i < screen.size(); ++i) {
    // Red sits in bits 16 to 23, so 0xFF102030 gives the bytes 0x10, 0x20, 0x30 and the top byte
    // is dropped.
    rgb[i * 3] = uint8_t(screen[i] >> 16);
    rgb[i * 3 + 1] = uint8_t(screen[i] >> 8);
    rgb[i * 3 + 2] = uint8_t(screen[i]);
  }
  return true;
}

// ---- invalidation ------------------------------------------------------------------------------

bool RedrawWindow(HWND wnd, const TRect* r, HRGN rgn, uint32_t flags) {
  // Handles are gathered rather than pointers, because they are used again after the lock is
  // released, when a paint handler may already have destroyed some of the windows.
  std::vector<HWND> targets;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (wnd == 0) {
      targets = s.TopLevels;
    } else {
      if (!FindL(wnd)) return false;
      targets.push_back(wnd);
    }
    for (HWND h : targets) {
      TWindow* w = FindL(h);
      // Hidden windows are passed over, yet the call still answers true; false means only that wnd
      // does not exist.
      if (!w || !IsVisibleL(w)) continue;
      std::optional<TRegion> area;
      // A region wins over a rectangle, and both are ignored for window 0, where every visible
      // top-level window is taken whole.
      if (rgn && wnd) area = RegionOf(rgn);
      else if (r && wnd) area = TRegion(*r);
      InvalidateL(w, area ? &*area : nullptr, flags);
    }
  }
  // Runs outside the lock because PaintNow takes it again and sends messages. RDW_ERASENOW leads
  // to a full WM_PAINT here, not to an erase alone.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
    for (HWND h : targets) PaintNow(h, (flags & RDW_ALLCHILDREN) || !(flags & RDW_NOCHILDREN));
  return true;
}

bool InvalidateRect(HWND wnd, const TRect* r, bool erase) {
  return RedrawWindow(wnd, r, 0, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool InvalidateRgn(HWND wnd, HRGN rgn, bool erase) {
  return RedrawWindow(wnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool ValidateRect(HWND wnd, const TRect* r) { return RedrawWindow(wnd, r, 0, RDW_VALIDATE); }
bool ValidateRgn(HWND wnd, HRGN rgn) { return RedrawWindow(wnd, nullptr, rgn, RDW_VALIDATE); }

bool GetUpdateRect(HWND wnd, TRect* r, bool erase) {
  bool any;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return false;
    if (r) *r = w->Update.Bounds();
    any = !w->Update.IsEmpty();
  }
  // The rectangle and the answer were taken before this, so they describe what was invalid before
  // the paint that erase sets off.
  if (any && erase) RedrawWindow(wnd, nullptr, 0, RDW_ERASENOW | RDW_NOCHILDREN);
  return any;
}

int32_t GetUpdateRgn(HWND wnd, HRGN rgn, bool erase) {
  TRegion update;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return RGN_ERROR;
    update = w->Update;
  }
  // A region that cannot be stored ends the call before any painting, so the update region is
  // still there for another try.
  if (!SetRgnFrom(rgn, update)) return RGN_ERROR;
  if (!update.IsEmpty() && erase) RedrawWindow(wnd, nullptr, 0, RDW_ERASENOW | RDW_NOCHILDREN);
  return update.Kind();
}

// Paints this window only, not its children. True means the window exists, not that there was
// anything to paint.
bool UpdateWindow(HWND wnd) {
  if (!IsWindow(wnd)) return false;
  PaintNow(wnd, false);
  return true;
}

namespace {

// Sends WM_PAINT to a window that is due for it and, if asked, walks down all its descendants.
// Parents are painted before their children.
void PaintNow(HWND wnd, bool children) {
  bool paint = false;
  std::vector<HWND> kids;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return;
    // A window that is hidden, locked or has redraw off keeps its update region, so the paint is
    // put off rather than lost.
    paint = IsVisibleL(w) && !w->RedrawOff && !LockedL(w) && NeedsPaintL(w);
    // Copied before the parent's handler runs; a child it destroys is simply not found by the
    // nested call.
    if (children) kids = w->Children;
  }
  if (paint) SendMessage(wnd, WM_PAINT, 0, 0);
  for (HWND c : kids) PaintNow(c, true);
}

}  // namespace

// ---- painting ----------------------------------------------------------------------------------

HDC BeginPaint(HWND wnd, TPaintStruct& ps) {
  bool ncPaint;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return 0;
    ncPaint = w->NcPaint;
    // Cleared before the message goes out, so a frame invalidated by the WM_NCPAINT handler stays
    // marked for the next paint.
    w->NcPaint = false;
  }
  if (ncPaint) SendMessage(wnd, WM_NCPAINT, 1, 0);
  HDC dc;
  bool erase;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // Looked up again, because the WM_NCPAINT handler ran without the lock and may have destroyed
    // the window.
    TWindow* w = FindL(wnd);
    if (!w) return 0;
    TRegion update = w->Update;
    erase = w->Erase;
    // Taken while the region is still in client coordinates; the shift below is for the clip,
    // which is kept in root coordinates.
    ps.Paint = update.Bounds();
    const TRect client = InRootL(w, true);
    update.Offset(client.Left, client.Top);
    // Validated before any drawing, so whatever is invalidated while the handler paints remains
    // for another WM_PAINT.
    ValidateAllL(w);
    dc = NewDCL(w, true, &update);
  }
  ps.Dc = dc;
  // The handler gets the finished context to draw the background with. Erase ends up true only if
  // erasing was due and the handler answered 0, which leaves the background to the painter.
  ps.Erase = erase && SendMessage(wnd, WM_ERASEBKGND, dc, 0) == 0;
  return dc;
}

// Releasing the context is what makes the painted pixels show, so each BeginPaint needs its
// EndPaint.
bool EndPaint(HWND wnd, const TPaintStruct& ps) { return ReleaseDC(wnd, ps.Dc); }

HDC GetDC(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  return w ? NewDCL(w, true, nullptr) : 0;
}

HDC GetWindowDC(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w) return 0;
  return NewDCL(w, false, nullptr);
}

bool ReleaseDC(HWND wnd, HDC dc) {
  // Has to be declared before the guard: locals are destroyed in reverse order, so the mutex is
  // free by the time the destructor sends the reports.
  TLaterSurfaceReports later;  // copied across once the window lock is let go
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto& t = DCs();
  auto it = t.Contexts.find(dc);
  if (it == t.Contexts.end()) return false;
  // What is reported is the clip as it stands now, not a record of what was drawn. A context
  // released without drawing still reports its clip.
  if (TWindow* root = FindL(it->second.Root); root && !it->second.Clip.IsEmpty()) {
    // A few pieces far apart (two strips and a panel) are shown each alone, not as the box
    // around them all, which can be most of the window.
    // More pieces (a row of buttons across all strips) are shown a band of rows at a time.
    const std::vector<TRect>& pieces = it->second.Clip.Rectangles();
    std::vector<TRect> bands;
    if (pieces.size() > 64) {
      for (const TRect& r : pieces) {
        // Joins neighbours with the same top and bottom into one span, gaps included: 80 pieces in
        // ten rows of eight become ten reports. This relies on the region listing the pieces of a
        // row one after another.
        if (!bands.empty() && bands.back().Top == r.Top && bands.back().Bottom == r.Bottom) {
          bands.back().Left = std::min(bands.back().Left, r.Left);
          bands.back().Right = std::max(bands.back().Right, r.Right);
        } else if (bands.size() < 64) {
          bands.push_back(r);
        } else {
          // Even the bands are too many, so the emptied list sends the code below to the single
          // box around everything.
          bands.clear();
          break;
        }
      }
    }
    if (pieces.size() > 1 && pieces.size() <= 64) {
      for (const TRect& r : pieces) NotifySurfaceL(root, r);
    } else if (!bands.empty()) {
      for (const TRect& r : bands) NotifySurfaceL(root, r);
    } else {
      NotifySurfaceL(root, it->second.Clip.Bounds());
    }
  }
  t.Contexts.erase(it);
  return true;
}

// Gives direct access to the root's buffer. The pixel pointer outlives the lock but not a resize
// or the end of the root, so fetch it afresh for each drawing step. Clip is a copy, and later
// changes to the context do not reach it.
bool GetDCSurface(HDC dc, TDCSurface& surface) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto& t = DCs();
  auto it = t.Contexts.find(dc);
  if (it == t.Contexts.end()) return false;
  TSurface* buffer = RootSurfaceL(it->second);
  if (!buffer) return false;
  surface.Pixels = buffer->Pixels.data();
  surface.Width = buffer->Width;
  surface.Height = buffer->Height;
  surface.Stride = buffer->Width * 4;
  surface.Origin = it->second.Origin;
  surface.Clip = it->second.Clip;
  // Cutting the clip to the buffer lets the drawing functions write without bounds checks of their
  // own.
  surface.Clip.IntersectRect({0, 0, buffer->Width, buffer->Height});
  return true;
}

bool FillRectDC(HDC dc, const TRect& r, uint32_t colour) {
  TDCSurface sf;
  if (!GetDCSurface(dc, sf)) return false;
  TRegion area(Offset(r, sf.Origin.X, sf.Origin.Y));
  area.Intersect(area, sf.Clip);
  // Taken only now because GetDCSurface locks the same mutex itself, and a std::mutex cannot be
  // locked twice by one thread.
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  for (const TRect& q : area.Rectangles())
    for (int32_t y = q.Top; y < q.Bottom; ++y)
      std::fill_n(sf.Pixels + size_t(y) * size_t(sf.Width) + size_t(q.Left), size_t(q.Width()), colour | 0xFF000000u);
  return true;
}

bool BlitToDC(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels, int32_t stride,
              bool alphaBlend) {
  TDCSurface sf;
  if (!pixels || !GetDCSurface(dc, sf)) return false;
  const TRect dest{sf.Origin.X + x, sf.Origin.Y + y, sf.Origin.X + x + width, sf.Origin.Y + y + height};
  TRegion area(dest);
  area.Intersect(area, sf.Clip);
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  for (const TRect& q : area.Rectangles()) {
    for (int32_t row = q.Top; row < q.Bottom; ++row) {
      // stride counts bytes, hence the step through uint8_t. A clipped piece starts inside the
      // source: with the target at column 100 and the piece at 130, reading begins at source
      // column 30.
      const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                              size_t(row - dest.Top) * size_t(stride)) +
                            (q.Left - dest.Left);
      uint32_t* dst = sf.Pixels + size_t(row) * size_t(sf.Width) + size_t(q.Left);
      if (!alphaBlend) {
        std::memcpy(dst, src, size_t(q.Width()) * 4);
        continue;
      }
      for (int32_t i = 0; i < q.Width(); ++i) {
        const uint32_t sp = src[i], dp = dst[i], a = sp >> 24;
        uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          // Expects source colours already multiplied by their alpha. With alpha 128, source 64
          // and target 200 the sum is 64 + (200 * 127 + 127) / 255 = 164. The limit below catches
          // colours brighter than their alpha allows, which would spill into the next channel.
          const uint32_t v = ((sp >> sh) & 0xFF) + (((dp >> sh) & 0xFF) * (255 - a) + 127) / 255;
          out |= std::min<uint32_t>(v, 255) << sh;
        }
        dst[i] = out;
      }
    }
  }
  return true;
}

namespace {

// Runs an edit of a context's state under the lock; false for an unknown context.
template <class F>
bool EditDC(HDC dc, F edit) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  auto& t = DCs();
  auto it = t.Contexts.find(dc);
  if (it == t.Contexts.end()) return false;
  // Runs with the lock held, so an edit must not call functions that take it, such as
  // GetDCSurface.
  edit(it->second);
  return true;
}

// Takes a rectangle in the context's own coordinates and moves it by Origin, as Clip is in buffer
// coordinates. Answers the kind of the resulting clip, or RGN_ERROR for an unknown context.
int32_t ClipEdit(HDC dc, const TRect& r, bool intersect) {
  int32_t kind = RGN_ERROR;
  EditDC(dc, [&](TDCData& d) {
    const TRect q = Offset(r, d.Origin.X, d.Origin.Y);
    if (intersect) d.Clip.IntersectRect(q);
    else d.Clip.SubtractRect(q);
    kind = d.Clip.Kind();
  });
  return kind;
}

}  // namespace

uint32_t SetBkColor(HDC dc, uint32_t colour) {
  uint32_t previous = CLR_INVALID;
  EditDC(dc, [&](TDCData& d) {
    previous = d.BkColor;
    d.BkColor = colour & 0xFFFFFF;
  });
  return previous;
}

uint32_t GetBkColor(HDC dc) {
  uint32_t colour = CLR_INVALID;
  EditDC(dc, [&](TDCData& d) { colour = d.BkColor; });
  return colour;
}

int32_t SaveDC(HDC dc) {
  int32_t level = 0;
  const bool ok = EditDC(dc, [&](TDCData& d) {
    // Only the TDCState slice of d is stored, so the stack does not end up inside its own entries.
    d.Saved.push_back(d);
    level = int32_t(d.Saved.size());
  });
  return ok ? level : 0;
}

bool RestoreDC(HDC dc, int32_t level) {
  bool ok = false;
  EditDC(dc, [&](TDCData& d) {
    const int32_t count = int32_t(d.Saved.size());
    // Negative levels count back from the newest. After three saves, -1 gives 3 and -3 gives 1; 0
    // and anything outside 1 to 3 fail and change nothing.
    const int32_t target = level < 0 ? count + level + 1 : level;
    if (target < 1 || target > count) return;
    static_cast<TDCState&>(d) = d.Saved[size_t(target - 1)];
    // The restored level is dropped together with all newer ones, so it cannot be restored twice.
    d.Saved.resize(size_t(target - 1));
    ok = true;
  });
  return ok;
}

bool OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, TPoint* old) {
  return EditDC(dc, [&](TDCData& d) {
    if (old) *old = {d.Origin.X, d.Origin.Y};
    // Only the origin moves. The clip stays where it is in the buffer, so in the context's own
    // coordinates it shifts the other way.
    d.Origin.X += dx;
    d.Origin.Y += dy;
  });
}

bool GetViewportOrgEx(HDC dc, TPoint& origin) {
  // Measured from Base, so a new context answers (0, 0) and one moved by (5, 3) answers (5, 3),
  // wherever its window lies in the root.
  return EditDC(dc, [&](TDCData& d) { origin = {d.Origin.X - d.Base.X, d.Origin.Y - d.Base.Y}; });
}

int32_t IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return ClipEdit(dc, {left, top, right, bottom}, true);
}

int32_t ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return ClipEdit(dc, {left, top, right, bottom}, false);
}

HWND WindowFromDC(HDC dc) {
  HWND wnd = 0;
  EditDC(dc, [&](TDCData& d) { wnd = d.Wnd; });
  return wnd;
}

int32_t GetClipBox(HDC dc, TRect& r) {
  TDCSurface sf;
  if (!GetDCSurface(dc, sf)) return RGN_ERROR;
  r = Offset(sf.Clip.Bounds(), -sf.Origin.X, -sf.Origin.Y);
  // An empty clip answers an all-zero rectangle instead of one shifted by the origin.
  if (sf.Clip.IsEmpty()) r = TRect{};
  return sf.Clip.Kind();
}

// Works only for a window with a surface of its own. The pointer lasts until the surface is
// resized or dropped, and pixels written through it show only after SurfaceChanged.
bool GetWindowSurface(HWND wnd, uint32_t*& pixels, int32_t& width, int32_t& height, int32_t& stride) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w || !w->Surface) return false;
  pixels = w->Surface->Pixels.data();
  width = w->Surface->Width;
  height = w->Surface->Height;
  stride = width * 4;
  return true;
}

void SurfaceChanged(HWND wnd, const TRect& r) {
  TLaterSurfaceReports later;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  if (TWindow* w = FindL(wnd); w && w->Surface) NotifySurfaceL(w, r);
}

// ---- scrolling and locking ---------------------------------------------------------------------

int32_t ScrollWindowEx(HWND wnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip, HRGN update,
                       TRect* updateRect, uint32_t flags) {
  TLaterSurfaceReports later;
  TRegion uncovered;
  std::vector<std::pair<HWND, TRect>> moveChildren;
  {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TWindow* w = FindL(wnd);
    if (!w) return RGN_ERROR;
    // The regions from here on are in client coordinates; inRoot converts them to the buffer where
    // pixels are touched.
    const TRect client{0, 0, w->Client.Width(), w->Client.Height()};
    TRegion src(client), clipArea(client);
    if (scroll) src.IntersectRect(*scroll);
    if (clip) clipArea.IntersectRect(*clip);
    const TRect inRoot = InRootL(w, true);
    TRegion visible = VisibleRegionL(w, true);
    visible.Offset(-inRoot.Left, -inRoot.Top);
    TRegion movable;
    // Only pixels that can be seen are worth moving, and they must land in the clip and in the
    // visible part as well. With a 100x100 client and dy = -10, rows 10 to 99 move to 0 to 89.
    movable.Intersect(src, visible);
    TRegion moved = movable;
    moved.Offset(dx, dy);
    moved.Intersect(moved, clipArea);
    moved.Intersect(moved, visible);
    TWindow* root = RootL(w);
    if (root->Surface && !moved.IsEmpty()) {
      TSurface& sf = *root->Surface;
      const TRect b = moved.Bounds();
      // Row spans of the surface, kept inside it: [x0, x1) of window row y, read dx, dy back.
      auto span = [&](int32_t y, int32_t left, int32_t right, int32_t& x0, int32_t& x1, int32_t& sy, int32_t& ty) {
        ty = y + inRoot.Top;
        sy = ty - dy;
        // The bound dx - inRoot.Left keeps the source column from going negative: with inRoot.Left
        // 5 and dx 20 the span starts at 15, which reads column 15 - 20 + 5 = 0.
        x0 = std::max({left, -inRoot.Left, dx - inRoot.Left});
        x1 = std::min({right, sf.Width - inRoot.Left, sf.Width + dx - inRoot.Left});
        return ty >= 0 && ty < sf.Height && x1 > x0;
      };
      auto pixel = [&](int32_t x, int32_t y) { return &sf.Pixels[size_t(y) * size_t(sf.Width) + size_t(x)]; };
      const std::vector<TRect> parts = moved.Rectangles();
      if (parts.size() == 1) {
        // One rectangle (a control's picture): rows move in place, taken in the order that
        // reads each before it is overwritten; what has no source in the surface becomes 0.
        const TRect& q = parts[0];
        for (int32_t i = 0; i < q.Height(); ++i) {
          // Moving down starts at the bottom row and moving up at the top one, so no source row is
          // overwritten before it is read. For dy = 0 the overlap lies within a row, which memmove
          // handles.
          const int32_t y = dy > 0 ? q.Bottom - 1 - i : q.Top + i;
          int32_t x0, x1, sy, ty;
          if (y + inRoot.Top < 0 || y + inRoot.Top >= sf.Height) continue;
          uint32_t* row = pixel(0, y + inRoot.Top);
          if (!span(y, q.Left, q.Right, x0, x1, sy, ty) || sy < 0 || sy >= sf.Height) {
            const int32_t l = std::max(q.Left + inRoot.Left, 0), r = std::min(q.Right + inRoot.Left, sf.Width);
            if (r > l) std::memset(row + l, 0, size_t(r - l) * 4);
            continue;
          }
          const int32_t l = std::max(q.Left + inRoot.Left, 0), r = std::min(q.Right + inRoot.Left, sf.Width);
          std::memmove(row + x0 + inRoot.Left, pixel(x0 - dx + inRoot.Left, sy), size_t(x1 - x0) * 4);
          if (x0 + inRoot.Left > l) std::memset(row + l, 0, size_t(x0 + inRoot.Left - l) * 4);
          if (r > x1 + inRoot.Left) std::memset(row + x1 + inRoot.Left, 0, size_t(r - x1 - inRoot.Left) * 4);
        }
      } else {
        // Several pieces may overwrite each other's source, so all source pixels are copied aside
        // first. The copy starts as zeros, and those stay wherever the surface has no source.
        std::vector<uint32_t> copy(size_t(b.Width()) * size_t(b.Height()));
        for (int32_t y = b.Top; y < b.Bottom; ++y) {
          int32_t x0, x1, sy, ty;
          if (!span(y, b.Left, b.Right, x0, x1, sy, ty) || sy < 0 || sy >= sf.Height) continue;
          std::memcpy(&copy[size_t(y - b.Top) * size_t(b.Width()) + size_t(x0 - b.Left)], pixel(x0 - dx + inRoot.Left, sy),
                      size_t(x1 - x0) * 4);
        }
        for (const TRect& q : parts)
          for (int32_t y = q.Top; y < q.Bottom; ++y) {
            const int32_t ty = y + inRoot.Top;
            const int32_t x0 = std::max(q.Left, -inRoot.Left), x1 = std::min(q.Right, sf.Width - inRoot.Left);
            if (ty < 0 || ty >= sf.Height || x1 <= x0) continue;
            std::memcpy(pixel(x0 + inRoot.Left, ty), &copy[size_t(y - b.Top) * size_t(b.Width()) + size_t(x0 - b.Left)],
                        size_t(x1 - x0) * 4);
          }
      }
      NotifySurfaceL(root, Offset(b, inRoot.Left, inRoot.Top));
    }
    uncovered.Intersect(src, clipArea);
    // What did not receive moved pixels has to be redrawn: rows 90 to 99 in the example above, and
    // also places whose source was covered by another window.
    uncovered.Subtract(uncovered, moved);
    // What was invalid inside the scrolled area moves with it.
    TRegion inside;
    inside.Intersect(w->Update, src);
    if (!inside.IsEmpty()) {
      w->Update.Subtract(w->Update, src);
      inside.Offset(dx, dy);
      inside.Intersect(inside, clipArea);
      w->Update.Union(w->Update, inside);
    }
    // A child that touches the scrolled rectangle at all moves as a whole. Positions are only
    // noted here; the moves follow once the lock is released.
    if (flags & SW_SCROLLCHILDREN)
      for (HWND h : w->Children)
        if (TWindow* c = FindL(h); c && (!scroll || TRegion(*scroll).Intersects(c->Rect)))
          moveChildren.push_back({h, Offset(c->Rect, dx, dy)});
    if (flags & SW_INVALIDATE)
      InvalidateL(w, &uncovered, RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0) |
                                     ((flags & SW_SCROLLCHILDREN) ? RDW_ALLCHILDREN : 0));
  }
  for (auto& [h, r] : moveChildren)
    SetWindowPos(h, 0, r.Left, r.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  // Both outputs are in client coordinates and are filled whether or not SW_INVALIDATE was given,
  // so a caller can do the invalidating itself.
  if (update) SetRgnFrom(update, uncovered);
  if (updateRect) *updateRect = uncovered.Bounds();
  return uncovered.Kind();
}

bool LockWindowUpdate(HWND wnd) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  if (wnd) {
    // One window at a time can be locked. Locking the same one again succeeds, another is refused
    // until a call with 0 releases the first.
    if (!FindL(wnd) || (s.LockedUpdate && s.LockedUpdate != wnd)) return false;
    s.LockedUpdate = wnd;
    return true;
  }
  const HWND was = s.LockedUpdate;
  s.LockedUpdate = 0;
  // Paints held back by the lock are still recorded in the update regions; waking the owner lets
  // it find them now.
  if (TWindow* w = FindL(was))
    if (TThreadQueue* q = FindQueueL(w->ThreadId)) q->Ready.notify_all();
  return true;
}

HWND LockedUpdateWindow() {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.LockedUpdate;
}

// ---- layered windows ---------------------------------------------------------------------------

bool UpdateLayeredWindow(HWND wnd, const TPoint* pos, const TPoint* size, const uint32_t* pixels, int32_t stride,
                         const TBlendFunction* blend, uint32_t flags, const TRect* dirty) {
  if (!(GetWindowLongPtr(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) || (GetWindowLongPtr(wnd, GWL_STYLE) & WS_CHILD))
    return false;
  // Done before the surface is fetched, so the copy below works with the dimensions it has after
  // the move or resize. size holds width and height in X and Y.
  if (pos || size) {
    TRect r;
    GetWindowRect(wnd, r);
    SetWindowPos(wnd, 0, pos ? pos->X : r.Left, pos ? pos->Y : r.Top, size ? size->X : r.Width(),
                 size ? size->Y : r.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | (pos ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE));
  }
  TLaterSurfaceReports later;
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w || !w->Surface) return false;
  TSurface& sf = *w->Surface;
  // Marks the window as fed with its own bitmap; GetLayeredWindowAttributes then fails until
  // SetLayeredWindowAttributes clears the mark.
  w->LayeredBitmap = true;
  w->LayeredAlpha = blend ? blend->SourceConstantAlpha : 255;
  w->LayeredFlags = flags;
  TRect area{0, 0, sf.Width, sf.Height};
  // dirty applies to source and target alike: pixels describes the whole window, and the same rows
  // and columns are copied from it.
  if (dirty) area = {std::max(0, dirty->Left), std::max(0, dirty->Top), std::min(sf.Width, dirty->Right),
                     std::min(sf.Height, dirty->Bottom)};
  // Without pixels the old picture stays and only the alpha and flags change, but the area is
  // still reported.
  if (pixels)
    for (int32_t y = area.Top; y < area.Bottom; ++y)
      std::memcpy(&sf.Pixels[size_t(y) * size_t(sf.Width) + size_t(area.Left)],
                  reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(stride) + size_t(area.Left) * 4,
                  size_t(std::max(0, area.Width())) * 4);
  NotifySurfaceL(w, area);
  return true;
}

bool SetLayeredWindowAttributes(HWND wnd, uint32_t colorKey, uint8_t alpha, uint32_t flags) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w || !(w->ExStyle & WS_EX_LAYERED)) return false;
  w->LayeredBitmap = false;
  // A value whose flag is missing keeps its old setting, while LayeredFlags is replaced and
  // records which of the two were given.
  if (flags & LWA_ALPHA) w->LayeredAlpha = alpha;
  if (flags & LWA_COLORKEY) w->LayeredKey = colorKey;
  w->LayeredFlags = flags;
  // Alpha and key affect the whole window, so all of it is reported although no pixel has changed.
  if (w->Surface) NotifySurfaceL(w, {0, 0, w->Surface->Width, w->Surface->Height});
  return true;
}

bool GetLayeredWindowAttributes(HWND wnd, uint32_t* colorKey, uint8_t* alpha, uint32_t* flags) {
  auto& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  TWindow* w = FindL(wnd);
  if (!w || !(w->ExStyle & WS_EX_LAYERED) || w->LayeredBitmap) return false;
  if (colorKey) *colorKey = w->LayeredKey;
  if (alpha) *alpha = w->LayeredAlpha;
  if (flags) *flags = w->LayeredFlags;
  return true;
}

}  // namespace kw
