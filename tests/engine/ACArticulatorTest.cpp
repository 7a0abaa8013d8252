// The automation clip's articulator: its defaults, its state stream and the speed text.
#include "engine/ACArticulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Stream.h"

namespace kw {
namespace {

// The second argument of Stream sets the direction: -1 writes the state, 0 reads it. Tests compare
// these bytes to see whether anything changed.
std::vector<uint8_t> StateOf(TACArticulator& a) {
  TMemoryStream m;
  a.Stream(m, -1);
  return m.Bytes();
}

// Copied with memcpy because the curve blocks start at odd offsets such as 9, where a direct
// int32_t read would be misaligned.
int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(ACArticulator, ANewOneAndItsState) {
  TACArticulator a;
  EXPECT_EQ(a.Envelope->ClassID, kClassACEnvelope);
  EXPECT_EQ(a.Envelope->Enabled, -1);
  EXPECT_EQ(a.Envelope->SyncFlags, kSyncTempo);
  EXPECT_EQ(a.Envelope->Flags & (kEnvAllowLoop | kEnvKeepArpBreaks), 0);
  EXPECT_EQ(a.Envelope->DecayPoint, -1);
  EXPECT_EQ(a.Envelope->SustainPoint, -1);
  ASSERT_EQ(a.Envelope->Points.size(), 2u);
  EXPECT_DOUBLE_EQ(a.Envelope->GetLength(), 4);
  EXPECT_EQ(a.LFO->ClassID, kClassACLFO);
  EXPECT_EQ(a.LFO->Enabled, 0);
  EXPECT_EQ(a.LFO->SpeedKnob, 45819);
  ASSERT_EQ(a.LFO->Points.size(), 1u);
  EXPECT_EQ(a.LFO->Points[0].Value, 1.0f);
  EXPECT_EQ(a.Mode, kArtBipolarSum);
  EXPECT_EQ(a.LFOLevel, 64);

  const std::vector<uint8_t> state = StateOf(a);
  // The head is 9 bytes: two 32-bit numbers at 0 and 4 and the mode byte at 8. The envelope
  // follows at 9 and the LFO at 9 + 96 = 105.
  ASSERT_EQ(state.size(), 181u);  // 9 + 96 (2 envelope points) + 76 (1 LFO point)
  EXPECT_EQ(Int32At(state, 0), 1);
  EXPECT_EQ(Int32At(state, 4), 64);
  EXPECT_EQ(state[8], kArtBipolarSum);
  EXPECT_EQ(Int32At(state, 9), kClassACEnvelope);
  EXPECT_EQ(Int32At(state, 9 + 96), kClassACLFO);

  // Its envelope plays at 0.5 from the start.
  TArticulatorState s;
  // InitState has to prepare the playing state before Advance can move it and fill Output.
  a.InitState(s);
  a.Advance(s, 1);
  EXPECT_FLOAT_EQ(s.Output, 0.5f);
}

TEST(ACArticulator, TheStateComesBackByteForByte) {
  TACArticulator a;
  a.Mode = kArtUnipolarProduct;
  a.LFOLevel = -20;
  a.LFO->Enabled = -1;
  a.LFO->SpeedKnob = 30000;
  a.LFO->TensionKnob = 12;
  a.LFO->PhaseOffset = 77;
  a.Envelope->InsertPoint(2, 0.9f, -0.4f);
  a.Recalculate();
  const std::vector<uint8_t> state = StateOf(a);

  TACArticulator b;
  TReadOnlyMemoryStream in(state.data(), static_cast<int64_t>(state.size()));
  b.Stream(in, 0);
  // Equal bytes cannot reveal a field that both directions leave out, so some fields are also
  // checked one by one below.
  EXPECT_EQ(StateOf(b), state);
  EXPECT_EQ(b.LFOLevel, -20);
  EXPECT_EQ(b.Mode, kArtUnipolarProduct);
  EXPECT_EQ(b.LFO->TensionKnob, 12);
  EXPECT_GT(b.LFO->Shape.ShapeTension.Tension, 0);  // recalculated after reading
}

TEST(ACArticulator, DamagedStatesChangeNoCurve) {
  TACArticulator a;
  a.LFO->SpeedKnob = 1000;
  const std::vector<uint8_t> before = StateOf(a);
  // Too short for the head: nothing at all.
  const uint8_t head[5] = {1, 0, 0, 0, 0x40};
  // Five bytes end inside the level at offset 4. The head is taken whole or not at all, so the
  // level does not change either.
  TReadOnlyMemoryStream shortState(head, 5);
  a.Stream(shortState, 0);
  EXPECT_EQ(StateOf(a), before);
  // Curves of the wrong class or with counts they cannot hold are refused.
  std::vector<uint8_t> bad = StateOf(a);
  const int32_t lfoClass = kClassLFO, huge = 0x40000000;
  // Offset 9 holds the envelope's class. The id written there belongs to another kind of curve, so
  // the envelope block is refused.
  std::memcpy(bad.data() + 9, &lfoClass, 4);
  std::memcpy(bad.data() + 9 + 96 + 8, &huge, 4);
  // The lowest byte of the level, so 64 becomes 5 while the rest of the head stays valid.
  bad[4] = 5;
  TReadOnlyMemoryStream in(bad.data(), static_cast<int64_t>(bad.size()));
  a.Stream(in, 0);
  // The head is applied even though both curves behind it are refused, and each curve keeps what
  // it had.
  EXPECT_EQ(a.LFOLevel, 5);
  EXPECT_EQ(a.LFO->SpeedKnob, 1000);
  EXPECT_EQ(a.Envelope->Points.size(), 2u);
}

TEST(ACArticulator, PeriodTexts) {
  const struct {
    int32_t Speed;
    const char* Text;
  } cases[] = {{45819, "0:1:00"}, {65536, "0:0:06"}, {40898, "0:2:00"}, {20000, "10:0:00"}, {0, "999:0:00"}};
  // A higher speed gives a shorter period. 45819, the speed of a new LFO, reads "0:1:00", and
  // speed 0 still gives a finite text, "999:0:00".
  for (const auto& c : cases) EXPECT_EQ(ArticulatorPeriodText(c.Speed), c.Text) << c.Speed;
}

}  // namespace
}  // namespace kw
