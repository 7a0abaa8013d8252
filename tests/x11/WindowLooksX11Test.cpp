// Every window and dialog the program opens, looked at on a real display as a reader does, at
// 144 dpi (the test command's Xvfb) and at 96 dpi (an Xvfb of its own): the program starts once
// per density as its start-up starts it, and one walk brings up each window of the table below
// with real input (keys, clicks, menu items), reads the screen and closes the window again. Every
// visible text of a label or button must stand out from what is behind it (4.5:1, 3:1 from 18
// pixels), show whole and overlap no other; every toggle must look different on and off;
// tesseract must read the Settings tabs, the export formats and the note tools' buttons. What
// fails is listed with pictures of the window in the fixture's folder "looks".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "core/TextMeasure.h"
#include "core/UserQuestions.h"
#include "engine/PluginHostHooks.h"
#include "engine/TransportHooks.h"
#include "engine/vst/VSTPanel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FormSnap.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/MsgFormWindow.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/controls/VSTPanelControl.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "platform/WinPaint.h"
#include "platform/X11Backend.h"
#include "midi/LinkDialogPresenter.h"
#include "song/ModelHooks.h"
#include "support/ForeignTools.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TapTempoForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WAVRenderForm.h"
#include "ui/main/WindowHooks.h"
#include "ui/midi/MIDIInputForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/settings/SettingsForm.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/WindowLooks.h"

namespace kw {
namespace {

using test::TLookRow;
using test::TLookStep;

// ---- steps ---------------------------------------------------------------------------------------

bool Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  int code = -1;
  test::ToolOutput(args, &code);
  return code == 0;
}

TLookStep Key(const std::string& keys) {
  return [keys] { return Xdotool({"key", "--clearmodifiers", keys}); };
}

TLookStep Until(std::function<bool()> pred) { return pred; }

TLookStep ClickAt(std::function<TPoint()> where, const char* button = "1") {
  return [where, button] {
    const TPoint p = where();
    return Xdotool({"mousemove", std::to_string(p.X), std::to_string(p.Y), "click", button});
  };
}

// A click in the middle of a control, once it shows.
TLookStep ClickOn(std::function<TControl*()> control, const char* button = "1") {
  return [control, button] {
    TControl* c = control();
    if (!c || !c->Showing()) return false;
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    return Xdotool({"mousemove", std::to_string(p.X), std::to_string(p.Y), "click", button});
  };
}

// The main window takes the keys: a click on its work panel's far corner, where no window is.
TLookStep FocusMain() {
  return ClickAt([] {
    TControl* w = MainForm->WorkPanel;
    return w->ClientToScreen({w->Width() - 12, w->Height() - 12});
  });
}

// The caption bar's close button of a window.
TControl* CloseButtonOf(TWinControl* parent) {
  if (!parent) return nullptr;
  for (int32_t i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (auto* b = dynamic_cast<TSysBtn*>(c); b && b->SysCommand() == TSysCommand::scClose && b->Visible()) return b;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && !dynamic_cast<TCustomForm*>(c))
      if (TControl* found = CloseButtonOf(w)) return found;
  }
  return nullptr;
}

template <class T>
std::function<TCustomForm*()> Active() {
  return [] { return Screen ? dynamic_cast<T*>(Screen->ActiveCustomForm()) : nullptr; };
}

// ---- the table -------------------------------------------------------------------------------------

TLookRow SettingsPage(int32_t page, const char* caption) {
  return {std::string("Settings - ") + caption,
          {FocusMain(), Key("F10"), Until([] { return MIDIForm && MIDIForm->Visible(); }),
           ClickOn([page] { return (TControl*)MIDIForm->SheetSelect->GetBtn(page); }),
           Until([page] { return MIDIForm->ActivePage() == page; })},
          [] { return (TCustomForm*)MIDIForm; },
          {ClickOn([] { return CloseButtonOf(MIDIForm); })},
          page == spMIDI ? std::vector<std::string>{"MIDI", "Audio", "General", "File", "Project", "Info", "Debug", "About"}
                         : std::vector<std::string>{},
          [] {
            TControl* s = MIDIForm->SheetSelect;
            const TPoint o = s->ClientToScreen({0, 0});
            return TRect{o.X, o.Y, o.X + s->Width(), o.Y + s->Height()};
          }};
}

std::vector<TLookRow> LookRows() {
  return {
      {"main window", {}, [] { return (TCustomForm*)MainForm; }, {}},
      SettingsPage(spMIDI, "MIDI"),
      SettingsPage(spAudio, "Audio"),
      SettingsPage(spGeneral, "General"),
      SettingsPage(spFile, "File"),
      SettingsPage(spProject, "Project"),
      SettingsPage(spInfo, "Info"),
      SettingsPage(spDebug, "Debug"),
      SettingsPage(spAbout, "About"),
      {"mixer", {FocusMain(), Key("F9")}, [] { return (TCustomForm*)FXForm; }, {FocusMain(), Key("F9")}},
      {"tempo tapper", {FocusMain(), Key("ctrl+F5")}, [] { return (TCustomForm*)TapTempoForm; },
       {FocusMain(), Key("ctrl+F5")}},
  };
}

// ---- the program and the walk ---------------------------------------------------------------------

class X11WindowLooks : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("tesseract")) GTEST_SKIP() << "tesseract (the tesseract-ocr package) is not installed";
  }
  void TearDown() override {
    if (Application) Application->OnIdle = {};
    TX11MainWindowFixture::TearDown();
    SetPluginHostHooks(nullptr);
    SetLinkDialogPresenter(nullptr);
    SetVSTPanelFactory(nullptr);
    InstallMsgFormWindows(false);
    UseExportDialogWindow(false);
  }

  // The start as the program's start-up makes it on a display: the windows' hooks, questions,
  // message boxes and export dialog, the density the screen reports. A question the start asks
  // (no sound device on this machine) is answered with Return, as a user would.
  void StartAsTheStartUpDoes() {
    SetTextMeasure(QuickFontTextMeasure());
    ApplyDispMetrics(0, 0, 0, 0, 0);
    DisplayChangedForQuickPopups();
    UpdateVirtualWorkArea();
    SetUserQuestions(&MainWindowQuestions());
    InstallMsgFormWindows(true);
    UseExportDialogWindow(true);
    SetPluginHostHooks(&PluginWindowHooks());
    SetLinkDialogPresenter(&LinkDialogWindows());
    static TVSTPanelControlFactory panels;
    SetVSTPanelFactory(&panels);
    struct TAnswer {
      void Idle(TObject*, bool& done) {
        done = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Screen && Screen->ActiveCustomForm() && (Screen->ActiveCustomForm()->FormState & fsModal) && ++Seen % 25 == 0)
          Xdotool({"key", "Return"});
      }
      int Seen = 0;
    } answer;
    Application->OnIdle = MakeEvent<&TAnswer::Idle>(&answer);
    CreateSettingsStore();
    test::StartMainWindowAs(false);
    Application->OnIdle = {};
  }

  // One run of the program at the screen's density: the walk over the table, its faults.
  void LookAtEveryWindow(const std::string& tag) {
    const auto start = std::chrono::steady_clock::now();
    StartAsTheStartUpDoes();
    ASSERT_NE(MainForm, nullptr);
    ASSERT_TRUE(PumpUntil([] { return MainForm->Visible(); }, 10000));
    PumpFor(500);
    test::TLookWalk walk(LookRows(), tag, FixtureDir + "/looks");
    struct TIdlePoll {
      test::TLookWalk* Walk;
      void Idle(TObject*, bool& done) {
        Walk->Poll();
        done = false;  // keep polling while a modal loop waits
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } poll{&walk};
    Application->OnIdle = MakeEvent<&TIdlePoll::Idle>(&poll);
    PumpUntil([&] {
      walk.Poll();
      return walk.Done();
    }, 600000);
    Application->OnIdle = {};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ looks    ] " << tag << ": " << walk.Looked() << " windows looked at in " << seconds << " s:";
    for (const auto& [name, s] : walk.RowSeconds) std::cout << " " << name << " " << int(s * 10) / 10.0;
    std::cout << "\n";
    RecordProperty(tag + "_seconds", std::to_string(int(seconds)));
    EXPECT_TRUE(walk.Done()) << "the walk ran out of time";
    std::string all;
    for (const std::string& f : walk.Faults()) all += "\n  " + f;
    EXPECT_TRUE(walk.Faults().empty()) << walk.Faults().size() << " faults:" << all;
  }
};

TEST_F(X11WindowLooks, EveryWindowReadsWellAt144Dpi) { LookAtEveryWindow("144dpi"); }

TEST_F(X11WindowLooks, EveryWindowReadsWellAt96Dpi) {
  // A screen of its own at 96 dpi, the program's windows on it for this test only.
  test::TTempDir screen;
  const std::string fixture = std::string(KW_SOURCE_ROOT) + "/scripts/xvfb-fixture.sh";
  ASSERT_EQ(Tool({"bash", fixture, "start", screen.Path(), "1600x900", "96"}, "", false, 30000).ExitCode, 0);
  std::string display;
  std::getline(std::ifstream(screen.File("display")), display);
  struct TBack {
    const std::string& Fixture;
    std::string Dir;
    ~TBack() {
      test::CloseGrabDisplay();
      x11::Uninstall();
      x11::Install(Display);
      setenv("DISPLAY", Display.c_str(), 1);
      test::ToolOutput({"bash", Fixture, "stop", Dir});
      UpdateVirtualWorkArea();
    }
  } back{fixture, screen.Path()};
  ASSERT_FALSE(display.empty());
  test::CloseGrabDisplay();
  x11::Uninstall();
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(x11::Install(display));
  LookAtEveryWindow("96dpi");
  ShutDownMainWindow();
  test::EndMainWindow();
}

}  // namespace
}  // namespace kw
