/*
 * Shows a picture of 64 pads that are off, lit or blinking, and turns incoming notes and two
 * controllers into pad presses, mode changes and view moves. The modes feed the flags a launch is
 * sent with, while the picture is shared under PictureLock and packed into five words by
 * RefreshFeedback. A picture equal to the last one sent is dropped there, so repeated refresh
 * requests cost no MIDI traffic. The bar pulse goes out separately on two controllers, as a coarse
 * and a fine part.
 */
#include "midi/MIDIDevice_Block.h"

#include <algorithm>
#include <cmath>

#include "engine/GlobalTransport.h"
#include "midi/MIDIOutDevice.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"

namespace kw {

namespace {

constexpr uint8_t kBlockOverview[2][3] = {{0x00, 0x01, 0x01}, {0x02, 0x02, 0x02}};
constexpr uint8_t kBlockPageColumn[3] = {0x00, 0x01, 0x02};
// The bits of a group's 16-bit word (the high bit of each byte stays clear).
constexpr int32_t kBlockBits[13] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14};
// The pad notes of each group, by bit; -1 none.
constexpr int32_t kBlockGroups[5][13] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 40, 41, 42, 43, 44},
    {8, 9, 10, 11, 12, 13, 14, 15, 48, 49, 50, 51, 52},
    {16, 17, 18, 19, 20, 21, 22, 23, 56, 57, 58, 59, 60},
    {24, 25, 26, 27, 28, 29, 30, 31, 45, 46, 47, 61, 62},
    {32, 33, 34, 35, 36, 37, 38, 39, 53, 54, 55, 63, -1}};

}  // namespace

TMIDIInDevice_Block::TMIDIInDevice_Block() {
  PageText = "Hardware specific/Livid Block/Page";
  InitDefaultLaunchMap(DefaultMap, 15, 1, 0, 8, 8);
  // Rows of the launch map are numbered 16 apart although the pads' own notes run on without gaps:
  // cell 9 (row 1, column 1) gets 1 * 16 + 1 = 17.
  for (int32_t i = 0; i < 64; ++i) DefaultMap[static_cast<size_t>(i)].Number = static_cast<int8_t>(i / 8 * 16 + i % 8);
  OverviewColours = kBlockOverview;
  PageColumnColours = kBlockPageColumn;
  HoldModeIndex = 1;
  PulseControllers = false;
}

// Without a refresh thread each request sends on the caller's thread.
void TMIDIInDevice_Block::OutputLinked() {
  BeginLink();
  if (OutDevice) {
    // Both pulse controllers (31 and 63) start at 0; slots 128 and 129 are the ones AfterRefresh
    // uses for the same two messages.
    OutDevice->SendCached(0x001FB0, 128);
    OutDevice->SendCached(0x003FB0, 129);
  }
  OnTracksChanged(1, kLastPlaylistTrack);
}

// The flags are built by addition, so each bit may be added once only. With modes 1 and 2 held and
// mode 3 off, a release gives 3 + 0x20 + 0x80 + 0x200 = 0x2A3; mode 2 alone adds 0x100 in place of
// 0x200.
int32_t TMIDIInDevice_Block::LaunchFlags(bool release) const {
  int32_t flags = Modes[3] ? 11 : 3;
  if (release) flags += 0x20;
  if (Modes[1] || Modes[2]) flags += 0x80;
  if (Modes[2] && !Modes[1]) flags += 0x100;
  else if (Modes[1] && Modes[2]) flags += 0x200;
  return flags;
}

uint8_t TMIDIInDevice_Block::ClipColour(int32_t track, int32_t slot) const {
  // The clamp keeps the state within the three values RefreshFeedback tells apart: 0 off, 1 lit, 2
  // blinking.
  return static_cast<uint8_t>(std::clamp(LiveBlockPadState(track, slot), 0, 2));
}

void TMIDIInDevice_Block::DrawModeLeds() { RequestRefresh(); }

void TMIDIInDevice_Block::HandleMessage(TControllerMsg& msg) {
  if (msg.Status == 0x80 || msg.Status == 0x90) {
    // Note-offs keep their velocity: only 0 is a release.
    const bool pressed = msg.Data2 > 0;
    if (msg.Data1 < 64) {
      // The notes run down the columns, so the remainder is the row: note 10 is row 2, column 1.
      HandlePad(msg, msg.Data1 % 8, msg.Data1 / 8, msg.Data2);
      msg.Result = 1;
    } else if (msg.Flags & cmCommands) {
      HandleBlockButton(msg, msg.Data1, pressed);
    }
    return;
  }
  if (msg.Status == 0xB0 && (msg.Data1 == 2 || msg.Data1 == 3)) {
    // Dividing by 4 maps 0..127 onto 0..31, so controller 2 reaches clip offsets 0..31 and no page
    // view, and controller 3 reaches track offsets 0..31.
    if (msg.Data1 == 2) SetView(TrackOffset, msg.Data2 / 4);
    else SetView(msg.Data2 / 4, View);
    msg.Result = 1;
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

void TMIDIInDevice_Block::HandleBlockButton(TControllerMsg& msg, int32_t note, bool pressed) {
  // The message counts as handled unless the switch falls to its default, which takes that back.
  msg.Result = 1;
  const int32_t value = pressed ? 2 : 0;
  switch (note) {
    case 64:
      if (pressed) Modes[0] = Modes[0] ? 0 : 1;
      OnTracksChanged(1, kLastPlaylistTrack);
      break;
    case 66: ProcessGlobalTransport(10, value, msg.Flags, 15); break;
    case 68: ProcessGlobalTransport(12, value, msg.Flags, 15); break;
    case 71: ProcessGlobalTransport(11, value, msg.Flags, 15); break;
    case 67: case 69: case 70: {
      // Modes 1 to 3 are on while held; mode 2 pressed in a page view lets go of its cells.
      const int32_t mode = note == 70 ? 1 : note == 67 ? 2 : 3;
      Modes[static_cast<size_t>(mode)] = pressed ? 1 : 0;
      if (mode == 2 && pressed)
        if (TLaunchMap* page = PageOfView(View)) ReleaseHeldItems(msg, *page);
      break;
    }
    default: msg.Result = 0; break;
  }
}

double TMIDIInDevice_Block::BarPulse(double fraction) {
  // The curve is 17 to the power (1 - fraction), scaled, so it falls fast at first: half way
  // through the bar it is (4.123 - 1) * 7.875 + 1, about 25.6.
  return (std::exp(std::log(17.0) * (1 - fraction)) - 1) * 7.875 + 1;
}

void TMIDIInDevice_Block::AfterRefresh() {
  // The lower bound of 1 on TicksPerBar keeps both the remainder and the division from dividing by
  // zero.
  const double f = static_cast<double>(SongPosition % std::max(TicksPerBar, 1)) / std::max(TicksPerBar, 1);
  const double e = BarPulse(f);
  const auto whole = static_cast<uint32_t>(std::trunc(e));
  // The fraction becomes a second 7-bit value: 25.594 is sent as 25 and 76. A fraction close to 1
  // would round to 128, which doesn't fit a MIDI data byte, hence the clamp.
  const auto fine = static_cast<uint32_t>(std::clamp<long>(std::lround(128 * (e - std::trunc(e))), 0, 127));
  if (OutDevice) {
    OutDevice->SendCached(0x1FB0u | whole << 16, 128);
    OutDevice->SendCached(0x3FB0u | fine << 16, 129);
  }
  TMIDIInDevice_OhmRGB::AfterRefresh();
}

void TMIDIInDevice_Block::RefreshFeedback() {
  if (!OutDevice) return;
  TPicture picture;
  {
    // The picture is copied so that the lock isn't held while the message is built and sent.
    std::lock_guard<std::mutex> lock(PictureLock);
    picture = Picture;
  }
  const bool on = Phase.load() > 0;
  // The picture by pad note: pad n is row n mod 8, column n div 8.
  TPicture lit{};
  for (int32_t n = 0; n < 64; ++n) {
    const uint8_t v = picture[static_cast<size_t>(8 * (n % 8) + n / 8)];
    // The blink is resolved before the comparison below, so a phase change alone makes the
    // pictures differ when a pad blinks.
    lit[static_cast<size_t>(n)] = v == 1 || (v == 2 && on) ? 1 : 0;
  }
  if (lit == LastSent) return;
  LastSent = lit;
  std::vector<uint8_t> sysEx = {0xF0, 0x00, 0x01, 0x61, 0x03, 0x04};
  for (const auto& group : kBlockGroups) {
    uint32_t word = 0;
    // Table position and bit differ from position 7 on: pad 7 is position 7 of the first group,
    // goes to bit 8 and so sets 0x01 in the second byte sent.
    for (int32_t b = 0; b < 13; ++b)
      if (group[b] >= 0 && lit[static_cast<size_t>(group[b])]) word |= 1u << kBlockBits[b];
    sysEx.push_back(static_cast<uint8_t>(word & 0xFF));
    sysEx.push_back(static_cast<uint8_t>(word >> 8));
  }
  sysEx.push_back(0xF7);
  OutDevice->SendSysExLen(sysEx.data(), sysEx.size());
}

}  // namespace kw
