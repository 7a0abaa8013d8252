// The channel rack's answers to the transport's hooks: control surfaces ask whether it shows,
// show it, and step the channel selection through it; the plugin windows answer which holder a
// window belongs to and open the selected channel's window.
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/vcl/Control.h"
#include "platform/WinWindows.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/StepSeqForm.h"

namespace kw {

bool TTransportWindowHooks::ChannelRackShown() { return ChannelRackVisible(); }

void TTransportWindowHooks::ShowChannelRack() {
  if (MainForm) CreateChannelRack(MainForm->WorkPanel)->ShowAndActivate();
}

void TTransportWindowHooks::SelectChannelRelative(int32_t delta) {
  const int32_t channel = SelectNextChannel(delta);
  if (channel >= 0 && StepSeqForm) StepSeqForm->ScrollIntoView(channel);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

TDSPPlugin* TTransportWindowHooks::PluginHolderOfWindow(HWND wnd) {
  // A plugin's own editor is a native child without a control: its ancestors lead to the form.
  for (HWND at = wnd; at; at = GetParent(at)) {
    TWinControl* c = FindControl(at);
    for (; c; c = c->Parent())
      if (auto* form = dynamic_cast<TPluginForm*>(c)) return form->Holder;
    if (FindControl(at)) return nullptr;
  }
  return nullptr;
}

bool TTransportWindowHooks::ShowSelectedChannelEditor(bool plugin) {
  TPublicChannel* channel = GetSelectedChannel(0, 0);
  if (!channel) return false;
  channel->SetEditorVisible(1);
  TPluginForm* form = PluginFormOf(channel);
  if (!form || !form->Visible()) return false;
  // With plugin the window shows the plugin's own page, when the channel has one.
  if (plugin && form->Sheets[psPlugin] && form->Sheets[psPlugin]->Enabled()) form->SelectSheet(psPlugin);
  form->SetFocus();
  return true;
}

HWND TTransportWindowHooks::ActivePluginWindow() {
  TPluginForm* form = PluginFormOf(ActivePluginHolder);
  if (!form || !form->Visible() || !form->Active() || !form->HandleAllocated()) return 0;
  return form->Handle();
}

}  // namespace kw
