// The windows' side of the global transport commands' hooks (engine/TransportHooks): the
// program's own popup menu and the main window's saving answer here. Start-up installs it; what the main window and the
// editors do not offer yet keeps the headless answer.
#pragma once

#include "engine/TransportHooks.h"

namespace kw {

class TTransportWindowHooks : public TTransportHooks {
 public:
  // A controller's command to the open own popup menu.
  int32_t PopupMenuTransport(uint32_t command, int32_t value) override;
  bool PopupMenuOpen() override;
  void ClosePopupMenu() override;
  // Save (or Save new version); false when nothing was saved.
  bool SaveProject(bool newVersion) override;
  // The main window keeps the play button's state; a stop runs the autosave that waited for it.
  void ShowStartButton(bool down, char glyph, uint32_t colour) override;
  void SongStopped() override;
  // The help page of a context, through the application's help (the browser).
  bool ShowHelp(int32_t context) override;
  void TapTempoChanged() override;  // the tapper's window shows the taps (ui/main/TapTempoForm)
};

TTransportWindowHooks& TransportWindowHooks();

}  // namespace kw
