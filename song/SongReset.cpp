#include "song/SongReset.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"

namespace kw {

void ClearSong() {
  ChanList().Clear();
  ClearPlaylistAndPatterns();
  ClearMarkers(SongMarkers);
  if (InitialEventValues) InitialEventValues->Reset();
  if (RecordedNotes) RecordedNotes->Clear();
  if (RecordedCtrlEvents) RecordedCtrlEvents->Clear();
  ResetAllPlaylistTracks();
  ResetLiveStates();
  ResetMixerForNewProject();
  // A new project has the pitch-bend link of the selected channel, and no glides.
  ResetRemoteLinks(1, true);
  {
    TSongLockScope lock;
    EventValueQueue.clear();
  }
  ClearHoldLists();
  ResetProjectSettings();
  ClearChannelFilterGroups();
  ChannelRackHeight = 0;
  PerformanceMode = false;
  SetPlaylistTimeSelection(-1, -1);
  SetTimeSignature(4, 4);
  // The song values through the dispatch, so that their controls follow.
  ProcessEventValue(kTempoID, 140000, REC_Apply | REC_SetControl);
  ProcessEventValue(kMainVolumeID, 10000, REC_Apply | REC_SetControl);
  ProcessEventValue(kMainPitchID, 0, REC_Apply | REC_SetControl);
  SetMainSwing(0);
  ModelHooks().SetPlayMode(0, 0);
  CurrentPattern = 1;
  StoredSongPos = 0;
  ResetUndoHistory();
}

void ValidateChannelLinks() {
  const int32_t count = ChanList().Count();
  for (int32_t i = 0; i < count; ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (c->Kind == ckPlugin && !c->StateObject()) c->SetKind(ckSampler, false);
    auto& children = c->LayerChildren;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [count, i](int32_t k) { return k < 0 || k >= count || k == i; }),
                   children.end());
  }
}

bool ReplaceFileKeepingBackup(const std::string& fileName, const std::string& tempName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string data = ModelHooks().UserDataFolder();
  if (!data.empty() && fs::is_regular_file(fileName, ec)) {
    // A copy of the previous file goes into the backup history; the file itself is replaced
    // in one rename, so there is never a moment without it.
    const fs::path dir = fs::path(data) / "Trash bin";
    fs::create_directories(dir, ec);
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    const fs::path source(fileName);
    fs::copy_file(source, dir / (source.stem().string() + " " + std::to_string(stamp) + source.extension().string()),
                  fs::copy_options::overwrite_existing, ec);
  }
  fs::rename(tempName, fileName, ec);
  return !ec;
}

std::string DataSystemPath(const std::string& name) {
  // Without a program folder there is no data folder (never a path below the current folder).
  return ProgramFolders.Program.empty() ? std::string() : ProgramFolders.Program + "Data/System/" + name;
}

bool LoadEmptyProject(const std::string& templateFile) {
  std::error_code ec;
  if (!templateFile.empty() && std::filesystem::is_regular_file(templateFile, ec))
    return KwPLoadFromFile(templateFile, kwpProject, nullptr) == kKwPDone;
  const std::string path = DataSystemPath("Empty.kwp");
  if (!path.empty() && std::filesystem::is_regular_file(path, ec))
    return KwPLoadFromFile(path, kwpProject, nullptr) == kKwPDone;
  return false;
}

}  // namespace kw
