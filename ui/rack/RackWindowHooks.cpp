// The channel rack's answers to the transport's hooks: control surfaces ask whether it shows,
// show it, and step the channel selection through it.
#include "core/GUIUpdate.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/TransportWindowHooks.h"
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

}  // namespace kw
