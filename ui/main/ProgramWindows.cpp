#include "ui/main/ProgramWindows.h"

#include "core/GUIUpdate.h"
#include "core/TitleWindow.h"
#include "core/UserQuestions.h"
#include "engine/PluginHostHooks.h"
#include "engine/SpeechForm.h"
#include "engine/TransportHooks.h"
#include "engine/vst/VSTPanel.h"
#include "gui/base/IconStrips.h"
#include "gui/base/QuickControl.h"
#include "gui/base/TitleThumbPresenter.h"
#include "gui/controls/MsgFormWindow.h"
#include "gui/controls/VSTPanelControl.h"
#include "midi/LinkDialogPresenter.h"
#include "song/ModelHooks.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/ExportScoreWindow.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/main/WAVRenderForm.h"
#include "ui/main/WindowHooks.h"
#include "ui/midi/MIDIInputForm.h"
#include "ui/rack/SpeechPropertiesForm.h"

namespace kw {

namespace {

// Plugins' editors draw into panels the display backend keeps (none headless).
TVSTPanelControlFactory& Panels() {
  static TVSTPanelControlFactory panels;
  return panels;
}

}  // namespace

void InstallProgramWindows(bool display) {
  SetModelHooks(&WindowHooks());
  SetUserQuestions(&MainWindowQuestions());
  // On a display the questions and errors show as the program's message box windows,
  // answered by the user; without one the headless box answers (and says so on stderr).
  if (display) InstallMsgFormWindows(true);
  UseExportDialogWindow(display);
  // On a display the title window shows the skin's picture, unless the caller installed a
  // presenter; without one nothing is drawn (no paint thread runs for a picture nobody sees).
  if (display)
    if (TTitleWindowPresenter* other = SetTitleWindowPresenter(&TitleThumbPresenter())) SetTitleWindowPresenter(other);
  SetPluginHostHooks(&PluginWindowHooks());
  SetTransportHooks(&TransportWindowHooks());
  SetLinkDialogPresenter(&LinkDialogWindows());
  SetExportScoreFormPresenter(&ExportScoreWindows());
  SetSpeechFormPresenter(&SpeechFormWindows());
  SetVSTPanelFactory(&Panels());
}

void RemoveProgramWindows() {
  SetModelHooks(nullptr);
  SetUserQuestions(nullptr);
  InstallMsgFormWindows(false);
  UseExportDialogWindow(false);
  if (TTitleWindowPresenter* other = SetTitleWindowPresenter(nullptr); other != &TitleThumbPresenter())
    SetTitleWindowPresenter(other);  // one installed by the caller stays
  SetPluginHostHooks(nullptr);
  SetTransportHooks(nullptr);
  SetLinkDialogPresenter(nullptr);
  SetExportScoreFormPresenter(nullptr);
  SetSpeechFormPresenter(nullptr);
  SetVSTPanelFactory(nullptr);
}

std::vector<TProgramHookState> ProgramHookStates() {
  const TEditorSeams& seams = EditorSeams;
  return {
      {"TModelHooks", &ModelHooks() == &WindowHooks()},
      {"TUserQuestions", InstalledUserQuestions() == &MainWindowQuestions()},
      {"TMsgFormPresenter", MsgFormWindowsInstalled()},
      {"export dialog window", ExportDialogWindowUsed()},
      {"TTitleWindowPresenter", InstalledTitleWindowPresenter() == &TitleThumbPresenter()},
      {"TPluginHostHooks", InstalledPluginHostHooks() == &PluginWindowHooks()},
      {"TTransportHooks", &TransportHooks() == &TransportWindowHooks()},
      {"TLinkDialogPresenter", &LinkDialogPresenter() == &LinkDialogWindows()},
      {"TExportScoreFormPresenter", InstalledExportScoreFormPresenter() == &ExportScoreWindows()},
      {"TVSTPanelFactory", VSTPanelFactory() == &Panels()},
      {"TSpeechFormPresenter", InstalledSpeechFormPresenter() == &SpeechFormWindows()},
      {"TDeferredUpdateHandler", DeferredUpdateHandler() != nullptr},
      {"refresh tick waker", RefreshTickWakerSet()},
      {"EditorMetricsChangedHook", EditorMetricsChangedHook != nullptr},
      {"GetOpenPopupMenu", GetOpenPopupMenu != nullptr},
      {"EditorSeams.OpenMarkerMenu", seams.OpenMarkerMenu != nullptr},
      {"EditorSeams.EditCommand", seams.EditCommand != nullptr},
      {"EditorSeams.OpenOptionsMenu", seams.OpenOptionsMenu != nullptr},
      {"EditorSeams.MenuKey", seams.MenuKey != nullptr},
      {"EditorSeams.PopupSubmenu", seams.PopupSubmenu != nullptr},
  };
}

}  // namespace kw
