// The keyboards' control ports on loopback ports: set-up messages, the display's texts, the
// fader, modes and pages, and the Knobs pages' encoders.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ControllerBroadcasts.h"
#include "engine/FXTrack.h"
#include "midi/MIDIDevice_PanoramaP4.h"
#include "midi/MappedSurfaceFixture.h"
#include "song/EventIDs.h"

namespace kw {
namespace {

using test::TBytes;
using TSent = std::vector<TBytes>;

TBytes P4Text(uint8_t kind, uint8_t area, uint8_t position, const std::string& text) {
  TBytes b = {0xF0, 0x00, 0x01, 0x77, 0x7F, 0x01, 0x06, kind, area, position, uint8_t(text.size())};
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0xF7);
  return b;
}

bool Has(const TSent& sent, const TBytes& m) { return std::find(sent.begin(), sent.end(), m) != sent.end(); }

int32_t VolumeOf(int32_t track) { return ProcessEventValue(kMixerIDBase + (track << 22) + 0x1FC0, 0, REC_ReadBack); }

class PanoramaSurface : public test::MappedSurfaceFixture {
 protected:
  TMIDIInDevice_PanoramaP4& P4() { return dynamic_cast<TMIDIInDevice_PanoramaP4&>(*MIDIInDevices.at(0)); }
};

TEST_F(PanoramaSurface, SetUpMessagesCarryTheirCheckByte) {
  EXPECT_EQ(NektarSetupMessage({0x08, 0x02, 0x00, 0x00, 0x01, 0x01}),
            (TBytes{0xF0, 0x00, 0x01, 0x77, 0x7F, 0x01, 0x08, 0x02, 0x00, 0x00, 0x01, 0x01, 0x73, 0xF7}));
  OpenSurface(kPanoramaP4Type, "P4");
  const TSent sent = Take();
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(TSent(sent.begin(), sent.begin() + 5),
            (TSent{{0xF0, 0x00, 0x01, 0x77, 0x7F, 0x01, 0x08, 0x02, 0x00, 0x00, 0x01, 0x01, 0x73, 0xF7},
                   {0xF0, 0x00, 0x01, 0x77, 0x7F, 0x01, 0x09, 0x05, 0x00, 0x00, 0x01, 0x36, 0x3A, 0xF7},
                   {0xB0, 0x63, 0x7F},
                   P4Text(4, 2, 0, ""),
                   P4Text(0, 3, 0, "Mixer")}));
  // The Mixer pages' names, page 0 lit, and the fader's position of the selected track.
  const char* const pages[5] = {"Pan", "Stereo", "EQ 1", "EQ 2", "EQ 3"};
  for (uint8_t p = 0; p < 5; ++p) EXPECT_TRUE(Has(sent, P4Text(0, 4, p + 1, pages[p]))) << pages[p];
  EXPECT_TRUE(Has(sent, {0xB0, 0x6A, 0x7F}));
  EXPECT_TRUE(Has(sent, P4Text(0, 1, 2, "  1 : 01 : 000")));
  ClearMIDIDevices();
  EXPECT_EQ(Take(), (TSent{{0xF0, 0x00, 0x01, 0x77, 0x7F, 0x01, 0x08, 0x02, 0x00, 0x00, 0x01, 0x00, 0x74, 0xF7}}));

  LinkSurface(Ports, kImpactType, "P4 A", "P4 B");  // the Impact's own set-up message
  EXPECT_EQ(Take(), (TSent{{0xF0, 0x00, 0x01, 0x77, 0x7F, 0x01, 0x05, 0x00, 0x01, 0x0F, 0x01, 0x02, 0x67, 0xF7}}));
}

TEST_F(PanoramaSurface, FaderModesAndKnobsPages) {
  OpenMapped(kPanoramaP4Type, "P4");
  SelectedTrack = 1;
  const struct {
    uint8_t High, Low;
    int32_t Raw;
  } faders[] = {{127, 7, 16000}, {0, 0, 0}, {64, 0, 8008}};
  for (const auto& f : faders) {
    Cc(15, f.High);
    Cc(47, f.Low);
    EXPECT_EQ(VolumeOf(1), f.Raw) << int(f.High);
  }
  // Both mode buttons 100 and 101 choose Knobs.
  for (uint8_t cc : {100, 101}) {
    P4().SetMode(0);
    Cc(cc, 127);
    EXPECT_EQ(P4().Mode, 1) << int(cc);
  }
  // Knobs page 0: the first lower encoder jogs and its ring goes back to the centre.
  Cc(106, 127);
  const TSent page = Take();
  EXPECT_TRUE(Has(page, {0xB0, 0x6A, 0x7F}));
  EXPECT_TRUE(Has(page, P4Text(0, 6, 1, "Jog 1")));
  Commands();
  Cc(64, 1);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  EXPECT_TRUE(Has(Take(), {0xB0, 0x40, 0x40}));
  // A free page's encoder is a virtual controller for the links.
  Cc(108, 127);
  Take();
  Cc(65, 127);
  const std::vector<TControllerMsg> got = Linked();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Data1, 129);  // page 2 is Free 1: links 128..135
  EXPECT_EQ(got[0].Norm, -1);
  EXPECT_FLOAT_EQ(got[0].Step, 1.0f / 48);
  EXPECT_TRUE(Has(Take(), {0xB0, 0x41, 0x40}));  // unlinked: centred
  SelectedTrack = 0;
}

TEST_F(PanoramaSurface, UnchangedTextsAreNotSentAgain) {
  OpenMapped(kPanoramaP4Type, "P4");
  BroadcastText("Hello");
  BroadcastText("Hello");
  EXPECT_EQ(Take(), (TSent{P4Text(0, 2, 0, "Hello")}));
  Cc(91, 127);
  Cc(91, 127);  // track 0 stays: nothing changes the second time
  const TSent sent = Take();
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const TBytes& m) { return m[0] == 0xF0; }), 2);
  EXPECT_TRUE(Has(sent, P4Text(0, 2, 0, "Mixer track")));
}

TEST_F(PanoramaSurface, ImpactControlsOnChannel16) {
  OpenMapped(kImpactType, "Impact");
  SelectedTrack = 2;
  Cc(20, 127, 15);
  EXPECT_EQ(VolumeOf(2), 16000);
  Cc(20, 0, 15);
  EXPECT_EQ(VolumeOf(2), 0);
  Cc(106, 127, 15);
  Cc(108, 127, 15);
  Cc(104, 127, 15);
  Cc(104, 0, 15);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int32_t, int32_t>>{{10, 2}}));
  EXPECT_EQ(Nudges(), (std::vector<double>{2.0, 1.0}));
  // Other channels and unmapped controllers reach the links.
  Cc(20, 127, 0);
  Cc(50, 127, 15);
  EXPECT_EQ(Linked().size(), 2u);
  SelectedTrack = 0;
}

}  // namespace
}  // namespace kw
