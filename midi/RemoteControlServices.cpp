/*
 * Keeps two lists of links that lead from a key to a target event ID: controller links, keyed by
 * port, channel and number, and internal links, keyed by their source's event ID. Lookups are
 * binary searches for a key's first link, from which callers walk on through its equals, so a list
 * must be sorted again after keys are added or changed. Targets may be placeholders for the
 * selected channel or track, resolved only when a link is used. A separate list of multilink IDs
 * is guarded by the mixer lock.
 */
#include "midi/RemoteControlServices.h"

#include <algorithm>
#include <vector>

#include "core/EngineLocks.h"
#include "core/LFFIFO.h"
#include "song/EventIDs.h"
#include "song/Patterns.h"
#include "song/ModelSwitches.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/PublicChannel.h"
#include "midi/MIDIControllers.h"
#include "midi/MIDIInDevice.h"

namespace kw {

namespace {
std::vector<int32_t> gMultilink;
}  // namespace

TRemoteControlList ControllerLinks;
TRemoteControlList InternalLinks;

TRemoteControl::~TRemoteControl() { ReleaseFormula(Formula); }

// A walk that returns false marks its link with -1; the marked links are erased after the loop, so
// the iteration stays valid.
void WalkRemoteControlLinks(TEventProc routine, bool withKeys) {
  for (auto* list : {&ControllerLinks, &InternalLinks}) {
    for (auto& link : *list) {
      // Links of the omni channel name no song data.
      if ((static_cast<uint32_t>(link->EventID) >> 16) != 0x0FFF && !WalkLooseId(link->EventID, routine))
        link->EventID = -1;
      // An internal link's key is the event ID of its source.
      if (withKeys && list == &InternalLinks && link->EventID != -1 && !WalkLooseId(link->ControllerKey, routine))
        link->EventID = -1;
    }
    std::erase_if(*list, [](const auto& l) { return l->EventID == -1; });
    SortRemoteControls(*list);
  }
}

void DeleteRemoteControlsInRange(int32_t idLow, int32_t idHigh) {
  {
    // Both ends of the range are included. Erasing keeps the key order, and the lock is released
    // before the notifications below.
    TMixerLockScope lock;
    std::erase_if(InternalLinks, [&](const auto& l) { return l->ControllerKey >= idLow && l->ControllerKey <= idHigh; });
  }
  RequestGUIUpdate(TRefresh::ProjectBranch);
  NotifyControllerValuesChanged();
}

std::unique_ptr<TRemoteControl> NewRemoteControl(int32_t flags) {
  auto link = std::make_unique<TRemoteControl>();
  link->Flags = flags;
  return link;
}

void CopyRemoteControl(TRemoteControl& destination, const TRemoteControl& source) {
  // Copying a link onto itself would release the very formula it is about to take.
  if (&destination == &source) return;
  ReleaseFormula(destination.Formula);
  destination.Formula = source.Formula;
  // The formula is shared, not cloned: each link holds one use of it and gives it back in its
  // destructor.
  if (destination.Formula) ++destination.Formula->UseCount();
  destination.ControllerKey = source.ControllerKey;
  destination.LinkValue = source.LinkValue;
  destination.EventID = source.EventID;
  destination.Flags = source.Flags;
  destination.Speed = source.Speed;
}

void SortRemoteControls(TRemoteControlList& list) {
  // Equal keys keep their order: it is the order in which they apply.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a->ControllerKey < b->ControllerKey; });
}

int32_t FindRemoteControl(const TRemoteControlList& list, int32_t key) {
  auto it = std::lower_bound(list.begin(), list.end(), key,
                             [](const auto& link, int32_t k) { return link->ControllerKey < k; });
  if (it == list.end() || (*it)->ControllerKey != key) return kNoLink;
  return static_cast<int32_t>(it - list.begin());
}

// Turns a placeholder into the present target. With channel 3 selected, 0x0FFF0004 becomes
// 0x00030004; with track 2 selected, 0x3FC01F00 becomes 0x20801F00. Other IDs pass unchanged.
int32_t ResolveLinkTarget(const TRemoteControl& link) {
  const uint32_t t = static_cast<uint32_t>(link.EventID);
  if ((t >> 16) == 0x0FFF) {
    const TPublicChannel* channel = GetSelectedChannel(1, 0);
    if (!channel) return kNoLink;
    return static_cast<int32_t>((static_cast<uint32_t>(channel->Index) << 16) + (t & 0xFFFF));
  }
  if ((t >> 22) == 255) return 0x20000000 + (SelectedTrack << 22) + static_cast<int32_t>(t & 0x3FFFFF);
  return link.EventID;
}

// Appends copies of the links aimed at id, by name or by placeholder. The id is folded into
// placeholder form for the comparison, so the current selection plays no part: 0x00030004 also
// matches a link to 0x0FFF0004.
void CollectRemoteControls(TRemoteControlList& list, int32_t id, TRemoteControlList& out, bool mark) {
  for (auto& link : list) {
    const uint32_t t = static_cast<uint32_t>(link->EventID);
    uint32_t c = static_cast<uint32_t>(id);
    if ((t >> 16) == 0x0FFF && id <= 0x0FFFFFFF) c = 0x0FFF0000u + (c & 0xFFFF);
    // Only low halves above 7935 fold: 0x20801F00 (low half 7936) becomes 0x3FC01F00.
    if ((t >> 22) == 255 && c > 0x1FFFFFFF && c < 0x40000000 && (c & 0xFFFF) > 7935) c = (c & 0x3FFFFF) | 0x3FC00000;
    if (c != t) continue;
    auto copy = NewRemoteControl(0);
    CopyRemoteControl(*copy, *link);
    out.push_back(std::move(copy));
    // Marked after the copy was made, so the copy does not carry the new mark.
    if (mark) link->Flags |= lfMarked;
  }
}

int32_t LinkedTargetOfKey(int32_t key, bool skipFormulas) {
  for (int32_t i = FindRemoteControl(ControllerLinks, key);
       i < static_cast<int32_t>(ControllerLinks.size()) && ControllerLinks[i]->ControllerKey == key; ++i) {
    const TRemoteControl& link = *ControllerLinks[i];
    if (skipFormulas && link.Formula) continue;
    const int32_t t = ResolveLinkTarget(link);
    // The first link with a target wins; one that needs a selected channel when there is none is
    // passed over.
    if (t != kNoLink) return t;
  }
  return MIDIControllers().MappedTargetOfKey(key);
}

double LinkedValueOfKey(int32_t key, bool skipFormulas) {
  const int32_t t = LinkedTargetOfKey(key, skipFormulas);
  return t == kNoLink ? -1.0 : GetEventValueNorm(t, kNoEvent, true);
}

// Number in bits 0-15, channel from bit 16, port + 1 from bit 22: port 0, channel 1, number 7
// gives 0x410007. Port -1 leaves the port field zero.
int32_t MakeControllerKey(int32_t port, int32_t channel, int32_t number) {
  // Ports from 511 up (the playlist tracks' slots) reach the sign bit: wrap as a message's key does.
  return static_cast<int32_t>(static_cast<uint32_t>(number) + static_cast<uint32_t>(channel) * 65536u +
                              static_cast<uint32_t>(port + 1) * 4194304u);
}

void SplitControllerKey(int32_t key, int32_t& port, int32_t& channel, int32_t& number) {
  // The shift is unsigned so that high ports survive: port 511 is stored as 0x80000000 and comes
  // back as 512 - 1.
  port = static_cast<int32_t>(static_cast<uint32_t>(key) >> 22) - 1;
  channel = (key >> 16) & 15;
  number = key & 0xFFFF;
}

bool LinkIsListed(const TRemoteControl* link) {
  for (const auto* list : {&ControllerLinks, &InternalLinks})
    for (const auto& l : *list)
      if (l.get() == link) return true;
  return false;
}

void ResetRemoteLinks(int32_t n, bool addDefault) {
  ControllerLinks.clear();
  if (n == 1) InternalLinks.clear();
  if (addDefault) {
    // The pitch bend of any port, MIDI channel 1, to the selected channel's pitch.
    auto link = NewRemoteControl(lfController);
    link->ControllerKey = 255;
    link->EventID = 0x0FFF0004;
    ControllerLinks.push_back(std::move(link));
  }
  SortRemoteControls(ControllerLinks);
  SortRemoteControls(InternalLinks);
}

int32_t ApplyFormula(const TRemoteControl* link, int32_t value) {
  if (link && link->Formula) value = ApplyFormula(link->Formula, value);
  // The clamp applies without a link or formula too, so the result is within 0..65536 in each
  // case.
  return std::clamp(value, 0, 65536);
}

uint32_t LinkModeWord(const TControllerMsg& msg) {
  // The dispatch flag wins over recording: such a message gets 1013 even while automation is
  // recorded.
  return msg.Flags & cmLinkDispatch ? 1013 : AutomationRecording ? 1009 : 433;
}

void ApplyRemoteControlLinks(TControllerMsg& msg) {
  const int32_t key = msg.LinkKey();
  const uint32_t mode = LinkModeWord(msg);
  for (int32_t i = FindRemoteControl(ControllerLinks, key);
       i < static_cast<int32_t>(ControllerLinks.size()) && ControllerLinks[i]->ControllerKey == key; ++i) {
    const TRemoteControl& link = *ControllerLinks[i];
    const int32_t t = ResolveLinkTarget(link);
    if (t == kNoLink) continue;
    // Set as soon as a link has a target, so a note-off skipped below still counts as handled.
    msg.Result = 1;
    // Fresh copies for each link: what a latch or step link changes here does not reach the next
    // link of the key.
    int32_t v = msg.Norm, k = msg.ValueMode;
    const int32_t noteMode = (link.Flags >> 8) & 0xFF;
    if (noteMode >= lmLatch && noteMode <= lmStay) {
      if (v <= 0) continue;  // a note-off: handled, nothing changes
      if (noteMode == lmLatch) v = 0, k = 2;
      else if (noteMode == lmInc) v = 1, k = 2;
    }
    ApplyControllerValue(t, v, mode, &link, msg.Step, k, link.Flags & lfSmoothing ? link.Speed : 0);
  }
}

bool EvaluateLinkFormula(const std::string& formula, double value, double& result) {
  TExpressionParser parser;
  double v = value;
  parser.DefineVariable("value", &v);
  try {
    parser.SelectExpression(formula);
  } catch (const std::exception&) {
    // A text that does not parse leaves result untouched.
    return false;
  }
  return parser.EvaluateChecked(result);
}

void AddToMultilinkList(int32_t id) {
  int32_t count;
  {
    TMixerLockScope lock;
    // An ID already listed is not added again, but the notice still goes out, with the count
    // unchanged.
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

std::vector<int32_t> CopyMultilinkList() {
  TMixerLockScope lock;
  // Returns a copy, so the caller can go through it without the lock.
  return gMultilink;
}

void SetMultilinkList(const std::vector<int32_t>& ids) {
  TMixerLockScope lock;
  // Replaces the whole list as given: duplicates are not filtered and no notice is posted.
  gMultilink = ids;
}


}  // namespace kw
