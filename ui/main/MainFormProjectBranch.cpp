// The main window's ways into the browser's current-project branch: the View menu's branch
// items, the current pattern followed, the remote-control branch the link dialogs show, and the
// parameter row a plugin's tweak selects.
#include "engine/DSPPlugin.h"
#include "gui/vcl/Control.h"
#include "gui/vcl/Menus.h"
#include "platform/WinMessages.h"
#include "ui/browser/SampleListForm.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {

void TTarlomixMainForm::ShowInProjectBrowser(int32_t code) {
  // The current pattern is followed only in a browser that exists and shows the branch.
  if (code == -1 && !SampleListForm) return;
  if (!SampleListForm) ViewSampleBrowserMenuClick(nullptr);
  if (!SampleListForm) return;
  // A press or drag in the tree goes on undisturbed.
  if (GetCaptureControl() == SampleListForm->SBTree) return;
  SampleListForm->ShowProjectCategory(code);
}

void TTarlomixMainForm::EEPatPBMenuClick(TObject* sender) {
  ShowInProjectBrowser(sender ? static_cast<TMenuItem*>(sender)->Tag : 0);
}

void TWindowHooks::ShowRemoteControlBranch() {
  if (MainForm) MainForm->ShowInProjectBrowser(-103);
}

void TWindowHooks::SuspendProjectBranch(bool on) {
  if (MainForm && MainForm->SampleListForm && IsGUIThread()) MainForm->SampleListForm->SuspendProjectBranch(on);
}

void TPluginWindowHooks::SelectProjectBranchParam(TDSPPlugin* holder, int32_t eventID) {
  if (!holder || !MainForm || !MainForm->SampleListForm) return;
  MainForm->SampleListForm->SelectProjectParam(holder->ParamEventIDBase(), eventID);
}

}  // namespace kw
