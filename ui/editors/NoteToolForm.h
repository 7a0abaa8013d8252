// The piano roll's note tools: small modal dialogs on one base. A tool copies the notes when it
// opens, shows its effect on the real notes at every turn of a control (so the song plays it
// at once), and on "Accept" applies it once more as one undo step; any other way out gives
// the notes back. Accepted settings are kept per tool. The editor's "&Tools" menu, its button
// and the Alt keys open them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/BaseVectorForm.h"

namespace kw {

class TCtrlRecChannel;
class TEventEditForm;
class TNoteRecChannel;
class TRecChannel;
class TQuickBtn;
class TQuickCombo;
class TQuickLabel;
class TQuickPopupMenu;
class TVectorCheckBox;
class TVectorWheel;

class TPRBaseToolForm : public TKwBaseVectorForm {
 public:
  // Disarms recording and copies the notes of a piano roll; the derived tool builds its
  // controls and ends its constructor with FormCreate.
  TPRBaseToolForm(TComponent* owner, TEventEditForm* editor, const char* name, const char* caption,
                  const char* toolText);
  ~TPRBaseToolForm() override;

  // ---- the tool's operations
  virtual void LoadSaveSettings(bool save) = 0;
  // Restores the notes from the copy and, with apply, transforms them (one undo step with undo).
  // The notes are made outside the song lock, which is held only to swap them in.
  virtual void Apply(bool apply, bool undo);
  // The notes as the tool makes them from its copy, in out: restored and, with apply,
  // transformed. Takes no lock (out is no container the song plays); true when the tool
  // changed them (an undo step is due).
  virtual bool Render(TNoteRecChannel& out, bool apply);
  // The copy of the editor's notes, or of the notes a host's chain has made so far.
  virtual void Snapshot();
  virtual void ResetControls() {}
  virtual void Randomize() { ResetControls(); }

  TEventEditForm* Editor = nullptr;
  int32_t SelectionMask = 0;
  TPRBaseToolForm* HostForm = nullptr;  // a tool that runs this one as a step of its own
  bool Ready = false;
  bool StepEnabled = true;
  std::unique_ptr<TNoteRecChannel> SnapshotNotes;  // made only for a piano roll
  // While a host runs its steps: the notes its chain is making, which a step copies.
  TNoteRecChannel* ChainNotes = nullptr;
  std::string ToolText;                            // the undo step's word after the editor's prefix

  TSysBtn *OkBtn = nullptr, *ResetBtn = nullptr;

  // Shows the tool modally over its editor; Accept applies with an undo step, any other close
  // restores. Answers the modal result.
  int32_t RunModal();
  void Preview();
  // The tool's settings taken again from its controls (after a host changed them quietly).
  void RefreshFromControls() { ReadControls(); }
  std::string SettingsSection() const;
  // The editor repaints, takes the new length and marks the project modified; zoom fits the
  // view to the notes.
  void AfterApply(bool zoom);
  bool ZoomAfterApply = false;

  // The controls LoadSaveSettings reads and writes through their component names.
  std::vector<TControl*> SettingControls;

 protected:
  // The tool's change of the restored notes (the channel range set); false: nothing to do, no
  // undo step.
  virtual bool Transform(TNoteRecChannel& notes) { return false; }
  virtual bool HasWork() const { return true; }
  // Ready, style, placement, settings read, then the first preview.
  void FormCreate();
  // Placement written; the settings only after Accept.
  void FormDestroy();
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void FormShow(TObject* sender);

  // The notes' channel range of the editor's note grid.
  int32_t IdLow() const;
  int32_t IdHigh() const;

  // ---- building the controls: wheels in a row of cells, boxes and buttons in rows below
  TVectorWheel* AddWheel(const char* name, const char* caption, int32_t min, int32_t max, int32_t def,
                         const char* hint);
  // A level wheel coloured after its note parameter lane (tag: the lane).
  TVectorWheel* AddLevelWheel(const char* name, int32_t lane);
  TVectorCheckBox* AddBox(const char* name, const char* caption, bool def, const char* hint);
  TQuickCombo* AddSelect(const char* name, const std::vector<const char*>& items, int32_t def);
  TQuickBtn* AddButton(const char* name, const char* caption, const char* hint);
  TQuickLabel* AddLabel(const char* name, const std::string& caption);
  // Any other control in the current row at its own size (96 dpi).
  void PlaceControl(TControl* c, int32_t width, int32_t height);
  void LevelWheelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // Every control's change previews (after the tool's own handler).
  void ControlChange(TObject* sender);
  virtual void ReadControls() {}
  // The hint bar shows a wheel's value after a change.
  virtual void ShowValueHint(TObject* sender);
  void NewControlRow();
  // The presets menu under its button.
  TQuickPopupMenu* PresetsMenu = nullptr;
  TQuickBtn* PresetsMenuBtn = nullptr;
  void AddPresets(const std::vector<const char*>& items);
  virtual void PresetClick(int32_t tag) {}
  void PresetsMenuBtnClick(TObject* sender);
  void PresetItemClick(TObject* sender);
  void ResetBtnClick(TObject* sender);

  // The notes the next preview is made in; after its swap they hold the notes it replaced,
  // kept for their room.
  std::unique_ptr<TNoteRecChannel> PreparedNotes;
  TNoteRecChannel& Prepared();
  // The same for the tools that change the event lane's events.
  std::unique_ptr<TCtrlRecChannel> PreparedEventItems;
  TCtrlRecChannel& PreparedEvents();
  // Swaps prepared in for live under the song lock, after the undo step undoName when undo
  // (it keeps before, the items at opening); the items live held stay in prepared.
  void CommitPrepared(TRecChannel& live, TRecChannel& prepared, const TRecChannel& before, bool undo,
                      const std::string& undoName, int32_t undoKinds);

 private:
  int32_t fX = 0, fY = 0, fRowHeight = 0, fWidth = 0;
  bool fDestroyed = false;
};

// The level wheels' names in the order of the note parameter lanes.
inline constexpr const char* NoteLevelWheelNames[6] = {"PanWheel",  "VolWheel",  "RelWheel",
                                                       "FCutWheel", "FResWheel", "PitchWheel"};

// A wheel coloured after a note parameter lane (its tag: the lane).
void SetupNoteParamWheel(TVectorWheel* wheel, int32_t lane);

// The chord map's categories as a chord selector's secondary texts (its rows: "(none)", which
// has none, then the map's entries).
void SetChordCategories(TQuickCombo* select);

// The tool open now (null when none).
extern TPRBaseToolForm* OpenNoteTool;
// Set while a tool creates its steps: a tool made then takes it as its host.
extern TPRBaseToolForm* CreatingToolHost;

// The keys a tool window passes on: space and L to the main window's transport, Page Up and
// Down, the arrows and 1 to 4 to the editor. True when one was passed.
bool ForwardToolWindowKey(TEventEditForm* editor, uint16_t key, TShiftState shift);

// The "&Tools" menu's tools with their numbers and shortcut keys (with Alt).
struct TNoteToolItem {
  const char* Caption;
  int32_t Tool;
  char Key;
  bool EventEditor;  // offered in the event editor too
  const char* Hint = nullptr;
};
extern const std::vector<TNoteToolItem> NoteToolItems;
// The editor's tools menu (made on first use).
TQuickPopupMenu* EEToolsMenu();

}  // namespace kw
