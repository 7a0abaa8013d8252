#include "midi/TypingKeyboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/HostGlobals.h"
#include "midi/LiveFixture.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using Note = std::pair<int32_t, int32_t>;

// A key message's parameter: the scan code in bits 16..24, the repeat flag in bit 30.
uint32_t Key(int32_t scanCode, bool repeat = false) {
  return (uint32_t(scanCode) << 16) | (repeat ? 1u << 30 : 0u);
}

// Hooks whose user data folder is a test folder; the live-input time is kept per note.
class TTypingHooks : public test::TLiveHooks {
 public:
  std::string UserDataFolder() override { return Folder; }
  std::string Folder;
};

class TTimedChannel : public test::TRecordingChannel {
 public:
  void LiveNote(int32_t note, int32_t velocity) override {
    TRecordingChannel::LiveNote(note, velocity);
    Times.push_back(LiveInputTime);
  }
  std::vector<uint32_t> Times;
};

class TypingKeyboard : public test::LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    SetModelHooks(&Typing);
    Typing.Folder = Dir.Path() + "/";
    Channel = static_cast<TTimedChannel*>(ChanList().Add(std::make_unique<TTimedChannel>()));
    RebuildChannelKindLists();  // the selection is looked for among the shown channels
    Channel->Selected = 1;
    TypingOctave = 0;
    std::fill(std::begin(TypingNoteCounts), std::end(TypingNoteCounts), 0);
  }
  void TearDown() override {
    TypingLayout = "Piano";
    SetModelHooks(&Hooks);
    LiveFixture::TearDown();
  }
  // A layout of the given lines (line 1 is scan code 2) under the test's user data folder.
  void Layout(const std::string& name, const std::vector<std::string>& lines) {
    const std::string folder = Dir.Path() + "/System/Config/Typing to piano/";
    std::filesystem::create_directories(folder);
    {
      std::ofstream f(folder + name + ".scr");
      for (const std::string& l : lines) f << l << "\r\n";
    }
    TypingLayout = name;
    LoadTypingLayout();
  }

  test::TTempDir Dir;
  TTypingHooks Typing;
  TTimedChannel* Channel = nullptr;
};

TEST_F(TypingKeyboard, AHeldKeyPlaysOnceAndTheLastOfTwoKeysOnANoteEndsIt) {
  Layout("Test", {"C5", "C5,E5", "LOCK", "FREE"});
  EXPECT_TRUE(TypingKeyDown(Key(2)));
  EXPECT_TRUE(TypingKeyDown(Key(2, true)));  // the key repeats: nothing is sent
  EXPECT_EQ(Channel->Notes, (std::vector<Note>{{60, 100}}));
  EXPECT_TRUE(TypingKeyDown(Key(3)));  // C5 again: it starts again; and E5
  EXPECT_EQ(Channel->Notes, (std::vector<Note>{{60, 100}, {60, -100}, {60, 100}, {64, 100}}));
  EXPECT_FALSE(TypingKeyUp(Key(2)));  // another key still holds C5
  EXPECT_EQ(Channel->Notes.size(), 4u);
  EXPECT_TRUE(TypingKeyUp(Key(3)));
  EXPECT_EQ(Channel->Notes, (std::vector<Note>{{60, 100}, {60, -100}, {60, 100}, {64, 100}, {60, -100}, {64, -100}}));
  EXPECT_FALSE(TypingKeyUp(Key(3)));  // released already
  // Each note went out with the key's time as the live event's time, cleared afterwards.
  for (uint32_t t : Channel->Times) EXPECT_NE(t, 0u);
  EXPECT_EQ(LiveInputTime, 0u);
  EXPECT_EQ(HintBarText(), "^lNote off: E5 / velocity: 100");
}

TEST_F(TypingKeyboard, LockedKeysAreTakenFreeKeysAndOthersAreNot) {
  Layout("Test", {"C5", "C5,E5", "LOCK", "FREE"});
  EXPECT_TRUE(TypingKeyDown(Key(4)));   // LOCK: taken, no note
  EXPECT_FALSE(TypingKeyDown(Key(5)));  // FREE: for the other shortcuts
  EXPECT_FALSE(TypingKeyDown(Key(53))); // no line in the file: free
  EXPECT_FALSE(TypingKeyDown(Key(1)));
  EXPECT_FALSE(TypingKeyDown(Key(54)));
  EXPECT_TRUE(Channel->Notes.empty());
}

TEST_F(TypingKeyboard, TheOctaveMovesEveryKeyAndNotesOutsideTheRangeAreNotPlayed) {
  Layout("Test", {"C5", "G10"});
  TypingOctave = 1;
  TypingKeyDown(Key(2));
  TypingKeyDown(Key(3));  // G10 + 12 is beyond 127
  EXPECT_EQ(Channel->Notes, (std::vector<Note>{{72, 100}}));
}

TEST_F(TypingKeyboard, AMissingOrOutsideLayoutLeavesEveryKeyFree) {
  Layout("Test", {"C5"});
  TypingLayout = "Nothing";
  LoadTypingLayout();
  EXPECT_FALSE(TypingKeyDown(Key(2)));
  // A name that would lead out of the layout folder is not opened.
  const std::string outside = Dir.Path() + "/System/Config/Outside.scr";
  std::ofstream(outside) << "C5\n";
  TypingLayout = "../Outside";
  LoadTypingLayout();
  EXPECT_FALSE(TypingKeyDown(Key(2)));
  EXPECT_TRUE(Channel->Notes.empty());
}

TEST_F(TypingKeyboard, TheProgramsOwnPianoLayoutPlaysTwoOctaves) {
  const std::string program = ProgramFolders.Program;
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  TypingLayout = "Piano";
  LoadTypingLayout();
  ProgramFolders.Program = program;
  struct {
    int32_t ScanCode, Note;
  } keys[] = {{44, 48}, {31, 49}, {50, 59}, {16, 60}, {3, 61}, {27, 79}};  // Z S M Q 2 ]
  for (auto& k : keys) {
    Channel->Notes.clear();
    EXPECT_TRUE(TypingKeyDown(Key(k.ScanCode))) << k.ScanCode;
    TypingKeyUp(Key(k.ScanCode));
    EXPECT_EQ(Channel->Notes, (std::vector<Note>{{k.Note, 100}, {k.Note, -100}})) << k.ScanCode;
  }
  EXPECT_FALSE(TypingKeyDown(Key(30)));  // A: free
}

}  // namespace
}  // namespace kw
