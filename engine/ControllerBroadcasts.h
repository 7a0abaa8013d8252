// What the control surfaces hear of the program: changes set bits in ControllerRefreshFlags
// and the broadcasts call one notice of every feedback device (the surfaces with a linked
// output, and the remote-app clients), in list order. Broadcasts run on the GUI thread. Also
// the text of a MIDI message for the MIDI input log.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// Changes the surfaces have not been told of yet.
enum : int32_t {
  crfMixerSelection = 0x1,    // the selected mixer track
  crfMixerLayout = 0x2,       // mixer names or layout
  crfMixerValues = 0x4,       // mixer values
  crfControllerLinks = 0x10,  // controller links
  crfChannelSelection = 0x20,
  crfPlaylistTracks = 0x40,
  crfTransport = 0x100,       // transport and record-mode state
};
extern std::atomic<int32_t> ControllerRefreshFlags;

void BroadcastIdle();
void BroadcastSongPos();
// The accumulated flags go out (only when there are some) and are cleared.
void FlushControllerRefresh();
// FlushControllerRefresh, then every device's after-refresh notice.
void BroadcastAfterRefresh();
void BroadcastTransport();
// A text for the surfaces' displays, shown for a second.
void BroadcastText(const std::string& text);
// The blink phase (see TickPhaseOfHalfBeat).
void BroadcastTick(int32_t phase);
void BroadcastTracksChanged(int32_t first, int32_t last);
void MarkMixerSelectionDirty();
void MarkChannelSelectionDirty();
void MarkPlaylistTracksDirty();

// The blink phase of a half-beat index in the bar: 1 for half-beat 0, 2 for the other even
// ones, 0 for odd ones.
int32_t TickPhaseOfHalfBeat(int32_t halfBeat);
// The main window's timer pass: the idle notice when a device asked for it, the blink phase
// when SyncBeatPhase changed since the last pass, then the flags and the after-refresh.
void ControllerTimerPass();
// A device asks for the idle notice on every timer pass from now on (any thread), until the
// devices are unlinked.
void RequestIdleRefresh();
void ClearIdleRefresh();

// The text of a short message for the MIDI input log, e.g. "90  3c  64  Note On : C5".
std::string MIDIMessageText(uint32_t message);
// The controller names the log shows for control changes (line n names controller n), read
// from "GM CCs.txt" by LoadGMControllerNames; a missing file leaves the list empty.
extern std::vector<std::string> GMControllerNames;
void LoadGMControllerNames(const std::string& fileName);
// Where the list lives below the program's plugin folder.
std::string GMControllerNamesFile();

}  // namespace kw
