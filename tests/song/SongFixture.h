// A song in its start state for tests that change the song-wide globals: the clock at 96
// PPQ in 4/4 and 140 BPM, empty pattern slots and song containers; restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/PositionTexts.h"

namespace kw {

class SongFixture : public ::testing::Test {
 protected:
  void SetUp() override { Restore(); }
  void TearDown() override { Restore(); }

  static void Restore() {
    SetTimeSignature(4, 4);
    SetPPQ(96);
    SetTempo(140.0, false);
    SetMainSwing(0);
    PlayState = 0;
    SongStartOffset = 0;
    CurrentPattern = 1;
    for (int i = 0; i < kPatternSlots; ++i) ResetPattern(i);
    ClearMarkers(SongMarkers);
    FreeSongContainers();
    CreateSongContainers();
    WalkFlags = kWalkSong | kWalkUndo | kWalkEditors;
    TimeDisplayMiddleIsBeat = false;
  }
};

}  // namespace kw
