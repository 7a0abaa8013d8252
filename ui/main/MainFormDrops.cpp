#include "ui/main/MainFormDrops.h"

#include "core/FileNames.h"
#include "core/AllTools.h"
#include "engine/ChannelLoad.h"
#include "gui/base/QuickToolBar.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"
#include "ui/browser/SampleListForm.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/rack/StepSeqForm.h"

namespace kw {

namespace {

bool IsRack(TCustomWPForm* form) { return form && form == static_cast<TCustomWPForm*>(StepSeqForm); }

// The browser docked in the main window under the point.
bool OverBrowser(TPoint screen) { return MainForm && ControlHasScreenPoint(MainForm->SampleListForm, screen); }

// Tells the browser whether the dragged files are over its floating window (folded or not).
void TellBrowser(TCustomWPForm* form, bool ended) {
  TSampleListForm* browser = MainForm ? MainForm->SampleListForm : nullptr;
  if (!browser) return;
  TCustomWPForm* window = browser->FloatForm();
  browser->FilesDraggedOver(window && form == window, ended);
}

}  // namespace

bool ControlHasScreenPoint(TControl* control, TPoint screen) {
  if (!control || !control->Showing()) return false;
  const TPoint origin = control->ClientToScreen({0, 0});
  const TRect r = control->ClientRect();
  return screen.X >= origin.X + r.Left && screen.X < origin.X + r.Right && screen.Y >= origin.Y + r.Top &&
         screen.Y < origin.Y + r.Bottom;
}

TCustomWPForm* TMainDropTarget::FormAt(TPoint screen) {
  for (TControl* c = FindControl(WindowFromPoint(screen)); c; c = c->Parent())
    if (auto* form = dynamic_cast<TCustomWPForm*>(c)) return form;
  return nullptr;
}

int32_t TMainDropTarget::GetDropEffect(TCustomWPForm* form, int32_t offered) const {
  int32_t effect = offered;
  if (effect & DROPEFFECT_LINK) effect = DROPEFFECT_LINK;
  // Only state files may be dropped on the mixer.
  if (form && form == static_cast<TCustomWPForm*>(FXForm) && !fFiles.empty() && UpperFileExtension(fFiles.front()) != ".TST")
    effect = DROPEFFECT_NONE;
  return effect;
}

void TMainDropTarget::DragEnter(const std::vector<std::string>& files) {
  fFiles = files;
  fOver = nullptr;
}

void TMainDropTarget::Help(TCustomWPForm* form, TPoint screen) {
  if (IsRack(form)) {
    form->ShowDropMarker(screen);
    return;
  }
  if (!form) return;
  // Resting on a view button opens its window when that is hidden or not the active one.
  struct TView {
    TControl* Button;
    TCustomWPForm* Window;
    void (*Open)(TTarlomixMainForm*);
  };
  const TView views[3] = {
      {ViewFXBtn, FXForm, [](TTarlomixMainForm* f) { ToggleMixerWindow(f->WorkPanel); }},
      {ViewSSBtn, StepSeqForm, [](TTarlomixMainForm* f) { ToggleChannelRack(f->WorkPanel); }},
      {ViewPLBtn, PlaylistForm, [](TTarlomixMainForm*) { TogglePlaylist(); }},
  };
  for (const TView& v : views) {
    const bool shown = v.Window && v.Window->Visible() && v.Window->Active();
    if (!shown && ControlHasScreenPoint(v.Button, screen)) {
      // The view commands toggle: a window hidden or not active is shown and activated.
      v.Open(fForm);
      v.Button->Invalidate();
    }
  }
}

int32_t TMainDropTarget::DragOver(TPoint screen, int32_t offered) {
  TCustomWPForm* form = FormAt(screen);
  if (fOver && fOver != form && IsRack(fOver)) fOver->ShowDropMarker({-1, -1});
  fOver = form;
  TellBrowser(form, false);
  // The browser refuses its own rows.
  const int32_t effect = BrowserDragging() && OverBrowser(screen) ? DROPEFFECT_NONE : GetDropEffect(form, offered);
  Help(form, screen);
  return effect;
}

void TMainDropTarget::DragLeave() {
  if (IsRack(fOver)) fOver->ShowDropMarker({-1, -1});
  TellBrowser(nullptr, false);
  fOver = nullptr;
  fFiles.clear();
}

int32_t TMainDropTarget::Drop(TPoint screen, int32_t offered) {
  const std::vector<std::string> files = std::move(fFiles);
  if (IsRack(fOver)) fOver->ShowDropMarker({-1, -1});
  fOver = nullptr;
  fFiles.clear();
  if (Application) Application->BringToFront();
  TCustomWPForm* form = FormAt(screen);
  TellBrowser(form, true);
  int32_t effect = BrowserDragging() && OverBrowser(screen) ? DROPEFFECT_NONE : GetDropEffect(form, offered);
  if (files.empty() || !form || !effect) return DROPEFFECT_NONE;
  // A floating browser's window is no window of the main one: the browser takes the files itself.
  if (OverBrowser(screen) && form == MainForm->SampleListForm->FloatForm())
    return MainForm->SampleListForm->DropFiles(files, screen, effect) ? effect : DROPEFFECT_NONE;
  if (form->Parent()) form->ActivateChildForm();
  std::vector<std::string> list = files;
  TPoint point = screen;
  bool handled = form->DropFiles(list, point, effect);
  // Windows that still take files as WM_DROPFILES (the plugin window, the channel rack's
  // rows, the sample editor) get them that way, and what they answer is the drop's answer: a
  // window that refuses the files has not taken them.
  if (!handled) handled = DeviceSendDropFiles(screen, files) != 0;
  // A dropped file is always taken as a copy: nothing moves the source file away.
  return handled ? effect : DROPEFFECT_NONE;
}

// The main window itself: a file on the audio editor button opens in the audio editor,
// anything else opens as the Open command would (asking to save first where it replaces the
// project).
bool TTarlomixMainForm::DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect) {
  TCustomWPForm::DropFiles(files, point, effect);
  if (files.empty()) return false;
  // The browser takes what drops on it: a copy into a folder row, else the file shown.
  if (OverBrowser(point)) return SampleListForm->DropFiles(files, point, effect);
  if (DropTarget && ShortcutToolBar2 && ShortcutToolBar2->Visible() &&
      ControlHasScreenPoint(DropTarget->EditAudioBtn, point)) {
    OpenInEditorPlugin(true, files.front(), -1, "Sondrel", "AudioEditorTrack.tst");
    DropTarget->EditAudioBtn->Invalidate();
    return true;
  }
  return AskThenOpenFile(files.front());
}

}  // namespace kw
