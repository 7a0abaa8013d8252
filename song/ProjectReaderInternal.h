// The pieces of one project read, shared by the reader's units: the read loop and header
// checks (ProjectReader.cpp), the song and pattern records (ProjectReadSong.cpp), the channel
// records (ProjectReadChannels.cpp), the plugin records (ProjectReadPlugins.cpp), the mixer
// records (ProjectReadMixer.cpp) and the after-load step (ProjectAfterLoad.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "song/CtrlRecChannel.h"
#include "song/FileTools.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"

namespace kw {

class TDSPPlugin;
class TPublicChannel;
struct TRemoteControl;

namespace kwp_read {

inline int32_t V(int a, int b, int c) { return a * 1000000 + b * 1000 + c; }

// State of one read.
struct TReadState {
  int32_t Kind = 0;
  void* Object = nullptr;
  int32_t Result = kKwPDone;
  bool Ended = false;                // the loop ended early
  TPublicChannel* Channel = nullptr;
  TPublicChannel* GivenChannel = nullptr;  // kind 32
  bool FirstChannelTaken = false;
  int32_t Pattern = 1;
  int32_t Track = 0;
  TDSPPlugin* Holder = nullptr;
  TDSPPlugin* PluginTarget = nullptr;
  std::string PluginName;
  int32_t StateForm = 0;
  int32_t MarkerWord = 0;
  int32_t EnvSetCounter = 0, TrackingCounter = 0, FilterGroupCounter = 0;
  TRemoteControl* LastLink = nullptr;
  int32_t PLTrack = 0;
  bool SampleMissing = false;
  TCtrlRecChannel Values;
  TPLEvent DefaultPLItem{};
  int32_t LoopPosition = 0;
  // Root note and fine tuning read before the sample file, put back after it loads.
  int32_t KeptRootNote = 60;
  double KeptFineTune = 0;
};

// Copies at most the record's size of the payload over the record (the rest stays).
template <class T>
void CopyPayload(T& record, const TEventsHandler_Read& r) {
  std::memcpy(&record, r.Payload(), static_cast<size_t>(std::min<int64_t>(r.Len, sizeof(T))));
}

inline bool ValidPattern(int32_t p) { return p >= 0 && p < kPatternSlots; }

inline int32_t Signed32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The record handlers: each answers false for a record that is not of its kind.
bool HandleSongEvent(TReadState& st, TEventsHandler_Read& r);
bool HandlePatternEvent(TReadState& st, TEventsHandler_Read& r);
bool HandleChannelEvent(TReadState& st, TEventsHandler_Read& r);
bool HandlePluginEvent(TReadState& st, TEventsHandler_Read& r);
bool HandleMixerEvent(TReadState& st, TEventsHandler_Read& r);

// The after-load step of each kind of file.
void AfterProject(TReadState& st);
void AfterChannelState(TReadState& st);
void AfterMixerTrackState(TReadState& st);

}  // namespace kwp_read
}  // namespace kw
