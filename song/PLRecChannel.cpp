/*
 * Extends the note channel with events that carry a start and an end offset. Each offset is one
 * 32-bit field, read as an integer or as a float depending on the event's ID.
 */
#include "song/PLRecChannel.h"

namespace kw {

namespace {
float BitsToFloat(int32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
int32_t FloatToBits(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
}  // namespace

float TPLEvent::StartOffsetF() const { return BitsToFloat(StartOffset); }
float TPLEvent::EndOffsetF() const { return BitsToFloat(EndOffset); }
void TPLEvent::SetStartOffsetF(float v) { StartOffset = FloatToBits(v); }
void TPLEvent::SetEndOffsetF(float v) { EndOffset = FloatToBits(v); }

// Both branches store -1, but the bit patterns differ, so the ID must be set before this runs.
void InitPLEventOffsets(TPLEvent* item) {
  if (item->Id() > 0x0FFFFFFF) {
    item->StartOffset = -1;
    item->EndOffset = -1;
  } else {
    item->SetStartOffsetF(-1.0f);
    item->SetEndOffsetF(-1.0f);
  }
}

// Compares the raw bits, which works for either reading of the offsets.
bool SamePLClip(const TPLEvent* a, const TPLEvent* b) {
  return a->Id() == b->Id() && a->StartOffset == b->StartOffset && a->EndOffset == b->EndOffset;
}

TPLRecChannel::TPLRecChannel() { ItemSize = sizeof(TPLEvent); }

void TPLRecChannel::InitEvent(void* item) const {
  // The event is built in a zeroed local and copied out whole, so nothing of the item's former
  // content survives.
  TPLEvent e{};
  TNoteRecChannel::InitEvent(&e);
  InitPLEventOffsets(&e);
  std::memcpy(item, &e, sizeof(e));
}

std::unique_ptr<TNoteRecChannel> TPLRecChannel::NewOfSameClass() const {
  return std::make_unique<TPLRecChannel>();
}

}  // namespace kw
