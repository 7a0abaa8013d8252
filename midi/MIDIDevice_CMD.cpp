/*
 * Turns encoder moves into changes of linked values and, on the LC-1, pads and buttons into clip
 * launches, stops and view moves. The LC-1's grid picture is rebuilt whole in OnTracksChanged,
 * stored in LedCodes under LedLock, and sent by RefreshFeedback according to the blink phase. The
 * Toggles array ties the buttons together: it decides what the grid shows, how far the view moves
 * and which flags a launch carries. Linking an output resets the surface before the refresh thread
 * starts, and unlinking stops that thread before anything is switched off.
 */
#include "midi/MIDIDevice_CMD.h"

#include <algorithm>
#include <cmath>

#include "engine/ControllerBroadcasts.h"
#include "engine/GlobalTransport.h"
#include "midi/LaunchMap.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// A colour code 0..7 as the LC-1's pad velocity.
constexpr uint8_t kCmdCodeVelocity[8] = {127, 0, 1, 5, 3, 0, 0, 0};

// Packs a short message with the status in the low byte. The masks keep the data bytes to 7 bits,
// so CmdMsg(0x90, 67, 1) is 0x014390.
uint32_t CmdMsg(uint32_t status, int32_t data1, int32_t data2) {
  return status | uint32_t(data1 & 0x7F) << 8 | uint32_t(data2 & 0x7F) << 16;
}

}  // namespace

// ---- Both CMD surfaces

void TMIDIInDevice_CMD_Base::HandleMessage(TControllerMsg& msg) {
  if (msg.Status != 0xB0) {
    TMIDIInDevice::HandleMessage(msg);
    return;
  }
  const int32_t controller = msg.Data1;
  // The encoders send relative moves around 64: 65 is one step up, 63 one step down.
  ApplyIncrement(*this, msg, msg.Data2 - 64, msg.Step);
  SendRingLeds(controller);
}

void TMIDIInDevice_CMD_Base::InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) {
  // System exclusive input is dropped here and goes no further.
  if ((message & 0xFF) == 0xF0) return;
  TMIDIInDevice::InputCallback(message, sysEx, flags);
}

void TMIDIInDevice_CMD_Base::RefreshDirty(int32_t flags) {
  if (flags & crfControllerLinks) SendRingLeds(-1);
}

void TMIDIInDevice_CMD_Base::SendRingLeds(int32_t c) {
  if (!OutDevice) return;
  const int32_t first = c < 0 ? 16 : c, last = c < 0 ? 23 : c;
  for (int32_t controller = first; controller <= last; ++controller) {
    const int32_t key = MakeControllerKey(OutDevice->Port, 0, controller);
    int32_t ring = 0;
    if (LinkedTargetOfKey(key, false) != kNoLink) {
      const double value = std::clamp(LinkedValueOfKey(key, false), 0.0, 1.0);
      // A linked control at 0 still shows position 1, which sets it apart from an unlinked one: 0
      // gives 1, 0.5 gives lround(7) + 1 = 8, and 1 gives 15.
      ring = std::min(15, static_cast<int32_t>(std::lround(14 * value)) + 1);
    }
    OutDevice->SendCached(CmdMsg(0xB0, controller, ring), size_t(controller & 0x7F));
  }
}

// ---- DC-1

void TMIDIInDevice_CMD_DC1::HandleMessage(TControllerMsg& msg) {
  const bool note = msg.Status == 0x80 || msg.Status == 0x90;
  if (note && msg.Data1 == 32) {
    // A note-on with velocity 0 counts as a release.
    const bool press = msg.Status == 0x90 && msg.Data2 > 0;
    if (ProcessGlobalTransport(80, press ? 2 : 0, msg.Flags, gtAllTargets) != 0) msg.Result = 1;
    return;
  }
  if (msg.Status == 0xB0 && msg.Data1 == 32) {
    // The jog is relative around 64 as well. Returning here, whether or not a target took the
    // move, keeps controller 32 away from the encoder links.
    if (ProcessGlobalTransport(0, msg.Data2 - 64, msg.Flags, gtAllTargets) != 0) msg.Result = 1;
    return;
  }
  TMIDIInDevice_CMD_Base::HandleMessage(msg);
}

// ---- LC-1

TMIDIInDevice_CMD_LC1::TMIDIInDevice_CMD_LC1() : TMIDIInDevice_CMD_Base(4, 8) {
  PageText = "Hardware specific/Behringer CMD LC-1/Page";
  InitDefaultLaunchMap(DefaultMap, 15, 0x24, 0x09, 4, 8);
  // Cell numbers step by 16 a row, so pad 5 (row 1, column 1) is number 17.
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t j = 0; j < 4; ++j) DefaultMap[static_cast<size_t>(4 * i + j)].Number = static_cast<int8_t>(16 * i + j);
}

void TMIDIInDevice_CMD_LC1::SendToggleLights() {
  // Stop and fine steps show lit while off.
  struct TLight {
    int32_t Toggle, Note;
    bool Inverted;
  };
  static constexpr TLight kLights[7] = {{6, 67, true},  {3, 20, false}, {2, 16, false}, {1, 17, false},
                                        {7, 21, false}, {5, 18, false}, {4, 22, true}};
  for (const TLight& light : kLights) {
    const bool on = Toggles[static_cast<size_t>(light.Toggle)] != 0;
    SendShortMsg(CmdMsg(0x90, light.Note, on != light.Inverted ? 1 : 0));
  }
}

// A button press goes through DoubleTapToggle, which picks the next state, while other callers set
// the value directly. An unchanged value returns early, sending no lights and redrawing nothing.
void TMIDIInDevice_CMD_LC1::SetToggle(int32_t index, int32_t value, bool fromButton) {
  uint8_t& toggle = Toggles[static_cast<size_t>(index)];
  const uint8_t next = fromButton ? DoubleTapToggle(*this, index, toggle, value != 0) : static_cast<uint8_t>(value);
  if (next == toggle) return;
  toggle = next;
  // Toggles 2 and 3 exclude each other outside a page view: switching one on clears the other
  // before the lights are sent.
  if ((index == 2 || index == 3) && next && !PageOfView(View)) Toggles[index == 2 ? 3 : 2] = 0;
  SendToggleLights();
  if (index == 0) {
    // Toggle 0 is the overview. It counts as a held modifier, so the playlist outline follows it,
    // and the grid must be redrawn because its pads change meaning.
    SetModifier(0, next != 0);
    OnTracksChanged(1, kLastPlaylistTrack);
  }
}

void TMIDIInDevice_CMD_LC1::ResetSurface() {
  {
    // The refresh thread may be reading the codes, so they are cleared under the lock.
    std::lock_guard<std::mutex> lock(LedLock);
    LedCodes.fill(0);
  }
  if (OutDevice) {
    static constexpr uint8_t kSetup[4][6] = {{0xF0, 0x7F, 0x00, 0x07, 0x01, 0xF7},
                                            {0xF0, 0x7F, 0x00, 0x0E, 0x00, 0xF7},
                                            {0xF0, 0x7F, 0x00, 0x06, 0x00, 0xF7},
                                            {0xF0, 0x7F, 0x00, 0x03, 0x00, 0xF7}};
    for (const auto& message : kSetup) OutDevice->PutLongMsg(message, sizeof message);
  }
  for (int32_t note : {67, 75, 65, 68, 69, 70, 73}) SendShortMsg(CmdMsg(0x90, note, 1));
  // Setting the overview on and then off gets past SetToggle's early return whatever the toggle
  // was before, so the lights are sent, modifier 0 is cleared and the grid is redrawn.
  SetToggle(0, 1, false);
  SetToggle(0, 0, false);
}

void TMIDIInDevice_CMD_LC1::OutputLinked() {
  // This goes past TMIDIInDevice_ClipLauncher's version, which would start the refresh thread
  // before the surface has been reset.
  TMIDIInDevice::OutputLinked();
  if (Pages.empty()) LoadLaunchMapPages(Pages, PageText, 8, 8);
  ResetSurface();
  StartRefreshThread();
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_CMD_LC1::OutputUnlinked() {
  // The thread has to stop first, or it could still send pad colours behind the closing message
  // below.
  StopRefreshThread();
  ResetSurface();
  static constexpr uint8_t kOff[6] = {0xF0, 0x7F, 0x00, 0x03, 0x07, 0xF7};
  if (OutDevice) OutDevice->PutLongMsg(kOff, sizeof kOff);
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_CMD_LC1::RefreshDirty(int32_t flags) {
  if (flags & crfControllerLinks) {
    SendRingLeds(-1);
    // Setting the view to itself clamps it again, refreshes a page's values and redraws the grid.
    SetView(TrackOffset, View);
    UpdateMapLinks(DefaultMap);
  }
  if (flags & crfTransport) SendShortMsg(CmdMsg(0x90, 19, ModelHooks().PlayButtonDown() ? 1 : 0));
}

void TMIDIInDevice_CMD_LC1::RefreshFeedback() {
  std::array<uint8_t, kPads> codes;
  int32_t phase;
  {
    // Codes and phase are copied together under the lock, and the sending happens outside it.
    std::lock_guard<std::mutex> lock(LedLock);
    codes = LedCodes;
    phase = BlinkPhase;
  }
  if (!OutDevice) return;
  for (int32_t n = 0; n < kPads; ++n) {
    // Each code holds two 3-bit colours. 0x0C alternates between 4 and 1, that is velocities 3 and
    // 0, while 0x1B holds 3 in both halves and so stays at velocity 5.
    const uint8_t code = phase > 0 ? codes[static_cast<size_t>(n)] & 7 : (codes[static_cast<size_t>(n)] >> 3) & 7;
    OutDevice->SendCached(CmdMsg(0x90, 32 + n, kCmdCodeVelocity[code]), size_t(32 + n));
  }
}

void TMIDIInDevice_CMD_LC1::OnTick(int32_t phase) {
  {
    std::lock_guard<std::mutex> lock(LedLock);
    BlinkPhase = phase;
  }
  RequestRefresh();
}

void TMIDIInDevice_CMD_LC1::AfterRefresh() {
  if (View == -1 && !Toggles[0]) return;  // the meter view has no blink
  // While PlayState isn't 0 the phase is left to OnTick; only when it is 0 does StoppedBlink's own
  // timing drive it.
  if (PlayState != 0 || !StoppedBlink.Pass()) return;
  {
    std::lock_guard<std::mutex> lock(LedLock);
    BlinkPhase = StoppedBlink.Phase();
  }
  RequestRefresh();
}

// Ignores the range given and rebuilds every pad in a local array, so the refresh thread never
// sees a half-built picture. The overview goes before a page, and a page before the clip view.
void TMIDIInDevice_CMD_LC1::OnTracksChanged(int32_t, int32_t) {
  std::array<uint8_t, kPads> codes{};
  const TLaunchMap* page = PageOfView(View);
  if (Toggles[0]) {
    static constexpr uint8_t kOutside[3] = {0x00, 0x12, 0x09};
    for (int32_t n = 0; n < 28; ++n) {
      // An overview pad stands for eight tracks by four blocks: pad 9 (row 2, column 1) covers
      // tracks 17..24 and blocks 4..7.
      const int32_t i = n / 4, j = n % 4;
      const int32_t top = 8 * i + 1, left = 4 * j;
      const int32_t state = LiveRangeState(left, top, left + 3, top + 7);
      // A negative offset (the meter view or a page) is taken as offset - 128.
      const int32_t offset = View < 0 ? View - 128 : View;
      // This is an overlap test, so a view between two areas marks both: with View 6 the columns
      // starting at 4 and at 8 are both in view.
      const bool inView = left <= offset + 3 && offset <= left + 3 && top <= TrackOffset + 8 && TrackOffset + 1 <= top + 7;
      codes[static_cast<size_t>(n)] = inView ? 0x1B : kOutside[std::clamp(state, 0, 2)];
    }
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t view = -1 - j;
      // The last row stands for views -1 to -4: the current one is marked, those that exist get
      // 0x12, the rest 0. With two pages the lowest view is -3, so pad 31 gets 0.
      codes[static_cast<size_t>(28 + j)] = view == View ? 0x1B : view >= LowestView() ? 0x12 : 0x00;
    }
  } else if (page) {
    for (int32_t n = 0; n < kPads && n < static_cast<int32_t>(page->size()); ++n)
      codes[static_cast<size_t>(n)] = static_cast<uint8_t>(std::max(MapItemColor((*page)[static_cast<size_t>(n)]), 0));
  } else if (View >= 0) {
    for (int32_t n = 0; n < kPads; ++n) {
      const TLaunchMapItem& cell = DefaultMap[static_cast<size_t>(n)];
      // A linked cell shows its link's colour instead of the clip's, matching HandlePad, which
      // offers the press to the map first.
      if (cell.State >= 0) {
        codes[static_cast<size_t>(n)] = static_cast<uint8_t>(std::max(MapItemColor(cell), 0));
        continue;
      }
      // Playlist tracks count from 1, hence the added 1.
      const int32_t track = TrackOffset + n / 4 + 1;
      switch (LiveBlockState(track, View + n % 4)) {
        case 1: codes[static_cast<size_t>(n)] = PlaylistTrackTable[track].Motion == 0 ? 0x12 : 0x24; break;
        case 2: codes[static_cast<size_t>(n)] = 0x0C; break;
        case 3: codes[static_cast<size_t>(n)] = 0x1B; break;
        default: break;
      }
    }
  }
  // The meter view stays dark: no playlist track keeps a level yet.
  {
    std::lock_guard<std::mutex> lock(LedLock);
    LedCodes = codes;
  }
  RequestRefresh();
}

int32_t TMIDIInDevice_CMD_LC1::LaunchFlags(bool press) const {
  return PadLaunchFlags(Toggles[4] != 0, Toggles[5] != 0, Toggles[3] != 0, Toggles[2] != 0, Toggles[1] != 0,
                        Toggles[7] != 0) +
         (press ? 0 : 0x20);
}

void TMIDIInDevice_CMD_LC1::HandleMessage(TControllerMsg& msg) {
  if (msg.Status != 0x80 && msg.Status != 0x90) {
    TMIDIInDevice_CMD_Base::HandleMessage(msg);
    return;
  }
  const bool press = msg.Status == 0x90 && msg.Data2 > 0;
  if (msg.Data1 >= 32 && msg.Data1 < 64) HandlePad(msg, msg.Data1 - 32, press);
  else HandleButton(msg, msg.Data1, press);
}

void TMIDIInDevice_CMD_LC1::MoveColumn(TControllerMsg& msg, int32_t direction, bool press) {
  // The modifier has to follow both press and release, so it is set before the release returns;
  // otherwise the outline would stay.
  SetModifier(direction < 0 ? 3 : 4, press);
  StartRepeat(msg, Toggles[4] ? 200 : 300, Toggles[4] ? 200 : 300);
  if (!press) return;
  // Moving while the overview is open marks it as used, so letting go of its button closes it.
  if (Toggles[0]) Toggles[0] = ptUsed;
  int32_t view = View;
  if (View < 0) {
    view = View + direction;  // through the meter view and the pages
  } else {
    const int32_t step = Toggles[4] ? 1 : 4;
    // Moving left stops at block 0 first: from block 2 a step of 4 gives 0, and only a further
    // move from 0 enters view -1.
    if (direction < 0 && View == 0) view = -1;  // from block 0 left enters the meter view
    else view = std::max(0, View + direction * step);
  }
  SetView(TrackOffset, view);
  // Stopping the repeat at block 0 and below keeps a held button from running on through the meter
  // view and the pages; each of those takes a press of its own.
  if (View <= 0) StopRepeat();
}

void TMIDIInDevice_CMD_LC1::HandleButton(TControllerMsg& msg, int32_t note, bool press) {
  if (!(msg.Flags & cmCommands)) return;
  // These notes leave the result untouched, so they aren't reported as handled.
  if ((note >= 24 && note <= 31) || note == 64 || note == 66 || note == 71 || note == 74 || note > 75 || note < 16)
    return;
  msg.Result = 1;
  auto command = [&](uint32_t number) { ProcessGlobalTransport(number, press ? 2 : 0, msg.Flags, gtAllTargets); };
  switch (note) {
    case 16:
      // In a page view this button lets go of the page's held cells and leaves toggle 2 alone.
      if (TLaunchMap* page = PageOfView(View)) {
        if (press) ReleaseHeldItems(msg, *page);
      } else {
        SetToggle(2, press, true);
      }
      break;
    case 17:
    case 18:
      if (press) FlipToggle(note == 17 ? 1 : 5);
      break;
    case 19: command(10); break;
    case 23: command(11); break;
    case 20: SetToggle(3, press, true); break;
    case 21: SetToggle(7, press, true); break;
    case 22: SetToggle(4, press, true); break;
    case 65:
    case 73: {
      SetModifier(note == 65 ? 1 : 2, press);
      StartRepeat(msg, Toggles[4] ? 200 : 300, Toggles[4] ? 200 : 300);
      // Fine steps move by one track, otherwise by a full grid of eight.
      const int32_t step = Toggles[4] ? 1 : 8;
      if (press) SetView(TrackOffset + (note == 65 ? -step : step), View);
      break;
    }
    case 67:
      if (!(msg.Flags & cmWindows)) break;
      if (press) {
        // The stop acts on release. If no pad was pressed meanwhile, the toggle is still ptHeld
        // and track -1, slot -1 is triggered; a pad press has made it ptUsed, and then the release
        // only ends the hold.
        SetToggle(6, ptHeld, false);
      } else if (Toggles[6] == ptHeld) {
        SetToggle(6, ptOff, false);
        ModelHooks().TriggerLiveClip(-1, -1, LaunchFlags(true), -1);
      } else {
        SetToggle(6, ptOff, false);
      }
      break;
    case 68:
    case 70: MoveColumn(msg, note == 68 ? -1 : 1, press); break;
    case 69:
      // A plain press flips the overview and leaves it so after the release; it closes on release
      // only if a move marked it as used.
      if (press) FlipToggle(0);
      else if (Toggles[0] == ptUsed) SetToggle(0, 0, false);
      break;
    case 72:
      if (press) SendRingLeds(-1);
      break;
    case 75: command(106); break;
    default: msg.Result = 0; break;
  }
}

void TMIDIInDevice_CMD_LC1::HandlePad(TControllerMsg& msg, int32_t pad, bool press) {
  const int32_t i = pad / 4, j = pad % 4;
  msg.Result = 1;
  if (Toggles[0]) {
    // The view changes on the press but the overview closes on the release. Closing it on the
    // press would let the same pad's release reach the clip view. Pad 13 (row 3, column 1) moves
    // to track offset 24, block 4.
    if (!press) SetToggle(0, 0, false);
    else if (i < 7) SetView(8 * i, 4 * j);
    else SetView(TrackOffset, -1 - j);
    return;
  }
  if (TLaunchMap* page = PageOfView(View)) {
    if (pad < static_cast<int32_t>(page->size()) && (*page)[static_cast<size_t>(pad)].Kind != kEmptyCell)
      HandleMapItem(msg, *page, press ? msg.Data2 : Toggles[3] ? kReleaseAll : 0, pad);
    return;
  }
  // The result is cleared so that a positive value afterwards can only mean that a link took the
  // pad; then no clip is launched.
  msg.Result = 0;
  HandleMapItem(msg, DefaultMap, press ? msg.Data2 : 0, pad);
  if (msg.Result > 0) return;
  msg.Result = 1;
  if (!(msg.Flags & cmWindows)) return;
  int32_t block = View + j;
  // The meter view has no blocks, so its pads trigger slot -1.
  if (View < 0) block = -1;
  if (Toggles[6]) {
    // A pad pressed while the stop button is held stops its own track only.
    if (press) Toggles[6] = ptUsed;
    block = -1;
  }
  // Press and release both arrive here, and the release differs only by the 0x20 that LaunchFlags
  // adds.
  ModelHooks().TriggerLiveClip(TrackOffset + i + 1, block, LaunchFlags(press), -1);
}

}  // namespace kw
