// The keyboard that lays out and colours its own vector-drawn keys: piano keys sized from a
// white and a black key width, fitted to its note range, drawn with gradients and a gloss.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/controls/QuickMIDIKb.h"

namespace kw {

class TQuickVectorMIDIKb;

// The key list a vector keyboard owns: it draws every key in its keyboard's colours.
class TKbDIBmpList_Vector : public TKbDIBmpList {
 public:
  explicit TKbDIBmpList_Vector(TQuickVectorMIDIKb* owner) : TKbDIBmpList(TBare{}), fOwner(owner) {}
  // Horizontal keyboards only; a vertical list draws nothing.
  void DrawKeyboard(TDIB& paint, int offset, int gutter, const std::vector<uint32_t>& heldKeys) override;

 private:
  TQuickVectorMIDIKb* fOwner;
};

enum class TQuickVectorMIDIKbStyle : uint8_t { Mkb_Classic };

class TQuickVectorMIDIKb : public TQuickMIDIKbEx {
 public:
  explicit TQuickVectorMIDIKb(TComponent* owner);
  ~TQuickVectorMIDIKb() override;

  TQuickVectorMIDIKbStyle Style = TQuickVectorMIDIKbStyle::Mkb_Classic;
  int32_t WhiteWidth = 13, BlackWidth = 8;
  int32_t BlackSpread = 125;  // per mille of the black width
  int32_t BlackAspect = 690;  // per mille of the key length
  uint32_t PressedColor = 2457854, MiddleColor = 11202687, BlackColor = 3223599;
  uint32_t WhiteColor() const { return fWhiteColor; }
  void SetWhiteColor(uint32_t colour);
  // White keys [white, pressed, middle] and black keys the same, derived by UpdateKeyColors.
  uint32_t WhiteColors[3]{}, BlackColors[3]{};

  void UpdateKeyLayout();
  void UpdateKeyColors();
  // Resizes the control to the keys from MinKey to MaxKey.
  void FitToRange();
  void Refit();

  void Loaded() override;
  void Resize() override;
  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  // Its own gutter (horizontal keyboards): the key colour, the middle note's column, the
  // layer's end labels and the octave labels, the gutter beside the layer faded; then the keys.
  void Paint() override;

 private:
  void PaintGutter(TDIB& dib);
  uint32_t fWhiteColor = 14341071;
  TKbDIBmpList_Vector* fList;
};

}  // namespace kw
