/*
 * Turns an editor's note into an event queued under the mixer lock, and releases such notes later
 * by their voice ids.
 */
#include "engine/PreviewNotes.h"

#include <algorithm>

#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/PublicChannel.h"
#include "song/NoteRecChannel.h"

namespace kw {

bool SendPreviewNoteOn(const TNoteEvent& note, int32_t voiceId) {
  TMixerLockScope lock;
  TPublicChannel* channel = ChanList().GetChannel(note.Channel);
  if (!channel) return false;
  TQueuedNote e{};
  e.Start = EngineTick;
  // A slide note ends by itself; a negative length counts as 0, so it cannot end before its start.
  e.End = IsSlideNote(&note) ? EngineTick + std::max(note.Length, 0) : kOpenUntilNoteOff;
  e.Source = -1;
  e.Channel = channel;
  e.VoiceID = e.MatchID = voiceId;
  NoteEventToQueued(note, e);
  QueueEvent(e);
  return true;
}

void StopPreviewNotes(int32_t first, int32_t last) { ReleaseVoiceRangeNoValue(first, last); }

}  // namespace kw
