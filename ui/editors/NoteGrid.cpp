/*
 * Turns ticks and rows into pixels and back for one note channel, lists and hit-tests the notes in
 * view, and edits them. BuildVisibleNotes fills Visible, Ghosts and the scale handle's place;
 * ItemAt and HitTest read only those, so they must be rebuilt after a change before a hit test.
 * HitTest leaves its answer in Zone, HotIndex and Hot. A drawn note passes through Pending:
 * PreparePendingItem fills it from Template, then InsertPendingNote adds it. A rectangle first
 * sets mark bits through MarkInRect, and SelectMarked turns them into selection changes.
 */
#include "ui/editors/NoteGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "engine/PreviewNotes.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw {

// The sixteen hues lie a sixteenth apart and are worked out once, at the first call. Group 11
// gives 0.6875 + 0.3562 = 1.0437, which wraps to 0.0437. The index is masked, so group 17 takes
// group 1's colour.
uint32_t NoteGroupColour(int32_t group) {
  static const auto table = [] {
    std::array<uint32_t, 16> t{};
    for (int32_t i = 0; i < 16; ++i) {
      float hue = i / 16.0f + 0.3562f;
      if (hue >= 1) hue -= 1;
      t[size_t(i)] = HSLToColorEqualLuma(hue, 0.74f, 0.4f) & 0xFFFFFF;
    }
    return t;
  }();
  return table[size_t(group & 15)];
}

// Selection wins over mute, and mute over the group colour. A muted note is the grid colour raised
// by 1.75 times its luma: a luma of 64 adds 112.
uint32_t NoteItemColour(const TNoteEvent& note, uint32_t selectionColour, uint32_t gridColour) {
  if (note.FlagsByte & kNoteSelected) return selectionColour & 0xFFFFFF;
  if (note.FlagsByte & kNoteMuted) return ColorAdd(gridColour, ColorLuma(gridColour) * 448 / 256) & 0xFFFFFF;
  return NoteGroupColour(note.FlagsByte & 15);
}

namespace {

// Far-off boxes keep their low bits but stay off screen, so pixel sums never overflow.
int32_t FoldLeft(int64_t x) { return x < -512 ? int32_t((x & 255) | -512) : int32_t(std::min<int64_t>(x, INT32_MAX)); }
// Each fold bounds the one side its edge can run off. A right edge of 20000 becomes 16384 + 32 =
// 16416, and a left edge of -1000 becomes -488.
int32_t FoldRight(int64_t x) { return x > 16384 ? int32_t((x & 255) | 0x4000) : int32_t(std::max<int64_t>(x, INT32_MIN)); }

// First id of the preview voices. Each preview note owns a block of 32 ids and 1024 blocks are
// used in turn, so the range is 0x21000 to 0x28FFF.
constexpr int32_t kPreviewVoiceBase = 0x21000;

}  // namespace

// The temporary channel is there only to initialise the two events. Pending's id of -1 makes
// InsertPendingNote refuse it until an id has been set.
TNoteGrid::TNoteGrid() {
  TNoteRecChannel init;
  init.InitEvent(&Pending);
  init.InitEvent(&Template);
  Pending.SetId(-1);
}

// Preview notes still sounding are stopped here, since their voice ids are lost with the grid.
TNoteGrid::~TNoteGrid() { StopPreview(true); }

// ---- geometry -----------------------------------------------------------------------------

int32_t TNoteGrid::YToRow(int32_t y) const {
  // Pascal's div: towards zero, so a y just above the first row still gives the highest row.
  const int32_t r = HighestRow - (y + View.VScroll) / std::max(RowHeight, 1);
  // Rows count down from HighestRow at the top, so any y above the grid gives HighestRow and any y
  // below it gives 0.
  return std::clamp(r, 0, HighestRow);
}

// Runs from r + 1 at the top of row r down to r at its bottom. With row 60 from y 100 to 110, y
// 104 gives 61 - 5 / 10 = 60.5.
double TNoteGrid::FractionalRowAt(double y) const {
  const double a = y + 1;
  const int32_t r = YToRow(int32_t(std::floor(a)));
  const int32_t c = RowToY(r), d = RowToY(r - 1);
  return r + 1 - (a - c) / std::max(d - c, 1);
}

// The inverse of FractionalRowAt: in the same layout 60.5 gives 0.5 * 10 + 100 - 1 = 104.
double TNoteGrid::YOfFractionalRow(double f) const {
  const int32_t a = int32_t(std::floor(f));
  const int32_t b = RowToY(a);
  return (1 - (f - a)) * (RowToY(a - 1) - b) + b - 1;
}

// The tick is rounded to a whole pixel before the scroll is taken off, so notes keep their pixel
// widths while the view scrolls.
int32_t TNoteGrid::ScreenX(double tick) const {
  return ClampToInt32(std::llround(std::nearbyint(tick * View.PixelsPerTick)) - View.ScrollPixels);
}

// Goes back from a pixel to the nearest whole tick. When a pixel covers several ticks, a tick sent
// through ScreenX and back may differ.
int32_t TNoteGrid::TickAt(double x) const {
  return ClampToInt32(std::llround(std::nearbyint((x + View.ScrollPixels) * View.TicksPerPixel)));
}

// The furthest a zero-length note reaches to each side of its position, in pixels: 3 at scale 1,
// and 4 at scale 1.5.
int32_t TNoteGrid::ZeroHalfWidth() const { return int32_t(std::floor(3 * View.Scale)); }

// The box is in grid pixels with the vertical scroll taken off, and at least one pixel wide before
// the insets. A zero-length note is not widened here as it is in BuildVisibleNotes. A bad index
// gives an empty rectangle.
TRect TNoteGrid::ItemRect(int32_t index) const {
  if (!Notes || index < 0 || index >= Notes->Count) return {};
  const TNoteEvent* n = Notes->Note(index);
  const int64_t x = ScreenX(n->Pos);
  const int32_t left = FoldLeft(x) + InsetLeft();
  const int64_t end = std::max<int64_t>(ScreenX(double(n->Pos) + n->Length), x + 1);
  const int32_t right = FoldRight(end) + InsetRight();
  return {left, RowToY(n->Key) - 1, right, RowToY(n->Key - 1)};
}

// ---- flashes -------------------------------------------------------------------------------

bool TNoteGrid::AddFlash(int32_t index, int32_t kind, uint32_t colour) {
  if (!Notes || index < 0 || index >= Notes->Count) return false;
  const TNoteEvent* n = Notes->Note(index);
  // A note already marked for deletion gets no flash. The note's place is copied below, so the
  // flash no longer depends on the note and can outlast it.
  if (n->Id() == -1) return false;
  TFlash f;
  f.Pos = n->Pos;
  f.Length = n->Length;
  f.Row = n->Key;
  f.Colour = ClampColorLightness(colour, 0.55f, 0.8f) & 0xFFFFFF;
  f.Kind = kind;
  Flashes.push_back(f);
  return true;
}

TRect TNoteGrid::FlashRect(const TFlash& f) const {
  const int64_t x = ScreenX(f.Pos);
  TRect r{FoldLeft(x), RowToY(f.Row), FoldRight(std::max<int64_t>(ScreenX(double(f.Pos) + f.Length), x + 1)),
          RowToY(f.Row - 1)};
  // Small boxes grow around their centre to 2 * a pixels, then gain a border. At scale 1 a note
  // from 100 to 101 becomes 98 to 102, and with the border of 4 it is 94 to 106.
  const int32_t a = int32_t(std::floor(4 * View.Scale)) / 2;
  if (r.Width() < 2 * a) {
    const int32_t c = (r.Left + r.Right) / 2;
    r.Left = c - a;
    r.Right = c + a;
  }
  if (r.Height() < 2 * a) {
    const int32_t c = (r.Top + r.Bottom) / 2;
    r.Top = c - a;
    r.Bottom = c + a;
  }
  const int32_t e = int32_t(std::floor((f.Kind == 1 ? 6 : 4) * View.Scale));
  return {r.Left - e, r.Top - e, r.Right + e, r.Bottom + e};
}

// Returns false once no flash is left. With a factor of 0.5 a flash at 0.04 falls to 0.02, below
// the limit, and is removed.
bool TNoteGrid::FadeFlashes(double factor) {
  for (TFlash& f : Flashes) f.Fade = float(f.Fade * factor);
  Flashes.erase(std::remove_if(Flashes.begin(), Flashes.end(), [](const TFlash& f) { return f.Fade < 0.025f; }),
                Flashes.end());
  return !Flashes.empty();
}

// ---- the notes in view --------------------------------------------------------------------

bool TNoteGrid::DrawnSelected(const TNoteEvent* n) const {
  // A marked note is drawn with its selection flipped, which shows beforehand what SelectMarked
  // will do. With MarkMask at 0 the marks have no effect on drawing.
  return ((n->FlagsByte & kNoteSelected) != 0) != ((n->FlagsByte & MarkMask & kNoteMark) != 0);
}

bool TNoteGrid::IsSelectedInRange(const TNoteEvent* n) const {
  return IsEventSelected(n) && IsBetween(n->Id(), IdLow, IdHigh);
}

// Gathers the inputs that decide whether the built lists still hold. A new input of
// BuildVisibleNotes belongs here and in the comparison, or RefreshVisibleNotes keeps a stale list.
// Flags written straight into a note are not compared, which is why MarkInRect and MonoPaintAt
// rebuild by themselves.
TNoteGrid::TVisibleKey TNoteGrid::VisibleKey() const {
  TVisibleKey k{};
  k.Notes = Notes;
  k.Data = Notes ? Notes->Data : nullptr;
  k.Count = Notes ? Notes->Count : 0;
  k.Stamp = Notes ? Notes->Stamp() : 0;
  k.IdLow = IdLow;
  k.IdHigh = IdHigh;
  k.HighestRow = HighestRow;
  k.RowHeight = RowHeight;
  k.TicksPerStep = kw::TicksPerStep;
  k.Tool = Tool;
  k.View = View;
  k.GhostChannels = GhostChannels;
  k.Touch = Touch;
  k.SelectionColour = SelectionColour;
  k.MarkMask = MarkMask;
  return k;
}

bool TNoteGrid::TVisibleKey::operator==(const TVisibleKey& o) const {
  const auto same = [](const TNoteGridView& a, const TNoteGridView& b) {
    return a.PixelsPerTick == b.PixelsPerTick && a.TicksPerPixel == b.TicksPerPixel && a.ScrollPixels == b.ScrollPixels &&
           a.VScroll == b.VScroll && a.Width == b.Width && a.Height == b.Height && a.Scale == b.Scale;
  };
  return Notes == o.Notes && Data == o.Data && Count == o.Count && Stamp == o.Stamp && IdLow == o.IdLow &&
         IdHigh == o.IdHigh && HighestRow == o.HighestRow && RowHeight == o.RowHeight && TicksPerStep == o.TicksPerStep &&
         Tool == o.Tool && same(View, o.View) && GhostChannels == o.GhostChannels && Touch == o.Touch &&
         SelectionColour == o.SelectionColour && MarkMask == o.MarkMask;
}

void TNoteGrid::RefreshVisibleNotes() {
  if (!fBuilt || !(VisibleKey() == fBuiltKey)) BuildVisibleNotes();
}

// Lists the notes that touch the view, the grid's own in Visible and the others in Ghosts. Entries
// hold an index and a pointer into the channel, so adding or removing notes makes them stale.
void TNoteGrid::BuildVisibleNotes() {
  Visible.clear();
  Ghosts.clear();
  HandleTick = -1;
  // Stored before the early return, so a grid without a channel also counts as built.
  fBuiltKey = VisibleKey();
  fBuilt = true;
  if (!Notes) return;
  const int32_t z = ZeroHalfWidth();
  // The range is widened by the insets so that a note whose drawn edge just reaches the view is
  // kept. The end is 64-bit because TickAt may already return the largest int32.
  const int64_t from = TickAt(0 - InsetRight());
  const int64_t to = int64_t(TickAt(View.Width - InsetLeft())) + 1;
  std::vector<TVisibleNote> selected;
  for (int i = 0; i < Notes->Count; ++i) {
    TNoteEvent* n = Notes->Note(i);
    // This relies on the notes being in order of position. The scan still starts at the first
    // note, as a long one may begin far before the view.
    if (n->Pos >= to) break;
    if (int64_t(n->Pos) + n->Length < from) continue;
    const bool own = IsBetween(n->Id(), IdLow, IdHigh);
    if (!own && !GhostChannels) continue;
    TVisibleNote v;
    v.Index = i;
    v.Item = n;
    const int64_t x = ScreenX(n->Pos);
    v.Left = FoldLeft(x);
    v.Right = FoldRight(std::max<int64_t>(ScreenX(double(n->Pos) + n->Length), x + 1));
    if (n->Length == 0) {
      // A step note shows one step wide around its position, but at most z pixels each side.
      const double half = TicksPerStep / 2.0;
      // With 24 ticks a step, one pixel a tick, z = 3 and x = 100, the step would span 88 to 112,
      // and the limits make it 97 to 104.
      v.Right = std::min<int32_t>(ScreenX(n->Pos + half), int32_t(x) + z + 1);
      v.Left = std::max<int32_t>(ScreenX(n->Pos - half), int32_t(x) - z);
      v.Right = std::max(v.Right, v.Left + 1);
    }
    // Top and Bottom include the vertical scroll while Left and Right are grid pixels, so a
    // pointer's y needs VScroll added before it is compared.
    v.Top = RowToY(n->Key) + View.VScroll;
    v.Bottom = RowToY(n->Key - 1) + View.VScroll;
    if (!own) Ghosts.push_back(v);
    else if (DrawnSelected(n)) selected.push_back(v);
    else Visible.push_back(v);
  }
  // Selected notes last: drawn on top and hit first.
  Visible.insert(Visible.end(), selected.begin(), selected.end());

  // From here on the scale handle is placed. Leaving early keeps HandleTick at -1, which HitTest
  // takes as no handle.
  if (SelectionColour != kNormalSelectionColour) return;
  int32_t count = 0, endTick = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (const TVisibleNote& v : Visible) {
    if (!IsEventSelected(v.Item)) continue;
    ++count;
    endTick = std::max(endTick, ClampToInt32(int64_t(v.Item->Pos) + v.Item->Length));
    top = std::min(top, v.Top);
    bottom = std::max(bottom, v.Bottom);
  }
  // A handle needs two selected notes in view, or one with touch. It sits at the latest end among
  // them, halfway between their top and bottom.
  if (count < (Touch ? 1 : 2) || Tool == 10) return;
  HandleTick = endTick;
  HandleY = (top + bottom) / 2 - 1;
}

// Tests the bare boxes without HitList's margins and leaves HotIndex and Zone alone. Where boxes
// overlap, the first in Visible is returned.
int32_t TNoteGrid::ItemAt(int32_t x, int32_t y) const {
  const int32_t yy = y + View.VScroll;
  for (const TVisibleNote& v : Visible)
    if (x >= v.Left && x < v.Right && yy >= v.Top && yy < v.Bottom) return v.Index;
  return -1;
}

// ---- hit test -----------------------------------------------------------------------------

int32_t TNoteGrid::HitList(const std::vector<TVisibleNote>& list, int32_t x, int32_t y) {
  // Goes from the topmost note down and keeps the nearest one within reach. A note right under the
  // pointer ends the search; at equal distances outside the boxes the lower note replaces the
  // upper. The result is HotIndex, so the caller must set it to -1 first.
  const double s = View.Scale;
  const bool leftResize = Tool == 8 || LeftResizing;
  int32_t e, m, minHeight, minWidth;
  // e is the reach outside an edge, m the cap on the edge zone inside the note, and the minimums
  // are the sizes that small boxes grow to for the test. At scale 1 a mouse has 2, 8, 0 and 8
  // pixels, touch 8, 14, 16 and 16.
  if (Touch) {
    e = int32_t(8 * s);
    m = int32_t(14 * s);
    minHeight = int32_t(16 * s);
    minWidth = int32_t(16 * s);
  } else {
    e = std::max(int32_t(2 * s), 2);
    m = int32_t(8 * s);
    minHeight = 0;
    minWidth = int32_t(8 * s);
  }
  int32_t leftZone = leftResize && EdgeResize > 0 ? e : 0, rightZone = EdgeResize > 0 ? e : 0;
  if (Tool == 10) leftZone = rightZone = m = 0;
  const int32_t yy = y + View.VScroll;
  int32_t best = INT32_MAX;
  for (size_t k = list.size(); k-- > 0;) {
    const TVisibleNote& v = list[k];
    int32_t l = v.Left - leftZone, r = v.Right + rightZone, t = v.Top, b = v.Bottom;
    // A 3-pixel note with a right zone of 2 is 5 wide, so it grows by 3: one pixel to the left and
    // two to the right.
    if (r - l < minWidth) {
      const int32_t grow = minWidth - (r - l);
      l -= grow / 2;
      r += grow - grow / 2;
    }
    if (b - t < minHeight) {
      const int32_t grow = minHeight - (b - t);
      t -= grow / 2;
      b += grow - grow / 2;
    }
    if (x < l || x >= r || yy < t || yy >= b || !Notes || v.Index < 0 || v.Index >= Notes->Count) continue;
    // The distance is measured to the bare box and is 0 inside it. Right and Bottom are exclusive,
    // hence the + 1.
    const int32_t dx = x < v.Left ? v.Left - x : (x >= v.Right ? x - v.Right + 1 : 0);
    const int32_t dy = yy < v.Top ? v.Top - yy : (yy >= v.Bottom ? yy - v.Bottom + 1 : 0);
    const int32_t distance = std::max(dx, dy);
    if (distance > best) continue;
    best = distance;
    HotIndex = v.Index;
    Hot = *v.Item;
    const int32_t k3 = leftResize ? 4 : 3, w = v.Right - v.Left;
    // The edge zone is a third of the note, or a quarter when both edges resize, capped by m and
    // by what is left beyond 7 pixels of body. For right edges alone and m = 8, a width of 20
    // gives 6, a width of 9 gives 2, and 7 or less gives none.
    int32_t lw = std::min({w / k3, m, std::max(w - 7, 0) / (k3 - 2)});
    int32_t rw = lw;
    if (leftZone == 0) lw = 0;
    if (rightZone == 0) rw = 0;
    const TNoteEvent* n = v.Item;
    const bool selected = IsEventSelected(n), grouped = GroupsEnabled && n->Group != 0;
    // Where a note of the same group or selection adjoins in the same row, within 3 pixels, the
    // shared edge does not resize. Only the outer ends of such a run do.
    if (GroupAware && (selected || grouped) && (lw > 0 || rw > 0)) {
      for (const TVisibleNote& o : list) {
        if (&o == &v || !o.Item || o.Item->Key != n->Key) continue;
        if (!(grouped && o.Item->Group == n->Group) && !(selected && IsEventSelected(o.Item))) continue;
        if (o.Right > v.Left - 3 && o.Left < v.Left) lw = 0;
        if (o.Left < v.Right + 3 && o.Right > v.Right) rw = 0;
      }
    }
    if (rw == 0 || x < v.Right - rw) Zone = leftResize && lw > 0 && x < v.Left + lw ? hzLeftEdge : hzBody;
    else Zone = hzRightEdge;
    if (distance == 0) break;
  }
  return HotIndex;
}

// The scale handle is tried before the notes, within 10 pixels at scale 1 and 22 with touch, and
// leaves HotIndex at -1. Ghosts are tried only when none of the grid's own notes is hit. After a
// miss Hot still holds an earlier note, so HotIndex must be checked first.
int32_t TNoteGrid::HitTest(int32_t x, int32_t y) {
  Zone = DefaultZone;
  HotIndex = -1;
  if (HandleTick >= 0) {
    const int32_t d = int32_t(std::nearbyint(10 * View.Scale)) + (Touch ? 12 : 0);
    if (std::abs(x - ScreenX(HandleTick)) <= d && std::abs(y + View.VScroll - HandleY) <= d) {
      Zone = hzScaleHandle;
      return Zone;
    }
  }
  if (HitList(Visible, x, y) < 0 && GhostChannels) HitList(Ghosts, x, y);
  return Zone;
}

// ---- the note being drawn -----------------------------------------------------------------

void TNoteGrid::PreparePendingItem(int32_t tick, int32_t row, bool reset) {
  // Length and parameters come from Template, but reset replaces the parameter bytes with
  // defaults. The flags are rebuilt from ColorGroup and PortaDown alone, so no selected, muted or
  // mark bit gets into a new note.
  Pending = Template;
  Pending.Pos = tick;
  Pending.SetId(IdLow);
  if (reset) {
    static const uint8_t kDefaults[8] = {120, 0, 64, 0, 64, 100, 128, 128};
    std::memcpy(Pending.ParamBytes(), kDefaults, 8);
  }
  Pending.Key = static_cast<int16_t>(row);
  if (SlideDown) Pending.SetId(IdLow + 8);
  Pending.FlagsByte = static_cast<uint8_t>((ColorGroup & 0x0F) | (PortaDown ? 0x10 : 0));
}

// Returns the new note's index, or -1 when nothing was added. Test mode 1 refuses an overlap
// anywhere along the note, mode 2 only at its middle, and 0 tests nothing. In mode 2 a note at 96
// of length 48 is probed at tick 120 alone.
int32_t TNoteGrid::InsertPendingNote(int32_t testMode) {
  if (!Notes || Pending.Id() < 0) return -1;
  if (testMode == 1 || testMode == 2) {
    TNoteEvent probe = Pending;
    if (testMode == 2) {
      probe.Pos = ClampToInt32(int64_t(Pending.Pos) + Pending.Length / 2);
      probe.Length = 1;
    }
    if (Notes->FindOverlap(&probe, std::min(IdLow, IdHigh), std::max(IdLow, IdHigh)) >= 0) return -1;
  }
  int32_t index;
  {
    TSongLockScope lock;
    index = Notes->AddEvent(&Pending);
  }
  GestureMarker = 0;
  return index;
}

int32_t TNoteGrid::PrepareAndAdd(int32_t tick, int32_t row) {
  PreparePendingItem(tick, row, true);
  return InsertPendingNote(0);
}

// The hot note becomes the pattern for the next drawn notes. Only its colour bits are kept and its
// group is dropped, so new notes do not join that group.
void TNoteGrid::TakeTemplate() {
  if (!Notes || HotIndex < 0 || HotIndex >= Notes->Count) return;
  Template = *Notes->Note(HotIndex);
  Template.FlagsByte &= 0x0F;
  Template.Group = 0;
  if (Template.Length < 0) Template.Length = 0;
}

// ---- marquee ------------------------------------------------------------------------------

bool TNoteGrid::MarkInRect(bool firstChange) {
  // Brings the marks in line with the rectangle: notes inside gain the mark and notes it has left
  // lose it, so it can run again at each pointer move. Marquee.Deselect picks the candidates,
  // selected notes when true and unselected ones when false. Returns whether any mark changed.
  if (!Notes) return false;
  const int32_t t0 = std::min(Marquee.TickA, Marquee.TickB), t1 = std::max(Marquee.TickA, Marquee.TickB);
  const int32_t r0 = std::min(Marquee.RowA, Marquee.RowB), r1 = std::max(Marquee.RowA, Marquee.RowB);
  // A marquee of no width still takes the notes it crosses.
  const int64_t end = std::max<int64_t>(t1, int64_t(t0) + 1);
  // No row yet (a rectangle before its first move, or none): nothing inside. A rectangle
  // dragged down and left has its end below and before its start and still holds notes.
  const bool empty = Marquee.RowA < 0 || Marquee.RowB < 0;
  // The items whose mark changes, found first: the undo step is saved before the song lock
  // is taken, and the flags (which the audio thread reads) change under it.
  std::vector<int> flips;
  for (int i = 0; i < Notes->Count; ++i) {
    const TNoteEvent* n = Notes->Note(i);
    if (!IsBetween(n->Id(), IdLow, IdHigh) || IsEventSelected(n) != Marquee.Deselect) continue;
    // Both rows are included, and a note counts as at least one tick long. With both ticks at 96
    // the range is 96 to 97: a note starting at 96 is inside, one from 48 to 96 is not.
    const bool inside =
        !empty && n->Key >= r0 && n->Key <= r1 && n->Pos < end && int64_t(n->Pos) + std::max(n->Length, 1) > t0;
    if (((n->FlagsByte & kNoteMark) != 0) != inside) flips.push_back(i);
  }
  if (flips.empty()) return false;
  if (firstChange && SaveSelectionUndo) SaveSelectionUndo();
  {
    TSongLockScope lock;
    for (const int i : flips)
      if (i < Notes->Count) Notes->Note(i)->FlagsByte = static_cast<uint8_t>(Notes->Note(i)->FlagsByte ^ kNoteMark);
  }
  BuildVisibleNotes();
  return true;
}

void TNoteGrid::MarkTimeRange(int32_t a, int32_t b) {
  Marquee.TickA = a;
  Marquee.TickB = b;
  Marquee.RowA = 0;
  Marquee.RowB = HighestRow;
  MarkInRect(false);
}

// A row of -1 makes the rectangle empty, so its candidates lose their marks. Deselect must be
// kept, because MarkInRect skips notes of the other selection state.
void TNoteGrid::ClearMarks() {
  Marquee = TMarquee{0, -1, 0, -1, Marquee.Deselect};
  MarkInRect(false);
}

// Flips the selection of each marked note and clears its mark. The result counts all selected
// notes in the id range, not just the flipped ones; the rectangle gesture compares it with 2 for
// its touch menu.
int32_t TNoteGrid::SelectMarked() {
  if (!Notes) return 0;
  int32_t selected = 0;
  TSongLockScope lock;
  for (int i = 0; i < Notes->Count; ++i) {
    TNoteEvent* n = Notes->Note(i);
    if (!IsBetween(n->Id(), IdLow, IdHigh)) continue;
    if (n->FlagsByte & kNoteMark) n->FlagsByte = uint8_t((n->FlagsByte ^ kNoteSelected) & ~kNoteMark);
    if (n->FlagsByte & kNoteSelected) ++selected;
  }
  Notes->MarkChanged();
  return selected;
}

// Adds a copy of the stamp placed by Pending. Key 60 and a position 16 steps in land on the
// pressed note: with 24 ticks a step and a press at 960, a stamp note at 432 goes to 960 + 432 -
// 384 = 1008. Keys off the grid are skipped, and positions before the start become 0.
int32_t TNoteGrid::PlaceStamp(const TNoteRecChannel& stamp) {
  if (!Notes) return 0;
  const TNoteEvent& pressed = Pending;
  const int64_t bar = 16 * int64_t(std::max(TicksPerStep, 1));
  // Grouped stamp notes all join this one new group, whatever groups they had in the stamp.
  const uint16_t group = Notes->NewGroupNumber();
  int32_t added = 0;
  TSongLockScope lock;
  for (int i = 0; i < stamp.Count; ++i) {
    const TNoteEvent* t = stamp.Note(i);
    const int32_t key = t->Key + pressed.Key - 60;
    if (key < 0 || key > HighestRow) continue;
    TNoteEvent n = *t;
    n.Pos = ClampToInt32(std::max<int64_t>(int64_t(pressed.Pos) + t->Pos - bar, 0));
    // Bit 8 of the id comes from the stamp note and the rest from the pressed one. Below, Flags
    // bit 4 keeps the stamp note's own length and bit 1 its own parameters.
    n.SetId((pressed.Id() & ~8) | (t->Id() & 8));
    if (!(t->Flags & 4)) n.Length = pressed.Length;
    if (!(t->Flags & 1)) {
      n.FinePitch = pressed.FinePitch;
      n.Release = pressed.Release;
      n.Pan = pressed.Pan;
      n.Velocity = pressed.Velocity;
      n.ModX = pressed.ModX;
      n.ModY = pressed.ModY;
    }
    n.FlagsByte = uint8_t((t->FlagsByte & ~(0x0F | kNoteMark)) | (pressed.FlagsByte & 0x0F) | kNoteSelected);
    n.Key = int16_t(key);
    if (t->Group != 0) n.Group = group;
    Notes->AddEvent(&n);
    ++added;
  }
  return added;
}

// ---- mono paint ---------------------------------------------------------------------------

void TNoteGrid::MonoPaintAt(int32_t tick, int32_t row, int32_t dragMode) {
  // Paints or mutes one snapped cell. Among the notes touching the cell it takes the one nearest
  // the row; painting moves that note to the row instead of adding a second, and a new note is
  // made only when there is none.
  if (!Notes) return;
  // The cell is at least a quarter step wide even with a finer snap: at 24 ticks a step and a snap
  // of 1 it is 6 ticks.
  const int32_t c = std::max(SnapSize(), std::max(TicksPerStep / 4, 1));
  const int32_t x = Snap(tick);
  int32_t low = std::min(IdLow, IdHigh), high = std::max(IdLow, IdHigh);
  // Painting considers only the id it would insert, while a mute sweep takes the whole id range.
  if (dragMode == dmMonoPaint) low = high = SlideDown ? IdLow + 8 : IdLow;
  const auto inFilter = [&](const TNoteEvent* n) {
    return IsBetween(n->Id(), low, high) && (n->FlagsByte & 0x0F) == ColorGroup;
  };
  if (dragMode == dmMuteSweep && MuteTarget == kMuteTargetUnset) Notes->DeselectAll();
  int best = -1;
  for (int i = 0; i < Notes->Count; ++i) {
    const TNoteEvent* n = Notes->Note(i);
    if (!inFilter(n) || n->Pos >= int64_t(x) + c || int64_t(n->Pos) + std::max(n->Length, 1) <= x) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const TNoteEvent* b = Notes->Note(best);
    const int32_t d = std::abs(n->Key - row), db = std::abs(b->Key - row);
    // Of two rows equally far the upper one wins.
    if (d < db || (d == db && n->Key > b->Key)) best = i;
  }
  if (best >= 0) {
    TNoteEvent* n = Notes->Note(best);
    if (dragMode == dmMuteSweep) {
      if (MuteTarget == kMuteTargetUnset) MuteTarget = (n->FlagsByte & kNoteMuted) ? 0 : kNoteMuted;
      if ((n->FlagsByte & kNoteMuted) != MuteTarget) {
        TSongLockScope lock;
        n->FlagsByte = static_cast<uint8_t>((n->FlagsByte & ~kNoteMuted) | MuteTarget);
      }
    } else if (n->Key != row) {
      TSongLockScope lock;
      n->Key = static_cast<int16_t>(row);
    }
  } else if (dragMode != dmMuteSweep) {
    Notes->DeselectAll();
    PreparePendingItem(x, row, false);
    for (int i = 0; i < Notes->Count; ++i) {
      const TNoteEvent* n = Notes->Note(i);
      // Cuts the new note short where the next one starts: at 96 with length 48 and a note at 120,
      // the length becomes 24. The first match is the nearest because the notes are in order.
      if (inFilter(n) && n->Pos > x) {
        Pending.Length = std::min<int32_t>(Pending.Length, n->Pos - x);
        break;
      }
    }
    InsertPendingNote(1);
    HotIndex = -1;
  }
  // A sweep whose first cell holds no note settles on muting. The target is set after the first
  // step either way, so the DeselectAll above runs once a sweep.
  if (dragMode == dmMuteSweep && MuteTarget == kMuteTargetUnset) MuteTarget = kNoteMuted;
  BuildVisibleNotes();
}

// ---- slicing ------------------------------------------------------------------------------

int32_t TNoteGrid::SliceAlongLine(const TCutLine& line, bool deleteShorter, bool saveUndo, bool selectShorter) {
  // Cuts each note of the id range whose row middle the line crosses, and returns the number of
  // cuts. The line's y values are grid pixels without the scroll, as RowToY gives them.
  if (!Notes) return 0;
  TSongLockScope lock;
  Notes->DeselectAll();
  // The right-hand pieces wait here until the loop is over, so the loop neither cuts them again
  // nor has its indices shifted.
  std::unique_ptr<TNoteRecChannel> pieces = Notes->NewOfSameClass();
  int32_t cuts = 0;
  const int64_t dy = int64_t(line.EndY) - line.StartY;
  for (int i = 0; i < Notes->Count; ++i) {
    TNoteEvent* n = Notes->Note(i);
    if (!IsBetween(n->Id(), IdLow, IdHigh) || n->Length >= kHeldLength) continue;
    // The line crosses the middle of the note's row at tick t.
    const double mid = RowToY(n->Key) + RowHeight / 2.0;
    // A level line runs along the rows: it crosses none.
    if (dy == 0) continue;
    // For a line from tick 96 at y 100 to tick 192 at y 200, a row middle of 150 gives f = 0.5 and
    // a cut at tick 144.
    const double f = (mid - line.StartY) / double(dy);
    if (f < 0 || f > 1) continue;
    const double t = std::nearbyint(line.StartTick + f * (double(line.EndTick) - line.StartTick));
    // Both pieces must keep at least one tick, so notes shorter than two ticks are not cut.
    if (t < double(n->Pos) + 1 || t > double(n->Pos) + n->Length - 1) continue;
    if (cuts++ == 0 && saveUndo) SaveUndo(UndoPrefix + "slice " + ItemWord, 2);
    const int32_t at = int32_t(t);
    TNoteEvent rest = *n;
    rest.Pos = at;
    rest.Length = n->Pos + n->Length - at;
    n->Length = at - n->Pos;
    // With equal halves the right-hand piece counts as the shorter one.
    const bool copyShorter = rest.Length <= n->Length;
    TNoteEvent* shorter = copyShorter ? &rest : n;
    if (deleteShorter) shorter->SetId(-1);
    else if (selectShorter) SelectEvent(shorter);
    pieces->AppendItem(&rest);
  }
  if (cuts > 0) {
    // The right-hand pieces go in first, since one of them may carry the id -1 that DeleteMarked
    // removes.
    Notes->AddEvents(pieces.get(), 0);
    Notes->TRecChannel::DeleteMarked();
  }
  return cuts;
}

// ---- scrub preview ------------------------------------------------------------------------

void TNoteGrid::PreviewRange(int32_t a, int32_t b) {
  // Sounds the notes that touch ticks a to b, both included. Voices already playing for such notes
  // go on, new ones start, and those whose Inside flag stays false are stopped at the end.
  if (!Notes) return;
  for (TPreviewVoice& v : PreviewVoices) v.Inside = false;
  for (int i = 0; i < Notes->Count; ++i) {
    const TNoteEvent* n = Notes->Note(i);
    if (n->Pos > b) break;
    if (!IsBetween(n->Id(), IdLow, IdHigh) || IsEventMuted(n) || int64_t(n->Pos) + std::max(n->Length, 1) - 1 < a)
      continue;
    auto it = std::find_if(PreviewVoices.begin(), PreviewVoices.end(), [i](const TPreviewVoice& v) { return v.Index == i; });
    if (it != PreviewVoices.end()) {
      it->Inside = true;
      continue;
    }
    // With the counter at 3 the id is 0x21060, and StopPreview ends the block 0x21060 to 0x2107F.
    const int32_t id = fVoiceCounter * 32 + kPreviewVoiceBase;
    fVoiceCounter = (fVoiceCounter + 1) % 1024;
    SendPreviewNoteOn(*n, id);
    PreviewVoices.push_back({i, id, true});
    if (FlashPreviewed) FlashPreviewed(i);
  }
  StopPreview(false);
}

void TNoteGrid::StopPreview(bool all) {
  // Runs backwards so that erasing a voice does not shift those still to be looked at.
  for (size_t k = PreviewVoices.size(); k-- > 0;) {
    if (!all && PreviewVoices[k].Inside) continue;
    StopPreviewNotes(PreviewVoices[k].VoiceId, PreviewVoices[k].VoiceId + 31);
    PreviewVoices.erase(PreviewVoices.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

}  // namespace kw
