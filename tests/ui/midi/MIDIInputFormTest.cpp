// The link dialogs' windows on the headless backend, opened the way a plugin's parameter menu
// opens them (the plugin host's hooks), driven by injected clicks and keys: the buttons'
// layout for one and for several parameters at 96 and 144 dpi, the formula typed and picked
// from the presets, the controller from its menu, Accept storing the link the model made and
// the system button storing nothing.
#include "ui/midi/MIDIInputForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "core/QuickRegIniFile.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "midi/MIDIInDevice.h"
#include "midi/MIDIDevices.h"
#include "midi/MappingFixture.h"
#include "midi/RemoteLinkDialog.h"
#include "engine/PublicChannel.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "support/WinTestFixture.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/midi/LinkFormFixture.h"

namespace kw {
namespace {

// Opening a dialog blocks until it closes, so a test queues its steps first, makes the call and
// checks the results after it. The steps fill locals by reference, and those stay alive because
// the call returns within the same function.
class LinkDialogWindowsTest : public test::LinkFormFixture {
 protected:
  void SetUp() override {
    LinkFormFixture::SetUp();
    // The port number expected for messages sent through Input: the port selector and the stored
    // key show 3.
    Device.Port = 3;
  }
  // Dereferences the current dialog without a check, so it may be used only while one is open,
  // that is inside a queued step.
  static TLinkDialogForm& Form() { return *LinkDialogWindows().Current; }
  static void ClickOn(TControl* c) {
    // Worked out when the click happens, not when the step is queued, so it follows a control that
    // has moved in between.
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  // The steps that click the item with that caption in the menu open then: the pointer moves
  // onto it, presses and lets go.
  static std::vector<std::function<void()>> ClickItem(const std::string& caption) {
    // Three separate steps, so the dialog's loop runs between move, press and release. The menu is
    // looked up when the first step runs, which lets a test build the list before any menu exists;
    // the caption is captured by value because the list outlives the argument. A missing item
    // records a failure, yet the press and release still follow at the pointer's old place.
    return {[caption] {
              TQuickPopupMenu* m = GetOpenQuickPopup();
              TMenuItem* item = m ? m->Items()->Find(caption) : nullptr;
              TQuickPopupMenuWindow* w = item ? m->WindowOf(item) : nullptr;
              if (!w) {
                ADD_FAILURE() << "no open menu item " << caption;
                return;
              }
              const TRect r = w->ItemScreenRect(item);
              headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            },
            [] { headless::MouseButton(0, true); }, [] { headless::MouseButton(0, false); }};
  }
  // Runs the animation's ticks until the panel's glide has ended, bounded in time rather than
  // in ticks: on a loaded machine the steps come late, and a click made while the form still
  // changes size lands beside its button.
  static bool GlideEnds(TVectorPanel* p) {
    // Progress runs to 1 for a collapsed panel and 0 for an expanded one. The comparison is exact,
    // so a glide counts as ended only at the end value itself.
    const float target = p->Collapsed() ? 1.0f : 0.0f;
    // This is real time, not the fixture's fake clock: the fake one stands still here and could
    // not end the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p->CollapseProgress() != target && std::chrono::steady_clock::now() < deadline) {
      SharedAnimTimer()->Tick();
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Handles what the last tick left in the queue before the caller measures the form or clicks
    // on it.
    Application->ProcessMessages();
    return p->CollapseProgress() == target;
  }
  // A dialog's last step: one still open then has missed its closing click, and fails the test
  // instead of waiting for ever.
  static std::function<void()> CloseIfStillOpen() {
    return [] {
      // A modal result other than mrNone means the dialog is already on its way out, though its
      // window may still be current.
      if (!LinkDialogWindows().Current || Form().ModalResult != mrNone) return;
      ADD_FAILURE() << "the dialog was still open after its last step";
      // Ends the modal loop, so the blocked call returns and the recorded failure is reported.
      Form().ModalResult = mrCancel;
    };
  }
  // The caption bar's arrow of a titled panel.
  static void ClickCollapseArrow(TVectorPanel* p) {
    // The arrow is taken as a square as wide as the bar is high, at its right end. With a panel
    // 300 wide and a bar 20 high the click lands at (290, 10).
    const int32_t bar = p->CaptionRect().Bottom;
    const TPoint at = p->ClientToScreen({p->Width() - bar / 2, bar / 2});
    headless::Click(at.X, at.Y);
  }
  // Takes a list built at run time, which the steps returned by ClickItem need; Steps below
  // accepts a braced list only.
  static void StepsList(const std::vector<std::function<void()>>& steps) {
    for (const auto& s : steps) headless::Script(s);
  }
  // Steps run in turn whenever the dialog's loop waits.
  static void Steps(std::initializer_list<std::function<void()>> steps) {
    for (const auto& s : steps) headless::Script(s);
  }

  // Whether a pixel within 1 px of the point is within 8 levels of the colour.
  static bool NearPixel(TPoint p, TLinkColor c) {
    // Tries the nine pixels around the point, which absorbs the rounding to whole pixels in
    // PlotPoint.
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if (Close(headless::ScreenPixel(p.X + dx, p.Y + dy), c)) return true;
    return false;
  }
  // The screen's pixel is packed as red, green and blue from the high byte down, so 0xFF8000 reads
  // as 255, 128, 0. The channels become signed before the subtraction, since a difference may be
  // negative, and each must match on its own.
  static bool Close(uint32_t rgb, TLinkColor c) {
    return std::abs(int32_t((rgb >> 16) & 255) - c.R) <= 8 && std::abs(int32_t((rgb >> 8) & 255) - c.G) <= 8 &&
           std::abs(int32_t(rgb & 255) - c.B) <= 8;
  }
  // Whether any pixel of the control shows the colour.
  static bool ShowsColour(TControl* control, TLinkColor c) {
    // Reads the screen rather than the control's state, so a change must have been painted first;
    // the tests call Settle before it.
    for (int32_t y = 0; y < control->Height(); ++y)
      for (int32_t x = 0; x < control->Width(); ++x) {
        const TPoint p = control->ClientToScreen({x, y});
        if (Close(headless::ScreenPixel(p.X, p.Y), c)) return true;
      }
    return false;
  }
  // The plot's point at fractions of its width and height from its top left.
  static TPoint PlotPoint(double fx, double fy) {
    TControl* g = reinterpret_cast<TControl*>(Form().FGraph);
    // Fractions span the first to the last pixel and are rounded: in a plot 101 high, 0.23 gives
    // 23.5, cut to row 23. Rows count downwards, so a small fy is a high output.
    return g->ClientToScreen({int32_t(fx * (g->Width() - 1) + 0.5), int32_t(fy * (g->Height() - 1) + 0.5)});
  }
  // Moves the fake clock one second in ten parts and handles messages after each, so that timers
  // started by an earlier part can still come due in a later one. No real time is waited for.
  static void Settle() {
    for (int i = 0; i < 10; ++i) {
      AdvanceFakeClockMs(100);
      Application->ProcessMessages();
    }
  }
  // Clicks a drop-down list; the row is clicked in its menu by the steps that follow.
  static void ClickCombo(TQuickCombo* combo) { ClickOn(combo); }
  // The texts come back raw: a row such as "-Automation clips" keeps its leading dash.
  static std::vector<std::string> Rows(TQuickCombo* combo) {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < combo->Items().Count(); ++i) rows.push_back(combo->Items().Get(i));
    return rows;
  }
  // A link of the parameter already in the list.
  static void AddLink(int32_t event, int32_t controller) {
    // The key is made of port 0, channel index 0 and the controller number. Channel indexes in
    // keys start at 0, while the dialog's selector starts at 1.
    auto link = NewRemoteControl(lfController);
    link->ControllerKey = MakeControllerKey(0, 0, controller);
    link->EventID = event;
    ControllerLinks.push_back(std::move(link));
  }
  // Returns the first link with the key, or null. The list keeps ownership, so the pointer is good
  // only while that link stays in it.
  static const TRemoteControl* LinkOn(int32_t key) {
    for (const auto& l : ControllerLinks)
      if (l->ControllerKey == key) return l.get();
    return nullptr;
  }
  // Hands the message straight to the device's callback, with no port opened. The status byte is
  // lowest: 0x404AB2 is status B2 (controller change, channel 3), controller 4A (74) and value 40
  // (64).
  void Input(uint32_t message) { Device.InputCallback(message, {}, kPortInputFlags); }

  TMIDIInDevice Device;
};

// Each action that opens a menu ends its step, because the item can be clicked only once the loop
// has opened the menu. The final Accept lets the blocked call return.
TEST_F(LinkDialogWindowsTest, OneParameterIsLinkedFromTheTypedFormulaPresetAndControllerMenu) {
  const int32_t volume0 = 0;
  std::vector<int32_t> widths;
  bool skipShown = true;
  std::string typedMessage, caption;
  std::string typedText;
  std::vector<std::function<void()>> steps = {
      [&] {
        caption = Form().Caption();
        skipShown = Form().SkipBtn->Visible();
        widths = {Form().OkBtn->Width(), Form().ResetBtn->Width()};
        ClickOn(Form().FormulaEdit);
        headless::KeyPress(VK_END);
        // End and five backspaces empty the field; the text read in the next step must be exactly
        // what is typed here.
        for (int i = 0; i < 5; ++i) headless::KeyPress(VK_BACK);
        headless::TypeText("Input*2");
        // Tab moves the focus away, and leaving the edit is what compiles the formula; the message
        // is read in the next step.
        headless::KeyPress(VK_TAB);
      },
      [&] {
        typedMessage = Form().ErrorLabel->Caption();
        typedText = Form().FormulaEdit->Text();
        ClickOn(Form().PresetsMenuBtn);
      }};
  for (auto& s : ClickItem("Log scale")) steps.push_back(s);
  steps.push_back([&] {
    // Button 1, where a plain click uses button 0, opens the wheel's menu of controllers.
    const TPoint p = Form().CtrlSelect->ClientToScreen({4, 4});
    headless::Click(p.X, p.Y, 1);
  });
  for (auto& s : ClickItem("&Pitch bend wheel")) steps.push_back(s);
  steps.push_back([&] { ClickOn(Form().OkBtn); });
  StepsList(steps);
  PluginWindowHooks().ShowRemoteControlDialog(volume0);
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_EQ(caption, "Remote control settings");
  EXPECT_FALSE(skipShown);
  EXPECT_EQ(widths, (std::vector<int32_t>{76, 76}));
  EXPECT_EQ(typedText, "Input*2");
  EXPECT_FALSE(typedMessage.empty()) << "leaving the edit compiled it";
  ASSERT_EQ(ControllerLinks.size(), 1u);
  const TRemoteControl& link = *ControllerLinks[0];
  EXPECT_EQ(link.EventID, volume0);
  // No port was chosen, so the port part is -1; the channel index is 0, and 255 stands for the
  // pitch bend wheel in place of a controller number.
  EXPECT_EQ(link.ControllerKey, MakeControllerKey(-1, 0, 255));
  ASSERT_NE(link.Formula, nullptr);
  // The preset picked later has replaced the typed "Input*2".
  EXPECT_EQ(link.Formula->Text(), "Tension(Input,10)");
}

TEST_F(LinkDialogWindowsTest, TheCurveFollowsTheFormulaInItsColours) {
  std::vector<bool> seen;
  std::string hover;
  // Twenty backspaces clear the longest text used here, "Tension(Input,10)" with its 17
  // characters. Tab then compiles the new text, and the next step checks the drawing.
  auto type = [&](const std::string& text) {
    ClickOn(Form().FormulaEdit);
    headless::KeyPress(VK_END);
    for (int i = 0; i < 20; ++i) headless::KeyPress(VK_BACK);
    headless::TypeText(text);
    headless::KeyPress(VK_TAB);
  };
  Steps({
      [&] {
        Settle();
        // The initial curve gives back its input, so it passes through the plot's centre in the
        // default colour.
        seen.push_back(NearPixel(PlotPoint(0.5, 0.5), kCurveDefaultColor));
        const TPoint centre = PlotPoint(0.5, 0.5);
        headless::MouseMove(centre.X, centre.Y);
        Application->ProcessMessages();
        // Read after the pointer's move has been handled and before typing replaces the curve, so
        // it reports the output for 0.50 of the initial one.
        hover = Form().GraphHint();
        type("Tension(Input,10)");
      },
      [&] {
        Settle();
        // Input 0.5 now gives about 0.77, which lies 0.23 of the height below the top. The centre
        // is checked as well, since the bent curve has to have left it.
        seen.push_back(NearPixel(PlotPoint(0.5, 0.23), kCurveFormulaColor));
        seen.push_back(!NearPixel(PlotPoint(0.5, 0.5), kCurveFormulaColor));
        type("Input+");
      },
      [&] {
        Settle();
        // "Input+" lacks its second operand and does not compile: the message turns to the error
        // colour and the centre shows neither curve colour.
        seen.push_back(ShowsColour(Form().ErrorLabel, kLinkErrorColor));
        const uint32_t centre = [] {
          const TPoint p = PlotPoint(0.5, 0.5);
          return headless::ScreenPixel(p.X, p.Y);
        }();
        seen.push_back(!Close(centre, kCurveDefaultColor) && !Close(centre, kCurveFormulaColor));
        ClickOn(Form().CloseBtn);
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(hover, "^^In: 0.50 out: 0.50^");
}

TEST_F(LinkDialogWindowsTest, AConflictShowsAndIsRemovedAtAccept) {
  TRemoteControl* other = nullptr;
  {
    auto link = NewRemoteControl(lfController);
    link->ControllerKey = MakeControllerKey(0, 0, 7);
    // The link belongs to another parameter than the dialog's 0 but uses the key the steps are
    // going to choose, which makes the conflict.
    link->EventID = 1 << 16;
    other = link.get();
    ControllerLinks.push_back(std::move(link));
  }
  bool red = false, redBefore = true;
  Steps({
      [&] {
        Settle();
        // Taken before the port and controller are set, so the red found later comes from the
        // conflict and not from the box itself.
        redBefore = ShowsColour(Form().ConflictBox, kLinkErrorColor);
        ClickOn(Form().ConflictBox);
        // Port 0 and controller 7, with the channel left as it is, give the other link's key.
        Form().PortSelect->SetValue(0, true);
        Form().CtrlSelect->SetValue(7, true);
      },
      [&] {
        Settle();
        red = ShowsColour(Form().ConflictBox, kLinkErrorColor);
        ClickOn(Form().OkBtn);
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u) << "Accept closed the window";
  EXPECT_FALSE(redBefore);
  EXPECT_TRUE(red) << "\"Remove conflicts\" in the error colour";
  ASSERT_EQ(ControllerLinks.size(), 1u);
  EXPECT_NE(ControllerLinks[0].get(), other);
  // The remaining link is the dialog's own; the other parameter's was removed on Accept.
  EXPECT_EQ(ControllerLinks[0]->EventID, 0);
}

// The first dialog shows the detected controller and is closed without storing it. The second has
// no step that clicks Accept, so its return and its link come from the automatic accept.
TEST_F(LinkDialogWindowsTest, AMovedControllerFillsTheDialogAndAutomaticAcceptClosesIt) {
  std::vector<int32_t> shown;
  Steps({
      [&] { ClickOn(Form().AutoUpdateBox); },
      [&] { Input(0x404AB2); },  // controller 74 on MIDI channel 3
      [&] {
        Settle();
        shown = {Form().PortSelect->Value(), Form().ChanSelect->Value(), Form().CtrlSelect->Value()};
        ClickOn(Form().CloseBtn);
      },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  // The selector shows MIDI channel 3, the number people use; the key checked at the end holds
  // index 2 for the same channel.
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 3, 74}));
  EXPECT_TRUE(ControllerLinks.empty());

  Focus.AutoAccept = true;
  Steps({
      [&] {
        // The click toggles the box, so it is made only when the box is off; otherwise it would
        // switch detection off.
        if (!Form().AutoUpdateBox->Checked()) ClickOn(Form().AutoUpdateBox);
      },
      [&] { Input(0x404AB2); },
      [&] { Settle(); },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  ASSERT_EQ(ControllerLinks.size(), 1u);
  EXPECT_EQ(ControllerLinks[0]->ControllerKey, MakeControllerKey(3, 2, 74));
}

// Two dialogs in turn: the first collapses the formula panel and is accepted, the second must open
// with that state and then expands it again.
TEST_F(LinkDialogWindowsTest, PanelStatesSurviveOKAndOmniFollowsTheTarget) {
  bool omniUsable = true, autoAgain = false, collapsedAgain = false, graphInside = false;
  int32_t expanded = 0, collapsed = 0, reopened = 0;
  Steps({
      [&] {
        omniUsable = Form().OmniBox->Enabled();
        const TRect g = Form().FGraph->BoundsRect(), label = Form().ErrorLabel->BoundsRect();
        // Bounds are relative to the parent, so the comparison with the panel's client size holds
        // only if the panel is the curve's parent.
        graphInside = Form().FGraph->Parent() == Form().FormulaBox && g.Top >= label.Bottom &&
                      g.Right <= Form().FormulaBox->ClientWidth() && g.Bottom <= Form().FormulaBox->ClientHeight();
        expanded = Form().ClientHeight();
        ClickOn(Form().AutoUpdateBox);
        ClickCollapseArrow(Form().FormulaBox);
      },
      [&] {
        // The panel glides to its title bar.
        EXPECT_TRUE(GlideEnds(Form().FormulaBox));
        // Measured only after the glide has ended; halfway through, the form's height would lie
        // between the two values.
        collapsed = Form().ClientHeight();
        ClickOn(Form().OkBtn);
      },
      CloseIfStillOpen(),
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0x20000000 | 7935));
  // When Accept closes the dialog, the CloseIfStillOpen step may be left in the queue and would
  // run in the next dialog. For this reason the test does not check that the script is empty.
  headless::ClearScript();
  EXPECT_FALSE(omniUsable) << "a mixer parameter at low bits 7935";
  EXPECT_TRUE(graphInside) << "the curve under the message inside the formula panel";
  EXPECT_LT(collapsed, expanded - 100) << "the form shrank with the collapsed panel";
  // 1 is stored for a collapsed panel; the -1 passed as default would come back if nothing had
  // been written.
  EXPECT_EQ(SettingsStore->ReadInteger("General\\MIDIInputForm", "FormulaBox", -1), 1);
  Steps({
      [&] {
        omniUsable = Form().OmniBox->Enabled();
        autoAgain = Form().AutoUpdateBox->Checked();
        collapsedAgain = Form().FormulaBox->Collapsed();
        // Read before any click, so it shows that the form opens at the reduced height instead of
        // shrinking afterwards.
        reopened = Form().ClientHeight();
        ClickCollapseArrow(Form().FormulaBox);
      },
      [&] {
        EXPECT_TRUE(GlideEnds(Form().FormulaBox));
        ClickOn(Form().OkBtn);
      },
      CloseIfStillOpen(),
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  headless::ClearScript();
  EXPECT_TRUE(omniUsable) << "a channel parameter";
  EXPECT_TRUE(autoAgain);
  EXPECT_TRUE(collapsedAgain);
  EXPECT_EQ(reopened, collapsed);
  EXPECT_EQ(SettingsStore->ReadInteger("General\\MIDIInputForm", "FormulaBox", -1), 0) << "expanded again";
}

TEST_F(LinkDialogWindowsTest, EveryLinkOfAParameterIsEditableWithItsNoteMode) {
  // Both links belong to parameter 0 and differ in their controller, so the entry list gets a row
  // for each of them and one for a new link.
  AddLink(0, 7);
  AddLink(0, 8);
  std::vector<std::string> entries;
  int32_t shownController = 0;
  bool entryShown = false, internalShown = true;
  std::vector<std::function<void()>> steps = {[&] {
    entries = Rows(Form().RemoteEntrySelect);
    entryShown = Form().RemoteEntrySelect->Visible();
    internalShown = Form().IntCtrlBox->Visible();
    ClickCombo(Form().RemoteEntrySelect);
  }};
  for (auto& s : ClickItem("Link 2")) steps.push_back(s);
  steps.push_back([&] {
    // Read after "Link 2" was chosen and before the menu changes it, so 8 shows that the second
    // link was loaded.
    shownController = Form().CtrlSelect->Value();
    const TPoint p = Form().CtrlSelect->ClientToScreen({4, 4});
    headless::Click(p.X, p.Y, 1);
  });
  for (auto& s : ClickItem("&Channel aftertouch")) steps.push_back(s);
  steps.push_back([&] { ClickCombo(Form().NoteLinkModeBox); });
  for (auto& s : ClickItem("Latch")) steps.push_back(s);
  steps.push_back([&] { ClickOn(Form().OkBtn); });
  StepsList(steps);
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_EQ(entries, (std::vector<std::string>{"Link 1", "Link 2", "New link"}));
  EXPECT_TRUE(entryShown);
  EXPECT_FALSE(internalShown) << "no internal source to offer";
  EXPECT_EQ(shownController, 8);
  // The second link changed, the first kept, the empty new one added nothing.
  ASSERT_EQ(ControllerLinks.size(), 2u);
  ASSERT_NE(LinkOn(MakeControllerKey(0, 0, 7)), nullptr);
  // Channel aftertouch is kept as 253 in the place of the controller number; port and channel stay
  // those of the edited link.
  const TRemoteControl* changed = LinkOn(MakeControllerKey(0, 0, 253));
  ASSERT_NE(changed, nullptr);
  // The note mode sits in the byte above the low flag bits, hence the shift by 8.
  EXPECT_EQ(changed->Flags, lfController | (lmLatch << 8));
  EXPECT_EQ(changed->EventID, 0);
}

TEST_F(LinkDialogWindowsTest, AnAutomationClipChosenAsInternalControllerReplacesTheMIDIController) {
  // Makes channel 3 an automation clip so that it is offered as an internal source; its name
  // becomes the row's text.
  Channels[3]->Kind = ckAutomation;
  Channels[3]->UserName = "Cutoff clip";
  std::vector<std::string> sources;
  int32_t controllerAfter = 0;
  std::vector<std::function<void()>> steps = {[&] {
    // Chooses a MIDI controller first, so that there is a value for the internal source to reset.
    const TPoint p = Form().CtrlSelect->ClientToScreen({4, 4});
    headless::Click(p.X, p.Y, 1);
  }};
  for (auto& s : ClickItem("&Pitch bend wheel")) steps.push_back(s);
  steps.push_back([&] {
    sources = Rows(Form().IntCtrlSelect);
    ClickCombo(Form().IntCtrlSelect);
  });
  for (auto& s : ClickItem("Cutoff clip")) steps.push_back(s);
  steps.push_back([&] {
    // Read once the clip has been chosen: -1 means that no MIDI controller is set any more.
    controllerAfter = Form().CtrlSelect->Value();
    ClickOn(Form().CanAutomateBox);
  });
  steps.push_back([&] { ClickOn(Form().OkBtn); });
  StepsList(steps);
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_EQ(sources, (std::vector<std::string>{"(none)", "-Automation clips", "Cutoff clip"}));
  EXPECT_EQ(controllerAfter, -1) << "the internal source resets the MIDI panel";
  EXPECT_TRUE(ControllerLinks.empty());
  ASSERT_EQ(InternalLinks.size(), 1u);
  EXPECT_EQ(InternalLinks[0]->Flags, lfInternal | lfRecord);
  // The key of an internal link holds the channel's index above the low 16 bits: channel 3 gives 3
  // << 16, or 196608.
  EXPECT_EQ(InternalLinks[0]->ControllerKey, 3 << 16);
}

TEST_F(LinkDialogWindowsTest, TheParameterMenusGenericCommandOpensGenericLinkSettings) {
  WriteFile("local", "Port 3.kwmapping", Doc(LinkXml(7, "channelsettings", 0, 2, 0, "")));
  // The device is listed before the mapping is reloaded, with the port number that the file's name
  // and the expected keys carry.
  MIDIInDevices.push_back(std::make_unique<TMIDIInDevice>());
  MIDIInDevices.back()->Port = 3;
  ReloadGenericMapping(false);
  std::string caption;
  std::vector<int32_t> shown;
  Steps({[&] {
    caption = Form().Caption();
    shown = {Form().PortSelect->Value(), Form().ChanSelect->Value(), Form().CtrlSelect->Value()};
    ClickOn(Form().CloseBtn);
  }});
  PluginWindowHooks().ShowGenericLinkDialog(0);
  EXPECT_EQ(caption, "Generic link settings");
  // Channel 1 in the selector is index 0 in the key checked next.
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 1, 7}));
  EXPECT_EQ(FindLinkByWindowParam("channelsettings", 0)->Key, MakeControllerKey(3, 0, 7)) << "closed: unchanged";

  // Accept stores the shown controller as the parameter's generic link.
  Steps({
      [&] { Form().CtrlSelect->SetValue(9, true); },
      [&] { ClickOn(Form().OkBtn); },
  });
  PluginWindowHooks().ShowGenericLinkDialog(0);
  EXPECT_EQ(headless::ScriptLeft(), 0u) << "Accept closed the window";
  ASSERT_NE(FindLinkByWindowParam("channelsettings", 0), nullptr);
  // Only the controller changed from 7 to 9; port and channel were kept from the loaded link.
  EXPECT_EQ(FindLinkByWindowParam("channelsettings", 0)->Key, MakeControllerKey(3, 0, 9));
  // The device list is global, so it is emptied here to keep this device out of later tests.
  MIDIInDevices.clear();
}

TEST_F(LinkDialogWindowsTest, TheSystemButtonStoresNothing) {
  Steps({
      [&] { Form().CtrlSelect->SetValue(7, true); },
      [&] { ClickOn(Form().CloseBtn); },
  });
  EXPECT_TRUE(ShowRemoteControlDialogFor(0));
  EXPECT_EQ(headless::ScriptLeft(), 0u);
  EXPECT_TRUE(ControllerLinks.empty());
  // The default -1 comes back because the setting was not written.
  EXPECT_EQ(SettingsStore->ReadInteger("General\\MIDIInputForm", "AutoUpdateBox", -1), -1)
      << "the panel states are kept only after OK";
}

TEST_F(LinkDialogWindowsTest, ThreeParametersAreWalkedByAcceptAtThePopupScale) {
  struct TCase {
    int32_t PPI, Wide;
  };
  // Widths grow with the density: 76 at 96 dpi becomes 76 * 144 / 96 = 114 at 144 dpi.
  for (const TCase& c : {TCase{96, 76}, TCase{144, 114}}) {
    SCOPED_TRACE(c.PPI);
    PopupDispMetrics->SetSinglePPI(c.PPI);
    std::vector<std::string> shown;
    bool skipShown = false, laidOut = false;
    int32_t oneWide = 0;
    // The same step serves all three parameters: each Accept brings up the next one and the third
    // closes the dialog. The caption is collected every time, while the two flags keep the last
    // parameter's result.
    auto accept = [&] {
      shown.push_back(Form().EventIDSelect->Caption());
      skipShown = Form().SkipBtn->Visible();
      // Reset, the selector, Skip and Accept in a row, Skip just left of Accept.
      const TRect reset = Form().ResetBtn->BoundsRect(), skip = Form().SkipBtn->BoundsRect(),
                  ok = Form().OkBtn->BoundsRect(), select = Form().EventIDSelect->BoundsRect();
      // The gap allowed between Skip and Accept scales too: 8 pixels at 96 dpi, 12 at 144.
      laidOut = reset.Right < select.Left && select.Right < skip.Left && skip.Right < ok.Left &&
                ok.Left - skip.Right <= MulDivRound(8, c.PPI, 96) && skip.Top == ok.Top && reset.Top == ok.Top;
      ClickOn(Form().OkBtn);
    };
    Steps({accept, accept, accept});
    EXPECT_TRUE(ShowRemoteControlDialog({0, 1, 2}, 2));
    EXPECT_EQ(headless::ScriptLeft(), 0u) << "the dialog closed after the third";
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_NE(shown[i].find(std::to_string(i + 1) + "/3"), std::string::npos) << shown[i];
    EXPECT_TRUE(skipShown);
    EXPECT_TRUE(laidOut);
    // A second dialog, for one parameter, gives the button's width without the row of several
    // parameters.
    Steps({[&] {
      oneWide = Form().OkBtn->Width();
      ClickOn(Form().CloseBtn);
    }});
    ShowRemoteControlDialogFor(0);
    EXPECT_EQ(oneWide, c.Wide);
  }
  // The popup metrics are shared, so the density goes back to 96 for the tests that follow.
  PopupDispMetrics->SetSinglePPI(96);
}

TEST_F(LinkDialogWindowsTest, TheEventSelectorJumpsToAParameterAndSkipClosesAfterTheLast) {
  std::vector<std::string> rows;
  std::string shownAfter;
  std::vector<std::function<void()>> steps = {[&] {
    rows = Rows(Form().EventIDSelect);
    ClickCombo(Form().EventIDSelect);
  }};
  // The third row's text is only known once the dialog shows it.
  steps.push_back([&] {
    // Runs just the first of ClickItem's steps, the move onto the item, at once; the caption was
    // unknown when the list was built. The press and release are queued separately below, so the
    // loop still runs between them.
    ClickItem(rows.size() == 3 ? rows[2] : "")[0]();
  });
  steps.push_back([] { headless::MouseButton(0, true); });
  steps.push_back([] { headless::MouseButton(0, false); });
  steps.push_back([&] {
    shownAfter = Form().EventIDSelect->Caption();
    // Gives the parameter a controller, so that an empty link list at the end shows that Skip
    // dropped it.
    Form().CtrlSelect->SetValue(5, true);
    ClickOn(Form().SkipBtn);
  });
  StepsList(steps);
  EXPECT_TRUE(ShowRemoteControlDialog({0, 1, 2}, 2));
  EXPECT_EQ(headless::ScriptLeft(), 0u) << "Skip on the last parameter closed the dialog";
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(shownAfter.find("3/3"), std::string::npos) << shownAfter;
  EXPECT_TRUE(ControllerLinks.empty()) << "Skip stores nothing";
}

}  // namespace
}  // namespace kw
