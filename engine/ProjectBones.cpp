/*
 * Takes the open project apart into state and score files, in one sub-folder per sort. Only a
 * failure to make the root folder ends the work; a sort whose own folder cannot be made is left
 * out. Channels, effects and mixer tracks come first, then the patterns, whose notes are split by
 * channel and whose automation is split by event ID.
 */
#include "engine/ProjectBones.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "core/EngineLocks.h"
#include "core/FileNames.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/PublicChannel.h"
#include "song/ContainerFiles.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

// A folder that exists afterwards, or empty.
std::string MakeFolder(const fs::path& path) {
  // create_directories returns false for a folder that already exists, so is_directory decides.
  // Errors land in ec instead of being thrown.
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec) ? path.string() + "/" : std::string();
}

std::string FileFor(const std::string& folder, const std::string& name, const char* ext) {
  // Only the name is made valid, so the folder's slashes survive; uniqueness is settled last, on
  // the full path.
  return MakeUniqueFileName(folder + MakeValidFileName(name) + ext);
}

}  // namespace

bool SaveProjectBones(const std::string& folder, const std::string& date, const std::string& title) {
  // A trailing slash leaves an empty last part, which has to go: "/songs/a/" must give
  // "/songs/a.nfo" beside the folder, not "/songs/a/.nfo" inside it.
  fs::path root = fs::path(folder);
  while (!root.empty() && root.filename().empty()) root = root.parent_path();
  if (MakeFolder(root).empty()) return false;
  std::ofstream(root.string() + ".nfo", std::ios::binary) << "Tip=^^" << date << "^" << title << "\r\n";

  TChanList& channels = ChanList();
  if (const std::string base = MakeFolder(root / "Channels"); !base.empty())
    for (int32_t i = 0; i < channels.Count(); ++i) {
      TPublicChannel* c = channels.GetChannel(i);
      std::string into = MakeFolder(fs::path(base) / MakeValidFileName(GetChannelFilterGroupName(c->FilterGroup)));
      // Without a folder for its filter group the channel is saved directly in "Channels".
      if (into.empty()) into = base;
      KwPSaveToFile(FileFor(into, c->GetName(0), ".tst"), kwpChannelState, c, false);
    }
  if (const std::string effects = MakeFolder(root / "Effects"); !effects.empty())
    for (int32_t t = 0; t < kMixerTrackCount; ++t)
      for (TPluginRack& slot : FXTracks[t].Slots)
        if (slot.IsLoaded()) KwPSaveToFile(FileFor(effects, slot.GetPluginName(), ".tst"), kwpPluginState, &slot, false);
  if (const std::string mixer = MakeFolder(root / "Mixer"); !mixer.empty())
    for (int32_t t = 0; t < kMixerTrackCount; ++t) {
      int32_t track = t;
      KwPSaveToFile(FileFor(mixer, GetMixerTrackName(t), ".tst"), kwpMixerTrackState, &track, false);
    }

  const std::string scores = MakeFolder(root / "Scores"), automation = MakeFolder(root / "Automation");
  for (int32_t p = 0; p < kPatternSlots; ++p) {
    std::string patternName;
    GetPatternName(p, patternName, true);
    if (TNoteRecChannel* notes = PatternTable[p].Notes.get(); notes && !scores.empty())
      for (int32_t i = 0; i < channels.Count(); ++i) {
        TPublicChannel* c = channels.GetChannel(i);
        // A channel's notes carry IDs from its key to key + 31, so a key of 64 covers 64 to 95. A
        // channel without such a note in the pattern gets no score file.
        const int32_t id = c->PianoRollKey();
        bool any = false;
        for (int32_t n = 0; n < notes->Count && !any; ++n)
          any = notes->Note(n)->Id() >= id && notes->Note(n)->Id() <= id + 31;
        if (any) SaveContainerAsStateFile(FileFor(scores, patternName + " - " + c->GetName(0), ".tsc"), notes, id);
      }
    if (TCtrlRecChannel* ctrl = PatternTable[p].Ctrl.get(); ctrl && !automation.empty()) {
      // The set reduces the many events of one parameter to a single ID, and so to one file.
      std::set<int32_t> ids;
      for (int32_t n = 0; n < ctrl->Count; ++n) ids.insert(ctrl->Head(n)->Id);
      for (int32_t id : ids)
        SaveContainerAsStateFile(FileFor(automation, patternName + " - " + GetEventName(id), ".tsc"), ctrl, id);
    }
  }
  return true;
}

}  // namespace kw
