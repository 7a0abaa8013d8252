// The preview voices an editor starts while the user scrubs: each sounds under the voice id
// it was given until the editor stops exactly that id's range; a note of a removed channel
// starts nothing.
#include <gtest/gtest.h>

#include "engine/PreviewNotes.h"
#include "engine/RenderFixture.h"
#include "song/NoteRecChannel.h"

namespace kw::test {
namespace {

class PreviewNotes : public RenderFixture {
 protected:
  static int32_t Sounding(const TPublicChannel* c, int32_t voiceId) {
    int32_t n = 0;
    for (int32_t i = 0; i < ActiveVoiceCount; ++i)
      if (VoicePool[i]->Channel == c && VoicePool[i]->VoiceID == voiceId && VoicePool[i]->Stage < vsNoteOff) ++n;
    return n;
  }
};

TEST_F(PreviewNotes, EachVoiceSoundsUntilItsOwnRangeIsStopped) {
  TPublicChannel* c = AddSampleChannel(100000, true);
  ASSERT_TRUE(SendPreviewNoteOn(PatternNote(c, 0, 96, 60), 0x21000));
  ASSERT_TRUE(SendPreviewNoteOn(PatternNote(c, 0, 96, 64), 0x21020));
  RenderThroughNextTick();
  Render(4096);
  EXPECT_EQ(Sounding(c, 0x21000), 1) << "held past the note's length until stopped";
  EXPECT_EQ(Sounding(c, 0x21020), 1);
  StopPreviewNotes(0x21000, 0x21000 + 31);
  EXPECT_EQ(Sounding(c, 0x21000), 0);
  EXPECT_EQ(Sounding(c, 0x21020), 1) << "the other preview plays on";
  StopPreviewNotes(0x21020, 0x21020 + 31);
  EXPECT_EQ(Sounding(c, 0x21020), 0);
  TNoteEvent gone = PatternNote(c, 0, 96, 60);
  gone.Channel = 999;
  EXPECT_FALSE(SendPreviewNoteOn(gone, 0x21040));
}

}  // namespace
}  // namespace kw::test
