// The transport buttons' right-click menus on the real main window under the headless
// pointer: a right click opens the button's menu, what it shows checked is read as it opens,
// and the item is chosen with the injected pointer; the last step of every script closes
// whatever is still open, and a watchdog bounds each menu's loop in time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineState.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "engine/Channel.h"
#include "engine/MetronomeChannel.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/MenuScript.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WindowHooks.h"

namespace kw {
namespace {

// Checks that the options behind the record, metronome, precount, wait-for-input and stop buttons
// are both shown and changed by their menus. A test puts an option into a known state, then calls
// ChooseFromMenu, which returns the captions checked before the choice took effect; the option
// itself is read afterwards for the result. The options live outside the fixture and outlast it,
// so TearDown puts them back for the next test. Scripted steps must be queued before the pointer
// is pressed, because the menu's loop runs inside the message processing that follows.
class TransportMenus : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    SetGUIThread();
    headless::Install();  // scripted steps run inside the menus' loops
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    SavedProgram = ProgramFolders.Program;
    // The click sounds the build synthesized into the program's data folder.
    ProgramFolders.Program = KW_PROGRAM_DIR "/";
    // The program folder has to be set by now: the window's start loads the metronome sound from
    // it, and the metronome test expects a sample with a length straight away.
    MainWindowFixture::SetUp();
    if (!MainForm) return;
    MainForm->Show();
    MainForm->ArrangeToolBars(0);
    Application->ProcessMessages();
  }
  void TearDown() override {
    headless::ClearScript();
    // Playback and recording are ended while the main window still exists, before the base class
    // takes it down.
    SetTransportState(0, 1);
    if (RecordArmed) SetRecordArmed(false);
    MainWindowFixture::TearDown();
    RecordStartsPlayback = StartOnInputOnlyRecording = RememberSeekTime = false;
    // 15 is 1 | 2 | 4 | 8, all four kinds of recording switched on.
    RecordFilter = 15;
    MetronomeSound = PrecountBars = 1;
    ProgramFolders.Program = SavedProgram;
  }

  // What a menu showed checked as it opened (by caption).
  struct TOpened {
    bool Opened = false;
    std::vector<std::string> Checked;
  };
  // The menu's hook is a plain function with a data pointer, so the result travels through data,
  // which must point to a live TOpened. The sender is cast unchecked and has to be the popup menu
  // itself. Only its top-level items are read.
  static void RecordOpenedMenu(void* data, TObject* sender, TQuickPopupMenuWindow*) {
    auto* opened = static_cast<TOpened*>(data);
    auto* menu = static_cast<TQuickPopupMenu*>(sender);
    // A later call is ignored, so the list keeps what the first opening showed and no caption is
    // added twice.
    if (opened->Opened) return;
    opened->Opened = true;
    for (int32_t i = 0; i < menu->Items()->Count(); ++i)
      if (menu->Items()->Items(i)->Checked()) opened->Checked.push_back(menu->Items()->Items(i)->Caption());
  }
  // Right-clicks the button; the item, when given, is clicked in the menu's loop with the
  // injected pointer, which then closes what is still open. What showed checked is returned.
  static std::vector<std::string> ChooseFromMenu(TQuickBtn* btn, TMenuItem* choice) {
    auto* menu = dynamic_cast<TQuickPopupMenu*>(btn->PopupMenu());
    EXPECT_NE(menu, nullptr) << btn->Name();
    // EXPECT_NE does not end the function, so this return keeps a missing menu from being used
    // below.
    if (!menu) return {};
    TOpened opened;
    menu->OnOpenWindow = TOnOpenWindow{&RecordOpenedMenu, &opened};
    if (choice) {
      test::ScriptMenuItemClick(menu, choice->Caption());
    } else {
      headless::ClearScript();
      // With nothing to choose, closing is the only step; without it the menu's loop would have no
      // scripted end.
      headless::Script([] { CloseOpenQuickPopup(); });
    }
    {
      // The watchdog's scope covers just the pointer input, so it is gone before the results are
      // checked.
      test::TMenuWatchdog watchdog(MainForm->Handle());
      // The middle of the button, turned into screen coordinates for the injected pointer.
      const TPoint p = btn->ClientToScreen({btn->Width() / 2, btn->Height() / 2});
      headless::MouseMove(p.X, p.Y);
      Application->ProcessMessages();
      headless::MouseButton(1, true);
      Application->ProcessMessages();
      headless::MouseButton(1, false);
      Application->ProcessMessages();
    }
    headless::ClearScript();
    // The hook holds the address of the local opened, and the menu outlives this call, so it is
    // detached before returning.
    menu->OnOpenWindow = {};
    EXPECT_TRUE(opened.Opened) << btn->Name() << ": a right click opens its menu";
    EXPECT_FALSE(IsQuickPopupOpen());
    return opened.Checked;
  }
  using TChecked = std::vector<std::string>;
  std::string SavedProgram;
};

TEST_F(TransportMenus, TheRecordMenuShowsAndTogglesTheFilterBitsAndRecordingStartsPlayback) {
  TTarlomixMainForm& f = *MainForm;
  SetRecordFilter(15);
  EXPECT_EQ(f.RecBtn->Hint(), "|^?169^^d^^R ^Record (automation, score, audio, clips)");
  // All four captions come back although this very call unchecks Score, since they were read at
  // the opening.
  EXPECT_EQ(ChooseFromMenu(f.RecBtn, f.Recfilter2Menu), (TChecked{"Automation", "Score", "Audio", "Clips"}));
  EXPECT_EQ(RecordFilter, 15 & ~2) << "unchecking Score clears bit 2 only";
  EXPECT_EQ(f.RecBtn->Hint(), "|^?169^^d^^R ^Record (automation, audio, clips)");
  EXPECT_FALSE(RecordArmed) << "the right click arms nothing";

  // Choosing an item flips its bit and leaves the others: 2 | 8 is 10, and the item for bit 4
  // makes it 14; 8 with the item for bit 8 becomes 0.
  const struct {
    int32_t Before;
    TMenuItem* TTarlomixMainForm::*Item;
    TChecked Shown;
    int32_t After;
  } cases[] = {
      {0, &TTarlomixMainForm::Recfilter1Menu, {}, 1},
      {2 | 8, &TTarlomixMainForm::Recfilter3Menu, {"Score", "Clips"}, 2 | 4 | 8},
      {1 | 4, &TTarlomixMainForm::Recfilter4Menu, {"Automation", "Audio"}, 1 | 4 | 8},
      {8, &TTarlomixMainForm::Recfilter4Menu, {"Clips"}, 0},
  };
  for (const auto& c : cases) {
    SetRecordFilter(c.Before);
    EXPECT_EQ(ChooseFromMenu(f.RecBtn, f.*c.Item), c.Shown) << c.Before;
    EXPECT_EQ(RecordFilter, c.After) << c.Before;
  }
  // The last case left the filter at 0, so the hint has no list in brackets.
  EXPECT_EQ(f.RecBtn->Hint(), "|^?169^^d^^R ^Record");

  // "Recording starts playback": checked from the flag, the choice switches it.
  RecordStartsPlayback = false;
  ChooseFromMenu(f.RecBtn, f.RecMustPlayMenu);
  EXPECT_TRUE(RecordStartsPlayback);
  // The filter is still 0 here, which is why this caption stands alone.
  EXPECT_EQ(ChooseFromMenu(f.RecBtn, nullptr), TChecked{"Recording starts playback"});
  ChooseFromMenu(f.RecBtn, f.RecMustPlayMenu);
  EXPECT_FALSE(RecordStartsPlayback);
}

TEST_F(TransportMenus, TheMetronomeMenuChecksTheSoundAndLoadsTheChosenOne) {
  TTarlomixMainForm& f = *MainForm;
  ASSERT_NE(MetronomeChannel, nullptr) << "the start makes the metronome's channel";
  EXPECT_EQ(MetronomeChannel->MixerTrack, 0) << "it plays into the master track";
  EXPECT_GT(MetronomeChannel->Sample->Length, 0) << "the start loads the stored sound";
  // Set directly, without loading a sound: the check mark follows the number, not the loaded
  // sample.
  MetronomeSound = 2;
  EXPECT_EQ(ChooseFromMenu(f.MetronomeBtn, nullptr), TChecked{"Beep"});

  const struct {
    TMenuItem* TTarlomixMainForm::*Item;
    int32_t Sound;
    const char* File;
  } cases[] = {{&TTarlomixMainForm::Beep1, 3, "Metronome4.wav"},
               {&TTarlomixMainForm::Met1Menu, 0, "Metronome.wav"},
               {&TTarlomixMainForm::Met2Menu, 1, "Metronome2.wav"},
               {&TTarlomixMainForm::Met3Menu, 2, "Metronome3.wav"}};
  // No length is -1, so the first case passes; after that each sound is compared with the one
  // loaded just before it.
  int32_t previousLength = -1;
  for (const auto& c : cases) {
    // The bar needs some text first, or finding it empty later would prove nothing.
    ShowHintBarText("something");
    ChooseFromMenu(f.MetronomeBtn, f.*c.Item);
    EXPECT_EQ(MetronomeSound, c.Sound);
    const std::string name = MetronomeChannel->Sample->FileName;
    // Only the file name is compared. Without a slash find_last_of gives npos, and npos + 1 wraps
    // to 0, so the whole name is kept.
    EXPECT_EQ(name.substr(name.find_last_of('/') + 1), c.File);
    EXPECT_GT(MetronomeChannel->Sample->Length, 0) << c.File;
    EXPECT_NE(MetronomeChannel->Sample->Length, previousLength) << "another sound";
    previousLength = MetronomeChannel->Sample->Length;
    EXPECT_EQ(HintBarText(), "") << "choosing clears the hint bar";
    EXPECT_EQ(ChooseFromMenu(f.MetronomeBtn, nullptr), TChecked{(f.*c.Item)->Caption()});
  }
  EXPECT_FALSE(f.MetronomeBtn->Down()) << "the right click does not switch the metronome";
}

TEST_F(TransportMenus, PrecountWaitForInputAndStopMenusShowAndSetTheirOptions) {
  TTarlomixMainForm& f = *MainForm;
  PrecountBars = 1;
  // The caption is the old setting and the next line reads the new one: "1 bar" is shown while the
  // choice makes it 2.
  EXPECT_EQ(ChooseFromMenu(f.PrecountBtn, f.MenuItem3), TChecked{"1 bar"});
  EXPECT_EQ(PrecountBars, 2);
  EXPECT_EQ(ChooseFromMenu(f.PrecountBtn, f.MenuItem1), TChecked{"2 bars"});
  EXPECT_EQ(PrecountBars, 1);
  EXPECT_FALSE(f.PrecountBtn->Down()) << "the right click does not switch the precount";

  StartOnInputOnlyRecording = false;
  EXPECT_EQ(ChooseFromMenu(f.StartOnInputBtn, f.OnlyRecMenu), TChecked{});
  EXPECT_TRUE(StartOnInputOnlyRecording);
  EXPECT_EQ(ChooseFromMenu(f.StartOnInputBtn, f.OnlyRecMenu), TChecked{"Only when recording"});
  EXPECT_FALSE(StartOnInputOnlyRecording);

  // "Remember seek time": on, a start remembers where it began; switching it off forgets it.
  RememberSeekTime = false;
  EXPECT_EQ(ChooseFromMenu(f.StopBtn, f.RemSeekTimeMenu), TChecked{});
  EXPECT_TRUE(RememberSeekTime);
  // The position is set while the option is on, so the marker has 96 to lose when the option is
  // switched off.
  SetSongPosition(0, 96);
  EXPECT_EQ(SeekMarker, 96);
  EXPECT_EQ(ChooseFromMenu(f.StopBtn, f.RemSeekTimeMenu), TChecked{"Remember seek time"});
  EXPECT_FALSE(RememberSeekTime);
  EXPECT_EQ(SeekMarker, -1);
  EXPECT_EQ(PlayState, 0) << "the right click on stop stops nothing";
}

}  // namespace
}  // namespace kw
