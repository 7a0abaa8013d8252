#include "gui/base/QuickPaintList.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/VectorTypes.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/PaintListBuilds.h"
#include "gui/base/PixelOps.h"
#include "gui/vcl/WinControl.h"
#include "platform/WinPaint.h"
#include "platform/WinRegion.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

TRect Moved(TRect r, int32_t dx, int32_t dy) { return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }

bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

bool Destroying(const TControl* c) { return c->ComponentState() & csDestroying; }

bool WindowShows(TWinControl* c) { return c->HandleAllocated() && IsWindowVisible(c->Handle()); }

// The remaining region (root coordinates) a build takes from, and where the list owner lies.
struct TBuild {
  TRegion* Remaining;
  TRegion* RootRegion;
  TPoint Offset;  // the list owner's origin in the root
};

void AddRecord(TQuickPaintList& list, TBuild& b, TControl* control, int32_t ox, int32_t oy, const TRect& rect,
               uint32_t flags) {
  if (Empty(rect)) return;
  const TRect inRoot = Moved(rect, b.Offset.X, b.Offset.Y);
  if (!b.Remaining->Intersects(inRoot)) return;
  TRegion visible;
  visible.Intersect(*b.Remaining, TRegion(inRoot));
  if (visible.IsEmpty()) return;
  auto& rec = *static_cast<TPaintRecord*>(list.Add());
  rec.Control = control;
  rec.OffsetX = ox;
  rec.OffsetY = oy;
  rec.Box = Moved(visible.Bounds(), -b.Offset.X, -b.Offset.Y);
  rec.Region = 0;
  rec.Flags = flags;
  if (visible.Rectangles().size() > 1) {
    visible.Offset(-b.Offset.X, -b.Offset.Y);
    rec.Region = CreateRgnFrom(visible);
  }
  // Window children paint their own background through their own list; the part in front
  // lies over its children, so neither covers what is behind.
  if (flags & (prWindowChild | 0x8)) return;
  const TRect opaque = MeetRects(Moved(control->GetOpaqueRect(), ox, oy), rect);
  if (!Empty(opaque)) b.Remaining->SubtractRect(Moved(opaque, b.Offset.X, b.Offset.Y));
}

void ClearChildLists(TWinControl* control) {
  for (int32_t i = control->WindowlessCount(); i < control->ControlCount(); ++i) {
    auto* child = static_cast<TWinControl*>(control->Controls(i));
    if (!IsPaintListChild(child)) continue;
    TQuickPaintList& list = QuickCanvasOf(child)->GetPaintList();
    list.ClearRecords();
    list.Valid = 1;
    ClearChildLists(child);
  }
}

void BuildPaintList(TWinControl* control, TBuild& b, TRect rect, bool top) {
  if (Destroying(control)) return;
  TQuickControlCanvasEx* canvas = QuickCanvasOf(control);
  TQuickPaintList& list = canvas->GetPaintList();
  list.ClearRecords();
  list.Valid = 1;
  if (!control->Visible()) {
    ClearChildLists(control);
    return;
  }
  if (top) {
    if (list.RootRegion) DeleteRgn(list.RootRegion);
    list.RootRegion = 0;
    *b.RootRegion = control->GetPaintRegion();
  }
  rect = MeetRects(rect, {0, 0, control->Width(), control->Height()});
  const uint32_t flags = canvas->Flags;
  if (flags & qcPaintInFront) AddRecord(list, b, control, 0, 0, rect, prInFront);
  for (int32_t i = control->ControlCount() - 1; i >= control->WindowlessCount(); --i) {
    auto* child = static_cast<TWinControl*>(control->Controls(i));
    const TRect r = MeetRects(Moved(child->GetPaintRect(), child->Left(), child->Top()), rect);
    if (IsPaintListChild(child)) {
      if (child->HandleAllocated() && child->Visible()) AddRecord(list, b, child, child->Left(), child->Top(), r, prWindowChild);
      TBuild inner = b;
      inner.Offset = {b.Offset.X + child->Left(), b.Offset.Y + child->Top()};
      TRegion copy;
      if (child->Opacity < 256) {
        copy = *b.Remaining;
        inner.Remaining = &copy;
      }
      BuildPaintList(child, inner, Moved(r, -child->Left(), -child->Top()), false);
    } else if (child->Visible() && !b.RootRegion->IsEmpty()) {
      const TRect bounds = Moved(child->BoundsRect(), b.Offset.X, b.Offset.Y);
      b.Remaining->SubtractRect(bounds);
      b.RootRegion->SubtractRect(bounds);
    }
  }
  for (int32_t i = control->WindowlessCount() - 1; i >= 0; --i) {
    TControl* child = control->Controls(i);
    if (!child->Visible() || (GetToolkitFlags(child) & qcNoPaint)) continue;
    AddRecord(list, b, child, child->Left(), child->Top(), MeetRects(Moved(child->GetPaintRect(), child->Left(), child->Top()), rect),
              prWindowless);
  }
  if (!(flags & qcNoPaint)) AddRecord(list, b, control, 0, 0, rect, prBackground);
}

// The bitmap's drawable clip in device pixels (the bitmap's own rows and columns).
TRect DeviceClip(TDIB& dib) { return Moved(dib.DrawableClip(), dib.OriginX(), dib.OriginY()); }

void SetOrigin(TDIB& dib, int32_t x, int32_t y) { dib.OffsetOrigin(x - dib.OriginX(), y - dib.OriginY(), 0); }

// Paints one record's control with the bitmap's origin at the control and its clip set.
void PaintChild(TControl* control, uint32_t flags, TDIB& dib) {
  auto paintDirect = [&](TDIB& target) {
    if (flags == prWindowChild) {
      PaintWindowControl(static_cast<TWinControl*>(control), &target);
      return;
    }
    TQuickControlCanvasEx* canvas = QuickCanvasOf(control);
    if (canvas && flags == prInFront) canvas->State |= qcsInFront;
    control->Perform(CM_PAINTBITMAP, flags, reinterpret_cast<intptr_t>(&target));
    if (canvas) canvas->State &= ~qcsInFront;
  };
  const int32_t opacity = control->Opacity;
  if (opacity >= 256 || flags == prBackground) {
    paintDirect(dib);
    return;
  }
  if (opacity <= 0) return;
  // The control paints over a copy of what lies below, which is then blended back.
  const TRect dev = DeviceClip(dib);
  if (Empty(dev)) return;
  const int32_t w = dev.Width(), h = dev.Height();
  TDIB* scratch = AcquireTempDIB(w, h, true);
  if (!scratch) return;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(scratch->GetScanLine(y), dib.GetScanLine(dev.Top + y) + dev.Left * 4, size_t(w) * 4);
  SetOrigin(*scratch, dib.OriginX() - dev.Left, dib.OriginY() - dev.Top);
  scratch->SetClipRect(Moved({0, 0, w, h}, -scratch->OriginX(), -scratch->OriginY()));
  paintDirect(*scratch);
  pixops::BlendTowards(scratch->GetScanLine(0), scratch->Stride(), dib.GetScanLine(dev.Top) + dev.Left * 4,
                       dib.Stride(), w, h, 4, opacity);
  SetOrigin(*scratch, 0, 0);
  scratch->ResetClipRect();
  ReleaseTempDIB(scratch);
}

void PaintRecords(TQuickPaintList& list, TDIB& dib, const TRect& area) {
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    const TPaintRecord rec = list.Record(i);
    if (Empty(MeetRects(rec.Box, area))) continue;
    std::vector<TRect> parts;
    if (rec.Region) GetRegionRects(rec.Region, parts);
    else parts.push_back(rec.Box);
    const TRect savedClip = dib.GetClipRect();
    dib.OffsetOrigin(rec.OffsetX, rec.OffsetY, 0);
    for (const TRect& part : parts) {
      const TRect clip = MeetRects(part, area);
      if (Empty(clip)) continue;
      dib.SetClipRect(Moved(clip, -rec.OffsetX, -rec.OffsetY));
      if (dib.ClipIsEmpty()) continue;
      PaintChild(rec.Control, rec.Flags, dib);
    }
    dib.OffsetOrigin(-rec.OffsetX, -rec.OffsetY, 0);
    dib.SetClipRect(savedClip);
  }
}

// Each part of a scattered paint walks the paint list and copies to the screen on its own, so
// many small parts (a row of buttons across the window, a strip sliced by another's bands)
// are joined where they nearly touch: across within a band, then down where a part goes on
// with the same span. Parts come in bands, top to bottom and left to right, as regions keep
// their rectangles.
constexpr int32_t kNearPartGap = 32;
constexpr size_t kMostPartsJoined = 4096;

void JoinNearParts(std::vector<TRect>& parts, int32_t gap) {
  if (parts.size() < 2 || parts.size() > kMostPartsJoined) return;
  std::vector<TRect> across;
  for (const TRect& r : parts) {
    if (!across.empty()) {
      TRect& last = across.back();
      if (last.Top == r.Top && last.Bottom == r.Bottom && r.Left - last.Right <= gap) {
        last.Right = std::max(last.Right, r.Right);
        continue;
      }
    }
    across.push_back(r);
  }
  parts.clear();
  for (const TRect& r : across) {
    auto above = std::find_if(parts.begin(), parts.end(), [&](const TRect& p) {
      return p.Bottom == r.Top && p.Left == r.Left && p.Right == r.Right;
    });
    if (above != parts.end()) above->Bottom = r.Bottom;
    else parts.push_back(r);
  }
}

// The platform pattern for a window control without a list: its background, then each
// visible windowless child over it.
void PaintWithoutList(TWinControl* control, TDIB& dib, const TRect& area) {
  if (!(GetToolkitFlags(control) & qcNoPaint)) control->Perform(CM_PAINTBITMAP, prBackground, reinterpret_cast<intptr_t>(&dib));
  const TRect savedClip = dib.GetClipRect();
  for (int32_t i = 0; i < control->WindowlessCount(); ++i) {
    TControl* child = control->Controls(i);
    if (!child->Visible()) continue;
    const TRect clip = MeetRects(child->BoundsRect(), area);
    if (Empty(clip)) continue;
    dib.OffsetOrigin(child->Left(), child->Top(), 0);
    dib.SetClipRect(Moved(clip, -child->Left(), -child->Top()));
    PaintChild(child, prWindowless, dib);
    dib.OffsetOrigin(-child->Left(), -child->Top(), 0);
    dib.SetClipRect(savedClip);
  }
}

bool HasRoot(TWinControl* control) {
  if (!control->Parent()) return false;
  TPoint off;
  return IsBufferRoot(FindBufferRoot(control->Parent(), off));
}

}  // namespace

TQuickPaintList::~TQuickPaintList() {
  ClearRecords();
  if (RootRegion) DeleteRgn(RootRegion);
}

void TQuickPaintList::ClearRecords() {
  for (int32_t i = 0; i < Count(); ++i)
    if (Record(i).Region) DeleteRgn(Record(i).Region);
  Clear();
  fIndexedCount = -1;
  fLookups = 0;
}

void TQuickPaintList::RecordsOf(const TControl* control, const int32_t*& first, const int32_t*& last) {
  if (fIndexedCount != Count()) {
    // The first lookup after a change walks the list: a list rebuilt for every paint is never
    // indexed. A control with more than one record is looked up through the index.
    if (fLookups++ == 0) {
      int32_t found = -1;
      bool more = false;
      for (int32_t i = 0; i < Count() && !more; ++i)
        if (Record(i).Control == control) {
          more = found >= 0;
          found = i;
        }
      if (!more) {
        fScan = found;
        first = &fScan;
        last = first + (found >= 0 ? 1 : 0);
        return;
      }
    }
    fIndex.resize(size_t(Count()));
    for (int32_t i = 0; i < Count(); ++i) fIndex[size_t(i)] = i;
    const std::less<const TControl*> before;
    std::stable_sort(fIndex.begin(), fIndex.end(),
                     [&](int32_t a, int32_t b) { return before(Record(a).Control, Record(b).Control); });
    fIndexKeys.resize(fIndex.size());
    for (size_t i = 0; i < fIndex.size(); ++i) fIndexKeys[i] = Record(fIndex[i]).Control;
    fIndexedCount = Count();
  }
  const auto range = std::equal_range(fIndexKeys.begin(), fIndexKeys.end(), control, std::less<const TControl*>());
  first = fIndex.data() + (range.first - fIndexKeys.begin());
  last = fIndex.data() + (range.second - fIndexKeys.begin());
}

TQuickControlCanvasEx::TQuickControlCanvasEx(TControl* control)
    : TControlCanvas(control), Metrics(DefaultDispMetrics) {}

TQuickControlCanvasEx::~TQuickControlCanvasEx() = default;

TQuickPaintList& TQuickControlCanvasEx::GetPaintList() {
  if (!fPaintList) fPaintList = std::make_unique<TQuickPaintList>();
  return *fPaintList;
}

TQuickControlCanvasEx* QuickCanvasOf(const TControl* control) { return control ? control->QuickCanvas : nullptr; }

bool IsBufferRoot(const TControl* control) {
  const TQuickControlCanvasEx* canvas = QuickCanvasOf(control);
  return canvas && (canvas->Flags & qcBufferRoot);
}

bool IsPaintListChild(const TControl* control) {
  const TQuickControlCanvasEx* canvas = QuickCanvasOf(control);
  return canvas && !(canvas->Flags & qcBufferRoot);
}

TWinControl* FindBufferRoot(TWinControl* control, TPoint& offset) {
  TPoint sum = offset;
  for (TWinControl* c = control; c; c = c->Parent()) {
    if (IsBufferRoot(c)) {
      offset = sum;
      return c;
    }
    sum.X += c->Left();
    sum.Y += c->Top();
  }
  return control;
}

TWinControl* FindBufferRootOf(TControl* control, TPoint& offset) {
  if (!control->Parent()) return nullptr;
  TPoint off{offset.X + control->Left(), offset.Y + control->Top()};
  TWinControl* root = FindBufferRoot(control->Parent(), off);
  if (IsBufferRoot(root)) offset = off;
  return root;
}

void InvalidatePaintList(TWinControl* control) {
  if (!control) return;
  TPoint off;
  TWinControl* root = FindBufferRoot(control, off);
  if (TQuickPaintList* list = IsBufferRoot(root) ? QuickCanvasOf(root)->PaintListIfAny() : nullptr) list->Valid = 0;
}

namespace {

TRect Reach(TControl* c) {
  const TRect p = Moved(c->GetPaintRect(), c->Left(), c->Top()), b = c->BoundsRect();
  return {std::min(p.Left, b.Left), std::min(p.Top, b.Top), std::max(p.Right, b.Right), std::max(p.Bottom, b.Bottom)};
}

TRegion RecordRegion(const TPaintRecord& rec) { return rec.Region ? RegionOf(rec.Region) : TRegion(rec.Box); }

// Sets a control's one record in a list to a region (none when empty); a new record goes to
// place `at`.
void SetRecord(TQuickPaintList& list, int32_t found, int32_t at, TControl* control, int32_t ox, int32_t oy,
               const TRegion& visible, uint32_t flags) {
  if (found >= 0 && list.Record(found).Region) DeleteRgn(list.Record(found).Region);
  if (visible.IsEmpty()) {
    if (found >= 0) list.Delete(found);
    return;
  }
  auto& rec = *static_cast<TPaintRecord*>(found >= 0 ? list.Get(found) : list.Insert(at));
  rec.Control = control;
  rec.OffsetX = ox;
  rec.OffsetY = oy;
  rec.Box = visible.Bounds();
  rec.Region = visible.Rectangles().size() > 1 ? CreateRgnFrom(visible) : 0;
  rec.Flags = flags;
}

// Where a windowless control's record goes in its owner's list: after the owner's front part,
// its window children and the windowless controls in front of it, which were recorded in their
// order from the front.
int32_t RecordPlace(TQuickPaintList& list, TWinControl* owner, int32_t index) {
  int32_t at = 0;
  while (at < list.Count() && (list.Record(at).Flags == prInFront || list.Record(at).Flags == prWindowChild)) ++at;
  for (int32_t j = owner->WindowlessCount() - 1; at < list.Count() && list.Record(at).Flags == prWindowless; ++at) {
    while (j > index && owner->Controls(j) != list.Record(at).Control) --j;
    if (j <= index) break;
  }
  return at;
}

int32_t FindRecord(const TQuickPaintList& list, const TControl* control, uint32_t flags) {
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Record(i).Control == control && list.Record(i).Flags == flags) return i;
  return -1;
}

// The part of `area` (owner coordinates, within what of the owner shows) that the windowless
// controls of owner from index `from` on leave uncovered.
void SubtractOpaqueFrom(TRegion& region, TWinControl* owner, int32_t from, const TRect& clip) {
  for (int32_t i = from; i < owner->WindowlessCount() && !region.IsEmpty(); ++i) {
    TControl* child = owner->Controls(i);
    if (!child->Visible()) continue;
    // Most controls lie far off the region: their place is checked before their flags.
    const TRect opaque = MeetRects(MeetRects(Moved(child->GetOpaqueRect(), child->Left(), child->Top()), clip), region.Bounds());
    if (!Empty(opaque) && !(GetToolkitFlags(child) & qcNoPaint)) region.SubtractRect(opaque);
  }
}

// The records of one windowless control of owner, and of what lies behind it where it covered
// or now covers, worked out again as a build would make them. False when that cannot be done
// here (the caller invalidates the list).
bool PatchPaintRecords(TWinControl* owner, TControl* control) {
  if (dynamic_cast<TWinControl*>(control) || Destroying(owner)) return false;
  TPoint off;
  TWinControl* root = FindBufferRoot(owner, off);
  if (!IsBufferRoot(root) || Destroying(root)) return false;
  TQuickPaintList* rootList = QuickCanvasOf(root)->PaintListIfAny();
  if (!rootList || !rootList->Valid || rootList->LockCount > 0) return false;
  // Lists are built down through paint-list children only; a hidden one's lists hold nothing.
  bool shown = root->Visible();
  for (TWinControl* c = owner; c != root; c = c->Parent()) {
    if (!IsPaintListChild(c) || !c->Parent()) return false;
    shown = shown && c->Visible();
  }
  TQuickPaintList& list = QuickCanvasOf(owner)->GetPaintList();
  // What it covered before: its old records.
  TRegion changed;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPaintRecord& rec = list.Record(i);
    if (rec.Control != control) continue;
    if (rec.Flags != prWindowless) return false;
    changed.Union(changed, RecordRegion(rec));
  }
  int32_t index = -1;
  for (int32_t i = 0; i < owner->WindowlessCount() && index < 0; ++i)
    if (owner->Controls(i) == control) index = i;
  const bool present = shown && index >= 0 && control->Visible() && !(GetToolkitFlags(control) & qcNoPaint);
  if (!present && changed.IsEmpty()) return true;
  // What of the owner showed when its list was built: the root's paint rectangle, or the
  // owner's record in its parent's list.
  const TRect ownerBox{0, 0, owner->Width(), owner->Height()};
  TRegion avail;
  if (owner == root) {
    avail.SetRect(MeetRects(root->GetPaintRect(), ownerBox));
  } else {
    if (!owner->HandleAllocated()) return false;
    const TQuickPaintList* parentList = QuickCanvasOf(owner->Parent())->PaintListIfAny();
    if (!parentList) return false;
    for (int32_t i = 0; i < parentList->Count(); ++i) {
      const TPaintRecord& rec = parentList->Record(i);
      if (rec.Control != owner || rec.Flags != prWindowChild) continue;
      TRegion part = RecordRegion(rec);
      part.Offset(-owner->Left(), -owner->Top());
      avail.Union(avail, part);
    }
    avail.IntersectRect(ownerBox);
  }
  const TRect rect = present ? MeetRects(Moved(control->GetPaintRect(), control->Left(), control->Top()), ownerBox) : TRect{};
  // The owner's window children lie in front of every windowless control: where they reach
  // what changes, the list is left to a rebuild.
  TRegion touched = changed;
  if (!Empty(rect)) touched.UnionRect(rect);
  for (int32_t i = owner->WindowlessCount(); i < owner->ControlCount() && !touched.IsEmpty(); ++i) {
    TControl* child = owner->Controls(i);
    if (child->Visible() && touched.Intersects(Reach(child))) return false;
  }
  TRegion visible;
  if (!Empty(rect)) {
    visible = avail;
    visible.IntersectRect(rect);
    SubtractOpaqueFrom(visible, owner, index + 1, ownerBox);
  }
  // Where what lies behind it changes: what it covered before and what it covers now; behind a
  // see-through control nothing changes (an opacity crossing rebuilds the list).
  TRegion area;
  if (!Empty(control->GetOpaqueRect())) area.Union(changed, visible);
  if (!area.IsEmpty() && owner != root) {
    // The owner's own opaque background keeps the change from what lies behind the owner.
    const TRect cover = MeetRects(owner->GetOpaqueRect(), ownerBox);
    if ((GetToolkitFlags(owner) & qcNoPaint) || !(MeetRects(area.Bounds(), cover) == area.Bounds())) return false;
  }
  // Its own record is made again at its place: a raise or lower moves it in the list.
  if (const int32_t found = FindRecord(list, control, prWindowless); found >= 0)
    SetRecord(list, found, found, control, 0, 0, TRegion(), prWindowless);
  SetRecord(list, -1, RecordPlace(list, owner, index), control, control->Left(), control->Top(), visible, prWindowless);
  if (!area.IsEmpty()) {
    // Behind it, each control that reaches into the area, then the owner's background.
    const TRect box = area.Bounds();
    for (int32_t i = (index >= 0 ? index : owner->WindowlessCount()) - 1; i >= 0; --i) {
      TControl* child = owner->Controls(i);
      if (!child->Visible() || (GetToolkitFlags(child) & qcNoPaint)) continue;
      const TRect r = MeetRects(Moved(child->GetPaintRect(), child->Left(), child->Top()), ownerBox);
      if (Empty(MeetRects(r, box))) continue;
      TRegion part;
      part.Intersect(area, avail);
      part.IntersectRect(r);
      SubtractOpaqueFrom(part, owner, i + 1, ownerBox);
      const int32_t at = FindRecord(list, child, prWindowless);
      TRegion now = at >= 0 ? RecordRegion(list.Record(at)) : TRegion();
      now.Subtract(now, area);
      now.Union(now, part);
      SetRecord(list, at, at >= 0 ? at : RecordPlace(list, owner, i), child, child->Left(), child->Top(), now, prWindowless);
    }
    if (!(GetToolkitFlags(owner) & qcNoPaint)) {
      TRegion part;
      part.Intersect(area, avail);
      SubtractOpaqueFrom(part, owner, 0, ownerBox);
      const int32_t at = FindRecord(list, owner, prBackground);
      TRegion now = at >= 0 ? RecordRegion(list.Record(at)) : TRegion();
      now.Subtract(now, area);
      now.Union(now, part);
      SetRecord(list, at, at >= 0 ? at : list.Count(), owner, 0, 0, now, prBackground);
    }
  }
  list.ForgetIndex();
  return true;
}

}  // namespace

void UpdatePaintRecordsOf(TWinControl* owner, TControl* control) {
  if (!owner || !control) return;
  if (!PatchPaintRecords(owner, control)) InvalidatePaintList(owner);
}

namespace {
uint64_t gPaintListBuilds = 0;  // GUI thread only
}  // namespace

uint64_t PaintListBuilds() { return gPaintListBuilds; }

void RebuildPaintList(TWinControl* root) {
  if (!IsBufferRoot(root)) return;
  ++gPaintListBuilds;
  TRegion remaining(root->GetPaintRect()), rootRegion;
  TBuild b{&remaining, &rootRegion, {0, 0}};
  BuildPaintList(root, b, root->GetPaintRect(), true);
  TQuickPaintList& list = QuickCanvasOf(root)->GetPaintList();
  if (!rootRegion.IsEmpty() && !(rootRegion == TRegion(root->GetPaintRect()))) list.RootRegion = CreateRgnFrom(rootRegion);
}

TWinControl* LockPaintList(TWinControl* control) {
  TPoint off;
  TWinControl* root = control ? FindBufferRoot(control, off) : nullptr;
  if (!IsBufferRoot(root)) return nullptr;
  ++QuickCanvasOf(root)->GetPaintList().LockCount;
  return root;
}

void UnlockPaintList(TWinControl* root) {
  if (!root || !IsBufferRoot(root)) return;
  TQuickPaintList& list = QuickCanvasOf(root)->GetPaintList();
  if (list.LockCount > 0) --list.LockCount;
  list.Valid = 0;
}

TPaintListHold::TPaintListHold(TWinControl* control) : fRoot(LockPaintList(control)) {}

TPaintListHold::~TPaintListHold() { UnlockPaintList(fRoot); }

TPaintListDefer::TPaintListDefer(TWinControl* control) {
  TPoint off;
  TWinControl* root = control ? FindBufferRoot(control, off) : nullptr;
  if (!IsBufferRoot(root)) return;
  fRoot = root;
  ++QuickCanvasOf(root)->GetPaintList().DeferCount;
}

TPaintListDefer::~TPaintListDefer() {
  TQuickPaintList* list = fRoot ? QuickCanvasOf(fRoot)->PaintListIfAny() : nullptr;
  if (list && list->DeferCount > 0) --list->DeferCount;
}

bool PaintListUsable(TWinControl* root) {
  TQuickPaintList* list = QuickCanvasOf(root) ? QuickCanvasOf(root)->PaintListIfAny() : nullptr;
  if (!list || list->LockCount > 0) return false;
  if (!list->Valid) {
    if (list->DeferCount > 0) return false;
    RebuildPaintList(root);
  }
  return true;
}

TClipAnswer ClipToPaintList(TQuickPaintList& list, const TControl* control, TRect& rect, TRegion& region) {
  TRegion visible;
  const int32_t *first = nullptr, *last = nullptr;
  list.RecordsOf(control, first, last);
  for (const int32_t* i = first; i != last; ++i) {
    const TPaintRecord& rec = list.Record(*i);
    if (rec.Region) {
      if (Empty(MeetRects(rec.Box, rect))) continue;
      TRegion part = RegionOf(rec.Region);
      part.IntersectRect(rect);
      visible.Union(visible, part);
    } else if (const TRect part = MeetRects(rec.Box, rect); !Empty(part)) {
      visible.UnionRect(part);
    }
  }
  if (visible.IsEmpty()) return TClipAnswer::Nothing;
  if (visible.Rectangles().size() == 1) {
    rect = visible.Bounds();
    return TClipAnswer::Rect;
  }
  region = visible;
  return TClipAnswer::Region;
}

void RepaintControl(TControl* control) {
  TPoint off;
  TWinControl* root = nullptr;
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (windowed && IsBufferRoot(windowed)) root = windowed;
  else root = FindBufferRootOf(control, off);
  if (!root) return;
  if (!IsBufferRoot(root) && windowed) {
    if (windowed->HandleAllocated()) InvalidateRect(windowed->Handle(), nullptr, false);
    return;
  }
  if (!WindowShows(root)) return;
  const TRect r = Moved(control->GetPaintRect(), off.X, off.Y);
  RedrawWindow(root->Handle(), &r, 0, RDW_INVALIDATE | RDW_NOCHILDREN);
}

void InvalidateInRoot(TWinControl* control, const TControl* child, const TRect& rect) {
  if (!control) return;
  TPoint off;
  TWinControl* root = FindBufferRoot(control, off);
  if (!WindowShows(root)) return;
  TQuickControlCanvasEx* rootCanvas = QuickCanvasOf(root);
  TQuickControlCanvasEx* canvas = QuickCanvasOf(control);
  if (IsBufferRoot(root) && canvas && !(rootCanvas->State & qcsPaintingCopy) && PaintListUsable(root)) {
    TRect r = rect;
    TRegion region;
    switch (ClipToPaintList(canvas->GetPaintList(), child, r, region)) {
      case TClipAnswer::Nothing: return;
      case TClipAnswer::Region: {
        region.Offset(off.X, off.Y);
        const HRGN rgn = CreateRgnFrom(region);
        RedrawWindow(root->Handle(), nullptr, rgn, RDW_INVALIDATE | RDW_NOCHILDREN);
        DeleteRgn(rgn);
        return;
      }
      case TClipAnswer::Rect: {
        const TRect moved = Moved(r, off.X, off.Y);
        RedrawWindow(root->Handle(), &moved, 0, RDW_INVALIDATE | RDW_NOCHILDREN);
        return;
      }
    }
  }
  const TRect moved = Moved(rect, off.X, off.Y);
  RedrawWindow(root->Handle(), &moved, 0, RDW_INVALIDATE | RDW_NOCHILDREN);
}

// One part of a buffered window's paint: drawn into a scratch bitmap, copied to the screen.
// A part this large (a window's first paint, a full repaint) is painted straight into the
// window's own buffer when the paint's clip holds it whole and no foreign child window must be
// kept off it: no window-sized scratch is made, zeroed, painted and copied over.
constexpr int64_t kDirectPaintPixels = int64_t(1) << 19;

bool PaintPartInPlace(TWinControl* control, TQuickControlCanvasEx* canvas, HDC dc, const TRect& part) {
  if (int64_t(part.Width()) * part.Height() < kDirectPaintPixels) return false;
  TQuickPaintList* list = canvas->PaintListIfAny();
  if (list && list->RootRegion) return false;
  TDCSurface sf;
  if (!GetDCSurface(dc, sf) || !sf.Pixels) return false;
  const TRect onSurface = Moved(part, sf.Origin.X, sf.Origin.Y);
  TRegion held(onSurface);
  held.Intersect(held, sf.Clip);
  if (held.Rectangles().size() != 1 || held.Bounds() != onSurface) return false;
  TDIB view;
  if (!view.WrapPixels(reinterpret_cast<uint8_t*>(sf.Pixels), sf.Width, sf.Height, sf.Stride)) return false;
  // What no control covers shows black, as in a scratch.
  view.FillRect(onSurface, 0, 256);
  SetOrigin(view, sf.Origin.X, sf.Origin.Y);
  view.SetClipRect(part);
  if (list && list->LockCount == 0) PaintRecords(*list, view, part);
  else PaintWithoutList(control, view, part);
  return true;
}

void PaintBufferedPart(TWinControl* control, TQuickControlCanvasEx* canvas, HDC dc, const TRect& part) {
  if (PaintPartInPlace(control, canvas, dc, part)) return;
  TQuickPaintList* list = nullptr;
  TDIB* scratch = AcquireTempDIB(part.Width(), part.Height(), true);
  if (scratch) {
    // A reused scratch holds its last paint; what no control covers shows black, as before.
    scratch->FillRect({0, 0, part.Width(), part.Height()}, 0, 256);
    SetOrigin(*scratch, -part.Left, -part.Top);
    scratch->SetClipRect(part);
    list = canvas->PaintListIfAny();
    if (list && list->LockCount == 0) PaintRecords(*list, *scratch, part);
    else PaintWithoutList(control, *scratch, part);
    SetOrigin(*scratch, 0, 0);
    scratch->ResetClipRect();
    // One copy to the screen, kept off what foreign child windows cover.
    if (list && list->RootRegion) {
      TRegion keep = RegionOf(list->RootRegion);
      keep.IntersectRect(part);
      for (const TRect& r : keep.Rectangles())
        BlitToDC(dc, r.Left, r.Top, r.Width(), r.Height(),
                 reinterpret_cast<const uint32_t*>(scratch->GetScanLine(r.Top - part.Top) + (r.Left - part.Left) * 4),
                 scratch->Stride(), false);
    } else {
      BlitToDC(dc, part.Left, part.Top, part.Width(), part.Height(),
               reinterpret_cast<const uint32_t*>(scratch->GetScanLine(0)), scratch->Stride(), false);
    }
    ReleaseTempDIB(scratch);
  }
}

void PaintWindowControl(TWinControl* control, TDIB* dib) {
  TQuickControlCanvasEx* canvas = QuickCanvasOf(control);
  if (!canvas) return;
  TQuickPaintList* list = canvas->PaintListIfAny();
  const bool buffering = (canvas->Flags & qcNoFlicker) || list || IsBufferRoot(control);
  if (!dib && IsPaintListChild(control) && HasRoot(control)) {
    // Its root paints it, into the root's bitmap; the paint only takes the window's due
    // paint (frame included) off. An area the system found uncovered (a child window moved,
    // hid or went away) is the root's to paint again.
    if (control->HandleAllocated()) {
      TPaintStruct ps;
      if (BeginPaint(control->Handle(), ps)) {
        const TRect area = ps.Paint;
        EndPaint(control->Handle(), ps);
        TPoint off;
        TWinControl* root = FindBufferRoot(control, off);
        if (!Empty(area) && root != control && WindowShows(root)) {
          const TRect moved = Moved(area, off.X, off.Y);
          RedrawWindow(root->Handle(), &moved, 0, RDW_INVALIDATE | RDW_NOCHILDREN);
        }
      }
    }
    return;
  }
  if (dib) {
    const TRect area = dib->GetClipRect();
    if (Empty(area) || Destroying(control)) return;
    if (IsBufferRoot(control)) list = &canvas->GetPaintList();
    if (list && list->LockCount == 0 && !(canvas->State & qcsPaintingCopy)) {
      if (IsBufferRoot(control) && !list->Valid) RebuildPaintList(control);
      PaintRecords(*list, *dib, area);
    } else {
      PaintWithoutList(control, *dib, area);
    }
    return;
  }
  if (!control->HandleAllocated()) return;
  TPaintStruct ps;
  const HDC dc = BeginPaint(control->Handle(), ps);
  if (!dc) return;
  const TRect area = ps.Paint;
  if (Empty(area) || Destroying(control)) {
    EndPaint(control->Handle(), ps);
    return;
  }
  if (!buffering) {
    canvas->SetHandle(dc);
    control->Perform(CM_PAINTBITMAP, prBackground, reinterpret_cast<intptr_t>(canvas->Target()));
    canvas->SetHandle(0);
    control->PaintControls(dc, nullptr);
    EndPaint(control->Handle(), ps);
    return;
  }
  if (IsBufferRoot(control)) {
    TQuickPaintList& rootList = canvas->GetPaintList();
    if (!rootList.Valid && rootList.LockCount == 0) RebuildPaintList(control);
  }
  // The paint's own context is clipped to the update region as BeginPaint validated it (after
  // its frame message, which may invalidate more): a few small changes far apart (two strips
  // and a caption) are painted each alone, not as the box around them all.
  std::vector<TRect> parts;
  TDCSurface surface;
  if (GetDCSurface(dc, surface)) {
    surface.Clip.Offset(-surface.Origin.X, -surface.Origin.Y);
    for (const TRect& r : surface.Clip.Rectangles()) {
      const TRect part = MeetRects(r, area);
      if (!Empty(part)) parts.push_back(part);
    }
  }
  JoinNearParts(parts, kNearPartGap);
  int64_t partsArea = 0;
  for (const TRect& part : parts) partsArea += int64_t(part.Width()) * part.Height();
  if (parts.size() < 2 || parts.size() > 64 || partsArea * 2 > int64_t(area.Width()) * area.Height()) parts = {area};
  for (const TRect& part : parts) {
    if (!Empty(part)) PaintBufferedPart(control, canvas, dc, part);
  }
  EndPaint(control->Handle(), ps);
}

void PaintWindowlessControl(TControl* control, TDIB& dib) {
  TQuickControlCanvasEx* canvas = QuickCanvasOf(control);
  if (!canvas) return;
  canvas->DIB = &dib;
  canvas->SetBitmap(&dib);
  control->Perform(CM_PAINTBITMAP, prWindowless, reinterpret_cast<intptr_t>(&dib));
  canvas->SetBitmap(nullptr);
  canvas->DIB = nullptr;
}

void PaintControlInto(TControl* control, TDIB& dib, int32_t x, int32_t y) {
  TQuickControlCanvasEx* canvas = QuickCanvasOf(control);
  const TRect savedClip = dib.GetClipRect();
  dib.OffsetOrigin(x, y, 0);
  dib.SetClipRect(MeetRects(control->GetPaintRect(), dib.GetClipRect()));
  if (canvas) canvas->State |= qcsPaintingCopy;
  control->Perform(CM_PAINTBITMAP, prBackground, reinterpret_cast<intptr_t>(&dib));
  if (canvas) canvas->State &= ~qcsPaintingCopy;
  dib.OffsetOrigin(-x, -y, 0);
  dib.SetClipRect(savedClip);
}

void PaintWindowControlInto(TWinControl* control, TDIB& dib, int32_t x, int32_t y) {
  TPoint off;
  TWinControl* root = FindBufferRoot(control, off);
  if (!IsBufferRoot(root)) return;
  const TRect savedClip = dib.GetClipRect();
  dib.OffsetOrigin(x - off.X, y - off.Y, 0);
  dib.SetClipRect(MeetRects(root->GetPaintRect(), dib.GetClipRect()));
  PaintWindowControl(root, &dib);
  dib.OffsetOrigin(off.X - x, off.Y - y, 0);
  dib.SetClipRect(savedClip);
}

void ScrollQuickControl(TWinControl* control, TRect rect, int32_t dx, uint32_t flags, int32_t dy) {
  if ((dx == 0 && dy == 0) || !control->HandleAllocated() || !control->Visible()) return;
  TPoint off;
  TWinControl* root = FindBufferRoot(control, off);
  if (!root->HandleAllocated()) return;
  if (!(flags & sqcNoClip)) {
    // The control's visible part: its record in its parent's list, or a root's own one.
    TQuickPaintList* list = nullptr;
    TPoint shift;
    if (IsBufferRoot(control)) {
      if (PaintListUsable(control)) list = QuickCanvasOf(control)->PaintListIfAny();
    } else if (IsBufferRoot(root) && PaintListUsable(root) && QuickCanvasOf(control->Parent())) {
      list = QuickCanvasOf(control->Parent())->PaintListIfAny();
      shift = {control->Left(), control->Top()};
    }
    if (list) {
      TRect r = Moved(rect, shift.X, shift.Y);
      TRegion unused;
      if (ClipToPaintList(*list, control, r, unused) == TClipAnswer::Nothing) return;
      rect = MeetRects(rect, Moved(r, -shift.X, -shift.Y));
    }
  }
  const TRect inRoot = Moved(rect, off.X, off.Y);
  if (Empty(inRoot)) return;
  const HWND wnd = root->Handle();
  if (flags & sqcInvalidateOnly) {
    RedrawWindow(wnd, &inRoot, 0, RDW_INVALIDATE | RDW_NOCHILDREN);
    return;
  }
  if (flags & sqcKeepPending) {
    const HRGN pendingRgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(wnd, pendingRgn, false);
    TRegion pending = RegionOf(pendingRgn);
    DeleteRgn(pendingRgn);
    TRegion rest(inRoot);
    rest.Subtract(rest, pending);
    if (rest.IsEmpty()) return;
    pending.Offset(dx, dy);
    pending.IntersectRect(inRoot);
    ValidateRect(wnd, &inRoot);
    const HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    ScrollWindowEx(wnd, dx, dy, &inRoot, &inRoot, uncovered, nullptr, 0);
    TRegion again = RegionOf(uncovered);
    again.Union(again, pending);
    SetRgnFrom(uncovered, again);
    RedrawWindow(wnd, nullptr, uncovered, RDW_INVALIDATE | RDW_NOCHILDREN);
    DeleteRgn(uncovered);
    return;
  }
  ScrollWindowEx(wnd, dx, dy, &inRoot, &inRoot, 0, nullptr, SW_INVALIDATE);
}

void OffsetChildControls(TWinControl* control, int32_t dx, int32_t dy, uint32_t positionFlags) {
  if (dx == 0 && dy == 0) return;
  // Windows move in one batch after every field has moved, so no child paints between.
  struct TMove {
    HWND Wnd;
    int32_t X, Y;
    uint32_t Flags;
  };
  std::vector<TMove> batch;
  bool moved = false;
  for (int32_t i = 0; i < control->ControlCount(); ++i) {
    TControl* child = control->Controls(i);
    if (child->Align() != TAlign::alNone || (GetToolkitFlags(child) & qcNoScroll)) continue;
    moved = true;
    auto* w = dynamic_cast<TWinControl*>(child);
    if (w && w->HandleAllocated()) {
      const uint32_t flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (IsPaintListChild(w) ? SWP_NOREDRAW : 0);
      batch.push_back({w->Handle(), child->Left() + dx, child->Top() + dy, flags | positionFlags});
    } else {
      child->OffsetBoundsFields(dx, dy);
    }
  }
  for (const TMove& m : batch) SetWindowPos(m.Wnd, 0, m.X, m.Y, 0, 0, m.Flags);
  if (!moved) return;
  InvalidatePaintList(control);
  control->Invalidate();
}

}  // namespace kw
