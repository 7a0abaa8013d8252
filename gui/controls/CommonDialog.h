// The base of the program's own system dialogs (files, folders): a component whose Execute
// shows a modal window of the toolkit and answers whether the user accepted. The window
// exists only while Execute runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/BaseVectorForm.h"

namespace kw {

class TCustomQuickBtn;
class TQuickBtn;

// The entries of a folder the dialogs show (hidden ones, starting with ".", left out), each
// list by name; an unreadable folder gives none.
void ListFolderEntries(const std::string& folder, std::vector<std::string>& folders, std::vector<std::string>& files);
// A name inside a folder ("/" + name inside the root).
std::string JoinFolderPath(const std::string& folder, const std::string& name);

// The dialogs' button face and caption colours (platform colours), which drop-down lists and
// tab selectors take too unless their window gives its own.
constexpr uint32_t kDialogBtnColour = 0x5A534A, kDialogBtnTextColour = 0xEDE9E1;

// A dialog's text button: a drawn frame in the dialogs' colours with its caption on it, its
// size kept (the plain button draws only a glyph and sizes itself to it).
void StyleDialogButton(TQuickBtn* b);
// Only the dialogs' button colours: the face and the caption (a drop-down keeps its own frame).
void ColourDialogButton(TCustomQuickBtn* b);
// The width a text button needs to show its caption with a margin each side, at least least.
int32_t CaptionFitWidth(TQuickBtn* b, int32_t least);
// The background of a list's row in the dialogs (pixel order, opaque); the lists show it
// below their rows too.
constexpr uint32_t kDialogRowColour = 0xFF2A2E33u;

// The window of a running dialog: the toolkit's dialog frame with OK and Cancel buttons.
class TCommonDialogForm : public TKwBaseVectorForm {
 public:
  explicit TCommonDialogForm(TComponent* owner);
  TQuickBtn *OkBtn = nullptr, *CancelBtn = nullptr;
  // OK and Cancel at the bottom right of a client area of that size (96 dpi units).
  void PlaceButtons(int32_t width, int32_t height);
  // Return presses OK (when enabled), Escape cancels.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  TNotifyEvent OnOk;
  // The control that takes the keys when the window is shown.
  TWinControl* FirstFocus = nullptr;

 private:
  void FormActivate(TObject* sender);
  void OkClick(TObject* sender);
  void CancelClick(TObject* sender);
};

class TCommonDialog : public TComponent {
 public:
  explicit TCommonDialog(TComponent* owner);
  ~TCommonDialog() override;

  TNotifyEvent OnShow, OnClose;
  bool Ctl3D = true;  // kept for the callers that set it; the toolkit has one look

  virtual bool Execute() = 0;
  // The running dialog's window (null while it is not shown).
  TCommonDialogForm* Form() const { return fForm; }
  // The owner when it is a window control (cleared when it is freed).
  TWinControl* OwnerControl() const { return fOwnerControl; }

 protected:
  virtual void DoShow();
  virtual void DoClose();
  void Notification(TComponent* component, TOperation operation) override;
  TCommonDialogForm* fForm = nullptr;

 private:
  TWinControl* fOwnerControl = nullptr;
};

}  // namespace kw
