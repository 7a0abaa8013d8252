/*
 * Supplies the modal window shared by the dialogs, the component that runs it, and helpers that
 * list folders and style text buttons. A click on OK and the Return key both end in OkClick, which
 * leaves the decision to OnOk when it is set and otherwise sets ModalResult itself. Cancel and
 * Escape set ModalResult directly. The component remembers its owning window control and relies on
 * free notifications to forget it in time.
 */
#include "gui/controls/CommonDialog.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "platform/WinTypes.h"

namespace kw {

namespace {
constexpr int32_t kDialogBtnWidth = 75, kDialogBtnHeight = 24, kDialogBtnGap = 8;
// The buttons' face and caption on the dialog's dark colour (0x00BBGGRR).
constexpr int32_t kCaptionMargin = 4;
}  // namespace

void ListFolderEntries(const std::string& folder, std::vector<std::string>& folders, std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  folders.clear();
  files.clear();
  std::error_code ec;
  // The error_code overloads report instead of throwing: an unopened folder gives empty lists, and
  // a failed increment ends the loop with the entries read so far.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // A separate code, so an entry whose kind cannot be read lands among the files instead of
    // ending the loop.
    std::error_code kindEc;
    (it->is_directory(kindEc) ? folders : files).push_back(std::move(name));
  }
  // Plain byte order, so "Zoo" comes before "apple".
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
}

std::string JoinFolderPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

void StyleDialogButton(TQuickBtn* b) {
  b->SetOptions(b->Options() & ~tbAutoSize);
  b->SetStyle(FS_Sober);
  ColourDialogButton(b);
}

void ColourDialogButton(TCustomQuickBtn* b) {
  b->SetColor(TColor(kDialogBtnColour));
  b->QuickFont().SetColor(TColor(kDialogBtnTextColour));
}

int32_t CaptionFitWidth(TQuickBtn* b, int32_t least) {
  double w = 0, h = 0;
  b->QuickFont().MeasureTextF(b->Caption(), w, h, 0);
  // A text 70.2 wide gives 71 + 8 = 79; one 60 wide gives 68, so a least of 75 wins.
  return std::max(least, int32_t(std::ceil(w)) + 2 * kCaptionMargin);
}

TCommonDialogForm::TCommonDialogForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  KeyPreview = true;
  OkBtn = new TQuickBtn(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetCaption("OK");
  OkBtn->OnClick = MakeNotify<&TCommonDialogForm::OkClick>(this);
  CancelBtn = new TQuickBtn(this);
  CancelBtn->SetName("CancelBtn");
  CancelBtn->SetCaption("Cancel");
  CancelBtn->OnClick = MakeNotify<&TCommonDialogForm::CancelClick>(this);
  for (TQuickBtn* b : {OkBtn, CancelBtn}) {
    StyleDialogButton(b);
    b->SetParent(this);
  }
  OnActivate = MakeNotify<&TCommonDialogForm::FormActivate>(this);
}

void TCommonDialogForm::FormActivate(TObject*) {
  if (FirstFocus && FirstFocus->CanFocus()) FirstFocus->SetFocus();
}

void TCommonDialogForm::PlaceButtons(int32_t width, int32_t height) {
  const int32_t y = height - kDialogBtnGap - kDialogBtnHeight;
  // Cancel goes first because OK is placed from its left edge: in a 400 by 300 area y is 268,
  // Cancel starts at 317 and OK at 234.
  CancelBtn->SetBounds(width - kDialogBtnGap - kDialogBtnWidth, y, kDialogBtnWidth, kDialogBtnHeight);
  OkBtn->SetBounds(CancelBtn->Left() - kDialogBtnGap - kDialogBtnWidth, y, kDialogBtnWidth, kDialogBtnHeight);
}

void TCommonDialogForm::OkClick(TObject*) {
  // Return arrives here from KeyDown without passing through the button, so a disabled OK has to
  // be refused here.
  if (!OkBtn->Enabled()) return;
  // The dialog decides whether OK ends it (a folder typed in the name opens it instead).
  if (OnOk) OnOk(this);
  else ModalResult = mrOk;
}

void TCommonDialogForm::CancelClick(TObject*) { ModalResult = mrCancel; }

void TCommonDialogForm::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == VK_RETURN) {
    OkClick(this);
  } else if (key == VK_ESCAPE) {
    ModalResult = mrCancel;
  } else {
    TKwBaseVectorForm::KeyDown(key, shift);
    return;
  }
  // Zero marks the key as used, so the focused control does not act on it too.
  key = 0;
}

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {
  fOwnerControl = dynamic_cast<TWinControl*>(owner);
  if (fOwnerControl) fOwnerControl->FreeNotification(this);
}

TCommonDialog::~TCommonDialog() {
  if (fOwnerControl) fOwnerControl->RemoveFreeNotification(this);
}

void TCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

void TCommonDialog::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Without this the destructor would call RemoveFreeNotification on a control already freed.
  if (operation == TOperation::opRemove && component == fOwnerControl) fOwnerControl = nullptr;
}

}  // namespace kw
