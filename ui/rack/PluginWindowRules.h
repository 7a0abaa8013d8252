// The plugin window's rules that need no window: which sheets a holder gets, the sheet it falls
// back to, and the window's size limits around a plugin's editor.
#pragma once

#include <cstdint>

namespace kw {

class TDSPPlugin;

// The sheets in selector order.
enum : int32_t { psPlugin = 0, psVST = 1, psVorn7 = 2, psSmp = 3, psIns = 4, psFunc = 5, psSheetCount = 6 };

// What the sheet rules read of a holder.
struct THolderTraits {
  bool IsEffect = false;
  bool HasPlugin = false;
  bool Native = false;         // the plugin is of the native interface
  int32_t InfoFlags = 0;       // the plugin's info flags
  int32_t Kind = 0;            // a channel's kind (ck*)
  int32_t VoiceRole = 0;       // 3 layer, 4 automation clip
  bool ClipSource = false;
};
THolderTraits TraitsOf(const TDSPPlugin* holder);
// A channel's sample settings apply: never for layers and automation clips, always without a
// plugin, else when the plugin asks for them (info flag bit 3 or 19).
bool HasSampleSettings(const THolderTraits& t);
// Bit i set: sheet i is enabled for the holder.
uint32_t EnabledSheets(const THolderTraits& t);
// The sheet shown when the active one became disabled.
int32_t DefaultSheet(const THolderTraits& t);

// A native editor's limits (or, after EditorWindowLimits, the window's inner limits).
struct TEditorLimits {
  int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  int32_t WidthStep = 1, HeightStep = 1;
  bool operator==(const TEditorLimits&) const = default;
};
// The window's inner limits around an editor: the editor's limits plus the sheet's overheads,
// widened to topPanelWidth (0 when the top panel is hidden) on the editor's width grid, and to
// at least minWidth. An editor of exactly two widths keeps two widths: its step shrinks by
// what the minimum grew.
TEditorLimits EditorWindowLimits(const TEditorLimits& editor, int32_t overheadWidth, int32_t overheadHeight,
                                 int32_t topPanelWidth, int32_t minWidth);
// A size on the editor's grid from its minimum (rounded down), kept inside its limits.
int32_t SnapEditorSize(int32_t size, int32_t minimum, int32_t maximum, int32_t step);

}  // namespace kw
