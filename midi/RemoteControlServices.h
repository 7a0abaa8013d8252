// Services of the remote-control links that the song model calls. The remote-control
// work fills them in; until then there are no links, formulas pass values through and the
// smoothed values only keep their targets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/FormulaEval.h"
#include "song/RecChannel.h"

namespace kw {

struct TControllerMsg;

// A remote-control link: one source of values (a controller key, or for an internal link the
// event ID of its source) bound to one target event ID through an optional formula and glide.
// Owns one use of its formula.
struct TRemoteControl {
  TRemoteControl() = default;
  ~TRemoteControl();
  TRemoteControl(const TRemoteControl&) = delete;
  TRemoteControl& operator=(const TRemoteControl&) = delete;
  TFormulaEval* Formula = nullptr;  // null: the value passes unchanged
  int32_t ControllerKey = 0;  // controller link: (port + 1) x 4194304 + MIDI channel x 65536 + number;
                              // internal link: the source's event ID
  int32_t LinkValue = 0;      // reserved: copied, saved and loaded, never interpreted
  int32_t EventID = 0;        // the target, possibly an omni form
  int32_t Flags = 0;          // see the lfXxx bits
  int32_t Speed = 469;        // smoothing speed -1024..1024
};

enum : int32_t {
  lfRecord = 1,      // internal links: the target's change is recorded as automation
  lfSmoothing = 2,   // the target glides to each value
  lfController = 4,  // lives in ControllerLinks
  lfInternal = 8,    // lives in InternalLinks
  lfMarked = 0x10,   // a copy of it is being edited
};
// Note link modes (flag bits 8-15).
enum : int32_t { lmDefault = 0, lmHold = 1, lmLatch = 2, lmInc = 3, lmStay = 4 };
constexpr int32_t kNoLink = 2147483647;

using TRemoteControlList = std::vector<std::unique_ptr<TRemoteControl>>;

// The project's two link lists, each sorted by key (signed), equal keys in stored order.
extern TRemoteControlList ControllerLinks;
extern TRemoteControlList InternalLinks;
// A new link: no formula, key, reserved and target 0, the flags given, speed 469.
std::unique_ptr<TRemoteControl> NewRemoteControl(int32_t flags);
// Copies all six fields; a formula gains one use.
void CopyRemoteControl(TRemoteControl& destination, const TRemoteControl& source);
// Sorts a link list by key (signed), the order of equal keys kept.
void SortRemoteControls(TRemoteControlList& list);
// The index of the first link of the key, kNoLink when there is none.
int32_t FindRemoteControl(const TRemoteControlList& list, int32_t key);
// The event ID a link drives now (omni forms resolved); kNoLink when there is none.
int32_t ResolveLinkTarget(const TRemoteControl& link);
// Appends copies of the links of the list that designate the ID; with mark, the stored links
// copied get lfMarked.
void CollectRemoteControls(TRemoteControlList& list, int32_t id, TRemoteControlList& out, bool mark);
// What a controller key's links drive (the first whose target resolves; with skipFormulas
// links with a formula are passed over), else the generic mapping's answer, else kNoLink.
int32_t LinkedTargetOfKey(int32_t key, bool skipFormulas);
// That target's value 0..1 (a glide's target while one runs); -1 with none.
double LinkedValueOfKey(int32_t key, bool skipFormulas);
// number + channel x 65536 + (port + 1) x 4194304, and back.
int32_t MakeControllerKey(int32_t port, int32_t channel, int32_t number);
void SplitControllerKey(int32_t key, int32_t& port, int32_t& channel, int32_t& number);
// True while the link is in one of the two lists (compared by address, never read).
bool LinkIsListed(const TRemoteControl* link);
// Frees the controller links (n 0) or both lists (n 1); with addDefault then adds the
// controller link of the pitch bend to the selected channel's pitch. Sorts the lists.
void ResetRemoteLinks(int32_t n, bool addDefault);

// Frees the internal links fed by a source in idLow..idHigh (under the mixer lock).
void DeleteRemoteControlsInRange(int32_t idLow, int32_t idHigh);

// Presents each link's target of both link lists (omni channel targets excepted; with
// withKeys also the sources of internal links) to a walk routine; -1 frees the link; each
// list is sorted again.
void WalkRemoteControlLinks(TEventProc routine, bool withTargets);

// The link's formula of a 16.16 value (65536 = 1.0), held to 0..1. Without a link or a
// formula the value itself, held to 0..1.
int32_t ApplyFormula(const TRemoteControl* link, int32_t value);

// The dispatch mode word a controller message's value is applied with: 1013 with the
// message's dispatch flag, else 433 (1009 while controller automation is recorded).
uint32_t LinkModeWord(const TControllerMsg& msg);
// The message rules of the controller links: every link of the message's key whose target
// resolves applies the value (by its note mode) and marks the message handled.
void ApplyRemoteControlLinks(TControllerMsg& msg);

// Evaluates a formula with the variable "value" bound (list separator ","); false when it
// does not compile or fails.
bool EvaluateLinkFormula(const std::string& formula, double value, double& result);

// Multilink learning: adds the ID once (under the mixer lock) and posts the link notice
// (message type 4 with the ID and the list's count).
void AddToMultilinkList(int32_t id);
int32_t MultilinkListCount();
void ClearMultilinkList();
// The list as it stands (a copy, taken under the mixer lock), and the list replaced.
std::vector<int32_t> CopyMultilinkList();
void SetMultilinkList(const std::vector<int32_t>& ids);

// ---- Glides (the event-value queue): a smoothed link moves its target over a time its speed
// chooses, one step per song tick.
// Sets the target (16.16, 65536 = 1.0) of an ID's glide; the glide is made from the current
// value on first use, its time from the speed (held to -1024..1024; below 0 one pole). With
// the mixer lock and the song lock held. On the audio thread, with no room left, the value
// is applied at once.
void SetSmoothedEventValue(int32_t id, int32_t target, int32_t speed, uint32_t mode);
// One step of every glide; ends those that reach or cross their targets. Takes the song lock.
void StepControllerGlides();
// A glide was made and no step has found the queue empty since.
bool ControllerGlidesPending();
// The ID's raw value, or a running glide's target in the raw range. With lock, under the
// mixer lock and the song lock.
int32_t GetSmoothedEventValue(int32_t id, bool lock);
// The glide time factor of a speed: 0 at 0, 10 at +-1024.
float GlideTimeFactor(int32_t speed);

}  // namespace kw
