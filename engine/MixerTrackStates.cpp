/*
 * Saves and loads one mixer track's state through the project file reader and writer, and passes a
 * file of another kind on to the general state loader.
 */
#include "engine/MixerTrackStates.h"

#include "core/EngineLocks.h"
#include "engine/ChannelLoad.h"
#include "engine/FXTrack.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"

namespace kw {

std::string LastMixerStateFile;

int32_t FindFreeEffectSlot(int32_t track) {
  for (int32_t s = 0; s < kMixerSlots; ++s) {
    const TPluginRack* slot = MixerSlot(track, s);
    if (!slot) return -1;
    if (!slot->IsLoaded()) return s;
  }
  return -1;
}

bool LoadMixerTrackState(int32_t track, const std::string& fileName) {
  if (track < 0 || track >= kMixerTrackCount) return false;
  int32_t result;
  {
    // The pause ends with this block, before a file of another kind is passed on or the track's
    // effect list is refreshed.
    TPauseOutputScope paused;
    int32_t target = track;
    result = KwPLoadFromFile(fileName, kwpMixerTrackState, &target);
  }
  if (result == kKwPKindMismatch) return LoadStateFileByKind(fileName, LoadedFileFormat, nullptr, track);
  UpdateTrackEffectList(track);
  return result == kKwPDone;
}

int32_t SaveMixerTrackState(int32_t track, const std::string& fileName) {
  int32_t target = track;
  return KwPSaveToFile(fileName, kwpMixerTrackState, &target, true);
}

}  // namespace kw
