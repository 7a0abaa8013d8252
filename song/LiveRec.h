// Live recording: while the song records, notes and controller movements collect in the
// global recording containers (RecordedNotes, RecordedCtrlEvents; the engine writes them);
// MergeRecordedEvents moves them into the current pattern or the playlist in one undoable
// step and takes the audio that armed mixer tracks recorded.
#pragma once

#include <cstdint>

#include "core/QuickList.h"

namespace kw {

// Event IDs recorded since the last merge, and the list the merge empties with it.
extern TQuickList RecordedEventIds;
extern TQuickList MergedEventIds;
// Song tick at which the current pattern started playing while recording; 0x80000001 none.
extern int32_t RecordOffset;
// The last tick up to which controller recording ran; -1 none.
extern int32_t RecordEndTick;
// Set while a merge runs; a merge called meanwhile returns at once.
extern bool MergingRecording;

void UpdateRecordOffset();
void MergeRecordedEvents();
// The merge's preparation of the recording containers: positions shifted, quantized and
// wrapped; returns the smallest position (2147483647 when there is none).
int32_t PrepareRecordedCtrlEvents(int32_t shift, int32_t wrap);
int32_t PrepareRecordedNotes(int32_t shift, int32_t wrap);

}  // namespace kw
