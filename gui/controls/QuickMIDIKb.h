// On-screen piano keyboards over a key list: one that shows held keys over a key range, and
// one that plays them with the mouse and with several touch fingers at once, each finger with
// its own note. Velocities run 0..128 (100 without velocity, 64 on release): whoever sends
// MIDI from them clamps to 127.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/QuickControl.h"
#include "gui/controls/KbDIBmpList.h"

namespace kw {

// Keyboard options.
constexpr uint32_t kbUseLayer = 1u << 0, kbUseMiddleNote = 1u << 1, kbStayDown = 1u << 2, kbMono = 1u << 3,
                   kbOffAfterOn = 1u << 4, kbSlideVel = 1u << 5, kbNoSlideNote = 1u << 6, kbNoVel = 1u << 7,
                   kbWhiteNoteLabel = 1u << 8, kbSeparators = 1u << 9;

using TKbNoteEvent = TEvent<TObject*, int32_t, int32_t>;  // sender, note, velocity

class TQuickMIDIKb_Visual : public TQuickGraphicControl {
 public:
  explicit TQuickMIDIKb_Visual(TComponent* owner);

  TCustomKbDIBmpList* KbBmpList() const { return fKbBmpList; }
  // Not owned; re-applies MinKey and repaints.
  virtual void SetKbBmpList(TCustomKbDIBmpList* list);
  int32_t MinKey() const { return fMinKey; }
  int32_t MaxKey() const { return fMaxKey; }
  // Also scrolls the keyboard so MinKey's key starts the control.
  void SetMinKey(int32_t value);
  void SetMaxKey(int32_t value) { fMaxKey = value; }
  int32_t ScrollOffset = 0;  // keyboard pixels before the control's start
  int32_t GutterSize = 0;    // the band across the keyboard before the keys
  uint32_t Flags = 0;

  // Entries: the note in the low 16 bits, extra holds in the high 16.
  const std::vector<uint32_t>& HeldKeys() const { return fHeldKeys; }
  void PressKey(int32_t note);
  void ReleaseKey(int32_t note);
  void ReleaseAllKeys();
  bool IsKeyHeld(int32_t note) const;
  // The note under a control point, clamped to the key range, and its velocity.
  int32_t KeyAtPos(int32_t x, int32_t y, int32_t& velocity) const;
  bool GetKeyRect(int32_t note, TRect& rect) const;
  void InvalidateKey(int32_t note);
  // The scroll offset and the gutter scale with the control.
  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void Paint() override;
  bool InRange(int32_t note) const;
  int32_t fDragVelocity = -1;

 private:
  int HeldIndex(int32_t note) const;
  TCustomKbDIBmpList* fKbBmpList = nullptr;
  int32_t fMinKey = 0, fMaxKey = 127;
  std::vector<uint32_t> fHeldKeys;
};

class TQuickMIDIKb : public TQuickMIDIKb_Visual {
 public:
  explicit TQuickMIDIKb(TComponent* owner) : TQuickMIDIKb_Visual(owner) {}
  TKbNoteEvent OnNoteOn, OnNoteOff;
  uint32_t Options = 0;
  int32_t ClampToRange(int32_t note) const;
  // Inside a vector panel, scrolls the panel until the note's key shows.
  void ScrollKeyIntoView(int32_t note);
  // Moves one finger (the mouse's or a touch point's) to a note, -1 releasing it; current is
  // the note it plays, pending the note a mono keyboard keeps sounding during the drag.
  void MoveFinger(int32_t note, int32_t velocity, int32_t& current, int32_t& pending);
  void DoTouch(int32_t count) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  void ReleaseNote(int32_t note);
  void PressNote(int32_t note, int32_t velocity);
  // The note and velocity a pointer at (x, y) plays, the first velocity of a drag kept unless sliding.
  int32_t FingerNote(int32_t x, int32_t y, int32_t& velocity, int32_t& dragVelocity) const;
  static constexpr int32_t kIdle = 0, kDragging = 30, kFrozen = 31;
  int32_t fMouseNote = -1, fMousePending = -1, fMouseState = kIdle;
};

using TKbLayerEvent = TEvent<TObject*>;

// The keyboard with a gutter before its keys, in which the user drags a key layer (a
// sub-range; 0..256 means none) and picks a middle note.
class TQuickMIDIKbEx : public TQuickMIDIKb {
 public:
  explicit TQuickMIDIKbEx(TComponent* owner);
  int32_t LayerMinKey() const { return fLayerMinKey; }
  int32_t LayerMaxKey() const { return fLayerMaxKey; }
  // Index 0 the layer's lower end, 1 its upper; a layer covering the whole range becomes none.
  void SetLayerKey(int32_t index, int32_t note);
  void ClearLayer();
  int32_t MiddleNote() const { return fMiddleNote; }
  void SetMiddleNote(int32_t note);
  bool IsInLayer(int32_t note) const { return note >= fLayerMinKey && note <= fLayerMaxKey; }
  bool IsMiddleNote(int32_t note) const { return note == fMiddleNote; }
  TKbLayerEvent OnLayerChange;

 protected:
  // The gutter (horizontal keyboards): the layer, the middle note's column and the octave
  // marks over it, then the keys.
  void Paint() override;
  void DoLayerChange();
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  void SetLayer(int32_t low, int32_t high);
  // The note whose key column lies under a point, the gutter included.
  int32_t ColumnNote(int32_t x, int32_t y) const;
  bool InGutter(int32_t x, int32_t y) const;
  int32_t fLayerMinKey = 0, fLayerMaxKey = 256, fMiddleNote = 60;
  int32_t fLayerAnchor = -1, fLastLayerNote = -1;
  bool fLayerDragging = false;
};

}  // namespace kw
