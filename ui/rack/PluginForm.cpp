/*
 * Runs the window of one plugin holder, a channel or an effect slot: it hosts the plugin's own
 * editor in a native panel on a sheet and shows the settings pages on the others. CreatePluginForm
 * finds or makes the window, SetHolder registers it, and RestoreState brings back the place and
 * flags that SaveState left in the holder. Sizes flow both ways: UpdateSizeLimits fits the window
 * to the editor, and PlaceEditor fits the editor to a resized window. LayoutState must be 0 for a
 * resize to be acted on. Closing saves the state, then Release cuts the tie to the holder, after
 * which the handlers find no Holder.
 */
#include "ui/rack/PluginForm.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/AllTools.h"
#include "core/GUIUpdate.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/DSPPlugin.h"
#include "engine/FXTrack.h"
#include "engine/GlobalTransport.h"
#include "engine/NativePluginApi.h"
#include "engine/HolderPresets.h"
#include "engine/MixerSelection.h"
#include "engine/PluginRack.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/WinTools.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/CommonDialog.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickSheetSelector.h"
#include "gui/controls/VSTPanelControl.h"
#include "gui/controls/VectorSheet.h"
#include "platform/NativeWindowSize.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "ui/main/OnlinePanel.h"
#include "gui/base/DroppedFiles.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowDocking.h"
#include "ui/mixer/FXForm.h"
#include "ui/settings/SettingsForm.h"
#include "ui/rack/RackLayout.h"

namespace kw {

namespace {

// The live windows by holder (GUI thread only).
std::map<const TDSPPlugin*, TPluginForm*>& Windows() {
  // Holds one entry a holder. SetHolder adds it, and SetHolder, Release and the destructor remove
  // it, so a lookup does not return a window that has let go of its holder.
  static std::map<const TDSPPlugin*, TPluginForm*> windows;
  return windows;
}

struct TSheetInfo {
  const char* Name;
  const char* Hint;
  int32_t HelpContext;
};
// The order is that of the sheet indices: the constructor names Sheets[i] from row i, and
// SheetSelectChange reads the help context by the same index.
constexpr TSheetInfo kSheets[psSheetCount] = {
    {"PluginSheet", "|Plugin editor", 1000},       {"VSTSheet", "|VST wrapper settings", 40},
    {"Vorn7Sheet", "|Vorn7 settings", 41},         {"SmpSheet", "|Sample settings", 42},
    {"InsSheet", "|Envelope / instrument settings", 43}, {"FuncSheet", "|Miscellaneous functions", 44},
};

// The text height of the pages' labels and check boxes, in units at the window's scale.
constexpr int32_t kChannelTextHeight = 11;

// A length given in units at the window's scale.
int32_t Scaled(const TControl* c, int32_t n) {
  const TDispMetrics* dm = GetControlDispMetrics(c);
  const float s = dm ? dm->Scale : 1.f;
  // Taking off a half before rounding makes a positive length round down: 45 units at scale 1.25
  // are 56.25 and give 56, and 9 units at 1.5 are 13.5 and give 13. Whole results stay as they
  // are.
  return int32_t(std::lround(n * s - 0.5));
}

// Red is the low byte. The weights add up to 65536, so white gives 255 * 65536, which still fits
// 32 bits; the result only serves to compare two colours.
uint32_t Luminance(uint32_t colour) {
  return (colour & 0xFF) * 19595 + ((colour >> 8) & 0xFF) * 38470 + ((colour >> 16) & 0xFF) * 7471;
}

}  // namespace

int32_t PluginFormScaled(const TControl* c, int32_t n) { return Scaled(c, n); }

void PlaceScaled(const TControl* form, TControl* c, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The pages are laid out at the window's scale rather than scaled after: a label or check box
  // that keeps the toolkit's default face takes its text height at that scale too, so that its
  // caption fits the rows the pages give it at every density.
  if (c->ParentFont() && (dynamic_cast<TQuickLabel*>(c) || dynamic_cast<TVectorCheckBox*>(c)))
    static_cast<TQuickGraphicControl*>(c)->QuickFont().SetHeight(float(std::max(Scaled(form, kChannelTextHeight), 1)));
  c->SetBounds(Scaled(form, x), Scaled(form, y), Scaled(form, width), Scaled(form, height));
}

// The dialog style goes first so that the toggle state and the small font set after it hold.
void StyleChannelButton(TControl* form, TQuickBtn* btn, bool toggle) {
  StyleDialogButton(btn);
  btn->SetStayDown(toggle);
  btn->QuickFont().SetName("P_Small");
  btn->QuickFont().SetHeight(float(std::max(Scaled(form, 9), 1)));
}

// The label belongs to the form, which frees it, while parent is the page it is shown on. Its size
// is scaled by the form because the label has no parent of its own until the last step.
TQuickLabel* MakeKnobCaption(TControl* form, TWinControl* parent, const std::string& text, int32_t x, int32_t y,
                             int32_t width, int32_t height) {
  auto* l = new TQuickLabel(form);
  l->QuickFont().SetName("P_Small");
  l->QuickFont().SetHeight(float(std::max(Scaled(form, 9), 1)));
  l->SetCaption(text);
  l->SetAlignment(TAlignment::taCenter);
  PlaceScaled(form, l, x, y, width, height);
  l->SetParent(parent);
  return l;
}

// Hidden windows can be passed over because FormShow refreshes, and so synchronizes, their
// controls before they are seen.
void SyncPluginFormControls() {
  // Values the dispatch set from automation, controllers and undo since the last tick.
  for (auto& [holder, form] : Windows())
    if (form->Visible()) form->SyncBoundControls();
}

// Also the test of whether a window is still alive after something that ran the message loop, as
// in CaptionMouseDown: it compares pointers and touches no window.
TPluginForm* PluginFormOf(const TDSPPlugin* holder) {
  auto it = Windows().find(holder);
  return it == Windows().end() ? nullptr : it->second;
}

TPluginForm::TPluginForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  SetName("PluginForm");
  // Scaled reads the metrics of the window, so they are applied before the first control below is
  // sized.
  ApplyMainDispMetrics(this);
  KeyPreview = true;
  // The window opens where its channel keeps it and takes its sheet's size only after showing;
  // the main window keeps it in view of the work area (WM_KEEPCHILDINVIEW).
  FitOnShow = false;
  // Frame style 2 until an editor that can be sized asks for 4.
  ApplyStyle(2);
  MenuBtn->SetHint("|Plugin options");
  MenuBtn->SetVisible(true);
  MenuBtn->OnClick = MakeNotify<&TPluginForm::MenuBtnClick>(this);
  SettingsBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alLeft, "SettingsBtn", "|^dDetailed settings", "d",
                                  TSysCommand::scNone, kCaptionBtnBlue, true);
  SettingsBtn->Margins().SetLeft(-2);
  SettingsBtn->OnClick = MakeNotify<&TPluginForm::SettingsBtnClick>(this);
  NextPresetBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "NextPresetBtn", "|^dNext preset", ">",
                                    TSysCommand::scNone, kCaptionBtnBlue, false);
  // The tag is the step that PresetBtnClick posts: 1 for the next preset, -1 for the previous one.
  NextPresetBtn->Tag = 1;
  PrevPresetBtn = MakeCaptionSysBtn(this, NewCaption, TAlign::alRight, "PrevPresetBtn", "|^dPrevious preset", "<",
                                    TSysCommand::scNone, kCaptionBtnBlue, false);
  PrevPresetBtn->Tag = -1;
  NextPresetBtn->OnClick = MakeNotify<&TPluginForm::PresetBtnClick>(this);
  PrevPresetBtn->OnClick = MakeNotify<&TPluginForm::PresetBtnClick>(this);
  PrevPresetBtn->OnMouseUp = MakeEvent<&TPluginForm::PrevPresetBtnMouseUp>(this);
  CaptionizeBtn->SetVisible(true);
  NewCaption->OnDblClick = MakeNotify<&TPluginForm::CaptionDblClick>(this);
  NewCaption->OnMouseDown = MakeEvent<&TPluginForm::CaptionMouseDown>(this);

  TopPanel = new TQuickContainer(this);
  TopPanel->SetName("TopPanel");
  TopPanel->Tag = 1;
  TopPanel->SetAlign(TAlign::alTop);
  TopPanel->SetHeight(Scaled(this, 45));
  TopPanel->SetColor(Color());
  TopPanel->SetParent(this);
  SheetSelect = new TQuickSheetSelector(this);
  SheetSelect->SetName("SheetSelect");
  SheetSelect->SetAlign(TAlign::alRight);
  // Six sheets at 22 units each; the count is written out here, so it does not follow
  // psSheetCount.
  SheetSelect->SetWidth(Scaled(this, 6 * 22));
  SheetSelect->SetParent(TopPanel);
  SheetSelect->LockArrange();
  for (int32_t i = 0; i < psSheetCount; ++i) {
    auto* sheet = new TVectorSheet(this);
    sheet->SetName(kSheets[i].Name);
    sheet->BtnHint = kSheets[i].Hint;
    sheet->HelpContext = kSheets[i].HelpContext;
    sheet->SetAlign(TAlign::alClient);
    sheet->SetColor(i == psPlugin ? kPluginSheetColour : Color());
    sheet->SetParent(this);
    sheet->SetSheetIndex(i);
    sheet->SetSelector(SheetSelect);
    Sheets[i] = sheet;
  }
  SheetSelect->UnlockArrange();
  // Hooked up only after the sheets have joined the selector, so building them does not run
  // SheetSelectChange on a window that has no holder yet.
  SheetSelect->OnChange = MakeNotify<&TPluginForm::SheetSelectChange>(this);
  CreateTopPanelControls();
  CreateSamplePage();
  CreateEnvelopePage();
  CreateMiscPage();
  // The handlers come last, once the sheets and pages they reach exist.
  OnResize = MakeNotify<&TPluginForm::FormResize>(this);
  OnKeyDown = MakeEvent<&TPluginForm::FormKeyDown>(this);
  OnActivate = MakeNotify<&TPluginForm::FormActivate>(this);
  OnDeactivate = MakeNotify<&TPluginForm::FormDeactivate>(this);
  OnClose = MakeEvent<&TPluginForm::FormClose>(this);
  PluginSheet()->OnResize = MakeNotify<&TPluginForm::PluginSheetResize>(this);
}

TPluginForm::~TPluginForm() {
  // The sheets and the selector go with the components, after this part of the window.
  SheetSelect->OnChange = TNotifyEvent();
  PluginSheet()->OnResize = TNotifyEvent();
  OnResize = TNotifyEvent();
  OnActivate = TNotifyEvent();
  OnDeactivate = TNotifyEvent();
  OnKeyDown = TKeyEvent();
  fEditorPanel.reset();
  // A window that closed in the normal way went through Release and has no holder here; this block
  // serves one destroyed while still in use, for example with its owner.
  if (Holder) {
    Holder->SetEditorParent(0);
    // The channel's pointer is cleared only when it still points to the values of this window, so
    // another editor registered meanwhile is left alone.
    if (TPublicChannel* c = Channel(); c && c->Editor == &Values) c->Editor = nullptr;
    Windows().erase(Holder);
  }
  if (ActivePluginHolder == Holder) ActivePluginHolder = nullptr;
}

// Unties the window from its holder without destroying it. Holder is cleared last because the
// steps before need it, and a second call does nothing.
void TPluginForm::Release() {
  if (!Holder) return;
  // The plugin gives up its parent window before the panel that holds it is destroyed below.
  Holder->SetEditorParent(0);
  if (TPublicChannel* c = Channel(); c && c->Editor == &Values) c->Editor = nullptr;
  Values.Visible = false;
  fEditorPanel.reset();
  // Forgetting the sheet makes the next AttachEditor build a new panel instead of relying on the
  // one just freed.
  fEditorSheet = nullptr;
  if (ActivePluginHolder == Holder) ActivePluginHolder = nullptr;
  Windows().erase(Holder);
  Holder = nullptr;
}

int32_t TPluginForm::VisibleSheet() const {
  for (int32_t i = 0; i < psSheetCount; ++i)
    if (Sheets[i] && Sheets[i]->Visible()) return i;
  return -1;
}

// The change handler is called even when the tab is already the right one, so the editor is
// attached and the limits are set in either case. The null sender keeps the focus where it is.
void TPluginForm::SelectSheet(int32_t index) {
  if (index >= 0 && index < psSheetCount && SheetSelect->GetTabIndex() != index) SheetSelect->SetTabIndex(index);
  SheetSelectChange(nullptr);
}

// UpdateSizeLimits gives 8192 as the maximum of a window without a limit, so both sides must
// exceed 8191.
bool TPluginForm::Maximizable() const { return MinMax().Right > 8191 && MinMax().Bottom > 8191; }

void TPluginForm::SetHolder(TDSPPlugin* holder) {
  // A window that changes its holder must leave the old entry, or PluginFormOf would go on
  // returning it for a holder it no longer shows.
  if (Holder && Holder != holder) Windows().erase(Holder);
  Holder = holder;
  if (!holder) return;
  Windows()[holder] = this;
  MenuBtn->Tag = reinterpret_cast<intptr_t>(holder);  // the plugin menu's holder
  uint32_t colour = 0;
  // Only native plugins are asked for their colour. An answer of 0 counts as none, so pure black
  // falls back to the default.
  if (holder->Plugin && holder->PluginKind == pkNative) colour = uint32_t(holder->Plugin->Dispatch(33, 0, 0));
  if (colour == 0) colour = kPluginSheetColour;
  PluginSheet()->SetColor(colour);
  // A dark editor sheet goes in front of its siblings, a light one behind.
  if (Luminance(colour) < Luminance(TopPanel->Color())) PluginSheet()->BringToFront();
  else PluginSheet()->SendToBack();
  TopPanel->SetHeight(Scaled(this, holder->IsEffect() ? 34 : 45));
  QueryEditorSizeLimits();
}

void TPluginForm::RefreshControls() {
  if (!Holder) return;
  // Showing what the holder holds changes nothing of the project.
  const int32_t modified = ProjectModifiedState();
  SetCaption(Holder->GetCaption(0));
  const THolderTraits traits = TraitsOf(Holder);
  const uint32_t enabled = EnabledSheets(traits);
  // The tab is read before the sheets are switched on and off, and replaced only if the new traits
  // no longer allow it, so a refresh normally leaves the user on the same page.
  const int32_t active = SheetSelect->GetTabIndex();
  SheetSelect->LockArrange();
  for (int32_t i = 0; i < psSheetCount; ++i) Sheets[i]->SetEnabled((enabled >> i) & 1);
  SheetSelect->UnlockArrange();
  if (active < 0 || !((enabled >> active) & 1)) SelectSheet(DefaultSheet(traits));
  SettingsRefreshing = true;
  RefreshTopPanel();
  RefreshSamplePage();
  RefreshEnvelopePage();
  RefreshMiscPage();
  SyncBoundControls();
  SettingsRefreshing = false;
  // Filling the controls can run setters that mark the project as changed. The earlier state is
  // put back, and the display is updated only when it really moved.
  if (ProjectModifiedState() != modified) {
    SetProjectModifiedState(modified);
    RequestGUIUpdate(TRefresh::ProjectModified);
  }
  UpdateWorkTime();
}

// LayoutState has two bits: bit 0 is set while layout is disabled, bit 1 while the window is
// hidden (FormHide sets it, FormShow clears it). Bit 0 is a flag and not a count, so the first
// enable ends any number of disables.
void TPluginForm::SetLayoutEnabled(bool enabled) { LayoutState = enabled ? (LayoutState & ~1) : (LayoutState | 1); }

// A sender means the selector made the change, and the window then takes the focus; SelectSheet
// passes null for changes made by code.
void TPluginForm::SheetSelectChange(TObject* sender) {
  AttachEditor();
  UpdateSizeLimits();
  if (sender && Visible() && CanFocus()) SetFocus();
  const int32_t sheet = VisibleSheet();
  if (sheet >= 0) HelpContext = kSheets[sheet].HelpContext;
}

// Brings the place of the editor in line with the state of the window, and may be called at any
// time. The editor is parented while the window is shown, unfolded and on one of the two sheets
// that can hold it, and taken out of its parent otherwise.
void TPluginForm::AttachEditor() {
  if (!Holder || !Holder->Plugin) return;
  const int32_t visible = VisibleSheet();
  TVectorSheet* sheet = visible == psPlugin || visible == psVST ? Sheets[visible] : nullptr;
  if (ShownFlag && !Captionized() && sheet && sheet->HandleAllocated()) {
    // Kept to tell below whether the plugin made a new editor window, which may have other size
    // limits.
    const intptr_t previous = Holder->Plugin->EditorWindow();
    // A native plugin hears which of its two pages is wanted, 1 for the wrapper settings, before
    // it gets its parent.
    if (Holder->PluginKind == pkNative) Holder->Plugin->Dispatch(29, 0, visible == psVST ? 1 : 0);
    if (fEditorSheet != sheet) {
      // The panel is a child of one sheet's native window, so moving to the other sheet needs a
      // new panel. The editor leaves the old one first.
      Holder->SetEditorParent(0);
      fEditorPanel = TVSTPanelControlFactory().CreatePanel(static_cast<intptr_t>(sheet->Handle()));
      fEditorSheet = fEditorPanel ? sheet : nullptr;
    }
    // Without a native window (no display backend) there is nothing the plugin could draw in.
    if (!fEditorPanel) return;
    const TRect r = GetEditorRect();
    fEditorPanel->SetBounds(r.Left, r.Top, std::max(1, r.Width()), std::max(1, r.Height()));
    fEditorPanel->Show();
    Holder->SetEditorParent(fEditorPanel->Window());
    const intptr_t editor = Holder->Plugin->EditorWindow();
    // Asking only for a new window also ends the recursion: UpdateSizeLimits leads back here
    // through FormResize, and by then the editor equals the previous one.
    if (editor && editor != previous) {
      QueryEditorSizeLimits();
      UpdateSizeLimits();
    }
  } else if (Holder->EditorParent) {
    // The panel is hidden but kept, so coming back to the same sheet uses it again.
    Holder->SetEditorParent(0);
    if (fEditorPanel) fEditorPanel->Hide();
  }
}

void TPluginForm::QueryEditorSizeLimits() {
  // The limits are reset first, so that after an early return those of a former editor are not
  // applied.
  EditorLimits = TEditorLimits();
  if (!Holder || !Holder->Plugin) return;
  const intptr_t editor = Holder->Plugin->EditorWindow();
  if (!editor) return;
  int32_t width = 0, height = 0;
  if (!GetNativeWindowSize(editor, width, height)) {
    DebugMessage("Invalid editor window handle!", true);
    return;
  }
  // The actual size is taken only when the holder has none, so a size the user chose earlier
  // survives reopening.
  if (Holder->EditorWidth == 0 || Holder->EditorHeight == 0) {
    Holder->EditorWidth = width;
    Holder->EditorHeight = height;
  }
  // The limits start as the current size, and the plugin may overwrite them. One that leaves them
  // alone, say at 400 x 300, has equal minimum and maximum and gets frame style 2, the one for a
  // fixed size.
  int32_t limits[4] = {width, height, width, height};
  int32_t steps[2] = {1, 1};
  Holder->Plugin->Dispatch(5, reinterpret_cast<intptr_t>(limits), reinterpret_cast<intptr_t>(steps));
  EditorLimits = {limits[0], limits[1], limits[2], limits[3], std::max(1, steps[0]), std::max(1, steps[1])};
  ApplyStyle(EditorLimits.MinWidth == EditorLimits.MaxWidth && EditorLimits.MinHeight == EditorLimits.MaxHeight ? 2 : 4);
}

void TPluginForm::UpdateSizeLimits() {
  if (!Holder) return;
  int32_t left = 0, top = 0, innerWidth = 0, innerHeight = 0;
  GetInnerBounds(left, top, innerWidth, innerHeight);
  TVectorSheet* sheet = PluginSheet();
  // What the window needs around its sheets.
  const int32_t overheadWidth = std::max(0, innerWidth - sheet->Width());
  // This is what is left of the inner area beside the sheet: an inner height of 500 with a sheet
  // of 440 leaves 60, which is added to every sheet height below.
  const int32_t overheadHeight = std::max(0, innerHeight - sheet->Height());
  // The channel pages have one size of their own.
  const int32_t pageWidth = Scaled(this, 560), pageHeight = overheadHeight + Scaled(this, 372);
  TEditorLimits limits{pageWidth, pageHeight, pageWidth, pageHeight, 1, 1};
  const bool editorOpen = VisibleSheet() == psPlugin && Holder->Plugin && Holder->EditorParent && EditorLimits.MaxWidth > 0;
  if (editorOpen) {
    // The top panel must keep room for its tabs, and for a channel 216 more units. A hidden panel
    // asks for nothing.
    const int32_t need = TopPanel->Visible() ? SheetSelect->Width() + (Holder->IsEffect() ? 0 : Scaled(this, 216)) : 0;
    limits = EditorWindowLimits(EditorLimits, overheadWidth, overheadHeight, need, Scaled(this, 59));
  } else if (Holder->Plugin && VisibleSheet() == psPlugin) {
    // A plugin sheet without a known editor size may be sized freely; the 8192 also makes the
    // window count as maximizable.
    limits = {Scaled(this, 180), overheadHeight, 8192, 8192, 1, 1};
  }
  // Setting limits and bounds resizes the window several times. With layout off those steps are
  // ignored, and the one FormResize at the end does the work.
  SetLayoutEnabled(false);
  if (!Captionized()) {
    SetSizeLimits({limits.MinWidth, limits.MinHeight, limits.MaxWidth, limits.MaxHeight},
                  {limits.WidthStep, limits.HeightStep});
    // The same bound as in Maximizable, but by the width alone.
    MaxBtn->SetVisible(limits.MaxWidth > 8191);
  }
  CaptionSize = {Scaled(this, 200), NewCaption->Height() + 2 * NewCaption->Margins().Top()};
  // A window folded to its caption bar stays folded (as a project brings it back); its size
  // comes back when it unfolds.
  const bool folded = Captionized();
  if (editorOpen && !folded) {
    SetInnerBounds(kKeepPosition, kKeepPosition, SnapWidth(overheadWidth + Holder->EditorWidth),
                   SnapHeight(overheadHeight + Holder->EditorHeight));
  } else if (!Maximizable() && !folded) {
    // The size stays what it was but is set again, so that it is brought within the limits just
    // given.
    SetInnerBounds(kKeepPosition, kKeepPosition, SnapWidth(innerWidth), SnapHeight(innerHeight));
  }
  SetLayoutEnabled(true);
  FormResize(nullptr);
  if (LayoutState == 0) PlaceEditor();
}

// The place of the editor before its limits count: its stored size at the top of the sheet,
// centred across. An editor 600 wide on a sheet of 800 starts at 100, and one wider than the sheet
// starts at 0. Without a stored size it gets the whole sheet.
TRect TPluginForm::GetEditorRect() const {
  if (!Holder || !Holder->Plugin) return {};
  TRect r{0, 0, PluginSheet()->ClientWidth(), PluginSheet()->ClientHeight()};
  if (Holder->EditorWidth > 0 && Holder->EditorHeight > 0) {
    const int32_t left = std::max(0, r.Right - Holder->EditorWidth) / 2;
    r = {left, 0, left + Holder->EditorWidth, Holder->EditorHeight};
  }
  return r;
}

// The way from window to editor: the size is taken from the sheet, snapped to the limits and steps
// of the editor, and given to the panel.
void TPluginForm::PlaceEditor() {
  if (Captionized() || !Holder || !Holder->Plugin || !Holder->EditorParent || !fEditorPanel) return;
  if (!Holder->Plugin->EditorWindow()) return;
  const int32_t right = fEditorSheet->ClientWidth(), bottom = fEditorSheet->ClientHeight();
  TRect r{0, 0, right, bottom};
  // Only the plugin sheet follows the editor limits; on the wrapper settings sheet the panel fills
  // the sheet.
  if (fEditorSheet == PluginSheet() && EditorLimits.MaxWidth > 0) {
    const TEditorLimits& e = EditorLimits;
    const int32_t width = SnapEditorSize(right, e.MinWidth, e.MaxWidth, e.WidthStep);
    const int32_t height = SnapEditorSize(bottom, e.MinHeight, e.MaxHeight, e.HeightStep);
    const int32_t left = std::max(0, right - width) / 2;
    r = {left, 0, left + width, height};
    // The size of a maximized window is not stored, so the holder keeps the one to go back to.
    if (!Maximized()) {
      Holder->EditorWidth = width;
      Holder->EditorHeight = height;
    }
  }
  fEditorPanel->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TPluginForm::FormResize(TObject*) {
  if (LayoutState != 0 || !Holder) return;
  TopPanel->SetVisible(!Captionized() && !Holder->Compact());
  SheetSelect->SetVisible(!Captionized());
  // Folding and unfolding arrive here as resizes, so the editor is detached or attached again
  // before it is placed.
  AttachEditor();
  PlaceEditor();
  MaxBtn->SetCaption(Maximized() ? "p" : "o");
  CaptionizeBtn->SetVisible(Width() > Scaled(this, 128));
}

void TPluginForm::FormShow(bool byUser) {
  // AttachEditor tests this flag, so it is set before the refresh. The hidden bit is cleared only
  // after the refresh, so resizes during it are not acted on.
  ShownFlag = true;
  RefreshControls();
  LayoutState &= ~2;
  FormResize(nullptr);
  AttachEditor();
  UpdateSizeLimits();
  (void)byUser;
}

void TPluginForm::FormHide() {
  // With the flag down, AttachEditor takes its other branch and removes the editor from the
  // window.
  ShownFlag = false;
  AttachEditor();
  LayoutState |= 2;
}

// A negative request follows the stored visible flag, 0 leaves the window hidden and a positive
// one shows it. The flags are those of SaveState: 1 visible, 4 detached, 8 maximized, 0x200
// folded. Maximized and folded are undone first and set again last, so the stored place is applied
// to a plain window.
void TPluginForm::RestoreState(int32_t request) {
  if (!Holder) return;
  const int32_t flags = Holder->EditorFlags;
  SettingsBtn->SetDown(!Holder->Compact());
  if (Maximized()) SetMaximized(false);
  if (Captionized()) SetCaptionized(false);
  if (!(flags & 4) && MainForm && MainForm->WorkPanel && Parent() != MainForm->WorkPanel) SetParent(MainForm->WorkPanel);
  // A detached holder's window floats on the desktop; its stored place is a screen place.
  if ((flags & 4) && Parent()) MoveWindowKeepingPlace(this, nullptr);
  SelectSheet(Holder->Compact() ? psPlugin : Holder->EditorTab);
  FormShow(false);
  // A place of 0, 0 means none was stored. Width and height are read after FormShow, which has
  // just set them by the limits.
  if (Holder->EditorLeft != 0 || Holder->EditorTop != 0) SetBounds(Holder->EditorLeft, Holder->EditorTop, Width(), Height());
  if (flags & 8) SetMaximized(true);
  if (flags & 0x200) SetCaptionized(true);
  const bool show = request < 0 ? (flags & 1) != 0 : request > 0;
  SetVisible(show);
  // FormShow ran above to work out the size, so a window that stays hidden has to undo it and let
  // go of the editor.
  if (!show) FormHide();
}

void TPluginForm::SetDetached(bool detached) {
  if (!MainForm || !MainForm->WorkPanel || detached == Detached()) return;
  MoveWindowKeepingPlace(this, detached ? nullptr : MainForm->WorkPanel);
  // A hidden window stays hidden: the user closed it, and only its place changes.
  if (Visible()) {
    BringToFront();
    if (Parent()) ActivateChildForm();
    else SetFocus();
  }
  // The stored place changes meaning between screen and work panel, so it is saved together with
  // the new flag.
  SaveState();
}

void TPluginForm::SaveState() {
  if (!Holder) return;
  // Only the four flags handled here are rewritten; other bits of the holder are kept.
  int32_t flags = Holder->EditorFlags & ~(1 | 4 | 8 | 0x200);
  if (Visible()) flags |= 1;
  if (!Parent()) flags |= 4;
  if (Maximized()) flags |= 8;
  if (Captionized()) flags |= 0x200;
  Holder->EditorFlags = flags;
  // A compact window always shows the plugin sheet, so its tab says nothing about the page the
  // user had. That one stays in EditorTab.
  if (!Holder->Compact()) Holder->EditorTab = std::max(0, SheetSelect->GetTabIndex());
  Holder->EditorLeft = Left();
  Holder->EditorTop = Top();
}

void TPluginForm::CompactChanged() {
  if (!Holder) return;
  if (Captionized()) SetCaptionized(false);
  if (Holder->Compact()) {
    // The page is remembered before the switch to the plugin sheet: going compact on tab 4 stores
    // 4, and leaving the compact view returns to it.
    Holder->EditorTab = std::max(0, SheetSelect->GetTabIndex());
    SelectSheet(psPlugin);
  } else {
    SelectSheet(Holder->EditorTab);
  }
  SetLayoutEnabled(false);
  RefreshControls();
  SetLayoutEnabled(true);
  UpdateSizeLimits();
  FormResize(nullptr);
}

void TPluginForm::PresetBtnClick(TObject* sender) {
  // Posted rather than done here, so the preset is loaded after the click has been dealt with.
  // Dispatch receives the step.
  if (auto* b = dynamic_cast<TSysBtn*>(sender); b && Holder)
    PostMessage(Handle(), kPluginFormStepPreset, uintptr_t(intptr_t(b->Tag)), 0);
}

// The right button opens the plugin menu on its preset list, the middle one shows the preset
// folder in the browser.
void TPluginForm::PrevPresetBtnMouseUp(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (!Holder || !MainForm || !MainForm->PluginMenus) return;
  if (button == TMouseButton::mbRight) {
    ActivePluginHolder = Holder;
    const TPoint at = PrevPresetBtn->ClientToScreen({0, PrevPresetBtn->Height()});
    MainForm->PluginMenus->Open(MenuBtn, at.X, at.Y, MainForm->PluginMenus->ChooseStateMenu);
  } else if (button == TMouseButton::mbMiddle) {
    if (auto* h = dynamic_cast<TExPlugin*>(Holder)) BrowsePresetFolder(*h);
  }
}

void TPluginForm::PluginSheetResize(TObject*) {
  if (LayoutState == 0) PlaceEditor();
}

void TPluginForm::SettingsBtnClick(TObject*) {
  if (!Holder) return;
  SettingsBtn->SetDown(!SettingsBtn->Down());
  Holder->SetCompact(SettingsBtn->Down());
}

void TPluginForm::MenuBtnClick(TObject*) {
  if (!Holder || !MainForm || !MainForm->PluginMenus) return;
  ActivePluginHolder = Holder;
  const TPoint at = MenuBtn->ClientToScreen({0, MenuBtn->Height()});
  MainForm->PluginMenus->Open(MenuBtn, at.X, at.Y);
}

void TPluginForm::CaptionDblClick(TObject*) {
  // A window that cannot be maximized folds to its caption bar instead.
  if (!Maximizable()) SetCaptionized(!Captionized());
}

void TPluginForm::CaptionMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t) {
  if (CanFocus()) SetFocus();
  if (!Holder) return;
  if (button == TMouseButton::mbDecrement || button == TMouseButton::mbIncrement) {
    PostMessage(Handle(), kPluginFormStepPreset, uintptr_t(intptr_t(button == TMouseButton::mbDecrement ? -1 : 1)), 0);
    return;
  }
  // The middle button opens the dialog by itself, the other buttons only with Shift.
  if (button != TMouseButton::mbMiddle && (shift & ssShift) == 0) return;
  // The dialog opens at the press, halfway down the caption bar.
  const TPoint at = NewCaption->ClientToScreen({x, NewCaption->Height() / 2});
  // Holder is copied because this window may be gone after the dialog, and reading a member would
  // then touch freed memory. The test below compares the address only.
  TDSPPlugin* holder = Holder;
  bool renamed = false;
  if (auto* c = dynamic_cast<TPublicChannel*>(holder)) renamed = c->RenameDialog(at.X, at.Y);
  else if (auto* ex = dynamic_cast<TExPlugin*>(holder)) renamed = ex->RenameDialog(at.X, at.Y, 0);
  // The dialog runs the message loop: the window may have been closed and freed meanwhile.
  if (renamed && PluginFormOf(holder) == this) SetCaption(holder->GetCaption(0));
}

// A channel becomes the only one selected, and the mixer follows if it makes sound; an effect slot
// selects the track it sits on.
void TPluginForm::SelectMixerTrack() {
  if (auto* c = dynamic_cast<TPublicChannel*>(Holder)) {
    SelectOnlyChannel(c->Index);
    if (c->OutputsAudio() && FXForm) FXForm->SelectTrack(c->GeneratorTrack(), 1);
  } else if (auto* slot = dynamic_cast<TPluginRack*>(Holder)) {
    // Track 104 is no mixer track of its own.
    if (slot->Track != 104 && FXForm) FXForm->SelectTrack(slot->Track, 1);
  }
}

// Clearing key at the end marks it as handled. The early returns leave it as it was, so a plain L
// or E without Ctrl goes on to others.
void TPluginForm::FormKeyDown(TObject*, uint16_t& key, TShiftState shift) {
  if (!Holder) return;
  const int32_t sheet = VisibleSheet();
  switch (key) {
    case VK_RETURN:
      if (sheet != psPlugin) {
        if (auto* c = dynamic_cast<TPublicChannel*>(Holder)) PlayChannelPreviewNote(c, TicksPerBeat);
      } else if (Maximizable()) {
        SetMaximized(!Maximized());
      }
      break;
    case VK_ESCAPE:
      Close();
      break;
    case VK_PRIOR:
    case VK_NEXT:
      ShowNeighbour(key == VK_PRIOR ? -1 : 1, (shift & ssCtrl) != 0);
      break;
    case VK_LEFT:
    case VK_RIGHT:
      SheetSelect->StepTab(key == VK_LEFT ? -1 : 1);
      break;
    case 'L':
      if ((shift & ssCtrl) == 0 || !Channel()) return;
      FXRouteBtnClick(nullptr);
      break;
    case 'E':
      // The plugin menu's "&Edit" of the channel's sample, by its key.
      if ((shift & ssCtrl) == 0 || !Channel()) return;
      Channel()->EditSample();
      break;
    default:
      return;
  }
  key = 0;
}

void TPluginForm::ShowNeighbour(int32_t step, bool ctrl) {
  auto* c = dynamic_cast<TPublicChannel*>(Holder);
  if (c && ctrl) {
    const int32_t count = ChanList().Count();
    if (count <= 0) return;
    // The step runs past either end of the channel list and continues at the other.
    const int32_t index = int32_t(WrapIndex(int64_t(c->Index) + step, count));
    SelectOnlyChannel(index);
    if (TPublicChannel* next = ChanList().GetChannel(index)) next->SetEditorVisible(1);
    return;
  }
  SelectMixerTrack();
  // The previous or next loaded effect slot of the track the holder feeds, wrapping; a
  // channel's window starts before the first slot.
  auto* slot = dynamic_cast<TPluginRack*>(Holder);
  // An effect slot gives its own track, a sounding channel the one it feeds, and anything else
  // falls back to the selected track.
  const int32_t trackIndex = slot ? slot->Track : c && c->OutputsAudio() ? c->GeneratorTrack() : SelectedTrack;
  if (trackIndex < 0 || trackIndex >= kMixerTrackCount) return;
  const int32_t next = NextLoadedEffectSlot(trackIndex, slot ? slot->Slot : -1, step);
  if (next >= 0) FXTracks[size_t(trackIndex)].Slots[next].SetEditorVisible(1);
}

bool TPluginForm::DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) {
  if (TKwBaseVectorForm::DoMouseWheel(shift, delta, mousePos)) return true;
  // A wheel turned up goes to the previous tab. Nothing moves while a control holds the mouse, so
  // a drag does not change the page under it.
  if (GetCapture() == 0 && delta != 0) SheetSelect->StepTab(delta > 0 ? -1 : 1);
  return true;
}

bool TPluginForm::FilesDropped(const std::vector<std::string>& files) {
  // Only the first of several dropped files is used. A channel takes any file through LoadFile;
  // for other holders a state file goes straight to the plugin, and the rest is loaded as a
  // preset.
  if (!Holder || files.empty()) return false;
  const std::string& file = files.front();
  if (auto* c = dynamic_cast<TChannel*>(Holder)) return c->LoadFile(file, 7);
  const size_t dot = file.find_last_of('.'), slash = file.find_last_of('/');
  // The dot must come after the last slash: "/sets.tst/lead" has no extension and is no state
  // file. Upper and lower case are treated alike.
  const bool state = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                     UpperCaseAscii(file.substr(dot)) == ".TST";
  if (state) {
    if (!Holder->Plugin) return false;
    Holder->Plugin->Dispatch(18, 0, reinterpret_cast<intptr_t>(file.c_str()));
    return true;
  }
  auto* ex = dynamic_cast<TExPlugin*>(Holder);
  if (!ex) return false;
  LoadPreset(*ex, -3, file, std::string());
  return true;
}

// The other way in is WM_DROPFILES in Dispatch; both end in FilesDropped, whose answer is the one
// returned here.
bool TPluginForm::DropFiles(const std::vector<std::string>& files, TPoint& point, int32_t& effect) {
  TKwBaseVectorForm::DropFiles(files, point, effect);
  return FilesDropped(files);
}

void TPluginForm::FormActivate(TObject*) {
  if (!Holder || !Visible()) return;
  ActivePluginHolder = Holder;
  if (Holder->Plugin) Holder->Plugin->Dispatch(22, 0, 1);
  // While updates are suspended the activation does not come from the user working in the window,
  // so neither the selection nor the browser should move with it.
  if (!GUIUpdatesSuspended) {
    auto* c = dynamic_cast<TPublicChannel*>(Holder);
    if (ReadSettingBool(kSettingsSection, "AutoSelectBox", true) && !(c && c->Kind == ckLayer)) SelectMixerTrack();
    if (ModelHooks().BrowserFollowsFocus()) PostMessage(Handle(), kPluginFormBrowsePresets, 0, 0);
  }
  ShowOnlineNews(Holder->GetPluginName());
}

void TPluginForm::FormDeactivate(TObject*) {
  ShowOnlineNews(std::string());
  if (Holder && Holder->Plugin && Holder->PluginKind == pkNative) Holder->Plugin->Dispatch(22, 0, 0);
}

void TPluginForm::FormClose(TObject*, TCloseAction& action) {
  if (Holder) {
    if (ActivePluginHolder == Holder) {
      ActivePluginHolder = nullptr;
      // The window in front closes without a deactivation: the news button stops naming its plugin.
      ShowOnlineNews(std::string());
    }
    // The order matters: FormHide lets go of the editor and SaveState writes to the holder while
    // it is still known, and Release then clears it. The visible flag is taken off separately
    // since SaveState may still find the window visible.
    FormHide();
    SaveState();
    Holder->EditorFlags &= ~1;
    Release();
  }
  // The window is freed, not hidden. Opening the holder again builds a new one from the saved
  // state.
  action = TCloseAction::caFree;
}

void TPluginForm::Dispatch(TMessage& message) {
  const uint32_t msg = message.Msg;
  if (msg == kPluginFormStepPreset) {
    // The step travels in WParam, and its low 16 bits are read as signed, so -1 comes back as -1.
    if (auto* ex = dynamic_cast<TExPlugin*>(Holder)) StepPreset(*ex, int32_t(int16_t(message.WParam)));
    return;
  }
  if (msg == kPluginFormBrowsePresets) {
    // The message was posted, so suspension is tested again: it may have begun since.
    if (auto* ex = dynamic_cast<TExPlugin*>(Holder); ex && !GUIUpdatesSuspended) BrowsePresetFolder(*ex);
    return;
  }
  if (msg == WM_TRANSPORTCOMMAND) {
    message.Result = 0;
    if (!Holder || !Holder->Plugin || Holder->PluginKind != pkNative || GUIUpdatesSuspended) return;
    const int32_t command = int32_t(message.WParam), value = int32_t(message.LParam);
    message.Result = Holder->Plugin->Dispatch(23, command, value);
    // The plugin is asked first and keeps the command if it answers anything but 0. Otherwise
    // command 90 counts as taken even with a value of 0 or less, which opens no menu.
    if (message.Result == 0 && command == 90) {
      // The controller's "window menu" command: the plugin options at the mouse.
      if (value > 0 && MainForm && MainForm->PluginMenus) {
        TPoint at;
        GetCursorPos(at);
        ActivePluginHolder = Holder;
        MainForm->PluginMenus->Open(MenuBtn, at.X, at.Y);
      }
      message.Result = 1;
    }
    return;
  }
  // Key presses and releases typed in the window go to an editor that asks for them (info flag
  // bit 22); characters are not handed on, the editor makes its own. The editor's window is the
  // plugin's own, on its own display connection: the message is posted and no answer comes, so
  // the window still handles the key itself.
  const bool key = msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
  if (key && Holder && Holder->Plugin && Holder->PluginKind == pkNative &&
      (Holder->Plugin->InfoFlags() & KW_PLUG_EDITOR_KEYS) != 0 && Holder->Plugin->EditorWindow() != 0) {
    // The high bit of the key state means held. The modifiers add up as 1 Shift, 2 Alt and 8 Ctrl,
    // so Ctrl+Shift is 9.
    const auto held = [](uint32_t vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    const int32_t modifiers = (held(VK_SHIFT) ? 1 : 0) | (held(VK_MENU) ? 2 : 0) | (held(VK_CONTROL) ? 8 : 0);
    PostNativeWindowMessage(Holder->Plugin->EditorWindow(), msg + kEditorKeyMessageBase, message.WParam,
                            message.LParam, modifiers);
  }
  if (message.Msg == WM_SETFOCUS && Parent()) {
    // Docked in the work panel the window is activated as its sibling child forms are.
    FocusDockedChildForm(this);
  }
  if (message.Msg == WM_DROPFILES) {
    const TDroppedFiles dropped = TakeDroppedFiles(HDROP(message.WParam));
    message.Result = FilesDropped(dropped.Names) ? 1 : 0;  // 1: taken
    return;
  }
  TKwBaseVectorForm::Dispatch(message);
}

// Asking twice for the same holder returns the window it already has, with nothing about it
// changed. The result is null without a holder or before the main window has its work panel.
TPluginForm* CreatePluginForm(TDSPPlugin* holder) {
  if (!holder) return nullptr;
  if (TPluginForm* f = PluginFormOf(holder)) return f;
  if (!MainForm || !MainForm->WorkPanel) return nullptr;
  auto* f = new TPluginForm(MainForm);
  f->SetParent(MainForm->WorkPanel);
  // The holder must be set before RestoreState, which returns at once without one. The request of
  // 0 leaves the new window hidden.
  f->SetHolder(holder);
  f->RestoreState(0);
  f->SetCaption(holder->GetCaption(0));
  return f;
}

}  // namespace kw
