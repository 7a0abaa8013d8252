// One drag of the note grid as an object: a press starts it, each mouse move moves it, the
// release finishes it and Escape or a lost capture aborts it. A gesture keeps its own state and
// edits the notes only through the grid model (NoteGrid.h) and the song's note commands
// (song/NoteCommands.h); what it needs of the window it runs in (the other edit commands with
// their undo steps, the view, the painting, the mouse and the hold timer) it asks of a host,
// which the editor window is and a model test stands in for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/vcl/ShiftState.h"
#include "platform/Geometry.h"

namespace kw {

class TNoteGrid;
class TNoteGridMouse;
class TNoteRecChannel;
struct TEditorTimeView;
struct TNoteEvent;

// A press as the gestures read it. Tick and Y follow a drag as it applies its steps, so that
// every step is taken from the last.
struct TGridPress {
  int32_t Button = 0;  // 0 left, 1 right, 2 middle, 3 a secondary pick, 4 a context click
  TShiftState Shift = 0;
  int32_t X = 0, Y = 0;  // grid pixels
  int32_t Row = 0;
  double Tick = 0;  // fractional
  // The keys the shift state does not tell apart, as they were at the press.
  bool LeftShift = false, RightShift = false, RightAlt = false;
  bool KeysOnly = false;  // the keyboard strip forwards the press: whole rows over all time
  bool Touch() const { return (Shift & ssTouch) != 0; }
};

// What a gesture asks of the window it runs in.
class TNoteGestureHost {
 public:
  virtual ~TNoteGestureHost() = default;

  // ---- the model, the view and the input state
  // The grid bound to the notes and the view as they are now; null when there is none.
  virtual TNoteGrid* Grid() = 0;
  virtual const TEditorTimeView& View() const = 0;
  virtual int32_t Tool() const = 0;
  // The kinds the undo step of a note edit copies.
  virtual int32_t UndoKind() const = 0;
  virtual bool KeyDown(uint32_t vk) const = 0;
  // The device marks (touch, pen) of the mouse message being handled.
  virtual TShiftState DeviceShift() const = 0;
  // "Click-and-hold && special gesture functions" is on.
  virtual bool HoldClick() const = 0;

  // ---- edits the editor's menus and keys run too, each with its own undo step
  virtual bool DeselectAll(bool withUndo) = 0;
  // The hot note takes in its neighbours at one edge; false (no undo step) when none touches.
  virtual bool GlueNeighbour(int32_t edge) = 0;
  virtual void ContentChanged() = 0;
  virtual void LengthChanged() = 0;
  virtual void ProjectModified() = 0;
  virtual void SetChannel(int32_t channel) = 0;
  // The draw buttons' glide and the editor's colour group, as a clicked note has them.
  virtual bool SlideDown() const = 0;
  virtual bool PortaDown() const = 0;
  virtual void TakeGlide(bool slide, bool porta, int32_t colour) = 0;
  // The chosen stamp (null: none), and that it was drawn ("Only one" lets it go).
  virtual const TNoteRecChannel* Stamp() = 0;
  virtual void StampPlaced() = 0;

  // ---- the view
  virtual double TimeScroll() const = 0;
  virtual void ScrollTimeTo(double position) = 0;
  virtual void ScrollRowsTo(int32_t scroll) = 0;
  virtual void ZoomToFit(double tick) = 0;
  // The rows fitted to the content's keys; the time range stays.
  virtual void ZoomToKeys() = 0;
  virtual void ZoomToDragRect(int32_t a, int32_t b, bool keysOnly) = 0;
  // Edge scrolling near the pointer; follow runs after each step that scrolled.
  virtual void AutoScroll(int32_t x, int32_t y, std::function<void()> follow) = 0;
  virtual void StopAutoScroll() = 0;
  virtual void SetScrubMarker(int32_t tick) = 0;
  // The rows a drag lands on shaded (-1, -1: none).
  virtual void SetMarkedKeys(int32_t low, int32_t high) = 0;
  virtual void SetHoverGroup(int32_t group) = 0;

  // ---- what the grid shows
  virtual void Repaint(bool refreshNotes) = 0;
  virtual void BeginDamage() = 0;
  virtual void FlushDamage() = 0;
  virtual void InvalidateGrid() = 0;
  // The rectangle or cut line of a drag mode shown (gmNone: whatever was shown goes).
  virtual void ShowOverlay(int32_t mode, bool cutRight) = 0;
  virtual void FlashNote(int32_t index) = 0;
  virtual void FlashSelection() = 0;
  virtual void SetCursor(int32_t cursor) = 0;
  virtual void ShowHint(const std::string& text) = 0;
  virtual void ShowRectangleHint(const std::string& top, const std::string& bottom, int32_t a, int32_t b) = 0;
  virtual void ShowHoldRing(int32_t ms) = 0;
  virtual void CloseHoldRing() = 0;
  virtual void PreviewNote(const TNoteEvent& note) = 0;
  virtual void StopNotePreview() = 0;

  // ---- the mouse and the hold timer
  virtual void Capture(bool on) = 0;
  virtual TPoint ScreenPoint(int32_t x, int32_t y) = 0;
  virtual int32_t GridWidth() const = 0;
  // The hold timer every ms milliseconds (0 stops it); false when it cannot run.
  virtual bool SetHoldTimer(int32_t ms) = 0;

  // ---- what a press opens
  virtual void OpenOptionsMenu() = 0;
  virtual void OpenEditorMenu(int32_t part, TPoint screen) = 0;
  virtual void ShowPatternPicker() = 0;
  virtual void OpenNoteProperties(int32_t index, TPoint screen) = 0;
};

// A gesture: made by the press (NoteGridMouse.cpp's table), current until its release, abort or
// a hold that turns it into another.
class TNoteGesture {
 public:
  TNoteGesture(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode);
  virtual ~TNoteGesture() = default;
  TNoteGesture(const TNoteGesture&) = delete;
  TNoteGesture& operator=(const TNoteGesture&) = delete;

  const int32_t Mode;  // the drag mode (NoteGridMouse.h)
  TGridPress Press;

  // A move of the pointer; first: the call the press makes itself.
  virtual void Motion(TShiftState shift, int32_t x, int32_t y, bool first) = 0;
  // The release: what the gesture commits. True asks for the edit menu a finger's selection
  // opens.
  virtual bool Finish(TShiftState shift, int32_t x, int32_t y);
  // Escape or a lost capture: what the gesture shows goes (the notes come back through the
  // mouse, which kept them as the press found them).
  virtual void Abort() {}
  // A later tick of the hold timer, the pointer still; the hold stops unless the gesture goes on.
  virtual void Hold();
  // The release marks the project modified (not for views and scrubs) and hands a clicked,
  // cloned or resized note to the draw buttons.
  virtual bool MarksModified() const { return true; }
  virtual bool HandsTemplate() const { return false; }
  // The notes a scaling started from (a tempo change retimes them with the song's).
  virtual TNoteRecChannel* ScaleSource() const { return nullptr; }

 protected:
  TNoteGridMouse& Mouse;
  TNoteGestureHost& Host;
  TNoteGrid& G;
  void SaveUndo(const std::string& word) const;  // the editor's prefix, the word, its item noun
  // The press's button is the right one: it takes the mouse.
  void CaptureRight() const;
};

}  // namespace kw
