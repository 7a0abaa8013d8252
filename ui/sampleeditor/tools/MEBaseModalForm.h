// The base of the sample editor's tool dialogs: one frameless modal look with a bottom row of
// "Reset", "Preview" and "Accept", a place on screen and control values kept in the settings
// under the editor's key, and the two ways a tool works with the editor frame it was opened
// from. A live tool changes the frame's data while it is open and restores it on cancel; a
// preview tool changes nothing until accepted and auditions its result on a short excerpt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/BaseVectorForm.h"

namespace kw {

class TCustomMEnvelope;
class TMEnvEditor;
class TQuickBtn;
class TQuickCombo;
class TQuickEdit;
class TQuickLabel;
class TQuickRegIniFile;
class TVectorCheckBox;
class TVectorSlider;
class TVectorWheel;
class TWAVSample;

// Tags of the bottom row: 90..100 stand at the left, above 100 at the right, ordered by tag.
constexpr int32_t kToolFullResetTag = 99, kToolResetTag = 100, kToolOkTag = 101, kToolPreviewTag = 102;

class TMEBaseModalForm : public TKwBaseVectorForm {
 public:
  explicit TMEBaseModalForm(TComponent* owner);
  ~TMEBaseModalForm() override;

  TSysBtn *OkBtn = nullptr, *ResetBtn = nullptr, *PrevBtn = nullptr;
  // The frame the dialog works on (not owned).
  TMEnvEditor* Frame = nullptr;

  // Reads what the dialog shows from the frame and loads the settings; live tools then apply.
  virtual void Init(TMEnvEditor* frame);
  // After the dialog closed, with both set to (accepted); live tools also call it while open
  // with (true, false).
  virtual void Apply(bool process, bool saveUndo);
  // Loads or saves the dialog's own controls.
  virtual void StoreControls(bool save, TQuickRegIniFile* file);
  // The window's place (size too once resized) and, when loading or after an accept, the
  // controls, under the frame's key in "Tools\" + the form's name. Failures are swallowed.
  void StoreSettings(bool save);
  std::string ToolSection() const;
  // The size the dialog laid itself out at: a dialog still at it stores its position only.
  void SetDesignedSize();
  // The preview tools' audition: at most the first 5 s of the selection, processed and handed
  // to the host (dispatcher ID 9).
  virtual void Process(TWAVSample& sample, int32_t first, int32_t last);
  // The processing tools' Apply: the undo step under that name, then Process over the selection
  // with the editor's view updated once.
  void ProcessSelection(const char* undoName, bool process, bool saveUndo);
  void PrevBtnClick(TObject* sender);
  virtual void ResetBtnClick(TObject* sender);

  void FormAlignPosition(TWinControl* sender, TControl* control, int32_t& left, int32_t& top, int32_t& width,
                         int32_t& height, TRect& alignRect, const TAlignInfo& info) override;

 protected:
  // The bottom row: "Accept" always, "Reset" unless the tool has its own, "Preview" for the
  // preview tools.
  void AddButtonRow(bool preview, bool reset = true);
  // A control's values stored as integers under their names in the tool's section.
  void StoreControlList(const std::vector<TControl*>& controls, bool save, TQuickRegIniFile* file);
  // The content area's size (96 dpi); the row of buttons goes below it.
  void SetContentSize(int32_t width, int32_t height);
  // Makers of the controls the tools share, placed in the content area.
  TQuickLabel* AddLabel(const std::string& caption, int32_t x, int32_t y, int32_t w);
  TQuickEdit* AddEdit(const char* name, int32_t x, int32_t y, int32_t w, bool numerical);
  TQuickCombo* AddCombo(const char* name, const std::vector<std::string>& rows, int32_t value, int32_t x, int32_t y,
                        int32_t w);
  TQuickBtn* AddButton(const char* name, const std::string& caption, int32_t x, int32_t y, int32_t w);
  TVectorCheckBox* AddCheck(const char* name, const std::string& caption, int32_t x, int32_t y, int32_t w);
  TVectorSlider* AddSlider(const char* name, int32_t min, int32_t max, int32_t value, int32_t x, int32_t y, int32_t w);
  TVectorWheel* AddWheel(const char* name, int32_t min, int32_t max, int32_t value, int32_t x, int32_t y);
  // The embedded editor of a tool's impulse shape, across the content area at row y.
  TMEnvEditor* AddShapeEditor(TCustomMEnvelope* shape, int32_t y, int32_t w, int32_t h);
  void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  virtual void FormShow(TObject* sender);
  // The live curve tools' copy: the frame's curve as it was at opening (false: no curve).
  bool KeepCurve();
  // A curve tool's run begins: the frame's update opened, the kept curve put back and, with
  // saveUndo, the undo step under that text. The curve, or null without one (the update is
  // then not opened). EndEnvelopeEdit ends the run.
  TCustomMEnvelope* RestoreCurve(const char* undoText, bool saveUndo);

 private:
  int32_t fDesignedWidth = -1, fDesignedHeight = -1;
  bool fPlaced = false;
  std::vector<uint8_t> fCurveCopy;
};

// The process-wide holder of the tools' shared resources, made on first use.
class TMEResModule {
 public:
  static TMEResModule& Instance();
  std::string Name() const { return "MEResModule"; }
};

// A number field's value: false when the text (blanks around it aside) is not a number.
bool ParseToolNumber(const std::string& text, double& value);
// A number in the general format with 15 significant digits.
std::string ToolNumberText(double value);

// The dialog of a tool run now (null: none), for the tests' scripts.
extern TMEBaseModalForm* ActiveToolForm;

// Runs a tool on the frame: the form is bound (Init), shown modally, applied with
// (accepted, accepted) and freed, which stores its settings. True when it was accepted.
bool RunToolForm(TMEnvEditor* frame, std::unique_ptr<TMEBaseModalForm> form);
// The same with a form the caller keeps, to read its answer afterwards.
bool RunToolForm(TMEnvEditor* frame, TMEBaseModalForm& form);

}  // namespace kw
