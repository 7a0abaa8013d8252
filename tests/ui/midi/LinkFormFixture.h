// The link dialogs' windows on the headless backend inside the mapping's surroundings: the
// window system's fixture, settings in a temporary file, no links, the windows installed as
// the dialogs' presenter and the window layer's clock moved by the test alone.
#pragma once

#include "core/QuickRegIniFile.h"
#include "midi/MappingFixture.h"
#include "midi/RemoteControlServices.h"
#include "platform/WinClock.h"
#include "platform/WinHeadless.h"
#include "support/WinTestFixture.h"
#include "ui/midi/MIDIInputForm.h"

namespace kw::test {

struct TLinkFormWindows : TWinFixture {
  void TestBody() override {}
  using TWinFixture::SetUp;
  using TWinFixture::TearDown;
};

class LinkFormFixture : public MappingFixture {
 protected:
  void SetUp() override {
    MappingFixture::SetUp();
    Win.SetUp();
    UseFakeClock(true);
    CreateSettingsStore();
    ResetRemoteLinks(1, false);
    SetLinkDialogPresenter(&LinkDialogWindows());
  }
  void TearDown() override {
    SetLinkDialogPresenter(nullptr);
    ResetRemoteLinks(1, false);
    FreeSettingsStore();
    headless::ClearScript();
    Win.TearDown();
    MappingFixture::TearDown();
  }
  TLinkFormWindows Win;
  TScopedSettingsFile Settings;
};

}  // namespace kw::test
