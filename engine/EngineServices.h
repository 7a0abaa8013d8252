// Services of the audio engine that the song model calls. The engine's own work fills
// them in; until then each keeps the least behaviour its callers rely on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <atomic>

#include "song/NoteRecChannel.h"
#include "song/RecChannel.h"
#include "song/TarloRecChannel.h"

namespace kw {

// Every native plugin is told the song's time format (steps per bar, steps per beat, PPQ).
void NotifyPluginsTimeFormat();
// Every channel is told that the PPQ changed.
void NotifyChannelsPPQChanged();
// Every channel recomputes its tempo-dependent times: its sample's envelope and LFO sets
// (and their places in the global LFO list), then the channel's own timings.
void RecalcChannelTimings();
// Every plugin holder is told that the tempo changed.
void NotifyPluginsTempoChanged();
// A pattern or track colour in the form the views use.
uint32_t SoftenColor(uint32_t colour);
// The player stops reading a container (a pattern slot is about to free it).
void RemoveFromPlayingLists(TTarloRecChannel* container);
// The audio device's play position in frames.
int64_t OutputDeviceFramePosition();
// Presents the track reference of every playing playlist voice, and the item value of a
// voice that plays an item, to a walk routine (see ForEachSongEvent).
void WalkPlaylistVoices(TEventProc routine);
// Every playing playlist voice forgets its item.
void ForgetPlaylistVoiceItems();
// Opens the piano roll of a channel's notes.
void ShowChannelPianoRoll(int channel);
// Repaints the step grid of every channel.
void RepaintStepGrids();
// Controller surfaces are told that a mixer track changed (-1 all tracks, -2 the main
// volume), or that the mixer changed (engine/ControllerBroadcasts does both).
void NotifyControllersMixerTrack(int32_t track);
void NotifyControllersMixerChanged();

// After notes of the current pattern changed: its length, the editors, the song-position
// slider, the channel rack's step states and the pattern's browser entry follow.
void PatternDataChanged();
// Sends a message to every loaded native plugin (25 mixer routing or track names changed,
// 27 a project was loaded, 31 the work panel).
void DispatchToNativePlugins(int32_t message, int32_t index, int32_t value);
// While a project loads, notes a file that could not be found (upper case, no folder), once.
void NoteMissingSample(const std::string& fileName);
// Once per name per load (compared case-insensitively): notes a plugin that could not be found
// and warns about it; its two buttons open a web search for the name.
void ReportMissingPlugin(const std::string& name);
// The address a warning's button (256 search, 257 plugin directory) opens for the name; empty
// when the setting of that host is empty.
std::string MissingPluginSearchAddress(int32_t button, const std::string& name);
void RebuildMixerThreadingMap();
void NotifyControllerValuesChanged();
// The engine's count of rendered blocks.
int32_t EngineBlockCounter();
// The tick at which the engine's recording loop starts (2147483647 when none).
int32_t EngineLoopStartTick();

// ---- Live input
// The transport and record-mode feedback to control surfaces is sent again: the flag is set
// and the surfaces hear it with the next refresh flags (engine/ControllerBroadcasts).
void MarkTransportStateDirty();
extern std::atomic<bool> TransportStateDirty;

// The engine's state flags.
extern std::atomic<uint32_t> EngineStateFlags;
constexpr uint32_t kEngineStateMIDIDevices = 0x1;  // MIDI devices are active
// Loads the file into the browser's preview channel (a ".speech" file is rendered) and plays
// the channel's preview note. The mixing engine fills the note in; until then the file is
// only loaded.
void PlayPreviewFile(const std::string& fileName);

// The folder the settings register for VST plugins ("Software\VST", "VSTPluginsPath"), else the
// first VST plugin folder (engine/PluginScanner).
std::string RegisteredVSTPluginFolder();

// Names of plugins and data files a load could not find (emptied before each read).
extern std::vector<std::string> MissingPluginNames;
extern std::vector<std::string> MissingFileNames;

}  // namespace kw
