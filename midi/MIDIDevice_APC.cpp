/*
 * Drives the Akai APC20 and APC40 as clip launchers with eight track columns, a stop row and five
 * clip rows. Incoming notes and controllers are split by HandleMessage into mode buttons,
 * navigation, knob banks, transport commands and grid presses, while OnTracksChanged paints the
 * grid LEDs. Both directions read the same state: TrackOffset and View say what the grid shows,
 * and Modes says how presses act. A View of 0 or more is the first clip shown, and negative values
 * are the mixer view and the launch map pages. The key and cell arithmetic on the input side has
 * to match that on the LED side, or a button would light for something other than what it does.
 */
#include "midi/MIDIDevice_APC.h"

#include <algorithm>
#include <cmath>

#include "engine/ControllerBroadcasts.h"
#include "engine/GlobalTransport.h"
#include "midi/LaunchMap.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"

namespace kw {

namespace {

constexpr int32_t kApcColumns = 8;
constexpr int32_t kApcRows = 6;   // the stop row and five clip rows
constexpr int32_t kApcClips = 5;
// Index into Modes of the overview, in which grid buttons pick a section of the playlist instead
// of launching clips.
constexpr int32_t kApcOverview = 0;

// The button (channel index, note) of each mode; mode 0 (the overview) has no LED.
struct TApcModeButton {
  int32_t Channel, Note;
  bool DoubleTap;
};
// The -1 entries of mode 0 are why loops over this table begin at 1: cast to unsigned they would
// spoil the status byte.
constexpr TApcModeButton kApcModeButtons[8] = {{-1, -1, false}, {0, 48, false}, {0, 49, true}, {0, 50, true},
                                               {1, 50, true},   {1, 48, false}, {2, 48, false}, {2, 50, true}};

// Knob modes by (channel index 6 or 7, note 48..50): channel index - 2 x note + 94.
int32_t ApcKnobMode(int32_t channel, int32_t note) { return channel - 2 * note + 94; }

// The APC20's track-selection buttons (note 51) as the APC40's transport and navigation
// notes, by channel; -1 none.
constexpr int32_t kApc20TrackNotes[8] = {91, 92, 93, -1, 97, 96, 94, 95};

// Colours: queued and playing clips by the track's Press setting; a track's stop button by
// its own state.
constexpr uint8_t kApcQueued[4] = {5, 3, 3, 5};
constexpr uint8_t kApcPlaying[4] = {6, 4, 6, 0};
constexpr uint8_t kApcTrackState[4] = {0, 1, 1, 2};

// The track must be a valid index of PlaylistTrackTable, as it is not checked here;
// OnTracksChanged rules out tracks past the last one first. Press is clamped because it indexes
// the colour tables.
uint8_t ApcClipColour(int32_t track, int32_t state) {
  const int32_t press = std::clamp(PlaylistTrackTable[track].Press, 0, 3);
  switch (state) {
    case 1: return 1;
    case 2: return kApcQueued[press];
    case 3: return kApcPlaying[press];
    default: return 0;
  }
}

// Both 1 (on or held) and 255 (latched, or for the overview held during navigation) count as on.
bool ApcOn(uint8_t mode) { return mode != 0; }

}  // namespace

TMIDIInDevice_APC::TMIDIInDevice_APC() : TMIDIInDevice_ClipLauncher(kApcClips, kApcColumns) {
  PageText = "Hardware specific/Akai APC/Page";
  // Row 0 of the default map is the stop row.
  InitDefaultLaunchMap(DefaultMap, 15, 3, 0, kApcColumns, kApcRows);
  for (int32_t row = 0; row < kApcRows; ++row)
    for (int32_t column = 0; column < kApcColumns; ++column) {
      TLaunchMapItem& cell = DefaultMap[static_cast<size_t>(row * kApcColumns + column)];
      // Gives 16 numbers to a column, clips first and the stop button after them: in column 2 the
      // clips are 32 to 36 and the stop button is 37. The highest value, 117, still fits int8_t.
      cell.Number = static_cast<int8_t>(row == 0 ? 16 * column + 5 : 16 * column + row - 1);
      if (row == 0) cell.ColorOff = 1;
    }
}

void TMIDIInDevice_APC::SendCachedNote(uint32_t channel, uint32_t note, uint32_t velocity, size_t slot) {
  // The slot identifies one LED in the output's cache, so two LEDs must not share a slot. The grid
  // uses numbers up to 61, the knob bank buttons 114 to 121, and the beat LEDs 128 and 129.
  if (OutDevice) OutDevice->SendCached((0x90u + channel) | note << 8 | velocity << 16, slot);
}

void TMIDIInDevice_APC::ClearLeds() {
  // A note-on with velocity 0 turns an LED off.
  for (uint32_t channel = 0; channel < 8; ++channel)
    for (uint32_t note = 48; note <= 57; ++note) SendShortMsg((0x90u + channel) | note << 8);
  for (uint32_t note = 82; note <= 86; ++note) SendShortMsg(0x90u | note << 8);
}

void TMIDIInDevice_APC::SendKnobModeLeds() {
  // The six buttons act as a radio group. Channel 6 has modes 4, 2 and 0 on notes 48, 49 and 50,
  // and channel 7 has 5, 3 and 1, so exactly one matches a KnobMode from 0 to 5.
  for (int32_t channel = 6; channel <= 7; ++channel)
    for (int32_t note = 48; note <= 50; ++note)
      SendShortMsg((0x90u + uint32_t(channel)) | uint32_t(note) << 8 |
                   uint32_t(ApcKnobMode(channel, note) == KnobMode ? 1 : 0) << 16);
}

void TMIDIInDevice_APC::SendModeLeds() {
  // The surface shows an active mode dark and an idle one lit.
  for (int32_t mode = 1; mode < 8; ++mode)
    SendShortMsg((0x90u + uint32_t(kApcModeButtons[mode].Channel)) | uint32_t(kApcModeButtons[mode].Note) << 8 |
                 uint32_t(ApcOn(Modes[static_cast<size_t>(mode)]) ? 0 : 1) << 16);
}

void TMIDIInDevice_APC::SendKnobBank(int32_t group) {
  if (!IsAPC40() || !OutDevice) return;
  // Group 0 is the set with bank buttons 87 to 90 and value controllers 48 to 55; group 1 has
  // buttons 58 to 61 and controllers 16 to 23.
  const int32_t bank = KnobBank[static_cast<size_t>(group)];
  const int32_t firstButton = group == 0 ? 87 : 58;
  for (int32_t b = 0; b < 4; ++b) {
    const uint32_t note = uint32_t(firstButton + b);
    OutDevice->SendCached(b == bank ? (0x90u | note << 8 | 0x7Fu << 16) : (0x80u | note << 8),
                          size_t(114 + 4 * group + b));
  }
  const uint32_t valueCC = group == 0 ? 48 : 16;
  const uint32_t styleCC = group == 0 ? 56 : 24;
  for (int32_t knob = 0; knob < 8; ++knob) {
    // Must give the number that HandleControllerMsg gives the same knob. Group 1, bank 2, knob 3
    // is 128 + 32 + 16 + 3 = 179, and there controller 19 becomes 144 + 19 + 16 = 179.
    const int32_t key = MakeControllerKey(Port, 0, 128 + 32 * group + 8 * bank + knob);
    const int32_t target = LinkedTargetOfKey(key, false);
    // A knob without a link gets style 0 and no value.
    uint32_t style = 0;
    if (target != kNoLink) {
      const double value = std::clamp(LinkedValueOfKey(key, false), 0.0, 1.0);
      SendShortMsg(0xB0u | (valueCC + uint32_t(knob)) << 8 | uint32_t(std::lround(127 * value)) << 16);
      int32_t low = 0, high = 0;
      uint8_t flags = 0;
      GetEventRange(target, low, high, flags);
      // Bit 4 of the event's range flags forces style 3, overriding the style chosen by double tap
      // for this bank.
      style = (flags & 4) ? 3 : RingStyle[static_cast<size_t>(4 * group + bank)];
    }
    SendShortMsg(0xB0u | (styleCC + uint32_t(knob)) << 8 | style << 16);
  }
}

void TMIDIInDevice_APC::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  // Pages are loaded once and kept, so linking an output again does not read them anew.
  if (Pages.empty()) LoadLaunchMapPages(Pages, PageText, kApcColumns, kApcRows);
  const uint8_t intro[] = {0xF0, 0x47, 0x00, uint8_t(IsAPC40() ? 0x73 : 0x7B), 0x60, 0x00,
                           0x04, 0x41, 0x00, 0x00, 0x00, 0xF7};
  if (OutDevice) OutDevice->PutLongMsg(intro, sizeof intro);
  // Everything is darkened before it is painted, so nothing from an earlier session stays lit.
  ClearLeds();
  SendKnobModeLeds();
  SendKnobBank(0);
  SendKnobBank(1);
  SendModeLeds();
  // Channel 2, note 48 is the button of mode 6. Sent after SendModeLeds, this value stands until
  // the mode LEDs are next sent.
  SendShortMsg(0x92 | 0x30 << 8 | 0x7F << 16);
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_APC::OutputUnlinked() {
  // The LEDs are cleared first, while the output is still linked.
  ClearLeds();
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_APC::RefreshDirty(int32_t flags) {
  if (!(flags & crfControllerLinks)) return;
  SendKnobBank(0);
  SendKnobBank(1);
  // The position does not change here; SetView is called with the current values to refresh a page
  // whose cells may have gained or lost links.
  if (PageOfView(View)) SetView(TrackOffset, View);
  UpdateMapLinks(DefaultMap);
}

void TMIDIInDevice_APC::OnTick(int32_t phase) {
  if (!OutDevice) return;
  // Note 65 is dark on phase 0 and lit on the others, while note 80 is lit on phase 1 alone.
  if (IsAPC40()) OutDevice->SendCached(phase == 0 ? 0x80u | 65u << 8 : 0x90u | 65u << 8 | 0x7Fu << 16, 128);
  OutDevice->SendCached(phase == 1 ? 0x90u | 80u << 8 | 0x7Fu << 16 : 0x80u | 80u << 8, 129);
}

int32_t TMIDIInDevice_APC::ClipLaunchFlags(bool press) const {
  // The parts added use separate bits, so adding works like OR. A press with modes 2 and 4 on
  // gives 3 + 8 + 0x180 = 0x18B. Mode 5 has an effect only together with mode 4, and mode 3 takes
  // precedence over mode 2.
  int32_t flags = 3;
  if (ApcOn(Modes[4])) flags += ApcOn(Modes[5]) ? 16 : 8;
  if (!press) flags += 0x20;
  if (ApcOn(Modes[3])) flags += 0x80;
  else if (ApcOn(Modes[2])) flags += 0x180;
  if (ApcOn(Modes[1])) flags += 0x200;
  if (ApcOn(Modes[7])) flags += 4;
  return flags;
}

void TMIDIInDevice_APC::HandleMessage(TControllerMsg& msg) {
  if (msg.Status == 0x80 || msg.Status == 0x90) HandleNoteMsg(msg);
  else if (msg.Status == 0xB0) HandleControllerMsg(msg);
  else TMIDIInDevice::HandleMessage(msg);
}

void TMIDIInDevice_APC::ModeButton(int32_t mode, bool press, int32_t key) {
  uint8_t& m = Modes[static_cast<size_t>(mode)];
  const uint8_t before = m;
  const bool pageView = PageOfView(View) != nullptr;
  // Modes 1 and 5 toggle on the press and ignore the release.
  if (mode == 1 || mode == 5) {
    if (press) m = m ? 0 : 1;
  } else if (mode == 6 || (mode == 2 && pageView)) {
    m = press ? 1 : 0;
    if (mode == 6) SetModifier(1, press);
  } else if (press) {
    // A double tap latches; a press on a latched mode ends it.
    m = m == 255 ? 0 : IsDoubleTap(key) ? 255 : 1;
  } else if (m == 1) {
    m = 0;
  }
  // On a page this button also lets go of held items. The release message is made up here, since
  // the incoming one belongs to the mode button itself.
  if (mode == 2 && pageView && press) {
    TControllerMsg release = {};
    release.Flags = kPortInputFlags;
    if (TLaunchMap* page = PageOfView(View)) ReleaseHeldItems(release, *page);
  }
  // Away from the pages modes 2 and 3 exclude each other, so switching one on clears the other,
  // even a latched one.
  if (!pageView && m && (mode == 2 || mode == 3)) Modes[mode == 2 ? 3 : 2] = 0;
  if (m != before || mode == 2 || mode == 3) SendModeLeds();
}

void TMIDIInDevice_APC::Navigate(TControllerMsg& msg, int32_t note, bool press) {
  const bool overview = ApcOn(Modes[kApcOverview]);
  const bool vertical = note == 94 || note == 95;
  SetModifier(vertical ? (note == 94 ? 2 : 3) : (note == 96 ? 4 : 5), press);
  // Called for presses and releases alike, before the early return below. The slower 500 suits the
  // overview, where a step covers a whole block.
  StartRepeat(msg, overview ? 500 : 150, overview ? 500 : 150);
  if (!press) return;
  // Navigating while the overview is held keeps it only while held.
  if (overview) Modes[kApcOverview] = 255;
  if (vertical) {
    // In the overview a step is five clips. From View 3, up would give -2 but stops at 0; from
    // View 0 it goes to -1. In negative views the step is one whatever the mode, so down from -1
    // gives 0.
    const int32_t step = (note == 94 ? -1 : 1) * (overview ? kApcClips : 1);
    int32_t view = View + step;
    // Up from the first clips goes to the mixer view and on to the pages, one at a time.
    if (View < 0) view = View + (step < 0 ? -1 : 1);
    else if (view < 0) view = View > 0 ? 0 : -1;
    SetView(TrackOffset, view);
  } else {
    SetView(TrackOffset + (note == 96 ? 1 : -1) * (overview ? kApcColumns : 1), View);
  }
}

void TMIDIInDevice_APC::HandleNoteMsg(TControllerMsg& msg) {
  if (!(msg.Flags & cmCommands)) {
    msg.Result = -1;
    return;
  }
  // A note-on with velocity 0 is a release, as usual in MIDI.
  const bool press = msg.Status == 0x90 && msg.Data2 > 0;
  const int32_t channel = msg.Channel;
  int32_t note = msg.Data1;
  // After this the APC20 button runs through the same cases as the APC40 note. Channel 3 gives -1,
  // which matches no case below, so that button is swallowed.
  if (!IsAPC40() && note == 51 && channel < 8) note = kApc20TrackNotes[channel];
  auto command = [&](uint32_t number) { ProcessGlobalTransport(number, press ? 2 : 0, msg.Flags, gtAllTargets); };
  auto asChannel15Note = [&](int32_t number) {
    // Buttons the surface has no use for play on the note input, or drive links, as notes of
    // the sixteenth channel.
    msg.Data1 = number;
    msg.Channel = 14;
    msg.PortKey = kw::PortKey(Port, 14);
    // Keeps the velocity and the message type and replaces channel and note: 0x7F3391 with number
    // 1 becomes 0x7F019E. Raw has to agree with the separate fields changed above.
    msg.Raw = (msg.Raw & ~0xFFFFu) | (msg.Raw & 0xF0u) | 14u | uint32_t(number) << 8;
    TMIDIInDevice::HandleMessage(msg);
  };
  // From here on the message counts as handled unless a branch sets something else, so the early
  // returns below swallow it.
  msg.Result = 1;
  if (note >= 48 && note <= 50) {
    if (channel <= 2) {
      for (int32_t mode = 1; mode < 8; ++mode)
        if (kApcModeButtons[mode].Channel == channel && kApcModeButtons[mode].Note == note)
          ModeButton(mode, press, channel * 128 + note);
    } else if (channel == 6 || channel == 7) {
      if (press) {
        KnobMode = ApcKnobMode(channel, note);
        SendKnobModeLeds();
      }
    } else {
      // Channels 3 to 5 give the numbers 22 to 30, one for each button and clear of the low
      // numbers that note 51 produces.
      asChannel15Note(note + 3 * channel - 35);
      msg.Result = 1;
    }
    return;
  }
  if (note == 51) {
    asChannel15Note(channel);
    msg.Result = 1;
    return;
  }
  if (note >= 52 && note <= 57) {
    if (channel < kApcColumns) HandleGridNote(msg, channel, note - 52, press);
    return;
  }
  if ((note >= 58 && note <= 61) || (note >= 87 && note <= 90)) {
    if (!press) return;
    const int32_t group = note <= 61 ? 1 : 0;
    const int32_t bank = note - (group ? 58 : 87);
    KnobBank[static_cast<size_t>(group)] = static_cast<uint8_t>(bank);
    // A double tap on a bank button switches its ring style between 1 and 2; the first tap has
    // already selected the bank.
    if (IsDoubleTap(note)) {
      uint8_t& style = RingStyle[static_cast<size_t>(4 * group + bank)];
      style = style == 1 ? 2 : 1;
    }
    SendKnobBank(group);
    return;
  }
  switch (note) {
    case 64: command(112); return;
    case 65: command(110); return;
    case 91: command(10); return;
    case 92: command(11); return;
    case 93: command(12); return;
    case 99: command(106); return;
    case 100: command(108); return;
    case 101: command(107); return;
    case 94:
    case 95:
    case 96:
    case 97: Navigate(msg, note, press); return;
    default: break;
  }
  if (note == 98 || (note == 80 && !IsAPC40())) {
    uint8_t& overview = Modes[kApcOverview];
    if (press) overview = overview ? 0 : 1;
    else if (overview == 255) overview = 0;
    else return;
    OnTracksChanged(1, kLastPlaylistTrack);
    return;
  }
  // Notes 82 to 86 launch the five clip columns in view across the tracks: note 84 with View 5 is
  // clip 7. Note 81 passes -1, the value the grid's stop row also uses.
  if ((note == 81 || (note >= 82 && note <= 86)) && View >= 0 && !ApcOn(Modes[kApcOverview])) {
    int32_t flags = 0x83 + (ApcOn(Modes[1]) ? 0x200 : 0) + (press ? 0 : 0x20);
    if (msg.Flags & cmWindows) ModelHooks().TriggerLiveClip(-1, note == 81 ? -1 : View + note - 82, flags, -1);
    EchoMsg(msg);
  }
}

void TMIDIInDevice_APC::HandleGridNote(TControllerMsg& msg, int32_t column, int32_t row, bool press) {
  // In the overview a press chooses what the grid shows and the release of a grid button leaves
  // the overview. Column 2, row 3 goes to track offset 16 and clip 10; the stop row selects the
  // mixer view or a page.
  if (ApcOn(Modes[kApcOverview])) {
    if (!press) {
      Modes[kApcOverview] = 0;
      OnTracksChanged(1, kLastPlaylistTrack);
    } else if (row == 0) {
      SetView(TrackOffset, -column - 1);
    } else {
      SetView(kApcColumns * column, kApcClips * (row - 1));
    }
    return;
  }
  if (TLaunchMap* page = PageOfView(View)) {
    // A page keeps the stop row as its last row: the stop button of column 3 is cell 43 and the
    // clip button above all others there is cell 3. OnTracksChanged places the LEDs the same way.
    const int32_t cell = (row == 0 ? 5 : row - 1) * kApcColumns + column;
    if (cell >= static_cast<int32_t>(page->size()) || (*page)[static_cast<size_t>(cell)].Kind == kEmptyCell) return;
    HandleMapItem(msg, *page, press ? 255 : ApcOn(Modes[3]) ? kReleaseAll : 0, cell);
    msg.Result = 1;
    return;
  }
  // The mixer view has no clips, so grid buttons do nothing there.
  if (View < 0) return;
  // Reset to 0 so that the test after HandleMapItem shows whether the default map took the button.
  // Only if it did not is the clip launched.
  msg.Result = 0;
  HandleMapItem(msg, DefaultMap, press ? msg.Data2 : 0, row * kApcColumns + column);
  if (msg.Result > 0) return;
  msg.Result = 1;
  if (msg.Flags & cmWindows)
    ModelHooks().TriggerLiveClip(TrackOffset + column + 1, row == 0 ? -1 : View + row - 1, ClipLaunchFlags(press), -1);
}

void TMIDIInDevice_APC::HandleControllerMsg(TControllerMsg& msg) {
  const int32_t cc = msg.Data1;
  auto toLinks = [&](int32_t number) {
    msg.Value = msg.Data2;
    // Scales 0..127 to 0..65536; 64 becomes 33026.
    msg.Norm = static_cast<int32_t>(std::lround(msg.Data2 * 65536.0 / 127));
    msg.Data1 = number;
    msg.Channel = 0;
    msg.PortKey = kw::PortKey(Port, 0);
    ApplyControllerLinks(msg);
  };
  // Controller 7 arrives on a separate channel for each strip, so the channel becomes the number.
  // The controls are gathered on channel 0 under distinct numbers, with the banked knobs from 128
  // up.
  if (cc == 7) toLinks(msg.Channel);
  else if (cc == 14) toLinks(8);
  else if (cc == 15) toLinks(9);
  else if (cc >= 16 && cc <= 23) toLinks(144 + cc + 8 * KnobBank[1]);
  else if (cc >= 48 && cc <= 55) toLinks(80 + cc + 8 * KnobBank[0]);
  else if (cc == 47) {
    // The wheel sends relative steps: values up to 64 are positive, and those above count down
    // from 128, so 127 is -1.
    const int32_t ticks = msg.Data2 > 64 ? msg.Data2 - 128 : msg.Data2;
    if (KnobMode <= 1) {
      msg.Value = ticks;
      msg.Norm = ticks;
      // Channel 15 keeps these two relative controls apart from the banked knobs, whose numbers on
      // channel 0 also start at 128.
      msg.Channel = 15;
      msg.PortKey = kw::PortKey(Port, 15);
      msg.Data1 = 128 + KnobMode;
      msg.ValueMode = 1;
      msg.Step = 1.0f / 144;
      ApplyControllerLinks(msg);
      return;
    }
    // Six ticks make one step, and the remainder is carried over. Because lround rounds halves
    // away from zero, the third tick already gives step 1 and leaves -3, so the next step needs
    // six more.
    CueTicks += ticks;
    const int32_t steps = static_cast<int32_t>(std::lround(CueTicks / 6.0));
    if (steps != 0) {
      CueTicks -= 6 * steps;
      static constexpr uint32_t kCueCommands[4] = {0, 1, 7, 8};
      // KnobMode is 2 to 5 here, which gives index 0 to 3. The ticks are used up even when no
      // target takes the command.
      if (ProcessGlobalTransport(kCueCommands[KnobMode - 2], steps, msg.Flags, gtAllTargets) != 0) msg.Result = 1;
    }
  }
}

// The range of tracks is ignored and the grid is painted as a whole, which is why callers pass the
// full range.
void TMIDIInDevice_APC::OnTracksChanged(int32_t, int32_t) {
  if (!OutDevice) return;
  auto cell = [&](int32_t column, int32_t note, int32_t velocity) {
    SendCachedNote(uint32_t(column), uint32_t(note), uint32_t(velocity), size_t(8 * column + note - 52));
  };
  const bool overview = ApcOn(Modes[kApcOverview]);
  if (TLaunchMap* page = PageOfView(View); page && !overview) {
    for (int32_t column = 0; column < kApcColumns; ++column)
      for (int32_t row = 0; row < kApcRows; ++row) {
        const size_t index = static_cast<size_t>(row * kApcColumns + column);
        // Cells beyond the page's size are dark, and a negative colour is raised to 0 so it cannot
        // spill into other bits of the message.
        const int32_t colour = index < page->size() ? MapItemColor((*page)[index]) : 0;
        cell(column, row < 5 ? 53 + row : 52, std::max(colour, 0));
      }
    return;
  }
  if (overview) {
    for (int32_t column = 0; column < kApcColumns; ++column) {
      const int32_t view = -1 - column;
      // Dark means there is no such view, 2 marks the current one and 1 the others that can be
      // chosen.
      cell(column, 52, view < LowestView() ? 0 : view == View ? 2 : 1);
      for (int32_t row = 1; row <= kApcClips; ++row) {
        // Here top is the first track and left the first clip of the block: column 2, row 3 covers
        // tracks 17 to 24 and clips 10 to 14, the block HandleGridNote jumps to.
        const int32_t top = kApcColumns * column + 1, left = kApcClips * (row - 1);
        const int32_t state = LiveRangeState(left, top, left + kApcClips - 1, top + kApcColumns - 1);
        // A partial overlap is enough. With View 3 the grid shows clips 3 to 7, so the blocks
        // starting at 0 and 5 are both marked.
        const bool inView = View >= 0 && left <= View + kApcClips - 1 && View <= left + kApcClips - 1 &&
                            top <= TrackOffset + kApcColumns && TrackOffset + 1 <= top + kApcColumns - 1;
        cell(column, 52 + row, inView ? (state >= 2 ? 4 : 3) : state);
      }
    }
    return;
  }
  for (int32_t column = 0; column < kApcColumns; ++column) {
    const int32_t track = TrackOffset + column + 1;
    if (View < 0) {
      // The mixer view: the stop and first clip buttons dark.
      cell(column, 52, 0);
      cell(column, 53, 0);
      continue;
    }
    for (int32_t row = 0; row < kApcRows; ++row) {
      const TLaunchMapItem& item = DefaultMap[static_cast<size_t>(row * kApcColumns + column)];
      int32_t colour;
      // A cell with its own state in the default map wins over the clip, just as HandleGridNote
      // offers the press to that map first. The test for the last track must stay ahead of the
      // colour lookups, which index by track.
      if (item.State >= 0) colour = MapItemColor(item);
      else if (track > kLastPlaylistTrack) colour = 0;
      else if (row == 0) colour = kApcTrackState[std::clamp(TrackLiveState(track), 0, 3)];
      else colour = ApcClipColour(track, LiveBlockState(track, View + row - 1));
      cell(column, 52 + row, colour);
    }
  }
}

}  // namespace kw
