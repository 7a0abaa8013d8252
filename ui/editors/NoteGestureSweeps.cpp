// The note grid's sweeps (the delete and mute tools and the right button: every note the
// pointer passes) and its painting (fill, step and mono paint, and mono paint's mute sweep).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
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

bool SegmentTouchesRect(double x0, double y0, double x1, double y1, const TRect& r) {
  // Liang-Barsky clipping of the segment against the half-open box.
  const double l = r.Left, t = r.Top, rr = r.Right - 1, b = r.Bottom - 1;
  double u0 = 0, u1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - l, rr - x0, y0 - t, b - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double u = q[i] / p[i];
    if (p[i] < 0) u0 = std::max(u0, u);
    else u1 = std::min(u1, u);
    if (u0 > u1) return false;
  }
  return true;
}

// ---- the delete and mute sweeps

class TSweepGesture final : public TNoteGesture {
 public:
  TSweepGesture(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode) : TNoteGesture(mouse, press, mode) {}

  void Motion(TShiftState shift, int32_t x, int32_t y, bool) override {
    // From the last swept point to the pointer; the first call is the press point alone. Poly
    // paint's sweep stays on the pressed row.
    const bool atPress = fLast.X < 0;
    const TPoint from = atPress ? TPoint{Press.X, Press.Y} : fLast;
    TPoint to{x, Host.Tool() == etPolyPaint ? Press.Y : y};
    if (atPress) to = from;
    fLast = to;
    G.BuildVisibleNotes();
    bool swept = false, ended = false;
    Host.BeginDamage();
    // Other channels' notes behind are swept too with "Editable ghosts" and Shift.
    const bool ghosts = EditableGhosts && (shift & ssShift) && G.GhostChannels;
    {
      TSongLockScope lock;
      for (const std::vector<TVisibleNote>* list : {&G.Visible, &G.Ghosts}) {
        if (list == &G.Ghosts && !ghosts) break;
        for (size_t k = list->size(); k-- > 0 && !ended;) {
          const TVisibleNote& v = (*list)[k];
          TNoteEvent* n = v.Item;
          if (n->Id() == -1) continue;
          const TRect r{v.Left, v.Top - G.View.VScroll, v.Right, v.Bottom - G.View.VScroll};
          if (!SegmentTouchesRect(from.X, from.Y, to.X, to.Y, r)) continue;
          // At the press a click acts on the topmost note alone.
          if (atPress && swept) {
            ended = true;
            break;
          }
          swept = true;
          Sweep(v.Index);
        }
      }
      if (swept && Mode == gmDeleteSweep) G.Notes->TRecChannel::DeleteMarked();
    }
    G.HotIndex = -1;
    Host.FlushDamage();
    if (swept) {
      G.BuildVisibleNotes();
      if (Mode == gmDeleteSweep) Host.LengthChanged();
      Host.Repaint(true);
    }
    // One note clicked: the gesture is over.
    if (atPress && swept && ended) Mouse.Release(shift, x, y);
  }

  void Hold() override {
    G.BuildVisibleNotes();
    if (Mode != gmDeleteSweep || G.ItemAt(Press.X, Press.Y) >= 0) {
      Mouse.StartHold(false);
      return;
    }
    // A delete press held still on empty space becomes a vertical slice cut there.
    Mouse.StartHold(false);
    TGridPress p = Press;
    p.Button = 0;
    p.Shift = ssShift | (Press.Shift & (ssTouch | ssPen));
    p.Tick = GridTickAt(G, p.X);
    G.HitTest(p.X, p.Y);
    StartSliceCut(Mouse, p, true);
  }

 private:
  // Sweeps one note (with groups enabled, its whole group).
  void Sweep(int32_t index) {
    const TNoteEvent* n = G.Notes->Note(index);
    if (!fSaved) {
      SaveUndo(Mode == gmDeleteSweep ? "delete " : "mute ");
      fSaved = true;
    }
    // The first note decides: a mute sweep that starts on a muted note unmutes.
    if (Mode == gmMuteSweep && fMuteTarget < 0) fMuteTarget = (n->FlagsByte & kNoteMuted) ? 0 : kNoteMuted;
    const uint16_t group = n->Group;
    SweepOne(index);
    if (NoteGroupsEnabled && group != 0)
      for (int i = 0; i < G.Notes->Count; ++i) {
        const TNoteEvent* other = G.Notes->Note(i);
        if (other->Group == group && IsBetween(other->Id(), G.IdLow, G.IdHigh)) SweepOne(i);
      }
  }
  void SweepOne(int32_t index) {
    TNoteEvent* item = G.Notes->Note(index);
    if (Mode != gmDeleteSweep) {
      item->FlagsByte = uint8_t((item->FlagsByte & ~kNoteMuted) | fMuteTarget);
      return;
    }
    // The channel's own notes flash out where they were; the container drops the marked ones.
    if (IsBetween(item->Id(), G.IdLow, G.IdHigh)) Host.FlashNote(index);
    item->SetId(-1);
  }

  TPoint fLast{-1, -1};    // the last swept point (X -1: none yet)
  int32_t fMuteTarget = -1;  // the muted bit a mute sweep writes (-1: not decided)
  bool fSaved = false;     // the sweep's undo step
};

// ---- painting

class TPaintGesture final : public TNoteGesture {
 public:
  TPaintGesture(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode, int32_t lastTick)
      : TNoteGesture(mouse, press, mode), fLast(lastTick) {}

  void Motion(TShiftState shift, int32_t x, int32_t y, bool) override {
    const int32_t tick = int32_t(std::lround(GridTickAt(G, x)));
    const int32_t row = G.YToRow(y);
    // One tick at a time from the last painted one to the pointer's: it may jump far in one move.
    const int32_t dir = tick > fLast ? 1 : tick < fLast ? -1 : 0;
    int32_t t = fLast;
    const int32_t limit = 1 << 20;
    for (int32_t steps = 0; steps < limit; ++steps) {
      if (t >= 0) {
        if (Mode == gmMonoPaint || Mode == gmMonoMute) {
          G.MonoPaintAt(t, row, Mode == gmMonoPaint ? dmMonoPaint : dmMuteSweep);
        } else {
          G.Pending.Pos = Host.View().SnapTick(t, shift & ssAlt);
          if (G.Pending.Pos >= 0 && G.InsertPendingNote(Mode == gmFillPaint ? 1 : 2) >= 0) {
            // The next note starts after this one.
            const int32_t jump = std::max(G.Pending.Length, 1) - 2;
            t = G.Pending.Pos + (dir < 0 ? -std::max(jump, 0) - 1 : jump);
            // Leftwards the next note must end before this one starts.
            if (dir < 0) t = G.Pending.Pos - 1;
          }
        }
      }
      if (t == tick || dir == 0) break;
      t += dir;
      if ((dir > 0 && t > tick) || (dir < 0 && t < tick)) break;
    }
    fLast = tick;
    G.BuildVisibleNotes();
    Host.Repaint(true);
  }

 private:
  int32_t fLast;  // the last painted tick
};

}  // namespace

void StartDeleteSweep(TNoteGridMouse& mouse, const TGridPress& press, bool hot) {
  TNoteGestureHost& host = mouse.Host();
  // A right press off the notes clears the selection first.
  if (press.Button == 1 && !hot && !press.Touch()) host.DeselectAll(true);
  mouse.Begin(std::make_unique<TSweepGesture>(mouse, press, gmDeleteSweep));
  if (press.Button == 1) host.Capture(true);
  mouse.Motion(press.Shift, press.X, press.Y);
  mouse.StartHold(true);
}

void StartMuteSweep(TNoteGridMouse& mouse, const TGridPress& press) {
  TNoteGestureHost& host = mouse.Host();
  host.DeselectAll(true);
  mouse.Begin(std::make_unique<TSweepGesture>(mouse, press, gmMuteSweep));
  if (press.Button == 1) host.Capture(true);
  mouse.Motion(press.Shift, press.X, press.Y);
}

void StartMonoMute(TNoteGridMouse& mouse, const TGridPress& press) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  g.MuteTarget = TNoteGrid::kMuteTargetUnset;  // the sweep's first step decides
  mouse.Begin(std::make_unique<TPaintGesture>(mouse, press, gmMonoMute, int32_t(std::lround(press.Tick))));
  if (press.Button == 1) host.Capture(true);
  SaveUndo(g.UndoPrefix + "mono paint " + g.ItemWord, host.UndoKind());
  mouse.Motion(press.Shift, press.X, press.Y);
}

void StartPaint(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode, int32_t lastTick) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  SaveUndo(g.UndoPrefix + (mode == gmFillPaint ? "fill paint " : mode == gmStepPaint ? "step paint " : "mono paint ") +
               g.ItemWord,
           host.UndoKind());
  mouse.Begin(std::make_unique<TPaintGesture>(mouse, press, mode, lastTick));
  mouse.Motion(press.Shift, press.X, press.Y, true);
}

}  // namespace kw
