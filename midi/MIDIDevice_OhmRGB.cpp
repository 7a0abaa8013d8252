/*
 * Drives an LED pad grid from playlist clip states and turns its pads and buttons into clip
 * launches, transport commands and view changes. Input handlers change Modes or the view and
 * redraw into Picture; the refresh pass converts Picture to colours and sends them when they
 * differ from LastSent. PictureLock guards Picture, while Phase and CycleColours are atomics
 * because the pass reads them without it. LastSent has no lock, so ClearPicture belongs before the
 * refresh thread starts or after it stops. DrawGrid and the drawing it calls expect the lock held;
 * DrawModeLeds and OnTracksChanged take it themselves.
 */
#include "midi/MIDIDevice_OhmRGB.h"

#include <algorithm>
#include <cmath>

#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIOutDevice.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"

namespace kw {

namespace {

// The picture index each LED position shows.
constexpr uint8_t kOhmPositions[81] = {
    56, 48, 40, 32, 24, 16, 8,  0,  60, 52, 44, 36, 28, 20, 12, 4,  57, 49, 41, 33, 25,
    17, 9,  1,  61, 53, 45, 37, 29, 21, 13, 5,  58, 50, 42, 34, 26, 18, 10, 2,  62, 54,
    46, 38, 30, 22, 14, 6,  59, 51, 43, 35, 27, 19, 11, 3,  63, 55, 47, 39, 31, 23, 15,
    7,  74, 75, 66, 67, 70, 71, 79, 78, 77, 76, 64, 68, 72, 65, 69, 73, 80};
// Clip state 1 by the track's motion, 2 and 3 by its press.
constexpr uint8_t kOhmPresent[7] = {0x24, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36};
// Indexed by the track's Press. 0x0B holds 1 in bits 3..5 and 3 in bits 0..2, so that queued clip
// alternates between colours 1 and 3; 0x35 alternates between 6 and 5.
constexpr uint8_t kOhmQueued[4] = {0x0B, 0x01, 0x01, 0x35};
// Both halves are equal (0x12 is 2 and 2, 0x3F is 7 and 7), so a playing clip is steady.
constexpr uint8_t kOhmPlaying[4] = {0x12, 0x3F, 0x3F, 0x12};
// The second row is the first with bit 0 set in both halves: colours 0, 4, 2 become 1, 5, 3 for
// blocks inside the view.
constexpr uint8_t kOhmOverview[2][3] = {{0x00, 0x24, 0x12}, {0x09, 0x2D, 0x1B}};
constexpr uint8_t kOhmPageColumn[3] = {0x00, 0x24, 0x2D};
// Mode 8 cycles the colours by phase.
constexpr uint8_t kOhmCycle[2][8] = {{0, 6, 7, 1, 2, 3, 4, 5}, {0, 4, 5, 6, 1, 7, 2, 3}};
// Values of controller 118: the row is chosen by mode 8, the column by the beat phase 0..2.
constexpr uint8_t kOhmBeat[2][3] = {{0x50, 0x78, 0x64}, {0x01, 0x7F, 0x1E}};
constexpr int32_t kOhmBlinkPasses = 8;  // timer passes a blink phase lasts while stopped

// Mode buttons: note, mode.
constexpr int32_t kOhmModeNotes[9] = {64, 71, 70, 69, 77, 78, 72, 79, 87};

// The index in the table is the mode, so note 69 gives 3. A note without a mode gives -1, which
// ModeButton answers by clearing Result.
int32_t OhmModeOfNote(int32_t note) {
  for (int32_t m = 0; m < 9; ++m)
    if (kOhmModeNotes[m] == note) return m;
  return -1;
}

// No playlist track keeps an output level yet (the playlist voices' metering fills it in):
// every meter shows none.
double OhmPlaylistTrackLevel(int32_t) { return 0.0; }

}  // namespace

TMIDIInDevice_OhmRGB::TMIDIInDevice_OhmRGB() : TMIDIInDevice_OhmRGB(8, 8) {}

TMIDIInDevice_OhmRGB::TMIDIInDevice_OhmRGB(int32_t slots, int32_t tracks)
    : TMIDIInDevice_ClipLauncher(slots, tracks), OverviewColours(kOhmOverview), PageColumnColours(kOhmPageColumn) {
  PageText = "Hardware specific/Livid OhmRGB/Page";
  InitDefaultLaunchMap(DefaultMap, 15, 63, 9, slots, tracks);
  // Replaces the map's numbers with sixteen per row: with 8 slots, cell 10 (row 1, column 2) gets
  // 18. The last cell of an 8 x 8 grid gets 119, which still fits the signed byte.
  for (int32_t i = 0; i < slots * tracks; ++i)
    DefaultMap[static_cast<size_t>(i)].Number = static_cast<int8_t>(i / slots * 16 + i % slots);
  LastSent.fill(0xFF);
}

TMIDIInDevice_OhmRGB::~TMIDIInDevice_OhmRGB() { StopRefreshThread(); }

// Mode 5 swaps the 8 for 16 instead of adding to it: 3 plain, 11 with mode 4, 19 with modes 4 and
// 5. Mode 5 alone changes nothing.
int32_t TMIDIInDevice_OhmRGB::LaunchBase() const { return Modes[4] ? 3 + (Modes[5] ? 16 : 8) : 3; }

// Mode 3 wins over mode 2, and mode 1 counts only beside one of them. The added bits are not in
// the base, so adding equals setting them: modes 1, 3 and 4 give 11 + 0x80 + 0x200 = 651.
int32_t TMIDIInDevice_OhmRGB::LaunchFlags(bool release) const {
  int32_t flags = LaunchBase();
  if (release) flags += 0x20;
  if (Modes[3]) flags += 0x80;
  else if (Modes[2]) flags += 0x180;
  if (Modes[1] && (Modes[2] || Modes[3])) flags += 0x200;
  if (Modes[7]) flags += 4;
  return flags;
}

// ---- Linking

void TMIDIInDevice_OhmRGB::OutputLinked() {
  // Has to come first, because it blanks the picture that the next steps fill.
  BeginLink();
  {
    std::lock_guard<std::mutex> lock(PictureLock);
    // DrawModeLeds and RefreshDirty don't write these two LEDs, so they keep these colours until
    // the picture is cleared.
    Picture[68] = 0x24;
    Picture[66] = 0x2D;
  }
  DrawModeLeds();
  StartRefreshThread();
  OnTracksChanged(1, kLastPlaylistTrack);
}

void TMIDIInDevice_OhmRGB::OutputUnlinked() {
  // The thread must be stopped before ClearPicture, which writes LastSent without a lock.
  StopRefreshThread();
  ClearPicture();
  TMIDIInDevice::OutputUnlinked();
}

void TMIDIInDevice_OhmRGB::BeginLink() {
  TMIDIInDevice::OutputLinked();
  LoadPagesOnce();
  ClearPicture();
}

void TMIDIInDevice_OhmRGB::ClearPicture() {
  {
    std::lock_guard<std::mutex> lock(PictureLock);
    Picture.fill(0);
  }
  // Real colours are 0..7, so 0xFF matches none and the next pass is sure to send.
  LastSent.fill(0xFF);
}

void TMIDIInDevice_OhmRGB::RefreshDirty(int32_t flags) {
  if ((flags & 0x10) && PageOfView(View)) SetView(TrackOffset, View);
  TMIDIInDevice_ClipLauncher::RefreshDirty(flags);
  if (flags & 0x100) {
    const bool playing = ModelHooks().PlayButtonDown(), recording = TransportHooks().RecordButtonDown();
    {
      std::lock_guard<std::mutex> lock(PictureLock);
      // 0x13 alternates between colours 2 and 3 while playing; the record LED's 0x09 is a steady
      // 1.
      Picture[67] = playing ? 0x13 : 0;
      Picture[69] = recording ? 0x09 : 0;
    }
    RequestRefresh();
  }
}

// ---- Input

void TMIDIInDevice_OhmRGB::InputCallback(uint32_t message, const std::vector<uint8_t>& sysEx, uint8_t flags) {
  if ((message & 0xFF) == 0xF0) return;
  TMIDIInDevice_ClipLauncher::InputCallback(message, sysEx, flags);
}

void TMIDIInDevice_OhmRGB::HandleMessage(TControllerMsg& msg) {
  if (msg.Status == 0x80 || msg.Status == 0x90) {
    // A note-on with velocity 0 counts as a release, as MIDI devices may send it in place of a
    // note-off.
    const bool pressed = msg.Status == 0x90 && msg.Data2 > 0;
    if (msg.Data1 < 64) {
      // Pad notes run down the columns: note 10 is row 2, column 1.
      HandlePad(msg, msg.Data1 % 8, msg.Data1 / 8, pressed ? 127 : 0);
      msg.Result = 1;
    } else {
      HandleButton(msg, msg.Data1, pressed);
    }
    return;
  }
  if (msg.Status == 0xB0 && (msg.Data1 == 14 || msg.Data1 == 24)) {
    if (Modes[0]) Modes[0] = kLatched;  // navigating while the overview is held
    // The track controller is inverted: 127 gives offset 0, 64 gives 15 and 0 gives 32. The slot
    // controller runs upwards, and neither can reach the negative page views.
    if (msg.Data1 == 14) SetView((127 - msg.Data2) * 32 / 127, View);
    else SetView(TrackOffset, msg.Data2 * 32 / 127);
    msg.Result = 1;
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

void TMIDIInDevice_OhmRGB::HandlePad(TControllerMsg& msg, int32_t row, int32_t column, int32_t velocity) {
  const bool pressed = velocity > 0;
  // Asked before the modes, so a pad pressed before the overview opened still gets its release.
  if (!pressed && ReleaseHeldPad(msg, GridSlots * row + column)) return;
  if (Modes[0]) {
    // The press picks the block and letting go of the pad closes the overview, with a full redraw
    // because the whole grid showed blocks.
    if (!pressed) {
      Modes[0] = 0;
      DrawModeLeds();
      OnTracksChanged(1, kLastPlaylistTrack);
    } else {
      OverviewPress(row, column);
    }
    return;
  }
  if (PageOfView(View)) {
    // Set before the pad is handled; which mode counts depends on HoldModeIndex, and page cells
    // get no launch flags.
    HoldMode = Modes[static_cast<size_t>(HoldModeIndex)] != 0;
    HandleGridPad(msg, row, column, velocity, 0);
    return;
  }
  // Mode 6 held: the pad stops its track, and releasing mode 6 stops nothing more.
  const bool stop = View == -1 || Modes[6];
  if (pressed && Modes[6] && (msg.Flags & cmWindows)) {
    // The 2 tells ModeButton that a pad was used, so its release branch skips the general trigger.
    Modes[6] = 2;
    DrawModeLeds();
  }
  HandleGridPad(msg, row, column, velocity, LaunchFlags(false), stop ? -1 : kColumnSlot,
                VelocityLaunch ? velocity / 127.0 : -1);
}

// Eight rows: blocks of eight tracks, the last row the pages; four rows of eight pads:
// blocks of four tracks, the last column the pages.
void TMIDIInDevice_OhmRGB::OverviewPress(int32_t row, int32_t column) {
  if (GridTracks == 4) {
    if (column < 7) SetView(4 * row, 8 * column);
    else SetView(TrackOffset, -row - 1);
  } else if (row < 7) {
    // Row 2, column 3 gives track offset 16 and first slot 24.
    SetView(8 * row, 8 * column);
  } else {
    // Column 0 gives view -1 and column 2 gives view -3; the track offset is kept.
    SetView(TrackOffset, -column - 1);
  }
}

void TMIDIInDevice_OhmRGB::HandleButton(TControllerMsg& msg, int32_t note, bool pressed) {
  // Buttons the user links as notes.
  static constexpr int32_t kLinkedButtons[4][2] = {{67, 60}, {68, 65}, {75, 64}, {76, 69}};
  // These are handled before the permission check. They are renumbered and passed on as note-ons
  // with 128 for a press or 0 for a release, whatever the velocity was.
  for (const auto& b : kLinkedButtons) {
    if (note != b[0]) continue;
    msg.Data1 = b[1];
    msg.Data2 = pressed ? 128 : 0;
    msg.Status = 0x90;
    HandleNote(msg);
    return;
  }
  if (!(msg.Flags & cmCommands)) return;
  msg.Result = 1;
  const int32_t value = pressed ? 2 : 0;
  switch (note) {
    case 65: ProcessGlobalTransport(106, value, msg.Flags, 15); return;
    case 66: ProcessGlobalTransport(11, value, msg.Flags, 15); return;
    case 73: ProcessGlobalTransport(10, value, msg.Flags, 15); return;
    case 74: ProcessGlobalTransport(12, value, msg.Flags, 15); return;
    default: break;
  }
  // Reached only by notes that are neither linked nor transport buttons.
  ModeButton(msg, OhmModeOfNote(note), pressed);
}

void TMIDIInDevice_OhmRGB::ModeButton(TControllerMsg& msg, int32_t mode, bool pressed) {
  msg.Result = 1;
  TLaunchMap* page = PageOfView(View);
  switch (mode) {
    case 0:
      // A tap leaves the overview open until the next press. If the view was moved by a controller
      // meanwhile, the state is kLatched and the release closes it.
      if (pressed) Modes[0] = Modes[0] ? 0 : 1;
      else if (Modes[0] == kLatched) Modes[0] = 0;
      OnTracksChanged(1, kLastPlaylistTrack);
      break;
    case 1: case 5: case 8: ToggleMode(mode, pressed, 0); break;
    case 2:
      if (page) {
        // Momentary in page views, where a press lets go of the held cells.
        Modes[2] = pressed ? 1 : 0;
        if (pressed) ReleaseHeldItems(msg, *page);
        DrawModeLeds();
      } else {
        ToggleMode(2, pressed, 1);
      }
      break;
    case 3: case 4: case 7: ToggleMode(mode, pressed, 1); break;
    case 6:
      if (!(msg.Flags & cmWindows)) break;
      if (pressed) {
        Modes[6] = 1;
      } else {
        // Sent with track and slot -1, and only if no pad turned the state into 2 while the button
        // was down.
        if (Modes[6] == 1) ModelHooks().TriggerLiveClip(-1, -1, LaunchFlags(false), -1);
        Modes[6] = 0;
      }
      DrawModeLeds();
      break;
    default: msg.Result = 0; break;
  }
}

// For kind 1 a press, release, press within the double tap time goes 1, 0, 255. The next release
// leaves 255 and the press after it gives 0. In the exclusion below, 5 - mode maps 2 to 3 and 3 to
// 2.
void TMIDIInDevice_OhmRGB::ToggleMode(int32_t mode, bool pressed, int32_t kind) {
  uint8_t& m = Modes[static_cast<size_t>(mode)];
  if (kind == 0) {
    if (pressed) m = m ? 0 : 1;
  } else if (pressed) {
    m = m == kLatched ? 0 : IsDoubleTap(mode) ? kLatched : 1;
  } else if (m != kLatched) {
    m = 0;
  }
  // Modes 2 and 3 exclude each other outside page views.
  if ((mode == 2 || mode == 3) && m && !PageOfView(View)) Modes[static_cast<size_t>(5 - mode)] = 0;
  DrawModeLeds();
}

// Takes PictureLock, which is not recursive, so it must not be called with the lock held.
void TMIDIInDevice_OhmRGB::DrawModeLeds() {
  {
    std::lock_guard<std::mutex> lock(PictureLock);
    Picture[64] = Modes[0] == 1 ? 0x36 : 0x1B;
    Picture[74] = Modes[3] ? 0x3F : 0x1B;
    Picture[75] = Modes[2] ? 0x3F : 0x1B;
    Picture[76] = Modes[1] ? 0x1B : 0x00;
    Picture[80] = Modes[8] ? 0x1B : 0x00;
    // Three stages: colour 1 idle, 3 while held, 7 once a pad has used it.
    Picture[65] = Modes[6] == 2 ? 0x3F : Modes[6] ? 0x1B : 0x09;
    // This LED and the next are lit while their mode is off and dark while it is on.
    Picture[77] = Modes[4] ? 0x00 : 0x09;
    Picture[78] = Modes[5] ? 0x00 : 0x09;
    Picture[79] = Modes[7] ? 0x3F : 0x2D;
  }
  // The refresh pass reads this copy because Modes itself is not atomic.
  CycleColours = Modes[8] != 0;
  RequestRefresh();
}

// ---- Drawing

uint8_t TMIDIInDevice_OhmRGB::OverviewBlockColour(int32_t top, int32_t left, int32_t tracks) const {
  const int32_t state = std::clamp(LiveRangeState(left, top, left + 7, top + tracks - 1), 0, 2);
  // Tests for overlap, not containment: with 8 rows at offset 4 the window holds tracks 5..12, so
  // the blocks from tracks 1 and 9 both count. Page views are negative and highlight nothing.
  const bool inside = View >= 0 && top <= TrackOffset + GridTracks && TrackOffset + 1 <= top + tracks - 1 &&
                      left <= View + GridSlots - 1 && View <= left + 7;
  return OverviewColours[inside][state];
}

void TMIDIInDevice_OhmRGB::OnTracksChanged(int32_t first, int32_t last) {
  {
    std::lock_guard<std::mutex> lock(PictureLock);
    DrawGrid(first, last);
  }
  RequestRefresh();
}

// The overview wins over a page, a page over the meters, and clips come last. Only the clip view
// uses first and last; the others redraw in full.
void TMIDIInDevice_OhmRGB::DrawGrid(int32_t first, int32_t last) {
  if (Modes[0]) {
    DrawOverview();
  } else if (TLaunchMap* page = PageOfView(View)) {
    for (int32_t i = 0; i < GridSlots * GridTracks && i < static_cast<int32_t>(page->size()); ++i)
      Picture[static_cast<size_t>(i)] = static_cast<uint8_t>(std::max(MapItemColor((*page)[static_cast<size_t>(i)]), 0));
  } else if (View == -1) {
    DrawMeters();
  } else {
    for (int32_t r = 0; r < GridTracks; ++r) {
      // Playlist tracks count from 1, so row 0 at offset 0 is track 1.
      const int32_t track = TrackOffset + r + 1;
      if (track < first || track > last) continue;
      for (int32_t c = 0; c < GridSlots; ++c) {
        // A default cell whose State is not negative covers the clip beneath it.
        const TLaunchMapItem& item = DefaultMap[static_cast<size_t>(GridSlots * r + c)];
        Picture[static_cast<size_t>(GridSlots * r + c)] =
            item.State >= 0 ? static_cast<uint8_t>(MapItemColor(item)) : ClipColour(track, View + c);
      }
    }
  }
}

void TMIDIInDevice_OhmRGB::DrawOverview() {
  if (GridTracks == 4) {
    for (int32_t r = 0; r < 4; ++r) {
      for (int32_t c = 0; c < 7; ++c) Picture[static_cast<size_t>(8 * r + c)] = OverviewBlockColour(4 * r + 1, 8 * c, 4);
      Picture[static_cast<size_t>(8 * r + 7)] =
          PageColumnColours[View == -r - 1 ? 2 : r <= static_cast<int32_t>(Pages.size()) ? 1 : 0];
    }
    return;
  }
  for (int32_t r = 0; r < 7; ++r)
    for (int32_t c = 0; c < 8; ++c) Picture[static_cast<size_t>(8 * r + c)] = OverviewBlockColour(8 * r + 1, 8 * c, 8);
  // Column 0 stands for view -1, hence the <=: with two pages, columns 0..2 get the existing
  // colour.
  for (int32_t c = 0; c < 8; ++c)
    Picture[static_cast<size_t>(56 + c)] = PageColumnColours[View == -c - 1 ? 2 : c <= static_cast<int32_t>(Pages.size()) ? 1 : 0];
}

uint8_t TMIDIInDevice_OhmRGB::ClipColour(int32_t track, int32_t slot) const {
  const TPLTrackInfo& info = PlaylistTrackTable[track];
  // One candidate for each state 0..3. Motion and Press are clamped so that an odd value cannot
  // index past the tables.
  const uint8_t colours[4] = {0x00, kOhmPresent[std::clamp(info.Motion, 0, 6)], kOhmQueued[std::clamp(info.Press, 0, 3)],
                              kOhmPlaying[std::clamp(info.Press, 0, 3)]};
  return colours[std::clamp(LiveBlockState(track, slot), 0, 3)];
}

// Each track's row a level meter: lit below round(8 x level), the right half steady.
void TMIDIInDevice_OhmRGB::DrawMeters() {
  for (int32_t r = 0; r < GridTracks; ++r) {
    // A level of 0.75 would light 6 pads. Lit pads in the left half hold 3 and 1 and so alternate;
    // the others hold 1 twice.
    const long lit = std::lround(8 * OhmPlaylistTrackLevel(TrackOffset + r + 1));
    for (int32_t j = 0; j < 8; ++j)
      Picture[static_cast<size_t>(8 * r + j)] = j < lit ? static_cast<uint8_t>(1 | (j < 4 ? 3 : 1) << 3) : 0;
  }
}

void TMIDIInDevice_OhmRGB::OnTick(int32_t phase) {
  phase = std::clamp(phase, 0, 2);
  Phase = phase;
  RequestRefresh();
  // 0x76B0 is a control change of controller 118 with the value in the third byte. Its cache slot
  // differs from that of controller 119, so neither hides the other's changes.
  if (OutDevice && PulseControllers) OutDevice->SendCached(0x76B0u | uint32_t(kOhmBeat[Modes[8] ? 1 : 0][phase]) << 16, 129);
}

void TMIDIInDevice_OhmRGB::AfterRefresh() {
  const double f = static_cast<double>(SongPosition % std::max(TicksPerBar, 1)) / std::max(TicksPerBar, 1);
  // Falls with the square over the bar: 127 at its start, 46 halfway, about 5 at the end. The max
  // above avoids a division by zero.
  const long pulse = PlayState == 0 ? 127 : std::lround((1 - 0.8 * f) * (1 - 0.8 * f) * 127);
  if (OutDevice && PulseControllers) OutDevice->SendCached(0x77B0u | uint32_t(pulse) << 16, 128);
  if (View == -1 && !Modes[0]) {
    {
      std::lock_guard<std::mutex> lock(PictureLock);
      DrawMeters();
    }
    RequestRefresh();
  } else if (PlayState == 0 && ++BlinkCounter % kOhmBlinkPasses == 0) {
    Phase = Phase.load() ? 0 : 1;
    RequestRefresh();
  }
}

// ---- The refresh pass

std::array<uint8_t, TMIDIInDevice_OhmRGB::kPictureBytes> TMIDIInDevice_OhmRGB::Colours(const TPicture& picture,
                                                                                        int32_t phase, bool cycle) {
  std::array<uint8_t, kPictureBytes> colours{};
  for (int32_t k = 0; k < kPictureBytes; ++k)
    colours[static_cast<size_t>(k)] = PhaseColour(picture[kOhmPositions[k]], phase, cycle);
  return colours;
}

// 0x0B gives 1 in phase 0 and 3 afterwards. With cycling, that 3 becomes 1 in phase 1 and 6 in
// phase 2; phase 0 is not cycled.
uint8_t TMIDIInDevice_OhmRGB::PhaseColour(uint8_t byte, int32_t phase, bool cycle) {
  const uint8_t c = phase > 0 ? byte & 7 : (byte >> 3) & 7;
  return cycle && phase > 0 ? kOhmCycle[std::min(phase, 2) - 1][c] : c;
}

void TMIDIInDevice_OhmRGB::RefreshFeedback() {
  if (!OutDevice) return;
  // A copy is taken so that the lock is not held while converting and sending.
  TPicture picture;
  {
    std::lock_guard<std::mutex> lock(PictureLock);
    picture = Picture;
  }
  const std::array<uint8_t, kPictureBytes> colours = Colours(picture, Phase.load(), CycleColours.load());
  if (colours == LastSent) return;
  LastSent = colours;
  std::vector<uint8_t> sysEx = {0xF0, 0x00, 0x01, 0x61, 0x07, 0x04};
  // Two 3-bit colours share a byte: 5 and 2 give 5 | 2 << 3 = 21. That stays below 0x80, as system
  // exclusive data must; the 81st colour goes alone.
  for (int32_t k = 0; k < 40; ++k)
    sysEx.push_back(static_cast<uint8_t>(colours[static_cast<size_t>(2 * k)] | colours[static_cast<size_t>(2 * k + 1)] << 3));
  sysEx.push_back(colours[80]);
  sysEx.push_back(0xF7);
  OutDevice->SendSysExLen(sysEx.data(), sysEx.size());
}

}  // namespace kw
