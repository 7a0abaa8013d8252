/*
 * Shows a 4 x 4 window of live blocks on sixteen pads and turns pad, bank, transport and knob
 * messages into launches, view changes and link changes. OnTracksChanged builds Leds, and
 * RefreshFeedback sends them with the blink applied. The blink phase comes from OnTick, or from
 * AfterRefresh while stopped. LedLock guards both Leds and BlinkPhase.
 */
#include "midi/MIDIDevice_Orbit.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "engine/GlobalTransport.h"
#include "midi/MIDIOutDevice.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"

namespace kw {

// Keeps the clip's hue and lightness and lets the state set the saturation; states above 3 count
// as 3.
uint8_t TMIDIInDevice_Orbit::PadColour(uint32_t colour, int32_t state) {
  if (state <= 0) return 0;
  float hue = 0, lightness = 0, saturation = 0;
  ColorToHSL(colour, hue, lightness, saturation);
  static constexpr float kSaturations[4] = {0, 0.3f, 0.4f, 0.6f};
  float r = 0, g = 0, b = 0;
  HSLToRGB(r, g, b, hue, lightness, kSaturations[std::min(state, 3)]);
  // Keeps the two highest bits of the 8-bit value: 0.5 becomes 128 and then 2.
  auto top2 = [](float c) { return uint8_t(std::clamp<long>(std::lround(c * 255), 0, 255) >> 6); };
  return uint8_t(top2(r) << 4 | top2(g) << 2 | top2(b)) | (state == 2 ? 0x80 : 0);
}

void TMIDIInDevice_Orbit::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  {
    std::lock_guard<std::mutex> lock(LedLock);
    Leds.fill(0);
  }
  StartRefreshThread();
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_Orbit::OutputUnlinked() {
  // Stopped first, so no pass uses the output while it is being unlinked.
  StopRefreshThread();
  {
    std::lock_guard<std::mutex> lock(LedLock);
    Leds.fill(0);
  }
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_Orbit::RefreshFeedback() {
  std::array<uint8_t, 16> leds;
  int32_t phase;
  {
    std::lock_guard<std::mutex> lock(LedLock);
    leds = Leds;
    phase = BlinkPhase;
  }
  if (!OutDevice) return;
  for (int32_t i = 0; i < 16; ++i) {
    const uint8_t led = leds[static_cast<size_t>(i)];
    // Phase 0 darkens a blinking pad; otherwise the six colour bits are the velocity.
    const uint32_t velocity = (led & 0x80) && phase <= 0 ? 0 : led & 0x3F;
    // Rows count down from the top: pad 0 is note 48, pad 4 is 44, pad 15 is 39.
    const uint32_t note = uint32_t(48 - 4 * (i / 4) + i % 4);
    OutDevice->SendCached(0x90u | note << 8 | velocity << 16, size_t(i));
  }
}

void TMIDIInDevice_Orbit::OnTick(int32_t phase) {
  {
    std::lock_guard<std::mutex> lock(LedLock);
    BlinkPhase = phase;
  }
  RequestRefresh();
}

void TMIDIInDevice_Orbit::AfterRefresh() {
  if (PlayState != 0 || !StoppedBlink.Pass()) return;
  {
    std::lock_guard<std::mutex> lock(LedLock);
    BlinkPhase = StoppedBlink.Phase();
  }
  RequestRefresh();
}

// Ignores the range and rebuilds all sixteen in a local array, so the lock covers only the copy.
void TMIDIInDevice_Orbit::OnTracksChanged(int32_t, int32_t) {
  std::array<uint8_t, 16> leds{};
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t track = TrackOffset + i / 4 + 1, block = View + i % 4;
    const int32_t state = LiveBlockState(track, block);
    if (state > 0) leds[static_cast<size_t>(i)] = PadColour(uint32_t(LiveBlockValue(track, block)), state);
  }
  {
    std::lock_guard<std::mutex> lock(LedLock);
    Leds = leds;
  }
  RequestRefresh();
}

void TMIDIInDevice_Orbit::HandleMessage(TControllerMsg& msg) {
  const bool note = msg.Status == 0x80 || msg.Status == 0x90;
  const int32_t velocity = msg.Status == 0x90 ? msg.Data2 : 0;
  if (note && msg.Channel == 0 && msg.Data1 >= 36 && msg.Data1 <= 51) {
    // Note 36 is the bottom left pad, so a / 4 is turned round: it launches on the window's fourth
    // track, matching the LED order.
    const int32_t a = msg.Data1 - 36;
    if (msg.Flags & cmWindows)
      ModelHooks().TriggerLiveClip(TrackOffset + (3 - a / 4) + 1, View + a % 4, velocity > 0 ? 3 : 35, -1);
    msg.Result = 1;
    return;
  }
  if (msg.Channel == 7 && (note || msg.Status == 0xB0)) {
    // Notes give 2 or 0 for press and release, controllers a step of 1 or -1.
    const int32_t value = note ? (velocity > 0 ? 2 : 0) : (msg.Data2 == 1 ? 1 : -1);
    ProcessGlobalTransport(uint32_t(msg.Data1), value, msg.Flags, gtAllTargets);
    msg.Result = 1;
    return;
  }
  if (msg.Channel == 15 && note && (msg.Data1 == 3 || msg.Data1 == 4)) {
    msg.Data1 = 125 + msg.Data1;  // controllers 128 and 129 for the links
    msg.Value = velocity;
    msg.Norm = static_cast<int32_t>(std::lround(velocity * 65536.0 / 127));
    ApplyControllerLinks(msg);
    return;
  }
  if (msg.Channel == 15 && msg.Status == 0xB0 && msg.Data1 == 1) {
    // Banks 1..4: two track rows of blocks 0..3 and 4..7.
    const int32_t v = msg.Data2;
    // Bank 2 gives offset 0 and block 4, bank 3 offset 4 and block 0.
    SetView(2 * ((v - 1) & ~1), (v & 1) ? 0 : 4);
    ShowHighlight(TRect{View, TrackOffset + 1, View + 4, TrackOffset + 5}, 350);
    msg.Result = 1;
    return;
  }
  if (msg.Channel == 1 && msg.Status == 0xB0) {
    ApplyIncrement(*this, msg, msg.Data2 == 1 ? 1 : -1, 1.0f / 72);
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

}  // namespace kw
