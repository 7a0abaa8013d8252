// The piano roll's note grid mouse tools: the gesture a press chooses (from the tool, the
// button, the modifiers and the zone under the pointer), what the moves that follow do with
// the notes, the hold timer that turns a still press into another gesture, and the release
// that ends it. The state lives here, the handlers are the editor window's (their bodies are
// in NoteGridMouse.cpp); the grid model (NoteGrid.h) answers the hit tests and makes the
// grid-side edits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Geometry.h"
#include "gui/vcl/ShiftState.h"

namespace kw {

class TEventEditForm;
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
  gmStepPaint = 19,
  gmUndecided = 22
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

struct TGridGesture {
  int32_t DragMode = gmNone, PrevDragMode = gmNone;
  int32_t Button = 0;  // 0 left, 1 right, 2 middle, 3 pick, 4 context
  TShiftState Shift = 0;
  bool LeftShift = false, RightAlt = false, RightShift = false;
  int32_t PressX = 0, PressY = 0, PressRow = 0;
  int32_t PanY = 0;  // the pan's press y plus the vertical scroll
  double PressTick = 0;  // fractional, advanced by every applied step
  // Sweeps: the last swept point (X -1: the first call starts at the press point).
  TPoint LastSweep{-1, -1};
  int32_t MuteTarget = -1;  // -1 unset, else the muted bit a mute sweep writes
  bool SweepSaved = false, SweepChanged = false;
  int32_t LastPaintTick = 0;
  bool CutRight = false, CutHasEnd = false;
  bool RectShown = false;
  int32_t SplitPos = -1;
  bool ScaleEdit = false;
  int32_t ScaleOffset = 0;
  // The container as the press found it: every scaling step starts from it.
  std::unique_ptr<TNoteRecChannel> DragSnapshot;
  bool CloneFlag = false;
  int32_t HoldTicks = 0, HoldInterval = kHoldInterval;
  bool HoldRunning = false;
  bool GlideHidCursor = false;  // the glide cycle hid the grid's cursor while held still
  bool FirstMove = false;
  bool KeysOnly = false;  // the keyboard strip forwards a press
  int32_t PlayFlag = 0;   // -1 the marker follows the pointer, 1 scrubbing
  int32_t LastScrub = INT32_MIN;
  int32_t CommonLength = -1;
  bool InRelease = false;
  bool TemplateSet = false;
  std::string Readout;  // the position read-out last shown
  // Alignment guides: the ticks a move last snapped to other notes' edges (kNoGuide: none).
  int32_t GuideStart = kNoGuide, GuideEnd = kNoGuide;
  bool OnGuide(int32_t pos, int32_t length) const {
    const int64_t end = int64_t(pos) + length;
    return (GuideStart != kNoGuide && (pos == GuideStart || end == GuideStart)) ||
           (GuideEnd != kNoGuide && (pos == GuideEnd || end == GuideEnd));
  }
};

// With the "Events" snap a move's delta jumps to the nearest edge of another note within 7
// pixels and the grid's guides show it; start kAlignHotItem takes the hot item or the
// selection's span; ends: bit 0 the range's start, bit 1 its end.
constexpr int32_t kAlignHotItem = 0x3FFFFFFF;
void SnapDragToEvents(TEventEditForm& e, TNoteGrid& g, int32_t& delta, int32_t start, TShiftState shift,
                      int32_t ends);
// Takes the guides away when the move's limits cut the snapped delta short: the moved edges
// never reached the other note.
void DropGuidesIfClamped(TEventEditForm& e, int32_t snapped, int32_t delta);

// The note grid's cursor id for a tool when the pointer is over no note (the hit test's
// default zone).
int32_t GridToolCursor(int32_t tool);

// What the hold timer reads of the settings: "Click-and-hold" (default on).
bool HoldClickEnabled();

}  // namespace kw
