// The editor's view over time: the zoom and the grid it gives, the deferred scroll update
// from the time scroller, the zoom commands, keeping ranges in view, the edge scroll of
// drags, the wheel, and the play position with following playback.
#include <algorithm>
#include <cmath>

#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/WAVWheel.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/MainSettings.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

bool FollowPlayback = true;

// ---- zoom and scroll ----------------------------------------------------------------------

void TEventEditForm::UpdateZoom(double ticksPerPixel) {
  View.UpdateZoom(ticksPerPixel, MainSwitches.Snap, Metrics().Scale);
  if (TimeScroller) {
    TimeScroller->LineSize = View.LineStep;
    TimeScroller->PageSize = View.PageStep;
  }
  // The snap button is lit while the editor has a snap of its own.
  if (SnapBtn) SnapBtn->QuickFont().SetColor(View.Snap != snapMain ? 0x40B0FFu : 0xD3CFC9u);
  RepaintPanels(false);
}

void TEventEditForm::ScrollUpdate(bool, bool keepPointer) {
  if (!TimeScroller || Kind < 0 || fInScrollUpdate) return;
  fInScrollUpdate = true;
  const int32_t oldPixels = View.ScrollPixels;
  const double ticksPerPixelBefore = View.TicksPerPixel;
  View.SetScrollTicks(TimeScroller->Position());
  const int32_t width = RulerWidth();
  bool moved = View.ScrollPixels != oldPixels;
  if (width >= 1) {
    const double f = (TimeScroller->SelLength() - 0.5) / (width - 0.5);
    if (f > 0 && f != View.TicksPerPixel) {
      UpdateZoom(f);
      View.SetScrollTicks(TimeScroller->Position());
      if ((Kind == kEventEditor || Kind == kPianoRoll) && !EditorOpening) LastEditorZoom = View.TicksPerPixel;
      moved = true;
    }
  }
  // The ruler and the lanes follow the scroll; a plain scroll moves the event lane's picture.
  if (moved && TimePanel) TimePanel->Invalidate();
  if (moved) {
    const bool zoomed = View.TicksPerPixel != ticksPerPixelBefore;
    if (EventLane) {
      if (zoomed) EventLane->Invalidate();
      else EventLane->ScrollBy(oldPixels - View.ScrollPixels);
    }
    if (PianoPanel) PianoPanel->Invalidate();
  }
  (void)keepPointer;
  ScrollPending = false;
  fInScrollUpdate = false;
}

void TEventEditForm::TimeScrollerChange(TObject*) { PostScrollUpdate(); }

void TEventEditForm::PostScrollUpdate() {
  if (ScrollPending || !HandleAllocated()) return;
  ScrollPending = true;
  PostMessage(Handle(), WM_EDITORSCROLL, 0, 0);
}

void TEventEditForm::SetTimeZoom(double x) {
  const double start = TimeScroller->Position();
  TimeScroller->SetViewRange(0, start, start + TimeZoomSpan(RulerWidth(), x, SongPPQ));
  ScrollUpdate(true, false);
}

void TEventEditForm::QuickZoom(int32_t index) {
  index = std::clamp(index, 0, 2);
  const double preset = Kind == kPlaylistEditor ? kPlaylistQuickZoomPresets[index] : kQuickZoomPresets[index];
  const double start = TimeScroller->Position();
  TimeScroller->SetViewRange(0, start, start + QuickZoomSpan(RulerWidth(), preset, Metrics().Scale, SongPPQ, start));
  ScrollUpdate(true, false);
}

void TEventEditForm::ZoomToRect(int32_t left, int32_t right, bool toggle) {
  const TSavedView before{TimeScroller->Position(), TimeScroller->SelLength(), true};
  // The rows of the note grid and the clip tracks are fitted by those lanes.
  if (left == kNoTime) {
    ScrollUpdate(true, false);
    return;
  }
  int64_t end = right;
  if (right < 0) {
    const int32_t width = RulerWidth();
    if (Kind == kPlaylistEditor) {
      int32_t freePx = Metrics().ScaleInt(12);
      if (freePx > width / 2) freePx = width - freePx;
      end =
          width - freePx > 0 ? int64_t(std::llround(double(ContentLength) * width / (width - freePx))) : ContentLength;
    } else {
      end = int64_t(ContentLength) + 2 * SongPPQ;
    }
    end = std::max<int64_t>(end, int64_t(TicksPerBeat) + TicksPerBar);
  }
  const bool unchanged = TimeScroller->Position() == double(left) &&
                         std::abs(TimeScroller->Position() + TimeScroller->SelLength() - double(end)) < 0.5;
  if (toggle && unchanged && fSavedView.Valid) {
    TimeScroller->SetViewRange(0, fSavedView.Position, fSavedView.Position + fSavedView.Page);
    fSavedView = before;
  } else {
    TimeScroller->SetViewRange(0, left, double(end));
    fSavedView = before;
  }
  ScrollUpdate(true, false);
}

void TEventEditForm::ZoomOutFull() {
  FitNoteRows();
  ZoomToRect(View.SongStart, -1, true);
}

void TEventEditForm::ZoomToFit(double tick) {
  if (View.SongStart > 0 && tick < View.SongStart) ZoomToRect(0, View.SongStart, false);
  else ZoomOutFull();
}

namespace {
// A zoom drag too narrow to read fits the view at its middle; any other is zoomed to.
void ZoomToDragSpan(TEventEditForm& e, int32_t a, int32_t b, int32_t px) {
  if (a > b) std::swap(a, b);
  if (px < 4 || b - a < 2) e.ZoomToFit((double(a) + b) / 2);
  else e.ZoomToRect(a, b, false);
}
}  // namespace

void TEventEditForm::ZoomToDragRange(int32_t a, int32_t b, int32_t px) {
  ZoomToDragSpan(*this, a, b, px);
  SetTimeSelection(-1, -1, false);
}

void TEventEditForm::ZoomToDragRect(int32_t a, int32_t b, bool keysOnly) {
  if (keysOnly) return;
  ZoomToDragSpan(*this, a, b, std::abs(View.PixelOf(b) - View.PixelOf(a)));
}

void TEventEditForm::ZoomOnSelection() {
  if (Sel.Exists() && Sel.End > 0) {
    ZoomToRect(Sel.Start, Sel.End, false);
    return;
  }
  // The bounds of the notes are the note grid's; without them the whole length.
  ZoomOutFull();
}

void TEventEditForm::ZoomToContent() {
  if (Kind != kPianoRoll) return;
  FitNoteRows();
  ZoomToRect(kNoTime, 0, false);
}

void TEventEditForm::ScrollToShow(double first, double last, double margin) {
  if (first < 0) first = fPlayPos;
  if (first < 0) return;
  if (last < 0) last = first;
  const double to = ScrollToShowStart(first, last, margin, RulerWidth(), TimeScroller->Position(), View.TicksPerPixel,
                                      TimeScroller->MoveMax());
  if (to < 0) return;
  TimeScroller->ScrollTo(0, to);
  ScrollUpdate(true, true);
}

void TEventEditForm::ScrollToPlayLine() {
  if (View.PlayLine < 0) return;
  TimeScroller->ScrollTo(0, std::max(0.0, View.PlayLine - RulerWidth() / 3.0 * View.TicksPerPixel));
  ScrollUpdate(true, true);
}

// ---- edge scroll ----------------------------------------------------------------------------

void TEventEditForm::AutoScrollAtEdge(int32_t x, int32_t y, std::function<void()> follow) {
  fAutoX = AutoScrollSpeed(x, RulerWidth());
  fAutoY = y == 0x7FFFFFFF ? 0 : AutoScrollSpeed(y, GridRect.Height());
  const TObjectProc step{&TEventEditForm::AutoScrollTick, this};
  if (fAutoX != 0 || fAutoY != 0) {
    fAutoFollow = std::move(follow);
    if (!fAutoRegistered) fAutoRegistered = AnimTimerAdd(false, step);
  } else {
    StopAutoScroll();
  }
}

void TEventEditForm::StopAutoScroll() {
  fAutoX = fAutoY = 0;
  fAutoFollow = nullptr;
  if (!fAutoRegistered) return;
  AnimTimerRemove(TObjectProc{&TEventEditForm::AutoScrollTick, this});
  fAutoRegistered = false;
}

void TEventEditForm::AutoScrollTick(void* editor) {
  auto* e = static_cast<TEventEditForm*>(editor);
  e->AutoScrollStep(double(std::max(AnimTimerPendingSteps(), 1)) * std::abs(GetAnimTimerInterval()));
}

void TEventEditForm::AutoScrollStep(double elapsedMs) {
  if (fAutoX != 0) {
    TimeScroller->ScrollTo(0, TimeScroller->Position() + AutoScrollPixels(fAutoX, elapsedMs) * View.TicksPerPixel);
    ScrollUpdate(true, true);
  }
  // The note grid's rows follow its scroll bar, the clip tracks their headers' scroll (pixels).
  TNumBar* bar = PianoPanel ? PianoPanel->ScrollBar : nullptr;
  if (fAutoY != 0 && bar && bar->Visible()) bar->ScrollTo(0, bar->Position() + AutoScrollRows(fAutoY, elapsedMs));
  else if (fAutoY != 0 && Kind == kPlaylistEditor && AUTracksPanel)
    AUTracksPanel->ScrollTracksTo(AUTracksPanel->Scroll + AutoScrollRows(fAutoY, elapsedMs));
  // The drag runs again at the pointer it last had; a copy, as the drag sets its follow anew.
  if ((fAutoX != 0 || fAutoY != 0) && fAutoFollow) {
    const std::function<void()> follow = fAutoFollow;
    follow();
  }
}

// ---- the lanes' vertical scroll bars --------------------------------------------------------

void TEventEditForm::SetGridScroll(int32_t scroll) {
  TNoteGrid* g = SyncNoteGrid();
  if (!g) return;
  const int32_t v = ClampRowScroll(*g, scroll);
  if (v != g->View.VScroll) {
    g->View.VScroll = v;
    g->BuildVisibleNotes();
    RepaintPanels(false);
  }
  UpdateLaneScrollBars();
}

void TEventEditForm::UpdateLaneScrollBars() {
  if (fSyncingScrollBars) return;
  fSyncingScrollBars = true;
  if (PianoPanel && PianoPanel->ScrollBar && NoteGrid) {
    // The bar's position is the grid's row offset; a line is a row, a page six rows.
    TNumBar& b = *PianoPanel->ScrollBar;
    const TNoteGrid& g = *NoteGrid;
    const int32_t max = std::max(0, (g.HighestRow + 1) * g.RowHeight - GridRect.Height());
    if (b.GetMax() != max) b.SetRange(0, max, 0);
    b.SetMoveRange(max, 0);
    b.SetLineSizeInt(g.RowHeight);
    b.SetPageSizeInt(6 * g.RowHeight);
    if (b.GetTargetPosition() != g.View.VScroll) {
      b.StopSmoothScroll(false);
      b.SetPositionInt(g.View.VScroll);
    }
  }
  if (EventLane && EventLane->ScrollBar) {
    // The event lane's offset runs from 0 (the top of the value area in view) down to the
    // visible height less the zoomed one; the bar shows it negated, the top at the top.
    TNumBar& b = *EventLane->ScrollBar;
    const int32_t span = std::max(EventLane->LaneHeight() - EventLane->Height(), 0);
    if (b.GetMax() != span) b.SetRange(0, span, 0);
    b.SetMoveRange(span, 0);
    b.SetLineSizeInt(std::max(span / 20, 1));
    b.SetPageSizeInt(std::max(span / 10, 1));
    const int32_t offset = std::clamp(EventLane->ScrollOffset, -span, 0);
    if (offset != EventLane->ScrollOffset) {
      EventLane->SetScrollOffset(offset);
      EventLane->Invalidate();
    }
    if (b.GetTargetPosition() != -offset) {
      b.StopSmoothScroll(false);
      b.SetPositionInt(-offset);
    }
  }
  fSyncingScrollBars = false;
}

void TEventEditForm::PianoScrollerChange(TObject*) {
  if (fSyncingScrollBars || !PianoPanel || !PianoPanel->ScrollBar) return;
  SetGridScroll(PianoPanel->ScrollBar->GetTargetPosition());
}

void TEventEditForm::PianoScrollerSetKnobWidth(TObject* sender, int32_t& width) {
  // Between 35 scaled pixels and two thirds of the bar, even.
  const auto* bar = static_cast<TQuickScroller*>(sender);
  const int32_t length = bar->Height();
  width = std::clamp(width, Metrics().ScaleInt(35), std::max(Metrics().ScaleInt(35), length * 2 / 3));
  width -= width % 2;
}

void TEventEditForm::EventScrollerChange(TObject*) {
  if (fSyncingScrollBars || !EventLane || !EventLane->ScrollBar) return;
  const int32_t offset = -EventLane->ScrollBar->GetTargetPosition();
  if (offset == EventLane->ScrollOffset) return;
  EventLane->SetScrollOffset(offset);
  EventLane->Invalidate();
}

void TEventEditForm::EventScrollerSetKnobWidth(TObject*, int32_t& width) { width -= width % 2; }

void TEventEditForm::EventZoomSelectChange(TObject*) {
  if (!EventLane || !EventZoomSelect) return;
  TEventPanel_EE& lane = *EventLane;
  const int32_t oldSpan = std::max(lane.LaneHeight() - lane.Height(), 0);
  const int32_t oldOffset = lane.ScrollOffset;
  lane.Zoom = std::clamp(EventZoomSelect->Value(), 1, 50);
  const int32_t span = std::max(lane.LaneHeight() - lane.Height(), 0);
  // The offset keeps its share of the range; a fresh range starts at the middle of a bipolar
  // lane and at the top of others.
  int32_t offset;
  if (oldSpan > 0) offset = int32_t(std::lround(double(oldOffset) * span / oldSpan));
  else offset = lane.LaneBipolar ? -span / 2 : 0;
  lane.SetScrollOffset(std::clamp(offset, -span, 0));
  UpdateLaneScrollBars();
  if (MainForm) MainForm->SetHintBarText("Zoom level " + std::to_string(EventZoomSelect->Value()));
  lane.Invalidate();
}

TNumBar* TEventEditForm::LaneScrollBarAt(TPoint screen) const {
  for (TEventPanel* lane : {static_cast<TEventPanel*>(PianoPanel), static_cast<TEventPanel*>(EventLane)}) {
    if (!lane || !lane->Visible() || !lane->ScrollBar || !lane->ScrollBar->Visible()) continue;
    const TPoint p = lane->ScreenToClient(screen);
    if (p.X >= 0 && p.Y >= 0 && p.X < lane->Width() && p.Y < lane->Height()) return lane->ScrollBar;
  }
  return nullptr;
}

// ---- wheel --------------------------------------------------------------------------------

bool TEventEditForm::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  if (TChildVectorForm::DoMouseWheel(shift, delta, mousePos)) return true;
  return FormMouseWheel(shift, mousePos, delta);
}

bool TEventEditForm::FormMouseWheel(TShiftState shift, TPoint screen, int32_t delta) {
  if (Kind < 0 || !TimeScroller) return true;
  if (shift & ssDouble) {
    TimeScroller->WheelBy(shift, delta);
    return true;
  }
  if ((shift & ssRight) || GetKeyState(VK_RBUTTON) < 0) {
    // The hold-click option (the Settings dialog's) switches tools with the right button held;
    // without it the wheel does nothing then.
    return true;
  }
  // The wheel's note edits in the note grid come first (the clip tracks' once they exist).
  if (Kind == kPianoRoll && WheelEditNotes(shift, screen, delta)) return true;
  if (Kind == kPlaylistEditor && TracksPanelWheel(this, shift, screen, delta)) return true;
  if (GetCapture()) return true;
  const TPoint onScroller = TimeScroller->ScreenToClient(screen);
  const bool overScroller = onScroller.X >= 0 && onScroller.Y >= 0 && onScroller.X < TimeScroller->Width() &&
                            onScroller.Y < TimeScroller->Height();
  if ((shift & ssCtrl) && !(shift & ssShift) && !overScroller) {
    const TPoint p = TimePanel->ScreenToClient(screen);
    const double anchor = View.SnapTick(View.TickAt(p.X), false);
    const TTimeSpan z = ZoomSpanAround(TimeScroller->Position(), TimeScroller->SelLength(), anchor, -WheelLines(delta));
    TimeScroller->SetViewRange(0, z.Start, z.Start + z.Length);
    ScrollUpdate(true, true);
  } else if ((shift & ssAlt) && Kind == kPlaylistEditor && VZoomSelect) {
    VZoomSelect->SetValue(VZoomSelect->Value() + RoundTicks(WheelLines(delta)), true);
  } else if ((shift & ssShift) || overScroller) {
    TimeScroller->ScrollTo(0, TimeScroller->Position() - double(delta) / 120 * std::abs(TimeScroller->LineSize));
    ScrollUpdate(true, true);
  } else if (TNumBar* bar = LaneScrollBarAt(screen)) {
    // The lane under the pointer scrolls its rows (wheel up: up).
    bar->ScrollTo(0, bar->Position() - double(delta) * bar->LineSize / 120);
  }
  return true;
}

// ---- play position --------------------------------------------------------------------------

bool TEventEditForm::IsPlayingEditor() const { return Kind == kPlaylistEditor ? SongMode == 1 : SongMode == 0; }

bool TEventEditForm::NoGestureActive() const { return GetCapture() == 0 && RulerDrag == rdNone; }

void TEventEditForm::InvalidatePlayLine(double tick) {
  if (tick < 0) return;
  const auto [left, right] = PlayLineColumns(tick);
  for (TEventPanel* lane : {static_cast<TEventPanel*>(PianoPanel), static_cast<TEventPanel*>(ClipLanes)})
    if (lane && lane->Visible()) lane->InvalidateRect({left, 0, right, lane->Height()});
}

void TEventEditForm::SetPlayPosition(double ticks) {
  const double oldLine = View.PlayLine;
  if (ticks < 0) {
    if (fPlayPos < 0 && View.EditPosition < 0) return;
    fPlayPos = View.EditPosition = View.PlayLine = -1;
    if (TimePanel) TimePanel->Invalidate();
    InvalidatePlayLine(oldLine);
    return;
  }
  const bool changed = ticks != fPlayPos || PlayState != fPlayStateDrawn;
  const bool stateChanged = PlayState != fPlayStateDrawn;
  fPlayPos = ticks;
  fPlayStateDrawn = PlayState;
  View.EditPosition = ticks;
  // Without the precise time indicator the position moves in whole grid cells.
  const bool precise = MainSwitches.TimeIndicatorVis != 0;
  const int32_t grid = std::max(View.GridTicks, 1);
  View.PlayLine = precise ? ticks : std::floor(ticks / grid) * grid;
  if (changed && TimePanel) TimePanel->Invalidate();
  if (FollowPlayback && PlayState != 0 && NoGestureActive()) ScrollToShow(-1, -1, 1.0 / 8);
  // Only the old and the new line's columns repaint in the lanes; a scroll above has moved the
  // old line's pixels to where the view now puts its tick.
  if (View.PlayLine == oldLine && !stateChanged) return;
  InvalidatePlayLine(oldLine);
  InvalidatePlayLine(View.PlayLine);
}

void TEventEditForm::UpdatePlayMarkers() {
  if (IsPlayingEditor()) {
    SetPlayPosition(GetSongPosF());
    PlayStartMarker = LastJumpPosition;
  } else {
    SetPlayPosition(-1);
    PlayStartMarker = -1;
  }
}

int32_t TEventEditForm::ScrubMarkerHalfWidth() const { return std::max(1, Metrics().ScaleInt(4)); }

void TEventEditForm::SetScrubMarker(int32_t tick) {
  if (Kind == kPlaylistEditor || tick == fScrubMarker) return;
  const int32_t old = fScrubMarker;
  fScrubMarker = tick;
  // The marker's columns at the old and the new tick repaint in the note grid and the event
  // lane (the playlist's clip lanes have no marker).
  const int32_t half = ScrubMarkerHalfWidth();
  for (int32_t t : {old, tick}) {
    if (t < 0) continue;
    const int32_t x = View.PixelOf(double(t));
    for (TEventPanel* lane : {static_cast<TEventPanel*>(PianoPanel), static_cast<TEventPanel*>(EventLane)})
      if (lane && lane->Visible()) lane->InvalidateRect({x - half, 0, x + half + 1, lane->Height()});
  }
}

void TEventEditForm::SetTimeLineMarker(int32_t tick) {
  if (tick == RulerMarker) return;
  RulerMarker = tick;
  if (TimePanel) TimePanel->Invalidate();
}

void TEventEditForm::SetStartMarker(int32_t tick) {
  if (tick == fStartMarker) return;
  fStartMarker = tick;
  if (TimePanel) TimePanel->Invalidate();
}

void SetPlayPositionInEditors(double ticks) {
  for (TEventEditForm* e : OpenEditors)
    if (e->Kind >= 0) e->SetPlayPosition(e->IsPlayingEditor() ? ticks : -1);
  // The playlist's position marker follows the engine's playlist position.
  if (PlaylistForm && PlaylistForm->Kind >= 0) PlaylistForm->SetPlayPosition(SongMode == 1 ? ticks : -1);
}

void FollowPlayPosition() {
  const double position = GetSongPosF();
  if (SongMode == 1) {
    if (PlaylistForm && PlaylistForm->Kind >= 0) PlaylistForm->ScrollToShow(position, position, 1.0 / 8);
    return;
  }
  for (TEventEditForm* e : OpenEditors) e->ScrollToShow(position, position, 1.0 / 8);
}

}  // namespace kw
