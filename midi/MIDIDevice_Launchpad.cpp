/*
 * Turns pad, button and controller messages into clip launches, view moves and mixer steps, and
 * lights the surface to match. Input runs from HandleMessage to HandlePad, HandleTopRow or
 * HandleController, and most changes end in OnTracksChanged, which redraws Own under LayerLock and
 * asks for a refresh. RefreshFeedback copies the picture, settles the blinking and sends what
 * differs from LastSent. ResetSurface rewrites LastSent too, so it runs before the refresh thread
 * starts or after it has stopped. LayerLock is not recursive: code that holds it must not call
 * anything that takes it. The subclasses keep this flow and swap the note layout, cell numbering
 * or LED transport.
 */
#include "midi/MIDIDevice_Launchpad.h"

#include <algorithm>
#include <cmath>

#include "engine/GlobalTransport.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// LED values: green 0..3 in bits 4..5, red 0..3 in bits 0..1; bits 2..3 are the buffer flags.
constexpr uint8_t kLpTrackClipSource[16] = {0x20, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x33,
                                            0x03, 0x03, 0x23, 0x13, 0x02, 0x02, 0x12, 0x02};
// Clip colours 4..10 (the mixer view's motion column).
constexpr uint8_t kLpMixerClipColours[7] = {0x20, 0x11, 0x23, 0x13, 0x03, 0x31, 0x21};
constexpr uint8_t kLpSettingColours[7] = {0x02, 0x10, 0x20, 0x30, 0x31, 0x33, 0x23};
constexpr uint8_t kLpOverviewColours[6] = {0x00, 0x20, 0x33, 0x01, 0x02, 0x13};
constexpr uint8_t kLpOffsetColours[10] = {0x00, 0x01, 0x10, 0x11, 0x02, 0x20, 0x22, 0x03, 0x30, 0x33};
constexpr uint8_t kLpModeColours[4] = {0x00, 0x13, 0x33, 0x03};  // user 1, user 2, mixer
constexpr uint8_t kLpMeterColours[7] = {0x00, 0x01, 0x11, 0x12, 0x22, 0x23, 0x33};
constexpr uint8_t kLpBeatColours[3] = {0x00, 0x13, 0x32};
constexpr uint8_t kLpBrightness[3] = {0x02, 0x13, 0x02};
constexpr uint8_t kLpSBrightness[3] = {0x00, 0x23, 0x00};
constexpr uint8_t kLpDoubleBufferFlags = 0x0C;
constexpr int32_t kLpBeatLed = 4;  // the top button of controller 108

// Red and green one step lower each.
uint8_t LpDimmed(uint8_t colour) {
  // Only the two colour fields survive, so buffer flags and the blink bit are dropped. For example
  // 0x31 (green 3, red 1) becomes 0x20, and a colour already at 0 stays 0.
  const int32_t red = colour & 3, green = (colour >> 4) & 3;
  return static_cast<uint8_t>((std::max(green - 1, 0) << 4) | std::max(red - 1, 0));
}

// A track's clip colours by clip state 0..3: its motion picks state 1, its press states 2 and 3.
std::array<uint8_t, 4> LpClipColours(int32_t track) {
  // One table serves three lookups: entries 0..6 by motion, 7..10 by press for state 2 and 11..14
  // by press for state 3. The clamps on track, motion and press keep every index inside it, and
  // state 0 is dark.
  const TPLTrackInfo& info = PlaylistTrackTable[std::clamp(track, 0, kPlaylistTracks - 1)];
  const int32_t motion = std::clamp(info.Motion, 0, 6), press = std::clamp(info.Press, 0, 3);
  return {0, kLpTrackClipSource[motion], kLpTrackClipSource[7 + press], kLpTrackClipSource[11 + press]};
}

// The output level 0..1 of a playlist track for the mixer view's meters. No playlist track
// keeps a level yet (the playlist voices' metering fills it in): every meter shows none.
double LpPlaylistTrackLevel(int32_t) { return 0.0; }

}  // namespace

TMIDIInDevice_Launchpad::TMIDIInDevice_Launchpad() : TMIDIInDevice_Launchpad(8, kGridColumns) {}

TMIDIInDevice_Launchpad::TMIDIInDevice_Launchpad(int32_t trackRows, int32_t columns)
    : TMIDIInDevice_ClipLauncher(columns, trackRows), StopColumn(columns == kGridColumns ? 8 : columns - 1),
      BrightnessTable(kLpBrightness) {
  // The outline covers clip slots only, so the stop column is left out of its width.
  HighlightSlots = StopColumn;
  PageText = "Hardware specific/Novation Launchpad/Page";
  InitDefaultLaunchMap(DefaultMap, 15, 3, 1, columns, trackRows);
  // The default map's cells are numbered as the pads' notes: row x 16 + column.
  for (int32_t i = 0; i < static_cast<int32_t>(DefaultMap.size()); ++i)
    DefaultMap[static_cast<size_t>(i)].Number = static_cast<int8_t>(i / columns * 16 + i % columns);
  // Every colour loses bit 7 before it is compared, so 0xFF matches none and the first pass sends
  // each LED in use.
  LastSent.fill(0xFF);
}

TMIDIInDevice_Launchpad::~TMIDIInDevice_Launchpad() { StopRefreshThread(); }

// The top two bits of the velocity give green and the next two give red. Velocity 40 is 1 in both
// fields and yields 0x11; 127 yields 0x33. The lowest three bits have no effect.
uint8_t TMIDIInDevice_Launchpad::VelocityColour(int32_t velocity) {
  const int32_t v = std::clamp(velocity, 0, 127);
  return static_cast<uint8_t>(((v >> 5) << 4) | ((v >> 3) & 3));
}

// The base value is 3, or 11 with the mixer mode on. User 1 alone adds 0x80, user 2 alone 0x180
// and both together 0x280, so a launch can tell the three cases apart. Held and latched modes
// count alike.
int32_t TMIDIInDevice_Launchpad::LaunchFlags() const {
  int32_t flags = Modes[3] ? 11 : 3;
  if (Modes[1] || Modes[2]) flags += 0x80;
  if (Modes[2] && !Modes[1]) flags += 0x100;
  else if (Modes[1] && Modes[2]) flags += 0x200;
  return flags;
}

void TMIDIInDevice_Launchpad::SendNow(uint32_t message) {
  if (OutDevice) OutDevice->SendShortMsg(message);
}

// ---- Linking

void TMIDIInDevice_Launchpad::OutputLinked() {
  // The order matters: the pages must be loaded before the first drawing can show one, and the
  // reset writes LastSent, which belongs to the refresh thread once that runs. The full redraw
  // comes last, because the reset has just blanked Own.
  TMIDIInDevice::OutputLinked();
  LoadPagesOnce();
  ResetSurface();
  FlipBuffer();
  StartRefreshThread();
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_Launchpad::OutputUnlinked() {
  // The thread stops first, so that no pass sends LEDs after the blanking message or reads
  // LastSent while it is being refilled.
  StopRefreshThread();
  ResetSurface();
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_Launchpad::ResetSurface() {
  SendNow(0x0000B0);
  {
    std::lock_guard<std::mutex> lock(LayerLock);
    Own.fill(0);
    External.fill(0);
    External[kBrightness] = 0x13;
  }
  // Marks every LED as unknown, because the surface no longer shows what the last pass sent.
  LastSent.fill(0xFF);
  ForgetHeldPads();
}

void TMIDIInDevice_Launchpad::FlipBuffer() {
  if (!DoubleBuffer) return;
  SendNow(DisplayPage == 0 ? 0x3400B0 : 0x3100B0);
  DisplayPage ^= 1;
}

void TMIDIInDevice_Launchpad::RefreshDirty(int32_t flags) {
  if ((flags & 0x10) && PageOfView(View)) SetView(TrackOffset, View);
  TMIDIInDevice_ClipLauncher::RefreshDirty(flags);
}

// ---- Input

void TMIDIInDevice_Launchpad::HandleMessage(TControllerMsg& msg) {
  // Pads count on the first channel only; notes on another channel or outside the grid are dropped
  // with Result left as it was.
  if (msg.Status == 0x80 || msg.Status == 0x90) {
    int32_t row, column;
    if (msg.Channel != 0 || !PadOfNote(msg.Data1, row, column)) return;
    HandlePad(msg, row, column, msg.Data2);
    msg.Result = 1;
    return;
  }
  if (msg.Status == 0xB0) {
    // HandleController returns false for a controller the device does not know, and on the first
    // channel that one goes on to the general controller handling. This class returns true for all
    // of them, so here none gets that far.
    if (!HandleController(msg) && msg.Channel == 0) TMIDIInDevice::HandleMessage(msg);
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

bool TMIDIInDevice_Launchpad::PadOfNote(int32_t note, int32_t& row, int32_t& column) const {
  row = note / 16;
  column = note % 16;
  // Notes advance by 16 a row but only nine columns exist: note 37 is row 2, column 5, while note
  // 41 would be column 9 and is refused.
  return column <= 8;
}

// Other controllers do nothing.
bool TMIDIInDevice_Launchpad::HandleController(TControllerMsg& msg) {
  if (msg.Data1 >= 104 && msg.Data1 <= 111) {
    HandleTopRow(msg, msg.Data1);
    msg.Result = 1;
  }
  return true;
}

void TMIDIInDevice_Launchpad::ChangeView(int32_t trackOffset, int32_t view) {
  SetView(trackOffset, view);
  if (HighlightMs > 0 && ModifierMask == 0)
    ShowHighlight(TRect{View, TrackOffset + 1, View + HighlightSlots, TrackOffset + GridTracks + 1}, HighlightMs);
}

bool TMIDIInDevice_Launchpad::UsedLed(int32_t i) const {
  // A device with fewer track rows leaves the lower grid cells out, so they are neither counted as
  // changes nor sent one by one.
  if (i < kTopRow) return i / kGridColumns < GridTracks;
  return i < kBrightness ? HasTopRow : HasBrightness;
}

void TMIDIInDevice_Launchpad::HandlePad(TControllerMsg& msg, int32_t row, int32_t column, int32_t velocity) {
  const bool press = velocity > 0;
  // A release is first matched with the press that is still held, before the mode and the view are
  // looked at. A pad pressed in one view is thus let go properly even if the view or a mode
  // changed in between.
  if (!press && ReleaseHeldPad(msg, row * GridSlots + column)) return;
  if (Modes[0]) {
    // In the overview a press picks the view and the release closes the overview. Row 2, column 3
    // shows the tracks from offset 16 and the slots from 24; the stop column picks the negative
    // views, where row 0 gives -1, the mixer, and row 1 gives -2.
    if (!press) {
      Modes[0] = 0;
      OnTracksChanged(1, kLastPlaylistTrack);
    } else if (column < StopColumn) {
      ChangeView(8 * row, 8 * column);
    } else {
      ChangeView(TrackOffset, -row - 1);
    }
    return;
  }
  if (PageOfView(View)) {
    HoldMode = Modes[1] != 0;
    HandleGridPad(msg, row, column, velocity, 0);
  } else if (View == -1) {
    if (!press || !(msg.Flags & cmWindows)) return;
    StepMixerSetting(TrackOffset + row + 1, column);
  } else {
    HandleGridPad(msg, row, column, velocity, LaunchFlags(), column == StopColumn ? -1 : kColumnSlot,
                  VelocityLaunch ? velocity / 127.0 : -1);
  }
}

// The pads work in pairs, the left one stepping a setting back and the right one forward; the
// press setting has a single pad and only steps forward. Only the row of the changed track is
// redrawn.
void TMIDIInDevice_Launchpad::StepMixerSetting(int32_t track, int32_t column) {
  switch (column) {
    case 2: case 3: CycleTrackPositionSync(track, column == 2 ? -1 : 1); break;
    case 4: case 5: CycleTrackTriggerSync(track, column == 4 ? -1 : 1); break;
    case 6: case 7: CycleTrackMotion(track, column == 6 ? -1 : 1); break;
    case 8: CycleTrackPress(track, 1); break;
    default: return;  // the level meter's columns
  }
  ModelHooks().TriggerLiveClip(-1, 0, 0x30000, -1);
  OnTracksChanged(track, track);
}

void TMIDIInDevice_Launchpad::HandleTopRow(TControllerMsg& msg, int32_t n) {
  const bool pressed = msg.Data2 > 0;
  const bool commands = (msg.Flags & cmCommands) != 0;
  const int32_t repeatMs = Modes[0] || Shift ? 500 : 150;
  if (n <= 107) {
    if (commands && pressed) {
      StartRepeat(msg, repeatMs, repeatMs);
      if (n <= 105) {
        const int32_t step = Modes[0] || Shift ? GridTracks : 1;
        // Value 2 records that the arrows scrolled tracks while the overview was on, which makes
        // the release of the overview button close it. Without such a scroll the release leaves it
        // on until the next press.
        if (Modes[0]) Modes[0] = 2;
        ChangeView(TrackOffset + (n == 104 ? -step : step), View);
      } else {
        MoveView(n == 106 ? -1 : 1);
        // Stops the repeat once slot 0 or a negative view is reached, so a held arrow does not run
        // on through the mixer and page views; each of those takes its own press.
        if (View < 1) StopRepeat();
      }
    } else if (!pressed) {
      StartRepeat(msg, repeatMs, repeatMs);  // a release ends the repeat
    }
  } else if (n == 108 && commands) {
    if (pressed) Modes[0] = Modes[0] ? 0 : 1;
    else if (Modes[0] == 2) Modes[0] = 0;
    OnTracksChanged(1, kLastPlaylistTrack);
  } else if (commands) {
    HandleModeButton(msg, n - 108, pressed);
  }
  if (n <= 107) {
    // The last value of each arrow goes to entries 4..7. When all four stand at 127, Shift toggles
    // and the view returns to the start; the repeat that the fourth press began is ended, so it
    // cannot move the view away again.
    Modes[static_cast<size_t>(n - 100)] = static_cast<uint8_t>(msg.Data2);
    if (Modes[4] == 127 && Modes[5] == 127 && Modes[6] == 127 && Modes[7] == 127) {
      Shift = !Shift;
      StopRepeat();
      ChangeView(0, 0);
    }
  }
  SetModifier(n - 103, pressed);
}

// Slot views move by 1, or by 8 with the overview or Shift, while negative views always move by 1.
// A large step left stops at slot 0 before crossing over: from view 5 it goes to 0, and the next
// press goes to -1.
void TMIDIInDevice_Launchpad::MoveView(int32_t direction) {
  const int32_t step = (Modes[0] || Shift) && View >= 0 ? 8 : 1;
  int32_t view = View;
  if (direction < 0) view = View > 0 ? std::max(View - step, 0) : View - 1;
  else view = View < 0 ? View + 1 : View + step;
  ChangeView(TrackOffset, view);
}

void TMIDIInDevice_Launchpad::HandleModeButton(TControllerMsg& msg, int32_t mode, bool pressed) {
  uint8_t& m = Modes[static_cast<size_t>(mode)];
  TLaunchMap* page = PageOfView(View);
  // A single press sets the mode until the release. A second quick press latches it at 2, which
  // the release leaves alone, and the next press clears it. On a page, user 2 never latches;
  // pressing it there lets go of the page's held items instead.
  if (pressed) {
    if (m == 2) {
      m = 0;
    } else {
      m = 1;
      if (IsDoubleTap(100 + mode) && !(mode == 2 && page)) m = 2;
    }
    if (mode == 2 && page) ReleaseHeldItems(msg, *page);
  } else if (m != 2) {
    m = 0;
  }
  OnTracksChanged(1, kLastPlaylistTrack);
}

// ---- The program's MIDI output

void TMIDIInDevice_Launchpad::SendShortMsg(uint32_t message) {
  const uint32_t status = message & 0xF0;
  if (status != 0x80 && status != 0x90) {
    TMIDIInDevice::SendShortMsg(message);
    return;
  }
  const int32_t note = (message >> 8) & 0x7F, velocity = (message >> 16) & 0x7F;
  // A note-on with velocity 0 counts as a note-off, as usual in MIDI. The channel is ignored, so
  // notes on all channels draw into the same picture.
  const bool on = status == 0x90 && velocity > 0;
  if (note < 126) {
    DrawExternalNote(note, on ? VelocityColour(velocity) : 0);
  } else if (note == 126) {
    int32_t before = ExternalHold.load();
    int32_t after;
    // Holds are counted, so overlapping ones end with the last release, and the floor of 0 absorbs
    // a release without a press. A failed exchange reloads the count and the sum is redone; a
    // refresh is needed only when the count leaves or reaches 0.
    do {
      after = on ? before + 1 : std::max(before - 1, 0);
    } while (!ExternalHold.compare_exchange_weak(before, after));
    if ((before == 0) != (after == 0)) RequestRefresh();
  } else if (status == 0x90) {
    // Velocities 0..31 give mode 0, 32..63 mode 1 and so on up to 3. A note-on with velocity 0
    // therefore selects mode 0, whereas a note-off changes nothing.
    ExternalMode = velocity >> 5;
    RequestRefresh();
  }
}

int32_t TMIDIInDevice_Launchpad::ExternalCellOfNote(int32_t note) const {
  // Each octave draws one row from the bottom up with its first nine notes. Note 0 is the lowest
  // row's first pad, cell 63; note 96 opens the ninth octave, which draws the eight top-row cells
  // from 72.
  const int32_t row = note / 12, column = note % 12;
  if (row > 8 || column > 8 || (row == 8 && column == 8)) return -1;
  return row < 8 ? (7 - row) * kGridColumns + column : kTopRow + column;
}

void TMIDIInDevice_Launchpad::DrawExternalNote(int32_t note, uint8_t colour) {
  const int32_t index = ExternalCellOfNote(note);
  if (index < 0) return;
  {
    std::lock_guard<std::mutex> lock(LayerLock);
    External[static_cast<size_t>(index)] = colour;
  }
  // The cell is stored even while the external picture is hidden, so it shows once a mode or a
  // hold brings it up; only a visible change asks for a pass.
  if (ExternalMode.load() >= 1 || ExternalHold.load() > 0) RequestRefresh();
}

// ---- Drawing

void TMIDIInDevice_Launchpad::OnTracksChanged(int32_t first, int32_t last) {
  {
    std::lock_guard<std::mutex> lock(LayerLock);
    // The overview hides a page, and a page hides the track rows. Only the track rows honour the
    // range first..last; the other two are redrawn whole whatever changed.
    if (Modes[0]) {
      DrawOverview();
    } else if (TLaunchMap* page = PageOfView(View)) {
      for (int32_t i = 0; i < GridTracks * GridSlots && i < static_cast<int32_t>(page->size()); ++i)
        Own[static_cast<size_t>(CellIndex(i / GridSlots, i % GridSlots))] =
            static_cast<uint8_t>(std::max(MapItemColor((*page)[static_cast<size_t>(i)]), 0));
    } else {
      for (int32_t row = 0; row < GridTracks; ++row) {
        const int32_t track = TrackOffset + row + 1;
        if (track >= first && track <= last) DrawTrackRow(row);
      }
      if (View == -1) DrawMeters();
    }
    if (HasTopRow) DrawTopRow();
  }
  // Own is kept current even while the external picture covers it, but a pass would then send
  // nothing new from it.
  if (!ExternalOnly()) RequestRefresh();
}

void TMIDIInDevice_Launchpad::DrawOverview() {
  for (int32_t r = 0; r < GridTracks; ++r) {
    for (int32_t c = 0; c < StopColumn; ++c) {
      // One pad stands for eight tracks by eight slots. Its state has to be 0..2, because blocks
      // that the current view touches add 3 within the six colours. With track offset 4 the view
      // spans tracks 5..12 and so marks the pads of both row 0 and row 1.
      const int32_t top = 8 * r + 1, left = 8 * c;
      int32_t index = LiveRangeState(left, top, left + 7, top + 7);
      const bool overlaps = View >= 0 && top <= TrackOffset + 8 && TrackOffset + 1 <= top + 7 && left <= View + 7 &&
                            View <= left + 7;
      if (overlaps) index += 3;
      Own[static_cast<size_t>(CellIndex(r, c))] = kLpOverviewColours[index];
    }
    int32_t index = View == -r - 1 ? 4 : 1;
    // Row 0 is the mixer and row r needs at least r pages. With two pages, rows 0..2 keep their
    // colour and the rows below take the entry before it, which is dark unless that view is the
    // current one.
    if (r > static_cast<int32_t>(Pages.size())) index -= 1;
    Own[static_cast<size_t>(CellIndex(r, StopColumn))] = kLpOverviewColours[index];
  }
}

void TMIDIInDevice_Launchpad::DrawTrackRow(int32_t row) {
  const int32_t track = TrackOffset + row + 1;
  const std::array<uint8_t, 4> colours = LpClipColours(track);
  auto cell = [&](int32_t c) -> uint8_t& { return Own[static_cast<size_t>(CellIndex(row, c))]; };
  if (View == -1) {
    const TPLTrackInfo& info = PlaylistTrackTable[track];
    // Each setting's colour is repeated on the two pads that step it, in the column order of
    // StepMixerSetting; columns 0 and 1 are left to the meters.
    const uint8_t mixer[7] = {kLpSettingColours[std::clamp(info.PositionSync, 0, 6)],
                              kLpSettingColours[std::clamp(info.PositionSync, 0, 6)],
                              kLpSettingColours[std::clamp(info.TriggerSync, 0, 6)],
                              kLpSettingColours[std::clamp(info.TriggerSync, 0, 6)],
                              kLpMixerClipColours[std::clamp(info.Motion, 0, 6)],
                              kLpMixerClipColours[std::clamp(info.Motion, 0, 6)],
                              colours[2]};
    for (int32_t c = 2; c < GridSlots; ++c) cell(c) = mixer[c - 2];
    return;
  }
  for (int32_t c = 0; c < GridSlots; ++c) {
    const TLaunchMapItem& item = DefaultMap[static_cast<size_t>(row * GridSlots + c)];
    // A cell that the default map has taken over shows the map's colour in place of the clip
    // state.
    if (item.State >= 0) {
      cell(c) = static_cast<uint8_t>(MapItemColor(item));
      continue;
    }
    const int32_t state = c < StopColumn ? LiveBlockState(track, View + c) : TrackLiveState(track);
    // Bit 7 marks a blinking cell for the refresh pass. The comparison uses the unclamped state,
    // so the large default of BlinkCode matches none of the four clip states.
    cell(c) = static_cast<uint8_t>(colours[static_cast<size_t>(std::clamp(state, 0, 3))] | (state == BlinkCode ? 0x80 : 0));
  }
}

void TMIDIInDevice_Launchpad::DrawMeters() {
  for (int32_t row = 0; row < GridTracks; ++row) {
    const double v = 2 * LpPlaylistTrackLevel(TrackOffset + row + 1);
    for (int32_t k = 0; k < 2; ++k) {
      // The two pads split the level into halves of seven steps. A level of 0.75 would put the
      // first pad at the top colour, clamped to 6, and the second at 3.5, rounded to 4.
      const long level = std::lround(7 * (v - k));
      Own[static_cast<size_t>(CellIndex(row, k))] = kLpMeterColours[std::clamp<long>(level, 0, 6)];
    }
  }
}

void TMIDIInDevice_Launchpad::DrawTopRow() {
  uint8_t* top = &Own[kTopRow];
  top[0] = 0;
  // Offsets are rounded up to whole eights, so even an offset of 1 lights the arrow with the
  // second colour; from 65 on the last colour stays.
  top[1] = kLpOffsetColours[std::min((TrackOffset + 7) / 8, 9)];
  top[2] = View < 0 ? kLpOffsetColours[std::min(-View, 9)] : 0;
  top[3] = View < 0 ? 0 : kLpOffsetColours[std::min((View + 7) / 8, 9)];
  for (int32_t m = 1; m <= 3; ++m) top[3 + m] = Modes[static_cast<size_t>(m)] ? kLpModeColours[m] : 0;
}

void TMIDIInDevice_Launchpad::OnTick(int32_t phase) {
  phase = std::clamp(phase, 0, 2);
  {
    std::lock_guard<std::mutex> lock(LayerLock);
    Own[kTopRow + kLpBeatLed] = kLpBeatColours[phase];
    // The mixer and page views hold the brightness of phase 0, so only the clip views pulse with
    // the beat.
    Own[kBrightness] = BrightnessTable[View < 0 ? 0 : phase];
  }
  BlinkOn = phase > 0;
  RequestRefresh();
}

void TMIDIInDevice_Launchpad::AfterRefresh() {
  // In the mixer view each pass asks for the next one, which keeps the meters moving without any
  // input.
  if (View == -1 && !Modes[0]) {
    {
      std::lock_guard<std::mutex> lock(LayerLock);
      DrawMeters();
    }
    RequestRefresh();
  }
  if (!SoftBlink) return;
  // While stopped no beat moves the blink: every eighth pass does.
  if (PlayState == 0 && ++BlinkCounter % 8 == 0) BlinkOn = !BlinkOn.load();
  bool lit = false;
  {
    std::lock_guard<std::mutex> lock(LayerLock);
    // Passes go on only while something is lit, since the stopped blink is counted in passes; a
    // dark surface lets them cease.
    lit = std::any_of(Own.begin(), Own.begin() + kBrightness, [](uint8_t b) { return (b & 0x7F) >= 2; });
  }
  if (lit) RequestRefresh();
}

// ---- The refresh pass

TMIDIInDevice_Launchpad::TPicture TMIDIInDevice_Launchpad::Picture() {
  std::lock_guard<std::mutex> lock(LayerLock);
  if (ExternalOnly()) return External;
  TPicture picture = Own;
  if (ExternalMode.load() == 1)
    for (int32_t i = 0; i < kBrightness; ++i)
      if (External[static_cast<size_t>(i)]) picture[static_cast<size_t>(i)] = External[static_cast<size_t>(i)];
  return picture;
}

void TMIDIInDevice_Launchpad::RefreshFeedback() {
  if (!OutDevice) return;
  TPicture picture = Picture();
  const bool on = BlinkOn.load();
  for (int32_t i = 0; i < kBrightness; ++i) {
    uint8_t& b = picture[static_cast<size_t>(i)];
    // The blink is settled before the comparison, so a phase change shows up as a changed LED and
    // is sent like any other.
    if (b & 0x80) b = on ? b & 0x7F : LpDimmed(b & 0x7F);
  }
  int32_t changed = 0;
  for (int32_t i = 0; i < kLeds; ++i)
    changed += UsedLed(i) && picture[static_cast<size_t>(i)] != LastSent[static_cast<size_t>(i)];
  if (changed == 0) return;
  if (HasBrightness && picture[kBrightness] != LastSent[kBrightness]) SendNow(0x1EB0u | uint32_t(picture[kBrightness]) << 16);
  // Up to four changes are written with both buffer flags set and appear without a flip. Larger
  // changes go out with the flags clear and become visible together through FlipBuffer at the end.
  const uint8_t flags = changed <= 4 ? kLpDoubleBufferFlags : 0;
  auto led = [&](int32_t i) { return uint32_t(picture[static_cast<size_t>(i)] | flags); };
  // This form carries no LED numbers: the surface fills its LEDs in a fixed order, so all 80 must
  // go out in exactly this sequence. That takes 40 messages, which pays off once 40 or more LEDs
  // have changed.
  if (RapidUpdate && changed > 39) {
    // The rapid update: two LEDs a message, the rows in column pairs, then the stop
    // buttons in row pairs, then the top row.
    auto pair = [&](int32_t a, int32_t b) { SendNow(0x92u | led(a) << 8 | led(b) << 16); };
    for (int32_t r = 0; r < 8; ++r)
      for (int32_t c = 0; c < 8; c += 2) pair(r * kGridColumns + c, r * kGridColumns + c + 1);
    for (int32_t r = 0; r < 8; r += 2) pair(r * kGridColumns + 8, (r + 1) * kGridColumns + 8);
    for (int32_t k = 0; k < 8; k += 2) pair(kTopRow + k, kTopRow + k + 1);
  } else {
    for (int32_t i = 0; i < kBrightness; ++i) {
      if (!UsedLed(i) || picture[static_cast<size_t>(i)] == LastSent[static_cast<size_t>(i)]) continue;
      const int32_t note = PadNoteBase + 16 * (i / kGridColumns) + i % kGridColumns;
      if (i < kTopRow) SendNow(0x90u | uint32_t(note) << 8 | led(i) << 16);
      else SendNow(0xB0u | uint32_t(104 + i - kTopRow) << 8 | led(i) << 16);
    }
  }
  if (changed > 4) FlipBuffer();
  LastSent = picture;
}

// ---- Launchpad S

TMIDIInDevice_LaunchpadS::TMIDIInDevice_LaunchpadS() {
  BlinkCode = 2;
  SoftBlink = true;
  BrightnessTable = kLpSBrightness;
}

void TMIDIInDevice_LaunchpadS::ResetSurface() {
  TMIDIInDevice_Launchpad::ResetSurface();
  {
    std::lock_guard<std::mutex> lock(LayerLock);
    // Must follow the base reset, which sets this byte to 0x13.
    External[kBrightness] = 0;
  }
  SendNow(0x0300B0);
}

// ---- Launch Control XL

TMIDIInDevice_LaunchControlXL::TMIDIInDevice_LaunchControlXL() : TMIDIInDevice_Launchpad(2, 8) {
  BlinkCode = 2;
  SoftBlink = true;
  HasTopRow = HasBrightness = RapidUpdate = DoubleBuffer = false;
  PageText = "Hardware specific/Novation Launch Control XL/Page";
}

void TMIDIInDevice_LaunchControlXL::HandleMessage(TControllerMsg& msg) {
  // The side buttons: overview, then modes 1 to 3.
  if ((msg.Status == 0x80 || msg.Status == 0x90) && msg.Channel == 0 && msg.Data1 >= 105 && msg.Data1 <= 108) {
    // A note-off may carry a release velocity, and HandleTopRow takes any value above 0 as a
    // press.
    if (msg.Status == 0x80) msg.Data2 = 0;
    HandleTopRow(msg, msg.Data1 + 3);
    msg.Result = 1;
    return;
  }
  TMIDIInDevice_Launchpad::HandleMessage(msg);
}

bool TMIDIInDevice_LaunchControlXL::PadOfNote(int32_t note, int32_t& row, int32_t& column) const {
  // Each row's notes come in two groups of four, 16 apart, and the rows lie 32 apart. Note 57 has
  // low part 25 and is row 0, column 4; note 73 has low part 9 and is row 1, column 0.
  const int32_t low = note & 31;
  row = note < 64 ? 0 : 1;
  column = low >= 9 && low <= 12 ? low - 9 : low >= 25 && low <= 28 ? low - 21 : -1;
  return column >= 0;
}

int32_t TMIDIInDevice_LaunchControlXL::ExternalCellOfNote(int32_t note) const {
  const int32_t octave = note / 12, column = note % 12;
  // Octaves run from the bottom up: octave 0 draws the lower buttons from cell 32, octave 1 the
  // upper ones from 24, and octaves 2 to 4 the knob rows down to cell 0.
  return octave <= 4 && column <= 7 ? 32 - 8 * octave + column : -1;
}

bool TMIDIInDevice_LaunchControlXL::HandleController(TControllerMsg& msg) {
  // Returning false passes the other controllers, the knobs among them, on to the general
  // handling.
  if (msg.Data1 < 104 || msg.Data1 > 107) return false;
  HandleTopRow(msg, msg.Data1);
  msg.Result = 1;
  return true;
}

void TMIDIInDevice_LaunchControlXL::RefreshDirty(int32_t flags) {
  TMIDIInDevice_Launchpad::RefreshDirty(flags);
  if (flags & 0x10) OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_LaunchControlXL::OnTracksChanged(int32_t first, int32_t last) {
  // DrawKnobs takes LayerLock itself, so it has to finish before the base call locks it again.
  DrawKnobs();
  TMIDIInDevice_Launchpad::OnTracksChanged(first, last);
}

void TMIDIInDevice_LaunchControlXL::DrawKnobs() {
  static constexpr int32_t kKnobRowControllers[3] = {13, 29, 49};
  uint8_t knobs[24];
  for (int32_t k = 0; k < 24; ++k) {
    // The key joins the port with the controller number: knob 10 is the third of the second row,
    // controller 31.
    const int32_t key = (PortKey(Port, 0) << 16) + kKnobRowControllers[k / 8] + k % 8;
    const int32_t target = LinkedTargetOfKey(key, false);
    knobs[k] = target == kNoLink ? 0 : (GetEventFlags(target) & EVF_Bipolar) ? 0x21 : 0x30;
  }
  // With 96 ticks a beat, position 240 is half-beat 5 and lights the sixth knob of the third row.
  // The lower bound of 1 prevents a division by zero.
  if (PlayState == 1) knobs[16 + SongPosition / std::max(TicksPerBeat / 2, 1) % 8] = 0x23;
  std::lock_guard<std::mutex> lock(LayerLock);
  std::copy(std::begin(knobs), std::end(knobs), Own.begin());
}

void TMIDIInDevice_LaunchControlXL::OnTick(int32_t phase) {
  static constexpr uint8_t kXLBeat[3] = {0x00, 0x30, 0x10};
  DrawKnobs();
  {
    std::lock_guard<std::mutex> lock(LayerLock);
    Own[40] = kXLBeat[std::clamp(phase, 0, 2)];
  }
  BlinkOn = phase > 0;
  RequestRefresh();
}

void TMIDIInDevice_LaunchControlXL::RefreshFeedback() {
  if (!OutDevice) return;
  TPicture picture = Picture();
  const bool on = BlinkOn.load();
  std::vector<uint8_t> sysEx = {0xF0, 0x00, 0x20, 0x29, 0x02, 0x11, 0x78, 0x00};
  for (int32_t i = 0; i < kXLLeds; ++i) {
    uint8_t& b = picture[static_cast<size_t>(i)];
    if (b & 0x80) b = on ? b & 0x7F : LpDimmed(b & 0x7F);
    if (b == LastSent[static_cast<size_t>(i)]) continue;
    sysEx.push_back(static_cast<uint8_t>(i));
    sysEx.push_back(b);
  }
  // The header alone is eight bytes long, so this size means that no LED changed and nothing is
  // sent.
  if (sysEx.size() == 8) return;
  sysEx.push_back(0xF7);
  OutDevice->SendSysExLen(sysEx.data(), sysEx.size());
  LastSent = picture;
}

// ---- Launchkey performance pads

TMIDIInDevice_LaunchKey_Perf::TMIDIInDevice_LaunchKey_Perf() : TMIDIInDevice_Launchpad(2, kGridColumns) {
  BlinkCode = 2;
  SoftBlink = true;
  // With 16 notes a row, the second row starts at 112, matching PadOfNote.
  PadNoteBase = 0x60;
  HasTopRow = HasBrightness = RapidUpdate = false;
  HighlightMs = 350;
  VelocityLaunch = true;
  PageText = "Hardware specific/Novation Launchkey/Page";
}

// The pads' extended mode first, so that they take the LEDs that follow.
void TMIDIInDevice_LaunchKey_Perf::OutputLinked() {
  SendNow(0x7F0C90);
  TMIDIInDevice_Launchpad::OutputLinked();
}

void TMIDIInDevice_LaunchKey_Perf::OutputUnlinked() {
  // Sent ahead of the base call, because SendNow drops a message once there is no output.
  SendNow(0x000C90);
  TMIDIInDevice_Launchpad::OutputUnlinked();
}

void TMIDIInDevice_LaunchKey_Perf::OnTick(int32_t phase) {
  if (OutDevice) OutDevice->SendCached(phase == 0 ? 0x003BB0 : 0x7F3BB0, 129);
  BlinkOn = phase > 0;
  RequestRefresh();
}

bool TMIDIInDevice_LaunchKey_Perf::PadOfNote(int32_t note, int32_t& row, int32_t& column) const {
  row = note >= 112 ? 1 : 0;
  // Row 0 takes notes 96..104 and row 1 takes 112..120. Notes 105..111 give columns above 8 and
  // lower notes a negative column, so both are refused.
  column = note - (row ? 112 : 96);
  return column >= 0 && column <= 8;
}

// Octave 0 draws the second row, octave 1 the first.
int32_t TMIDIInDevice_LaunchKey_Perf::ExternalCellOfNote(int32_t note) const {
  const int32_t octave = note / 12, column = note % 12;
  if (octave > 1 || column > 8) return -1;
  return (1 - octave) * kGridColumns + column;
}

bool TMIDIInDevice_LaunchKey_Perf::HandleController(TControllerMsg& msg) {
  static constexpr int32_t kTransportCommands[4] = {11, 10, 15, 12};
  // The buttons have their own controller numbers here and are mapped to the shared roles, so
  // HandleTopRow serves them unchanged. Controllers 21 and 22 set the view directly: their values
  // 0..127 divided by 4 reach offsets and slots 0..31.
  switch (msg.Data1) {
    case 104: case 105: case 106: case 107: HandleTopRow(msg, msg.Data1); break;
    case 112: HandleTopRow(msg, 108); break;
    case 113: HandleTopRow(msg, 111); break;
    case 58: HandleTopRow(msg, 109); break;
    case 59: HandleTopRow(msg, 110); break;
    case 21: ChangeView(msg.Data2 / 4, View); break;
    case 22: ChangeView(TrackOffset, msg.Data2 / 4); break;
    case 114: case 115: case 116: case 117:
      ProcessGlobalTransport(static_cast<uint32_t>(kTransportCommands[msg.Data1 - 114]), msg.Data2 > 0 ? 2 : 0,
                             msg.Flags, 15);
      break;
    default:
      return false;
  }
  msg.Result = 1;
  return true;
}

}  // namespace kw
