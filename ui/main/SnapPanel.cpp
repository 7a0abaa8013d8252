// The main window's snap panel: main snap, stock note lengths, typing keyboard, auto scrolling
// and note groups.
#include "ui/main/SnapPanel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/HostGlobals.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/CommonDialog.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/Menus.h"
#include "midi/TypingKeyboard.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

// A row's position is what MainSwitches.Snap stores and what the stock menu keeps in its tags, so
// moving a row changes the meaning of stored settings.
const char* const MainSnapItems[15] = {"Line",     "Cell",     "-",        "(none)",   "1/6 step",
                                       "1/4 step", "1/3 step", "1/2 step", "Step",     "1/6 beat",
                                       "1/4 beat", "1/3 beat", "1/2 beat", "Beat",     "Bar"};
bool NoteGroupsEnabled = false;

namespace {

constexpr int32_t kSnapMargin = 3;
constexpr uint32_t kLabelColour = 0xFFC8CDD2, kLabelDimColour = 0xFF5A6066;  // pixel order

// The panel's handlers; the panel has no class of its own, so they live on one object.
class TSnapPanelHandlers : public TObject {
 public:
  void SnapSelectChange(TObject*);
  void SnapLabelMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t);
  void StockClick(TObject* sender);
  void KbToMIDIClick(TObject*);
  void KbToMIDIPopupOpen(TObject*);
  void BaseNoteClick(TObject* sender);
  void AutoScrollClick(TObject*);
  void GroupsClick(TObject*);
  void LayoutClick(TObject* sender);
};
// The events of the controls keep this object's address, so it is a static that lasts until the
// program ends.
TSnapPanelHandlers& Handlers() {
  static TSnapPanelHandlers h;
  return h;
}

void DimSnapLabel(TQuickLabel* l, bool dim) {
  if (l) {
    l->QuickFont().SetColor(dim ? kLabelDimColour : kLabelColour);
    l->Invalidate();
  }
}

// The lasting copy of the last real snap. SnapPanel() overwrites LastSnap from it on each call, so
// a change made to the panel's field alone is lost.
int32_t gLastSnap = snapStep;

}  // namespace

void TSnapPanelHandlers::LayoutClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  // The caption is the layout's file name without its extension. It goes to the stored switch and
  // the live name before the layout is loaded.
  MainSwitches.KbPianoName = TypingLayout = item->Caption();
  LoadTypingLayout();
}

TSnapPanel& SnapPanel() {
  // The controls belong to the main window: looked up there, so a closed window leaves none.
  static TSnapPanel panel;
  // One shared panel is refilled on each call, so references from earlier calls see the new
  // pointers. The names must match those set in MakeSnapPanel; a missing control gives null, which
  // callers have to expect.
  auto find = [](const char* name) { return MainForm ? MainForm->FindComponent(name) : nullptr; };
  panel.SnapLabel = dynamic_cast<TQuickLabel*>(find("SnapLabel"));
  panel.SnapSelect = dynamic_cast<TQuickCombo*>(find("SnapSelect"));
  panel.StockMenu = dynamic_cast<TQuickPopupMenu*>(find("SnapStockMenu"));
  panel.KbToMIDIBtn = dynamic_cast<TQuickBtn*>(find("KbToMIDIBtn"));
  panel.KbToMIDIPopup = dynamic_cast<TQuickPopupMenu*>(find("KbToMIDIPopup"));
  panel.AutoScrollBtn = dynamic_cast<TQuickBtn*>(find("AutoScrollBtn"));
  panel.EnableGroupsBtn = dynamic_cast<TQuickBtn*>(find("EnableGroupsBtn"));
  panel.LastSnap = gLastSnap;
  return panel;
}

void SelectMainSnap(int32_t kind) {
  TSnapPanel& p = SnapPanel();
  // Values outside the list go to its ends: -1 becomes 0, "Line", and 20 becomes 14, "Bar".
  kind = std::clamp(kind, 0, 14);
  if (kind == 2) kind = 3;  // the separator row is not a snap
  MainSwitches.Snap = kind;
  // "(none)" is not remembered, so ToggleSnapNone has a snap to go back to.
  if (kind != snapNone) gLastSnap = kind;
  // When the user picked the row it already matches and is left alone; it moves for a label click
  // or when the separator was turned into "(none)".
  if (p.SnapSelect && p.SnapSelect->GetItemIndex() != kind) p.SnapSelect->SetItemIndex(kind);
  DimSnapLabel(p.SnapLabel, kind == snapNone);
  RefreshAllZoom();
}

void ToggleSnapNone() {
  // From "Step" (8) the first call selects "(none)" and leaves the remembered 8, and the second
  // call selects 8 again.
  SelectMainSnap(MainSwitches.Snap == snapNone ? SnapPanel().LastSnap : snapNone);
}

void SetStockNoteLength(int32_t kind) {
  // The length is worked out once from the present step and bar sizes and stored as plain ticks,
  // so the templates don't follow a later change of timing.
  const int32_t ticks = SnapSizeTicks(kind, TicksPerStep, TicksPerBar);
  for (TEventEditForm* e : OpenEditors) {
    TNoteGrid* g = e ? e->SyncNoteGrid() : nullptr;
    // Editors without a note grid are passed over.
    if (!g) continue;
    g->Template.Length = ticks;
    g->Pending.Length = ticks;
  }
}

std::vector<std::string> TypingLayoutNames() {
  std::vector<std::string> names;
  const std::string relative = "System/Config/Typing to piano/";
  for (const std::string& root : {ModelHooks().UserDataFolder(), ProgramFolders.Program}) {
    // An empty root would turn the path into one relative to the working directory.
    if (root.empty()) continue;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root + relative, ec), end; !ec && it != end; it.increment(ec)) {
      const std::filesystem::path& f = it->path();
      // The match is case-sensitive: "Piano.scr" gives "Piano", and "Piano.SCR" is left out.
      if (f.extension() == ".scr") names.push_back(f.stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  // Removes only neighbouring equals, so the sort has to come first. A layout present in both
  // folders is then listed once.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Old rows are deleted from the end down to "first", so the rows before it keep their places and a
// refill does not pile up.
void FillTypingLayoutsMenu(TMenuItem* parent, int32_t first) {
  while (parent->Count() > first) parent->Delete(parent->Count() - 1);
  for (const std::string& name : TypingLayoutNames()) {
    TQuickMenuItem* item = AddQuickMenuItem(parent, -1, name, MakeNotify<&TSnapPanelHandlers::LayoutClick>(&Handlers()));
    item->SetRadioItem(true);
    // Group 2 keeps these radio rows apart from the base notes, which are group 1 of the same
    // menu.
    item->SetGroupIndex(2);
    // Compared by name, so no row is checked when the current layout's file is gone.
    item->SetChecked(name == TypingLayout);
  }
}

void TSnapPanelHandlers::SnapSelectChange(TObject*) { SelectMainSnap(SnapPanel().SnapSelect->GetItemIndex()); }

void TSnapPanelHandlers::SnapLabelMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button == TMouseButton::mbLeft) ToggleSnapNone();
}

void TSnapPanelHandlers::StockClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (item) SetStockNoteLength(int32_t(item->Tag));
}

void TSnapPanelHandlers::KbToMIDIClick(TObject*) {
  TQuickBtn* b = SnapPanel().KbToMIDIBtn;
  // The button holds its own state, so the switch copies that rather than flipping, and the two
  // stay in step.
  TypingKeyboardOn = b->Down();
}

void TSnapPanelHandlers::KbToMIDIPopupOpen(TObject*) {
  TQuickPopupMenu* m = SnapPanel().KbToMIDIPopup;
  // Row 0 is the "Base note" heading, rows 1 to 3 the notes and row 4 the "Layout" heading, so
  // layouts start at 5. A row added in MakeSnapPanel shifts these numbers.
  for (int32_t i = 1; i <= 3; ++i) m->Items()->Items(i)->SetChecked(m->Items()->Items(i)->Tag == TypingOctave);
  FillTypingLayoutsMenu(m->Items(), 5);
}

void TSnapPanelHandlers::BaseNoteClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  // The live octave and the stored switch are set together, so the choice is the one the settings
  // hold.
  TypingOctave = int32_t(item->Tag);
  MainSwitches.KbRoot = TypingOctave;
}

void TSnapPanelHandlers::AutoScrollClick(TObject*) { FollowPlayback = SnapPanel().AutoScrollBtn->Down(); }

void TSnapPanelHandlers::GroupsClick(TObject*) { NoteGroupsEnabled = SnapPanel().EnableGroupsBtn->Down(); }

void ShowSnapPanelState(const TSnapPanel& p) {
  // Clamped for display only: the selector is set directly, not through SelectMainSnap, and the
  // stored value stays as it was read.
  if (p.SnapSelect) p.SnapSelect->SetItemIndex(std::clamp(MainSwitches.Snap, 0, 14));
  // Row 2 is the separator, so a stored 2 must not become the snap that the label click returns
  // to.
  if (MainSwitches.Snap != snapNone && MainSwitches.Snap != 2) gLastSnap = MainSwitches.Snap;
  DimSnapLabel(p.SnapLabel, MainSwitches.Snap == snapNone);
  if (p.AutoScrollBtn) p.AutoScrollBtn->SetDown(FollowPlayback);
  if (p.KbToMIDIBtn) p.KbToMIDIBtn->SetDown(TypingKeyboardOn);
  if (p.EnableGroupsBtn) p.EnableGroupsBtn->SetDown(NoteGroupsEnabled);
}

void MakeSnapPanel(TTarlomixMainForm& form) {
  // Collects the new controls while they are made; later calls to SnapPanel() find them again by
  // name in the form that owns them.
  TSnapPanel p;
  TSnapPanelHandlers& h = Handlers();
  TQuickToolBar* bar = form.RecordToolBar;
  int32_t x = bar->HandleSize + kSnapMargin;
  for (int32_t i = 0; i < bar->ControlCount(); ++i) {
    TControl* c = bar->Controls(i);
    // Starts to the right of what the bar already holds: a control at 40 with width 60 puts the
    // first new one at 103.
    x = std::max(x, c->Left() + c->Width() + kSnapMargin);
  }
  // The margin is kept above and below, so a bar 30 high gives controls 24 high.
  const int32_t height = bar->Height() - 2 * kSnapMargin;
  // Each call moves x past the control just placed, so the order of the calls is the order on the
  // bar.
  auto place = [&](TControl* c, int32_t width) {
    c->SetBounds(x, kSnapMargin, width, height);
    c->SetParent(bar);
    x += width + kSnapMargin;
  };

  p.SnapLabel = new TQuickLabel(&form);
  p.SnapLabel->SetName("SnapLabel");
  p.SnapLabel->SetCaption("Snap");
  // Drawn on the tool bar in the label colours, centred across its height.
  p.SnapLabel->SetOptions((p.SnapLabel->Options() & ~loAutoSize) | loTransparent | loVCenter);
  p.SnapLabel->SetHint("|Main snap: a click switches it off and on");
  p.SnapLabel->OnMouseDown = MakeEvent<&TSnapPanelHandlers::SnapLabelMouseDown>(&h);
  double labelWidth = 0, labelHeight = 0;
  p.SnapLabel->QuickFont().MeasureTextF("Snap", labelWidth, labelHeight, 0);
  // The measured width is rounded up with 4 to spare, and is at least 34: a text 41.2 wide gives
  // 46.
  place(p.SnapLabel, std::max(34, int32_t(std::ceil(labelWidth)) + 4));

  p.SnapSelect = new TQuickCombo(&form);
  p.SnapSelect->SetName("SnapSelect");
  p.SnapSelect->SetHint("Main snap / quantization / step edit step");
  // Framed like the panel's buttons beside it, in their colours.
  p.SnapSelect->SetStyle(FS_Sober);
  ColourDialogButton(p.SnapSelect);
  for (const char* item : MainSnapItems) p.SnapSelect->Items().Add(item);
  p.SnapSelect->OnChange = MakeNotify<&TSnapPanelHandlers::SnapSelectChange>(&h);
  place(p.SnapSelect, 72);
  // Its own menu: the stock note lengths, the rows from "1/6 step" on.
  p.StockMenu = new TQuickPopupMenu(&form);
  p.StockMenu->SetName("SnapStockMenu");
  AddQuickMenuItem(p.StockMenu->Items(), -1, "-Stock note lengths", TNotifyEvent());
  // Skips "Line", "Cell", the separator and "(none)". The tag carries the snap kind to StockClick,
  // for example 12 for "1/2 beat".
  for (int32_t kind = 4; kind < 15; ++kind) {
    TQuickMenuItem* item =
        AddQuickMenuItem(p.StockMenu->Items(), -1, MainSnapItems[kind], MakeNotify<&TSnapPanelHandlers::StockClick>(&h));
    item->Tag = kind;
  }
  p.SnapSelect->SetPopupMenu(p.StockMenu);

  auto button = [&](const char* name, const char* caption, const char* hint, TNotifyEvent click) {
    auto* b = new TQuickBtn(&form);
    b->SetName(name);
    // A dark face with a light caption, readable on the tool bar, as wide as the caption.
    StyleDialogButton(b);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetStayDown(true);
    b->OnClick = click;
    // The width follows from the caption, so the style and caption are set before this.
    place(b, CaptionFitWidth(b, 40));
    return b;
  };
  p.KbToMIDIBtn = button("KbToMIDIBtn", "Keys", "|^^Ctrl+T^Typing keyboard to piano",
                         MakeNotify<&TSnapPanelHandlers::KbToMIDIClick>(&h));
  p.KbToMIDIPopup = new TQuickPopupMenu(&form);
  p.KbToMIDIPopup->SetName("KbToMIDIPopup");
  p.KbToMIDIPopup->OnPopup = MakeNotify<&TSnapPanelHandlers::KbToMIDIPopupOpen>(&h);
  AddQuickMenuItem(p.KbToMIDIPopup->Items(), -1, "-Base note", TNotifyEvent());
  for (int32_t tag : {-1, 0, 1}) {
    // The caption is the tag plus 4: -1 gives "C3", 0 gives "C4" and 1 gives "C5".
    TQuickMenuItem* item = AddQuickMenuItem(p.KbToMIDIPopup->Items(), -1, "C" + std::to_string(tag + 4),
                                            MakeNotify<&TSnapPanelHandlers::BaseNoteClick>(&h));
    item->Tag = tag;
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
  }
  // Just the heading is made here; KbToMIDIPopupOpen lists the layouts at each opening, so files
  // added meanwhile show up.
  AddQuickMenuItem(p.KbToMIDIPopup->Items(), -1, "-Layout", TNotifyEvent());
  p.KbToMIDIBtn->SetPopupMenu(p.KbToMIDIPopup);
  p.AutoScrollBtn = button("AutoScrollBtn", "Follow", "|^^Scroll Lock^Auto scrolling",
                           MakeNotify<&TSnapPanelHandlers::AutoScrollClick>(&h));
  p.EnableGroupsBtn = button("EnableGroupsBtn", "Groups", "|^^Shift+Alt+G^Enable note / clip groups",
                             MakeNotify<&TSnapPanelHandlers::GroupsClick>(&h));
  // By now x lies one margin past the last button, which leaves that gap at the bar's right end.
  bar->SetWidth(x);

  ShowSnapPanelState(p);
}

}  // namespace kw
