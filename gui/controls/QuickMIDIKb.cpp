/*
 * Shows a piano keyboard and turns mouse and touch input into note-on and note-off events.
 * TQuickMIDIKb_Visual holds the geometry and the list of held keys, and repaints a key when it
 * goes down or up. TQuickMIDIKb follows each finger with a current and a pending note; MoveFinger
 * decides which notes start and stop, and mouse drags and touch both end up there. TQuickMIDIKbEx
 * adds a gutter beside the keys with octave labels, a layer range and a middle note, and takes the
 * presses meant for it before the rest reach the playing code.
 */
#include "gui/controls/QuickMIDIKb.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/vcl/Graphics.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/VectorPanel.h"

namespace kw {

namespace {
constexpr int32_t kKbFixedVelocity = 100, kKbReleaseVelocity = 64;
constexpr uint32_t kKbGutterOrange = 4036863;  // a platform colour: red in the low byte
constexpr uint32_t kKbBlackPixel = 0xFF000000u;

// A rectangle filled with a one-pixel black frame around it.
void KbFramedFill(TDIB& dib, const TRect& r, uint32_t pixel) {
  // Callers pass -1 for a side to push that edge of the frame outside the control.
  dib.FillRect(r, kKbBlackPixel, 256);
  dib.FillRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, pixel, 256);
}
}  // namespace

TQuickMIDIKb_Visual::TQuickMIDIKb_Visual(TComponent* owner) : TQuickGraphicControl(owner) {}

void TQuickMIDIKb_Visual::SetKbBmpList(TCustomKbDIBmpList* list) {
  fKbBmpList = list;
  SetMinKey(fMinKey);
  Invalidate();
}

void TQuickMIDIKb_Visual::SetMinKey(int32_t value) {
  fMinKey = value;
  if (!fKbBmpList) return;
  TRect r;
  fKbBmpList->GetKeyRect(value, 0, 0, r);
  // The lowest key goes to the left edge, or to the bottom edge when vertical, and the signs
  // differ: horizontally the offset is subtracted from cell positions, vertically it is added. A
  // key bottom at 900 in a height of 300 gives -600, which brings it to 300.
  ScrollOffset = fKbBmpList->Orientation == TTrackBarOrientation::trVertical ? Height() - r.Bottom : r.Left;
}

bool TQuickMIDIKb_Visual::InRange(int32_t note) const {
  return note >= std::min(fMinKey, fMaxKey) && note <= std::max(fMinKey, fMaxKey);
}

// An entry has the note in its low 16 bits and the number of extra holds in the high 16.
int TQuickMIDIKb_Visual::HeldIndex(int32_t note) const {
  for (size_t i = 0; i < fHeldKeys.size(); ++i)
    if (int32_t(fHeldKeys[i] & 0xFFFFu) == note) return int(i);
  return -1;
}

// Holds are counted, so two fingers can press the same key: note 60 pressed twice is 0x0001003C
// and needs two releases before it goes up. Only the first press repaints.
void TQuickMIDIKb_Visual::PressKey(int32_t note) {
  if (!InRange(note)) return;
  const int i = HeldIndex(note);
  if (i >= 0) {
    fHeldKeys[size_t(i)] += 0x10000u;
    return;
  }
  fHeldKeys.push_back(uint32_t(note) & 0xFFFFu);
  InvalidateKey(note);
}

void TQuickMIDIKb_Visual::ReleaseKey(int32_t note) {
  if (!InRange(note)) return;
  const int i = HeldIndex(note);
  if (i < 0) return;
  if (fHeldKeys[size_t(i)] >> 16) {
    fHeldKeys[size_t(i)] -= 0x10000u;
    return;
  }
  fHeldKeys.erase(fHeldKeys.begin() + i);
  InvalidateKey(note);
}

// Drops the keys with all their holds and sends no note off; a caller that sounded them has to do
// that from a copy of the list.
void TQuickMIDIKb_Visual::ReleaseAllKeys() {
  for (uint32_t entry : fHeldKeys) InvalidateKey(int32_t(entry & 0xFFFFu));
  fHeldKeys.clear();
}

bool TQuickMIDIKb_Visual::IsKeyHeld(int32_t note) const { return HeldIndex(note) >= 0; }

// Undoes scroll and gutter before asking the list, then clamps, so a point past either end gives
// the end key; without a list the result is -1.
int32_t TQuickMIDIKb_Visual::KeyAtPos(int32_t x, int32_t y, int32_t& velocity) const {
  velocity = 0;
  if (!fKbBmpList) return -1;
  int note;
  if (fKbBmpList->Orientation == TTrackBarOrientation::trVertical)
    note = fKbBmpList->KeyAtPos(x - GutterSize, y - ScrollOffset, velocity);
  else
    note = fKbBmpList->KeyAtPos(x + ScrollOffset, y - GutterSize, velocity);
  return std::clamp(note, std::min(fMinKey, fMaxKey), std::max(fMinKey, fMaxKey));
}

bool TQuickMIDIKb_Visual::GetKeyRect(int32_t note, TRect& rect) const {
  if (!fKbBmpList) return false;
  fKbBmpList->GetKeyRect(note, ScrollOffset, GutterSize, rect);
  return true;
}

void TQuickMIDIKb_Visual::InvalidateKey(int32_t note) {
  TRect r;
  if (GetKeyRect(note, r)) InvalidateRect(r);
}

void TQuickMIDIKb_Visual::ChangeScale(int32_t m, int32_t d) {
  if (m == d || d == 0) return;
  ScrollOffset = int32_t(int64_t(ScrollOffset) * m / d);
  GutterSize = int32_t(int64_t(GutterSize) * m / d);
  TQuickGraphicControl::ChangeScale(m, d);
  // A shared strip is rescaled by the first keyboard that meets it at another density; the
  // key rectangles follow the cells.
  TDIBmp* strip = fKbBmpList ? fKbBmpList->Glyph() : nullptr;
  const TDispMetrics* metrics = GetControlDispMetrics(this);
  const int ppi = metrics ? metrics->PPI : 96;
  if (strip && !strip->GetEmpty() && strip->PixelsPerInch() != ppi) {
    fKbBmpList->SetPixelsPerInch(ppi);
    fKbBmpList->ScaleKeyRects(m, d);
  }
}

void TQuickMIDIKb_Visual::Paint() {
  TDIB* dib = Canvas().DIB;
  if (fKbBmpList && dib) fKbBmpList->DrawKeyboard(*dib, ScrollOffset, GutterSize, fHeldKeys);
}

int32_t TQuickMIDIKb::ClampToRange(int32_t note) const {
  return std::clamp(note, std::min(MinKey(), MaxKey()), std::max(MinKey(), MaxKey()));
}

void TQuickMIDIKb::ScrollKeyIntoView(int32_t note) {
  auto* panel = dynamic_cast<TVectorPanel*>(Parent());
  TRect r;
  if (!panel || !GetKeyRect(note, r)) return;
  // The panel takes content coordinates: its client ones plus its scroll positions.
  ScrollRectIntoView(panel, {r.Left + Left() + panel->HPos(), r.Top + Top() + panel->VPos(),
                             r.Right + Left() + panel->HPos(), r.Bottom + Top() + panel->VPos()});
}

void TQuickMIDIKb::ReleaseNote(int32_t note) {
  ReleaseKey(note);
  if (OnNoteOff) OnNoteOff(this, note, kKbReleaseVelocity);
}

void TQuickMIDIKb::PressNote(int32_t note, int32_t velocity) {
  PressKey(note);
  if (OnNoteOn) OnNoteOn(this, note, velocity);
}

// Moves one finger to note, -1 meaning off the keys. Normally a drag from 60 to 62 stops 60 and
// then starts 62; kbOffAfterOn turns the order round. Under kbMono the first note stays as
// pending: 60, 62, 64 stops 62 on reaching 64 while 60 sounds on, and returning to 60 stops 64 and
// starts nothing. The caller keeps current and pending between calls, one pair per finger.
void TQuickMIDIKb::MoveFinger(int32_t note, int32_t velocity, int32_t& current, int32_t& pending) {
  if (note >= 0 && !InRange(note)) note = -1;
  if (note == current) return;
  const bool mono = Options & kbMono;
  int32_t old = current;
  if ((mono || !(Options & kbOffAfterOn)) && old >= 0) {
    // On lifting, the pending note stops first and the last one takes its place, to be stopped
    // further down.
    if (mono && note < 0 && pending >= 0) {
      ReleaseNote(pending);
      pending = -1;
    }
    if (mono && pending < 0)
      pending = old;  // the first note keeps sounding through the drag
    else
      ReleaseNote(old);
    old = -1;
  }
  current = note;
  if (note < 0) {
    if (pending >= 0) ReleaseNote(pending);
    pending = -1;
  } else if (mono && note == pending) {
    current = -2;  // back on the note that still sounds: nothing new
  } else {
    PressNote(note, velocity);
  }
  if (old >= 0) ReleaseNote(old);  // off after on
}

int32_t TQuickMIDIKb::FingerNote(int32_t x, int32_t y, int32_t& velocity, int32_t& dragVelocity) const {
  const int32_t note = KeyAtPos(x, y, velocity);
  if (Options & kbNoVel) velocity = kKbFixedVelocity;
  // A negative dragVelocity marks a fresh strike, whose velocity is stored and reused for later
  // keys of the drag; with kbSlideVel each position supplies its own.
  if (dragVelocity >= 0 && !(Options & kbSlideVel))
    velocity = dragVelocity;
  else
    dragVelocity = velocity;
  return note;
}

void TQuickMIDIKb::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickMIDIKb_Visual::MouseDown(button, shift, x, y);
  // The toolkit captures the mouse for the left button only; a right click reaches the
  // latching keys without it.
  if (IgnoreTouchMouse(this, shift) || fMouseState != kIdle) return;
  if (button == TMouseButton::mbLeft && !MouseCapture()) return;
  if (!(Options & kbStayDown)) {
    if (button != TMouseButton::mbLeft) return;
    fMouseState = kDragging;
    // The first note comes from this MouseMove, so press and drag share one path.
    MouseMove(shift, x, y);
    return;
  }
  // Latching keys: the right button first lets every held key go, once per hold.
  if (button != TMouseButton::mbLeft && button != TMouseButton::mbRight) return;
  if (button == TMouseButton::mbRight) {
    // Copied first, as ReleaseAllKeys empties the list the note offs are read from.
    const std::vector<uint32_t> held = HeldKeys();
    ReleaseAllKeys();
    for (uint32_t entry : held)
      for (uint32_t holds = 0; holds <= (entry >> 16); ++holds)
        if (OnNoteOff) OnNoteOff(this, int32_t(entry & 0xFFFFu), kKbReleaseVelocity);
  }
  int32_t velocity = 0;
  const int32_t note = KeyAtPos(x, y, velocity);
  if (Options & kbNoVel) velocity = kKbFixedVelocity;
  // A click toggles the key. After a right click nothing is held, so its key starts alone: with 60
  // and 64 held, a right click on 67 stops both and plays 67.
  if (IsKeyHeld(note))
    ReleaseNote(note);
  else if (note >= 0)
    PressNote(note, velocity);
  SetMouseCapture(false);
}

void TQuickMIDIKb::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fMouseState == kDragging && !IgnoreTouchMouse(this, shift)) {
    int32_t velocity = 0;
    const int32_t note = FingerNote(x, y, velocity, fDragVelocity);
    MoveFinger(note, velocity, fMouseNote, fMousePending);
    if (Options & kbNoSlideNote) fMouseState = kFrozen;
  }
  TQuickMIDIKb_Visual::MouseMove(shift, x, y);
}

void TQuickMIDIKb::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if ((fMouseState == kDragging || fMouseState == kFrozen) && !IgnoreTouchMouse(this, shift)) {
    MoveFinger(-1, kKbReleaseVelocity, fMouseNote, fMousePending);
    fDragVelocity = -1;
    fMouseState = kIdle;
  }
  TQuickMIDIKb_Visual::MouseUp(button, shift, x, y);
}

void TQuickMIDIKb::DoTouch(int32_t count) {
  TQuickMIDIKb_Visual::DoTouch(count);
  if (!TouchEngine) return;
  // Each contact is a finger: User[0] its note, User[1] its pending note, User[2] its velocity
  // (-2 once frozen by kbNoSlideNote).
  for (int32_t i = 0; i < count; ++i) {
    TTouchContact* c = TouchEngine->GetTouchContact(i);
    if (!c) continue;
    // Tested ahead of the frozen mark so a frozen finger still gets its note off.
    if (TouchContactIsUp(*c)) {
      MoveFinger(-1, kKbReleaseVelocity, c->User[0], c->User[1]);
      continue;
    }
    if (TouchContactIsDown(*c)) c->User[0] = c->User[1] = c->User[2] = -1;
    if (c->User[2] < -1) continue;
    int32_t velocity = 0;
    const int32_t note = FingerNote(int32_t(std::lround(c->X)), int32_t(std::lround(c->Y)), velocity, c->User[2]);
    MoveFinger(note, velocity, c->User[0], c->User[1]);
    if (Options & kbNoSlideNote) c->User[2] = -2;
  }
}

TQuickMIDIKbEx::TQuickMIDIKbEx(TComponent* owner) : TQuickMIDIKb(owner) {
  QuickFont().SetName("P_SmallBold");
  Options = kbUseLayer | kbUseMiddleNote;
}

void TQuickMIDIKbEx::Paint() {
  TDIB* dib = Canvas().DIB;
  const bool vertical = KbBmpList() && KbBmpList()->Orientation == TTrackBarOrientation::trVertical;
  if (dib && KbBmpList() && GutterSize > 0 && !vertical) {
    const uint32_t colour = ColorToRGB(Color());
    const int32_t g = GutterSize;
    dib->FillRect({0, 0, Width(), g - 1}, SwapRBOpaque(colour), 256);
    TRect a, b;
    if (MinKey() < fLayerMinKey || fLayerMaxKey < MaxKey()) {
      GetKeyRect(fLayerMinKey, a);
      GetKeyRect(fLayerMaxKey, b);
      KbFramedFill(*dib, {a.Left - 1, -1, b.Right, g}, SwapRBOpaque(ColorBlend(colour, kKbGutterOrange, 128)));
    }
    if (Options & kbUseMiddleNote) {
      GetKeyRect(fMiddleNote, a);
      KbFramedFill(*dib, {a.Left, -1, a.Right, g}, SwapRBOpaque(kKbGutterOrange));
    }
    const int32_t w = KbBmpList()->OctaveWidth();
    if (w > 0) {
      // From the octave at or left of the control's start, each with its mark and label.
      int32_t octave = KbBmpList()->OctaveAt(ScrollOffset);
      // x starts at or before 0, so the octave cut by the left edge is drawn too: with w 140,
      // offset 300 and octave 2 it starts at -20.
      for (int32_t x = octave * w - ScrollOffset; x < Width(); x += w, ++octave) {
        dib->FillRect({x - 1, 0, x, g}, kKbBlackPixel, 256);
        dib->DrawTextAt(QuickFont(), "C" + std::to_string(octave), x + 1, g / 2, 24, kKbBlackPixel, 256);
      }
    }
    dib->FillRect({0, g - 1, Width(), g}, kKbBlackPixel, 256);
  } else if (dib && KbBmpList() && GutterSize > 0) {
    // Upward keys: the gutter is the band left of them, octaves start at their C key's bottom.
    const uint32_t colour = ColorToRGB(Color());
    const int32_t g = GutterSize;
    dib->FillRect({0, 0, g - 1, Height()}, SwapRBOpaque(colour), 256);
    TRect a, b;
    if (MinKey() < fLayerMinKey || fLayerMaxKey < MaxKey()) {
      GetKeyRect(fLayerMinKey, a);
      GetKeyRect(fLayerMaxKey, b);
      // Higher keys lie further up, so the top comes from the layer's high key and the bottom from
      // its low one.
      KbFramedFill(*dib, {-1, b.Top, g, a.Bottom + 1}, SwapRBOpaque(ColorBlend(colour, kKbGutterOrange, 128)));
    }
    if (Options & kbUseMiddleNote) {
      GetKeyRect(fMiddleNote, a);
      KbFramedFill(*dib, {-1, a.Top, g, a.Bottom}, SwapRBOpaque(kKbGutterOrange));
    }
    for (int32_t octave = 0; octave * 12 <= 127; ++octave) {
      GetKeyRect(octave * 12, a);
      if (a.Bottom < 0 || a.Top > Height()) continue;
      dib->FillRect({0, a.Bottom, g, a.Bottom + 1}, kKbBlackPixel, 256);
      dib->DrawTextAt(QuickFont(), "C" + std::to_string(octave), 1, a.Bottom - 1, 16, kKbBlackPixel, 256);
    }
    dib->FillRect({g - 1, 0, g, Height()}, kKbBlackPixel, 256);
  }
  TQuickMIDIKb::Paint();
}

void TQuickMIDIKbEx::SetLayer(int32_t low, int32_t high) {
  fLayerMinKey = low;
  fLayerMaxKey = high;
  // A layer that covers the whole range is stored as 0 to 256, so it still counts as no layer if
  // the range grows later. No event is sent here; ClearLayer and the gutter drag call
  // DoLayerChange themselves.
  if (MinKey() >= fLayerMinKey && fLayerMaxKey >= MaxKey()) fLayerMinKey = 0, fLayerMaxKey = 256;
  Invalidate();
}

void TQuickMIDIKbEx::SetLayerKey(int32_t index, int32_t note) {
  note = ClampToRange(note);
  if (index == 0)
    SetLayer(note, fLayerMaxKey);
  else
    SetLayer(fLayerMinKey, note);
}

void TQuickMIDIKbEx::ClearLayer() {
  SetLayer(0, 256);
  DoLayerChange();
}

void TQuickMIDIKbEx::SetMiddleNote(int32_t note) {
  fMiddleNote = ClampToRange(note);
  Invalidate();
}

void TQuickMIDIKbEx::DoLayerChange() {
  if (OnLayerChange) OnLayerChange(this);
}

bool TQuickMIDIKbEx::InGutter(int32_t x, int32_t y) const {
  const bool vertical = KbBmpList() && KbBmpList()->Orientation == TTrackBarOrientation::trVertical;
  return (vertical ? x : y) < GutterSize;
}

int32_t TQuickMIDIKbEx::ColumnNote(int32_t x, int32_t y) const {
  int32_t velocity = 0;
  const bool vertical = KbBmpList() && KbBmpList()->Orientation == TTrackBarOrientation::trVertical;
  // Across the gutter the key's first row decides, black keys included.
  return vertical ? KeyAtPos(std::max(x, GutterSize), y, velocity) : KeyAtPos(x, std::max(y, GutterSize), velocity);
}

void TQuickMIDIKbEx::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const bool useMiddle = Options & kbUseMiddleNote;
  const bool gutterOrKeys = button == TMouseButton::mbLeft || (button == TMouseButton::mbRight && !useMiddle);
  // Alt or Ctrl makes a press on the keys count as a gutter press.
  const bool gutter = InGutter(x, y) || (shift & (ssAlt | ssCtrl));
  if (gutterOrKeys && !gutter) {
    TQuickMIDIKb::MouseDown(button, shift, x, y);
    return;
  }
  if (gutterOrKeys && (Options & kbUseLayer)) {
    TQuickMIDIKb_Visual::MouseDown(button, shift, x, y);
    if (shift & ssAlt) {
      ClearLayer();
      return;
    }
    const int32_t note = ColumnNote(x, y);
    const bool layer = MinKey() < fLayerMinKey || fLayerMaxKey < MaxKey();
    // With no layer yet, or with Ctrl, a double click or the right button, a new layer starts at
    // the note. Otherwise the end farther from the press stays as the anchor: in a layer of 48 to
    // 72, pressing 50 gives 50 to 72 and pressing 70 gives 48 to 70. On a tie the low end moves.
    if (layer && !(shift & (ssCtrl | ssDouble)) && button != TMouseButton::mbRight) {
      // The drag moves the layer's nearer end.
      fLayerAnchor = std::abs(note - fLayerMinKey) > std::abs(note - fLayerMaxKey) ? fLayerMinKey : fLayerMaxKey;
    } else {
      fLayerAnchor = note;
    }
    SetMouseCapture(true);
    fLayerDragging = true;
    // No note matches -1, so the MouseMove below applies the first note at once.
    fLastLayerNote = -1;
    MouseMove(shift, x, y);
    return;
  }
  // The middle note is set by a gutter press without kbUseLayer, or by a button that neither plays
  // nor layers; it is a single click, so the capture is given back.
  if (useMiddle) {
    TQuickMIDIKb_Visual::MouseDown(button, shift, x, y);
    SetMiddleNote(ColumnNote(x, y));
    DoLayerChange();
    SetMouseCapture(false);
    return;
  }
  TQuickMIDIKb::MouseDown(button, shift, x, y);
}

void TQuickMIDIKbEx::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (!fLayerDragging) {
    TQuickMIDIKb::MouseMove(shift, x, y);
    return;
  }
  const int32_t note = ColumnNote(x, y);
  ScrollKeyIntoView(note);
  if (note != fLastLayerNote) {
    fLastLayerNote = note;
    // Min and max keep the ends in order when the pointer crosses the anchor: anchor 72 and note
    // 80 give 72 to 80. Events are sent per new note, not per move.
    SetLayer(ClampToRange(std::min(note, fLayerAnchor)), ClampToRange(std::max(note, fLayerAnchor)));
    DoLayerChange();
  }
  TQuickMIDIKb_Visual::MouseMove(shift, x, y);
}

void TQuickMIDIKbEx::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  fLayerDragging = false;
  TQuickMIDIKb::MouseUp(button, shift, x, y);
  // The gutter drag took the capture itself, for the right button too, so it is released here.
  SetMouseCapture(false);
}

}  // namespace kw
