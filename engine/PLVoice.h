// Playlist voices of live blocks: in song mode a launched block of a playlist track's live
// grid is carried by a TPLVoice that starts the block's clip or pattern at its tick, exactly
// as the playlist would, and moves on to other blocks by the track's play mode.
#pragma once

#include <cstdint>

#include "song/PLRecChannel.h"

namespace kw {

struct TPLVoice {
  int32_t ID = 0;               // track << 16 | block >> 16
  TPLEvent Item{};              // the item now playing; reference -1 none
  int32_t Start = 0;            // EngineTick time
  int32_t End = 0;              // 0x7FFFFFFD open, 0x80000001 ended
  int32_t NextStart = 0;        // when the next block starts
  int32_t Origin = 0;           // 0x80000001 not started; else EngineTick of the item's start
  int32_t Track = 0;
  int32_t Block = -1;           // column << 16 | row; -1 none
};

extern TPLVoice** PLVoices;
extern int32_t PLVoiceCount;

void CreatePLVoicePool();
void FreePLVoicePool();
// A launch: the block starts at Start (EngineTick time), Offset ticks into it.
TPLVoice* AddPLVoice(int32_t start, int32_t offset, int32_t track, int32_t length, int32_t block);
// Every tick in song mode, under the mixer and song locks.
void StepPlaylistVoices();
void ClearPLVoices();
// Where the track's current play ends (0x80000001 when it has no voice).
int32_t PLVoiceEnd(int32_t track);
void RecordPLItem(TPLVoice* voice);
// Playlist recording (bit 3 of the recording flags) keeps launched items.
extern int32_t PlaylistRecordFlags;
// Presents each voice's track reference and item value to a walk routine.
void WalkPLVoices(void (*routine)(struct TEventHead* item));

}  // namespace kw
