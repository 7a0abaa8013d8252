// Key lists: the geometry of one piano octave (twelve key rectangles), tiled along an on-screen
// keyboard. They map points to notes and velocities, give a note's rectangle and draw the
// keyboard with its held keys; the keyboards themselves know nothing of what a key looks like.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/DIBmpList.h"
#include "gui/controls/Wheel.h"
#include "platform/Geometry.h"

namespace kw {

class TDIB;

class TCustomKbDIBmpList : public TDIBmpList {
 public:
  // The octave's semitone names from C; a label adds the octave number (note 60 is "C5").
  static const char* const NoteNames[12];
  static std::string KeyLabel(int note);

  // Vertical keyboards run upward; their key rectangles are stored rotated.
  TTrackBarOrientation Orientation = TTrackBarOrientation::trHorizontal;
  // One rectangle per semitone from C, in octave-image coordinates.
  TRect KeyRects[12]{};

  // The octave's extent: W along the keyboard, H the key length (the list's cell sizes).
  int OctaveWidth() const { return DefaultWidth; }
  int KeyLength() const { return DefaultHeight; }
  // The octave whose start lies at or before a keyboard position (octave 0 starts at 0).
  int OctaveAt(int position) const {
    const int w = OctaveWidth();
    return w <= 0 ? 0 : position >= 0 ? position / w : -((-position + w - 1) / w);
  }

  // Layouts; each fills all twelve rectangles. A bottom of -1 means the full key length.
  void SetKeyRect(int index, const TRect& rect);
  void SetEqualKeys(int width);
  void SetPianoKeys(int whiteWidth, int blackWidth, int blackLength, int shift, int spread);
  void SetKeysWithBlacks(int whiteWidth, int blackWidth, int blackLength, const int (&blackXs)[5]);
  void SetProportionalKeys(int unit, int blackWidth, int blackLength, int offset);
  // Every coordinate of the twelve rectangles times m / d, as the strip is rescaled.
  void ScaleKeyRects(int m, int d);

  // Draws the visible octaves into the paint bitmap's clip range and the held keys over them
  // (entries of the held list carry the note in their low 16 bits).
  virtual void DrawKeyboard(TDIB& paint, int offset, int gutter, const std::vector<uint32_t>& heldKeys) = 0;
  virtual void GetKeyRect(int note, int offset, int gutter, TRect& rect) const = 0;
  // The note under a point and the velocity 0..128 its depth along the key gives; -1 outside.
  virtual int KeyAtPos(int x, int y, int& velocity) const = 0;

 protected:
  TCustomKbDIBmpList() = default;
  explicit TCustomKbDIBmpList(TBare bare) : TDIBmpList(bare) {}
};

// The key list drawn from a two-cell octave strip: cell 0 released, cell 1 pressed.
class TKbDIBmpList : public TCustomKbDIBmpList {
 public:
  TKbDIBmpList() = default;
  void DrawKeyboard(TDIB& paint, int offset, int gutter, const std::vector<uint32_t>& heldKeys) override;
  void GetKeyRect(int note, int offset, int gutter, TRect& rect) const override;
  int KeyAtPos(int x, int y, int& velocity) const override;

 protected:
  explicit TKbDIBmpList(TBare bare) : TCustomKbDIBmpList(bare) {}
  // Copies the key from the pressed cell to its place; a white key leaves its black
  // neighbours in the octave as they are.
  void DrawHeldKey(TDIB& paint, int note, int cell, int gutter, int offset);
};

}  // namespace kw
