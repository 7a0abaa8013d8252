// Event IDs and the value dispatch. Every automatable value of a song has a 32-bit event ID:
// channels (index << 16 + parameter number L), mixer tracks and their effect slots
// (0x20000000 + track << 22 + slot << 16 + L), the song's main volume, swing, pitch and tempo.
// ProcessEventValue is the one routine through which a value is applied to its target, read
// back, converted from the normalised range 0..65536, shown on its control and in the hint
// bar, and recorded for undo and automation. It may run on any thread: values are written
// inside the mixer lock; the queue of smoothed values, the hold lists and the recording
// containers are touched only under SongLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/DSP_Smoothing.h"

#include "song/RecChannel.h"

namespace kw {

class TDSPPlugin;
struct TRemoteControl;

constexpr int32_t kNoEvent = 0x7FFFFFFF;  // no event; also the answer for a missing target

// The ID space.
constexpr int32_t kChannelIDEnd = 0x10000000;  // channels below it
constexpr int32_t kOmniChannel = 4095;         // the channel index of "Omni"
constexpr int32_t kMixerIDBase = 0x20000000;   // mixer tracks and slots up to 0x3FFFFFFF
constexpr int32_t kMainVolumeID = 0x40000000;
constexpr int32_t kMainSwingID = 0x40000001;
constexpr int32_t kMainPitchID = 0x40000002;
constexpr int32_t kTempoID = 0x40000005;       // in 1/1000 BPM
constexpr int32_t kPluginParamBase = 0x8000;   // L of plugin parameter 0 of a holder
constexpr int32_t kChannelPitchL = 4;          // L of a channel's fine pitch, in cents (-4800..4800)

// Mode bits of ProcessEventValue.
enum : uint32_t {
  REC_Apply = 0x0001,           // store the value into its target and recalculate
  REC_ReadBack = 0x0002,        // when not applying, return the target's value
  REC_ShowText = 0x0004,        // the value as text in the hint bar
  REC_PassOn = 0x0008,          // no effect here; plugins get the whole word
  REC_SetControl = 0x0010,      // the control that shows the value shows it
  REC_Normalized = 0x0020,      // the value is 0..65536, scaled into the target's range
  REC_UserChange = 0x0040,      // undo step, last-touched ID, queued values, automation recording
  REC_MarkModified = 0x0080,    // the project is modified; work time counts
  REC_Hold = 0x0100,            // the user holds the value: its automation (and links) pause
  REC_RecordStart = 0x0200,     // keep the value before the first recorded change
  REC_LinksKeepActing = 0x0800, // with REC_Hold: links keep acting; see REC_KeepQueued
  REC_KeepQueued = 0x2000,      // keep queued values; with 0x0800 the given record position
  REC_KeepLastTouched = 0x4000, // LastTouchedEvent stays as it is
};

// GetEventFlags bits.
enum : uint8_t {
  EVF_Float = 0x02,    // the value is a 32-bit float 0..1
  EVF_Bipolar = 0x04,  // the value is centred
};

// Song-wide values the dispatch applies.
extern int32_t MainVolume;     // 0..12800
extern float MainVolumeGain;   // MainVolume on the volume curve
extern int32_t MainPitch;      // cents
// Set while projects and channels load (and other bulk changes): user changes are neither
// undone nor touched.
extern std::atomic<bool> GUIUpdatesSuspended;
// The record position of callers that give their own (REC_KeepQueued or REC_LinksKeepActing).
extern int32_t GivenRecordPosition;

// The last and the previous ID the user changed.
struct TLastTouchedEvent {
  int32_t Last = kNoEvent;
  int32_t Previous = kNoEvent;
};
extern TLastTouchedEvent LastTouchedEvent;

// A glide: a smoothed controller value on its way. Values are 16.16 with 65536 = 1.0.
struct TEventValueRecord {
  int32_t ID = kNoEvent;
  int32_t Target = 0;
  int32_t Current = 0;
  int32_t Speed = 0;  // the speed it was made with
  uint32_t Mode = 0;  // the mode word of every step
  TSmootherCoefs Coefs;
  TSmootherState State;
};
// At most one glide per ID; filled by the remote-control code; under SongLock. Room for 100
// is reserved, so the audio thread adds glides without allocating.
extern std::vector<TEventValueRecord> EventValueQueue;
// The newest record of an ID, or null. Under SongLock.
TEventValueRecord* FindQueuedEventValue(int32_t id);
// IDs whose automation (and links) the user holds; under SongLock. Emptied when a recording
// pass is merged and when the song state is reset.
extern std::vector<int32_t> AutomationHoldList;
extern std::vector<int32_t> LinkHoldList;
void ClearHoldLists();

// Applies, reads, scales, shows and records a value (see the mode bits). Returns the value
// after scaling, the applied value or the value read back; kNoEvent when the ID's channel,
// track, slot, plugin or parameter does not exist (then nothing changes).
int32_t ProcessEventValue(int32_t id, int32_t value, uint32_t mode);

// min + round(v / 65536 x (max - min)).
int32_t ScaleNormValue(int32_t v, int32_t min, int32_t max);
uint8_t GetEventFlags(int32_t id);
// The range of a value from its normalised ends (float values 0..0x100000); cached.
void GetEventRange(int32_t id, int32_t& min, int32_t& max, uint8_t& flags);
void ClearEventRangeCache();
// A value (kNoEvent: the current one, or with pending the newest queued one) as 0..1.
double GetEventValueNorm(int32_t id, int32_t value, bool pending);
int32_t GetEventValueNorm16(int32_t id, int32_t value, bool pending);
// The text of a value as editors and controllers show it.
std::string GetEventValueText(int32_t id, int32_t value);
// The holder's and the value's name, e.g. "Sampler - Channel volume". An ID without a name
// gives "Unknown event (#XXXXXXXX)" and sets EventNameUnknown.
std::string GetEventName(int32_t id);
extern bool EventNameUnknown;
// The long part of a control's hint without its leading codes, trimmed.
std::string GetControlHintName(const std::string& hint);
// The holder and parameter index of a plugin parameter ID whose channel or slot exists.
bool GetPluginParamHolder(int32_t id, TDSPPlugin*& holder, int32_t& index);
std::string GetPluginParamName(TDSPPlugin* holder, int32_t index);
// The ID's current value becomes its event at position 0 of a pattern's controller
// container, or of InitialEventValues for a negative pattern.
void SetEventInitValue(int32_t id, int32_t pattern);

// A relative controller: the value one step (or toggle, without a step) away from current
// (kNoEvent: the value read back); speed 0..1.
int32_t StepEventValue(int32_t id, int32_t step, const TRemoteControl* link, int32_t current, double speed);
// Applies a controller's value: valueMode 0 the 16.16 value through the link's formula;
// 1 and 2 relative steps of `value` (2 with 0: a switch between the formula's two states)
// of stepSpeed each. Smoothing speed 0 applies at once, another glides. The ID -32 stands
// for the last touched ID, -31 for the previous one.
void ApplyControllerValue(int32_t id, int32_t value, uint32_t mode, const TRemoteControl* link, double stepSpeed,
                          int32_t valueMode, int32_t smoothingSpeed);

// The song-wide walk over the IDs kept here (-1 removes the entry; LastTouchedEvent's
// become kNoEvent): the range cache (inside the mixer lock), the queued values (takes
// SongLock), the last-touched IDs.
void WalkEventRangeCache(TEventProc routine);
void WalkEventValueQueue(TEventProc routine);
void WalkLastTouchedEvents(TEventProc routine);

}  // namespace kw
