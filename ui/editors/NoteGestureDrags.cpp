// The note grid's drags of notes: a note drawn and dragged, a note or the selection moved or
// cloned, an edge resized, the boundary of a split move, the selection scaled from its handle;
// the hold that turns a still press into another gesture; the quick quantize of a right-Alt
// click. Each move step is one call of the song's note commands (song/NoteCommands.h) inside
// the one undo step the press saved.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "gui/base/InfiniteDrag.h"
#include "song/NoteCommands.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGestures.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/SnapPanel.h"

namespace kw {

namespace {

// The grid rule of an edge: a note keeps at least its last partial cell of the grid w.
int32_t KeepCell(int32_t length, int32_t w) { return length - ((length - 1) % w) - 1; }

int32_t EdgeOfZone(int32_t zone) { return zone == hzRightEdge ? 1 : zone == hzLeftEdge ? -1 : 0; }

void SaveGridUndo(TNoteGestureHost& host, const TNoteGrid& g, const std::string& word) {
  SaveUndo(g.UndoPrefix + word + g.ItemWord, host.UndoKind());
}

// ---- the drags

// One move step as the drags take it: the snapped tick delta, the row delta, the grid the edges
// keep (1 with Alt).
struct TDragStep {
  TShiftState Shift;
  double Tick;  // the pointer's fractional tick
  int32_t Dt, Dr, W;
  bool KeepGrid, Alt;
};

class TNoteDragGesture : public TNoteGesture {
 public:
  using TNoteGesture::TNoteGesture;

  void Motion(TShiftState shift, int32_t x, int32_t y, bool first) final {
    TDragStep s{shift, GridTickAt(G, x), 0, 0, 1, false, false};
    // A finger's right press counts as Alt.
    s.Alt = (shift & ssAlt) || ((shift & ssTouch) && Press.Button == 1);
    s.Dt = (shift & ssCtrl) ? 0 : Host.View().SnapTick(s.Tick - Press.Tick, s.Alt);
    if (Body() && !(shift & ssShift))
      s.Dr = int32_t(std::floor(G.FractionalRowAt(Press.Y))) - int32_t(std::floor(G.FractionalRowAt(y)));
    if (s.Dt == 0 && s.Dr == 0 && !StepsStill() && !first) return;
    // The first change ends the hold.
    if (s.Dt != 0 || s.Dr != 0) Mouse.StartHold(false);
    s.W = s.Alt ? 1 : std::max(Host.View().SnapSize(), 1);
    s.KeepGrid = s.W > 1;
    Host.BeginDamage();
    Step(s);
    // Every step is taken from the last: the press moves on with what was applied.
    if (s.Dr != 0) Press.Y = int32_t(std::lround(G.YOfFractionalRow(G.FractionalRowAt(Press.Y) - s.Dr)));
    Host.FlushDamage();
    Host.AutoScroll(x, y, {});
    G.BuildVisibleNotes();
    Host.Repaint(true);
  }

  void Hold() override {
    if (Mode == gmMoveNew && G.HotIndex >= 0 && G.HotIndex < G.Notes->Count) return CycleGlide();
    if (Mode == gmMoveOne || Left() || Right()) {
      G.BuildVisibleNotes();
      const int32_t at = G.ItemAt(Press.X, Press.Y);
      if (at >= 0 && Mode == gmMoveOne) return CloneHeld(at);
      if (at >= 0) return GlueOrQuantizeHeld(at);
    }
    Mouse.StartHold(false);
  }

  bool HandsTemplate() const override {
    return Mode == gmClone || Mode == gmMoveOne || Mode == gmResizeLeft || Mode == gmResizeRight;
  }

 protected:
  bool Body() const { return Mode == gmMoveNew || Mode == gmClone || Mode == gmMoveOne; }
  bool Left() const { return Mode == gmResizeLeft; }
  bool Right() const { return Mode == gmResizeRight; }
  // A step even when the pointer's delta is none (scaling follows the pointer's exact tick).
  virtual bool StepsStill() const { return false; }
  // Applies a step; s.Dr ends as the rows the notes moved.
  virtual void Step(TDragStep& s) = 0;

 private:
  // A drawn note held still: plain, slide, portamento, plain again, every cycle interval.
  void CycleGlide() {
    {
      TSongLockScope lock;
      CycleNoteGlide(G.Notes->Note(G.HotIndex));
      G.Notes->MarkChanged();
    }
    G.BuildVisibleNotes();
    Host.Repaint(false);
    // The cursor would hide the note's glide mark while it cycles.
    Mouse.HideCursorForHold();
    Mouse.RestartHold(kGlideCycleInterval);
  }
  // A still press on a note's body clones it, and the view moves on so the copy shows.
  void CloneHeld(int32_t at) {
    Mouse.StartHold(false);
    G.HotIndex = at;
    G.Hot = *G.Notes->Note(at);
    TNoteGridMouse& mouse = Mouse;
    TNoteGestureHost& host = Host;
    mouse.Replay(0, ssShift | (Press.Shift & (ssTouch | ssPen)));
    if (mouse.DragMode() == gmClone) host.ScrollTimeTo(host.TimeScroll() + host.View().SnapSize() * 3 / 4.0);
  }
  // A still press on an edge glues the note to its neighbour there, else quantizes that edge.
  void GlueOrQuantizeHeld(int32_t at) {
    Mouse.StartHold(false);
    G.HotIndex = at;
    TNoteGridMouse& mouse = Mouse;
    const TGridPress press = Press;
    const int32_t zone = Left() ? hzLeftEdge : hzRightEdge;
    if (!Host.GlueNeighbour(zone)) {
      mouse.Drop();
      TNoteGrid& g = *mouse.Host().Grid();
      g.HitTest(press.X, press.Y);
      if (g.HotIndex >= 0) QuickQuantizeHot(mouse, zone);
    }
    mouse.Release(press.Shift, press.X, press.Y);
  }
};

// One note: moved by its body (drawn, clicked, cloned), or one of its edges resized.
class TOneNoteDrag final : public TNoteDragGesture {
 public:
  using TNoteDragGesture::TNoteDragGesture;

 protected:
  void Step(TDragStep& s) override {
    TNoteRecChannel& notes = *G.Notes;
    if (G.HotIndex < 0 || G.HotIndex >= notes.Count) return;
    const TNoteEvent* n = notes.Note(G.HotIndex);
    // The key stays on the grid's rows, the start at or after 0.
    s.Dr = std::clamp(s.Dr, n->Key - G.HighestRow, int32_t(n->Key));
    SnapDragToEvents(Mouse, G, s.Dt, kAlignHotItem, s.Shift, Left() ? 1 : Right() ? 2 : 3);
    const int32_t snapped = s.Dt;
    if (Right()) {
      int32_t d = -s.Dt;
      if (s.KeepGrid) d = std::min(d, KeepCell(n->Length, s.W));
      d = std::min(d, n->Length);
      s.Dt = -d;
    } else {
      s.Dt = std::max(s.Dt, -n->Pos);
      if (Left()) {
        if (s.KeepGrid) s.Dt = std::min(s.Dt, KeepCell(n->Length, s.W));
        s.Dt = std::min(s.Dt, n->Length);
      }
    }
    DropGuidesIfClamped(Mouse, snapped, s.Dt);
    if (s.Dt != 0 || s.Dr != 0) {
      TSongLockScope lock;
      G.HotIndex = MoveNoteBy(&notes, G.HotIndex, s.Dt, -s.Dr, Left() ? -1 : Right() ? 1 : 0);
      // A resized note's length is the next drawn note's.
      if (!Body()) G.Template.Length = notes.Note(G.HotIndex)->Length;
    }
    n = notes.Note(G.HotIndex);
    // A note moved to another row sounds there, and the row is lit while it is held.
    if (Body() && s.Dr != 0) Host.PreviewNote(*n);
    if (Body() && (s.Dt != 0 || s.Dr != 0)) Host.SetMarkedKeys(n->Key, n->Key);
    G.Hot = *n;
    Press.Tick += s.Dt;
  }
};

// The whole selection: moved by a body, or its starts (the left edge) or ends (the right edge)
// resized.
class TSelectionDrag final : public TNoteDragGesture {
 public:
  using TNoteDragGesture::TNoteDragGesture;

 protected:
  void Step(TDragStep& s) override { Right() ? StepEnds(s) : StepStarts(s); }

 private:
  void StepEnds(TDragStep& s) {
    TNoteRecChannel& notes = *G.Notes;
    SnapDragToEvents(Mouse, G, s.Dt, kAlignHotItem, s.Shift, 2);
    const int32_t snapped = s.Dt;
    int32_t lo = INT32_MIN / 2;
    for (int i = 0; i < notes.Count; ++i) {
      const TNoteEvent* n = notes.Note(i);
      if (!G.IsSelectedInRange(n)) continue;
      if (s.KeepGrid) lo = std::max(lo, ((n->Length - 1) % s.W) + 1 - n->Length);
      lo = std::max(lo, -n->Length);
    }
    s.Dt = std::max(s.Dt, lo);
    DropGuidesIfClamped(Mouse, snapped, s.Dt);
    if (s.Dt != 0) {
      TSongLockScope lock;
      MoveSelectedEdges(&notes, G.IdLow, G.IdHigh, 1, s.Dt);
    }
    Press.Tick += s.Dt;
  }
  void StepStarts(TDragStep& s) {
    TNoteRecChannel& notes = *G.Notes;
    SnapDragToEvents(Mouse, G, s.Dt, kAlignHotItem, s.Shift, Left() ? 1 : 3);
    const int32_t snapped = s.Dt;
    int32_t top = INT32_MIN, bottom = INT32_MAX, firstStart = -1;
    int32_t hi = INT32_MAX / 2;
    for (int i = 0; i < notes.Count; ++i) {
      const TNoteEvent* n = notes.Note(i);
      if (!G.IsSelectedInRange(n)) continue;
      top = std::max<int32_t>(top, n->Key);
      bottom = std::min<int32_t>(bottom, n->Key);
      if (firstStart < 0) firstStart = n->Pos;
      if (Left()) {
        if (s.KeepGrid) hi = std::min(hi, KeepCell(n->Length, s.W));
        hi = std::min(hi, n->Length);
      }
    }
    if (firstStart < 0) return;
    // Keys stay on the grid's rows, starts at or after 0.
    s.Dr = std::clamp(s.Dr, top - G.HighestRow, bottom);
    s.Dt = std::min(s.Dt, hi);
    s.Dt = std::max(s.Dt, -firstStart);
    DropGuidesIfClamped(Mouse, snapped, s.Dt);
    if (s.Dt != 0 || s.Dr != 0) {
      TSongLockScope lock;
      if (Left()) {
        MoveSelectedEdges(&notes, G.IdLow, G.IdHigh, -1, s.Dt);
      } else {
        // The keys' shift and transpose command.
        int32_t first = 0, last = 0;
        ShiftNotes(&notes, G.IdLow, G.IdHigh, s.Dt, -s.Dr, false, G.HighestRow, TicksPerBar, first, last);
        // The rows the moved notes land on stay shaded while the drag lasts.
        Host.SetMarkedKeys(bottom - s.Dr, top - s.Dr);
      }
    }
    Press.Tick += s.Dt;
  }
};

// A split move: every selected note that starts or ends at the pressed edge's tick moves that
// shared boundary; notes before it change their end, the others their start.
class TSplitMoveDrag final : public TNoteDragGesture {
 public:
  TSplitMoveDrag(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode, int32_t split)
      : TNoteDragGesture(mouse, press, mode), fSplit(split) {}
  void Abort() override { Host.SetScrubMarker(-1); }

 protected:
  void Step(TDragStep& s) override {
    TNoteRecChannel& notes = *G.Notes;
    SnapDragToEvents(Mouse, G, s.Dt, fSplit, s.Shift, 3);
    const int32_t snapped = s.Dt;
    int32_t lo = INT32_MIN / 2, hi = INT32_MAX / 2;
    const int32_t p = fSplit, w = s.W;
    for (int i = 0; i < notes.Count; ++i) {
      const TNoteEvent* n = notes.Note(i);
      if (!G.IsSelectedInRange(n)) continue;
      const int32_t st = n->Pos, L = n->Length;
      if (st < p) {
        if (s.KeepGrid) lo = std::max(lo, ((L - 1) % w) + 1 - L);
        if (s.KeepGrid) lo = std::max(lo, st + ((p - st - 1) % w) + 1 - p);
        lo = std::max({lo, -L, st - p});
      } else {
        if (s.KeepGrid) hi = std::min(hi, KeepCell(L, w));
        hi = std::min(hi, L);
        lo = std::max(lo, -st);
      }
    }
    s.Dt = lo > hi ? 0 : std::clamp(s.Dt, lo, hi);
    DropGuidesIfClamped(Mouse, snapped, s.Dt);
    if (s.Dt != 0) {
      TSongLockScope lock;
      MoveSplitBoundary(&notes, G.IdLow, G.IdHigh, p, s.Dt);
    }
    // The boundary shows as the play marker.
    fSplit = std::max(fSplit + s.Dt, 0);
    Host.SetScrubMarker(fSplit);
    Press.Tick += s.Dt;
  }

 private:
  int32_t fSplit;
};

// The selection scaled from its handle (or a selected edge pressed with the right Shift key):
// starts and ends from the first selected note's start by the pointer's factor.
class TScaleDrag final : public TNoteDragGesture {
 public:
  TScaleDrag(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode, int32_t offset,
             std::unique_ptr<TNoteRecChannel> source)
      : TNoteDragGesture(mouse, press, mode), fOffset(offset), fSource(std::move(source)) {}
  bool Finish(TShiftState, int32_t, int32_t) override {
    fSource.reset();
    return false;
  }
  void Abort() override { fSource.reset(); }
  TNoteRecChannel* ScaleSource() const override { return fSource.get(); }

 protected:
  bool StepsStill() const override { return true; }
  void Step(TDragStep& s) override {
    if (!fSource) return;
    TNoteRecChannel& notes = *G.Notes;
    double factor = -1;
    {
      // Every step starts again from the press's notes, so rounding never adds up.
      TSongLockScope lock;
      notes.Assign(fSource.get());
      int32_t first = -1;
      for (int i = 0; i < notes.Count && first < 0; ++i)
        if (G.IsSelectedInRange(notes.Note(i))) first = notes.Note(i)->Pos;
      if (first >= 0) {
        const double anchor = double(first) - fOffset;
        const double pressed = Press.Tick - anchor;
        factor = pressed > 0 ? (s.Tick - anchor) / pressed : 0;
        if (factor < 0) factor = 0;
        // Alt scales in quarters.
        if (s.Alt) factor = std::round(factor * 4) / 4;
        ScaleSelectedNotes(&notes, G.IdLow, G.IdHigh, first, factor);
      }
    }
    if (factor >= 0) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "Scaling: %.2f%%", factor * 100);
      Host.ShowHint(buf);
    }
  }

 private:
  const int32_t fOffset;  // the anchor's distance before the press tick
  std::unique_ptr<TNoteRecChannel> fSource;
};

// ---- the press on notes

// What the press on notes decides before its gesture is made.
struct TDragSetup {
  int32_t Mode = 0;
  bool Clone = false, ScaleEdit = false, WantHold = false;
  int32_t SplitPos = -1, ScaleOffset = 0;
};

// The press on a note (or the handle): split move, resize, move or clone; true when it goes on
// as a new note (an unselected note cloned).
bool ItemPart(TNoteGridMouse& mouse, TGridPress& p, TDragSetup& d) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  const int32_t zone = g.Zone;
  const bool clone = (p.Shift & ssShift) && zone != hzScaleHandle;
  const bool edge = zone == hzLeftEdge || zone == hzRightEdge || zone == hzScaleHandle;
  const bool selected = zone == hzScaleHandle || IsEventSelected(&g.Hot);
  d.Clone = clone;
  std::string word;
  if (edge && clone && (!selected || p.LeftShift)) {
    // A split move: every note starting or ending at that edge moves the boundary.
    SaveGridUndo(host, g, "split move ");
    TNoteEvent* n = g.Notes->Note(g.HotIndex);
    d.SplitPos = zone == hzRightEdge ? n->Pos + n->Length : n->Pos;
    if (!selected) {
      g.Notes->DeselectAll();
      g.Notes->SelectNotesAtTick(g.IdLow, g.IdHigh, kAnyKey, d.SplitPos);
      SelectEvent(n);
      g.Hot = *n;
      g.SelectionColour = kSplitSelectionColour;
      host.Repaint(false);
    }
    d.Mode = zone == hzRightEdge ? gmResizeRight : gmResizeLeft;
  } else if (edge) {
    word = "resize ";
    d.Mode = zone == hzRightEdge ? gmResizeRight : gmResizeLeft;
    if (!(p.Shift & ssAlt) && !selected) d.WantHold = true;
    d.ScaleEdit = clone || zone == hzScaleHandle;
  } else if (!clone) {
    word = "move ";
    d.Mode = gmMoveOne;
    d.WantHold = true;
  }
  if (!word.empty()) SaveGridUndo(host, g, word);
  if (d.ScaleEdit) {
    const TNoteEvent* n = zone == hzScaleHandle ? nullptr : g.Notes->Note(g.HotIndex);
    if (!n) {
      d.ScaleOffset = g.HandleTick - int32_t(std::lround(p.Tick));
      if (p.Button == 1) host.Capture(true);
    } else {
      d.ScaleOffset = n->Pos + (zone == hzRightEdge ? n->Length : 0) - int32_t(std::lround(p.Tick));
    }
  } else if (!(p.Shift & ssAlt)) {
    p.Tick = host.View().CellDragOffset(p.Tick, false);
  }
  // With groups enabled a pressed note of a group picks the whole group: the gesture then
  // moves, resizes or clones it as a selection.
  const uint16_t group = g.HotIndex >= 0 && g.HotIndex < g.Notes->Count ? g.Notes->Note(g.HotIndex)->Group : 0;
  if (NoteGroupsEnabled && group != 0 && zone != hzScaleHandle) {
    host.SetHoverGroup(group);
    if (!selected) {
      TNoteEvent* n = g.Notes->Note(g.HotIndex);
      g.SelectionColour = kGroupSelectionColour;
      g.TakeTemplate();
      g.Notes->DeselectAll();
      g.Notes->SelectGroup(group);
      SelectEvent(n);
      g.Hot = *n;
      host.Repaint(false);
    }
  }
  if (edge || !clone) return false;
  d.Mode = gmClone;
  if (!selected && !IsEventSelected(&g.Hot)) return true;
  // A selected note pressed with Shift: the selection is copied in place, the copies staying
  // behind unselected while the originals move.
  SaveGridUndo(host, g, "clone ");
  if (FancyAnimationsLevel > 2) host.FlashSelection();
  const TNoteEvent pressed = g.Hot;
  {
    TSongLockScope lock;
    g.Notes->DuplicateSelection(g.IdLow, g.IdHigh);
  }
  // The copies moved the notes in memory and lie under the originals: the pressed original
  // (selected) stays the hot note, and the notes in view are built again.
  for (int i = 0; i < g.Notes->Count; ++i) {
    const TNoteEvent* n = g.Notes->Note(i);
    if (IsEventSelected(n) && n->Pos == pressed.Pos && n->Key == pressed.Key && n->Length == pressed.Length &&
        n->Id() == pressed.Id()) {
      g.HotIndex = i;
      g.Hot = *n;
      break;
    }
  }
  g.BuildVisibleNotes();
  return false;
}

// The press that draws: a note (or the chosen stamp) at the snapped tick, or the start of
// painting; true when painting took the press.
bool NewItemPart(TNoteGridMouse& mouse, TGridPress& p, TDragSetup& d) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  const bool alt = (p.Shift & ssAlt) != 0;
  const int32_t snapped = host.View().SnapTick(p.Tick, alt);
  // The drawn note is a slide note or a portamento note as the two buttons say.
  g.SlideDown = host.SlideDown();
  g.PortaDown = host.PortaDown();
  g.PreparePendingItem(snapped, p.Row, false);
  if (!alt) p.Tick = host.View().CellDragOffset(p.Tick, false);
  const int32_t tool = host.Tool();
  if ((tool == etPaint || tool == etPolyPaint) && !d.Clone) {
    const int32_t mode = tool == etPolyPaint ? gmStepPaint : ((p.Shift & ssShift) ? gmFillPaint : gmMonoPaint);
    if (mode != gmMonoPaint) {
      // Every painted note is added selected, to a selection of its own.
      g.Pending.FlagsByte |= kNoteSelected;
      g.Notes->DeselectAll();
      g.HotIndex = -1;
      host.Repaint(false);
    }
    if (mode == gmStepPaint) g.Pending.Length = std::max(host.View().SnapSize(), 1);
    StartPaint(mouse, p, mode, int32_t(std::lround(p.Tick)));
    return true;
  }
  if (p.LeftShift && !d.Clone) {
    // Left Shift draws the note and drags its end at once.
    d.Mode = gmResizeRight;
    g.Zone = hzRightEdge;
    g.Pending.Length = std::max(host.View().SnapSize(), MinNoteLength);
    p.Tick = double(snapped) + g.Pending.Length;
  } else {
    g.Zone = hzBody;
    if (!d.Clone) d.Mode = gmMoveNew;
  }
  const bool glide = host.SlideDown() || host.PortaDown();
  const TNoteRecChannel* stamp = host.Stamp();
  if (stamp && !glide && !d.Clone) {
    // The chosen stamp is drawn instead of the note, selected, so the drag moves it whole.
    SaveUndo(g.UndoPrefix + "add stamp", host.UndoKind());
    g.Pending.FlagsByte |= kNoteSelected;
    g.Notes->DeselectAll();
    g.Hot = g.Pending;
    g.HotIndex = g.PlaceStamp(*stamp) > 0 ? -2 : -1;
    host.StampPlaced();
    return false;
  }
  if (d.Clone) {
    // The pressed note flashes as its copy leaves it.
    if (FancyAnimationsLevel > 2 && g.HotIndex >= 0) host.FlashNote(g.HotIndex);
    SaveGridUndo(host, g, "clone ");
  } else {
    if (!alt) d.WantHold = true;
    SaveGridUndo(host, g, "add ");
  }
  const int32_t index = g.InsertPendingNote(0);
  g.HotIndex = index;
  if (index >= 0) g.Hot = *g.Notes->Note(index);
  return false;
}

// The gesture the press made: the hot note alone, or the whole selection when it is selected.
void BeginDrag(TNoteGridMouse& mouse, const TGridPress& p, TDragSetup& d) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  if (g.HotIndex >= 0 && (IsEventSelected(g.Notes->Note(g.HotIndex)) || g.Zone == hzScaleHandle)) {
    if (g.Notes->CountSelected() == 0) d.ScaleEdit = false;
    else g.HotIndex = -2;
  } else if (g.Zone == hzScaleHandle) {
    g.HotIndex = -2;
  } else if (g.HotIndex >= 0) {
    g.TakeTemplate();
    g.Notes->DeselectAll();
    d.ScaleEdit = false;
  }
  std::unique_ptr<TNoteGesture> gesture;
  if (g.HotIndex == -2 && d.SplitPos >= 0) {
    gesture = std::make_unique<TSplitMoveDrag>(mouse, p, d.Mode, d.SplitPos);
  } else if (g.HotIndex == -2 && d.ScaleEdit) {
    std::unique_ptr<TNoteRecChannel> source = g.Notes->NewOfSameClass();
    source->Assign(g.Notes);
    gesture = std::make_unique<TScaleDrag>(mouse, p, d.Mode, d.ScaleOffset, std::move(source));
  } else if (g.HotIndex == -2) {
    gesture = std::make_unique<TSelectionDrag>(mouse, p, d.Mode);
  } else {
    gesture = std::make_unique<TOneNoteDrag>(mouse, p, d.Mode);
  }
  g.BuildVisibleNotes();
  host.Repaint(false);
  mouse.Begin(std::move(gesture));
  if (d.WantHold) mouse.StartHold(true);
  mouse.Motion(p.Shift, p.X, p.Y, true);
}

void ShowGuides(TNoteGridMouse& mouse, int32_t start, int32_t end) { mouse.ShowGuides(start, end); }

}  // namespace

void StartItemPress(TNoteGridMouse& mouse, TGridPress press) {
  TDragSetup d;
  // An unselected note cloned goes on as a new note there (cloning never paints).
  if (ItemPart(mouse, press, d)) NewItemPart(mouse, press, d);
  BeginDrag(mouse, press, d);
}

void StartNewItem(TNoteGridMouse& mouse, TGridPress press, bool clone) {
  TDragSetup d;
  d.Clone = clone;
  if (NewItemPart(mouse, press, d)) return;
  BeginDrag(mouse, press, d);
}

void QuickQuantizeHot(TNoteGridMouse& mouse, int32_t zone) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  if (g.HotIndex < 0 || g.HotIndex >= g.Notes->Count) return;
  SaveGridUndo(host, g, "quick quantize ");
  {
    TSongLockScope lock;
    QuantizeNote(g.Notes, g.HotIndex, EdgeOfZone(zone),
                 [&host](int32_t t) { return host.View().SnapTick(t, false); }, MinNoteLength);
  }
  host.ContentChanged();
}

// ---- snapping a move to other notes' edges --------------------------------------------------

void DropGuidesIfClamped(TNoteGridMouse& mouse, int32_t snapped, int32_t delta) {
  if (delta != snapped) ShowGuides(mouse, kNoGuide, kNoGuide);
}

void SnapDragToEvents(TNoteGridMouse& mouse, TNoteGrid& g, int32_t& delta, int32_t start, TShiftState shift,
                      int32_t ends) {
  const auto show = [&](int32_t a, int32_t b) { ShowGuides(mouse, a, b); };
  if ((shift & ssAlt) || (mouse.Host().View().EffectiveSnap & 0xFF) != snapEvents || !g.Notes)
    return show(kNoGuide, kNoGuide);
  const TNoteRecChannel& notes = *g.Notes;
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  if (start != kAlignHotItem) {
    lo = hi = start;
  } else if (g.HotIndex >= 0 && g.HotIndex < notes.Count) {
    lo = notes.Note(g.HotIndex)->Pos;
    hi = lo + notes.Note(g.HotIndex)->Length;
  } else {
    for (int i = 0; i < notes.Count; ++i) {
      const TNoteEvent* n = notes.Note(i);
      if (!g.IsSelectedInRange(n)) continue;
      lo = std::min<int64_t>(lo, n->Pos);
      hi = std::max<int64_t>(hi, int64_t(n->Pos) + n->Length);
    }
  }
  if (lo > hi) return show(kNoGuide, kNoGuide);
  lo += delta;
  hi += delta;
  const bool starts = ends & 1, endsToo = ends & 2;
  int64_t best = std::llround(7 * g.View.TicksPerPixel * g.View.Scale) + 1, jump = 0;
  bool found = false;
  for (int i = 0; i < notes.Count; ++i) {
    const TNoteEvent* n = notes.Note(i);
    if (i == g.HotIndex || IsEventSelected(n) || n->Id() < 0) continue;
    // Other channels' notes count only while they may be edited.
    if (!EditableGhosts && !IsBetween(n->Id(), g.IdLow, g.IdHigh)) continue;
    for (const int64_t c : {int64_t(n->Pos), int64_t(n->Pos) + n->Length}) {
      if (starts && std::llabs(c - lo) < best) {
        best = std::llabs(c - lo);
        jump = c - lo;
        found = true;
      }
      if (endsToo && std::llabs(c - hi) < best) {
        best = std::llabs(c - hi);
        jump = c - hi;
        found = true;
      }
    }
  }
  if (!found) return show(kNoGuide, kNoGuide);
  delta = ClampToInt32(int64_t(delta) + jump);
  show(starts ? ClampToInt32(lo + jump) : kNoGuide, endsToo ? ClampToInt32(hi + jump) : kNoGuide);
}

}  // namespace kw
