// The editor menu: one pop-up of the main window that serves the three editor windows (event
// editor, piano roll, playlist). Each opening decides from the editor's kind which items show,
// mirrors the editor's tool buttons, sets the checks from the shared editor options and runs
// its commands on ActiveEditorForm. Its submenus are also opened alone by the editors'
// selector buttons (snap, target channel, target control, clip source), and the note colour
// menu picks the colour group new piano-roll notes get.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/vcl/Component.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/ShiftState.h"
#include "platform/WinTypes.h"

namespace kw {

class TEventEditForm;
class TMenuItem;
class TQuickPopupMenu;
class TQuickPopupMenuWindow;
class TDIB;

// Where an item shows: for every kind, one kind, two kinds, or never.
enum : uint8_t { emAll = 0, emE = 1, emP = 2, emL = 4, emEP = 3, emPL = 6, emNever = 8 };

class TEditorMenus : public TComponent {
 public:
  explicit TEditorMenus(TComponent* owner);
  ~TEditorMenus() override;

  TQuickPopupMenu *EEMenu = nullptr, *EENoteColMenu = nullptr;
  TMenuItem *EEModeHeading = nullptr, *EEMenuHeading = nullptr;
  TMenuItem* ModeItems[11] = {};
  TMenuItem *EEEditMenu = nullptr, *EECutMenu = nullptr, *EECopyMenu = nullptr, *EEDeleteMenu = nullptr,
            *EEPasteMenu = nullptr, *EEDuplicateMenu = nullptr, *EEToolsMenu = nullptr, *EEChordMenu = nullptr,
            *EEViewMenu = nullptr, *EEHelpersMenu = nullptr, *EESnapMenu = nullptr, *EESelectMenu = nullptr,
            *EEZoomMenu = nullptr, *EEChanSelMenu = nullptr, *EEMRUEventsMenu = nullptr,
            *EEClipSourceMenu = nullptr, *EETimeSegMenu = nullptr, *EEBehindClipsMenu = nullptr;

  // Opens the whole menu for the editor at the screen point (right clicks and F3 open it with
  // the mode section; the options button without it), or only one of its submenus.
  void Popup(TEventEditForm* editor, TPoint screen, TMenuItem* submenu);
  // The editor's options button or a lane: the whole menu at the button or the cursor.
  bool OpenOptions(TEventEditForm* editor);
  // The note colour menu for the last piano roll at the screen point.
  void PopupNoteColours(TPoint screen);
  // The shortcut of a shown, enabled item of the menu for that editor runs it; true when one
  // did.
  bool MenuKey(TEventEditForm* editor, uint16_t key, TShiftState shift);
  // Undo, copy, cut and paste of the editors' application commands.
  bool EditCommand(TEventEditForm* editor, int32_t appCommand);
  // The popup rules for the editor (the opening runs them; from the options button or not).
  void PrepareFor(TEventEditForm* editor, bool fromButton);
  // The captions of the note colour menu for the last piano roll (each opening runs it).
  void PrepareNoteColours();
  // The marker menu the editor's ruler opens at a screen point, on the marker the press hit
  // (the editor's selected marker) or on an empty place of the ruler.
  TQuickPopupMenu* EEMarkerMenu = nullptr;
  TMenuItem *EETimeMarkersMenu = nullptr, *EEFileMenu = nullptr;
  bool PopupMarkerMenu(TEventEditForm* editor, TPoint screen);
  // The marker menu's rules for the editor (its opening runs them).
  void PrepareMarkerMenu(TEventEditForm* editor);
  // Where the marker menu was opened (screen) and the snapped tick under that point.
  TPoint MarkerMenuPoint;
  int32_t MarkerMenuTick = 0;
  // Where the clip source menu was opened from: -1 the editor menu, else the kind the
  // playlist's clip-source selector shows (0 audio, 1 automation, 2 pattern).
  int32_t ClipSourceKindFilter = -1;

 private:
  struct TItemInfo {
    uint8_t Shown = emAll;
    std::function<void(TEventEditForm&, TMenuItem&)> Run;
  };
  std::unordered_map<const TMenuItem*, TItemInfo> fInfo;
  TEventEditForm* fEditor = nullptr;
  bool fFromButton = false;
  bool fStampsListed = false;
  std::vector<std::string> fStampFiles;
  TMenuItem* fMarkerLabel = nullptr;
  std::vector<TMenuItem*> fMarkerKindItems;

  TMenuItem* Add(TMenuItem* parent, const std::string& caption, uint8_t shown,
                 std::function<void(TEventEditForm&, TMenuItem&)> run, TShortCut shortCut = 0, intptr_t tag = 0,
                 const std::string& hint = {}, bool quick = false);
  void ItemClick(TObject* sender);
  TMenuItem* Named(const char* name) const;
  void ClearBuilt(TMenuItem* parent);
  void BuildMenu();
  void BuildEditItems(TMenuItem* root);
  void BuildViewItems(TMenuItem* root);
  void BuildSelectAndZoom(TMenuItem* root);
  void BuildNoteColours();
  void BuildTimeMarkerItems(TMenuItem* root);
  void BuildMarkerMenu();
  void BuildFileItems(TMenuItem* root);
  void PrepareFileItems(TEventEditForm* editor);
  void SnapMenuOpen(TObject* sender);
  void StampMenuOpen(TObject* sender);
  void ChanSelMenuOpen(TObject* sender);
  void TargetControlMenuOpen(TObject* sender);
  void ClipSourceMenuOpen(TObject* sender);
  void MenuOpenWindow(TObject* sender, TQuickPopupMenuWindow* window);
  void MeasureModeItem(TObject* sender, int32_t& width, int32_t& height);
  void DrawModeItem(TObject* sender, TDIB& dib, const TRect& r, uint32_t state);
  void MeasureColourItem(TObject* sender, int32_t& width, int32_t& height);
  void DrawColourItem(TObject* sender, TDIB& dib, const TRect& r, uint32_t state);
  void NoteColourClick(TObject* sender);
  void NoteColMenuOpenWindow(TObject* sender, TQuickPopupMenuWindow* window);
};

// The main window's editor menus (null before the main window exists).
extern TEditorMenus* EditorMenus;

// The file a save item dragged out of the editor menu drops: the pattern's name made a valid
// file name ("Score" when none remains) + ".tsc" in the state-saving folder, made unique.
std::string EditorDragFileName(int32_t pattern);

// The grid colour dialog's custom colours "ColorA=..." .. "ColorP=..." (8 hex digits).
std::vector<std::string> GridColourSwatches(uint32_t playlistColour);
// The grid colour dialog for the editor; OK writes "Grid color" and the editors read it.
void PickGridColour(TEventEditForm& e);
// Writes a per-editor display setting under every editor's own "Windows" section and has
// every open editor read its settings again.
void WriteEditorDisplaySetting(const char* ident, int32_t value, bool forEveryEditor);
// The editors' helper flags of the main settings ("GhostChannels", "EditableGhosts",
// "BlackKeys", "KeyDetection", "NotePropLength").
void LoadOrSaveEditorHelperFlags(bool save);

}  // namespace kw
