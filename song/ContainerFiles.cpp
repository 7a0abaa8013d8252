/*
 * Copies the events of one ID, or of a span of note IDs, from a live container into a private one
 * and writes that as a project-format file. The container's runtime type picks the file kind:
 * notes give a score, controller events an automation clip, and other types fail. The song lock
 * covers only the copying, so moving, scaling and writing work on the copy after the lock is
 * released.
 */
#include "song/ContainerFiles.h"

#include "core/EngineLocks.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/NoteRecChannel.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"

namespace kw {

bool SaveContainerAsStateFile(const std::string& fileName, TRecChannel* container, int32_t id) {
  if (!container || fileName.empty()) return false;
  if (auto* notes = dynamic_cast<TNoteRecChannel*>(container)) {
    TNoteRecChannel copy;
    {
      TSongLockScope lock;
      for (int i = 0; i < notes->Count; ++i) {
        TNoteEvent n = *notes->Note(i);
        // With id 64, the notes of IDs 64 to 95 pass.
        if (n.Id() < id || n.Id() > id + 31) continue;
        n.FlagsByte = uint8_t(n.FlagsByte & ~kNoteSelected);
        copy.AddEvent(&n);
      }
    }
    copy.MoveToZero();
    return KwPSaveToFile(fileName, kwpScore, &copy, true) == kKwPDone;
  }
  if (auto* events = dynamic_cast<TCtrlRecChannel*>(container)) {
    TCtrlRecChannel copy;
    // With thinning off, a compaction of the copy cannot drop events that repeat a value.
    copy.AutoThinning = false;
    {
      TSongLockScope lock;
      for (int i = 0; i < events->Count; ++i) {
        const TRecEvent e = *events->GetEventAtPos(i);
        if (e.Id == id) copy.AddEvent(&e);
      }
    }
    copy.MoveToZero();
    // Automation files hold 0..1 values, so they load into any lane's range; an ID without a
    // known range (or with float values already) is written as it is.
    int32_t low = 0, high = 0;
    uint8_t flags = 0;
    GetEventRange(id, low, high, flags);
    if (!(flags & EVF_Float) && high > low) copy.ScaleValues(low, high, true);
    return KwPSaveToFile(fileName, kwpAutomationClip, &copy, true) == kKwPDone;
  }
  return false;
}

}  // namespace kw
