// The mixer window's measures as pure functions of the layout mode, the display scale and the
// room there is: strip and gap widths, strip captions, the rows of the strips' slot lists, when
// a strip has room for its latency button, the inspector's slot panel and the meters' scale.
// The window lays itself out with these; tests read them directly.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The layout modes of the view selector.
enum TMixerLayout : int32_t { mlCompact = 0, mlCompact2, mlWide, mlWide2, mlWide3, mlExtraLarge };
constexpr int32_t kMixerLayoutCount = 6;
extern const char* const kMixerLayoutNames[kMixerLayoutCount];

// n scaled pixels: the integer part of n x s.
int32_t MixerScaled(float n, float s);
// The width of one strip (without a group gap).
int32_t StripWidth(int32_t mode, float s);
// The gap in front of a strip that starts a group (never the first strip of a panel).
int32_t StripGroupGap(int32_t mode, float s);
// The number on a strip's header: the index, "Master"/"Current" in "Wide 3", else "M"/"C".
std::string StripCaption(int32_t track, int32_t mode);
// The rows the strips' slot lists show: the largest count of any strip (the packed count of
// loaded slots with a compact list, else the index of the last loaded slot + 1), plus an
// empty row when the list is not compact, within 1..10.
int32_t StripSlotRows(int32_t largestCount, bool compactList);
// A strip's count: the number of loaded slots (compact), else the last loaded index + 1.
int32_t StripSlotCount(const bool loaded[10], bool compactList);
// Whether a strip of the track shows its latency button at panel height h.
bool StripHasLatencyButton(int32_t track, int32_t mode, int32_t h, float s);
// Whether the strips show their stereo controls (separation knob, swap and polarity buttons)
// at panel height h, while the extra volume / stereo properties are viewed.
bool StripHasStereoControls(bool viewed, int32_t mode, int32_t h, float s);

// The inspector's slot panel for an inspector of height a: the gap between rows, the row
// pitch, the knob's side, the panel's height and the name buttons' font size.
struct TSlotPanelMetrics {
  int32_t Gap = 0, Pitch = 0, Knob = 0, Height = 0, FontSize = 0;
};
TSlotPanelMetrics SlotPanelMetrics(int32_t a, float s);

// The inspector's EQ area below the slot panel: its top, the room it has, whether the level
// sliders take the whole height (compact), the EQ height, the frequency and width knob rows,
// the level sliders' height and their ruler's small steps. Lengths in pixels at scale s.
struct TEQAreaMetrics {
  int32_t Top = 0, Room = 0, Height = 0, FreqRow = 0, WidthRow = 0, SliderHeight = 0, RulerSmall = 0;
  bool Compact = false;
};
// a: the inspector's height; slotBottom: the slot panel's bottom; bottomMargins: what the
// separators keep below the EQ; border: the line width the sliders' outline is drawn with.
TEQAreaMetrics EQAreaMetrics(int32_t a, int32_t slotBottom, int32_t bottomMargins, int32_t panelMargin,
                             int32_t knob, int32_t border, float s, bool largeEQ);
// The inspector's text size for a band display of the height.
int32_t InspectorFontSize(int32_t displayHeight, float s);

// The meters' scale: a linear level 0..1+ at the fraction ln(1 + a x) / ln(1 + a) of the
// meter's height, with a = 41 (or 2 for the alternate scale).
double MeterFraction(double level, bool alternate);
double MeterLevelAtFraction(double fraction, bool alternate);

// The position 0..1 on a volume fader's travel of the gain g (unity at the top's 12800/16000):
// where the fader's ruler marks for 0.125, 0.25 and 0.5 stand.
double FaderMarkPosition(double gain);

// The meters / controls aspect the splitters drag, 0..1: from the default up the meters take
// all the room from top to floor the controls leave them; below it they shorten in proportion,
// down to nothing at 0.
constexpr double kDefaultMetersAspect = 1.0 / 3;
int32_t MeterBottomForAspect(int32_t top, int32_t floor, double aspect);
// The aspect after a drag step of the grip on strips of height h; lockDelta is the pointer's
// previous row minus its current one (up is positive, and shortens the meters). Not clamped
// while the drag runs.
double DragMetersAspect(double aspect, int32_t lockDelta, int32_t h);

}  // namespace kw
