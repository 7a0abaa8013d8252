/*
 * Builds the song-info popup, sizes it to its text and sees to it that it closes once. The creator
 * fills the labels and the memo and then calls FitToContent. Clicks, keys and loss of activation
 * all end in CloseOnce; Close leads to FormClose, which marks the form as closing, asks for it to
 * be freed and clears the global SongInfoForm.
 */
#include "gui/controls/InfoForm.h"

#include <algorithm>

#include "core/ShellTools.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Screen.h"

namespace kw {

TInfoForm* SongInfoForm = nullptr;
bool SongInfoKeepOnDeactivate = false;
const char* const kSongInfoDefaultURL = "https://www.veldane.org";

namespace {
constexpr int32_t kInfoMinWidth = 360, kInfoMinHeight = 128;
}  // namespace

TInfoForm::TInfoForm(TComponent* owner) : TVectorForm(owner) {
  SetCaption("Song info");
  // The form sees keys before the focused control, so a key closes the popup even when the memo
  // has the focus.
  KeyPreview = true;
  Options |= wpNoBorderAnimOnShow;
  ApplyStyle(2);

  TopContainer = new TQuickContainer(this);
  TopContainer->SetAlign(TAlign::alTop);
  TopContainer->SetParent(this);
  TitleLabel = new TQuickLabel(this);
  TitleLabel->SetCaption("Title");
  TitleLabel->QuickFont().SetHeight(19);
  TitleLabel->SetParent(TopContainer);
  GenreLabel = new TQuickLabel(this);
  GenreLabel->SetCaption("Genre");
  GenreLabel->QuickFont().SetHeight(19);
  GenreLabel->SetParent(TopContainer);
  TopContainer->SetBounds(0, 0, Width(), TitleLabel->Height());

  BottomContainer = new TQuickContainer(this);
  BottomContainer->SetAlign(TAlign::alBottom);
  BottomContainer->SetParent(this);
  URLLabel = new TQuickLabel(this);
  URLLabel->SetCaption(kSongInfoDefaultURL);
  URLLabel->QuickFont().SetHeight(16);
  URLLabel->SetCursor(crHandPoint);
  URLLabel->SetParent(BottomContainer);
  BottomContainer->SetBounds(0, 0, Width(), URLLabel->Height());

  InfoMemo = new TQuickMemo(this);
  InfoMemo->SetAlign(TAlign::alClient);
  InfoMemo->Margins().SetBounds(0, 0, 0, 0);
  InfoMemo->SetAccessMode(TQuickMemoAccessMode::qmReadOnly);
  InfoMemo->SetParent(this);
  InfoMemo->SetTextMargins(10, 10);
  TQuickFont& font = InfoMemo->QuickFont();
  font.SetHeight(13);
  font.SetFilter(QFF_Sharper);
  // The upper limit is taken from the spacing before it is reduced: a spacing of 1.0 gives a limit
  // of 1.25 and a new spacing of 0.75.
  font.MaxXSpacing = font.XSpacing + 0.25;
  font.XSpacing -= 0.25;

  OnClick = MakeNotify<&TInfoForm::InfoMemoClick>(this);
  InfoMemo->OnClick = MakeNotify<&TInfoForm::InfoMemoClick>(this);
  OnKeyPress = MakeEvent<&TInfoForm::FormKeyPress>(this);
  OnDeactivate = MakeNotify<&TInfoForm::FormDeactivate>(this);
  URLLabel->OnClick = MakeNotify<&TInfoForm::URLLabelClick>(this);
  OnClose = MakeEvent<&TInfoForm::FormClose>(this);
}

TInfoForm::~TInfoForm() {
  // Covers a form destroyed without FormClose having run, which would leave the global dangling.
  if (SongInfoForm == this) SongInfoForm = nullptr;
}

void TInfoForm::FitToContent() {
  TopContainer->Realign();
  ApplyPopupDispMetrics(this);
  // The inner area follows the frame sizes only once the window exists.
  if (HandleAllocated()) SelectFrameSizes(Bordered());
  Realign();
  const int32_t screenW = Screen->Width(), screenH = Screen->Height();
  const int32_t maxW = screenW * 3 / 4, maxH = screenH * 3 / 4;
  int32_t w = 0, h = 0;
  InfoMemo->MeasureText(w, h, maxW, maxH);
  // The wider of the title and genre row and the link, plus a title height of space at either
  // side; a hidden link doesn't count.
  const int32_t labels =
      std::max(TitleLabel->Width() + GenreLabel->Width(), URLLabel->Visible() ? URLLabel->Width() : 0) +
      2 * TitleLabel->Height();
  int32_t width = std::max(ControlDispMetrics(InfoMemo).ScaleInt(kInfoMinWidth), labels);
  // The row's width is capped at three quarters of the screen, but the measured text width wins if
  // it is larger.
  width = std::max(std::min(width, maxW), w);
  h = std::max(h, kInfoMinHeight);
  const int32_t bottom = BottomContainer->Visible() ? BottomContainer->Height() : 0;
  SetContentExtent(InfoMemo->Left() + width + InfoMemo->Margins().Right(),
                   InfoMemo->Top() + h + InfoMemo->Margins().Bottom() + bottom);
  Realign();
  // The genre sits at the right end of the top row; the title ends where it begins.
  GenreLabel->SetLeft(TopContainer->Width() - GenreLabel->Width() - TitleLabel->Height());
  // Auto-sizing is turned off so that the width set below holds and a long title ends in an
  // ellipsis. The genre is placed first because that width depends on its left edge.
  TitleLabel->SetOptions((TitleLabel->Options() & ~(loAutoSize | loAutoWidth)) | loEndEllipsis);
  TitleLabel->SetLeft(TitleLabel->Height());
  TitleLabel->SetWidth(std::max(0, GenreLabel->Left() - TitleLabel->Left()));
}

void TInfoForm::CloseOnce() {
  // Closing can itself take the activation away and bring FormDeactivate here again; the flag set
  // in FormClose stops a second Close.
  if (fClosing) return;
  Close();
}

void TInfoForm::InfoMemoClick(TObject*) { CloseOnce(); }

void TInfoForm::FormKeyPress(TObject*, char32_t&) { CloseOnce(); }

void TInfoForm::FormDeactivate(TObject*) {
  if (!SongInfoKeepOnDeactivate) CloseOnce();
}

void TInfoForm::URLLabelClick(TObject*) {
  if (SongInfoForm) OpenURLMaximized(URLLabel->Caption());
}

// With caFree the form deletes itself after closing, so nobody may keep using a pointer to it.
void TInfoForm::FormClose(TObject*, TCloseAction& action) {
  action = TCloseAction::caFree;
  fClosing = true;
  if (SongInfoForm == this) SongInfoForm = nullptr;
}

void CloseSongInfo() {
  // A local copy is needed because FormClose sets the global to null during Close.
  TInfoForm* form = SongInfoForm;
  if (!form) return;
  form->Hide();
  form->Close();
}

}  // namespace kw
