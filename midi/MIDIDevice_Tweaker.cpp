/*
 * Runs a grid of four rows of eight pads with mode buttons, arrows, a jog wheel and knobs, on top
 * of the modes and view of the OhmRGB device. Incoming messages are split by channel and number
 * into pads, buttons and linked controls. Outgoing lights are drawn from shared state:
 * RefreshFeedback translates the picture into pad velocities, DrawModeLeds shows the Modes array
 * and SendRings reads back the linked values. Each light uses its own note or controller number as
 * cache slot, so pads 0..31, mode LEDs 33..40 and rings 57..68 never collide.
 */
#include "midi/MIDIDevice_Tweaker.h"

#include <algorithm>
#include <cmath>

#include "engine/GlobalTransport.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// The pads' note-on velocity of a 3-bit colour.
constexpr uint8_t kTweakerPadVelocity[8] = {0x00, 0x07, 0x03, 0x0F, 0x1F, 0x7E, 0x3F, 0x7F};

// The mode buttons: note, mode, colours off, on, latched.
struct TTweakerModeLed {
  uint8_t Note, Mode, Off, On, Latched;
};
constexpr TTweakerModeLed kTweakerModeLeds[7] = {{40, 0, 0x00, 0x7F, 0x7F}, {34, 2, 0x00, 0x03, 0x0F},
                                                 {33, 3, 0x00, 0x03, 0x0F}, {38, 4, 0x3F, 0x1F, 0x1F},
                                                 {37, 5, 0x00, 0x3F, 0x3F}, {35, 6, 0x00, 0x07, 0x0D},
                                                 {36, 7, 0x00, 0x7F, 0x7F}};

// Performance mode drives the playlist in song mode only.
bool TweakerPerformanceActive() { return PerformanceMode && SongMode == 1; }

}  // namespace

TMIDIInDevice_Tweaker::TMIDIInDevice_Tweaker() : TMIDIInDevice_OhmRGB(8, 4) {
  PageText = "Hardware specific/Electrix Tweaker/Page";
  PulseControllers = false;
}

void TMIDIInDevice_Tweaker::OutputLinked() {
  BeginLink();
  // Mode 4's LED is lit when off: set and cleared, it goes out.
  Modes[4] = 1;
  DrawModeLeds();
  Modes[4] = 0;
  DrawModeLeds();
  StartRefreshThread();
  // The whole playlist is reported as changed, because a newly linked surface has shown none of it
  // yet.
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_Tweaker::RefreshDirty(int32_t flags) {
  TMIDIInDevice_OhmRGB::RefreshDirty(flags);
  if (flags & 0x10) SendRings(-1);
}

void TMIDIInDevice_Tweaker::HandleMessage(TControllerMsg& msg) {
  const bool pressed = msg.Data2 > 0;
  if (msg.Status == 0x90 && msg.Channel == 0) {
    if (msg.Data1 < 32) {
      // Eight notes make a row, so note 19 is row 2, column 3. The pad's velocity is flattened to
      // 127 or 0.
      HandlePad(msg, msg.Data1 / 8, msg.Data1 % 8, pressed ? 127 : 0);
      msg.Result = 1;
    } else if (msg.Data1 >= 63 && msg.Data1 <= 70) {
      TMIDIInDevice::HandleMessage(msg);
    } else if (msg.Flags & cmCommands) {
      HandleTweakerButton(msg, msg.Data1, pressed);
    }
    return;
  }
  if (msg.Status == 0x90 && msg.Channel == 1) {
    if (msg.Data1 >= 63 && msg.Data1 <= 68) {
      // These notes carry a knob's position in their velocity: 64 becomes 33026 of 65536.
      msg.Value = msg.Data2;
      msg.Norm = static_cast<int32_t>(std::lround(msg.Data2 * 65536.0 / 127));
      ApplyControllerLinks(msg);
      // Sent after the links have run, so the ring shows the value they now hold.
      SendRings(msg.Data1);
    }
    return;
  }
  if (msg.Status == 0xB0 && msg.Data1 >= 56 && msg.Data1 <= 62) {
    // A value of 1 is a step forward, whatever else arrives a step back.
    const int32_t step = msg.Data2 == 1 ? 1 : -1;
    if (msg.Data1 == 56) {
      msg.Result = 1;
      // Outside performance mode the wheel sends its step to command 0. Inside it shifts the shown
      // tracks, or the view while Modes[8] is set.
      if (!TweakerPerformanceActive()) ProcessGlobalTransport(0, step, msg.Flags, 15);
      else if (Modes[8]) SetView(TrackOffset, View + step);
      else SetView(TrackOffset + step, View);
      return;
    }
    msg.ValueMode = 1;
    msg.Value = msg.Norm = step;
    ApplyControllerLinks(msg);
    SendRings(msg.Data1);
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

void TMIDIInDevice_Tweaker::HandleTweakerButton(TControllerMsg& msg, int32_t note, bool pressed) {
  // Indexed by note - 33; -1 marks the notes that are no mode buttons.
  static constexpr int32_t kModeOfNote[9] = {3, 2, 6, 7, 5, 4, -1, 0, -1};  // notes 33..41
  msg.Result = 1;
  if (note >= 33 && note <= 40 && kModeOfNote[note - 33] >= 0) {
    ModeButton(msg, kModeOfNote[note - 33], pressed);
    return;
  }
  // Note 40 was taken as a mode button above, which leaves 39 and 41 for the tracks and 42 and 43
  // for the view.
  if (note >= 39 && note <= 43) {
    // With Modes[0] set the steps are larger, four tracks or eight slots, so they repeat more
    // slowly.
    const int32_t repeatMs = Modes[0] ? 500 : 150;
    StartRepeat(msg, repeatMs, repeatMs);
    if (pressed) {
      const int32_t direction = note == 39 || note == 42 ? -1 : 1;
      if (note == 39 || note == 41) {
        SetView(TrackOffset + direction * (Modes[0] ? 4 : 1), View);
      } else {
        const int32_t step = Modes[0] && View >= 0 ? 8 : 1;
        // A large step back stops at 0 first: with step 8, view 5 goes to 0 and the next press to
        // -1. Below 0 the view moves by one in both directions, so going forward also passes
        // through 0.
        const int32_t view = direction < 0 ? (View > 0 ? std::max(View - step, 0) : View - 1)
                                           : (View < 0 ? View + 1 : View + step);
        SetView(TrackOffset, view);
      }
    }
    SetModifier(note - 38, pressed);
    EchoMsg(msg);
    return;
  }
  if (note == 44) {
    // The raw velocity is stored, so a press counts as on and the release, with 0, as off.
    Modes[8] = static_cast<uint8_t>(msg.Data2);
    CycleColours = Modes[8] != 0;
    if (!TweakerPerformanceActive()) ProcessGlobalTransport(80, msg.Data2, msg.Flags, 15);
    return;
  }
  // Takes back the 1 set at the top, since no button matched.
  msg.Result = 0;
}

void TMIDIInDevice_Tweaker::SendRings(int32_t number) {
  if (!OutDevice) return;
  for (int32_t n = 57; n <= 68; ++n) {
    if (number >= 0 && n != number) continue;
    // A negative result is shown as 0. A value of 0.5 becomes 64, and values above 1 stop at 127.
    const double v = std::max(LinkedValueOfKey((PortKey(Port, 1) << 16) + n, false), 0.0);
    const auto value = static_cast<uint32_t>(std::lround(127 * std::min(v, 1.0)));
    // Numbers 57..62 are answered as controllers and 63..68 as notes on channel 1, the same forms
    // in which the controls send them.
    OutDevice->SendCached((n <= 62 ? 0xB0u : 0x91u) | uint32_t(n) << 8 | value << 16, static_cast<size_t>(n));
  }
}

void TMIDIInDevice_Tweaker::DrawModeLeds() {
  CycleColours = Modes[8] != 0;
  if (!OutDevice) return;
  for (const TTweakerModeLed& led : kTweakerModeLeds) {
    const uint8_t m = Modes[led.Mode];
    // A mode above 1 shows the latched colour.
    const uint8_t colour = m == 0 ? led.Off : m == 1 ? led.On : led.Latched;
    OutDevice->SendCached(0x90u | uint32_t(led.Note) << 8 | uint32_t(colour) << 16, led.Note);
  }
}

void TMIDIInDevice_Tweaker::RefreshFeedback() {
  if (!OutDevice) return;
  TPicture picture;
  {
    // The lock covers only the copy, so sending to the port doesn't hold up whoever draws the
    // picture.
    std::lock_guard<std::mutex> lock(PictureLock);
    picture = Picture;
  }
  const int32_t phase = Phase.load();
  const bool cycle = CycleColours.load();
  // Pad i is note i; the output's cache sends only the pads that changed.
  for (uint32_t i = 0; i < 32; ++i) {
    const uint8_t c = PhaseColour(picture[i], phase, cycle);
    OutDevice->SendCached(0x90u | i << 8 | uint32_t(kTweakerPadVelocity[c]) << 16, i);
  }
}

}  // namespace kw
