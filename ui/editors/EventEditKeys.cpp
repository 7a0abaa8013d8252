// The editor's keys, the application commands of keyboards and mice (undo, redo, copy, cut,
// paste), the commands the global transport offers the focused window, and the deferred
// scroll message.
#include <cmath>

#include "engine/GlobalTransport.h"
#include "engine/SongTransport.h"
#include "gui/base/DroppedFiles.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/WAVWheel.h"
#include "platform/WinCursor.h"
#include "platform/WinDropTarget.h"
#include "platform/WinInput.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteToolForm.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/ClipMenu.h"
#include "ui/playlist/PerformanceView.h"

namespace kw {

namespace {

// The data word of the key message being handled (its repeat bit).
intptr_t gEditorKeyData = 0;

}  // namespace

void TEventEditForm::KeyDown(uint16_t& key, TShiftState shift) {
  if (Kind >= 0 && EditorKeyDown(key, shift, (gEditorKeyData >> 30) & 1)) {
    key = 0;
    return;
  }
  TChildVectorForm::KeyDown(key, shift);
}

void TEventEditForm::KeyUp(uint16_t& key, TShiftState shift) {
  if (Kind >= 0 && EditorKeyUp(key, shift)) {
    key = 0;
    return;
  }
  TChildVectorForm::KeyUp(key, shift);
}

void TEventEditForm::ToolKey(int32_t tool) {
  TQuickBtn* b = ToolButton(tool);
  // Not while a lane holds the mouse: a drag keeps its tool.
  if (!b || !b->Visible() || GetCapture()) return;
  b->Click();
}

bool TEventEditForm::EditorKeyDown(uint16_t key, TShiftState shift, bool repeat) {
  // Escape gives up the note grid's gesture: the notes are as before the press.
  if (key == VK_ESCAPE && Gesture && Gesture->Busy()) {
    Gesture->Abort();
    return true;
  }
  // The tools menu's shortcuts (Alt and a letter) open their tools in the focused editor.
  if ((shift & ssAlt) && !(shift & (ssCtrl | ssShift)) && !repeat && !GetCapture())
    for (const TNoteToolItem& t : NoteToolItems)
      if (key == uint16_t(t.Key) && (Kind == kPianoRoll || (Kind == kEventEditor && t.EventEditor))) {
        RunNoteTool(t.Tool);
        return true;
      }
  // The main window's keys (its views, the typing keyboard) come first.
  if (MainForm && MainForm->Perform(WM_KEYDOWN, key, gEditorKeyData) != 0) return true;
  const bool ctrl = shift & ssCtrl, alt = shift & ssAlt;
  switch (key) {
    case VK_END:
      // Held, End marks where it went down, not each repeat.
      if (!repeat) {
        fEndHeld = true;
        MarkSelection(GetEditPosition(true), false);
      }
      return true;
    case VK_HOME: {
      if (alt) {
        SetSongPosition(0, std::max(0, RoundTicks(View.TickAt(0))));
      } else if (!ctrl) {
        const int32_t started = PlayStartMarker >= 0 ? PlayStartMarker : PlayRangeStart.load();
        SetSongPosition(0, PlayState != 0 ? started : PlayRangeStart.load());
      } else if (PlayState != 0) {
        const int32_t a = PlayStartMarker >= 0 ? PlayStartMarker : PlayRangeStart.load();
        const int32_t edit = GetEditPosition(false);
        if (a < edit) {
          SetTimeSelection(a, edit, true);
          SetSongPosition(0, a);
        }
      }
      return true;
    }
    case VK_LEFT:
    case VK_RIGHT:
      if (!ctrl && !alt) {
        const double step = std::abs(TimeScroller->LineSize) * (key == VK_LEFT ? -1 : 1);
        TimeScroller->ScrollTo(0, TimeScroller->Position() + step);
        ScrollUpdate(true, true);
      }
      // With Ctrl the selection rotates by a snap step, with Alt it moves by a pixel step.
      else ShiftItems(key == VK_LEFT ? -1 : 1, 0, ctrl ? 2 : 0, shift);
      return true;
    case VK_UP:
    case VK_DOWN: {
      // The note grid's scroll bar, else the event lane's, moves a line (the clip tracks
      // scroll their own way).
      TNumBar* bar = PianoPanel && PianoPanel->ScrollBar ? PianoPanel->ScrollBar
                     : EventLane                        ? EventLane->ScrollBar
                                                        : nullptr;
      if (bar) bar->ScrollTo(0, bar->Position() + (key == VK_UP ? -bar->LineSize : bar->LineSize));
      return true;
    }
    case '1':
    case '2':
    case '3': QuickZoom(key - '1'); return true;
    case '4': ZoomOutFull(); return true;
    case '5': ZoomOnSelection(); return true;
    case '6':
      // Shift+6 in the piano roll: the step sequencer's view; in the playlist the performance area.
      if ((shift & ssShift) && Kind == kPianoRoll) StepSequencerZoom(*this);
      else ZoomOnPerformanceClips(*this);
      return true;
    default: break;
  }
  // Under a drag's capture no more keys act.
  if (GetCapture()) return false;
  // With Ctrl or Shift a key is the editor menu's shortcut first (copy, select, quantize...).
  if ((shift & (ssCtrl | ssShift)) && EditorSeams.MenuKey && EditorSeams.MenuKey(this, key, shift)) return true;
  switch (key) {
    case VK_RETURN:
      if (!repeat && MaxBtn && MaxBtn->Visible()) SetMaximized(!Maximized());
      return true;
    case VK_ESCAPE: Close(); return true;
    case VK_INSERT:
      // The note grid's and the clip tracks' insert action (none specified).
      return true;
    case 'B':
      // Ctrl+B duplicates the selection (the editor menu's item once it exists).
      if (ctrl) Duplicate();
      else ToolKey(etPaint);
      return true;
    case 'C':
      // Shift+C in the playlist selects the clips of the selected channels or pattern.
      if (Kind == kPlaylistEditor && (shift & ssShift)) SelectClipsBySelectedSource(this);
      else ToolKey(etSlice);
      return true;
    case 'D': ToolKey(etDelete); return true;
    case 'E': ToolKey(etSelect); return true;
    case 'I': ToolKey(etInterpolate); return true;
    case 'N': ToolKey(etPolyPaint); return true;
    case 'P':
      // Ctrl+P in the playlist is "Performance mode".
      if (ctrl && Kind == kPlaylistEditor) SwitchPlaylistPerformanceMode();
      else ToolKey(etDraw);
      return true;
    case 'T':
      // Alt+T is the editor menu's "add marker".
      if (alt && EditorSeams.MenuKey && EditorSeams.MenuKey(this, key, shift)) return true;
      ToolKey(etMute);
      return true;
    case 'Y': ToolKey(etPlayback); return true;
    case 'Z': ToolKey(etZoom); return true;
    case 'S':
      // In the piano roll S toggles slides (the note grid's button).
      if (Kind != kPianoRoll) ToolKey(etSlip);
      return true;
    case 'F':
      // The event lane's next note column.
      if (Kind == kPianoRoll && EventLane) EventLane->CycleNoteColumn();
      return Kind == kPianoRoll;
    case 'H':
    case 'J':
      // The piano roll's previous and next channel (with Alt every channel).
      if (Kind == kPianoRoll && !ctrl) CycleChannel(*this, key == 'J' ? 1 : -1, alt);
      return Kind == kPianoRoll;
    case 'O':
      // The piano roll's portamento button.
      if (Kind == kPianoRoll && PortaBtn && !ctrl && !alt) PortaBtn->Click();
      return Kind == kPianoRoll;
    case VK_F3:
      if (EditorSeams.OpenOptionsMenu) EditorSeams.OpenOptionsMenu(this);
      return true;
    default: return EditorSeams.MenuKey && EditorSeams.MenuKey(this, key, shift);
  }
}

bool TEventEditForm::EditorKeyUp(uint16_t key, TShiftState) {
  if (MainForm && MainForm->Perform(WM_KEYUP, key, gEditorKeyData) != 0) return true;
  if (key != VK_END) return false;
  // The second step only follows a first one this window took.
  if (fEndHeld) MarkSelection(GetEditPosition(true), true);
  fEndHeld = false;
  return true;
}

intptr_t TEventEditForm::AppCommand(int32_t command) {
  switch (command) {
    case acUndo:
    case acRedo:
      // Redo comes to the same item as undo: the newest step is undone, or redone when undone.
      if (MainForm) MainForm->SetHintBarText(ToggleUndo());
      else ToggleUndo();
      return 1;
    case acCopy:
    case acCut:
    case acPaste:
      // The editor menu's items when it exists, else the editor's own commands.
      if (EditorSeams.EditCommand) EditorSeams.EditCommand(this, command);
      else if (command == acPaste) Paste(kDefaultPaste, true);
      else CopyCutDelete(command == acCut, false);
      return 1;
    default: return 0;
  }
}

intptr_t TEventEditForm::ControllerCommand(int32_t command, int32_t value) {
  TPoint cursor;
  GetCursorPos(cursor);
  switch (command) {
    case 1: FormMouseWheel(ssAlt, cursor, value * 120); return 1;
    case 3:
      // Fine moves go by pixel steps, others by snap steps.
      ShiftItems(value, 0, ShiftFine ? 1 : 0, TShiftState{});
      return 1;
    case 4: ShiftFine = std::abs(value) < 2; return 1;
    case 8: FormMouseWheel(ssShift, cursor, -value * 120); return 1;
    case 42:
    case 43: TimeScroller->ControllerCommand(command, value); return 1;
    case 44:
      TimeScroller->ZoomAround(0.5, std::pow(2.0, -0.225 * value));
      ScrollUpdate(true, true);
      return 1;
    case 45: {
      TPaintWheel* wheel = VZoomSelect && VZoomSelect->Visible() ? VZoomSelect
                           : EventZoomSelect && EventZoomSelect->Visible() ? EventZoomSelect
                                                                           : nullptr;
      if (!wheel) return 0;
      wheel->SetValue(wheel->Value() + 2 * value, true);
      return 1;
    }
    case 90:
      if (value > 0 && EditorSeams.OpenOptionsMenu) return EditorSeams.OpenOptionsMenu(this) ? 1 : 0;
      return 0;
    case 91:
      return value > 0 && OpenToolsMenu() ? 1 : 0;
    default: return 0;
  }
}

void TEventEditForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_DROPFILES: {
      // A file dragged from the program's own windows: dropped as one from outside is.
      const TDroppedFiles dropped = TakeDroppedFiles(HDROP(m.WParam));
      TPoint point = ClientToScreen(dropped.Point);
      int32_t effect = DROPEFFECT_COPY;
      m.Result = DropFiles(dropped.Names, point, effect) ? 1 : 0;  // 1: taken
      return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const intptr_t kept = gEditorKeyData;
      gEditorKeyData = m.LParam;
      TChildVectorForm::Dispatch(m);
      gEditorKeyData = kept;
      return;
    }
    case WM_TIMER:
      if (m.WParam == kHoldTimerId) {
        MouseBtnTimerTimer();
        m.Result = 0;
        return;
      }
      break;
    case WM_GRIDCAPTURELOST:
      if (Gesture && Gesture->Busy() && Gesture->Serial() == uint32_t(m.WParam) && PianoPanel &&
          !PianoPanel->MouseCapture())
        Gesture->Abort();
      m.Result = 0;
      return;
    case WM_EDITORSCROLL:
      if (ScrollPending) ScrollUpdate(true, false);
      m.Result = 0;
      return;
    case WM_APPCOMMAND:
      m.Result = Kind >= 0 ? AppCommand(int32_t((uint32_t(m.LParam) >> 16) & 0xFF)) : 0;
      if (m.Result) return;
      // Other commands go to the main window's handler.
      if (MainForm && (m.Result = MainForm->Perform(WM_APPCOMMAND, m.WParam, m.LParam)) != 0) return;
      break;
    case WM_TRANSPORTCOMMAND:
      m.Result = Kind >= 0 ? ControllerCommand(int32_t(m.WParam), int32_t(m.LParam)) : 0;
      return;
    case WM_CAPTURECHANGED:
      TChildVectorForm::Dispatch(m);
      if (Gesture && Gesture->Busy() && PianoPanel && !PianoPanel->MouseCapture() && HandleAllocated())
        PostMessage(Handle(), WM_GRIDCAPTURELOST, Gesture->Serial(), 0);
      // A scrub that lost the mouse ends as a release would: the clips and transport come back.
      if (ClipLanes && ClipLanes->Scrub.Active && !ClipLanes->MouseCapture()) ClipLanes->EndScrub();
      if (EventLane && EventLane->PlaybackScrub && !EventLane->MouseCapture()) EventLane->EndScrub();
      return;
    case CM_VISIBLECHANGED:
      TChildVectorForm::Dispatch(m);
      if (ClipLanes && !Visible()) ClipLanes->EndScrub();
      if (EventLane && !Visible()) EventLane->EndScrub();
      return;
    default: break;
  }
  TChildVectorForm::Dispatch(m);
}

}  // namespace kw
