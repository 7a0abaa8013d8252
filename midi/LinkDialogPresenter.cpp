/*
 * Runs a link dialog from picked ids to its end: trim the list, open the model, hand it to the
 * installed presenter, then close or finish it. Each model lives on the stack for one call, so a
 * presenter must not keep a reference to it. The current presenter sits in an atomic pointer that
 * is never null.
 */
#include "midi/LinkDialogPresenter.h"

#include <algorithm>
#include <atomic>

#include "midi/GenericLinkDialog.h"
#include "midi/GenericMidiMapping.h"
#include "midi/RemoteLinkDialog.h"

namespace kw {

namespace {

TLinkDialogPresenter gHeadlessLinkDialogs;
std::atomic<TLinkDialogPresenter*> gLinkDialogPresenter{&gHeadlessLinkDialogs};

// Takes lastIndex + 1 ids but no more than there are: lastIndex 1 of five ids gives two, and -1
// gives none.
std::vector<int32_t> FirstIDs(const std::vector<int32_t>& ids, int32_t lastIndex) {
  const size_t count = std::min(ids.size(), static_cast<size_t>(std::max(lastIndex + 1, 0)));
  return std::vector<int32_t>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

TLinkDialogPresenter& LinkDialogPresenter() { return *gLinkDialogPresenter.load(); }

// The headless presenter is reported as null, so the result can be passed back later to restore
// the earlier state. The presenter is not owned and must outlive its installation.
TLinkDialogPresenter* SetLinkDialogPresenter(TLinkDialogPresenter* presenter) {
  TLinkDialogPresenter* previous = gLinkDialogPresenter.exchange(presenter ? presenter : &gHeadlessLinkDialogs);
  return previous == &gHeadlessLinkDialogs ? nullptr : previous;
}

bool ShowRemoteControlDialog(const std::vector<int32_t>& ids, int32_t lastIndex) {
  if (lastIndex < 0) return false;
  TRemoteLinkDialog dialog;
  if (!dialog.Open(FirstIDs(ids, lastIndex))) return false;
  const bool shown = LinkDialogPresenter().ShowRemoteDialog(dialog);
  // Close runs whether or not a window appeared, since Open has already succeeded.
  dialog.Close();
  return shown;
}

bool ShowRemoteControlDialogFor(int32_t id) { return ShowRemoteControlDialog({id}, 0); }

bool ShowGenericLinkDialog(const std::vector<int32_t>& ids, int32_t lastIndex) {
  if (!GenericMapping() || lastIndex < 0) return false;
  TGenericLinkDialog dialog;
  if (!dialog.Open(FirstIDs(ids, lastIndex))) return false;
  dialog.BeginModal();
  if (!LinkDialogPresenter().ShowGenericDialog(dialog)) {
    // Nothing was shown, so nothing is stored: the mapping only follows the devices again.
    dialog.EndModal();
    ReloadGenericMapping(false);
    return false;
  }
  dialog.Finish();
  return true;
}

bool ShowGenericLinkDialogFor(int32_t id) { return ShowGenericLinkDialog({id}, 0); }

}  // namespace kw
