#include "song/ProjectFile.h"

#include <filesystem>

#include "core/Stream.h"
#include "platform/FileReplace.h"
#include "song/SongClock.h"
#include "song/SongReset.h"

namespace kw {

std::string ProgramVersionText = KW_VERSION_TEXT;
int32_t FileVersion = 0;
int32_t FilePPQ = 96;
int32_t LoadedFileFormat = 0;
bool KeepChannelMixerTrack = false;
bool KwPFailureReported = false;

void KwPRetimeContainer(TRecChannel* container) {
  if (!container || FilePPQ == SongPPQ || FilePPQ <= 0) return;
  const int32_t old = OldPPQ;
  OldPPQ = FilePPQ;
  TRecChannel* current = CurrentRecChannel;
  CurrentRecChannel = container;
  container->ForEach(RetimeEvent);
  CurrentRecChannel = current;
  OldPPQ = old;
}

int32_t KwPSaveToFile(const std::string& fileName, int32_t kind, void* object, bool throughTemp) {
  // A save through a temporary file writes a new file beside the target (made exclusively,
  // never through a link), flushes it to the disk and only then lets it take the target's
  // place; the previous file is never touched by a failed save.
  std::string target = fileName;
  if (throughTemp) {
    target = CreateFileBeside(fileName);
    if (target.empty()) return kKwPException;
  }
  int32_t result;
  try {
    TFileStream file(target, fmCreate);
    result = KwPSaveToStream(file, kind, object);
    if (!file.Flush()) throw EStreamError("Stream write error");
  } catch (const std::exception&) {
    if (throughTemp) RemoveFile(target);
    return kKwPException;
  }
  if (!throughTemp || result != kKwPDone) return result;
  return ReplaceFileKeepingBackup(fileName, target) ? kKwPDone : kKwPReplaceFailed;
}

int32_t KwPLoadFromFile(const std::string& fileName, int32_t kind, void* object) {
  KwPFailureReported = false;
  try {
    TFileStream file(fileName, fmOpenRead);
    return KwPLoadFromStream(file, kind, object);
  } catch (const std::exception&) {
    return kKwPException;
  }
}

}  // namespace kw
