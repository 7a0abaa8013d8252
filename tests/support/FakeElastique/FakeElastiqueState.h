// The scripted stand-in of Elastique.so that the tests load in place of the real one: every
// entry point the engine binds, with objects that record what they are told and answer from
// this state. The test reaches the state through the library's "FakeElastique_State".
#pragma once

#include <cstdint>
#include <vector>

#include "platform/shared/Elastique/ElastiqueApi.h"

namespace kw::test {

struct TFakeElastiqueState {
  // ---- stretchers
  struct TCreation {
    int32_t Generation = 0;  // 2 or 3
    int32_t BlockSize = 0, Channels = 0, Mode = 0;
    float Rate = 0, Fixed = 0;
  };
  struct TFactors {
    float Stretch = 0, Pitch = 0;
    int32_t Reserved = 0;
  };
  bool RefuseStretchers = false;
  std::vector<TCreation> Creations;
  int32_t FramesNeeded = 100;    // answer of InputFramesNeeded
  int32_t FlushFrames = 0;       // frames the stream's flush hands out in all
  int32_t ThrowAfterBlocks = -1; // Process throws on this call (counted per stream)
  int32_t Resets = 0;
  int32_t ProcessCalls = 0;
  std::vector<int32_t> ProcessFrames;  // n of each Process call
  std::vector<float> Input;            // every channel-0 input frame given, in order
  std::vector<float> InputRight;       // and channel 1
  std::vector<TFactors> Factors;
  std::vector<int32_t> EnvelopeCalls;  // states given to SetEnvelopeAbove6
  std::vector<int32_t> PitchMoves;     // values given to SetPitchMoves
  std::vector<float> FormantFactors;
  std::vector<int32_t> FormantOrders;

  // ---- tempo tracker (Auftakt_CreateInstance)
  bool HasTracker = true;
  int32_t TrackerRate = 0, TrackerChannels = 0;
  std::vector<int32_t> TrackerFeeds;  // frames of each Process call
  std::vector<float> TrackerFirstValues;  // channel 0 frame 0 of each Process call
  int32_t EstimateAfterFrames = -1;   // HasFirstEstimate once this many frames were fed; -1 never
  double FirstEstimate = 0;
  int32_t Finishes = 0;
  float ComputeThreshold = 0;
  std::vector<elastique::TTrackerBeat> Beats;
  int32_t DownbeatIndex = 0;
  int32_t DownbeatBeatsPerBar = 0;
  bool TrackerReleased = false;

  // ---- pitch analyser (SolPitchAn_*)
  bool HasPitchAnalyser = true;
  int32_t MarksBlockSize = 0;
  float AnalyserRate = 0;
  int32_t AnalyserChannels = 0;
  std::vector<int32_t> AnalyserFeeds;      // frames argument of each Process call
  std::vector<float> AnalyserLastBlock;    // channel 0 of the last block given
  int32_t AnalyseResult = 0;
  std::vector<elastique::TPitchSegment> Segments;
  double Tuning = 0;
  int32_t AnalysersReleased = 0, MarksReleased = 0;
};

using TFakeElastiqueStateEntry = TFakeElastiqueState* (*)();

}  // namespace kw::test
