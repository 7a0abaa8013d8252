// The CNTRL:R on loopback ports: its set-up messages, and a button that presses its own
// linked number in the song and lights by the linked value.
#include <gtest/gtest.h>

#include "midi/MIDIDevice_CNTRLR.h"
#include "midi/RemoteControlServices.h"
#include "midi/GridFixture.h"
#include "song/EventIDs.h"

namespace kw {
namespace {

using test::TBytes;
using test::TSent;

class CNTRLRSurface : public test::SurfaceFixture {
 protected:
  void SetUp() override {
    ResetRemoteLinks(1, false);
    OpenSurface(kCNTRLRType, "CNTRL_R");
  }
  void TearDown() override {
    ResetRemoteLinks(1, false);
    SurfaceFixture::TearDown();
  }
};

TEST_F(CNTRLRSurface, LinkingSetsUpTheSurfaceAndAButtonDrivesItsLink) {
  TSent expected = {{0xF0, 0x00, 0x01, 0x61, 0x08, 0x08, 0x09, 0xF7},
                    {0xF0, 0x00, 0x01, 0x61, 0x08, 0x11, 0x00, 0x00, 0x00, 0x00, 0xF7}};
  for (uint8_t n = 48; n <= 59; ++n) expected.push_back({0xB0, n, 0});
  for (uint8_t n = 48; n <= 59; ++n) expected.push_back({0x90, n, 0});
  EXPECT_EQ(Take(), expected);

  // Button 48 is linked number 60; pressed, the linked volume goes to its top and the button
  // shows the last colour.
  const int32_t volume = kMixerIDBase + (1 << 22) + 0x1FC0;
  test::AddControllerLink((PortKey(5, 0) << 16) + 60, volume);
  Take();
  Play({0x90, 48, 127});
  EXPECT_DOUBLE_EQ(GetEventValueNorm(volume, kNoEvent, false), 1.0);
  EXPECT_EQ(Take(), (TSent{{0x90, 48, 0x03}}));
  // A note-off takes the default path: nothing lights.
  Play({0x80, 48, 0});
  EXPECT_EQ(Take(), TSent{});
}

}  // namespace
}  // namespace kw
