// Forms on the headless backend: painting (a windowless control drawing through its canvas's
// bitmap keeps off a windowed child above it), mouse and keys reaching controls, capture,
// modal showing, closing, Release, focus and tab order, hints, mouse enter and leave, windows
// remade from new parameters, procedures put in front, placement, and the application's
// message hooks and idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/EngineState.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/GraphicControl.h"
#include "gui/vcl/HintWindow.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinPaint.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

// Probes and handlers append here in the order events arrive, so a test can compare whole
// sequences. SetUp empties it, and tests that count lines clear it again just before the input
// they examine.
std::vector<std::string> gLog;

// A windowless control that logs its mouse events; its hit test answers what the test says.
class TProbe : public TGraphicControl {
 public:
  TProbe(TComponent* owner, std::string name, TColor colour) : TGraphicControl(owner), Colour(colour) {
    SetName(std::move(name));
  }
  // HTCLIENT makes the probe take the mouse; HTNOWHERE makes the search go on to the control
  // beneath it.
  int32_t HitCode = HTCLIENT;
  TColor Colour;
  // The hit test is answered without calling the base, so HitCode stands as the test set it. Other
  // messages must go on to the base, or the mouse and paint overrides below would not be reached.
  void Dispatch(TMessage& m) override {
    if (m.Msg == CM_HITTEST) {
      m.Result = HitCode;
      return;
    }
    TGraphicControl::Dispatch(m);
  }

 protected:
  // Coordinates are relative to the control, not the form: with the form at screen (100, 100) and
  // the probe at client (50, 50), a click at screen (160, 160) is logged as "10,10".
  void MouseDown(TMouseButton, TShiftState, int32_t x, int32_t y) override {
    gLog.push_back(Name() + " down " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseUp(TMouseButton, TShiftState, int32_t x, int32_t y) override {
    gLog.push_back(Name() + " up " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseMove(TShiftState, int32_t x, int32_t y) override {
    gLog.push_back(Name() + " move " + std::to_string(x) + "," + std::to_string(y));
  }
  void DoMouseEnter() override { gLog.push_back(Name() + " enter"); }
  void DoMouseLeave() override { gLog.push_back(Name() + " leave"); }
  void Paint() override {
    Canvas().Brush().SetColor(Colour);
    Canvas().FillRect(ClientRect());
  }
};

// A control that can hold the focus and logs the keys and focus changes it receives. It leaves the
// key as it found it, so what a log lacks was taken before it got here.
class TKeyProbe : public TCustomControl {
 public:
  TKeyProbe(TComponent* owner, std::string name) : TCustomControl(owner) {
    SetName(std::move(name));
    // Without the tab stop, pressing Tab would not move the focus from one of these to the next.
    SetTabStop(true);
  }

 protected:
  // The key code is logged as a decimal number, so 'Q' appears as "key 81". KeyPress below logs
  // the character itself, narrowed to one byte, which suits ASCII only.
  void KeyDown(uint16_t& key, TShiftState) override { gLog.push_back(Name() + " key " + std::to_string(key)); }
  void KeyPress(char32_t& key) override { gLog.push_back(Name() + " char " + std::string(1, char(key))); }
  void DoEnter() override { gLog.push_back(Name() + " enter"); }
  void DoExit() override { gLog.push_back(Name() + " exit"); }
};

// A windowed control whose creation parameters the test changes.
class TStyled : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Setting this has no effect on a window that exists already; it is read when CreateParams next
  // runs, which RecreateWnd brings about.
  uint32_t ExtraExStyle = 0;
  int32_t Creations = 0;

 protected:
  // The base fills in the parameters first and the extra bits are then added with OR, so its own
  // styles are kept.
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    params.ExStyle |= ExtraExStyle;
  }
  // Counts windows made rather than objects: 1 after the first showing, 2 after one RecreateWnd.
  void CreateWnd() override {
    ++Creations;
    TCustomControl::CreateWnd();
  }
};

// A windowed child that fills itself with one colour.
class TSolidChild : public TCustomControl {
 public:
  TSolidChild(TComponent* owner, TColor colour) : TCustomControl(owner), Colour(colour) {}
  TColor Colour;

 protected:
  void Paint() override {
    Canvas().Brush().SetColor(Colour);
    Canvas().FillRect(ClientRect());
  }
};

// A windowless control that draws a disc straight into its canvas's bitmap.
class TDiscControl : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  int32_t Paints = 0;

 protected:
  // Writes to the bitmap directly instead of through the canvas's drawing calls, in the control's
  // own coordinates: at 80 x 80 the centre is (40, 40) and the radius 40. Paints rises even when
  // there is no bitmap to draw on.
  void Paint() override {
    ++Paints;
    if (TDIB* t = Canvas().Target())
      t->FillDiscAA(0xFF0000FFu, float(Width()) / 2, float(Height()) / 2, 0, float(Width()) / 2, 1.0f);
  }
};

// Gives each test a hidden, borderless red form of 300 x 200 at screen (100, 100), covering pixels
// 100 to 399 across and 100 to 299 down. Tests add their controls first and show the form
// afterwards.
class Forms : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    gLog.clear();
    Form = new TForm(nullptr);
    // With no border the client area starts at the window's corner, so client (x, y) is screen (x
    // + 100, y + 100). The pixel and click positions in the tests depend on this.
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(100, 100, 300, 200);
    Form->SetColor(clRed);
  }
  // The form goes first, taking the controls it owns with it; then messages still queued are
  // handled before the base fixture is torn down.
  void TearDown() override {
    delete Form;
    Application->ProcessMessages();
    TWinFixture::TearDown();
  }
  // The form is both owner, which frees the probe, and parent, which displays it. Probes made
  // later lie above those made earlier, so the order of calls sets who is on top.
  TProbe* Probe(const std::string& name, const TRect& r, TColor colour) {
    auto* p = new TProbe(Form, name, colour);
    p->SetBoundsRect(r);
    p->SetParent(Form);
    return p;
  }
  // Painting and activation arrive as messages, so pixels, focus and the log are worth reading
  // only once the queue has been worked through.
  void ShowAndPaint() {
    Form->Show();
    Application->ProcessMessages();
  }
  TForm* Form = nullptr;
};

TEST_F(Forms, AFormPaintsItsColourAndItsWindowlessChildren) {
  Probe("blue", {50, 50, 70, 60}, clBlue);
  ShowAndPaint();
  EXPECT_EQ(headless::ScreenPixel(100, 100), 0xFFFF0000u) << "red client, blue in the low byte";
  // The last pixel inside the form: 100 + 300 - 1 = 399 and 100 + 200 - 1 = 299.
  EXPECT_EQ(headless::ScreenPixel(399, 299), 0xFFFF0000u);
  EXPECT_NE(headless::ScreenPixel(99, 99), 0xFFFF0000u);
  EXPECT_EQ(headless::ScreenPixel(150, 150), 0xFF0000FFu) << "the child at client (50, 50)";
  EXPECT_EQ(headless::ScreenPixel(169, 159), 0xFF0000FFu);
  // Right and bottom edges are exclusive: the child's rectangle ends at client (70, 60), so (69,
  // 59) is its last pixel and (70, 60) shows the form again.
  EXPECT_EQ(headless::ScreenPixel(170, 160), 0xFFFF0000u);
}

// On screen the child covers 160 to 199 both ways, and the disc, centred on (180, 180) with radius
// 40, reaches past it on each side. The disc is added second, yet the child has its own window and
// must stay above it.
TEST_F(Forms, AWindowlessDiscLeavesTheWindowedChildAboveItAndKeepsItsPlaceOnRepaint) {
  auto* child = new TSolidChild(Form, clLime);
  child->SetBounds(60, 60, 40, 40);
  child->SetParent(Form);
  auto* disc = new TDiscControl(Form);
  disc->SetBounds(40, 40, 80, 80);  // the disc covers the whole child
  disc->SetParent(Form);
  ShowAndPaint();
  ASSERT_EQ(headless::ScreenPixel(180, 180), 0xFF00FF00u) << "the child, client (80, 80)";

  // Only the windowless control repaints: the child is not invalidated, so whatever the
  // disc wrote over it would stay.
  for (int i = 0; i < 2; ++i) {
    // Update paints the invalid area at once, without waiting for the loop; ProcessMessages then
    // handles what is left. Two rounds also show that the disc does not shift when it is painted
    // again.
    disc->Invalidate();
    Form->Update();
    Application->ProcessMessages();
  }
  // One painting from the first showing and two from the loop; further ones are allowed, so this
  // is a lower bound.
  EXPECT_GE(disc->Paints, 3);
  // The child's corners are tested too: (160, 160) is about 28 pixels from the disc's centre, well
  // within its radius of 40, so the disc would have coloured it had it not been kept off.
  for (const TPoint p : {TPoint{160, 160}, TPoint{180, 180}, TPoint{199, 199}, TPoint{160, 199}})
    EXPECT_EQ(headless::ScreenPixel(p.X, p.Y), 0xFF00FF00u) << "child pixel " << p.X << "," << p.Y;
  // Around the child the disc is drawn, at the control's place.
  EXPECT_EQ(headless::ScreenPixel(180, 150), 0xFF0000FFu);
  EXPECT_EQ(headless::ScreenPixel(150, 180), 0xFF0000FFu);
  EXPECT_EQ(headless::ScreenPixel(210, 180), 0xFF0000FFu);
  // This point is 39 pixels from the centre both across and down, about 55 in a straight line, so
  // it lies within the control but beyond the radius of 40.
  EXPECT_EQ(headless::ScreenPixel(141, 141), 0xFFFF0000u) << "outside the disc's circle";
  EXPECT_EQ(headless::ScreenPixel(230, 180), 0xFFFF0000u) << "right of the control";
}

// Both probes cover the points clicked. One click gives different numbers in each: screen (160,
// 160) is (10, 10) in "high" and (20, 20) in "low", so the log line shows who got it and that the
// offset is right.
TEST_F(Forms, TheMouseReachesTheTopmostWindowlessChildAndNowherePassesBelow) {
  Probe("low", {40, 40, 100, 100}, clBlue);
  TProbe* high = Probe("high", {50, 50, 80, 80}, clGreen);
  ShowAndPaint();
  gLog.clear();
  headless::Click(160, 160);
  Application->ProcessMessages();
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "high down 10,10"), gLog.end());
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "low down 20,20"), 0);

  // "high" remains visible and on top; only its answer to the hit test changes, and the search
  // then reaches "low".
  high->HitCode = HTNOWHERE;
  gLog.clear();
  headless::Click(161, 161);
  Application->ProcessMessages();
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "low down 21,21"), gLog.end()) << "nowhere lets it through";
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "high down 11,11"), 0);
}

// A windowless control has no window to capture the mouse with, so the capture is kept per
// control: after the press on "p", moves and the release go to "p" wherever the pointer is.
TEST_F(Forms, AWindowlessControlHoldsTheCaptureOutsideItself) {
  TProbe* p = Probe("p", {10, 10, 30, 30}, clBlue);
  Probe("other", {100, 100, 150, 150}, clGreen);
  ShowAndPaint();
  // Screen (115, 115) is client (15, 15), inside "p". The button goes down there and stays down,
  // which is what starts the capture.
  headless::MouseMove(115, 115);
  headless::MouseButton(0, true);
  Application->ProcessMessages();
  EXPECT_EQ(GetCaptureControl(), p);
  EXPECT_TRUE(p->MouseCapture());
  gLog.clear();
  headless::MouseMove(220, 220);  // over "other"
  headless::MouseButton(0, false);
  Application->ProcessMessages();
  // Positions outside the control are still given relative to it: 220 - 100 - 10 = 110, though "p"
  // is only 20 pixels wide.
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "p move 110,110"), gLog.end());
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "p up 110,110"), gLog.end());
  EXPECT_EQ(GetCaptureControl(), nullptr) << "released on the button's release";
}

// Crossing from one control to another must report the leave before the enter. The queue is
// emptied after each move, so each crossing is handled before the next begins.
TEST_F(Forms, MouseEnterAndLeaveFollowThePointer) {
  Probe("a", {10, 10, 30, 30}, clBlue);
  Probe("b", {40, 10, 60, 30}, clBlue);
  ShowAndPaint();
  gLog.clear();
  headless::MouseMove(115, 115);
  Application->ProcessMessages();
  headless::MouseMove(145, 115);
  Application->ProcessMessages();
  // Client (100, 150) holds no probe, so "b" is left and nothing else is entered.
  headless::MouseMove(200, 250);
  Application->ProcessMessages();
  // Move lines are dropped, since only the order of enters and leaves is under test.
  std::vector<std::string> edges;
  for (const auto& s : gLog)
    if (s.find("enter") != std::string::npos || s.find("leave") != std::string::npos) edges.push_back(s);
  EXPECT_EQ(edges, (std::vector<std::string>{"a enter", "a leave", "b enter", "b leave"}));
}

// ShowModal does not return until ModalResult is set, so the input has to be scripted beforehand
// and is played from inside its loop.
TEST_F(Forms, ShowModalAnswersTheResultAScriptedClickSet) {
  TProbe* ok = Probe("ok", {10, 10, 60, 40}, clBlue);
  // The event holds a pointer to this object, so it must outlive the ShowModal call. A ModalResult
  // other than zero is what ends the modal loop.
  struct TClick {
    TForm* Form;
    void Ok(TObject*) { Form->ModalResult = mrOk; }
  } click{Form};
  ok->OnClick = MakeEvent<&TClick::Ok>(&click);
  Form->SetFormStyle(TFormStyle::fsStayOnTop);
  int32_t levelInside = 0;
  // Scripts run in the order given: the level is read while the form is still modal, and only then
  // does the click at client (20, 20) on "ok" end it.
  headless::Script([&] { levelInside = ModalLevel.load(); });
  headless::Script([] { headless::Click(120, 120); });
  EXPECT_EQ(Form->ShowModal(), mrOk);
  EXPECT_EQ(levelInside, 1);
  EXPECT_EQ(ModalLevel.load(), 0);
  EXPECT_EQ(Form->FormStyle(), TFormStyle::fsNormal) << "stay-on-top made normal before showing modally";
  EXPECT_FALSE(Form->Visible());
  // A form that is already visible cannot be shown modally; the call throws instead of entering a
  // loop that nothing here would end.
  EXPECT_THROW(([&] {
                 Form->Show();
                 Form->ShowModal();
               }()),
               EInvalidOperation);
}

// Three ways to end up are tried in turn: refused by the query, allowed but answered with caNone,
// and allowed with caHide. Only the last one hides the form.
TEST_F(Forms, ClosingAsksTheQueryAndDoesTheAction) {
  struct TCloser {
    bool Allow = false;
    TCloseAction Action = TCloseAction::caHide;
    int32_t Asked = 0;
    void Query(TObject*, bool& canClose) {
      ++Asked;
      canClose = Allow;
    }
    void Close(TObject*, TCloseAction& action) { action = Action; }
  } closer;
  Form->OnCloseQuery = MakeEvent<&TCloser::Query>(&closer);
  Form->OnClose = MakeEvent<&TCloser::Close>(&closer);
  ShowAndPaint();
  // The first attempt comes as a posted WM_CLOSE and the later ones as direct calls to Close; both
  // ask the same query.
  PostMessage(Form->Handle(), WM_CLOSE, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(closer.Asked, 1);
  EXPECT_TRUE(Form->Visible()) << "the query said no";
  closer.Allow = true;
  // The query now agrees, so it is the action alone that keeps the form open.
  closer.Action = TCloseAction::caNone;
  Form->Close();
  EXPECT_TRUE(Form->Visible());
  closer.Action = TCloseAction::caHide;
  Form->Close();
  EXPECT_FALSE(Form->Visible());
  // caHide hides the window without destroying it, so the handle can still be asked.
  EXPECT_FALSE(IsWindowVisible(Form->Handle()));
}

TEST_F(Forms, AfterReleaseNothingReachesTheForm) {
  struct TWatch {
    int32_t Paints = 0, Clicks = 0;
    void Paint(TObject*) { ++Paints; }
    void Click(TObject*) { ++Clicks; }
  } watch;
  // A form separate from the fixture's: Release disposes of it, so the test must not delete it.
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(500, 500, 100, 100);
  form->OnPaint = MakeEvent<&TWatch::Paint>(&watch);
  form->OnClick = MakeEvent<&TWatch::Click>(&watch);
  form->Show();
  Application->ProcessMessages();
  // The handle and the form count are taken before Release, because the form pointer may not be
  // used once the messages have been processed.
  const HWND wnd = form->Handle();
  const int32_t forms = Screen->FormCount();
  form->Release();
  EXPECT_TRUE(IsWindow(wnd)) << "freed later, not in the caller's hands";
  // Messages already queued behind the release find nothing.
  PostMessage(wnd, WM_PAINT, 0, 0);
  InvalidateRect(wnd, nullptr, true);
  headless::Click(550, 550);
  // Clears the paintings of the first showing. It has to come before the queue is processed, so
  // that anything counted from here on was delivered after Release.
  watch = {};
  Application->ProcessMessages();
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_EQ(Screen->FormCount(), forms - 1);
  EXPECT_EQ(watch.Paints, 0);
  EXPECT_EQ(watch.Clicks, 0);
  // The handle no longer leads to a control, and posting to a destroyed window fails, so late
  // senders cannot reach freed memory this way.
  EXPECT_EQ(FindControl(wnd), nullptr);
  EXPECT_FALSE(PostMessage(wnd, WM_CLOSE, 0, 0));
}

// Tab is used up by the focus change: neither probe logs a key for it, and the old control's exit
// comes before the new one's enter.
TEST_F(Forms, FocusMovesWithTabAndKeyPreviewSeesKeysFirst) {
  auto* a = new TKeyProbe(Form, "a");
  a->SetBounds(0, 0, 50, 20);
  a->SetParent(Form);
  auto* b = new TKeyProbe(Form, "b");
  b->SetBounds(0, 30, 50, 20);
  b->SetParent(Form);
  ShowAndPaint();
  a->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(a->Focused());
  EXPECT_EQ(Form->ActiveControl(), a);
  EXPECT_EQ(Screen->ActiveControl(), a);
  gLog.clear();
  headless::KeyPress(VK_TAB);
  Application->ProcessMessages();
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(gLog, (std::vector<std::string>{"a exit", "b enter"})) << "tab is a dialog key, not a key";

  struct TPreview {
    void Down(TObject*, uint16_t& key, TShiftState) {
      gLog.push_back("form key " + std::to_string(key));
      // Setting the key to 0 takes it: the form logs 81, the code of 'Q', and the focused control
      // never sees it. Other keys pass on unchanged.
      if (key == 'Q') key = 0;
    }
  } preview;
  Form->KeyPreview = true;
  Form->OnKeyDown = MakeEvent<&TPreview::Down>(&preview);
  gLog.clear();
  headless::TypeText("z");
  headless::KeyPress('Q');
  Application->ProcessMessages();
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "b char z"), gLog.end());
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "form key 81"), gLog.end());
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "b key 81"), 0) << "the form took it";
}

// Each letter isolates one step of the search, which stops at the first taker: the focused
// control's menu, the form's OnShortCut, the form's menu, the keys of form and control, and last
// the application's OnShortCut.
TEST_F(Forms, AShortcutGoesToTheFocusedControlsMenusItsFormAndItsKeysBeforeTheProgram) {
  auto* a = new TKeyProbe(Form, "a");
  a->SetBounds(0, 0, 50, 20);
  a->SetParent(Form);
  struct TShortCuts {
    void Click(TObject* sender) { gLog.push_back("menu " + static_cast<TMenuItem*>(sender)->Caption()); }
    // Takes only 'B', which the form's menu also offers, so the log shows that this handler is
    // asked before that menu.
    void Form(uint16_t key, TShiftState, bool& handled) {
      if (key != 'B') return;
      gLog.push_back("form B");
      handled = true;
    }
    // Logs what it is offered and takes it, apart from 'E'. 'D' and 'E' therefore leave similar
    // logs, but 'E' ends with no taker at all.
    void Program(uint16_t key, TShiftState, bool& handled) {
      gLog.push_back("program " + std::string(1, char(key)));
      handled = key != 'E';
    }
  } shortcuts;
  // Builds a popup menu owned by the form, with items owned by the menu, so nothing needs freeing
  // here. The key letter is combined with the Ctrl bit: 'A' becomes Ctrl+A.
  auto menu = [&](std::initializer_list<std::pair<const char*, char>> items) {
    auto* m = new TPopupMenu(Form);
    for (auto [caption, key] : items) {
      auto* item = new TMenuItem(m);
      item->SetCaption(caption);
      item->SetShortCut(TShortCut(scCtrl | uint16_t(key)));
      item->OnClick = MakeEvent<&TShortCuts::Click>(&shortcuts);
      m->Items()->Add(item);
    }
    return m;
  };
  struct TPreview {
    void Down(TObject*, uint16_t& key, TShiftState) {
      // Runs before the focused control through KeyPreview. Zeroing 'F' keeps it from both the
      // control and the application, so its log has a single line.
      if (key != 'F') return;
      gLog.push_back("form key F");
      key = 0;
    }
  } preview;
  // A key offered by several: the control's own menu before the form's, the window's keys
  // before the program's.
  a->SetPopupMenu(menu({{"control A", 'A'}}));
  Form->SetPopupMenu(menu({{"form menu A", 'A'}, {"form menu B", 'B'}, {"form menu C", 'C'}}));
  Form->OnShortCut = MakeEvent<&TShortCuts::Form>(&shortcuts);
  Form->KeyPreview = true;
  Form->OnKeyDown = MakeEvent<&TPreview::Down>(&preview);
  Application->OnShortCut = MakeEvent<&TShortCuts::Program>(&shortcuts);
  ShowAndPaint();
  a->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(a->Focused());
  const struct {
    char Key;
    std::vector<std::string> Log;
  } cases[] = {
      {'A', {"menu control A"}},
      {'B', {"form B"}},
      {'C', {"menu form menu C"}},
      {'D', {"a key 68", "program D"}},
      {'E', {"a key 69", "program E"}},  // nobody's
      {'F', {"form key F"}},             // the window's own key
  };
  for (const auto& c : cases) {
    gLog.clear();
    // Ctrl is held around the letter's press and let go before the next case, so each letter
    // arrives as a Ctrl combination.
    headless::Key(VK_CONTROL, true);
    headless::KeyPress(uint32_t(c.Key));
    headless::Key(VK_CONTROL, false);
    Application->ProcessMessages();
    // The Ctrl key's own press, and the control characters the letters make.
    std::erase_if(gLog, [](const std::string& line) {
      return line == "a key 17" || line == "program \x11" || line.rfind("a char ", 0) == 0;
    });
    EXPECT_EQ(gLog, c.Log) << "Ctrl+" << c.Key;
  }
  // The application outlives this test, while its handler points at a local object; it must be
  // unset before that object goes.
  Application->OnShortCut = {};
}

TEST_F(Forms, AHintShowsAfterThePauseAndTheLongHintGoesToTheApplication) {
  // The clock moves only when the test advances it, so the pause takes no real time and cannot run
  // out early on a slow machine.
  UseFakeClock(true);
  TProbe* p = Probe("p", {10, 10, 60, 40}, clBlue);
  // The part before the bar is the short hint for the hint window, the part after it the long one
  // for the application. The long one arrives at once, the short one only after the pause.
  p->SetHint("Knob|Turns the knob");
  p->SetShowHint(true);
  std::string seen;
  struct THintWatch {
    std::string* Seen;
    void Hint(TObject*) { *Seen = Application->Hint(); }
  } watch{&seen};
  Application->OnHint = MakeEvent<&THintWatch::Hint>(&watch);
  ShowAndPaint();
  headless::MouseMove(120, 120);
  Application->ProcessMessages();
  EXPECT_EQ(seen, "Turns the knob");
  // Before the pause is over the hint window may not have been made yet, so either no window or a
  // hidden one is accepted.
  EXPECT_TRUE(!Application->HintWindow() || !Application->HintWindow()->IsHintShowing());
  AdvanceFakeClockMs(Application->HintPause + 20);
  Application->ProcessMessages();
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_TRUE(Application->HintWindow()->IsHintShowing());
  EXPECT_EQ(Application->HintWindow()->Text(), "Knob");
  // Client (290, 190) lies outside the probe: leaving it hides the hint window and empties the
  // application's hint.
  headless::MouseMove(390, 290);
  Application->ProcessMessages();
  EXPECT_FALSE(Application->HintWindow()->IsHintShowing());
  EXPECT_EQ(seen, "");
  Application->OnHint = {};
  Application->CancelHint();
}

TEST_F(Forms, AlphaBlendMakesALayeredWindowOfConstantAlpha) {
  Form->SetAlphaBlend(true);
  Form->SetAlphaBlendValue(128);
  ShowAndPaint();
  uint8_t alpha = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(Form->Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_TRUE(flags & LWA_ALPHA);
  // Red occupies bits 16 to 23. Full red at alpha 128 over black gives 255 * 128 / 255 = 128; the
  // tolerance of 2 allows for rounding in the blend.
  const uint32_t p = headless::ScreenPixel(150, 150);
  EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 2) << "half red over the black desktop";
}

TEST_F(Forms, ScreenSnapPullsAMovingFormToTheWorkAreaEdge) {
  Form->ScreenSnap = true;
  ShowAndPaint();
  // Left is 6 pixels from the screen's edge, and top 833 plus height 200 puts the bottom at 1033,
  // 7 above the work area's end at 1040. Both are near enough to snap, giving 0 and 840.
  Form->SetBounds(6, 1040 - 200 - 7, 300, 200);
  EXPECT_EQ(Form->Left(), 0);
  EXPECT_EQ(Form->Top(), 1040 - 200) << "the work area ends above a 40-pixel band";
  // At 40 pixels from the edges the form is out of reach of the snap and stays where it was put.
  Form->SetBounds(40, 40, 300, 200);
  EXPECT_EQ(Form->Left(), 40);
}

TEST_F(Forms, RecreateWndRemakesTheWindowAndItsChildrenFromNewParameters) {
  auto* panel = new TStyled(Form);
  panel->SetBounds(10, 20, 200, 100);
  panel->SetText("panel");
  panel->SetParent(Form);
  auto* inner = new TCustomControl(Form);
  inner->SetBounds(5, 5, 50, 40);
  inner->SetParent(panel);
  ShowAndPaint();
  // Only the handles change when a window is remade; the control objects stay the same. The old
  // handles are kept to show that they are dead afterwards.
  const HWND oldPanel = panel->Handle(), oldInner = inner->Handle();
  ASSERT_EQ(panel->Creations, 1);
  EXPECT_FALSE(GetWindowLongPtr(oldPanel, GWL_EXSTYLE) & WS_EX_TRANSPARENT);

  panel->ExtraExStyle = WS_EX_TRANSPARENT;
  panel->RecreateWnd();
  const HWND newPanel = panel->Handle(), newInner = inner->Handle();
  EXPECT_EQ(panel->Creations, 2);
  EXPECT_FALSE(IsWindow(oldPanel));
  EXPECT_FALSE(IsWindow(oldInner)) << "children go with their parent's window";
  EXPECT_TRUE(GetWindowLongPtr(newPanel, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  EXPECT_EQ(GetParent(newPanel), Form->Handle());
  EXPECT_EQ(GetParent(newInner), newPanel);
  EXPECT_EQ(GetWindowText(newPanel), "panel");
  TRect r;
  GetWindowRect(newPanel, r);
  // The panel's client position (10, 20) is screen (110, 120); its size of 200 x 100 puts the
  // exclusive corner at (310, 220). Bounds, text and visibility must carry over to the new window.
  EXPECT_EQ(r, (TRect{110, 120, 310, 220}));
  EXPECT_TRUE(IsWindowVisible(newInner));
  EXPECT_EQ(FindControl(newPanel), panel);
  EXPECT_EQ(FindControl(oldPanel), nullptr);
}

TEST_F(Forms, AProcedurePutInFrontSeesMessagesFirstAndCanPassThemOn) {
  auto* c = new TCustomControl(Form);
  c->SetBounds(0, 0, 50, 50);
  c->SetParent(Form);
  ShowAndPaint();
  std::vector<uint32_t> seen;
  // Keeps the procedure that is being replaced. It is needed twice: to pass messages on, and to
  // put back at the end.
  const auto own = c->WindowProc;
  c->WindowProc = [&](TMessage& m) {
    seen.push_back(m.Msg);
    if (m.Msg == WM_USER + 7) {
      m.Result = 77;  // taken here: the control's own procedure never sees it
      return;
    }
    own(m);
  };
  EXPECT_EQ(c->Perform(WM_USER + 7), 77);
  EXPECT_EQ(SendMessage(c->Handle(), WM_USER + 7, 0, 0), 77) << "window messages go through it as well";
  c->SetText("through");
  EXPECT_EQ(c->Text(), "through") << "passed on, the control's own procedure still answers";
  // Once from Perform, which calls the procedure directly, and once from SendMessage, which comes
  // through the window.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_USER + 7), 2);
  // The replacement refers to locals of this test, while the control lives until TearDown, so the
  // original must be back before the test ends.
  c->WindowProc = own;
  seen.clear();
  EXPECT_EQ(c->Perform(WM_USER + 7), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Forms, FormsArePlacedByTheirPositionWhenFirstShown) {
  struct TCase {
    TPosition Position;
    TRect Expected;
  };
  // The fixture's screen: 1920 x 1080, a work area 40 pixels shorter.
  Form->SetBounds(100, 100, 600, 400);
  Application->SetMainForm(Form);
  Form->Show();
  for (const TCase& c : {TCase{TPosition::poDesigned, {50, 60, 250, 160}},
                         TCase{TPosition::poScreenCenter, {860, 470, 1060, 570}},
                         TCase{TPosition::poMainFormCenter, {300, 250, 500, 350}}}) {
    auto* f = new TForm(nullptr);
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetBounds(50, 60, 200, 100);
    f->Position = c.Position;
    f->Show();
    EXPECT_EQ(f->BoundsRect(), c.Expected) << int(c.Position);
    f->Hide();
    // Moved while hidden and then shown again: had the position been applied at each showing, the
    // centred cases would jump back.
    f->SetBounds(0, 0, 200, 100);
    f->Show();
    EXPECT_EQ(f->BoundsRect(), (TRect{0, 0, 200, 100})) << "placed once, not at every showing";
    delete f;
  }
  // TearDown deletes the form, so the application must stop referring to it first.
  Application->SetMainForm(nullptr);
}

TEST_F(Forms, TheApplicationsHooksAndOnMessageSeeMessagesBeforeTheirWindows) {
  struct TWatch {
    std::vector<uint32_t> Hooked, Seen;
    bool TakeHooked = false, TakeSeen = false;
    int32_t Idles = 0;
    // Sees what is sent to the application's own window. Taking a message means setting handled,
    // and the result written then is what SendMessage returns.
    void Hook(TMessage& m, bool& handled) {
      Hooked.push_back(m.Msg);
      handled = TakeHooked && m.Msg == WM_USER + 1;
      if (handled) m.Result = 5;
    }
    void Message(TMsg& msg, bool& handled) {
      // Only messages from WM_USER up are recorded, so the system's own traffic in the queue does
      // not disturb the comparison.
      if (msg.Message >= WM_USER) Seen.push_back(msg.Message);
      handled = TakeSeen && msg.Message == WM_USER + 2;
    }
    void Idle(TObject*, bool& done) {
      ++Idles;
      done = false;  // keep going: the loop must not wait
    }
  } watch;
  const auto hook = MakeEvent<&TWatch::Hook>(&watch);
  Application->HookMainWindow(hook);
  Application->HookMainWindow(hook);  // once only
  watch.TakeHooked = true;
  EXPECT_EQ(SendMessage(Application->Handle(), WM_USER + 1, 0, 0), 5);
  // A single entry, although the hook was installed twice; one call to unhook is then enough to
  // silence it.
  EXPECT_EQ(watch.Hooked, (std::vector<uint32_t>{WM_USER + 1}));
  Application->UnhookMainWindow(hook);
  SendMessage(Application->Handle(), WM_USER + 1, 0, 0);
  EXPECT_EQ(watch.Hooked.size(), 1u);

  std::vector<uint32_t> reached;
  auto* c = new TCustomControl(Form);
  c->SetParent(Form);
  c->WindowProc = [&, own = c->WindowProc](TMessage& m) {
    if (m.Msg >= WM_USER) reached.push_back(m.Msg);
    own(m);
  };
  Application->OnMessage = MakeEvent<&TWatch::Message>(&watch);
  watch.TakeSeen = true;
  // Both are posted, not sent, because OnMessage sees what the loop takes from the queue. It keeps
  // the first and lets the second through to the control.
  PostMessage(c->Handle(), WM_USER + 2, 0, 0);
  PostMessage(c->Handle(), WM_USER + 3, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(watch.Seen, (std::vector<uint32_t>{WM_USER + 2, WM_USER + 3}));
  EXPECT_EQ(reached, (std::vector<uint32_t>{WM_USER + 3})) << "the one OnMessage took never reaches the window";
  Application->OnMessage = {};

  Application->OnIdle = MakeEvent<&TWatch::Idle>(&watch);
  Application->HandleMessage();  // nothing waits: the idle handler runs and the call returns
  EXPECT_EQ(watch.Idles, 1);
  Application->OnIdle = {};
}

}  // namespace
}  // namespace kw
