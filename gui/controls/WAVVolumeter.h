// The peak meter of one or two channels. It does no analysis and no ballistics: the owner
// writes the input levels (already decayed) and calls UpdateLevels; the meter turns them into
// bar lengths and paints each bar from a three-cell strip (unlit, lit, lit while clipping)
// with a soft edge and a sub-pixel peak-hold marker.
#pragma once

#include <cstdint>

#include "gui/base/DIBmpList.h"
#include "gui/base/QuickControl.h"
#include "gui/controls/Wheel.h"

namespace kw {

using TWAVVolumeterOptions = uint8_t;
constexpr TWAVVolumeterOptions wvFullImage = 1u << 0;

class TWAVVolumeter : public TQuickGraphicControl {
 public:
  explicit TWAVVolumeter(TComponent* owner);

  int32_t Max() const { return fMax; }
  void SetMax(int32_t value);
  TTrackBarOrientation Orientation() const { return fOrientation; }
  void SetOrientation(TTrackBarOrientation orientation);
  float BarLengths[2] = {};
  // Peak-hold positions in pixels, written by the owner.
  float HoldPositions[2] = {};
  int32_t HoldCounters[2] = {};
  int32_t ClipCounters[2] = {};
  int32_t DecaySpeed = 3276;
  int32_t HoldDuration = 0;
  int32_t ClipDuration = 0;
  TDIBmpList* BmpList = nullptr;  // not owned
  TWAVVolumeterOptions Options = 0;
  bool Stereo = true;
  uint8_t Snap = 3;
  float InputLevels[2] = {};
  float SecondLevels[2] = {};

  int32_t BarLength() const { return fBarLength; }
  float LevelToPixels(float level) const;
  void UpdateLevels();
  void SetClipState(int32_t channel, bool on);
  void ResetMeter();
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;

 private:
  int32_t fMax = 32767;
  int32_t fBarLength = 0;
  float fPixelScale = 0;
  TTrackBarOrientation fOrientation = TTrackBarOrientation::trHorizontal;
  bool fMarked = false;
  void Recompute();
  void FlushMark();
};

// Draws the meter's strip: unlit cell 0 in the background, lit cells 1 and 2 as gradients
// from start over middle to end with a highlight line, the clip cell brighter. Colours have
// red in the low byte.
void BuildMeterStrip(TWAVVolumeter& meter, TColor background, TColor startColour, TColor middleColour,
                     TColor endColour, int32_t margin);

}  // namespace kw
