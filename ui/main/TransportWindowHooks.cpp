#include "ui/main/TransportWindowHooks.h"

#include "core/EngineState.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Application.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

int32_t TTransportWindowHooks::PopupMenuTransport(uint32_t command, int32_t value) {
  return QuickPopupControllerCommand(int32_t(command), value);
}

bool TTransportWindowHooks::PopupMenuOpen() { return IsQuickPopupOpen(); }

void TTransportWindowHooks::ClosePopupMenu() { CloseOpenQuickPopup(); }

bool TTransportWindowHooks::SaveProject(bool newVersion) {
  if (!MainForm || !IsMainWindowFree()) return false;
  MainForm->SaveMenuClick(newVersion);
  return MainForm->SaveSucceeded;
}

void TTransportWindowHooks::ShowStartButton(bool down, char, uint32_t) {
  if (MainForm) MainForm->PlayButtonDown = down;
}

void TTransportWindowHooks::SongStopped() {
  if (MainForm && MainForm->AutoSavePending) MainForm->AutoSaveProject(0);
}

bool TTransportWindowHooks::ShowHelp(int32_t context) { return Application && Application->HelpContext(context); }

TTransportWindowHooks& TransportWindowHooks() {
  static TTransportWindowHooks hooks;
  return hooks;
}

}  // namespace kw
