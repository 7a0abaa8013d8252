// The song channel's own file types before the common load: synthesizer presets, step
// presets, scores and MIDI files; and state files of another kind than the receiver's.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/FXTrack.h"
#include "engine/MIDIImport.h"
#include "engine/MixerTrackStates.h"
#include "engine/PluginRack.h"
#include "engine/PublicChannel.h"
#include "midi/LogScales.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/ModelHooks.h"
#include "song/ProjectSettings.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/SongReset.h"

namespace kw {

namespace {

constexpr size_t kVorn7PresetBytes = TVorn7::kStateBytes + 2;

// The whole preset, or nothing when the file is shorter.
bool ReadVorn7Preset(const std::string& fileName, std::array<uint8_t, kVorn7PresetBytes>& bytes) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return in.gcount() == static_cast<std::streamsize>(bytes.size());
}

void ApplyVorn7Preset(TChannel& channel, const std::array<uint8_t, kVorn7PresetBytes>& bytes) {
  TVorn7& synth = *channel.Vorn7;
  synth.Reset();
  // The saved block, then the 16-bit slide value after it.
  std::memcpy(synth.Values, bytes.data(), TVorn7::kStateBytes);
  synth.Values[TVorn7::pSlide] = bytes[TVorn7::kStateBytes] | (bytes[TVorn7::kStateBytes + 1] << 8);
  // A damaged file's values are held to what the mod knobs take.
  auto mod = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 256)); };
  channel.ModX = mod(int64_t{synth.Values[TVorn7::pCutoff]} * 2);
  channel.ModY = mod(256 - int64_t{synth.Values[TVorn7::pResonance]} * 2);
  channel.Block.GateTime = LogScale1024(synth.Values[TVorn7::pSlide] * 48 / 256);
  channel.RecalcMods();
  channel.RecalcTimeLengths();
}

// The step lane a preset's "FXID" names: "Vol" is the velocity lane, else the lane of that
// exact name, else the step switches.
int LaneOfName(const std::string& name) {
  if (name == "Vol") return 1;
  for (int lane = 0; lane < kStepSwitchLane; ++lane)
    if (NoteParamLanes[lane].Name == name) return lane;
  return kStepSwitchLane;
}

}  // namespace

bool LoadVorn7Preset(TChannel& channel, const std::string& fileName) {
  std::array<uint8_t, kVorn7PresetBytes> bytes{};
  if (!channel.Vorn7 || !ReadVorn7Preset(fileName, bytes)) return false;
  ApplyVorn7Preset(channel, bytes);
  return true;
}

void LoadStepPreset(TPublicChannel& channel, const std::string& fileName) {
  std::ifstream in(fileName);
  TSSGrid* grid = channel.Grid();
  if (!in || !grid) return;
  grid->AllocStepLine(CurrentPattern);
  int lane = 0, step = 0;
  std::string line, value;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    GetKeyValue(line, "FXID", value);
    if (KeyValueFound) {
      lane = LaneOfName(value);
      step = 0;
      continue;
    }
    GetKeyValue(line, "Val", value);
    if (!KeyValueFound) continue;
    const TFXInfo& info = NoteParamLanes[lane];
    int32_t v = info.Default;
    try {
      size_t used = 0;
      v = std::stoi(value, &used);
    } catch (const std::exception&) {
      v = info.Default;
    }
    grid->SetStepLineValue(CurrentPattern, step, std::clamp(v, 0, info.Maximum), lane);
    step = std::min(step + 1, kStepLineSteps - 1);
  }
  RequestGUIUpdate(TRefresh::ChannelRack);
}

bool TPublicChannel::LoadFile(const std::string& fileName, int32_t mode) {
  if (!LoadingProject && !fileName.empty()) ModelHooks().AddRecentFile(fileName);
  const std::string ext = UpperCaseAscii(std::filesystem::path(fileName).extension().string());
  bool loaded = false;
  if (ext == ".VN7") {
    std::array<uint8_t, kVorn7PresetBytes> bytes{};
    // A preset too short to hold the whole block is refused before anything changes.
    if (!ReadVorn7Preset(fileName, bytes)) return false;
    {
      TMixerLockScope lock;
      TLoadingProjectScope loading;
      if (Kind == ckVorn7) Notify(514);
      else SetKind(ckVorn7, true);
      if (Vorn7) ApplyVorn7Preset(*this, bytes);
      Notify(858);
      SetName(UniqueChannelName(this, ExtractFileTitle(fileName)));
    }
    ValidateChannelLinks();
    loaded = Vorn7 != nullptr;
  } else if (ext == ".TPR") {
    LoadStepPreset(*this, fileName);
    loaded = true;
  } else if (ext == ".TSC") {
    return LoadScoreIntoChannel(this, fileName);
  } else if (ext == ".MID") {
    // The file's notes into this channel.
    return ImportMIDIData(fileName, nullptr, Index, mifNotes);
  }
  loaded = TChannel::LoadFile(fileName, mode) || loaded;
  if (mode & lfRefreshEditor) RequestGUIUpdate(TRefresh::ChannelRack);
  SetProjectModified(true);
  return loaded;
}

TPublicChannel* AddChannelWithFile(int32_t position, const std::string& fileName) {
  TPublicChannel* channel = AddChannel(position, 1);
  if (channel) channel->LoadFile(fileName, lfRefreshEditor);
  return channel;
}

TPublicChannel* AddChannelFromTemplate(int32_t position, const std::string& stateFile) {
  TPublicChannel* channel = AddChannel(position, 1);
  if (channel && !stateFile.empty()) channel->TChannel::LoadFile(stateFile, 0);
  return channel;
}

bool LoadStateFileByKind(const std::string& fileName, int32_t kind, TDSPPlugin* holder, int32_t track) {
  if (kind == kwpMixerTrackState) {
    // Into the holder's own track: a slot's, or the track a channel plays into.
    if (const auto* slot = dynamic_cast<const TPluginRack*>(holder)) track = slot->Track;
    else if (const auto* channel = dynamic_cast<const TChannel*>(holder)) track = channel->MixerTrack;
    return LoadMixerTrackState(track, fileName);
  }
  if (kind == kwpPluginState && !holder) {
    TPluginRack* free = MixerSlot(track, FindFreeEffectSlot(track));
    if (!free) return false;
    const int32_t result = KwPLoadFromFile(fileName, kwpPluginState, static_cast<TDSPPlugin*>(free));
    free->UpdateTrackEffectsState();
    return result == kKwPDone;
  }
  if (kind != kwpChannelState && kind != 49) {
    // Plugin replacements need the plugin menus' loader, which is not here yet: such a file
    // is not loaded.
    AddDebugLogLine("State file of kind " + std::to_string(kind) + " not loaded: " + fileName);
    return false;
  }
  if (const auto* slot = dynamic_cast<const TPluginRack*>(holder)) track = slot->Track;
  if (track < 0 || track > 103) return false;
  TPublicChannel* channel = AddChannelWithFile(-1, fileName);
  if (!channel) return false;
  if (channel->OutputsAudio()) {
    LinkMixerTrackLook(channel, track);
    ProcessEventValue(channel->HolderID() + 8, track, 17);
  }
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == channel);
  return true;
}

}  // namespace kw
