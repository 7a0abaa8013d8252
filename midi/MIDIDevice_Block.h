// The Block's pad grid: eight tracks of eight clip slots whose pads are off, on or blinking,
// lit by one short system exclusive message of bit groups. It has no refresh thread: every
// change goes out at once on the thread that made it. A bar pulse runs on two controllers.
#pragma once

#include <cstdint>

#include "midi/MIDIDevice_OhmRGB.h"

namespace kw {

constexpr int32_t kBlockType = 29;

class TMIDIInDevice_Block : public TMIDIInDevice_OhmRGB {
 public:
  TMIDIInDevice_Block();

  void HandleMessage(TControllerMsg& msg) override;
  void RefreshFeedback() override;
  void OutputLinked() override;
  void AfterRefresh() override;
  int32_t LaunchFlags(bool release) const override;

  // The bar pulse of a fraction of the bar played: 127 at its start, 1 at its end.
  static double BarPulse(double fraction);

 protected:
  void DrawModeLeds() override;
  uint8_t ClipColour(int32_t track, int32_t slot) const override;

 private:
  void HandleBlockButton(TControllerMsg& msg, int32_t note, bool pressed);
};

}  // namespace kw
