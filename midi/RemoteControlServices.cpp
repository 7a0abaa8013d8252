#include "midi/RemoteControlServices.h"

#include <algorithm>
#include <vector>

#include "core/EngineLocks.h"
#include "core/LFFIFO.h"
#include "song/EventIDs.h"
#include "song/Patterns.h"

namespace kw {

namespace {
std::vector<int32_t> gMultilink;
}  // namespace

std::vector<std::unique_ptr<TRemoteControl>> ControllerLinks;
std::vector<std::unique_ptr<TRemoteControl>> InternalLinks;

void WalkRemoteControlLinks(TEventProc routine, bool withTargets) {
  for (auto* list : {&ControllerLinks, &InternalLinks}) {
    for (auto& link : *list) {
      // Links of the omni channel name no song data.
      if ((static_cast<uint32_t>(link->EventID) >> 16) == 4095) continue;
      if (!WalkLooseId(link->EventID, routine)) link->EventID = -1;
      // An internal link's value names the event it follows.
      if (withTargets && list == &InternalLinks && link->EventID != -1 && !WalkLooseId(link->LinkValue, routine))
        link->EventID = -1;
    }
    list->erase(std::remove_if(list->begin(), list->end(), [](const auto& l) { return l->EventID == -1; }),
                list->end());
    SortRemoteControls(*list);
  }
}

void DeleteRemoteControlsInRange(int32_t idLow, int32_t idHigh) {
  // The audio thread walks the internal links.
  TMixerLockScope lock;
  for (auto* list : {&ControllerLinks, &InternalLinks})
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const auto& l) { return !l || (l->EventID >= idLow && l->EventID <= idHigh); }),
                list->end());
}

std::unique_ptr<TRemoteControl> NewRemoteControl(int32_t flags) {
  auto link = std::make_unique<TRemoteControl>();
  link->Flags = flags;
  return link;
}

std::shared_ptr<TLinkFormula> AcquireFormula(const std::string& text) {
  auto formula = std::make_shared<TLinkFormula>();
  formula->Text = text;
  return formula;
}

void SortRemoteControls(std::vector<std::unique_ptr<TRemoteControl>>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a->ControllerKey < b->ControllerKey; });
}

bool LinkIsListed(const TRemoteControl* link) {
  for (const auto* list : {&ControllerLinks, &InternalLinks})
    for (const auto& l : *list)
      if (l.get() == link) return true;
  return false;
}

void ResetRemoteLinks(int32_t n, bool addDefault) {
  (void)addDefault;
  (n == 0 ? ControllerLinks : InternalLinks).clear();
}

TFormulaEvaluator LinkFormulaEvaluator = nullptr;

int32_t ApplyFormula(const TRemoteControl* link, int32_t value) {
  if (link && link->Formula && LinkFormulaEvaluator) value = LinkFormulaEvaluator(*link->Formula, value);
  return std::clamp(value, 0, 65536);
}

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

bool EvaluateLinkFormula(const std::string&, double, double&) { return false; }

}  // namespace kw
