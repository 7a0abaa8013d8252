// The standalone program's own loop (the one its launcher runs) on a real display, driven as a
// user drives it with xdotool: the pointer over the record button hovers it in pixels and
// puts its hint in the hint bar, wheel notches over the work area and every tool bar leave the
// program running, Ctrl+F5 reaches the tapper, and the questions and errors come as windows
// the user answers: the save question of a close, the replace question of Save as over a
// file ("No" keeps the file), the error of an unwritable target; a termination request asks
// nothing (the changed song goes to a backup file) and ends an open Save as and the program.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineState.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WPControl.h"
#include "core/UserQuestions.h"
#include "gui/controls/MsgFormWindow.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "song/ProjectSettings.h"
#include "song/SongReset.h"
#include "support/TempDir.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/ProgramLoopX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw {
namespace {

class X11ProgramLoop : public test::TX11ProgramLoopFixture {};

TEST_F(X11ProgramLoop, HoverHintsWheelAndKeysReachTheProgramAndTheCloseAsksAsAWindow) {
  StartProgram();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  const TPoint recAt = f.RecBtn->ClientToScreen({0, 0});
  const TRect rec{recAt.X, recAt.Y, recAt.X + f.RecBtn->Width(), recAt.Y + f.RecBtn->Height()};
  const TPoint work = CentreOf(f.WorkPanel);
  std::vector<uint32_t> plain, hovered;
  std::string hint, question;
  bool tapperShown = false, recHovered = false;
  const bool ended = RunProgram({
      [&] {
        MoveTo(work);
        return true;
      },
      [&] {
        if (Application->MouseControl() == f.RecBtn) return false;
        plain = RootShot("loop-rec-plain").Crop(rec);
        MoveTo(CentreOf(f.RecBtn));
        return true;
      },
      [&] {
        if (Application->MouseControl() != f.RecBtn || f.HintText() != GetLongHint(f.RecBtn->Hint())) return false;
        hint = f.HintText();
        recHovered = f.RecBtn->Hovered();
        hovered = RootShot("loop-rec-hovered").Crop(rec);
        return true;
      },
      [&] {
        // A notch each way over the empty work area and the middle of every tool bar shown.
        std::vector<TPoint> places{work};
        for (TQuickToolBar* bar : f.ToolBars)
          if (bar && bar->Visible() && bar->Showing()) places.push_back(CentreOf(bar));
        for (const TPoint& p : places)
          Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "4", "click", "5"});
        return true;
      },
      [&] {
        ClickOn(f.WorkPanel);
        Key("ctrl+F5");
        return true;
      },
      [&] {
        if (!TapTempoForm || !TapTempoForm->Visible()) return false;
        tapperShown = true;
        Key("ctrl+F5");
        return true;
      },
      [&] {
        if (TapTempoForm && TapTempoForm->Visible()) return false;
        // The user changed the song and closes the window as a window manager asks.
        SetProjectModified(true);
        return SendCloseRequest(MainWindowId());
      },
      [&] {
        if (!BoxOnScreen("Confirm")) return false;
        question = Box()->MsgMemo->Text();
        ClickOn(Box()->Buttons.at(1));  // "&No"
        return true;
      },
  });
  EXPECT_TRUE(ended) << "the close ended the program's loop";
  EXPECT_FALSE(hint.empty());
  EXPECT_TRUE(recHovered);
  ASSERT_EQ(plain.size(), hovered.size());
  EXPECT_NE(plain, hovered) << "the hover shows on the button";
  EXPECT_TRUE(tapperShown) << "Ctrl+F5 opened the tapper";
  EXPECT_NE(question.find("Save changes to"), std::string::npos) << question;
  EXPECT_EQ(ProjectModifiedState(), 0) << "the changes were given up";
  ASSERT_NE(MainForm, nullptr) << "the shutdown follows the loop";
}

TEST_F(X11ProgramLoop, SaveAsOverAFileAsksAndNoKeepsItAnUnwritableTargetShowsTheError) {
  StartProgram();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  test::TTempDir dir;
  const std::string kept = dir.Path() + "/kept.kwp";
  {
    std::ofstream out(kept, std::ios::binary);
    out << "the user's own bytes";
  }
  // Nobody, root neither, creates a file in the kernel's folder.
  const std::string unwritable = "/sys/kwtest-unwritable.kwp";
  std::string replace, error;
  const bool ended = RunProgram({
      [&] {
        f.SetProjectFileName(kept, kept);
        f.SaveAsMenuClick();  // its dialog runs the next steps
        return true;
      },
      [&] {
        if (!FileDialogForm()) return false;
        Key("Return");
        return true;
      },
      [&] {
        if (!BoxOnScreen("Save as")) return false;
        replace = Box()->MsgMemo->Text();
        ClickOn(Box()->Buttons.at(1));  // "&No"
        return true;
      },
      [&] {
        if (!FileDialogForm()) return false;
        Key("Escape");
        return true;
      },
      [&] {
        if (Screen->ActiveCustomForm() != &f) return false;
        f.SetProjectFileName(unwritable, unwritable);
        f.SaveAsMenuClick();
        return true;
      },
      [&] {
        if (!FileDialogForm()) return false;
        Key("Return");
        return true;
      },
      [&] {
        if (!BoxOnScreen("Error")) return false;
        error = Box()->MsgMemo->Text();
        Key("Return");
        return true;
      },
      [&] {
        if (Screen->ActiveCustomForm() != &f) return false;
        Application->Terminate();
        return true;
      },
  });
  EXPECT_TRUE(ended);
  EXPECT_NE(replace.find("already exists."), std::string::npos) << replace;
  EXPECT_EQ(Bytes(kept), "the user's own bytes") << "the answer No keeps the file";
  EXPECT_NE(error.find("Could not save to the file"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

// A termination request (what the signal watcher posts for SIGINT, SIGTERM and SIGHUP) may come
// with no one at the screen to answer: it asks nothing, and the changed song is kept in a new
// file of the backup folder before the program ends.
TEST_F(X11ProgramLoop, ATerminationRequestAsksNothingAndKeepsTheChangedSongInABackup) {
  StartProgram();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  const auto kept = [] {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(BackupFolder(), ec))
      if (e.path().filename().string().find(" (unsaved at ") != std::string::npos) files.push_back(e.path().string());
    return files;
  };
  ASSERT_TRUE(kept().empty());
  const bool ended = RunProgram({
      [&] {
        SetProjectModified(true);
        return PostMessage(f.Handle(), WM_CLOSE, kCloseByTermination, 0);
      },
  });
  EXPECT_TRUE(ended) << "the program waited for an answer";
  EXPECT_TRUE(f.EndRequested);
  const std::vector<std::string> files = kept();
  ASSERT_EQ(files.size(), 1u) << "the changed song was not kept";
  EXPECT_EQ(Bytes(files[0]).substr(0, 4), "Kwhd") << files[0];
}

// The close asks to save the changed song; the user says Yes and Save as opens; a termination
// request then ends the dialog and the program.
TEST_F(X11ProgramLoop, ATerminationRequestWithSaveAsOpenEndsTheProgram) {
  StartProgram();
  ASSERT_NE(MainForm, nullptr);
  TTarlomixMainForm& f = *MainForm;
  bool dialogSeen = false;
  const bool ended = RunProgram({
      [&] {
        SetProjectModified(true);
        return PostMessage(f.Handle(), WM_CLOSE, 0, 0);
      },
      [&] {
        if (!BoxOnScreen("Confirm")) return false;
        ClickOn(Box()->Buttons.at(0));  // "&Yes": the untitled song asks where to go
        return true;
      },
      [&] {
        if (!FileDialogForm() || WindowsNamed("^Save as$", true).empty()) return false;
        dialogSeen = true;
        return PostMessage(f.Handle(), WM_CLOSE, kCloseByTermination, 0);
      },
  });
  EXPECT_TRUE(ended) << "the loop ended";
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(FileDialogForm(), nullptr);
  EXPECT_TRUE(f.EndRequested);
}

}  // namespace
}  // namespace kw
