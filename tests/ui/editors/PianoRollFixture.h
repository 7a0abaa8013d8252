// The headless main window at 96 dpi with PPQ 96 in 4/4 and pattern 1 current, and the piano
// roll of a new selected channel opened by F7 as a user opens it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/SongTransport.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinInput.h"
#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/MainWindowFixture.h"

namespace kw::test {

class PianoRollFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ASSERT_TRUE(SetPPQ(96));
    ASSERT_TRUE(SetTimeSignature(4, 4));
    SetCurrentPattern(1);
    // New editors take the last zoom a user chose; an earlier test's zoom must not move this one's ruler.
    LastEditorZoom = 0;
  }
  static void Pump() { Application->ProcessMessages(); }
  static void PressKey(uint32_t vk) {
    headless::Key(vk, true);
    Pump();
    headless::Key(vk, false);
    Pump();
  }
  // A new channel selected alone, then F7: its piano roll, or null.
  static TEventEditForm* OpenPianoRollOfNewChannel() {
    TPublicChannel* c = AddChannel(-1, 0);
    for (int32_t i = 0; i < ChanList().Count(); ++i)
      ChanList().GetChannel(i)->SetSelected(ChanList().GetChannel(i) == c);
    MainForm->SetFocus();
    Pump();
    PressKey(VK_F7);
    return LastPianoRollForm;
  }
};

// The piano roll of a new channel with the settings store open, its notes and channel ID at
// hand: what the note tool dialogs' tests start from.
class NoteToolFixture : public PianoRollFixture {
 protected:
  void SetUp() override {
    PianoRollFixture::SetUp();
    CreateSettingsStore();
    Roll = OpenPianoRollOfNewChannel();
    ASSERT_NE(Roll, nullptr);
    Notes = Roll->GridNotes;
    ASSERT_NE(Notes, nullptr);
    Id = Roll->SyncNoteGrid()->IdLow;
  }
  void TearDown() override {
    headless::ClearScript();
    PianoRollFixture::TearDown();
    FreeSettingsStore();
  }
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(Notes->ItemData(), Notes->ItemData() + Notes->DataSize());
  }
  // Steps run while the tool's loop waits; whatever is still open is then closed, so a failing
  // case does not hang.
  static void Steps(const std::vector<std::function<void()>>& steps) {
    headless::ClearScript();
    for (const auto& s : steps) headless::Script(s);
    headless::Script([] {
      if (OpenNoteTool) OpenNoteTool->ModalResult = mrCancel;
    });
  }
  template <typename T>
  static T* Control(const char* name) {
    return OpenNoteTool ? dynamic_cast<T*>(OpenNoteTool->FindComponent(name)) : nullptr;
  }
  TEventEditForm* Roll = nullptr;
  TNoteRecChannel* Notes = nullptr;
  int32_t Id = 0;
};

}  // namespace kw::test
