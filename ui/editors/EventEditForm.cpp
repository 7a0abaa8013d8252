// The editor window: its kinds, controls, layout, settings, the binding to the song's
// containers, the length and scroll range, the tool selection, and opening, reusing and
// closing windows.
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/PerformanceMode.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/browser/SampleListForm.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/BaseVectorForm.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/IconStrips.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickMIDIKb.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/controls/WAVWheel.h"
#include "song/EventIDs.h"
#include "song/LiveRec.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "platform/WinInput.h"
#include "song/ProjectSettings.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/KbDIBmpList_PRText.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/editors/MagicLasso.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

// Holds the event editors and piano rolls but not the playlist window, ordered by use:
// CreateEditorWindow appends a new window, MakeCurrentEditor moves the activated one to the end,
// and Detach takes a closing one out. EditorOfKind relies on this order when it searches from the
// back for the window used last.
std::vector<TEventEditForm*> OpenEditors;
// The one playlist window. Closing it merely hides it, so the pointer stays set and the next
// opening shows the same form; the destructor clears it. Loops over OpenEditors miss this window,
// so code meant for all editors has to handle it separately and allow for null.
TEventEditForm* PlaylistForm = nullptr;
int32_t EditorScrollBarSize = 21;
TEventEditForm* ActiveEditorForm = nullptr;
// The piano roll that was last given a channel by SetChannel, which need not be the one activated
// last. Giving a form channel -1 or detaching it clears the pointer if it points there.
TEventEditForm* LastPianoRollForm = nullptr;
// Song ticks per ruler pixel, as OpenEventEdit applies it to a new piano roll. Zero means there is
// no zoom to carry over yet.
double LastEditorZoom = 0;
bool EditorOpening = false;
TEditorSeams EditorSeams;

const uint32_t TimeSelColors[5] = {0x9090F4, 0xE2A372, 0x9090F4, 0x90F490, 0x4E4434};

namespace {

// The editor's look at 96 PPI (0x00BBGGRR, as the controls take colours).
constexpr TColor kEditorColour = 0x2B261D, kEditorCaptionText = 0xD3CFC9, kEditorCaptionDim = 0x938F89;
constexpr TColor kEditorScrollerColour = 0x5A554C;
constexpr int32_t kEditorCaptionHeight = 26, kEditorButton = 21;
// The left column: the piano roll's keyboard strip and the playlist's track headers.
constexpr int32_t kTrackHeaderColumn = 128;

struct TKindInfo {
  const char* Caption;
  const char* SettingsName;
  const char* UndoPrefix;
  const char* ItemWord;
  int32_t NoteUndoKind, ItemUndoKind, MarkerUndoKind, ClipboardKind;
};
// Indexed by Kind, so the rows must keep the order event editor, piano roll, playlist.
// SettingsName serves as the form's component name and as its section in the settings store;
// changing one would orphan the values users have saved.
constexpr TKindInfo kKinds[3] = {
    {"Events -", "EventEditForm", "event editor ", "event", 2, 3, 0, 4},
    {"Piano roll -", "PRForm", "piano roll ", "note", 2, 3, 1024, 2},
    {"Playlist -", "PLForm", "playlist ", "clip", 4, 4, 2048, 3},
};

// The tool buttons by tool: name, glyph (the glyph font), hint.
struct TToolInfo {
  const char* Name;
  const char* Glyph;
  const char* Hint;
};
// Row t belongs to the tool numbered t: MakeToolButtons stores the index in the button's Tag and
// PencilBtnClick turns the Tag back into Tool. The order on screen is separate and comes from
// kOrder in LayoutToolBar.
constexpr TToolInfo kTools[kEditorToolCount] = {
    {"PencilBtn", "\xEF\x95\x90", "|^^P^Draw"},
    {"BrushBtn", "\xEF\x95\x91", "|^^B^Paint"},
    {"DeleteBtn", "\xEF\x95\x92", "|^^D^Delete"},
    {"InterpolateBtn", "\xEF\x95\x93", "|^^I^Interpolate"},
    {"SelectBtn", "\xEF\x95\x94", "|^^E^Select"},
    {"ZoomBtn", "\xEF\x95\x95", "|^^Z^Zoom"},
    {"CutBtn", "\xEF\x95\x96", "|^^C^Slice"},
    {"PlayBtn", "\xEF\x95\x97", "|^^Y^Playback"},
    {"SlipBtn", "\xEF\x95\x98", "|^^S^Slip edit"},
    {"MuteBtn", "\xEF\x95\x99", "|^^T^Mute"},
    {"StepBtn", "\xEF\x95\x9A", "|^^N^Poly paint (drum sequencer mode)"},
};

// Reads a value of the settings store; a value of another type counts as missing.
template <class F>
auto ReadSetting(F read, decltype(read()) def) {
  // This test has to come before read() runs, because the callers' lambdas use the store pointer
  // without checking it. Without a store each setting simply takes its default.
  if (!SettingsStore) return def;
  try {
    return read();
  } catch (const std::exception&) {
    return def;
  }
}

std::string WindowsSection(const std::string& name) { return "Windows\\" + name; }

// The next free component name of further event editor windows ("EventEditForm_2", ...).
std::string FreeEditorName(const char* base) {
  // The lowest free number is taken: with EventEditForm and EventEditForm_3 open the result is
  // EventEditForm_2. The underscore matters beyond uniqueness, since SaveSettings and
  // CreateEditorWindow look for it to recognise a further window, so base names must not contain
  // one.
  for (int32_t n = 1;; ++n) {
    const std::string name = n == 1 ? std::string(base) : std::string(base) + "_" + std::to_string(n);
    bool taken = false;
    for (TEventEditForm* e : OpenEditors) taken = taken || e->Name() == name;
    if (PlaylistForm && PlaylistForm->Name() == name) taken = true;
    if (!taken) return name;
  }
}

// The form owns the button while parent is the control it sits in. It starts at the top left
// corner in unscaled size; LayoutToolBar gives the place and the scaled size. Callers attach their
// own click handlers and turn StayDown back on where the button has to hold a state.
TQuickBtn* MakeCaptionButton(TEventEditForm* form, TWinControl* parent, const char* name, const char* glyph,
                             const char* hint) {
  auto* b = new TQuickBtn(form);
  b->SetName(name);
  b->SetOptions((b->Options() & ~tbAutoSize) | tbTransparent);
  b->SetBounds(0, 0, kEditorButton, kEditorButton);
  b->SetStyle(FS_SoberOutlineTransparent);
  b->SetAllCorners(BC_Rounded_Medium);
  b->SetColor(TColor(0x4F4A42));
  b->SetHint(hint);
  b->SetCaption(glyph);
  b->QuickFont().SetName("P_QmGlyphs");
  b->QuickFont().SetColor(uint32_t(kEditorCaptionText));
  b->SetStayDown(false);
  b->SetParent(parent);
  return b;
}

}  // namespace

// ---- creation -------------------------------------------------------------------------------

TEventEditForm::TEventEditForm(TComponent* owner, int32_t kind)
    : TChildVectorForm(owner), Kind(std::clamp(kind, 0, 2)), MadeAsKind(Kind) {
  // Kind was clamped to 0..2 above, so the table lookup cannot run past its end. MadeAsKind keeps
  // the same value for later, because Detach sets Kind to -1 while the destructor still has to
  // know which settings to write.
  const TKindInfo& k = kKinds[Kind];
  SetName(Kind == kEventEditor ? FreeEditorName(k.SettingsName) : std::string(k.SettingsName));
  SettingsName = k.SettingsName;
  UndoPrefix = k.UndoPrefix;
  ItemWord = k.ItemWord;
  NoteUndoKind = k.NoteUndoKind;
  ItemUndoKind = k.ItemUndoKind;
  MarkerUndoKind = k.MarkerUndoKind;
  ClipboardKind = k.ClipboardKind;
  BorderIcons = 0;
  Position = TPosition::poDesigned;
  SetColor(kEditorColour);
  SetCaption(k.Caption);
  KeyPreview = true;
  SetBounds(0, 0, 600, 400);
  if (MainForm && MainForm->WorkPanel) SetParent(MainForm->WorkPanel);
  ApplyMainDispMetrics(this);
  ApplyStyle(1);
  ResetSizeLimits();
  // The caption bar comes first because the tool buttons take it as their parent. SetUpKind
  // further down changes hints, visibility and the pressed tool button, so it needs the controls
  // of all three calls.
  MakeCaptionBar();
  MakeToolButtons();
  MakeTimeControls();
  // The form's own state (FormCreate).
  Marks.Selected = -1;
  Sel.Set(-1, -1);
  Sel.Start = 0;
  Sel.Anchor = -1;
  SetTimeSelColor(TimeSelColors[0]);
  GridColor = TimeSelColors[0];
  View.BarTicks = TicksPerBar;
  SetUpKind();
  // The lanes are made after SetUpKind, whose tool selection already calls UpdateCursors. At that
  // moment there is no PianoPanel and the call returns without effect, which is why the
  // constructor calls UpdateCursors once more at its end.
  MakeEditorLanes(this);
  MakeSelectorButtons(*this);
  // Connected after the controls exist, so the bounds set earlier in the constructor do not run
  // FormResize on a half-built window.
  OnResize = MakeNotify<&TEventEditForm::FormResize>(this);
  // The grid shows its tool's cursor from the start, before any hover.
  UpdateCursors();
}

TEventEditForm::~TEventEditForm() {
  fDestroying = true;
  StopAutoScroll();
  AnimTimerRemoveObject(this);
  try {
    // Saving comes before Detach and before the controls go, since the placement, the splitter and
    // the view are read from the live form. SaveSettings(true) does not write Snap, hence the
    // separate write. An exception must not leave the destructor, so a failed write is swallowed.
    SaveSettings(true);
    if (SettingsStore) SettingsStore->WriteInteger(WindowsSection(SettingsName), "Snap", View.Snap);
  } catch (const std::exception&) {
    // A store that cannot be written keeps the old settings.
  }
  // After a normal close Kind is already -1 and this returns at once; a form deleted directly is
  // unhooked here. Either way the key strip has let go of its bitmap list and the lanes are
  // detached before NoteGrid and KeyStripList are deleted below.
  Detach();
  if (PlaylistForm == this) PlaylistForm = nullptr;
  FreeGesture();
  delete NoteGrid;
  delete KeyStripList;
}

const TDispMetrics& TEventEditForm::Metrics() const { return ControlDispMetrics(this); }

void TEventEditForm::MakeCaptionBar() {
  NewCaption = new TNewCaption(this);
  NewCaption->SetName("NewCaption");
  NewCaption->SetHeight(Metrics().ScaleInt(kEditorCaptionHeight));
  NewCaption->SetAlign(TAlign::alTop);
  NewCaption->SetStyle(TNewCaptionStyle::CS_Sober);
  NewCaption->SetActiveColor(kEditorColour);
  NewCaption->SetInactiveColor(kEditorColour);
  NewCaption->SetTextActiveColor(kEditorCaptionText);
  NewCaption->SetTextInactiveColor(kEditorCaptionDim);
  NewCaption->Padding().SetBounds(1, 1, 1, 2);
  NewCaption->QuickFont().SetName("P_LargeTitleBar");
  NewCaption->QuickFont().SetColor(uint32_t(kEditorCaptionText));
  NewCaption->SetParent(this);
  CloseBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "CloseBtn", "|^^Escape^Close", "m",
                               TSysCommand::scClose, kCaptionBtnBlue, true);
  MaxBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "MaxBtn", "|Maximize / restore", "o",
                             TSysCommand::scMaximize, kCaptionBtnOrange, true);
  CaptionizeBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "CaptionizeBtn", "|Captionize", "q",
                                    TSysCommand::scCaptionize, kCaptionBtnOrange, true);
  CaptionizeBtn->Margins().SetBounds(0, 1, -2, 1);
  MaxBtn->Margins().SetBounds(0, 1, -2, 1);
  // Unlike the other three caption buttons this one has no alignment, so LayoutToolBar has to
  // place it, at the left end of the bar.
  MenuBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alNone, "MenuBtn", "|Options", "\xEF\x95\x9B",
                              TSysCommand::scNone, kCaptionBtnBlue, true);
  MenuBtn->OnClick = MakeNotify<&TEventEditForm::MenuBtnClick>(this);
}

void TEventEditForm::MakeToolButtons() {
  for (int32_t t = 0; t < kEditorToolCount; ++t) {
    TQuickBtn* b = MakeCaptionButton(this, NewCaption, kTools[t].Name, kTools[t].Glyph, kTools[t].Hint);
    b->Tag = t;
    b->OnClick = MakeNotify<&TEventEditForm::PencilBtnClick>(this);
    ToolBtns[t] = b;
  }
  ToolsBtn = MakeCaptionButton(this, NewCaption, "ToolsBtn", "\xEF\x91\x9F", "|Tools");
  ToolsBtn->OnClick = MakeNotify<&TEventEditForm::ToolsBtnClick>(this);
  ToolsBtn->OnMouseDown = MakeEvent<&TEventEditForm::ToolsBtnMouseDown>(this);
  SnapBtn = MakeCaptionButton(this, NewCaption, "SnapBtn", "\xEF\x91\xAB", "|Snap");
  StampBtn = MakeCaptionButton(this, NewCaption, "StampBtn", "\xEF\x95\x9C", "|Stamp");
  EEPlayBtn = MakeCaptionButton(this, NewCaption, "EEPlayBtn", "s", "|^dPlay / pause pattern");
  // The button holds its state so that Down() can tell EEPlayBtnClick whether to start or stop.
  // ShowEditorPlayButtons sets the same state from outside to match the playback.
  EEPlayBtn->SetStayDown(true);
  EEPlayBtn->OnClick = MakeNotify<&TEventEditForm::EEPlayBtnClick>(this);
  // Loops over the addresses of the two members, so one body both creates and stores the
  // selectors. Their width of 80 is provisional; LayoutToolBar later fits them to their text.
  for (TQuickBtn** selector : {&ChanSelect, &CtrlSelect}) {
    auto* b = new TQuickBtn(this);
    b->SetName(selector == &ChanSelect ? "ChanSelect" : "CtrlSelect");
    b->SetOptions((b->Options() & ~tbAutoSize) | tbTransparent);
    b->SetStyle(FS_SoberOutlineTransparent);
    b->SetStayDown(false);
    b->QuickFont().SetName("P_LargeTitleBar");
    b->QuickFont().SetColor(uint32_t(kEditorCaptionText));
    b->SetBounds(0, 0, 80, kEditorButton);
    b->SetParent(NewCaption);
    *selector = b;
  }
}

void TEventEditForm::MakeTimeControls() {
  TimeScroller = new TQuickScroller(this);
  TimeScroller->SetName("TimeScroller");
  TimeScroller->SetColor(kEditorScrollerColour);
  TimeScroller->SetOptions(TimeScroller->Options() | nbCanSelect);
  TimeScroller->SetParent(this);
  // A provisional range of 1000 bars until ApplyScrollRange knows the content. The lower bound of
  // 1 keeps the range from being empty if TicksPerBar is not set yet.
  TimeScroller->SetRange(1, 1000 * std::max(TicksPerBar, 1), 0);
  TimeScroller->OnChange = MakeNotify<&TEventEditForm::TimeScrollerChange>(this);
  TimePanel = new TQuickPaintBox(this);
  TimePanel->SetName("TimePanel");
  TimePanel->SetParent(this);
  TimePanel->OnPaint = MakeNotify<&TEventEditForm::TimePanelPaint>(this);
  TimePanel->OnMouseDown = MakeEvent<&TEventEditForm::TimePanelMouseDown>(this);
  TimePanel->OnMouseMove = MakeEvent<&TEventEditForm::TimePanelMouseMove>(this);
  TimePanel->OnMouseUp = MakeEvent<&TEventEditForm::TimePanelMouseUp>(this);
  TimePanel->OnMouseWheel = MakeEvent<&TEventEditForm::TimePanelMouseWheel>(this);
  TimePanel->QuickFont().SetName("P_Small");
}

void TEventEditForm::SetUpKind() {
  const TDispMetrics& m = Metrics();
  const double s = m.Scale;
  auto hide = [](TControl* c) {
    if (c) c->SetVisible(false);
  };
  switch (Kind) {
    case kEventEditor:
      // The slice button is not shown; the select, zoom and interpolate buttons close the gap.
      hide(ToolBtns[etSlice]);
      hide(ChanSelect);
      // A NoteColumn of 0 or more means the lane shows a property of the notes, a negative one
      // that it shows an event ID. LayoutToolBar hides the interpolate tool on this basis.
      NoteColumn = 1;
      Tool = etPaint;
      break;
    case kPianoRoll: {
      VZoomSelect = new TPaintWheel(this);
      VZoomSelect->SetName("VZoomSelect");
      // The row height scales with the display but does not drop below 6 pixels: at scale 1 the 5
      // is raised to 6, at scale 2 the result is 10.
      VZoomSelect->SetMin(std::max(RoundTicks(5 * s), 6));
      VZoomSelect->SetMax(RoundTicks(76 * s));
      VZoomSelect->SetDefaultValue(RoundTicks(18 * s));
      VZoomSelect->SetValue(RoundTicks(18 * s), false);
      VZoomSelect->SetHint("|^dChange note size");
      VZoomSelect->OnChange = MakeNotify<&TEventEditForm::VZoomSelectChange>(this);
      VZoomSelect->OnRelease = MakeNotify<&TEventEditForm::VZoomSelectRelease>(this);
      VZoomSelect->Tag = kNoAnchorRow;
      // Every release ends a row anchor, also one that changed nothing.
      VZoomSelect->SetOptions(VZoomSelect->Options() | wwNeedRelease);
      SnapBtn->SetHint("|^dSnap to grid");
      Splitter = new TQuickSplitter(this);
      Splitter->SetName("Splitter");
      Splitter->SetParent(this);
      Splitter->OnChange = MakeNotify<&TEventEditForm::SplitterChange>(this);
      Splitter->OnPaint = MakeNotify<&TEventEditForm::SplitterPaint>(this);
      SwapPanels = false;
      Tool = etDraw;
      break;
    }
    default:
      VZoomSelect = new TPaintWheel(this);
      VZoomSelect->SetName("VZoomSelect");
      VZoomSelect->SetMin(0);
      VZoomSelect->SetMax(RoundTicks(280 * s));
      VZoomSelect->SetDefaultValue(RoundTicks(56 * s));
      VZoomSelect->SetValue(RoundTicks(56 * s), false);
      EEPlayBtn->SetHint("|^dPlay / pause song");
      ToolBtns[etPaint]->SetHint("|^^B^Paint");
      ChanSelect->SetHint("|^dCurrent clip source");
      hide(CtrlSelect);
      Tool = etPaint;
      break;
  }
  if (VZoomSelect) {
    VZoomSelect->SetParent(this);
    VZoomSelect->OnPaint = MakeNotify<&TEventEditForm::VZoomSelectPaint>(this);
  }
  // The playlist has no event lane zoom, so EventZoomSelect stays null there, and code shared by
  // the kinds must allow for that.
  if (Kind == kEventEditor || Kind == kPianoRoll) {
    EventZoomSelect = new TPaintWheel(this);
    EventZoomSelect->SetName("EventZoomSelect");
    EventZoomSelect->SetMin(1);
    EventZoomSelect->SetMax(50);
    EventZoomSelect->SetDefaultValue(1);
    EventZoomSelect->SetValue(1, false);
    EventZoomSelect->SetParent(this);
    EventZoomSelect->OnPaint = MakeNotify<&TEventEditForm::VZoomSelectPaint>(this);
    EventZoomSelect->OnChange = MakeNotify<&TEventEditForm::EventZoomSelectChange>(this);
  }
  // Goes through the click handler instead of setting Tool alone, so that the pressed state of the
  // buttons and the cursor agree with the kind's first tool.
  PencilBtnClick(ToolBtns[Tool]);
}

// ---- settings ---------------------------------------------------------------------------------

void TEventEditForm::LoadGridOptions() {
  const std::string section = WindowsSection(SettingsName);
  TQuickRegIniFile* st = SettingsStore;
  GridColor = uint32_t(ReadSetting([&] { return st->ReadInteger(section, "Grid color", int32_t(TimeSelColors[0])); },
                                   int32_t(TimeSelColors[0])));
  TimeSeg = ReadSetting([&] { return st->ReadInteger(section, "Time seg", 2); }, 2);
  InvGrid = ReadSetting([&] { return st->ReadBool(section, "Inv grid", true); }, true);
  Shadow =
      ReadSetting([&] { return st->ReadBool(section, "Shadow", Kind == kPlaylistEditor); }, Kind == kPlaylistEditor);
  // The last two values come from the shared General section, so they are the same for whatever
  // window reads them; the others belong to this kind's own section.
  if (Kind == kPianoRoll) {
    RoundedNotes = ReadSetting([&] { return st->ReadBool(section, "Rounded", RoundedNotes != 0); }, RoundedNotes != 0);
    NoteGridHighlights = ReadSetting([&] { return st->ReadBool("General", "BlackKeys", false); }, false);
    DetectScoreScale = ReadSetting([&] { return st->ReadBool("General", "KeyDetection", false); }, false);
  }
  for (TEventPanel* lane : {static_cast<TEventPanel*>(PianoPanel), static_cast<TEventPanel*>(EventLane)})
    if (lane) UpdateLaneShadows(*lane);
  UpdateKeyColors();
  RepaintPanels(false);
}

void TEventEditForm::SaveSettings(bool save) {
  // Despite the name this works both ways: true writes, false loads. It tests MadeAsKind and not
  // Kind, because on a normal close the destructor calls it after Detach has set Kind to -1.
  TQuickRegIniFile* st = SettingsStore;
  if (!st) return;
  // Two places are used. Placement and splitter go under the layout's key, so each layout keeps
  // its own, while editing habits such as the lasso go under the kind's own section and hold
  // across layouts.
  const std::string layout = LayoutKey.empty() ? std::string("Windows") : LayoutKey;
  const std::string own = WindowsSection(SettingsName);
  // Further event editor windows share the SettingsName of the first. They neither store nor load
  // a placement, as they would otherwise overwrite the first window's; CreateEditorWindow places
  // them relative to the window used last.
  const bool further = Name().find('_') != std::string::npos;
  if (save) {
    if (MadeAsKind != kPlaylistEditor && !further)
      SaveFormPlacement(this, st, layout, sfpPosition | sfpSize | sfpParent);
    if (Splitter) {
      st->WriteFloat(layout + "\\" + SettingsName, "SplitterAspect", SplitterAspect);
      st->WriteBool(layout + "\\" + SettingsName, "SwapPanels", SwapPanels);
    }
    if (MadeAsKind != kEventEditor) {
      st->WriteBool(own, "MagicLasso", MagicLasso);
      st->WriteBool(own, "LeftResizing", LeftResizing);
    }
    return;
  }
  if (MadeAsKind != kPlaylistEditor && !further) LoadFormPlacement(this, st, layout);
  View.Snap = ReadSetting([&] { return st->ReadInteger(own, "Snap", snapMain); }, snapMain);
  if (MadeAsKind != kEventEditor) {
    MagicLasso = ReadSetting([&] { return st->ReadBool(own, "MagicLasso", false); }, false);
    LeftResizing = ReadSetting([&] { return st->ReadBool(own, "LeftResizing", MadeAsKind == kPlaylistEditor); },
                               MadeAsKind == kPlaylistEditor);
  }
  // The event editor keeps its labels as the piano roll does.
  const std::string labels = WindowsSection(MadeAsKind == kEventEditor ? "PRForm" : SettingsName);
  KeepLabelsOnScreen = ReadSetting([&] { return st->ReadBool(labels, "KeepLabelsOnScreen", true); }, true);
  if (Splitter) {
    SwapPanels = ReadSetting([&] { return st->ReadBool(layout + "\\" + SettingsName, "SwapPanels", false); }, false);
    const double aspect =
        ReadSetting([&] { return st->ReadFloat(layout + "\\" + SettingsName, "SplitterAspect", 0.8); }, 0.8);
    // A stored value outside 0..1 would put the split outside the window, so it is limited before
    // LayoutPanels uses it.
    SplitterAspect = float(std::clamp(aspect, 0.0, 1.0));
  }
}

// ---- binding and length -------------------------------------------------------------------

void TEventEditForm::BindContainers() {
  {
    // The pointers to the song's containers are fetched and exchanged as one step under the mixer
    // lock. MeasureMarkers follows outside the block, which keeps the time the lock is held short.
    TMixerLockScope lock;
    if (Kind == kPlaylistEditor) {
      Marks.List = &SongMarkers;
      int32_t start = -1, end = -1;
      GetPlaylistTimeSelection(start, end);
      // A negative start means there is no time selection; the end is then forced to -1 as well,
      // so that the pair is consistently empty.
      Sel.Set(start, start >= 0 ? end : -1);
    } else if (Kind >= 0 && CurrentPattern >= 0 && CurrentPattern < kPatternSlots) {
      LaneEvents = PatternCtrlChannel(CurrentPattern, true);
      if (Kind == kPianoRoll) GridNotes = PatternNoteChannel(CurrentPattern, true);
      Marks.List = &PatternTable[CurrentPattern].Markers;
    }
  }
  MeasureMarkers();
}

void TEventEditForm::RebindAndUpdate() {
  BindContainers();
  UpdateLength(1);
}

// Bit 0 of flags matters to the playlist alone, where it merges recorded events and resynchronises
// the play position. For a pattern the length is always recomputed and the step grids refreshed.
// RefreshEditorsFromSong must therefore not call this, or each refresh would ask for the next one.
void TEventEditForm::UpdateLength(int32_t flags) {
  if (ShuttingDown || Kind < 0) return;
  if (Kind == kPlaylistEditor) {
    if (flags & 1) {
      MergeRecordedEvents();
      ResyncPlayPosition();
    }
  } else if (CurrentPattern >= 0 && CurrentPattern < kPatternSlots) {
    UpdatePatternLength(CurrentPattern);
    // The step grids show the pattern's notes as the editor has them.
    RefreshStepGrids();
  }
  RequestGUIUpdate(TRefresh::SongPosSlider);
  ApplyScrollRange();
}

void TEventEditForm::ApplyScrollRange() {
  if (Kind == kPlaylistEditor) {
    // A marker behind the last clip must stay reachable, so the later of the two counts: with
    // clips ending at tick 3840 and a marker at 4608 the content is 4608 ticks long.
    ContentLength = std::max(SongPlaylist ? SongPlaylist->GetLength() : 0, GetLastMarkerPos(SongMarkers));
  } else if (Kind >= 0 && CurrentPattern >= 0 && CurrentPattern < kPatternSlots) {
    ContentLength = PatternTable[CurrentPattern].ContentLength;
  }
  // The performance area's end stands for the song's end while performance mode takes touch.
  const int32_t liveEnd = Kind == kPlaylistEditor && LiveTouchOn() ? PerformanceAreaLength() : -1;
  const TEditorScrollRange range = EditorScrollRange(Kind == kPlaylistEditor, ContentLength, TicksPerBar, liveEnd);
  if (TimeScroller) {
    TimeScroller->SetMax(range.Max);
    TimeScroller->SetMoveMax(range.End);
  }
}

// To be called after an edit of the notes, events or clips. It brings everything derived from them
// up to date, from the detected key to the length and scroll range, and marks the project as
// modified, so it is not meant for mere view changes.
void TEventEditForm::ContentChanged() {
  if (Kind == kPlaylistEditor && PerformanceMode) RebuildLiveBlocks();
  // The piano roll's detected key follows its notes and their selection.
  UpdateDetectedKey(*this);
  RepaintPanels(true);
  UpdateLength(1);
  LayoutToolBar();
  SetProjectModified(true);
}

// The flag has no effect: true and false both repaint the ruler, the lanes and the form itself.
void TEventEditForm::RepaintPanels(bool) {
  // Whatever asks for a repaint may have edited notes in place: the hover builds afresh.
  if (NoteGrid) NoteGrid->DropVisibleNotes();
  if (TimePanel) TimePanel->Invalidate();
  if (EventLane) EventLane->Invalidate();
  if (PianoPanel) PianoPanel->Invalidate();
  Invalidate();
}

void TEventEditForm::SetNoteKey(int32_t key) {
  EditorKey = key;
  if (Kind == kPianoRoll) {
    // The channel sits in the upper 16 bits of the key. Adding 0x10000 before the shift and
    // subtracting 1 after it makes -1 come out as channel -1: 0xFFFF shifted is 0, less 1 is -1.
    // The key 0x34000 becomes 0x44000, then 4, and gives channel 3.
    ChannelIndex = ((key + 0x10000) >> 16) - 1;
  } else {
    ChannelIndex = -1;
    if (Kind == kEventEditor && EventLane && key >= 0) EventLane->SelectEventID(key);
  }
}

void TEventEditForm::SetChannel(int32_t channel, bool refreshZoom) {
  if (Kind != kPianoRoll) return;
  // A repeated call for the channel already shown does nothing, but only if this form is also the
  // last piano roll. Otherwise the call runs through, so that LastPianoRollForm moves here; the
  // view count is then lowered and raised again and stays right.
  if (channel == ChannelIndex && channel >= 0 && LastPianoRollForm == this) return;
  // PianoRollViews counts the piano rolls showing a channel. Each form gives back its old
  // channel's count before taking the new one, and channel -1 gives back without taking, so a
  // closing window has to pass through here.
  if (TPublicChannel* old = ChanList().GetChannel(ChannelIndex))
    old->PianoRollViews = std::max(0, old->PianoRollViews - 1);
  if (channel < 0) {
    SetNoteKey(-1);
    ChannelIndex = -1;
    if (LastPianoRollForm == this) LastPianoRollForm = nullptr;
    return;
  }
  // Builds the key under which FindEventEditForm finds this window again: channel 3 gives 0x34000,
  // from which SetNoteKey takes channel 3 back out.
  SetNoteKey((channel << 16) + 0x4000);
  LastPianoRollForm = this;
  if (TPublicChannel* c = ChanList().GetChannel(channel)) ++c->PianoRollViews;
  UpdateSelectorTexts();
  // The containers have to be bound before the lane, the key strip and the zoom are refreshed
  // below, as those show the new channel's content.
  RebindAndUpdate();
  // The lane keeps showing the same note column for the new channel.
  if (EventLane && NoteColumn >= 0) EventLane->SelectNoteColumn(NoteColumn);
  // Another channel may name its keys: the strip's width and the rows' shading follow.
  RefreshKeyboardStrip();
  RepaintPanels(true);
  if (refreshZoom) ZoomToContent();
}

void TEventEditForm::UpdateSelectorTexts() {
  // In a caption a single ampersand marks the shortcut letter and is not drawn, so names from the
  // song get theirs doubled: Kick & Snare becomes Kick && Snare. The step of 2 jumps over the pair
  // just made; with a step of 1 the loop would find the inserted one again and never end.
  auto doubled = [](std::string text) {
    for (size_t i = 0; (i = text.find('&', i)) != std::string::npos; i += 2) text.insert(i, 1, '&');
    return text;
  };
  if (ChanSelect && Kind == kPianoRoll) {
    TPublicChannel* c = ChanList().GetChannel(ChannelIndex);
    ChanSelect->SetCaption(doubled(c ? c->GetName(0) : std::string()));
  } else if (ChanSelect && Kind == kPlaylistEditor) {
    // The current clip source's name once the clip sources exist.
    ChanSelect->SetCaption("(none)");
  }
  if (CtrlSelect && Kind != kPlaylistEditor)
    CtrlSelect->SetCaption(doubled(Kind == kEventEditor && EditorKey >= 0 ? GetEventName(EditorKey)
                                          : EventLane                                ? EventLane->ControlCaption()
                                                                                     : std::string()));
  LayoutToolBar();
}

// ---- layout -------------------------------------------------------------------------------

int32_t TEventEditForm::RulerWidth() const { return TimePanel ? TimePanel->Width() : 0; }

// Works from left to right with x as the running position, and place() skips hidden buttons
// without leaving a gap. All visibility therefore has to be settled before the first button is
// placed. It reads the width of the caption text and of the selectors, so it must run again
// whenever those change.
void TEventEditForm::LayoutToolBar() {
  if (!NewCaption) return;
  const TDispMetrics& m = Metrics();
  const int32_t size = m.ScaleInt(kEditorButton), gap = m.ScaleInt(2), wide = m.ScaleInt(8);
  const int32_t top = std::max(0, (NewCaption->Height() - size) / 2);
  // The interpolate tool lives only while the lane shows an event ID.
  ToolBtns[etInterpolate]->SetVisible(NoteColumn < 0);
  // The selected tool's button has just been hidden, so the editor falls back to drawing;
  // otherwise it would keep a tool that no visible button shows.
  if (Tool == etInterpolate && NoteColumn >= 0) PencilBtnClick(ToolBtns[etDraw]);
  ToolBtns[etPlayback]->SetVisible(Kind != kEventEditor);
  ToolBtns[etMute]->SetVisible(Kind != kEventEditor);
  ToolBtns[etPolyPaint]->SetVisible(Kind == kPianoRoll);
  StampBtn->SetVisible(Kind == kPianoRoll);
  ToolBtns[etSlip]->SetVisible(Kind == kPlaylistEditor);
  ToolsBtn->SetVisible(Kind != kPlaylistEditor);
  ToolBtns[etSlice]->SetVisible(Kind != kEventEditor);
  int32_t x = gap;
  MenuBtn->SetBounds(x, top, size, size);
  x += size + gap;
  auto place = [&](TControl* c, int32_t after) {
    if (!c || !c->Visible()) return;
    c->SetBounds(x, top, size, size);
    x += size + after;
  };
  place(ToolsBtn, gap);
  place(SnapBtn, gap);
  place(StampBtn, gap);
  x += wide;
  // The order on screen only. Moving an entry changes neither the tool numbers nor the shortcuts,
  // but it does change where SelectNextTool goes, since that follows the buttons' positions. Each
  // tool has to appear once, or its button is not placed.
  static constexpr int32_t kOrder[kEditorToolCount] = {etDraw,        etPaint, etPolyPaint, etDelete, etMute,    etSlip,
                                                       etInterpolate, etSlice, etSelect,    etZoom,   etPlayback};
  for (int32_t t : kOrder) place(ToolBtns[t], gap);
  x += wide;
  place(EEPlayBtn, 0);
  const int32_t textLeft = x + m.ScaleInt(8);
  NewCaption->SetTextLeft(textLeft);
  // The selectors follow the caption's text, each as wide as it wants and as room allows.
  int32_t right = NewCaption->Width();
  for (TControl* c : {(TControl*)CaptionizeBtn, (TControl*)MaxBtn, (TControl*)CloseBtn})
    if (c && c->Visible()) right = std::min(right, c->Left());
  int32_t sx = textLeft + NewCaption->GetTextWidth() - NewCaption->TextLeft() + m.ScaleInt(4);
  for (TQuickBtn* sel : {ChanSelect, CtrlSelect}) {
    if (!sel || !sel->Visible()) continue;
    const int32_t want = sel->GetTextWidth() + m.ScaleInt(12);
    const int32_t room = std::max(0, right - sx - m.ScaleInt(4));
    // While both selectors are visible the channel selector may take at most half the room, so the
    // second one is not squeezed out. With 200 pixels free and 150 wanted it gets 100, and at
    // scale 1 the other is left with 98 after the gap of 2.
    const int32_t w = std::min(want, sel == ChanSelect && CtrlSelect && CtrlSelect->Visible() ? room / 2 : room);
    sel->SetBounds(sx, top, w, size);
    sx += w + gap;
  }
}

void TEventEditForm::LayoutPanels() {
  // A resize can arrive before the controls are made; there is nothing to lay out then.
  if (!TimePanel || !NewCaption) return;
  const TDispMetrics& m = Metrics();
  TRect inner;
  GetFrameRect(inner);
  const int32_t top = NewCaption->Top() + NewCaption->Height();
  const int32_t bar = m.ScaleInt(float(EditorScrollBarSize));
  // SetKeyboardStripWidth both adjusts the key strip and returns its width, so it has to run
  // before the positions that start at the column's right edge are computed.
  const int32_t column = Kind == kPianoRoll        ? SetKeyboardStripWidth()
                         : Kind == kPlaylistEditor ? m.ScaleInt(kTrackHeaderColumn)
                                                   : 0;
  // A right column for the lanes' scroll bars and zoom wheels (the event editor's starts under
  // the time scroller).
  const int32_t right = inner.Right - (Kind == kPianoRoll || Kind == kEventEditor ? bar : 0);
  const int32_t left = inner.Left + column;
  const int32_t scrollerRight = Kind == kEventEditor ? inner.Right : right;
  TimeScroller->SetBounds(left, top, std::max(scrollerRight - left, 1), bar);
  if (Kind == kPlaylistEditor) TimeScroller->SetArrowsWidth(bar);
  const int32_t rulerTop = top + bar, rulerHeight = RulerHeight();
  TimePanel->SetBounds(left, rulerTop, std::max(right - left, 1), rulerHeight);
  const int32_t body = rulerTop + rulerHeight;
  LeftColumnRect = {inner.Left, body, left, inner.Bottom};
  // In a window too low for its own bars the bottom would lie above body; the maximum makes the
  // rectangle empty instead of negative in height.
  const TRect all{left, body, right, std::max(body, inner.Bottom)};
  if (Kind == kPianoRoll && Splitter) {
    // The note grid over the event lane (swapped: under it), split at the splitter's aspect.
    const int32_t sh = m.ScaleInt(6);
    // SplitterAspect is the note grid's share of the height, whichever way round the panels are.
    // With 0.8 and 500 pixels to share, the grid gets the upper 400; swapped, the split goes to
    // 0.2 and the grid gets the lower 400.
    const float aspect = std::clamp(SwapPanels ? 1 - SplitterAspect : SplitterAspect, 0.0f, 1.0f);
    // Setting the range and ratio below can trigger the splitter's OnChange. While this flag is
    // set SplitterChange returns at once, so the layout neither calls itself again nor writes a
    // rounded pixel position back into SplitterAspect.
    fLayingOut = true;
    Splitter->SetBounds(inner.Left, Splitter->Top(), inner.Right - inner.Left, sh);
    Splitter->SetRange(body, body + std::max(0, all.Height() - sh));
    Splitter->SetRatio(aspect);
    fLayingOut = false;
    const int32_t split = Splitter->GetPosition();
    const TRect upper{all.Left, body, all.Right, split}, lower{all.Left, split + sh, all.Right, all.Bottom};
    GridRect = SwapPanels ? lower : upper;
    LaneRect = SwapPanels ? upper : lower;
    if (VZoomSelect) {
      VZoomSelect->SetBounds(right, top, inner.Right - right, bar + rulerHeight);
      VZoomSelect->SetVisible(inner.Right - right > 0);
    }
  } else if (Kind == kPlaylistEditor) {
    GridRect = all;
    LaneRect = {};
    if (VZoomSelect) VZoomSelect->SetBounds(inner.Left, top, column, bar);
  } else {
    GridRect = {};
    LaneRect = all;
  }
  PlaceEditorLanes(this);
  // Beside the note grid its scroll bar; beside the event lane its zoom wheel (the event
  // editor's beside the ruler) over its scroll bar.
  auto place = [](TControl* c, int32_t l, int32_t t, int32_t r, int32_t b) {
    if (!c) return;
    c->SetBounds(l, t, std::max(r - l, 0), std::max(b - t, 0));
    c->SetVisible(r > l && b > t);
  };
  if (PianoPanel) place(PianoPanel->ScrollBar, right, GridRect.Top, inner.Right, GridRect.Bottom);
  if (EventLane) {
    // The zoom wheel above the scroll bar takes the height of time scroller plus ruler, but no
    // more than half the lane. If those need 50 pixels and the lane is 60 high, wheel and scroll
    // bar get 30 each. The event editor has its wheel beside the ruler, so its scroll bar keeps
    // the full height.
    int32_t barTop = LaneRect.Top;
    if (Kind == kEventEditor) {
      place(EventZoomSelect, right, rulerTop, inner.Right, body);
    } else {
      barTop = std::min(LaneRect.Top + bar + rulerHeight, LaneRect.Top + LaneRect.Height() / 2);
      place(EventZoomSelect, right, LaneRect.Top, inner.Right, barTop);
    }
    place(EventLane->ScrollBar, right, barTop, inner.Right, LaneRect.Bottom);
  }
  UpdateLaneScrollBars();
  LayoutSelectorButtons(*this);
  // The scroller's view is at least an eighth of the ruler's width.
  TimeScroller->SetSelMin((RulerWidth() - 0.5) * 0.125 + 0.5);
}

// The texts come first because the toolbar measures them, then the panels, and the scroll update
// last because it needs the ruler's new width. The sender is not used; EditorMetricsChanged passes
// null.
void TEventEditForm::FormResize(TObject*) {
  if (ShuttingDown || Kind < 0) return;
  UpdateSelectorTexts();
  LayoutPanels();
  LayoutToolBar();
  ScrollUpdate(true, false);
  Invalidate();
}

void TEventEditForm::SplitterChange(TObject*) {
  // Ignores changes made by LayoutPanels itself, and an empty range, which occurs when the window
  // has no height to share and would lead to a division by zero below.
  if (fLayingOut || !Splitter || Splitter->Max() <= Splitter->Min()) return;
  const float ratio = float(Splitter->GetPosition() - Splitter->Min()) / float(Splitter->Max() - Splitter->Min());
  // Converts the position on screen back into the note grid's share. With a range of 100 to 600
  // and the splitter at 500 the ratio is 0.8, and swapped panels store 0.2. The hint shows the
  // ratio on screen, not the stored share.
  SplitterAspect = SwapPanels ? 1 - ratio : ratio;
  LayoutPanels();
  RepaintPanels(false);
  ShowHint(std::to_string(std::lround(ratio * 100)) + "%");
}

void TEventEditForm::SplitterPaint(TObject*) {
  TDIB* dib = Splitter->Canvas().DIB;
  if (!dib) return;
  const int32_t w = Splitter->Width(), h = Splitter->Height();
  dib->FillRect({0, 0, w, h}, kEditorFrameColour, 256);
  // Five squares of a quarter of the height, half a height apart, around the middle; brighter
  // while the splitter sits at an end.
  const bool atEnd = Splitter->GetPosition() <= Splitter->Min() || Splitter->GetPosition() >= Splitter->Max();
  const uint32_t colour = atEnd ? ColorAdd(kEditorFrameColour, 160 * 200 / 256) : ColorAdd(kEditorFrameColour, 40);
  // The sizes are fractions of a pixel on purpose, hence the antialiased fill: a height of 6 gives
  // squares 1.5 wide, centred 3 pixels apart. A very thin splitter still gets squares of one
  // pixel.
  const float side = std::max(1.0f, h / 4.0f), cy = h / 2.0f;
  for (int32_t i = -2; i <= 2; ++i) {
    const float cx = w / 2.0f + i * h / 2.0f;
    dib->FillRectAA({cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2}, colour | 0xFF000000u, 256, 0);
  }
}

void TEventEditForm::UpdateCursors() {
  // The note grid's cursor when nothing is hit follows the tool; the hover refines it by zone.
  // (The grid model is not made here: its first sync places the rows for the lane's size.)
  if (Kind != kPianoRoll || !PianoPanel) return;
  // A temporary tool takes precedence over the selected one for as long as TempTool is not 0.
  PianoPanel->SetCursor(TCursor(GridToolCursor(TempTool != 0 ? TempTool : Tool)));
}

void TEventEditForm::PaintForm(TDIB& dib) {
  TChildVectorForm::PaintForm(dib);
  // The frame between and around the panels; the lanes paint over their rectangles.
  for (const TRect& r : {LeftColumnRect, GridRect, LaneRect})
    if (r.Right > r.Left && r.Bottom > r.Top) dib.FillRect(r, kEditorFrameColour, 256);
}

void TEventEditForm::VZoomSelectPaint(TObject* sender) {
  // Serves both zoom wheels, so the wheel comes from the sender and not from a member.
  auto* wheel = static_cast<TPaintWheel*>(sender);
  TDIB* dib = wheel->Canvas().DIB;
  if (!dib) return;
  const TRect r{0, 0, wheel->Width(), wheel->Height()};
  dib->FillRect(r, kEditorFrameColour, 256);
  // The indicator's inset follows the value and the hover.
  const double f =
      wheel->Max() > wheel->Min() ? double(wheel->Value() - wheel->Min()) / (wheel->Max() - wheel->Min()) : 0;
  // The lower the value, the smaller the shape. With a shorter side of 21 the inset is 7 at the
  // minimum, 4 at half way and 0 at the maximum. It applies fully to the top edge and half to the
  // sides while the bottom stays put, so the shape grows upwards.
  const int32_t inset = int32_t(std::lround((1 - f) * std::min(r.Width(), r.Height()) / 3));
  const uint32_t colour = ColorAdd(
      ColorBlend(SwapRBOpaque(kEditorScrollerColour), 0xFF5E5950, int32_t(wheel->HighlightLevel() * 256)), -56);
  dib->FillRoundRectAA({r.Left + inset / 2 + 2, r.Top + inset + 2, r.Right - inset / 2 - 2, r.Bottom - 2}, 3,
                       colour | 0xFF000000u, 256);
}

void TEventEditForm::ShowHint(const std::string& text) {
  if (MainForm) MainForm->SetHintBarText(text);
  else ShowHintBarText(text);
}

void TEventEditForm::ShowRectangleHint(const std::string& top, const std::string& bottom, int32_t a, int32_t b) {
  // The two ends may come in either order, as a rectangle can be dragged to the left; they are
  // sorted here. Positions are shown relative to the view's song start.
  ShowHint("^^" + top + " to " + bottom + "^" + FormatSongPosition(std::min(a, b) - View.SongStart, TicksPerBar, false) +
           " to " + FormatSongPosition(std::max(a, b) - View.SongStart, TicksPerBar, false));
}

// ---- tools ---------------------------------------------------------------------------------

void TEventEditForm::PencilBtnClick(TObject* sender) {
  // Also called directly by SetUpKind and LayoutToolBar, so it must not depend on a real click.
  // The tool comes from the button's Tag alone.
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b) return;
  Tool = std::clamp(int32_t(b->Tag), 0, kEditorToolCount - 1);
  for (int32_t t = 0; t < kEditorToolCount; ++t)
    if (ToolBtns[t]) ToolBtns[t]->SetDown(t == Tool);
  // The playback tool's marker follows the pointer over the note grid; another tool takes it away.
  if (Kind == kPianoRoll && (Gesture || Tool == etPlayback)) {
    // GridMouse() has to run first, as it provides the Gesture object the assignment relies on.
    // The condition above avoids making one just because some other tool was picked. A scrub in
    // progress keeps its flag until it ends.
    if (GridMouse().DragMode() != gmScrub) Gesture->PlayFlag = Tool == etPlayback ? -1 : 0;
  }
  // A marker belonging to a running scrub is left alone, even if the tool changes in the middle of
  // the drag.
  if (Tool != etPlayback && (!Gesture || Gesture->DragMode() != gmScrub)) SetScrubMarker(-1);
  UpdateCursors();
}

void TEventEditForm::SelectNextTool(int32_t direction) {
  TQuickBtn* current = ToolBtns[Tool];
  TQuickBtn* best = nullptr;
  // Looks for the nearest visible button on the wanted side by its position on screen. From a
  // button at 100, going right with others at 123 and 146, it picks 123. There is no wrap-around:
  // at the end of the row best stays null and the tool is kept.
  for (TQuickBtn* b : ToolBtns) {
    if (!b || !b->Visible() || b == current) continue;
    const int32_t d = b->Left() - current->Left();
    if ((direction > 0 ? d <= 0 : d >= 0)) continue;
    if (!best || std::abs(d) < std::abs(best->Left() - current->Left())) best = b;
  }
  if (best) best->Click();
}

void TEventEditForm::EEPlayBtnClick(TObject*) {
  if (!MainForm) return;
  // The mode is switched first, to song for the playlist and to pattern for the other kinds, and
  // only then is playback started or stopped. The other way round, playback would begin in
  // whatever mode was set before.
  if (MainForm->PatBtn) MainForm->PatBtn->SetDownAndClick(Kind != kPlaylistEditor, true);
  if (MainForm->StartBtn) MainForm->StartBtn->SetDownAndClick(EEPlayBtn->Down(), true);
}

void TEventEditForm::MenuBtnClick(TObject*) {
  // The editor menu opens through its seam; until the menu exists nothing opens. The button
  // stays down while its menu is open: the menu then leaves out its mode section.
  if (!EditorSeams.OpenOptionsMenu) return;
  MenuBtn->SetDown(true);
  EditorSeams.OpenOptionsMenu(this);
  if (MenuBtn) MenuBtn->SetDown(false);
}

// ---- closing ------------------------------------------------------------------------------

void TEventEditForm::DoClose(TCloseAction& action) {
  if (ClipLanes) ClipLanes->EndScrub();
  if (EventLane) EventLane->EndScrub();
  // The playlist is only hidden: it keeps its kind, bindings and place in PlaylistForm for the
  // next opening. The other kinds are unhooked at once and then freed by the form's own closing,
  // after which the destructor finds nothing left to detach.
  if (Kind == kPlaylistEditor) {
    if (ActiveEditorForm == this) ActiveEditorForm = nullptr;
    action = TCloseAction::caHide;
  } else {
    Detach();
    action = TCloseAction::caFree;
  }
  TChildVectorForm::DoClose(action);
}

void TEventEditForm::CloseEditor() {
  // Detaching right away takes the window out of OpenEditors and off its channel, so no lookup
  // returns a form that is about to go.
  Detach();
  Release();
}

void TEventEditForm::Detach() {
  // Kind -1 marks a form already detached, which makes repeated calls harmless. Both closing paths
  // and the destructor depend on that.
  if (Kind < 0) return;
  fDestroying = true;
  StopAutoScroll();
  FreeGesture();
  if (ClipLanes) ClipLanes->EndScrub();
  if (EventLane) EventLane->EndScrub();
  // A closed or freed editor never stays hooked, whether or not it was deactivated first.
  if (LassoEditor() == this) SetLassoEditor(nullptr);
  OpenEditors.erase(std::remove(OpenEditors.begin(), OpenEditors.end(), this), OpenEditors.end());
  if (ActiveEditorForm == this) ActiveEditorForm = nullptr;
  if (MIDIKb) {
    // Keys still held on the strip stop while the channel is still known: one note-off per hold.
    const std::vector<uint32_t> held = MIDIKb->HeldKeys();
    MIDIKb->ReleaseAllKeys();
    // Each entry carries the key in its low 16 bits and the number of extra holds in the high 16.
    // The entry 0x0002003C is key 60 held three times, so the loop sends three note-offs. The list
    // is copied before ReleaseAllKeys empties the strip.
    for (uint32_t entry : held)
      for (uint32_t holds = 0; holds <= (entry >> 16); ++holds) MIDIKbNoteOff(MIDIKb, int32_t(entry & 0xFFFFu), 64);
    MIDIKb->SetKbBmpList(nullptr);
  }
  // Has to run while Kind is still kPianoRoll, because SetChannel ignores other kinds. Resetting
  // Kind first would leave the channel's PianoRollViews one too high.
  SetChannel(-1, true);
  if (LastPianoRollForm == this) LastPianoRollForm = nullptr;
  // The capture is given up if it lies with this form or a control inside it, so that no further
  // mouse input goes to a window being taken down.
  if (TControl* c = GetCaptureControl(); c && (c == this || ContainsControl(c))) ReleaseCapture();
  DetachEditorLanes(this);
  // Marks the form as dead for the guards in FormResize, UpdateLength, Activate and the lookups.
  // The container pointers are dropped along with it, since the form no longer follows the song.
  Kind = -1;
  LaneEvents = nullptr;
  GridNotes = nullptr;
  Marks.List = nullptr;
}

void TEventEditForm::Activate() {
  TChildVectorForm::Activate();
  // A form being destroyed, hidden or already detached must not become the current editor again;
  // that would put a dying window back into ActiveEditorForm.
  if (fDestroying || !Visible() || Kind < 0) return;
  MakeCurrentEditor(this);
  if (Kind == kPianoRoll && MagicLasso) SetLassoEditor(this);
}

void TEventEditForm::Deactivate() {
  TChildVectorForm::Deactivate();
  if (LassoEditor() == this) SetLassoEditor(nullptr);
}

// ---- the editors of the program ------------------------------------------------------------

TEventEditForm* FindEventEditForm(int32_t key) {
  for (TEventEditForm* e : OpenEditors)
    if (e->Kind >= 0 && e->EditorKey == key) return e;
  return nullptr;
}

int32_t CountEditorsOfKind(int32_t kind) {
  return int32_t(
      std::count_if(OpenEditors.begin(), OpenEditors.end(), [kind](TEventEditForm* e) { return e->Kind == kind; }));
}

TEventEditForm* EditorOfKind(int32_t kind) {
  if (kind == kPlaylistEditor) return PlaylistForm && PlaylistForm->Kind >= 0 ? PlaylistForm : nullptr;
  // Searches from the back, so among several windows of a kind the one used last is returned.
  for (size_t i = OpenEditors.size(); i-- > 0;)
    if (OpenEditors[i]->Kind == kind) return OpenEditors[i];
  return nullptr;
}

void MakeCurrentEditor(TEventEditForm* editor) {
  ActiveEditorForm = editor;
  auto it = std::find(OpenEditors.begin(), OpenEditors.end(), editor);
  // The playlist is not in the list, so for it only ActiveEditorForm changes and the order of the
  // others stays as it was.
  if (it != OpenEditors.end()) {
    OpenEditors.erase(it);
    OpenEditors.push_back(editor);
  }
  if (!ShuttingDown) UpdatePlaybackRange();
}

namespace {

// A new editor window, set up as its kind opens the first time.
TEventEditForm* CreateEditorWindow(int32_t kind) {
  if (EditorMetrics.Unit != MainDispMetrics->ScaleInt(16)) UpdateEditorMetrics(*MainDispMetrics);
  EditorMetricsChangedHook = EditorMetricsChanged;
  // Remembered before the new window is created and appended, since after that back() would be the
  // new window itself.
  TEventEditForm* last = kind == kEventEditor && !OpenEditors.empty() ? OpenEditors.back() : nullptr;
  auto* e = new TEventEditForm(Application, kind);
  e->BindContainers();
  // False means load: this brings in the stored placement and options. The code below then
  // overrides the bounds if no placement was stored or the window does not use one.
  e->SaveSettings(false);
  // The default place inside the main window's work panel, unless a placement was stored.
  if (TControl* panel = e->Parent()) {
    const int32_t h = panel->Height();
    const std::string section = PlacementSection(e, LayoutKey.empty() ? "Windows" : LayoutKey);
    TQuickRegIniFile* st = SettingsStore;
    const bool stored =
        kind != kPlaylistEditor && ReadSetting([&] { return st->ReadInteger(section, "Width", -1); }, -1) > 0;
    if (!stored || kind == kPlaylistEditor)
      e->SetBounds(panel->Width() - RoundTicks(1.05 * h), (h - RoundTicks(0.8 * h)) / 2, RoundTicks(0.8 * h), h);
    // A further event editor window takes the last one's size, 16 pixels right of and below it.
    if (last && e->Name().find('_') != std::string::npos)
      e->SetBounds(last->Left() + 16, last->Top() + 16, last->Width(), last->Height());
  }
  // The minimum height is the sum of the bars above the content plus a fixed amount for the lanes,
  // so content stays visible at the smallest size. It uses the scaled heights of this window and
  // is therefore computed after the form exists.
  const int32_t minHeight = e->NewCaption->Height() + e->RulerHeight() + e->Metrics().ScaleInt(float(EditorScrollBarSize)) + 129 -
                            (kind == kPianoRoll ? 1 : 0);
  e->SetSizeLimits({380, minHeight, kMaxFormInnerSize, kMaxFormInnerSize}, {1, 1});
  if (kind == kPlaylistEditor) PlaylistForm = e;
  else OpenEditors.push_back(e);
  e->RulerMarker = -1;
  e->LoadGridOptions();
  // Comes last because the options, size limits and registration above all have to be in place for
  // the first layout.
  e->LayoutPanels();
  return e;
}

}  // namespace

TEventEditForm* OpenEventEdit(int32_t key, int32_t kind, int32_t mode, int32_t flags) {
  // The zoom of the editor used last, before the window opening here changes it.
  const double lastZoom = LastEditorZoom;
  if (TEventEditForm* found = kind == kPlaylistEditor ? PlaylistForm : FindEventEditForm(key)) {
    // With the toggle flag, asking for a window that is already open closes it. The playlist goes
    // through Close, which hides it, while the others are detached and released; null tells the
    // caller that no window is open now.
    if (flags & oeToggle) {
      if (found == PlaylistForm) found->Close();
      else found->CloseEditor();
      return nullptr;
    }
    found->ShowAndActivate();
    return found;
  }
  if (mode == oeInPianoRoll && LastPianoRollForm) {
    // The event lane of the piano roll takes the ID once the event lane exists.
    LastPianoRollForm->ShowAndActivate();
    return LastPianoRollForm;
  }
  TEventEditForm* e = nullptr;
  bool reused = false;
  // Unless a new window is demanded, an open editor of the same kind is given the new key instead.
  // This applies to event editors and piano rolls; the playlist was already handled by the lookup
  // above.
  if (mode != oeNewWindow && kind != kPlaylistEditor && CountEditorsOfKind(kind) > 0) {
    e = EditorOfKind(kind);
    reused = true;
  } else if (mode == oeInPianoRoll) {
    // No piano roll to show it: a normal event editor opens instead.
    kind = kEventEditor;
  }
  if (!e) e = CreateEditorWindow(kind);
  EditorOpening = true;
  // The key is interpreted by kind: a piano roll takes the channel from the upper 16 bits, the
  // playlist has one fixed key, and an event editor uses the event ID as it is.
  if (kind == kPianoRoll) {
    e->SetChannel(key >> 16, true);
  } else if (kind == kPlaylistEditor) {
    e->SetNoteKey(kPlaylistKey);
  } else {
    e->SetNoteKey(key);
  }
  e->UpdateSelectorTexts();
  e->UpdatePlayMarkers();
  // The length has to be known before scrolling and zooming, because it sets the scroller's range
  // that ScrollTo and ZoomToContent work within.
  e->UpdateLength(1);
  if (EditorScrollTick >= 0) e->TimeScroller->ScrollTo(0, EditorScrollTick);
  e->ZoomToContent();
  EditorOpening = false;
  if (!reused) {
    // A new piano roll takes the zoom of the last one (of an event editor); a first window
    // of its kind starts at the second quick zoom.
    const double start = e->TimeScroller->Position();
    if (kind == kPianoRoll && lastZoom > 0)
      e->TimeScroller->SetViewRange(0, start, start + lastZoom * (e->RulerWidth() - 0.5) + 0.5);
    else
      e->QuickZoom(1);
  }
  e->ScrollUpdate(true, false);
  // A newly made playlist is returned still hidden, so the caller has to show it, as
  // TogglePlaylist does.
  if (kind != kPlaylistEditor) e->ShowAndActivate();
  return e;
}

void RefreshAllEventEditors() {
  for (TEventEditForm* e : OpenEditors) {
    e->RebindAndUpdate();
    e->RepaintPanels(true);
  }
}

void RefreshAllZoom() {
  for (TEventEditForm* e : OpenEditors) e->UpdateZoom(-1);
  if (PlaylistForm) PlaylistForm->UpdateZoom(-1);
}

void RefreshAllToolBars() {
  for (TEventEditForm* e : OpenEditors) e->LayoutToolBar();
  if (PlaylistForm) PlaylistForm->LayoutToolBar();
}

// Applies to event editors and piano rolls; the playlist keeps its own time selection. A negative
// scrollTo leaves the scroll positions alone.
void SetAllTimeSelections(int32_t start, int32_t end, int32_t scrollTo) {
  for (TEventEditForm* e : OpenEditors) {
    e->SetTimeSelection(start, end, true);
    e->ApplySelectionToNotes();
    if (scrollTo >= 0) e->TimeScroller->ScrollTo(0, scrollTo);
  }
}

void RebindAllEditors() {
  for (TEventEditForm* e : OpenEditors) {
    e->RebindAndUpdate();
    e->RepaintPanels(true);
  }
}

void CloseAllEventEditors() {
  // Runs backwards by index because CloseEditor removes the window from this very list. The
  // entries before it keep their places, whereas an iterator would become invalid.
  for (size_t i = OpenEditors.size(); i-- > 0;) OpenEditors[i]->CloseEditor();
}

void TogglePlaylist() {
  TEventEditForm* p = PlaylistForm;
  if (!p) p = OpenEventEdit(kPlaylistKey, kPlaylistEditor, oeReuse, 0);
  if (!p) return;
  // The playlist is closed only if it is already in front. Covered by another window or freshly
  // created, it is brought forward instead, so the command never hides a playlist the user cannot
  // see.
  if (p->InFront()) {
    p->Close();
  } else {
    p->ShowAndActivate();
  }
}

void RefreshEditorsFromSong() {
  auto refresh = [](TEventEditForm* e) {
    if (e->Kind < 0) return;
    e->AutoLocateChannel();
    // The lengths as the song has them: recomputing them would ask for this refresh again.
    e->BindContainers();
    e->ApplyScrollRange();
    e->UpdateZoom(-1);
    e->UpdatePlayMarkers();
    e->RepaintPanels(true);
  };
  // Works on a copy of the list, so a change to the order or content of OpenEditors during a
  // refresh does not disturb the loop.
  for (TEventEditForm* e : std::vector<TEventEditForm*>(OpenEditors)) refresh(e);
  if (PlaylistForm) refresh(PlaylistForm);
}

void ShowEditorPlayButtons(bool down, char glyph) {
  // Only mirrors the playback state. It sets the button without clicking it, so EEPlayBtnClick is
  // not asked to start or stop anything.
  auto show = [down, glyph](TEventEditForm* e) {
    if (!e->EEPlayBtn) return;
    e->EEPlayBtn->SetDown(down);
    e->EEPlayBtn->SetCaption(std::string(1, glyph));
  };
  for (TEventEditForm* e : OpenEditors) show(e);
  if (PlaylistForm) show(PlaylistForm);
}

// The loop ends because each destructor calls Detach, which removes the window from OpenEditors; a
// change that stopped this would make it delete the same form again. Clearing the hook afterwards
// keeps a later change of metrics from reaching editors that no longer exist.
void FreeEditorWindows() {
  while (!OpenEditors.empty()) delete OpenEditors.back();
  delete PlaylistForm;
  PlaylistForm = nullptr;
  ActiveEditorForm = LastPianoRollForm = nullptr;
  EditorMetricsChangedHook = nullptr;
}

// Installed as the metrics hook by CreateEditorWindow. A full resize pass is enough here, since
// the layout computes its sizes from the current metrics each time.
void EditorMetricsChanged() {
  for (TEventEditForm* e : OpenEditors) e->FormResize(nullptr);
  if (PlaylistForm) PlaylistForm->FormResize(nullptr);
  BrowserMetricsChanged();
}

}  // namespace kw
