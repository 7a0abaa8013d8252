// The editor menu's tree, its popup rules and its commands. Items carry where they show (by
// editor kind) and what they run in a table of their own; each opening hides, enables and
// checks them for ActiveEditorForm before the menu's windows open.
#include "ui/main/EditorMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/QuickRegIniFile.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/DSPPlugin.h"
#include "engine/PerformanceMode.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/SysBtn.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/QuickColorDialog.h"
#include "gui/controls/WAVWheel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/StringList.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBmp.h"
#include "gui/base/WPControl.h"
#include "platform/CodePage.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"
#include "song/ModelSwitches.h"
#include "ui/playlist/PerformanceView.h"
#include "song/SongContainers.h"
#include "song/NoteSelection.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/LaneBackdrop.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteToolForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowDocking.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/ClipMenu.h"
#include "ui/playlist/PLTrackMenu.h"

namespace kw {

// Builds one popup menu shared by the event editor, piano roll and playlist, plus a colour menu
// for piano roll notes. Creation fills fInfo, which maps an item to its kind mask and command;
// PrepareFor reads it before a popup, a shortcut or an edit command. Clicks land in ItemClick,
// which runs the command on ActiveEditorForm, so the callers make their editor current first. Many
// commands flip the item's own check mark and so rely on PrepareFor having just set it. Submenus
// with changing contents are filled as they open. Editors reach all this through the EditorSeams
// callbacks, which live as long as the TEditorMenus object.
TEditorMenus* EditorMenus = nullptr;

namespace {

// Each row of the picture from the top is a key from 60 up; every run of pixels whose colour
// (0xRRGGBB) is 0x810000 or more becomes a note of the run's length, one step per pixel.
void ImportWallpaperNotes(TEventEditForm& e, TDIB& picture) {
  TNoteGrid* g = e.SyncNoteGrid();
  TNoteRecChannel* notes = e.GridNotes;
  const int bpp = picture.BytesPerPixel();
  // The loop reads three colour bytes per pixel, so only pictures with 3 or 4 bytes per pixel can
  // be walked; other depths add nothing.
  if (!g || !notes || (bpp != 3 && bpp != 4)) return;
  // At least one tick per step, since a zero would put every note at time 0 with no length.
  const int32_t step = std::max(TicksPerStep, 1);
  {
    // The pattern may be playing: the audio thread must not read it while notes are added.
    TSongLockScope lock;
    // Keys stop at 131, so at most the top 72 rows (y from 0 to 71) are used and the rest of a
    // taller picture is ignored.
    for (int32_t y = 0; y < picture.GetHeight() && 60 + y <= 131; ++y) {
      const uint8_t* row = picture.PixelAddress(0, y);
      int32_t runStart = -1;
      // One pass more than the picture is wide: at x equal to the width the pixel counts as off,
      // which closes a run that reaches the right edge. Without it such a run would be lost.
      for (int32_t x = 0; x <= picture.GetWidth(); ++x) {
        bool on = false;
        if (x < picture.GetWidth()) {
          const uint8_t* p = row + ptrdiff_t(x) * bpp;
          // The bytes lie blue, green, red. With red on top the comparison really tests red alone:
          // 0x810000 is on, while 0x80FFFF is off however bright its green and blue are.
          on = (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) >= 0x810000u;
        }
        if (on && runStart < 0) runStart = x;
        if (!on && runStart >= 0) {
          // With 24 ticks per step, pixels 3 to 6 give runStart 3 and x 7, so the note starts at
          // tick 72 and lasts (7 - 3) * 24 = 96 ticks.
          notes->AddNoteFields(runStart * step, g->IdLow, (x - runStart) * step, 60 + y, 120u | (64u << 16),
                               DefaultNoteBytes);
          runStart = -1;
        }
      }
    }
  }
  // Called once after the lock is released, not for each note added.
  e.ContentChanged();
}

using TRun = std::function<void(TEventEditForm&, TMenuItem&)>;

// The 11 tool items of the mode section, in menu order, by tool.
constexpr int32_t kModeTools[11] = {etDraw, etPaint,  etPolyPaint, etDelete, etMute,       etSlip,
                                    etSlice, etSelect, etZoom,      etInterpolate, etPlayback};
// Parallel to kModeTools: entry i is the hint of tool i, so both arrays must be reordered
// together.
constexpr const char* kModeHints[11] = {"|Draw",  "|Mono paint", "|Poly paint", "|Delete",      "|Mute", "|Slip",
                                        "|Slice", "|Select",     "|Zoom",       "|Interpolate", "|Play"};

// A command run by its shortcut (zoom steps then anchor at the mouse).
bool gMenuByKey = false;

// Anything that is neither the event editor nor the piano roll gets the playlist's bit, a negative
// kind included. Callers therefore turn away editors with Kind below 0 before they ask.
uint8_t KindBit(int32_t kind) { return kind == kEventEditor ? emE : kind == kPianoRoll ? emP : emL; }

// The notes the editor's note panel shows: the clip lanes' items in the playlist, the note
// grid's notes of its channel in the piano roll.
struct TPanelNotes {
  // Null when the editor has no note panel; SelectedInPanel and RunSelection test this before they
  // touch the list.
  TNoteRecChannel* Notes = nullptr;
  // The ID range that belongs to the panel. The default, 0 to -1, is an empty range.
  int32_t Low = 0, High = -1;
};
// The playlist takes the widest possible ID range, so no clip is filtered out. The piano roll's
// list may hold notes of other channels, so there the grid's own range limits the work. Without a
// note grid the result has null Notes.
TPanelNotes PanelNotes(TEventEditForm& e) {
  if (e.Kind == kPlaylistEditor) return {SongPlaylist, INT32_MIN, INT32_MAX};
  if (TNoteGrid* g = e.SyncNoteGrid()) return {g->Notes, g->IdLow, g->IdHigh};
  return {};
}

// Counts notes that are both in the panel's ID range and flagged as selected; a missing panel
// counts as 0. PrepareFor uses the result to enable Deselect and the cut, copy, delete and
// duplicate items.
int32_t SelectedInPanel(TEventEditForm& e) {
  const TPanelNotes p = PanelNotes(e);
  if (!p.Notes) return 0;
  int32_t n = 0;
  for (int i = 0; i < p.Notes->Count; ++i) {
    const TNoteEvent* note = p.Notes->Note(i);
    if (IsBetween(note->Id(), p.Low, p.High) && (note->FlagsByte & kNoteSelectedBit)) ++n;
  }
  return n;
}

// A selection command: from an empty selection unless keep, then the edit, the selection
// refresh and the content change.
void RunSelection(TEventEditForm& e, bool keep, const std::function<void(const TPanelNotes&)>& edit) {
  // Taken once, so the clearing and the edit work on the same list and range. Without a panel the
  // edit is not run and no change is reported.
  const TPanelNotes p = PanelNotes(e);
  if (!p.Notes) return;
  {
    // Clearing and edit share one lock, so nobody else holding the song lock sees the selection
    // half done. The lock ends before the redraw work below.
    TSongLockScope lock;
    // Commands that build on the present selection, such as inverting it or adding one random
    // note, pass keep as true; for the others the old selection must not leak into the result.
    if (!keep) ClearNoteSelection(p.Notes, p.Low, p.High);
    edit(p);
  }
  // The grid's visible notes are rebuilt after the flags have changed and before ContentChanged
  // reports it.
  if (TNoteGrid* g = e.SyncNoteGrid()) g->BuildVisibleNotes();
  e.ContentChanged();
}

// For a SettingsName of "PRForm" this gives "Windows\PRForm", the same form of section name that
// WriteEditorDisplaySetting builds.
std::string SettingsSectionOf(const TEventEditForm& e) { return "Windows\\" + e.SettingsName; }

void RereadAllEditorSettings() {
  // A copy, so the playlist can be appended without altering OpenEditors itself. The search keeps
  // the playlist from being loaded twice when it is already in that list.
  std::vector<TEventEditForm*> all = OpenEditors;
  if (PlaylistForm && std::find(all.begin(), all.end(), PlaylistForm) == all.end()) all.push_back(PlaylistForm);
  for (TEventEditForm* e : all) e->LoadGridOptions();
}

void RefreshEditorsAndPlaylist() {
  RefreshAllEventEditors();
  if (PlaylistForm) PlaylistForm->RepaintPanels(true);
}

// The caption a menu item shows for a channel: its name with ampersands doubled.
std::string MenuText(std::string text) {
  // Stepping by 2 passes over both ampersands; stepping by less would find the inserted pair again
  // and never end. "R&B" becomes "R&&B", and the search goes on at index 3.
  for (size_t i = 0; (i = text.find('&', i)) != std::string::npos; i += 2) text.insert(i, 1, '&');
  return text;
}

std::string CountHint(int32_t count, const char* word) {
  // A count of 1 gives "^^1 note^" and 3 gives "^^3 notes^". Callers ask for it only when there is
  // something to count.
  return "^^" + std::to_string(count) + " " + word + (count > 1 ? "s" : "") + "^";
}

// Items made here directly do not enter fInfo: PrepareFor's pass by kind skips them, Named can't
// find them and they run no command. That suits lines, headings and placeholders; a command has to
// go through Add.
TMenuItem* NewItem(TMenuItem* parent, const std::string& caption) {
  auto* item = new TMenuItem(parent);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

}  // namespace

// The grid colour dialog's 16 custom colours: hues about a fixed brown at its brightness, the
// second half blended towards the playlist's colour, every other pair of four darker.
std::vector<std::string> GridColourSwatches(uint32_t playlistColour) {
  const uint32_t base = 0x4D | (0x43 << 8) | (0x33 << 16);  // 0x00BBGGRR
  float hue = 0, lightness = 0, saturation = 0;
  ColorToHSL(base, hue, lightness, saturation);
  const auto linearLuma = [](uint32_t c) {
    // Channels are raised to 2.2 before weighting, so brightness is compared in roughly linear
    // light and not on the stored values.
    const auto lin = [](int32_t v) { return std::pow(v / 255.0, 2.2); };
    return 0.299 * lin(c & 255) + 0.587 * lin((c >> 8) & 255) + 0.114 * lin((c >> 16) & 255);
  };
  const double target = linearLuma(base);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < 16; ++i) {
    // The four columns repeat the offsets -0.05, -0.025, 0 and +0.025 around the brown's hue, so
    // the third of each four keeps the hue unchanged.
    float h = hue - 0.05f + 0.025f * float(i % 4);
    // Brings a hue that fell below 0 or passed 1 back into the range from 0 to 1; -0.02 becomes
    // 0.98.
    h -= std::floor(h);
    uint32_t c = HSLToColor(h, lightness, saturation) & 0xFFFFFF;
    const double have = linearLuma(c);
    // A black result has no brightness to scale and would make the division below fail.
    if (have > 0) {
      // Multiplying each channel by k multiplies the linear brightness by k to the power 2.2, so
      // the ratio needs the inverse power. If the colour has half the target brightness, k is
      // about 1.37.
      const double k = std::pow(target / have, 1 / 2.2);
      uint32_t scaled = 0;
      for (int32_t s = 0; s < 24; s += 8)
        scaled |= uint32_t(std::clamp(std::lround(((c >> s) & 255) * k), 0L, 255L)) << s;
      // Channels are clamped at 255 while scaling, so a strongly raised colour can end slightly
      // below the target brightness.
      c = scaled;
    }
    // Swatches 8 to 15 are mixed with the playlist's colour; the first eight don't depend on it.
    if (i > 7) c = ColorBlend(c, playlistColour & 0xFFFFFF, 128) & 0xFFFFFF;
    // Bit 2 is set for swatches 4 to 7 and 12 to 15, so each half has a normal row and a darker
    // one.
    if (i & 4) c = ColorAdd(c, -8) & 0xFFFFFF;
    char line[24];
    // The names run from ColorA to ColorP. A line is 15 characters plus the terminator, which fits
    // the buffer.
    std::snprintf(line, sizeof line, "Color%c=%08X", char('A' + i), unsigned(c));
    lines.push_back(line);
  }
  return lines;
}

void PickGridColour(TEventEditForm& e) {
  TStringList swatches;
  // With no playlist the blend colour is 0, so the second half of the swatches is mixed with
  // black.
  for (const std::string& line : GridColourSwatches(PlaylistForm ? uint32_t(ColorToRGB(PlaylistForm->Color())) : 0))
    swatches.Add(line);
  std::unique_ptr<TQuickColorDialog> dialog(new TQuickColorDialog(nullptr));
  dialog->SetCustomColors(swatches);
  uint32_t colour = e.GridColor;
  // Cancelling leaves both the stored setting and the editors as they were.
  if (!dialog->Execute(colour)) return;
  // Stored for the active editor's section only. The write also makes the editors reread their
  // options, which is how the new colour reaches e.GridColor.
  WriteEditorDisplaySetting("Grid color", int32_t(colour & 0xFFFFFF), false);
  if (MainForm) MainForm->Invalidate();
}

// ---- creation -----------------------------------------------------------------------------

TEditorMenus::TEditorMenus(TComponent* owner) : TComponent(owner) {
  // Set before the callbacks are installed: they capture nothing and go through this global on
  // each call, testing it for null.
  EditorMenus = this;
  EEMenu = new TQuickPopupMenu(this);
  EEMenu->SetName("EEMenu");
  EEMenu->OnOpenWindow = MakeEvent<&TEditorMenus::MenuOpenWindow>(this);
  BuildMenu();
  BuildNoteColours();
  EditorSeams.OpenOptionsMenu = [](TEventEditForm* e) { return EditorMenus && EditorMenus->OpenOptions(e); };
  EditorSeams.EditCommand = [](TEventEditForm* e, int32_t c) { return EditorMenus && EditorMenus->EditCommand(e, c); };
  EditorSeams.MenuKey = [](TEventEditForm* e, uint16_t key, TShiftState shift) {
    return EditorMenus && EditorMenus->MenuKey(e, key, shift);
  };
  EditorSeams.OpenMarkerMenu = [](TEventEditForm* e, TPoint screen) {
    return EditorMenus && EditorMenus->PopupMarkerMenu(e, screen);
  };
  EditorSeams.PopupSubmenu = [](TEventEditForm* e, int32_t which, TPoint screen) {
    if (!EditorMenus) return false;
    TEditorMenus& m = *EditorMenus;
    // The callers' number is an index into this array, so its order is part of the contract with
    // them. A new submenu belongs at the end, or the existing numbers would open the wrong one.
    TMenuItem* items[] = {m.EESnapMenu, m.EEMRUEventsMenu, m.EEChanSelMenu, m.EEClipSourceMenu, m.EEChordMenu,
                          m.EEZoomMenu,  m.EEEditMenu};
    // Tested on the unmodified value, before the alignment bit is taken off, because the colour
    // menu is a separate popup and has no place in the array.
    if (which == esNoteColours) {
      m.PopupNoteColours(screen);
      return true;
    }
    const bool right = (which & esAlignRight) != 0;
    which &= ~esAlignRight;
    if (which < 0 || which >= int32_t(std::size(items))) return false;
    // EEMenu is shared, so the alignment is changed for this popup alone and put back to left
    // after it.
    m.EEMenu->Alignment = right ? TPopupAlignment::paRight : TPopupAlignment::paLeft;
    m.Popup(e, screen, items[which]);
    m.EEMenu->Alignment = TPopupAlignment::paLeft;
    return true;
  };
}

TEditorMenus::~TEditorMenus() {
  // The callbacks are dropped along with the object, so editors that outlive it find null pointers
  // in place of functions that answer for a menu that is gone.
  EditorSeams.OpenOptionsMenu = nullptr;
  EditorSeams.EditCommand = nullptr;
  EditorSeams.MenuKey = nullptr;
  EditorSeams.PopupSubmenu = nullptr;
  EditorSeams.OpenMarkerMenu = nullptr;
  // Cleared only when it still points here, so destroying one object does not detach another that
  // took over the global.
  if (EditorMenus == this) EditorMenus = nullptr;
}

TMenuItem* TEditorMenus::Add(TMenuItem* parent, const std::string& caption, uint8_t shown, TRun run,
                             TShortCut shortCut, intptr_t tag, const std::string& hint, bool quick) {
  // A quick item comes from AddQuickMenuItem and can carry TQuickMenuItem flags. The snap submenu
  // casts its items to that type, so it must ask for quick.
  TMenuItem* item = quick ? AddQuickMenuItem(parent, -1, caption, {}) : NewItem(parent, caption);
  item->Tag = tag;
  item->Hint = hint;
  if (shortCut) item->SetShortCut(shortCut);
  // Items without a command get no click handler. Submenu parents use this: several set OnClick
  // afterwards to a method that fills or marks their contents as they open.
  if (run) item->OnClick = MakeNotify<&TEditorMenus::ItemClick>(this);
  // From here on PrepareFor controls the item's visibility by its kind mask and ItemClick can find
  // its command.
  fInfo[item] = {shown, std::move(run)};
  return item;
}

void TEditorMenus::ClearBuilt(TMenuItem* parent) {
  // The table forgets the items before they are freed.
  std::function<void(TMenuItem*)> forget = [&](TMenuItem* item) {
    // Walks down first, so the entries of nested items go too. A freed item left in fInfo would be
    // written to by the next PrepareFor. The parent's own entry stays, since the parent is not
    // freed.
    for (int32_t i = 0; i < item->Count(); ++i) {
      forget(item->Items(i));
      fInfo.erase(item->Items(i));
    }
  };
  forget(parent);
  parent->Clear();
}

TMenuItem* TEditorMenus::Named(const char* name) const {
  // A linear search through the items made by Add, so a name set on a plain NewItem is not found.
  // Callers check for null before they use the result.
  for (const auto& [item, info] : fInfo)
    if (item->Name() == name) return const_cast<TMenuItem*>(item);
  return nullptr;
}

void TEditorMenus::ItemClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  const auto it = fInfo.find(item);
  TEventEditForm* e = ActiveEditorForm;
  // Without a usable active editor, or for an item with no command, the click is dropped.
  if (it == fInfo.end() || !it->second.Run || !e || e->Kind < 0) return;
  // A command that does not apply to the editor's kind does nothing.
  if (it->second.Shown != emAll && !(it->second.Shown & KindBit(e->Kind))) return;
  // The command gets ActiveEditorForm, not fEditor. That is why Popup, MenuKey and EditCommand
  // call MakeCurrentEditor before the click can happen.
  it->second.Run(*e, *item);
}

void TEditorMenus::BuildMenu() {
  TMenuItem* root = EEMenu->Items();
  // The order of the calls in this method is the order on screen. The mode heading and its items
  // come first because PrepareFor starts a new column at the menu heading when they are shown.
  EEModeHeading = NewItem(root, "-Mode");
  for (int32_t i = 0; i < 11; ++i) {
    const int32_t tool = kModeTools[i];
    // The blank caption is a placeholder: PrepareFor copies the caption of the matching tool
    // button, which DrawModeItem then draws with the glyph font.
    TMenuItem* item = Add(
        root, " ", emAll,
        [](TEventEditForm& e, TMenuItem& it) {
          // Picking a mode presses the editor's own tool button, so the toolbar and the menu take
          // the same path. An editor without that tool does nothing.
          if (TQuickBtn* b = e.ToolButton(int32_t(it.Tag))) b->Click();
        },
        0, tool, kModeHints[i]);
    item->OnMeasureItem = MakeEvent<&TEditorMenus::MeasureModeItem>(this);
    item->OnAdvancedDrawItem = MakeEvent<&TEditorMenus::DrawModeItem>(this);
    ModeItems[i] = item;
  }
  EEMenuHeading = NewItem(root, "-Menu");
  BuildFileItems(root);
  BuildEditItems(root);
  BuildViewItems(root);
  BuildSelectAndZoom(root);
  BuildMarkerMenu();
}

void TEditorMenus::BuildEditItems(TMenuItem* root) {
  EEEditMenu = Add(root, "&Edit", emAll, nullptr);
  // Cut, Copy and Delete share one method and differ by its two flags: (true, false), (false,
  // false) and (false, true). Keeping the items in members lets PrepareFor and EditCommand reach
  // them without a name search.
  EECutMenu = Add(EEEditMenu, "Cu&t", emAll, [](TEventEditForm& e, TMenuItem&) { e.CopyCutDelete(true, false); },
                  ShortCut('X', ssCtrl));
  EECopyMenu = Add(EEEditMenu, "&Copy", emAll, [](TEventEditForm& e, TMenuItem&) { e.CopyCutDelete(false, false); },
                   ShortCut('C', ssCtrl));
  EEDeleteMenu = Add(EEEditMenu, "&Delete", emAll,
                     [](TEventEditForm& e, TMenuItem&) { e.CopyCutDelete(false, true); }, ShortCut(VK_DELETE, {}));
  EEPasteMenu = Add(root, "&Paste", emAll, [](TEventEditForm& e, TMenuItem&) { e.Paste(TEventEditForm::kDefaultPaste, true); },
                    ShortCut('V', ssCtrl));
  EEDuplicateMenu = Add(root, "D&uplicate", emAll, [](TEventEditForm& e, TMenuItem&) { e.Duplicate(); },
                        ShortCut('B', ssCtrl));
  NewItem(root, "-");
  // The tag carries the signed direction, so one command serves both items. Shift and Rotate make
  // the same call except for the third argument, 0 against 2.
  const auto shift = [](TEventEditForm& e, TMenuItem& it) { e.ShiftItems(int32_t(it.Tag), 0, 0, TShiftState{}); };
  Add(root, "Shift left", emPL, shift, ShortCut(VK_LEFT, ssShift), -1);
  Add(root, "Shift right", emPL, shift, ShortCut(VK_RIGHT, ssShift), 1);
  const auto rotate = [](TEventEditForm& e, TMenuItem& it) { e.ShiftItems(int32_t(it.Tag), 0, 2, TShiftState{}); };
  Add(root, "Rotate left", emP, rotate, ShortCut(VK_LEFT, ssCtrl | ssShift), -1);
  Add(root, "Rotate right", emP, rotate, ShortCut(VK_RIGHT, ssCtrl | ssShift), 1);
  // Here the tag goes to the second argument, the vertical move: 1 and -1 for single steps, 12 and
  // -12 for octaves.
  const auto transpose = [](TEventEditForm& e, TMenuItem& it) { e.ShiftItems(0, int32_t(it.Tag), 0, TShiftState{}); };
  // Named because PrepareFor changes the caption: "Transpose up" in the piano roll reads "Shift
  // up" in the playlist.
  Add(root, "Transpose up", emPL, transpose, ShortCut(VK_UP, ssShift), 1)->SetName("EETransposeUpMenu");
  Add(root, "Transpose down", emPL, transpose, ShortCut(VK_DOWN, ssShift), -1)->SetName("EETransposeDownMenu");
  Add(root, "Transpose one octave up", emP, transpose, ShortCut(VK_UP, ssCtrl), 12);
  Add(root, "Transpose one octave down", emP, transpose, ShortCut(VK_DOWN, ssCtrl), -12);
  Add(root, "Discard lengths", emP,
      [](TEventEditForm& e, TMenuItem&) {
        MakeCurrentEditor(&e);
        // Undo has to be saved before the lengths change, or it would keep the state after the
        // edit.
        SaveUndo(e.UndoPrefix + "discard lengths", e.ItemUndoKind);
        e.DiscardLengths();
      },
      ShortCut('D', ssShift));
  Add(root, "Allow resizing from left", emPL,
      [](TEventEditForm& e, TMenuItem& it) {
        // Toggles from the check mark, not from the field. That works because PrepareFor copies
        // LeftResizing into the mark before the menu opens or a shortcut runs; without that
        // refresh the first click could repeat another editor's state.
        e.LeftResizing = !it.Checked();
        it.SetChecked(e.LeftResizing);
      },
      ShortCut(VK_HOME, ssCtrl | ssAlt))
      ->SetName("EELeftResizeMenu");
  Add(root, "Change color", emP,
      [](TEventEditForm& e, TMenuItem&) {
        MakeCurrentEditor(&e);
        SaveUndo(e.UndoPrefix + "note color", e.ItemUndoKind);
        e.SetColorOfSelected();
        e.ContentChanged();
      },
      ShortCut('C', ssAlt), 0, "|Set selected notes to current color");
  const auto mute = [](TEventEditForm& e, TMenuItem& it) { e.SetMuted(it.Tag != 0); };
  Add(root, "Mute", emPL, mute, 0, 1);
  Add(root, "Unmute", emPL, mute, 0, 0);
  const auto space = [](TEventEditForm& e, TMenuItem& it) {
    // Space is inserted or deleted over the time selection, so without one nothing happens and no
    // undo step is left behind.
    if (!e.Sel.Exists()) return;
    // The caption decides which edit runs. Changing the text "Delete space" below without changing
    // it here would turn the deletion into an insertion.
    const bool remove = it.Caption() == "Delete space";
    MakeCurrentEditor(&e);
    // Both the item and the marker undo kinds are saved, so one undo step covers both.
    SaveUndo(e.UndoPrefix + (remove ? "delete space" : "insert space"), e.ItemUndoKind | e.MarkerUndoKind);
    e.InsertDeleteSpace(e.Sel.Start, e.Sel.End, it.Tag != 0, remove);
  };
  Add(root, "Insert space", emAll, space, ShortCut(VK_INSERT, ssCtrl), 1)->SetName("EEInsertSpaceMenu");
  Add(root, "Slice && insert space", emPL, space, ShortCut(VK_INSERT, ssCtrl | ssAlt), 0)->SetName("EESliceSpaceMenu");
  Add(root, "Delete space", emAll, space, ShortCut(VK_DELETE, ssCtrl), 0)->SetName("EEDeleteSpaceMenu");
  Add(root, "Insert current controller value", emEP, [](TEventEditForm& e, TMenuItem&) { InsertControllerValue(e); },
      ShortCut('I', ssCtrl))
      ->SetName("EEInsertValueMenu");
  // An event editor closes once its events have become an automation clip; a piano roll stays
  // open, and a failed conversion closes nothing.
  Add(root, "Turn into automation clip", emEP, [](TEventEditForm& e, TMenuItem&) {
    if (TurnIntoAutomationClip(e) && e.Kind == kEventEditor) e.Close();
  })->SetName("EEToAutoClipMenu");
  Add(root, "Merge pattern clips", emL, [](TEventEditForm&, TMenuItem&) { MergeAllPatternClips(false); });
  Add(root, "Merge similar pattern clips", emL, [](TEventEditForm&, TMenuItem&) { MergeAllPatternClips(true); });
  Add(root, "Import wallpaper", emP, [](TEventEditForm& e, TMenuItem&) {
    if (MainForm && MainForm->WorkPanel) ImportWallpaperNotes(e, MainForm->WorkPanel->WallPaper());
  })->SetName("WPToPRMenu");
  NewItem(root, "-");
  EEToolsMenu = Add(root, "&Tools", emEP, nullptr);
  // Tools flagged for the event editor appear there and in the piano roll, the others in the piano
  // roll only. Their Alt shortcuts are shown here, but MenuKey skips this submenu.
  for (const TNoteToolItem& t : NoteToolItems)
    Add(EEToolsMenu, t.Caption, t.EventEditor ? emEP : emP,
        [](TEventEditForm& e, TMenuItem& it) { e.RunNoteTool(int32_t(it.Tag)); }, ShortCut(uint16_t(t.Key), ssAlt),
        t.Tool);
  Add(root, "Quick legato", emP, [](TEventEditForm& e, TMenuItem&) { e.QuickLegato(0); }, ShortCut('L', ssCtrl));
  Add(root, "Quick quantize", emP, [](TEventEditForm& e, TMenuItem&) { e.QuickQuantize(false); },
      ShortCut('Q', ssCtrl), 0);
  Add(root, "Quick quantize start times", emPL, [](TEventEditForm& e, TMenuItem&) { e.QuickQuantize(true); },
      ShortCut('Q', ssShift), 1);
  Add(root, "Quick chop", emP, [](TEventEditForm& e, TMenuItem&) { e.QuickChop(); }, ShortCut('U', ssCtrl));
  Add(root, "Glue", emP, [](TEventEditForm& e, TMenuItem&) { e.Glue(); }, ShortCut('G', ssCtrl));
  EEChordMenu = Add(root, "&Stamp", emP, nullptr);
  EEChordMenu->OnClick = MakeNotify<&TEditorMenus::StampMenuOpen>(this);
  // The check mark and StampOnlyOne change together here; PrepareFor does not refresh this item,
  // so code that sets the global elsewhere has to update the mark as well.
  TMenuItem* onlyOne = Add(EEChordMenu, "Only one", emP, [](TEventEditForm&, TMenuItem& it) {
    it.SetChecked(!it.Checked());
    StampOnlyOne = it.Checked();
  });
  onlyOne->SetChecked(StampOnlyOne);
  // An empty name clears the stamp. The stamp files listed later under this item use tags from 0
  // up.
  Add(EEChordMenu, "(none)", emP, [](TEventEditForm& e, TMenuItem&) { ChooseStamp(e, {}); }, ShortCut('N', ssShift), -1);
}

void TEditorMenus::BuildViewItems(TMenuItem* root) {
  EEViewMenu = Add(root, "&View", emAll, nullptr);
  NewItem(EEViewMenu, "-Grid");
  Add(EEViewMenu, "&Grid color...", emAll, [](TEventEditForm& e, TMenuItem&) { PickGridColour(e); },
      ShortCut('G', ssCtrl | ssAlt));
  // The command writes the setting and leaves the field alone: the write makes the editors reload
  // their options, and PrepareFor takes the mark from InvGrid at the next opening.
  Add(EEViewMenu, "&Invert grid", emAll,
      [](TEventEditForm&, TMenuItem& it) { WriteEditorDisplaySetting("Inv grid", it.Checked() ? 0 : 1, true); })
      ->SetName("EEInvGridMenu");
  Add(EEViewMenu, "Tr&ack separators", emL, [](TEventEditForm&, TMenuItem& it) {
    if (!PlaylistForm || !PlaylistForm->ClipLanes) return;
    PlaylistForm->ClipLanes->TrackSeparators = !it.Checked();
    it.SetChecked(PlaylistForm->ClipLanes->TrackSeparators);
    PlaylistForm->RepaintPanels(false);
  })->SetName("EETrackSepMenu");
  EETimeSegMenu = Add(EEViewMenu, "&Time segments", emAll, nullptr);
  // The tags are the stored "Time seg" values and don't follow the menu order. PrepareFor compares
  // them with the editor's TimeSeg, so a changed tag would move the mark and reinterpret saved
  // settings.
  for (const auto& [caption, tag] : {std::pair<const char*, int32_t>{"&None", 0}, {"&Beats", 3}, {"&Bars", 1},
                                     {"&4 bars", 2}, {"&Markers", -1}})
    Add(EETimeSegMenu, caption, emAll,
        [](TEventEditForm&, TMenuItem& it) { WriteEditorDisplaySetting("Time seg", int32_t(it.Tag), true); }, 0, tag)
        ->SetRadioItem(true);
  NewItem(EEViewMenu, "-Content");
  Add(EEViewMenu, "&Keep labels on screen", emPL,
      [](TEventEditForm& e, TMenuItem& it) {
        e.KeepLabelsOnScreen = !it.Checked();
        // Unlike the grid options, this is written straight to this editor's own section, and the
        // other editors don't reload.
        if (SettingsStore)
          SettingsStore->WriteBool(SettingsSectionOf(e), "KeepLabelsOnScreen", e.KeepLabelsOnScreen);
        e.RepaintPanels(false);
      })
      ->SetName("EEKeepLabelsMenu");
  Add(EEViewMenu, "&Content in titlebars", emL, [](TEventEditForm&, TMenuItem& it) {
    MainSwitches.EEShowClipContent = !it.Checked();
    if (PlaylistForm) PlaylistForm->RepaintPanels(false);
  })->SetName("EEClipContentMenu");
  EEBehindClipsMenu = Add(EEViewMenu, "&Behind clips", emL, nullptr);
  // Tags count from 0 in caption order, so "Nothing" is 0 and "Aqua" is 4. Loading clamps the
  // saved style to 0 to 4; another caption needs that limit raised too.
  int32_t style = 0;
  for (const char* caption : {"&Nothing", "&Plain", "&Cel", "&Glass", "&Aqua"})
    Add(EEBehindClipsMenu, caption, emL,
        [](TEventEditForm&, TMenuItem& it) {
          BehindClipsStyle = int32_t(it.Tag);
          if (PlaylistForm) PlaylistForm->RepaintPanels(false);
        },
        0, style++)
        ->SetRadioItem(true);
  Add(EEViewMenu, "&Shadow", emPL,
      [](TEventEditForm&, TMenuItem& it) { WriteEditorDisplaySetting("Shadow", it.Checked() ? 0 : 1, true); })
      ->SetName("EEShadowMenu");
  Add(EEViewMenu, "&Rounded", emP,
      [](TEventEditForm&, TMenuItem& it) {
        RoundedNotes = it.Checked() ? 0 : 1;
        WriteEditorDisplaySetting("Rounded", RoundedNotes, false);
      })
      ->SetName("EERoundedMenu");
  Add(EEViewMenu, "Black &note labels", emP, [](TEventEditForm& e, TMenuItem& it) {
    // The key colours are updated before the repaint, so the panels are not drawn with the old
    // ones.
    BlackNoteLabels = it.Checked() ? 0 : 1;
    e.UpdateKeyColors();
    e.RepaintPanels(false);
  })->SetName("EEBlackLabelsMenu");
  NewItem(EEViewMenu, "-Time");
  const auto timeFlags = [](TEventEditForm&, TMenuItem& it) {
    // The item's name selects the switch and the last branch takes any other name, so a further
    // item using this command would toggle the track progress until it has a branch of its own.
    if (it.Name() == "EEPreciseTimeMenu") MainSwitches.TimeIndicatorVis = it.Checked() ? 0 : 1;
    else if (it.Name() == "EEClipProgMenu") MainSwitches.EELiveClipProg = !it.Checked();
    else MainSwitches.EELiveTrackProg = !it.Checked();
    RefreshEditorsAndPlaylist();
  };
  Add(EEViewMenu, "P&recise time indicator", emAll, timeFlags)->SetName("EEPreciseTimeMenu");
  Add(EEViewMenu, "Performance clip progress", emL, timeFlags)->SetName("EEClipProgMenu");
  Add(EEViewMenu, "Performance track progress", emL, timeFlags)->SetName("EETrackProgMenu");
  NewItem(EEViewMenu, "-");
  Add(EEViewMenu, "Swap &panels", emP, [](TEventEditForm& e, TMenuItem&) { SwapEditorPanels(e); });
  Add(EEViewMenu, "&Flip separator", emP, [](TEventEditForm& e, TMenuItem&) { FlipEditorSeparator(e); },
      ShortCut(VK_RETURN, ssShift));

  EEHelpersMenu = Add(root, "&Helpers", emEP, nullptr);
  const auto helper = [](TEventEditForm& e, TMenuItem& it) {
    const bool on = !it.Checked();
    const std::string& n = it.Name();
    // Names select the flag to set. They must match the SetName calls below, because an unknown
    // name changes nothing and still refreshes the editors.
    if (n == "EEHighlightsMenu") NoteGridHighlights = on;
    else if (n == "EEDetectScaleMenu") DetectScoreScale = on;
    else if (n == "EENotePropLengthMenu") NotePropLength = on;
    else if (n == "EEGhostsMenu") GhostChannels = on;
    else if (n == "EEEditableGhostsMenu") EditableGhosts = on;
    // Key colours and the detected key belong to the piano roll; the refresh that follows goes to
    // the event editors in general, since the flags are shared.
    if (e.Kind == kPianoRoll) {
      e.UpdateKeyColors();
      UpdateDetectedKey(e);
    }
    RefreshAllEventEditors();
  };
  Add(EEHelpersMenu, "&Note grid highlights", emP, helper, ShortCut('B', ssAlt))->SetName("EEHighlightsMenu");
  Add(EEHelpersMenu, "&Detect score scale", emP, helper)->SetName("EEDetectScaleMenu");
  Add(EEHelpersMenu, "Note &length in note properties", emP, helper)->SetName("EENotePropLengthMenu");
  Add(EEHelpersMenu, "&Ghost channels", emP, helper, ShortCut('V', ssAlt))->SetName("EEGhostsMenu");
  Add(EEHelpersMenu, "&Editable ghosts", emP, helper, ShortCut('V', ssCtrl | ssAlt))->SetName("EEEditableGhostsMenu");
  Add(EEHelpersMenu, "&Background waveform", emEP,
      [](TEventEditForm&, TMenuItem& it) { ShowReferenceSample(!it.Checked()); }, ShortCut('N', ssAlt))
      ->SetName("EEBackWaveMenu");

  EESnapMenu = Add(root, "S&nap", emAll, nullptr);
  EESnapMenu->OnClick = MakeNotify<&TEditorMenus::SnapMenuOpen>(this);
  // The marks follow at once: the menu may still be open.
  const auto snap = [this](TEventEditForm& e, TMenuItem& it) {
    // The menu position is the data, so inserting an item above shifts each kind after it. The
    // item for kind 3 is at index 5, and 5 - 2 gives 3 back.
    SetEditorSnap(e, it.MenuIndex() - 2);
    SnapMenuOpen(nullptr);
  };
  // An item's index - 2 is its snap kind: "Main" -2, a line, the kinds 0..14 (2 a line), a
  // line for 15, "Events" 16.
  // The snap items stay open on a right click, so the grid can be tried several ways.
  const auto keptOpen = [](TMenuItem* item) {
    // The cast holds only for items added with quick set to true, as the calls below do.
    static_cast<TQuickMenuItem*>(item)->Flags |= qmfNoClose;
    return item;
  };
  keptOpen(Add(EESnapMenu, "Main", emAll, snap, 0, 0, {}, true));
  NewItem(EESnapMenu, "-");
  for (int32_t kind = 0; kind <= snapBar; ++kind) {
    const std::string name = SnapKindNames[kind];
    // A "-" among the kind names still takes an index, which keeps the positions of the later
    // kinds in step with their numbers.
    if (name == "-") NewItem(EESnapMenu, "-");
    else keptOpen(Add(EESnapMenu, name, emAll, snap, 0, 0, {}, true));
  }
  NewItem(EESnapMenu, "-");
  keptOpen(Add(EESnapMenu, "Events", emPL, snap, 0, 0, {}, true))->SetName("EESnapEventsMenu");
}

void TEditorMenus::BuildSelectAndZoom(TMenuItem* root) {
  EESelectMenu = Add(root, "&Select", emAll, nullptr);
  Add(EESelectMenu, "&Deselect", emAll,
      [](TEventEditForm& e, TMenuItem&) {
        e.SetTimeSelection(-1, -1, false);
        // The empty edit is deliberate: with keep false, RunSelection clears the note selection by
        // itself.
        RunSelection(e, false, [](const TPanelNotes&) {});
      },
      ShortCut('D', ssCtrl))
      ->SetName("EEDeselectMenu");
  Add(EESelectMenu, "Select &all", emAll,
      [](TEventEditForm& e, TMenuItem&) { e.SetTimeSelection(0, std::max(e.ContentLength, 1), true); },
      ShortCut('A', ssCtrl));
  Add(EESelectMenu, "Select one at &random", emP,
      [](TEventEditForm& e, TMenuItem&) {
        // The present selection is kept, so repeated use adds notes one at a time.
        RunSelection(e, true, [](const TPanelNotes& p) { SelectRandomNotes(p.Notes, p.Low, p.High, 1, NextRandom); });
      },
      ShortCut('R', ssShift), 0, "|Add random note to selection");
  Add(EESelectMenu, "Select more at &random", emP,
      [](TEventEditForm& e, TMenuItem&) {
        RunSelection(e, false, [](const TPanelNotes& p) {
          // Half of the notes, rounded down: 9 notes in range ask for 4 and a single note asks for
          // none. The old selection is cleared first, so the result is a fresh draw.
          SelectRandomNotes(p.Notes, p.Low, p.High, CountNotesInRange(p.Notes, p.Low, p.High) / 2, NextRandom);
        });
      },
      ShortCut('M', ssShift), 0, "|Select random notes");
  Add(EESelectMenu, "Select by &color", emP,
      [](TEventEditForm& e, TMenuItem&) {
        const int32_t group = e.ColorGroup;
        RunSelection(e, false, [group](const TPanelNotes& p) { SelectNotesByColour(p.Notes, p.Low, p.High, group); });
      },
      ShortCut('C', ssShift), 0, "|Select all notes of the current color");
  // This has the same shortcut, Shift+C, as "Select by color". Their kind masks don't overlap and
  // MenuKey skips hidden items, so each editor finds just its own.
  Add(EESelectMenu, "Select by selected &source", emL,
      [](TEventEditForm& e, TMenuItem&) { SelectClipsBySelectedSource(&e); }, ShortCut('C', ssShift), 0,
      "|Select all clips of selected channels / patterns");
  Add(EESelectMenu, "Select &odd", emP,
      [](TEventEditForm& e, TMenuItem&) {
        RunSelection(e, false, [](const TPanelNotes& p) { SelectOddNotes(p.Notes, p.Low, p.High, TicksPerStep); });
      },
      ShortCut('O', ssShift), 0, "|Select odd (swung) notes");
  Add(EESelectMenu, "Select &muted", emPL, [](TEventEditForm& e, TMenuItem&) {
    // The value -1, outside the colour groups 0 to 15, is what asks for muted notes here.
    RunSelection(e, false, [](const TPanelNotes& p) { SelectNotesByColour(p.Notes, p.Low, p.High, -1); });
  });
  Add(EESelectMenu, "Select possible conflicts", emP, [](TEventEditForm& e, TMenuItem&) {
    RunSelection(e, false, [](const TPanelNotes& p) { SelectPossibleConflicts(p.Notes, p.Low, p.High); });
  });
  Add(EESelectMenu, "&Invert selection", emPL,
      [](TEventEditForm& e, TMenuItem&) {
        // The selection must be kept, since inverting an already cleared one would select
        // everything.
        RunSelection(e, true, [](const TPanelNotes& p) { InvertNoteSelection(p.Notes, p.Low, p.High); });
      },
      ShortCut('I', ssShift));
  Add(EESelectMenu, "Select &time around selection", emPL, [](TEventEditForm& e, TMenuItem&) { SelectTimeAround(e); },
      ShortCut(VK_RETURN, ssCtrl));
  const auto shiftTime = [](TEventEditForm& e, TMenuItem& it) { e.ShiftTimeSelection(int32_t(it.Tag)); };
  Add(EESelectMenu, "Select &previous time", emAll, shiftTime, ShortCut(VK_LEFT, ssCtrl), -1)
      ->SetName("EEPrevTimeMenu");
  Add(EESelectMenu, "Select &next time", emAll, shiftTime, ShortCut(VK_RIGHT, ssCtrl), 1)->SetName("EENextTimeMenu");
  Add(EESelectMenu, "Magic lasso", emPL, [](TEventEditForm& e, TMenuItem& it) {
    e.MagicLasso = !it.Checked();
  })->SetName("EEMagicLassoMenu");

  EEZoomMenu = Add(root, "&Zoom", emAll, nullptr);
  // Tag 0 zooms in and tag 1 out. gMenuByKey is true only while MenuKey runs the click, so a zoom
  // picked with the mouse does not anchor at the pointer, which is on the menu then.
  const auto zoom = [](TEventEditForm& e, TMenuItem& it) { ZoomEditorStep(e, it.Tag == 0, gMenuByKey); };
  Add(EEZoomMenu, "Zoom in", emAll, zoom, ShortCut(VK_PRIOR, {}), 0);
  Add(EEZoomMenu, "Zoom out", emAll, zoom, ShortCut(VK_NEXT, {}), 1);
  const auto quick = [](TEventEditForm& e, TMenuItem& it) { e.QuickZoom(int32_t(it.Tag)); };
  Add(EEZoomMenu, "Quick zoom 1", emAll, quick, ShortCut('1', ssShift), 0);
  Add(EEZoomMenu, "Quick zoom 2", emAll, quick, ShortCut('2', ssShift), 1);
  Add(EEZoomMenu, "Quick zoom 3", emAll, quick, ShortCut('3', ssShift), 2);
  Add(EEZoomMenu, "Zoom out far", emAll, [](TEventEditForm& e, TMenuItem&) { e.ZoomOutFull(); }, ShortCut('4', ssShift));
  Add(EEZoomMenu, "Zoom on selection", emAll, [](TEventEditForm& e, TMenuItem&) { ZoomOnNotes(e); },
      ShortCut('5', ssShift));
  // Shift+6 is used here and again for the step sequencer zoom; the first is for the playlist, the
  // second for the piano roll, so only one is visible when the key is looked up.
  Add(EEZoomMenu, "Zoom on performance clips", emL,
      [](TEventEditForm& e, TMenuItem&) { ZoomOnPerformanceClips(e); }, ShortCut('6', ssShift))
      ->SetName("EEZoomPerfMenu");
  Add(EEZoomMenu, "Step sequencer mode zoom", emP, [](TEventEditForm& e, TMenuItem&) { StepSequencerZoom(e); },
      ShortCut('6', ssShift));
  BuildTimeMarkerItems(root);

  NewItem(root, "-");
  EEChanSelMenu = Add(root, "Target channel", emP, nullptr);
  EEChanSelMenu->OnClick = MakeNotify<&TEditorMenus::ChanSelMenuOpen>(this);
  EEMRUEventsMenu = Add(root, "Target control", emEP, nullptr);
  EEMRUEventsMenu->OnClick = MakeNotify<&TEditorMenus::TargetControlMenuOpen>(this);
  EEClipSourceMenu = Add(root, "Current clip source", emL, nullptr);
  EEClipSourceMenu->OnClick = MakeNotify<&TEditorMenus::ClipSourceMenuOpen>(this);
  // Built when they open; a placeholder makes them show a submenu arrow.
  for (TMenuItem* m : {EEChanSelMenu, EEMRUEventsMenu, EEClipSourceMenu}) NewItem(m, "-");
  Add(root, "Relocate events", emE, [](TEventEditForm&, TMenuItem&) { RelocateEvents = !RelocateEvents; }, 0, 0,
      "|Adjust room for inserted or deleted events")
      ->SetName("EERelocateMenu");
  Add(root, "Auto smoothing", emEP, [](TEventEditForm&, TMenuItem&) { AutoSmoothing = !AutoSmoothing; }, 0, 0,
      "|Draw smooth event curves")
      ->SetName("EEAutoSmoothMenu");
  Add(root, "Performance mode", emL, [](TEventEditForm&, TMenuItem&) { SwitchPlaylistPerformanceMode(); },
      ShortCut('P', ssCtrl))
      ->SetName("EEPerfModeMenu");
  Add(root, "&Center", emAll,
      [](TEventEditForm& e, TMenuItem&) {
        // A negative position means there is nothing to centre on. PrepareFor disables the item
        // then too.
        if (e.PlayPosition() < 0) return;
        const double page = e.TimeScroller->SelLength();
        // Puts the position in the middle of the page without scrolling before the start: with a
        // page of 60, position 100 scrolls to 70, and position 20 would give -10 and stays at 0.
        e.TimeScroller->ScrollTo(0, std::max(0.0, e.PlayPosition() - page / 2));
        e.ScrollUpdate(true, false);
      },
      ShortCut('0', ssShift), 0, "|Center on playing position")
      ->SetName("EECenterMenu");
  Add(root, "&Detached", emAll, [](TEventEditForm& e, TMenuItem&) { ToggleWindowDocking(&e); })
      ->SetName("EEDetachedMenu");
}

// ---- opening ------------------------------------------------------------------------------

bool TEditorMenus::OpenOptions(TEventEditForm* e) {
  if (!e || e->Kind < 0) return false;
  TPoint p;
  // With the menu button held down the menu hangs from its lower edge; opened any other way it
  // appears at the mouse.
  if (e->MenuBtn && e->MenuBtn->Down()) p = e->MenuBtn->ClientToScreen({0, e->MenuBtn->Height()});
  else GetCursorPos(p);
  Popup(e, p, nullptr);
  return true;
}

void TEditorMenus::Popup(TEventEditForm* e, TPoint screen, TMenuItem* submenu) {
  if (!e || e->Kind < 0) return;
  // Has to come before the popup, because the submenu handlers and ItemClick work on
  // ActiveEditorForm. PrepareFor then sets the shared menu for this same editor.
  MakeCurrentEditor(e);
  PrepareFor(e, e->MenuBtn && e->MenuBtn->Down());
  if (submenu) {
    // PrepareFor has just hidden what does not fit the kind, so asking for the channel list from
    // the playlist opens nothing.
    if (!submenu->Visible()) return;
    if (submenu == EEClipSourceMenu && e->Kind != kPlaylistEditor) return;
  }
  EEMenu->PopupAt(screen.X, screen.Y - (submenu ? 1 : 0), submenu, e);
  // The filter holds for one popup. Reset here, the clip source list shows all its kinds the next
  // time it opens from the full menu.
  ClipSourceKindFilter = -1;
}

void TEditorMenus::PrepareFor(TEventEditForm* e, bool fromButton) {
  // Kept for MenuOpenWindow, which takes the window colours from this editor.
  fEditor = e;
  fFromButton = fromButton;
  const int32_t k = e->Kind;
  const uint8_t bit = KindBit(k);
  for (auto& [cItem, info] : fInfo) {
    auto* item = const_cast<TMenuItem*>(cItem);
    // This first pass resets each item in fInfo to what its kind allows; the numbered steps after
    // it only refine that. Moving a step above the loop would lose its result.
    const bool shown = info.Shown == emAll || (info.Shown & bit);
    item->SetVisible(shown);
    item->SetEnabled(shown);
  }
  const bool timeSel = e->Sel.Exists() && e->Sel.End > e->Sel.Start;
  const int32_t selected = SelectedInPanel(*e);
  // 1: what needs a time selection.
  for (TMenuItem* item : {Named("EEPrevTimeMenu"), Named("EENextTimeMenu"),
                          Named("EEInsertSpaceMenu"), Named("EESliceSpaceMenu"),
                          Named("EEDeleteSpaceMenu")})
    if (item) item->SetEnabled(item->Visible() && timeSel);
  // Deselect clears both the time range and the notes, so either one is enough to enable it.
  if (TMenuItem* d = Named("EEDeselectMenu")) d->SetEnabled(timeSel || selected > 0);
  // 2: the flags of the lanes that select.
  if (TMenuItem* m = Named("EEMagicLassoMenu")) m->SetChecked(e->MagicLasso);
  if (TMenuItem* m = Named("EELeftResizeMenu")) m->SetChecked(e->LeftResizing);
  // 3: the edit items.
  const bool cut = selected > 0 || k != kPlaylistEditor || timeSel;
  // Only the playlist can turn these off, when it has neither selected clips nor a time range. The
  // other kinds leave them enabled with nothing selected.
  for (TMenuItem* item : {EECutMenu, EECopyMenu, EEDeleteMenu, EEDuplicateMenu}) item->SetEnabled(cut);
  // Content copied from another kind of editor can't be pasted here; the shortcut is refused too,
  // since MenuKey passes over disabled items.
  EEPasteMenu->SetEnabled(InternalClipboard.ContentKind == e->ClipboardKind);
  // 4: the captions by kind.
  const std::string word = k == kPlaylistEditor ? "Shift" : "Transpose";
  if (TMenuItem* m = Named("EETransposeUpMenu")) m->SetCaption(word + " up");
  if (TMenuItem* m = Named("EETransposeDownMenu")) m->SetCaption(word + " down");
  // 5: checks.
  const auto check = [&](const char* name, bool on) {
    // A missing name is skipped silently, so a misspelt one shows up only as a mark that does not
    // change.
    if (TMenuItem* m = Named(name)) m->SetChecked(on);
  };
  check("EEInvGridMenu", e->InvGrid);
  check("EEKeepLabelsMenu", e->KeepLabelsOnScreen);
  check("EEClipContentMenu", MainSwitches.EEShowClipContent);
  check("EEShadowMenu", e->Shadow);
  check("EERoundedMenu", RoundedNotes == 1);
  check("EEBlackLabelsMenu", BlackNoteLabels == 1);
  check("EEPreciseTimeMenu", MainSwitches.TimeIndicatorVis > 0);
  check("EEClipProgMenu", MainSwitches.EELiveClipProg);
  check("EETrackProgMenu", MainSwitches.EELiveTrackProg);
  check("EEHighlightsMenu", NoteGridHighlights);
  check("EEDetectScaleMenu", DetectScoreScale);
  check("EENotePropLengthMenu", NotePropLength);
  check("EEGhostsMenu", GhostChannels);
  check("EEEditableGhostsMenu", EditableGhosts);
  check("EEBackWaveMenu", BackgroundWaveform);
  // Shown only when the program was started with "/BMP".
  if (TMenuItem* m = Named("WPToPRMenu"); m && !(MainForm && MainForm->WallpaperImportShown)) m->SetVisible(false);
  check("EERelocateMenu", RelocateEvents);
  check("EEAutoSmoothMenu", AutoSmoothing);
  check("EEPerfModeMenu", PerformanceMode);
  // A window without a parent is floating, which is what the mark means.
  check("EEDetachedMenu", e->Parent() == nullptr);
  check("EETrackSepMenu", PlaylistForm && PlaylistForm->ClipLanes && PlaylistForm->ClipLanes->TrackSeparators);
  for (int32_t i = 0; i < EETimeSegMenu->Count(); ++i)
    EETimeSegMenu->Items(i)->SetChecked(EETimeSegMenu->Items(i)->Tag == e->TimeSeg);
  for (int32_t i = 0; i < EEBehindClipsMenu->Count(); ++i)
    EEBehindClipsMenu->Items(i)->SetChecked(EEBehindClipsMenu->Items(i)->Tag == BehindClipsStyle);
  // 6: the event lane's ID and the play position.
  const bool laneId = e->EventLane && e->NoteColumn < 0 && e->EventLane->LowID >= 0 &&
                      e->EventLane->LowID != kNoLaneId;
  // Both commands need an event lane that shows a real event ID: a visible note column, a negative
  // ID or kNoLaneId leaves them disabled.
  if (TMenuItem* m = Named("EEInsertValueMenu")) m->SetEnabled(m->Visible() && laneId);
  if (TMenuItem* m = Named("EEToAutoClipMenu")) m->SetEnabled(m->Visible() && laneId);
  if (TMenuItem* m = Named("EECenterMenu")) m->SetEnabled(e->PlayPosition() >= 0);
  if (TMenuItem* m = Named("EEZoomPerfMenu")) m->SetEnabled(m->Visible() && PerformanceAreaLength() > 0);
  // 7: the built submenus keep a placeholder until they open.
  if (EEMRUEventsMenu->Visible()) {
    // Rows from the last opening belong to another moment and perhaps another editor, so they are
    // dropped here and built again when the submenu opens.
    ClearBuilt(EEMRUEventsMenu);
    NewItem(EEMRUEventsMenu, "-");
  }
  // 8: the mode section only when not from the options button.
  EEModeHeading->SetVisible(!fromButton);
  EEMenuHeading->SetVisible(!fromButton);
  // With the mode column shown, the menu heading begins a new column behind a bar. From the button
  // there is only one column and a break would leave an empty one.
  EEMenuHeading->SetBreak(fromButton ? TMenuBreak::mbNone : TMenuBreak::mbBarBreak);
  for (int32_t i = 0; i < 11; ++i) {
    TQuickBtn* b = e->ToolButton(int32_t(ModeItems[i]->Tag));
    // Overrides the first pass for the mode items: a tool is offered only if this editor has a
    // visible button for it. MenuKey and EditCommand pass fromButton as true, which hides all of
    // these.
    const bool shown = !fromButton && b && b->Visible();
    ModeItems[i]->SetVisible(shown);
    ModeItems[i]->SetEnabled(shown);
    ModeItems[i]->SetChecked(shown && b->Down());
    if (b) ModeItems[i]->SetCaption(b->Caption());
  }
  PrepareFileItems(e);
  // 9: the default item.
  EEEditMenu->SetDefault(!fromButton && InputDeviceType == 2);
  EEToolsMenu->SetDefault(!fromButton && InputDeviceType != 2 && e != PlaylistForm);
}

void TEditorMenus::MenuOpenWindow(TObject*, TQuickPopupMenuWindow* window) {
  // The editor's tinted look: its colour with red and blue swapped, one shade scaled by
  // 500/256, one lightened by 128.
  if (!fEditor || !window) return;
  const uint32_t c = SwapRBOpaque(uint32_t(ColorToRGB(fEditor->Color()))) & 0xFFFFFF;
  const auto scaled = [](uint32_t v, int32_t num) {
    uint32_t out = 0;
    // A channel of 64 becomes 64 * 500 / 256 = 125, and one of 131 or more ends at 255.
    for (int32_t s = 0; s < 24; s += 8) out |= uint32_t(std::min(255, int32_t((v >> s) & 255) * num / 256)) << s;
    return out;
  };
  const uint32_t light = ColorAdd(c, 128) & 0xFFFFFF;
  // The scaled colour is 0 only for a black editor, because even a channel of 1 stays 1. Scaling
  // can't brighten black, so the lightened shade serves for both.
  window->Props().SetBaseColor(scaled(c, 500) == 0 ? light : scaled(c, 500), light);
}

// ---- the mode items -----------------------------------------------------------------------

void TEditorMenus::MeasureModeItem(TObject*, int32_t& width, int32_t& height) {
  const double s = CurrentMenuWindow ? CurrentMenuWindow->Props().Scale : 1.0;
  width = int32_t(std::lround(22 * s));
  // The lowest bit forces an odd height: scale 1 gives 33, while 1.5 gives 49.5, rounded to 50 and
  // raised to 51.
  height = int32_t(std::lround(33 * s)) | 1;
}

void TEditorMenus::DrawModeItem(TObject* sender, TDIB& dib, const TRect& r, uint32_t state) {
  auto* item = static_cast<TMenuItem*>(sender);
  if (!CurrentMenuWindow) return;
  TQuickMenuProp& look = CurrentMenuWindow->Props();
  const double s = look.Scale;
  // The highlighted row wins over the checked one. The checked row is filled at half strength,
  // with the normal selection colour when the look has no faint one.
  if (state & odSelected) dib.FillRect(r, SwapRBOpaque(look.SelColor), 256);
  else if (item->Checked()) dib.FillRect(r, SwapRBOpaque(look.FaintSelColor ? look.FaintSelColor : look.SelColor), 128);
  TQuickFont glyphs;
  glyphs.SetName("P_QmGlyphs");
  glyphs.SetHeight(float(std::clamp(std::lround(29 * s), 1L, 1000L)));
  const int32_t indent = int32_t(std::lround(2 * s));
  constexpr uint32_t kPlainText = 0x8000, kCentred = 26;
  TRect box{r.Left + indent, r.Top, r.Right, r.Bottom};
  // The caption is the tool button's glyph character, so it is readable only in the P_QmGlyphs
  // font set above.
  dib.DrawText(glyphs, item->Caption(), box, kPlainText | kCentred,
               SwapRBOpaque(state & odSelected ? look.SelTextColor : look.TextColor), 256);
}

// ---- keys and edit commands ---------------------------------------------------------------

bool TEditorMenus::MenuKey(TEventEditForm* e, uint16_t key, TShiftState shift) {
  // While a popup is open the keys are left to it, and this lookup would also change the items
  // that are on screen.
  if (!e || e->Kind < 0 || IsQuickPopupOpen()) return false;
  // Only Shift, Ctrl and Alt are kept, so any other flag in the shift state can't spoil the
  // comparison.
  const TShortCut wanted = ShortCut(key, shift & (ssShift | ssCtrl | ssAlt));
  // PrepareFor overwrites both fields; they are put back after the search, since a key press opens
  // no window of its own.
  TEventEditForm* kept = fEditor;
  const bool keptButton = fFromButton;
  // Needed even though no menu appears: it decides which commands apply to this editor and sets
  // the marks that the toggle commands read.
  PrepareFor(e, true);
  // Only the whole tree's own items: the built submenus and the tools have keys of their own.
  std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* parent) -> TMenuItem* {
    for (int32_t i = 0; i < parent->Count(); ++i) {
      TMenuItem* item = parent->Items(i);
      // A hidden or disabled parent also closes off its children. This is what lets two kinds
      // share a shortcut and stops a disabled command from running.
      if (!item->Visible() || !item->Enabled()) continue;
      if (item->Count() > 0) {
        if (item == EEToolsMenu) continue;
        if (TMenuItem* found = find(item)) return found;
      } else if (item->ShortCutKey() == wanted && fInfo.count(item)) {
        return item;
      }
    }
    return nullptr;
  };
  TMenuItem* item = find(EEMenu->Items());
  fEditor = kept;
  fFromButton = keptButton;
  // False tells the caller that no command took the key.
  if (!item) return false;
  MakeCurrentEditor(e);
  // Set around the click alone, so a later mouse click on a zoom item is not taken for a key.
  gMenuByKey = true;
  item->Click();
  gMenuByKey = false;
  return true;
}

bool TEditorMenus::EditCommand(TEventEditForm* e, int32_t command) {
  if (!e || e->Kind < 0) return false;
  PrepareFor(e, true);
  // Any command other than copy, cut and paste gives no item and is reported as not handled.
  TMenuItem* item = command == acCopy ? EECopyMenu : command == acCut ? EECutMenu : command == acPaste ? EEPasteMenu : nullptr;
  // PrepareFor has just set the enabled state, so a paste with the wrong clipboard content or a
  // cut with nothing to cut returns false and the caller knows nothing ran.
  if (!item || !item->Enabled()) return false;
  MakeCurrentEditor(e);
  item->Click();
  return true;
}

// ---- the built submenus -------------------------------------------------------------------

void TEditorMenus::SnapMenuOpen(TObject*) {
  TEventEditForm* e = ActiveEditorForm;
  if (!e) return;
  for (int32_t i = 0; i < EESnapMenu->Count(); ++i) {
    TMenuItem* item = EESnapMenu->Items(i);
    if (item->IsLine()) continue;
    item->SetRadioItem(true);
    // The reverse of the index rule used by the snap command: Snap -2 marks index 0, "Main", and
    // Snap 0 marks index 2. Lines have been skipped and carry no mark.
    const bool current = i == e->View.Snap + 2;
    item->SetChecked(current);
    item->SetDefault(current);
  }
  // Hidden rather than removed, so the positions of the items don't change between editors.
  if (TMenuItem* events = Named("EESnapEventsMenu")) events->SetVisible(e->Kind != kEventEditor);
}

void TEditorMenus::StampMenuOpen(TObject*) {
  // The files are listed at the first opening and kept. Later openings don't read them again or
  // add the rows twice.
  if (fStampsListed) return;
  fStampsListed = true;
  // Kept in a member because the rows store only an index into it; reordering the list would make
  // rows choose other stamps.
  fStampFiles = ListStampFiles();
  for (size_t i = 0; i < fStampFiles.size(); ++i)
    Add(EEChordMenu, MenuText(fStampFiles[i]), emP,
        [this](TEventEditForm& e, TMenuItem& it) {
          if (it.Tag >= 0 && size_t(it.Tag) < fStampFiles.size()) ChooseStamp(e, fStampFiles[size_t(it.Tag)]);
        },
        0, intptr_t(i));
}

void TEditorMenus::ChanSelMenuOpen(TObject*) {
  TEventEditForm* e = ActiveEditorForm;
  TMenuItem* m = EEChanSelMenu;
  ClearBuilt(m);
  // Runs before the rows below read PatNoteCount.
  RefreshStepGrids();
  // At least one group, so channels are still listed when no filter groups exist.
  const int32_t groups = std::max(ChannelFilterGroupCount(), 1);
  for (int32_t g = 0; g < groups; ++g) {
    bool headed = false;
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* c = ChanList().GetChannel(i);
      // Channels whose group number is out of range are listed in group 0, so none goes missing:
      // with three groups, a channel in group -1 or 5 appears under the first heading.
      if (!c || (c->FilterGroup != g && !(g == 0 && (c->FilterGroup < 0 || c->FilterGroup >= groups)))) continue;
      // The heading waits for the first channel, so a group without channels leaves no empty
      // heading.
      if (!headed) {
        NewItem(m, "-" + GetChannelFilterGroupName(g));
        headed = true;
      }
      // The tag is the channel's index in the list, not its row, because grouping changes the
      // order on screen.
      TMenuItem* item = Add(m, MenuText(c->GetName(0)), emP,
                            [](TEventEditForm& ed, TMenuItem& it) { ed.SetChannel(int32_t(it.Tag), true); }, 0, i);
      if (c->PatNoteCount > 0) {
        item->SetChecked(true);
        item->Hint = CountHint(c->PatNoteCount, "note");
      }
      item->SetDefault(e && e->ChannelIndex == i);
    }
  }
  NewItem(m, "-");
  TMenuItem* autoLocate = Add(m, "Auto locate", emP, [](TEventEditForm&, TMenuItem& it) {
    AutoLocateChannel = !it.Checked();
  }, 0, 0, "|Auto select the first non-empty channel");
  autoLocate->SetChecked(AutoLocateChannel);
}

void TEditorMenus::TargetControlMenuOpen(TObject*) {
  TEventEditForm* e = ActiveEditorForm;
  TMenuItem* m = EEMRUEventsMenu;
  ClearBuilt(m);
  // An editor without a lane has no control to offer; the line keeps the submenu from being empty.
  if (!e || !e->EventLane) {
    NewItem(m, "-");
    return;
  }
  const std::vector<TEventCount> counts = CountLaneEvents(*e);
  const auto countOf = [&](int32_t id) {
    for (const TEventCount& c : counts)
      if (c.Id == id) return c.Count;
    return 0;
  };
  // While a note column is shown no event is current, so kNoLaneId stands in and the column's own
  // row can become the default.
  const int32_t laneId = e->NoteColumn < 0 ? e->EventLane->LowID : kNoLaneId;
  // One control can appear under several headings, for instance as a channel control and again as
  // a recent one. Only its first row is made the default.
  bool bold = false;
  const auto idRow = [&](const std::string& caption, int32_t tag, int32_t id) {
    TMenuItem* item = Add(m, caption, emEP, [](TEventEditForm& ed, TMenuItem& it) { SelectTargetControl(ed, int32_t(it.Tag)); },
                          0, tag);
    if (const int32_t n = countOf(id)) {
      item->SetChecked(true);
      item->Hint = CountHint(n, "event");
    }
    if (!bold && id == laneId) {
      item->SetDefault(true);
      bold = true;
    }
    return item;
  };
  if (e->Kind == kPianoRoll) {
    NewItem(m, "-Note properties");
    e->EventLane->LoadChannelColumnNames();
    for (int32_t col = 0; col < 6 && col < kNoteColumns; ++col) {
      TMenuItem* item = Add(m, MenuText(e->EventLane->ColumnNames[col][1]), emP,
                            [](TEventEditForm& ed, TMenuItem& it) { SelectTargetControl(ed, int32_t(it.Tag)); }, 0,
                            -col - 2);
      if (!bold && e->NoteColumn == col) {
        item->SetDefault(true);
        bold = true;
      }
    }
    NewItem(m, "-Channel controls")->SetBreak(TMenuBreak::mbBarBreak);
    // The channel index fills the upper 16 bits of an ID. For channel 3 the base is 196608, so its
    // volume is 196608, its panning 196609 and its pitch 196612.
    const int32_t holder = e->ChannelIndex * 65536;
    idRow("Channel panning", 1 + holder, 1 + holder);
    idRow("Channel volume", 0 + holder, holder);
    idRow("Channel pitch", 4 + holder, 4 + holder);
  }
  if (!counts.empty()) {
    NewItem(m, "-Pattern controls");
    for (const TEventCount& c : counts) idRow(MenuText(GetEventName(c.Id)), c.Id, c.Id);
  }
  if (!e->EventLane->RecentEventIDs.empty()) {
    NewItem(m, "-Recent controls");
    for (int32_t id : e->EventLane->RecentEventIDs) idRow(MenuText(GetEventName(id)), id, id);
  }
  if (m->Count() == 0) NewItem(m, "-");
}

void TEditorMenus::ClipSourceMenuOpen(TObject*) {
  TMenuItem* m = EEClipSourceMenu;
  ClearBuilt(m);
  // Below 0 lists all three sections; 0, 1 and 2 limit the menu to audio clips, automation clips
  // or patterns. Popup resets the filter afterwards.
  const int32_t only = ClipSourceKindFilter;
  const auto channels = [&](int32_t kind, const char* heading) {
    bool headed = false;
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* c = ChanList().GetChannel(i);
      if (!c || c->Kind != kind) continue;
      if (!headed) {
        NewItem(m, heading);
        headed = true;
      }
      TMenuItem* item = Add(m, MenuText(c->GetName(0)), emL,
                            [](TEventEditForm&, TMenuItem& it) { ChooseClipSourceChannel(int32_t(it.Tag)); }, 0, i);
      // Channels and patterns share PlaylistClipTemplate, so a channel's holder ID is moved up by
      // 0x5000 before comparing; the pattern rows compare with PatternItemRef.
      item->SetDefault(PlaylistClipTemplate == c->HolderID() + 0x5000);
    }
  };
  if (only < 0 || only == 0) channels(ckAudioClip, "-Audio clip sources");
  if (only < 0 || only == 1) channels(ckAutomation, "-Automation clip sources");
  if (only < 0 || only == 2) {
    NewItem(m, "-Pattern clip sources");
    const auto patternRow = [&](int32_t pattern) {
      std::string name;
      GetPatternName(pattern, name, false);
      TMenuItem* item = Add(m, MenuText(name), emL,
                            [](TEventEditForm&, TMenuItem& it) {
                              if (MainForm) MainForm->SelectPatternBySelector(int32_t(it.Tag));
                            },
                            0, pattern);
      item->SetDefault(PlaylistClipTemplate == int32_t(PatternItemRef(pattern)));
    };
    bool listed = false;
    for (int32_t p = 1; p < 999 && p < kPatternSlots; ++p)
      if (!IsPatternEmpty(p, true)) {
        patternRow(p);
        listed = true;
      }
    // When the loop finds no pattern with content, pattern 1 is offered, so this section has at
    // least one row to pick.
    if (!listed) patternRow(1);
    else if (999 < kPatternSlots && !IsPatternEmpty(999, true)) patternRow(999);
  }
  if (m->Count() == 0) NewItem(m, "-");
}

// ---- the note colour menu -----------------------------------------------------------------

void TEditorMenus::BuildNoteColours() {
  EENoteColMenu = new TQuickPopupMenu(this);
  EENoteColMenu->SetName("EENoteColMenu");
  EENoteColMenu->Options |= poHideGutter;
  EENoteColMenu->OnOpenWindow = MakeEvent<&TEditorMenus::NoteColMenuOpenWindow>(this);
  for (int32_t group = 0; group < 16; ++group) {
    // These items don't go through Add, so PrepareFor and ItemClick have no part in them;
    // PrepareNoteColours keeps them up to date and NoteColourClick handles the choice.
    TQuickMenuItem* item = AddQuickMenuItem(EENoteColMenu->Items(), -1, std::to_string(group + 1),
                                            MakeNotify<&TEditorMenus::NoteColourClick>(this));
    item->Flags |= qmfNoAnim;
    item->Tag = group;
    item->Hint = "|Color group / MIDI channel " + std::to_string(group + 1);
    // Groups 4, 8 and 12 start a new column, which makes a block of four by four.
    if (group > 0 && group % 4 == 0) item->SetBreak(TMenuBreak::mbBreak);
    item->OnMeasureItem = MakeEvent<&TEditorMenus::MeasureColourItem>(this);
    item->OnAdvancedDrawItem = MakeEvent<&TEditorMenus::DrawColourItem>(this);
  }
}

void TEditorMenus::PrepareNoteColours() {
  TEventEditForm* roll = LastPianoRollForm;
  if (!roll) return;
  TMenuItem* root = EENoteColMenu->Items();
  for (int32_t i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    const int32_t group = int32_t(item->Tag);
    // Only 1 to 9 get an access key, as "&10" would claim the key 1 a second time. Captions are
    // reset at each opening, so names from another channel's plugin don't linger.
    item->SetCaption((group < 9 ? "&" : "") + std::to_string(group + 1));
    item->SetDefault(group == roll->ColorGroup);
    item->Hint.clear();
  }
  // The channel's native plugin may name the groups (its MIDI channels, say).
  TPublicChannel* channel = ChanList().GetChannel(roll->ChannelIndex);
  // Other channels keep the plain numbers set above.
  if (!channel || !channel->Plugin || channel->PluginKind != pkNative) return;
  for (int32_t i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    // Plugins answer in UTF-8 or, older ones, in the Windows code page.
    const std::string name = Utf8OrAnsiToUtf8(channel->Plugin->GetName(pnNoteColour, int32_t(item->Tag), 0));
    if (name.empty()) continue;
    // The leading ampersand matters to DrawColourItem: it marks the caption as one that may hold a
    // name to draw under the number.
    item->SetCaption("&" + name);
    item->Hint = name;
  }
}

void TEditorMenus::PopupNoteColours(TPoint screen) {
  if (!LastPianoRollForm) return;
  // Names and the default depend on the roll and its channel, so they are refreshed before the
  // windows open and measure their items.
  PrepareNoteColours();
  EENoteColMenu->PopupAt(screen.X, screen.Y, nullptr, LastPianoRollForm->ColorBtn);
}

void TEditorMenus::NoteColMenuOpenWindow(TObject*, TQuickPopupMenuWindow* window) {
  if (!window) return;
  TQuickMenuProp& look = window->Props();
  // Items fill their columns: no margins, gutter, arrow room or gaps around them.
  look.Margins = {};
  look.Alpha = 255;
  look.ColumnGap = 0;
  look.GutterWidth = look.NarrowGutterWidth = look.ArrowWidth = look.NoArrowPadding = look.IconColumnWidth = 0;
}

void TEditorMenus::NoteColourClick(TObject* sender) {
  // Works on the last piano roll and not on the active editor, the same form that
  // PrepareNoteColours took the names from.
  if (TEventEditForm* roll = LastPianoRollForm) SetColorGroup(*roll, int32_t(static_cast<TMenuItem*>(sender)->Tag));
}

void TEditorMenus::MeasureColourItem(TObject*, int32_t& width, int32_t& height) {
  const double s = CurrentMenuWindow ? CurrentMenuWindow->Props().Scale : 1.0;
  const int32_t base = CurrentMenuWindow ? CurrentMenuWindow->Props().ItemHeight : 0;
  // Subtracting 0.5 before lround rounds down: 40.9 becomes 40.4 and gives 40, while a whole 40
  // becomes 39.5 and still gives 40, since lround takes halves away from zero.
  width = int32_t(std::lround(40 * s - 0.5));
  // The swatch is at least square. At scale 1 an item height of 20 gives 45, and one of 10 would
  // give 35 and is raised to the width of 40.
  height = std::max(width, base + int32_t(std::lround(25 * s - 0.5)));
}

void TEditorMenus::DrawColourItem(TObject* sender, TDIB& dib, const TRect& r, uint32_t state) {
  auto* item = static_cast<TMenuItem*>(sender);
  const int32_t group = int32_t(item->Tag) & 15;
  const uint32_t colour = NoteGroupColour(group);  // 0x00BBGGRR
  dib.FillRect(r, SwapRBOpaque(colour), 256);
  const int32_t cr = colour & 255, cg = (colour >> 8) & 255, cb = (colour >> 16) & 255;
  // The weights add up to 65536, so the shift by 16 brings white to exactly 255 and keeps the
  // result between 0 and 255.
  const int32_t luma = (19595 * cr + 38470 * cg + 7471 * cb) >> 16;
  const auto shifted = [&](int32_t amount) {
    // The shift grows with the colour's brightness: at luma 200, -140 gives -109 on each channel,
    // while a black group is not changed at all.
    const int32_t d = luma * amount / 256;
    const auto ch = [&](int32_t v) { return uint32_t(std::clamp(v + d, 0, 255)); };
    // The group colour has red in its low byte and the picture's colours have it in the third, so
    // the channels change places here as SwapRBOpaque does for the background.
    return 0xFF000000u | (ch(cr) << 16) | (ch(cg) << 8) | ch(cb);
  };
  const double s = CurrentMenuWindow ? CurrentMenuWindow->Props().Scale : 1.0;
  const bool lit = state & odSelected;
  constexpr uint32_t kPlainText = 0x8000, kCentred = 26;
  TQuickFont glyphs;
  glyphs.SetName("P_QmGlyphs");
  // The large glyph that marks the highlighted group is drawn first, so the number and the name
  // lie on top of it.
  if (lit && CurrentMenuWindow && CurrentMenuWindow->Props().ItemFont) {
    glyphs.SetHeight(CurrentMenuWindow->Props().ItemFont->Height() * 2);
    TRect box = r;
    dib.DrawText(glyphs, "b", box, kPlainText | kCentred, shifted(88), 256);
  }
  glyphs.SetHeight(float(std::max(1L, std::lround(15 * s - 0.5))));
  const int32_t top = r.Top + int32_t(std::lround(3 * s));
  TRect numberBox{r.Left, top, r.Right, top + int32_t(std::lround(16 * s))};
  // The number is lighter than the swatch when highlighted and darker otherwise.
  dib.DrawText(glyphs, std::to_string(group + 1), numberBox, kPlainText | kCentred, shifted(lit ? 48 : -140), 256);
  // A plugin's name for the group stands under the number; a caption that is only the
  // number (with or without its "&") draws nothing more.
  const std::string& caption = item->Caption();
  const std::string number = std::to_string(group + 1);
  // For group 4, "&5" is just the number and stops here, while "&Lead" goes on and draws "Lead"
  // without its ampersand.
  if (caption.size() > 1 && caption[0] == '&' && caption != "&" + number && CurrentMenuWindow &&
      CurrentMenuWindow->Props().ItemFont) {
    const int32_t y = top + int32_t(std::lround(19 * s)), dx = int32_t(std::lround(s));
    TRect textBox{r.Left + dx, y, r.Right, r.Bottom};
    dib.DrawText(*CurrentMenuWindow->Props().ItemFont, caption.substr(1), textBox, kPlainText | kCentred, shifted(-140), 256);
  }
}

// ---- settings -----------------------------------------------------------------------------

void WriteEditorDisplaySetting(const char* ident, int32_t value, bool forEveryEditor) {
  if (SettingsStore) {
    try {
      // Each kind keeps its own section; a setting for every editor goes into all three.
      const char* const sections[] = {"EventEditForm", "PRForm", "PLForm"};
      // Every setting but these two is stored as a boolean. A new setting with more than two
      // values has to be named here, or it would be saved as just on or off.
      const bool boolean = std::string(ident) != "Time seg" && std::string(ident) != "Grid color";
      for (const char* name : sections) {
        // Without forEveryEditor only the active editor's section is written; when no editor is
        // active there is none to single out and all three are written.
        if (!forEveryEditor && ActiveEditorForm && ActiveEditorForm->SettingsName != name) continue;
        const std::string section = std::string("Windows\\") + name;
        if (boolean) SettingsStore->WriteBool(section, ident, value != 0);
        else SettingsStore->WriteInteger(section, ident, value);
      }
    } catch (const std::exception&) {
      // A store that refuses the write keeps the old setting; the editors read what it has.
    }
  }
  // Runs after the write, and also after a failed one or with no store, so the editors show what
  // is really stored.
  RereadAllEditorSettings();
}

namespace {

struct TEditorHelperFlag {
  const char* Ident;
  // Points at the live global, so one table serves both loading and saving.
  bool* Flag;
};
// The strings are the stored names and some differ from the variables, such as "BlackKeys" for
// NoteGridHighlights. Renaming one would make an existing saved value go unread.
const TEditorHelperFlag kEditorHelperFlags[] = {{"GhostChannels", &GhostChannels},
                                                {"EditableGhosts", &EditableGhosts},
                                                {"BlackKeys", &NoteGridHighlights},
                                                {"KeyDetection", &DetectScoreScale},
                                                {"NotePropLength", &NotePropLength}};

}  // namespace

void LoadOrSaveEditorHelperFlags(bool save) {
  if (!SettingsStore) return;
  for (const TEditorHelperFlag& f : kEditorHelperFlags) {
    // The try is inside the loop, so one bad value does not keep the other flags from being loaded
    // or saved.
    try {
      // When loading, the flag's present value is the default, so a missing entry changes nothing.
      if (save) SettingsStore->WriteBool("General", f.Ident, *f.Flag);
      else *f.Flag = SettingsStore->ReadBool("General", f.Ident, *f.Flag);
    } catch (const std::exception&) {
      // A value of another type counts as missing: the flag keeps its value.
    }
  }
  if (!save) {
    // "AUGlass" keeps the playlist's clip backgrounds with them, and the playlist's clip
    // options and note colours beside them.
    try {
      // The clamp keeps a stored number within the styles the "Behind clips" menu offers: a saved
      // 9 becomes 4 and a saved -3 becomes 0.
      BehindClipsStyle = std::clamp(SettingsStore->ReadInteger("General", "AUGlass", BehindClipsStyle), 0, 4);
      ClipZeroCrossings = SettingsStore->ReadBool("General", "AUZeroCrossing", ClipZeroCrossings);
      ClipStretch = SettingsStore->ReadBool("General", "AUStretch", ClipStretch);
      // Limited to 0 to 2 as it is read. These four reads share one try, so an exception in an
      // earlier one leaves the later values as they were.
      ClipNoteColorMode = std::clamp(SettingsStore->ReadInteger("General", "NoteCol", ClipNoteColorMode), 0, 2);
    } catch (const std::exception&) {
    }
    // The playlist's buttons show these options, so they are updated after the load; saving
    // changes no option and needs no update.
    if (PlaylistForm) UpdateClipOptionButtons(*PlaylistForm);
  } else {
    try {
      SettingsStore->WriteInteger("General", "AUGlass", BehindClipsStyle);
      SettingsStore->WriteBool("General", "AUZeroCrossing", ClipZeroCrossings);
      SettingsStore->WriteBool("General", "AUStretch", ClipStretch);
      SettingsStore->WriteInteger("General", "NoteCol", ClipNoteColorMode);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace kw
