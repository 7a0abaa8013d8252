// The audio output: the list of devices of every kind, opening, closing and reopening the
// chosen one, the counted pause of the output, the render timing that steers the audio
// threads' priority, the master meters and scope capture, underruns, and the fold-back of
// the engine's frame counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/HostGlobals.h"

namespace kw {

struct TAudioMeter;

// The kind of the open output: -2 offline rendering, -1 none open, 0 a stream device,
// 1 the multi-channel driver, 2 the hosting application's device.
enum : int32_t { okOffline = -2, okClosed = -1, okOwnDevice = 0, okMultiChannel = 1, okHostDevice = 2 };

// One entry of the output list, parallel to the Settings selector's items (header items
// begin with "-" and have kind -1, as "(none)" does).
struct TOutputInfo {
  std::string Name;
  int32_t Kind = okClosed;
  uint8_t Data[16] = {};  // what the kind keeps to find its device again
};
extern std::vector<TOutputInfo> OutputList;
extern int32_t SelectedOutput;  // index into OutputList, the Settings selector's choice

// The items the output opened offers the mixer window's output and input selectors (text,
// hint); the mixer window fills its selectors from them when MixerRouting is refreshed.
struct TSelectorItem {
  std::string Text;
  std::string Hint;
};
extern std::vector<TSelectorItem> MixOutItems;
extern std::vector<TSelectorItem> MixInItems;

// Stream devices, multi-channel drivers, the host device; then, unless hosted, "-" and
// "(none)".
void BuildOutputDeviceList();
// The entry named name of kind (-1 when none).
int32_t FindOutput(int32_t kind, const std::string& name);

// The stored "Device name" of entry index: its index as text followed directly by its name
// (the index clamped to the list).
std::string OutputDeviceName(int32_t index);
// The entry a start chooses for the stored device name: the one whose index and name give
// that text ("(none)" included), else the first device of the list (the default stream
// device); -1 when the list holds no device.
int32_t ChooseOutput(const std::string& deviceName);
// Whether the entry is a heading of the list ("-" and the kinds' "-..." items).
bool IsOutputHeading(const TOutputInfo& entry);
// Whether the selected entry is "(none)": the user chose to have no output.
bool NoOutputChosen();

// Opens SelectedOutput when the output is closed and audio is enabled.
void OpenAudioOutput();
// OpenAudioOutput for a standalone start or a device change: when the chosen device does not
// open (its error was shown), the stream list's null device takes its place, so the engine
// keeps running, and the hint bar says so; SelectedOutput is then the null device, so that a
// reopen (after a render, a buffer change) does not fail again. "(none)" chosen stays closed.
void OpenAudioOutputOrNull();
// Stops playback and closes the open output.
void CloseAudioOutput();
bool AudioOutputOpen();
void OpenOutputDevice();
void CloseOutputDevice();
int32_t OutputKind();
// The open device's input latency plus its output latency in frames, as the device reports
// them now: the multi-channel driver's two (asked again; a triple buffer's block counts), the
// stream device's buffer, which has no input side; 0 for the host's device, whose latencies
// the host keeps, and with no device open.
int32_t DeviceRoundTripLatency();
// "Error|" + text with the error icon; the output is closed.
void ShowOutputError(const std::string& text);
// The open kind's buffers set up anew for the engine's buffer length (keep: the stream
// device keeps its buffer); then the tracks' device mapping.
void ReopenOutputBuffers(bool keep);
// The engine's buffer length; with pause the output is paused (the multi-channel driver
// stopped) around it.
void SetBufferLength(int32_t frames, bool reopen, bool pause);
// Tracks routed to one device pair share it: the first in processing order collects the
// others in its output buffer (copy, then add hooks) and the last writes the pair. For track
// t, with first[] the first track of each pair so far (-1 none): re-hooks the earlier
// sharers and answers the first sharer, or -1 when t is the pair's first (then recorded).
int32_t ShareDevicePair(int32_t track, int32_t* first);
// After a routing change: the open kind's hooks and channels for the new processing order.
void RemapOutputTracks();

// The offline renderer drives the engine in place of a device while it renders.
void BeginOfflineOutput();
void EndOfflineOutput();

// Frames handed to the output so far: the render step's end position.
extern int32_t OutputEndPos;
// Written by the audio thread, read by the GUI without a lock.
extern std::atomic<int32_t> UnderrunCount;
extern std::atomic<bool> MetersOn;
extern std::atomic<bool> ScopeRefreshDue;
// The master output's clip marks since the main window last cleared them (bit 0 left, bit 1
// right), and the master peak meter the output feeds.
extern std::atomic<int32_t> MasterClipFlags;
extern TAudioMeter OutputMeter;
// One underrun: counted and the label refreshed.
void CountUnderrun();
void ResetUnderruns();

// How the song-position display follows the output, and the stamp it follows.
extern int32_t TrackingMode;
struct TOutputStamp {
  int32_t Frames = 0;
  uint32_t TimeMs = 0;
};
extern TOutputStamp OutputTimeStamp;
void UpdateTrackingMode();

// Render timing around each output buffer; the load sets AudioThreadPriority.
extern int32_t LoadMeasureOn;          // measuring while >= 0
extern float RenderLoad;
extern float OverloadThreshold;        // 0.95
extern int32_t ConfiguredAudioPriority;  // 6 time-critical
extern std::atomic<int32_t> AudioThreadPriority;
enum : int32_t { tpNormal = 3, tpTimeCritical = 6 };
// The performance counter the timing reads (tests put their own in).
using TPerfCounter = int64_t (*)();
void SetRenderTimingCounter(TPerfCounter counter);
// The CPU meter's totals: time between render starts and time spent rendering.
void ReadRenderTotals(int64_t& wall, int64_t& busy);

// Past 2141723647 every frame counter of the engine clock folds back by that amount.
constexpr int32_t kRenderWrapFrames = 2141723647;
void WrapRenderCounters();

}  // namespace kw
