/*
 * Turns notes and controllers from a 12 by 9 grid surface into clip launches, view moves and
 * transport commands, and lights the grid in return. HandleMessage sorts messages by channel: 15
 * holds cells, 14 controls, 13 transport and 12 encoders. OnTracksChanged computes Leds and asks
 * for a refresh; RefreshFeedback then sends the cells that differ from LedsSent. A press that
 * launches is kept in Held, so that its release can repeat the same launch with 0x20 added.
 */
#include "midi/MIDIDevice_Lemur.h"

#include <algorithm>

#include "engine/ControllerBroadcasts.h"
#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "midi/LaunchMap.h"
#include "midi/MIDIDevice_MASCHINE.h"
#include "midi/MIDIOutDevice.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"

namespace kw {

namespace {

// Equals the default Track of THeldCell, so assigning THeldCell{} marks a cell as not held.
constexpr int32_t kLemurNotHeld = 0x7FFFFFFF;
// Clip states 0..3 as cell values.
constexpr uint8_t kLemurStateValues[4] = {0, 5, 3, 6};

uint32_t LemurMsg(uint32_t status, int32_t data1, int32_t data2) {
  return status | uint32_t(data1 & 0x7F) << 8 | uint32_t(data2 & 0x7F) << 16;
}

}  // namespace

TMIDIInDevice_Lemur::TMIDIInDevice_Lemur() : TMIDIInDevice_ClipLauncher(8, kRows) {
  InitDefaultLaunchMap(DefaultMap, 15, 3, 1, kColumns, kRows);
  // Differs from a zeroed light, so even dark cells are sent at the first refresh.
  LedsSent.fill(255);
}

void TMIDIInDevice_Lemur::ResetSurface() {
  Leds.fill(0);
  LedsSent.fill(255);
  Held.fill(THeldCell{});
}

void TMIDIInDevice_Lemur::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  ResetSurface();
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_Lemur::OutputUnlinked() {
  ResetSurface();
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_Lemur::RefreshDirty(int32_t flags) {
  if (flags & crfControllerLinks) {
    ResendLinkedControllerValues(*this);
    UpdateMapLinks(DefaultMap);
  }
  if ((flags & crfTransport) && OutDevice)
    OutDevice->SendCached(LemurMsg(0x9D, 12, TransportHooks().RecordButtonDown() ? 1 : 0), 0);
}

void TMIDIInDevice_Lemur::OnTick(int32_t phase) {
  if (!OutDevice) return;
  OutDevice->SendCached(LemurMsg(0x9D, 10, phase != 0 ? 1 : 0), 128);
  OutDevice->SendCached(LemurMsg(0x9D, 11, phase == 1 ? 1 : 0), 129);
}

void TMIDIInDevice_Lemur::RefreshFeedback() {
  if (!OutDevice) return;
  for (int32_t cell = 0; cell < kCells; ++cell) {
    const uint8_t value = Leds[static_cast<size_t>(cell)];
    if (value == LedsSent[static_cast<size_t>(cell)]) continue;
    SendShortMsg(LemurMsg(0x9F, cell, std::min<int32_t>(value, 7)));
    LedsSent[static_cast<size_t>(cell)] = value;
  }
}

void TMIDIInDevice_Lemur::OnTracksChanged(int32_t, int32_t) {
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kColumns; ++c) {
      uint8_t& led = Leds[static_cast<size_t>(r * kColumns + c)];
      const int32_t track = TrackOffset + r + 1;
      if (Toggles[0]) {
        if (c == 8) {
          led = 0;
          continue;
        }
        static constexpr uint8_t kOutside[3] = {0, 5, 6};
        // Each overview cell stands for 12 tracks by 8 blocks: row 1, column 2 covers tracks
        // 13..24 and blocks 16..23.
        const int32_t top = 12 * r + 1, left = 8 * c;
        const bool inView = left <= View + 7 && View <= left + 7 && top <= TrackOffset + 8 && TrackOffset + 1 <= top + 11;
        led = inView ? 2 : kOutside[std::clamp(LiveRangeState(left, top, left + 7, top + 11), 0, 2)];
        continue;
      }
      const TLaunchMapItem& item = DefaultMap[static_cast<size_t>(r * kColumns + c)];
      // A map item with a state colours the cell before any clip does; a negative colour becomes
      // 0, as the cast to a byte would wrap it.
      if (item.State >= 0) led = static_cast<uint8_t>(std::max(MapItemColor(item), 0));
      else if (track > kLastPlaylistTrack) led = 0;
      else led = kLemurStateValues[std::clamp(c < 8 ? LiveBlockState(track, View + c) : TrackLiveState(track), 0, 3)];
    }
  RequestRefresh();
}

void TMIDIInDevice_Lemur::HandleCell(TControllerMsg& msg, int32_t cell, bool press) {
  msg.Result = 1;
  const int32_t r = cell / kColumns, c = cell % kColumns;
  if (r >= kRows) return;
  THeldCell& held = Held[static_cast<size_t>(cell)];
  // The release uses the stored track, block and flags, so scrolling or changing modes while the
  // cell is down cannot redirect it.
  if (!press && held.Track != kLemurNotHeld) {
    const THeldCell launch = held;
    held = THeldCell{};
    if (msg.Flags & cmWindows) ModelHooks().TriggerLiveClip(launch.Track, launch.Block, launch.Flags + 0x20, -1);
    return;
  }
  if (Toggles[0]) {
    if (!press) {
      Toggles[0] = 0;
      SetModifier(0, false);
      OnTracksChanged(1, kLastPlaylistTrack);
    } else if (c < 8) {
      // Cell 20 is row 2, column 2, so it moves the view to track offset 24 and block 16.
      SetView(12 * r, 8 * c);
    }
    return;
  }
  msg.Result = 0;
  // The launch map goes first: a Result above 0 means it took the cell, and no clip is launched.
  HandleMapItem(msg, DefaultMap, press ? msg.Data2 : 0, cell);
  if (msg.Result > 0) return;
  msg.Result = 1;
  if (!press || !(msg.Flags & cmWindows)) return;
  const bool a = Toggles[1] != 0, b = Toggles[2] != 0;
  // Mode a alone gives 0x83, b alone 0x183, and both together 0x283, since b is passed only
  // without a.
  const int32_t flags = PadLaunchFlags(Toggles[3] != 0, false, a, b && !a, a && b, false);
  held = THeldCell{TrackOffset + r + 1, c < 8 ? View + c : -1, flags};
  ModelHooks().TriggerLiveClip(held.Track, held.Block, flags, -1);
}

void TMIDIInDevice_Lemur::HandleControl(TControllerMsg& msg) {
  const int32_t number = msg.Data1, v = msg.Data2;
  const bool commands = (msg.Flags & cmCommands) != 0;
  msg.Result = 1;
  if (number == 37) {
    if (commands && v > 0) ResendLinkedControllerValues(*this);
    return;
  }
  if (number >= 104 && number <= 107) {
    const int32_t k = number - 104;
    NavValues[static_cast<size_t>(k)] = static_cast<uint8_t>(v);
    SetModifier(k + 1, v > 0);
    if (!commands) return;
    // All four directions at 127 at once flip Coarse and take the view home; the repeat is stopped
    // so that it does not move the view off again.
    if (std::all_of(NavValues.begin(), NavValues.end(), [](uint8_t n) { return n == 127; })) {
      Coarse = !Coarse;
      StopRepeat();
      SetView(0, 0);
      return;
    }
    const bool wide = Toggles[0] || Coarse;
    StartRepeat(msg, wide ? 500 : 150, wide ? 500 : 150);
    if (v == 0) return;
    if (Toggles[0]) Toggles[0] = ptUsed;
    // Odd k moves forward: 104 and 105 change the track offset, 106 and 107 the block.
    const int32_t direction = (k % 2) ? 1 : -1;
    if (k < 2) SetView(TrackOffset + direction * (wide ? 12 : 1), View);
    else SetView(TrackOffset, std::max(0, View + direction * (wide ? 8 : 1)));
    if (k == 2 && View == 0) StopRepeat();
    return;
  }
  if (!commands) return;
  if (number == 108) {
    // A press opens or closes the overview; the release closes it only when navigation has marked
    // it ptUsed, so a plain tap leaves it open.
    if (v > 0) Toggles[0] = Toggles[0] ? 0 : 1;
    else if (Toggles[0] == ptUsed) Toggles[0] = 0;
    else return;
    SetModifier(0, Toggles[0] != 0);
    OnTracksChanged(1, kLastPlaylistTrack);
    return;
  }
  if (number >= 109 && number <= 111) {
    uint8_t& toggle = Toggles[static_cast<size_t>(number - 108)];
    toggle = DoubleTapToggle(*this, number, toggle, v > 0);
    return;
  }
  msg.Result = 0;
}

void TMIDIInDevice_Lemur::HandleMessage(TControllerMsg& msg) {
  const bool note = msg.Status == 0x80 || msg.Status == 0x90;
  const bool press = msg.Status == 0x90 && msg.Data2 > 0;
  if (note && msg.Channel == 13) {
    ProcessGlobalTransport(uint32_t(msg.Data1), press ? 2 : 0, msg.Flags, gtAllTargets);
    msg.Result = 1;
    return;
  }
  if (note && msg.Channel == 15) {
    HandleCell(msg, msg.Data1, press);
    return;
  }
  if (msg.Status == 0xB0 && (msg.Channel == 12 || msg.Channel == 13)) {
    if (msg.Channel == 13) {
      ProcessGlobalTransport(uint32_t(msg.Data1), msg.Data2 - 64, msg.Flags, gtAllTargets);
      msg.Result = 1;
    } else {
      // Relative encoder centred on 64: 65 gives +1 and 63 gives -1.
      ApplyIncrement(*this, msg, msg.Data2 - 64, 1.0f / 144);
    }
    return;
  }
  if (msg.Status == 0xB0 && msg.Channel == 14) {
    HandleControl(msg);
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

}  // namespace kw
