// A song exported to MIDI as a user does it on a real display (the test command's Xvfb at 144
// dpi), with the program's own data: Tools > Macros > "Prepare for &MIDI export" answered OK
// in the program's message box turns two sampler channels into the shipped "MIDI out"
// channels, and Shift+Ctrl+M, Return in the save dialog and a click on the export dialog's
// Start write a MIDI file in which mido finds each channel's notes on its own MIDI channel.
#include <filesystem>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/FileLocator.h"
#include "engine/MIDIImport.h"
#include "engine/PublicChannel.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/MsgFormWindow.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WAVRenderForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11MIDIExport : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !test::PythonHasModule("mido")) GTEST_SKIP() << "xdotool or python3-mido missing";
  }
  void TearDown() override {
    Runner.Stop();
    UseExportDialogWindow(false);
    InstallMsgFormWindows(false);
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    while (ChanList().Count() > 0) DeleteChannel(0);
    ProjectFilePath.clear();
    TX11MainWindowFixture::TearDown();
    ProgramFolders.Program = SavedProgram;
  }
  std::string SavedProgram = ProgramFolders.Program;
  test::TTempDir Dir;
  test::TIdleSteps Runner;
};

TEST_F(X11MIDIExport, APreparedSongExportsEachChannelsNotesOnItsOwnMIDIChannel) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  // The program folder of the build, as the program's start finds it beside the library.
  ProgramFolders.Program = KW_PROGRAM_DIR "/";
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  // The questions and boxes as the program's start sets them up on a display.
  SetUserQuestions(&MainWindowQuestions());
  InstallMsgFormWindows(true);
  UseExportDialogWindow(true);
  TTarlomixMainForm& f = *MainForm;
  f.SetBounds(0, 0, 1600, 900);
  f.Show();
  PumpFor(300);

  // Two sampler channels, the lead's two notes and the bass's one, played in pattern mode.
  SetPPQ(96);
  SetTempo(120.0, false);
  while (ChanList().Count() > 0) DeleteChannel(0);
  TPublicChannel* lead = AddChannel(-1, 0);
  TPublicChannel* bass = AddChannel(-1, 0);
  ASSERT_TRUE(lead && bass);
  lead->SetName("Lead");
  bass->SetName("Bass");
  for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
  ModelHooks().SelectPattern(1);
  TNoteRecChannel* notes = PatternNoteChannel(1, true);
  notes->AddNoteFields(0, lead->HolderID() + 0x4000, 48, 72, 0x00400078u, DefaultNoteTail(100));
  notes->AddNoteFields(192, lead->HolderID() + 0x4000, 48, 74, 0x00400078u, DefaultNoteTail(100));
  notes->AddNoteFields(0, bass->HolderID() + 0x4000, 384, 40, 0x00400078u, DefaultNoteTail(100));
  UpdatePatternLength(1);
  SetPlayMode(0, 0);
  const std::string song = Dir.File("song.kwp"), mid = Dir.File("song.mid");
  f.SetProjectFileName(song, song);

  // The macro from the Tools menu; its question is the program's box, answered with Return.
  Runner.Start([] { return Screen->ActiveCustomForm(); }, {
      [&] {
        if (!dynamic_cast<TMsgFormWindow*>(Screen->ActiveCustomForm())) return false;
        Tool({"xdotool", "key", "--clearmodifiers", "Return"});
        return true;
      },
  });
  TMenuItem* macros = f.ToolsMenu->Find("&Macros");
  ASSERT_NE(macros, nullptr);
  TMenuItem* prepare = macros->Find("Prepare for &MIDI export");
  ASSERT_NE(prepare, nullptr);
  prepare->Click();
  ASSERT_EQ(Runner.Done(), 1u) << "the question was shown";
  Runner.Stop();
  ASSERT_TRUE(IsMIDIOutChannel(lead) && IsMIDIOutChannel(bass)) << "the shipped plugin on both channels";

  // Shift+Ctrl+M: the save dialog proposes song.mid, Return takes it, Start renders.
  std::string proposed;
  Runner.Start([] { return Screen->ActiveCustomForm(); }, {
      [&] {
        auto* form = dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm());
        if (!form) return false;
        proposed = form->FileNameEdit->Text();
        Tool({"xdotool", "key", "--clearmodifiers", "Return"});
        return true;
      },
      [&] {
        TWAVRenderForm* form = WAVRenderForm;
        if (!form || !form->Visible()) return false;
        const TPoint p = form->OkBtn->ClientToScreen({form->OkBtn->Width() / 2, form->OkBtn->Height() / 2});
        Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
        return true;
      },
  });
  f.BringToFront();
  PumpFor(200);
  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "shift+ctrl+m"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return Runner.Done() == Runner.Count() && !WAVRenderForm; }, 30000))
      << "steps done: " << Runner.Done();
  Runner.Stop();
  EXPECT_EQ(std::filesystem::path(proposed).filename().string(), "song.mid");
  ASSERT_TRUE(std::filesystem::exists(mid));
  const std::string facts = test::RunPython(R"PY(
import mido, sys
for t in mido.MidiFile(sys.argv[1]).tracks:
    name = ''.join(m.name for m in t if m.type == 'track_name')
    now, ons = 0, []
    for m in t:
        now += m.time
        if m.type == 'note_on' and m.velocity > 0: ons.append('%d:%d@%d' % (m.channel, m.note, now))
    if ons: print(name, ' '.join(ons))
)PY",
                                            {mid});
  EXPECT_EQ(facts, "Lead 0:72@0 0:74@192\nBass 1:40@0\n");
}

}  // namespace
}  // namespace kw
