// What the voice modules share among themselves (not for callers outside the voices).
#pragma once

#include "engine/MixVoice.h"

namespace kw {

// The voice a start fills in: the first idle one of the pool (the pool grows when all are
// active); ActivatePoolVoice makes it active.
TMixVoice* TakePoolVoice();
void ActivatePoolVoice();
void StartNoteDisplay(TMixVoice* v);
void EndVoiceNoteDisplay(TMixVoice* v);
// The queued-note form of a voice start that is due now, else queues it.
void StartOrQueue(const TQueuedNote& event);

}  // namespace kw
