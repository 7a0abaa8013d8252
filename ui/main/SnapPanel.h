// The snap panel of the main window's tool bars: the main snap selector with its label and its
// menu of stock note lengths, the typing keyboard's button and menu (base note, layouts), and
// the auto-scrolling and note-group buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TTarlomixMainForm;
class TQuickCombo;
class TQuickLabel;
class TQuickBtn;
class TQuickPopupMenu;
class TMenuItem;

// The main snap selector's rows (the list index is the snap kind).
extern const char* const MainSnapItems[15];
// The note and clip groups option: a group acts as one.
extern bool NoteGroupsEnabled;

struct TSnapPanel {
  TQuickLabel* SnapLabel = nullptr;
  TQuickCombo* SnapSelect = nullptr;
  TQuickPopupMenu* StockMenu = nullptr;  // the selector's own menu of stock note lengths
  TQuickBtn *KbToMIDIBtn = nullptr, *AutoScrollBtn = nullptr, *EnableGroupsBtn = nullptr;
  TQuickPopupMenu* KbToMIDIPopup = nullptr;
  int32_t LastSnap = 8;  // the last snap other than "(none)"
};
TSnapPanel& SnapPanel();

// Makes the panel's controls on the snap panel's tool bar.
void MakeSnapPanel(TTarlomixMainForm& form);
// The panel shows the stored snap and switches (after the settings are read).
void ShowSnapPanelState(const TSnapPanel& panel);
// The main snap: the selector's row, the switches, the editors and the label's dimming.
void SelectMainSnap(int32_t kind);
// Between "(none)" and the last other snap.
void ToggleSnapNone();
// Sets both note drawing templates of the open piano rolls to the grid size of a snap kind.
void SetStockNoteLength(int32_t kind);
// The typing keyboard's layouts: the names of the layout files of the user's and the
// program's layout folders, sorted, each once.
std::vector<std::string> TypingLayoutNames();
// Fills a menu with the layouts from index "first" on, the current one checked.
void FillTypingLayoutsMenu(TMenuItem* parent, int32_t first);

}  // namespace kw
