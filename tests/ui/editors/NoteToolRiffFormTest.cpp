// The riff generator from the piano roll as a user runs it (headless, 96 PPQ, 4/4): its menu
// item, Alt key and the tools button's right press; the bare riff note, previews up to a step,
// the dice, the caption's close giving the notes back, step settings kept at every close, the
// pattern playing while the riff is made, and one undo step on Accept.
#include "ui/editors/NoteToolRiffForm.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/QuickRegIniFile.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Menus.h"
#include "platform/WinHeadless.h"
#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/PianoRollFixture.h"

namespace kw {
namespace {

using TNoteRow = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;  // pos, length, key, velocity, flags

class NoteToolRiffForm : public test::NoteToolFixture {
 protected:
  // Opening the dialog starts the pattern playing, so the transport is stopped here, before the
  // base fixture's own teardown runs.
  void TearDown() override {
    SetTransportState(0, 0);
    test::NoteToolFixture::TearDown();
  }
  // Copies the notes' values instead of keeping pointers, so that a take from one preview can
  // still be compared after later previews have rewritten the channel. The rows stay in the
  // channel's order, so comparing two takes compares the order of the notes as well.
  std::vector<TNoteRow> Rows() const {
    std::vector<TNoteRow> out;
    for (int i = 0; i < Notes->Count; ++i) {
      const TNoteEvent* n = Notes->Note(i);
      out.push_back({n->Pos, n->Length, n->Key, n->Velocity, n->FlagsByte});
    }
    return out;
  }
  // Null when no tool is open or the open one is another dialog. The first test checks for that;
  // the other steps use the result directly and so must run while the riff generator is open.
  static TPRScoreCreatorForm* Riff() { return dynamic_cast<TPRScoreCreatorForm*>(OpenNoteTool); }
  // Clicks the middle of the control through screen coordinates, so the click takes the path of a
  // real mouse press. Button 1 is the right one.
  static void ClickOn(TControl* c, int32_t button = 0) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y, button);
  }
  static void AllStepsOff() {
    for (TPRBaseToolForm* step : Riff()->Steps) step->StepEnabled = false;
  }
};

TEST_F(NoteToolRiffForm, TheMenuItemAltEAndTheToolsButtonsRightPressOpenIt) {
  TMenuItem* item = nullptr;
  TMenuItem* root = EEToolsMenu()->Items();
  for (int32_t i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Caption() == "Riff generator...") item = root->Items(i);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Tag, ntRiff);
  EXPECT_EQ(item->Hint, "|Semi-algorithmic riff creator");
  EXPECT_EQ(item->ShortCutKey(), ShortCut(uint16_t('E'), ssAlt));
  std::string caption;
  int32_t steps = 0;
  bool playing = false;
  // The steps are handed over before the dialog is opened, because the call that opens it returns
  // only after they have run. Their results are carried out in captured variables and checked
  // afterwards.
  Steps({[&] {
    caption = OpenNoteTool ? OpenNoteTool->Caption() : "";
    if (Riff())
      for (TPRBaseToolForm* s : Riff()->Steps) steps += s != nullptr;
    // SongMode 0 is the pattern mode, so this holds only if the pattern is playing and not the
    // song.
    playing = PlayState != 0 && SongMode == 0;
  }});
  EXPECT_TRUE(Roll->EditorKeyDown(uint16_t('E'), ssAlt, false));
  EXPECT_EQ(caption, "Piano roll - riff generator");
  EXPECT_EQ(steps, kRiffSteps);
  EXPECT_TRUE(playing);
  // Cleared so that the caption from the first opening can't satisfy the check on the second.
  caption.clear();
  Steps({[&] { caption = OpenNoteTool ? OpenNoteTool->Caption() : ""; }});
  ClickOn(Roll->ToolsBtn, 1);
  Pump();
  EXPECT_EQ(caption, "Piano roll - riff generator");
}

TEST_F(NoteToolRiffForm, EveryStepOffLeavesTheBareRiffNoteInOneUndoStep) {
  // Key 70 differs from the riff's own note at key 48, so the key alone tells which score a
  // preview started from.
  Notes->AddNoteFields(0, Id, 24, 70, 0x00400078, DefaultNoteBytes);
  std::vector<TNoteRow> bare, existing;
  Steps({[&] {
           AllStepsOff();
           Riff()->Preview();
           bare = Rows();
           // With this box ticked the preview starts from the pattern's notes instead of the bare
           // riff note, and with no step on, key 70 comes through unchanged. The box is cleared
           // again before Return, so that Accept has to rebuild the bare riff.
           Riff()->OnExistingScoreBox->SetChecked(true);
           Riff()->Preview();
           existing = Rows();
           Riff()->OnExistingScoreBox->SetChecked(false);
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRiff), mrOk);
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(std::get<0>(bare[0]), 0);
  // Four bars: 4 x 4 beats x 96 ticks = 1536.
  EXPECT_EQ(std::get<1>(bare[0]), 1536);
  EXPECT_EQ(std::get<2>(bare[0]), 48);
  ASSERT_EQ(existing.size(), 1u);
  EXPECT_EQ(std::get<2>(existing[0]), 70);
  EXPECT_EQ(Rows(), bare);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll tessaly");
  // A single undo has to bring key 70 back, which it would not do if the three previews had each
  // left an undo step of their own.
  ToggleUndo();
  Notes = Roll->GridNotes;
  ASSERT_EQ(Notes->Count, 1);
  EXPECT_EQ(Notes->Note(0)->Key, 70);
}

// The tool dialogs' text buttons draw a frame in the dialogs' button colour with a light caption
// on it; the plain button drew a dark box with no caption.
TEST_F(NoteToolRiffForm, ItsTextButtonsShowTheirCaptions) {
  // Pixel counts for one button: those in the frame's colour and those light enough to belong to
  // the caption.
  struct TSeen {
    size_t Face = 0, Caption = 0;
  };
  std::vector<TSeen> seen;
  Steps({[&] {
    for (TQuickBtn* b : {Riff()->StepResetBtn, Riff()->StepRandBtn, Riff()->RandBtn}) {
      const TPoint at = b->ClientToScreen({0, 0});
      const std::vector<uint32_t> pixels =
          headless::ComposeScreen({at.X, at.Y, at.X + b->Width(), at.Y + b->Height()});
      TSeen s;
      for (uint32_t p : pixels) {
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
        // The two constants hold the same three bytes in opposite order, so the count doesn't
        // depend on whether red or blue comes first. The top byte is masked off because it isn't
        // part of the colour.
        if ((p & 0xFFFFFF) == 0x5A534A || (p & 0xFFFFFF) == 0x4A535A) ++s.Face;
        if (r > 0xC0 && g > 0xC0 && bl > 0xC0) ++s.Caption;
      }
      seen.push_back(s);
    }
  }});
  Roll->RunNoteTool(ntRiff);
  // Checked before the loop, since an empty list would otherwise pass without looking at a single
  // button.
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_GT(seen[i].Face, 20u) << "button " << i;
    EXPECT_GT(seen[i].Caption, 10u) << "button " << i;
  }
}

TEST_F(NoteToolRiffForm, APreviewUpToAStepShowsTheFirstStepsAcceptRunsThemAll) {
  std::vector<TNoteRow> upTo3, first3, all, accepted;
  Steps({[&] {
           TPRScoreCreatorForm* r = Riff();
           for (TPRBaseToolForm* s : r->Steps) s->StepEnabled = true;
           r->Preview();
           all = r->Steps[0] ? Rows() : all;
           // With this box ticked a preview stops after the shown step. Index 2 is the third step,
           // so steps 0, 1 and 2 run.
           r->CurStepBox->SetChecked(true);
           r->ShowStep(2);
           r->Preview();
           upTo3 = Rows();
           r->CurStepBox->SetChecked(false);
           // The same result reached another way: the box is cleared and the steps from index 3 on
           // are switched off, so the full run also ends after the third step. Both takes must
           // match note for note.
           for (int i = 3; i < kRiffSteps; ++i) r->Steps[size_t(i)]->StepEnabled = false;
           r->Preview();
           first3 = Rows();
           // Return is pressed with every step on and the box still ticked. Accept must ignore
           // that limit, so the final notes are compared with the full run and not with the
           // shortened one.
           for (TPRBaseToolForm* s : r->Steps) s->StepEnabled = true;
           r->CurStepBox->SetChecked(true);
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRiff), mrOk);
  EXPECT_FALSE(upTo3.empty());
  EXPECT_EQ(upTo3, first3);
  EXPECT_EQ(Rows(), all);
}

TEST_F(NoteToolRiffForm, TheDiceGiveANewRiffEachThrowAndTheSameOneAtEveryPreview) {
  Notes->AddNoteFields(0, Id, 24, 70, 0x00C00078, DefaultNoteBytes);  // selected
  const int32_t undo = UndoCount();
  std::vector<TNoteRow> first, again, second;
  std::string label;
  // The click and the reading of its result are separate steps, so that the click has been handled
  // before the notes are copied.
  Steps({[] { ClickOn(Riff()->RandBtn); },
         [&] {
           first = Rows();
           // No throw comes between these two takes, so a preview must reuse the last throw's
           // random choices and not draw new ones.
           Riff()->Preview();
           again = Rows();
         },
         [] { ClickOn(Riff()->RandBtn); },
         [&] { second = Rows(); },
         [] {
           const TPoint p = Riff()->SheetLabel->ClientToScreen({2, 2});
           // The pointer is put over the label first, so that the wheel turns there. A delta of
           // -120 is one notch downwards, and the label's caption then names the step that is
           // shown.
           headless::MouseMove(p.X, p.Y);
           headless::Wheel(-120);
         },
         [&] { label = Riff()->SheetLabel->Caption(); },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRiff), mrCancel);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(again, first);
  EXPECT_NE(second, first);
  EXPECT_EQ(label, "Turns into chord progression");
  // The notes from before, deselected; no undo step.
  ASSERT_EQ(Notes->Count, 1);
  EXPECT_EQ(Notes->Note(0)->Key, 70);
  EXPECT_FALSE(IsEventSelected(Notes->Note(0)));
  EXPECT_EQ(UndoCount(), undo);
}

TEST_F(NoteToolRiffForm, AStepsSettingsSurviveTheCaptionsClose) {
  // Two changes of different kinds before a cancel: a wheel inside a step, which must survive, and
  // a step's on/off state, which belongs to the riff generator and must be dropped.
  Steps({[] {
           auto* arp = Riff()->Steps[2];
           auto* gate = dynamic_cast<TVectorWheel*>(arp->FindComponent("GateWheel"));
           gate->SetValue(30, true);
           Riff()->Steps[3]->StepEnabled = false;
         },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRiff), mrCancel);
  // Each step stores its settings in a key beneath the riff generator's own. The default of -1
  // tells a missing entry from a stored one.
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRScoreCreatorForm\\PRArpForm", "GateWheel", -1), 30);
  // The riff generator's own settings are kept on Accept only.
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRScoreCreatorForm", "PRFlipForm", -1), -1);
  bool flipOn = true;
  int32_t gate = -1;
  Steps({[&] {
           flipOn = Riff()->Steps[3]->StepEnabled;
           gate = dynamic_cast<TVectorWheel*>(Riff()->Steps[2]->FindComponent("GateWheel"))->Value();
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRiff), mrOk);
  EXPECT_EQ(gate, 30);
  EXPECT_TRUE(flipOn);
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRScoreCreatorForm", "PRFlipForm", -1), 1);
}

TEST_F(NoteToolRiffForm, AStepsRandomAndResetButtonsWorkOnTheShownStepOnly) {
  int32_t gateAfterReset = -1, flipGate = -1;
  bool lengthDimmed = false;
  std::string enableCaption;
  // The step buttons act on the step being shown, so the third one is brought up before its gate
  // is changed.
  Steps({[] { Riff()->ShowStep(2); },
         [] { dynamic_cast<TVectorWheel*>(Riff()->Steps[2]->FindComponent("GateWheel"))->SetValue(20, true); },
         [] { ClickOn(Riff()->StepResetBtn); },
         [&] {
           // Read before the next click, while the reset is the last thing that touched the gate:
           // 20 must have gone back to 48.
           gateAfterReset = dynamic_cast<TVectorWheel*>(Riff()->Steps[2]->FindComponent("GateWheel"))->Value();
           enableCaption = Riff()->EnableBox->Caption();
           ClickOn(Riff()->OnExistingScoreBox);
         },
         [&] {
           lengthDimmed = !Riff()->LengthSelect->Enabled();
           // A second reading of the same arpeggiator gate, showing that ticking the box left it
           // at 48 before the dice are thrown.
           flipGate = dynamic_cast<TVectorWheel*>(Riff()->Steps[2]->FindComponent("GateWheel"))->Value();
           ClickOn(Riff()->StepRandBtn);
         },
         [&] {
           // The dice move the arpeggiator's gate into 36..48 and leave the other steps.
           const int32_t gate = dynamic_cast<TVectorWheel*>(Riff()->Steps[2]->FindComponent("GateWheel"))->Value();
           EXPECT_GE(gate, 36);
           EXPECT_LE(gate, 48);
         },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntRiff), mrCancel);
  EXPECT_EQ(gateAfterReset, 48);
  EXPECT_EQ(flipGate, 48);
  EXPECT_EQ(enableCaption, "Step 3.");
  EXPECT_TRUE(lengthDimmed);
}

TEST_F(NoteToolRiffForm, TheAdvancedSettingsBoxHoldsTheSheetsDimsForAStepOffAndStaysFolded) {
  std::string caption;
  bool holdsSheets = false, litOn = false, dimmedOff = false, folded = false;
  int32_t captionsOnSheets = 0, closeButtonsShown = 0;
  Steps({[&] {
           TVectorPanel* box = Riff()->OptionsBox;
           caption = box->Caption();
           holdsSheets = true;
           for (TVectorSheet* sheet : Riff()->Sheets) holdsSheets = holdsSheets && sheet->Parent() == box;
           // A step's caption bar, with its close button, stays off its sheet.
           for (TPRBaseToolForm* step : Riff()->Steps) {
             // Both counters go up by one for a step that breaks the rule, so 0 means that every
             // step keeps it: the caption is still the step's own child, and the close button sits
             // on that caption without showing.
             captionsOnSheets += step->NewCaption->Parent() != step;
             closeButtonsShown += step->CloseBtn->Parent() != step->NewCaption || step->CloseBtn->Showing();
           }
           litOn = box->Enabled();
           ClickOn(Riff()->EnableBox);
         },
         [&] {
           dimmedOff = !Riff()->OptionsBox->Enabled();
           // Switches the shown step on again, so that the fold is tried on an enabled box.
           ClickOn(Riff()->EnableBox);
         },
         [&] {
           // A click on the title's right end folds the box to its title.
           TVectorPanel* box = Riff()->OptionsBox;
           // The point lies half a title height in from the right edge and half a title height
           // down. For a box 300 wide with a title 20 high that is (290, 10).
           const int32_t title = box->CaptionRect().Bottom;
           const TPoint p = box->ClientToScreen({box->Width() - title / 2, title / 2});
           headless::Click(p.X, p.Y);
         },
         [&] {
           // Read before Return, because the box goes away with the dialog.
           folded = Riff()->OptionsBox->Collapsed();
           headless::KeyPress(VK_RETURN);
         }});
  EXPECT_EQ(Roll->RunNoteTool(ntRiff), mrOk);
  EXPECT_EQ(caption, "Advanced settings");
  EXPECT_TRUE(holdsSheets);
  EXPECT_EQ(captionsOnSheets, 0);
  EXPECT_EQ(closeButtonsShown, 0);
  EXPECT_TRUE(litOn);
  EXPECT_TRUE(dimmedOff) << "dimmed while the shown step is off";
  EXPECT_TRUE(folded);
  // Kept by Accept: the next opening shows it folded.
  bool stillFolded = false;
  Steps({[&] { stillFolded = Riff()->OptionsBox->Collapsed(); }});
  Roll->RunNoteTool(ntRiff);
  EXPECT_TRUE(stillFolded);
}

}  // namespace
}  // namespace kw
