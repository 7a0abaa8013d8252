/*
 * Shows a TMsgForm, which holds the layout, text, focus and result of a message box, as a real
 * modal window. The presenter at the end measures text for the box and opens the window;
 * ArrangeControls must run before the modal loop, since it places and scales the controls and
 * records where the moving labels rest. Keys, clicks and navigation go to the box first, then the
 * window redraws its focus and takes over any result. Timer steps advance the box's animation and
 * copy its label state to the controls.
 */
#include "gui/controls/MsgFormWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "core/ColorTools.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/SysBtn.h"
#include "gui/base/WinTools.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinClock.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

// The box's layout counts a caption bar of this height above the client panel.
constexpr int32_t kBoxCaptionHeight = 30;
// The look: the dialogs' dark face, a darker button panel, light text, red glitches.
constexpr TColor kBottomPanelColor = 0x2F2C27;
constexpr uint32_t kBoxText = 0xC9CFD3;        // as a pixel colour: #D3CFC9
constexpr TColor kButtonColor = 0x57524A;
// The focused button: a deeper blue under white text, so its caption reads (4.5:1) on the
// frame's lighter shine too; the box's grey text on the lighter blue did not (3.6:1).
constexpr TColor kFocusedButtonColor = 0x86672F;
constexpr uint32_t kFocusedButtonText = 0xFFFFFF;
constexpr uint32_t kIconColour = 0x9CC3E8;     // #E8C39C
constexpr uint32_t kGlitchColour = 0x4A4AF0;   // #F04A4A
constexpr int32_t kErrorIconFontSize = 64;
constexpr int32_t kCheckBoxHeight = 20;

// Clamps first, then stretches 0..256 to the 0..272 given to TextOpacity: 128 becomes 136 and 256
// becomes 272.
int32_t Opacity272(int32_t opacity256) { return std::clamp(opacity256, 0, 256) * 272 / 256; }

// Builds a label from the box's model. Size and sharpness are set only when positive, so otherwise
// the font keeps what it has after SetName. Bounds are left to ArrangeControls.
TQuickLabel* MakeBoxLabel(TMsgFormWindow* form, TWinControl* parent, const TMsgLabel& model, uint32_t colour) {
  auto* l = new TQuickLabel(form);
  l->SetOptions(loTransparent | loHCenter | loVCenter | loNoClicks);
  l->QuickFont().SetName(model.FontName.empty() ? "P_Normal" : model.FontName);
  if (model.FontSize > 0) l->QuickFont().SetHeight(float(model.FontSize));
  if (model.Sharpness > 0) l->QuickFont().SetSharpness(model.Sharpness);
  l->QuickFont().SetColor(colour);
  l->SetCaption(model.Text);
  l->SetVisible(model.Visible);
  l->SetParent(parent);
  return l;
}

}  // namespace

// Creates the controls without placing them. Box is kept by reference and read at each step, so it
// must outlive the window.
TMsgFormWindow::TMsgFormWindow(TMsgForm& box, HWND owner) : TKwBaseVectorForm(nullptr), Box(box), fOwnerWindow(owner) {
  SetName("MsgForm");
  SetCaption(box.Caption);
  Position = TPosition::poDesigned;
  Options |= wpNoFocusAnim;

  BottomPanel = new TQuickContainer(this);
  BottomPanel->SetName("BottomPanel");
  BottomPanel->SetAlign(TAlign::alBottom);
  BottomPanel->SetColor(kBottomPanelColor);
  BottomPanel->SetParent(this);
  ClientPanel = new TQuickContainer(this);
  ClientPanel->SetName("ClientPanel");
  ClientPanel->SetAlign(TAlign::alClient);
  ClientPanel->SetColor(Color());
  ClientPanel->SetParent(this);

  // The icon kind sits in bits 4 to 7 of the message box flags; the mask keeps the button and
  // default-button bits out of the comparison.
  const bool error = (box.Flags & 0xF0) == MB_ICONHAND;
  IconLabel = MakeBoxLabel(this, ClientPanel, box.IconLabel, error ? kGlitchColour : kIconColour);
  IconLabel->SetName("IconLabel");
  // The larger size applies only when the box names none, so a size given by the box wins.
  if (error && box.IconLabel.FontSize <= 0) IconLabel->QuickFont().SetHeight(kErrorIconFontSize);
  ErLabel1 = MakeBoxLabel(this, ClientPanel, box.ErLabel1, kGlitchColour);
  ErLabel1->SetName("ErLabel1");
  ErLabel2 = MakeBoxLabel(this, ClientPanel, box.ErLabel2, kGlitchColour);
  ErLabel2->SetName("ErLabel2");

  MsgMemo = new TQuickMemo(this);
  MsgMemo->SetName("MsgMemo");
  MsgMemo->SetOptions((MsgMemo->Options() & ~qmSingleLine) | qmWordBreak);
  MsgMemo->SetAccessMode(TQuickMemoAccessMode::qmViewOnly);
  MsgMemo->SetTabStop(false);
  MsgMemo->SetColor(Color());
  MsgMemo->QuickFont().SetName(box.MemoFontName);
  MsgMemo->QuickFont().SetHeight(float(box.MemoFontSize));
  MsgMemo->QuickFont().SetColor(kBoxText);
  MsgMemo->SetTextMargins(0, 0);
  MsgMemo->SetParent(ClientPanel);
  MsgMemo->SetText(box.MemoText);

  for (size_t i = 0; i < box.Buttons.size(); ++i) {
    auto* b = new TQuickBtn(this);
    b->SetName("Button" + std::to_string(i));
    // The box reckons each button's size itself, so the button must not fit itself to its caption.
    b->SetOptions(b->Options() & ~tbAutoSize);
    b->SetStayDown(false);
    b->SetStyle(FS_Sober);
    b->SetBorderStyle(bsOpaqueSingle);
    b->SetColor(kButtonColor);
    b->QuickFont().SetName(box.ButtonFontName);
    b->QuickFont().SetColor(kBoxText);
    b->SetCaption(box.Buttons[i].Caption);
    // The underlined letter presses it, as Alt with it does.
    if (const char32_t accel = CaptionAccelerator(box.Buttons[i].Caption); accel && accel < 128)
      b->AccelKey = uint8_t(std::toupper(int(accel)));
    // The index ties the button to its entry in Box.Buttons and to Box.FocusedButton; ButtonClick
    // reads it back.
    b->Tag = intptr_t(i);
    b->OnClick = MakeNotify<&TMsgFormWindow::ButtonClick>(this);
    b->SetParent(BottomPanel);
    Buttons.push_back(b);
  }

  DSTITFBox = new TVectorCheckBox(this);
  DSTITFBox->SetName("DSTITFBox");
  DSTITFBox->SetCaption(box.CheckBoxCaption);
  DSTITFBox->QuickFont().SetName(box.ButtonFontName);
  DSTITFBox->QuickFont().SetColor(kBoxText);
  // Sets the starting state only. The presenter copies the final state back to the box when the
  // window closes.
  DSTITFBox->SetChecked(box.CheckBoxChecked);
  DSTITFBox->SetVisible(box.CheckBoxVisible);
  DSTITFBox->SetParent(BottomPanel);
}

// Drops any animation step still registered for this window, so the timer cannot call into a
// destroyed object.
TMsgFormWindow::~TMsgFormWindow() { AnimTimerRemoveObject(this); }

// Runs the base first so that its owner window can be replaced. The handle is tested again here
// because that window may have been destroyed since the constructor ran.
void TMsgFormWindow::CreateParams(TCreateParams& params) {
  TKwBaseVectorForm::CreateParams(params);
  // Modal over the window the user works in: the desktop keeps it above that one.
  if (fOwnerWindow && IsWindow(fOwnerWindow)) params.WndParent = fOwnerWindow;
}

// Places everything in unscaled box coordinates, scales the window, records the labels' resting
// places, grows the window for long text and centres it. The order matters: each stage works on
// the sizes left by the one before.
void TMsgFormWindow::ArrangeControls() {
  const TMsgForm& b = Box;
  // Unscaled: the caption bar over the client panel, the button panel below.
  SetInnerSize(b.Width, NewCaption->Height() + b.Height - kBoxCaptionHeight);
  BottomPanel->SetHeight(b.BottomPanelHeight);
  Realign();
  // Box coordinates count from above the caption bar, the client panel's from below it: a Top of
  // 50 becomes 20.
  const auto inClient = [](const TMsgLabel& l) {
    return TRect{l.Left, l.Top - kBoxCaptionHeight, l.Left + l.Width, l.Top - kBoxCaptionHeight + l.Height};
  };
  // With automatic sizing on, the label could replace the bounds set next.
  IconLabel->SetOptions(IconLabel->Options() & ~(loAutoSize | loAutoWidth));
  IconLabel->SetBoundsRect(inClient(b.IconLabel));
  // The glitch labels lie over the icon: one across its middle, one at its foot.
  for (TQuickLabel* l : {ErLabel1, ErLabel2}) l->SetOptions(l->Options() & ~(loAutoSize | loAutoWidth));
  const TRect icon = IconLabel->BoundsRect();
  const int32_t h1 = std::max(b.ErLabel1.Height, 1), h2 = std::max(b.ErLabel2.Height, 1);
  // At least as wide as the icon and centred on its height: a label 20 high over an icon 64 high
  // starts 22 below the icon's top.
  ErLabel1->SetBounds(icon.Left, icon.Top + (icon.Height() - h1) / 2, std::max(b.ErLabel1.Width, icon.Width()), h1);
  ErLabel2->SetBounds(icon.Left, icon.Bottom - h2, std::max(b.ErLabel2.Width, icon.Width()), h2);
  MsgMemo->SetBounds(b.MemoLeft, b.MemoTop - kBoxCaptionHeight, b.MemoWidth, std::max(b.MemoHeight, 28));
  for (size_t i = 0; i < Buttons.size(); ++i) {
    // Buttons was filled from b.Buttons in the constructor, so the box must not drop entries while
    // the window exists.
    const TMsgButton& m = b.Buttons[i];
    // BottomPanelTop is taken off because the buttons' parent is the bottom panel, while the box
    // measures from its own top.
    Buttons[i]->SetBounds(m.Left, m.Top - b.BottomPanelTop, m.Width, m.Height);
  }
  // The same margin is kept at the right as at the left; the maximum keeps the width positive in a
  // narrow box.
  DSTITFBox->SetBounds(b.CheckBoxLeft, b.CheckBoxTop - b.BottomPanelTop,
                       std::max(b.Width - 2 * b.CheckBoxLeft, 1), kCheckBoxHeight);

  ApplyPopupDispMetrics(this);
  // Read after scaling, so these are places in real pixels. ShowLabels adds the animation offsets
  // to them.
  fIconPlace = IconLabel->BoundsRect();
  fEr1Place = ErLabel1->BoundsRect();
  fEr2Place = ErLabel2->BoundsRect();

  // The text area lays the text out with its own breaks at the scale shown: the window grows
  // when that takes more lines than the box reckoned, up to 95 % of the work area's height.
  TRect work;
  GetWorkArea(work);
  int32_t w = 0, h = 0;
  MsgMemo->MeasureText(w, h, MsgMemo->Width(), work.Height());
  // The smaller of the height the text lacks and the height the window may still gain. Text
  // lacking 60 in a window 920 high on a work area of 1000 gains 30, as 95 % is 950.
  const int32_t extra = std::min(h - MsgMemo->Height(), work.Height() * 95 / 100 - Height());
  if (extra > 0) {
    SetBounds(Left(), Top(), Width(), Height() + extra);
    // Lets the client panel take up the new height before the text area grows into it.
    Realign();
    MsgMemo->SetHeight(MsgMemo->Height() + extra);
  }
  // Centred last, since the growth above changes the height.
  SetBounds(work.Left + (work.Width() - Width()) / 2, work.Top + (work.Height() - Height()) / 2, Width(), Height());
  ShowLabels();
  ShowFocus();
}

// Copies the box's animated label state to the controls. Each value is compared first, so a step
// that changes nothing causes no repaint.
void TMsgFormWindow::ShowLabels() {
  const float scale = PopupDispMetrics ? PopupDispMetrics->Scale : 1.0f;
  const auto place = [scale](TQuickLabel* label, const TRect& home, const TMsgLabel& model) {
    if (label->Caption() != model.Text) label->SetCaption(model.Text);
    // Offsets are in unscaled units: 3 at a scale of 1.5 gives 4.5, rounded to 5. They count from
    // the resting place, not the current one, so they do not add up from step to step.
    const int32_t dx = int32_t(std::lround(model.OffsetX * scale)), dy = int32_t(std::lround(model.OffsetY * scale));
    if (label->Left() != home.Left + dx || label->Top() != home.Top + dy)
      label->SetBounds(home.Left + dx, home.Top + dy, home.Width(), home.Height());
    const int32_t opacity = Opacity272(model.Opacity);
    if (label->TextOpacity != opacity) {
      label->TextOpacity = opacity;
      label->Invalidate();
    }
  };
  place(IconLabel, fIconPlace, Box.IconLabel);
  if (ErLabel1->Visible()) place(ErLabel1, fEr1Place, Box.ErLabel1);
  if (ErLabel2->Visible()) place(ErLabel2, fEr2Place, Box.ErLabel2);
}

// Colours the buttons by the box's own focused index, not by which control holds the keyboard
// focus, so it has to run after each change of that index made by a key.
void TMsgFormWindow::ShowFocus() {
  for (size_t i = 0; i < Buttons.size(); ++i) {
    const bool focused = int32_t(i) == Box.FocusedButton;
    const TColor colour = focused ? kFocusedButtonColor : kButtonColor;
    if (Buttons[i]->Color() != colour) Buttons[i]->SetColor(colour);
    const uint32_t text = focused ? kFocusedButtonText : kBoxText;
    if (Buttons[i]->QuickFont().Color() != text) Buttons[i]->QuickFont().SetColor(text);
  }
}

void TMsgFormWindow::AnimStep() {
  // After a delay several steps may be due at once; their time goes to the box in one tick, so the
  // animation keeps its pace. An interval of 20 with 3 steps pending gives 60.
  const int32_t steps = std::max(AnimTimerPendingSteps(), 1);
  Box.AnimTick(double(std::max(AnimTimerInterval, 1)) * steps, GetTickCount());
  ShowLabels();
}

// A nonzero ModalResult ends the window's modal loop; zero means the box has not decided, and the
// window stays open.
void TMsgFormWindow::TakeResult() {
  if (Box.ModalResult != 0) ModalResult = Box.ModalResult;
}

void TMsgFormWindow::ButtonClick(TObject* sender) {
  auto* b = static_cast<TQuickBtn*>(sender);
  // Moves the box's focus to the clicked button before the box handles the click.
  Box.FocusedButton = int32_t(b->Tag);
  Box.ButtonClick(int32_t(b->Tag));
  TakeResult();
}

// Offers a key to the box. These four count as handled even when the box does nothing with them,
// so they never go on to the inherited handling.
bool TMsgFormWindow::BoxKey(uint16_t key) {
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_RETURN && key != VK_ESCAPE) return false;
  Box.KeyDown(key);
  ShowFocus();
  TakeResult();
  return true;
}

void TMsgFormWindow::KeyDown(uint16_t& key, TShiftState shift) {
  if (BoxKey(key)) {
    // Zero marks the key as used up.
    key = 0;
    return;
  }
  TKwBaseVectorForm::KeyDown(key, shift);
}

void TMsgFormWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGKEY:
      // The application's key handling offers these first: they are the box's, not focus
      // moves between controls.
      if (BoxKey(uint16_t(m.WParam))) {
        // Reports the key as handled and returns before the inherited dispatch, which would
        // otherwise see it too.
        m.Result = 1;
        return;
      }
      break;
    case WM_NAVIGATION:
      // A controller's navigation: the key it stands for.
      m.Result = Box.NavMessage(int32_t(m.WParam), int32_t(m.LParam)) != 0 ? 1 : 0;
      // Run whatever the box answered, since either call does nothing when there is no change to
      // show.
      ShowFocus();
      TakeResult();
      return;
    default: break;
  }
  TKwBaseVectorForm::Dispatch(m);
}

// ---- the presenter -----------------------------------------------------------------------------

namespace {

// The box's link to the screen: it measures text, runs the animation timer and opens windows. One
// object serves nested boxes, so it keeps lists of the open and the animated ones.
class TMsgFormWindows final : public TMsgFormPresenter {
 public:
  bool Installed = false;

  int32_t TextWidth(const std::string& style, const std::string& text) override {
    return MeasureTextWidth(style, text);
  }
  int32_t FontHeight(const std::string& style) override { return MeasureLineHeight(style); }
  int32_t StyleFontSize(const std::string& style) override {
    const TQuickFont* font = QuickFontStyle(FindQuickFontStyle(style));
    // 11 stands in when the style is not found.
    return font ? int32_t(std::lround(font->Height())) : 11;
  }
  void LayoutText(const TMsgForm& form, int32_t minWidth, int32_t maxWidth, int32_t maxHeight, float lineSpacing,
                  int32_t& width, int32_t& height) override {
    // In the text area's own font at 96 dpi.
    TQuickFont font;
    font.SetName(form.MemoFontName);
    font.SetHeight(float(form.MemoFontSize));
    WrapMsgText(form.MemoText, minWidth, maxWidth, maxHeight, lineSpacing, font.GetLineAdvance(),
                [&font](const std::string& piece) {
                  int32_t w = 0, h = 0;
                  font.MeasureText(piece, w, h, QF_NO_PREFIX);
                  return w;
                },
                width, height);
  }
  // The constant ArrangeControls also uses, so the height the box reckons with matches the
  // control.
  int32_t CheckBoxHeight() override { return kCheckBoxHeight; }
  void DesktopSize(int32_t& width, int32_t& height) override {
    TRect work;
    GetWorkArea(work);
    width = work.Width();
    height = work.Height();
  }
  double DisplayScale() override { return PopupDispMetrics ? PopupDispMetrics->Scale : 1.0; }
  std::string ErrorLabelText(int32_t label) override { return GlitchLabelText(fGlitchState, label); }
  // The box registers before its window exists: the window's step is added as it opens.
  void AnimTimerAdd(TMsgForm& form) override {
    // Adding a box twice keeps one entry, so one removal is enough.
    if (std::find(fAnimated.begin(), fAnimated.end(), &form) == fAnimated.end()) fAnimated.push_back(&form);
    // The kw:: prefix is needed because this method hides the timer function of the same name.
    if (TMsgFormWindow* w = WindowOf(form)) kw::AnimTimerAdd(false, MakeProc<&TMsgFormWindow::AnimStep>(w));
  }
  // Works before the window opens and after it closes: WindowOf then gives null and only the list
  // changes.
  void AnimTimerRemove(TMsgForm& form) override {
    fAnimated.erase(std::remove(fAnimated.begin(), fAnimated.end(), &form), fAnimated.end());
    if (TMsgFormWindow* w = WindowOf(form)) kw::AnimTimerRemove(MakeProc<&TMsgFormWindow::AnimStep>(w));
  }
  // Runs one box from opening to result. The window lives on the stack, so its timer step and its
  // fOpen entry are removed before it is destroyed.
  int32_t ShowModal(TMsgForm& form) override {
    // Over the window in front of this thread (the main window, another box), else over the
    // application's.
    const HWND front = GetActiveWindow();
    TMsgFormWindow window(form, front && IsWindowVisible(front) ? front : 0);
    window.ArrangeControls();
    fOpen.emplace_back(&form, &window);
    if (std::find(fAnimated.begin(), fAnimated.end(), &form) != fAnimated.end())
      kw::AnimTimerAdd(false, MakeProc<&TMsgFormWindow::AnimStep>(&window));
    TModalResult result = mrCancel;
    // An exception from the modal loop ends as a cancel, so the clean-up below still runs.
    try {
      result = window.ShowModal();
    } catch (...) {
      result = mrCancel;
    }
    kw::AnimTimerRemove(MakeProc<&TMsgFormWindow::AnimStep>(&window));
    // Nested boxes close in reverse order, so the last entry is this one.
    fOpen.pop_back();
    form.CheckBoxChecked = window.DSTITFBox->Checked();
    // Closed otherwise (the close button, the end of the program): the window's cancel.
    if (form.ModalResult == 0 || result == mrCancel) form.ModalResult = result == mrNone ? IDCANCEL : int32_t(result);
    // Not zero by now: a box without a result has taken the window's, with mrNone turned into
    // IDCANCEL.
    return form.ModalResult;
  }

 private:
  uint32_t fGlitchState = 1;
  // The boxes that asked for animation, with or without a window yet. The pointers are not owned,
  // so a box must remove itself before it goes.
  std::vector<TMsgForm*> fAnimated;
  std::vector<std::pair<TMsgForm*, TMsgFormWindow*>> fOpen;  // the open boxes, innermost last

  // Null when the box has no open window.
  TMsgFormWindow* WindowOf(const TMsgForm& form) {
    for (auto& [f, w] : fOpen)
      if (f == &form) return w;
    return nullptr;
  }
};

TMsgFormWindows gWindows;

}  // namespace

TMsgFormPresenter& MsgFormWindows() { return gWindows; }

bool MsgFormWindowsInstalled() { return gWindows.Installed; }

// Installs or removes the presenter without displacing one set by someone else. Installed records
// whether ours was put in, so removing without an earlier install does nothing.
void InstallMsgFormWindows(bool on) {
  if (on) {
    // Setting a presenter returns the one before it, so ours goes in first and is swapped back out
    // if another was there.
    TMsgFormPresenter* other = SetMsgFormPresenter(&gWindows);
    if (other && other != &gWindows) {
      SetMsgFormPresenter(other);  // one installed by the caller stays
      return;
    }
    gWindows.Installed = true;
    return;
  }
  if (!gWindows.Installed) return;
  // The current presenter is found by taking it out; if it is not ours, it goes straight back.
  if (TMsgFormPresenter* current = SetMsgFormPresenter(nullptr); current != &gWindows) SetMsgFormPresenter(current);
  gWindows.Installed = false;
}

}  // namespace kw
