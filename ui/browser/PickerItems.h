// The picker pop-up's tiles without the window: what the plugin database, the song's patterns
// and its channels offer as tiles, the category and typed-text filters, what a pick's target
// names, the justified rows the tiles are laid out in and the easing of their motion. The
// window (PickerForm) makes the tiles' bitmaps, animates and paints them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/DIB.h"

namespace kw {

// Tile kinds: real tiles are 0 and above, category and tag tiles below.
enum : int32_t {
  ptGenerator = 0,
  ptEffect = 1,
  ptChannel = 100,
  ptPattern = 200,
  ptGeneratorTag = -1,
  ptEffectTag = -2,
  ptChannels = -101,
  ptPatterns = -201,
  ptTimeMarkers = -251,
  ptAll = -1000,
  ptMoreGenerators = -1010,
  ptMoreEffects = -1011,
};

struct TPlugItem {
  int32_t Kind = 0;
  int32_t Index = 0;              // channel index or pattern number
  uint32_t Color = 0xFFFFFFFFu;   // caption colour; -1 white
  std::string Path, Title, Subtitle, ThirdLine, PreviewFile;
  std::string PictureFile;        // the database entry's picture from its side file
  std::unique_ptr<TDIB> Bitmap;   // the pre-rendered tile
  int32_t Width = 0, Height = 0;  // the bitmap's size (set with it; the layout reads these)
  // Layout and motion.
  TRect Bounds;
  double TargetX = 0, TargetY = 0;  // where the layout puts the centre
  double SmoothX = 0, SmoothY = 0;  // the eased centre
  double DrawnX = 0, DrawnY = 0;    // after the open/close spread
  int32_t Row = 0, RowHeight = 0;
  double Opacity = 0;
  double Hover = 0;
  int32_t HoverDir = 1;
  double Pulse = 0, HoverTime = 0;
  bool Visible = true, NewRow = false, Highlighted = false, Dimmed = false;
  // A tile dragged out: where the press was inside its bitmap.
  TPoint DragHotspot;

  bool IsReal() const { return Kind >= 0; }
  bool IsCategory() const { return Kind < 0; }
  void SetBitmap(std::unique_ptr<TDIB> bitmap);
};

// Modes and group limits.
constexpr int32_t kPickerDatabase = 0, kPickerProject = 1;
constexpr size_t kPickerTypedMax = 40;

class TPickerModel {
 public:
  int32_t Mode = kPickerDatabase;
  int32_t Scope = 0;
  int32_t GroupCount = 2;
  std::vector<std::unique_ptr<TPlugItem>> Items;
  // Where each group's tiles begin and end in Items: group g is [GroupStart[g], GroupEnd[g]).
  std::vector<int32_t> GroupStart, GroupEnd;
  int32_t Current = -1;  // the current category tile
  int32_t Hovered = -1;
  std::string Typed;

  TPlugItem* Item(int32_t i) const {
    return i >= 0 && i < int32_t(Items.size()) ? Items[size_t(i)].get() : nullptr;
  }
  int32_t Count() const { return int32_t(Items.size()); }

  // Tiles of the song's channels (every filter group in order, automation clips left out).
  void ScanChannels();
  // Tiles of the non-empty patterns and of the first empty number.
  void ScanPatterns();
  // The state files below a database folder (source 0 generators, 1 effects) and their tags.
  void ScanDatabase(const std::string& folder, int32_t source);
  // The project mode's sources and category strip, or the database's, as opening makes them.
  void ScanAll(int32_t mode, int32_t scope);

  // The category filter: every tile's Visible flag.
  void ApplyCategoryFilter();
  bool PassesCategory(const TPlugItem& item) const;
  // A typed character (8 = Backspace): true when the text changed; then the dimming and the
  // candidate (-1 none) are renewed.
  bool TypeChar(uint32_t ch, int32_t& candidate);
  void UpdateDimming(int32_t& candidate);
  // Under "All", marks the tiles related to the hovered one (the patterns holding notes of a
  // hovered channel, the channels with notes in a hovered pattern); clears every other mark.
  void HighlightRelated(int32_t hovered);
  // The next/previous visible real tile after the hovered one, wrapping; -1 when none.
  int32_t StepVisible(int32_t direction) const;
  // Among the category and tag tiles, the nearest in the direction by target x; -1 none.
  int32_t StepCategoryIndex(int32_t direction) const;

 private:
  int32_t fAllAt = -1;
  void AddGroupBounds(int32_t start);
};

// Where a database pick goes.
struct TPickTarget {
  enum TWhere { wNewLastChannel, wNewChannelAtSelected, wFirstSelectedChannel, wChannel, wMixerSlot, wFreeEffectSlot, wNowhere };
  TWhere Where = wNowhere;
  int32_t Channel = -1;  // for Channel
  int32_t Track = -1, Slot = -1;  // for MixerSlot
};
// The target of a pick of a generator (effect = false) or an effect.
TPickTarget DecodePickTarget(int32_t target, bool effect);

// Layout: the rectangle of a group and its tile range; leading category tiles take a strip
// row at the top during the first layout. Gap in pixels.
struct TPickerLayout {
  int32_t Gap = 8;
  int32_t MaxRowGap = 16;
  int32_t WindowWidth = 0;
  bool BothCategories = false;
  bool FirstLayout = true;
};
void LayoutPickerItems(TPickerModel& model, const TRect& rect, int32_t first, int32_t last, const TPickerLayout& how);
// The whole window: project halves or database groups; area margins scaled by s.
void RelayoutPicker(TPickerModel& model, int32_t width, int32_t height, double scale, bool firstLayout);

// Motion.
double PickerEase(double p);  // 1 - (101^(1 - p) - 1) / 100
// The two fades of a frame: F1 the tiles' and the top line's, F2 the background's and the
// focus blur's; A the tiles' alpha out of 256. Closing time -1 while open; without animations
// (level 1 or below) both are full.
struct TPickerFade {
  double F1 = 1, F2 = 1;
  int32_t A = 256;
};
TPickerFade PickerFade(double elapsed, double closingTime, int32_t animationLevel);
// Hover pulses per ms: the tempo folded into 80..160, one pulse per beat.
double PickerPulseRate(double tempo);
// The pattern tiles' height in pixels: 120 - 1.4 x (w x h / 2^20) x count, within 48..120, scaled.
int32_t PatternTileHeight(int32_t screenWidth, int32_t screenHeight, int32_t count, double scale);
// The hover frame's light streak at the fraction v across the frame; in project mode a running
// output meter scales it by its larger channel peak (1 = full scale), so the frame pulses with
// the song.
double PickerStreakStrength(double v, bool meterPulse, double peak);
// The focus blur's radius at the fade F2 (0: none).
int32_t PickerBlurRadius(double f2);
// The background's row i of h: straight colour (0xAARRGGBB), alpha in the top byte.
uint32_t PickerBackgroundRow(int32_t i, int32_t h, int32_t r, double f2);

}  // namespace kw
