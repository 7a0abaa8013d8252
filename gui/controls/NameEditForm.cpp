/*
 * Runs a small modal dialog that edits a name and, where the caller wants them, a colour and an
 * icon. EditNameColorIcon builds the form, fills its menus, places it, runs it and copies the
 * accepted values back; the two shorter calls go through it with hidden markers for what they
 * leave out. While a menu is open, the selected item is previewed on the form through SetColor or
 * SetIcon, and the remembered value comes back when no usable item is selected. The recent lists
 * and the presets file are globals shared by successive dialogs, and the lists are updated after
 * each run.
 */
#include "gui/controls/NameEditForm.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/TouchInput.h"
#include "gui/base/WinTools.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Screen.h"
#include "gui/vcl/StringList.h"
#include "gui/controls/QuickColorDialog.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickMemo.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"

namespace kw {

// Newest first. In both lists colour 0 marks a free slot: BuildColorMenu fills such slots and
// BuildPresetsMenu skips them. Here only the colours count; name and icon stay empty.
std::array<TNameColor, 10> RecentNameColors;
std::array<TNameColor, 10> RecentNames;
// Read each time BuildPresetsMenu runs, so a caller may exchange it for a single dialog.
std::string NamePresetsFile;
// The ends of the palette's lightness and saturation ranges, as fractions of 1. NamePaletteColor
// interpolates between them.
double NamePaletteLightHigh = 0.4, NamePaletteLightLow = 0.075, NamePaletteSatHigh = 0.45, NamePaletteSatLow = 0.25;
int32_t NamePaletteBrightness = 0;
TQuickFont* NameDialogIconFont = nullptr;

namespace {

// Menu order, not code order. A positive code is a glyph with its name as hint, and 0 clears the
// icon. Negative codes are headings: -1 starts a new menu column, -2 stays in the current one.
// Names may repeat (73 and 74 are both "Automation"), so look entries up by code.
const std::vector<TMixerIcon> kNameDialogIconTable = {
    {-1, "-Reset"}, {0, "None"}, {-1, "-Content"}, {70, "Score"}, {71, "Melodic score"}, {72, "Step sequence"},
    {73, "Automation"}, {74, "Automation"}, {75, "Audio"}, {116, "Master"}, {-1, "-Instr"}, {1, "Dry guitar"},
    {2, "Electric guitar"}, {3, "Violin"}, {90, "Banjo"}, {8, "Trumpet"}, {120, "Saxophone"}, {4, "Snare drum"},
    {5, "Kick drum"}, {7, "Bongos"}, {128, "Tambourine"}, {129, "Shaker"}, {111, "Drum machine"}, {123, "Drum pads"},
    {-1, "- "}, {6, "Cymbal"}, {80, "Gong"}, {79, "Triangle"}, {78, "Bell"}, {121, "More cowbell"}, {89, "Chimes"},
    {81, "Glockenspiel"}, {12, "Piano / keyboard"}, {9, "Organ"}, {10, "Pan flute"}, {91, "Flute"}, {112, "Whistle"},
    {11, "Harp"}, {-1, "-Solf\xC3\xA8ge"}, {13, "Treble clef"}, {14, "Bass clef"}, {15, "Diapason"},
    {109, "Arpeggiato"}, {-1, "-Synth"}, {16, "Sawtooth / synthesizer"}, {17, "Pulse / synthesizer"},
    {122, "Wobbling"}, {18, "Sample"}, {19, "Sliced loop"}, {20, "Speech"}, {21, "Male speech"},
    {22, "Female speech"}, {23, "Vocoder"}, {83, "Additive"}, {84, "Subtractive"}, {85, "FM"}, {86, "Sustaining"},
    {87, "Twanged"}, {127, "Ostrelle"}, {-1, "-Effect"}, {26, "Effect"}, {82, "Compression"}, {114, "Low-pass"},
    {115, "High-pass"}, {117, "Equalizer"}, {119, "Reverb"}, {25, "Movie score"}, {24, "Nature sounds"},
    {-1, "-Gear"}, {27, "Plugin"}, {96, "MIDI"}, {28, "Headphones"}, {29, "Speakers"}, {30, "Microphone"},
    {31, "Jack plug"}, {32, "CD / DVD"}, {88, "LP"}, {124, "Touchscreen"}, {36, "Knob / remote control"},
    {35, "Joystick / remote control"}, {-1, "-Misc"}, {104, "Gear"}, {95, "Wrench"}, {103, "Scissors"},
    {102, "Magnifying glass"}, {105, "Battery"}, {107, "Magnet"}, {92, "Padlock"}, {110, "Folder"}, {93, "Link"},
    {106, "Package"}, {113, "Project"}, {94, "Patch"}, {99, "Time"}, {125, "Building block"}, {45, "Jet Set Willy"},
    {-1, "-Info"}, {37, "Comment"}, {100, "Pencil"}, {41, "?"}, {42, "!"}, {43, "Good"}, {44, "Bad"}, {108, "Ugly"},
    {97, "Happy"}, {98, "Sad"}, {101, "Forbidden"}, {38, "Visual"}, {76, "Foreground"}, {77, "Background"},
    {126, "Hot"}, {-1, "-Number"}, {59, "One"}, {60, "Two"}, {61, "Three"}, {62, "Four"}, {63, "Five"}, {64, "Six"},
    {65, "Seven"}, {66, "Eight"}, {67, "Nine"}, {-1, "-Routing"}, {39, "Track routing"}, {40, "Track routing"},
    {68, "Track routing"}, {69, "Track routing"}, {118, "Send"}, {33, "In"}, {34, "Out"}, {-1, "-Channel"},
    {55, "Mono"}, {56, "Stereo"}, {57, "Stereo left"}, {58, "Stereo right"}, {-2, "-Quad"}, {53, "Quad front"},
    {54, "Quad rear"}, {-2, "-5.1"}, {46, "5.1 front"}, {47, "5.1 rear"}, {48, "5.1 center + sub"}, {-2, "-7.1"},
    {49, "7.1 front"}, {50, "7.1 side"}, {51, "7.1 rear"}, {52, "7.1 center + sub"},
};

// One field of a presets line as a whole number (blanks around it allowed); false otherwise.
bool ReadPresetNumber(std::string_view field, int64_t& value) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r')) field.remove_suffix(1);
  if (field.empty()) return false;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field has to be a number: "12a" stops at the a and fails, and so does a value too
  // large for 64 bits. A minus sign is accepted, so callers check the range themselves.
  return error == std::errc() && end == field.data() + field.size();
}

// Six digits with leading zeros; bits above the 24 colour bits are dropped, so 0xFF0000FF gives
// "0000FF".
std::string HexColour(uint32_t colour) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", unsigned(colour & 0xFFFFFF));
  return buf;
}

}  // namespace

const std::vector<TMixerIcon>& NameDialogIcons() { return kNameDialogIconTable; }

std::string IconCaption(int32_t code) {
  std::string s;
  // The glyphs sit in the Unicode private use area from U+F400 on: code 70 becomes U+F446.
  AppendCodePoint(s, char32_t(0xF400 + code));
  return s;
}

std::string GetIconName(int32_t code) {
  // Without this test -1 would find the first heading, "-Reset", and 0 would return "None" as if
  // it were an icon's name.
  if (code <= 0) return {};
  for (const TMixerIcon& e : kNameDialogIconTable)
    if (e.Code == code) return e.Name;
  return {};
}

// Code 0 needs its own test because GetIconName returns an empty name for it, though "no icon" is
// a valid choice.
bool IsNameDialogIcon(int32_t code) { return code == 0 || !GetIconName(code).empty(); }

uint32_t NamePaletteColor(int32_t j) {
  // j runs from 0 to 524, 21 hues of 25 shades. Within a hue, c steps the lightness and r the
  // saturation, so j = 37 gives c = 2, r = 2 and k = 1.
  const int32_t c = j % 5, r = (j / 5) % 5, k = (j / 25) % 21;
  const double l = NamePaletteLightHigh - (NamePaletteLightHigh - NamePaletteLightLow) * c / 4;
  // A curve rather than a straight line: t is 0 at r = 0, about 0.65 at r = 2 and 1 at r = 4. With
  // the default range, saturation runs 0.45, about 0.32, 0.25, falling fastest at the start.
  const double t = 1 - (std::pow(3.5, 1 - r / 4.0) - 1) / 2.5;
  const double s = NamePaletteSatHigh - (NamePaletteSatHigh - NamePaletteSatLow) * t;
  const double h = k / 21.0 + 1.2428571428571428571;
  // The hue offset pushes h past 1, so the whole part is taken off: k = 0 starts at about 0.243
  // and k = 20 ends at about 0.195.
  return ColorAdd(HSLToColor(float(h - std::floor(h)), float(l), float(s)), NamePaletteBrightness);
}

int32_t NamePaletteItemSize(double scale) {
  const int32_t a = int32_t(std::lround(std::max(1.0, scale) * 14));
  // Rounded down to an even number: scale 1 gives 14, and scale 1.5 gives 21, then 20.
  return a & ~1;
}

void MoveToFrontOfRecent(std::array<TNameColor, 10>& list, const TNameColor& entry, bool byColourOnly) {
  // Starting at the last slot means an entry that is not found pushes out the oldest one.
  size_t at = list.size() - 1;
  for (size_t i = 0; i < list.size(); ++i)
    if (byColourOnly ? list[i].Color == entry.Color : list[i] == entry) {
      at = i;
      break;
    }
  // The entries ahead of the match move down one place, so A B C with C used again becomes C A B.
  // The entry must not refer into the list itself, as this shift would overwrite it before it is
  // stored.
  for (size_t i = at; i > 0; --i) list[i] = list[i - 1];
  list[0] = byColourOnly ? TNameColor{{}, entry.Color, 0} : entry;
}

// Reads one preset per line as name,colour,icon with decimal numbers: "Kick,255,5" is the name
// Kick, colour 0x0000FF and icon 5. The name ends at the first comma, so it can't contain one.
// Colour and icon may be left out.
std::vector<TNameColor> ReadNamePresets(const std::string& fileName) {
  std::vector<TNameColor> out;
  std::ifstream in(fileName, std::ios::binary);
  // A file that can't be opened gives an empty list, not an error.
  if (!in) return out;
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode keeps the carriage return of Windows line ends, which would otherwise become
    // part of a name that stands alone on its line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TNameColor e;
    const size_t c1 = line.find(',');
    e.Name = line.substr(0, c1);
    if (c1 != std::string::npos) {
      const size_t c2 = line.find(',', c1 + 1);
      int64_t v = 0;
      // Outside input: a colour out of 24 bits or an icon not in the table reads as 0.
      if (ReadPresetNumber(std::string_view(line).substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1), v))
        e.Color = v >= 0 && v <= 0xFFFFFF ? uint32_t(v) : 0;
      // The upper bound is tested before the cast, so a huge number can't wrap round to a valid
      // icon code.
      if (c2 != std::string::npos && ReadPresetNumber(std::string_view(line).substr(c2 + 1), v))
        e.Icon = v > 0 && v < 0x10000 && IsNameDialogIcon(int32_t(v)) ? int32_t(v) : 0;
    }
    // Blank lines are kept as entries with an empty name, so they take up a place in the menu's
    // columns of ten.
    out.push_back(std::move(e));
  }
  return out;
}

// ---- the form ----------------------------------------------------------------------------------

TNameEditForm::TNameEditForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  ApplyStyle(1);
  // The form sees the keys before the focused edit does; KeyDown depends on this for Return and
  // the function keys.
  KeyPreview = true;
  NameEdit = new TQuickEdit(this);
  NameEdit->SetParent(this);
  NameEdit->SetText("Name");
  // Return accepts the dialog rather than leaving the edit.
  NameEdit->SetOptions(NameEdit->Options() | qmNoUnfocus);
  ColorBtn = new TQuickBtn(this);
  ColorBtn->SetParent(this);
  ColorBtn->SetHint("|^^F2 / F3^Select color");
  ColorBtn->OnMouseDown = MakeEvent<&TNameEditForm::ColorBtnMouseDown>(this);
  // The left button opens the colour menu; the right one picks a random colour, the middle
  // one the colour dialog.
  ColorBtn->PopupButton = TMouseButton::mbLeft;
  SearchLabel = new TQuickLabel(this);
  SearchLabel->SetParent(this);
  {
    std::string glyph;
    AppendCodePoint(glyph, char32_t(0xF05B));
    SearchLabel->SetCaption(glyph);
  }
  SearchLabel->SetVisible(false);
  IconBtn = new TSysBtn(this);
  IconBtn->SetName("IconBtn");
  // A plain menu button: a double click must not close the dialog as the system button does.
  IconBtn->SetSysCommand(TSysCommand::scNone);
  IconBtn->SetHint("|^^F5^Icon");
  // Like the presets button beside it, its menu drops below the caption bar.
  IconBtn->PopupAlign = TPopupAlign::Popup_Bottom;
  OkBtn = new TSysBtn(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetSysCommand(TSysCommand::scModalOk);
  OkBtn->SetHint("|Accept");
  OkBtn->SetCaption("OK");
  ColMenu = new TQuickPopupMenu(this);
  IconMenu = new TQuickPopupMenu(this);
  PresetsMenu = new TQuickPopupMenu(this);
  ColorBtn->SetPopupMenu(ColMenu);
  IconBtn->SetPopupMenu(IconMenu);
  // BeforePopup corrects where a menu opens, OnPopup stores the value to return to, OnOpenWindow
  // sets the look and OnSelectItem previews. The item clicks, attached where the menus are filled,
  // make the choice final.
  ColorBtn->BeforePopup = MakeEvent<&TNameEditForm::ColorBtnBeforePopup>(this);
  IconBtn->BeforePopup = MakeEvent<&TNameEditForm::IconBtnBeforePopup>(this);
  ColMenu->OnPopup = MakeNotify<&TNameEditForm::ColMenuPopup>(this);
  ColMenu->OnOpenWindow = MakeEvent<&TNameEditForm::ColMenuOpenWindow>(this);
  ColMenu->OnSelectItem = MakeEvent<&TNameEditForm::ColMenuSelectItem>(this);
  IconMenu->OnPopup = MakeNotify<&TNameEditForm::IconMenuPopup>(this);
  IconMenu->OnOpenWindow = MakeEvent<&TNameEditForm::IconMenuOpenWindow>(this);
  IconMenu->OnSelectItem = MakeEvent<&TNameEditForm::IconMenuSelectItem>(this);
  IconBtn->QuickFont().SetName("P_QmGlyphs");
  // The look: no focus fade, the buttons in the caption bar's colours, a fainter inactive title.
  Options |= wpNoFocusAnim;
  NameEdit->SetTextMargins(1, 0);
  // The caption bar sits under the name, placed by EditNameColorIcon: the icon and OK buttons
  // join the close button at its right end, looking as it does.
  NewCaption->SetAlign(TAlign::alNone);
  for (TSysBtn* b : {OkBtn, IconBtn}) {
    // Automatic sizing goes off so that the buttons keep the close button's size given below.
    b->SetOptions((b->Options() & ~tbAutoSize) | tbTransparent);
    b->SetStyle(CloseBtn->Style());
    b->SetFXType(CloseBtn->FXType());
    b->FXWhen = CloseBtn->FXWhen;
    b->SetAllCorners(CloseBtn->Corner(0));
    SetQuickControlFlags(b, b->QuickFlags() | qcHotMargins);
    b->SetAlignWithMargins(true);
    b->Margins().SetBounds(0, 1, 0, 1);
    b->SetBounds(0, 0, CloseBtn->Width(), CloseBtn->Height());
    b->SetAlign(TAlign::alRight);
    b->SetParent(NewCaption);
  }
  OkBtn->QuickFont().SetName("P_LargeTitleBar");
  // The font has to be set first, because the automatic width is measured with it. OK is made
  // wider than the close button where its caption needs the room.
  OkBtn->SetWidth(std::max(CloseBtn->Width(), OkBtn->GetAutoWidth()));
  for (TSysBtn* b : {MenuBtn, OkBtn}) b->Margins().SetRight(-1);
  NewCaption->SetTextInactiveColor(TColor(ColorAdd(ColorToRGB(Color()), 64) & 0xFFFFFF));
  NewCaption->SetTextActiveColor(TColor(NewCaption->QuickFont().Color() & 0xFFFFFF));
  // The close button takes the caption bar's colours before the other buttons copy them from it,
  // so this order matters.
  CloseBtn->SetColor(NewCaption->Color());
  CloseBtn->QuickFont().SetColor(NewCaption->QuickFont().Color());
  for (TSysBtn* b : {MenuBtn, OkBtn, IconBtn}) b->SetColor(CloseBtn->Color());
  for (TSysBtn* b : {MenuBtn, OkBtn}) b->QuickFont().SetColor(CloseBtn->QuickFont().Color());
  OnActivate = MakeNotify<&TNameEditForm::FormActivate>(this);
  MenuBtn->SetHint("|Presets");
  MenuBtn->SetPopupMenu(PresetsMenu);
  // The presets button shares the icon button's handler, which lines both menus up with the
  // presets button.
  MenuBtn->BeforePopup = MakeEvent<&TNameEditForm::IconBtnBeforePopup>(this);
}

// The name takes the keys as soon as the dialog is shown; with a pen, where typing is slow,
// the presets open at once.
void TNameEditForm::FormActivate(TObject*) {
  if (NameEdit->CanFocus()) NameEdit->SetFocus();
  // The Running test keeps a second activation from opening the menu again while it is up.
  if (MenuBtn->Visible() && InputDeviceType == 2 && !PresetsMenu->Running()) MenuBtn->PopupMenuAtCursor(false);
}

// The icon button's Tag is where the chosen icon is kept; the form has no separate field for it.
// Zero means none.
int32_t TNameEditForm::Icon() const { return int32_t(IconBtn->Tag); }

// Leaves fRememberedColour alone, so the menu can call it for previews and still go back to the
// earlier colour.
void TNameEditForm::SetColor(uint32_t colour) {
  fColour = colour;
  ColorBtn->SetColor(TColor(colour));
  float h = 0, l = 0, s = 0;
  ColorToHSL(colour, h, l, s);
  // The selection in the name takes the colour's hue and saturation at a fixed lightness of 0.38,
  // so it stays visible for black and white alike.
  NameEdit->SetSelColor(HSLToColor(h, l, 0.38f) | 0xFF000000u);
  NameEdit->Invalidate();
}

void TNameEditForm::SetIcon(int32_t code) {
  IconBtn->Tag = code;
  // A glyph is set at height 16. Without an icon the caption is empty and the down arrow shows
  // instead, at 26.
  IconBtn->QuickFont().SetHeight(float(ControlDispMetrics(IconBtn).ScaleInt(code > 0 ? 16 : 26)));
  if (code > 0) {
    IconBtn->SetCaption(IconCaption(code));
    IconBtn->SetOptions(IconBtn->Options() & ~tbDownArrow);
  } else {
    IconBtn->SetCaption("");
    IconBtn->SetOptions(IconBtn->Options() | tbDownArrow);
  }
}

// The item order is a contract with MeasureColorItem, DrawColorMenuItem, ColorBtnBeforePopup and
// RandomMenuColour: 0 is "More colors...", 1 the random colour, 2 to 11 the recent colours and 12
// to 536 the palette. Moving or adding items means changing those methods too.
void TNameEditForm::BuildColorMenu() {
  TMenuItem* items = ColMenu->Items();
  items->Clear();
  const auto add = [&](uint32_t colour, intptr_t tag, const std::string& hint, bool columnBreak) {
    TQuickMenuItem* item = AddQuickMenuItem(items, -1, HexColour(colour), MakeNotify<&TNameEditForm::ColorItemClick>(this));
    item->Flags |= qmfNoAnim;
    item->Tag = tag;
    item->Hint = hint;
    item->OnMeasureItem = MakeEvent<&TNameEditForm::MeasureColorItem>(this);
    item->OnAdvancedDrawItem = MakeEvent<&TNameEditForm::DrawColorMenuItem>(this);
    if (columnBreak) item->SetBreak(TMenuBreak::mbBreak);
  };
  // The plus of "More colors..." takes the caption bar's colour lightened; its Tag holds it
  // below -1 so that even black stays negative.
  const uint32_t plus = ColorAdd(ColorToRGB(NewCaption ? NewCaption->Color() : Color()), 16) & 0xFFFFFF;
  add(0, -1 - intptr_t(plus), "More colors...", false);
  // The Tag of 0 is a placeholder; ColorBtnBeforePopup draws a fresh colour each time before the
  // menu opens.
  add(0, 0, "Random color", false);
  for (size_t i = 0; i < RecentNameColors.size(); ++i) {
    // Free slots take the form's present colour, and the global list keeps it. SetColor must
    // therefore have run before the menu is built.
    if (RecentNameColors[i].Color == 0) RecentNameColors[i].Color = fColour;
    const uint32_t c = RecentNameColors[i].Color;
    add(c, c, "Most recently used color " + std::to_string(i + 1), false);
  }
  for (int32_t j = 0; j < 525; ++j) {
    const uint32_t c = NamePaletteColor(j);
    // A break every 25 items puts each hue in a column of its own, 21 columns in all.
    add(c, c, "Color " + HexColour(c), j % 25 == 0);
  }
}

uint32_t TNameEditForm::RandomMenuColour() {
  TMenuItem* items = ColMenu->Items();
  // The menu stays empty when the colour is hidden; the present colour is then returned unchanged.
  if (items->Count() <= 10) return fColour;
  // Starting at 10 keeps clear of "More colors...", whose negative Tag is not a colour, and of the
  // random item itself. The min below holds the index inside the menu.
  const int32_t i = 10 + int32_t(NextRandom() * (items->Count() - 10));
  return uint32_t(items->Items(std::min(i, items->Count() - 1))->Tag);
}

void TNameEditForm::ColorItemClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  if (item->Tag < 0) {
    PickColorDialog();
    return;
  }
  SetColor(uint32_t(item->Tag));
  // The click makes the preview final: a later ColMenuSelectItem without an item goes back to this
  // colour and not to the one from before the menu.
  fRememberedColour = fColour;
}

void TNameEditForm::PickColorDialog() {
  float h = 0, l = 0, s = 0;
  ColorToHSL(fColour, h, l, s);
  TStringList custom;
  // Offers sixteen custom colours, ColorA to ColorP, spaced evenly round the hue circle from the
  // present colour at its own lightness and saturation.
  for (int32_t i = 0; i < 16; ++i) {
    const float hue = h + float(i) / 16;
    char line[24];
    std::snprintf(line, sizeof line, "Color%c=%08X", char('A' + i),
                  unsigned(HSLToColor(hue - std::floor(hue), l, s) & 0xFFFFFF));
    custom.Add(line);
  }
  std::unique_ptr<TQuickColorDialog> dialog(new TQuickColorDialog(nullptr));
  dialog->SetCustomColors(custom);
  // The dialog works on a copy, so a cancel leaves the form's colour as it was.
  uint32_t colour = fColour;
  if (dialog->Execute(colour)) SetColor(colour);
  fRememberedColour = fColour;
}

void TNameEditForm::ColorBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  if (button == TMouseButton::mbMiddle) PickColorDialog();
  else if (button == TMouseButton::mbRight) SetColor(RandomMenuColour());
}

void TNameEditForm::IconItemClick(TObject* sender) {
  SetIcon(int32_t(static_cast<TMenuItem*>(sender)->Tag));
  fRememberedIcon = Icon();
}

// ---- own-drawn menus -----------------------------------------------------------------------------

void TNameEditForm::SetMenuLook(TQuickMenuProp& p, float scale, int32_t alpha) {
  // Used for the opened windows and also by ColorBtnBeforePopup on a trial look, so both reckon
  // with the same margins.
  p.SetScale(scale);
  p.SetBaseColor(ColorAdd(ColorToRGB(Color()), 164) & 0xFFFFFF, SwapRB(NameEdit->SelColor()) & 0xFFFFFF);
  p.Alpha = alpha;
  // Items fill their columns: no gutter, arrow room or gaps around them.
  p.Margins = {0, 0, 0, 0};
  p.ColumnGap = 0;
  p.GutterWidth = p.NarrowGutterWidth = p.ArrowWidth = p.NoArrowPadding = 0;
}

void TNameEditForm::ColMenuPopup(TObject*) { fRememberedColour = fColour; }

// Opens the menu higher by its border and top margin, so that the first item, as tall as the
// colour button, lines up with it.
void TNameEditForm::ColorBtnBeforePopup(TObject*, TPoint& p) {
  // The window's border and top margin lie above its first item: the look the window will
  // take tells how much.
  TQuickMenuProp look;
  look.Assign(*DefaultQuickMenuProp);
  SetMenuLook(look, ColMenuScale(look.Scale), 255);
  p.Y -= look.BorderWidth + look.Margins.Top;
  // Picked before the menu shows, so the swatch displays the very colour a click on it will set.
  if (ColMenu->Items()->Count() > 1) ColMenu->Items()->Items(1)->Tag = intptr_t(RandomMenuColour());
}

void TNameEditForm::IconBtnBeforePopup(TObject*, TPoint& p) {
  p.X -= MenuBtn->Left();
  // Moves the menu from the button's lower edge to the form's, less one thin line so the borders
  // overlap. With a form height of 60, the bar at 30 and a button at 2 that is 20 high, a line of
  // 1 gives 60 - 30 - 2 - 20 - 1 = 7.
  p.Y += Height() - NewCaption->Top() - MenuBtn->Top() - MenuBtn->Height() - ControlDispMetrics(this).ThinLineWidth;
}

float TNameEditForm::ColMenuScale(float scale) {
  // Input device 2 is the pen, which gets swatches at 1.5 or more.
  if (InputDeviceType == 2) scale = std::max(scale, 1.5f);
  TRect work;
  GetWorkArea(work);
  // The cap follows the shorter side of the work area, since 25 swatches of 14 pixels need 350 at
  // scale 1. A side of 1080 allows 2.7 and one of 600 allows 1.5; the cap does not go below 1.
  return std::min(scale, std::max(1.0f, float(std::min(work.Width(), work.Height())) / 400));
}

void TNameEditForm::ColMenuOpenWindow(TObject*, TQuickPopupMenuWindow* window) {
  // Has to use the same scale rule as ColorBtnBeforePopup, or the opening position no longer fits
  // the window.
  SetMenuLook(window->Props(), ColMenuScale(window->Props().Scale), 255);
}

void TNameEditForm::ColMenuSelectItem(TObject*, TMenuItem* item) {
  // Previews the selected colour. No item, or the negative Tag of "More colors...", brings the
  // remembered colour back.
  SetColor(item && item->Tag >= 0 ? uint32_t(item->Tag) : fRememberedColour);
}

void TNameEditForm::MeasureColorItem(TObject* sender, int32_t& width, int32_t& height) {
  const int32_t index = static_cast<TMenuItem*>(sender)->MenuIndex();
  // CurrentMenuWindow can be null, and scale 1 is used then.
  const int32_t a = NamePaletteItemSize(CurrentMenuWindow ? CurrentMenuWindow->Props().Scale : 1);
  if (index >= 12) {
    width = height = a;
    return;
  }
  // The first column is as tall as a palette column.
  width = a + 4;
  const int32_t button = ColorBtn->Height();
  // The first column's twelve items add up to 25 * a exactly. With a = 14 and a button of 40, b is
  // 310 and d is 26 (rounded up); the random item takes the remaining 310 - 260 = 50, and 40 + 50
  // + 260 = 350.
  const int32_t b = 25 * a - button, d = (b + 11) / 12;
  height = index == 0 ? button : index == 1 ? b - 10 * d : d;
}

void TNameEditForm::DrawColorMenuItem(TObject* sender, TDIB& dib, const TRect& r, TOwnerDrawState state) {
  auto* item = static_cast<TMenuItem*>(sender);
  const int32_t index = item->MenuIndex();
  const bool lit = state & odSelected;
  const uint32_t back = SwapRBOpaque(CurrentMenuWindow ? CurrentMenuWindow->Props().BackColor : ColorToRGB(Color()));
  dib.FillRect(r, back, 256);
  if (item->Tag < 0) {
    // Undoes the packing from BuildColorMenu: a Tag of -1 is black again.
    const uint32_t colour = SwapRBOpaque(uint32_t(-1 - item->Tag));
    const TRect box{r.Left, r.Top, r.Right - 2, r.Bottom};
    if (lit) dib.FillRect(box, colour, 256);
    // When lit, the box is filled with the plus's colour and the plus is drawn in the background
    // colour, so it stays readable.
    const uint32_t ink = lit ? back : colour;
    const int32_t cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2, half = box.Width() / 4;
    dib.FillRect({cx - half, cy - 1, cx + half, cy + 1}, ink, 256);
    dib.FillRect({cx - 1, cy - half, cx + 1, cy + half}, ink, 256);
    return;
  }
  // First-column swatches leave two pixels free above and to the right, which separates them;
  // palette swatches touch each other.
  const TRect swatch = index < 12 ? TRect{r.Left, r.Top + 2, r.Right - 2, r.Bottom} : r;
  dib.FillRect(swatch, SwapRBOpaque(uint32_t(item->Tag)), 256);
  if (lit) {
    // The selection mark spans about 80 percent of the swatch's shorter side: for 14 by 14 the
    // radius is 5.2, rounded to 5, plus 0.45.
    const float outer = float(std::lround(std::min(swatch.Width() - 1, swatch.Height() - 1) / 2.0 * 0.8)) + 0.45f;
    dib.FillDiscLCD(0xFF000000u, (swatch.Left + swatch.Right) / 2.0f, (swatch.Top + swatch.Bottom) / 2.0f,
                    outer - 4.0f / 3, outer, 2.0f / 3);
  }
}

void TNameEditForm::IconMenuPopup(TObject*) {
  fRememberedIcon = Icon();
  for (int32_t i = 0; i < IconMenu->Items()->Count(); ++i) {
    TMenuItem* item = IconMenu->Items()->Items(i);
    // Marks the icon in use as the menu's default item; with no icon that is "None", whose Tag is
    // 0.
    item->SetDefault(item->Tag == fRememberedIcon);
  }
}

void TNameEditForm::IconMenuOpenWindow(TObject*, TQuickPopupMenuWindow* window) {
  // Limits the scale by the screen height, as the glyph items are large: 1080 gives 11 * 0.125 =
  // 1.375.
  const float limit = float(std::lround(Screen->Height() * 0.01) * 0.125);
  SetMenuLook(window->Props(), std::min(window->Props().Scale, limit), 250);
}

void TNameEditForm::IconMenuSelectItem(TObject*, TMenuItem* item) {
  // Headings carry Tag -1, so passing over one shows the remembered icon again.
  SetIcon(item && item->Tag >= 0 ? int32_t(item->Tag) : fRememberedIcon);
}

void TNameEditForm::MeasureIconMenuItem(TObject*, int32_t& width, int32_t& height) {
  width = height = int32_t(std::lround((CurrentMenuWindow ? CurrentMenuWindow->Props().Scale : 1) * 44));
}

void TNameEditForm::DrawIconMenuItem(TObject* sender, TDIB& dib, const TRect& r, TOwnerDrawState state) {
  auto* item = static_cast<TMenuItem*>(sender);
  // The font is created at the first draw and then kept. It is a copy, so setting its height does
  // not touch the shared NameDialogIconFont.
  if (!fIconFont) {
    fIconFont = NameDialogIconFont ? TQuickFont::CreateFrom(*NameDialogIconFont) : std::make_unique<TQuickFont>();
    if (!NameDialogIconFont) fIconFont->SetName("P_QmGlyphs");
  }
  const float scale = CurrentMenuWindow ? CurrentMenuWindow->Props().Scale : 1;
  // Set on each draw because the menu's scale can differ from one opening to the next.
  fIconFont->SetHeight(float(std::clamp(int32_t(std::lround(scale * 32)), 1, 1000)));
  const TQuickMenuProp* p = CurrentMenuWindow ? &CurrentMenuWindow->Props() : nullptr;
  const uint32_t text = p ? ((state & odSelected) ? p->SelTextColor : p->TextColor) : 0;
  TRectD box{double(r.Left), double(r.Top), double(r.Right), double(r.Bottom)};
  dib.DrawTextF(*fIconFont, item->Caption(), box, 0x801A, SwapRBOpaque(text), 248);
}

void TNameEditForm::BuildPresetsMenu() {
  TMenuItem* items = PresetsMenu->Items();
  items->Clear();
  // fPresets runs parallel to the menu items, so both are cleared and filled together; PresetClick
  // finds its entry by the item's Tag.
  fPresets.clear();
  const auto add = [&](const TNameColor& e, TMenuBreak brk) {
    TQuickMenuItem* item = AddQuickMenuItem(items, -1, e.Name, MakeNotify<&TNameEditForm::PresetClick>(this));
    item->Flags |= qmfNormalCaption;
    // The entry's index, not a packed colour and icon: icons above 127 would not fit.
    item->Tag = intptr_t(fPresets.size());
    item->SetBreak(brk);
    fPresets.push_back(e);
  };
  bool recent = false;
  for (const TNameColor& e : RecentNames)
    if (e.Color != 0) {
      add(e, TMenuBreak::mbNone);
      recent = true;
    }
  const std::vector<TNameColor> lines = ReadNamePresets(NamePresetsFile);
  // The file's presets begin a new column when recent names stand before them, then a barred one
  // after every ten lines.
  for (size_t i = 0; i < lines.size(); ++i)
    add(lines[i], i == 0 ? (recent ? TMenuBreak::mbBreak : TMenuBreak::mbNone)
                         : i % 10 == 0 ? TMenuBreak::mbBarBreak : TMenuBreak::mbNone);
}

void TNameEditForm::PresetClick(TObject* sender) {
  const intptr_t i = static_cast<TMenuItem*>(sender)->Tag;
  // A Tag outside the list is ignored, so nothing changes and the dialog stays open.
  if (i < 0 || size_t(i) >= fPresets.size()) return;
  const TNameColor& e = fPresets[size_t(i)];
  SetColor(e.Color);
  SetIcon(e.Icon);
  NameEdit->SetText(e.Name);
  // A preset is a complete answer: it sets colour, icon and name and closes the dialog as OK
  // would.
  ModalResult = mrOk;
}

void TNameEditForm::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN: ModalResult = mrOk; break;
    case VK_F2:
      // With the colour hidden, F2 and F3 leave the method with key unchanged, so they are not
      // marked as handled.
      if (!ColorBtn->Visible()) return;
      SetColor(RandomMenuColour());
      break;
    case VK_F3:
      if (!ColorBtn->Visible()) return;
      SetColor(RecentNameColors[0].Color);
      break;
    case VK_F5:
      // F5 turns the icon's name into the text and selects it, so typing replaces it. Without an
      // icon there is no name to take.
      if (IconBtn->Tag <= 0) return;
      NameEdit->SetText(GetIconName(int32_t(IconBtn->Tag)));
      NameEdit->SelectAll();
      break;
    default: TKwBaseVectorForm::KeyDown(key, shift); return;
  }
  // Zero tells the caller that the key is used up, so the edit does not act on it as well.
  key = 0;
}

// ---- the calls -----------------------------------------------------------------------------------

bool EditNameColorIcon(int32_t x, int32_t y, const std::string& title, int32_t options, int32_t fontSize,
                       int32_t& icon, uint32_t& colour, std::string& name) {
  std::unique_ptr<TNameEditForm> form(new TNameEditForm(nullptr));
  TNameEditForm* f = form.get();
  f->SetCaption(title);
  // Zero stands for the default of 19, and a negative size counts by its absolute value: -12 gives
  // 12.
  const int32_t size = std::clamp(fontSize == 0 ? 19 : std::abs(fontSize), 1, 1000);
  f->NameEdit->QuickFont().SetSize(float(size));
  f->NameEdit->SetText(name);
  f->NameEdit->SelectAll();
  // Measured after the font size is set, since the dialog's dimensions are derived from this row
  // height.
  const int32_t row = f->NameEdit->QuickFont().GetRowHeight(1);
  const int32_t editTop = 2, h = row + editTop + 2;
  int32_t w = 7 * row;
  f->SearchLabel->SetVisible(options & ndoSearchLabel);
  const bool iconShown = icon != kNameDialogHidden;
  f->IconBtn->SetVisible(iconShown);
  if (iconShown) {
    for (const TMixerIcon& e : NameDialogIcons()) {
      TQuickMenuItem* item = AddQuickMenuItem(f->IconMenu->Items(), -1, e.Code < 0 || e.Code == 0 ? e.Name : IconCaption(e.Code),
                                              MakeNotify<&TNameEditForm::IconItemClick>(f));
      // Both kinds of heading get Tag -1 below, but code -1 alone opens a column; -2 headings such
      // as "-5.1" stay under the section they belong to.
      if (e.Code == -1) item->SetBreak(TMenuBreak::mbBarBreak);
      item->Tag = e.Code < 0 ? -1 : e.Code;
      item->Hint = e.Name;
      if (e.Code > 0) {
        item->OnMeasureItem = MakeEvent<&TNameEditForm::MeasureIconMenuItem>(f);
        item->OnAdvancedDrawItem = MakeEvent<&TNameEditForm::DrawIconMenuItem>(f);
      }
    }
    f->SetIcon(icon);
  }
  const bool colourShown = colour != uint32_t(kNameDialogHidden);
  f->ColorBtn->SetVisible(colourShown);
  if (colourShown) {
    // The colour comes first because BuildColorMenu fills free recent slots with it.
    f->SetColor(colour);
    f->BuildColorMenu();
    w += h;
  }
  if (f->MenuBtn) f->MenuBtn->SetVisible(options & ndoPresets);
  if (options & ndoPresets) f->BuildPresetsMenu();
  // The caption bar lies under the name, so the inner height holds both; the colour button
  // stands at the right of both.
  TNewCaption* bar = f->NewCaption;
  // The bar overlaps the name's row by one pixel. With a row of 30 and a bar of 24, barTop is 31
  // and innerH is 55; the colour button is then 47 wide, and from w = 244 the name keeps 193.
  const int32_t barTop = editTop + row - 1, innerH = barTop + bar->Height();
  f->SetInnerSize(w, innerH);
  const int32_t btnW = colourShown ? int32_t(std::lround(innerH * 0.85)) : 0;
  f->NameEdit->SetBounds(2, editTop, w - btnW - 4, row);
  f->ColorBtn->SetBounds(w - btnW, 0, btnW, innerH);
  const int32_t barLeft = f->NameEdit->Left() - 2;
  // The bar reaches six pixels past the colour button's left edge, but not beyond the form: 197 +
  // 6 = 203 in the example above, and the full width without a colour.
  bar->SetBounds(barLeft, barTop, std::min(w - barLeft, f->ColorBtn->Left() - barLeft + 6), bar->Height());
  bar->SetTextLeft(f->CloseBtn->Margins().Left() + f->CloseBtn->Margins().Right());

  // Placing: at the mouse, the dialog's bottom-right corner a little past it, or with the
  // name edit's left middle at (x, y); always inside the work area.
  TRect work;
  GetWorkArea(work);
  const int32_t outerW = f->Width(), outerH = f->Height();
  int32_t left = x, top = y;
  if (x == -1) {
    // The middle of the work area serves as the starting value in case the cursor position can't
    // be read.
    TPoint p{(work.Left + work.Right) / 2, (work.Top + work.Bottom) / 2};
    GetCursorPos(p);
    left = p.X + 9 - outerW;
    top = p.Y + 9 - outerH;
  } else {
    // Lifts the form so that y falls on the middle of the name: with a row of 30, y = 500 gives a
    // top of 483, the edit starts at 485 and its middle is at 500.
    top -= row / 2 + editTop;
  }
  // The right and bottom limits are applied last, so they win when the form is larger than the
  // work area.
  left = std::min(std::max(work.Left, left), work.Right - outerW);
  top = std::min(std::max(work.Top, top), work.Bottom - outerH);
  f->SetBounds(left, top, outerW, outerH);

  bool accepted = false;
  if (options & ndoIconOnly) {
    TPoint p{left, top};
    GetCursorPos(p);
    f->IconMenu->PopupAt(p.X, p.Y, nullptr, f);
    // Handles waiting messages before the icon is read, while the form, which is not shown in this
    // mode, still exists.
    Application->ProcessMessages();
    icon = f->Icon();
    // Counts as accepted even if no item was chosen; icon then holds whatever the form has.
    accepted = true;
  } else {
    accepted = f->ShowModal() == mrOk;
    if (accepted) {
      name = f->NameEdit->Text();
      // Hidden values are not written back, so the caller's marker stays as it was.
      if (colourShown) colour = f->Colour();
      if (iconShown) icon = f->Icon();
    }
  }
  // Runs after a cancel too, with the values the caller passed in.
  if (colourShown) MoveToFrontOfRecent(RecentNameColors, {{}, colour, 0}, true);
  // Hidden values are stored as 0 so that the marker does not get into the list. An entry with
  // colour 0 is kept but not offered in the presets menu.
  if (!name.empty()) MoveToFrontOfRecent(RecentNames, {name, colourShown ? colour : 0, iconShown ? icon : 0}, false);
  return accepted;
}

bool EditNameColor(int32_t x, int32_t y, const std::string& title, int32_t options, int32_t fontSize,
                   uint32_t& colour, std::string& name) {
  // The marker hides the icon button and leaves its menu unfilled.
  int32_t icon = kNameDialogHidden;
  return EditNameColorIcon(x, y, title, options, fontSize, icon, colour, name);
}

bool EditName(int32_t x, int32_t y, const std::string& title, int32_t options, int32_t fontSize, std::string& name) {
  // Hides the colour button as well, which also makes the dialog narrower; EditNameColor then
  // hides the icon.
  uint32_t colour = uint32_t(kNameDialogHidden);
  return EditNameColor(x, y, title, options, fontSize, colour, name);
}

}  // namespace kw
