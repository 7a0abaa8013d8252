/*
 * Passes program changes on to the feedback devices and turns short MIDI messages into log text. A
 * change either calls a device notice at once or sets a bit in ControllerRefreshFlags, where
 * repeated changes merge until a flush hands them out together. ControllerTimerPass drives the
 * periodic side: idle, blink phase, then the flush and the after-refresh notice. The text
 * functions share no state with the broadcasts and depend only on the name tables.
 */
#include "engine/ControllerBroadcasts.h"

#include <cstdio>
#include <fstream>

#include "core/AllTools.h"
#include "engine/EngineServices.h"
#include "engine/MIDIThread.h"
#include "engine/NativePlugin.h"
#include "midi/MIDIDevices.h"

namespace kw {

std::atomic<int32_t> ControllerRefreshFlags{0};
std::vector<std::string> GMControllerNames;

namespace {

std::atomic<bool> gIdleRequested{false};
// Starts at -1, so the first timer pass broadcasts whatever phase from 0 up it finds.
int32_t gLastBeatPhase = -1;  // the phase the timer last broadcast

// Every feedback device, in list order. The lists change on the GUI thread only, which is
// where broadcasts run, so no lock is needed to walk them.
template <class F>
void ForEachFeedbackDevice(F&& f) {
  for (TMIDIInDevice* d : FeedbackInDevices) f(*d);
}

// The atomic OR keeps bits that another thread sets at the same moment; a separate load and store
// could lose them.
void MarkDirty(int32_t flags) { ControllerRefreshFlags.fetch_or(flags); }

// Indexed by the status byte's high nibble minus 8: 0x90 gives entry 1.
constexpr const char* kChannelNames[8] = {"Note Off",       "Note On ",           "Key Aftertouch", "Control Change",
                                          "Program Change", "Channel Aftertouch", "Pitch Bend",     "System Message"};
// Indexed by the low nibble of a status from 0xF0 up: 0xF8 gives entry 8, the timing clock.
constexpr const char* kSystemNames[16] = {
    "System Exclusive", "MTC Quarter Frame", "Song Position Pointer", "Song Select", "Undefined", "Undefined",
    "Tune Request",     "System Exclusive End", "Timing Clock",       "Undefined",   "Start",     "Continue",
    "Stop",             "Undefined",         "Active Sensing",        "System Reset"};

// The format must take three unsigned values and then a string, in that order. Longer text is cut
// to 127 characters.
std::string Format(const char* format, uint32_t a, uint32_t b, uint32_t c, const char* name) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c, name);
  return text;
}

std::string ThreeBytes(uint32_t s, uint32_t d1, uint32_t d2, const char* name) {
  return Format("%2.2x  %2.2x  %2.2x  %s", s, d1, d2, name);
}

// The six spaces cover the missing third byte, so names line up with those from ThreeBytes.
std::string TwoBytes(uint32_t s, uint32_t d1, const char* name) {
  char text[128];
  std::snprintf(text, sizeof text, "%2.2x  %2.2x      %s", s, d1, name);
  return text;
}

}  // namespace

void BroadcastIdle() {
  ForEachFeedbackDevice([](TMIDIInDevice& d) { d.OnIdle(); });
}

void BroadcastSongPos() {
  ForEachFeedbackDevice([](TMIDIInDevice& d) { d.OnSongPos(); });
}

void FlushControllerRefresh() {
  // Reading and clearing in one step means a bit set while the devices are being told stays for
  // the next flush.
  const int32_t flags = ControllerRefreshFlags.exchange(0);
  if (flags == 0) return;
  ForEachFeedbackDevice([flags](TMIDIInDevice& d) { d.RefreshDirty(flags); });
}

void BroadcastAfterRefresh() {
  FlushControllerRefresh();
  ForEachFeedbackDevice([](TMIDIInDevice& d) { d.AfterRefresh(); });
}

void BroadcastTransport() {
  ForEachFeedbackDevice([](TMIDIInDevice& d) { d.OnTransport(); });
}

void BroadcastText(const std::string& text) {
  ForEachFeedbackDevice([&text](TMIDIInDevice& d) { d.ShowText(text, 1000); });
}

void BroadcastTick(int32_t phase) {
  ForEachFeedbackDevice([phase](TMIDIInDevice& d) { d.OnTick(phase); });
}

void BroadcastTracksChanged(int32_t first, int32_t last) {
  ForEachFeedbackDevice([first, last](TMIDIInDevice& d) { d.OnTracksChanged(first, last); });
}

void NotifyControllersMixerTrack(int32_t track) {
  MarkDirty(crfMixerValues);
  ForEachFeedbackDevice([track](TMIDIInDevice& d) { d.OnEventValue(track); });
}

// Passes -1 in place of a track number, as no single track is meant.
void NotifyControllersMixerChanged() {
  MarkDirty(crfMixerSelection | crfMixerLayout | crfMixerValues);
  NotifyControllersMixerTrack(-1);
}

void NotifyControllerValuesChanged() {
  MarkDirty(crfControllerLinks);
  // The remote-control link work recomputes the controller links' values here.
}

void MarkTransportStateDirty() {
  MarkDirty(crfTransport);
  TransportStateDirty = true;
}

void MarkMixerSelectionDirty() { MarkDirty(crfMixerSelection); }
void MarkChannelSelectionDirty() { MarkDirty(crfChannelSelection); }
void MarkPlaylistTracksDirty() { MarkDirty(crfPlaylistTracks); }

// For example 0 gives 1, 2 gives 2 and 3 gives 0.
int32_t TickPhaseOfHalfBeat(int32_t halfBeat) {
  if (halfBeat % 2 != 0) return 0;
  return halfBeat == 0 ? 1 : 2;
}

void RequestIdleRefresh() { gIdleRequested = true; }
void ClearIdleRefresh() { gIdleRequested = false; }

void ControllerTimerPass() {
  // The request is not cleared here, so the notice repeats on later passes until ClearIdleRefresh.
  if (gIdleRequested) BroadcastIdle();
  // Loaded once, so the value compared, remembered and broadcast is the same even if the phase
  // moves meanwhile.
  const int32_t phase = SyncBeatPhase.load();
  if (phase != gLastBeatPhase) {
    gLastBeatPhase = phase;
    BroadcastTick(TickPhaseOfHalfBeat(phase));
  }
  BroadcastAfterRefresh();
}

// The status is the lowest byte: 0x643C90 splits into 90, 3c and 64, and note 60 gets octave 60 /
// 12 = 5.
std::string MIDIMessageText(uint32_t message) {
  const uint32_t s = message & 0xFF, d1 = (message >> 8) & 0xFF, d2 = (message >> 16) & 0xFF;
  // Below 0x80 the unsigned subtraction would wrap and index far outside the table.
  const char* name = s >= 0x80 ? kChannelNames[(s >> 4) - 8] : "";
  switch (s >> 4) {
    case 0x8:
    case 0x9:
      return ThreeBytes(s, d1, d2, name) + ": " + NoteNames[d1 % 12] + std::to_string(d1 / 12);
    case 0xA:
    case 0xE: return ThreeBytes(s, d1, d2, name);
    case 0xB: {
      std::string text = ThreeBytes(s, d1, d2, name) + ": ";
      // With a short or empty name list the text just ends after the colon.
      if (d1 < GMControllerNames.size()) text += GMControllerNames[d1];
      return text;
    }
    case 0xC:
    case 0xD: return TwoBytes(s, d1, name);
    case 0xF: {
      const char* system = kSystemNames[s & 0xF];
      if (s == 0xF0) return "SYSEX";
      if (s == 0xF1 || s == 0xF3) return TwoBytes(s, d1, system);
      if (s == 0xF2) return ThreeBytes(s, d1, d2, system);
      char text[64];
      std::snprintf(text, sizeof text, "%2.2x          %s", s, system);
      return text;
    }
    default: return "Unrecognized";
  }
}

void LoadGMControllerNames(const std::string& fileName) {
  GMControllerNames.clear();
  std::ifstream file(fileName);
  for (std::string line; std::getline(file, line);) {
    // Files with CRLF line ends would otherwise leave a carriage return in each name. Blank lines
    // are still stored, since dropping one would shift every later controller's number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    GMControllerNames.push_back(line);
  }
}

std::string GMControllerNamesFile() {
  // Needs at least one plugin root, and one that ends in a path separator, as none is added.
  return PluginRoots().front() + "Generators/MIDI Out/Data/GM CCs.txt";
}

}  // namespace kw
