// Makes the projects the program folder ships, with the program's own project writer: the
// empty project that New opens ("Data/System/Empty.kwp") and the templates of "New from
// template" ("Data/Projects/Templates/", each with its ".nfo" text), from the drum kit
// synthesized into "Data/Patches/Samples/Drum kit/" and the built-in synthesizer. It also writes the
// default scores of the quantizer and the chopper ("Data/Patches/Scores/").
//
//   MakeProjects <program folder>
//
// The project clock stands still while it runs, so every build writes the same bytes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioUnits.h"
#include "core/HostGlobals.h"
#include "core/UnitInit.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/ChannelLoad.h"
#include "engine/FileLocator.h"
#include "engine/FXTrack.h"
#include "engine/MIDIImport.h"
#include "engine/PublicChannel.h"
#include "engine/TarloHost.h"
#include "online/OnlineUnits.h"
#include "song/ModelUnits.h"
#include "song/NoteRecChannel.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// 2024-01-01 as the program's date: the date each shipped project says it was begun on.
double FixedProjectClock() { return 45292.0; }

const char* const kDrumKitFolder = "Data/Patches/Samples/Drum kit/";
const char* const kDrumSounds[] = {"Kick", "Snare", "Clap", "Hat", "Open hat"};

struct TTemplate {
  const char* Path;  // below "Data/Projects/Templates/", without the extension
  const char* Title;
  const char* Description;
  int32_t Icon;  // the icon font's character 0xF400 + this
  bool Drums, Synth;
};

const TTemplate kTemplates[] = {
    {"Basic/Drum kit/Drum kit", "Drum kit", "Five sampler channels: kick, snare, clap and two hi-hats", 0x6F, true,
     false},
    {"Basic/Synth/Synth", "Synth", "One channel of the built-in bass-line synthesizer", 0x10, false, true},
    {"Basic/Drums and synth/Drums and synth", "Drums and synth", "The drum kit and a bass-line synthesizer channel",
     0x7B, true, true},
};

// A new project as New leaves it: the cleared song at 140 BPM, begun at the fixed date.
void StartProject() {
  ClearProject();
  SetTempo(140.0, false);
  ProjectSettings.Created = FixedProjectClock();
  ProjectSettings.WorkOrigin = 0;
  ProjectSettings.WorkTime = 0;
}

bool Save(const std::string& file) {
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  if (KwPSaveToFile(file, kwpProject, nullptr, false) != kKwPDone) {
    std::fprintf(stderr, "MakeProjects: could not write %s\n", file.c_str());
    return false;
  }
  return true;
}

bool WriteInfo(const std::string& file, const TTemplate& t) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "Title=" << t.Title << "\r\nDescription=" << t.Description << "\r\nMenuIconIndex=" << t.Icon << "\r\n";
  return bool(out);
}

bool MakeTemplate(const std::string& program, const TTemplate& t) {
  StartProject();
  // The song a template starts is named after it: the main window's caption shows the title.
  ProjectSettings.Title = t.Title;
  if (t.Drums)
    for (const char* sound : kDrumSounds) {
      const std::string sample = program + kDrumKitFolder + sound + ".wav";
      TPublicChannel* channel = AddChannelWithFile(-1, sample);
      if (!channel || !channel->Sample || channel->Sample->Length == 0) {
        std::fprintf(stderr, "MakeProjects: could not load %s\n", sample.c_str());
        return false;
      }
      channel->SetName(sound);
    }
  if (t.Synth) {
    TPublicChannel* synth = AddChannel(-1, 0);
    if (!synth) return false;
    synth->SetKind(ckVorn7, true);
    synth->SetName("Bass synth");
  }
  const std::string base = program + "Data/Projects/Templates/" + t.Path;
  return Save(base + ".kwp") && WriteInfo(base + ".nfo", t);
}

// A score at the song's resolution from notes given as (start, length, key), start and length
// in sixteenths.
struct TScoreNote {
  int32_t Start, Length;
  int16_t Key;
};
bool SaveScore(const std::string& file, const std::vector<TScoreNote>& score) {
  TNoteRecChannel notes;
  const int32_t step = std::max(SongPPQ / 4, 1);
  for (const TScoreNote& s : score) {
    TNoteEvent n;
    notes.InitEvent(&n);
    n.Pos = s.Start * step;
    n.Length = s.Length * step;
    n.Key = s.Key;
    notes.AddEvent(&n);
  }
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  if (KwPSaveToFile(file, 16, &notes, false) != kKwPDone) {
    std::fprintf(stderr, "MakeProjects: could not write %s\n", file.c_str());
    return false;
  }
  return true;
}

// One sixteenth a key, one after the other.
std::vector<TScoreNote> Sixteenths(const std::vector<int16_t>& keys) {
  std::vector<TScoreNote> out;
  for (size_t i = 0; i < keys.size(); ++i) out.push_back({int32_t(i), 1, keys[i]});
  return out;
}

// The note tools' scores: four sixteenths on key 60 are the quantizer's default groove and the
// chopper's default pattern; keys 60, 61, 62 play a chord's notes upwards in the arpeggiator.
// The riff generator's steps take their presets from folders of their own.
bool SaveToolScores(const std::string& program) {
  const std::string scores = program + "Data/Patches/Scores/";
  const std::vector<std::pair<const char*, std::vector<TScoreNote>>> files = {
      {"Quantization/Default.tsc", Sixteenths({60, 60, 60, 60})},
      {"Chopping/Default.tsc", Sixteenths({60, 60, 60, 60})},
      {"Arpeggiator/Default.tsc", Sixteenths({60, 61, 62})},
      {"Chopping/Tessaly step 1/Default.tsc", {{0, 16, 60}}},
      {"Chopping/Tessaly step 1/Halves.tsc", {{0, 8, 60}, {8, 8, 60}}},
      {"Chopping/Tessaly step 1/Long short.tsc", {{0, 12, 60}, {12, 4, 60}}},
      {"Chopping/Tessaly step 2/Default.tsc", {{0, 4, 60}, {4, 4, 60}, {8, 4, 60}, {12, 4, 60}}},
      {"Chopping/Tessaly step 2/Dotted.tsc", {{0, 3, 60}, {3, 3, 60}, {6, 2, 60}}},
      {"Arpeggiator/Tessaly/Default.tsc", Sixteenths({60, 61, 62})},
      {"Arpeggiator/Tessaly/Down.tsc", Sixteenths({62, 61, 60})},
      {"Arpeggiator/Tessaly/Up and down.tsc", Sixteenths({60, 61, 62, 61})},
      {"Arpeggiator/Tessaly/Octaves.tsc", Sixteenths({60, 72, 61, 73})},
      {"Quantization/Tessaly/Default.tsc", Sixteenths({60, 60, 60, 60})},
      {"Quantization/Tessaly/Eighths.tsc", {{0, 2, 60}, {2, 2, 60}}},
  };
  bool ok = true;
  for (const auto& [name, score] : files) ok = SaveScore(scores + name, score) && ok;
  return ok;
}

// The channel templates the program adds channels from: a finished disk recording or a sample
// dropped on the playlist becomes an audio clip channel that loads its file, a new automation
// clip an automation clip channel, a MIDI file's track (and every channel prepared for a MIDI
// export) a channel of the program's "MIDI out" plugin, given as its name.
bool SaveChannelTemplate(const std::string& file, int32_t kind, const std::string& plugin = std::string()) {
  TPublicChannel* channel = AddChannel(-1, 0);
  if (!channel) return false;
  channel->SetKind(kind, false);
  if (!plugin.empty()) {
    TPluginID id;
    id.Name = plugin;
    id.Kind = pidNativeGenerator;
    if (channel->LoadPlugin(id) != 0 || !channel->Plugin) {
      std::fprintf(stderr, "MakeProjects: the %s plugin did not load for %s\n", plugin.c_str(), file.c_str());
      DeleteChannel(channel->Index);
      return false;
    }
  }
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  const bool saved = KwPSaveToFile(file, kwpChannelState, channel, false) == kKwPDone;
  if (!saved) std::fprintf(stderr, "MakeProjects: could not write %s\n", file.c_str());
  DeleteChannel(channel->Index);
  return saved;
}

int Run(std::string program) {
  if (program.empty() || !fs::is_directory(program)) {
    std::fprintf(stderr, "MakeProjects: the program folder does not exist\n");
    return 2;
  }
  if (program.back() != '/') program += '/';
  ProgramFolders.Program = program;
  // Samples of the program's data folder are written relative to it.
  SetProgramPathAliases(program);
  ProjectClock = FixedProjectClock;
  CreateSongContainers();
  CreateMixerTracks();
  bool ok = true;
  StartProject();
  ok = Save(program + "Data/System/Empty.kwp") && ok;
  for (const TTemplate& t : kTemplates) ok = MakeTemplate(program, t) && ok;
  ok = SaveToolScores(program) && ok;
  ok = SaveChannelTemplate(program + "Data/System/RecAudioTrack.tst", ckAudioClip) && ok;
  ok = SaveChannelTemplate(program + "Data/System/AutoTrack.tst", ckAutomation) && ok;
  ok = SaveChannelTemplate(program + "Data/System/AudioTrack.tst", ckAudioClip) && ok;
  {
    // The plugin talks to its host while it loads: a host of the tool's own.
    TTarloHost host;
    PluginHost = &host;
    ok = SaveChannelTemplate(program + "Data/System/MIDITrack.tst", ckPlugin, kMIDIOutPluginName) && ok;
    PluginHost = nullptr;
  }
  ClearProject();
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace kw

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeProjects <program folder>\n");
    return 2;
  }
  if (!kw::InitializeUnits({kw::CoreUnitRows(), kw::AudioUnitRows(), kw::OnlineUnitRows(), kw::ModelUnitRows()}))
    return 1;
  const int result = kw::Run(argv[1]);
  kw::FinalizeUnits();
  return result;
}
