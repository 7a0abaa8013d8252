/*
 * Drives a control surface of nine strips (eight with knob ring, buttons, meter and fader, plus a
 * master fader), its two-line display, time code and button lights. BuildStrips is the centre: it
 * turns the assignment, bank and flip state into event IDs for each strip, and SendStrip reads
 * those events back and sends their values. Value changes only mark strips dirty; RefreshDirty
 * sends them later, and AfterRefresh follows with meters, time code and timed messages. OnIdle
 * gathers meter peaks between those passes. Linking resets the caches, then sets up the display
 * before the assignment, because free controls and mixer modes use the display differently.
 */
#include "midi/MIDIDevice_MackieCU.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/AllTools.h"
#include "core/EngineState.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouting.h"
#include "engine/MixThread.h"
#include "engine/TransportHooks.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"
#include "platform/CodePage.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"

namespace kw {

// In the order of Assignment: 0 pan, 1 separation, 2 sends, 3 effects, 4 EQ, then the free
// controls.
const char* const kMackieAssignmentNames[6] = {
    "Panning                                (press to reset)", "Stereo separation                      (press to reset)",
    "Sends for selected track              (press to enable)", "Effects for selected track            (press to enable)",
    "EQ for selected track                  (press to reset)", "Lotsa free controls"};
// In the order of MeterMode, which SetupDisplay takes over as DisplayMode outside free controls.
const char* const kMackieMeterModeNames[3] = {"Horizontal meters mode", "Vertical meters mode",
                                              "Disabled meters mode"};

namespace {

// Lines start 56 cells apart, so one cell after each 55-character line is left out.
constexpr int32_t kMackieLcdWidth = 55;
constexpr int32_t kMackieTimeCodeWidth = 10;
constexpr int32_t kMackieMessagePassMs = 48;  // the refresh passes a message's time is counted in
constexpr uint8_t kMackieLcdHeader[6] = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12};
// Lies clear of the button lights (slots 0 to 21) and the strips (slots 48 to 101).
constexpr size_t kMackiePlayLedSlot = 128;

// Packs status, note and value from the low byte up, on the first channel. Nothing is masked, so
// note and value must be 0 to 127 or they spill into the neighbouring byte.
uint32_t MackieNoteMsg(int32_t note, int32_t value) { return 0x90u | uint32_t(note) << 8 | uint32_t(value) << 16; }
uint32_t MackieCCMsg(int32_t cc, int32_t value) { return 0xB0u | uint32_t(cc) << 8 | uint32_t(value) << 16; }
int32_t MackieOnOff(bool on) { return on ? 0x7F : 0; }

// The track sits from bit 22 up and the parameter below it: track 2 with offset 0x1FC1 adds
// 0x800000 + 0x1FC1 to the base.
int32_t MackieMixerEventID(int32_t track, int32_t offset) { return kMixerIDBase + (track << 22) + offset; }

// The right-aligned number in width characters (a longer one keeps its last digits).
std::string MackieDigits(int32_t value, int32_t width, char fill) { return IntToStrFixed(value, width, fill); }

// Also cuts a text that is too long, so callers can rely on the exact width.
std::string MackiePadText(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The range check matters because the master strip carries track -2.
bool MackieTrackArmed(int32_t t) { return t >= 0 && t < kMixerTrackCount && FXTracks[t].Armed; }

}  // namespace

// Yields one byte per character, so that display columns stay aligned: a two-byte UTF-8 letter
// becomes its single code page byte. NextUtf8 moves pos on, which is what ends the loop.
std::string DisplayTextOfUtf8(const std::string& text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = NextUtf8(text, pos);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    std::string one;
    AppendUtf8(one, cp);
    const std::string ansi = Utf8ToAnsi(one);
    // A character the code page lacks is a blank on the display, not a question mark.
    out += ansi.size() == 1 && ansi[0] != '?' ? ansi[0] : ' ';
  }
  return out;
}

TMIDIInDevice_MackieCU::TMIDIInDevice_MackieCU() {
  SetType(kMackieControllerType);
  FreeSliders.fill(8192);
  // Six slots a strip: ring, three button lights, select light, fader. Strip 8 therefore ends at
  // slot 101.
  for (size_t i = 0; i < Strips.size(); ++i) Strips[i].CacheBase = 48 + 6 * static_cast<int32_t>(i);
}

// ---- Sending

void TMIDIInDevice_MackieCU::SendSysExBody(std::initializer_list<uint8_t> body) {
  if (!OutDevice) return;
  std::vector<uint8_t> bytes = {0xF0, 0x00, 0x00, 0x66, 0x14};
  bytes.insert(bytes.end(), body);
  bytes.push_back(0xF7);
  OutDevice->SendSysExLen(bytes.data(), bytes.size());
}

// Each light, ring and fader needs a slot to itself; a new output must take one that no strip or
// button uses.
void TMIDIInDevice_MackieCU::SendCachedMsg(uint32_t message, size_t slot) {
  if (OutDevice) OutDevice->SendCached(message, slot);
}

void TMIDIInDevice_MackieCU::WriteLcdLine(const std::string& text, int32_t line) {
  SendDisplayText(kMackieLcdHeader, 56 * line, kMackieLcdWidth - 1, LcdCache[static_cast<size_t>(line & 1)],
                  DisplayTextOfUtf8(text));
}

void TMIDIInDevice_MackieCU::ClearLcdCache() {
  for (std::string& cache : LcdCache) cache.assign(kMackieLcdWidth, '\0');
}

// Sends only the characters that differ from the cache. The leftmost goes to controller 0x49 and
// the tenth to 0x40, as the digits are numbered from the right.
void TMIDIInDevice_MackieCU::SendTimeCode(const std::string& text) {
  const std::string shown = MackiePadText(text, kMackieTimeCodeWidth);
  // Zero characters differ from any shown text, so a fresh cache makes all ten positions go out.
  if (TimeCodeCache.size() != kMackieTimeCodeWidth) TimeCodeCache.assign(kMackieTimeCodeWidth, '\0');
  for (int32_t i = 0; i < kMackieTimeCodeWidth; ++i) {
    if (shown[i] == TimeCodeCache[i]) continue;
    TimeCodeCache[i] = shown[i];
    SendShortMsg(MackieCCMsg(0x49 - i, static_cast<uint8_t>(shown[i]) & 0x7F));
  }
}

// Not cached: both digits go out on each call, the left one on 0x4B. A text longer than two keeps
// its first two characters.
void TMIDIInDevice_MackieCU::SendAssignmentDigits(const std::string& text) {
  const std::string shown = MackiePadText(text, 2);
  SendShortMsg(MackieCCMsg(0x4B, static_cast<uint8_t>(shown[0]) & 0x7F));
  SendShortMsg(MackieCCMsg(0x4A, static_cast<uint8_t>(shown[1]) & 0x7F));
}

void TMIDIInDevice_MackieCU::SendClickSetting() { SendSysExBody({0x0A, uint8_t(Clicking ? 1 : 0)}); }

void TMIDIInDevice_MackieCU::SendBacklightSaver(int32_t n) { SendSysExBody({0x0B, uint8_t(n & 0x7F)}); }

// ---- The device's notices

void TMIDIInDevice_MackieCU::OutputLinked() {
  TMIDIInDevice::OutputLinked();
  RequestIdleRefresh();
  // Middle position of the 0 to 16384 range; SetAssignment then overwrites the sliders that have a
  // link if free controls are active.
  FreeSliders.fill(8192);
  TimeCodeCache.assign(kMackieTimeCodeWidth, '\0');
  SendSysExBody({0x0C, 0x01});  // touch-less movable faders
  SendBacklightSaver(2);
  SendClickSetting();
  SetupDisplay();
  SetAssignment(Assignment);
  // Must stay last: SetupDisplay, which SetAssignment may run again, overwrites MessageCountdown
  // and would cut the greeting's time short.
  ShowText("Linked to Veldane 12 (" + ProgramVersionText + ")", 2000);
}

void TMIDIInDevice_MackieCU::OutputUnlinked() {
  if (OutDevice) {
    // Switches off the meter mode of each strip before the display is blanked.
    for (uint8_t i = 0; i < 8; ++i) SendSysExBody({0x20, i, 0x00});
    std::string closing;
    // Only a program shutdown leaves a closing text; a plain unlink blanks both lines.
    if (ShuttingDown) {
      char time[64] = "";
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      std::strftime(time, sizeof time, "%X", &local);
      closing = std::string("Veldane 12 session closed at ") + time;
    }
    WriteLcdLine(closing, 0);
    WriteLcdLine(std::string(), 1);
    // Forgetting what was shown forces all ten blanks out, even where the cache already held a
    // blank.
    TimeCodeCache.assign(kMackieTimeCodeWidth, '\0');
    SendTimeCode(std::string());
    SendAssignmentDigits("  ");
    ClearLcdCache();
  }
  TMIDIInDevice::OutputUnlinked();
}

// Track -1 marks all strips. Nothing is sent here, so several changes between two refreshes cost
// one send per strip.
void TMIDIInDevice_MackieCU::OnEventValue(int32_t track) {
  for (TMackieStrip& strip : Strips)
    if (track == -1 || strip.Track == track) strip.Dirty = true;
}

// The rebuilding branches come before the values: BuildStrips sends each strip and clears its
// Dirty, so the value branch does not send the same strip twice.
void TMIDIInDevice_MackieCU::RefreshDirty(int32_t flags) {
  if (flags & crfMixerSelection) {
    SendSelectLeds();
    if (Assignment == 2 || Assignment == 3) BuildStrips();
  }
  if (flags & crfMixerLayout) {
    BuildNamesLine();
    BuildStrips();
  }
  if (flags & crfMixerValues)
    for (int32_t i = 0; i < kStrips; ++i)
      if (Strips[static_cast<size_t>(i)].Dirty) SendStrip(i);
  if (flags & crfTransport) SendButtonLeds();
}

// The play light follows the beat and so is left out of the table in SendButtonLeds, which would
// otherwise fight with the blinking.
void TMIDIInDevice_MackieCU::OnTick(int32_t phase) { SendCachedMsg(MackieNoteMsg(94, MackieOnOff(phase != 0)), kMackiePlayLedSlot); }

void TMIDIInDevice_MackieCU::OnIdle() {
  // With free controls a strip's Track is a control number, not a mixer track, so it has no level
  // to read.
  if (FreeControls()) return;
  for (int32_t i = 0; i < 8; ++i) {
    TMackieStrip& strip = Strips[static_cast<size_t>(i)];
    if (strip.Track < 0 || strip.Track >= kMixerTrackCount) continue;
    const TAudioMeter& meter = FXTracks[strip.Track].Meter;
    const double p = std::max(meter.Levels[0].load(), meter.Levels[1].load());
    // Logarithmic curve that gives quiet signals more of the scale: a peak of 0 gives 0, 1.0 gives
    // MeterMax, and 0.25 with MeterMax 13 gives 13 * ln 2 / ln 5 = 5.6, so 6.
    const int32_t level = static_cast<int32_t>(std::lround(MeterMax * std::log(4 * std::max(p, 0.0) + 1) / std::log(5.0)));
    strip.MeterPeak = std::max(strip.MeterPeak, level);
  }
}

// Sends the highest level since the last call and starts a new peak. Strip and level share one
// data byte: strip 2 at level 5 is 16 * 2 + 5 = 37.
void TMIDIInDevice_MackieCU::SendMeters() {
  for (int32_t i = 0; i < 8; ++i) {
    TMackieStrip& strip = Strips[static_cast<size_t>(i)];
    // Peaks above 1.0 give more than MeterMax; unclamped they would run into the strip number and
    // light the next strip's meter.
    const int32_t level = std::clamp(strip.MeterPeak, 0, MeterMax);
    strip.MeterSent = level;
    strip.MeterPeak = 0;
    if (level <= 0 && strip.MeterZeroSent) continue;
    SendShortMsg(static_cast<uint32_t>(0xD0 | (16 * i + level) << 8));
    // Free controls: after any send a zero is not sent again; the surface lets its meter fall.
    strip.MeterZeroSent = FreeControls() || level == 0;
  }
}

// Both layouts fill exactly ten characters: time as 5 + 2 + 2 and a blank, positions as 3 + 2, two
// blanks and 3. Position 12, 3, 45 becomes " 12", "03", two blanks, "045".
std::string TMIDIInDevice_MackieCU::TimeCodeText(bool showsTime, int32_t a, int32_t b, int32_t c) {
  if (showsTime) {
    std::string minutes;
    // This value stands for minus zero minutes, which an integer cannot hold, so the sign still
    // shows just before the start.
    if (a == static_cast<int32_t>(0x80000001)) {
      minutes = "-   0";
    } else {
      const int32_t m = std::abs(a);
      // Puts hours and minutes side by side as decimal digits: 135 minutes become 215, read as
      // 2:15.
      const int32_t shown = 100 * (m / 60) + m % 60;
      minutes = MackieDigits(shown, 5, ' ');
      if (a < 0) {
        // One digit narrower, so that the sign keeps the field at five characters.
        minutes = MackieDigits(shown, 4, ' ');
        minutes = "-" + minutes;
      }
    }
    return minutes + MackieDigits(std::abs(b), 2, '0') + MackieDigits(c, 2, '0') + " ";
  }
  return MackieDigits(a, 3, ' ') + MackieDigits(std::abs(b), 2, '0') + "  " + MackieDigits(c, 3, '0');
}

void TMIDIInDevice_MackieCU::AfterRefresh() {
  SendMeters();
  TTransportHooks& hooks = TransportHooks();
  int32_t a = 0, b = 0, c = 0;
  hooks.SongPositionDisplay(a, b, c);
  SendTimeCode(TimeCodeText(hooks.TimeDisplayShowsTime(), a, b, c));
  // A pending text is written before the countdown moves, so even the shortest message is seen for
  // a pass. A countdown of -1 counts as nonzero and the message stays.
  if (MessagePending) {
    WriteLcdLine(MessageCountdown != 0 ? Message : NamesLine, 0);
    MessagePending = false;
  }
  // Time stands still while a button is held or a popup menu is open. On reaching zero the names
  // take the first line back.
  if (MessageCountdown > 0 && HeldButtons <= 0 && !hooks.PopupMenuOpen()) {
    if (--MessageCountdown == 0) WriteLcdLine(NamesLine, 0);
  }
}

// Only queues the text; AfterRefresh writes it, and a later call before that replaces it. The
// countdown matters in mode 0 alone, where messages and names share the first line: 2000 ms give
// 2000 / 48 + 1 = 42 passes.
void TMIDIInDevice_MackieCU::ShowText(const std::string& text, int32_t ms) {
  if (DisplayMode == 0) MessageCountdown = ms / kMackieMessagePassMs + 1;
  Message = text;
  MessagePending = true;
}

// The dots stay until the next AfterRefresh writes the position over them.
void TMIDIInDevice_MackieCU::OnTransport() { SendTimeCode(".........."); }

// ---- Display set-up, names, strips

void TMIDIInDevice_MackieCU::SetupDisplay() {
  DisplayMode = FreeControls() ? 1 : MeterMode;
  // Level 15 clears a strip's overload mark; SendMeters stops at MeterMax, 13 or 14, so it never
  // sends this by accident.
  for (int32_t i = 0; i < 8; ++i) SendShortMsg(static_cast<uint32_t>(0xD0 | (i * 16 + 15) << 8));
  // Strip meters stay off while the lines are rewritten and come back in the last step with the
  // new mode.
  for (uint8_t i = 0; i < 8; ++i) SendSysExBody({0x20, i, 0x00});
  // In mode 0 the names appear after 11 passes, about half a second. In the other modes they have
  // the second line to themselves, so no countdown runs.
  MessageCountdown = DisplayMode == 0 ? 11 : -1;
  ClearLcdCache();
  MeterMax = DisplayMode == 1 ? 14 : 13;
  ActivityHold = DisplayMode == 1 ? 7 : 13;
  if (DisplayMode == 0) {
    // Seven cells a strip, matching the field width in BuildNamesLine.
    std::string dots;
    for (int i = 0; i < 8; ++i) dots += "      .";
    WriteLcdLine(dots, 1);
  } else {
    BuildNamesLine();
  }
  SendSysExBody({0x21, uint8_t(DisplayMode > 0 ? 1 : 0)});
  for (uint8_t i = 0; i < 8; ++i) SendSysExBody({0x20, i, uint8_t(DisplayMode == 2 ? 1 : 3)});
}

// Each name is cut to six characters in a field of seven, which leaves a gap between strips. In
// mode 0 a running message keeps the first line, and the stored NamesLine is written when its
// countdown ends.
void TMIDIInDevice_MackieCU::BuildNamesLine() {
  std::string line;
  for (int32_t i = 0; i < 8; ++i) {
    const TMackieStrip& strip = Strips[static_cast<size_t>(i)];
    std::string field = FreeControls() ? "  " + MackieDigits(strip.Track + 1, 2, ' ')
                                       : GetMixerTrackShortName(strip.Track, false, 6);
    line += MackiePadText(field, 7);
  }
  NamesLine = line;
  if (DisplayMode > 0) WriteLcdLine(NamesLine, 1);
  else if (MessageCountdown == 0) WriteLcdLine(NamesLine, 0);
}

// Assignment must change first, since FreeControls and Bank depend on it. SetBank already builds
// the strips, but the free sliders are loaded after that, so BuildStrips runs again to move the
// faders to them.
void TMIDIInDevice_MackieCU::SetAssignment(int32_t n) {
  const int32_t old = Assignment;
  Assignment = std::clamp(n, 0, kFreeAssignment);
  SetBank(Bank());
  if (FreeControls()) {
    for (int32_t k = 0; k < kFreeStrips; ++k) {
      // Each free strip owns eight keys from 400 on, the last being its slider: strip 2 uses 423.
      // Sliders without a link keep their position.
      const int32_t target = LinkedTargetOfKey(FreeKey(400 + 8 * k + 7), true);
      if (target == kNoLink) continue;
      const double v = GetEventValueNorm(target, kNoEvent, false);
      FreeSliders[static_cast<size_t>(k)] = static_cast<int16_t>(std::min<long>(std::lround(v * 16384), 16384));
    }
  }
  if (old == kFreeAssignment || Assignment == kFreeAssignment) SetupDisplay();
  BuildStrips();
  SendButtonLeds();
  BuildNamesLine();
}

// Derives all strip fields afresh and sends each strip at once. It must run after any change of
// bank, assignment or flip, as the stored event IDs would otherwise still point at the old
// targets.
void TMIDIInDevice_MackieCU::BuildStrips() {
  const int32_t s = SelectedTrack;
  for (int32_t i = 0; i < kStrips; ++i) {
    TMackieStrip& strip = Strips[static_cast<size_t>(i)];
    const int32_t c = Bank() + i;
    // -1 means that the control drives nothing.
    strip.KnobEvent = strip.ResetEvent = strip.KnobPushEvent = strip.FaderEvent = -1;
    strip.ResetValue = 32768;
    strip.RingMode = 1;
    // A negative centre lets SendStrip work out the light from the value; 0 or 1 fixes it.
    strip.RingCentre = -1;
    strip.KnobName.clear();
    if (FreeControls()) {
      // The ninth fader is always control 64, outside the banked 0 to 63. The others wrap: bank
      // 60, strip 5 gives control 1.
      strip.Track = i == 8 ? 64 : ((c % 64) + 64) % 64;
      strip.KnobName = "Knob " + std::to_string(strip.Track + 1);
      strip.FaderName = "Slider " + std::to_string(strip.Track + 1);
      strip.Base = 8 * strip.Track + 400;
    } else if (i == 8) {
      strip.Track = -2;
      strip.Base = strip.FaderEvent = kMainVolumeID;
      strip.FaderName = "Master Vol";
    } else {
      const int32_t t = ((c % kMixerTrackCount) + kMixerTrackCount) % kMixerTrackCount;
      strip.Track = t;
      strip.Base = t << 22;
      strip.FaderEvent = MackieMixerEventID(t, 0x1FC0);
      const std::string name = GetMixerTrackName(t);
      strip.FaderName = name + " - Vol";
      switch (Assignment) {
        case 0:
        case 1:
          strip.KnobEvent = strip.ResetEvent = MackieMixerEventID(t, Assignment == 0 ? 0x1FC1 : 0x1FC2);
          strip.KnobName = name + " - " + (Assignment == 0 ? "Pan" : "Sep");
          break;
        case 2: {
          // The send level from the selected track to the track of this strip.
          strip.KnobEvent = MackieMixerEventID(s, 0x1F40 + t);
          strip.KnobName = GetEventName(strip.KnobEvent);
          // 0.8 of the 65536 scale.
          strip.ResetValue = 52429;
          const bool routes = s >= 0 && s < kMixerTrackCount && FXTracks[s].Sends[t].On;
          strip.RingCentre = routes ? 1 : 0;
          // Ring mode 4 shows no position, so a send that is off leaves the ring dark.
          strip.RingMode = routes ? 2 : 4;
          break;
        }
        case 3: {
          // Here the strip number picks an effect slot of the selected track, held from bit 16 up;
          // the bank has no influence on the knob.
          strip.KnobEvent = MackieMixerEventID(s, (i << 16) + 0x1F01);
          strip.KnobName = GetEventName(strip.KnobEvent);
          strip.ResetValue = 65536;
          const TPluginRack* slot = MixerSlot(s, i);
          if (!slot || !slot->Plugin) {
            strip.RingMode = 4;
            strip.RingCentre = 0;
          } else {
            strip.RingMode = 2;
            strip.KnobPushEvent = MackieMixerEventID(s, (i << 16) + 0x1F00);
            strip.RingCentre = GetEventValueNorm(strip.KnobPushEvent, kNoEvent, false) >= 0.5 ? 1 : 0;
          }
          break;
        }
        case 4:
          if (i < 3) {
            // Fader and knob drive different events here, and the reset belongs to the fader.
            // SendStrip therefore lights the ring's centre by the fader's value.
            strip.FaderEvent = strip.ResetEvent = MackieMixerEventID(s, 0x1FD0 + i);
            strip.FaderName = GetEventName(strip.FaderEvent);
            strip.KnobEvent = MackieMixerEventID(s, 0x1FD8 + i);
            strip.KnobName = GetEventName(strip.KnobEvent);
            strip.ResetValue = 32768;
            strip.RingCentre = -2;
            strip.RingMode = 0;
          } else if (i < 6) {
            strip.FaderEvent = strip.KnobEvent = strip.ResetEvent = MackieMixerEventID(s, 0x1FE0 + i - 3);
            strip.FaderName = strip.KnobName = GetEventName(strip.FaderEvent);
            strip.ResetValue = 17500;
            strip.RingCentre = -1;
            strip.RingMode = 2;
          } else {
            strip.RingMode = 4;
          }
          break;
        default:
          break;
      }
      // Only mixer strips 0 to 7 flip; the master and the free controls never reach this.
      if (Flip) {
        std::swap(strip.KnobEvent, strip.FaderEvent);
        std::swap(strip.KnobName, strip.FaderName);
        strip.RingMode = 2;
        // The knob now holds the volume, so the reset has to move with it: to 0.8 instead of the
        // middle used for pan and separation.
        if (Assignment <= 1) {
          strip.RingCentre = -1;
          strip.ResetValue = 52429;
          strip.ResetEvent = strip.KnobEvent;
        }
      }
    }
    strip.CacheBase = 48 + 6 * i;
    strip.MeterPeak = 0;
    // Makes SendMeters send a zero once more, so that no level of the strip's former track stays
    // lit.
    strip.MeterZeroSent = false;
    SendStrip(i);
  }
}

// The port, counted from 1, sits above bit 22, so equal control numbers on different ports give
// different keys.
int32_t TMIDIInDevice_MackieCU::FreeKey(int32_t number) const { return ((Port + 1) << 22) + number; }

// Reads the current values and sends ring, lights and fader of one strip; the master strip has
// only its fader. The select light is left to SendSelectLeds in mixer modes.
void TMIDIInDevice_MackieCU::SendStrip(int32_t i) {
  TMackieStrip& strip = Strips[static_cast<size_t>(i)];
  const size_t slot = static_cast<size_t>(strip.CacheBase);
  const uint32_t pitchStatus = 0xE0u + static_cast<uint32_t>(i);
  auto sendFader = [&](int32_t d) {
    // The fader is a 14-bit pitch bend, low seven bits first: 16340 goes out as 84 and 127. The
    // clamp also catches a free slider at 16384.
    d = std::clamp(d, 0, 16383);
    SendCachedMsg(pitchStatus | uint32_t(d & 0x7F) << 8 | uint32_t(d >> 7) << 16, slot + 5);
  };
  if (FreeControls()) {
    // The free sliders hold 0..16384; the wire takes 14 bits.
    sendFader(FreeSliders[static_cast<size_t>(std::clamp(strip.Track, 0, kFreeStrips - 1))]);
    if (i < 8) {
      const double knob = LinkedValueOfKey(FreeKey(strip.Base + (strip.KnobSwitch ? 1 : 0)), false);
      // A linked value of 0 to 1 gives ring positions 1 to 11. A negative result means no link:
      // the ring is dark, or fully filled when the knob is switched (43 = 16 * 2 + 11).
      const int32_t ring = knob >= 0 ? static_cast<int32_t>(std::lround(10 * knob)) + 1 : strip.KnobSwitch ? 43 : 0;
      SendCachedMsg(MackieCCMsg(48 + i, ring), slot);
      for (int32_t k = 0; k < 4; ++k) {
        const bool on = LinkedValueOfKey(FreeKey(strip.Base + 3 + k), false) >= 0.5;
        SendCachedMsg(MackieNoteMsg(8 * k + i, MackieOnOff(on)), slot + 1 + k);
      }
    }
  } else {
    const double f = strip.FaderEvent != -1 ? GetEventValueNorm(strip.FaderEvent, kNoEvent, false) : 0;
    if (i < 8) {
      int32_t ring = 0;
      if (strip.KnobEvent != -1) {
        const double v = GetEventValueNorm(strip.KnobEvent, kNoEvent, false);
        const int32_t V = static_cast<int32_t>(std::lround(65536 * v));
        int32_t centre = strip.RingCentre;
        if (centre < 0) {
          // The centre light means "not at its reset value", judged on whichever control owns the
          // reset.
          const double shown = strip.ResetEvent == strip.KnobEvent ? v : f;
          centre = std::lround(65536 * shown) != strip.ResetValue ? 1 : 0;
        }
        ring = 64 * centre;
        if (strip.RingMode < 4) {
          // Modes 0 and 1 always show a position, 1 to 11; modes 2 and 3 go down to 0, which is
          // dark. A centred pan gives 16 * 1 + 6 = 22 with the centre light off.
          const int32_t position = strip.RingMode >= 2 ? static_cast<int32_t>(std::lround(V * 11.0 / 65536))
                                                       : static_cast<int32_t>(std::lround(V * 10.0 / 65536)) + 1;
          ring += 16 * strip.RingMode + position;
        }
      }
      SendCachedMsg(MackieCCMsg(48 + i, ring & 0x7F), slot);
      const int32_t t = strip.Track;
      const bool recording = TransportHooks().RecordButtonDown() && PlayState != 0;
      // Value 1 makes the light flash, so armed tracks flash while recording runs and are steady
      // otherwise.
      SendCachedMsg(MackieNoteMsg(i, MackieTrackArmed(t) ? (recording ? 1 : 0x7F) : 0), slot + 1);
      SendCachedMsg(MackieNoteMsg(8 + i, MackieOnOff(t >= 0 && IsSoloState(t, 0))), slot + 2);
      SendCachedMsg(MackieNoteMsg(16 + i, MackieOnOff(t >= 0 && t < kMixerTrackCount && !FXTracks[t].Enabled)),
                    slot + 3);
    }
    const int32_t full = static_cast<int32_t>(std::lround(65536 * f));
    // Full value stops at 16340, a little below the 14-bit limit; 0.8 gives 13072.
    sendFader(static_cast<int32_t>(std::lround(full / 65536.0 * 16340)));
  }
  strip.Dirty = false;
}

void TMIDIInDevice_MackieCU::SendSelectLeds() {
  // With free controls the same notes and slots belong to the fourth button row, which SendStrip
  // drives.
  if (FreeControls()) return;
  for (int32_t i = 0; i < 8; ++i) {
    const TMackieStrip& strip = Strips[static_cast<size_t>(i)];
    SendCachedMsg(MackieNoteMsg(24 + i, MackieOnOff(strip.Track == SelectedTrack)),
                  static_cast<size_t>(strip.CacheBase + 4));
  }
}

// The double modulo wraps negative numbers too: -1 becomes 63 in free controls. Each mode family
// keeps its own bank, so switching between them returns to the former one.
void TMIDIInDevice_MackieCU::SetBank(int32_t n) {
  if (FreeControls()) FreeBank = (n % 64 + 64) % 64;
  else MixerBank = (n % kMixerTrackCount + kMixerTrackCount) % kMixerTrackCount;
  BuildStrips();
  // Free banks are shown from 1 and mixer banks from 0. Only two digits fit, so bank 105 shows as
  // 05.
  SendAssignmentDigits(MackieDigits(FreeControls() ? FreeBank + 1 : MixerBank, 2, ' '));
  ControllerRefreshFlags.fetch_or(crfMixerSelection | crfMixerLayout | crfMixerValues);
  NotifyControllersMixerTrack(-1);
}

void TMIDIInDevice_MackieCU::SendButtonLeds() {
  TTransportHooks& h = TransportHooks();
  bool armed = false;
  for (const TFXTrack& t : FXTracks) armed |= t.Armed != 0;
  const bool recording = h.RecordButtonDown() && PlayState != 0;
  const bool showsTime = h.TimeDisplayShowsTime();
  // A row's position is its cache slot, so an inserted row would shift all later slots. The table
  // must stay below 48 rows, where the strips' slots begin.
  const std::pair<int32_t, int32_t> leds[22] = {
      {93, MackieOnOff(PlayState == 0)},
      {90, MackieOnOff(SongMode != 1)},
      {95, MackieOnOff(h.RecordButtonDown())},
      {113, MackieOnOff(showsTime)},
      {114, MackieOnOff(!showsTime)},
      {40, MackieOnOff(Assignment == 0)},
      {41, MackieOnOff(Assignment == 1)},
      {42, MackieOnOff(Assignment == 2)},
      {43, MackieOnOff(Assignment == 3)},
      {44, MackieOnOff(Assignment == 4)},
      {45, MackieOnOff(Assignment == 5)},
      {80, MackieOnOff(IsProjectModified())},
      {87, MackieOnOff(MetronomeOn)},
      {88, MackieOnOff(h.PrecountOn())},
      {-1, 0},  // slot 14 unused
      {101, MackieOnOff(Scrub)},
      {115, armed ? (recording ? 1 : 0x7F) : 0},
      {51, MackieOnOff(Smoothing != 0)},
      {50, MackieOnOff(Flip)},
      {86, MackieOnOff(h.SnapItem() != 3)},
      {74, MackieOnOff(h.BrowserShown())},
      {75, MackieOnOff(h.ChannelRackShown())},
  };
  for (size_t slot = 0; slot < std::size(leds); ++slot)
    if (leds[slot].first >= 0) SendCachedMsg(MackieNoteMsg(leds[slot].first, leds[slot].second), slot);
}

}  // namespace kw
