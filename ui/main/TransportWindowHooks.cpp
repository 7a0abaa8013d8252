#include "ui/main/TransportWindowHooks.h"

#include "gui/base/QuickPopupMenu.h"

namespace kw {

int32_t TTransportWindowHooks::PopupMenuTransport(uint32_t command, int32_t value) {
  return QuickPopupControllerCommand(int32_t(command), value);
}

bool TTransportWindowHooks::PopupMenuOpen() { return IsQuickPopupOpen(); }

void TTransportWindowHooks::ClosePopupMenu() { CloseOpenQuickPopup(); }

TTransportWindowHooks& TransportWindowHooks() {
  static TTransportWindowHooks hooks;
  return hooks;
}

}  // namespace kw
