// The small popup that shows a song's information: a title and a genre over the info text and
// a web link below it. It closes at the first click, key or switch away and frees itself.
#pragma once

#include <string>

#include "gui/base/VectorForm.h"

namespace kw {

class TQuickMemo;
class TQuickLabel;
class TQuickContainer;

class TInfoForm : public TVectorForm {
 public:
  explicit TInfoForm(TComponent* owner);
  ~TInfoForm() override;

  TQuickMemo* InfoMemo = nullptr;
  TQuickContainer *TopContainer = nullptr, *BottomContainer = nullptr;
  TQuickLabel *TitleLabel = nullptr, *GenreLabel = nullptr, *URLLabel = nullptr;

  // Sizes the popup to its filled-in content: at least 360 (scaled) by 128, at most three
  // quarters of the screen, the text scrolling beyond that.
  void FitToContent();

  void InfoMemoClick(TObject* sender);
  void FormKeyPress(TObject* sender, char32_t& key);
  void FormDeactivate(TObject* sender);
  void URLLabelClick(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);

 private:
  bool fClosing = false;
  void CloseOnce();
};

// The open song-info popup (the main window sets it when it shows one); cleared as it closes.
extern TInfoForm* SongInfoForm;
// While set, the popup stays open when it loses the activation (the main window sets it while
// it works with the popup).
extern bool SongInfoKeepOnDeactivate;
// The product's web address the link label shows by default.
extern const char* const kSongInfoDefaultURL;

// Hides and closes the open song-info popup, if any.
void CloseSongInfo();

}  // namespace kw
