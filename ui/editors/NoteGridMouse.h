// The piano roll's note grid mouse: the press picks a gesture (NoteGesture.h) from one table of
// the tool, the button, the modifiers and what is under the pointer; moves and the release go to
// that gesture alone; the hold timer lets a gesture held still turn into another; Escape or a
// lost capture aborts it and puts the notes and the undo history back as the press found them.
// Without a gesture a move is the hover (the row's or the note's read-out and the cursor).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "gui/vcl/ShiftState.h"
#include "ui/editors/NoteGesture.h"

namespace kw {

class TNoteGrid;
class TNoteRecChannel;

// Drag modes of the note grid's gestures.
enum : int32_t {
  gmNone = 0,
  gmDeleteSweep = 1,
  gmPan = 3,
  gmSelectRect = 4,
  gmZoomRect = 5,
  gmMuteSweep = 6,
  gmSliceCut = 7,
  gmHeldSliceCut = 8,
  gmMoveNew = 9,
  gmClone = 10,
  gmMoveOne = 11,
  gmResizeLeft = 12,
  gmResizeRight = 13,
  gmScrub = 14,
  gmFillPaint = 16,
  gmMonoPaint = 17,
  gmMonoMute = 18,
  gmStepPaint = 19
};
// The hold timer's id on the editor window and its intervals.
constexpr uintptr_t kHoldTimerId = 0x4D42;
constexpr int32_t kHoldInterval = 375, kTouchHoldInterval = 187, kGlideCycleInterval = 750;
// The selection colour of a split move.
constexpr uint32_t kSplitSelectionColour = 0xC0E080;
// The selection colour of a group picked by pressing one of its notes.
constexpr uint32_t kGroupSelectionColour = 0xFCC484;
// The flags a finger's or a pen's mouse input adds to the shift state.
constexpr TShiftState kDeviceShift = ssTouch | ssPen | ssSecondary;
// Extra buttons: a secondary pick and a context click.
constexpr int32_t kButtonPick = 3, kButtonContext = 4;

constexpr int32_t kNoGuide = int32_t(0xC0000001);

class TNoteGridMouse {
 public:
  explicit TNoteGridMouse(std::unique_ptr<TNoteGestureHost> host);
  ~TNoteGridMouse();
  TNoteGridMouse(const TNoteGridMouse&) = delete;
  TNoteGridMouse& operator=(const TNoteGridMouse&) = delete;

  TNoteGestureHost& Host() { return *fHost; }

  // ---- input (grid pixels)
  // A press during a gesture is ignored, except that one during a pan ends it and opens the
  // editor's options. keysOnly: the keyboard strip forwards the press.
  void Press(int32_t button, TShiftState shift, int32_t x, int32_t y, bool keysOnly = false);
  void Motion(TShiftState shift, int32_t x, int32_t y, bool first = false);
  void Release(TShiftState shift, int32_t x, int32_t y);
  // Escape, or the grid lost the mouse: the gesture goes and the notes, the selection colour and
  // the undo history are as the press found them.
  void Abort();
  // The hold timer's tick.
  void HoldTick();

  // ---- the gesture under way
  bool Busy() const { return fGesture != nullptr; }
  int32_t DragMode() const;
  // Counts the gestures begun: a check posted for one gesture finds out whether it still runs.
  uint32_t Serial() const { return fSerial; }
  TNoteRecChannel* ScaleSource() const;

  // ---- what the gestures call
  // Makes the gesture current (the one before, if any, is left without a release).
  TNoteGesture* Begin(std::unique_ptr<TNoteGesture> gesture);
  // The gesture ends here and now without a release of its own; the button's release later
  // finds none.
  void Drop();
  // The press run again at the current gesture's press point with another button and shift,
  // in place of that gesture (the undo history and the notes an abort returns to stay the
  // first press's).
  void Replay(int32_t button, TShiftState shift);
  // The hold timer: started (only while a gesture runs) or stopped; restarted at another
  // interval; the grid's cursor hidden while a hold changes the note under it.
  void StartHold(bool enable);
  void RestartHold(int32_t ms);
  bool HoldRunning() const { return fHoldRunning; }
  void HideCursorForHold();
  // True when the pointer left the press point by the hold threshold (the hold then stops).
  bool HoldMoved(TShiftState shift, int32_t x, int32_t y);
  int32_t HoldInterval() const { return fHoldInterval; }
  void SetHoldInterval(int32_t ms) { fHoldInterval = ms; }

  // ---- what outlives one gesture
  // The playback tool's marker: -1 it follows the pointer, 1 scrubbing, 0 none.
  int32_t PlayFlag = 0;
  // Alignment guides: the ticks a move last snapped to other notes' edges (kNoGuide: none).
  int32_t GuideStart = kNoGuide, GuideEnd = kNoGuide;
  bool OnGuide(int32_t pos, int32_t length) const {
    const int64_t end = int64_t(pos) + length;
    return (GuideStart != kNoGuide && (pos == GuideStart || end == GuideStart)) ||
           (GuideEnd != kNoGuide && (pos == GuideEnd || end == GuideEnd));
  }
  void ShowGuides(int32_t start, int32_t end);

 private:
  void PressAt(int32_t button, TShiftState shift, int32_t x, int32_t y, bool keysOnly);
  void Hover(TNoteGrid& g, int32_t x, int32_t y);
  // The gesture leaves the current place. It lives on until the outermost call into the mouse
  // returns, so that a gesture ending or replacing itself still returns from its own call.
  void Retire();
  struct TEntry;

  std::unique_ptr<TNoteGestureHost> fHost;
  std::unique_ptr<TNoteGesture> fGesture;
  std::vector<std::unique_ptr<TNoteGesture>> fRetired;
  int32_t fDepth = 0;
  uint32_t fSerial = 0;
  // What an abort puts back: the notes, the selection colour and the undo steps since the press.
  std::unique_ptr<TNoteRecChannel> fPressNotes;
  uint32_t fPressSelectionColour = 0;
  uint32_t fPressUndo = 0;
  int32_t fHoldTicks = 0, fHoldInterval = 375;
  bool fHoldRunning = false;
  bool fGlideHidCursor = false;
  bool fTemplateSet = false;
  bool fInRelease = false;
};

// With the "Events" snap a move's delta jumps to the nearest edge of another note within 7
// pixels and the grid's guides show it; start kAlignHotItem takes the hot item or the
// selection's span; ends: bit 0 the range's start, bit 1 its end.
constexpr int32_t kAlignHotItem = 0x3FFFFFFF;
void SnapDragToEvents(TNoteGridMouse& mouse, TNoteGrid& g, int32_t& delta, int32_t start, TShiftState shift,
                      int32_t ends);
// Takes the guides away when the move's limits cut the snapped delta short: the moved edges
// never reached the other note.
void DropGuidesIfClamped(TNoteGridMouse& mouse, int32_t snapped, int32_t delta);

// The note grid's cursor id for a tool when the pointer is over no note (the hit test's
// default zone).
int32_t GridToolCursor(int32_t tool);

// What the hold timer reads of the settings: "Click-and-hold" (default on).
bool HoldClickEnabled();

}  // namespace kw
