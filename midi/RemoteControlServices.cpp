#include "midi/RemoteControlServices.h"

#include <algorithm>
#include <vector>

#include "core/EngineLocks.h"
#include "core/LFFIFO.h"
#include "song/EventIDs.h"

namespace kw {

namespace {
std::vector<int32_t> gMultilink;
}  // namespace

void WalkRemoteControlLinks(TEventProc, bool) {}

int32_t ApplyFormula(const TRemoteControl*, int32_t value) { return std::clamp(value, 0, 65536); }

void AddToMultilinkList(int32_t id) {
  int32_t count;
  {
    TMixerLockScope lock;
    if (std::find(gMultilink.begin(), gMultilink.end(), id) == gMultilink.end()) gMultilink.push_back(id);
    count = static_cast<int32_t>(gMultilink.size());
  }
  PostMainThreadMsg(MainThreadMsg::LinkNotice, id, count);
}

int32_t MultilinkListCount() {
  TMixerLockScope lock;
  return static_cast<int32_t>(gMultilink.size());
}

void ClearMultilinkList() {
  TMixerLockScope lock;
  gMultilink.clear();
}

void SetSmoothedEventValue(int32_t id, int32_t target, int32_t speed, uint32_t mode) {
  // Read before SongLock: reading may take the mixer lock, which comes first.
  const int32_t current = GetEventValueNorm16(id, kNoEvent, false);
  TSongLockScope lock;
  TEventValueRecord* record = FindQueuedEventValue(id);
  if (!record) {
    TEventValueRecord r;
    r.ID = id;
    r.Current = current;
    EventValueQueue.push_back(r);
    record = &EventValueQueue.back();
  }
  record->Target = target;
  record->Speed = speed;
  record->Mode = mode;
}

}  // namespace kw
