// Services of the remote-control links that the song model calls. The remote-control
// work fills them in; until then there are no links, formulas pass values through and the
// smoothed values only keep their targets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song/RecChannel.h"

namespace kw {

// A compiled link formula, shared by the links that use the same text.
struct TLinkFormula {
  std::string Text;
};

// A remote-control link: a controller key bound to a target event ID through a formula.
struct TRemoteControl {
  std::shared_ptr<TLinkFormula> Formula;  // null: the value passes unchanged
  int32_t ControllerKey = 0;  // (port + 1) x 4194304 + MIDI channel x 65536 + number
  int32_t LinkValue = 0;
  int32_t EventID = 0;        // the target
  int32_t Flags = 0;          // bit 2 first list, bit 3 second list
  int32_t Speed = 469;        // smoothing speed
};

// The project's two link lists: controller links and internal links.
extern std::vector<std::unique_ptr<TRemoteControl>> ControllerLinks;
extern std::vector<std::unique_ptr<TRemoteControl>> InternalLinks;
// A new link with the default smoothing speed.
std::unique_ptr<TRemoteControl> NewRemoteControl(int32_t flags);
// The shared compiled formula of a text (null when it does not compile).
std::shared_ptr<TLinkFormula> AcquireFormula(const std::string& text);
// Sorts a link list by controller key (the order of equal keys kept).
void SortRemoteControls(std::vector<std::unique_ptr<TRemoteControl>>& list);
// True while the link is in one of the two lists (compared by address, never read).
bool LinkIsListed(const TRemoteControl* link);
// Empties list n (0 controller links, 1 internal links); with addDefault the default link.
void ResetRemoteLinks(int32_t n, bool addDefault);

// Removes the links of both lists whose target lies in idLow..idHigh.
void DeleteRemoteControlsInRange(int32_t idLow, int32_t idHigh);

// Presents each link's event ID of both link lists (and, with withTargets, the second
// list's target values) to a walk routine; -1 frees the link; each list is sorted again.
void WalkRemoteControlLinks(TEventProc routine, bool withTargets);

// The link's formula of a 16.16 value (65536 = 1.0), held to 0..1. Without a link, a
// formula or an evaluator the value itself, held to 0..1.
int32_t ApplyFormula(const TRemoteControl* link, int32_t value);
// Evaluates a compiled formula of a 16.16 value. The remote-control work installs its
// formula evaluator here; until then (null) formulas pass values through.
using TFormulaEvaluator = int32_t (*)(const TLinkFormula& formula, int32_t value);
extern TFormulaEvaluator LinkFormulaEvaluator;

// Evaluates a formula with the variable "value" bound (list separator ","); false when it
// cannot be evaluated. The remote-control formulas fill this in; until then no formula
// evaluates.
bool EvaluateLinkFormula(const std::string& formula, double value, double& result);

// Multilink learning: adds the ID once (under the mixer lock) and posts the link notice
// (message type 4 with the ID and the list's count).
void AddToMultilinkList(int32_t id);
int32_t MultilinkListCount();
void ClearMultilinkList();

// Sets the target (16.16, 65536 = 1.0) of an ID's smoothed value in the event-value queue;
// the record is made from the current value on first use. Under SongLock.
void SetSmoothedEventValue(int32_t id, int32_t target, int32_t speed, uint32_t mode);

}  // namespace kw
