#include "ui/editors/NoteGridMouse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/GenericAnimForm.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/TouchInput.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickScroller.h"
#include "midi/LiveNotes.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/browser/PickerForm.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NotePropForm.h"
#include "ui/main/SnapPanel.h"
#include "core/QuickRegIniFile.h"
#include "song/PLTrackInfo.h"
#include "song/PositionTexts.h"
#include "song/ProjectSettings.h"

namespace kw {

int32_t GridToolCursor(int32_t tool) {
  switch (tool) {
    case etSelect: return 5;
    case etZoom: return 6;
    case etSlice: return 16;
    case etPlayback: return 17;
    case etSlip: return 9;
    case etMute: return 23;
    case etPolyPaint: return 25;
    case etInterpolate: return 8;
    default: return tool + 8;
  }
}

bool HoldClickEnabled() { return ReadSettingBool("General\\MIDIForm", "HoldClickBox", true); }

namespace {

bool IsDown(uint32_t vk) { return GetKeyState(vk) < 0; }

int32_t ButtonCode(TMouseButton b) { return int32_t(b); }

// The lane paints a rectangle or a cut line only while the gesture of that drag mode runs.
void ShowGestureOverlay(TEventPanel_PR* lane, int32_t mode, bool cutRight) {
  if (!lane) return;
  TGridLook& look = lane->Look;
  look.MarqueeShown = mode == gmSelectRect || mode == gmZoomRect;
  if (look.MarqueeShown) look.MarqueeColour = mode == gmZoomRect ? kZoomRectColour : kSelectRectColour;
  look.CutLineShown = mode == gmSliceCut || mode == gmHeldSliceCut;
  look.CutLineRight = look.CutLineShown && cutRight;
}

// The grid pixel to tick: the view's fractional tick.
double FractionalTick(const TNoteGrid& g, int32_t x) { return (g.View.ScrollPixels + x) * g.View.TicksPerPixel; }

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

// The grid rule of an edge: a note keeps at least its last partial cell of the grid w.
int32_t KeepCell(int32_t length, int32_t w) { return length - ((length - 1) % w) - 1; }

// The cursor a hit zone shows: the sweeping tools keep theirs, the body and handle their own.
int32_t GridHitCursor(const TNoteGrid& g, int32_t tool, int32_t dragMode) {
  if (tool == etDelete || dragMode == gmDeleteSweep) return 10;
  if (tool == etMute || dragMode == gmMuteSweep) return 23;
  if (g.Zone == hzScaleHandle) return 12;
  if (g.Zone == hzBody) return tool == etPolyPaint ? 23 : 7;
  return g.Zone;
}

// Adds the stamp's notes at the pending note, which they take their channel, length, values and
// colour from unless a stamp note keeps its own; answers how many were added. The stamp lies
// one bar late and around key 60.
int32_t PlaceStamp(TNoteGrid& g, const TNoteRecChannel& stamp) {
  const TNoteEvent& pressed = g.Pending;
  const int64_t bar = 16 * int64_t(std::max(TicksPerStep, 1));
  const uint16_t group = g.Notes->NewGroupNumber();
  int32_t added = 0;
  TSongLockScope lock;
  for (int i = 0; i < stamp.Count; ++i) {
    const TNoteEvent* t = stamp.Note(i);
    const int32_t key = t->Key + pressed.Key - 60;
    if (key < 0 || key > g.HighestRow) continue;
    TNoteEvent n = *t;
    n.Pos = ClampToInt32(std::max<int64_t>(int64_t(pressed.Pos) + t->Pos - bar, 0));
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
    g.Notes->AddEvent(&n);
    ++added;
  }
  return added;
}

}  // namespace

void TEventEditForm::FreeGesture() {
  if (Gesture && HandleAllocated()) KillTimer(Handle(), kHoldTimerId);
  delete Gesture;
  Gesture = nullptr;
}

// ---- hold timer ---------------------------------------------------------------------------

void TEventEditForm::StartHoldTimer(bool enable, TObject* control) {
  if (!Gesture) return;
  TGridGesture& s = *Gesture;
  s.HoldTicks = 0;
  const bool run = enable && control && HoldClickEnabled() && HandleAllocated();
  if (run) SetTimer(Handle(), kHoldTimerId, uint32_t(s.HoldInterval), nullptr);
  else if (s.HoldRunning && HandleAllocated()) KillTimer(Handle(), kHoldTimerId);
  // A hold that ends takes its ring away with it, and shows the cursor the glide cycle hid:
  // the body's, as the pointer still stands on the drawn note.
  if (!run) CloseHoldIndicators();
  if (!run && s.GlideHidCursor) {
    s.GlideHidCursor = false;
    if (PianoPanel) PianoPanel->SetCursor(TCursor(hzBody));
  }
  s.HoldRunning = run;
}

bool TEventEditForm::HoldMoved(TShiftState shift, int32_t x, int32_t y) {
  if (!Gesture) return false;
  TGridGesture& s = *Gesture;
  const int32_t base = (shift & (ssTouch | ssPen)) ? 4 : 2;
  const int32_t threshold = int32_t(std::floor(base * Metrics().Scale));
  if (std::abs(x - s.PressX) < threshold && std::abs(y - s.PressY) < threshold) return false;
  StartHoldTimer(false, nullptr);
  return true;
}

void TEventEditForm::MouseBtnTimerTimer() {
  if (!Gesture || !Gesture->HoldRunning) return;
  TGridGesture& s = *Gesture;
  TNoteGrid* g = SyncNoteGrid();
  // The first tick only shows that a hold is counting: a ring at the pointer filling for one
  // interval.
  if (s.HoldTicks++ == 0) {
    ShowHoldIndicator(s.HoldInterval);
    return;
  }
  if (!g || !g->Notes) return;
  const TShiftState touch = s.Shift & (ssTouch | ssPen);
  const auto itemAtPress = [&] {
    g->BuildVisibleNotes();
    return g->ItemAt(s.PressX, s.PressY);
  };
  switch (s.DragMode) {
    case gmDeleteSweep:
      if (itemAtPress() < 0) {
        // A still delete press on empty space becomes a slice cut along the time.
        StartHoldTimer(false, nullptr);
        s.DragMode = gmNone;
        const int32_t kept = Tool;
        Tool = etSlice;
        PianoPanelPress(0, ssShift | touch, s.PressX, s.PressY);
        Tool = kept;
        if (s.DragMode == gmSliceCut) {
          s.DragMode = gmHeldSliceCut;
          s.CutRight = false;
        }
        PianoPanelMouseMove(PianoPanel, s.Shift, s.PressX, s.PressY);
        return;
      }
      break;
    case gmMoveNew:
      if (g->HotIndex >= 0 && g->HotIndex < g->Notes->Count) {
        // Plain, slide, portamento, plain again: every cycle interval while held still.
        TNoteEvent* n = g->Notes->Note(g->HotIndex);
        {
          TSongLockScope lock;
          if (n->FlagsByte & 0x10) n->FlagsByte &= uint8_t(~0x10);
          else if (n->Flags & 8) {
            n->Flags &= uint16_t(~8);
            n->FlagsByte |= 0x10;
          } else n->Flags |= 8;
        }
        g->BuildVisibleNotes();
        RepaintPanels(false);
        // The cursor would hide the note's glide mark while it cycles.
        if (PianoPanel) PianoPanel->SetCursor(crNone);
        s.GlideHidCursor = true;
        s.HoldInterval = kGlideCycleInterval;
        if (HandleAllocated()) SetTimer(Handle(), kHoldTimerId, uint32_t(s.HoldInterval), nullptr);
        return;
      }
      break;
    case gmMoveOne: {
      const int32_t at = itemAtPress();
      if (at >= 0) {
        // A still press on a note's body clones it, and the view moves on so the copy shows.
        StartHoldTimer(false, nullptr);
        g->HotIndex = at;
        g->Hot = *g->Notes->Note(at);
        s.DragMode = gmNone;
        PianoPanelPress(0, ssShift | touch, s.PressX, s.PressY);
        if (s.DragMode == gmClone && TimeScroller) {
          TimeScroller->SetPosition(TimeScroller->Position() + SnapSize() * 3 / 4.0);
          ScrollUpdate(true, false);
        }
        return;
      }
      break;
    }
    case gmResizeLeft:
    case gmResizeRight: {
      const int32_t at = itemAtPress();
      if (at >= 0) {
        StartHoldTimer(false, nullptr);
        g->HotIndex = at;
        if (!GlueNeighbour(s.DragMode == gmResizeLeft ? hzLeftEdge : hzRightEdge)) {
          // A still edge press quantizes that edge.
          s.DragMode = -s.DragMode;
          PianoPanelPress(1, s.Shift, s.PressX, s.PressY);
        }
        PianoPanelMouseUp(PianoPanel, TMouseButton::mbLeft, s.Shift, s.PressX, s.PressY);
        return;
      }
      break;
    }
    case gmPan:
      StartHoldTimer(false, nullptr);
      s.DragMode = gmNone;
      if (PianoPanel) PianoPanel->SetMouseCapture(false);
      ZoomToFit(FractionalTick(*g, s.PressX));
      return;
    default: break;
  }
  StartHoldTimer(false, nullptr);
}

// ---- press --------------------------------------------------------------------------------

void TEventEditForm::PianoPanelMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  PianoPanelPress(ButtonCode(button), shift, x, y);
}

void TEventEditForm::PianoPanelPress(int32_t button, TShiftState shift, int32_t x, int32_t y) {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !g->Notes || Kind != kPianoRoll) return;
  // The left Shift key as it is at the press decides the press's edge zones (a hold keeps them).
  g->GroupAware = !IsDown(VK_LSHIFT);
  if (!Gesture) Gesture = new TGridGesture;
  TGridGesture& s = *Gesture;
  if (!s.TemplateSet) {
    // Until a note is taken as the template, drawn notes are one step long.
    s.TemplateSet = true;
    if (g->Template.Length == 0) g->Template.Length = std::max(TicksPerStep, MinNoteLength);
  }
  TEventPanel* panel = PianoPanel;
  const std::string prefix = UndoPrefix, noun = ItemWord;
  const auto saveUndo = [&](const std::string& word) { SaveUndo(prefix + word + noun, NoteUndoKind); };
  const auto capture = [&] {
    if (panel && button == 1) panel->SetMouseCapture(true);
  };
  // A press during a gesture is ignored, except that one pauses a resize for a quick quantize.
  if (s.DragMode != gmNone && s.DragMode != gmUndecided) {
    if (s.DragMode == gmPan) {
      PianoPanelMouseUp(panel, TMouseButton::mbMiddle, shift, x, y);
      if (EditorSeams.OpenOptionsMenu) EditorSeams.OpenOptionsMenu(this);
      return;
    }
    if (s.DragMode != -gmResizeLeft && s.DragMode != -gmResizeRight) return;
  }
  s.Button = button;
  s.Shift = shift;
  g->BuildVisibleNotes();
  // Middle button: pan by grabbing (the hold fits the view).
  if (button == 2) {
    StartHoldTimer(false, nullptr);
    s.PressX = x;
    s.PressY = y;
    s.PressTick = FractionalTick(*g, x);
    s.PanY = y + g->View.VScroll;
    s.DragMode = gmPan;
    if (panel) panel->SetMouseCapture(true);
    s.HoldInterval = kHoldInterval;
    StartHoldTimer(true, panel);
    return;
  }
  const int32_t row = g->YToRow(y);
  s.PressTick = FractionalTick(*g, x);
  const int32_t tick = int32_t(std::lround(s.PressTick));
  s.RightShift = IsDown(VK_RSHIFT);
  s.LeftShift = (shift & ssShift) && !s.RightShift;
  s.RightAlt = (shift & ssAlt) && IsDown(VK_RMENU);
  StartHoldTimer(false, nullptr);
  s.HoldInterval = (shift & ssTouch) ? kTouchHoldInterval : kHoldInterval;
  s.PressX = x;
  s.PressY = y;
  s.PressRow = row;
  s.CloneFlag = false;
  // A pen's secondary press acts as the right button.
  if ((shift & ssPen) && (shift & ssSecondary)) button = s.Button = 1;
  // The extra buttons: the context button picks the channel of a note shown behind, else the
  // target channel menu; the pick button on empty space lists the patterns, on a note it goes on.
  if (button == kButtonPick || button == kButtonContext) {
    const TPoint screen = panel ? panel->ClientToScreen({x, y}) : TPoint{x, y};
    g->HitTest(x, y);
    const bool hot = g->HotIndex >= 0 && g->HotIndex < g->Notes->Count;
    if (button == kButtonContext) {
      if (hot && !IsBetween(g->Hot.Id(), g->IdLow, g->IdHigh)) SetChannel(g->Hot.Id() >> 16, false);
      else if (EditorSeams.PopupSubmenu) EditorSeams.PopupSubmenu(this, esTargetChannel, screen);
      return;
    }
    if (!hot) {
      ShowPickerList(1, -1, -10);
      return;
    }
  }
  // A long touch (the right press a held finger makes) opens the hot note's properties, or the
  // editor's options on empty space; the painting tools keep it as a right press.
  if (button == 1 && ((shift | MouseMessageShift(0)) & ssTouch) && Tool != etDraw && Tool != etPaint && Tool != etPolyPaint) {
    g->HitTest(x, y);
    if (g->HotIndex >= 0) {
      const TPoint p = panel ? panel->ClientToScreen({x, y}) : TPoint{x, y};
      RunNoteProperties(this, g->HotIndex, p.X + 8, p.Y - 80);
    } else if (EditorSeams.OpenOptionsMenu) {
      EditorSeams.OpenOptionsMenu(this);
    }
    return;
  }
  // The rectangle rules: select or zoom tool, Ctrl, or the pick button.
  const auto rectangleRules = [&] {
    if (button == 1 && Tool == etZoom) {
      if (s.KeysOnly) ZoomToRect(kNoTime, kNoTime, false);
      else ZoomToFit(s.PressTick);
      return;
    }
    s.DragMode = s.PrevDragMode = (Tool == etZoom || ((shift & ssCtrl) && button == 1)) ? gmZoomRect : gmSelectRect;
    g->HitTest(x, y);
    if (!s.RectShown) {
      if (s.DragMode == gmSelectRect) {
        if (!(shift & ssShift) && button != kButtonPick) {
          if (DeselectAll(true)) s.PrevDragMode = gmSelectRect;
          g->Marquee.Deselect = false;
        } else {
          SaveUndo(prefix + noun + " selection", NoteUndoKind);
          g->Marquee.Deselect = g->HotIndex >= 0 && IsEventSelected(&g->Hot);
        }
      }
      g->MarkMask = kNoteMark;
      g->Marquee.TickA = std::max(int32_t(std::lround(s.PressTick)), 0);
      g->Marquee.RowA = row;
      g->Marquee.TickB = g->Marquee.TickA - 1;
      g->Marquee.RowB = -1;  // no end yet
      s.RectShown = true;
    }
    s.FirstMove = true;
    PianoPanelMouseMove(panel, shift, x, y);
    s.FirstMove = false;
    capture();
  };
  const bool rectangleTools = Tool == etSelect || Tool == etZoom;
  const bool ctrl = (shift & ssCtrl) && !s.RightAlt;
  if (!rectangleTools && !ctrl && button != kButtonPick) {
    g->HitTest(x, y);
    const bool hot = g->HotIndex >= 0;
    if (Tool == etSlice || ((shift & ssShift) && (!hot || s.RightAlt))) {
      if (!s.LeftShift || Tool == etSlice) {
        s.DragMode = s.PrevDragMode = gmSliceCut;
        s.CutRight = button == 1;
        g->CutLine.StartTick = std::max(SnapTick(s.PressTick, shift), 0);
        g->CutLine.StartY = y + g->View.VScroll;
        s.CutHasEnd = false;
        capture();
        RepaintPanels(false);
        PianoPanelMouseMove(panel, shift, x, y);
        return;
      }
      if (button == 1) {
        // Left Shift with the right button grabs the view like the middle button.
        PianoPanelPress(2, shift, x, y);
        return;
      }
    }
    if (Tool == etPlayback || (button == 1 && (shift & ssAlt) && !s.RightAlt)) {
      s.DragMode = s.PrevDragMode = gmScrub;
      s.PlayFlag = 1;
      s.LastScrub = (shift & ssShift) ? -1 : -1 - tick;
      g->HotIndex = -1;
      // The marker glows while scrubbing.
      if (panel) panel->Invalidate();
      capture();
      PianoPanelMouseMove(panel, shift, x, y);
      return;
    }
  } else {
    return rectangleRules();
  }
  if (s.PressTick < 0) return;
  g->HitTest(x, y);
  const bool hot = g->HotIndex >= 0;
  // Right button with right Alt, or a paused resize: a quick quantize of what was pressed.
  if ((button == 1 && s.RightAlt) || s.DragMode == -gmResizeLeft || s.DragMode == -gmResizeRight) {
    if (hot) {
      TNoteEvent* n = g->Notes->Note(g->HotIndex);
      const int32_t zone = s.DragMode == -gmResizeLeft ? hzLeftEdge
                           : s.DragMode == -gmResizeRight ? hzRightEdge
                                                          : g->Zone;
      saveUndo("quick quantize ");
      {
        TSongLockScope lock;
        const int64_t end = int64_t(n->Pos) + n->Length;
        if (zone == hzRightEdge) {
          const int32_t e = SnapTick(double(end), 0);
          n->Length = std::max<int32_t>(e - n->Pos, MinNoteLength);
        } else if (zone == hzLeftEdge) {
          const int32_t st = std::max(SnapTick(n->Pos, 0), 0);
          n->Length = ClampToInt32(std::max<int64_t>(end - st, MinNoteLength));
          n->Pos = st;
        } else {
          n->Pos = std::max(SnapTick(n->Pos, 0), 0);
        }
        n->Length = std::max(n->Length, MinNoteLength);
        g->Notes->SortByPos();
      }
      ContentChanged();
    }
    s.DragMode = gmNone;
    return;
  }
  s.DragMode = s.PrevDragMode = gmUndecided;
  const bool touch = (shift & ssTouch) != 0, touchMonitor = InputDeviceType == 2;
  bool onItem = false, newItem = false;
  const auto deleteSweep = [&] {
    s.DragMode = gmDeleteSweep;
    s.LastSweep = {-1, -1};
    s.SweepSaved = s.SweepChanged = false;
    if (button == 1 && !hot && !touch) DeselectAll(true);
    capture();
    PianoPanelMouseMove(panel, shift, x, y);
    StartHoldTimer(true, panel);
  };
  const auto muteSweep = [&] {
    s.DragMode = gmMuteSweep;
    s.MuteTarget = -1;
    s.LastSweep = {x, y};
    s.SweepSaved = s.SweepChanged = false;
    s.LastSweep = {-1, -1};
    DeselectAll(true);
    capture();
    PianoPanelMouseMove(panel, shift, x, y);
  };
  if (g->Zone == hzScaleHandle) onItem = true;
  else if (Tool == etPolyPaint && button == 0 && hot) {
    if (touch) deleteSweep();
    else muteSweep();
    return;
  } else if (touchMonitor && touch && button == 0 && (shift & ssDouble)) {
    // On a touch monitor a double tap deletes the tapped note, or draws one on empty space.
    if (hot) return deleteSweep();
    newItem = true;
  } else if ((shift & ssPen) && (shift & ssSecondary)) {
    if (touch) deleteSweep();
    else muteSweep();
    return;
  } else if (!s.RightAlt && Tool != etDelete && Tool != etMute && button != 1) {
    if (shift & ssDouble) {
      // A double click on a note opens its properties beside the press.
      s.DragMode = gmNone;
      if (hot) {
        const TPoint p = panel->ClientToScreen({x, y});
        RunNoteProperties(this, g->HotIndex, p.X + 8, p.Y - 80);
      }
      return;
    }
    if (hot) onItem = true;
    // A finger on empty space selects there: drawing is the double tap's.
    else if (touchMonitor && touch && button == 0 && Tool != etPaint && Tool != etPolyPaint) return rectangleRules();
    else newItem = true;
  } else if ((Tool == etDelete || button == 1) && !s.RightAlt) {
    if (Tool == etPaint && !hot && button == 1) {
      s.DragMode = s.PrevDragMode = gmMonoMute;
      g->MuteTarget = 32;
      capture();
      s.LastPaintTick = tick;
      saveUndo("mono paint ");
      PianoPanelMouseMove(panel, shift, x, y);
      return;
    }
    if (Tool == etPolyPaint && touch) return muteSweep();
    if (button == 1 && !(shift & ssDouble)) {
      if (hot || !(shift & ssPen)) return deleteSweep();
      s.DragMode = gmNone;
      return;
    }
    if (button == 1) return muteSweep();
    return deleteSweep();
  } else {
    return muteSweep();
  }

  std::string word;
  if (onItem) {
    const int32_t zone = g->Zone;
    const bool clone = (shift & ssShift) && zone != hzScaleHandle;
    const bool edge = zone == hzLeftEdge || zone == hzRightEdge || zone == hzScaleHandle;
    const bool selected = zone == hzScaleHandle || IsEventSelected(&g->Hot);
    s.CloneFlag = clone;
    s.ScaleEdit = false;
    if (edge && clone && (!selected || s.LeftShift)) {
      // A split move: every note starting or ending at that edge moves the boundary.
      saveUndo("split move ");
      TNoteEvent* n = g->Notes->Note(g->HotIndex);
      s.SplitPos = zone == hzRightEdge ? n->Pos + n->Length : n->Pos;
      if (!selected) {
        g->Notes->DeselectAll();
        g->Notes->SelectNotesAtTick(g->IdLow, g->IdHigh, kAnyKey, s.SplitPos);
        SelectEvent(n);
        g->Hot = *n;
        g->SelectionColour = kSplitSelectionColour;
        RepaintPanels(false);
      }
      s.DragMode = zone == hzRightEdge ? gmResizeRight : gmResizeLeft;
    } else if (edge) {
      word = "resize ";
      s.DragMode = zone == hzRightEdge ? gmResizeRight : gmResizeLeft;
      if (!(shift & ssAlt) && !selected) StartHoldTimer(true, panel);
      s.ScaleEdit = clone || zone == hzScaleHandle;
    } else if (!clone) {
      word = "move ";
      s.DragMode = gmMoveOne;
      StartHoldTimer(true, panel);
    }
    if (!word.empty()) saveUndo(word);
    if (s.ScaleEdit) {
      const TNoteEvent* n = zone == hzScaleHandle ? nullptr : g->Notes->Note(g->HotIndex);
      if (!n) {
        s.ScaleOffset = g->HandleTick - int32_t(std::lround(s.PressTick));
        capture();
      } else {
        s.ScaleOffset = n->Pos + (zone == hzRightEdge ? n->Length : 0) - int32_t(std::lround(s.PressTick));
      }
    } else if (!(shift & ssAlt)) {
      s.PressTick = View.CellDragOffset(s.PressTick, false);
    }
    // With groups enabled a pressed note of a group picks the whole group: the gesture then
    // moves, resizes or clones it as a selection.
    const uint16_t group = g->HotIndex >= 0 && g->HotIndex < g->Notes->Count ? g->Notes->Note(g->HotIndex)->Group : 0;
    if (NoteGroupsEnabled && group != 0 && zone != hzScaleHandle) {
      if (PianoPanel) SetHoverGroup(*PianoPanel, group);
      if (!selected) {
        TNoteEvent* n = g->Notes->Note(g->HotIndex);
        g->SelectionColour = kGroupSelectionColour;
        g->TakeTemplate();
        g->Notes->DeselectAll();
        g->Notes->SelectGroup(group);
        SelectEvent(n);
        g->Hot = *n;
        RepaintPanels(false);
      }
    }
    if (!edge && clone) {
      s.DragMode = gmClone;
      if (selected || IsEventSelected(&g->Hot)) {
        saveUndo("clone ");
        // The selection flashes where its copies stay behind.
        if (FancyAnimationsLevel > 2 && PianoPanel) PianoPanel->FlashRange(0);
        TSongLockScope lock;
        g->Notes->DuplicateSelection(g->IdLow, g->IdHigh);
        g->HitTest(x, y);
      } else {
        newItem = true;
      }
    }
  }
  if (newItem) {
    const int32_t snapped = SnapTick(s.PressTick, shift);
    // The drawn note is a slide note or a portamento note as the two buttons say.
    g->SlideDown = SlideBtn && SlideBtn->Down();
    g->PortaDown = PortaBtn && PortaBtn->Down();
    g->PreparePendingItem(snapped, row, false);
    if (!(shift & ssAlt)) s.PressTick = View.CellDragOffset(s.PressTick, false);
    const bool paintTool = Tool == etPaint || Tool == etPolyPaint;
    if (paintTool && !s.CloneFlag) {
      s.DragMode = Tool == etPolyPaint ? gmStepPaint : ((shift & ssShift) ? gmFillPaint : gmMonoPaint);
      s.PrevDragMode = s.DragMode;
      s.LastPaintTick = int32_t(std::lround(s.PressTick));
      if (s.DragMode != gmMonoPaint) {
        g->Pending.FlagsByte |= kNoteSelected;
        g->Notes->DeselectAll();
        g->HotIndex = -1;
        RepaintPanels(false);
      }
      if (s.DragMode == gmStepPaint) g->Pending.Length = std::max(SnapSize(), 1);
      saveUndo(s.DragMode == gmFillPaint ? "fill paint " : s.DragMode == gmStepPaint ? "step paint " : "mono paint ");
      s.FirstMove = true;
      PianoPanelMouseMove(panel, shift, x, y);
      s.FirstMove = false;
      return;
    }
    if (s.LeftShift && !s.CloneFlag) {
      // Left Shift draws the note and drags its end at once.
      s.DragMode = gmResizeRight;
      g->Zone = hzRightEdge;
      g->Pending.Length = std::max(SnapSize(), MinNoteLength);
      s.PressTick = double(snapped) + g->Pending.Length;
    } else {
      g->Zone = hzBody;
      if (!s.CloneFlag) s.DragMode = gmMoveNew;
    }
    const bool glide = (SlideBtn && SlideBtn->Down()) || (PortaBtn && PortaBtn->Down());
    const TNoteRecChannel* stamp = CurrentStamp();
    if (stamp && !glide && !s.CloneFlag) {
      // The chosen stamp is drawn instead of the note, selected, so the drag moves it whole.
      SaveUndo(prefix + "add stamp", NoteUndoKind);
      g->Pending.FlagsByte |= kNoteSelected;
      g->Notes->DeselectAll();
      g->Hot = g->Pending;
      g->HotIndex = PlaceStamp(*g, *stamp) > 0 ? -2 : -1;
      if (StampOnlyOne) {
        FreeStamp();
        if (StampBtn) StampBtn->SetDown(false);
      }
    } else {
      if (s.CloneFlag) {
        // The pressed note flashes as its copy leaves it.
        if (FancyAnimationsLevel > 2 && PianoPanel && g->HotIndex >= 0) PianoPanel->FlashNote(g->HotIndex, 0, true);
        saveUndo("clone ");
      } else {
        if (!(shift & ssAlt)) StartHoldTimer(true, panel);
        saveUndo("add ");
      }
      const int32_t index = g->InsertPendingNote(0);
      g->HotIndex = index;
      if (index >= 0) g->Hot = *g->Notes->Note(index);
    }
  }
  // The hot note alone, or the whole selection when it is selected.
  if (g->HotIndex >= 0 && (IsEventSelected(g->Notes->Note(g->HotIndex)) || g->Zone == hzScaleHandle)) {
    if (g->Notes->CountSelected() == 0) s.ScaleEdit = false;
    else g->HotIndex = -2;
  } else if (g->Zone == hzScaleHandle) {
    g->HotIndex = -2;
  } else if (g->HotIndex >= 0) {
    g->TakeTemplate();
    g->Notes->DeselectAll();
    s.ScaleEdit = false;
  }
  if (s.ScaleEdit) {
    s.DragSnapshot = g->Notes->NewOfSameClass();
    s.DragSnapshot->Assign(g->Notes);
  }
  g->BuildVisibleNotes();
  RepaintPanels(false);
  s.FirstMove = true;
  PianoPanelMouseMove(panel, shift, x, y);
  s.FirstMove = false;
}

// ---- moves --------------------------------------------------------------------------------

void TEventEditForm::PianoPanelMouseMove(TObject*, TShiftState shift, int32_t x, int32_t y) {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !g->Notes) return;
  g->GroupAware = !IsDown(VK_LSHIFT);
  if (!Gesture) Gesture = new TGridGesture;
  TGridGesture& s = *Gesture;
  const double ftick = FractionalTick(*g, x);
  const int32_t tick = int32_t(std::lround(ftick));
  const int32_t row = g->YToRow(y);
  char buf[96];
  // Any move past the threshold ends a hold.
  if (s.HoldRunning && s.DragMode != gmNone) HoldMoved(shift, x, y);
  switch (s.DragMode) {
    case gmNone: {
      // Hover: the row's name, or the note's place and length, over the list the paint or
      // the last hover built while nothing it comes from changed.
      g->RefreshVisibleNotes();
      g->HitTest(x, y);
      if (PianoPanel) PianoPanel->SetCursor(TCursor(GridHitCursor(*g, Tool, s.DragMode)));
      s.Readout = "^^" + LiveNoteName(row) + "^";
      if (g->HotIndex >= 0 && Tool != etSelect && Tool != etZoom && Tool != etSlice) {
        const TNoteEvent& n = g->Hot;
        std::string name = LiveNoteName(n.Key);
        if (IsSlideNote(&n)) name = "Slide to " + name;
        s.Readout = "^^" + std::string(n.Group ? "^k " : "") + name + "^" +
                    FormatSongPosition(n.Pos - View.SongStart, TicksPerBar, false) + " for " + FormatSongPosition(n.Length, TicksPerBar, true);
      }
      if (s.PlayFlag == -1) SetScrubMarker(tick);
      ShowHint(s.Readout);
      return;
    }
    case gmPan: {
      if (TimeScroller) {
        TimeScroller->SetPosition(s.PressTick - x * g->View.TicksPerPixel);
        ScrollUpdate(true, false);
      }
      SetGridScroll(s.PanY - y);
      g->BuildVisibleNotes();
      RepaintPanels(false);
      return;
    }
    case gmSelectRect:
    case gmZoomRect: {
      const int32_t b = std::max(tick, 0);
      if (b == g->Marquee.TickB && row == g->Marquee.RowB && !s.FirstMove) return;
      g->Marquee.TickB = b;
      g->Marquee.RowB = row;
      if (s.KeysOnly) {
        g->Marquee.TickA = 0;
        g->Marquee.TickB = INT32_MAX - 1;
      }
      if (s.DragMode == gmSelectRect) {
        const bool first = s.PrevDragMode != s.DragMode;
        if (g->MarkInRect(first) && first) s.PrevDragMode = s.DragMode;
        const int32_t top = std::max(g->Marquee.RowA, row), bottom = std::min(g->Marquee.RowA, row);
        ShowRectangleHint(LiveNoteName(top), LiveNoteName(bottom), g->Marquee.TickA, b);
      }
      ShowGestureOverlay(PianoPanel, s.DragMode, false);
      // Each edge-scroll step takes the rectangle on under the still pointer.
      AutoScrollAtEdge(x, y, [this, shift, x, y] {
        if (Gesture && (Gesture->DragMode == gmSelectRect || Gesture->DragMode == gmZoomRect))
          PianoPanelMouseMove(PianoPanel, shift, x, y);
      });
      RepaintPanels(false);
      return;
    }
    case gmSliceCut:
    case gmHeldSliceCut: {
      TNoteGrid::TCutLine& c = g->CutLine;
      c.EndTick = std::max(SnapTick(ftick, shift), 0);
      c.EndY = y + g->View.VScroll;
      if ((shift & ssShift) || s.DragMode == gmHeldSliceCut) {
        // A vertical cut across the rows from the pressed one to the pointer's.
        c.StartTick = c.EndTick;
        const int32_t r0 = std::max(s.PressRow, row), r1 = std::min(s.PressRow, row);
        c.StartY = g->RowToY(r0) + g->View.VScroll + 2;
        c.EndY = g->RowToY(r1 - 1) + g->View.VScroll - 2;
      }
      s.CutHasEnd = true;
      ShowGestureOverlay(PianoPanel, s.DragMode, s.CutRight);
      AutoScrollAtEdge(x, y);
      RepaintPanels(false);
      return;
    }
    case gmDeleteSweep:
    case gmMuteSweep: {
      const bool atPress = s.LastSweep.X < 0;
      const TPoint from = atPress ? TPoint{s.PressX, s.PressY} : s.LastSweep;
      TPoint to{x, Tool == etPolyPaint ? s.PressY : y};
      if (atPress) to = from;
      s.LastSweep = to;
      g->BuildVisibleNotes();
      bool swept = false, ended = false;
      if (PianoPanel) PianoPanel->BeginDamage();
      // Other channels' notes behind are swept too with "Editable ghosts" and Shift.
      const bool ghosts = EditableGhosts && (shift & ssShift) && g->GhostChannels;
      {
        TSongLockScope lock;
        for (const std::vector<TVisibleNote>* list : {&g->Visible, &g->Ghosts}) {
          if (list == &g->Ghosts && !ghosts) break;
          for (size_t k = list->size(); k-- > 0 && !ended;) {
            const TVisibleNote& v = (*list)[k];
            TNoteEvent* n = v.Item;
            if (n->Id() == -1) continue;
            const TRect r{v.Left, v.Top - g->View.VScroll, v.Right, v.Bottom - g->View.VScroll};
            if (!SegmentTouchesRect(from.X, from.Y, to.X, to.Y, r)) continue;
            // At the press a click acts on the topmost note alone.
            if (atPress && swept) {
              ended = true;
              break;
            }
            swept = true;
            if (!s.SweepSaved) {
              SaveUndo(UndoPrefix + (s.DragMode == gmDeleteSweep ? "delete " : "mute ") + ItemWord, NoteUndoKind);
              s.SweepSaved = true;
            }
            if (s.DragMode == gmMuteSweep && s.MuteTarget < 0)
              s.MuteTarget = (n->FlagsByte & kNoteMuted) ? 0 : kNoteMuted;
            const auto sweep = [&](int32_t index) {
              TNoteEvent* item = g->Notes->Note(index);
              if (s.DragMode != gmDeleteSweep) {
                item->FlagsByte = uint8_t((item->FlagsByte & ~kNoteMuted) | s.MuteTarget);
                return;
              }
              // The channel's own notes flash out where they were.
              if (PianoPanel && IsBetween(item->Id(), g->IdLow, g->IdHigh)) PianoPanel->FlashNote(index, 0, true);
              item->SetId(-1);
            };
            // With groups enabled a note takes the rest of its group along.
            const uint16_t group = n->Group;
            sweep(v.Index);
            if (NoteGroupsEnabled && group != 0)
              for (int i = 0; i < g->Notes->Count; ++i) {
                TNoteEvent* other = g->Notes->Note(i);
                if (other->Group == group && IsBetween(other->Id(), g->IdLow, g->IdHigh)) sweep(i);
              }
            s.SweepChanged = true;
          }
        }
        if (swept && s.DragMode == gmDeleteSweep) g->Notes->TRecChannel::DeleteMarked();
      }
      g->HotIndex = -1;
      if (PianoPanel) PianoPanel->FlushDamage();
      if (swept) {
        g->BuildVisibleNotes();
        if (s.DragMode == gmDeleteSweep) UpdateLength(1);
        RepaintPanels(true);
      }
      if (atPress && swept && ended) {
        // One note clicked: the gesture is over.
        PianoPanelMouseUp(PianoPanel, TMouseButton(s.Button), shift, x, y);
      }
      return;
    }
    case gmFillPaint:
    case gmStepPaint:
    case gmMonoPaint:
    case gmMonoMute: {
      const int32_t dir = tick > s.LastPaintTick ? 1 : tick < s.LastPaintTick ? -1 : 0;
      int32_t t = s.LastPaintTick;
      const int32_t limit = 1 << 20;
      for (int32_t steps = 0; steps < limit; ++steps) {
        if (t >= 0) {
          if (s.DragMode == gmMonoPaint || s.DragMode == gmMonoMute) {
            g->MonoPaintAt(t, row, s.DragMode == gmMonoPaint ? dmMonoPaint : dmMuteSweep);
          } else {
            g->Pending.Pos = SnapTick(t, shift);
            if (g->Pending.Pos >= 0 && g->InsertPendingNote(s.DragMode == gmFillPaint ? 1 : 2) >= 0) {
              const int32_t jump = std::max(g->Pending.Length, 1) - 2;
              t = g->Pending.Pos + (dir < 0 ? -std::max(jump, 0) - 1 : jump);
              // Leftwards the next note must end before this one starts.
              if (dir < 0) t = g->Pending.Pos - 1;
            }
          }
        }
        if (t == tick || dir == 0) break;
        t += dir;
        if ((dir > 0 && t > tick) || (dir < 0 && t < tick)) break;
      }
      s.LastPaintTick = tick;
      g->BuildVisibleNotes();
      RepaintPanels(true);
      return;
    }
    case gmScrub: {
      AutoScrollAtEdge(x, y);
      if (tick != s.LastScrub) {
        const int32_t from = s.LastScrub < 0 ? tick : s.LastScrub + 1;
        if (tick >= from) g->PreviewRange(from, tick);
        SetScrubMarker(tick);
        ShowHint(FormatSongPosition(tick - View.SongStart, TicksPerBar, false));
      }
      s.LastScrub = tick;
      return;
    }
    default: break;
  }
  if (s.DragMode < gmMoveNew || s.DragMode > gmResizeRight) return;

  // ---- moving, resizing, cloning and scaling
  const bool alt = (shift & ssAlt) || ((shift & ssTouch) && s.CutRight);
  int32_t dt = (shift & ssCtrl) ? 0 : SnapTick(ftick - s.PressTick, alt ? ssAlt : 0);
  const bool body = s.DragMode == gmMoveNew || s.DragMode == gmClone || s.DragMode == gmMoveOne;
  int32_t dr = 0;
  if (body && !(shift & ssShift))
    dr = int32_t(std::floor(g->FractionalRowAt(s.PressY))) - int32_t(std::floor(g->FractionalRowAt(y)));
  if (dt == 0 && dr == 0 && !s.ScaleEdit && !s.FirstMove) return;
  if (dt != 0 || dr != 0) {
    s.PrevDragMode = s.DragMode;
    StartHoldTimer(false, nullptr);
  }
  const int32_t w = alt ? 1 : std::max(SnapSize(), 1);
  const bool keepGrid = w > 1;
  TNoteRecChannel& notes = *g->Notes;
  const bool left = s.DragMode == gmResizeLeft, right = s.DragMode == gmResizeRight;
  if (PianoPanel) PianoPanel->BeginDamage();
  if (g->HotIndex == -2 && s.SplitPos >= 0) {
    // Split move: notes before the boundary move their end, the others their start.
    SnapDragToEvents(*this, *g, dt, s.SplitPos, shift, 3);
    const int32_t snapped = dt;
    int32_t lo = INT32_MIN / 2, hi = INT32_MAX / 2;
    const int32_t p = s.SplitPos;
    for (int i = 0; i < notes.Count; ++i) {
      const TNoteEvent* n = notes.Note(i);
      if (!g->IsSelectedInRange(n)) continue;
      const int32_t st = n->Pos, L = n->Length;
      if (st < p) {
        if (keepGrid) lo = std::max(lo, ((L - 1) % w) + 1 - L);
        if (keepGrid) lo = std::max(lo, st + ((p - st - 1) % w) + 1 - p);
        lo = std::max({lo, -L, st - p});
      } else {
        if (keepGrid) hi = std::min(hi, KeepCell(L, w));
        hi = std::min(hi, L);
        lo = std::max(lo, -st);
      }
    }
    dt = lo > hi ? 0 : std::clamp(dt, lo, hi);
    DropGuidesIfClamped(*this, snapped, dt);
    if (dt != 0) {
      TSongLockScope lock;
      for (int i = 0; i < notes.Count; ++i) {
        TNoteEvent* n = notes.Note(i);
        if (!g->IsSelectedInRange(n)) continue;
        if (n->Pos < p) n->Length += dt;
        else {
          n->Pos += dt;
          n->Length -= dt;
        }
      }
      notes.SortByPos();
    }
    s.SplitPos = std::max(s.SplitPos + dt, 0);
    SetScrubMarker(s.SplitPos);
    s.PressTick += dt;
  } else if (g->HotIndex == -2 && (right || s.ScaleEdit)) {
    if (s.ScaleEdit && s.DragSnapshot) {
      // Every scaling step starts again from the press's notes, so rounding never adds up.
      TSongLockScope lock;
      notes.Assign(s.DragSnapshot.get());
      int32_t first = -1;
      for (int i = 0; i < notes.Count && first < 0; ++i)
        if (g->IsSelectedInRange(notes.Note(i))) first = notes.Note(i)->Pos;
      if (first >= 0) {
        const double anchor = double(first) - s.ScaleOffset;
        const double pressed = s.PressTick - anchor;
        double f = pressed > 0 ? (ftick - anchor) / pressed : 0;
        if (f < 0) f = 0;
        if (alt) f = std::round(f * 4) / 4;
        for (int i = 0; i < notes.Count; ++i) {
          TNoteEvent* n = notes.Note(i);
          if (!g->IsSelectedInRange(n)) continue;
          const int64_t st = first + std::llround((n->Pos - first) * f);
          const int64_t en = first + std::llround((double(n->Pos) + n->Length - first) * f);
          n->Pos = ClampToInt32(st);
          n->Length = ClampToInt32(std::max<int64_t>(en - st, 1));
        }
        notes.SortByPos();
        std::snprintf(buf, sizeof buf, "Scaling: %.2f%%", f * 100);
        ShowHint(buf);
      }
    } else {
      SnapDragToEvents(*this, *g, dt, kAlignHotItem, shift, 2);
      const int32_t snapped = dt;
      int32_t lo = INT32_MIN / 2;
      for (int i = 0; i < notes.Count; ++i) {
        const TNoteEvent* n = notes.Note(i);
        if (!g->IsSelectedInRange(n)) continue;
        if (keepGrid) lo = std::max(lo, ((n->Length - 1) % w) + 1 - n->Length);
        lo = std::max(lo, -n->Length);
      }
      dt = std::max(dt, lo);
      DropGuidesIfClamped(*this, snapped, dt);
      if (dt != 0) {
        TSongLockScope lock;
        for (int i = 0; i < notes.Count; ++i) {
          TNoteEvent* n = notes.Note(i);
          if (g->IsSelectedInRange(n)) n->Length = std::max(n->Length + dt, 0);
        }
      }
      s.PressTick += dt;
    }
  } else if (g->HotIndex == -2) {
    // The whole selection: body or left edge.
    SnapDragToEvents(*this, *g, dt, kAlignHotItem, shift, left ? 1 : 3);
    const int32_t snapped = dt;
    int32_t top = INT32_MIN, bottom = INT32_MAX, firstStart = -1;
    int32_t hi = INT32_MAX / 2;
    for (int i = 0; i < notes.Count; ++i) {
      const TNoteEvent* n = notes.Note(i);
      if (!g->IsSelectedInRange(n)) continue;
      top = std::max<int32_t>(top, n->Key);
      bottom = std::min<int32_t>(bottom, n->Key);
      if (firstStart < 0) firstStart = n->Pos;
      if (left) {
        if (keepGrid) hi = std::min(hi, KeepCell(n->Length, w));
        hi = std::min(hi, n->Length);
      }
    }
    if (firstStart >= 0) {
      // Keys stay on the grid's rows.
      dr = std::clamp(dr, top - g->HighestRow, bottom);
      dt = std::min(dt, hi);
      dt = std::max(dt, -firstStart);
      DropGuidesIfClamped(*this, snapped, dt);
      if (dt != 0 || dr != 0) {
        TSongLockScope lock;
        for (int i = 0; i < notes.Count; ++i) {
          TNoteEvent* n = notes.Note(i);
          if (!g->IsSelectedInRange(n)) continue;
          if (left) n->Length -= dt;
          n->Pos += dt;
          n->Key = int16_t(n->Key - dr);
        }
        notes.SortByPos();
        // The rows the moved notes land on stay shaded while the drag lasts.
        if (!left && Kind == kPianoRoll) SetMarkedKeyRange(bottom - dr, top - dr);
      }
      s.PressTick += dt;
    }
  } else if (g->HotIndex >= 0 && g->HotIndex < notes.Count) {
    TNoteEvent* n = notes.Note(g->HotIndex);
    dr = std::clamp(dr, n->Key - g->HighestRow, int32_t(n->Key));
    SnapDragToEvents(*this, *g, dt, kAlignHotItem, shift, left ? 1 : right ? 2 : 3);
    const int32_t snapped = dt;
    if (right) {
      int32_t d = -dt;
      if (keepGrid) d = std::min(d, KeepCell(n->Length, w));
      d = std::min(d, n->Length);
      dt = -d;
    } else {
      dt = std::max(dt, -n->Pos);
      if (left) {
        if (keepGrid) dt = std::min(dt, KeepCell(n->Length, w));
        dt = std::min(dt, n->Length);
      }
    }
    DropGuidesIfClamped(*this, snapped, dt);
    if (dt != 0 || dr != 0) {
      TSongLockScope lock;
      if (right || left) {
        n->Length += right ? dt : -dt;
        g->Template.Length = n->Length;
      }
      n->Key = int16_t(n->Key - dr);
      if (!right) {
        const int32_t to = n->Pos + dt;
        g->HotIndex = notes.MoveNote(g->HotIndex, to);
        n = notes.Note(g->HotIndex);
      }
    }
    if (body && dr != 0) PreviewEditorNote(*n, -1);
    if (body && (dt != 0 || dr != 0) && Kind == kPianoRoll) SetMarkedKeyRange(n->Key, n->Key);
    g->Hot = *n;
    s.PressTick += dt;
    s.CommonLength = n->Length;
  }
  if (dr != 0) s.PressY = int32_t(std::lround(g->YOfFractionalRow(g->FractionalRowAt(s.PressY) - dr)));
  if (PianoPanel) PianoPanel->FlushDamage();
  AutoScrollAtEdge(x, y);
  g->BuildVisibleNotes();
  RepaintPanels(true);
}

// ---- snapping a move to other notes' edges --------------------------------------------------

namespace {

void ShowGuides(TEventEditForm& e, int32_t start, int32_t end) {
  TGridGesture& s = *e.Gesture;
  if ((start != s.GuideStart || end != s.GuideEnd) && e.PianoPanel) e.PianoPanel->Invalidate();
  s.GuideStart = start;
  s.GuideEnd = end;
}

}  // namespace

void DropGuidesIfClamped(TEventEditForm& e, int32_t snapped, int32_t delta) {
  if (e.Gesture && delta != snapped) ShowGuides(e, kNoGuide, kNoGuide);
}

void SnapDragToEvents(TEventEditForm& e, TNoteGrid& g, int32_t& delta, int32_t start, TShiftState shift, int32_t ends) {
  if (!e.Gesture) return;
  const auto show = [&](int32_t a, int32_t b) { ShowGuides(e, a, b); };
  if ((shift & ssAlt) || (e.View.EffectiveSnap & 0xFF) != snapEvents || !g.Notes) return show(kNoGuide, kNoGuide);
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

// ---- release ------------------------------------------------------------------------------

void TEventEditForm::PianoPanelMouseUp(TObject*, TMouseButton, TShiftState shift, int32_t x, int32_t y) {
  TNoteGrid* g = SyncNoteGrid();
  if (!g || !g->Notes || !Gesture || Gesture->InRelease) return;
  TGridGesture& s = *Gesture;
  s.InRelease = true;
  const int32_t mode = s.DragMode;
  bool touchMenu = false;  // a finger's selection rectangle took two notes or more
  if (mode != gmPan && mode != gmZoomRect && mode != gmScrub && mode != gmNone) SetProjectModified(true);
  StartHoldTimer(false, nullptr);
  StopAutoScroll();
  if (s.ScaleEdit) {
    s.ScaleEdit = false;
    s.DragSnapshot.reset();
  }
  if (mode == gmSelectRect || mode == gmZoomRect || mode == gmSliceCut || mode == gmHeldSliceCut) {
    if (mode == gmSliceCut || mode == gmHeldSliceCut) {
      if (s.CutHasEnd) {
        TNoteGrid::TCutLine line = g->CutLine;
        line.StartY -= g->View.VScroll;
        line.EndY -= g->View.VScroll;
        if (g->SliceAlongLine(line, s.CutRight, true, true) > 0) {
          UpdatePlaylistItemLengths(7);
          ContentChanged();
        }
      }
    } else if (mode == gmZoomRect) {
      ZoomToDragRect(g->Marquee.TickA, g->Marquee.TickB, s.KeysOnly);
    } else {
      int32_t selected = 0;  // of this channel: other channels' selections open no menu
      {
        TSongLockScope lock;
        for (int i = 0; i < g->Notes->Count; ++i) {
          TNoteEvent* n = g->Notes->Note(i);
          if (!IsBetween(n->Id(), g->IdLow, g->IdHigh)) continue;
          if (n->FlagsByte & kNoteMark) n->FlagsByte = uint8_t((n->FlagsByte ^ kNoteSelected) & ~kNoteMark);
          if (n->FlagsByte & kNoteSelected) ++selected;
        }
        g->Notes->MarkChanged();
      }
      touchMenu = (shift & ssTouch) && selected >= 2;
    }
    g->MarkMask = 0;
    if (PianoPanel) {
      if (PianoPanel->Look.MarqueeShown) PianoPanel->InvalidateMarquee();
      if (PianoPanel->Look.CutLineShown) PianoPanel->InvalidateCutLine();
      ShowGestureOverlay(PianoPanel, gmNone, false);
    }
    g->Marquee = TNoteGrid::TMarquee{};
    g->CutLine = TNoteGrid::TCutLine{};
    s.RectShown = false;
    s.CutHasEnd = false;
    s.KeysOnly = false;
  }
  if (g->HotIndex >= g->Notes->Count) g->HotIndex = g->Notes->Count - 1;
  if (g->HotIndex >= 0) {
    StopEditorNotePreview();
    // A clicked, cloned or resized note hands its glide and colour to the draw buttons, so the
    // next drawn note is like it. A note just drawn (moved or held still) leaves them alone: the
    // hold's glide cycle changes that note only.
    if ((Tool == etDraw || Tool == etPaint || Tool == etPolyPaint) &&
        ((mode >= gmClone && mode <= gmResizeRight) || mode == gmUndecided)) {
      const TNoteEvent* n = g->Notes->Note(g->HotIndex);
      g->SlideDown = IsSlideNote(n);
      g->PortaDown = (n->FlagsByte & 0x10) != 0;
      if (SlideBtn) SlideBtn->SetDown(g->SlideDown);
      if (PortaBtn) PortaBtn->SetDown(g->PortaDown);
      SetColorGroup(*this, n->FlagsByte & 15);
      g->TakeTemplate();
    }
  } else {
    if (g->SelectionColour != kNormalSelectionColour) {
      g->SelectionColour = kNormalSelectionColour;
      g->Notes->DeselectAll();
    }
    s.SplitPos = -1;
  }
  if (g->SelectionColour != kNormalSelectionColour && s.SplitPos >= 0) {
    g->SelectionColour = kNormalSelectionColour;
  }
  s.SplitPos = -1;
  if (mode == gmScrub || s.PlayFlag == 1) {
    g->StopPreview(true);
    s.PlayFlag = Tool == etPlayback ? -1 : 0;
    SetScrubMarker(-1);
  }
  if (mode != gmNone) UpdateLength(1);
  if (Kind == kPianoRoll && PianoPanel && PianoPanel->Look.MarkedLow >= 0) SetMarkedKeyRange(-1, -1);
  if (s.GuideStart != kNoGuide || s.GuideEnd != kNoGuide) {
    s.GuideStart = s.GuideEnd = kNoGuide;
    if (PianoPanel) PianoPanel->Invalidate();
  }
  s.DragMode = gmNone;
  g->HotIndex = -3;
  g->BuildVisibleNotes();
  RepaintPanels(true);
  if (PianoPanel) PianoPanel->SetMouseCapture(false);
  s.InRelease = false;
  if (touchMenu && PianoPanel && EditorSeams.PopupSubmenu) {
    // The edit commands for what the finger selected, beside the grid on the side away from
    // the finger: left of it for a release in the right half, else right of it.
    const bool rightHalf = x >= PianoPanel->Width() / 2;
    const TPoint screen = PianoPanel->ClientToScreen({rightHalf ? 0 : PianoPanel->Width(), y});
    EditorSeams.PopupSubmenu(this, rightHalf ? esEdit | esAlignRight : esEdit, screen);
  }
}

// ---- the lane's mouse ---------------------------------------------------------------------

// The mouse input the system made from a finger or a pen carries its flags into the gestures.
void TEventPanel_PR::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TEventPanel::MouseDown(button, shift, x, y);
  shift |= MouseMessageShift(0) & kDeviceShift;
  if (Window && !Window->Detached()) Window->PianoPanelMouseDown(this, button, shift, x, y);
}

void TEventPanel_PR::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TEventPanel::MouseMove(shift, x, y);
  shift |= MouseMessageShift(0) & kDeviceShift;
  if (Window && !Window->Detached()) Window->PianoPanelMouseMove(this, shift, x, y);
}

void TEventPanel_PR::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TEventPanel::MouseUp(button, shift, x, y);
  shift |= MouseMessageShift(0) & kDeviceShift;
  if (Window && !Window->Detached()) Window->PianoPanelMouseUp(this, button, shift, x, y);
}

}  // namespace kw
