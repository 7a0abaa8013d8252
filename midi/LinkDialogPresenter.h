// Opening the link dialogs for parameters the user picked (the link commands of the main
// window, the mixer and the browser): the dialog's model is made and loaded here, its window
// shows it modally through the presenter, and what the user accepted is stored afterwards.
// The link dialogs' windows implement the presenter; headless there is none and the dialogs
// answer that nothing was shown.
#pragma once

#include <cstdint>
#include <vector>

namespace kw {

class TRemoteLinkDialog;
class TGenericLinkDialog;

class TLinkDialogPresenter {
 public:
  virtual ~TLinkDialogPresenter() = default;
  // Shows the dialog modally, binding its controls to the model; false when no window showed
  // it (the link dialogs' windows fill these in).
  virtual bool ShowRemoteDialog(TRemoteLinkDialog& dialog) { return false; }
  virtual bool ShowGenericDialog(TGenericLinkDialog& dialog) { return false; }
};

// The installed presenter (the headless one until the windows install theirs).
TLinkDialogPresenter& LinkDialogPresenter();
// Installs a presenter (null: the headless one); returns the previous one (null for it).
TLinkDialogPresenter* SetLinkDialogPresenter(TLinkDialogPresenter* presenter);

// "Remote control settings" for ids[0..lastIndex]: false when nothing was shown (lastIndex
// -1, no event with a name, no window).
bool ShowRemoteControlDialog(const std::vector<int32_t>& ids, int32_t lastIndex);
bool ShowRemoteControlDialogFor(int32_t id);
// "Generic link settings" for ids[0..lastIndex]: false when nothing was shown (no mapping
// yet, lastIndex -1, no event with a name, no window); the files are written only after
// the dialog showed.
bool ShowGenericLinkDialog(const std::vector<int32_t>& ids, int32_t lastIndex);
bool ShowGenericLinkDialogFor(int32_t id);

}  // namespace kw
