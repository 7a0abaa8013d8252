// The playlist's items: note-shaped records whose ID word names what they play (a pattern,
// a pattern block or a channel clip) and whose key names the playlist track.
#pragma once

#include "song/NoteRecChannel.h"

namespace kw {

// A playlist item (32 bytes): the note record plus the start and end offsets into what it
// plays: tick offsets (i32, -1 = none) for pattern items, float positions in the clip's
// source (-1.0 = none) for channel clips.
struct TPLEvent : TNoteEvent {
  int32_t StartOffset;
  int32_t EndOffset;

  uint32_t Reference() const { return static_cast<uint32_t>(Id()); }
  float StartOffsetF() const;
  float EndOffsetF() const;
  void SetStartOffsetF(float v);
  void SetEndOffsetF(float v);
};
static_assert(sizeof(TPLEvent) == 32);

// Item references.
constexpr uint32_t kPatternItemBase = 0x50005000u;  // + (pattern << 16)
constexpr uint32_t kPatternBlockRef = 0x60000000u;  // the pattern is 999 - key
constexpr uint32_t kClipRefLow = 0x5000u;           // holder ID + 0x5000
inline uint32_t PatternItemRef(int pattern) {
  return kPatternItemBase + (static_cast<uint32_t>(pattern) << 16);
}
inline bool IsPatternItemRef(uint32_t ref) { return ref >= 0x50000000u && ref <= 0x5FFFFFFFu; }
inline bool IsChannelClipRef(uint32_t ref) { return ref <= 0x0FFFFFFFu && (ref & 0xFFFF) == kClipRefLow; }
// A reference above 0x4FFFFFFF names a pattern, any other a channel.
inline int RefPattern(uint32_t ref) { return static_cast<int>((ref - 0x50000000u) >> 16); }
inline int RefChannel(uint32_t ref) { return static_cast<int>(ref >> 16); }

// Pattern items and blocks get both offsets -1, channel clips -1.0.
void InitPLEventOffsets(TPLEvent* item);
// Same reference, start offset and end offset.
bool SamePLClip(const TPLEvent* a, const TPLEvent* b);

class TPLRecChannel : public TNoteRecChannel {
 public:
  TPLRecChannel();
  void InitEvent(void* item) const override;
  std::unique_ptr<TNoteRecChannel> NewOfSameClass() const override;

  TPLEvent* Item(int i) const { return reinterpret_cast<TPLEvent*>(Head(i)); }
};

}  // namespace kw
