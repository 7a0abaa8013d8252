// MIDI data another program puts on the X clipboard: xclip offers a file written by
// python3-mido as audio/midi, and Ctrl+Shift+V in the piano roll opened by F7 ("&Paste from
// MIDI clipboard...") imports its one track without asking, in place of the channel's notes,
// the pasted notes selected.
#include <string>
#include <vector>

#include "engine/MIDIImport.h"
#include "song/NoteRecChannel.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "x11/PianoRollX11Fixture.h"

namespace kw {
namespace {

class X11MidiPaste : public test::TPianoRollX11Fixture {};

TEST_F(X11MidiPaste, AnotherProgramsMidiDataPastesIntoThePianoRoll) {
  if (!HasTool("xclip") || !test::PythonHasModule("mido")) GTEST_SKIP() << "xclip or python3-mido is not installed";
  test::TTempDir dir;
  const std::string file = dir.File("riff.mid");
  int code = -1;
  test::RunPython(R"(
import sys, mido
f = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack(); f.tracks.append(t)
for i, note in enumerate((62, 65, 69)):
    t.append(mido.Message('note_on', channel=4, note=note, velocity=100, time=0 if i == 0 else 240))
    t.append(mido.Message('note_off', channel=4, note=note, velocity=0, time=240))
f.save(sys.argv[1])
)",
                  {file}, &code);
  ASSERT_EQ(code, 0);
  int32_t id = 0;
  TNoteRecChannel* notes = StartWithLeadChannel(id);
  ASSERT_NE(notes, nullptr);
  // A note of the channel the paste replaces.
  notes->AddNoteFields(960, id, 96, 40, 120u | (64u << 16), 64u | (100u << 8) | (128u << 16) | (128u << 24));
  TTarlomixMainForm& f = *MainForm;
  Click(f.WorkPanel->ClientToScreen({40, f.WorkPanel->Height() - 40}));
  Key("F7");
  ASSERT_TRUE(PumpUntil([] { return LastPianoRollForm && LastPianoRollForm->Visible(); }));
  // xclip holds the clipboard in its own process until the test ends it.
  test::TQuietTool xclip({"xclip", "-quiet", "-selection", "clipboard", "-t", "audio/midi", "-i", file});
  ASSERT_TRUE(xclip.Started());
  ASSERT_TRUE(PumpUntil(
      [&] {
        return Tool({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).Out.find("audio/midi") !=
               std::string::npos;
      },
      5000));
  PumpFor(200);
  const TPoint inRoll = LastPianoRollForm->ClientToScreen({LastPianoRollForm->ClientWidth() / 2, 10});
  Click(inRoll);
  Key("ctrl+shift+v");
  ASSERT_TRUE(PumpUntil([&] { return notes->Count == 3; })) << notes->Count << " notes";
  // 480 file ticks a beat at 96 song ticks: every 240 + 240 file ticks is 96.
  const std::vector<std::vector<int32_t>> want{{0, 48, 62}, {96, 48, 65}, {192, 48, 69}};
  std::vector<std::vector<int32_t>> got;
  for (int i = 0; i < notes->Count; ++i) {
    const TNoteEvent* n = notes->Note(i);
    EXPECT_EQ(n->Id(), id);
    EXPECT_TRUE(n->FlagsByte & kNoteSelected);
    got.push_back({n->Pos, n->Length, n->Key});
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kw
