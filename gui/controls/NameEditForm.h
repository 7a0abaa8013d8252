// The small dialog in which the user names an item and, where the item has them, picks its
// colour and icon: a one-line edit, a colour button with the palette menu, an icon button with
// the icon menu and a presets menu of recent names and of names read from a presets file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/BaseVectorForm.h"
#include "gui/vcl/Menus.h"

namespace kw {

class TQuickEdit;
class TQuickBtn;
class TQuickLabel;
class TQuickPopupMenu;
class TQuickPopupMenuWindow;
class TQuickMenuProp;
class TDIB;

struct TNameColor {
  std::string Name;
  uint32_t Color = 0;
  int32_t Icon = 0;
  bool operator==(const TNameColor&) const = default;
};

struct TMixerIcon {
  int32_t Code;
  const char* Name;
};

// "No button": an Icon or Color passed as this hides its button.
constexpr int32_t kNameDialogHidden = 2147483647;
// Options of EditNameColorIcon.
constexpr int32_t ndoSearchLabel = 1, ndoIconOnly = 2, ndoPresets = 4;

extern std::array<TNameColor, 10> RecentNameColors;  // only the colours are used; 0 is empty
extern std::array<TNameColor, 10> RecentNames;       // most recent first
extern std::string NamePresetsFile;
extern double NamePaletteLightHigh, NamePaletteLightLow, NamePaletteSatHigh, NamePaletteSatLow;
extern int32_t NamePaletteBrightness;
// The font that draws the icon menu's items; the main window makes it. Without it the items
// draw with the program's glyph font.
extern TQuickFont* NameDialogIconFont;

// The icon table: Code -1 heads a new menu column, -2 a heading in the same column.
const std::vector<TMixerIcon>& NameDialogIcons();
// The first entry's name with that code; empty for codes of 0 or less and codes not listed.
std::string GetIconName(int32_t code);
// The icon font's glyph of an icon code (0xF400 + code) as text.
std::string IconCaption(int32_t code);
bool IsNameDialogIcon(int32_t code);
// Palette colour j (0..524) from the palette globals.
uint32_t NamePaletteColor(int32_t j);
// The side of a palette item in a menu of that scale.
int32_t NamePaletteItemSize(double scale);
// Moves the entry to the front of the list (the entries before its place, or the first nine
// when it is not listed, move one down).
void MoveToFrontOfRecent(std::array<TNameColor, 10>& list, const TNameColor& entry, bool byColourOnly);
// The presets file's lines as name, colour and icon (colour held to 24 bits, an unknown icon
// 0, a line without numbers colour 0 and icon 0); empty when the file cannot be read.
std::vector<TNameColor> ReadNamePresets(const std::string& fileName);

class TNameEditForm : public TKwBaseVectorForm {
 public:
  explicit TNameEditForm(TComponent* owner);

  TQuickEdit* NameEdit = nullptr;
  TQuickBtn* ColorBtn = nullptr;
  TQuickLabel* SearchLabel = nullptr;
  TSysBtn* IconBtn = nullptr;
  TSysBtn* OkBtn = nullptr;
  TQuickPopupMenu *ColMenu = nullptr, *IconMenu = nullptr, *PresetsMenu = nullptr;

  void SetColor(uint32_t colour);
  void SetIcon(int32_t code);
  uint32_t Colour() const { return fColour; }
  int32_t Icon() const;
  // The presets menu's entries in item order (an item's Tag is its index here).
  const std::vector<TNameColor>& Presets() const { return fPresets; }
  void BuildColorMenu();
  void BuildPresetsMenu();
  void PresetClick(TObject* sender);
  void FormActivate(TObject* sender);
  void ColorItemClick(TObject* sender);
  // The colour dialog, fully open at the button's colour with 16 custom colours around it.
  void PickColorDialog();
  // The colour menu opens with its first item level with the colour button; "Random color"
  // takes the colour it will give.
  void ColorBtnBeforePopup(TObject* sender, TPoint& p);
  // The icon and presets menus drop from the caption bar's left end under the dialog.
  void IconBtnBeforePopup(TObject* sender, TPoint& p);
  void ColorBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // The colour and icon menus draw their own items and preview the highlighted one.
  void MeasureColorItem(TObject* sender, int32_t& width, int32_t& height);
  void DrawColorMenuItem(TObject* sender, TDIB& dib, const TRect& rect, TOwnerDrawState state);
  void ColMenuPopup(TObject* sender);
  void ColMenuOpenWindow(TObject* sender, TQuickPopupMenuWindow* window);
  void ColMenuSelectItem(TObject* sender, TMenuItem* item);
  void MeasureIconMenuItem(TObject* sender, int32_t& width, int32_t& height);
  void DrawIconMenuItem(TObject* sender, TDIB& dib, const TRect& rect, TOwnerDrawState state);
  void IconMenuPopup(TObject* sender);
  void IconMenuOpenWindow(TObject* sender, TQuickPopupMenuWindow* window);
  void IconMenuSelectItem(TObject* sender, TMenuItem* item);
  void IconItemClick(TObject* sender);
  // A random colour from the palette and the recent colours, as "Random color" picks.
  uint32_t RandomMenuColour();

 protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  uint32_t fColour = 0;
  std::vector<TNameColor> fPresets;
  // The colour or icon a menu opened with, shown again when no item is highlighted.
  uint32_t fRememberedColour = 0;
  int32_t fRememberedIcon = 0;
  std::unique_ptr<TQuickFont> fIconFont;
  void SetMenuLook(TQuickMenuProp& props, float scale, int32_t alpha);
  static float ColMenuScale(float scale);
};

bool EditNameColorIcon(int32_t x, int32_t y, const std::string& title, int32_t options, int32_t fontSize,
                       int32_t& icon, uint32_t& colour, std::string& name);
bool EditNameColor(int32_t x, int32_t y, const std::string& title, int32_t options, int32_t fontSize,
                   uint32_t& colour, std::string& name);
bool EditName(int32_t x, int32_t y, const std::string& title, int32_t options, int32_t fontSize, std::string& name);

}  // namespace kw
