/*
 * Drives an 8 by 4 pad grid with nine touch faders, eight buttons and eight mode buttons on top of
 * the OhmRGB device class. HandleMessage renumbers incoming notes and controllers, then launches
 * from pads, switches modes or applies controller links. Pad, button and mode colours collect in
 * Picture under PictureLock; RefreshFeedback copies it, applies the beat phase and sends the whole
 * surface as one message when something differs. Fader positions and beat LEDs bypass the picture
 * and go out directly.
 */
#include "midi/MIDIDevice_Base.h"

#include <algorithm>
#include <cmath>

#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"

namespace kw {

namespace {

// The LED position of each picture byte the message carries.
constexpr uint8_t kBasePositions[64] = {24, 25, 26, 27, 28, 29, 30, 31, 16, 17, 18, 19, 20, 21, 22, 23,
                                        8,  9,  10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7,
                                        32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                        48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
// The mode buttons (notes 18..25) and their two LEDs: off, on, and a third state (overview
// latched by navigating, mode 6 used).
struct TBaseModeLed {
  uint8_t Mode;
  // Colours for the left and right LED of the button in each state.
  uint8_t Off[2], On[2], Third[2];
};
constexpr TBaseModeLed kBaseModeLeds[8] = {
    {0, {0x24, 0x24}, {0x36, 0x36}, {0x00, 0x00}}, {3, {0x00, 0x1B}, {0x1B, 0x00}, {0x1B, 0x00}},
    {2, {0x00, 0x1B}, {0x1B, 0x00}, {0x1B, 0x00}}, {1, {0x00, 0x00}, {0x1B, 0x1B}, {0x1B, 0x1B}},
    {4, {0x12, 0x00}, {0x00, 0x12}, {0x00, 0x12}}, {5, {0x12, 0x12}, {0x00, 0x00}, {0x00, 0x00}},
    {7, {0x00, 0x2D}, {0x2D, 0x00}, {0x2D, 0x00}}, {6, {0x09, 0x09}, {0x1B, 0x1B}, {0x3F, 0x3F}}};
constexpr uint8_t kBaseBeat[2][3] = {{0x18, 0x00, 0x18}, {0x18, 0x18, 0x00}};  // CC 34, CC 35

}  // namespace

TMIDIInDevice_Base::TMIDIInDevice_Base() : TMIDIInDevice_OhmRGB(8, 4) {
  PageText = "Hardware specific/Livid Base/Page";
  VelocityLaunch = true;
}

void TMIDIInDevice_Base::OutputLinked() {
  BeginLink();
  if (OutDevice) {
    OutDevice->SendShortMsg(0x407ABF);
    OutDevice->SendShortMsg(0x1822B0);
    OutDevice->SendShortMsg(0x1823B0);
  }
  // While this is set, the two drawing calls fill the picture without requesting refreshes. The
  // refresh thread starts once the picture holds the modes and buttons.
  Linking = true;
  DrawModeLeds();
  SendControls(-1);
  Linking = false;
  StartRefreshThread();
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_Base::RefreshDirty(int32_t flags) {
  TMIDIInDevice_OhmRGB::RefreshDirty(flags);
  if (flags & 0x10) SendControls(-1);
}

void TMIDIInDevice_Base::OnTick(int32_t phase) {
  // The phase indexes the three-entry beat rows below, so it must stay within 0..2.
  phase = std::clamp(phase, 0, 2);
  Phase = phase;
  RequestRefresh();
  if (!OutDevice) return;
  OutDevice->SendCached(0x22B0u | uint32_t(kBaseBeat[0][phase]) << 16, 126);
  OutDevice->SendCached(0x23B0u | uint32_t(kBaseBeat[1][phase]) << 16, 127);
}

void TMIDIInDevice_Base::HandleMessage(TControllerMsg& msg) {
  if (msg.Status == 0x80 || msg.Status == 0x90) {
    // A note-off is treated as velocity 0, so both forms of release take the same path.
    const int32_t velocity = msg.Status == 0x80 ? 0 : msg.Data2;
    const int32_t n = msg.Data1;
    if (n >= 36 && n <= 67) {
      const int32_t u = n - 36;
      // Remembers the pad for pressure messages; a release does not change it.
      if (velocity > 0) LastPad = n;
      // Notes count up from the bottom row: 36 is row 3, column 0, and 67 is row 0, column 7.
      HandlePad(msg, 3 - u / 8, u % 8, velocity);
      msg.Result = 1;
      return;
    }
    if (n >= 1 && n <= 17) {
      // Fader touches are numbers 17..25, buttons 9..16.
      const bool touch = n <= 9;
      msg.Data1 = touch ? n + 16 : n - 1;
      msg.Value = velocity;
      msg.Norm = touch ? static_cast<int32_t>(std::lround(velocity * 65536.0 / 127)) : velocity * 1024;
      if (touch) Touched[static_cast<size_t>(n - 1)] = velocity > 0;
      ApplyControllerLinks(msg);
      // Redraws the control at once; for a fader this also sends the mode that depends on Touched.
      SendControls(n - 1);
      return;
    }
    if (n >= 18 && n <= 25 && (msg.Flags & cmCommands)) {
      // Must list the modes in the same order as kBaseModeLeds, or a button would light another
      // button's LEDs.
      static constexpr int32_t kBaseModeOfNote[8] = {0, 3, 2, 1, 4, 5, 7, 6};
      ModeButton(msg, kBaseModeOfNote[n - 18], velocity > 0);
      return;
    }
  } else if (msg.Status == 0xB0 && msg.Data1 >= 1 && msg.Data1 <= 9) {
    // Faders become numbers 0..8, the same numbers SendControls uses to look up their linked
    // values.
    msg.Data1 -= 1;
    msg.Value = msg.Data2;
    msg.Norm = static_cast<int32_t>(std::lround(msg.Data2 * 65536.0 / 127));
    ApplyControllerLinks(msg);
    SendControls(msg.Data1);
    return;
  } else if (msg.Status == 0xB0 && msg.Data1 >= 36 && msg.Data1 <= 67) {
    // Pressure from pads other than the last one pressed is dropped.
    if (msg.Data1 == LastPad) HandlePressure(msg);
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

// The last pressed pad's pressure: in clip views the pad's own number on channel 16, in page
// views the page's number on channel 15.
void TMIDIInDevice_Base::HandlePressure(TControllerMsg& msg) {
  const int32_t u = msg.Data1 - 36, row = 3 - u / 8, column = u % 8;
  const bool page = PageOfView(View) != nullptr;
  msg.Channel = page ? 14 : 15;
  // The key contains the channel, so it has to be rebuilt after the channel changes and before the
  // links are applied.
  msg.PortKey = PortKey(Port, msg.Channel);
  // With a track offset of 4, controller 45 is row 2, column 1 and becomes 8 * 6 + 1 = 49.
  msg.Data1 = page ? -2 - View : 8 * (TrackOffset + row) + column;
  msg.Value = msg.Data2;
  msg.Norm = static_cast<int32_t>(std::lround(msg.Data2 * 65536.0 / 127));
  ApplyControllerLinks(msg);
}

// A negative number sends all 17 controls: 0..8 are the faders, 9..16 the buttons. A negative
// linked value selects a separate look for the control.
void TMIDIInDevice_Base::SendControls(int32_t number) {
  for (int32_t n = 0; n <= 16; ++n) {
    if (number >= 0 && n != number) continue;
    const double v = LinkedValueOfKey((PortKey(Port, 0) << 16) + n, false);
    if (n <= 8) {
      if (!OutDevice) continue;
      const uint32_t position = v < 0 ? 0 : static_cast<uint32_t>(std::lround(127 * std::min(v, 1.0)));
      const uint32_t mode = v < 0 ? 16 : Touched[static_cast<size_t>(n)] ? 8 : 12;
      OutDevice->SendCached(0xB0u | uint32_t(1 + n) << 8 | position << 16, static_cast<size_t>(n));
      OutDevice->SendCached(0xBFu | uint32_t(10 + n) << 8 | mode << 16, static_cast<size_t>(9 + n));
    } else {
      // Control LEDs 48..63: two per button.
      const uint8_t first = v < 0 ? 0x00 : v > 0 ? 0x12 : 0x00;
      const uint8_t second = v < 0 ? 0x24 : v > 0 ? 0x00 : 0x1B;
      {
        // The refresh copies Picture under the same lock, so it cannot pick up a half-written
        // pair.
        std::lock_guard<std::mutex> lock(PictureLock);
        Picture[static_cast<size_t>(48 + 2 * (n - 9))] = first;
        Picture[static_cast<size_t>(49 + 2 * (n - 9))] = second;
      }
    }
  }
  // Faders have already been sent directly, so a call for a single fader needs no refresh.
  if (!Linking && (number < 0 || number > 8)) RequestRefresh();
}

void TMIDIInDevice_Base::DrawModeLeds() {
  CycleColours = Modes[8] != 0;
  {
    std::lock_guard<std::mutex> lock(PictureLock);
    for (int32_t k = 0; k < 8; ++k) {
      const TBaseModeLed& led = kBaseModeLeds[k];
      const uint8_t m = Modes[led.Mode];
      // The third colours appear when mode 0 is latched or when a mode holds 2; other latched
      // modes look the same as held ones.
      const uint8_t* colours = m == 0 ? led.Off : (m == kLatched && led.Mode == 0) || m == 2 ? led.Third : led.On;
      // Mode LEDs fill picture slots 32..47, just below the button LEDs: the fourth button has
      // slots 38 and 39.
      Picture[static_cast<size_t>(32 + 2 * k)] = colours[0];
      Picture[static_cast<size_t>(33 + 2 * k)] = colours[1];
    }
  }
  if (!Linking) RequestRefresh();
}

void TMIDIInDevice_Base::RefreshFeedback() {
  if (!OutDevice) return;
  TPicture picture;
  {
    std::lock_guard<std::mutex> lock(PictureLock);
    // Working on a copy keeps the lock short and lets other code draw while the message is built
    // and sent.
    picture = Picture;
  }
  const int32_t phase = Phase.load();
  const bool cycle = CycleColours.load();
  TPicture colours{};
  for (int32_t k = 0; k < 64; ++k) colours[static_cast<size_t>(k)] = PhaseColour(picture[kBasePositions[k]], phase, cycle);
  // Compared after the phase is applied, so a beat that changes no visible colour sends nothing.
  if (colours == LastSent) return;
  LastSent = colours;
  std::vector<uint8_t> sysEx = {0xF0, 0x00, 0x01, 0x61, 0x0C, 0x04};
  // Two LEDs share a byte, three bits each: colours 3 and 5 give 3 + 40 = 43. Colours must stay
  // within 0..7, or they would spill into their neighbour or past the seven bits a SysEx data byte
  // allows.
  for (int32_t k = 0; k < 32; ++k)
    sysEx.push_back(static_cast<uint8_t>(colours[static_cast<size_t>(2 * k)] | colours[static_cast<size_t>(2 * k + 1)] << 3));
  sysEx.push_back(0xF7);
  OutDevice->SendSysExLen(sysEx.data(), sysEx.size());
}

}  // namespace kw
