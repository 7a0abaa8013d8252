// The audio settings the output drivers read. The Settings dialog fills these in from its
// controls (the buffer length, the stream format and pacing, the multi-channel modes, the
// position tracking method, the scope); until it exists they keep their defaults.
#pragma once

#include <cstdint>

namespace kw {

struct TOutputSettings {
  bool AudioEnabled = true;     // outputs may open at all
  int32_t BufferFrames = 1024;  // the requested stream buffer length
  bool DSPolling = false;       // poll the play cursor instead of waiting for notifications
  bool DSHardware = false;      // the device may place the buffer itself (no effect here)
  bool DSFloat = false;         // 32-bit float stream, else 16-bit
  int32_t BufLOfsSlider = 0;    // notification offset, 0..100 % of the buffer
  int32_t PBTrackingMode = 0;   // the playback tracking method's index
  bool ASIOMixInBufferSwitch = false;
  bool ASIOTripleBufferSetting = false;
  int32_t ScopeMode = 0;        // 2: spectrum, else waveform
  int32_t ScopeZoom = 0;
  int32_t ScopeTimeFrames = 0;  // frames of the scope's time setting
  int32_t ScopeWidth = 0, ScopeHeight = 0;
  int32_t ScopeFrameNeed = 0;   // frames the spectrum analysis needs
  bool ScopeOn = false;         // meters and scope fed
};
extern TOutputSettings OutputSettings;

}  // namespace kw
