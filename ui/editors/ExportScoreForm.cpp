/*
 * Keeps the score dialog's values apart from any window and runs the export command around them.
 * Execute copies the shared ScoreExportOptions into the form, hands the form to the installed
 * presenter and writes the values back only on mrOk. ExportScoreCommand reads the same options
 * afterwards, so the time signature chosen in the dialog shapes the MIDI file it writes for
 * StartScoreExport.
 */
#include "ui/editors/ExportScoreForm.h"

#include <algorithm>
#include <filesystem>

#include "core/AllTools.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/Stream.h"
#include "engine/ChanList.h"
#include "platform/FileReplace.h"
#include "platform/TempFolder.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/ScoreExport.h"
#include "song/SongClock.h"

namespace kw {

namespace {

class THeadlessExportScorePresenter : public TExportScoreFormPresenter {
 public:
  int32_t ShowModal(TExportScoreForm&) override { return mrCancel; }
};
THeadlessExportScorePresenter gHeadless;
TExportScoreFormPresenter* gPresenter = nullptr;

}  // namespace

TExportScoreFormPresenter* SetExportScoreFormPresenter(TExportScoreFormPresenter* presenter) {
  TExportScoreFormPresenter* previous = gPresenter;
  // Only the pointer is kept, so a presenter must outlive the time it is installed.
  gPresenter = presenter;
  return previous;
}

TExportScoreFormPresenter* InstalledExportScoreFormPresenter() { return gPresenter; }

std::string ScoreKeyName(int32_t key, int32_t mode) {
  const int32_t m = mode == 1 ? 1 : 0;
  // Each mode has fifteen names in a row: key -3 in mode 1 reads entry 15 - 3 + 7 = 19.
  return std::string(ScoreKeyNames[m * 15 + ClampInt(key, -7, 7) + 7]) + " " + ScoreModeNames[m];
}

int32_t DenominatorIndex(int32_t denominator) {
  switch (denominator) {
    case 2: return 0;
    case 8: return 2;
    case 16: return 3;
    default: return 1;
  }
}

void TExportScoreForm::FormCreate() {
  WindowStyle = 3;
  KeyItems.clear();
  for (int32_t mode = 0; mode < 2; ++mode) {
    KeyItems.push_back(std::string("-") + ScoreModeNames[mode]);
    for (int32_t key = -7; key <= 7; ++key) KeyItems.push_back(ScoreKeyName(key, mode));
  }
}

void TExportScoreForm::KeyBoxChange(int32_t index) {
  // The index counts keys without the headings: 19 gives key 19 % 15 - 7 = -3 and mode 1. Clamping
  // first keeps both results in range.
  KeyIndex = ClampInt(index, 0, 29);
  Key = KeyIndex % 15 - 7;
  Mode = KeyIndex / 15;
}

void TExportScoreForm::KeyMenuClick(int32_t tag) {
  // Tag 0x01000103 means mode 1, size 3 and the negative mark, so key -3 and index 19.
  Mode = (tag >> 24) & 0xFF;
  const int32_t size = tag & 0xFF;
  Key = (tag >> 8) & 0xFF ? -size : size;
  KeyIndex = ClampInt(Mode * 15 + Key + 7, 0, 29);
}

bool TExportScoreForm::Execute(const std::string& title, const std::string& subtitle) {
  const TScoreExportOptions& o = ScoreExportOptions;
  PreviewBox = o.Preview != 0;
  NumSelect = o.Numerator;
  DenomIndex = DenominatorIndex(o.BeatUnit);
  Key = ClampInt(o.Key, -7, 7);
  Mode = o.Mode == 1 ? 1 : 0;
  KeyIndex = Mode * 15 + Key + 7;
  KeyTop = 7;
  TitleEdit = title;
  InstrumentEdit = subtitle;
  ModalResult = mrNone;
  ModalResult = (gPresenter ? *gPresenter : static_cast<TExportScoreFormPresenter&>(gHeadless)).ShowModal(*this);
  // Anything but OK returns before the stored options are touched.
  if (ModalResult != mrOk) return false;
  TScoreExportOptions& out = ScoreExportOptions;
  out.Preview = PreviewBox ? 1 : 0;
  out.Numerator = NumSelect;
  // Undoes DenominatorIndex: index 2 gives 1 << 3 = 8.
  out.BeatUnit = 1 << (ClampInt(DenomIndex, 0, 3) + 1);
  out.Key = Key;
  out.Mode = Mode;
  SetScoreOptionText(out.Title, TitleEdit);
  SetScoreOptionText(out.Instrument, InstrumentEdit);
  return true;
}

bool ExportScoreCommand(int32_t channel, const std::string& outputFile) {
  TPublicChannel* ch = ChanList().GetChannel(channel);
  if (!ch) return false;
  ScoreToolsFolder = kDebianScoreTools;
  ScoreWorkFolder = ProgramFolders.Temp.empty() ? RunTempFolder() : ProgramFolders.Temp;
  TScoreExportOptions& o = ScoreExportOptions;
  // A beat unit of 0 means no time signature is stored yet, so the song's own is offered: 4 steps
  // per beat give 16 / 4 = 4.
  if (o.BeatUnit == 0) {
    o.Numerator = BeatsPerBar;
    o.BeatUnit = 16 / std::max(StepsPerBeat, 1);
  }
  TExportScoreForm form;
  if (!form.Execute(ProjectSettings.Title, ch->GetName(1))) return false;
  TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, false);
  const int32_t idBase = ch->HolderID() + 0x4000;
  // A step is a sixteenth: beat unit 8 gives 2 steps per beat.
  const int32_t stepsPerBeat = 16 / std::max(o.BeatUnit, 1);
  // The channel's name reaches the score as the tracks' names: as a safe LilyPond string.
  const std::string name = LilyPondStringText(ch->GetName(1));
  // A trial run into memory finds out whether there are notes before a temporary file is made.
  TMemoryStream probe;
  if (!NotesToMidiStream(probe, notes, idBase, SongTempoMilli / 1000.0, SongPPQ, name, o.Numerator, stepsPerBeat)) {
    MsgBox("Error|There were no notes to be saved as a sheet file.", MB_ICONHAND);
    return false;
  }
  const std::string midiFile = CreateTempFile("score", ".mid");
  std::error_code ec;
  if (midiFile.empty() ||
      !SaveNotesAsMidiFile(midiFile, notes, idBase, false, stepsPerBeat, o.Numerator, name, SongPPQ,
                           SongTempoMilli / 1000.0) ||
      !std::filesystem::is_regular_file(midiFile, ec)) {
    // A failed save can leave a partial file behind, so it is removed before the message.
    if (!midiFile.empty()) RemoveFile(midiFile);
    MsgBox("Error|The sheet file could not be created.", MB_ICONHAND);
    return false;
  }
  // The MIDI file is left in place for the export to read. True means that the export was started,
  // not that the sheet is finished.
  StartScoreExport(midiFile, outputFile, true, true, true);
  return true;
}

}  // namespace kw
