// The two-line display surfaces on loopback ports: what their displays show, how the strip's
// fader, encoders and touch strip act on the selected mixer track and the transport, and the
// lights and fader they send back.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ControllerBroadcasts.h"
#include "engine/FXTrack.h"
#include "midi/MIDIDevice_AlphaTrack.h"
#include "midi/MIDIDevice_Tranzport.h"
#include "midi/MappedSurfaceFixture.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"
#include "song/TimeMarkerChan.h"

namespace kw {
namespace {

using test::TBytes;
using TSent = std::vector<TBytes>;

TBytes Display(uint8_t model, uint8_t position, const std::string& text) {
  TBytes b = {0xF0, 0x00, 0x01, 0x40, model, 0x00, position};
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0xF7);
  return b;
}
TBytes Alpha(uint8_t position, const std::string& text) { return Display(0x20, position, text); }
TBytes Tranz(uint8_t position, const std::string& text) { return Display(0x10, position, text); }

TSent Only(const TSent& sent, uint8_t status) {
  TSent kept;
  std::copy_if(sent.begin(), sent.end(), std::back_inserter(kept), [status](const TBytes& m) { return m[0] == status; });
  return kept;
}

int32_t TrackID(int32_t track, int32_t offset) { return kMixerIDBase + (track << 22) + offset; }
int32_t Read(int32_t id) { return ProcessEventValue(id, 0, REC_ReadBack); }

class DisplaySurface : public test::MappedSurfaceFixture {
 protected:
  void Note(uint8_t note, bool down) { Play({0x90, note, uint8_t(down ? 0x7F : 0)}); }
  void Bend(uint8_t channel, int32_t v) { Play({uint8_t(0xE0 | channel), uint8_t(v & 127), uint8_t(v >> 7)}); }
  std::vector<std::pair<int32_t, int32_t>> CommandsOf(int32_t command) {
    std::vector<std::pair<int32_t, int32_t>> kept;
    for (const auto& c : Commands())
      if (c.first == command) kept.push_back(c);
    return kept;
  }
};

TEST_F(DisplaySurface, AlphaTrackLinksAndShowsOnlyChangedSpans) {
  OpenSurface(kAlphaTrackType, "AlphaTrack");
  ASSERT_NE(dynamic_cast<TMIDIInDevice_AlphaTrack*>(MIDIInDevices.at(0).get()), nullptr);
  EXPECT_EQ(Take(), (TSent{Alpha(0, "   LINKED TO    "), Alpha(16, "   VELDANE      ")}));
  Install();
  // The sends mode's name over the link text: the changed spans of both lines.
  Note(41, true);
  const TSent sent = Take();
  EXPECT_EQ(Only(sent, 0xF0), (TSent{Alpha(0, "Sends       "), Alpha(19, "       ")}));
  EXPECT_EQ(Only(sent, 0x90).size(), 11u);  // every light once
  Note(41, true);
  EXPECT_TRUE(Take().empty());
  ClearMIDIDevices();
  EXPECT_EQ(Take(), (TSent{Alpha(0, "     ")}));
}

TEST_F(DisplaySurface, AlphaTrackFaderSetsTheVolumeAndFollowsTheTrack) {
  OpenMapped(kAlphaTrackType, "AlphaTrack");
  SelectedTrack = 1;
  const struct {
    int32_t Bend, Raw;
  } cases[] = {{16383, 16000}, {16340, 16000}, {0, 0}, {8170, 8000}, {16339, 15999}};
  for (const auto& c : cases) {
    Bend(0, c.Bend);
    EXPECT_EQ(Read(TrackID(1, 0x1FC0)), c.Raw) << c.Bend;
  }
  Bend(0, 16383);
  // Not sent while touched; sent on release at the top of the fader's scale (16340).
  Take();
  Note(104, true);
  ControllerRefreshFlags |= crfMixerValues;
  Pass();
  EXPECT_TRUE(Only(Take(), 0xE0).empty());
  Note(104, false);
  EXPECT_EQ(Only(Take(), 0xE0), (TSent{{0xE0, 0x54, 0x7F}}));
  // The mixer window's control position when there is one.
  Buttons.VolumePosition = 0;
  ControllerRefreshFlags |= crfMixerValues;
  Pass();
  EXPECT_EQ(Only(Take(), 0xE0), (TSent{{0xE0, 0x00, 0x00}}));
  SelectedTrack = 0;
}

TEST_F(DisplaySurface, AlphaTrackEncodersByMode) {
  OpenMapped(kAlphaTrackType, "AlphaTrack");
  SelectedTrack = 2;
  // Pan mode: the first encoder turns the pan and shows its name and the track's.
  const int32_t pan = Read(TrackID(2, 0x1FC1));
  Play({0xB0, 16, 3});
  EXPECT_GT(Read(TrackID(2, 0x1FC1)), pan);
  Note(32, true);  // the push resets it
  EXPECT_EQ(Read(TrackID(2, 0x1FC1)), pan);  // a new project's pan is centred
  // Sends mode on the master: nothing to turn, yet handled.
  Note(41, true);
  SelectedTrack = 0;
  Take();
  MIDIInLED = {};
  Play({0xB0, 16, 1});
  EXPECT_EQ(MIDIInLED.Tag, 2);
  EXPECT_TRUE(Take().empty());
  // On track 103 the second encoder addresses a send past the last track: the dispatch
  // refuses it, nothing changes, and the message counts as handled.
  SelectedTrack = 103;
  const int32_t send104 = Read(TrackID(103, 0x1F40 + 104));
  EXPECT_EQ(Read(TrackID(103, 0x1F40 + 105)), kNoEvent);
  MIDIInLED = {};
  Play({0xB0, 17, 1});
  EXPECT_EQ(MIDIInLED.Tag, 2);
  EXPECT_EQ(Read(TrackID(103, 0x1F40 + 105)), kNoEvent);
  Play({0xB0, 16, 5});
  EXPECT_GT(Read(TrackID(103, 0x1F40 + 104)), send104);
  // Free knobs: virtual controllers 128..133 for the links, relative.
  Note(43, true);
  Play({0xB0, 18, 0x41});
  const std::vector<TControllerMsg> got = Linked();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Data1, 130);
  EXPECT_EQ(got[0].Norm, -1);
  EXPECT_EQ(got[0].ValueMode, 1);
  SelectedTrack = 0;
}

TEST_F(DisplaySurface, AlphaTrackTouchStripJogsNudgesAndBeats) {
  OpenMapped(kAlphaTrackType, "AlphaTrack");
  // Jog (with shift): readings less than 512 apart send nothing, the origin follows them.
  Note(70, true);
  Note(116, true);
  Commands();
  for (int32_t m : {0, 300, 600, 900, 1500, 2100, 1000}) Bend(9, 8192 + m);
  EXPECT_EQ(CommandsOf(3), (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {3, 1}, {3, -2}}));
  Note(116, false);
  Note(70, true);
  // The nudge strip: offered to a menu, which does not take it, then the tempo nudge.
  Note(116, true);
  Nudges();
  Commands();
  Bend(9, 15872);
  EXPECT_EQ(CommandsOf(2), (std::vector<std::pair<int32_t, int32_t>>{{2, 65536}}));
  Bend(9, 8192 + 1000);  // in the dead zone
  Bend(9, 0);
  EXPECT_EQ(Nudges(), (std::vector<double>{4.0, 1.0, 0.25}));
  Note(116, false);
  EXPECT_EQ(Nudges(), (std::vector<double>{1.0}));
  // The beat: note 78 lit on phases 1 and 2, note 75 on phase 1 only.
  Take();
  BroadcastTick(1);
  BroadcastTick(2);
  BroadcastTick(0);
  EXPECT_EQ(Take(), (TSent{{0x90, 78, 0x7F}, {0x90, 75, 0x7F}, {0x90, 75, 0x00}, {0x90, 78, 0x00}}));
}

TEST_F(DisplaySurface, TranzportLinksJogsAndShowsThePosition) {
  OpenSurface(kTranzportType, "TranzPort");
  ASSERT_NE(dynamic_cast<TMIDIInDevice_Tranzport*>(MIDIInDevices.at(0).get()), nullptr);
  EXPECT_EQ(Take(), (TSent{Tranz(0, "     LINKED TO      "), Tranz(20, "     VELDANE        ")}));
  Install();
  Play({0xB0, 60, 64});
  Play({0xB0, 60, 65});
  Play({0xB0, 60, 1});
  Play({0xB0, 60, 127});
  EXPECT_EQ(CommandsOf(0), (std::vector<std::pair<int32_t, int32_t>>{{0, 64}, {0, -1}, {0, 1}, {0, -63}}));
  // Half of the slider: ten full bar characters.
  Buttons.SliderEnd = 1000;
  Buttons.SliderPosition = 500;
  BroadcastSongPos();
  const TSent sent = Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Tranz(1, "Moved to 1:01:000"));
  EXPECT_EQ(sent[1], Tranz(20, std::string(10, '\x05') + "  "));
  // One more fortieth: a half character after them.
  Buttons.SliderPosition = 525;
  BroadcastSongPos();
  EXPECT_EQ(Take(), (TSent{Tranz(30, "\x02")}));
  // REC, SOLO, MUTE act on the selected track; its lights follow.
  SelectedTrack = 3;
  const bool enabled = FXTracks[3].Enabled;
  Note(16, true);
  Note(16, false);
  EXPECT_NE(FXTracks[3].Enabled, enabled);
  ControllerRefreshFlags |= crfTransport;
  Pass();
  const TSent lights = Take();
  EXPECT_NE(std::find(lights.begin(), lights.end(), TBytes{0x90, 16, uint8_t(FXTracks[3].Enabled ? 0 : 0x7F)}),
            lights.end());
  Note(16, true);
  EXPECT_EQ(FXTracks[3].Enabled, enabled);
  SelectedTrack = 0;
}

// The marker button toggles a marker at the playlist's position and says which way it went.
TEST_F(DisplaySurface, TranzportMarkerButtonShowsAddedOrDeleted) {
  OpenMapped(kTranzportType, "TranzPort");
  SongMode = 1;
  Buttons.AutoMarker = [](const std::string& name) {
    if (SongMarkers.empty()) AddMarker(SongMarkers, 0, name, 0);
    else SongMarkers.clear();
    return std::string("done");
  };
  Note(82, true);
  Note(82, false);
  EXPECT_EQ(Take(), (TSent{Tranz(0, "Marker Auto   "), Tranz(20, "Added at 1:01:000")}));
  Note(82, true);
  EXPECT_EQ(Take(), (TSent{Tranz(20, "Deleted          ")}));
  // Without a playlist nothing happens and nothing is shown.
  Buttons.AutoMarker = nullptr;
  Note(82, true);
  EXPECT_TRUE(Take().empty());
  SongMode = 0;
}

}  // namespace
}  // namespace kw
