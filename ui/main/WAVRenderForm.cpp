/*
 * Shows the export dialog, runs the render from inside it and reports how it ended through the
 * caller's choices, which the form holds by reference. ShowModal restores the stored settings,
 * computes the length line and enters the modal loop; ChoiceChanged recomputes that line from
 * CollectChoices. The Start button's handler starts the render and pumps messages itself until the
 * render thread has ended, so abort and close requests arrive while that handler is still running.
 * Whether a render runs is read from the Start button's visibility. The question object at the end
 * chooses between this dialog and the headless answer.
 */
#include "ui/main/WAVRenderForm.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <initializer_list>
#include <thread>

#include "audio/SoundProcs.h"
#include "core/HostGlobals.h"
#include "core/QuickRegIniFile.h"
#include "engine/FXTrack.h"
#include "engine/OfflineRender.h"
#include "engine/SongPlayback.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SaveToReg.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickGauge.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/Application.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "platform/WinMessages.h"
#include "ui/editors/MIDIImportForm.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

TWAVRenderForm* WAVRenderForm = nullptr;

namespace {

constexpr TColor kRenderTextColour = 0x302C28;
TWAVRenderForm* gRendering = nullptr;  // the dialog whose render runs
// Posted to itself by a dialog that starts at once: the render begins inside its modal loop.
constexpr uint32_t kAutoStartMessage = WM_USER + 0x409;

TVectorCheckBox* MakeBox(TWAVRenderForm* form, const char* name, const std::string& caption, const std::string& hint) {
  auto* b = new TVectorCheckBox(form);
  b->SetName(name);
  b->SetParent(form);
  b->SetCaption(caption);
  b->SetHint(hint);
  b->OnClick = MakeNotify<&TWAVRenderForm::ChoiceChanged>(form);
  return b;
}

// The handler is attached after the first value is set, so building a combo cannot reach
// UpdateRenderInfo while the controls it reads are still null.
TQuickCombo* MakeCombo(TWAVRenderForm* form, const char* name, const std::vector<std::string>& rows, int32_t value) {
  auto* c = new TQuickCombo(form);
  c->SetName(name);
  c->SetParent(form);
  for (const std::string& row : rows) c->Items().Add(row);
  c->SetValue(value, false);
  c->OnChange = MakeNotify<&TWAVRenderForm::ChoiceChanged>(form);
  return c;
}

TQuickBtn* MakeButton(TWAVRenderForm* form, const char* name, const std::string& caption, const std::string& hint) {
  auto* b = new TQuickBtn(form);
  b->SetName(name);
  b->SetParent(form);
  b->SetCaption(caption);
  b->SetHint(hint);
  b->SetStayDown(false);
  b->SetStyle(FS_Sober);
  b->QuickFont().SetColor(kRenderTextColour);
  b->SetOptions(b->Options() & ~tbAutoSize);
  return b;
}

TQuickLabel* MakeLabel(TWAVRenderForm* form, const char* name, const std::string& caption) {
  auto* l = new TQuickLabel(form);
  l->SetName(name);
  l->SetParent(form);
  l->SetCaption(caption);
  return l;
}

}  // namespace

// The caller's choices must outlive the form, since OkBtnClick writes the collected choices and
// the result back into them.
TWAVRenderForm::TWAVRenderForm(TComponent* owner, TRenderChoices& choices) : TKwBaseVectorForm(owner), fChoices(choices) {
  SetName("WAVRenderForm");
  ApplyStyle(1);
  SetCaption("WAV rendering");
  ModeBox = MakeCombo(this, "ModeBox", {"Full song", "Pattern"}, choices.Mode);
  ModeBox->OnChange = MakeNotify<&TWAVRenderForm::ModeBoxChange>(this);
  LMBox = MakeCombo(this, "LMBox", {"Cut remainder", "Leave remainder", "Wrap remainder"}, 1);
  LMBox->SetHint("|What to do with the tail?");
  InfoLabel = MakeLabel(this, "InfoLabel", "");
  AcidBox = MakeBox(this, "AcidBox", "Save ACIDized\xE2\x84\xA2", "|For the file to be used in Sony ACID\xE2\x84\xA2");
  SliceMarkersBox = MakeBox(this, "SliceMarkersBox", "Save slice markers", "");
  LCBox = MakeBox(this, "LCBox", "Trim PDC delay", "|Enable PDC");
  BatchBox = MakeBox(this, "BatchBox", "Split mixer tracks", "|Batch export mixer tracks into separate wave files");
  // The nine interpolation choices under their quality headings.
  IPBox = MakeCombo(this, "IPBox",
                    {"-Low quality / fastest", "2-point linear", "6-point Hermite", "-Average quality", "16-point sinc",
                     "24-point sinc", "32-point sinc", "-High quality / slowest", "64-point sinc", "128-point sinc",
                     "256-point sinc", "512-point sinc"},
                    4);
  // The interpolation does not recompute the length line; CollectChoices reads it when it is
  // needed.
  IPBox->OnChange = {};
  DitherBox = MakeBox(this, "DitherBox", "Dithering", "|Dithered 16Bit output");
  PlugHQBox = MakeBox(this, "PlugHQBox", "HQ for all plugins", "");
  Vorn7HQBox = MakeBox(this, "Vorn7HQBox", "Alias-free Vorn7", "|^^Legacy^Antialiased Vorn7 synthesizer");
  NoPolyBox = MakeBox(this, "NoPolyBox", "Disable maximum polyphony", "");
  WAVBox = MakeBox(this, "WAVBox", "WAV", "");
  MP3Box = MakeBox(this, "MP3Box", "MP3", "");
  OGGBox = MakeBox(this, "OGGBox", "OGG", "");
  MIDBox = MakeBox(this, "MIDBox", "MID", "");
  WFBox = MakeCombo(this, "WFBox", {"16Bit int", "24Bit int", "32Bit float"}, 0);
  WFBox->SetHint("WAV bit depth");
  BitrateSlider = new TVectorSlider(this);
  BitrateSlider->SetName("BitrateSlider");
  BitrateSlider->SetParent(this);
  BitrateSlider->SetMin(0);
  BitrateSlider->SetMax(15);
  // The position is set before the handler is attached, so BitrateLabel stays empty until
  // ShowModal calls BitrateSliderChange.
  BitrateSlider->SetValue(choices.BitratePosition, false);
  BitrateSlider->OnChange = MakeNotify<&TWAVRenderForm::BitrateSliderChange>(this);
  BitrateLabel = MakeLabel(this, "BitrateLabel", "");
  TQuickLabel* mp3Label = MakeLabel(this, "MP3Label", "MP3/OGG bitrate");
  RenderGauge = new TQuickGauge(this);
  RenderGauge->SetName("RenderGauge");
  RenderGauge->SetParent(this);
  OkBtn = MakeButton(this, "OkBtn", "Start", "");
  OkBtn->OnClick = MakeNotify<&TWAVRenderForm::OkBtnClick>(this);
  CancelBtn = MakeButton(this, "CancelBtn", "Abort", "");
  CancelBtn->OnClick = MakeNotify<&TWAVRenderForm::CancelBtnClick>(this);
  CancelBtn->SetVisible(false);
  BackBtn = MakeButton(this, "BackBtn", "Background rendering", "|Leaves some CPU for other applications");
  BackBtn->OnClick = MakeNotify<&TWAVRenderForm::BackBtnClick>(this);
  OnCloseQuery = MakeEvent<&TWAVRenderForm::FormCloseQuery>(this);

  // Folding panels stacked from the top, each with its controls in rows under its title, at
  // 96 dpi; the pop-up windows' scale then applies.
  const int32_t gap = 6, w = 360, row = 22, title = 20;
  int32_t top = 0, y = 0;
  TVectorPanel* panel = nullptr;
  // Opens a panel that the following place calls fill. Its height stays 0 until endPanel, and y
  // starts below the title: 20 + 6 = 26 with a caption, 6 without one.
  const auto startPanel = [&](const char* name, const char* caption) {
    panel = new TVectorPanel(this);
    panel->SetName(name);
    panel->SetCaption(caption);
    panel->SetCaptionHeight(caption[0] ? title : 0);
    panel->SetTextLeft(gap);
    panel->SetStyle(caption[0] ? TVectorPanelStyle::psSober : TVectorPanelStyle::psNoPaint);
    // Folded, the controls stay where they are, hidden below the title.
    if (caption[0]) panel->SetScrollOptions(sbCollapsible | sbCollapseNoMoveChildren);
    panel->SetAlignWithMargins(true);
    panel->Margins().SetBounds(gap, gap / 2, gap, gap / 2);
    panel->SetBounds(0, top, w + 2 * gap, 0);
    panel->SetParent(this);
    panel->SetAlign(TAlign::alTop);
    y = (caption[0] ? title : 0) + gap;
    return panel;
  };
  // Closes the panel at the height its rows reached. TypeBox has two rows: 26 + 28 + 28 = 82, and
  // the next panel starts at 88, the extra 6 being the 3 pixel margins above and below.
  const auto endPanel = [&] {
    panel->SetHeight(y);
    top += y + gap;
  };
  // Moves a control from the form into the current panel at the current row. It leaves y alone so
  // that several controls can share a row; the caller advances y once the row is complete.
  const auto place = [&](TControl* c, int32_t x, int32_t width) {
    c->SetParent(panel);
    c->SetBounds(gap + x, y, width, row);
  };
  TypeBox = startPanel("TypeBox", "Project type");
  place(ModeBox, 0, w / 2 - gap);
  place(LMBox, w / 2, w / 2);
  y += row + gap;
  place(InfoLabel, 0, w);
  y += row + gap;
  endPanel();
  FormatBox = startPanel("FormatBox", "Output format");
  place(WAVBox, 0, w / 4 - gap);
  place(MP3Box, w / 4, w / 4 - gap);
  place(OGGBox, w / 2, w / 4 - gap);
  place(MIDBox, 3 * w / 4, w / 4);
  y += row + gap;
  place(WFBox, 0, w / 2 - gap);
  place(BitrateSlider, w / 2, w / 4);
  place(BitrateLabel, 3 * w / 4 + gap, w / 4 - gap);
  y += row + gap;
  place(mp3Label, w / 2, w / 2);
  y += row + gap;
  endPanel();
  QualityBox = startPanel("QualityBox", "Quality");
  place(IPBox, 0, w / 2 - gap);
  place(DitherBox, w / 2, w / 2);
  y += row + gap;
  place(PlugHQBox, 0, w / 2 - gap);
  place(Vorn7HQBox, w / 2, w / 2);
  y += row + gap;
  place(NoPolyBox, 0, w / 2 - gap);
  y += row + gap;
  endPanel();
  MiscBox = startPanel("MiscBox", "Miscellaneous");
  place(AcidBox, 0, w / 2 - gap);
  place(SliceMarkersBox, w / 2, w / 2);
  y += row + gap;
  place(LCBox, 0, w / 2 - gap);
  place(BatchBox, w / 2, w / 2);
  y += row + gap;
  endPanel();
  // The progress and the buttons, unfolded always.
  startPanel("RenderBox", "");
  // The gauge is 10 pixels high instead of a full row, so it is positioned by hand and y advances
  // by its own height.
  RenderGauge->SetParent(panel);
  RenderGauge->SetBounds(gap, y, w, 10);
  y += 10 + gap;
  place(BackBtn, 0, w / 2 - gap);
  place(CancelBtn, w / 2, w / 4 - gap);
  place(OkBtn, 3 * w / 4, w / 4);
  y += row + gap;
  endPanel();
  // The panel for while it renders has nothing in it here.
  AdBox = startPanel("AdBox", "While it's rendering");
  y += row;
  endPanel();
  // A panel is w + 2 * gap wide and has a gap as margin on each side: 360 + 12 + 12 = 384.
  SetClientWidth(w + 4 * gap);
  SetClientHeight(top);
  // Armed mixer tracks each record to their own WAV file: the output formats, the bitrate and
  // the file extras do not apply to them (the latency trim does).
  if (choices.ArmedTracks) {
    // These controls are only hidden; they still exist, and CollectChoices goes on reading their
    // values.
    for (TControl* c : std::initializer_list<TControl*>{WAVBox, MP3Box, OGGBox, MIDBox, mp3Label, BitrateLabel,
                                                        BitrateSlider, AcidBox, SliceMarkersBox, BatchBox})
      c->SetVisible(false);
    FormatBox->SetTextLeft(QualityBox->TextLeft());
  }
  ApplyPopupDispMetrics(this);
  Position = TPosition::poMainFormCenter;

  // The target's format is the only one pressed.
  WAVBox->SetChecked(choices.WAV);
  MP3Box->SetChecked(choices.MP3);
  OGGBox->SetChecked(choices.Ogg);
  MIDBox->SetChecked(choices.MIDI);
}

// The progress callback reaches the dialog through gRendering, so the pointer must not outlast the
// form.
TWAVRenderForm::~TWAVRenderForm() {
  if (gRendering == this) gRendering = nullptr;
}

// ModeBox and the four format boxes are left out on purpose: they come from the caller's choices,
// and a stored value would replace the target just chosen. A control added here is both restored
// before the dialog shows and saved after it closes.
std::vector<TControl*> TWAVRenderForm::SavedControls() const {
  return {TypeBox,   FormatBox, QualityBox, MiscBox, AdBox,    LMBox,   IPBox,           WFBox, BitrateSlider,
          DitherBox, NoPolyBox, Vorn7HQBox, PlugHQBox, BatchBox, AcidBox, SliceMarkersBox, LCBox};
}

void TWAVRenderForm::AlignControls(TControl* control, TRect& rect) {
  TKwBaseVectorForm::AlignControls(control, rect);
  // The dialog ends under its last panel, so a folded panel shortens it.
  int32_t bottom = 0;
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (TControl* c = Controls(i); c->Visible() && c->Align() == TAlign::alTop)
      bottom = std::max(bottom, c->Top() + c->Height() + c->Margins().Bottom());
  // Without a visible top-aligned panel the height is left as it is, and an unchanged height is
  // not set again, so an alignment caused by the resize comes to rest.
  if (bottom > 0 && bottom != ClientHeight()) SetClientHeight(bottom);
}

// Exports of armed tracks get a section of their own, "General\WAVRenderForm (mixer)", so the two
// kinds of export do not overwrite each other's settings.
std::string TWAVRenderForm::SettingsSection() const {
  return std::string("General\\") + Name() + (fChoices.ArmedTracks ? " (mixer)" : "");
}

void TWAVRenderForm::Dispatch(TMessage& message) {
  // OkBtnClick returns only when the render has ended, so this message stays in dispatch for the
  // whole render and later messages are handled by the inner loop.
  if (message.Msg == kAutoStartMessage) {
    OkBtnClick(this);
    return;
  }
  // Closed while it renders (the close button, the desktop): the render is aborted instead, and
  // the dialog closes once it has ended.
  if (message.Msg == WM_CLOSE && Rendering()) {
    CancelBtnClick(this);
    return;
  }
  TKwBaseVectorForm::Dispatch(message);
}

// The Start button's visibility is the state itself. Hiding that button for another reason would
// block UpdateRenderInfo and make the dialog refuse to close.
bool TWAVRenderForm::Rendering() const { return !OkBtn->Visible(); }

TRenderChoices TWAVRenderForm::CollectChoices() const {
  // Starting from a copy keeps the fields that have no control here, such as ArmedTracks,
  // AutoStart and Background.
  TRenderChoices c = fChoices;
  c.Mode = ModeBox->Value();
  c.TailMode = LMBox->Value();
  c.Interpolation = IPBox->Value();
  c.WAV = WAVBox->Checked();
  c.MP3 = MP3Box->Checked();
  c.Ogg = OGGBox->Checked();
  c.MIDI = MIDBox->Checked();
  // With no format pressed the export falls back to WAV; the box itself stays unchecked.
  if (!c.MP3 && !c.Ogg && !c.MIDI) c.WAV = true;
  c.WAVFormat = WFBox->Value();
  c.BitratePosition = BitrateSlider->Value();
  c.Dither = DitherBox->Checked();
  c.PluginsHQ = PlugHQBox->Checked();
  c.AliasFreeVorn7 = Vorn7HQBox->Checked();
  c.NoMaxPolyphony = NoPolyBox->Checked();
  c.Acidized = AcidBox->Checked();
  c.SliceMarkers = SliceMarkersBox->Checked();
  c.TrimPDC = LCBox->Checked();
  c.SplitTracks = BatchBox->Checked();
  return c;
}

void TWAVRenderForm::UpdateRenderInfo(bool reset) {
  // A running render owns the gauge and the caption, and an update here would set the gauge back
  // to 0.
  if (Rendering()) return;
  // The render starts from rest.
  if (reset) SetTransportState(0, 1);
  const int32_t range = PlaylistLengthTicks();
  int32_t armed = 0;
  if (fChoices.ArmedTracks)
    for (int32_t t = 0; t < kMixerTrackCount; ++t) armed += FXTracks[t].Armed ? 1 : 0;
  Info = ComputeRenderInfo(CollectChoices(), range, armed);
  SetCaption(Info.Caption);
  InfoLabel->SetCaption(Info.Length);
  WFBox->SetEnabled(Info.WAVDepthEnabled);
  BitrateSlider->SetEnabled(Info.BitrateEnabled);
  BitrateLabel->SetEnabled(Info.BitrateEnabled);
  DitherBox->SetEnabled(Info.DitherEnabled);
  // The song item names what a song render covers: the playlist's time selection when there is one.
  int32_t selStart = -1, selEnd = -1;
  GetPlaylistTimeSelection(selStart, selEnd);
  // The starting values of -1 count as no selection, and so does an empty one: 0 to 384 shows
  // "Song selection", 384 to 384 shows "Full song".
  ModeBox->Items().Put(0, selStart >= 0 && selEnd > selStart ? "Song selection" : "Full song");
  // An empty playlist still gives the gauge a maximum of 1.
  RenderGauge->SetMax(std::max(range, 1));
  RenderGauge->SetMaxText(std::to_string(Info.Bars));
  RenderGauge->SetValue(0);
}

void TWAVRenderForm::ChoiceChanged(TObject*) { UpdateRenderInfo(false); }

// The combo and the play mode number the two modes the opposite way: row 0, "Full song", sets mode
// 1, and row 1, "Pattern", sets mode 0.
void TWAVRenderForm::ModeBoxChange(TObject*) {
  // The main window's song or pattern mode follows, so the length is the one rendered.
  if (!Rendering()) SetPlayMode(ModeBox->Value() == 0 ? 1 : 0, 0);
  UpdateRenderInfo(false);
}

void TWAVRenderForm::BitrateSliderChange(TObject*) {
  BitrateLabel->SetCaption(BitrateText(BitrateSlider->Value()));
  UpdateRenderInfo(false);
}

void TWAVRenderForm::ShowRenderProgress() {
  int32_t done = 0, total = 1;
  RenderProgress(done, total);
  const int32_t bar = std::max(TicksPerBar, 1);
  // Bars count from 1, and the position is held below the total so the end does not show one bar
  // too many. With 384 ticks per bar and a total of 1536, a finished render gives 1535 / 384 + 1 =
  // 4, not 5.
  const std::string current = std::to_string(std::min(done, std::max(total - 1, 0)) / bar + 1);
  RenderGauge->SetValueAndText(done, current);
  if (MainForm) {
    const std::string caption = "Rendering: " + current + "/" + RenderGauge->MaxText();
    // OkBtnClick's loop calls this every few milliseconds, so the main window's caption is set
    // only when its text changes.
    if (MainForm->Text() != caption) MainForm->SetCaption(caption);
  }
}

void TWAVRenderForm::OkBtnClick(TObject*) {
  if (Rendering()) return;
  fChoices = CollectChoices();
  OkBtn->SetVisible(false);
  CancelBtn->SetVisible(true);
  gRendering = this;
  // The callback captures nothing and looks the dialog up through gRendering, which is therefore
  // set first and cleared only after the callback is removed.
  SetRenderStatusPresenter([] {
    if (gRendering) gRendering->ShowRenderProgress();
  });
  bool done = false;
  if (StartRender(fChoices)) {
    // Messages are pumped here so that the abort button and WM_CLOSE work during the render. An
    // abort does not leave the loop; it goes on until the render thread stops, and only then is
    // FinishRender called.
    while (RenderThreadRunning()) {
      ShowRenderProgress();
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = FinishRender();
  }
  SetRenderStatusPresenter(nullptr);
  gRendering = nullptr;
  RenderResult = done ? 1 : 0;
  fChoices.Rendered = RenderResult;
  if (MainForm) MainForm->UpdateCaption();
  // Rendering() has to be false again before the modal result is set, because FormCloseQuery
  // refuses to close while it is true.
  OkBtn->SetVisible(true);
  CancelBtn->SetVisible(false);
  // The dialog closes with mrOk after a failed render too; RenderResult and fChoices.Rendered tell
  // the outcomes apart.
  ModalResult = mrOk;
}

void TWAVRenderForm::CancelBtnClick(TObject*) {
  // The render ends after its current block (the render thread then marks its state done);
  // what was written is finished normally.
  AbortRender(false);
}

void TWAVRenderForm::BackBtnClick(TObject* sender) {
  RenderInBackground = true;
  // Set before OkBtnClick, whose CollectChoices copies fChoices and so carries the flag into
  // StartRender. During a render the button sets only the two flags and starts nothing.
  fChoices.Background = true;
  if (!Rendering()) OkBtnClick(sender);
}

void TWAVRenderForm::FormCloseQuery(TObject*, bool& canClose) {
  // Closing while it renders aborts the render; the dialog closes once it ended.
  if (!Rendering()) return;
  canClose = false;
  CancelBtnClick(this);
}

TModalResult TWAVRenderForm::ShowModal() {
  CreateSettingsStore();
  // The stored values replace the constructor's defaults, so this has to come before the label and
  // the length line are computed from the controls.
  if (SettingsStore) LoadOrSaveControl(SavedControls(), int32_t(SavedControls().size()) - 1, SettingsStore, false,
                                       SettingsSection());
  // The target's format stays the one pressed, whatever was stored.
  BitrateSliderChange(this);
  UpdateRenderInfo(true);
  // The message waits in the queue until the modal loop runs, so an automatic start renders with
  // the dialog already open.
  if (fChoices.AutoStart) PostMessage(Handle(), kAutoStartMessage, 0, 0);
  WAVRenderForm = this;
  const TModalResult result = TKwBaseVectorForm::ShowModal();
  WAVRenderForm = nullptr;
  try {
    if (SettingsStore)
      LoadOrSaveControl(SavedControls(), int32_t(SavedControls().size()) - 1, SettingsStore, true, SettingsSection());
  } catch (const std::exception&) {
    // A store that cannot be written keeps the previous choices.
  }
  return result;
}

namespace {
bool gDialogWindow = false;
}  // namespace

bool TMainWindowQuestions::ExportDialog(TRenderChoices& choices, bool autoStart) {
  // A test's script answers as the headless question does.
  const TExportDialogScript script = SetExportDialogScript(nullptr);
  SetExportDialogScript(script);
  // Without the dialog window (no display) the command line's renders stay on the console,
  // with their progress lines and an interrupt that removes the unfinished file.
  if (!MainForm || script || !gDialogWindow) return TUserQuestions::ExportDialog(choices, autoStart);
  choices.AutoStart = autoStart;
  TWAVRenderForm form(nullptr, choices);
  form.ShowModal();
  // A failed render leaves 0 and still returns true; only a dialog closed before any render, with
  // -1, returns false.
  return form.RenderResult >= 0;
}

void UseExportDialogWindow(bool on) { gDialogWindow = on; }

bool TMainWindowQuestions::MIDIImportDialog(TMIDIImportChoices& choices) {
  const TMIDIImportDialogScript script = SetMIDIImportDialogScript(nullptr);
  SetMIDIImportDialogScript(script);
  if (!MainForm || script) return TUserQuestions::MIDIImportDialog(choices);
  TMIDIImportForm form(nullptr, choices);
  if (form.ShowModal() != mrOk) return false;
  // The caller's choices take the collected values only after mrOk. Unlike the export dialog, this
  // one does not depend on gDialogWindow.
  choices = form.Collect();
  return true;
}

TMainWindowQuestions& MainWindowQuestions() {
  static TMainWindowQuestions questions;
  return questions;
}

}  // namespace kw
