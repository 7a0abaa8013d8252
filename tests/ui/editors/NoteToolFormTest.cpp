// The note tools from the piano roll as a user runs them (headless, 96 PPQ, four steps a
// beat): a tool shows its effect on the pattern's notes at every turn of a control, the
// caption's close gives them back byte for byte, Enter or "Accept" keeps them as one undo
// step, and accepted settings come back at the next opening.
#include "ui/editors/NoteToolForm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/AllTools.h"
#include "core/QuickRegIniFile.h"
#include "engine/GlobalTransport.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/QuickCombo.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickTree.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "support/TempDir.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolForms.h"
#include "ui/editors/PianoRollFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {
namespace {

// The part of a note that these tests compare; the defaulted comparison lets whole vectors be
// checked with one EXPECT_EQ.
struct TNote {
  int32_t Pos, Length, Velocity;
  bool operator==(const TNote&) const = default;
};
// gtest prints a note through this operator when a comparison fails; without it the message would
// show raw bytes.
std::ostream& operator<<(std::ostream& o, const TNote& n);

// A tool's window runs modally inside RunNoteTool or the key that opens it. Tests therefore queue
// their actions with Steps first, make the call, and check what the steps copied out once it
// returns.
class NoteToolForms : public test::NoteToolFixture {
 protected:
  // Eight notes, each 7 ticks before a sixteenth, and one of another channel.
  void AddNotes() {
    for (int32_t i = 0; i < 8; ++i) Notes->AddNoteFields(24 * (i + 1) - 7, Id, 12, 60, 0x00000078, DefaultNoteBytes);
    // It starts at 17 like the first of the eight, so a tool that overlooked the channel would
    // move it as well.
    Notes->AddNoteFields(17, Id + 0x10000, 12, 60, 0x00000078, DefaultNoteBytes);
  }
  std::vector<int32_t> Starts(int32_t id) const {
    std::vector<int32_t> out;
    for (int i = 0; i < Notes->Count; ++i)
      if (Notes->Note(i)->Id() == id) out.push_back(Notes->Note(i)->Pos);
    return out;
  }
  static void ClickOn(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    headless::Click(p.X, p.Y);
  }
  // Null when no tool is open, or when it has no component of that name that is a wheel.
  static TVectorWheel* Wheel(const char* name) {
    return OpenNoteTool ? dynamic_cast<TVectorWheel*>(OpenNoteTool->FindComponent(name)) : nullptr;
  }
  // The steps that open the tool's presets menu by its button and click the item with that
  // caption: the pointer moves onto it, presses and lets go.
  static std::vector<std::function<void()>> PickPreset(const std::string& caption) {
    // The move, the press and the release are steps of their own, which leaves the message loop a
    // turn between them, as with a real mouse. The window is looked up in the second step, since
    // the menu is not open before the click has been handled.
    return {[] { ClickOn(Control<TQuickBtn>("PresetsMenuBtn")); },
            [caption] {
              TQuickPopupMenu* m = GetOpenQuickPopup();
              TMenuItem* item = m ? m->Items()->Find(caption) : nullptr;
              TQuickPopupMenuWindow* w = item ? m->WindowOf(item) : nullptr;
              if (!w) {
                ADD_FAILURE() << "no open preset " << caption;
                return;
              }
              const TRect r = w->ItemScreenRect(item);
              headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            },
            [] { headless::MouseButton(0, true); }, [] { headless::MouseButton(0, false); }};
  }
  std::vector<TNote> NotesOf(int32_t id) const {
    std::vector<TNote> out;
    for (int i = 0; i < Notes->Count; ++i)
      if (Notes->Note(i)->Id() == id) out.push_back({Notes->Note(i)->Pos, Notes->Note(i)->Length, Notes->Note(i)->Velocity});
    return out;
  }
};

std::ostream& operator<<(std::ostream& o, const TNote& n) {
  return o << "{" << n.Pos << "," << n.Length << "," << n.Velocity << "}";
}

TEST_F(NoteToolForms, TheCaptionsCloseGivesTheNotesBackWithoutAnUndoStep) {
  AddNotes();
  const std::vector<uint8_t> before = Bytes();
  const int32_t undo = UndoCount();
  std::vector<int32_t> previewed;
  std::string caption, modHint;
  Steps({[&] {
           caption = OpenNoteTool->Caption();
           // Read while the window is open, when the pattern itself holds the preview.
           previewed = Starts(Id);
           modHint = Wheel("FCutWheel")->Hint();
         },
         [] { ClickOn(OpenNoteTool->CloseBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrCancel);
  EXPECT_EQ(caption, "Piano roll - quantizer");
  EXPECT_TRUE(modHint.ends_with(" strength")) << modHint;
  // The preview showed the defaults' half-way pull: 7 ticks early moves 3.
  EXPECT_EQ(previewed, (std::vector<int32_t>{20, 44, 68, 92, 116, 140, 164, 188}));
  // The notes are compared as raw bytes, so a field that the preview touched and failed to restore
  // shows up even when the starts are right.
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(UndoCount(), undo);
  EXPECT_EQ(OpenNoteTool, nullptr);
}

TEST_F(NoteToolForms, TenTurnsAndEnterMakeOneUndoStep) {
  AddNotes();
  const int32_t undo = UndoCount();
  std::vector<std::function<void()>> steps;
  // Ten previews go over the notes before Enter, yet one undo step results. The last turn, to 128,
  // is full strength: 17 goes to 24, 41 to 48 and so on, while the other channel's note at 17
  // stays.
  for (int32_t v : {10, 20, 30, 40, 50, 60, 70, 80, 90, 128}) steps.push_back([v] { Wheel("TimeWheel")->SetValue(v, true); });
  steps.push_back([] { headless::KeyPress(VK_RETURN); });
  Steps(steps);
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrOk);
  EXPECT_EQ(Starts(Id), (std::vector<int32_t>{24, 48, 72, 96, 120, 144, 168, 192}));
  EXPECT_EQ(Starts(Id + 0x10000), (std::vector<int32_t>{17}));
  EXPECT_EQ(UndoCount(), undo + 1);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll quantize");
  // Undo gives the notes back.
  ToggleUndo();
  Notes = Roll->GridNotes;
  EXPECT_EQ(Starts(Id), (std::vector<int32_t>{17, 41, 65, 89, 113, 137, 161, 185}));
}

TEST_F(NoteToolForms, ASelectionLimitsTheToolToItsNotes) {
  AddNotes();
  // Two notes start at 17, so index 2 is the note at 41 and index 5 the one at 113.
  Notes->Note(2)->FlagsByte |= kNoteSelected;
  Notes->Note(5)->FlagsByte |= kNoteSelected;
  const std::vector<int32_t> selected = {Notes->Note(2)->Pos, Notes->Note(5)->Pos};
  Steps({[] { Wheel("TimeWheel")->SetValue(128, true); }, [] { ClickOn(OpenNoteTool->OkBtn); }});
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrOk);
  int changed = 0;
  for (int i = 0; i < Notes->Count; ++i) {
    const TNoteEvent* n = Notes->Note(i);
    if (n->Id() != Id) continue;
    const bool sel = n->FlagsByte & kNoteSelected;
    // An untouched start is 7 below a multiple of 24 and leaves 24 - 7 = 17; a fully quantized one
    // leaves 0.
    EXPECT_EQ(n->Pos % 24, sel ? 0 : 17) << n->Pos;
    changed += sel;
  }
  // Without this count the loop would pass even if the tool had dropped the selection flags and
  // moved nothing.
  EXPECT_EQ(changed, 2);
}

TEST_F(NoteToolForms, AcceptedSettingsComeBackAndCancelledOnesAreForgotten) {
  AddNotes();
  int32_t seen = 0;
  // There is no Enter here, so this run is not accepted and its 100 must not be kept: the next
  // opening shows the default 64. After the accepted run below it shows 100.
  Steps({[] { Wheel("TimeWheel")->SetValue(100, true); }});
  Roll->RunNoteTool(ntQuantize);
  Steps({[&] { seen = Wheel("TimeWheel")->Value(); }});
  Roll->RunNoteTool(ntQuantize);
  EXPECT_EQ(seen, 64);
  Steps({[] { Wheel("TimeWheel")->SetValue(100, true); }, [] { headless::KeyPress(VK_RETURN); }});
  Roll->RunNoteTool(ntQuantize);
  Steps({[&] { seen = Wheel("TimeWheel")->Value(); }});
  Roll->RunNoteTool(ntQuantize);
  EXPECT_EQ(seen, 100);
  ASSERT_NE(SettingsStore, nullptr);
  // The accepted value is in the settings too, under the wheel's component name; a -1 would show
  // that nothing had been written.
  EXPECT_EQ(SettingsStore->ReadInteger("General\\PRQuantizeForm", "TimeWheel", -1), 100);
}

TEST_F(NoteToolForms, AToolDisarmsRecordingAndOnlyKnownNumbersMakeTools) {
  // Armed beforehand, so the expectation below shows that running the tool switched it off.
  SetRecordArmed(true);
  Steps({});
  Roll->RunNoteTool(ntFlam);
  EXPECT_FALSE(RecordArmed);
  // Numbers without a tool give null instead of a form, so a caller has to check the result.
  for (int32_t tool : {13, -1, 14}) EXPECT_EQ(Roll->CreateNoteTool(tool), nullptr) << tool;
  // In the event editor only the LFO runs: the other tools have no notes to give back.
  TEventEditForm* events = OpenEventEdit(kTempoID, kEventEditor, oeNewWindow, 0);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->CreateNoteTool(ntQuantize), nullptr);
  // CreateNoteTool hands over a form that has not been run; the test owns it and frees it at its
  // end. The caption starts with "Events" because the event editor made it.
  std::unique_ptr<TPRBaseToolForm> lfo(events->CreateNoteTool(ntLFO));
  ASSERT_NE(lfo, nullptr);
  EXPECT_EQ(lfo->Caption(), "Events - LFO");
}

TEST_F(NoteToolForms, KeysPassToTheEditorAndTheMainWindow) {
  const double zoom = Roll->View.PixelsPerTick;
  bool pageUp = false;
  // ForwardToolWindowKey tells whether the key was taken: Page Up is one it passes on, Q without
  // Alt, tried below, is not.
  Steps({[&] { pageUp = ForwardToolWindowKey(Roll, VK_PRIOR, TShiftState{}); },
         [] { headless::KeyPress('4'); }});
  Roll->RunNoteTool(ntQuantize);
  EXPECT_TRUE(pageUp);
  EXPECT_NE(Roll->View.PixelsPerTick, zoom);
  EXPECT_FALSE(ForwardToolWindowKey(Roll, 'Q', TShiftState{}));
}

TEST_F(NoteToolForms, PageUpPressedInTheOpenToolZoomsThePianoRollInAndEnterAccepts) {
  AddNotes();
  const double zoom = Roll->View.PixelsPerTick;
  const int32_t undo = UndoCount();
  double zoomed = 0;
  bool stillOpen = false;
  std::vector<int32_t> previewed;
  Steps({[] { headless::KeyPress(VK_PRIOR); },
         [&] {
           zoomed = Roll->View.PixelsPerTick;
           stillOpen = OpenNoteTool != nullptr && OpenNoteTool->Visible();
           // Taken after the zoom: the half-way pull shows once, 17 to 20, so zooming neither
           // dropped the preview nor applied it again.
           previewed = Starts(Id);
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrOk);
  // The piano roll's "Zoom in" (Page Up) ran while the tool stayed open on its preview.
  EXPECT_GT(zoomed, zoom);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(previewed, (std::vector<int32_t>{20, 44, 68, 92, 116, 140, 164, 188}));
  EXPECT_EQ(Starts(Id), previewed);
  EXPECT_EQ(UndoCount(), undo + 1);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll quantize");
}

TEST_F(NoteToolForms, AltQInTheFocusedPianoRollOpensTheQuantizer) {
  AddNotes();
  std::string caption;
  Steps({[&] { caption = OpenNoteTool ? OpenNoteTool->Caption() : ""; }, [] { headless::KeyPress(VK_RETURN); }});
  // The shortcut goes through the real keyboard path here, so the roll needs the focus, and Alt
  // has to be down before Q and until the pump has handled it.
  Roll->SetFocus();
  Pump();
  headless::Key(VK_MENU, true);
  headless::Key('Q', true);
  Pump();
  headless::Key('Q', false);
  headless::Key(VK_MENU, false);
  Pump();
  EXPECT_EQ(caption, "Piano roll - quantizer");
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll quantize");
}

TEST_F(NoteToolForms, TheOtherToolsPreviewAndHint) {
  AddNotes();
  std::string chopHint, articulatorCaption;
  int32_t count = 0;
  Steps({[&] {
           Wheel("TimeMulWheel")->SetValue(3, true);
           // The hint is read straight after the turn, before anything else can replace it.
           // Position 3 reads 0.500; two positions on, 5 reads 2.000 in the hint test further
           // down, a doubling for each position.
           chopHint = MainForm->HintText();
           count = Notes->Count;
         },
         [] { headless::KeyPress(VK_RETURN); }});
  Roll->RunNoteTool(ntChop);
  EXPECT_EQ(chopHint, "0.500");
  // Each 12-tick note in eighth-sixteenth pieces of 12: one piece each at least.
  EXPECT_GE(count, 9);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll chopping");
  Steps({[&] { articulatorCaption = OpenNoteTool->Caption(); }, [] { headless::KeyPress(VK_RETURN); }});
  Roll->RunNoteTool(ntArticulate);
  EXPECT_EQ(articulatorCaption, "Piano roll - articulator");
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll articulate");
}

TEST_F(NoteToolForms, AStoredSeedIsItsMagnitudeModuloTheRange) {
  // The magnitude of the lowest 32-bit number does not fit in 32 bits, hence the 64-bit literal:
  // 2147483648 modulo 900000000 leaves 347483648, and 900000001 leaves 1.
  EXPECT_EQ(TPRLegatoForm::StoredSeed(-2147483648LL), 347483648);
  EXPECT_EQ(TPRLegatoForm::StoredSeed(900000001), 1);
  ASSERT_NE(SettingsStore, nullptr);
  SettingsStore->WriteInteger("General\\PRLegatoForm", "Random seed", INT32_MIN);
  int32_t seed = 0;
  Steps({[&] { seed = static_cast<TPRLegatoForm*>(OpenNoteTool)->SeedSelect->Value(); }});
  Roll->RunNoteTool(ntArticulate);
  EXPECT_EQ(seed, 347483648);
}

TEST_F(NoteToolForms, TheLFODrawsOneEventPerTickInTheEventEditor) {
  TEventEditForm* events = OpenEventEdit(kTempoID, kEventEditor, oeNewWindow, 0);
  ASSERT_NE(events, nullptr);
  ASSERT_NE(events->LaneEvents, nullptr);
  events->SetTimeSelection(0, 96, false);
  Steps({[] { headless::KeyPress(VK_RETURN); }});
  events->RunNoteTool(ntLFO);
  int32_t ticks = 0;
  // The comparison adds 1 for an event with the tempo id and 0 for another. GetEventAtPos is given
  // an index here, not a tick.
  for (int i = 0; i < events->LaneEvents->Count; ++i) ticks += events->LaneEvents->GetEventAtPos(i)->Id == kTempoID;
  EXPECT_GE(ticks, 96);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "LFO");
}

TEST_F(NoteToolForms, TheLFOsEndWheelsFollowUntilOneTurnsAndItsWaveLandsOnTheVelocities) {
  AddNotes();
  // A note at tick 0 sits where the wave begins, so its velocity tells the wave's start value.
  Notes->AddNoteFields(0, Id, 12, 62, 0x00000078, DefaultNoteBytes);
  ASSERT_NE(Roll->EventLane, nullptr);
  // The wave goes to the property chosen in the lane; column 1 is the velocity, as the results
  // below show.
  Roll->EventLane->SelectNoteColumn(1);
  int32_t followed = 0, kept = 0;
  bool endOn = false;
  std::string caption;
  Steps({[&] {
           caption = OpenNoteTool->Caption();
           // As long as the end is not in use, its wheel copies the start's 40000. Turning an end
           // wheel switches the end on, and from then on the start's 20000 no longer reaches it.
           Wheel("Start_Val_Wheel")->SetValue(40000, true);
           followed = Wheel("End_Val_Wheel")->Value();
           Wheel("End_Range_Wheel")->SetValue(100, true);
           endOn = static_cast<TPRLFOForm*>(OpenNoteTool)->UseEndBtn->Checked();
           Wheel("Start_Val_Wheel")->SetValue(20000, true);
           kept = Wheel("End_Val_Wheel")->Value();
           // Without this reset the wheels' values would shape the accepted wave, and the first
           // velocity below would not be the default's 64.
           OpenNoteTool->ResetBtn->Click();
         },
         [] { headless::KeyPress(VK_RETURN); }});
  Roll->RunNoteTool(ntLFO);
  EXPECT_EQ(caption, "Piano roll - LFO");
  EXPECT_EQ(followed, 40000);
  EXPECT_TRUE(endOn);
  EXPECT_EQ(kept, 40000);
  // Reset: the defaults start at the centre of the velocity lane.
  EXPECT_EQ(Notes->Note(0)->Pos, 0);
  EXPECT_EQ(Notes->Note(0)->Velocity, 64);
  for (int i = 0; i < Notes->Count; ++i)
    if (Notes->Note(i)->Id() != Id) {
      EXPECT_EQ(Notes->Note(i)->Velocity, 100);
    }
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "LFO");
}

// Where the field's caption puts ink: the mean row of the changed pixels in the field's left
// and right halves, against the same field painted without a caption.
struct TInk {
  int32_t Count = 0;
  // Both first gather sums of rows and become means at the end; a half without ink stays 0.
  double LeftRow = 0, RightRow = 0;
};

// The field is painted twice on the same background, with its caption and with an emptied one, so
// that a pixel that differs belongs to the caption and not to the field's frame.
TInk CaptionInk(TQuickCombo* c) {
  TDIB blank(c->Width(), c->Height(), 32), shown(c->Width(), c->Height(), 32);
  shown.FillRect({0, 0, c->Width(), c->Height()}, 0, 256);
  PaintControlInto(c, shown, 0, 0);
  const TGetTextEvent kept = c->OnGetText;
  // The replacement handler empties the text. Setting the value to itself makes the field fetch
  // its caption through it; the same is done once more after the old handler is back, or the field
  // would stay without its caption.
  c->OnGetText = TGetTextEvent{[](void*, TObject*, int32_t, std::string& text) { text.clear(); }, nullptr};
  c->SetValue(c->Value(), false);
  blank.FillRect({0, 0, c->Width(), c->Height()}, 0, 256);
  PaintControlInto(c, blank, 0, 0);
  c->OnGetText = kept;
  c->SetValue(c->Value(), false);
  TInk ink;
  int32_t left = 0, right = 0;
  // The drop-down arrow's strip at the right edge is left out.
  const int32_t span = c->Width() - c->Height();
  for (int32_t y = 0; y < c->Height(); ++y)
    for (int32_t x = 0; x < span; ++x) {
      if (blank.GetPixelColor(x, y) == shown.GetPixelColor(x, y)) continue;
      ++ink.Count;
      if (x < span / 2) {
        ink.LeftRow += y;
        ++left;
      } else {
        ink.RightRow += y;
        ++right;
      }
    }
  if (left) ink.LeftRow /= left;
  if (right) ink.RightRow /= right;
  return ink;
}

// The LFO's shape field and its drop-down show the shapes as pictures of the glyph font: the
// field's caption is the shape's glyph, drawn rising in its left half and falling in its right
// half as every one of the three waves does (a missing glyph's box would be level), each shape a
// picture of its own; the menu's rows carry the glyphs; picking "Square" there turns the wave
// on the velocities into the square's.
TEST_F(NoteToolForms, TheLFOsShapeFieldAndMenuShowTheShapesGlyphsAndAPickedShapeChangesTheWave) {
  AddNotes();
  Notes->AddNoteFields(0, Id, 12, 62, 0x00000078, DefaultNoteBytes);
  ASSERT_NE(Roll->EventLane, nullptr);
  Roll->EventLane->SelectNoteColumn(1);
  const auto glyph = [](char32_t code) {
    std::string text;
    AppendCodePoint(text, code);
    return text;
  };
  std::vector<std::string> captions;
  std::vector<TInk> inks;
  std::vector<uint32_t> menuGlyphs;
  std::vector<std::string> menuRows;
  int32_t sineVelocity = -1, picked = -1;
  Steps({[&] {
           auto* shape = Control<TQuickCombo>("ShapeSelect");
           if (!shape) return ADD_FAILURE() << "no shape field";
           sineVelocity = Notes->Note(0)->Velocity;
           for (int32_t v : {0, 1, 2}) {
             shape->SetValue(v, false);
             captions.push_back(shape->Caption());
             inks.push_back(CaptionInk(shape));
           }
           // Back to the sine, so that picking "Square" from the menu is a real change.
           shape->SetValue(0, false);
           ClickOn(shape);
         },
         [&] {
           TQuickPopupMenu* m = GetOpenQuickPopup();
           if (!m) return ADD_FAILURE() << "the shapes' menu is not open";
           for (int32_t i = 0; i < m->Items()->Count(); ++i) {
             menuRows.push_back(m->Items()->Items(i)->Caption());
             // The glyph's code is the upper half of ImageIndex. The cast to unsigned comes before
             // the shift because codes such as 0xF063 set the sign bit there.
             menuGlyphs.push_back((uint32_t(m->Items()->Items(i)->ImageIndex()) >> 16) & 0xFFFF);
           }
           TMenuItem* square = m->Items()->Find("Square");
           TQuickPopupMenuWindow* w = square ? m->WindowOf(square) : nullptr;
           if (!w) return ADD_FAILURE() << "no square row";
           const TRect r = w->ItemScreenRect(square);
           headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
         },
         [] { headless::MouseButton(0, true); }, [] { headless::MouseButton(0, false); },
         [&] {
           if (auto* shape = Control<TQuickCombo>("ShapeSelect")) picked = shape->Value();
           headless::KeyPress(VK_RETURN);
         }});
  EXPECT_TRUE(Roll->EditorKeyDown(uint16_t('O'), ssAlt, false));
  EXPECT_EQ(captions, (std::vector<std::string>{glyph(0xF063), glyph(0xF064), glyph(0xF065)}));
  ASSERT_EQ(inks.size(), 3u);
  for (size_t i = 0; i < inks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(inks[i].Count, 10);
    // Rows count downwards, so a left half that rises has the smaller mean. The 1 asks for more
    // than a row of difference, which a level box would not give.
    EXPECT_LT(inks[i].LeftRow + 1, inks[i].RightRow) << "the wave rises first";
  }
  EXPECT_EQ(menuRows, (std::vector<std::string>{"Sine", "Triangle", "Square"}));
  EXPECT_EQ(menuGlyphs, (std::vector<uint32_t>{0xF063, 0xF064, 0xF065}));
  EXPECT_EQ(picked, 2);
  // The sine's default starts at the lane's centre, the square's at centre + depth.
  EXPECT_EQ(sineVelocity, 64);
  EXPECT_EQ(Notes->Note(0)->Pos, 0);
  // The square starts on its upper level, 32 above the centre of 64.
  EXPECT_EQ(Notes->Note(0)->Velocity, 96);
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "LFO");
}

TEST_F(NoteToolForms, ThePresetsMenusArticulateAndFlamTheNotesAsOneUndoStep) {
  // Each case adds the notes of In, picks a preset from the menu and accepts. A note of another
  // channel at the first start has to come through as it was.
  struct Case {
    std::string What;
    int32_t Tool;
    std::string Preset;
    // A flam's offset is a time, so the tempo sets its ticks: at 120 a beat of 96 ticks lasts 500
    // ms and 6 ticks make 31.25 ms; at 60 the same time takes 3 ticks. An early flam before a note
    // at 0 would have to start at -6, so none is added.
    double Tempo;
    // Staccato takes a fifth of the way to the next start: 48 / 5 = 9.6 gives 10 and 84 / 5 = 16.8
    // gives 17, while 12 / 5 = 2.4 is raised to the shortest length, 4. The last note has no next
    // start and keeps its 6.
    std::vector<TNote> In, Expected;
    std::string Undo;
  } cases[] = {
      {"legato ends notes at the next start", ntArticulate, "Legato", 120, {{0, 6, 100}, {24, 6, 100}, {48, 6, 100}},
       {{0, 24, 100}, {24, 24, 100}, {48, 6, 100}}, "piano roll articulate"},
      {"staccato is a fifth of the distance", ntArticulate, "Staccato", 120, {{0, 6, 100}, {48, 6, 100}, {96, 6, 100}},
       {{0, 10, 100}, {48, 10, 100}, {96, 6, 100}}, "piano roll articulate"},
      {"staccato keeps the shortest note", ntArticulate, "Staccato", 120, {{0, 6, 100}, {12, 6, 100}, {96, 6, 100}},
       {{0, 4, 100}, {12, 17, 100}, {96, 6, 100}}, "piano roll articulate"},
      {"a flam at 120 beats a minute", ntFlam, "Flam", 120, {{96, 48, 100}}, {{96, 6, 66}, {102, 48, 100}},
       "piano roll flam"},
      {"a flam at 60 beats a minute", ntFlam, "Flam", 60, {{96, 48, 100}}, {{96, 3, 66}, {99, 48, 100}}, "piano roll flam"},
      {"an early flam", ntFlam, "Early flam", 120, {{96, 48, 100}}, {{90, 6, 66}, {96, 48, 100}}, "piano roll flam"},
      {"an early flam at 0 adds nothing", ntFlam, "Early flam", 120, {{0, 48, 100}}, {{0, 48, 100}}, "piano roll flam"},
      {"a double stroke", ntFlam, "Double stroke", 120, {{96, 48, 100}}, {{96, 48, 100}, {120, 48, 66}},
       "piano roll flam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetTempo(c.Tempo, false);
    Notes = Roll->GridNotes;
    Notes->Clear();
    for (const TNote& n : c.In) {
      const int i = Notes->AddNoteFields(n.Pos, Id, n.Length, 60, 0x00000078, DefaultNoteBytes);
      Notes->Note(i)->Velocity = uint8_t(n.Velocity);
    }
    // Has the first note's start and key, so nothing but its id keeps the tool away from it.
    Notes->AddNoteFields(c.In[0].Pos, Id + 0x10000, 40, 60, 0x00000078, DefaultNoteBytes);
    std::vector<std::function<void()>> steps = PickPreset(c.Preset);
    steps.push_back([] { headless::KeyPress(VK_RETURN); });
    Steps(steps);
    EXPECT_EQ(Roll->RunNoteTool(c.Tool), mrOk);
    Notes = Roll->GridNotes;
    EXPECT_EQ(NotesOf(Id), c.Expected);
    EXPECT_EQ(NotesOf(Id + 0x10000), (std::vector<TNote>{{c.In[0].Pos, 40, 100}}));
    EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), c.Undo);
  }
}

TEST_F(NoteToolForms, TheArticulatorsSeedGivesOneShorteningOnEveryPreviewAndOnAccept) {
  for (int32_t i = 0; i < 16; ++i) Notes->AddNoteFields(48 * i, Id, 6, 60, 0x00000078, DefaultNoteBytes);
  std::vector<std::vector<TNote>> previews;
  // The variation shortens notes at random, and the seed makes the draw repeatable. Each preview
  // has to begin the draw anew, or turning MulWheel to 60 and back to 100 would leave other
  // lengths than before.
  std::vector<std::function<void()>> steps = {[] { Wheel("VarWheel")->SetValue(50, true); }};
  // The variation's shortening once, then after the other wheels turned away and back.
  steps.push_back([&] { previews.push_back(NotesOf(Id)); });
  steps.push_back([] { Wheel("MulWheel")->SetValue(60, true); });
  steps.push_back([] { Wheel("MulWheel")->SetValue(100, true); });
  steps.push_back([&] { previews.push_back(NotesOf(Id)); });
  steps.push_back([] { headless::KeyPress(VK_RETURN); });
  Steps(steps);
  EXPECT_EQ(Roll->RunNoteTool(ntArticulate), mrOk);
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews[1], previews[0]);
  Notes = Roll->GridNotes;
  EXPECT_EQ(NotesOf(Id), previews[0]) << "Accept keeps what the preview showed";
  // The shortening is drawn: the lengths of a legato line differ.
  int32_t shortened = 0;
  // A full legato note is 48 long, the distance between starts. The last note is left out for want
  // of a next start, so 15 can be shortened and more than 8 must be.
  for (size_t i = 0; i + 1 < previews[0].size(); ++i) shortened += previews[0][i].Length < 48;
  EXPECT_GT(shortened, 8);
}

TEST_F(NoteToolForms, TheQuantizerTakesAScoreFileOfEitherCaseAndKeepsItsTemplateForAnyOther) {
  test::TTempDir dir;
  // A groove of quarters: one point a beat.
  TNoteRecChannel quarters;
  // One point at tick 0 with a period of one beat repeats every 96 ticks: 96, 192 and so on.
  quarters.AddNoteFields(0, 0x4000, 24, 60, 0x00000078, DefaultNoteBytes);
  const std::string upper = dir.File("Quarters.TSC");
  ASSERT_EQ(KwPSaveToFile(upper, 16, &quarters, false), kKwPDone);
  const std::string midi = dir.File("Other.mid");
  // The same bytes under another extension, so a refusal can come from the name alone.
  ASSERT_TRUE(std::filesystem::copy_file(upper, midi));
  // One note 7 ticks after a beat, one 7 ticks before a sixteenth inside the beat.
  Notes->AddNoteFields(103, Id, 12, 60, 0x00000078, DefaultNoteBytes);
  // Sixteenths pull both notes, 103 to 96 and 137 to 144. Against quarters 137 is 41 ticks from 96
  // and 55 from 192, too far for the window, and stays.
  Notes->AddNoteFields(137, Id, 12, 60, 0x00000078, DefaultNoteBytes);
  // midiLoaded starts as true so that a step that never ran cannot pass for a refusal.
  bool tscLoaded = true, midiLoaded = true;
  std::string label, labelAfterMidi;
  int32_t grooveNotes = 0, grooveNotesAfterMidi = 0, period = 0;
  std::vector<TNote> sixteenths, quartered, afterMidi;
  Steps({[&] {
           Wheel("TimeWheel")->SetValue(128, true);
           sixteenths = NotesOf(Id);
           auto* q = static_cast<TPRQuantizeForm*>(OpenNoteTool);
           tscLoaded = q->LoadTemplate(upper);
           label = q->GrooveLabel->Caption();
           grooveNotes = Roll->GrooveTemplate ? Roll->GrooveTemplate->Count : -1;
           period = Roll->GroovePeriod;
           quartered = NotesOf(Id);
           // A refused file has to leave the label, the template and the preview as the score file
           // set them.
           midiLoaded = q->LoadTemplate(midi);
           labelAfterMidi = q->GrooveLabel->Caption();
           grooveNotesAfterMidi = Roll->GrooveTemplate ? Roll->GrooveTemplate->Count : -1;
           afterMidi = NotesOf(Id);
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrOk);
  // The default template: sixteenths.
  ASSERT_EQ(sixteenths.size(), 2u);
  EXPECT_EQ(sixteenths[0].Pos, 96);
  EXPECT_EQ(sixteenths[1].Pos, 144);
  EXPECT_TRUE(tscLoaded);
  EXPECT_EQ(label, "Quarters");
  EXPECT_EQ(grooveNotes, 1);
  EXPECT_EQ(period, 96);
  ASSERT_EQ(quartered.size(), 2u);
  EXPECT_EQ(quartered[0].Pos, 96);
  EXPECT_EQ(quartered[1].Pos, 137) << "no quarter within the window";
  EXPECT_FALSE(midiLoaded);
  EXPECT_EQ(labelAfterMidi, "Quarters");
  EXPECT_EQ(grooveNotesAfterMidi, 1);
  EXPECT_EQ(afterMidi, quartered);
  Notes = Roll->GridNotes;
  EXPECT_EQ(NotesOf(Id), quartered);
  // The piano roll stops drawing the template once the tool closed.
  EXPECT_EQ(Roll->GrooveTemplate, nullptr);
  EXPECT_FALSE(Roll->GrooveShown);
}

TEST_F(NoteToolForms, TheGrooveButtonsDialogPreviewsEachFileBrowsedAndItsCancelGivesTheTemplateBack) {
  test::TTempDir dir;
  // Two grooves: quarters (a point on the beat) and off-beats (a point an eighth after it).
  for (const auto& [name, pos] : {std::pair{"Offbeat.tsc", 48}, std::pair{"Quarters.tsc", 0}}) {
    TNoteRecChannel groove;
    groove.AddNoteFields(pos, 0x4000, 24, 60, 0x00000078, DefaultNoteBytes);
    ASSERT_EQ(KwPSaveToFile(dir.File(name), 16, &groove, false), kKwPDone);
  }
  // One note 7 ticks after a beat, one 7 ticks before an eighth.
  Notes->AddNoteFields(103, Id, 12, 60, 0x00000078, DefaultNoteBytes);
  Notes->AddNoteFields(137, Id, 12, 60, 0x00000078, DefaultNoteBytes);
  const auto dialog = [] { return dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm()); };
  const auto starts = [this] {
    std::vector<int32_t> out;
    for (const TNote& n : NotesOf(Id)) out.push_back(n.Pos);
    return out;
  };
  std::vector<std::string> browsed;
  std::vector<std::vector<int32_t>> previews;
  std::vector<int32_t> before, after;
  std::string label;
  Steps({[&] {
           Wheel("TimeWheel")->SetValue(128, true);
           before = starts();
           // The click opens the file dialog as a second modal window, so the next steps run
           // inside it, with the tool still open beneath.
           ClickOn(Control<TQuickBtn>("OpenBtn"));
         },
         [&] {
           TFileDialogForm* f = dialog();
           ASSERT_NE(f, nullptr);
           f->FileNameEdit->SetText(dir.Path());
         },
         [] { headless::KeyPress(VK_RETURN); },
         [&] {
           TFileDialogForm* f = dialog();
           ASSERT_NE(f, nullptr);
           for (TVirtualNode* n = f->FileList->GetFirst(); n; n = f->FileList->GetNext(n)) {
             // Giving a row the focus is enough to load its file and quantize with it, so the
             // starts can be read at once. Off-beats lie at 48, 144 and 240: 103 is 41 from the
             // nearest and stays, 137 goes to 144.
             f->FileList->SetFocusedNode(n);
             browsed.push_back(f->EntryOf(n) ? f->EntryOf(n)->Name : "");
             previews.push_back(starts());
           }
           // Cancels the file dialog, not the tool; the following step finds the tool with its
           // first template and preview.
           f->ModalResult = mrCancel;
         },
         [&] {
           after = starts();
           label = static_cast<TPRQuantizeForm*>(OpenNoteTool)->GrooveLabel->Caption();
         },
         [] { headless::KeyPress(VK_RETURN); }});
  EXPECT_EQ(Roll->RunNoteTool(ntQuantize), mrOk);
  // The default groove: sixteenths.
  EXPECT_EQ(before, (std::vector<int32_t>{96, 144}));
  EXPECT_EQ(browsed, (std::vector<std::string>{"Offbeat.tsc", "Quarters.tsc"}));
  // Off-beats: the first note is farther than the window from any; quarters: the second.
  EXPECT_EQ(previews, (std::vector<std::vector<int32_t>>{{103, 144}, {96, 137}}));
  EXPECT_EQ(after, before) << "the cancelled dialog gives the template back";
  EXPECT_EQ(label, "Default");
  EXPECT_EQ(starts(), before);
}

TEST_F(NoteToolForms, TheToolsMenuOffersTheFirstFiveToolsWithTheirAltKeys) {
  // Each row is checked in two ways: the tag and shortcut that its menu item carries, and the
  // window that the key opens.
  struct Row {
    const char* Caption;
    int32_t Tool;
    char Key;
    const char* Window;
  };
  const Row rows[] = {
      {"Articulate...", ntArticulate, 'L', "Piano roll - articulator"},
      {"Quantize...", ntQuantize, 'Q', "Piano roll - quantizer"},
      {"Chop...", ntChop, 'U', "Piano roll - chopper"},
      {"Flam...", ntFlam, 'F', "Piano roll - flamer"},
      {"LFO...", ntLFO, 'O', "Piano roll - LFO"},
  };
  AddNotes();
  TMenuItem* root = EEToolsMenu()->Items();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Caption);
    TMenuItem* item = root->Find(r.Caption);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Tag, r.Tool);
    EXPECT_EQ(item->ShortCutKey(), ShortCut(uint16_t(r.Key), ssAlt));
    std::string caption;
    Steps({[&] { caption = OpenNoteTool ? OpenNoteTool->Caption() : ""; }});
    EXPECT_TRUE(Roll->EditorKeyDown(uint16_t(r.Key), ssAlt, false));
    EXPECT_EQ(caption, r.Window);
  }
  // The tools button's menu, then "Chop...": the chopper.
  std::string caption;
  // The empty step gives the menu a turn to open before the next one looks for its window.
  std::vector<std::function<void()>> steps = {[] {}};
  TMenuItem* chop = root->Find("Chop...");
  steps.push_back([chop] {
    TQuickPopupMenu* m = GetOpenQuickPopup();
    TQuickPopupMenuWindow* w = m ? m->WindowOf(chop) : nullptr;
    if (!w) {
      ADD_FAILURE() << "the tools menu is not open";
      return;
    }
    const TRect r = w->ItemScreenRect(chop);
    headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  });
  steps.push_back([] { headless::MouseButton(0, true); });
  steps.push_back([] { headless::MouseButton(0, false); });
  steps.push_back([&] { caption = OpenNoteTool ? OpenNoteTool->Caption() : ""; });
  steps.push_back([] { headless::KeyPress(VK_RETURN); });
  Steps(steps);
  ClickOn(Roll->ToolsBtn);
  // The click may return before the menu and the tool have run, so the loop pumps until a step has
  // filled the caption, and gives up after 20 turns.
  for (int i = 0; i < 20 && caption.empty(); ++i) Pump();
  EXPECT_EQ(caption, "Piano roll - chopper");
  EXPECT_EQ(GetUndoItemName(UndoItemAt(0)), "piano roll chopping");

  // Command 91 of the controllers' message opens the menu: every tool in the piano roll, the
  // LFO and level scaling alone in the event editor.
  const auto shownItems = [root] {
    // One menu object serves both editors, and its items are shown or hidden for the one that
    // opens it, so this has to run while the menu is open.
    std::vector<std::string> out;
    for (int32_t i = 0; i < root->Count(); ++i)
      if (root->Items(i)->Visible()) out.push_back(root->Items(i)->Caption());
    return out;
  };
  std::vector<std::string> inRoll, inEvents;
  bool rollOpen = false, eventsOpen = false;
  Steps({[&] {
           rollOpen = GetOpenQuickPopup() == EEToolsMenu();
           inRoll = shownItems();
           headless::KeyPress(VK_ESCAPE);
         }});
  EXPECT_EQ(Roll->Perform(WM_TRANSPORTCOMMAND, 91, 1), 1);
  Pump();
  EXPECT_TRUE(rollOpen);
  EXPECT_EQ(inRoll.size(), NoteToolItems.size());
  TEventEditForm* events = OpenEventEdit(kTempoID, kEventEditor, oeNewWindow, 0);
  ASSERT_NE(events, nullptr);
  Steps({[&] {
           eventsOpen = GetOpenQuickPopup() == EEToolsMenu();
           inEvents = shownItems();
           headless::KeyPress(VK_ESCAPE);
         }});
  EXPECT_EQ(events->Perform(WM_TRANSPORTCOMMAND, 91, 1), 1);
  Pump();
  EXPECT_TRUE(eventsOpen);
  EXPECT_EQ(inEvents, (std::vector<std::string>{"LFO...", "Scale levels..."}));
  EXPECT_EQ(Roll->Perform(WM_TRANSPORTCOMMAND, 91, 0), 0) << "a release opens nothing";
}

TEST_F(NoteToolForms, EscapeLeavesEveryToolOpenOnItsPreviewAndTheCaptionsCloseCancels) {
  AddNotes();
  const std::vector<uint8_t> before = Bytes();
  const int32_t undo = UndoCount();
  TMenuItem* root = EEToolsMenu()->Items();
  for (const TNoteToolItem& t : NoteToolItems) {
    SCOPED_TRACE(t.Caption);
    TMenuItem* item = root->Find(t.Caption);
    ASSERT_NE(item, nullptr);
    TPRBaseToolForm* tool = nullptr;
    bool openAfterEscape = false;
    std::string closeHint;
    std::vector<uint8_t> previewed, afterEscape;
    // The tools button's menu, the tool's item, Escape in the tool window, then its close.
    Steps({[] {},
           [item] {
             TQuickPopupMenu* m = GetOpenQuickPopup();
             TQuickPopupMenuWindow* w = m ? m->WindowOf(item) : nullptr;
             // No failure is raised here: tool then stays null, and the ASSERT after the pumping
             // reports it.
             if (!w) return;
             const TRect r = w->ItemScreenRect(item);
             headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
           },
           [] { headless::MouseButton(0, true); },
           [] { headless::MouseButton(0, false); },
           [&] {
             // Kept for comparison with OpenNoteTool; once the window has closed, the pointer is
             // tested for null and nothing more.
             tool = OpenNoteTool;
             previewed = Bytes();
             if (tool) closeHint = tool->CloseBtn->Hint();
             headless::KeyPress(VK_ESCAPE);
           },
           [&] {
             // Open means the same window, still visible and with no result set; a result of
             // mrCancel would show a close already under way.
             openAfterEscape = tool && OpenNoteTool == tool && tool->Visible() && tool->ModalResult == mrNone;
             afterEscape = Bytes();
             if (OpenNoteTool) ClickOn(OpenNoteTool->CloseBtn);
           }});
    ClickOn(Roll->ToolsBtn);
    // Runs until the tool has been opened and closed again; testing tool alone would stop too
    // early, while the window is still open. After 50 turns it gives up.
    for (int i = 0; i < 50 && !(tool && !OpenNoteTool); ++i) Pump();
    ASSERT_NE(tool, nullptr) << "the menu item opens its tool";
    EXPECT_TRUE(openAfterEscape) << "Escape does not close the tool";
    EXPECT_EQ(afterEscape, previewed) << "nor changes its preview";
    EXPECT_EQ(closeHint, "|Close") << "the close button tells of no key";
    EXPECT_EQ(OpenNoteTool, nullptr) << "the caption's close closes it";
    EXPECT_EQ(Bytes(), before) << "the caption's close gives the notes back";
    EXPECT_EQ(UndoCount(), undo);
    if (PlayState != 0) SetTransportState(0, 0);  // the riff generator plays its pattern
  }
}

TEST_F(NoteToolForms, EachWheelShowsItsValueInTheHintBar) {
  struct Case {
    int32_t Tool;
    const char* Wheel;
    // Positions read step:tick with 24 ticks a step. Sensitivity 12 is 12/48 of a step, 6 ticks,
    // so 0:06; gap 240 is 240/960 of a beat, 24 ticks or one step, so 1:00.
    int32_t Value;
    // The flam's milliseconds are the value x 25 / 48: 192 gives 100 and -128 gives -66.7, shown
    // as -67. Volume and velocity strengths take 128 as 100%, so 64 reads 50%; MulWheel's 75 is a
    // percentage already; the LFO's range takes 65536, so -32768 reads -50%.
    std::string Hint;
  } cases[] = {
      // The capture window in steps and ticks: 48ths of a step.
      {ntQuantize, "SensivityWheel", 48, "Sensitivity 1:00"},
      {ntQuantize, "SensivityWheel", 12, "Sensitivity 0:06"},
      {ntQuantize, "VolWheel", 64, "50%"},
      // The gap in 960ths of a beat.
      {ntArticulate, "GapWheel", 240, "Gap 1:00"},
      {ntArticulate, "GapWheel", 10, "Gap 0:01"},
      {ntArticulate, "MulWheel", 75, "75%"},
      {ntChop, "TimeMulWheel", 5, "2.000"},
      // The flam's offset in milliseconds (the wheel spans 100 ms each way).
      {ntFlam, "TimeWheel", -128, "-67ms"},
      {ntFlam, "TimeWheel", 192, "100ms"},
      // 24 x 25 / 48 = 12.5 ms: the half goes to the even neighbour.
      {ntFlam, "TimeWheel", 24, "12ms"},
      {ntFlam, "TimeWheel", -24, "-12ms"},
      {ntFlam, "VelWheel", 64, "50%"},
      // The LFO's period: speed 24576 is half a beat, eight steps.
      {ntLFO, "Start_Speed_Wheel", 24576, "Speed 8:00"},
      {ntLFO, "Start_Range_Wheel", -32768, "-50%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Wheel) + " " + std::to_string(c.Value));
    std::string hint;
    Steps({[&] {
      Wheel(c.Wheel)->SetValue(c.Value, true);
      hint = MainForm->HintText();
    }});
    Roll->RunNoteTool(c.Tool);
    EXPECT_EQ(hint, c.Hint);
  }
}

TEST_F(NoteToolForms, SpaceAndLInAToolWindowRunTheTransportWhileItPreviews) {
  AddNotes();
  bool started = false, stopped = true;
  // Both begin with the present mode, so a step that never ran makes the EXPECT_NE for the first L
  // fail.
  int32_t modeAfterL = SongMode, modeAfterSecondL = SongMode;
  const int32_t mode = SongMode;
  // Each key's effect is read one step after its press, when the message loop has handled it.
  // Space and L reach the transport and leave the tool open, which the later steps rely on.
  Steps({[] { headless::KeyPress(VK_SPACE); },
         [&] {
           started = MainForm->StartBtn->Down();
           headless::KeyPress(VK_SPACE);
         },
         [&] {
           stopped = !MainForm->StartBtn->Down();
           headless::KeyPress('L');
         },
         [&] {
           modeAfterL = SongMode;
           headless::KeyPress('L');
         },
         [&] { modeAfterSecondL = SongMode; }});
  Roll->RunNoteTool(ntQuantize);
  EXPECT_TRUE(started) << "space starts the song while the tool is open";
  EXPECT_TRUE(stopped) << "and stops it again";
  EXPECT_NE(modeAfterL, mode) << "L switches between pattern and song";
  EXPECT_EQ(modeAfterSecondL, mode);
  EXPECT_EQ(OpenNoteTool, nullptr);
}

}  // namespace
}  // namespace kw
