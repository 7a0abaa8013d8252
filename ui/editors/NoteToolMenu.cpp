// The editor's "&Tools" menu: the note tools with their Alt shortcuts, opened at the editor's
// tools button (the piano roll offers them all, the event editor level scaling and the LFO).
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteToolForm.h"

namespace kw {

const std::vector<TNoteToolItem> NoteToolItems = {
    {"Articulate...", 0, 'L', false}, {"Quantize...", 1, 'Q', false},        {"Chop...", 2, 'U', false},
    {"Flam...", 5, 'F', false},       {"LFO...", 10, 'O', true},             {"Strum...", 4, 'S', false},
    {"Limit...", 6, 'K', false},      {"Flip...", 7, 'Y', false},            {"Scale levels...", 9, 'X', true},
    {"Claw machine...", 12, 'W', false},     {"Randomize...", 8, 'R', false},
    {"Arpeggiate...", 3, 'A', false},        {"Riff generator...", 11, 'E', false, "|Semi-algorithmic riff creator"},
};

namespace {

// The editor the menu was opened for; a closed editor is looked up before its tool runs.
TEventEditForm* gToolsMenuEditor = nullptr;

struct TToolsMenuHandler {
  void ItemClick(TObject* sender) {
    TEventEditForm* e = gToolsMenuEditor;
    bool open = false;
    for (TEventEditForm* f : OpenEditors) open = open || f == e;
    if (!open) return;
    e->RunNoteTool(int32_t(static_cast<TMenuItem*>(sender)->Tag));
  }
} gToolsMenuHandler;

// Owned by the application, which outlives every editor; the chosen item's click comes as a
// posted command after the menu's loop, so the menu stays.
TQuickPopupMenu* gToolsMenu = nullptr;

}  // namespace

TQuickPopupMenu* EEToolsMenu() {
  if (gToolsMenu) return gToolsMenu;
  gToolsMenu = new TQuickPopupMenu(Application);
  gToolsMenu->SetName("EEToolsMenu");
  for (const TNoteToolItem& t : NoteToolItems) {
    auto* item = new TMenuItem(gToolsMenu);
    item->SetCaption(t.Caption);
    item->Tag = t.Tool;
    if (t.Hint) item->Hint = t.Hint;
    item->SetShortCut(ShortCut(uint16_t(t.Key), ssAlt));
    item->OnClick = MakeNotify<&TToolsMenuHandler::ItemClick>(&gToolsMenuHandler);
    gToolsMenu->Items()->Add(item);
  }
  return gToolsMenu;
}

bool TEventEditForm::OpenToolsMenu() {
  if (Kind < 0 || Kind == kPlaylistEditor || !ToolsBtn || !ToolsBtn->Visible()) return false;
  TQuickPopupMenu* menu = EEToolsMenu();
  TMenuItem* root = menu->Items();
  for (int32_t i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    bool shown = Kind == kPianoRoll;
    for (const TNoteToolItem& t : NoteToolItems)
      if (t.Tool == item->Tag && t.EventEditor) shown = true;
    item->SetVisible(shown);
  }
  gToolsMenuEditor = this;
  const TPoint p = ToolsBtn->ClientToScreen({0, ToolsBtn->Height()});
  menu->PopupAt(p.X, p.Y, nullptr, ToolsBtn);
  return true;
}

void TEventEditForm::ToolsBtnClick(TObject*) { OpenToolsMenu(); }

void TEventEditForm::ToolsBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  // The right button goes straight to the riff generator.
  if (button == TMouseButton::mbRight && Kind == kPianoRoll) RunNoteTool(11);
}

}  // namespace kw
