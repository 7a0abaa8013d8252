// The export dialog from the File menu's keys, headless with scripted steps: Ctrl+R on
// beat.kwp proposes beat.wav with only WAV pressed, the length line and caption, the render
// written as sox reads it (16-bit, 4 bars at 120 BPM), the transport stopped after it with its
// start button up, an MP3 at 128 kbps as ffprobe reads it, a close during the render aborting
// it, and the choices kept for the next export.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>
#include <string>

#include "audio/SoundProcs.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "engine/OfflineRender.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/NoteRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WAVRenderForm.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// An outside tool's one-line answer about a file.
std::string Answer(const std::vector<std::string>& argv) {
  std::string out = test::ToolOutput(argv, nullptr, false);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class TAnsweringQuestions : public TMainWindowQuestions {
 public:
  std::string Answer;
  bool FileDialog(bool, const std::string&, const std::string&, int32_t&, std::string& fileName) override {
    fileName = Answer;
    return true;
  }
};

class WAVRenderDialog : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    MainForm->Show();
    Application->ProcessMessages();
    SetMixingRate(44100);
    SetPPQ(96);
    SetTempo(120.0, false);
    // A pattern of four bars, played in pattern mode.
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    ModelHooks().SelectPattern(1);
    PatternNoteChannel(1, true)->AddNoteFields(3 * 384, 0x4000, 96, 60, 0, 0);
    UpdatePatternLength(1);
    SetPlayMode(0, 0);
    const std::string beat = Dir.File("beat.kwp");
    MainForm->SetProjectFileName(beat, beat);
    Previous = SetUserQuestions(&Questions);
    UseExportDialogWindow(true);  // the script answers the window
  }
  void TearDown() override {
    UseExportDialogWindow(false);
    SetUserQuestions(Previous);
    headless::ClearScript();
    for (int i = 1; i < kPatternSlots; ++i) ResetPattern(i);
    MainWindowFixture::TearDown();
  }
  // The render leaves the transport stopped with its start button up: a click on it plays.
  void ExpectStoppedAndAStartClickPlays() {
    EXPECT_EQ(PlayState, 0);
    EXPECT_FALSE(MainForm->StartBtn->Down()) << "the start button stays down after the render";
    const TPoint start = MainForm->StartBtn->ClientToScreen({MainForm->StartBtn->Width() / 2, MainForm->StartBtn->Height() / 2});
    headless::Click(start.X, start.Y);
    Application->ProcessMessages();
    EXPECT_EQ(PlayState, 1) << "the click plays";
    MainForm->StopBtn->Click();
    EXPECT_EQ(PlayState, 0);
  }
  TAnsweringQuestions Questions;
  TUserQuestions* Previous = nullptr;
  test::TTempDir Dir;
};

TEST_F(WAVRenderDialog, CtrlRRendersTheWAVAndTheChoicesReturn) {
  ASSERT_EQ(PlaylistLengthTicks(), 4 * 384) << "four bars to render";
  Questions.Answer = Dir.File("beat.wav");
  std::string caption, length;
  bool onlyWAV = false;
  headless::Script([&] {
    TWAVRenderForm* f = WAVRenderForm;
    ASSERT_NE(f, nullptr);
    onlyWAV = f->WAVBox->Checked() && !f->MP3Box->Checked() && !f->OGGBox->Checked() && !f->MIDBox->Checked();
    f->LMBox->SetValue(0, true);  // "Cut remainder"
    caption = f->Caption();
    length = f->InfoLabel->Caption();
    f->OkBtn->Click();
  });
  headless::Key(VK_CONTROL, true);
  Application->ProcessMessages();
  EXPECT_EQ(SendMessage(MainForm->Handle(), WM_KEYDOWN, 'R', 1), 1);
  headless::Key(VK_CONTROL, false);
  Application->ProcessMessages();
  EXPECT_TRUE(onlyWAV);
  EXPECT_EQ(caption, std::string("Rendering to ") + kRenderTargetGlyph + "beat.wav");
  EXPECT_EQ(length, "Length: 4 bars\t\tTotal time: 0'08''\t\tDisk space: 1379Kb");
  ASSERT_TRUE(fs::exists(Dir.File("beat.wav")));
  EXPECT_EQ(Answer({"soxi", "-s", Dir.File("beat.wav")}), "352800");
  EXPECT_EQ(Answer({"soxi", "-b", Dir.File("beat.wav")}), "16");
  EXPECT_EQ(MainForm->Text(), MainForm->Caption) << "the caption is the project's again";
  ExpectStoppedAndAStartClickPlays();

  // The next export starts from the choices kept: the tail mode comes back.
  int32_t tail = -1;
  headless::Script([&] {
    tail = WAVRenderForm->LMBox->Value();
    WAVRenderForm->ModalResult = mrCancel;
  });
  Questions.Answer = Dir.File("again.wav");
  MainForm->SaveAsZIPMenuClick(3);
  EXPECT_EQ(tail, 0);
  EXPECT_FALSE(fs::exists(Dir.File("again.wav"))) << "closed without a render";
}

// The folds of the dialog's panels are kept with its other choices: the quality panel and the
// rendering panel folded by clicks on their titles' arrows come back folded at the next
// export, and the dialog is shorter by them.
TEST_F(WAVRenderDialog, FoldedPanelsComeBackFoldedWithTheOtherChoices) {
  Questions.Answer = Dir.File("fold.wav");
  const auto folds = [] {
    std::vector<bool> out;
    TWAVRenderForm* f = WAVRenderForm;
    for (TVectorPanel* p : {f->TypeBox, f->FormatBox, f->QualityBox, f->MiscBox, f->AdBox}) out.push_back(p->Collapsed());
    return out;
  };
  int32_t unfolded = 0, height = 0, tail = -1;
  std::vector<bool> first, second;
  headless::Script([&] {
    TWAVRenderForm* f = WAVRenderForm;
    ASSERT_NE(f, nullptr);
    unfolded = f->ClientHeight();
    for (TVectorPanel* p : {f->QualityBox, f->AdBox}) {
      const int32_t c = p->CaptionRect().Bottom;
      const TPoint at = p->ClientToScreen({p->Width() - c / 2, c / 2});
      headless::Click(at.X, at.Y);
    }
  });
  headless::Script([&] {
    first = folds();
    WAVRenderForm->LMBox->SetValue(2, true);
    WAVRenderForm->ModalResult = mrCancel;
  });
  MainForm->SaveAsZIPMenuClick(3);
  EXPECT_EQ(first, (std::vector<bool>{false, false, true, false, true})) << "folded by the clicks";
  headless::Script([&] {
    second = folds();
    tail = WAVRenderForm->LMBox->Value();
    height = WAVRenderForm->ClientHeight();
    WAVRenderForm->ModalResult = mrCancel;
  });
  MainForm->SaveAsZIPMenuClick(3);
  EXPECT_EQ(second, first) << "kept for the next export";
  EXPECT_EQ(tail, 2);
  EXPECT_LT(height, unfolded) << "the folded panels shorten the dialog";
}

TEST_F(WAVRenderDialog, ForArmedMixerTracksOnlyTheWAVOptionsShow) {
  TRenderChoices choices;
  choices.ArmedTracks = true;
  std::vector<std::string> shown;
  headless::Script([&] {
    TWAVRenderForm* f = WAVRenderForm;
    ASSERT_NE(f, nullptr);
    for (const char* name : {"WAVBox", "MP3Box", "OGGBox", "MIDBox", "MP3Label", "BitrateLabel", "BitrateSlider",
                             "AcidBox", "SliceMarkersBox", "BatchBox", "WFBox", "IPBox", "DitherBox", "LCBox"}) {
      auto* c = dynamic_cast<TControl*>(f->FindComponent(name));
      ASSERT_NE(c, nullptr) << name;
      if (c->Visible()) shown.push_back(name);
    }
    f->ModalResult = mrCancel;
  });
  EXPECT_FALSE(ExportDialog(choices, false));
  EXPECT_EQ(shown, (std::vector<std::string>{"WFBox", "IPBox", "DitherBox", "LCBox"}));
}

// The song item names what a song render covers: the whole song, or the playlist's time
// selection when the playlist has one (a play range alone is no selection).
TEST_F(WAVRenderDialog, TheSongItemSaysSongSelectionOnlyWithAPlaylistTimeSelection) {
  struct TCase {
    int32_t Start, End;
    const char* Item;
  };
  for (const TCase& c : {TCase{-1, -1, "Full song"}, TCase{384, 768, "Song selection"}, TCase{-1, -1, "Full song"}}) {
    SCOPED_TRACE(c.Start);
    SetPlaylistTimeSelection(c.Start, c.End);
    std::string item;
    headless::Script([&] {
      ASSERT_NE(WAVRenderForm, nullptr);
      item = WAVRenderForm->ModeBox->Items().Get(0);
      WAVRenderForm->ModalResult = mrCancel;
    });
    TRenderChoices choices;
    choices.FileName = Dir.File("range.wav");
    EXPECT_FALSE(ExportDialog(choices, false));
    EXPECT_EQ(item, c.Item);
  }
  SetPlaylistTimeSelection(-1, -1);
}

TEST_F(WAVRenderDialog, AnMP3At128kbps) {
  Questions.Answer = Dir.File("beat.mp3");
  bool onlyMP3 = false;
  headless::Script([&] {
    TWAVRenderForm* f = WAVRenderForm;
    ASSERT_NE(f, nullptr);
    onlyMP3 = f->MP3Box->Checked() && !f->WAVBox->Checked();
    f->BitrateSlider->SetValue(8, true);
    EXPECT_EQ(f->BitrateLabel->Caption(), "128kbps");
    f->OkBtn->Click();
  });
  MainForm->SaveAsZIPMenuClick(4);
  EXPECT_TRUE(onlyMP3);
  ASSERT_TRUE(fs::exists(Dir.File("beat.mp3")));
  EXPECT_EQ(Answer({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate", "-of", "default=nw=1:nk=1", Dir.File("beat.mp3")}),
            "128000");
}

TEST_F(WAVRenderDialog, ClosingDuringTheRenderAbortsIt) {
  // A long song: the close arrives while it renders.
  PatternNoteChannel(1, true)->AddNoteFields(199 * 384, 0x4000, 96, 60, 0, 0);
  UpdatePatternLength(1);
  Questions.Answer = Dir.File("long.wav");
  bool refused = false;
  std::thread closer;
  headless::Script([&] {
    TWAVRenderForm* f = WAVRenderForm;
    ASSERT_NE(f, nullptr);
    // Posted a moment into the render, handled inside the render's own message loop.
    const HWND wnd = f->Handle();
    closer = std::thread([wnd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      PostMessage(wnd, WM_CLOSE, 0, 0);
    });
    f->OkBtn->Click();
    refused = true;
  });
  MainForm->SaveAsZIPMenuClick(3);
  if (closer.joinable()) closer.join();
  EXPECT_TRUE(refused);
  ASSERT_TRUE(fs::exists(Dir.File("long.wav"))) << "finished as far as rendered";
  const std::string frames = Answer({"soxi", "-s", Dir.File("long.wav")});
  EXPECT_LT(std::stoll(frames.empty() ? "0" : frames), 200LL * 88200) << "less than the whole song";
}

TEST_F(WAVRenderDialog, AbortEndsTheRenderEarly) {
  // A long song: Abort is clicked while it renders.
  PatternNoteChannel(1, true)->AddNoteFields(199 * 384, 0x4000, 96, 60, 0, 0);
  UpdatePatternLength(1);
  Questions.Answer = Dir.File("aborted.wav");
  bool abortShown = false;
  headless::Script([&] {
    TWAVRenderForm* f = WAVRenderForm;
    ASSERT_NE(f, nullptr);
    // The click waits in the queue until the render's own message loop takes it, Abort shown
    // in Start's stead by then.
    const TPoint abort = f->CancelBtn->ClientToScreen({f->CancelBtn->Width() / 2, f->CancelBtn->Height() / 2});
    headless::Click(abort.X, abort.Y);
    f->OkBtn->Click();
    abortShown = !f->CancelBtn->Visible() && f->OkBtn->Visible();
  });
  MainForm->SaveAsZIPMenuClick(3);
  EXPECT_TRUE(abortShown) << "Start is back once the render ended";
  // Aborted at its first blocks: what was written, if anything, is less than the song.
  if (fs::exists(Dir.File("aborted.wav"))) {
    const std::string frames = Answer({"soxi", "-s", Dir.File("aborted.wav")});
    EXPECT_LT(std::stoll(frames.empty() ? "0" : frames), 200LL * 88200) << "less than the whole song";
  }
  EXPECT_EQ(MainForm->Text(), MainForm->Caption) << "the caption is the project's again";
  ExpectStoppedAndAStartClickPlays();
}

}  // namespace
}  // namespace kw
