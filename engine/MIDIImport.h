// Standard MIDI File data into the song: notes into the current pattern, controllers, program
// changes and pitch bend into its controller events, tempo changes into tempo events,
// markers into the playlist's time markers, and new channels into the channel list. The
// data comes from a file or from the clipboard's "Standard MIDI File" block; when it holds
// more than one track or MIDI channel the options dialog (a user question) chooses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TMidiStream;
class TPublicChannel;

// The program's plugin that sends a channel's notes out as MIDI (midiout/, in the generators'
// folder; "MIDITrack.tst" names it). It takes its MIDI channel through plugin message 16, index 0.
constexpr const char* kMIDIOutPluginName = "MIDI out";
// Whether the channel's plugin is that one.
bool IsMIDIOutChannel(const TPublicChannel* channel);

// The editor an import lands in, as values: its kind (TEditorKind, -1: no editor), its
// channel (-1: none) and its event lane (event ID -1: none; the raw value range and whether
// the lane's values are floats).
struct TMIDIImportEditor {
  int32_t Kind = -1;
  int32_t Channel = -1;
  int32_t LaneEventID = -1;
  int32_t Low = 0, High = 0;
  bool FloatValues = false;
};

// Import flags: bit 0 a project import (several channels, tempo, markers, maybe a new
// project), bit 1 a note import (without it, a lane import of controller values).
enum : int32_t { mifProject = 1, mifNotes = 2 };

// What the options dialog shows and what it answers.
struct TMIDIImportChoices {
  // ---- Offered
  // The track list: "All tracks", "-", then one item per importable track; each with its
  // detail line ("1234 total events in 3 tracks", "1 event in track").
  std::vector<std::string> TrackItems;
  std::vector<std::string> TrackDetails;
  bool LaneImport = false;      // the controller choice is shown
  bool ProjectImport = false;   // the new-project, one-channel-per-track and mixer options are shown
  bool BlendShown = false;      // a note import that is not a project import
  bool QuorinAvailable = false; // the mixer state file that routes every channel exists
  // ---- Answered (preset with the defaults)
  int32_t TrackIndex = 0;  // in TrackItems: 2 and up one track, else all
  std::array<bool, 16> Channels{true, true, true, true, true, true, true, true,
                                true, true, true, true, true, true, true, true};
  int32_t Controller = -1;  // -1: every controller
  bool Blend = false;
  bool NewProject = true;
  bool OneChannelPerTrack = false;
  bool Quorin = true;
  bool Realign = false;
};

constexpr const char* kMIDIParseError = "^eError parsing the MIDI data...";

// Imports a MIDI file (empty name: the clipboard) into the song. Given an editor, the
// target channel is the editor's, and a piano roll or playlist makes it a note import.
// firstChannel is the first target channel index. Reports through the hint bar; true when
// the data were imported (false: unreadable, refused or cancelled).
bool ImportMIDIData(const std::string& fileName, const TMIDIImportEditor* editor, int32_t firstChannel,
                    int32_t flags);
// The same over data already read (name: the file's, or empty for the clipboard).
bool ImportMIDIStream(TMidiStream& song, const std::string& name, const TMIDIImportEditor* editor,
                      int32_t firstChannel, int32_t flags);

// The song tick of a file tick: (tick - offset, not below 0) x PPQ / resolution, truncated.
int32_t MIDIImportTick(int32_t tick, int32_t offset, int32_t songPPQ, int32_t resolution);
// A pitch bend's 14-bit value in cents: (value - 8192) x 200 / 8192, truncated.
int32_t MIDIBendCents(int32_t value14);

}  // namespace kw
