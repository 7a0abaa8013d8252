// The standalone program's own loop on a real display, with steps the loop runs between its
// messages as a user's input comes: the X11 tests of questions, errors and commands that run
// modal windows.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/UserQuestions.h"
#include "gui/controls/MsgFormWindow.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/OpenDialog.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "platform/WinPaint.h"
#include "ui/main/TarlomixMainForm.h"
#include "x11/MainWindowX11Fixture.h"
#include "x11/X11TestFixture.h"

namespace kw::test {

// Steps run by the program's loop (inside the modal windows it opens too), one at a time
// between its messages: the loop of a busy program is seldom idle, so a step runs after a
// message as well as when the loop is idle. A step answering false runs again; a step may open
// a modal window, and the steps after it then run inside that window's loop. Past the
// deadline the program is ended.
class TLoopSteps {
 public:
  void Start(std::vector<std::function<bool()>> steps, int seconds = 90) {
    Steps = std::move(steps);
    Next = 0;
    Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Application->OnIdle = MakeEvent<&TLoopSteps::Idle>(this);
    Application->OnMessage = MakeEvent<&TLoopSteps::Message>(this);
  }
  void Stop() {
    if (!Application) return;
    Application->OnIdle = {};
    Application->OnMessage = {};
  }
  size_t Done() const { return Next; }
  size_t Count() const { return Steps.size(); }
  bool TimedOut = false;

 private:
  std::vector<std::function<bool()>> Steps;
  size_t Next = 0;
  std::chrono::steady_clock::time_point Deadline, Last;
  void Idle(TObject*, bool& done) {
    // The loop never waits: the deadline is looked at while nothing happens.
    done = false;
    Step();
  }
  void Message(TMsg&, bool&) { Step(); }
  void Step() {
    const auto now = std::chrono::steady_clock::now();
    if (now > Deadline) {
      if (!TimedOut) Application->Terminate();
      TimedOut = true;
      return;
    }
    // Each step once what the last one did has reached the screen.
    if (now - Last < std::chrono::milliseconds(150) || Next >= Steps.size()) return;
    FlushWinBackend();
    const size_t at = Next++;
    if (!Steps[at]()) Next = at;
    Last = std::chrono::steady_clock::now();
  }
};

class TX11ProgramLoopFixture : public TX11MainWindowFixture {
 protected:
  // The start, then the questions and the message boxes as the program's windows on the
  // display (the start's own error box, this machine has no sound device, stays on stderr).
  void StartProgram() {
    StartMainWindow();
    PreviousQuestions = SetUserQuestions(&ControlQuestions());
    InstallMsgFormWindows(true);
  }
  void TearDown() override {
    Steps.Stop();
    TX11MainWindowFixture::TearDown();
    InstallMsgFormWindows(false);
    SetUserQuestions(PreviousQuestions);
    if (Application) Application->ClearTerminated();
  }
  TUserQuestions* PreviousQuestions = nullptr;
  // The program's loop with the steps; false when it had to be ended at the deadline.
  bool RunProgram(std::vector<std::function<bool()>> steps) {
    Steps.Start(std::move(steps));
    RunStandaloneLoop();
    Steps.Stop();
    EXPECT_EQ(Steps.Done(), Steps.Count()) << "every step ran";
    return !Steps.TimedOut;
  }
  static void MoveTo(const TPoint& p) { Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y)}); }
  static TPoint CentreOf(TControl* c) { return c->ClientToScreen({c->Width() / 2, c->Height() / 2}); }
  static void ClickOn(TControl* c) {
    const TPoint p = CentreOf(c);
    Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
  }
  static void Key(const std::string& key) { Tool({"xdotool", "key", "--clearmodifiers", key}); }
  // The message box in front, when one is.
  static TMsgFormWindow* Box() { return dynamic_cast<TMsgFormWindow*>(Screen->ActiveCustomForm()); }
  static TFileDialogForm* FileDialogForm() { return dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm()); }
  // A box shown on the display: mapped, with its caption as the X window's name.
  static bool BoxOnScreen(const std::string& caption) {
    TMsgFormWindow* b = Box();
    return b && b->Caption() == caption && !WindowsNamed("^" + caption + "$", true).empty();
  }
  static std::string MainWindowId() {
    // The title starts with the project's name once one is open.
    const std::vector<std::string> mains = WindowsNamed("Veldane 12$", true);
    return mains.empty() ? std::string() : mains[0];
  }
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TLoopSteps Steps;
};

}  // namespace kw::test
