// Tools > Macros > "Prepare for &MIDI export" clicked in the main window's menu: the question,
// every channel but the clip channels turned into a MIDI output channel with its icon, its
// name and its MIDI channel (drum pad channels on 9), the refusals that change nothing, and
// the MIDI file the turned song exports, read by mido.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/MIDIImport.h"
#include "engine/MIDIExportPrep.h"
#include "engine/PluginHolderFixture.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/vcl/Menus.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "support/ForeignTools.h"
#include "support/ScriptedMsgBox.h"
#include "ui/main/MainWindowFixture.h"

namespace kw {
namespace {

// What a channel shows after the macro (or kept when it was refused).
struct TLook {
  std::string Name, Plugin;
  int32_t Kind, Icon;
  bool operator==(const TLook&) const = default;
};

class MIDIExportMacro : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    // Plugins and "Data/System/" of a program folder of the test's own.
    Folders.emplace();
    Folders->Install("MidiOut.so", "Generators", kMIDIOutPluginName);
    Folders->Install("Silent.so", "Generators", kDrumPadsPluginName);
    MissingPluginNames.clear();
    while (ChanList().Count() > 0) DeleteChannel(0);
  }
  void TearDown() override {
    // The plugins go while their folders exist.
    while (ChanList().Count() > 0) DeleteChannel(0);
    Folders.reset();
    MissingPluginNames.clear();
    if (TNoteRecChannel* notes = PatternNoteChannel(1, false)) notes->Reset();
    MainWindowFixture::TearDown();
  }

  std::string StateFile() const { return Folders->Program.Path() + "/Data/System/MIDITrack.tst"; }

  // "MIDITrack.tst": a channel holding the MIDI output plugin, or a plain sampler channel.
  void WriteState(bool midiOut) {
    std::filesystem::create_directories(std::filesystem::path(StateFile()).parent_path());
    TPublicChannel* c = AddChannel(-1, 0);
    ASSERT_NE(c, nullptr);
    if (midiOut) {
      ASSERT_EQ(c->LoadPlugin(test::TPluginFolders::ID(kMIDIOutPluginName, pidNativeGenerator)), 0);
    }
    ASSERT_EQ(KwPSaveToFile(StateFile(), kwpChannelState, c, false), kKwPDone);
    DeleteChannel(c->Index);
  }

  // A named channel: a sampler, a drum pad sampler or an audio clip channel.
  enum TMade { mkSampler, mkDrums, mkClip };
  TPublicChannel* Make(TMade made, const std::string& name) {
    TPublicChannel* c = AddChannel(-1, 0);
    if (!c) return nullptr;
    if (made == mkDrums) {
      EXPECT_EQ(c->LoadPlugin(test::TPluginFolders::ID(kDrumPadsPluginName, pidNativeGenerator)), 0);
    }
    if (made == mkClip) c->SetKind(ckAudioClip, false);
    c->SetName(name);
    return c;
  }

  static std::vector<TLook> Looks() {
    std::vector<TLook> out;
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      const TPublicChannel* c = ChanList().GetChannel(i);
      out.push_back({c->GetName(1), c->Plugin ? c->GetPluginName() : std::string(), c->Kind, c->IconIndex});
    }
    return out;
  }

  // The macro's item under Tools > Macros, clicked; the question answered as told.
  void ClickMacro(int32_t answer) {
    TMenuItem* macros = MainForm->ToolsMenu->Find("&Macros");
    ASSERT_NE(macros, nullptr);
    TMenuItem* item = macros->Find("Prepare for &MIDI export");
    ASSERT_NE(item, nullptr);
    // The question through the user-question hook; message boxes after it reach Boxes.
    struct TAnswer : TUserQuestions {
      std::vector<std::string> Asked;
      int32_t Answer = IDCANCEL;
      int32_t HintMessageBox(const std::string& text, uint32_t) override {
        Asked.push_back(text);
        return Answer;
      }
    } question;
    question.Answer = answer;
    Boxes.Shown.clear();
    TUserQuestions* previous = SetUserQuestions(&question);
    item->Click();
    Application->ProcessMessages();
    SetUserQuestions(previous);
    EXPECT_EQ(question.Asked, (std::vector<std::string>{"Confirm|All of the channels are about to be turned into MIDI "
                                                        "Out channels in order to allow output to a MIDI file (no "
                                                        "undo)."}));
  }

  // The MIDI channel each MIDI output plugin holds, in channel order.
  static std::vector<int64_t> HeldMIDIChannels() {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      if (TPublicChannel* c = ChanList().GetChannel(i); IsMIDIOutChannel(c))
        out.push_back(c->Plugin->Dispatch(KW_TEST_MIDI_CHANNEL_QUERY, 0, 0));
    return out;
  }

  std::optional<test::TPluginFolders> Folders;
  test::TScriptedMsgBox Boxes;
};

// Seventeen channels that are not drums, two drum channels and a clip channel: the counter
// skips 9 and wraps after 15, drum channels take 9, the clip channel is left alone.
TEST_F(MIDIExportMacro, OkTurnsEveryChannelButClipsIntoAMIDIOutputOnItsOwnMIDIChannel) {
  WriteState(true);
  std::vector<TLook> expected;
  std::vector<int64_t> channels;
  int32_t next = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const TMade made = i == 2 ? mkClip : i == 5 || i == 19 ? mkDrums : mkSampler;
    const std::string name = "Ch " + std::to_string(i);
    ASSERT_NE(Make(made, name), nullptr);
    if (made == mkClip) {
      expected.push_back({name, "", ckAudioClip, 0});
      continue;
    }
    expected.push_back({name, kMIDIOutPluginName, ckPlugin, 96});
    channels.push_back(made == mkDrums ? 9 : next);
    if (made != mkDrums) next = NextExportMIDIChannel(next);
  }
  EXPECT_EQ(channels, (std::vector<int64_t>{0, 1, 2, 3, 9, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 1, 9}));
  SetProjectModified(false);
  ClickMacro(IDOK);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
  EXPECT_EQ(Looks(), expected);
  EXPECT_EQ(HeldMIDIChannels(), channels);
  EXPECT_TRUE(IsProjectModified());

  // The export: each channel's track holds its notes on the channel it was given.
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    PatternNoteChannel(1, true)->AddNoteFields(0, ChanList().GetChannel(i)->HolderID() + 0x4000, 48, 60, 0, 0);
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  SetPlayMode(0, 0);
  const std::string file = Folders->Program.File("song.mid");
  ASSERT_TRUE(MainForm->RenderToFile(file, 1)) << ::testing::PrintToString(Boxes.Shown);
  const std::string facts = test::RunPython(R"PY(
import mido, sys
for t in mido.MidiFile(sys.argv[1]).tracks:
    name = ''.join(m.name for m in t if m.type == 'track_name')
    ons = sorted({m.channel for m in t if m.type == 'note_on' and m.velocity > 0})
    if ons: print(name, ' '.join(map(str, ons)))
)PY",
                                            {file});
  std::string want;
  for (size_t i = 0, c = 0; i < expected.size(); ++i)
    if (expected[i].Kind != ckAudioClip) want += expected[i].Name + " " + std::to_string(channels[c++]) + "\n";
  EXPECT_EQ(facts, want);
}

// Cancel, a missing state file and a state without the MIDI output plugin leave every channel
// as it was; the two refusals say why.
TEST_F(MIDIExportMacro, CancelOrAStateWithoutTheMIDIOutputChangesNothing) {
  struct TCase {
    const char* What;
    int32_t Answer;
    int32_t State;  // 0 none, 1 a sampler's, 2 the MIDI output's, 3 the same without the plugin
    const char* Box;
  } cases[] = {
      {"cancel", IDCANCEL, 2, nullptr},
      {"no state file", IDOK, 0, "Error|The channel state file |"},
      {"a sampler's state", IDOK, 1, "Warning|The |MIDI out| plugin could not be found.\r\rNo channel was changed."},
      // The state names the plugin, which is not installed: told once, by the state's load.
      {"the plugin missing", IDOK, 3, "Warning|The |MIDI out| plugin could not be found.\r\rThis is not"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(StateFile());
    if (c.State > 0) WriteState(c.State >= 2);
    if (c.State == 3)
      std::filesystem::remove_all(Folders->Program.Path() + "/Plugins/Tarlo/Generators/" + kMIDIOutPluginName);
    while (ChanList().Count() > 0) DeleteChannel(0);
    ASSERT_NE(Make(mkSampler, "Lead"), nullptr);
    ASSERT_NE(Make(mkDrums, "Kit"), nullptr);
    ASSERT_NE(Make(mkClip, "Loop"), nullptr);
    ChanList().GetChannel(0)->IconIndex = 12;
    const std::vector<TLook> before = Looks();
    Application->ProcessMessages();  // what the set-up left queued
    SetProjectModified(false);
    ClickMacro(c.Answer);
    EXPECT_EQ(Looks(), before);
    EXPECT_FALSE(IsProjectModified());
    if (!c.Box) {
      EXPECT_TRUE(Boxes.Shown.empty());
      continue;
    }
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].rfind(c.Box, 0), 0u) << Boxes.Shown[0];
  }
}

// The program's own "MIDI out" plugin and "MIDITrack.tst" as its folder ships them: the macro
// turns two sampler channels into MIDI outputs on MIDI channels 0 and 1, and the export holds
// each channel's notes on its channel at their keys, ticks and velocities, after the channel's
// volume and pan, with the program its automation sets; a saved and reloaded project keeps the
// plugins' channels.
TEST_F(MIDIExportMacro, TheShippedMIDIOutChannelsExportTheirNotes) {
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  ProgramFolders.Program = KW_PROGRAM_DIR "/";  // the tests' own goes back at the tear-down
  ASSERT_NE(Make(mkSampler, "Lead"), nullptr);
  ASSERT_NE(Make(mkSampler, "Bass"), nullptr);
  ClickMacro(IDOK);
  ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
  EXPECT_EQ(Looks(), (std::vector<TLook>{{"Lead", kMIDIOutPluginName, ckPlugin, 96}, {"Bass", kMIDIOutPluginName, ckPlugin, 96}}));

  // Saved and opened again: each plugin keeps its MIDI channel.
  const std::string project = Folders->Program.File("song.kwp");
  ASSERT_EQ(KwPSaveToFile(project, kwpProject, nullptr, false), kKwPDone);
  while (ChanList().Count() > 0) DeleteChannel(0);
  ASSERT_EQ(KwPLoadFromFile(project, kwpProject, nullptr), kKwPDone);
  ASSERT_EQ(ChanList().Count(), 2);
  TPublicChannel* lead = ChanList().GetChannel(0);
  TPublicChannel* bass = ChanList().GetChannel(1);
  ASSERT_TRUE(IsMIDIOutChannel(lead) && IsMIDIOutChannel(bass));

  // Two notes of the lead, one of the bass; the lead's program (its first parameter) set to
  // program 5 by automation at the start.
  TNoteRecChannel* notes = PatternNoteChannel(1, true);
  notes->AddNoteFields(0, lead->HolderID() + 0x4000, 48, 60, 0x00400078u, DefaultNoteTail(100));
  notes->AddNoteFields(96, lead->HolderID() + 0x4000, 48, 64, 0x00400078u, DefaultNoteTail(80));
  notes->AddNoteFields(0, bass->HolderID() + 0x4000, 192, 36, 0x00400078u, DefaultNoteTail(127));
  PatternCtrlChannel(1, true)->AddValue(0, lead->ParamEventIDBase(), 6);
  UpdatePatternLength(1);
  SetPlayMode(0, 0);
  const std::string file = Folders->Program.File("song.mid");
  ASSERT_TRUE(MainForm->RenderToFile(file, 1)) << ::testing::PrintToString(Boxes.Shown);
  const std::string facts = test::RunPython(R"PY(
import mido, sys
for t in mido.MidiFile(sys.argv[1]).tracks:
    name = ''.join(m.name for m in t if m.type == 'track_name')
    now, seen = 0, []
    for m in t:
        now += m.time
        if m.type == 'note_on' and m.velocity > 0:
            seen.append('on %d %d %d %d' % (now, m.channel, m.note, m.velocity))
        elif m.type == 'note_off' or m.type == 'note_on':
            seen.append('off %d %d %d' % (now, m.channel, m.note))
        elif m.type == 'control_change' and m.control in (7, 10):
            seen.append('cc%d %d' % (m.control, m.channel))
        elif m.type == 'program_change':
            seen.append('program %d %d' % (m.channel, m.program))
    if seen: print(name + ': ' + ', '.join(seen))
)PY",
                                            {file});
  EXPECT_EQ(facts,
            "Lead: cc10 0, cc7 0, program 0 5, on 0 0 60 100, off 48 0 60, on 96 0 64 80, off 144 0 64\n"
            "Bass: cc10 1, cc7 1, on 0 1 36 127, off 192 1 36\n");
}

}  // namespace
}  // namespace kw
