// The note grid's gestures over the view and the time: grabbing the view, the selection and
// zoom rectangles, the slice tool's cut line and the playback tool's scrub.
#include <algorithm>
#include <cmath>
#include <memory>

#include "midi/LiveNotes.h"
#include "song/PLTrackInfo.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGestures.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"

namespace kw {

namespace {

// What a rectangle or a cut line leaves on the grid goes at its end.
void HideOverlay(TNoteGestureHost& host, TNoteGrid& g) {
  g.MarkMask = 0;
  host.ShowOverlay(gmNone, false);
  g.Marquee = TNoteGrid::TMarquee{};
  g.CutLine = TNoteGrid::TCutLine{};
}

// ---- grabbing the view

class TPanGesture final : public TNoteGesture {
 public:
  TPanGesture(TNoteGridMouse& mouse, const TGridPress& press)
      : TNoteGesture(mouse, press, gmPan), fPanY(press.Y + G.View.VScroll) {}

  void Motion(TShiftState, int32_t x, int32_t y, bool) override {
    // The press's tick and row stay under the pointer.
    Host.ScrollTimeTo(Press.Tick - x * G.View.TicksPerPixel);
    Host.ScrollRowsTo(fPanY - y);
    G.BuildVisibleNotes();
    Host.Repaint(false);
  }
  void Hold() override {
    // Held still, the grab fits the view around the press instead.
    Mouse.StartHold(false);
    const double tick = GridTickAt(G, Press.X);
    TNoteGestureHost& host = Host;
    Mouse.Drop();
    host.Capture(false);
    host.ZoomToFit(tick);
  }
  bool MarksModified() const override { return false; }

 private:
  const int32_t fPanY;  // the press's y plus the vertical scroll
};

// ---- the selection and zoom rectangles

class TRectangleGesture final : public TNoteGesture {
 public:
  TRectangleGesture(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode) : TNoteGesture(mouse, press, mode) {}

  void Motion(TShiftState shift, int32_t x, int32_t y, bool first) override {
    const int32_t row = G.YToRow(y);
    const int32_t b = std::max(int32_t(std::lround(GridTickAt(G, x))), 0);
    if (b == G.Marquee.TickB && row == G.Marquee.RowB && !first) return;
    G.Marquee.TickB = b;
    G.Marquee.RowB = row;
    if (Press.KeysOnly) {
      G.Marquee.TickA = 0;
      G.Marquee.TickB = INT32_MAX - 1;
    }
    if (Mode == gmSelectRect) {
      G.MarkInRect(false);
      const int32_t top = std::max(G.Marquee.RowA, row), bottom = std::min(G.Marquee.RowA, row);
      Host.ShowRectangleHint(LiveNoteName(top), LiveNoteName(bottom), G.Marquee.TickA, b);
    }
    Host.ShowOverlay(Mode, false);
    // Each edge-scroll step takes the rectangle on under the still pointer.
    TNoteGridMouse* mouse = &Mouse;
    const uint32_t serial = Mouse.Serial();
    Host.AutoScroll(x, y, [mouse, serial, shift, x, y] {
      if (mouse->Busy() && mouse->Serial() == serial) mouse->Motion(shift, x, y);
    });
    Host.Repaint(false);
  }
  bool Finish(TShiftState shift, int32_t, int32_t) override {
    bool touchMenu = false;
    if (Mode == gmZoomRect) {
      Host.ZoomToDragRect(G.Marquee.TickA, G.Marquee.TickB, Press.KeysOnly);
    } else {
      // The marked notes change their selection: the rectangle adds what it went over, or
      // takes it away when it started on a selected note.
      const int32_t selected = G.SelectMarked();
      touchMenu = (shift & ssTouch) && selected >= 2;
    }
    HideOverlay(Host, G);
    return touchMenu;
  }
  void Abort() override { HideOverlay(Host, G); }
  bool MarksModified() const override { return Mode != gmZoomRect; }
};

// ---- the slice tool's cut line

class TSliceCutGesture final : public TNoteGesture {
 public:
  TSliceCutGesture(TNoteGridMouse& mouse, const TGridPress& press, bool held)
      : TNoteGesture(mouse, press, held ? gmHeldSliceCut : gmSliceCut), fRight(!held && press.Button == 1) {}

  void Motion(TShiftState shift, int32_t x, int32_t y, bool) override {
    TNoteGrid::TCutLine& c = G.CutLine;
    c.EndTick = std::max(Host.View().SnapTick(GridTickAt(G, x), shift & ssAlt), 0);
    c.EndY = y + G.View.VScroll;
    if ((shift & ssShift) || Mode == gmHeldSliceCut) {
      // A vertical cut across the rows from the pressed one to the pointer's.
      const int32_t row = G.YToRow(y);
      c.StartTick = c.EndTick;
      const int32_t r0 = std::max(Press.Row, row), r1 = std::min(Press.Row, row);
      c.StartY = G.RowToY(r0) + G.View.VScroll + 2;
      c.EndY = G.RowToY(r1 - 1) + G.View.VScroll - 2;
    }
    fHasEnd = true;
    Host.ShowOverlay(Mode, fRight);
    Host.AutoScroll(x, y, {});
    Host.Repaint(false);
  }
  bool Finish(TShiftState, int32_t, int32_t) override {
    if (fHasEnd) {
      TNoteGrid::TCutLine line = G.CutLine;
      line.StartY -= G.View.VScroll;
      line.EndY -= G.View.VScroll;
      // The right button's cut deletes the shorter pieces.
      if (G.SliceAlongLine(line, fRight, true, true) > 0) {
        UpdatePlaylistItemLengths(7);
        Host.ContentChanged();
      }
    }
    HideOverlay(Host, G);
    return false;
  }
  void Abort() override { HideOverlay(Host, G); }

 private:
  const bool fRight;
  bool fHasEnd = false;  // the line has an end once the pointer moved
};

// ---- the playback tool's scrub

class TScrubGesture final : public TNoteGesture {
 public:
  TScrubGesture(TNoteGridMouse& mouse, const TGridPress& press, int32_t lastTick)
      : TNoteGesture(mouse, press, gmScrub), fLast(lastTick) {}

  void Motion(TShiftState, int32_t x, int32_t y, bool) override {
    const int32_t tick = int32_t(std::lround(GridTickAt(G, x)));
    Host.AutoScroll(x, y, {});
    if (tick != fLast) {
      // The notes starting since the last tick sound.
      const int32_t from = fLast < 0 ? tick : fLast + 1;
      if (tick >= from) G.PreviewRange(from, tick);
      Host.SetScrubMarker(tick);
      Host.ShowHint(FormatSongPosition(tick - Host.View().SongStart, TicksPerBar, false));
    }
    fLast = tick;
  }
  bool Finish(TShiftState, int32_t, int32_t) override {
    Stop();
    return false;
  }
  void Abort() override { Stop(); }
  bool MarksModified() const override { return false; }

 private:
  void Stop() {
    G.StopPreview(true);
    Mouse.PlayFlag = Host.Tool() == etPlayback ? -1 : 0;
    Host.SetScrubMarker(-1);
  }
  int32_t fLast;  // the last tick scrubbed; below 0 at the start (-1: from the pointer on)
};

}  // namespace

void StartPan(TNoteGridMouse& mouse, const TGridPress& press) {
  mouse.Begin(std::make_unique<TPanGesture>(mouse, press));
  mouse.Host().Capture(true);
  mouse.SetHoldInterval(kHoldInterval);
  mouse.StartHold(true);
}

void StartRectangle(TNoteGridMouse& mouse, const TGridPress& press) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  const int32_t tool = host.Tool();
  if (press.Button == 1 && tool == etZoom) {
    // The zoom tool's right button zooms out: the keyboard strip's press fits the keys alone.
    if (press.KeysOnly) host.ZoomToKeys();
    else host.ZoomToFit(press.Tick);
    return;
  }
  const int32_t mode = (tool == etZoom || ((press.Shift & ssCtrl) && press.Button == 1)) ? gmZoomRect : gmSelectRect;
  g.HitTest(press.X, press.Y);
  if (mode == gmSelectRect) {
    if (!(press.Shift & ssShift) && press.Button != kButtonPick) {
      host.DeselectAll(true);
      g.Marquee.Deselect = false;
    } else {
      // The selection is kept; pressed on a selected note the rectangle takes notes away.
      SaveUndo(g.UndoPrefix + g.ItemWord + " selection", host.UndoKind());
      g.Marquee.Deselect = g.HotIndex >= 0 && IsEventSelected(&g.Hot);
    }
  }
  g.MarkMask = kNoteMark;
  g.Marquee.TickA = std::max(int32_t(std::lround(press.Tick)), 0);
  g.Marquee.RowA = press.Row;
  g.Marquee.TickB = g.Marquee.TickA - 1;
  g.Marquee.RowB = -1;  // no end yet
  mouse.Begin(std::make_unique<TRectangleGesture>(mouse, press, mode));
  mouse.Motion(press.Shift, press.X, press.Y, true);
  if (press.Button == 1) host.Capture(true);
}

void StartSliceCut(TNoteGridMouse& mouse, const TGridPress& press, bool held) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  g.CutLine.StartTick = std::max(host.View().SnapTick(press.Tick, press.Shift & ssAlt), 0);
  g.CutLine.StartY = press.Y + g.View.VScroll;
  mouse.Begin(std::make_unique<TSliceCutGesture>(mouse, press, held));
  if (press.Button == 1) host.Capture(true);
  host.Repaint(false);
  mouse.Motion(press.Shift, press.X, press.Y);
}

void StartScrub(TNoteGridMouse& mouse, const TGridPress& press) {
  TNoteGestureHost& host = mouse.Host();
  TNoteGrid& g = *host.Grid();
  mouse.PlayFlag = 1;
  const int32_t last = (press.Shift & ssShift) ? -1 : -1 - int32_t(std::lround(press.Tick));
  g.HotIndex = -1;
  // The marker glows while scrubbing.
  host.InvalidateGrid();
  mouse.Begin(std::make_unique<TScrubGesture>(mouse, press, last));
  if (press.Button == 1) host.Capture(true);
  mouse.Motion(press.Shift, press.X, press.Y);
}

}  // namespace kw
