/*
 * Checks how playlist items are told apart by their reference, which offsets they start with, and
 * how the playlist channel stores them in order of position and refuses items of a different size.
 */
#include "song/PLRecChannel.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(PLRecChannel, OffsetsFollowTheReference) {
  struct Case {
    uint32_t ref;
    bool ticks;  // tick offsets -1, else float -1.0
  };
  const Case cases[] = {
      {0x50015000u, true},   // pattern 1
      {0x60000000u, true},   // pattern block
      {0x00025000u, false},  // a clip of channel 2
      {0, false},
  };
  for (const Case& k : cases) {
    TPLEvent e{};
    e.SetId(static_cast<int32_t>(k.ref));
    InitPLEventOffsets(&e);
    // The two offsets share storage between an integer and a float reading, and -1 and -1.0f have
    // different bits, so the reference must be set before the call that chooses between them.
    if (k.ticks) {
      EXPECT_EQ(e.StartOffset, -1);
      EXPECT_EQ(e.EndOffset, -1);
    } else {
      EXPECT_EQ(e.StartOffsetF(), -1.0f);
      EXPECT_EQ(e.EndOffsetF(), -1.0f);
    }
  }
}

TEST(PLRecChannel, ReferencesDecode) {
  EXPECT_EQ(PatternItemRef(5), 0x50055000u);
  EXPECT_TRUE(IsPatternItemRef(PatternItemRef(999)));
  EXPECT_EQ(RefPattern(PatternItemRef(999)), 999);
  EXPECT_TRUE(IsChannelClipRef(0x00025000u));
  EXPECT_FALSE(IsChannelClipRef(0x00024000u));
  EXPECT_EQ(RefChannel(0x00025000u), 2);
}

TEST(PLRecChannel, ItemsAreThirtyTwoBytesWithClipDefaults) {
  TPLRecChannel c;
  EXPECT_EQ(c.ItemSize, 32);
  // Added first but placed at 96, so it ends up as Item(1) behind the item at 0. Its end, 96 +
  // 384, is the channel's length of 480.
  c.AddNoteFields(96, 0x00035000, 384, 199 - 4, 0x4000FF78, DefaultNoteBytes);
  c.AddNoteFields(0, static_cast<int32_t>(PatternItemRef(2)), 384, 199 - 1, 0x00400078, DefaultNoteBytes);
  ASSERT_EQ(c.Count, 2);
  EXPECT_EQ(c.Item(1)->StartOffsetF(), -1.0f);  // the clip, defaults from InitEvent
  EXPECT_EQ(c.Item(0)->StartOffsetF(), -1.0f);  // offsets set before the reference
  EXPECT_TRUE(SamePLClip(c.Item(0), c.Item(0)));
  EXPECT_FALSE(SamePLClip(c.Item(0), c.Item(1)));
  EXPECT_EQ(c.GetLength(), 480);
  auto copy = c.NewOfSameClass();
  EXPECT_EQ(copy->ItemSize, 32);
}

TEST(PLRecChannel, ItemsOfAnotherSizeAreNotTaken) {
  TNoteRecChannel notes;
  notes.AddNoteFields(0, 0x4000, 10, 60, 0, DefaultNoteBytes);
  TPLRecChannel pl;
  // Both ways of adding leave the target empty because the item sizes differ.
  pl.AddEvents(&notes, 0);
  pl.AddEventsShifted(0, &notes, 0, 100, 2);
  EXPECT_EQ(pl.Count, 0);
}

}  // namespace
}  // namespace kw
