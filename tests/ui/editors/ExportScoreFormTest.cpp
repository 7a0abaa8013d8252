// The score dialog's controls and stored options, and the export command's cancel and
// no-notes paths.
#include "ui/editors/ExportScoreForm.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/ChanList.h"
#include "song/ScoreExport.h"
#include "song/SongClock.h"
#include "support/ScriptedMsgBox.h"

namespace kw {
namespace {

// Answers the dialog: may change its controls, then OK or cancel.
class TScriptedForm : public TExportScoreFormPresenter {
 public:
  // Installs itself on construction and puts the former presenter back on destruction, so a script
  // works only within its scope and nested ones must end in reverse order.
  TScriptedForm() { Previous = SetExportScoreFormPresenter(this); }
  ~TScriptedForm() override { SetExportScoreFormPresenter(Previous); }
  int32_t ShowModal(TExportScoreForm& form) override {
    ++Shown;
    // The controls are recorded before Edit runs, so Seen and the two indexes hold what the form
    // was opened with, not what the script then chose.
    Seen = form.TitleEdit + "/" + form.InstrumentEdit;
    SeenDenomIndex = form.DenomIndex;
    SeenKeyIndex = form.KeyIndex;
    // Edit may be left unset; calling an empty std::function would throw.
    if (Edit) Edit(form);
    return Result;
  }
  std::function<void(TExportScoreForm&)> Edit;
  int32_t Result = mrOk;
  int Shown = 0;
  std::string Seen;
  int32_t SeenDenomIndex = -1, SeenKeyIndex = -1;
  TExportScoreFormPresenter* Previous;
};

class ExportScoreForm : public ::testing::Test {
 protected:
  // The options are global: each test starts with all of them zero, and TearDown restores the
  // saved copy so that no choice leaks into another test.
  void SetUp() override {
    saved = ScoreExportOptions;
    std::memset(&ScoreExportOptions, 0, sizeof ScoreExportOptions);
  }
  void TearDown() override { ScoreExportOptions = saved; }
  TScoreExportOptions saved;
};

TEST_F(ExportScoreForm, TheKeyListHoldsTwoHeadingsAndThirtyKeys) {
  TExportScoreForm form;
  EXPECT_EQ(form.WindowStyle, 3);
  ASSERT_EQ(form.KeyItems.size(), 32u);
  EXPECT_EQ(form.KeyItems[0], "-Major");
  EXPECT_EQ(form.KeyItems[1], "Cb Major");
  EXPECT_EQ(form.KeyItems[8], "C Major");
  EXPECT_EQ(form.KeyItems[16], "-Minor");
  EXPECT_EQ(form.KeyItems[31], "A# Minor");
  // The headings sit in the same list as the keys, at 0 and 16, so the keys occupy indexes 1 to 15
  // and 17 to 31.
  EXPECT_TRUE(form.KeyBoxGetItemFlags(16));
  EXPECT_FALSE(form.KeyBoxGetItemFlags(17));
  form.KeyBoxChange(19);
  EXPECT_EQ(form.Key, -3);
  EXPECT_EQ(form.Mode, 1);
  form.KeyMenuClick((1 << 24) | 0x100 | 3);
  EXPECT_EQ(form.Key, -3);
  EXPECT_EQ(form.Mode, 1);
  form.KeyMenuClick(2);
  EXPECT_EQ(form.Key, 2);
  EXPECT_EQ(form.Mode, 0);
}

TEST_F(ExportScoreForm, ExecuteShowsTheStoredOptionsAndStoresTheChosenOnes) {
  const struct {
    int32_t Denominator, Index;
  } denominators[] = {{2, 0}, {4, 1}, {8, 2}, {16, 3}, {0, 1}, {5, 1}};
  for (const auto& d : denominators) EXPECT_EQ(DenominatorIndex(d.Denominator), d.Index) << d.Denominator;
  ScoreExportOptions.BeatUnit = 8;
  ScoreExportOptions.Key = 2;
  ScoreExportOptions.Mode = 1;
  TScriptedForm script;
  script.Edit = [](TExportScoreForm& f) {
    f.PreviewBox = true;
    f.NumSelect = 6;
    f.DenomIndex = 3;
    f.KeyBoxChange(4);
    // Longer than the stored field takes: 600 characters must come back as 511, cut and still
    // zero-terminated.
    f.TitleEdit = std::string(600, 't');
  };
  TExportScoreForm form;
  ASSERT_TRUE(form.Execute("Song", "Piano"));
  EXPECT_EQ(script.Seen, "Song/Piano");
  EXPECT_EQ(script.SeenDenomIndex, 2);
  EXPECT_EQ(script.SeenKeyIndex, 24);
  EXPECT_EQ(ScoreExportOptions.Preview, 1);
  EXPECT_EQ(ScoreExportOptions.Numerator, 6);
  EXPECT_EQ(ScoreExportOptions.BeatUnit, 16);
  EXPECT_EQ(ScoreExportOptions.Key, -3);
  EXPECT_EQ(ScoreExportOptions.Mode, 0);
  EXPECT_EQ(std::string(ScoreExportOptions.Title).size(), 511u);
  EXPECT_STREQ(ScoreExportOptions.Instrument, "Piano");
  // The same form is run again and its control changes to 9, but a cancelled dialog must leave the
  // stored 6 alone.
  script.Result = mrCancel;
  script.Edit = [](TExportScoreForm& f) { f.NumSelect = 9; };
  EXPECT_FALSE(form.Execute("Song", "Piano"));
  EXPECT_EQ(ScoreExportOptions.Numerator, 6);
}

TEST_F(ExportScoreForm, TheCommandFillsTheTimeSignatureAndReportsMissingNotes) {
  ChanList().Clear();
  // The channel exists but is given no notes, so an accepted dialog ends in the error box.
  TPublicChannel* channel = AddChannel(-1, 0);
  channel->SetName("Lead");
  test::TScriptedMsgBox boxes;
  TScriptedForm script;
  script.Result = mrCancel;
  EXPECT_FALSE(ExportScoreCommand(0, "/tmp/never.pdf"));
  EXPECT_EQ(script.Shown, 1);
  // The numerator and beat unit come from the song before the dialog's answer counts, so they are
  // set even after a cancel; 4 steps per beat would give 16 / 4 = 4.
  EXPECT_EQ(ScoreExportOptions.Numerator, BeatsPerBar);
  EXPECT_EQ(ScoreExportOptions.BeatUnit, 16 / StepsPerBeat);
  EXPECT_TRUE(boxes.Shown.empty());
  script.Result = mrOk;
  EXPECT_FALSE(ExportScoreCommand(0, "/tmp/never.pdf"));
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0], "Error|There were no notes to be saved as a sheet file.");
  EXPECT_FALSE(ExportScoreCommand(5, "/tmp/never.pdf"));  // no such channel
  // The channel list is global too, and the fixture restores only the options.
  ChanList().Clear();
}

}  // namespace
}  // namespace kw
