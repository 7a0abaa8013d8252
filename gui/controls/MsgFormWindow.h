// The program's message box as a window of the toolkit: the box of core/MsgForm (caption,
// text, buttons, icon, check box, their layout and animation) shown modally over the window
// the user works in, scaled to the pop-up display metrics. The start-up installs its
// presenter whenever a display exists; without one the headless presenter answers.
#pragma once

#include <cstdint>
#include <vector>

#include "core/MsgForm.h"
#include "gui/base/BaseVectorForm.h"

namespace kw {

class TQuickBtn;
class TQuickContainer;
class TQuickLabel;
class TQuickMemo;
class TVectorCheckBox;

class TMsgFormWindow : public TKwBaseVectorForm {
 public:
  // The window of one box; owner: the window it is modal over (0: the application's).
  TMsgFormWindow(TMsgForm& box, HWND owner);
  ~TMsgFormWindow() override;

  TMsgForm& Box;
  TQuickContainer *ClientPanel = nullptr, *BottomPanel = nullptr;
  TQuickLabel *IconLabel = nullptr, *ErLabel1 = nullptr, *ErLabel2 = nullptr;
  TQuickMemo* MsgMemo = nullptr;
  std::vector<TQuickBtn*> Buttons;  // in the box's order
  TVectorCheckBox* DSTITFBox = nullptr;

  // The box's layout (96 dpi units) on the controls, then the pop-up scale; the window grows
  // when the text needs more lines than the box reckoned, and stands in the middle of the
  // work area.
  void ArrangeControls();
  // The labels where the box's animation puts them, at its opacities.
  void ShowLabels();
  // The focused button (the one Return presses) stands out.
  void ShowFocus();
  // A step of the shared animation timer: the box's fade and glitch, then the labels.
  void AnimStep();
  // The box's keys: Left and Right move the focus, Return presses the focused button,
  // Escape cancels. True when taken.
  bool BoxKey(uint16_t key);

  void Dispatch(TMessage& message) override;

 protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void CreateParams(TCreateParams& params) override;

 private:
  HWND fOwnerWindow;
  TRect fIconPlace, fEr1Place, fEr2Place;  // the labels' places before their offsets
  void ButtonClick(TObject* sender);
  void TakeResult();
};

// The windows' presenter.
TMsgFormPresenter& MsgFormWindows();
// Whether the windows' presenter is installed (message boxes show as windows).
bool MsgFormWindowsInstalled();
// Installs the windows' presenter, unless another one than the headless presenter is
// installed (a test's); false removes it when it is the one installed.
void InstallMsgFormWindows(bool on);

}  // namespace kw
