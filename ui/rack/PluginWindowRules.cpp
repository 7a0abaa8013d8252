/*
 * Reduces a plugin holder to plain traits, derives from them the sheets it may show and the one to
 * fall back to, and computes the window's size limits. Only TraitsOf reads the holder; the sheet
 * functions work on its result. The size functions are independent of the traits:
 * EditorWindowLimits gives the limits and step by which SnapEditorSize can round a size.
 */
#include "ui/rack/PluginWindowRules.h"

#include <algorithm>

#include "engine/DSPPlugin.h"
#include "engine/PublicChannel.h"

namespace kw {

// A null holder yields the default traits, so the sheet rules need no null test.
THolderTraits TraitsOf(const TDSPPlugin* holder) {
  THolderTraits t;
  if (!holder) return t;
  t.IsEffect = holder->IsEffect();
  t.HasPlugin = holder->Plugin != nullptr;
  t.Native = t.HasPlugin && holder->PluginKind == pkNative;
  t.InfoFlags = t.HasPlugin ? holder->Plugin->InfoFlags() : 0;
  if (const auto* c = dynamic_cast<const TChannel*>(holder)) {
    t.Kind = c->Kind;
    t.VoiceRole = c->Kind == ckLayer ? 3 : c->Kind == ckAutomation ? 4 : 0;
  }
  return t;
}

bool HasSampleSettings(const THolderTraits& t) {
  if (t.Kind == ckLayer || t.Kind == ckAutomation) return false;
  return !t.HasPlugin || (t.InfoFlags & ((1 << 3) | (1 << 19))) != 0;
}

uint32_t EnabledSheets(const THolderTraits& t) {
  uint32_t sheets = 0;
  if (t.HasPlugin) sheets |= 1u << psPlugin;
  if (t.Native && (t.InfoFlags & (1 << 24))) sheets |= 1u << psVST;
  // Effects stop here, so the channel sheets, psFunc included, are never enabled for them.
  if (t.IsEffect) return sheets;
  if (t.Kind == ckVorn7) sheets |= 1u << psVorn7;
  if (HasSampleSettings(t)) sheets |= 1u << psSmp;
  if (t.Kind != ckVorn7 && t.Kind != ckLayer && t.VoiceRole < 2 && !t.ClipSource) sheets |= 1u << psIns;
  return sheets | 1u << psFunc;
}

int32_t DefaultSheet(const THolderTraits& t) {
  if (t.IsEffect) return psPlugin;
  switch (t.Kind) {
    case ckSampler:
    case ckAudioClip:
      return psSmp;
    case ckVorn7:
      return psVorn7;
    case ckPlugin:
      return psPlugin;
    default:
      return psFunc;
  }
}

TEditorLimits EditorWindowLimits(const TEditorLimits& editor, int32_t overheadWidth, int32_t overheadHeight,
                                 int32_t topPanelWidth, int32_t minWidth) {
  TEditorLimits r = editor;
  r.WidthStep = std::max(1, r.WidthStep);
  r.HeightStep = std::max(1, r.HeightStep);
  r.MinWidth += overheadWidth;
  r.MaxWidth += overheadWidth;
  r.MinHeight += overheadHeight;
  r.MaxHeight += overheadHeight;
  const int32_t l = topPanelWidth, m = r.MinWidth;
  if (l > 0) {
    if (m < l) {
      // Example without overheads: widths 200 and 300, step 100, panel 250. The minimum becomes
      // 250 and the step 50, leaving 250 and 300.
      if (editor.MinWidth + r.WidthStep == editor.MaxWidth) {
        // Two widths stay two: the larger, and the top panel's need. When the larger is no
        // wider than that need the width is fixed; the step stays positive for the snapping.
        r.WidthStep = std::max(1, r.WidthStep - (l - m));
        r.MinWidth = l;
      } else {
        r.MinWidth = m + ((l - m) / r.WidthStep) * r.WidthStep;
      }
    }
    r.MaxWidth = std::max(r.MaxWidth, l);
  }
  r.MinWidth = std::max(r.MinWidth, minWidth);
  r.MaxWidth = std::max(r.MaxWidth, minWidth);
  return r;
}
int32_t SnapEditorSize(int32_t size, int32_t minimum, int32_t maximum, int32_t step) {
  if (size > minimum) size -= (size - minimum) % std::max(1, step);
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
  // With minimum 200 and step 25, 257 becomes 250.
  return std::clamp(size, minimum, std::max(minimum, maximum));
}

}  // namespace kw
