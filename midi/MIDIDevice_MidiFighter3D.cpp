/*
 * Turns a four-by-four pad controller with a motion sensor into a launcher for playlist clips and
 * a source of linkable controller values. HandleMessage sorts the input: pads go to the inherited
 * HandlePad, buttons switch modes and pages, and tilt and pressure go to the links. The last pad
 * pressed is remembered there, because HandleTilt and HandlePressure can address its track. In the
 * other direction, clip states and the overview become picture bytes with a colour in the low five
 * bits and an animation in the top three, which RefreshFeedback sends as notes.
 */
#include "midi/MIDIDevice_MidiFighter3D.h"

#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "core/HintBar.h"
#include "midi/MIDIOutDevice.h"
#include "song/PLTrackInfo.h"

namespace kw {

namespace {

// The animation note's value by the byte's top three bits and the blink phase.
constexpr uint8_t kFighterAnimations[8][3] = {{0x00, 0x00, 0x00}, {0x31, 0x31, 0x31}, {0x29, 0x29, 0x29},
                                              {0x14, 0x14, 0x14}, {0x13, 0x1D, 0x16}, {0x14, 0x16, 0x16},
                                              {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}};
// The first index tells whether the block meets the clip view, the second is its state; the values
// are picture bytes.
constexpr uint8_t kFighterOverview[2][3] = {{0x00, 0x0E, 0x04}, {0x74, 0x4C, 0x46}};
constexpr uint8_t kFighterPageColumn[3] = {0x00, 0x00, 0x00};  // it has no page column
constexpr int32_t kFighterPadChannel = 2;
constexpr int32_t kFighterButtonChannel = 3;

}  // namespace

TMIDIInDevice_MidiFighter3D::TMIDIInDevice_MidiFighter3D() : TMIDIInDevice_OhmRGB(4, 4) {
  PageText = "Hardware specific/DJ TechTools Midi Fighter 3D/Page";
  InitDefaultLaunchMap(DefaultMap, 15, 2, 68, 4, 4);
  // Replaces the numbers with 16 per row plus the column: pad 5 gets 17, and the last pad 51.
  for (int32_t i = 0; i < 16; ++i) DefaultMap[static_cast<size_t>(i)].Number = static_cast<int8_t>(i / 4 * 16 + i % 4);
  FirstPageView = -1;
  OverviewColours = kFighterOverview;
  PageColumnColours = kFighterPageColumn;
  PulseControllers = false;
}

void TMIDIInDevice_MidiFighter3D::OutputLinked() {
  BeginLink();
  DrawModeLeds();
  StartRefreshThread();
  OnTracksChanged(1, kLastPlaylistTrack);
}

// Hues 0..8 use the even colours 2..18, while state 2 has colour 20 whatever the hue. States 1 and
// 3 differ in animation alone: hue 4 gives 10 or 170, which is 5 * 32 + 10.
uint8_t TMIDIInDevice_MidiFighter3D::ClipByte(int32_t state, int32_t hue, int32_t press) {
  switch (state) {
    case 1: return static_cast<uint8_t>(2 * hue + 2);
    case 2: return press == 1 || press == 2 ? 84 : 148;
    case 3: return static_cast<uint8_t>(2 * hue + 162);
    default: return 0;
  }
}

uint8_t TMIDIInDevice_MidiFighter3D::ClipColour(int32_t track, int32_t slot) const {
  const int32_t state = std::clamp(LiveBlockState(track, slot), 0, 3);
  if (state == 0) return 0;
  float hue, lightness, saturation;
  ColorToHSL(static_cast<TPackedColor>(LiveBlockValue(track, slot)), hue, lightness, saturation);
  // Hue is a circle, so the remainder joins its ends: 0.97 * 9 rounds to 9 and becomes 0.
  const int32_t h = static_cast<int32_t>(std::lround(hue * 9)) % 9;
  return ClipByte(state, h, PlaylistTrackTable[track].Press);
}

void TMIDIInDevice_MidiFighter3D::DrawOverview() {
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      // A pad stands for four tracks by four columns: row 1, column 1 covers tracks 5..8 and
      // columns 4..7.
      const int32_t top = 4 * r + 1, left = 4 * c;
      const int32_t state = std::clamp(LiveRangeState(left, top, left + 3, top + 3), 0, 2);
      // Partial overlap is enough. With TrackOffset 2 and View 4 the view shows tracks 3..6 and
      // columns 4..7, so pads 1 and 5 count as inside. A negative View is a page and meets no
      // block.
      const bool inside = View >= 0 && top <= TrackOffset + 4 && TrackOffset + 1 <= top + 3 && left <= View + 3 &&
                          View <= left + 3;
      Picture[static_cast<size_t>(4 * r + c)] = OverviewColours[inside][state];
    }
}

void TMIDIInDevice_MidiFighter3D::OverviewPress(int32_t row, int32_t column) { SetView(4 * row, 4 * column); }

void TMIDIInDevice_MidiFighter3D::DrawModeLeds() {
  CycleColours = Modes[8] != 0;
  if (!OutDevice) return;
  const std::pair<int32_t, int32_t> leds[4] = {{3, 0}, {1, 3}, {2, 4}, {0, 6}};  // note, mode
  // Slots 64..67 stay clear of 0..31, which RefreshFeedback uses for the pads.
  for (auto [note, mode] : leds)
    OutDevice->SendCached(0x93u | uint32_t(note) << 8 | uint32_t(Modes[static_cast<size_t>(mode)] ? 1 : 0) << 16,
                          static_cast<size_t>(note + 64));
}

void TMIDIInDevice_MidiFighter3D::HandleMessage(TControllerMsg& msg) {
  if (msg.Status == 0x80 || msg.Status == 0x90) {
    const int32_t velocity = msg.Status == 0x80 ? 0 : msg.Data2;
    if (msg.Channel == kFighterPadChannel && msg.Data1 >= 36 && msg.Data1 <= 51) {
      // Notes rise from the bottom row while rows count from the top: 36 is row 3, column 0, and
      // 48 is row 0, column 0.
      const int32_t u = msg.Data1 - 36, row = 3 - u / 4, column = u % 4;
      if (velocity > 0) {
        LastPad = msg.Data1;
        LastPadTrack = TrackOffset + row + 1;
        // 1000 lies outside the pressure range of 0..254 and tells HandlePressure that it has no
        // earlier value.
        LastTilt = 1000;
      } else if (msg.Data1 == LastPad) {
        LastPad = -1;
      }
      HandlePad(msg, row, column, velocity);
      msg.Result = 1;
      return;
    }
    if (msg.Channel == kFighterButtonChannel) {
      if (msg.Flags & cmCommands) HandleFighterButton(msg, msg.Data1, velocity > 0);
      return;
    }
  } else if (msg.Status == 0xB0 && msg.Data1 <= 3) {
    HandleTilt(msg);
    return;
  } else if (msg.Status == 0xB0 && msg.Data1 >= 36 && msg.Data1 <= 51) {
    // Pressure from other pads is dropped, since there is one reference value, that of the last
    // pad.
    if (msg.Data1 == LastPad) HandlePressure(msg);
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

void TMIDIInDevice_MidiFighter3D::HandleFighterButton(TControllerMsg& msg, int32_t note, bool pressed) {
  msg.Result = 1;
  TLaunchMap* page = PageOfView(View);
  switch (note) {
    case 0:
      if (page) {
        if (pressed) ReleaseHeldItems(msg, *page);
      } else {
        ModeButton(msg, 6, pressed);
      }
      break;
    case 1: ModeButton(msg, 3, pressed); break;
    case 2: ModeButton(msg, 4, pressed); break;
    case 3: ModeButton(msg, 0, pressed); break;
    case 24: ModeButton(msg, 2, pressed); break;
    case 25: ModeButton(msg, 7, pressed); break;
    case 20: case 21: case 22:
      if (pressed) {
        // A page shown again returns to the clip view it was entered from.
        const int32_t view = -1 - (22 - note);
        // Notes 20, 21 and 22 give the views -3, -2 and -1.
        if (View == view) {
          SetView(TrackOffset, LastClipView);
        } else {
          // Going from one page to another keeps the clip view stored earlier.
          if (View >= 0) LastClipView = View;
          SetView(TrackOffset, view);
        }
      } else if (Modes[0]) {
        Modes[0] = 0;
        DrawModeLeds();
        OnTracksChanged(1, kLastPlaylistTrack);
      }
      break;
    case 23:
      if (pressed) Modes[8] = Modes[8] ? 0 : 1;
      DrawModeLeds();
      ShowHintBarText(std::string("Poly tilting mode: ") + (Modes[8] ? "on" : "off"));
      break;
    default: msg.Result = 0; break;
  }
}

// The motion sensor: each axis is two controllers, each half of its travel.
void TMIDIInDevice_MidiFighter3D::HandleTilt(TControllerMsg& msg) {
  const int32_t n = msg.Data1, v = msg.Data2;
  // Joins both halves into 0..254 with 127 at the centre: controller 0 at 127 gives 0 and
  // controller 2 at 127 gives 254.
  const int32_t u = n == 0 || n == 3 ? 127 - v : v + 127;
  msg.Value = u;
  msg.Norm = static_cast<int32_t>(std::lround(u * 65536.0 / 254));
  msg.Channel = n == 0 || n == 2 ? 1 : 2;
  msg.PortKey = PortKey(Port, msg.Channel);
  msg.Data1 = Modes[8] && LastPad >= 0 ? LastPadTrack : 0;
  ApplyControllerLinks(msg);
}

// The pressure of the last pressed pad steps its links by its changes.
void TMIDIInDevice_MidiFighter3D::HandlePressure(TControllerMsg& msg) {
  const int32_t v = msg.Data2;
  msg.Result = 1;
  // Both halves meet at 127, which channel 4 already reports with its own 0.
  if (msg.Channel != 4 && v == 0) return;
  const int32_t u = msg.Channel == 4 ? 127 - v : v + 127;
  // The first message after a press just sets the reference. If values of 3 and then 8 follow on
  // another channel, u is 130 and then 135, and the links get a step of 5.
  const int32_t delta = LastTilt == 1000 ? 0 : u - LastTilt;
  LastTilt = u;
  if (delta == 0) return;
  msg.ValueMode = 1;
  msg.Value = msg.Norm = delta;
  msg.Step = 1.0f / 144;
  msg.Channel = 0;
  msg.PortKey = PortKey(Port, 0);
  msg.Data1 = Modes[8] && LastPad >= 0 ? LastPadTrack : 0;
  msg.Result = 0;
  ApplyControllerLinks(msg);
}

void TMIDIInDevice_MidiFighter3D::RefreshFeedback() {
  if (!OutDevice) return;
  TPicture picture;
  {
    // The lock is held for the copy alone, so sending does not block whoever draws the picture.
    std::lock_guard<std::mutex> lock(PictureLock);
    picture = Picture;
  }
  const int32_t phase = std::clamp(Phase.load(), 0, 2);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t b = picture[i];
    // The first part is a multiple of 4, so the column can be joined with an or: i = 5 gives 44 |
    // 1 = 45, the reverse of the mapping in HandleMessage.
    const uint32_t note = (48 - 4 * (i / 4)) | (i % 4);
    OutDevice->SendCached(0x92u | note << 8 | uint32_t((b & 31) * 6 + 1) << 16, i);
    OutDevice->SendCached(0x93u | note << 8 | uint32_t(kFighterAnimations[b / 32][phase]) << 16, i + 16);
  }
}

}  // namespace kw
