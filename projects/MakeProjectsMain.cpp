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
#include <vector>

#include "audio/AudioUnits.h"
#include "core/HostGlobals.h"
#include "core/UnitInit.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/ChannelLoad.h"
#include "engine/FileLocator.h"
#include "engine/FXTrack.h"
#include "engine/PublicChannel.h"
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

// A score of four sixteenths of one beat on key 60 at the song's resolution: the default
// groove of the quantizer and the default pattern of the chopper.
bool SaveSixteenthsScore(const std::string& file) {
  TNoteRecChannel notes;
  const int32_t step = std::max(SongPPQ / 4, 1);
  for (int32_t i = 0; i < 4; ++i) {
    TNoteEvent n;
    notes.InitEvent(&n);
    n.Pos = i * step;
    n.Length = step;
    n.Key = 60;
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

// The channel a finished disk recording becomes: an audio clip channel, written as a channel
// state that the recording loads its file into.
bool SaveRecordedAudioTemplate(const std::string& file) {
  TPublicChannel* channel = AddChannel(-1, 0);
  if (!channel) return false;
  channel->SetKind(ckAudioClip, false);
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
  for (const char* score : {"Quantization/Default.tsc", "Chopping/Default.tsc"})
    ok = SaveSixteenthsScore(program + "Data/Patches/Scores/" + score) && ok;
  ok = SaveRecordedAudioTemplate(program + "Data/System/RecAudioTrack.tst") && ok;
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
