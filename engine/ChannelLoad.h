// What a channel's file load needs beside the channel: the options the Settings give it, the
// plugins that read their own file types, and the loaders of preset and state files that
// are not samples.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TChannel;
class TDSPPlugin;
class TPublicChannel;

// `LoadFile` mode bits.
enum : int32_t {
  lfNameAfterFile = 1,   // the channel takes the file's name (when the option allows)
  lfRefreshEditor = 2,   // the channel editor refreshes afterwards
  lfInteractive = 12,    // either bit: the speech dialog may open, the sample is fitted
  lfPreview = 16,        // a preview or tempo-synced load
};

// The MIDI settings' options a load reads: channels are named after their files, long audio
// stays on disk, previews keep their files on disk. The Settings dialog fills them in.
struct TChannelLoadOptions {
  bool NameChannelsAfterFiles = true;
  bool AutoKeepLongAudioOnDisk = false;
  bool FastPreview = false;
};
extern TChannelLoadOptions ChannelLoadOptions;
// Set while a plugin browses files for itself: state files are not channel states then.
extern bool PluginRequestedBrowsing;

// A plugin that reads a file type itself: the plugin's name and the state file (in the
// program's "Data/System/") that loads it into a channel.
struct TPluginFileType {
  const char* Extension;
  const char* PluginName;
  const char* StateFile;
};
// The entry of an upper-case extension; null when no plugin reads it.
const TPluginFileType* FindPluginFileType(const std::string& upperExtension);

// A synthesizer preset (134 bytes): the synthesizer's parameters, then the channel's mod X,
// mod Y and gate from its cutoff, resonance and slide. False (nothing changed) for a file
// that cannot be read whole.
bool LoadVorn7Preset(TChannel& channel, const std::string& fileName);
// A text file of step values ("FXID=" names a lane, each "Val=" fills the next step, up to
// step 63) into the channel's step line of the current pattern.
void LoadStepPreset(TPublicChannel& channel, const std::string& fileName);
// A state file whose kind differs from what the receiver expected, loaded where it belongs:
// channel states become a new channel routed to the track, plugin states go into a free
// effect slot of the track, mixer track states into the track; a plugin replacement keeps
// the holder's name and state. Track -1: the holder's own.
// False when it was not loaded.
bool LoadStateFileByKind(const std::string& fileName, int32_t kind, TDSPPlugin* holder, int32_t track);
// A new channel (at the end for position -1) loaded with the file; null when the list is full.
TPublicChannel* AddChannelWithFile(int32_t position, const std::string& fileName);
// A new channel loaded from one of the program's own channel templates: the template is not
// a file the user opened, so it joins no recent-files list. Null when the list is full.
TPublicChannel* AddChannelFromTemplate(int32_t position, const std::string& stateFile);
// Hands a file to an editor plugin in a mixer track's effect slot: the main window's
// external audio editor takes it (2) when there is one; else the tracks from track on
// (-1: the preview channel's) are searched for an instance of the plugin (with reuse) or a
// free slot, which loads the state file from "Data/System/". 1 when the slot's plugin is
// pluginName and got the file, else 0 (also when no slot was found); the slot's editor
// shows.
int32_t OpenInEditorPlugin(bool reuse, const std::string& fileName, int32_t track, const std::string& pluginName,
                           const std::string& stateFile);
// The pitch-correction plugin's name and state file ("Data/System/").
inline constexpr const char* kPitchCorrectorPlugin = "Tarlo Pitcher";
inline constexpr const char* kPitchCorrectorState = "PitchCorrectionTrack.tst";
// The same search for the pitch corrector, without the main window's external audio editor.
int32_t OpenInPitchCorrector(bool reuse, const std::string& fileName, int32_t track);

}  // namespace kw
